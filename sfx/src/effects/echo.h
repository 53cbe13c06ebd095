// The echo: the channels are summed to one signal that passes two damped
// feedback combs in series; the comb outputs are panned by the spread into a
// left and a right signal spread over the output channels and mixed with each
// channel's dry input.
//
// Owned and serialised by the effect host; no lock of its own.
#pragma once

#include "effects/effect_base.h"

namespace ovix::OVIX_SFX_NS::effect {

class CSoftwareEffect_Echo : public ISoftwareEffect<sample_t> {
public:
    CSoftwareEffect_Echo(const ovix::sfx::SEffectParams& block, uint32_t channelCount, double rate);
    ~CSoftwareEffect_Echo() override;

    void Reset() override;
    void Update(const ovix::sfx::SEffectParams& block) override;
    void Process(Block* in, Block* out) override;

    const DelayFBComb<sample_t>& Comb(int i) const { return i == 0 ? m_comb1 : m_comb2; }
    sample_t GainA() const { return m_gainA; }
    sample_t GainB() const { return m_gainB; }

private:
    template <int O>
    void Run(const Block* in, uint32_t frames);

    sample_t m_gainA = 0;  // float square roots in the 32-bit build
    sample_t m_gainB = 0;
    DelayFBComb<sample_t> m_comb1;
    DelayFBComb<sample_t> m_comb2;
};

}  // namespace ovix::OVIX_SFX_NS::effect
