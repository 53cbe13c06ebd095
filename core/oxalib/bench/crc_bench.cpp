// Checksum and digest throughput beside what a user would otherwise pick: zlib's crc32,
// liblzma's lzma_crc64 and libgcrypt's digests.

#include <benchmark/benchmark.h>
#include <gcrypt.h>
#include <lzma.h>
#include <oxalib/oxacrypt/crc.h>
#include <oxalib/oxacrypt/digests.h>
#include <zlib.h>

#include <random>
#include <vector>

namespace {

// Measures bytes per second for CRC-32, CRC-64, MD4, MD5 and SHA-1, pairing each oxacrypt class
// with a library routine over the same input. The benchmarks share one read-only block of
// pseudo-random bytes, built on first use, and hash a prefix of it whose length is the benchmark
// argument; the short pair hashes a fixed slice instead. The oxacrypt objects are made before the
// timed loop, so an iteration covers feeding the data and finishing the result.
const std::vector<std::uint8_t>& buffer() {
    static const std::vector<std::uint8_t> data = [] {
        // The standard fixes mt19937's output for a given seed, so runs on different machines hash
        // identical bytes.
        std::mt19937 rng(1);
        std::vector<std::uint8_t> v(1 << 20);
        for (auto& b : v) b = static_cast<std::uint8_t>(rng());
        return v;
    }();
    return data;
}

// The largest length is the whole block. A longer one needs a larger buffer() too, because the
// benchmarks read n bytes from its start.
void sizes(benchmark::internal::Benchmark* b) {
    for (int n : {16, 64, 256, 4096, 65536, 1 << 20}) b->Arg(n);
}

void BM_Crc32_Ours(benchmark::State& st) {
    const auto& d = buffer();
    const auto n = static_cast<std::uint32_t>(st.range(0));
    oxacrypt::CRC32 crc(0xFFFFFFFFu);
    std::uint8_t out[4];
    for (auto _ : st) {
        crc.update(d.data(), n);
        crc.finalize(out);
        benchmark::DoNotOptimize(out);
    }
    st.SetBytesProcessed(st.iterations() * n);
}
void BM_Crc32_Zlib(benchmark::State& st) {
    const auto& d = buffer();
    const auto n = static_cast<uInt>(st.range(0));
    // zlib does the CRC's inversions inside the call, so starting from 0 yields the finished
    // checksum with no separate finalize step.
    for (auto _ : st) benchmark::DoNotOptimize(crc32(0, d.data(), n));
    st.SetBytesProcessed(st.iterations() * n);
}
void BM_Crc64_Ours(benchmark::State& st) {
    const auto& d = buffer();
    const auto n = static_cast<std::uint32_t>(st.range(0));
    oxacrypt::CRC64 crc(~std::uint64_t{0});
    std::uint8_t out[8];
    for (auto _ : st) {
        crc.update(d.data(), n);
        crc.finalize(out);
        benchmark::DoNotOptimize(out);
    }
    st.SetBytesProcessed(st.iterations() * n);
}
void BM_Crc64_Lzma(benchmark::State& st) {
    const auto& d = buffer();
    const auto n = static_cast<std::size_t>(st.range(0));
    for (auto _ : st) benchmark::DoNotOptimize(lzma_crc64(d.data(), n, 0));
    st.SetBytesProcessed(st.iterations() * n);
}
// Short unaligned texts, the way names and paths are hashed into ids.
void BM_Crc64_Ours_ShortUnaligned(benchmark::State& st) {
    const auto& d = buffer();
    oxacrypt::CRC64 crc(~std::uint64_t{0});
    std::uint8_t out[8];
    for (auto _ : st) {
        // Reads bytes 3 to 39. The vector's storage is aligned for ordinary types, so offset 3
        // falls off a word boundary, and 37 = 4 * 8 + 5 leaves a tail after the last full 8 bytes.
        crc.update(d.data() + 3, 37);
        crc.finalize(out);
        benchmark::DoNotOptimize(out);
    }
    st.SetBytesProcessed(st.iterations() * 37);
}
void BM_Crc64_Lzma_ShortUnaligned(benchmark::State& st) {
    const auto& d = buffer();
    for (auto _ : st) benchmark::DoNotOptimize(lzma_crc64(d.data() + 3, 37, 0));
    st.SetBytesProcessed(st.iterations() * 37);
}

template <class Digest>
void BM_Digest_Ours(benchmark::State& st) {
    const auto& d = buffer();
    const auto n = static_cast<std::uint32_t>(st.range(0));
    Digest h;
    // SHA-1 needs all 20 bytes; MD4 and MD5 fill 16. Registering a longer digest means enlarging
    // this array and the one in the libgcrypt twin.
    std::uint8_t out[20];
    for (auto _ : st) {
        h.update(d.data(), n);
        h.finalize(out);
        benchmark::DoNotOptimize(out);
    }
    st.SetBytesProcessed(st.iterations() * n);
}
template <int Algo>
void BM_Digest_Gcrypt(benchmark::State& st) {
    // libgcrypt initialises itself in this call, which has to come before its other functions. It
    // stays outside the timed loop.
    gcry_check_version(nullptr);
    const auto& d = buffer();
    const auto n = static_cast<std::size_t>(st.range(0));
    std::uint8_t out[20];
    for (auto _ : st) {
        gcry_md_hash_buffer(Algo, out, d.data(), n);
        benchmark::DoNotOptimize(out);
    }
    st.SetBytesProcessed(st.iterations() * n);
}

BENCHMARK(BM_Crc32_Ours)->Apply(sizes);
BENCHMARK(BM_Crc32_Zlib)->Apply(sizes);
BENCHMARK(BM_Crc64_Ours)->Apply(sizes);
BENCHMARK(BM_Crc64_Lzma)->Apply(sizes);
BENCHMARK(BM_Crc64_Ours_ShortUnaligned);
BENCHMARK(BM_Crc64_Lzma_ShortUnaligned);
BENCHMARK(BM_Digest_Ours<oxacrypt::MD4>)->Arg(64)->Arg(65536);
BENCHMARK(BM_Digest_Gcrypt<GCRY_MD_MD4>)->Arg(64)->Arg(65536);
BENCHMARK(BM_Digest_Ours<oxacrypt::MD5>)->Arg(64)->Arg(65536);
BENCHMARK(BM_Digest_Gcrypt<GCRY_MD_MD5>)->Arg(64)->Arg(65536);
BENCHMARK(BM_Digest_Ours<oxacrypt::SHA1>)->Arg(64)->Arg(65536);
BENCHMARK(BM_Digest_Gcrypt<GCRY_MD_SHA1>)->Arg(64)->Arg(65536);

}  // namespace
