/*
 * Sums the input channels to mono, runs the sum through two feedback combs in series and mixes
 * their taps, panned left and right, with each channel's dry signal. Update turns the parameter
 * block into comb delays, damping and gains and does the combs' buffer growth, so it has to run
 * before Process; the constructor sees to the first call. Process picks the Run instance for the
 * output width, and the combs carry the echo from block to block.
 */
#include "effects/echo.h"

#include <cmath>
#include <initializer_list>

#include "effects/effect_mix.h"

namespace ovix::OVIX_SFX_NS::effect {
namespace {

using ovix::sfx::SEffectParams;
using T = sample_t;

int32_t WholeSamples(double v) {
    // NaN, negative and sub-sample delays all become 0. The cap is one below INT32_MAX so that the
    // d + 1 entries SetComb reserves still fit the line's int32_t length.
    const double t = std::trunc(v);
    if (!(t > 0.0)) return 0;
    return t < 2147483646.0 ? static_cast<int32_t>(t) : 2147483646;
}

// The damping one-pole's coefficient: gain g = 1 - damping at 5 kHz.
double DampingCoefficient(double damping, double rate) {
    // Without damping the formula below would divide by about zero; a coefficient of 0 makes both
    // low-passes in the comb pass their input through.
    if (std::fabs(damping) <= 1e-8 * std::fmax(1.0, std::fabs(1.0 - damping))) return 0.0;
    const double g = 1.0 - damping;
    const double c = std::cos(31415.926535897932 / rate);
    // Smaller root of (1 - k)^2 = g (1 - 2kc + k^2), which sets one pole's squared magnitude at 5
    // kHz to g. The comb runs two such poles in series, so together they scale the amplitude by g.
    // Damping 0.5 at 48 kHz gives k of about 0.53.
    float k = static_cast<float>(
        (1.0 - g * c - std::sqrt(2.0 * g * (1.0 - c) + g * g * c * c - g * g)) / damping);
    k = static_cast<float>(std::fmin(static_cast<double>(k), 1.0));
    return static_cast<double>(k);
}

// The same in single precision, as the 32-bit build derives it.
float DampingCoefficientF(float d, float rate) {
    if (std::fabs(d) <= 1e-6f * std::fmax(std::fabs(1.0f - d), 1.0f)) return 0.0f;
    const float g = 1.0f - d;
    const float cw = std::cos(31415.928f / rate);
    const float twoG = 2.0f * g;
    const float root = std::sqrt((twoG - twoG * cw) + (cw * cw * (g * g) - g * g));
    const float a = (1.0f - (g * cw + root)) / d;
    return std::fmin(a, 1.0f);
}

void SetComb(DelayFBComb<T>& comb, int32_t d, double feedback, double k) {
    if (comb.position >= d) comb.position = 0;
    // When the buffer cannot grow, the comb runs with the longest delay the old one holds less one
    // entry, or with 0, at which Step returns its input. The position is checked again below
    // because d may have shrunk here.
    if (comb.length < d && !comb.Reserve(static_cast<int64_t>(d) + 1))
        d = comb.length > 0 ? comb.length - 1 : 0;
    if (comb.position >= d) comb.position = 0;
    comb.delay = d;
    comb.feedback = feedback;
    comb.dampComplement = 1.0 - k;
    comb.damp = k;
    comb.dampFlag = 1;
}

}  // namespace

CSoftwareEffect_Echo::CSoftwareEffect_Echo(const SEffectParams& block, uint32_t channelCount,
                                           double rate)
    : ISoftwareEffect(block, ovix::sfx::kEffectEcho, rate, true, channelCount) {
    m_comb1.extra0 = m_comb2.extra0 = 1.0;
    m_comb1.extra1 = m_comb2.extra1 = 0.0;
    Update(block);
}

CSoftwareEffect_Echo::~CSoftwareEffect_Echo() {}

void CSoftwareEffect_Echo::Update(const SEffectParams& block) {
    if (&block != &params) params = block;
    const double feedback = block.SlotF(4);
    double k;
    int32_t d1, d2extra;
    if constexpr (kWideBuild) {
        const double spread = block.SlotF(5);
        // The squares of the two gains add up to 1, so the spread moves the echo without changing
        // its total power. Spread 0 gives 0.707 for both, spread 1 gives 1 and 0. Both roots are
        // real only for a spread from -1 to 1.
        m_gainA = std::sqrt(0.5 + spread / 2.0);
        m_gainB = std::sqrt(0.5 - spread / 2.0);
        const double rate = sampleRate;
        k = DampingCoefficient(block.SlotF(3), rate);
        d1 = WholeSamples(rate * block.SlotF(1));
        d2extra = WholeSamples(rate * block.SlotF(2));
    } else {
        // The 32-bit build derives everything in single precision.
        const float spread = block.SlotF(5);
        m_gainA = std::sqrt(spread * 0.5f + 0.5f);
        m_gainB = std::sqrt(0.5f - spread * 0.5f);
        const auto rate = static_cast<float>(sampleRate);
        k = DampingCoefficientF(block.SlotF(3), rate);
        d1 = WholeSamples(block.SlotF(1) * rate);
        d2extra = WholeSamples(block.SlotF(2) * rate);
    }
    SetComb(m_comb1, d1, feedback, k);
    // Added in 64 bits because two capped delays overflow int32_t. With d1 = 12000 and d2extra =
    // 6000 the second comb is 18000 long and, being fed by the first, answers 30000 samples after
    // the input.
    const int64_t d2 = static_cast<int64_t>(d1) + d2extra;
    SetComb(m_comb2, d2 < 2147483646 ? static_cast<int32_t>(d2) : 2147483646, feedback, k);
    wet = block.SlotF(0);
    dry = 1.0 - wet;
}

void CSoftwareEffect_Echo::Reset() {
    // Delays, gains and damping stay as they are, so no Update is needed afterwards.
    ISoftwareEffect::Reset();
    m_comb1.Reset();
    m_comb2.Reset();
}

template <int O>
void CSoftwareEffect_Echo::Run(const Block* in, uint32_t frames) {
    const uint32_t channelsIn = in->channels < 8 ? in->channels : 8;
    const T scale = MonoScale<T>(in->channels);
    const T a = static_cast<T>(m_gainA), b = static_cast<T>(m_gainB);
    const T w = static_cast<T>(wet), d = static_cast<T>(dry);
    T l = static_cast<T>(state0), r = static_cast<T>(state1);
    SMonoFrame<T> f;
    for (uint32_t n = 0; n < frames; ++n) {
        ReadFrame(in->data, channelsIn, n, scale, f);
        const T t1 = m_comb1.Step(f.mono);
        const T t2 = m_comb2.Step(t1);
        // Mirrored gains: at spread 1 the first comb is heard only on the left and the second only
        // on the right.
        l = a * t1 + b * t2;
        r = b * t1 + a * t2;
        for (int k = 0; k < O; ++k) {
            const T side = kStereoSides[O][k] == kSideL ? l : r;
            // The 32-bit build fuses the wet product onto the rounded dry one.
            if constexpr (kWideBuild)
                outputTable[k][n] = w * side + d * f.dry[k];
            else
                outputTable[k][n] = std::fma(w, side, d * f.dry[k]);
        }
    }
    state0 = static_cast<double>(l);
    state1 = static_cast<double>(r);
    for (DelayFBComb<T>* c : {&m_comb1, &m_comb2}) {
        FlushSubnormal(c->lowpass1);
        FlushSubnormal(c->lowpass2);
    }
}

void CSoftwareEffect_Echo::Process(Block* in, Block* out) {
    // The width arrives as an integral_constant, which lets its value serve as the template
    // argument that fixes Run's channel loop.
    ProcessForEachWidth(in, out, [&](auto width) { Run<decltype(width)::value>(in, in->frames); });
}

}  // namespace ovix::OVIX_SFX_NS::effect
