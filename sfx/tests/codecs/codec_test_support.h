// Test support of the codec tests: private temporary folders, running sox and
// ffmpeg, reading and writing minimal WAVE files.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace codec_test {

// A private mkdtemp folder under the build's test folder, removed with its
// files when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    bool ok() const { return !path_.empty(); }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Runs argv[0] (an absolute path) with the arguments and collects its standard
// output; true when it exited 0. Standard error goes to /dev/null.
bool RunCapture(const std::vector<std::string>& argv, std::vector<uint8_t>& output);

bool ReadFile(const std::string& path, std::vector<uint8_t>& data);
bool WriteFile(const std::string& path, const std::vector<uint8_t>& data);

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

template <class T>
std::vector<T> AsVector(const std::vector<uint8_t>& in) {
    std::vector<T> v(in.size() / sizeof(T));
    if (!v.empty()) std::memcpy(v.data(), in.data(), v.size() * sizeof(T));
    return v;
}
template <class T>
std::vector<uint8_t> AsBytes(const std::vector<T>& in) {
    std::vector<uint8_t> v(in.size() * sizeof(T));
    if (!v.empty()) std::memcpy(v.data(), in.data(), v.size());
    return v;
}

// A deterministic test signal: two tones and a little noise, `frames` x
// `channels` interleaved samples, peaking near `peak`.
std::vector<int16_t> TestSignal(uint32_t frames, uint32_t channels, double peak, uint32_t seed);

}  // namespace codec_test
