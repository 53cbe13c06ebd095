// What the tracker-module tests share: a small ProTracker module written in
// code, and libopenmpt's own render of a module, the reference the format's
// output is compared with.
#pragma once

#include <cstdint>
#include <vector>

namespace format_test {

// A 4-channel "M.K." module: one looped sine sample named `sampleName`,
// notes every 4 rows, speed 3 from row 0 and a pattern break at row 31, so
// each order lasts 32 rows x 3 ticks x 20 ms = 1.92 s. Orders alternate
// between two patterns.
std::vector<uint8_t> MakeMod(const char* title, const char* sampleName, int orders = 1);

// libopenmpt's render of the whole song: interleaved stereo float.
std::vector<float> Reference(const std::vector<uint8_t>& bytes, int32_t rate);

}  // namespace format_test
