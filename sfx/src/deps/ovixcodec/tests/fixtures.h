// Audio fixtures made on demand with sox, ffmpeg and mpcenc, and what ffmpeg itself decodes from
// them as the reference: the same decoder, asked for the same output (packed float, as the
// engine configures the library), written as raw little-endian samples.
//
// CTest runs every test in a program of its own and ffmpeg starts slowly, so the whole set is
// made once, in few processes, for every test program of the build, which only read it. All
// functions are thread-safe.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "test_support.h"

namespace codec_test {

struct Fixture {
    std::string name;
    std::string path;     // the encoded file (empty when it could not be made)
    std::string decoder;  // FFmpeg decoder the library is expected to use
    std::string raw;      // ffmpeg raw format of the delivered samples ("s16le", "f32le", ...)
    std::string mime;     // MIME hint for callback opens, where probing needs a file name
};

// Makes the named fixtures (with their references when asked) in one batch.
void Prepare(const std::vector<std::string>& names, bool references);
const Fixture& FixtureNamed(const std::string& name);
// ffmpeg's decoding of the fixture (empty when it could not be made).
const Bytes& ReferenceOf(const std::string& name);
// Every fixture, with references (empty when a tool failed, which the tests report).
const std::vector<Fixture>& Fixtures();
// ffprobe's view of fixtures (codec_name, sample_rate, channels, duration_ts, time_base of the
// audio stream, format.duration), probed in parallel.
std::map<std::string, std::map<std::string, std::string>> Probes(
    const std::vector<std::string>& names);
// A private folder for files of the tests' own.
const TempDir& FixtureDir();
// The 16-bit stereo 44.1 kHz source WAV the stereo fixtures are encoded from.
std::string SourceWav();

}  // namespace codec_test
