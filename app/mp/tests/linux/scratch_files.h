// Whole files of scratch folders, for the granted-folder tests.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "kestrov/testing.h"

namespace ovix::mp::host::testing {

// Throws (failing the test) when `path` is not inside a live scratch folder.
inline void WriteScratchFile(const std::string& path, const std::string& bytes) {
    kestrov::testing::CheckScratchPath(path);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadScratchFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace ovix::mp::host::testing
