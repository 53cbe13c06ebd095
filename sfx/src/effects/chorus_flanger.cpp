/*
 * Turns a parameter block into delay taps, oscillator settings and mix weights, then renders
 * blocks from them. Update writes the members, and both constructors end by calling it, so Run has
 * settings from the start. Within a frame Run folds the input to mono, steps an oscillator and
 * places that line's tap before ticking the line, since the tick reads at the tap just set. The
 * line outputs become a left and a right wet sample, which WriteFrame mixes with the dry channels.
 * The last wet pair stays in state0 and state1.
 */
#include "effects/chorus_flanger.h"

#include <cmath>

#include "effects/effect_mix.h"

namespace ovix::OVIX_SFX_NS::effect {
namespace {

using ovix::sfx::SEffectParams;
using T = sample_t;

// Serves as the relative tolerance for a changed chorus delay and as the argument of every
// oscillator step here.
constexpr T kEps = ByBuild(1e-8, 1e-6f);
// pi / 360: in double in the 64-bit build, the float 0.008726646 in the
// 32-bit one.
constexpr T kPiOver360 = ByBuild(0.008726646259971648, 0.008726646f);
constexpr T kNear = 0.707f;  // 0.707 in single precision (not 1/sqrt 2)
constexpr T kWide = 1.414f;  // the chorus line's size factor
constexpr T kFlangerLine = 1.5;
constexpr int32_t kInitialLine = 4096;  // 4097 entries

// trunc(v) + 2 as a line size argument, bounded.
int32_t LineSize(double v) {
    // NaN, zero and negative values fail the comparison and give 2. The upper bound keeps both the
    // cast and the + 2 inside int32_t.
    const double t = std::trunc(v);
    if (!(t > 0.0)) return 2;
    return t < 2147483000.0 ? static_cast<int32_t>(t) + 2 : 2147483002;
}

// Offset +-phase * pi/360 * N and increment rate * N / sample rate, in the
// build's sample type.
void SetOscillator(WaveForm& w, int32_t waveform, T offsetSign, T phase, T rate, T hz) {
    w.SetWaveform(waveform);
    // The length is read after the waveform is set, because offset and increment are both measured
    // in it. At 0.5 Hz and 48000 Hz the increment is n / 96000, so 96000 increments span the
    // length once.
    const auto n = static_cast<T>(w.length);
    w.phaseOffset = offsetSign * (phase * kPiOver360 * n);
    // The two products are equal on paper but can round differently, so the order of the factors
    // matters in each build.
    if constexpr (kWideBuild)
        w.increment = n * hz / rate;
    else
        w.increment = hz * n / rate;
}

template <class Effect, int O>
inline void WriteFrame(Effect& e, const SMonoFrame<T>& f, T l, T r, uint32_t n, T w, T d) {
    for (int k = 0; k < O; ++k) {
        const T side = kStereoSides[O][k] == kSideL ? l : r;
        // The 32-bit build fuses the wet product onto the rounded dry one.
        if constexpr (kWideBuild)
            e.outputTable[k][n] = w * side + d * f.dry[k];
        else
            e.outputTable[k][n] = std::fma(w, side, d * f.dry[k]);
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Chorus

CSoftwareEffect_Chorus::CSoftwareEffect_Chorus(const SEffectParams& block, uint32_t channelCount,
                                               double rate)
    : CSweptDelays(block, ovix::sfx::kEffectChorus, channelCount, rate, kInitialLine) {
    Update(block);
}

CSoftwareEffect_Chorus::~CSoftwareEffect_Chorus() {}

void CSoftwareEffect_Chorus::Update(const SEffectParams& block) {
    // The stored block itself may be passed in, in which case there is nothing to copy.
    if (&block != &params) params = block;
    const T old = m_delay;
    const auto rate = static_cast<T>(sampleRate);
    const T d = rate * static_cast<T>(block.SlotF(6));
    m_delay = d;
    m_depth = block.SlotF(4);
    wet = block.SlotF(0);
    dry = 1.0 - wet;
    // The change is judged relative to the larger delay, with a floor of 1 so the tolerance cannot
    // shrink to nothing near zero. In the 64-bit build a delay of 480 samples must move by more
    // than 0.0000048 to resize the lines. On the first call the old delay is 0.
    const T m = std::fabs(d) < T(1) ? std::fmax(std::fabs(old), T(1))
                                    : std::fmax(std::fabs(d), std::fabs(old));
    const bool resize = std::fabs(d - old) > kEps * m;
    const auto waveform = static_cast<int32_t>(block.SlotF(1));
    const T phase = block.SlotF(2);
    const T hz = block.SlotF(3);
    const double feedback = block.SlotF(5);
    for (int pair = 0; pair < 2; ++pair) {
        for (int i = 2 * pair; i < 2 * pair + 2; ++i) {
            // With depth times oscillator within +-1, the longest tap is 0.707 * 2 = 1.414 delays.
            // A delay of 960 samples gives 1357.44, hence a size argument of 1359.
            if (resize) m_lines[i].SetDelay(LineSize(static_cast<double>(d * kWide)));
            m_lines[i].feedback = feedback;
        }
        // Within a pair the oscillators get opposite phase offsets. Both pairs get the same
        // settings, so left and right differ through the tap centres and sweep signs in Run.
        SetOscillator(m_osc[2 * pair], waveform, T(1), phase, rate, hz);
        SetOscillator(m_osc[2 * pair + 1], waveform, T(-1), phase, rate, hz);
    }
}

template <int O>
void CSoftwareEffect_Chorus::Run(const Block* in, uint32_t frames) {
    const uint32_t channelsIn = in->channels < 8 ? in->channels : 8;
    const T scale = MonoScale<T>(in->channels);
    const T w = static_cast<T>(wet), dr = static_cast<T>(dry);
    const T depth = m_depth;
    const T nearD = kNear * m_delay, halfD = T(0.5) * m_delay;
    SMonoFrame<T> f;
    for (uint32_t n = 0; n < frames; ++n) {
        ReadFrame(in->data, channelsIn, n, scale, f);
        const T va = m_osc[0].Step(kEps);
        // This is nearD * (1 + va * depth) with one rounding. For a delay of 960, depth 0.5 and va
        // = 1 it gives 678.72 * 1.5 = 1018.08 samples.
        m_lines[0].SetFractionalDelay(std::fma(va * depth, nearD, nearD));
        const T vb = m_osc[1].Step(kEps);
        m_lines[1].SetFractionalDelay(std::fma(-(vb * depth), halfD, halfD));
        const T ya = m_lines[0].Tick(f.mono);
        const T yb = m_lines[1].Tick(f.mono);
        const T l = (ya + yb) * T(0.5);
        const T vc = m_osc[2].Step(kEps);
        // The right side swaps the signs: here the half-delay tap moves with its oscillator and
        // the 0.707 tap against it, the reverse of the left side.
        m_lines[2].SetFractionalDelay(std::fma(vc * depth, halfD, halfD));
        const T vd = m_osc[3].Step(kEps);
        m_lines[3].SetFractionalDelay(std::fma(-(vd * depth), nearD, nearD));
        const T yc = m_lines[2].Tick(f.mono);
        const T yd = m_lines[3].Tick(f.mono);
        const T r = (yc + yd) * T(0.5);
        WriteFrame<CSoftwareEffect_Chorus, O>(*this, f, l, r, n, w, dr);
        state0 = static_cast<double>(l);
        state1 = static_cast<double>(r);
    }
}

// ---------------------------------------------------------------------------------------------
// Flanger

CSoftwareEffect_Flanger::CSoftwareEffect_Flanger(const SEffectParams& block, uint32_t channelCount,
                                                 double rate)
    : CSweptDelays(block, ovix::sfx::kEffectFlanger, channelCount, rate, kInitialLine) {
    Update(block);
}

CSoftwareEffect_Flanger::~CSoftwareEffect_Flanger() {}

void CSoftwareEffect_Flanger::Update(const SEffectParams& block) {
    if (&block != &params) params = block;
    const auto rate = static_cast<T>(sampleRate);
    const T d = rate * static_cast<T>(block.SlotF(6));
    m_delay = d;
    m_halfDelay = d / T(2);
    const double feedback = block.SlotF(5);
    for (DelayLI<T>& l : m_lines) {
        // The tap reaches one full delay at most while depth times oscillator stays within +-1, so
        // 1.5 delays leave headroom. Unlike the chorus, this sets the line size on every Update.
        l.SetDelay(LineSize(static_cast<double>(kFlangerLine * d)));
        l.feedback = feedback;
    }
    wet = block.SlotF(0);
    dry = 1.0 - wet;
    const auto waveform = static_cast<int32_t>(block.SlotF(1));
    const T phase = block.SlotF(2);
    const T hz = block.SlotF(3);
    SetOscillator(m_osc[0], waveform, T(1), phase, rate, hz);
    SetOscillator(m_osc[1], waveform, T(-1), phase, rate, hz);
    m_depth = block.SlotF(4);
}

template <int O>
void CSoftwareEffect_Flanger::Run(const Block* in, uint32_t frames) {
    const uint32_t channelsIn = in->channels < 8 ? in->channels : 8;
    const T scale = MonoScale<T>(in->channels);
    const T w = static_cast<T>(wet), dr = static_cast<T>(dry);
    const T depth = m_depth, halfD = m_halfDelay;
    // The tap delay half * (1 + depth v): the 32-bit build fuses it.
    auto tap = [&](T v) {
        // Depth 0.5 and v = -1 put the tap at half of halfD, a quarter of the nominal delay.
        if constexpr (kWideBuild)
            return halfD * (T(1) + depth * v);
        else
            return std::fma(v * depth, halfD, halfD);
    };
    SMonoFrame<T> f;
    for (uint32_t n = 0; n < frames; ++n) {
        ReadFrame(in->data, channelsIn, n, scale, f);
        const T va = m_osc[0].Step(kEps);
        m_lines[0].SetFractionalDelay(tap(va));
        const T vb = m_osc[1].Step(kEps);
        m_lines[1].SetFractionalDelay(tap(vb));
        const T l = m_lines[0].Tick(f.mono);
        const T r = m_lines[1].Tick(f.mono);
        WriteFrame<CSoftwareEffect_Flanger, O>(*this, f, l, r, n, w, dr);
        state0 = static_cast<double>(l);
        state1 = static_cast<double>(r);
    }
}

}  // namespace ovix::OVIX_SFX_NS::effect
