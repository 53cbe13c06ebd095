/*
 * Measures the loudness of the channels' mean over a sliding window and scales every channel by
 * one gain per frame. Update turns the dB and time parameters into linear levels and a window
 * length; Process picks the Run loop for the channel count, and Run moves the window on and
 * applies the gain. The running sum, the ring of squares and the fill count stay in m_state
 * between blocks and belong together, so Reset clears them together.
 */
#include "effects/agc.h"

#include <bit>
#include <cmath>
#include <limits>

#include "effects/power_window.h"
#include "sfx/result.h"

namespace ovix::OVIX_SFX_NS::effect {
namespace {

using ovix::sfx::SEffectParams;
using T = sample_t;

float Exp10f(float v) { return ::exp10f(v); }

constexpr T kSilent = ByBuild(1e-8, 1e-6f);

// The inverse square root from the bit pattern, refined once; the magic
// constant belongs to the width of the pattern.
inline double InverseSqrt(double r) {
    // The shift halves the exponent and the subtraction negates it, which gives a first guess; the
    // next line is one Newton step. The result stays an approximation, good to about 0.2 percent,
    // and r must be positive.
    const double y0 =
        std::bit_cast<double>(0x5FE6EC85E7DE30DAull - (std::bit_cast<uint64_t>(r) >> 1));
    return y0 * (1.5 - 0.5 * r * y0 * y0);
}
inline float InverseSqrt(float r) {
    const float y0 = std::bit_cast<float>(0x5F3759DFu - (std::bit_cast<uint32_t>(r) >> 1));
    return y0 * (1.5f - 0.5f * r * y0 * y0);
}

}  // namespace

CSoftwareEffect_CompressorAGC::CSoftwareEffect_CompressorAGC(const SEffectParams& block,
                                                             uint32_t channelCount, double rate)
    : ISoftwareEffect(block, ovix::sfx::kEffectAgc, rate, true, channelCount) {
    // Room for about two seconds, taken up front: 48,000 Hz gives 96,003. Update reserves more
    // only for a window that exceeds the ring's length.
    const int32_t storage = static_cast<int32_t>(2.0f * static_cast<float>(rate)) + 3;
    if (storage >= 1) m_state.ring.Resize(storage - 1);
    m_state.ring.delay = 0;
    Update(block);
}

CSoftwareEffect_CompressorAGC::~CSoftwareEffect_CompressorAGC() {}

void CSoftwareEffect_CompressorAGC::Update(const SEffectParams& block) {
    if (&block != &params) params = block;
    SAgcState<T>& s = m_state;
    // 0.05 is 1/20, the amplitude form of dB: -20 dB becomes 0.1.
    s.target = static_cast<T>(Exp10f(block.SlotF(0) * 0.05f));

    // Window times rate, truncated: the 32-bit build multiplies in float.
    double l;
    if constexpr (kWideBuild)
        l = std::trunc(sampleRate * static_cast<double>(block.SlotF(1)));
    else
        l = std::trunc(static_cast<double>(block.SlotF(1) * static_cast<float>(sampleRate)));
    // A negative or not-a-number product gives 0, and the upper bound keeps the conversion to
    // int32_t defined.
    int32_t n = l > 0.0 ? (l < 2147483646.0 ? static_cast<int32_t>(l) : 2147483646) : 0;
    Delay<T>& ring = s.ring;
    if (ring.position >= n) ring.position = 0;
    // If the ring cannot grow, the window shrinks to what the present storage holds, which is why
    // the position is checked again afterwards.
    if (ring.length < n && !ring.Reserve(static_cast<int64_t>(n) + 1))
        n = ring.length > 0 ? ring.length - 1 : 0;
    if (ring.position >= n) ring.position = 0;
    ring.delay = n;
    s.reciprocal = n != 0 ? T(1) / static_cast<T>(n) : T(1);

    s.minGain = static_cast<T>(Exp10f(block.SlotF(2) * 0.05f));
    s.maxGain = static_cast<T>(Exp10f(block.SlotF(3) * 0.05f));
}

void CSoftwareEffect_CompressorAGC::Reset() {
    ISoftwareEffect::Reset();
    // A sum cleared without the fill count would be divided by the full window length while only a
    // few squares are in it, and the level would read far too low.
    m_state.sum = T(0);
    m_state.ring.Reset();
    m_state.stored = 0;
    m_state.filled = false;
}

template <int C>
void CSoftwareEffect_CompressorAGC::Run(T* const* data, uint32_t frames) {
    SAgcState<T>& s = m_state;
    constexpr T k = T(1) / T(C);
    const T target = s.target, lo = s.minGain, hi = s.maxGain, reciprocal = s.reciprocal;
    T* ring = s.ring.data;
    const int32_t length = s.ring.delay;
    int32_t index = s.ring.position;
    T sum = s.sum;
    uint32_t stored = s.stored;
    bool filled = s.filled;
    const auto full = static_cast<uint32_t>(length);

    for (uint32_t n = 0; n < frames; ++n) {
        T m = data[0][n];
        for (int c = 1; c < C; ++c) m += data[c][n];
        // Channels in opposite phase cancel here: 0.5 and -0.5 measure as silence.
        m *= k;
        const T q = m * m;
        sum = StepPowerWindow(ring, length, index, sum, q);
        T scale = reciprocal;
        // With L = 4, frames 1 to 3 divide by 1, 2 and 3, and from frame 4 on by 4.
        if (!filled) {
            ++stored;
            scale = T(1) / static_cast<T>(stored);
            // The sum holds at most L - 1 squares (the slot to be written
            // next is taken out first); from then on the window's 1 / L.
            filled = stored + 1 >= full;
        }
        const T r = std::sqrt(sum * scale);
        T g = T(0);
        // A level of 0.04 with a target of 0.1 gives about 1 + 0.06 x 5 = 1.3. In silence g stays
        // 0 and the next line lifts it to the minimum gain.
        if (r > kSilent) g = T(1) + (target - r) * InverseSqrt(r);
        g = std::fmin(std::fmax(g, lo), hi);
        for (int c = 0; c < C; ++c) data[c][n] *= g;
    }
    s.ring.position = index;
    FlushSubnormal(sum);
    s.sum = sum;
    s.stored = stored;
    s.filled = filled;
}

// Run writes through the input's channel pointers, so the gain is applied in place. Blocks without
// data or with a channel count outside 1 to 8 pass unchanged.
void CSoftwareEffect_CompressorAGC::Process(Block* in, Block* out) {
    *out = *in;
    const uint32_t c = in->channels;
    if (c < 1 || c > 8 || in->data == nullptr) return;
    using Fn = void (CSoftwareEffect_CompressorAGC::*)(T* const*, uint32_t);
    static constexpr Fn kLoops[8] = {
        &CSoftwareEffect_CompressorAGC::Run<1>, &CSoftwareEffect_CompressorAGC::Run<2>,
        &CSoftwareEffect_CompressorAGC::Run<3>, &CSoftwareEffect_CompressorAGC::Run<4>,
        &CSoftwareEffect_CompressorAGC::Run<5>, &CSoftwareEffect_CompressorAGC::Run<6>,
        &CSoftwareEffect_CompressorAGC::Run<7>, &CSoftwareEffect_CompressorAGC::Run<8>};
    (this->*kLoops[c - 1])(in->data, in->frames);
}

uint32_t CSoftwareEffect_CompressorAGC::GetResponse(uint32_t, SEffectValues* x, SEffectValues* y) {
    if (x == nullptr || y == nullptr) return result::kBadArgument;
    const uint32_t n = x->count < y->count ? x->count : y->count;
    if (n != 0 && y->values == nullptr) return result::kBadArgument;
    const double target = static_cast<double>(m_state.target);
    float v;
    // Below the bus sample's precision the level is silence.
    if (std::fabs(target) < ByBuild(0x1p-52, 0x1p-23))
        v = ByBuild(-INFINITY, std::numeric_limits<float>::lowest());
    else
        v = static_cast<float>(20.0 * std::log10(target));
    for (uint32_t i = 0; i < n; ++i) y->values[i] = v;
    return result::kOk;
}

}  // namespace ovix::OVIX_SFX_NS::effect
