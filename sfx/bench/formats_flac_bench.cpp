// FLAC block unpacking: the per-width, per-channel-count kernels beside the
// plain loop a caller would write (runtime channel count, division by the
// full scale).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "formats/flac/flac_unpack.h"

namespace {

using namespace ovix::OVIX_SFX_NS;

// Compares two ways of turning separate integer channels into one interleaved buffer of bus
// samples. Both runs build their input from the same seed, so they convert identical data, and
// both count single samples as items. The input block holds pointers into its own channel vectors,
// so a copy of it would still point at the original's samples.
struct Block {
    std::vector<std::vector<int32_t>> channels;
    std::vector<const int32_t*> pointers;
    Block(uint32_t count, uint32_t frames, uint32_t bits) : channels(count) {
        std::mt19937 rng(1);
        for (auto& c : channels) {
            c.resize(frames);
            // Keeps the low bits and shifts the range to be centred on zero: 16 bits give 0 to
            // 65535 minus 32768, or -32768 to 32767. The shifts need a width from 1 to 31.
            for (auto& s : c)
                s = static_cast<int32_t>(rng() & ((1u << bits) - 1)) - (1 << (bits - 1));
            pointers.push_back(c.data());
        }
    }
};

void Kernel(benchmark::State& state) {
    const uint32_t channels = static_cast<uint32_t>(state.range(0));
    const uint32_t bits = static_cast<uint32_t>(state.range(1));
    const uint32_t frames = 4096;
    Block block(channels, frames, bits);
    std::vector<bus_sample_t> out(size_t{frames} * channels);
    for (auto _ : state) {
        plugin::UnpackFlacBlock(out.data(), block.pointers.data(), bits, channels, frames);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * frames * channels);
}

void PlainLoop(benchmark::State& state) {
    const uint32_t channels = static_cast<uint32_t>(state.range(0));
    const uint32_t bits = static_cast<uint32_t>(state.range(1));
    const uint32_t frames = 4096;
    Block block(channels, frames, bits);
    std::vector<bus_sample_t> out(size_t{frames} * channels);
    // Full scale is 2^(bits - 1), for example 32768 at 16 bits. A power of two is exact in float
    // and double, and results lie from -1 up to just below 1.
    const bus_sample_t full = static_cast<bus_sample_t>(1u << (bits - 1));
    for (auto _ : state) {
        // Going frame by frame writes the output in order while reading from every channel in
        // turn.
        for (uint32_t f = 0; f < frames; ++f)
            for (uint32_t c = 0; c < channels; ++c)
                out[size_t{f} * channels + c] =
                    static_cast<bus_sample_t>(block.pointers[c][f]) / full;
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * frames * channels);
}

BENCHMARK(Kernel)->Args({2, 16})->Args({2, 24})->Args({6, 24})->Args({1, 16});
BENCHMARK(PlainLoop)->Args({2, 16})->Args({2, 24})->Args({6, 24})->Args({1, 16});

}  // namespace
