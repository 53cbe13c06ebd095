// Unit-step mix kernels: nanoseconds per source frame for every sample
// family and mode at source/bus channel counts 2/2, 1/2, 6/2 and 8/8 (the
// direct modes only where the bus is at least as wide as the source), beside
// the loop a user would write instead: one generic loop over channels with
// the channel count, gain and matrix tested at run time. Built for both
// engine builds (sfx64_kernels_bench, sfx32_kernels_bench).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "kernels/mix_select.h"

namespace {

using namespace ovix::OVIX_SFX_NS;

// Runs the mix kernels on a self-contained setup of source data, gains, matrix, filters and bus
// buffers. The mode bits given to that setup decide which of these parts are active, and the
// benchmarks call the kernel entry point on it repeatedly from position 0. One variant adds a
// resampler to the same setup, and a handwritten loop takes its data and tables directly. The main
// figure is time per source frame, whatever the number of channels.
constexpr int32_t kFrames = 1024;

struct Family {
    int32_t kind;
    uint16_t bits;
};
// Benchmarks address this table by index: 0 is used for the handwritten 16-bit loop and 1 for the
// 24-bit resampling run, so the order matters.
constexpr Family kFamilies[] = {{kSampleKindSigned, 16},
                                {kSampleKindSigned, 24},
                                {kSampleKindSigned, 32},
                                {kSampleKindFloat, 32},
                                {kSampleKindFloat, 64}};

// Owns everything a kernel call refers to. The render and source blocks point at members of the
// same object, so a Rig must stay where it was built; a copy would refer to the original's buffers
// and formats.
struct Rig {
    SAudioFormat source{};
    SMixBusBlock render{};
    SMixParams params{};
    SSourceBlock block{};
    mix_matrix_t matrix;
    std::vector<bus_sample_t> buses[8];
    std::vector<uint8_t> data;
    std::vector<std::unique_ptr<mix_filter_t>> filters;
    std::vector<mix_filter_t*> table;

    Rig(const Family& family, uint32_t mode, uint32_t S, uint32_t B) {
        source.sampleKind = family.kind;
        source.bitsPerSample = family.bits;
        source.channels = S;
        render.format.channels = B;
        render.frames = kFrames;
        for (uint32_t b = 0; b < 8; ++b) {
            buses[b].assign(kFrames, 0.0);
            render.channelBuffers[b] = buses[b].data();
        }
        std::mt19937 rng(7);
        data.resize(static_cast<size_t>(kFrames) * S * family.bits / 8);
        // Floating-point sources get real values from -1.0 to 0.999, because random bytes would
        // also form NaNs, infinities and huge numbers. Integer sources can take any bytes, since
        // every pattern is a valid sample.
        if (family.kind == kSampleKindFloat && family.bits == 32) {
            for (size_t i = 0; i + 4 <= data.size(); i += 4) {
                const float v = static_cast<float>(rng() % 2000) / 1000.0f - 1.0f;
                std::memcpy(&data[i], &v, 4);
            }
        } else if (family.kind == kSampleKindFloat) {
            for (size_t i = 0; i + 8 <= data.size(); i += 8) {
                const double v = static_cast<double>(rng() % 2000) / 1000.0 - 1.0;
                std::memcpy(&data[i], &v, 8);
            }
        } else {
            for (auto& byte : data) byte = static_cast<uint8_t>(rng());
        }
        for (uint32_t s = 0; s < 8; ++s) params.gain[s] = 0.5 + 0.01 * s;
        params.stepInteger = 1;
        // Unity is the inverse of the gain bit. The gains above are filled in regardless and
        // differ from 1.
        params.unity = (mode & kMixModeGain) ? 0 : 1;
        matrix.gains.assign(128, 0.3);
        matrix.passThrough = (mode & kMixModeMatrix) ? 0 : 1;
        for (uint32_t b = 0; b < 8; ++b)
            for (uint32_t s = 0; s < 8; ++s) render.gainIndex[b][s] = b * 11 + s;
        if (mode & kMixModeFilter) {
            for (uint32_t s = 0; s < S; ++s) {
                filters.push_back(std::make_unique<filter::CSoftwareFilter_PassT<bus_sample_t>>());
                filters.back()->b1 = 0.1;
                filters.back()->f1 = 0.5;
                table.push_back(filters.back().get());
            }
            // Taken only after the loop, since push_back may move the table's storage. Without the
            // filter bit the field keeps its zero-initialised value.
            block.filters = table.data();
        }
        block.data = data.data();
        block.frames = kFrames;
        block.format = &source;
        block.matrix = &matrix;
    }
};

void BM_UnitKernel(benchmark::State& state) {
    const Family& family = kFamilies[state.range(0)];
    const uint32_t mode = static_cast<uint32_t>(state.range(1));
    Rig rig(family, mode, static_cast<uint32_t>(state.range(2)),
            static_cast<uint32_t>(state.range(3)));
    for (auto _ : state) {
        // Declared inside the loop because the call receives its address; each pass then starts at
        // the first frame again.
        int32_t position = 0;
        benchmark::DoNotOptimize(SelectMixKernel(&rig.render, &rig.params, &rig.block, &position));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    // The rate flag divides frames by elapsed time and the invert flag turns that into seconds per
    // frame. For example, 1,024,000 frames in 2.048 ms give 2e-9, or 2 ns.
    state.counters["ns_per_frame"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFrames,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void UnitArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"family", "mode", "src", "bus"});
    const int64_t pairs[][2] = {{2, 2}, {1, 2}, {6, 2}, {8, 8}};
    // The limit has to follow the length of kFamilies. Five families, eight modes and four channel
    // pairs make 160 cases, less the 20 in which a direct mode would meet the 6-to-2 pair.
    for (int64_t family = 0; family < 5; ++family) {
        for (int64_t mode = 0; mode < 8; ++mode) {
            for (const auto& p : pairs) {
                if (!(mode & kMixModeMatrix) && p[0] > p[1]) continue;  // direct needs room
                b->Args({family, mode, p[0], p[1]});
            }
        }
    }
}
BENCHMARK(BM_UnitKernel)->Apply(UnitArgs);

// The packed 24-bit resampling kernels (gain, and gain with matrix) through
// the per-channel resampler, 44.1 kHz into 48 kHz: ns per source frame
// consumed, resampler included.
void BM_Int24Resampled(benchmark::State& state) {
    const uint32_t mode = static_cast<uint32_t>(state.range(0));
    const uint32_t S = static_cast<uint32_t>(state.range(1)),
                   B = static_cast<uint32_t>(state.range(2));
    Rig rig(kFamilies[1], mode, S, B);
    // Both rates must be in place before the resampler's Setup, which is handed these formats.
    rig.source.sampleRate = 44100;
    rig.render.format.sampleRate = 48000;
    IResampler* resampler = CreateSoundResampler(1);
    if (resampler == nullptr) {
        state.SkipWithError("no resampler");
        return;
    }
    // Source frames per bus frame, 0.91875. A block of 1024 bus frames takes about 941 source
    // frames, fewer than the 1024 the rig holds.
    const double ratio = 44100.0 / 48000.0;
    resampler->Setup(&rig.render.format, &rig.source, kFrames, ratio);
    // Replaces the unit step that the Rig constructor stored, so it has to come after
    // construction.
    ComputeMixStep(ratio, &rig.params);
    rig.block.resampler = resampler;
    int64_t consumed = 0;
    for (auto _ : state) {
        int32_t position = 0;
        benchmark::DoNotOptimize(SelectMixKernel(&rig.render, &rig.params, &rig.block, &position));
        // Summed from each call, because the number of source frames taken is not the block length
        // here.
        consumed += rig.block.framesConsumed;
    }
    state.counters["ns_per_frame"] = benchmark::Counter(
        static_cast<double>(consumed), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    resampler->Destroy();
}
BENCHMARK(BM_Int24Resampled)
    ->ArgNames({"mode", "src", "bus"})
    ->Args({1, 2, 2})
    ->Args({1, 1, 2})
    ->Args({5, 1, 2})
    ->Args({5, 2, 8})
    ->Args({1, 8, 8});

// What one would write without per-case kernels: 16-bit samples, channel
// counts, gain and matrix all decided inside the loops.
void BM_GenericLoopInt16(benchmark::State& state) {
    const uint32_t mode = static_cast<uint32_t>(state.range(0));
    const uint32_t S = static_cast<uint32_t>(state.range(1)),
                   B = static_cast<uint32_t>(state.range(2));
    Rig rig(kFamilies[0], mode, S, B);
    const int16_t* src = reinterpret_cast<const int16_t*>(rig.data.data());
    for (auto _ : state) {
        for (int32_t j = 0; j < kFrames; ++j) {
            for (uint32_t s = 0; s < S; ++s) {
                bus_sample_t v = src[j * S + s] * bus_sample_t(1.0 / 32768.0);
                if (mode & kMixModeGain) v *= rig.params.gain[s];
                if (mode & kMixModeMatrix) {
                    // Reads the gain through the same index table the kernels are given, so the
                    // matrix costs this loop an indirect lookup per source and bus pair.
                    for (uint32_t b = 0; b < B; ++b)
                        rig.buses[b][j] += rig.matrix.gains[rig.render.gainIndex[b][s]] * v;
                } else {
                    // Source channel s goes straight to bus s, so the direct modes need at least
                    // as many buses as source channels, as the registered cases have.
                    rig.buses[s][j] += v;
                }
            }
        }
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_frame"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFrames,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GenericLoopInt16)
    ->ArgNames({"mode", "src", "bus"})
    ->Args({0, 2, 2})
    ->Args({1, 2, 2})
    ->Args({5, 6, 2})
    ->Args({5, 8, 8});

}  // namespace
