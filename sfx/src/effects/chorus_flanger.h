// Chorus and flanger: all input channels are summed to one signal that runs
// through fractional delay lines swept by low-frequency oscillators; the line
// outputs form a left and a right wet signal, spread over the output channels
// and mixed with each channel's dry input. The chorus runs four lines (two
// per side, swept in opposite directions around two centre delays), the
// flanger two (one per side, swept the same way around half the delay).
//
// Owned and serialised by the effect host; no lock of their own.
#pragma once

#include "effects/effect_base.h"

namespace ovix::OVIX_SFX_NS::effect {

class CSoftwareEffect_Chorus : public ISoftwareEffect<sample_t> {
public:
    CSoftwareEffect_Chorus(const ovix::sfx::SEffectParams& block, uint32_t channelCount,
                           double rate);
    ~CSoftwareEffect_Chorus() override;

    // Lines and oscillators restart; the phase offsets come back with the
    // next Update.
    void Reset() override;
    void Update(const ovix::sfx::SEffectParams& block) override;
    void Process(Block* in, Block* out) override;

    const DelayLI<sample_t>& Line(int i) const { return m_lines[i]; }
    const WaveForm& Oscillator(int i) const { return m_osc[i]; }
    sample_t NominalDelay() const { return m_delay; }

private:
    template <int O>
    void Run(const Block* in, uint32_t frames);

    sample_t m_delay = 0;  // in the build's sample type
    sample_t m_depth = 0;
    DelayLI<sample_t> m_lines[4];  // A, B (left), C, D (right)
    WaveForm m_osc[4];
};

class CSoftwareEffect_Flanger : public ISoftwareEffect<sample_t> {
public:
    CSoftwareEffect_Flanger(const ovix::sfx::SEffectParams& block, uint32_t channelCount,
                            double rate);
    ~CSoftwareEffect_Flanger() override;

    void Reset() override;
    void Update(const ovix::sfx::SEffectParams& block) override;
    void Process(Block* in, Block* out) override;

    const DelayLI<sample_t>& Line(int i) const { return m_lines[i]; }
    const WaveForm& Oscillator(int i) const { return m_osc[i]; }
    sample_t NominalDelay() const { return m_delay; }

private:
    template <int O>
    void Run(const Block* in, uint32_t frames);

    sample_t m_delay = 0;  // in the build's sample type
    sample_t m_halfDelay = 0;
    sample_t m_depth = 0;
    DelayLI<sample_t> m_lines[2];  // A (left), B (right)
    WaveForm m_osc[2];
};

}  // namespace ovix::OVIX_SFX_NS::effect
