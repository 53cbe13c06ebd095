// The reverb: all input channels are summed to one signal that passes a
// pre-delay, a room low-pass and the room gain, then an early-reflection
// network (four lines coupled through a Householder matrix) and a late
// reverberator (four damped combs, three series all-passes, two output taps).
// Their left and right outputs are mixed with each output channel's dry input.
//
// Owned and serialised by the effect host; no lock of its own. Reset keeps
// the tail running: only the instance's two running values are cleared.
#pragma once

#include <memory>

#include "effects/effect_base.h"

namespace ovix::OVIX_SFX_NS {

// A ring of exactly `delay` entries over a line: returns the input of
// `delay` frames before (the input itself for a length of 0).
template <class T>
inline T TickRing(effect::Delay<T>& line, T x) {
    const int32_t l = line.delay;
    if (l == 0) {
        line.lastRead = x;
        return x;
    }
    const int32_t p = line.position < l ? line.position : 0;
    const T o = line.data[p];
    line.data[p] = x;
    line.position = p + 1;
    line.lastRead = o;
    return o;
}

// Sets a ring's length: a position beyond it restarts, the buffer grows to
// length + 1 entries (a line that cannot grow keeps what it has).
template <class T>
inline void SetRingLength(effect::Delay<T>& line, int64_t n) {
    if (n < 0) n = 0;
    if (n > 2147483000) n = 2147483000;
    if (line.length < n + 1 && !line.Reserve(n + 1)) n = line.length > 0 ? line.length - 1 : 0;
    if (line.position >= n) line.position = 0;
    line.delay = static_cast<int32_t>(n);
}

class EarlyReflectionsNew : public effect::ISoftwareEffectBase<effect::sample_t> {
public:
    using T = effect::sample_t;
    void Configure(double rate, double reverbDelay, double diffusion, double gain);
    // One frame: the room signal in, E0..E3 out (left E0, right E3).
    void Step(T r, T e[4]);

    double gain = 1.0;      // g_r
    double feedback = 1.0;  // f
    effect::Delay<T> lines[4];
    double decay[4] = {};
    T outputs[4] = {};
    T lastLeft = T(0), lastRight = T(0);
};

class LateReverberatorNew : public effect::ISoftwareEffectBase<effect::sample_t> {
public:
    using T = effect::sample_t;
    void Configure(double rate, double decayTime, double diffusion, double density, double gain);
    // One frame: E0..E3 in, the late left and right out.
    void Step(const T e[4], T& left, T& right);

    double rate = 0.0;
    double gain = 1.0;  // g_l
    int32_t combLength[4] = {};
    int32_t allPassLength[3] = {};
    int32_t tapLength[2] = {};
    effect::Delay<T> combs[4];
    double combDecay[4] = {};
    double dampFeed[4] = {};
    double dampPole[4] = {};
    T damp1[4] = {};
    T damp2[4] = {};
    effect::Delay<T> allPasses[3];
    double allPassGain = 0.0;
    effect::Delay<T> taps[2];
    double coupling = 1.0;  // K
    T lastLeft = T(0), lastRight = T(0);
};

// The odd length at or above x with no odd divisor up to its square root.
int32_t PrimeLength(double x);

namespace effect {

struct SReverbState {
    double roomGain = 0.0;
    double inputFeed = 0.0;  // b
    double inputPole = 0.0;  // a
    sample_t input1 = 0, input2 = 0;
    Delay<sample_t> preDelay;  // `delay` is n_pre
    EarlyReflectionsNew early;
    LateReverberatorNew late;
};

class CSoftwareEffect_Reverb : public ISoftwareEffect<sample_t> {
public:
    CSoftwareEffect_Reverb(const ovix::sfx::SEffectParams& block, uint32_t channelCount,
                           double rate);
    ~CSoftwareEffect_Reverb() override;

    void Update(const ovix::sfx::SEffectParams& block) override;
    void Process(Block* in, Block* out) override;

    const SReverbState& State() const { return *m_state; }

private:
    // The 32-bit build's derivation: single precision except where noted.
    void UpdateNarrow(const ovix::sfx::SEffectParams& block);
    template <int O>
    void Run(const Block* in, uint32_t frames);

    std::unique_ptr<SReverbState> m_state;
};

// The one-pole coefficient that gives gain g at angular frequency w.
double OnePoleCoefficient(double g, double w);

}  // namespace effect
}  // namespace ovix::OVIX_SFX_NS
