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

// What the two share: N fractional delay lines swept by N oscillators
// around a nominal delay, run by the effect's Run<O> at the block's output
// width.
template <class Effect, int N>
class CSweptDelays : public ISoftwareEffect<sample_t> {
public:
    // Lines and oscillators restart; the phase offsets come back with the
    // next Update.
    void Reset() override {
        ISoftwareEffect::Reset();
        for (DelayLI<sample_t>& line : m_lines) line.Reset();
        for (WaveForm& oscillator : m_osc) oscillator.Reset();
    }
    void Process(Block* in, Block* out) override {
        ProcessForEachWidth(in, out, [&](auto width) {
            static_cast<Effect*>(this)->template Run<decltype(width)::value>(in, in->frames);
        });
    }

    const DelayLI<sample_t>& Line(int i) const { return m_lines[i]; }
    const WaveForm& Oscillator(int i) const { return m_osc[i]; }
    sample_t NominalDelay() const { return m_delay; }

protected:
    // All channels in; every line sized to `lineSize` until the first Update.
    CSweptDelays(const ovix::sfx::SEffectParams& block, uint32_t type, uint32_t channelCount,
                 double rate, int32_t lineSize)
        : ISoftwareEffect(block, type, rate, true, channelCount) {
        for (DelayLI<sample_t>& line : m_lines) line.Resize(lineSize);
    }

    sample_t m_delay = 0;  // in the build's sample type
    sample_t m_depth = 0;
    DelayLI<sample_t> m_lines[N];
    WaveForm m_osc[N];
};

// Lines A, B (left), C, D (right).
class CSoftwareEffect_Chorus : public CSweptDelays<CSoftwareEffect_Chorus, 4> {
public:
    CSoftwareEffect_Chorus(const ovix::sfx::SEffectParams& block, uint32_t channelCount,
                           double rate);
    ~CSoftwareEffect_Chorus() override;

    void Update(const ovix::sfx::SEffectParams& block) override;

private:
    friend CSweptDelays;
    template <int O>
    void Run(const Block* in, uint32_t frames);
};

// Lines A (left), B (right).
class CSoftwareEffect_Flanger : public CSweptDelays<CSoftwareEffect_Flanger, 2> {
public:
    CSoftwareEffect_Flanger(const ovix::sfx::SEffectParams& block, uint32_t channelCount,
                            double rate);
    ~CSoftwareEffect_Flanger() override;

    void Update(const ovix::sfx::SEffectParams& block) override;

private:
    friend CSweptDelays;
    template <int O>
    void Run(const Block* in, uint32_t frames);

    sample_t m_halfDelay = 0;
};

}  // namespace ovix::OVIX_SFX_NS::effect
