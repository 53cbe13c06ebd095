// The driver of a fuzz target in builds without libFuzzer: runs every input
// of the given seed folders (or files), then a fixed number of deterministic
// mutations of each (cuts, bit flips mostly in the first bytes where headers
// live, extreme values over header fields, repeated spans), through LLVMFuzzerTestOneInput. A
// crash, a sanitizer report or a hang fails the run; the inputs are the
// same on every run.
//
//   <target> [--mutations N] FOLDER|FILE...
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace {

using Bytes = std::vector<uint8_t>;

// The input running now, said when the run dies: the seed's path and the
// mutation round (-1: the seed itself). Set before each input.
char g_current[4096];

void Tell() {
    (void)!::write(2, "fuzz: input: ", 13);
    (void)!::write(2, g_current, std::strlen(g_current));
    (void)!::write(2, "\n", 1);
}

extern "C" void OnFatalSignal(int signal) {
    Tell();
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Sanitizer reports end through this callback when the runtime is present.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

bool ReadWhole(const std::string& path, Bytes& out) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    out.clear();
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        out.insert(out.end(), buffer, buffer + n);
    std::fclose(f);
    return true;
}

// The regular files of a folder, sorted, or the path itself.
void Collect(const std::string& path, std::vector<std::string>& files) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return;
    if (!S_ISDIR(st.st_mode)) {
        files.push_back(path);
        return;
    }
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return;
    std::vector<std::string> found;
    while (const dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        found.push_back(path + "/" + e->d_name);
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end());
    for (const std::string& f : found) Collect(f, files);
}

// Mutation `round` of `seed`, the same on every run.
Bytes Mutate(const Bytes& seed, uint32_t round, std::mt19937& rng) {
    Bytes b = seed;
    if (b.empty()) return b;
    const auto at = [&](size_t span) { return rng() % std::min(span, b.size()); };
    switch (round % 5) {
        case 0:  // cut short
            b.resize(rng() % b.size());
            break;
        case 1:  // bit flips in the headers
        case 2: {
            const int flips = 1 + static_cast<int>(rng() % 8);
            for (int k = 0; k < flips; ++k)
                b[at(round % 5 == 1 ? 512 : b.size())] ^= 1u << (rng() % 8);
            break;
        }
        case 3: {  // an extreme 32-bit value over a header field, either byte order
            static constexpr uint32_t kValues[] = {0x80000000u, 0x40000000u, 0xFFFFFFFFu,
                                                   0x7FFFFFFFu, 0u,          0x10001u};
            // Fields sit at multiples of 2 or 4, after a selector byte or not.
            const size_t start = (rng() % 32) * 2 + rng() % 2;
            const uint32_t v = kValues[rng() % (sizeof kValues / sizeof kValues[0])];
            const bool big = (rng() & 1) != 0;
            for (size_t k = 0; k < 4 && start + k < b.size(); ++k)
                b[start + k] = static_cast<uint8_t>(v >> (big ? 24 - 8 * k : 8 * k));
            break;
        }
        default: {  // a span repeated further on
            const size_t from = at(b.size()), to = at(b.size());
            const size_t n = std::min<size_t>(1 + rng() % 64, b.size() - std::max(from, to));
            std::memmove(&b[to], &b[from], n);
            break;
        }
    }
    // The first byte of some targets chooses the parser: it stays mostly as seeded.
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);
    uint32_t mutations = 24;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--mutations") == 0 && i + 1 < argc) {
            mutations = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        } else {
            Collect(argv[i], files);
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "%s: no seed inputs given\n", argv[0]);
        return 2;
    }
    // Faults the sanitizers do not report themselves (SIGSEGV stays theirs).
    for (int signal : {SIGFPE, SIGILL, SIGABRT, SIGBUS}) ::signal(signal, OnFatalSignal);
    if (__sanitizer_set_death_callback != nullptr) __sanitizer_set_death_callback(&Tell);
    uint64_t runs = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        Bytes seed;
        if (!ReadWhole(files[i], seed)) {
            std::fprintf(stderr, "%s: cannot read %s\n", argv[0], files[i].c_str());
            return 2;
        }
        std::snprintf(g_current, sizeof g_current, "%s, the seed", files[i].c_str());
        LLVMFuzzerTestOneInput(seed.data(), seed.size());
        ++runs;
        std::mt19937 rng(static_cast<uint32_t>(i) * 7919u + 1);
        for (uint32_t round = 0; round < mutations; ++round) {
            const Bytes input = Mutate(seed, round, rng);
            std::snprintf(g_current, sizeof g_current, "%s, mutation %u (--mutations %u)",
                          files[i].c_str(), round, mutations);
            LLVMFuzzerTestOneInput(input.data(), input.size());
            ++runs;
        }
    }
    std::printf("%zu seeds, %llu inputs\n", files.size(), static_cast<unsigned long long>(runs));
    return 0;
}
