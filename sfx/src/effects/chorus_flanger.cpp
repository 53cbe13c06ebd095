#include "effects/chorus_flanger.h"

#include <cmath>

#include "effects/effect_mix.h"

namespace ovix::OVIX_SFX_NS::effect {
namespace {

using ovix::sfx::SEffectParams;
using T = sample_t;

constexpr double kEps = ByBuild(1e-8, 1e-6);
constexpr double kPiOver360 = 0.008726646259971648;
constexpr double kNear = 0.7070000171661377;  // 0.707 in single precision
constexpr int32_t kInitialLine = 4096;        // 4097 entries

// trunc(v) + 2 as a line size argument, bounded.
int32_t LineSize(double v) {
    const double t = std::trunc(v);
    if (!(t > 0.0)) return 2;
    return t < 2147483000.0 ? static_cast<int32_t>(t) + 2 : 2147483002;
}

void SetOscillator(WaveForm& w, int32_t waveform, double offsetSign, double phase, double rate,
                   double hz) {
    w.SetWaveform(waveform);
    const double n = static_cast<double>(w.length);
    w.phaseOffset = offsetSign * (phase * kPiOver360 * n);
    w.increment = n * hz / rate;
}

template <class Effect, int O>
inline void WriteFrame(Effect& e, const SMonoFrame<T>& f, T l, T r, uint32_t n, T w, T d) {
    for (int k = 0; k < O; ++k)
        e.outputTable[k][n] = w * (kStereoSides[O][k] == kSideL ? l : r) + d * f.dry[k];
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Chorus

CSoftwareEffect_Chorus::CSoftwareEffect_Chorus(const SEffectParams& block, uint32_t channelCount,
                                               double rate)
    : ISoftwareEffect(block, ovix::sfx::kEffectChorus, rate, true, channelCount) {
    for (DelayLI<T>& l : m_lines) l.Resize(kInitialLine);
    Update(block);
}

CSoftwareEffect_Chorus::~CSoftwareEffect_Chorus() {}

void CSoftwareEffect_Chorus::Update(const SEffectParams& block) {
    if (&block != &params) params = block;
    const double old = m_delay;
    const double d = sampleRate * static_cast<double>(block.SlotF(6));
    m_delay = d;
    m_depth = block.SlotF(4);
    wet = block.SlotF(0);
    dry = 1.0 - wet;
    const double m = std::fabs(d) < 1.0 ? std::fmax(std::fabs(old), 1.0)
                                        : std::fmax(std::fabs(d), std::fabs(old));
    const bool resize = std::fabs(d - old) > kEps * m;
    const auto waveform = static_cast<int32_t>(block.SlotF(1));
    const double phase = block.SlotF(2);
    const double hz = block.SlotF(3);
    const double feedback = block.SlotF(5);
    for (int pair = 0; pair < 2; ++pair) {
        for (int i = 2 * pair; i < 2 * pair + 2; ++i) {
            if (resize) m_lines[i].SetDelay(LineSize(d * 1.4140000343322754));
            m_lines[i].feedback = feedback;
        }
        SetOscillator(m_osc[2 * pair], waveform, 1.0, phase, sampleRate, hz);
        SetOscillator(m_osc[2 * pair + 1], waveform, -1.0, phase, sampleRate, hz);
    }
}

void CSoftwareEffect_Chorus::Reset() {
    ISoftwareEffect::Reset();
    for (int pair = 0; pair < 2; ++pair) {
        m_lines[2 * pair].Reset();
        m_lines[2 * pair + 1].Reset();
        m_osc[2 * pair].Reset();
        m_osc[2 * pair + 1].Reset();
    }
}

template <int O>
void CSoftwareEffect_Chorus::Run(const Block* in, uint32_t frames) {
    const uint32_t channelsIn = in->channels < 8 ? in->channels : 8;
    const T scale = MonoScale<T>(in->channels);
    const T w = static_cast<T>(wet), dr = static_cast<T>(dry);
    const double depth = m_depth;
    const double nearD = kNear * m_delay, halfD = 0.5 * m_delay;
    SMonoFrame<T> f;
    for (uint32_t n = 0; n < frames; ++n) {
        ReadFrame(in->data, channelsIn, n, scale, f);
        const double va = m_osc[0].Step(kEps);
        m_lines[0].SetFractionalDelay(std::fma(va * depth, nearD, nearD));
        const double vb = m_osc[1].Step(kEps);
        m_lines[1].SetFractionalDelay(std::fma(-(vb * depth), halfD, halfD));
        const T ya = m_lines[0].Tick(f.mono);
        const T yb = m_lines[1].Tick(f.mono);
        const T l = (ya + yb) * T(0.5);
        const double vc = m_osc[2].Step(kEps);
        m_lines[2].SetFractionalDelay(std::fma(vc * depth, halfD, halfD));
        const double vd = m_osc[3].Step(kEps);
        m_lines[3].SetFractionalDelay(std::fma(-(vd * depth), nearD, nearD));
        const T yc = m_lines[2].Tick(f.mono);
        const T yd = m_lines[3].Tick(f.mono);
        const T r = (yc + yd) * T(0.5);
        WriteFrame<CSoftwareEffect_Chorus, O>(*this, f, l, r, n, w, dr);
        state0 = static_cast<double>(l);
        state1 = static_cast<double>(r);
    }
}

void CSoftwareEffect_Chorus::Process(Block* in, Block* out) {
    ProcessForEachWidth(in, out, [&](auto width) { Run<decltype(width)::value>(in, in->frames); });
}

// ---------------------------------------------------------------------------------------------
// Flanger

CSoftwareEffect_Flanger::CSoftwareEffect_Flanger(const SEffectParams& block, uint32_t channelCount,
                                                 double rate)
    : ISoftwareEffect(block, ovix::sfx::kEffectFlanger, rate, true, channelCount) {
    for (DelayLI<T>& l : m_lines) l.Resize(kInitialLine);
    Update(block);
}

CSoftwareEffect_Flanger::~CSoftwareEffect_Flanger() {}

void CSoftwareEffect_Flanger::Update(const SEffectParams& block) {
    if (&block != &params) params = block;
    const double d = sampleRate * static_cast<double>(block.SlotF(6));
    m_delay = d;
    m_halfDelay = d / 2.0;
    const double feedback = block.SlotF(5);
    for (DelayLI<T>& l : m_lines) {
        l.SetDelay(LineSize(1.5 * d));
        l.feedback = feedback;
    }
    wet = block.SlotF(0);
    dry = 1.0 - wet;
    const auto waveform = static_cast<int32_t>(block.SlotF(1));
    const double phase = block.SlotF(2);
    const double hz = block.SlotF(3);
    SetOscillator(m_osc[0], waveform, 1.0, phase, sampleRate, hz);
    SetOscillator(m_osc[1], waveform, -1.0, phase, sampleRate, hz);
    m_depth = block.SlotF(4);
}

void CSoftwareEffect_Flanger::Reset() {
    ISoftwareEffect::Reset();
    m_lines[0].Reset();
    m_lines[1].Reset();
    m_osc[0].Reset();
    m_osc[1].Reset();
}

template <int O>
void CSoftwareEffect_Flanger::Run(const Block* in, uint32_t frames) {
    const uint32_t channelsIn = in->channels < 8 ? in->channels : 8;
    const T scale = MonoScale<T>(in->channels);
    const T w = static_cast<T>(wet), dr = static_cast<T>(dry);
    const double depth = m_depth, halfD = m_halfDelay;
    SMonoFrame<T> f;
    for (uint32_t n = 0; n < frames; ++n) {
        ReadFrame(in->data, channelsIn, n, scale, f);
        const double va = m_osc[0].Step(kEps);
        m_lines[0].SetFractionalDelay(halfD * (1.0 + depth * va));
        const double vb = m_osc[1].Step(kEps);
        m_lines[1].SetFractionalDelay(halfD * (1.0 + depth * vb));
        const T l = m_lines[0].Tick(f.mono);
        const T r = m_lines[1].Tick(f.mono);
        WriteFrame<CSoftwareEffect_Flanger, O>(*this, f, l, r, n, w, dr);
        state0 = static_cast<double>(l);
        state1 = static_cast<double>(r);
    }
}

void CSoftwareEffect_Flanger::Process(Block* in, Block* out) {
    ProcessForEachWidth(in, out, [&](auto width) { Run<decltype(width)::value>(in, in->frames); });
}

}  // namespace ovix::OVIX_SFX_NS::effect
