// The output stage's rules apart from the player (output_stage.h): the phase
// inversion mask, the balance's rounding and gains, and the stages' built-in
// presets. Stateless; any thread.
#include "player/dsp/output_stage.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "sfx/voice.h"

namespace ovix::mp::dsp {

namespace {

constexpr SCrossfeedPreset kCrossfeedPresets[3] = {{700, 4.5f}, {700, 6.0f}, {650, 9.5f}};
constexpr SSurroundPreset kSurroundPresets[8] = {
    {0, 5.5f, 35, 200, 9000}, {0, 5.0f, 35, 300, 9000}, {0, 4.5f, 35, 400, 9000},
    {0, 4.0f, 35, 500, 9000}, {0, 3.5f, 35, 600, 9000}, {0, 3.0f, 35, 700, 9000},
    {0, 2.5f, 35, 800, 9000}, {0, 2.0f, 30, 800, 9000}};
constexpr SAgcPreset kAgcPresets[3] = {
    {0, 0.1f, -18, 18}, {0.5f, 0.2f, -18, 18}, {1.0f, 0.4f, -36, 36}};

template <size_t N>
size_t Within(size_t index) {
    return std::min(index, N - 1);
}

}  // namespace

SCrossfeedPreset BuiltInCrossfeedPreset(size_t index) {
    return kCrossfeedPresets[Within<3>(index)];
}

SSurroundPreset BuiltInSurroundPreset(size_t index) { return kSurroundPresets[Within<8>(index)]; }

SCrossoverPreset BuiltInCrossoverPreset(size_t) {
    // A crossover preset that passes the signal through: outputs 0 and 1 (the
    // stereo pair) in use, unfiltered, at 0 dB and without delay.
    SCrossoverPreset p;
    p.outputMask = 0x3;
    return p;
}

SCompressorPreset BuiltInCompressorPreset(size_t index) {
    const float step = 2.0f * static_cast<float>(index % 3 + 1);  // 2, 4, 6
    return {step, -12, 100,         60, 260, 30, 5, step, 0, sfx::kFilterKindHighPass,
            100,  0,   0.70710677f, 0};
}

SAgcPreset BuiltInAgcPreset(size_t index) { return kAgcPresets[index % 3]; }

}  // namespace ovix::mp::dsp

namespace ovix::mp {

const SCompressorPreset* GetCompressorPresetDefaults(uint32_t index) {
    // Built once under the run time's one-time initialisation lock; callers
    // copy from them.
    static const std::array<SCompressorPreset, 3> kDefaults = {dsp::BuiltInCompressorPreset(0),
                                                               dsp::BuiltInCompressorPreset(1),
                                                               dsp::BuiltInCompressorPreset(2)};
    return &kDefaults[index % 3];
}

}  // namespace ovix::mp

namespace ovix::mp::dsp {

uint32_t PhaseInversionMask(bool on, uint32_t mask) {
    if (!on) return 0;
    // Channel pairs that invert together (the engine's channel bits).
    constexpr uint32_t kPairs[] = {0x210, 0x420, 0x240, 0x480};
    uint32_t out = mask;
    for (const uint32_t pair : kPairs) {
        const uint32_t held = mask & pair;
        if (held != 0 && held != pair) out |= pair;
    }
    return out;
}

float RoundBalance(float value) {
    const double scaled = static_cast<double>(value) * 100.0;
    const double rounded = value > 0 ? std::floor(scaled + 0.5) : std::ceil(scaled - 0.5);
    const auto v = static_cast<float>(rounded * 0.01);
    return std::fabs(v) <= 1e-6f ? 0.0f : v;
}

SBalanceGains BalanceGains(float balance) {
    SBalanceGains g;
    if (balance < -0.001f) {
        g.right = balance < -1.0f ? 0.0f : 1.0f + balance;
    } else if (balance > 0.001f) {
        g.left = balance > 1.0f ? 0.0f : 1.0f - balance;
    }
    return g;
}

}  // namespace ovix::mp::dsp
