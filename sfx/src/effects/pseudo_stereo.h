// Pseudo-stereo: a stereo pair made from the first channel by two
// complementary twelfth-order all-pole filters. It has no parameters.
//
// Owned and serialised by the effect host; no lock of its own.
#pragma once

#include "effects/effect_base.h"

namespace ovix::OVIX_SFX_NS::effect {

class CSoftwareEffect_PseudoStereo : public ISoftwareEffect<sample_t> {
public:
    static constexpr int kOrder = 12;

    CSoftwareEffect_PseudoStereo(const ovix::sfx::SEffectParams& block, double rate);
    ~CSoftwareEffect_PseudoStereo() override;

    void Reset() override;
    void Update(const ovix::sfx::SEffectParams&) override {}
    // Channel 0 becomes the left filter's output and channel 1 the right's;
    // a block of fewer than two channels is left as it is.
    void Process(Block* in, Block* out) override;

    // h1..h12 of the filters.
    static const double kCoefficients[kOrder];

private:
    struct SFilter {
        double coefficients[2][kOrder + 1];
        sample_t left[kOrder];   // newest first
        sample_t right[kOrder];  // newest first
    };
    SFilter m_filter;
};

}  // namespace ovix::OVIX_SFX_NS::effect
