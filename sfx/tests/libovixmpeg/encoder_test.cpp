// MP3 encoding through the module's table, written the way the stream
// format writes a file (ID3v2 tag, frames, ID3v1 tag, LAME header frame put
// over its placeholder), then checked with the mpg123 player, ffprobe and
// ffmpeg.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "mpeg_test_support.h"

namespace {

using mpeg_test::Module;

using Tags = std::vector<std::pair<std::string, std::string>>;

// The struct starts zeroed, so fields not named here are 0. The variable-rate fields are filled in
// although rate_control is 0, which lets a test switch to rate_control 1 without setting them.
// Mode 3 goes with one channel only; with two channels it is refused.
xMpegEncConfig BaseConfig(int rate, int channels) {
    xMpegEncConfig c{};
    c.channels = channels;
    c.in_rate = rate;
    c.mode = channels == 1 ? 3 : 1;
    c.quality = 5;
    c.scale = c.scale_left = c.scale_right = 1.0f;
    c.rate_control = 0;
    c.bitrate = 128;
    c.vbr_mode = 4;
    c.vbr_quality = 2.0f;
    c.write_vbr_header = 1;
    return c;
}

// Sweeps from sox, as 16-bit samples.
std::vector<int16_t> SoxPcm(const mpeg_test::TempDir& dir, int rate, int channels, int samples) {
    // The name is fixed, so each call overwrites the previous input. The average bitrate test
    // reads this same file again as input for the lame tool.
    const std::string path = dir.File("input.raw");
    // clang-format off
    std::vector<std::string> args = {"/usr/bin/sox", "-R", "-r", std::to_string(rate),
        "-c", std::to_string(channels), "-n", "-b", "16", "-e", "signed-integer", "-t", "raw",
        path, "synth", std::to_string(samples) + "s", "sine",
        "100-" + std::to_string(rate * 3 / 10)};
    // clang-format on
    if (channels == 2) {
        // sox gives each sine to the next channel. The second one sweeps downwards while the first
        // sweeps up to 3/10 of the rate (14400 Hz at 48000), so swapped or merged channels would
        // show up as noise in Snr.
        args.push_back("sine");
        args.push_back("3000-200");
    }
    args.push_back("gain");
    args.push_back("-4");
    std::vector<uint8_t> bytes;
    if (!mpeg_test::Run(args) || !mpeg_test::ReadFile(path, bytes)) return {};
    return mpeg_test::BytesToShorts(bytes);
}

// Writes an MP3 file through the table. Empty on any failure.
std::vector<uint8_t> Encode(const Module& m, const xMpegEncConfig& config,
                            const std::vector<int16_t>& pcm, const Tags& tags, bool write_tags,
                            xMpegEncFrameInfo* info_out = nullptr) {
    std::vector<uint8_t> file;
    xMpegEnc* enc = m->xMpegEncCreate(nullptr);
    if (enc == nullptr) return {};
    xMpegEncFrameInfo info{};
    // From here on ok gates every step, and a failure falls through to the destroy call instead of
    // returning early. The gate also matters for the loop below: with info still zeroed, block
    // would be 0 and the loop would not advance.
    bool ok = m->xMpegEncConfigure(enc, &config, &info) == 1;
    for (const auto& [key, value] : tags)
        ok = ok && m->xMpegEncAddTag(enc, key.c_str(), value.data(), value.size()) == 1;
    if (ok && write_tags) {
        // The first call only asks for the size, the second fills a buffer of exactly that size. A
        // result of 0 or less means there is no tag to write and is not treated as a failure.
        const int size = m->xMpegEncGetTag(enc, 1, nullptr, 0);
        if (size > 0) {
            std::vector<uint8_t> tag(size);
            ok = m->xMpegEncGetTag(enc, 1, tag.data(), tag.size()) == size;
            file.insert(file.end(), tag.begin(), tag.end());
        }
    }
    // Audio starts behind the ID3v2 tag, if there is one. The offset is kept because the header
    // frame is copied to this place at the very end.
    const size_t first_frame = file.size();
    std::vector<uint8_t> out(info.output_bytes);
    // Counted in interleaved values, not in samples per channel: 1152 samples of stereo make a
    // step of 2304.
    const size_t block = static_cast<size_t>(info.samples_per_frame) * config.channels;
    for (size_t at = 0; ok && at < pcm.size(); at += block) {
        // The process call takes samples per channel, and the last block may be short. For 29234
        // stereo samples there are 58468 values: 25 full blocks use 57600, and the remaining 868
        // give a count of 434.
        const size_t count = std::min(block, pcm.size() - at) / config.channels;
        const int n = m->xMpegEncProcess(enc, pcm.data() + at, count, out.data(), out.size());
        // 0 is a good result: the encoder may take samples in without giving out any bytes yet.
        ok = n >= 0;
        if (ok) file.insert(file.end(), out.begin(), out.begin() + n);
    }
    if (ok) {
        // Fetches what the encoder still holds after the last samples. It has to come before the
        // ID3v1 tag, which must be the last 128 bytes of the file.
        const int n = m->xMpegEncFlush(enc, 1, out.data(), out.size());
        ok = n >= 0;
        if (ok) file.insert(file.end(), out.begin(), out.begin() + n);
    }
    if (ok && write_tags) {
        uint8_t v1[128];
        // Any result other than 128 leaves the tag out without failing the encode.
        if (m->xMpegEncGetTag(enc, 0, v1, sizeof(v1)) == 128) file.insert(file.end(), v1, v1 + 128);
    }
    if (ok) {
        // Asked for only after the flush, since the header frame describes the whole stream. It
        // replaces bytes already in the file, so the file size stays the same.
        const int size = m->xMpegEncGetTag(enc, 2, nullptr, 0);
        if (size > 0) {
            std::vector<uint8_t> frame(size);
            // The second condition keeps the copy within the file when less audio was written than
            // the header frame needs.
            ok = m->xMpegEncGetTag(enc, 2, frame.data(), frame.size()) == size &&
                 first_frame + size <= file.size();
            if (ok) std::memcpy(file.data() + first_frame, frame.data(), size);
        }
    }
    EXPECT_EQ(m->xMpegEncDestroy(enc), 1);
    if (info_out != nullptr) *info_out = info;
    return ok ? file : std::vector<uint8_t>{};
}

// Prints plain key=value lines, which callers search by key. The exit status is not looked at; if
// the tool gives no output, the callers' searches fail.
std::string Ffprobe(const std::string& path, const std::string& entries) {
    std::string out;
    mpeg_test::Run({"/usr/bin/ffprobe", "-v", "error", "-show_entries", entries, "-of",
                    "default=noprint_wrappers=1", path},
                   &out);
    return out;
}

// Signal to noise ratio in dB of decoded floats against 16-bit input.
double Snr(const std::vector<int16_t>& input, const std::vector<float>& decoded) {
    double signal = 0, noise = 0;
    // Stops at the shorter of the two, so a wrong length does not show here and callers compare
    // sizes separately. Samples are compared place by place, so a shift in time counts as noise.
    for (size_t i = 0; i < input.size() && i < decoded.size(); ++i) {
        // Brings 16-bit values to the range of the decoded floats, -1 up to just below 1.
        const double x = input[i] / 32768.0;
        signal += x * x;
        noise += (x - decoded[i]) * (x - decoded[i]);
    }
    // The floor on noise avoids a division by zero when both signals are identical.
    return 10 * std::log10(signal / std::max(noise, 1e-20));
}

// GoogleTest builds a new fixture for each test, so each one has its own module use and its own
// scratch folder.
class MpegEncoder : public ::testing::Test {
protected:
    Module m_;
    mpeg_test::TempDir dir_;
};

// Whatever the rate control, N samples written come back as exactly N from
// ffmpeg (which trims by the LAME header frame), the file plays in the mpg123
// player, and the module's own decoder reports matching delays.
TEST_F(MpegEncoder, WrittenFilesPlayGaplessInReferenceDecoders) {
    const struct {
        const char* name;
        int rate;
        int channels;
        // Samples per channel. None of the counts is a multiple of the frame length, so each case
        // ends in a partly filled frame that the decoders have to trim.
        int samples;
        int rate_control;
        int bitrate;
        uint32_t samples_per_frame;
        // Follows the worst-case size documented for LAME, 1.25 * samples + 7200: 1152 gives 8640
        // and 576 gives 7920.
        uint32_t output_bytes;
        const char* header;  // as the player prints it
    } kCases[] = {
        {"vbr_stereo_48k", 48000, 2, 29234, 1, 0, 1152, 8640, "MPEG 1.0 L III vbr 48000 j-s"},
        {"cbr_mono_44k", 44100, 1, 24111, 0, 128, 1152, 8640, "MPEG 1.0 L III cbr128 44100 mono"},
        {"cbr_stereo_22k", 22050, 2, 12222, 0, 64, 576, 7920, "MPEG 2.0 L III cbr64 22050 j-s"},
        {"abr_stereo_32k", 32000, 2, 17100, 2, 96, 1152, 8640, "MPEG 1.0 L III abr96 32000 j-s"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::vector<int16_t> pcm = SoxPcm(dir_, c.rate, c.channels, c.samples);
        // Also catches a failed sox run, which gives an empty vector.
        ASSERT_EQ(pcm.size(), static_cast<size_t>(c.samples) * c.channels);
        xMpegEncConfig config = BaseConfig(c.rate, c.channels);
        config.rate_control = c.rate_control;
        config.bitrate = c.bitrate;
        xMpegEncFrameInfo info{};
        const std::vector<uint8_t> file = Encode(m_, config, pcm, {}, false, &info);
        ASSERT_FALSE(file.empty());
        EXPECT_EQ(info.channels, static_cast<uint32_t>(c.channels));
        EXPECT_EQ(info.samples_per_frame, c.samples_per_frame);
        EXPECT_EQ(info.output_bytes, c.output_bytes);
        const std::string path = dir_.File(std::string(c.name) + ".mp3");
        ASSERT_TRUE(mpeg_test::WriteFile(path, file));

        std::string err;
        // With -t the player decodes without playing and reports on stderr, hence the capture. Its
        // messages are searched as well, because a complaint about the stream need not change the
        // exit status.
        EXPECT_TRUE(mpeg_test::Run({"/usr/bin/mpg123", "-t", path}, nullptr, &err));
        EXPECT_NE(err.find(c.header), std::string::npos) << err;
        EXPECT_NE(err.find("finished"), std::string::npos) << err;
        for (const char* bad : {"error", "Note:", "warning", "Illegal"})
            EXPECT_EQ(err.find(bad), std::string::npos) << err;
        EXPECT_NE(Ffprobe(path, "stream=codec_name").find("codec_name=mp3"), std::string::npos);

        std::vector<float> decoded;
        ASSERT_TRUE(mpeg_test::FfmpegF32(path, decoded));
        // Both sides count interleaved values. An exact match means that encoder delay and end
        // padding were both cut off.
        EXPECT_EQ(decoded.size(), pcm.size());
        // 12 dB allows noise of about 1/16 of the signal power: loose enough for lossy coding, but
        // not for misplaced samples.
        EXPECT_GT(Snr(pcm, decoded), 12.0);

        // Declared before the decoder so that it is destroyed after it; the decoder's callbacks
        // use the source's address.
        mpeg_test::MemorySource source;
        source.data = file;
        mpeg_test::Decoder dec(m_);
        ASSERT_TRUE(dec.Open(source));
        const xMpegDecStreamInfo stream = dec.Info();
        // frame_samples counts per channel and includes delay and padding, so taking both away
        // must leave the input length.
        EXPECT_EQ(stream.frame_samples - stream.encoder_delay - stream.encoder_padding, c.samples);
    }
}

// An ID3v2 tag in front, the LAME header frame at the first audio frame and
// an ID3v1 tag at the end, all read back by the references.
TEST_F(MpegEncoder, TagsAndHeaderFrame) {
    const int samples = 24000 + 1234;
    const std::vector<int16_t> pcm = SoxPcm(dir_, 48000, 2, samples);
    xMpegEncConfig config = BaseConfig(48000, 2);
    config.rate_control = 1;
    config.write_id3v2 = 1;
    // FIELDVALUE carries a frame id and its text in one value; TPE2 is the frame ffprobe shows as
    // album_artist.
    const Tags tags = {{"TITLE", "Sweep Title"}, {"ARTIST", "Some Artist"},
                       {"ALBUM", "An Album"},    {"YEAR", "2021"},
                       {"COMMENT", "a comment"}, {"TRACK", "7"},
                       {"GENRE", "Jazz"},        {"FIELDVALUE", "TPE2=Band Name"}};
    const std::vector<uint8_t> file = Encode(m_, config, pcm, tags, true);
    // An encode that failed gives an empty file. The check also keeps the subtraction of 128 below
    // within the data.
    ASSERT_GT(file.size(), 1000u);
    const std::string path = dir_.File("tagged.mp3");
    ASSERT_TRUE(mpeg_test::WriteFile(path, file));

    EXPECT_EQ(std::memcmp(file.data(), "ID3", 3), 0);
    EXPECT_EQ(std::memcmp(file.data() + file.size() - 128, "TAG", 3), 0);
    const std::string probe = Ffprobe(path, "format_tags");
    for (const char* expect :
         {"TAG:title=Sweep Title", "TAG:artist=Some Artist", "TAG:album=An Album", "TAG:date=2021",
          "TAG:comment=a comment", "TAG:track=7", "TAG:genre=Jazz", "TAG:album_artist=Band Name"})
        EXPECT_NE(probe.find(expect), std::string::npos) << expect << "\n" << probe;

    std::string err;
    // mpg123 prints tags in the locale's character set, and none in the C
    // locale's: the reference reads in UTF-8 whatever the caller's locale.
    EXPECT_TRUE(mpeg_test::Run({"/usr/bin/env", "LC_ALL=C.UTF-8", "/usr/bin/mpg123", "-t", path},
                               nullptr, &err));
    EXPECT_NE(err.find("Sweep Title"), std::string::npos) << err;
    EXPECT_EQ(err.find("Note:"), std::string::npos) << err;
    std::vector<float> decoded;
    ASSERT_TRUE(mpeg_test::FfmpegF32(path, decoded));
    // The exact length shows that the header frame still works with a tag in front of it. Copied
    // to offset 0 it would have destroyed the "ID3" checked above.
    EXPECT_EQ(decoded.size(), pcm.size());

    // The module's decoder sees the header frame behind the tag.
    mpeg_test::MemorySource source;
    source.data = file;
    mpeg_test::Decoder dec(m_);
    ASSERT_TRUE(dec.Open(source));
    EXPECT_GT(dec.Info().encoder_delay, 0u);
    EXPECT_GT(dec.Info().frame_samples, 0);
}

// Average bitrate targets are clamped to 8 and 320: the files come out like
// those of the lame encoder asked for 8 and 320 kbit/s.
TEST_F(MpegEncoder, AverageBitrateTargetIsClampedToThePresets) {
    const std::vector<int16_t> pcm = SoxPcm(dir_, 44100, 2, 44100);
    ASSERT_FALSE(pcm.empty());
    const std::string raw = dir_.File("input.raw");
    // Reads the number behind the key, so "sample_rate=44100" gives 44100. A key that is absent
    // gives -1.
    const auto probe = [](const std::string& path, const char* key) {
        const std::string text = Ffprobe(path, "format=bit_rate:stream=sample_rate");
        const size_t at = text.find(key);
        return at == std::string::npos ? -1L : std::stol(text.substr(at + std::strlen(key)));
    };
    const struct {
        int target;
        const char* lame_target;
    } kCases[] = {{4, "8"}, {400, "320"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.target);
        const std::string reference = dir_.File("reference.mp3");
        ASSERT_TRUE(mpeg_test::Run({"/usr/bin/lame", "--quiet", "-r", "-s", "44.1", "--bitwidth",
                                    "16", "--signed", "--little-endian", "--abr", c.lame_target,
                                    raw, reference}));
        xMpegEncConfig config = BaseConfig(44100, 2);
        config.rate_control = 2;
        config.bitrate = c.target;
        const std::vector<uint8_t> file = Encode(m_, config, pcm, {}, false);
        ASSERT_FALSE(file.empty());
        const std::string path = dir_.File("abr.mp3");
        ASSERT_TRUE(mpeg_test::WriteFile(path, file));
        // BaseConfig names only the input rate. The encoder picks the output rate to suit the
        // bitrate, so equal rates show that both worked from the same target.
        EXPECT_EQ(probe(path, "sample_rate="), probe(reference, "sample_rate="));
        const double ratio = static_cast<double>(probe(path, "bit_rate=")) /
                             static_cast<double>(probe(reference, "bit_rate="));
        // Against a reference of 320 kbit/s this accepts 272 to 368. A target of 4 that was really
        // used would come out near half of the reference for 8.
        EXPECT_NEAR(ratio, 1.0, 0.15);
    }
}

// Each case changes a configuration that is otherwise accepted, so the refusal comes from that
// change. Every case has a fresh handle, and a handle must still be destroyable after a refusal.
TEST_F(MpegEncoder, ConfigurationRefusals) {
    struct Case {
        const char* name;
        void (*change)(xMpegEncConfig&);
    };
    const Case kCases[] = {
        {"mono mode with two channels", [](xMpegEncConfig& c) { c.mode = 3; }},
        {"input rate 0", [](xMpegEncConfig& c) { c.in_rate = 0; }},
        {"three channels", [](xMpegEncConfig& c) { c.channels = 3; }},
        {"unknown channel mode", [](xMpegEncConfig& c) { c.mode = 9; }},
        {"hard minimum 2",
         [](xMpegEncConfig& c) {
             // Variable rate is switched on together with the value under test, so the bad value
             // belongs to the mode in use.
             c.rate_control = 1;
             c.vbr_hard_min = 2;
         }},
        {"unknown variable-rate mode",
         [](xMpegEncConfig& c) {
             c.rate_control = 1;
             c.vbr_mode = 42;
         }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        xMpegEncConfig config = BaseConfig(44100, 2);
        c.change(config);
        xMpegEnc* enc = m_->xMpegEncCreate(nullptr);
        ASSERT_NE(enc, nullptr);
        xMpegEncFrameInfo info{};
        EXPECT_EQ(m_->xMpegEncConfigure(enc, &config, &info), 0);
        EXPECT_EQ(m_->xMpegEncDestroy(enc), 1);
    }
    xMpegEnc* enc = m_->xMpegEncCreate(nullptr);
    xMpegEncConfig config = BaseConfig(44100, 2);
    xMpegEncFrameInfo info{};
    // A null in any of the three pointers gives 0, the same answer as a bad configuration.
    EXPECT_EQ(m_->xMpegEncConfigure(enc, nullptr, &info), 0);
    EXPECT_EQ(m_->xMpegEncConfigure(enc, &config, nullptr), 0);
    EXPECT_EQ(m_->xMpegEncConfigure(nullptr, &config, &info), 0);
    EXPECT_EQ(m_->xMpegEncDestroy(enc), 1);
}

TEST_F(MpegEncoder, ArgumentChecksAndTagRules) {
    xMpegEnc* enc = m_->xMpegEncCreate(nullptr);
    ASSERT_NE(enc, nullptr);
    // One silent stereo frame; the output buffer has the size the module reports for 1152 samples
    // per frame.
    int16_t pcm[1152 * 2] = {};
    uint8_t out[8640];
    // Not configured yet: the encoder's own refusal comes through.
    EXPECT_LT(m_->xMpegEncProcess(enc, pcm, 1152, out, sizeof(out)), 0);

    const xMpegEncConfig config = BaseConfig(44100, 2);
    xMpegEncFrameInfo info{};
    ASSERT_EQ(m_->xMpegEncConfigure(enc, &config, &info), 1);
    EXPECT_EQ(m_->xMpegEncProcess(nullptr, pcm, 1152, out, sizeof(out)), -1);
    EXPECT_EQ(m_->xMpegEncProcess(enc, nullptr, 1152, out, sizeof(out)), -1);
    // An empty block is an error, not a no-op. The loop in Encode ends before it could pass a
    // count of 0.
    EXPECT_EQ(m_->xMpegEncProcess(enc, pcm, 0, out, sizeof(out)), -1);
    EXPECT_EQ(m_->xMpegEncProcess(enc, pcm, 1152, nullptr, sizeof(out)), -1);
    // Size 0 would mean "unlimited" to the encoder library.
    EXPECT_EQ(m_->xMpegEncProcess(enc, pcm, 1152, out, 0), -1);
    EXPECT_EQ(m_->xMpegEncFlush(enc, 1, out, 0), -1);
    EXPECT_EQ(m_->xMpegEncFlush(enc, 1, nullptr, sizeof(out)), -1);
    EXPECT_EQ(m_->xMpegEncFlush(nullptr, 1, out, sizeof(out)), -1);
    // The refused calls above must leave the handle usable.
    EXPECT_GE(m_->xMpegEncProcess(enc, pcm, 1152, out, sizeof(out)), 0);

    // Unknown keys are ignored; no tag text means no tag.
    EXPECT_EQ(m_->xMpegEncAddTag(enc, "BOGUS", "x", 1), 1);
    EXPECT_EQ(m_->xMpegEncAddTag(enc, "title", "x", 1), 1);  // keys compare exactly
    uint8_t v1[128];
    // Has to run before TITLE is set below, because from then on the handle has a tag to give.
    EXPECT_EQ(m_->xMpegEncGetTag(enc, 0, v1, sizeof(v1)), 0);
    EXPECT_EQ(m_->xMpegEncAddTag(enc, nullptr, "x", 1), 0);
    EXPECT_EQ(m_->xMpegEncAddTag(enc, "TITLE", nullptr, 1), 0);
    EXPECT_EQ(m_->xMpegEncAddTag(nullptr, "TITLE", "x", 1), 0);
    // Values are taken by length, not up to a terminator.
    EXPECT_EQ(m_->xMpegEncAddTag(enc, "TITLE", "Abcdef", 3), 1);
    ASSERT_EQ(m_->xMpegEncGetTag(enc, 0, v1, sizeof(v1)), 128);
    // Seven bytes cover "TAG", "Abc" and the literal's own terminator. The zero in the last place
    // shows that the "d" behind the given length was not taken.
    EXPECT_EQ(std::memcmp(v1, "TAGAbc", 7), 0);  // title padded with zeros
    // Values the tag writer refuses are reported as refused.
    EXPECT_EQ(m_->xMpegEncAddTag(enc, "ALBUMART", "not an image", 12), 0);
    // There is no "=" to split a frame id from its text, unlike "TPE2=Band Name".
    EXPECT_EQ(m_->xMpegEncAddTag(enc, "FIELDVALUE", "no frame id", 11), 0);
    EXPECT_EQ(m_->xMpegEncAddTag(enc, "GENRE", "999", 3), 0);
    // The PNG signature and four zero bytes. These 12 bytes are no complete image, yet they are
    // accepted, so the leading bytes are enough.
    const uint8_t png[] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 0};
    EXPECT_EQ(m_->xMpegEncAddTag(enc, "ALBUMART", reinterpret_cast<const char*>(png), sizeof(png)),
              1);

    // A null buffer asks for the size; other kinds are refused.
    EXPECT_EQ(m_->xMpegEncGetTag(enc, 0, nullptr, 0), 128);
    // A buffer that is too small gets the needed size as its answer, so callers must compare the
    // result with their buffer size before using the bytes.
    EXPECT_EQ(m_->xMpegEncGetTag(enc, 0, v1, 10), 128);
    EXPECT_EQ(m_->xMpegEncGetTag(enc, 3, v1, sizeof(v1)), -1);
    EXPECT_EQ(m_->xMpegEncGetTag(nullptr, 0, v1, sizeof(v1)), -1);
    EXPECT_EQ(m_->xMpegEncDestroy(enc), 1);
}

}  // namespace
