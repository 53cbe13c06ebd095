/*
 * Builds a shared folder of test audio by running command line tools, and compares WAV recordings
 * with what reference decoders make of the same files. A recipe of commands is written as word
 * lists with "@" for the folder, and PlaybackFixtures runs it in order, stopping at the first
 * failure. The reference decodes are headerless sample files that are turned into floats. A test
 * takes a recording from PlayerWave, finds where its sound starts with FirstSoundingFrame and
 * hands that frame to CompareFrames with the reference samples. CompareFrames answers with an
 * empty string for a match, or else a text naming the first difference.
 */
#include "playback_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "kestrov/testing.h"

namespace ovix::mp::host::testing {
namespace {

namespace kt = kestrov::testing;
using Words = std::vector<std::string>;

// A command's words; "@" starts a path inside the set's folder.
Words In(const std::string& folder, Words words) {
    // Only a leading "@" is replaced: "@unity/s16_44.flac" becomes folder + "/unity/s16_44.flac",
    // while options such as "--set-tag=TITLE=Alpha" pass unchanged.
    for (std::string& w : words) {
        if (!w.empty() && w[0] == '@') w = folder + "/" + w.substr(1);
    }
    return words;
}

// flac -d's command for a raw decode of `flac` into `out` ("-": standard
// output), `options` before the file.
Words FlacRawDecode(const std::string& flac, const std::string& out,
                    const std::vector<std::string>& options) {
    // SamplesOf relies on this layout: no header, little-endian, signed. The -f lets an output
    // file that already exists be overwritten.
    Words w{"flac", "-d", "-s", "-f", "--force-raw-format", "--endian=little", "--sign=signed"};
    w.insert(w.end(), options.begin(), options.end());
    w.insert(w.end(), {"-o", out, flac});
    return w;
}

// Reads little-endian signed integers of `bits` width and scales them to -1.0 up to just under
// 1.0; 32 means the bytes are already floats and are taken as they are. An incomplete sample at
// the end is dropped.
std::vector<float> SamplesOf(const kt::Bytes& b, int bits) {
    std::vector<float> out;
    if (bits == 32) return kt::AsVector<float>(b);
    const size_t width = static_cast<size_t>(bits / 8);
    // Full scale is 2^(bits-1): at 16 bits the bytes 00 80 give v = 0x8000, which sign-extends to
    // -32768 and scales to exactly -1.0.
    const double scale = 1.0 / static_cast<double>(1u << (bits - 1));
    out.reserve(b.size() / width);
    for (size_t at = 0; at + width <= b.size(); at += width) {
        uint32_t v = 0;
        for (size_t i = 0; i < width; ++i) v |= uint32_t{b[at + i]} << (8 * i);
        // Sign-extend from the sample's width.
        const int32_t s = static_cast<int32_t>(v << (32 - bits)) >> (32 - bits);
        out.push_back(static_cast<float>(s * scale));
    }
    return out;
}

// The commands that make the set, in order ("@" is the set's folder).
std::vector<Words> Recipe() {
    // Order matters throughout: folders come before the files in them, WAVs before their encodes,
    // encodes before their reference decodes, and the removal of the work folder last.
    std::vector<Words> c;
    auto mkdir = [&c](const std::string& d) { c.push_back({"mkdir", "-p", "@" + d}); };
    // A tone whose first sample is at its crest (phase 25 %), without dither.
    auto tone = [](const std::string& out, const std::string& rate, const std::string& channels,
                   const std::string& bits, const std::string& seconds, const std::string& freq) {
        return Words{"sox",     "-D",    "-n",    "-r",   rate, "-c", channels, "-b",   bits,
                     "@" + out, "synth", seconds, "sine", freq, "0",  "25",     "gain", "-3"};
    };
    auto flac = [](const std::string& in, const std::string& out) {
        return Words{"flac", "-s", "-f", "-8", "-o", "@" + out, "@" + in};
    };
    auto raw = [](const std::string& in, const std::string& out) {
        return FlacRawDecode("@" + in, "@" + out, {});
    };
    // `second` is added to 10 so that the seconds field has two digits; it has to stay below 50 to
    // remain a valid time.
    auto touch = [](const std::string& file, int second) {
        return Words{"touch", "-d", "2021-03-04 05:06:" + std::to_string(10 + second), "@" + file};
    };

    mkdir("unity");
    mkdir("work");
    struct Unity {
        const char* name;
        const char* rate;
        const char* channels;
        const char* bits;
    } unity[] = {{"m16_44", "44100", "1", "16"},
                 {"s16_44", "44100", "2", "16"},
                 {"s24_44", "44100", "2", "24"},
                 {"m24_96", "96000", "1", "24"},
                 {"s16_96", "96000", "2", "16"}};
    for (const Unity& u : unity) {
        const std::string n = u.name;
        c.push_back(tone("work/" + n + ".wav", u.rate, u.channels, u.bits, "1", "440-1760"));
        c.push_back(flac("work/" + n + ".wav", "unity/" + n + ".flac"));
        // The reference is decoded from the finished FLAC file, at the bit depth in the table.
        // ReferenceSamples needs that same depth: 24 for s24_44.ref, 16 for s16_44.ref.
        c.push_back(raw("unity/" + n + ".flac", "unity/" + n + ".ref"));
    }

    // One continuous sweep, cut into three at frames that are no block size's
    // multiple.
    mkdir("gapless/flac");
    mkdir("gapless/mp3");
    c.push_back({"sox",   "-D",   "-n",      "-r",       "44100",
                 "-c",    "2",    "-b",      "16",       "@work/sweep.wav",
                 "synth", "6",    "sine",    "200-2000", "0",
                 "25",    "sine", "300-700", "0",        "25",
                 "gain",  "-3"});
    // Start and length in samples. 100003 + 97771 = 197774, so each part begins where the one
    // before ends; the last has no length and runs to the end of the 6 s sweep, 264600 - 197774 =
    // 66826 frames. The names sort in the reverse of the playing order, while the file times set
    // below rise with it, so ordering by name and by time give different results.
    const char* cuts[][3] = {
        {"c_first", "0", "100003s"}, {"b_second", "100003s", "97771s"}, {"a_third", "197774s", ""}};
    int second = 0;
    for (const auto& cut : cuts) {
        const std::string n = cut[0];
        Words trim = {"sox", "@work/sweep.wav", "@work/" + n + ".wav", "trim", cut[1]};
        if (cut[2][0] != '\0') trim.push_back(cut[2]);
        c.push_back(trim);
        c.push_back(flac("work/" + n + ".wav", "gapless/flac/" + n + ".flac"));
        c.push_back(raw("gapless/flac/" + n + ".flac", "gapless/flac/" + n + ".ref"));
        c.push_back({"lame", "--quiet", "--noreplaygain", "-b", "256", "@work/" + n + ".wav",
                     "@gapless/mp3/" + n + ".mp3"});
        // The MP3 reference is 32-bit float, to be read with bits = 32. With --gapless the decoder
        // trims the delay and padding the encoder added, so the parts can join without a gap.
        c.push_back({"mpg123", "-q", "--gapless", "-e", "f32", "-s", "-O",
                     "@gapless/mp3/" + n + ".ref", "@gapless/mp3/" + n + ".mp3"});
        c.push_back(touch("gapless/flac/" + n + ".flac", second));
        c.push_back(touch("gapless/mp3/" + n + ".mp3", second));
        ++second;
    }

    // Tracks at 48, 44.1 and 48 kHz, each a tone of its own.
    mkdir("rates");
    c.push_back(tone("work/r48a.wav", "48000", "2", "16", "1", "700"));
    c.push_back(tone("work/r44.wav", "44100", "2", "16", "1", "500"));
    c.push_back(tone("work/r48b.wav", "48000", "2", "16", "1", "300"));
    c.push_back(flac("work/r48a.wav", "rates/1_r48.flac"));
    c.push_back(flac("work/r44.wav", "rates/2_r44.flac"));
    c.push_back(flac("work/r48b.wav", "rates/3_r48.flac"));
    c.push_back(touch("rates/1_r48.flac", 0));
    c.push_back(touch("rates/2_r44.flac", 1));
    c.push_back(touch("rates/3_r48.flac", 2));

    // The README's run: three short tracks, tagged.
    mkdir("list");
    const char* titles[] = {"Alpha", "Beta", "Gamma"};
    for (int i = 0; i < 3; ++i) {
        const std::string n = "list/" + std::to_string(i + 1) + ".flac";
        c.push_back(tone("work/l" + std::to_string(i) + ".wav", "44100", "2", "16", "1",
                         std::to_string(300 + 100 * i)));
        c.push_back(flac("work/l" + std::to_string(i) + ".wav", n));
        c.push_back({"metaflac", "--remove-all-tags", std::string("--set-tag=TITLE=") + titles[i],
                     "--set-tag=ARTIST=Kestrov", "--set-tag=ALBUM=Road", "@" + n});
        // The time is set after the tagging, because metaflac changes the file and would leave a
        // new modification time.
        c.push_back(touch(n, i));
    }

    // A cue image: two tracks of 1.5 s and 1 s.
    mkdir("cue");
    c.push_back(tone("work/image.wav", "44100", "2", "16", "2.5", "600-900"));
    c.push_back(flac("work/image.wav", "cue/image.flac"));
    // Only the sources go; each encode and reference has been written outside this folder by now.
    c.push_back({"rm", "-rf", "@work"});
    return c;
}

// The last field of an index counts 75ths of a second: 00:01:37 is 44100 + 37 * 588 = frame 65856
// of the image's 110250, which leaves 44394 frames for the second track.
constexpr const char kCueSheet[] =
    "PERFORMER \"Kestrov\"\n"
    "TITLE \"Image\"\n"
    "FILE \"image.flac\" WAVE\n"
    "  TRACK 01 AUDIO\n"
    "    TITLE \"First\"\n"
    "    INDEX 01 00:00:00\n"
    "  TRACK 02 AUDIO\n"
    "    TITLE \"Second\"\n"
    "    INDEX 01 00:01:37\n";

}  // namespace

// The folder is worked out once per process, on the first call. A failed build is remembered as an
// empty path and not tried again, but the check below the initialiser runs on each call, so every
// test that asks for the fixtures reports it.
std::string PlaybackFixtures() {
    static const std::string folder = [] {
        const std::vector<Words> recipe = Recipe();
        std::ostringstream text;
        // The description is made from the words before "@" is expanded, so it is the same
        // wherever the folder lies, and it changes whenever a command or the cue sheet does.
        for (const Words& words : recipe) {
            for (const std::string& w : words) text << w << ' ';
            text << '\n';
        }
        text << kCueSheet;
        return kt::SharedFixtures("playback", text.str(), {}, [&](const std::string& out) {
            for (const Words& words : recipe) {
                if (!kt::Run(In(out, words))) {
                    ADD_FAILURE() << "fixture command failed: " << words[0] << " " << words.back();
                    return false;
                }
            }
            // The sheet is written last, once the commands have made the cue folder and its image.
            return kt::WriteFile(out + "/cue/image.cue", std::string(kCueSheet));
        });
    }();
    EXPECT_FALSE(folder.empty()) << "the playback fixtures could not be made";
    return folder;
}

// `bits` must be the width the file was written with, since a headerless file cannot tell; 32
// stands for floats, not integers.
std::vector<float> ReferenceSamples(const std::string& path, int bits) {
    return SamplesOf(kt::ReadFile(path), bits);
}

bool DecodeFlacRaw(const std::string& flac, const std::string& raw,
                   const std::vector<std::string>& options) {
    return kt::Run(FlacRawDecode(flac, raw, options));
}

// For 16-bit FLAC files only: the width is fixed below, and 24-bit output would be split at the
// wrong bytes. A failed decode records a test failure and returns no samples.
std::vector<float> FlacSamples(const std::string& flac, const std::vector<std::string>& options) {
    kt::Bytes raw;
    if (!kt::RunCapture(FlacRawDecode(flac, "-", options), raw)) {
        ADD_FAILURE() << "flac could not decode " << flac;
        return {};
    }
    return SamplesOf(raw, 16);
}

// Walks the RIFF chunks up to the sample data and accepts 32-bit float samples only. The format
// chunk has to come before the data chunk, as it supplies the channel count and sample type.
SWaveSamples PlayerWave(const std::string& path) {
    SWaveSamples wave;
    const kt::Bytes b = kt::ReadFile(path);
    // Reads a little-endian number without checking the end of the buffer; each caller first makes
    // sure the bytes are there.
    auto le = [&b](size_t at, int bytes) {
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i) v |= uint32_t{b[at + i]} << (8 * i);
        return v;
    };
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 ||
        std::memcmp(b.data() + 8, "WAVE", 4) != 0)
        return wave;
    bool floats = false;
    for (size_t at = 12; at + 8 <= b.size();) {
        const uint32_t size = le(at + 4, 4);
        const size_t body = at + 8;
        if (std::memcmp(&b[at], "fmt ", 4) == 0 && size >= 16 && body + 16 <= b.size()) {
            const uint32_t tag = le(body, 2);
            floats = (tag == 3 || tag == 0xFFFE) && le(body + 14, 2) == 32;
            wave.channels = le(body + 2, 2);
            wave.rate = le(body + 4, 4);
        } else if (std::memcmp(&b[at], "data", 4) == 0) {
            if (!floats || wave.channels == 0) return {};
            // A file cut short (the program stopped mid-write) keeps what it has.
            const size_t bytes = std::min<size_t>(size, b.size() - body) / 4 * 4;
            wave.samples.resize(bytes / 4);
            std::memcpy(wave.samples.data(), b.data() + body, bytes);
            return wave;
        }
        // Chunks are padded to an even length: one of size 5 takes 8 + 5 + 1 = 14 bytes. A size
        // past the end of the file ends the loop.
        at = body + size + (size & 1);
    }
    return {};
}

// The fixture tones start at their crest, so the first sample that is not exactly zero marks the
// start of the track. In stereo, sample 7 lies in frame 7 / 2 = 3. A silent wave gives its frame
// count, one past the last frame.
size_t FirstSoundingFrame(const SWaveSamples& wave) {
    if (wave.channels == 0) return 0;
    for (size_t i = 0; i < wave.samples.size(); ++i)
        if (wave.samples[i] != 0.0f) return i / wave.channels;
    return wave.samples.size() / wave.channels;
}

// Compares the whole reference with the wave from frame `from` on. A difference equal to the
// tolerance still passes. An empty reference has no frames to differ, so it matches unless
// `rest_silent` finds sound.
std::string CompareFrames(const SWaveSamples& wave, size_t from,
                          const std::vector<float>& reference, uint32_t ref_channels,
                          float tolerance, bool rest_silent) {
    if (wave.channels == 0 || ref_channels == 0) return "no samples";
    const size_t frames = reference.size() / ref_channels;
    const size_t have = wave.samples.size() / wave.channels;
    if (from + frames > have) {
        std::ostringstream out;
        // If `from` lies beyond the end, 0 is printed, as the unsigned subtraction would wrap to a
        // huge number.
        out << "the WAV holds " << (have > from ? have - from : 0) << " frames from frame " << from
            << ", the reference " << frames;
        return out.str();
    }
    for (size_t f = 0; f < frames; ++f) {
        for (uint32_t ch = 0; ch < wave.channels; ++ch) {
            // A mono reference is expected on every channel of the wave. Otherwise channels are
            // paired by index, so the reference needs at least as many as the wave.
            const float want = reference[f * ref_channels + (ref_channels == 1 ? 0 : ch)];
            const float got = wave.samples[(from + f) * wave.channels + ch];
            if (std::fabs(got - want) > tolerance) {
                std::ostringstream out;
                out.precision(9);
                out << "frame " << f << " of " << frames << " channel " << ch << ": " << got
                    << ", the reference " << want;
                return out.str();
            }
        }
    }
    if (rest_silent) {
        for (size_t i = (from + frames) * wave.channels; i < wave.samples.size(); ++i) {
            if (wave.samples[i] != 0.0f) {
                std::ostringstream out;
                // Counted from the end of the reference: 0 means the sound follows it directly.
                out << "sound after the reference's end, " << i / wave.channels - from - frames
                    << " frames later";
                return out.str();
            }
        }
    }
    return {};
}

}  // namespace ovix::mp::host::testing
