#include "effects/pitch_shifter.h"

#include <cmath>

namespace ovix::OVIX_SFX_NS::effect {
namespace {

using ovix::sfx::SEffectParams;
using T = sample_t;

// Keeps a tap within its 12 .. 5012 travel.
double WrapTap(double t) {
    if (!std::isfinite(t)) return 2512.0;
    while (t > 5012.0) t -= 5000.0;
    while (t < 12.0) t += 5000.0;
    return t;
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
    const float cents = static_cast<float>(static_cast<double>(block.SlotF(2)) * 0.01);
    const float s = block.SlotF(1) + cents;
    const auto ratio = static_cast<float>(std::exp2(static_cast<double>(s) / 12.0));
    if (ratio == 1.0f) {
        m_rate = 0.0;
        m_tapA = static_cast<double>(s) + 2500.0;
    } else {
        m_rate = 1.0 - static_cast<double>(ratio);
    }
}

void CSoftwareEffect_PitchShifter_DELAY::Reset() {
    ISoftwareEffect::Reset();
    for (int32_t i = 0; i < kLineLength; ++i) {
        m_lineA[i] = T(0);
        m_lineB[i] = T(0);
    }
    m_writeA = 0;
    m_writeB = 0;
}

void CSoftwareEffect_PitchShifter_DELAY::ProcessInPlace(T* samples, uint32_t frames) {
    constexpr double kN = kLineLength;
    double tapA = m_tapA, tapB = m_tapB;
    const double rate = m_rate;
    int32_t wa = m_writeA, wb = m_writeB;
    T out = static_cast<T>(state0);
    for (uint32_t n = 0; n < frames; ++n) {
        const T x = samples[n];
        tapA = WrapTap(tapA + rate);
        tapB = WrapTap(tapA + 2500.0);

        double d = static_cast<double>(wa) - tapA;
        while (d < 0.0) d += kN;
        const auto i = static_cast<int32_t>(d);
        const double phi = d - static_cast<double>(i);
        double e = static_cast<double>(wb) - tapB;
        while (e < 0.0) e += kN;
        const auto j = static_cast<int32_t>(e);
        const double psi = e - static_cast<double>(j);

        const double f = std::fabs(tapA * 0.0003980891719745223 - 1.0);

        m_lineA[wa] = x;
        const T a0 = m_lineA[i];
        const T ya = a0 + static_cast<T>(phi) * (m_lineA[i + 1 == kLineLength ? 0 : i + 1] - a0);
        wa = wa + 1 == kLineLength ? 0 : wa + 1;

        m_lineB[wb] = x;
        const T b0 = m_lineB[j];
        const T yb = b0 + static_cast<T>(psi) * (m_lineB[j + 1 == kLineLength ? 0 : j + 1] - b0);
        wb = wb + 1 == kLineLength ? 0 : wb + 1;

        out = static_cast<T>(1.0 - f) * ya + static_cast<T>(f) * yb;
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
    if (m_holder && m_holder->processor != nullptr) m_holder->processor->Destroy();
}

void CSoftwareEffect_PitchShifter_FFT::Choose(const SEffectParams& block) {
    SHolder& h = *m_holder;
    const uint32_t index = block.SlotU(3);
    const uint32_t over = block.SlotU(4);
    if (h.processor != nullptr && over == h.oversampling && index == h.frameIndex) return;
    if (h.processor != nullptr) h.processor->Destroy();
    h.processor = nullptr;
    uint32_t n = 1024, m = 32;
    if (index <= 3 && (over == 4 || over == 8 || over == 16 || over == 32)) {
        n = 1024u << index;
        m = over;
    }
    const double r = sampleRate;
    const uint32_t whole =
        r > 0.0 ? (r < 4294967295.0 ? static_cast<uint32_t>(r) : 0xffffffffu) : 0;
    h.processor = CreatePitchShiftProcessor(n, m, channels, whole);
    if (h.processor == nullptr) {
        m_frameSize = m_oversampling = 0;
        return;  // no memory: the next Update tries again, audio passes meanwhile
    }
    h.oversampling = over;
    h.frameIndex = index;
    m_frameSize = n;
    m_oversampling = m;
}

void CSoftwareEffect_PitchShifter_FFT::Update(const SEffectParams& block) {
    if (&block != &params) params = block;
    if (!m_holder) return;
    const double s =
        std::fma(0.01, static_cast<double>(block.SlotF(2)), static_cast<double>(block.SlotF(1)));
    const double ratio = std::exp2(s / 12.0);
    Choose(block);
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
