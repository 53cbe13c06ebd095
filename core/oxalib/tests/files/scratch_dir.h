#pragma once
// A private folder for one test, made with mkdtemp and removed with everything in it.

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "kestrov/testing.h"

namespace oxa_files_test {

class scratch_dir : public kestrov::testing::TempDir {
public:
    scratch_dir() : TempDir("files") {}
    std::string operator/(const std::string& name) const { return File(name); }
};

inline void write_file(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Deterministic bytes (a fixed linear congruential sequence).
inline std::string pattern(std::size_t n, unsigned seed = 12345) {
    std::string s(n, '\0');
    for (auto& c : s) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 16);
    }
    return s;
}

}  // namespace oxa_files_test
