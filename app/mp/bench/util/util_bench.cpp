// Speed of the utilities on hot paths: text conversion, natural-order sorting
// of names and ids.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "util/ids.h"
#include "util/text.h"

namespace {

using namespace ovix::mp::util;

// Repeats the phrase past n bytes, cuts it to n, then drops a multi-byte character at the cut so
// the UTF-8 stays valid: n = 12 ends on the first byte of "Ü" and gives 11 bytes.
std::string Text(size_t n) {
    std::string s;
    while (s.size() < n) s += "Track 12 - Ünïcödé Artist / Album ";
    s.resize(n);
    while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xC0) == 0x80) s.pop_back();
    // The loop above took the continuation bytes; their lead byte goes too, even if the character
    // was whole.
    if (!s.empty() && static_cast<unsigned char>(s.back()) >= 0xC0) s.pop_back();
    return s;
}

void BM_Utf8ToWide(benchmark::State& state) {
    const std::string text = Text(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        // Made anew each pass, since the call appends; its allocation is timed too.
        WString w;
        Utf8AppendToWide(w, text.data(), text.size());
        benchmark::DoNotOptimize(w.data);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Utf8ToWide)->Arg(64)->Arg(4096);

void BM_SortNames(benchmark::State& state) {
    // The fixed seed gives every run the same names.
    std::mt19937 rng(1);
    std::vector<std::string> names;
    for (int i = 0; i < 1000; ++i) {
        names.push_back("Track " + std::to_string(rng() % 300) + " - Name " +
                        std::to_string(rng() % 50));
    }
    for (auto _ : state) {
        // Sorting in place would hand later passes sorted input; the copy's cost is in the time.
        auto copy = names;
        std::sort(copy.begin(), copy.end(), [](const std::string& a, const std::string& b) {
            return CompareNatural(a.c_str(), b.c_str()) < 0;
        });
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_SortNames);

void BM_Crc64Id(benchmark::State& state) {
    const std::string text = Text(64);
    for (auto _ : state) benchmark::DoNotOptimize(Crc64Hash(text.data(), text.size()));
}
BENCHMARK(BM_Crc64Id);

}  // namespace
