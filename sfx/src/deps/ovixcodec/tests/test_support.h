// Shared helpers of the codec library's tests: a private temporary folder, running the Debian
// tools that make fixtures and references (ffmpeg, ffprobe, sox), caller I/O over memory, and
// decoding a whole stream through the method record.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "ovixcodec/xcodec.h"

namespace codec_test {

using kestrov::testing::Bytes;
using kestrov::testing::Command;
using kestrov::testing::ReadFile;
using kestrov::testing::Run;
using kestrov::testing::RunAll;
using kestrov::testing::TempDir;
using kestrov::testing::WriteFile;

// ffprobe's command for key=value lines of the first audio stream and the container.
Command ProbeCommand(const std::string& path, const std::string& entries,
                     const std::string& stdout_file);
// Runs such a command into its file. Over a shared fixture its answer is kept
// with the fixture (RunCaptureOfFixtures): ffprobe, which loads some two
// hundred libraries, runs once for both passes. False when it failed.
bool RunProbe(const Command& probe);
// Reads such key=value lines (stream keys plain, container keys after "format.").
std::map<std::string, std::string> ReadProbe(const std::string& file);

// ffprobe's key=value answer for one stream or the container ("stream=..." or "format=...").
std::map<std::string, std::string> Probe(const std::string& path, const std::string& entries);

// The method record, from an initialised library.
const xCodecLibMethods& Methods();

// xCodecIO over bytes in memory. Counts close calls; can fail reads after a number of bytes
// and can leave out the seek callback (streamed data).
struct MemoryStream {
    Bytes data;
    int64_t pos = 0;
    int64_t fail_after = -1;  // reads fail once this many bytes were delivered
    int close_calls = 0;

    static xCodecIO Callbacks(bool seekable);
};

// A decoder handle that is destroyed with the test.
struct Decoder {
    xCodecDecHandle* handle = nullptr;
    explicit Decoder(const xCodecIO* io = nullptr, int32_t config = 4);
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
    int32_t Open(void* source, const char* mime = nullptr);
    xDecStreamInfo Info() const;
};

// Decodes until the end (answer 2) with calls of `chunk` bytes. False on a failure answer or when
// a call answers 1 with nothing.
bool DecodeAll(xCodecDecHandle* handle, uint32_t chunk, Bytes& out);

// ffmpeg's raw output format for the delivered samples of an info record ("f32le", "s16le", ...).
std::string RawFormatFor(const xDecStreamInfo& info);

// Library initialisation for the whole test program (a log function that keeps nothing).
void EnsureLibrary();

}  // namespace codec_test
