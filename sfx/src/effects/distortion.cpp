/*
 * Distorts one channel in place: a low-pass filter feeds a soft saturator, the saturated signal is
 * added to a clipped copy of itself, and a peaking filter shapes the sum. Update derives every
 * coefficient from the parameter block, and the constructor runs it once so that ProcessInPlace
 * has them from the start. ProcessInPlace works on local copies and stores the filter states back
 * at the end, so that consecutive blocks join without a break.
 */
#include "effects/distortion.h"

#include <cmath>

#include "effects/band_filter.h"

namespace ovix::OVIX_SFX_NS::effect {
namespace {

using ovix::sfx::SEffectParams;
using T = sample_t;

// Below half the rate by 4 Hz at least.
double Lowered(double f, double rate) { return f + 4.0 > rate / 2.0 ? rate / 2.0 - 4.0 : f; }

}  // namespace

CSoftwareEffect_Distortion::CSoftwareEffect_Distortion(const SEffectParams& block, double rate)
    : ISoftwareEffect(block, ovix::sfx::kEffectDistortion, rate, false, 0) {
    // Update never writes either filter's rate or type, so both are set before it first computes
    // coefficients.
    m_lowPass.sampleRate = rate;
    m_lowPass.setup.type = 1;
    m_emphasis.sampleRate = rate;
    m_emphasis.setup.type = 11;
    Update(block);
}

CSoftwareEffect_Distortion::~CSoftwareEffect_Distortion() {}

void CSoftwareEffect_Distortion::Update(const SEffectParams& block) {
    if (&block != &params) params = block;
    const double rate = sampleRate;
    const double edge = block.SlotF(0);
    // An edge of 0.1 gives a clip level of 0.9 and a shape of 25. An edge of 0 gives 1 and 0, and
    // the saturator then passes its input unchanged.
    m_clip = 1.0 - edge;
    m_shape = edge * 250.0;
    // Decibels to linear amplitude: -20 dB gives 0.1, hence wet 0.1 and dry 0.9.
    m_gain = static_cast<double>(::exp10f(block.SlotF(1) * 0.05f));
    wet = m_gain;
    dry = 1.0 - m_gain;

    ovix::sfx::filter::SBiQuadDesign lp{};
    lp.frequency = Lowered(block.SlotF(2), rate);
    lp.gain = 0.0;
    lp.a = 1.0;
    lp.sampleRate = rate;
    lp.q = 0.70710677f;
    lp.widthForm = 0;
    lp.w0 = kTwoPi * lp.frequency / rate;
    lp.sinW0 = std::sin(lp.w0);
    lp.cosW0 = std::cos(lp.w0);
    lp.alpha = lp.sinW0 * 0.7071067932881648;
    m_lowPass.setup.frequency = static_cast<float>(lp.frequency);
    m_lowPass.ComputeCoefficients(lp);

    // Band width in octaves from the centre and the width in hertz. With a
    // width of at least twice the centre there is no real value; the design
    // then falls back to the identity (the filter family's rule).
    const float centre = block.SlotF(3);
    const float width = block.SlotF(4);
    m_bandwidth = std::log10((centre + width / 2.0f) / (centre - width / 2.0f)) * 0.30103f;
    // The slot that sets m_gain is also the emphasis filter's gain, so changing it moves both.
    const float gainDb = block.SlotF(1);
    ovix::sfx::filter::SBiQuadDesign pk{};
    pk.frequency = Lowered(centre, rate);
    pk.gain = gainDb;
    pk.sampleRate = rate;
    pk.q = 0.0;
    pk.bandwidth = m_bandwidth;
    pk.widthForm = 1;
    // The square root of the linear gain: 20 dB gives about 3.16 here, not 10.
    pk.a = std::pow(10.0, 0.025 * static_cast<double>(gainDb));
    pk.w0 = kTwoPi * pk.frequency / rate;
    pk.sinW0 = std::sin(pk.w0);
    pk.cosW0 = std::cos(pk.w0);
    pk.alpha = pk.sinW0 * std::sinh(0.34657359027997264 * pk.bandwidth * pk.w0 / pk.sinW0);
    m_emphasis.setup.frequency = static_cast<float>(pk.frequency);
    m_emphasis.setup.width = m_bandwidth;
    m_emphasis.setup.gain = gainDb;
    m_emphasis.ComputeCoefficients(pk);
}

void CSoftwareEffect_Distortion::Reset() {
    ISoftwareEffect::Reset();
    m_lowPass.s1 = m_lowPass.s2 = 0.0;
    m_emphasis.s1 = m_emphasis.s2 = 0.0;
}

void CSoftwareEffect_Distortion::ProcessInPlace(T* samples, uint32_t frames) {
    const T lb0 = static_cast<T>(m_lowPass.b0), lb1 = static_cast<T>(m_lowPass.b1),
            lb2 = static_cast<T>(m_lowPass.b2), lf1 = static_cast<T>(m_lowPass.f1),
            lf2 = static_cast<T>(m_lowPass.f2);
    const T pb0 = static_cast<T>(m_emphasis.b0), pb1 = static_cast<T>(m_emphasis.b1),
            pb2 = static_cast<T>(m_emphasis.b2), pf1 = static_cast<T>(m_emphasis.f1),
            pf2 = static_cast<T>(m_emphasis.f2);
    T ls1 = static_cast<T>(m_lowPass.s1), ls2 = static_cast<T>(m_lowPass.s2);
    T ps1 = static_cast<T>(m_emphasis.s1), ps2 = static_cast<T>(m_emphasis.s2);
    const T shape = static_cast<T>(m_shape), clip = static_cast<T>(m_clip);
    // Loaded from the stored values so that a call with zero frames writes them back unchanged.
    T z = static_cast<T>(state0), c = static_cast<T>(state1);
    for (uint32_t n = 0; n < frames; ++n) {
        const T y = RunSection(samples[n], lb0, lb1, lb2, lf1, lf2, ls1, ls2);
        // The curve peaks at |y| = 1 / sqrt(shape) and falls beyond it: with shape 25, y = 0.2
        // gives 0.1 but y = 1 only 1/26.
        const T v = y / (T(1) + shape * (y * y));  // the square first
        c = std::fmin(std::fmax(v, -clip), clip);
        // Below the clip level c equals v, so the sum is twice v.
        z = RunSection(c + v, pb0, pb1, pb2, pf1, pf2, ps1, ps2);
        samples[n] = z;
    }
    // A decaying tail would otherwise carry subnormals into the next block, where arithmetic on
    // them can be very slow.
    FlushSubnormal(ls1);
    FlushSubnormal(ls2);
    FlushSubnormal(ps1);
    FlushSubnormal(ps2);
    m_lowPass.s1 = ls1;
    m_lowPass.s2 = ls2;
    m_emphasis.s1 = ps1;
    m_emphasis.s2 = ps2;
    state0 = static_cast<double>(z);
    state1 = static_cast<double>(c);
}

}  // namespace ovix::OVIX_SFX_NS::effect
