// Reading back what the file driver writes: the samples of a float WAV.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kestrov/testing.h"

namespace sfx_mini_testing {

// The samples of a float WAV of T (32- or 64-bit) as its data chunk holds
// them, read in place; empty when the file is not one.
template <class T>
std::vector<T> FloatWaveSamples(const std::string& path) {
    const kestrov::testing::Bytes b = kestrov::testing::ReadFile(path);
    auto le = [&b](size_t at, int bytes) {
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i) v |= uint32_t{b[at + i]} << (8 * i);
        return v;
    };
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 ||
        std::memcmp(b.data() + 8, "WAVE", 4) != 0)
        return {};
    bool floats = false;
    for (size_t at = 12; at + 8 <= b.size();) {
        const uint32_t size = le(at + 4, 4);
        const size_t body = at + 8;
        if (std::memcmp(&b[at], "fmt ", 4) == 0 && size >= 16 && body + 16 <= b.size()) {
            const uint32_t tag = le(body, 2);
            floats = (tag == 3 || tag == 0xFFFE) && le(body + 14, 2) == 8 * sizeof(T);
        } else if (std::memcmp(&b[at], "data", 4) == 0) {
            if (!floats) return {};
            const size_t bytes = std::min<size_t>(size, b.size() - body) / sizeof(T) * sizeof(T);
            std::vector<T> out(bytes / sizeof(T));
            std::memcpy(out.data(), b.data() + body, bytes);
            return out;
        }
        at = body + size + (size & 1);
    }
    return {};
}

}  // namespace sfx_mini_testing
