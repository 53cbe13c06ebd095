// Test support of the codec tests: private temporary folders, running sox and
// ffmpeg, reading and writing minimal WAVE files.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kestrov/testing.h"

namespace codec_test {

using kestrov::testing::AsBytes;
using kestrov::testing::AsVector;
using kestrov::testing::ReadFile;
using kestrov::testing::RunCapture;
using kestrov::testing::TempDir;
using kestrov::testing::WriteFile;

// sox decoding a file (given its type options, e.g. {"-t", "al", ...}) to
// native 16-bit samples. Dither is off throughout.
bool SoxToS16(const std::vector<std::string>& input_options, const std::string& path,
              std::vector<int16_t>& samples);

// The parts of a WAVE file the tests use.
struct WaveFile {
    uint16_t tag = 0;
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint16_t block_align = 0;
    uint16_t bits = 0;
    std::vector<uint8_t> fmt;   // the whole "fmt " body
    std::vector<uint8_t> data;  // the "data" body
};
bool ParseWave(const std::vector<uint8_t>& file, WaveFile& wave);

// A WAVE file with an 18-byte format header, the given extension and data
// (and a "fact" chunk for coded formats).
std::vector<uint8_t> BuildWave(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t block_align,
                               uint16_t bits, const std::vector<uint8_t>& extension,
                               const std::vector<uint8_t>& data, uint32_t frames);

// A deterministic test signal: two tones and a little noise, `frames` x
// `channels` interleaved samples, peaking near `peak`.
std::vector<int16_t> TestSignal(uint32_t frames, uint32_t channels, double peak, uint32_t seed);

}  // namespace codec_test
