// Positional panning: the engine's pan-table lookup beside the same eleven gains
// computed by direct trigonometry, the whole positional update (attenuation,
// cones, Doppler, matrix writes, of which the lookup is a small part) beside a
// bare two-speaker trigonometric pan, and the default matrix set-up.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "../tests/voice/voice_fakes.h"
#include "voice/positional.h"

namespace ovix::OVIX_SFX_NS {
namespace {

using testing_voice::FloatFormat;
using testing_voice::TestBus;
using testing_voice::TestVoice;

// The whole update of one sound moving round the listener.
void BM_PositionalUpdate(benchmark::State& state) {
    auto table = std::make_unique<SPanTable>();
    InitPanTable(table.get());
    BuildPanTable(table.get(), 0x3F, nullptr, 343.5f);
    TestBus bus(kVoiceKindMasterMix, FloatFormat(6, 48000));
    TestVoice sound(kVoiceKindPositionalSound);
    sound.Open(FloatFormat(2, 48000));
    sound.MakePositional();
    IVoice* list[] = {&bus};
    sound.SetOutputs(list, 1);
    bus.AddInput(&sound, 0);
    CSourceOutputMatrix* m = sound.FindOutputMatrix(&bus);
    SPositionalState st = DefaultPositionalState();
    st.matrices = &m;
    st.matrixCount = 1;
    int32_t map[8] = {0, 1, -1, -1, -1, -1, -1, -1};
    SPositionalInputs in{};
    CListener listener(nullptr, 1);
    in.listener = listener.Snapshot();
    in.table = table.get();
    in.flags = kPosComputePan | kPosComputeDoppler | kPosComputeNegativeZ;
    in.speakerMap = map;
    in.channels = 2;
    SPositionalParams& p = *sound.Positional();
    float angle = 0.0f;
    for (auto _ : state) {
        p.position[0] = 5.0f * std::sin(angle);
        p.position[2] = -5.0f * std::cos(angle);
        angle += 0.01f;
        ComputePositionalGains(sound, p, st, in);
        benchmark::DoNotOptimize(m->matrix.gains.data());
    }
}
BENCHMARK(BM_PositionalUpdate);

// Constant-power pan between the two nearest of five speakers, by atan2,
// sin and cos on every update: what the whole update above is set against.
void BM_PositionalTrigonometric(benchmark::State& state) {
    const float az[5] = {-1.9198622f, -0.5235988f, 0.0f, 0.5235988f, 1.9198622f};
    float gains[11] = {};
    float angle = 0.0f;
    for (auto _ : state) {
        const float x = 5.0f * std::sin(angle), z = -5.0f * std::cos(angle);
        angle += 0.01f;
        const float phi = std::atan2(x, -z);
        int j = 0;
        while (j < 3 && phi >= az[j + 1]) ++j;
        const float t = (phi - az[j]) / (az[j + 1] - az[j]) * 1.5707964f;
        for (float& g : gains) g = 0.0f;
        gains[j] = std::cos(t) * 0.2f;
        gains[j + 1] = std::sin(t) * 0.2f;
        benchmark::DoNotOptimize(gains);
    }
}
BENCHMARK(BM_PositionalTrigonometric);

// Positions (x, z) on a circle of radius 0.8 round the listener, made once so
// that the pan benchmarks time the panning only.
std::vector<std::pair<float, float>> CirclePath() {
    std::vector<std::pair<float, float>> path(1000);
    for (size_t k = 0; k < path.size(); ++k) {
        const double a = 6.283185307179586 * static_cast<double>(k) / 1000.0 + 0.001;
        path[k] = {static_cast<float>(0.8 * std::sin(a)), static_cast<float>(-0.8 * std::cos(a))};
    }
    return path;
}

// The panning step alone: direction and distance to eleven gains through the
// 5.1 table, for a sound circling at 0.8 of the distance unit.
void BM_PanGainsTable(benchmark::State& state) {
    auto table = std::make_unique<SPanTable>();
    InitPanTable(table.get());
    BuildPanTable(table.get(), 0x3F, nullptr, 343.5f);
    const auto path = CirclePath();
    bus_sample_t gains[SPanTable::kSpeakers];
    size_t at = 0;
    for (auto _ : state) {
        const auto [x, z] = path[at];
        at = (at + 1) % path.size();
        LookupPanGains(*table, x, z, 1.0f, 0.5f, gains);
        benchmark::DoNotOptimize(gains);
    }
}
BENCHMARK(BM_PanGainsTable);

// The same eleven gains by atan2, cos and sin on every update: the pair of 5.1
// ring speakers around the direction, spread by distance and scaled.
void BM_PanGainsTrigonometric(benchmark::State& state) {
    struct Speaker {
        uint32_t index;
        float azimuth;
    };
    const Speaker ring[5] = {
        {4, -1.9198622f}, {0, -0.5235988f}, {2, 0.0f}, {1, 0.5235988f}, {5, 1.9198622f}};
    const float two_pi = 6.2831855f;
    const auto path = CirclePath();
    bus_sample_t gains[SPanTable::kSpeakers];
    size_t at = 0;
    for (auto _ : state) {
        const auto [x, z] = path[at];
        at = (at + 1) % path.size();
        const float phi = std::atan2(x, -z);
        const float r = std::min(std::sqrt(x * x + z * z), 1.0f);
        const float base = (1.0f - r) / std::sqrt(5.0f);
        float row[SPanTable::kSpeakers] = {};
        int j = 0;
        while (j < 4 && phi >= ring[j + 1].azimuth) ++j;
        if (j < 4 && phi >= ring[0].azimuth) {
            const float t =
                (phi - ring[j].azimuth) / (ring[j + 1].azimuth - ring[j].azimuth) * 1.5707964f;
            row[ring[j].index] = std::cos(t);
            row[ring[j + 1].index] = std::sin(t);
        } else {
            const float p = phi < ring[0].azimuth ? phi + two_pi : phi;
            const float t =
                (p - ring[4].azimuth) / (ring[0].azimuth + two_pi - ring[4].azimuth) * 1.5707964f;
            row[ring[4].index] = std::cos(t);
            row[ring[0].index] = std::sin(t);
        }
        for (uint32_t k = 0; k < SPanTable::kSpeakers; ++k)
            gains[k] = static_cast<bus_sample_t>((row[k] * r + base) * 0.5f);
        benchmark::DoNotOptimize(gains);
    }
}
BENCHMARK(BM_PanGainsTrigonometric);

void BM_DefaultMatrixSetup(benchmark::State& state) {
    CVolumeMatrixT<bus_sample_t> m;
    m.Resize(11);
    for (auto _ : state) {
        m.Setup(0x3F, 6, 0x3, 2, kMatrixClear);
        benchmark::DoNotOptimize(m.gains.data());
    }
}
BENCHMARK(BM_DefaultMatrixSetup);

}  // namespace
}  // namespace ovix::OVIX_SFX_NS
