// The equaliser cascade per frame, beside the loop one writes by default: a
// biquad object per band and channel, each filtering the channel's buffer in
// turn (transposed direct form II, plain multiplies and adds).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "filter/biquad.h"
#include "filter/eq_kernels/eq_fill.h"

namespace {

using namespace ovix::OVIX_SFX_NS::filter;
using ovix::sfx::filter::EqKernelSet;
using ovix::sfx::filter::EqKernelSetAvailable;
using ovix::sfx::filter::EqualiserCascadeUsing;

// Times cascades of peaking filters over blocks of noise. The filter objects serve only to compute
// coefficients: the cascade runs gather them into a cache before timing starts, while the plain
// run copies them into small structs of its own. Fixed random seeds give the runs that share these
// helpers the same bands and input, so their figures can be compared. Filtering is in place, and
// each timed pass continues on the output of the one before. Items are frames, so the cost of an
// item grows with both channels and bands.
constexpr int32_t kFrames = 512;

// Peaking bands spread over the audio range, as a graphic equaliser has them.
std::vector<std::unique_ptr<ISoftwareFilter_BiQuadT<double>>> MakeBands() {
    // The list is flat, 60 entries to a channel, so band k of channel c is at 60 * c + k, and
    // callers keep that stride even when they use fewer bands. It holds 8 * 60 = 480 filters,
    // which limits callers to 8 channels of 60 bands.
    std::vector<std::unique_ptr<ISoftwareFilter_BiQuadT<double>>> bands;
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> gain(-9.0f, 9.0f);
    for (uint32_t c = 0; c < 8; ++c)
        for (uint32_t k = 0; k < 60; ++k) {
            bands.emplace_back(CreateBiQuadFilter(11));
            auto& s = *bands.back();
            // Six bands to the octave put the last one, k = 59, at about 22.8 kHz, still below the
            // 24 kHz Nyquist limit; a further band would land at 25.6 kHz.
            s.setup = {11, static_cast<float>(25.0 * std::pow(2.0, k / 6.0)), 0, 1.4f, gain(rng)};
            s.sampleRate = 48000;
            s.Update();
        }
    return bands;
}

std::vector<std::vector<double>> MakeBlock(int channels) {
    std::mt19937 rng(2);
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    std::vector<std::vector<double>> block(channels, std::vector<double>(kFrames));
    for (auto& ch : block)
        for (double& v : ch) v = d(rng);
    return block;
}

void RunCascade(benchmark::State& state, EqKernelSet set) {
    const int channels = static_cast<int>(state.range(0));
    const int nbands = static_cast<int>(state.range(1));
    // Checked before any work because a kernel set may need instructions that this processor
    // lacks.
    if (!EqKernelSetAvailable(set)) {
        state.SkipWithError("kernel set not available on this processor");
        return;
    }
    auto bands = MakeBands();
    // The table only borrows the filters; bands owns them and lives until the function returns, so
    // the pointers stay valid throughout the timed loop.
    std::vector<ISoftwareFilter_BiQuadT<double>*> table;
    for (auto& b : bands) table.push_back(b.get());
    VFloatCache cache;
    FillEqualiserCache(cache, nbands, table.data(), channels);
    auto block = MakeBlock(channels);
    std::vector<double*> ptrs;
    for (auto& ch : block) ptrs.push_back(ch.data());
    for (auto _ : state) {
        EqualiserCascadeUsing(set, cache, nbands, channels, ptrs.data(), kFrames);
        benchmark::DoNotOptimize(ptrs[0][0]);
        // Makes the compiler treat the whole block as read, not just the first sample, so the
        // in-place stores cannot be dropped.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

// The build's own blocks: double samples in the 64-bit build, float samples
// (double cascade) in the 32-bit one.
void BM_EqCascadeBusSamples(benchmark::State& state) {
    using Sample = ovix::OVIX_SFX_NS::bus_sample_t;
    const int channels = static_cast<int>(state.range(0));
    const int nbands = static_cast<int>(state.range(1));
    auto bands = MakeBands();
    std::vector<ISoftwareFilter_BiQuadT<double>*> table;
    for (auto& b : bands) table.push_back(b.get());
    VFloatCache cache;
    FillEqualiserCache(cache, nbands, table.data(), channels);
    const auto source = MakeBlock(channels);
    std::vector<std::vector<Sample>> block;
    // The iterator pair converts each double to the build's sample type, so this run gets the same
    // noise as the others, apart from rounding where samples are float.
    for (const auto& ch : source) block.emplace_back(ch.begin(), ch.end());
    std::vector<Sample*> ptrs;
    for (auto& ch : block) ptrs.push_back(ch.data());
    for (auto _ : state) {
        EqualiserCascade(cache, nbands, channels, ptrs.data(), kFrames);
        benchmark::DoNotOptimize(ptrs[0][0]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_EqCascade(benchmark::State& state) {
    // Uses the set the library reports as active, whereas the portable run below names its set
    // outright; the gap between the two is the gain from the active kernels.
    RunCascade(state, ovix::sfx::filter::ActiveEqKernelSet());
}
void BM_EqCascadePortable(benchmark::State& state) { RunCascade(state, EqKernelSet::kPortable); }

// What one writes without thinking about it.
struct PlainBiquad {
    double b0, b1, b2, a1, a2;
    // The state follows the coefficients and has defaults, so a list of five values sets the
    // coefficients and starts the filter from silence.
    double z1 = 0.0, z2 = 0.0;
    void Process(double* x, int n) {
        for (int i = 0; i < n; ++i) {
            const double in = x[i];
            const double y = b0 * in + z1;
            // Has to precede the z2 update, because it needs z2 from the previous sample.
            z1 = b1 * in - a1 * y + z2;
            z2 = b2 * in - a2 * y;
            x[i] = y;
        }
    }
};

void BM_PlainBiquadLoop(benchmark::State& state) {
    const int channels = static_cast<int>(state.range(0));
    const int nbands = static_cast<int>(state.range(1));
    auto bands = MakeBands();
    std::vector<std::vector<PlainBiquad>> filters(channels);
    for (int c = 0; c < channels; ++c)
        for (int k = 0; k < nbands; ++k) {
            const auto& s = *bands[60 * c + k];
            // The library adds its feedback terms and this struct subtracts them, hence the sign
            // change: -a1 * y becomes f1 * y again.
            filters[c].push_back({s.b0, s.b1, s.b2, -s.f1, -s.f2});
        }
    auto block = MakeBlock(channels);
    for (auto _ : state) {
        for (int c = 0; c < channels; ++c)
            for (auto& f : filters[c]) f.Process(block[c].data(), kFrames);
        benchmark::DoNotOptimize(block[0][0]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

// A 31-band graphic equaliser on a stereo 44.1 kHz stream: third-octave
// peaking bands from 20 Hz (Q 4.32), gains 6 sin(k) dB, as
// bench/eq31_vs_sox.sh gives sox's 31 `equalizer` effects. Items are frames:
// CPU per second of audio is the time per frame times 44,100.
void BM_GraphicEq31(benchmark::State& state) {
    constexpr int kChannels = 2, kBands = 31;
    std::vector<std::unique_ptr<ISoftwareFilter_BiQuadT<double>>> bands;
    for (int c = 0; c < kChannels; ++c)
        for (int k = 0; k < kBands; ++k) {
            bands.emplace_back(CreateBiQuadFilter(11));
            auto& s = *bands.back();
            // The top band, k = 30, lies at 20 * 2^10 = 20480 Hz, below the 22050 Hz Nyquist
            // limit. Band 0 has a gain of 0 dB, since sin(0) is 0.
            s.setup = {11, static_cast<float>(20.0 * std::pow(2.0, k / 3.0)), 0, 4.32f,
                       static_cast<float>(6.0 * std::sin(k))};
            s.sampleRate = 44100;
            s.Update();
        }
    // The equaliser's table: 60 sections a channel, the unused ones null.
    std::vector<ISoftwareFilter_BiQuadT<double>*> table(60 * kChannels, nullptr);
    for (int c = 0; c < kChannels; ++c)
        for (int k = 0; k < kBands; ++k) table[60 * c + k] = bands[kBands * c + k].get();
    VFloatCache cache;
    FillEqualiserCache(cache, kBands, table.data(), kChannels);
    auto block = MakeBlock(kChannels);
    std::vector<double*> ptrs;
    for (auto& ch : block) ptrs.push_back(ch.data());
    const EqKernelSet set = ovix::sfx::filter::ActiveEqKernelSet();
    for (auto _ : state) {
        EqualiserCascadeUsing(set, cache, kBands, kChannels, ptrs.data(), kFrames);
        benchmark::DoNotOptimize(ptrs[0][0]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_GraphicEq31);

void Shapes(benchmark::internal::Benchmark* b) {
    // Gives four shapes, the largest of which, 8 by 60, uses up everything MakeBands creates.
    // Larger values here need a larger set there.
    for (int channels : {2, 8})
        for (int nbands : {10, 60}) b->Args({channels, nbands});
    b->ArgNames({"ch", "bands"});
}

BENCHMARK(BM_EqCascade)->Apply(Shapes);
BENCHMARK(BM_EqCascadeBusSamples)->Apply(Shapes);
BENCHMARK(BM_EqCascadePortable)->Apply(Shapes);
BENCHMARK(BM_PlainBiquadLoop)->Apply(Shapes);

}  // namespace
