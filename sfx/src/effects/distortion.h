// Distortion: a low-pass pre-filter, a soft saturator summed with a hard
// clipper, and a peaking emphasis filter. One instance per channel, in place.
//
// Owned and serialised by the effect host; no lock of its own.
#pragma once

#include "effects/effect_base.h"
#include "filter/biquad.h"

namespace ovix::OVIX_SFX_NS::effect {

class CSoftwareEffect_Distortion : public ISoftwareEffect<sample_t> {
public:
    CSoftwareEffect_Distortion(const ovix::sfx::SEffectParams& block, double rate);
    ~CSoftwareEffect_Distortion() override;

    // The running values and both filters' states to 0.
    void Reset() override;
    void Update(const ovix::sfx::SEffectParams& block) override;
    void ProcessInPlace(sample_t* samples, uint32_t frames) override;

    const filter::CSoftwareFilter_LowPassT<sample_t>& LowPass() const { return m_lowPass; }
    const filter::CSoftwareFilter_PeakingEQT<sample_t>& Emphasis() const { return m_emphasis; }
    double Clip() const { return m_clip; }
    double Shape() const { return m_shape; }
    double Gain() const { return m_gain; }
    // The emphasis band width in octaves of the last Update.
    float Bandwidth() const { return m_bandwidth; }

private:
    filter::CSoftwareFilter_LowPassT<sample_t> m_lowPass;
    filter::CSoftwareFilter_PeakingEQT<sample_t> m_emphasis;
    double m_clip = 1.0;
    double m_shape = 0.0;
    double m_gain = 1.0;
    float m_bandwidth = 0.0f;
};

}  // namespace ovix::OVIX_SFX_NS::effect
