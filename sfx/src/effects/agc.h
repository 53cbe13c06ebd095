// The automatic gain control: pulls a bus's level toward a target. It
// measures the RMS value of the mean of the channels over a sliding window
// and applies one gain, bounded by a minimum and a maximum, to every channel.
//
// Owned and serialised by the effect host; no lock of its own.
#pragma once

#include "effects/effect_base.h"

namespace ovix::OVIX_SFX_NS::effect {

template <class T>
struct SAgcState {
    T minGain = T(1);
    T maxGain = T(1);
    T sum = T(0);
    T reciprocal = T(1);
    Delay<T> ring;  // `delay` is the window length L, `position` the write index
    T target = T(0);
    // Squares entered since construction or Reset, counted until the window
    // has filled once: until then the mean is taken over what is there.
    uint32_t stored = 0;
    bool filled = false;
};

class CSoftwareEffect_CompressorAGC : public ISoftwareEffect<sample_t> {
public:
    CSoftwareEffect_CompressorAGC(const ovix::sfx::SEffectParams& block, uint32_t channelCount,
                                  double rate);
    ~CSoftwareEffect_CompressorAGC() override;

    void Reset() override;
    void Update(const ovix::sfx::SEffectParams& block) override;
    void Process(Block* in, Block* out) override;
    // Fills y with the target level in dB.
    uint32_t GetResponse(uint32_t index, SEffectValues* x, SEffectValues* y) override;

    const SAgcState<sample_t>& State() const { return m_state; }

private:
    template <int C>
    void Run(sample_t* const* data, uint32_t frames);

    SAgcState<sample_t> m_state;
};

}  // namespace ovix::OVIX_SFX_NS::effect
