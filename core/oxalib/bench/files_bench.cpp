// Hot paths of the files area beside what a user would pick instead: natural-order sorting
// (glibc's strverscmp), name lookups in a directory list (a std::unordered_map of names), and
// small reads through the memory and descriptor stream files (memcpy, fread).

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "oxalib/file.h"
#include "oxalib/fs.h"

namespace {

// Times sorting, name lookup, 64-byte memory reads and 64 KiB file reads, each next to a standard
// counterpart given the same input. Names come from a fixed-seed generator, so both sides of a
// pair work on the same list. Setup stays outside the timed loops, except that the sorts copy
// their list in each iteration. The read benchmarks circle through their data, going back to the
// start whenever it runs out, so they can run for any number of iterations.
std::vector<std::string> track_names(std::size_t n) {
    std::vector<std::string> v;
    unsigned seed = 7;
    for (std::size_t i = 0; i < n; ++i) {
        // Unsigned arithmetic wraps, which this generator relies on. From 7 the first seed is
        // 3429651764, giving "Artist 14 - Track 277.flac". There are only 50 * 300 = 15000
        // possible names, so a list can hold duplicates.
        seed = seed * 1103515245u + 12345u;
        v.push_back("Artist " + std::to_string(seed % 50) + " - Track " +
                    std::to_string((seed >> 8) % 300) + ".flac");
    }
    return v;
}

void BM_SortNatural(benchmark::State& state) {
    const auto names = track_names(2000);
    for (auto _ : state) {
        // Each iteration needs a fresh unsorted copy; otherwise all but the first would sort a
        // list already in order. The copy is timed in both sort benchmarks.
        auto v = names;
        std::stable_sort(v.begin(), v.end(), [](const std::string& a, const std::string& b) {
            return oxa::fs::natural_less(a.c_str(), b.c_str());
        });
        benchmark::DoNotOptimize(v.data());
    }
}
BENCHMARK(BM_SortNatural);

void BM_SortStrverscmp(benchmark::State& state) {
    const auto names = track_names(2000);
    for (auto _ : state) {
        auto v = names;
        std::stable_sort(v.begin(), v.end(), [](const std::string& a, const std::string& b) {
            // strverscmp returns a three-way result, while stable_sort needs a strict "less than",
            // so equal names must give false.
            return ::strverscmp(a.c_str(), b.c_str()) < 0;
        });
        benchmark::DoNotOptimize(v.data());
    }
}
BENCHMARK(BM_SortStrverscmp);

void BM_DirListFind(benchmark::State& state) {
    const auto names = track_names(5000);
    oxa::fs::dir_list l;
    for (const auto& n : names) *l.add(n) = oxa::fs::kind_file;
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(l.find(names[i]));
        // Wrapping at the end keeps the index valid and makes every lookup one for a name that was
        // added.
        if (++i == names.size()) i = 0;
    }
}
BENCHMARK(BM_DirListFind);

void BM_UnorderedMapFind(benchmark::State& state) {
    const auto names = track_names(5000);
    std::unordered_map<std::string, std::uint32_t> m;
    for (const auto& n : names) m[n] = oxa::fs::kind_file;
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(m.find(names[i]));
        if (++i == names.size()) i = 0;
    }
}
BENCHMARK(BM_UnorderedMapFind);

void BM_MemoryFileRead64(benchmark::State& state) {
    std::vector<uint8_t> block(1 << 20);
    ovix::SFileMemoryArgs args{};
    args.size = sizeof args;
    args.data = block.data();
    args.length = block.size();
    ovix::CFileMemoryStatic* f = new ovix::CFileMemoryStatic();
    f->Open(&args, "rb", ovix::kFileSeekable);
    char buf[64];
    for (auto _ : state) {
        // A result of 0 is taken as the end of the data. The 1 MiB block holds 16384 pieces of 64
        // bytes, so the rewinding iteration, which reads nothing, is rare.
        if (f->Read(buf, sizeof buf) == 0) f->Seek(0, ovix::kSeekBegin);
        benchmark::DoNotOptimize(buf);
    }
    f->Release();
}
BENCHMARK(BM_MemoryFileRead64);

void BM_Memcpy64(benchmark::State& state) {
    std::vector<uint8_t> block(1 << 20);
    std::size_t pos = 0;
    char buf[64];
    for (auto _ : state) {
        // The wrap comes before the copy, so every iteration moves 64 bytes. After 16384 copies
        // pos is 1048576, and adding 64 passes the end.
        if (pos + sizeof buf > block.size()) pos = 0;
        std::memcpy(buf, block.data() + pos, sizeof buf);
        pos += sizeof buf;
        benchmark::DoNotOptimize(buf);
    }
}
BENCHMARK(BM_Memcpy64);

// A 4 MiB scratch file, read in 64 KiB pieces.
struct scratch_file {
    std::string path;
    scratch_file() {
        char templ[] = "/tmp/oxalib-files-bench-XXXXXX";
        int fd = ::mkstemp(templ);
        // mkstemp replaces the X characters in templ with the name it chose, so the path can only
        // be taken after the call.
        path = templ;
        std::vector<char> data(4 << 20, 'x');
        if (fd >= 0) {
            ssize_t n = ::write(fd, data.data(), data.size());
            (void)n;
            ::close(fd);
        }
    }
    ~scratch_file() { ::unlink(path.c_str()); }
};

void BM_DescriptorFileRead64K(benchmark::State& state) {
    // Declared before the stream, the scratch file is destroyed at the end of the function, so its
    // path is unlinked after f is released.
    scratch_file file;
    ovix::CFileLowLevel* f = new ovix::CFileLowLevel();
    f->Open(file.path.c_str(), "rb", ovix::kFileSeekable);
    std::vector<char> buf(64 << 10);
    for (auto _ : state) {
        if (f->Read(buf.data(), static_cast<uint32_t>(buf.size())) == 0)
            f->Seek(0, ovix::kSeekBegin);
        benchmark::DoNotOptimize(buf.data());
    }
    f->Release();
}
BENCHMARK(BM_DescriptorFileRead64K);

void BM_Fread64K(benchmark::State& state) {
    scratch_file file;
    FILE* f = std::fopen(file.path.c_str(), "rb");
    std::vector<char> buf(64 << 10);
    for (auto _ : state) {
        // With an item size of 1, fread returns a byte count, and 0 comes after 64 full reads of
        // the 4 MiB. fseek also clears the end-of-file flag, so the next read delivers data again.
        if (std::fread(buf.data(), 1, buf.size(), f) == 0) std::fseek(f, 0, SEEK_SET);
        benchmark::DoNotOptimize(buf.data());
    }
    std::fclose(f);
}
BENCHMARK(BM_Fread64K);

}  // namespace
