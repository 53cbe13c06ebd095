/*
 * Shifts pitch in two ways, both driven by semitones in slot 1 and cents in slot 2. The delay
 * version reads two moving taps from ring buffers and crossfades them, so that a tap is nearly
 * silent when it jumps. The FFT version hands blocks to a processor that Choose rebuilds when
 * frame size or oversampling changes, and passes audio through while it has none. In both, Update
 * computes the ratio and the processing call uses it.
 */
#include "effects/pitch_shifter.h"

#include <cmath>

namespace ovix::OVIX_SFX_NS::effect {
namespace {

using ovix::sfx::SEffectParams;
using T = sample_t;

// Keeps a tap within its 12 .. 5012 travel.
T WrapTap(T t) {
    // A NaN would slip past both loops and end up in an index conversion, and an infinity would
    // never leave them, so either restarts at mid-travel. Finite values move by whole travels:
    // 5013 becomes 13 and 11 becomes 5011.
    if (!std::isfinite(t)) return T(2512);
    while (t > T(5012)) t -= T(5000);
    while (t < T(12)) t += T(5000);
    return t;
}

// Semitones + Cents / 100 as the delay shifter takes it: the 64-bit build
// adds the rounded cents in float, the 32-bit build fuses the product.
float DelayShift(const SEffectParams& block) {
    // 7 semitones and 50 cents give 7.5.
    if constexpr (kWideBuild)
        return block.SlotF(1) + static_cast<float>(static_cast<double>(block.SlotF(2)) * 0.01);
    else
        return std::fma(block.SlotF(2), 0.01f, block.SlotF(1));
}

// 2^(shift / 12) for the delay shifter: in single precision in both builds,
// the 32-bit build multiplying by the float nearest 1/12.
float DelayRatio(float shift) {
    // A shift of 12 gives 2, -12 gives 0.5, and 0 gives exactly 1, the value that Update tests
    // for.
    if constexpr (kWideBuild)
        return static_cast<float>(std::exp2(static_cast<double>(shift) / 12.0));
    else
        return std::exp2(shift * 0.083333336f);
}

// The FFT shifter's ratio: in double in the 64-bit build; in the 32-bit build
// the same single-precision ratio as the delay shifter's.
pitch_t FftRatio(const SEffectParams& block) {
    if constexpr (kWideBuild) {
        const double s = std::fma(0.01, static_cast<double>(block.SlotF(2)),
                                  static_cast<double>(block.SlotF(1)));
        return std::exp2(s / 12.0);
    } else {
        return DelayRatio(DelayShift(block));
    }
}

}  // namespace

CSoftwareEffect_PitchShifter_DELAY::CSoftwareEffect_PitchShifter_DELAY(const SEffectParams& block,
                                                                       double rate)
    : ISoftwareEffect(block, ovix::sfx::kEffectPitchShifter, rate, false, 0) {
    Update(block);
}

CSoftwareEffect_PitchShifter_DELAY::~CSoftwareEffect_PitchShifter_DELAY() {}

void CSoftwareEffect_PitchShifter_DELAY::Update(const SEffectParams& block) {
    if (&block != &params) params = block;
    const float s = DelayShift(block);
    const float ratio = DelayRatio(s);
    if (ratio == 1.0f) {
        // At unity the taps stand still. With a shift of 0, tap A rests at 2500, where the fade
        // gives it about 99.5 percent of the output.
        m_rate = T(0);
        m_tapA = static_cast<T>(s) + T(2500);
    } else {
        // The rate is the change of delay per sample. Ratio 2 gives -1, so the delay shrinks by
        // one sample per sample and the line is read at double speed; ratio 0.5 gives 0.5 and half
        // speed. The tap itself is not moved, which avoids a jump when the pitch changes during
        // playback.
        m_rate = T(1) - static_cast<T>(ratio);
    }
}

void CSoftwareEffect_PitchShifter_DELAY::Reset() {
    ISoftwareEffect::Reset();
    // Without this the taps would go on playing audio from before the reset.
    for (int32_t i = 0; i < kLineLength; ++i) {
        m_lineA[i] = T(0);
        m_lineB[i] = T(0);
    }
    m_writeA = 0;
    m_writeB = 0;
}

void CSoftwareEffect_PitchShifter_DELAY::ProcessInPlace(T* samples, uint32_t frames) {
    constexpr T kN = kLineLength;
    // The float nearest 1/2512 in the 32-bit build.
    constexpr T kFade = ByBuild(0.0003980891719745223, 0.00039808918f);
    T tapA = m_tapA, tapB = m_tapB;
    const T rate = m_rate;
    int32_t wa = m_writeA, wb = m_writeB;
    T out = static_cast<T>(state0);
    for (uint32_t n = 0; n < frames; ++n) {
        const T x = samples[n];
        tapA = WrapTap(tapA + rate);
        // Tap B is derived from tap A for each sample, so the two remain half a travel apart and
        // just tap A's position carries over between samples.
        tapB = WrapTap(tapA + T(2500));

        // The delay is counted back from the write position and wrapped into the ring. Writing at
        // 100 with a delay of 2500.25 gives -2400.25, then 2623.75: index 2623 and fraction 0.75.
        T d = static_cast<T>(wa) - tapA;
        while (d < T(0)) d += kN;
        const auto i = static_cast<int32_t>(d);
        const T phi = d - static_cast<T>(i);
        T e = static_cast<T>(wb) - tapB;
        while (e < T(0)) e += kN;
        const auto j = static_cast<int32_t>(e);
        const T psi = e - static_cast<T>(j);

        // Tap B's weight is 0 when tap A is at 2512, which is where B wraps, and about 0.995 when
        // A is at either end of its travel. Each tap therefore makes its 5000-sample jump while
        // almost or wholly inaudible. At 1256 both weigh one half.
        const T f = std::fabs(tapA * kFade - T(1));

        m_lineA[wa] = x;
        const T a0 = m_lineA[i];
        // Interpolates towards the next, newer cell; after the last cell that neighbour is cell 0.
        const T ya = a0 + static_cast<T>(phi) * (m_lineA[i + 1 == kLineLength ? 0 : i + 1] - a0);
        wa = wa + 1 == kLineLength ? 0 : wa + 1;

        // Both lines receive the same input and their write positions advance in step, so the taps
        // differ only in where they read.
        m_lineB[wb] = x;
        const T b0 = m_lineB[j];
        const T yb = b0 + static_cast<T>(psi) * (m_lineB[j + 1 == kLineLength ? 0 : j + 1] - b0);
        wb = wb + 1 == kLineLength ? 0 : wb + 1;

        out = (T(1) - f) * ya + f * yb;
        samples[n] = out;
    }
    m_tapA = tapA;
    m_tapB = tapB;
    m_writeA = wa;
    m_writeB = wb;
    state0 = static_cast<double>(out);
}

CSoftwareEffect_PitchShifter_FFT::CSoftwareEffect_PitchShifter_FFT(const SEffectParams& block,
                                                                   uint32_t channelCount,
                                                                   double rate)
    : ISoftwareEffect(block, ovix::sfx::kEffectPitchShifter, rate, true, channelCount),
      m_holder(new (std::nothrow) SHolder) {
    Update(block);
}

CSoftwareEffect_PitchShifter_FFT::~CSoftwareEffect_PitchShifter_FFT() {
    // The processor is released through its own Destroy; the unique_ptr frees just the holder
    // around it.
    if (m_holder && m_holder->processor != nullptr) m_holder->processor->Destroy();
}

void CSoftwareEffect_PitchShifter_FFT::Choose(const SEffectParams& block) {
    SHolder& h = *m_holder;
    const uint32_t index = block.SlotU(3);
    const uint32_t over = block.SlotU(4);
    // Rebuilding would discard the processor's history, so an unchanged request keeps it. A null
    // processor fails this test, which is what makes a later Update retry.
    if (h.processor != nullptr && over == h.oversampling && index == h.frameIndex) return;
    if (h.processor != nullptr) h.processor->Destroy();
    h.processor = nullptr;
    uint32_t n = 1024, m = 32;
    // The two settings are accepted or replaced together. Index 2 with oversampling 8 gives 4096
    // and 8, while index 5 with 8 gives 1024 and 32.
    if (index <= 3 && (over == 4 || over == 8 || over == 16 || over == 32)) {
        n = 1024u << index;
        m = over;
    }
    const double r = sampleRate;
    // Converting an out-of-range double to an integer is undefined, so large rates are capped, and
    // zero, negative and NaN rates become 0.
    const uint32_t whole =
        r > 0.0 ? (r < 4294967295.0 ? static_cast<uint32_t>(r) : 0xffffffffu) : 0;
    h.processor = CreatePitchShiftProcessor(n, m, channels, whole);
    if (h.processor == nullptr) {
        m_frameSize = m_oversampling = 0;
        return;  // no memory: the next Update tries again, audio passes meanwhile
    }
    // The raw request is remembered, not the fallback, so repeating an unsupported setting does
    // not rebuild the processor.
    h.oversampling = over;
    h.frameIndex = index;
    m_frameSize = n;
    m_oversampling = m;
}

void CSoftwareEffect_PitchShifter_FFT::Update(const SEffectParams& block) {
    if (&block != &params) params = block;
    // Nothing allocates the holder after construction, so without it the effect remains a
    // pass-through.
    if (!m_holder) return;
    const pitch_t ratio = FftRatio(block);
    Choose(block);
    // Set after Choose, which may just have replaced the processor. A change of pitch alone only
    // updates this field.
    if (m_holder->processor != nullptr) m_holder->processor->pitchRatio = ratio;
}

void CSoftwareEffect_PitchShifter_FFT::Process(Block* in, Block* out) {
    if (!m_holder || m_holder->processor == nullptr) {
        *out = *in;
        return;
    }
    m_holder->processor->Process(in, out);
}

}  // namespace ovix::OVIX_SFX_NS::effect
