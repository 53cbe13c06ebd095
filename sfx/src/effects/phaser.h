// The phaser: a chain of first-order all-pass stages whose common coefficient
// is swept by a low-frequency oscillator, with feedback from the chain's end
// to its input and a wet/dry mix. One instance per channel, in place.
//
// Owned and serialised by the effect host; no lock of its own.
#pragma once

#include "effects/effect_base.h"

namespace ovix::OVIX_SFX_NS::effect {

template <int S>
class CSoftwareEffect_Phaser : public ISoftwareEffect<sample_t> {
public:
    static_assert(S == 4 || S == 6 || S == 8 || S == 12);
    static constexpr int kStages = S;

    CSoftwareEffect_Phaser(const ovix::sfx::SEffectParams& block, double rate);
    ~CSoftwareEffect_Phaser() override {}

    // Only the last output and the feedback source: the stages and the
    // oscillator keep running.
    void Reset() override { ISoftwareEffect::Reset(); }
    void Update(const ovix::sfx::SEffectParams& block) override;
    void ProcessInPlace(sample_t* samples, uint32_t frames) override;

    const WaveForm& Oscillator() const { return m_osc; }

private:
    WaveForm m_osc;
    sample_t m_coefficient[S] = {};
    sample_t m_state[S] = {};
    // In the build's sample type: the 32-bit build derives them in float.
    sample_t m_feedback = 0;
    sample_t m_depth = 0;
    sample_t m_low = 0;   // lowest sweep frequency / (rate / 2)
    sample_t m_high = 0;  // highest sweep frequency / (rate / 2)
};

// The phaser for a clamped stage count (4, 8, 12; 6 for anything else).
ISoftwareEffect<sample_t>* MakePhaser(const ovix::sfx::SEffectParams& block, double rate);

}  // namespace ovix::OVIX_SFX_NS::effect
