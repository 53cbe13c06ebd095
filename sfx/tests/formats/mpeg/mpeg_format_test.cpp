// The MPEG stream format against lame, mpg123 and ffprobe: files lame made
// play exactly the samples that went in, files the format writes pass
// mpg123's test mode and ffprobe with their LAME header frame and tags, and
// damaged files end in errors only.
#include "formats/mpeg/mpeg_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "../base/format_test_support.h"
#include "../flac/stream_test_util.h"
#include "sfx/tag_item.h"
#include "sfx/tag_reader.h"

namespace format_test {
namespace {

using plugin::CStreamFormat_MPEG;
using plugin::CStreamFormatFactory_MPEG;

// Interleaved 16-bit stereo: two sines, loud from the first sample to the
// last so that near-silence stripping cannot hide a misaligned cut.
std::vector<int16_t> Sines(uint32_t frames, uint32_t channels, uint32_t rate) {
    // Widening to size_t before the multiplication keeps the product from wrapping at 32 bits, and
    // the index below is computed the same way.
    std::vector<int16_t> pcm(size_t{frames} * channels);
    // Channel c gets 440 + 220c Hz, so left and right of a stereo clip differ (440 and 660 Hz) and
    // swapped channels show up. A peak of 12000 stays well inside the 16-bit range.
    for (uint32_t i = 0; i < frames; ++i)
        for (uint32_t c = 0; c < channels; ++c)
            pcm[size_t{i} * channels + c] = static_cast<int16_t>(
                std::lround(12000.0 * std::sin(2 * M_PI * (440.0 + 220.0 * c) * i / rate)));
    return pcm;
}

// Formats and files that a test does not release itself go into the lists of the base fixture. The
// temporary directory is a member, so it outlives TearDown and is still there while they are
// released.
class MpegTest : public StreamFormatTest {
protected:
    TempDir dir;
    CStreamFormatFactory_MPEG* factory = nullptr;

    void SetUp() override {
        factory = new CStreamFormatFactory_MPEG(&registry, &ReadTags);
        // A fatal failure here makes gtest skip the test body but still run TearDown, which is why
        // factory is assigned before the check.
        ASSERT_TRUE(factory->InitModule());
    }
    void TearDown() override {
        // The formats came from the factory, so they go first and the factory last.
        ReleaseKept();
        factory->Release();
    }

    std::string Path(const std::string& name) { return dir.File(name); }

    // The format is entered in formats_, so the caller must not release it as well.
    IStreamFormat* NewFormat() {
        IStreamFormat* f = factory->CreateFormat();
        formats_.push_back(f);
        return f;
    }

    // Answers the error code of the open, 0 on success. The request carries no file because
    // OpenKept gets it separately. *out is set even when the open is refused, so a test can reuse
    // one pointer for several attempts.
    uint32_t Open(ovix::IFile* file, IStreamFormat** out, uint32_t flags = 0) {
        *out = factory->CreateFormat();
        return OpenKept(*out, file, MakeRequest(nullptr, 0, flags));
    }

    // The options go between lame's own switch and the two file names. EXPECT is used because
    // gtest's ASSERT macros need a void function; after a failure the path is still returned, and
    // the caller's next step has to notice.
    std::string MakeMp3(const std::string& name, const std::vector<int16_t>& pcm, uint32_t channels,
                        uint32_t rate, const std::vector<std::string>& opts) {
        const std::string wav = Path(name + ".wav"), mp3 = Path(name + ".mp3");
        EXPECT_TRUE(WriteWave16(wav, pcm, channels, rate));
        std::vector<std::string> args = {"lame", "--quiet"};
        args.insert(args.end(), opts.begin(), opts.end());
        args.insert(args.end(), {wav, mp3});
        EXPECT_TRUE(RunTool(args));
        return mp3;
    }
};

// ---- reading ----------------------------------------------------------------------------------

TEST_F(MpegTest, LameFilesPlayExactlyTheirSamples) {
    struct Case {
        uint32_t frames, channels, rate;
        std::vector<std::string> opts;
    };
    // No length is a whole number of MPEG frames, so the padding at the end must be trimmed by
    // count. 44223 samples are 38 frames of 1152 plus 447; at 22,050 Hz a frame holds 576, and
    // 22627 is 39 of them plus 163.
    const Case cases[] = {
        {44100 + 123, 2, 44100, {"-b", "128"}},
        {48000 * 2 + 1, 2, 48000, {"-V", "2"}},
        {22050 + 577, 1, 22050, {"-b", "64"}},
    };
    // Numbers the file names, so that no case overwrites another's files.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << " frames at " << c.rate);
        const std::vector<int16_t> pcm = Sines(c.frames, c.channels, c.rate);
        const std::string mp3 =
            MakeMp3("in" + std::to_string(n++), pcm, c.channels, c.rate, c.opts);
        // mpg123's own gapless decoding is the reference for the samples.
        const std::string ref = mp3 + ".ref.wav";
        ASSERT_TRUE(RunTool({"mpg123", "-q", "-w", ref, mp3}));
        const WaveSamples want = ReadWave(ref);
        ASSERT_TRUE(want.ok);
        ASSERT_EQ(want.samples.size(), pcm.size());  // the reference is gapless too

        IStreamFormat* f = nullptr;
        ASSERT_EQ(Open(OpenPath(mp3), &f), 0u);
        const SStreamFormatInfo info = Info(f);
        EXPECT_EQ(info.decoded.sampleKind, kSampleKindFloat);
        EXPECT_EQ(info.decoded.bitsPerSample, 32);
        EXPECT_EQ(info.decoded.channels, c.channels);
        EXPECT_EQ(info.decoded.totalFrames, c.frames);
        EXPECT_EQ(info.unitValue, kUnitValueCompressed);
        // With 8-byte stereo float blocks this asks for 52 bytes, six blocks and a half, so the
        // reader also meets a capacity that is not a multiple of the block. Mono blocks of 4 bytes
        // give 32, exactly eight.
        const ReadResult all = ReadAll(f, 5 * info.decoded.blockAlign + 12);
        ASSERT_TRUE(all.ok);
        const std::vector<float> got = SamplesAs<float>(all.bytes);
        ASSERT_EQ(got.size(), pcm.size());
        double worst = 0;
        for (size_t i = 0; i < got.size(); ++i)
            worst = std::max(worst, std::fabs(got[i] * 32768.0 - want.samples[i]));
        // The difference is in 16-bit steps, which leaves room for the reference's rounding to
        // integers and small decoder differences. A cut that is off by one sample cannot pass: at
        // 44,100 Hz the 440 Hz sine changes by up to about 750 steps from one sample to the next.
        EXPECT_LE(worst, 1.5);
        SStreamFormatStatus st = {};
        f->GetStatus(&st);
        // The position counts only the frames handed out, without the encoder's delay and padding.
        EXPECT_EQ(st.currentFrame, c.frames);

        // Seeking back drops the look-ahead and restarts the trimming.
        ASSERT_EQ(f->SetPosition(0), 1u);
        const ReadResult again = ReadAll(f, 3 * info.decoded.blockAlign);
        ASSERT_TRUE(again.ok);
        // The second pass uses another request size, so the total must depend neither on the seek
        // nor on how the reads are cut.
        EXPECT_EQ(again.bytes.size(), all.bytes.size());
    }
}

TEST_F(MpegTest, OpenAndReadRefusals) {
    // An MP4 container.
    std::vector<uint8_t> mp4 = {0, 0, 0, 0x20, 'f', 't', 'y', 'p', 'M', '4', 'A', ' '};
    // Zeros fill the rest, so only the leading ftyp box identifies the content.
    mp4.resize(4096);
    IStreamFormat* f = nullptr;
    EXPECT_EQ(Open(OpenMemory(mp4), &f), 34u);
    // Not MPEG at all.
    std::vector<uint8_t> noise(20000);
    std::mt19937 rng(3);
    // Clearing the top bit keeps 0xFF out of the data. An MPEG frame sync starts with eight set
    // bits, so the noise cannot contain one by chance.
    for (auto& b : noise) b = static_cast<uint8_t>(rng() & 0x7F);
    EXPECT_NE(Open(OpenMemory(noise), &f), 0u);

    // A request smaller than one block with nothing waiting fails.
    const std::string mp3 = MakeMp3("small", Sines(20000, 2, 44100), 2, 44100, {"-b", "128"});
    ASSERT_EQ(Open(OpenPath(mp3), &f), 0u);
    // One byte short of a block, so nothing can be delivered.
    std::vector<uint8_t> buf(Info(f).decoded.blockAlign - 1);
    SStreamReadRequest req = {buf.data(), static_cast<uint32_t>(buf.size()), nullptr, 0, 0};
    EXPECT_EQ(f->Read(&req), 0u);
    // Open twice.
    const SStreamFormatRequest r = MakeRequest(f->GetFile(), 0, 0);
    // The format is still open from above, and a second Open must be refused even with its own
    // file.
    EXPECT_EQ(f->Open(&r, sizeof(r)), 10u);
}

TEST_F(MpegTest, DamagedFilesEndInErrorsOnly) {
    const std::string mp3 = MakeMp3("fz", Sines(30000, 2, 44100), 2, 44100, {"-V", "4"});
    // The fixed seed makes a failing round repeatable.
    std::mt19937 rng(99);
    const SDamagedReads run = {.rounds = 60,
                               .headerBytes = 2000,
                               .maxFlips = 50,
                               .firstBlocks = 4,
                               .seekTo = 5000,
                               .laterBlocks = 2,
                               .maxReads = 20000};
    (void)ReadDamagedCopies(ReadBytes(mp3), rng, run, [&] { return factory->CreateFormat(); });
}

// ---- writing ----------------------------------------------------------------------------------

TEST_F(MpegTest, WrittenFilesCarryTagsLameFrameAndEverySample) {
    struct Case {
        uint32_t mode, rate, channels;
    };
    // MPEG-1, MPEG-2 (22,050 Hz) and MPEG-2.5 (8 kHz) frames.
    const Case cases[] = {{1, 48000, 2}, {0, 44100, 1}, {1, 22050, 2}, {0, 8000, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " rate " << c.rate);
        // The 8 kHz case gives 9234 samples, 16 frames of 576 plus 18, so the last block is nearly
        // empty.
        const uint32_t frames = c.rate + 1234;  // not a whole number of blocks
        const std::vector<int16_t> pcm = Sines(frames, c.channels, c.rate);
        const std::string out = Path("out" + std::to_string(c.rate) + ".mp3");
        ovix::IFile* file = OpenPath(out, "wb");
        ASSERT_NE(file, nullptr);
        // Not entered in formats_, because the test releases this format itself before the tools
        // read the file.
        IStreamFormat* f = factory->CreateFormat();
        const char* kTitle = "Written title";
        // The size counts the terminating zero: 13 characters plus 1 here, and 8 for the artist
        // below.
        STagItem title = {"TNID__TITLE",
                          ::ovix::sfx::kTagKindText,
                          0,
                          kTitle,
                          static_cast<uint32_t>(std::strlen(kTitle) + 1),
                          0};
        ASSERT_EQ(f->GetTags()->Add(&title), 0u);
        STagItem artist = {"TNID__ARTIST", ::ovix::sfx::kTagKindText, 0, "Someone", 8, 0};
        ASSERT_EQ(f->GetTags()->Add(&artist), 0u);

        SStreamFormatTarget target = {};
        MakeAudioFormat(&target.format, c.channels, 16, c.rate);
        NormalizeAudioFormat(&target.format, nullptr);
        target.bitRateMode = c.mode;
        target.minBitRate = 96000;
        target.maxBitRate = 256000;
        target.nominalBitRate = 160000;
        plugin::SMpegEncoderSettings settings = plugin::MpegDefaultSettings();
        // The case differs from the registered key FMT<mpeg>, yet Create must accept it: keys are
        // compared without regard to case.
        settings.key = "fmt<MPEG>";
        target.encoderParams = &settings;
        target.encoderParamsSize = sizeof(settings);
        const SStreamFormatRequest r = MakeRequest(file, 0, 0, nullptr, &target);
        ASSERT_EQ(f->Create(&r, sizeof(r)), 0u);
        const auto* bytes = reinterpret_cast<const uint8_t*>(pcm.data());
        const size_t total = pcm.size() * 2;
        size_t at = 0;
        std::mt19937 rng(11);
        while (at < total) {
            // Pieces run from 1 to 9000 bytes and often end inside a sample or a stereo block, so
            // Write has to take every byte and carry the remainder over to the next call.
            const size_t piece = std::min<size_t>(total - at, 1 + rng() % 9000);
            ASSERT_EQ(f->Write(bytes + at, static_cast<uint32_t>(piece)), piece);
            at += piece;
        }
        // Finalize comes after the last Write and before Release; only then is the file complete
        // for the checks below.
        EXPECT_EQ(f->Finalize(), 0u);
        f->Release();  // and with it the file it took over

        EXPECT_TRUE(RunTool({"mpg123", "-q", "-t", out}));
        const std::vector<uint8_t> written = ReadBytes(out);
        // Guards the index 128 bytes before the end, where the ID3v1 tag starts.
        ASSERT_GT(written.size(), 256u);
        EXPECT_EQ(std::memcmp(written.data(), "ID3", 3), 0);
        EXPECT_EQ(std::memcmp(&written[written.size() - 128], "TAG", 3), 0);
        const std::string text(written.begin(),
                               written.begin() + std::min<size_t>(4096, written.size()));
        EXPECT_NE(text.find("LAME"), std::string::npos);
        // LAME writes Xing for variable and Info for constant bit rate. The cases use two modes,
        // so either will do.
        EXPECT_TRUE(text.find("Xing") != std::string::npos ||
                    text.find("Info") != std::string::npos);

        // Capture also collects the error output, so ffprobe's complaints appear in the failure
        // message.
        const std::string probe = Capture(
            "ffprobe -v error -show_entries format_tags=title,artist:stream=sample_rate,"
            "channels -of default=nw=1 '" +
                out + "'",
            Path("probe.txt"));
        EXPECT_NE(probe.find("TAG:title=Written title"), std::string::npos) << probe;
        EXPECT_NE(probe.find("TAG:artist=Someone"), std::string::npos) << probe;
        EXPECT_NE(probe.find("sample_rate=" + std::to_string(c.rate)), std::string::npos);

        // The LAME header frame gives mpg123 the exact length: every sample
        // written comes back, the short last block included.
        const std::string ref = out + ".ref.wav";
        ASSERT_TRUE(RunTool({"mpg123", "-q", "-w", ref, out}));
        const WaveSamples back = ReadWave(ref);
        ASSERT_TRUE(back.ok);
        EXPECT_EQ(back.samples.size(), pcm.size());

        // And the format reads its own file to the same length.
        IStreamFormat* reader = nullptr;
        ASSERT_EQ(Open(OpenPath(out), &reader), 0u);
        const ReadResult all = ReadAll(reader, 1 << 16);
        ASSERT_TRUE(all.ok);
        // Decoded samples are 4-byte floats, so this compares sample counts over all channels.
        EXPECT_EQ(all.bytes.size() / 4, pcm.size());
        EXPECT_EQ(TagText(reader->GetTags(), "TNID__TITLE"), kTitle);
    }
}

TEST_F(MpegTest, CreateRefusalsAndNearestFormats) {
    IStreamFormat* f = NewFormat();
    SAudioFormat want = {};
    MakeAudioFormat(&want, 2, 24, 44100);
    want.sampleKind = kSampleKindSigned;
    SAudioFormat nearest = {};
    EXPECT_EQ(f->CheckWriteFormat(&want, &nearest), 34u);
    EXPECT_EQ(nearest.bitsPerSample, 16);
    EXPECT_EQ(nearest.sampleKind, kSampleKindSigned);
    EXPECT_EQ(nearest.sampleRate, 44100u);
    want.bitsPerSample = 16;
    want.channels = 6;
    want.sampleRate = 96000;
    // Both values are brought to the nearest supported one: six channels become two, and 96,000 Hz
    // becomes 48,000.
    EXPECT_EQ(f->CheckWriteFormat(&want, &nearest), 34u);
    EXPECT_EQ(nearest.channels, 2u);
    EXPECT_EQ(nearest.sampleRate, 48000u);
    EXPECT_EQ(f->CheckWriteFormat(nullptr, nullptr), 3u);
    // Below 32 kHz the encoder writes MPEG-2 and 2.5: the rate is taken.
    for (const uint32_t rate : {8000u, 11025u, 12000u, 16000u, 22050u, 24000u}) {
        want.channels = 2;
        want.sampleRate = rate;
        EXPECT_EQ(f->CheckWriteFormat(&want, nullptr), 0u) << rate;
    }
    want.channels = 2;
    want.sampleRate = 11025;
    want.sampleKind = kSampleKindFloat;
    want.bitsPerSample = 32;
    // The read check has a higher floor than the write check: 11,025 Hz, accepted above for
    // writing, is answered with 16,000 here.
    EXPECT_EQ(f->CheckReadFormat(&want, &nearest), 34u);
    EXPECT_EQ(nearest.sampleRate, 16000u);
    EXPECT_EQ(nearest.sampleKind, kSampleKindFloat);
    want.sampleRate = 22050;
    EXPECT_EQ(f->CheckReadFormat(&want, nullptr), 0u);

    ovix::IFile* file = OpenPath(Path("refused.mp3"), "wb");
    // The refused Create does not take the file over, so the fixture has to keep it.
    files_.push_back(file);
    SStreamFormatTarget target = {};
    MakeAudioFormat(&target.format, 2, 16, 44100);
    NormalizeAudioFormat(&target.format, nullptr);
    plugin::SMpegEncoderSettings settings = plugin::MpegDefaultSettings();
    settings.key = "FMT<flac>";
    target.encoderParams = &settings;
    target.encoderParamsSize = sizeof(settings);
    const SStreamFormatRequest r = MakeRequest(file, 0, 0, nullptr, &target);
    // The settings carry another format's key, which is refused although the audio format itself
    // is fine.
    EXPECT_EQ(f->Create(&r, sizeof(r)), 3u);
    // Without a successful Create there is nothing to finalize, and that is an error of its own.
    EXPECT_EQ(f->Finalize(), 9u);
}

// A plain TEST, since the plug-in's own init and close functions are under test and not a factory
// made by the fixture.
TEST(MpegPlugin, RegistersExtensionsAndKey) {
    // Without the tag reader the plug-in does not start.
    ExpectPluginRegistration({&plugin::MPEGPlugin_Init,
                              &plugin::MPEGPlugin_Close,
                              {"extension:MP1", "extension:MP2", "extension:MP3", "extension:MPA",
                               "extension:M2A", "format:FMT<mpeg>"},
                              "  ++ audio format: MPEG (compressed)",
                              "  !! audio format: MPEG (compressed) failed",
                              "FMT<mpeg>",
                              true});
}

}  // namespace
}  // namespace format_test
