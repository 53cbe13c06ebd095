/*
 * Sweeps a chain of S all-pass stages over one channel and mixes the result with the input. Update
 * turns the block's slots into mix, feedback, sweep limits and oscillator step, and ProcessInPlace
 * uses them to compute one coefficient per sample that all stages share. Stage states and the
 * feedback sample are held in members between blocks, so consecutive calls continue without a
 * break. MakePhaser picks the instantiation for the requested stage count.
 */
#include "effects/phaser.h"

#include <cmath>
#include <new>

namespace ovix::OVIX_SFX_NS::effect {
namespace {

using ovix::sfx::SEffectParams;
using T = sample_t;

}  // namespace

template <int S>
CSoftwareEffect_Phaser<S>::CSoftwareEffect_Phaser(const SEffectParams& block, double rate)
    : ISoftwareEffect(block, ovix::sfx::kEffectPhaser, rate, false, 0) {
    // Update adds to the position, so it needs a defined start before the first call.
    m_osc.position = 0.0;
    m_osc.increment = 1.0;
    Update(block);
}

template <int S>
void CSoftwareEffect_Phaser<S>::Update(const SEffectParams& block) {
    if (&block != &params) params = block;
    wet = block.SlotF(0);
    dry = 1.0 - wet;
    m_feedback = block.SlotF(6);
    m_depth = block.SlotF(5);
    // The 64-bit build derives the sweep in double, the 32-bit one in float.
    const auto rate = static_cast<T>(sampleRate);
    const T half = rate / T(2);
    // Sweep limits are fractions of half the sample rate: 1200 Hz at 48000 gives 0.05.
    m_low = static_cast<T>(block.SlotF(7)) / half;
    m_high = static_cast<T>(block.SlotF(8)) / half;
    // The waveform is selected before the length is read, because both the step and the phase
    // below are scaled by that length.
    m_osc.SetWaveform(static_cast<int32_t>(block.SlotF(2)));
    // The step is in table positions per sample: a length of 256 at 0.5 Hz and a rate of 48000
    // gives about 0.00267.
    const auto n = static_cast<T>(m_osc.length);
    if constexpr (kWideBuild)
        m_osc.increment = n * static_cast<T>(block.SlotF(4)) / rate;
    else
        m_osc.increment = static_cast<T>(block.SlotF(4)) * n / rate;
    // Each update moves the oscillator by the phase once more.
    const T turn = static_cast<T>(block.SlotF(3) * 0.017453292f) * n;
    m_osc.position = m_osc.HasTable() ? m_osc.Wrap(m_osc.position + turn) : T(0);
}

template <int S>
void CSoftwareEffect_Phaser<S>::ProcessInPlace(T* samples, uint32_t frames) {
    const T w0 = static_cast<T>(wet), d0 = static_cast<T>(dry);
    const T fb = m_feedback, depth = m_depth;
    const T low = m_low, span = m_high - m_low, halfDepth = T(0.5) * depth;
    T s[S];
    for (int k = 0; k < S; ++k) s[k] = m_state[k];
    // The feedback source is the chain's output before the wet/dry mix, kept apart from the last
    // mixed output in state0.
    T last = static_cast<T>(state1);
    T out = static_cast<T>(state0);
    // Starting from the stored values means a call with zero frames writes back what it found.
    T a = m_coefficient[0];
    for (uint32_t n = 0; n < frames; ++n) {
        const T x = samples[n];
        const T lfo = m_osc.Step(kOffsetEps);
        // The 32-bit build places the sweep with two fused steps.
        T w;
        // Depth scales the swing around the middle of the range. With limits 0.1 and 0.5 and full
        // depth, an oscillator value of 1 gives 0.5, 0 gives 0.3 and -1 gives 0.1; at depth 0 it
        // stays at 0.3.
        if constexpr (kWideBuild)
            w = low + (T(0.5) + halfDepth * lfo) * span;
        else
            w = std::fma(std::fma(lfo, halfDepth, T(0.5)), span, low);
        // A higher sweep position gives a smaller coefficient: 0 maps to 1, 0.5 to about 0.333 and
        // 1 to 0.
        a = (T(1) - w) / (T(1) + w);
        T u = x + fb * last;
        for (int k = 0; k < S; ++k) {
            // One state per stage is enough for y[n] = a * y[n-1] + u[n-1] - a * u[n]. The state
            // needs this stage's input, so u is replaced last.
            const T y = s[k] - a * u;
            s[k] = a * y + u;
            u = y;
        }
        last = u;
        out = w0 * u + d0 * x;
        samples[n] = out;
    }
    for (int k = 0; k < S; ++k) {
        // Decayed states are flushed before they are stored, so that silence does not keep later
        // blocks in slow subnormal arithmetic.
        FlushSubnormal(s[k]);
        m_state[k] = s[k];
        m_coefficient[k] = a;
    }
    FlushSubnormal(last);
    state0 = static_cast<double>(out);
    state1 = static_cast<double>(last);
}

// The member definitions are in this source file, so other units can link only against the stage
// counts instantiated here.
template class CSoftwareEffect_Phaser<4>;
template class CSoftwareEffect_Phaser<6>;
template class CSoftwareEffect_Phaser<8>;
template class CSoftwareEffect_Phaser<12>;

ISoftwareEffect<sample_t>* MakePhaser(const SEffectParams& block, double rate) {
    switch (block.SlotI(1)) {
        case 4:
            return new (std::nothrow) CSoftwareEffect_Phaser<4>(block, rate);
        case 8:
            return new (std::nothrow) CSoftwareEffect_Phaser<8>(block, rate);
        case 12:
            return new (std::nothrow) CSoftwareEffect_Phaser<12>(block, rate);
        default:
            // A request for 6 lands here along with unsupported counts such as 0, 5 or 10. The
            // caller owns the result, which is null when memory runs out.
            return new (std::nothrow) CSoftwareEffect_Phaser<6>(block, rate);
    }
}

}  // namespace ovix::OVIX_SFX_NS::effect
