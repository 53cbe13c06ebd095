// Audio fixtures made once per test program with sox, ffmpeg and mpcenc, each with the samples
// ffmpeg itself decodes from it as the reference: the same decoder, asked for the same output
// (packed float, as the engine configures the library), written as raw little-endian samples.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "test_support.h"

namespace codec_test {

struct Fixture {
    std::string name;
    std::string path;       // the encoded file
    std::string decoder;    // FFmpeg decoder the library is expected to use
    std::string raw;        // ffmpeg raw format of the delivered samples ("s16le", "f32le", ...)
    std::string mime;       // MIME hint for callback opens, where probing needs a file name
    std::string reference;  // ffmpeg's decoded samples in that format
    // ffprobe's view: codec_name, sample_rate, channels, duration_ts, time_base of the audio
    // stream and format.duration.
    std::map<std::string, std::string> probe;
};

// All fixtures (built on first use; empty when a tool failed, which the tests report).
const std::vector<Fixture>& Fixtures();
const Fixture& FixtureNamed(const std::string& name);
// The folder that holds them (for tests that add files of their own).
const TempDir& FixtureDir();
// The 16-bit stereo 44.1 kHz source WAV all the stereo fixtures were encoded from.
std::string SourceWav();

}  // namespace codec_test
