/*
 * Reduces level above a threshold, working in place on the channel buffers. Update derives
 * coefficients, window length, lookahead and side-chain section into m_state, and then restarts
 * the detector. Process turns the filter, knee and lookahead choices into a table index, so Run
 * carries none of those tests in its sample loop. Run goes from peak to windowed power, to a
 * smoothed dB level, to one gain for the frame. GetResponse evaluates the same gain curve directly
 * on given levels, without detector or smoothing.
 */
#include "effects/compressor.h"

#include <cmath>

#include "effects/power_window.h"
#include "oxalib/fast_math.h"
#include "sfx/result.h"

namespace ovix::OVIX_SFX_NS::effect {
namespace {

using ovix::sfx::SEffectParams;
using T = sample_t;

// A knee no wider than this counts as hard, which keeps Run and GetResponse away from the terms
// divided by the width.
constexpr T kHardKneeWidth = ByBuild(1e-8, 1e-6f);

// The foundation names its single and double versions apart; these pick the
// one of the build's sample type.
inline float FastLog10(float x) { return oxa::math::fast_log10f(x); }
inline double FastLog10(double x) { return oxa::math::fast_log10(x); }
inline float FastPow(float a, float b) { return oxa::math::fast_powf(a, b); }
inline double FastPow(double a, double b) { return oxa::math::fast_pow(a, b); }

// Rounds halves away from zero to a whole sample count (negative, NaN and
// huge values give 0 or saturate).
int32_t RoundSamples(double v) {
    const double r = std::round(v);
    if (!(r > 0.0)) return 0;
    // The cap keeps the cast within int32_t.
    if (r >= 2147483646.0) return 2147483646;
    return static_cast<int32_t>(r);
}

// Sets a line's length (kept in `delay`), restarting a position beyond it
// and growing the storage to length + 1 when it is shorter than the length.
// A line that cannot grow keeps the longest length its storage allows.
template <class L>
void SetLineLength(L& line, int32_t n) {
    if (line.position >= n) line.position = 0;
    // Shortening a line keeps its storage, so Reserve is called just when the storage is shorter
    // than the new length.
    if (line.length < n && !line.Reserve(static_cast<int64_t>(n) + 1))
        n = line.length > 0 ? line.length - 1 : 0;
    // The fallback above may have lowered n, so the position has to be checked again. A length of
    // 0 also brings it to 0.
    if (line.position >= n) line.position = 0;
    line.delay = n;
}

T Coefficient(double samples) {
    // One-pole smoothing factor for a time constant in samples: 480 samples give exp(-1/480),
    // about 0.9979. A time of about zero gives 0, which makes the level follow at once and avoids
    // the division.
    return std::fabs(samples) > 1e-8 ? static_cast<T>(std::exp(-1.0 / samples)) : T(0);
}

}  // namespace

CSoftwareEffect_Compressor::CSoftwareEffect_Compressor(const SEffectParams& block,
                                                       uint32_t channelCount, double rate)
    : ISoftwareEffect(block, ovix::sfx::kEffectCompressor, rate, true, channelCount) {
    const float rf = static_cast<float>(rate);
    // Room for two seconds of window is requested up front, 96002 entries at 48000 Hz, and below a
    // quarter second of lookahead. SetLineLength then has to grow a line just for longer settings.
    m_state.ring.Resize(static_cast<int32_t>(2.0f * rf) + 2);
    const uint32_t lines = channelCount < 8 ? channelCount : 8;
    for (uint32_t c = 0; c < lines; ++c)
        m_state.lookaheadLines[c].SetDelay(static_cast<int32_t>(rf * 0.25f) + 2);
    // The lengths go back to 0 so that the Update below sets them from the block.
    for (Delay<T>& l : m_state.lookaheadLines) l.delay = 0;
    m_state.ring.delay = 0;
    Update(block);
}

CSoftwareEffect_Compressor::~CSoftwareEffect_Compressor() {}

void CSoftwareEffect_Compressor::ClearDetector() {
    // The running sum stands for the squares held in the ring, so the two must be cleared
    // together. The level restarts at 0 dB, and a quieter signal then falls from there at the
    // release rate.
    m_state.smoothed = T(0);
    m_state.sum = T(0);
    m_state.ring.Reset();
    if (m_state.sideChain != nullptr) {
        m_state.sideChain->s1 = 0.0;
        m_state.sideChain->s2 = 0.0;
    }
}

void CSoftwareEffect_Compressor::Update(const SEffectParams& block) {
    if (&block != &params) params = block;
    SCompressorState<T>& s = m_state;
    // Samples per millisecond, taken from the whole part of the rate: 48000 Hz gives 48.
    const double h = std::trunc(sampleRate) * 0.001;

    SetLineLength(s.ring, RoundSamples(h * static_cast<double>(block.SlotF(6))));
    // An empty window uses 1, which avoids dividing by zero.
    s.reciprocal = s.ring.delay != 0 ? T(1) / static_cast<T>(s.ring.delay) : T(1);

    s.attack = Coefficient(h * static_cast<double>(block.SlotF(3)));
    s.release = Coefficient(h * static_cast<double>(block.SlotF(4)));
    s.threshold = static_cast<T>(block.SlotF(1));

    const float ratio = block.SlotF(0);
    // Ratios from 60 up, within 0.0001, act as a limiter: slope -1 cancels the whole excess. A
    // ratio of 4 gives -0.75, so 12 dB over the threshold is cut by 9 dB.
    const float r = ratio - 60.0f;
    if (r >= 0.0001f || std::fabs(r) <= 0.0001f)
        s.slope = T(-1);
    else
        s.slope = -static_cast<T>(1.0 - 1.0 / static_cast<double>(ratio));  // in double

    // The knee is a percentage of the threshold's magnitude, centred on it. Threshold -20 with 50
    // percent gives a width of 10, from -25 to -15. A threshold of 0 always gives a hard knee.
    const T k = std::fabs(s.threshold) * static_cast<T>(block.SlotF(2));
    s.kneeWidth = k * T(0.01);
    s.kneeStart = s.threshold - k * T(0.005);
    s.kneeEnd = s.threshold + k * T(0.005);
    s.hardKnee = std::fabs(s.kneeWidth) <= kHardKneeWidth;

    const int32_t v = RoundSamples(h * static_cast<double>(block.SlotF(5)));
    const uint32_t lines = channels < 8 ? channels : 8;
    for (uint32_t c = 0; c < lines; ++c) SetLineLength(s.lookaheadLines[c], v);
    s.lookahead = v != 0;

    s.outputGain = static_cast<T>(block.SlotF(7));

    const auto band = block.At<ovix::sfx::SBandRecord>(8 + 4 * 9);
    // If SetBandFilter fails the slot is empty, and Process then picks a loop without the filter.
    if (block.SlotU(8) == 1 && IsValidBand(band))
        SetBandFilter(s.sideChain, band, sampleRate);
    else
        ClearSlot(s.sideChain);

    // Comes last because the window length may have changed, so the old sum no longer fits, and
    // because a kept section must restart too.
    ClearDetector();
}

void CSoftwareEffect_Compressor::Reset() {
    ISoftwareEffect::Reset();
    // Update clears the detector but leaves audio waiting in the lookahead lines; Reset drops that
    // as well.
    ClearDetector();
    const uint32_t lines = channels < 8 ? channels : 8;
    for (uint32_t c = 0; c < lines; ++c) m_state.lookaheadLines[c].Reset();
}

template <int C, bool kFilter, bool kHard, bool kLookahead>
void CSoftwareEffect_Compressor::Run(T* const* data, uint32_t frames) {
    SCompressorState<T>& s = m_state;
    const T attack = s.attack, release = s.release, threshold = s.threshold, slope = s.slope;
    const T kneeStart = s.kneeStart, kneeEnd = s.kneeEnd, outputGain = s.outputGain;
    // The factor makes the curve meet the straight line at the knee's end. With slope -0.75 and
    // width 10 it is -0.0375, and 10 * 10 * -0.0375 = -3.75 equals -0.75 * 5. A hard knee never
    // uses it.
    const T kneeFactor = s.slope * T(0.5) * (T(1) / s.kneeWidth);
    const T reciprocal = s.reciprocal;
    T smoothed = s.smoothed, sum = s.sum;
    T* ring = s.ring.data;
    const int32_t length = s.ring.delay;
    int32_t index = s.ring.position;
    BandSectionT<T>* filter = s.sideChain;

    for (uint32_t n = 0; n < frames; ++n) {
        // One peak across the channels drives one shared gain, so the balance between channels is
        // kept.
        T d = std::fabs(data[0][n]);
        for (int c = 1; c < C; ++c) d = std::fmax(d, std::fabs(data[c][n]));
        if constexpr (kFilter) d = RunSection(*filter, d);
        const T q = d * d;
        sum = StepPowerWindow(ring, length, index, sum, q);
        // Mean square to dB: a steady 0.5 filling the window gives 10 * log10(0.25), about -6.02.
        const T level = T(10) * FastLog10(sum * reciprocal);
        const T c = level > smoothed ? attack : release;
        smoothed = level + c * (smoothed - level);

        T g;
        if (!kHard && kneeStart < smoothed && smoothed < kneeEnd) {
            const T e = smoothed - kneeStart;
            g = e * e * kneeFactor + outputGain;
        } else {
            // Below the threshold the slope is 0 and just the output gain remains. Threshold -20,
            // slope -0.75 and level -8 give -9 dB, a factor of about 0.355.
            g = (smoothed > threshold ? slope : T(0)) * (smoothed - threshold) + outputGain;
        }
        // Zero dB gives exactly 1 and skips the power function.
        const T gain = g == T(0) ? T(1) : FastPow(T(10), g * T(0.05));

        for (int c = 0; c < C; ++c) {
            T x = data[c][n];
            if constexpr (kLookahead) {
                Delay<T>& line = s.lookaheadLines[c];
                const int32_t v = line.delay;
                // Lines can end up with different lengths when storage runs short, so each is
                // checked for 0 here.
                if (v != 0) {
                    const int32_t k = line.position;
                    // The slot is read before it is overwritten, so it yields the sample from v
                    // frames ago. The gain comes from the current frame and thus reaches the audio
                    // early.
                    const T delayed = line.data[k];
                    line.data[k] = x;
                    line.position = k + 1 == v ? 0 : k + 1;
                    x = delayed;
                }
            }
            data[c][n] = x * gain;
        }
    }
    s.ring.position = index;
    FlushSubnormal(smoothed);
    FlushSubnormal(sum);
    s.smoothed = smoothed;
    s.sum = sum;
}

void CSoftwareEffect_Compressor::Process(Block* in, Block* out) {
    *out = *in;
    const uint32_t c = in->channels;
    // The loop table covers 1 to 8 channels; any other count passes through unchanged.
    if (c < 1 || c > 8 || in->data == nullptr) return;
    if (in->frames < 1) {
        FlushSubnormal(m_state.smoothed);
        FlushSubnormal(m_state.sum);
        return;
    }
    // The bits must follow the order of the entries in OVIX_COMP_ROW. Filter and lookahead with a
    // soft knee give 5, the entry Run<C, true, false, true>.
    const int key = (m_state.sideChain != nullptr ? 4 : 0) | (m_state.hardKnee ? 2 : 0) |
                    (m_state.lookahead ? 1 : 0);
    using Fn = void (CSoftwareEffect_Compressor::*)(T* const*, uint32_t);
#define OVIX_COMP_ROW(C)                                             \
    {                                                                \
        &CSoftwareEffect_Compressor::Run<C, false, false, false>,    \
            &CSoftwareEffect_Compressor::Run<C, false, false, true>, \
            &CSoftwareEffect_Compressor::Run<C, false, true, false>, \
            &CSoftwareEffect_Compressor::Run<C, false, true, true>,  \
            &CSoftwareEffect_Compressor::Run<C, true, false, false>, \
            &CSoftwareEffect_Compressor::Run<C, true, false, true>,  \
            &CSoftwareEffect_Compressor::Run<C, true, true, false>,  \
            &CSoftwareEffect_Compressor::Run<C, true, true, true>    \
    }
    static constexpr Fn kLoops[8][8] = {OVIX_COMP_ROW(1), OVIX_COMP_ROW(2), OVIX_COMP_ROW(3),
                                        OVIX_COMP_ROW(4), OVIX_COMP_ROW(5), OVIX_COMP_ROW(6),
                                        OVIX_COMP_ROW(7), OVIX_COMP_ROW(8)};
#undef OVIX_COMP_ROW
    (this->*kLoops[c - 1][key])(in->data, in->frames);
}

uint32_t CSoftwareEffect_Compressor::GetResponse(uint32_t, SEffectValues* x, SEffectValues* y) {
    if (x == nullptr || y == nullptr) return result::kBadArgument;
    const uint32_t n = x->count < y->count ? x->count : y->count;
    if (n != 0 && (x->values == nullptr || y->values == nullptr)) return result::kBadArgument;
    const SCompressorState<T>& s = m_state;
    const auto start = static_cast<float>(s.kneeStart);
    const auto end = static_cast<float>(s.kneeEnd);
    const auto width = static_cast<float>(s.kneeWidth);
    const auto slope = static_cast<float>(s.slope);
    const auto threshold = static_cast<float>(s.threshold);
    const auto gain = static_cast<float>(s.outputGain);
    for (uint32_t i = 0; i < n; ++i) {
        const float v = x->values[i];
        if (!s.hardKnee && start < v && v < end) {
            const float e = v - start;
            y->values[i] = e * e * (slope * 0.5f) / width + (gain + v);
        } else {
            // Adding the input level turns gain into output level: threshold -20, slope -0.75 and
            // no output gain map -8 to -17.
            y->values[i] = (v > threshold ? slope : 0.0f) * (v - threshold) + gain + v;
        }
    }
    return result::kOk;
}

}  // namespace ovix::OVIX_SFX_NS::effect
