// Shared pieces of the PCM format tests: a library started once with these
// formats wired in, streams opened and read whole, and the reference tools'
// output read as numbers.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "format_test_support.h"
#include "sfx/stream_format.h"

namespace pcm_test {

using namespace ::ovix::OVIX_SFX_NS;
using format_test::Integer32Case;
using format_test::Integer32Delivered;
using format_test::kInteger32Cases;
using format_test::OpenMemory;
using format_test::OpenStream;
using format_test::ReadBytes;
using format_test::RunTool;
using format_test::TempDir;
using format_test::WriteBytes;

// The started library's factory (the environment starts it once).
IFactory* Registry();
// Errors the library reported to the host: code and text.
struct ReportedError {
    uint32_t code;
    std::string text;
};
std::vector<ReportedError> TakeErrors();

// A new stream of a registered format, null when there is none.
IStreamFormat* NewStream(const char* key);

// Everything Read delivers, read in pieces of `chunk` bytes (0: 64 delivered
// block aligns). Fails the test on a read that answers 0 or a stream that
// does not end within a bound.
std::vector<uint8_t> ReadAll(IStreamFormat* stream, uint32_t chunk = 0);

// Delivered bytes as doubles by the delivered layout (16-bit signed, 32-bit
// or 64-bit float).
std::vector<double> AsDoubles(const std::vector<uint8_t>& bytes, const SAudioFormat& format);
std::vector<double> Doubles(const std::vector<uint8_t>& bytes);  // f64le
std::vector<int16_t> Shorts(const std::vector<uint8_t>& bytes);  // s16le

// sox <in> -t f64 <out> (or -t s16), read back; empty on failure.
std::vector<double> SoxDoubles(const std::string& in, const std::string& scratch);
std::vector<int16_t> SoxShorts(const std::string& in, const std::string& scratch);
// ffmpeg -i <in> -f f64le, read back.
std::vector<double> FfmpegDoubles(const std::string& in, const std::string& scratch);

// A 32-bit integer sample, given as s x 2^-31, as this build delivers it:
// whole in the 64-bit build; in the 32-bit build its top 24 bits,
// (s >> 8) x 2^-23, rounded toward minus infinity.
inline double Integer32AsDelivered(double v) {
    return kWideBuild ? v : std::floor(std::ldexp(v, 23)) * 0x1p-23;
}

SAudioFormat Delivered(IStreamFormat* stream);
SStreamFormatInfo Info(IStreamFormat* stream);

// Releases a stream at scope end.
struct StreamRef {
    IStreamFormat* p;
    explicit StreamRef(IStreamFormat* s) : p(s) {}
    ~StreamRef() {
        if (p != nullptr) p->Release();
    }
    IStreamFormat* operator->() const { return p; }
    IStreamFormat* get() const { return p; }
};

}  // namespace pcm_test
