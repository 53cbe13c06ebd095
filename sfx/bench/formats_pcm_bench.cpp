// The hot paths of the PCM formats: turning stored samples into the bus
// float type, beside the plain loop a user would write, and WavPack
// unpacking with the conversion.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "formats/wav/sample_converter.h"

namespace {

using namespace ::ovix::OVIX_SFX_NS;

// Compares the library's sample conversion with handwritten loops on 4096 stereo frames. A
// converter is set up once from a format description, outside the timed loop, so only the
// conversion itself is measured. Each handwritten loop gets the same random input as its library
// counterpart, because the seeds are fixed. Items are single samples, two to a frame.
constexpr uint32_t kFrames = 4096;
constexpr uint32_t kChannels = 2;

std::vector<uint8_t> RandomBytes(size_t n) {
    std::vector<uint8_t> b(n);
    // Seeded afresh on every call, so equal lengths give equal bytes.
    std::mt19937 random(1);
    for (auto& x : b) x = static_cast<uint8_t>(random());
    return b;
}

SAudioFormat Layout(int32_t kind, uint16_t bits) {
    SAudioFormat f = kUnsetAudioFormat;
    f.sampleKind = kind;
    f.channels = kChannels;
    f.bitsPerSample = bits;
    f.sampleRate = 44100;
    // Normalising comes after the fields are filled in, since it works on the finished
    // description.
    NormalizeAudioFormat(&f, nullptr);
    return f;
}

void BM_Convert24(benchmark::State& state) {
    SAudioFormat f = Layout(kSampleKindSigned, 24);
    SSampleConverter c;
    SetupConverter(&c, &f);
    const std::vector<uint8_t> in = RandomBytes(kFrames * kChannels * 3);
    std::vector<bus_sample_t> out(kFrames * kChannels);
    for (auto _ : state) {
        // The length is given in frames, while the output buffer is sized in samples: 4096 frames
        // fill 8192 entries.
        ConvertSamples(c, out.data(), in.data(), kFrames);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kFrames * kChannels);
}
BENCHMARK(BM_Convert24);

// What one would write by hand: assemble, shift, divide.
void BM_Convert24_PlainLoop(benchmark::State& state) {
    const std::vector<uint8_t> in = RandomBytes(kFrames * kChannels * 3);
    std::vector<bus_sample_t> out(kFrames * kChannels);
    for (auto _ : state) {
        for (size_t i = 0; i < out.size(); ++i) {
            const uint8_t* p = &in[3 * i];
            // Assembles the three bytes, lowest first, in the top of a 32-bit word so that the
            // shift back down extends the sign. Bytes 00 00 80 become 0x80000000, then -8388608,
            // which scales to -1.0; FF FF 7F become 8388607, just under 1.0.
            const int32_t v = static_cast<int32_t>((p[0] << 8) | (p[1] << 16) | (p[2] << 24)) >> 8;
            out[i] = static_cast<bus_sample_t>(v / 8388608.0);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kFrames * kChannels);
}
BENCHMARK(BM_Convert24_PlainLoop);

void BM_Convert8Unsigned(benchmark::State& state) {
    SAudioFormat f = Layout(kSampleKindUnsigned, 8);
    SSampleConverter c;
    SetupConverter(&c, &f);
    const std::vector<uint8_t> in = RandomBytes(kFrames * kChannels);
    std::vector<bus_sample_t> out(kFrames * kChannels);
    for (auto _ : state) {
        ConvertSamples(c, out.data(), in.data(), kFrames);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kFrames * kChannels);
}
BENCHMARK(BM_Convert8Unsigned);

// WavPack's right-justified 16-bit values in 32-bit containers.
void BM_ConvertRightJustified16(benchmark::State& state) {
    SAudioFormat f = Layout(kSampleKindSigned, 32);
    // Set after Layout has normalised the format, so that the 16 replaces whatever is there, and
    // before SetupConverter reads it.
    f.validBits = 16;
    SSampleConverter c;
    SetupConverter(&c, &f, ESampleAlignment::kRightJustified32);
    std::vector<int32_t> in(kFrames * kChannels);
    std::mt19937 random(2);
    // The cast keeps the low 16 bits and the store widens them with their sign, so 0x8000 is held
    // as -32768 in its 32-bit container.
    for (auto& v : in) v = static_cast<int16_t>(random());
    std::vector<bus_sample_t> out(kFrames * kChannels);
    for (auto _ : state) {
        ConvertSamples(c, out.data(), in.data(), kFrames);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kFrames * kChannels);
}
BENCHMARK(BM_ConvertRightJustified16);

void BM_ConvertRightJustified16_PlainLoop(benchmark::State& state) {
    std::vector<int32_t> in(kFrames * kChannels);
    std::mt19937 random(2);
    for (auto& v : in) v = static_cast<int16_t>(random());
    std::vector<bus_sample_t> out(kFrames * kChannels);
    for (auto _ : state) {
        // Only the low 16 bits carry signal, so the divisor is 2^15 and not the container's 2^31;
        // -32768 becomes -1.0.
        for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<bus_sample_t>(in[i] / 32768.0);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kFrames * kChannels);
}
BENCHMARK(BM_ConvertRightJustified16_PlainLoop);

}  // namespace
