// Positional panning per update: the table lookup of the engine against the
// direct trigonometric pan a user would write, and the default matrix set-up.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "../tests/voice/voice_fakes.h"
#include "voice/positional.h"

namespace ovix::OVIX_SFX_NS {
namespace {

using testing_voice::FloatFormat;
using testing_voice::TestBus;
using testing_voice::TestVoice;

void BM_PositionalTableLookup(benchmark::State& state) {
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
BENCHMARK(BM_PositionalTableLookup);

// Constant-power pan between the two nearest of five speakers, by atan2,
// sin and cos on every update.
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
