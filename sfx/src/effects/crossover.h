// The crossover: every channel of a bus is one loudspeaker position of the
// WAVE speaker order with its own delay, gain and filter: a cascade of up to
// four biquads, or a sixteenth-order Butterworth band split in which only the
// band above the split frequency is delayed and gained.
//
// Owned and serialised by the effect host; no lock of its own.
#pragma once

#include "effects/band_filter.h"
#include "effects/effect_base.h"

namespace ovix::OVIX_SFX_NS::effect {

struct SCrossoverOutputState {
    enum : uint32_t {
        kGain = 1,
        kDelay = 2,
        kCascade1 = 4,
        kCascade2 = 8,
        kCascade3 = 16,
        kCascade4 = 32,
        kSplit = 64,
    };
    static constexpr uint32_t kCascadeBits = 60;

    uint32_t flags = 0;
    // Gain, sections and delay line in the build's sample type (single
    // precision in the 32-bit build).
    sample_t gain = 1;
    FilterSlotT<sample_t> sections[4] = {};
    // Eight low-pass then eight high-pass sections, made when the output is
    // first enabled.
    FilterSlotT<sample_t> bank[16] = {};
    bool hasBank = false;
    Delay<sample_t> line;  // `delay` is the length D, `position` the read-write index

    ~SCrossoverOutputState();
    // Number of cascade sections the flags name (0 to 4).
    uint32_t SectionCount() const;
    // Makes the bank when there is none; false without memory.
    bool MakeBank();
};

class CSoftwareEffect_Crossover : public ISoftwareEffect<sample_t> {
public:
    static constexpr uint32_t kOutputs = 11;

    CSoftwareEffect_Crossover(const ovix::sfx::SEffectParams& block, uint32_t channelCount,
                              double rate);
    ~CSoftwareEffect_Crossover() override;

    void Reset() override;
    void Update(const ovix::sfx::SEffectParams& block) override;
    void Process(Block* in, Block* out) override;
    // Magnitude response in dB of output record `index` at each frequency of
    // x into y (y's count); 3 when the index is not below the channel count.
    uint32_t GetResponse(uint32_t index, SEffectValues* x, SEffectValues* y) override;

    const SCrossoverOutputState& Output(uint32_t i) const { return m_outputs[i]; }
    // The record channel c runs (after a Process), or -1.
    int32_t MappedRecord(uint32_t c) const;

private:
    void UpdateOutput(uint32_t i, const ovix::sfx::SCrossoverOutput& record, bool enabled);
    void MapChannels(uint32_t channelCount);
    void RunChannel(SCrossoverOutputState& o, sample_t* x, uint32_t frames);

    int32_t m_cachedChannels = 0;
    SCrossoverOutputState* m_map[8] = {};
    SCrossoverOutputState m_outputs[kOutputs];
#if OVIX_SFX_BITS == 32
#endif
};

}  // namespace ovix::OVIX_SFX_NS::effect
