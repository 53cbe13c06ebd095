// Helpers of the PCM-to-DSD tests: a private temporary folder, running the
// numpy references and ffmpeg, DoP unpacking and a minimal DSDIFF writer.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kestrov/testing.h"

namespace dsd_test {

using kestrov::testing::ReadFile;
using kestrov::testing::Run;
using kestrov::testing::TempDir;
using kestrov::testing::WriteFile;

// Runs dsd_reference.py in `mode` over `input` with further arguments.
inline bool RunReference(const std::string& mode, const std::vector<uint8_t>& input,
                         const std::vector<std::string>& args, std::vector<uint8_t>& output) {
    return kestrov::testing::RunPythonReference("sfx/tests/dsd/dsd_reference.py", mode, input, args,
                                                output);
}

// The DoP words of `frames` frames of `channels` channels: per channel the DSD
// bytes in time order (oldest bit in bit 7), and the marker of each frame
// (taken from channel 0; `markersAgree` is false when a word's marker
// differs from its frame's, or when a 32-bit word has a non-zero low byte).
struct SDopStreams {
    std::vector<std::vector<uint8_t>> dsd;
    std::vector<uint8_t> markers;
    bool markersAgree = true;
};
SDopStreams UnpackDop(const uint8_t* words, uint32_t frames, uint32_t channels, uint32_t wordBytes);

// A DSDIFF file ("FRM8"/"DSD ") holding the per-channel DSD bytes at `dsdRate`.
std::vector<uint8_t> MakeDsdiff(const std::vector<std::vector<uint8_t>>& dsd, uint32_t dsdRate);

// Decodes a DSDIFF file with ffmpeg into interleaved doubles at dsdRate / 8.
bool DecodeWithFfmpeg(const TempDir& dir, const std::vector<uint8_t>& dff,
                      std::vector<double>& pcm);

template <class T>
std::vector<uint8_t> Bytes(const std::vector<T>& v) {
    const auto* p = reinterpret_cast<const uint8_t*>(v.data());
    return std::vector<uint8_t>(p, p + v.size() * sizeof(T));
}

template <class T>
std::vector<T> Values(const std::vector<uint8_t>& b) {
    std::vector<T> v(b.size() / sizeof(T));
    if (!v.empty()) std::memcpy(v.data(), b.data(), v.size() * sizeof(T));
    return v;
}

}  // namespace dsd_test
