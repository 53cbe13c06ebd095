/*
 * High-passes each sample and multiplies it by a table oscillator, in place. The ring modulator's
 * Update derives the filter and the oscillator's increment from the block, and ProcessInPlace
 * copies the coefficients and memories into locals for the loop, then writes the memories back for
 * the next block. The auto-wah shares that shape but keeps its filter memories in the filter
 * object and returns early while its oscillator has no table.
 */
#include "effects/ring_modulator.h"

#include <cmath>

#include "effects/band_filter.h"

namespace ovix::OVIX_SFX_NS::effect {
namespace {

using ovix::sfx::SEffectParams;
using T = sample_t;

}  // namespace

CSoftwareEffect_RingModulator::CSoftwareEffect_RingModulator(const SEffectParams& block,
                                                             double rate)
    : ISoftwareEffect(block, ovix::sfx::kEffectRingModulator, rate, false, 0) {
    // The rate and filter type are put in place before Update computes the first coefficients.
    m_highPass.sampleRate = rate;
    m_highPass.setup.type = 4;
    Update(block);
}

CSoftwareEffect_RingModulator::~CSoftwareEffect_RingModulator() {}

void CSoftwareEffect_RingModulator::Update(const SEffectParams& block) {
    if (&block != &params) params = block;
    const double rate = sampleRate;
    double f = block.SlotF(2);
    // Keeps the cutoff at least 4 below half the rate, so w0 stays under pi: at 48000 the highest
    // is 23996.
    if (f + 4.0 > rate / 2.0) f = rate / 2.0 - 4.0;
    ovix::sfx::filter::SBiQuadDesign d{};
    d.frequency = f;
    d.a = 1.0;
    d.sampleRate = rate;
    d.q = 0.70710677f;
    d.widthForm = 0;
    d.w0 = kTwoPi * f / rate;
    d.sinW0 = std::sin(d.w0);
    d.cosW0 = std::cos(d.w0);
    // The sine over twice q, with the division already folded into the factor.
    d.alpha = d.sinW0 * 0.7071067932881648;
    m_highPass.ComputeCoefficients(d);
    // Chosen before the increment, which scales with the table length: 4800 entries at frequency
    // 10 and rate 48000 advance one entry per frame.
    m_osc.SetWaveform(static_cast<int32_t>(block.SlotF(0)));
    // Frequency times table size over the rate: in float in the 32-bit build.
    if constexpr (kWideBuild)
        m_osc.increment =
            static_cast<double>(m_osc.length) * static_cast<double>(block.SlotF(1)) / rate;
    else
        m_osc.increment =
            block.SlotF(1) * static_cast<float>(m_osc.length) / static_cast<float>(rate);
}

void CSoftwareEffect_RingModulator::Reset() {
    ISoftwareEffect::Reset();
    m_osc.Reset();
}

void CSoftwareEffect_RingModulator::ProcessInPlace(T* samples, uint32_t frames) {
    const T b0 = static_cast<T>(m_highPass.b0), b1 = static_cast<T>(m_highPass.b1),
            b2 = static_cast<T>(m_highPass.b2), f1 = static_cast<T>(m_highPass.f1),
            f2 = static_cast<T>(m_highPass.f2);
    T x1 = m_x1, x2 = m_x2, y1 = m_y1, y2 = m_y2;
    // Starting from the stored value means a block of no frames leaves state0 as it was.
    T out = static_cast<T>(state0);
    for (uint32_t n = 0; n < frames; ++n) {
        const T x = samples[n];
        // The feedback terms are added, so f1 and f2 must already carry their sign.
        const T y = b0 * x + b1 * x1 + b2 * x2 + f1 * y1 + f2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        const T m = static_cast<T>(m_osc.Step(kOffsetEps));
        out = m * y;
        samples[n] = out;
    }
    FlushSubnormal(x1);
    FlushSubnormal(x2);
    FlushSubnormal(y1);
    FlushSubnormal(y2);
    m_x1 = x1, m_x2 = x2, m_y1 = y1, m_y2 = y2;
    state0 = static_cast<double>(out);
}

CSoftwareEffect_AutoWah::CSoftwareEffect_AutoWah(const SEffectParams& block, double rate)
    : ISoftwareEffect(block, ovix::sfx::kEffectAutoWah, rate, false, 0) {
    m_highPass.setup.type = 4;
    m_highPass.setup.frequency = 0.0f;
    m_highPass.setup.width = 0.000001f;
    m_highPass.sampleRate = 0.0;
    m_highPass.b0 = m_highPass.b1 = m_highPass.b2 = m_highPass.f1 = m_highPass.f2 = 0.0;
}

CSoftwareEffect_AutoWah::~CSoftwareEffect_AutoWah() {}

void CSoftwareEffect_AutoWah::Reset() {
    ISoftwareEffect::Reset();
    m_osc.Reset();
}

void CSoftwareEffect_AutoWah::ProcessInPlace(T* samples, uint32_t frames) {
    if (!m_osc.HasTable()) return;  // no sweep: the samples pass unchanged
    const T b0 = static_cast<T>(m_highPass.b0), b1 = static_cast<T>(m_highPass.b1),
            b2 = static_cast<T>(m_highPass.b2), f1 = static_cast<T>(m_highPass.f1),
            f2 = static_cast<T>(m_highPass.f2);
    T s1 = static_cast<T>(m_highPass.s1), s2 = static_cast<T>(m_highPass.s2);
    T out = static_cast<T>(state0);
    for (uint32_t n = 0; n < frames; ++n) {
        // The section updates s1 and s2 through the call, hence the write-back after the loop.
        const T y = RunSection(samples[n], b0, b1, b2, f1, f2, s1, s2);
        out = static_cast<T>(m_osc.Step(kOffsetEps)) * y;
        samples[n] = out;
    }
    m_highPass.s1 = s1;
    m_highPass.s2 = s2;
    state0 = static_cast<double>(out);
}

}  // namespace ovix::OVIX_SFX_NS::effect
