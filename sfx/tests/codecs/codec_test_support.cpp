/*
 * Supplies the codec tests with reference decodes, WAVE images and input signals. One path runs
 * sox as a child process and takes the samples from its standard output; the others work purely in
 * memory, splitting a WAVE image into its format fields and data, or putting one together from
 * such parts. Both WAVE directions go through small byte helpers that fix little-endian order
 * whatever the host's own. No state is kept between calls.
 */
#include "codec_test_support.h"

#include <cerrno>
#include <cmath>
#include <fstream>
#include <iterator>
#include <random>

namespace codec_test {

bool SoxToS16(const std::vector<std::string>& input_options, const std::string& path,
              std::vector<int16_t>& samples) {
    std::vector<std::string> argv = {"/usr/bin/sox", "-D"};
    // sox applies format options to the file name that follows them, so they have to stand before
    // the path.
    argv.insert(argv.end(), input_options.begin(), input_options.end());
    argv.insert(argv.end(), {path, "-t", "s16", "-"});
    std::vector<uint8_t> out;
    // On failure samples keeps its former content.
    if (!RunCapture(argv, out)) return false;
    samples = AsVector<int16_t>(out);
    return true;
}

namespace {

uint32_t Le32(const uint8_t* p) {
    // The top byte is widened first, because a value of 0x80 or more shifted by 24 would not fit a
    // signed int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void Put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
void Put16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}
void PutId(std::vector<uint8_t>& v, const char* id) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(id[i]));
}

}  // namespace

// On a false answer wave may already be partly filled, so callers must not read it then.
bool ParseWave(const std::vector<uint8_t>& file, WaveFile& wave) {
    if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 ||
        std::memcmp(file.data() + 8, "WAVE", 4) != 0) {
        return false;
    }
    bool have_fmt = false;
    size_t pos = 12;
    while (pos + 8 <= file.size()) {
        const uint8_t* chunk = file.data() + pos;
        const size_t size = Le32(chunk + 4);
        const size_t body = pos + 8;
        const size_t available = file.size() - body;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // Sixteen bytes cover the fixed fields read below, the last of them at offsets 14 and
            // 15.
            if (size < 16 || size > available) return false;
            wave.fmt.assign(file.begin() + body, file.begin() + body + size);
            wave.tag = Le16(&wave.fmt[0]);
            wave.channels = Le16(&wave.fmt[2]);
            wave.rate = Le32(&wave.fmt[4]);
            wave.block_align = Le16(&wave.fmt[12]);
            wave.bits = Le16(&wave.fmt[14]);
            have_fmt = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // A data size beyond the end of the file is cut to what is there: a claimed 0xFFFFFFFF
            // with 100 bytes left gives 100.
            const size_t take = size < available ? size : available;
            wave.data.assign(file.begin() + body, file.begin() + body + take);
            // The format chunk must come before the data, or the file is refused.
            return have_fmt;
        }
        // Chunks start at even offsets: a 5-byte body at 20 puts the next chunk at 26.
        pos = body + size + (size & 1);
    }
    return false;
}

std::vector<uint8_t> BuildWave(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t block_align,
                               uint16_t bits, const std::vector<uint8_t>& extension,
                               const std::vector<uint8_t>& data, uint32_t frames) {
    std::vector<uint8_t> fmt;
    Put16(fmt, tag);
    Put16(fmt, channels);
    Put32(fmt, rate);
    Put32(fmt, rate * block_align);  // approximate byte rate; decoders ignore it
    Put16(fmt, block_align);
    Put16(fmt, bits);
    Put16(fmt, static_cast<uint16_t>(extension.size()));
    fmt.insert(fmt.end(), extension.begin(), extension.end());

    std::vector<uint8_t> body;
    PutId(body, "WAVE");
    PutId(body, "fmt ");
    Put32(body, static_cast<uint32_t>(fmt.size()));
    body.insert(body.end(), fmt.begin(), fmt.end());
    // The pad byte is left out of the chunk's own size but counts in the RIFF size.
    if (fmt.size() & 1) body.push_back(0);
    if (tag != 1) {
        PutId(body, "fact");
        Put32(body, 4);
        Put32(body, frames);
    }
    PutId(body, "data");
    Put32(body, static_cast<uint32_t>(data.size()));
    body.insert(body.end(), data.begin(), data.end());
    if (data.size() & 1) body.push_back(0);

    std::vector<uint8_t> file;
    PutId(file, "RIFF");
    // Covers everything after this field: plain PCM without extension and with 4 data bytes gives
    // 4 + 26 + 12 = 42, in a file of 50 bytes.
    Put32(file, static_cast<uint32_t>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

std::vector<int16_t> TestSignal(uint32_t frames, uint32_t channels, double peak, uint32_t seed) {
    // One draw per sample, frame by frame, so the same seed with another channel count spreads the
    // noise differently.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> noise(-0.05, 0.05);
    std::vector<int16_t> out(static_cast<size_t>(frames) * channels);
    for (uint32_t f = 0; f < frames; ++f) {
        for (uint32_t c = 0; c < channels; ++c) {
            const double t = f / 44100.0;
            // The amplitudes 0.6, 0.35 and 0.05 add up to 1, so the clamp below hardly alters the
            // signal.
            const double v = 0.6 * std::sin(2 * M_PI * (440.0 + 110.0 * c) * t) +
                             0.35 * std::sin(2 * M_PI * (3150.0 - 500.0 * c) * t) + noise(rng);
            out[static_cast<size_t>(f) * channels + c] =
                static_cast<int16_t>(std::lround(std::fmax(-1.0, std::fmin(1.0, v)) * peak));
        }
    }
    return out;
}

}  // namespace codec_test
