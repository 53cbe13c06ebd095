// The pitch shifter effects: a two-tap delay-line shifter (one instance per
// channel, fixed latency of about 2500 samples) and the FFT shifter (one
// instance for all channels) around a phase-vocoder processor.
//
// Owned and serialised by the effect host; no lock of their own.
#pragma once

#include <memory>

#include "effects/effect_base.h"
#include "pitch/pitch_shift_processor.h"

namespace ovix::OVIX_SFX_NS::effect {

class CSoftwareEffect_PitchShifter_DELAY : public ISoftwareEffect<sample_t> {
public:
    static constexpr int32_t kLineLength = 5024;

    CSoftwareEffect_PitchShifter_DELAY(const ovix::sfx::SEffectParams& block, double rate);
    ~CSoftwareEffect_PitchShifter_DELAY() override;

    // Clears the running values, both lines and both write positions; the
    // taps and their rate are kept.
    void Reset() override;
    void Update(const ovix::sfx::SEffectParams& block) override;
    void ProcessInPlace(sample_t* samples, uint32_t frames) override;

    sample_t TapA() const { return m_tapA; }
    sample_t TapB() const { return m_tapB; }
    sample_t Rate() const { return m_rate; }

private:
    sample_t m_lineA[kLineLength] = {};
    sample_t m_lineB[kLineLength] = {};
    int32_t m_writeA = 0;
    int32_t m_writeB = 0;
    // Taps and their step per sample, in the build's sample type.
    sample_t m_tapA = 12;
    sample_t m_tapB = 2512;
    sample_t m_rate = 0;
};

class CSoftwareEffect_PitchShifter_FFT : public ISoftwareEffect<sample_t> {
public:
    // The processor and the frame-size index and oversampling it was made
    // for (all ones before the first).
    struct SHolder {
        IPitchShiftProcessor* processor = nullptr;
        uint32_t oversampling = 0xffffffffu;
        uint32_t frameIndex = 0xffffffffu;
    };

    CSoftwareEffect_PitchShifter_FFT(const ovix::sfx::SEffectParams& block, uint32_t channelCount,
                                     double rate);
    ~CSoftwareEffect_PitchShifter_FFT() override;

    // Clears the running values only: the processor keeps its history.
    void Reset() override { ISoftwareEffect::Reset(); }
    void Update(const ovix::sfx::SEffectParams& block) override;
    void Process(Block* in, Block* out) override;

    const SHolder* Holder() const { return m_holder.get(); }
    // The frame size and oversampling of the current processor (0 when none).
    uint32_t FrameSize() const { return m_frameSize; }
    uint32_t Oversampling() const { return m_oversampling; }

private:
    void Choose(const ovix::sfx::SEffectParams& block);

    std::unique_ptr<SHolder> m_holder;
    uint32_t m_frameSize = 0;
    uint32_t m_oversampling = 0;
};

}  // namespace ovix::OVIX_SFX_NS::effect
