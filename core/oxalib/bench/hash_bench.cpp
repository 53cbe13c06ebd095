// lookup3 hash_bytes beside what a user would pick instead for hashing keys and blocks:
// std::hash of a string_view and zlib's crc32; CRC-7 beside its four-bytes-per-round form.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <functional>
#include <random>
#include <string_view>
#include <vector>

#include "oxalib/hash.h"

namespace {

// Each benchmark builds its buffer of range(0) pseudo-random bytes before the timed loop, then
// hashes the whole buffer once per iteration. The generator's fixed seed gives every function the
// same bytes at a given size, so the rows can be compared directly. DoNotOptimize keeps each
// result alive, since a value nobody reads could let the compiler drop the call. The byte count
// set after the loop becomes a throughput figure.
std::vector<char> make_data(std::size_t n) {
    std::mt19937 gen(1);
    std::vector<char> v(n);
    for (auto& c : v) c = static_cast<char>(gen());
    return v;
}

void BM_Lookup3(benchmark::State& state) {
    const auto data = make_data(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            oxa::hash::hash_bytes(data.data(), static_cast<std::uint32_t>(data.size())));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_StdHash(benchmark::State& state) {
    const auto data = make_data(static_cast<std::size_t>(state.range(0)));
    // The length is passed explicitly because the random bytes can include zeros, which would end
    // a C string early. The view only points into data, so data must outlive the loop.
    const std::string_view view(data.data(), data.size());
    for (auto _ : state) benchmark::DoNotOptimize(std::hash<std::string_view>{}(view));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_ZlibCrc32(benchmark::State& state) {
    const auto data = make_data(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    }
    // With a 256-byte buffer, 1000 iterations count as 256000 bytes.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Crc7(benchmark::State& state) {
    const auto data = make_data(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            oxa::hash::crc7(data.data(), static_cast<std::uint32_t>(data.size()), 0));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Crc7x4(benchmark::State& state) {
    const auto data = make_data(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            oxa::hash::crc7_x4(data.data(), static_cast<std::uint32_t>(data.size()), 0));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

}  // namespace

// The last size is 64 << 10, or 65536 bytes.
BENCHMARK(BM_Lookup3)->Arg(16)->Arg(256)->Arg(64 << 10);
BENCHMARK(BM_StdHash)->Arg(16)->Arg(256)->Arg(64 << 10);
BENCHMARK(BM_ZlibCrc32)->Arg(16)->Arg(256)->Arg(64 << 10);
BENCHMARK(BM_Crc7)->Arg(16)->Arg(256);
BENCHMARK(BM_Crc7x4)->Arg(16)->Arg(256);
