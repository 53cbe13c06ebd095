// Helpers of the MPEG codec module tests: a private scratch folder, running
// the reference tools, in-memory byte sources and decoding through the
// module's method table.
#pragma once

#include <libovixmpeg/ovixmpeg.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kestrov/testing.h"

namespace mpeg_test {

using kestrov::testing::ReadFile;
using kestrov::testing::TempDir;
using kestrov::testing::WriteFile;

// Runs a program; stdout goes to `out` when given, stderr to `err` when
// given. True when it exits with status 0.
inline bool Run(const std::vector<std::string>& args, std::string* out = nullptr,
                std::string* err = nullptr) {
    std::string ignored;
    return kestrov::testing::RunCapture(args, out != nullptr ? *out : ignored, err);
}

// Native-order samples of raw bytes.
inline std::vector<float> BytesToFloats(const std::vector<uint8_t>& bytes) {
    return kestrov::testing::AsVector<float>(bytes);
}
inline std::vector<int16_t> BytesToShorts(const std::vector<uint8_t>& bytes) {
    return kestrov::testing::AsVector<int16_t>(bytes);
}

// Decoded float samples of a file as the reference tools deliver them.
bool FfmpegF32(const std::string& path, std::vector<float>& samples);
bool Mpg123F32(const std::string& path, bool gapless, std::vector<float>& samples);

// The module's table, with the module initialised for the guard's lifetime.
class Module {
public:
    Module();
    ~Module();
    const xMpegLibMethodTable* operator->() const { return table_; }
    const xMpegLibMethodTable* table() const { return table_; }

private:
    const xMpegLibMethodTable* table_ = nullptr;
};

// Bytes served through an xMpegIo table; the user value is the source's
// address. A source that is not seekable refuses every seek.
struct MemorySource {
    std::vector<uint8_t> data;
    size_t pos = 0;
    bool seekable = true;
    int closes = 0;
    int64_t user() { return static_cast<int64_t>(reinterpret_cast<intptr_t>(this)); }
};
xMpegIo MemoryIo();

// Owns a decoder handle.
class Decoder {
public:
    explicit Decoder(const Module& module);
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
    xMpegDec* get() const { return dec_; }
    // Configures for float output and opens the source.
    bool Open(MemorySource& source, bool scan = false, bool stream = false);
    xMpegDecStreamInfo Info() const;
    // Decodes to the end with the given buffer size (0: the stream's block
    // size). Answers the last result of the process call (2 at a clean end).
    int DecodeAll(std::vector<float>& samples, uint32_t buffer_bytes = 0);

private:
    const xMpegLibMethodTable* m_;
    xMpegDec* dec_ = nullptr;
};

// Layer I frames made here (no encoder for them is at hand): MPEG-1,
// 384 kbit/s, 44.1 kHz, mono, every subband at 5 bits with seeded scale
// factors and samples.
std::vector<uint8_t> LayerOneFile(int frames);

// Largest absolute difference of two equally long runs.
double MaxAbsDiff(const float* a, const float* b, size_t count);

}  // namespace mpeg_test
