// Ring modulator and auto-wah: each sample passes a high-pass biquad and is
// multiplied by a table oscillator. One instance per channel, in place.
//
// Owned and serialised by the effect host; no lock of their own.
#pragma once

#include "effects/effect_base.h"
#include "filter/biquad.h"

namespace ovix::OVIX_SFX_NS::effect {

class CSoftwareEffect_RingModulator : public ISoftwareEffect<sample_t> {
public:
    CSoftwareEffect_RingModulator(const ovix::sfx::SEffectParams& block, double rate);
    ~CSoftwareEffect_RingModulator() override;

    // The running values and the oscillator's value, position and offset;
    // the filter keeps its states.
    void Reset() override;
    void Update(const ovix::sfx::SEffectParams& block) override;
    void ProcessInPlace(sample_t* samples, uint32_t frames) override;

    const WaveForm& Oscillator() const { return m_osc; }
    const filter::CSoftwareFilter_HighPassT<sample_t>& HighPass() const { return m_highPass; }

private:
    WaveForm m_osc;
    filter::CSoftwareFilter_HighPassT<sample_t> m_highPass;
    sample_t m_x1 = 0, m_x2 = 0, m_y1 = 0, m_y2 = 0;  // direct form I
};

// The auto-wah takes nothing from its block, and nothing sets up its sweep:
// its oscillator has no table and its filter no coefficients. Until a sweep
// is designed it leaves every sample as it is (an oscillator without a table
// is never stepped).
class CSoftwareEffect_AutoWah : public ISoftwareEffect<sample_t> {
public:
    CSoftwareEffect_AutoWah(const ovix::sfx::SEffectParams& block, double rate);
    ~CSoftwareEffect_AutoWah() override;

    void Reset() override;
    void Update(const ovix::sfx::SEffectParams&) override {}
    void ProcessInPlace(sample_t* samples, uint32_t frames) override;

    const WaveForm& Oscillator() const { return m_osc; }

private:
    WaveForm m_osc;
    filter::CSoftwareFilter_HighPassT<sample_t> m_highPass;
};

}  // namespace ovix::OVIX_SFX_NS::effect
