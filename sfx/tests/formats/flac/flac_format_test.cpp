// The FLAC stream format against the reference tools: decoded samples equal
// `flac -d` exactly, written files pass `flac -t` and list their comments and
// padding with `metaflac`, pictures come from metaflac-imported blocks, DoP
// and DTS fixtures are scripted, and damaged files end in errors only.
#include "formats/flac/flac_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "../base/format_test_support.h"
#include "formats/flac/flac_unpack.h"
#include "formats/pcm/pcm_content.h"
#include "resample/dsd_to_pcm.h"
#include "sfx/tag_item.h"
#include "stream_test_util.h"

namespace format_test {
namespace {

using plugin::CStreamFormat_FLAC;

const std::string kScript = std::string(SFX_FLAC_TEST_DIR) + "/make_flac_fixtures.py";

// Every raw input the tests use, written by one run of the fixture script
// (starting the interpreter is the slow part).
class FixtureFiles {
public:
    static FixtureFiles& Get() {
        static FixtureFiles files;
        return files;
    }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    bool ok() const { return !dir_.empty(); }

private:
    // Made once for every test process of the build.
    FixtureFiles() {
        dir_ = MakeToolFixtures(
            "flac", [this](const std::string& folder) { return ToolRuns{Commands(folder)}; },
            {kScript});
    }

    // The script's command line, writing into `folder`.
    std::vector<std::string> Commands(const std::string& folder) const {
        auto Path = [&](const std::string& name) { return folder + "/" + name; };
        std::vector<std::string> args = {"python3", kScript};
        auto add = [&](std::vector<std::string> job) {
            if (args.size() > 2) args.push_back("+");
            for (auto& a : job) args.push_back(a);
        };
        struct Wave {
            const char* name;
            int channels, rate, container, valid, frames;
        };
        const Wave waves[] = {
            {"w8_2", 2, 44100, 8, 8, 10000},     {"w16_1", 1, 48000, 16, 16, 10000},
            {"w12_2", 2, 44100, 16, 12, 10000},  {"w24_6", 6, 96000, 24, 24, 10000},
            {"w20_2", 2, 48000, 24, 20, 10000},  {"w32_2", 2, 44100, 32, 32, 10000},
            {"lowrate", 1, 8000, 16, 16, 30000}, {"seek", 2, 44100, 16, 16, 50000},
            {"tags", 2, 44100, 16, 16, 5000},    {"fz16", 2, 44100, 16, 16, 9000},
            {"fz24", 1, 8000, 24, 24, 9000},     {"nodts", 2, 44100, 16, 16, 20000},
        };
        for (const Wave& w : waves)
            add({"wavext", Path(std::string(w.name) + ".wav"), std::to_string(w.channels),
                 std::to_string(w.rate), std::to_string(w.container), std::to_string(w.valid),
                 std::to_string(w.frames), "7"});
        struct Dop {
            const char* name;
            int channels, frames;
            const char* markers;
        };
        const Dop dops[] = {{"dop_05fa", 2, 8192, "05fa"}, {"dop_fa05", 2, 8192, "fa05"},
                            {"dop_fafa", 2, 8192, "fafa"}, {"conv2", 2, 176400, "05fa"},
                            {"conv3", 3, 176400, "05fa"},  {"fzdop", 2, 9000, "05fa"}};
        for (const Dop& d : dops)
            add({"dop", Path(std::string(d.name) + ".raw"), std::to_string(d.channels),
                 std::to_string(d.frames), d.markers, "3"});
        add({"dts", Path("dts.raw"), "20000"});
        add({"png", Path("cover.png")});
        return args;
    }
    std::string dir_;
};

class FlacTest : public StreamFormatTest {
protected:
    TempDir dir;

    void SetUp() override { ASSERT_TRUE(FixtureFiles::Get().ok()); }

    std::string Path(const std::string& name) { return dir.File(name); }
    static std::string Input(const std::string& name) { return FixtureFiles::Get().Path(name); }

    // A FLAC of the fixture wave `name`.
    std::string MakeFlac(const std::string& name, const std::vector<std::string>& extra = {}) {
        const std::string flac = Path(name + ".flac");
        std::vector<std::string> args = {"flac", "-s", "-f"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), {"-o", flac, Input(name + ".wav")});
        EXPECT_TRUE(RunTool(args));
        return flac;
    }

    std::string MakeRawFlac(const std::string& raw, const std::string& name, uint32_t channels,
                            uint32_t bits, uint32_t rate) {
        const std::string flac = Path(name + ".flac");
        EXPECT_TRUE(
            RunTool({"flac", "-s", "-f", "--force-raw-format", "--endian=little", "--sign=signed",
                     "--channels=" + std::to_string(channels), "--bps=" + std::to_string(bits),
                     "--sample-rate=" + std::to_string(rate), "-o", flac, raw}));
        return flac;
    }

    WaveSamples Reference(const std::string& flac) {
        const std::string wav = flac + ".ref.wav";
        EXPECT_TRUE(RunTool({"flac", "-s", "-f", "-d", "-o", wav, flac}));
        return ReadWave(wav);
    }

    // Opens `path` through a stream file the test keeps; answers Open's code.
    uint32_t Open(const std::string& path, uint32_t selector, uint32_t flags,
                  CStreamFormat_FLAC** out, const SOutputDeviceInfo* output = nullptr) {
        *out = new CStreamFormat_FLAC(&registry);
        return OpenKept(*out, OpenPath(path), MakeRequest(nullptr, selector, flags, output));
    }
};

// Compares decoded output with the reference's container integers: floats
// must equal sample / 2^(container-1) exactly, integers the sample shifted to
// the announced width.
void ExpectSamples(const SStreamFormatInfo& info, const std::vector<uint8_t>& bytes,
                   const WaveSamples& ref) {
    ASSERT_TRUE(ref.ok);
    const uint32_t width = info.decoded.bitsPerSample / 8;
    ASSERT_EQ(bytes.size(), ref.samples.size() * width);
    const double scale = std::ldexp(1.0, -static_cast<int>(ref.bits - 1));
    size_t mismatches = 0;
    for (size_t i = 0; i < ref.samples.size(); ++i) {
        const uint8_t* p = bytes.data() + i * width;
        if (info.decoded.sampleKind == kSampleKindFloat) {
            double v;
            if (width == 8) {
                std::memcpy(&v, p, 8);
            } else {
                float f;
                std::memcpy(&f, p, 4);
                v = f;
            }
            // 32-bit floats of 32-bit sources keep the upper 24 bits, the
            // widest mantissa a float holds exactly.
            const double want = width == 4 && ref.bits == 32
                                    ? (ref.samples[i] >> 8) * std::ldexp(1.0, -23)
                                    : ref.samples[i] * scale;
            if (v != want) ++mismatches;
        } else {
            uint32_t raw = 0;
            std::memcpy(&raw, p, width);
            const int32_t got = static_cast<int32_t>(raw << (32 - 8 * width)) >> (32 - 8 * width);
            const int64_t want = static_cast<int64_t>(ref.samples[i])
                                 << (info.decoded.bitsPerSample - ref.bits);
            if (got != want) ++mismatches;
        }
    }
    EXPECT_EQ(mismatches, 0u);
}

// ---- sample kernels ---------------------------------------------------------------------------

// One sample of each width through the float and the double member; the
// expected values were worked out with Python's fractions: s x 2^-(b-1) of the
// low b bits, and for 32-bit samples as floats (s >> 8) x 2^-23 (a float keeps
// the top 24 bits, rounded toward minus infinity).
TEST(FlacKernels, EveryWidthScalesAsTheDecoderDefines) {
    const struct {
        uint32_t bits;
        int32_t in;
        float asFloat;
        double asDouble;
    } cases[] = {
        {8, -128, -0x1p+0f, -0x1p+0},
        {8, 127, 0x1.fcp-1f, 0x1.fcp-1},
        {8, 384, -0x1p+0f, -0x1p+0},  // only the low 8 bits count
        {12, 2047, 0x1.ffcp-1f, 0x1.ffcp-1},
        {12, -2048, -0x1p+0f, -0x1p+0},
        {12, 4101, 0x1.4p-9f, 0x1.4p-9},
        {16, -32768, -0x1p+0f, -0x1p+0},
        {16, 32767, 0x1.fffcp-1f, 0x1.fffcp-1},
        {20, 524287, 0x1.ffffcp-1f, 0x1.ffffcp-1},
        {20, -524288, -0x1p+0f, -0x1p+0},
        {24, -8388608, -0x1p+0f, -0x1p+0},
        {24, 8388607, 0x1.fffffcp-1f, 0x1.fffffcp-1},
        {32, 255, 0x0p+0f, 0x1.fep-24},
        {32, -1, -0x1p-23f, -0x1p-31},
        {32, 2147483647, 0x1.fffffcp-1f, 0x1.fffffffcp-1},
        {32, -2147483647 - 1, -0x1p+0f, -0x1p+0},
        {32, 305419896, 0x1.23456p-3f, 0x1.2345678p-3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.in);
        const int32_t* channels[1] = {&c.in};
        float f = 1.5f;
        double d = 1.5;
        ASSERT_TRUE(plugin::UnpackFlacBlock(&f, channels, c.bits, 1, 1));
        ASSERT_TRUE(plugin::UnpackFlacBlock(&d, channels, c.bits, 1, 1));
        EXPECT_EQ(f, c.asFloat);
        EXPECT_EQ(d, c.asDouble);
    }
    // No frames, nothing written; a width without a kernel writes nothing.
    const int32_t one = 1;
    const int32_t* channels[1] = {&one};
    float untouched = 1.5f;
    EXPECT_TRUE(plugin::UnpackFlacBlock(&untouched, channels, 16, 1, 0));
    EXPECT_FALSE(plugin::UnpackFlacBlock(&untouched, channels, 13, 1, 1));
    EXPECT_EQ(untouched, 1.5f);
}

// Two channels go four frames at a time through vector code, the rest one by
// one: every frame of every width must equal the one-channel (scalar)
// conversion of its sample, whatever the block's length, with bits above the
// width set and the extremes of each width among the samples.
TEST(FlacKernels, StereoBlocksMatchTheOneChannelConversion) {
    std::mt19937 random(24);
    for (uint32_t bits : {8u, 12u, 16u, 20u, 24u, 32u}) {
        for (uint32_t frames : {0u, 1u, 3u, 4u, 5u, 8u, 13u, 64u, 4099u}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, " << frames << " frames");
            std::vector<int32_t> left(frames), right(frames);
            for (uint32_t f = 0; f < frames; ++f) {
                left[f] = static_cast<int32_t>(random());
                right[f] = static_cast<int32_t>(random());
            }
            if (frames >= 4) {
                const int32_t top = bits == 32 ? INT32_MAX : (1 << (bits - 1)) - 1;
                left[0] = top;
                right[1] = -top - 1;
                left[2] = -1;
                right[3] = 0;
            }
            const int32_t* both[2] = {left.data(), right.data()};
            std::vector<float> f2(size_t{frames} * 2);
            std::vector<double> d2(size_t{frames} * 2);
            ASSERT_TRUE(plugin::UnpackFlacBlock(f2.data(), both, bits, 2, frames));
            ASSERT_TRUE(plugin::UnpackFlacBlock(d2.data(), both, bits, 2, frames));
            uint32_t mismatches = 0;
            for (uint32_t f = 0; f < frames; ++f) {
                for (uint32_t c = 0; c < 2; ++c) {
                    const int32_t* one[1] = {&both[c][f]};
                    float f1 = 0;
                    double d1 = 0;
                    plugin::UnpackFlacBlock(&f1, one, bits, 1, 1);
                    plugin::UnpackFlacBlock(&d1, one, bits, 1, 1);
                    if (std::memcmp(&f1, &f2[f * 2 + c], sizeof f1) != 0 ||
                        std::memcmp(&d1, &d2[f * 2 + c], sizeof d1) != 0)
                        ++mismatches;
                }
            }
            EXPECT_EQ(mismatches, 0u);
        }
    }
}

// ---- decoding ---------------------------------------------------------------------------------

TEST_F(FlacTest, DecodesEveryWidthExactlyAsTheReferenceDecoder) {
    struct Case {
        uint32_t channels, rate, container, valid;
        uint16_t wantIntBits;  // announced for a nonzero selector
    };
    const Case cases[] = {
        {2, 44100, 8, 8, 8},    {1, 48000, 16, 16, 16}, {2, 44100, 16, 12, 16},
        {6, 96000, 24, 24, 24}, {2, 48000, 24, 20, 32}, {2, 44100, 32, 32, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.valid << " bits, " << c.channels << " channels");
        const std::string flac =
            MakeFlac("w" + std::to_string(c.valid) + "_" + std::to_string(c.channels));
        const WaveSamples ref = Reference(flac);
        for (uint32_t selector : {0u, 1u}) {
            CStreamFormat_FLAC* f = nullptr;
            ASSERT_EQ(Open(flac, selector, 0, &f), 0u);
            const SStreamFormatInfo info = Info(f);
            EXPECT_STREQ(f->GetName(), "FMT<flac>");
            EXPECT_EQ(info.stored.bitsPerSample, c.valid);
            EXPECT_EQ(info.decoded.sampleRate, c.rate);
            EXPECT_EQ(info.decoded.totalFrames, 10000);
            EXPECT_EQ(info.unitValue, kUnitValueCompressed);
            if (selector == 0) {
                EXPECT_EQ(info.decoded.sampleKind, kSampleKindFloat);
                EXPECT_EQ(info.decoded.bitsPerSample, kBusSampleBits);
            } else {
                EXPECT_EQ(info.decoded.sampleKind, kSampleKindSigned);
                EXPECT_EQ(info.decoded.bitsPerSample, c.wantIntBits);
            }
            const ReadResult all = ReadAll(f, 3 * info.decoded.blockAlign + 100);
            ASSERT_TRUE(all.ok);
            ExpectSamples(info, all.bytes, ref);
            SStreamFormatStatus st = {};
            f->GetStatus(&st);
            EXPECT_EQ(st.currentFrame, 10000);
        }
    }
}

// Asked for the engine's own samples, the format delivers floats of the width
// the plug-in block announced (32 in the 32-bit build, 64 in the 64-bit one),
// whichever build it belongs to.
TEST_F(FlacTest, FloatWidthComesFromThePluginBlock) {
    const std::string flac = MakeFlac("w24_6");
    const WaveSamples ref = Reference(flac);
    for (const uint32_t width : {32u, 64u}) {
        SCOPED_TRACE(width);
        FakeRegistry plug;
        SPluginInit init{};
        init.factory = &plug;
        init.setup.widths[1] = width;
        ASSERT_EQ(plugin::FLACPlugin_Init(&init, sizeof(init)), 0u);
        ASSERT_FALSE(plug.held.empty());
        IStreamFormat* f = plug.held.back()->CreateFormat();
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(OpenKept(f, OpenPath(flac), MakeRequest(nullptr, 0, 0)), 0u);
        const SStreamFormatInfo info = Info(f);
        EXPECT_EQ(info.decoded.sampleKind, kSampleKindFloat);
        EXPECT_EQ(info.decoded.bitsPerSample, width);
        const ReadResult all = ReadAll(f, 2 * info.decoded.blockAlign);
        ASSERT_TRUE(all.ok);
        ExpectSamples(info, all.bytes, ref);
        ReleaseKept();
        plugin::FLACPlugin_Close();
    }
}

// Started by the engine, the plug-in takes the width the library announces to
// plug-ins: the build's own sample width.
TEST_F(FlacTest, StartedByTheEngineDeliversTheBuildsWidth) {
    const std::string flac = MakeFlac("w16_1");
    const ScopedLibrary library([](SEngineBuiltins& b) {
        b.plugins[kPluginFlac].init = &plugin::FLACPlugin_Init;
        b.plugins[kPluginFlac].close = &plugin::FLACPlugin_Close;
    });
    ASSERT_TRUE(library.ok());
    IStreamFormatFactory* factory = library.Registry()->FindFormat("FMT<flac>");
    ASSERT_NE(factory, nullptr);
    IStreamFormat* f = factory->CreateFormat();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(OpenKept(f, OpenPath(flac), MakeRequest(nullptr, 0, 0)), 0u);
    EXPECT_EQ(Info(f).decoded.sampleKind, kSampleKindFloat);
    EXPECT_EQ(Info(f).decoded.bitsPerSample, ByBuild(64u, 32u));
    ReleaseKept();
}

TEST_F(FlacTest, SoxMadeFileDecodesAsFlacDoes) {
    const std::string flac = Path("sox.flac");
    ASSERT_TRUE(RunTool({"sox", "-n", "-r", "44100", "-b", "24", "-c", "2", flac, "synth", "1.1",
                         "sine", "440", "sine", "1000", "gain", "-3"}));
    CStreamFormat_FLAC* f = nullptr;
    ASSERT_EQ(Open(flac, 0, 0, &f), 0u);
    const ReadResult all = ReadAll(f, 1 << 20);
    ASSERT_TRUE(all.ok);
    ExpectSamples(Info(f), all.bytes, Reference(flac));
}

// A sound's buffer holds one maximum block when blocks are long for the
// rate; reading must still make progress with exactly that room.
TEST_F(FlacTest, ReadsWithRoomForOneMaximumBlock) {
    const std::string flac = MakeFlac("lowrate", {"-b", "4096"});
    const WaveSamples ref = Reference(flac);
    for (uint32_t extra : {0u, 4096u}) {  // one block; one and a half blocks
        CStreamFormat_FLAC* f = nullptr;
        ASSERT_EQ(Open(flac, 1, 0, &f), 0u);
        const SStreamFormatInfo info = Info(f);
        ASSERT_EQ(info.decoded.blockAlign, 4096u * 2);
        const ReadResult all = ReadAll(f, info.decoded.blockAlign + extra, 1000);
        ASSERT_TRUE(all.ok) << "reads: " << all.reads;
        ExpectSamples(info, all.bytes, ref);
    }
    // Below one block nothing can be decoded: the read fails.
    CStreamFormat_FLAC* f = nullptr;
    ASSERT_EQ(Open(flac, 1, 0, &f), 0u);
    std::vector<uint8_t> small(4096 * 2 - 1);
    SStreamReadRequest req = {small.data(), static_cast<uint32_t>(small.size()), nullptr, 0, 0};
    EXPECT_EQ(f->Read(&req), 0u);
    // The first read that can take a block still starts at the beginning.
    const ReadResult all = ReadAll(f, 1 << 16);
    ASSERT_TRUE(all.ok);
    ExpectSamples(Info(f), all.bytes, ref);
}

TEST_F(FlacTest, SeekDeliversFromTheRequestedFrame) {
    const std::string flac = MakeFlac("seek");
    const WaveSamples ref = Reference(flac);
    CStreamFormat_FLAC* f = nullptr;
    ASSERT_EQ(Open(flac, 1, 0, &f), 0u);
    for (int64_t target : {31234, 777, 49999, 0}) {
        ASSERT_EQ(f->SetPosition(target), 1u);
        std::vector<uint8_t> buf(1 << 16);
        SStreamReadRequest req = {buf.data(), static_cast<uint32_t>(buf.size()), nullptr, 0, 0};
        ASSERT_EQ(f->Read(&req), 1u);
        ASSERT_GE(req.delivered, 4u);
        const uint32_t frames = req.delivered / 4;
        EXPECT_LE(target + frames, 50000);
        for (uint32_t i = 0; i < frames * 2; ++i) {
            int16_t v;
            std::memcpy(&v, &buf[i * 2], 2);
            ASSERT_EQ(v, ref.samples[target * 2 + i]) << "target " << target << " sample " << i;
        }
        SStreamFormatStatus st = {};
        f->GetStatus(&st);
        EXPECT_EQ(st.currentFrame, target + frames);
    }
}

// ---- tags and pictures --------------------------------------------------------------------------

TEST_F(FlacTest, CommentsAndPicturesReachTheTags) {
    const std::string flac = MakeFlac("tags");
    const std::string png = Input("cover.png");
    ASSERT_TRUE(RunTool({"metaflac", "--set-tag=TITLE=Song", "--set-tag=ARTIST=Band",
                         "--set-tag=REPLAYGAIN_TRACK_GAIN=-6.5 dB",
                         // A picture comment inside FLAC is never read.
                         "--set-tag=METADATA_BLOCK_PICTURE=AAAAAwAAAAlpbWFnZS9wbmc=",
                         "--import-picture-from=3|image/png|front|2x2x24|" + png,
                         "--import-picture-from=2|image/png|icon|2x2x24|" + png,
                         "--import-picture-from=17|image/png|fish|2x2x24|" + png, flac}));
    const std::vector<uint8_t> pngBytes = ReadBytes(png);

    CStreamFormat_FLAC* f = nullptr;
    ASSERT_EQ(Open(flac, 0, 0, &f), 0u);
    ITagCollection* tags = f->GetTags();
    ASSERT_NE(tags, nullptr);
    const STagItem* title = tags->Find("TNID__TITLE");
    ASSERT_NE(title, nullptr);
    EXPECT_STREQ(static_cast<const char*>(title->data), "Song");
    int pictures = 0;
    for (bool more = tags->First(); more; more = tags->Next()) {
        const STagItem* item = tags->Current();
        if (std::strcmp(item->name, "TNID__PICTURE") != 0) continue;
        ++pictures;
        ASSERT_EQ(item->kind, ::ovix::sfx::kTagKindPicture);
        const auto* p = static_cast<const STagPicture*>(item->data);
        EXPECT_EQ(p->type, 3u);
        EXPECT_STREQ(p->mime, "image/png");
        EXPECT_EQ(p->description, nullptr);
        EXPECT_EQ(p->width, 2u);
        EXPECT_EQ(p->depth, 24u);
        ASSERT_EQ(p->byte_count, pngBytes.size());
        EXPECT_EQ(std::memcmp(p->bytes, pngBytes.data(), pngBytes.size()), 0);
    }
    EXPECT_EQ(pictures, 1);  // icons and the fish are dropped, the comment never read
    const SStreamFormatInfo info = Info(f);
    EXPECT_EQ(info.gain.flags & kGainTrack, kGainTrack);
    EXPECT_FLOAT_EQ(info.gain.track_gain, -6.5f);

    // Open flags: no pictures, or no tags at all.
    ASSERT_EQ(Open(flac, 0, kOpenNoPictures, &f), 0u);
    EXPECT_NE(f->GetTags()->Find("TNID__TITLE"), nullptr);
    EXPECT_EQ(f->GetTags()->Find("TNID__PICTURE"), nullptr);
    ASSERT_EQ(Open(flac, 0, kOpenNoTags, &f), 0u);
    EXPECT_EQ(f->GetTags()->GetCount(), 0u);
}

// ---- writing ----------------------------------------------------------------------------------

struct WriteCase {
    uint32_t channels, bits, rate, level;
};

TEST_F(FlacTest, WrittenFilesPassTheReferenceTools) {
    const WriteCase cases[] = {
        {2, 16, 44100, 2}, {1, 24, 96000, 8}, {3, 8, 22050, 0}, {2, 32, 48000, 5}};
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits");
        const std::string out = Path("out" + std::to_string(c.bits) + ".flac");
        const uint32_t frames = 20001, width = c.bits / 8;
        std::mt19937 rng(5);
        std::vector<uint8_t> pcm(frames * c.channels * width);
        for (auto& b : pcm) b = static_cast<uint8_t>(rng());

        ovix::IFile* file = OpenPath(out, "wb");
        ASSERT_NE(file, nullptr);
        auto* f = new CStreamFormat_FLAC(&registry);
        ASSERT_NE(f->GetTags(), nullptr);
        const char* kTitle = "Written title";
        STagItem item = {"TNID__TITLE",
                         ::ovix::sfx::kTagKindText,
                         0,
                         kTitle,
                         static_cast<uint32_t>(std::strlen(kTitle) + 1),
                         0};
        ASSERT_EQ(f->GetTags()->Add(&item), 0u);
        STagItem disc = {"TNID__PARTOFSET", ::ovix::sfx::kTagKindText, 0, "2", 2, 0};
        ASSERT_EQ(f->GetTags()->Add(&disc), 0u);

        SStreamFormatTarget target = {};
        MakeAudioFormat(&target.format, c.channels, c.bits, c.rate);
        target.format.sampleKind = kSampleKindSigned;
        NormalizeAudioFormat(&target.format, nullptr);
        plugin::SFlacEncoderParams params = {"fmt<FLAC>", c.level, 0, 1};
        target.encoderParams = &params;
        target.encoderParamsSize = sizeof(params);
        const SStreamFormatRequest r = MakeRequest(file, 0, 0, nullptr, &target);
        ASSERT_EQ(f->Create(&r, sizeof(r)), 0u);
        // In two pieces of whole frames.
        const size_t first = size_t{1000} * c.channels * width;
        EXPECT_EQ(f->Write(pcm.data(), static_cast<uint32_t>(first)), first);
        EXPECT_EQ(f->Write(pcm.data() + first, static_cast<uint32_t>(pcm.size() - first)),
                  pcm.size() - first);
        EXPECT_EQ(f->Finalize(), 0u);
        f->Release();  // and with it the file it took over

        EXPECT_TRUE(RunTool({"flac", "-s", "-t", out}));
        const std::string list = Capture("metaflac --list '" + out + "'", Path("list.txt"));
        EXPECT_NE(list.find("TITLE=Written title"), std::string::npos) << list;
        EXPECT_NE(list.find("DISCNUMBER=2"), std::string::npos);
        EXPECT_NE(list.find("type: 1 (PADDING)"), std::string::npos);
        EXPECT_NE(list.find("length: 1234"), std::string::npos);
        EXPECT_NE(list.find("bits-per-sample: " + std::to_string(c.bits)), std::string::npos);

        const WaveSamples ref = Reference(out);
        ASSERT_TRUE(ref.ok);
        ASSERT_EQ(ref.channels, c.channels);
        ASSERT_EQ(ref.samples.size(), size_t{frames} * c.channels);
        for (size_t i = 0; i < ref.samples.size(); ++i) {
            uint32_t raw = 0;
            std::memcpy(&raw, &pcm[i * width], width);
            const int32_t want = static_cast<int32_t>(raw << (32 - 8 * width)) >> (32 - 8 * width);
            ASSERT_EQ(ref.samples[i], want) << i;
        }
    }
}

// A byte count that is not a whole number of frames: the whole frames are
// encoded and the full count is answered.
TEST_F(FlacTest, WrittenSamplesComeBackUnchanged) {
    const std::string out = Path("exact.flac");
    const uint32_t frames = 12345, channels = 2;
    std::mt19937 rng(9);
    std::vector<int16_t> pcm(frames * channels);
    for (auto& s : pcm) s = static_cast<int16_t>(rng());
    ovix::IFile* file = OpenPath(out, "wb");
    auto* f = new CStreamFormat_FLAC(&registry);
    SStreamFormatTarget target = {};
    MakeAudioFormat(&target.format, channels, 16, 44100);
    target.format.sampleKind = kSampleKindSigned;
    NormalizeAudioFormat(&target.format, nullptr);
    const SStreamFormatRequest r = MakeRequest(file, 0, 0, nullptr, &target);
    ASSERT_EQ(f->Create(&r, sizeof(r)), 0u);
    EXPECT_EQ(f->Write(pcm.data(), 4000 * 4 + 3), 4000u * 4 + 3);  // partial frame dropped
    EXPECT_EQ(f->Write(pcm.data() + 8000, (frames - 4000) * 4), (frames - 4000) * 4);
    EXPECT_EQ(f->Finalize(), 0u);
    f->Release();
    const WaveSamples ref = Reference(out);
    ASSERT_TRUE(ref.ok);
    ASSERT_EQ(ref.samples.size(), pcm.size());
    for (size_t i = 0; i < pcm.size(); ++i) ASSERT_EQ(ref.samples[i], pcm[i]) << i;
}

TEST_F(FlacTest, CreateRefusals) {
    ovix::IFile* file = OpenPath(Path("refused.flac"), "wb");
    auto* f = new CStreamFormat_FLAC(&registry);
    SStreamFormatTarget target = {};
    MakeAudioFormat(&target.format, 2, 16, 44100);
    target.format.sampleKind = kSampleKindSigned;
    NormalizeAudioFormat(&target.format, nullptr);
    plugin::SFlacEncoderParams params = {"FMT<mpeg>", 2, 0, 0};
    target.encoderParams = &params;
    target.encoderParamsSize = sizeof(params);
    SStreamFormatRequest r = MakeRequest(file, 0, 0, nullptr, &target);
    EXPECT_EQ(f->Create(&r, sizeof(r)), 3u);
    EXPECT_EQ(f->Finalize(), 9u);
    f->Release();
    f = new CStreamFormat_FLAC(&registry);
    target.format.sampleKind = kSampleKindFloat;
    EXPECT_EQ(f->Create(&r, sizeof(r)), 34u);
    r.target = nullptr;
    EXPECT_EQ(f->Create(&r, sizeof(r)), 3u);
    f->Release();
    file->Release();
}

TEST_F(FlacTest, NearestWriteFormat) {
    struct Case {
        int32_t kind;
        uint16_t bits;
        uint32_t channels, rate;
        uint16_t wantBits;
        uint32_t wantChannels, wantRate;
    };
    const Case cases[] = {
        {2, 16, 2, 44100, 16, 2, 44100},     {0, 4, 2, 44100, 8, 2, 44100},
        {0, 12, 2, 44100, 16, 2, 44100},     {0, 20, 2, 44100, 16, 2, 44100},
        {0, 28, 2, 44100, 32, 2, 44100},     {0, 40, 2, 44100, 32, 2, 44100},
        {0, 16, 9, 44100, 16, 8, 44100},     {0, 16, 2, 0, 16, 2, 1},
        {0, 16, 0, 2000000, 16, 1, 1048575},
    };
    CStreamFormat_FLAC* f = new CStreamFormat_FLAC(&registry);
    for (const Case& c : cases) {
        SAudioFormat want = kUnsetAudioFormat;
        want.sampleKind = c.kind;
        want.bitsPerSample = c.bits;
        want.channels = c.channels;
        want.sampleRate = c.rate;
        SAudioFormat nearest = {};
        EXPECT_EQ(f->CheckWriteFormat(&want, &nearest), 34u) << c.bits;
        EXPECT_EQ(nearest.sampleKind, kSampleKindSigned);
        EXPECT_EQ(nearest.bitsPerSample, c.wantBits) << c.bits;
        EXPECT_EQ(nearest.channels, c.wantChannels);
        EXPECT_EQ(nearest.sampleRate, c.wantRate);
        EXPECT_EQ(f->CheckReadFormat(&nearest, nullptr), 0u);
    }
    EXPECT_EQ(f->CheckWriteFormat(nullptr, nullptr), 3u);
    f->Release();
}

// ---- DoP, DSD and DTS -------------------------------------------------------------------------

class FlacDsdTest : public FlacTest {
protected:
    std::string MakeDop(const std::string& input, uint32_t channels, uint32_t rate) {
        return MakeRawFlac(Input(input + ".raw"), input + "_" + std::to_string(rate), channels, 24,
                           rate);
    }
};

TEST_F(FlacDsdTest, DopIsRecognisedByItsMarkersAndRate) {
    struct Case {
        uint32_t rate;
        const char* markers;
        uint32_t flags;
        const char* name;
    };
    const Case cases[] = {
        {176400, "05fa", 0, "FMT<dsd>"},
        {176400, "fa05", kOpenNativeDsd64, "FMT<dop>"},
        {352800, "05fa", kOpenNativeDsd64, "FMT<dsd>"},  // DSD128 needs more than DSD64
        {352800, "05fa", kOpenNativeDsd128, "FMT<dop>"},
        {176400, "fafa", 0, "FMT<flac>"},
        {192000, "05fa", 0, "FMT<flac>"},
        {176400, "05fa", kOpenDescribeOnly, "FMT<dsd>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " " << c.markers << " flags " << c.flags);
        const std::string flac = MakeDop(std::string("dop_") + c.markers, 2, c.rate);
        CStreamFormat_FLAC* f = nullptr;
        ASSERT_EQ(Open(flac, 0, c.flags, &f), 0u);
        EXPECT_STREQ(f->GetName(), c.name);
        const SStreamFormatInfo info = Info(f);
        if (std::strcmp(c.name, "FMT<flac>") == 0) {
            EXPECT_EQ(info.stored.bitsPerSample, 24);
            continue;
        }
        EXPECT_EQ(info.stored.bitsPerSample, 1);
        EXPECT_EQ(info.stored.sampleRate, c.rate * 16);
        if (std::strcmp(c.name, "FMT<dsd>") == 0) {
            // No output information and no rate flag: DSD64 becomes 88.2 kHz float.
            EXPECT_EQ(info.decoded.sampleKind, kSampleKindFloat);
            EXPECT_EQ(info.decoded.bitsPerSample, 32);
            EXPECT_EQ(info.decoded.sampleRate,
                      c.rate == 176400 ? 88200u : ChooseDsdPcmRate(128, nullptr, c.flags));
            EXPECT_EQ(info.decoded.totalFrames, int64_t{8192} * info.decoded.sampleRate / c.rate);
        } else {
            EXPECT_EQ(info.decoded.sampleRate, c.rate);
        }
    }
}

// A converted stream counts its length, position and seeks in PCM frames.
TEST_F(FlacDsdTest, ConvertedDopReadsAndSeeksInPcmFrames) {
    for (uint32_t channels : {2u, 3u}) {  // the paired and the per-channel paths
        SCOPED_TRACE(channels);
        const std::string flac = MakeDop("conv" + std::to_string(channels), channels, 176400);
        CStreamFormat_FLAC* f = nullptr;
        ASSERT_EQ(Open(flac, 0, 0, &f), 0u);
        ASSERT_STREQ(f->GetName(), "FMT<dsd>");
        const SStreamFormatInfo info = Info(f);
        const int64_t total = info.decoded.totalFrames;
        ASSERT_EQ(total, 88200);
        SStreamFormatStatus st = {};
        f->GetStatus(&st);
        EXPECT_EQ(st.totalFrames, total);

        const uint32_t frameBytes = channels * 4;
        ReadResult all = ReadAll(f, 4 * info.decoded.blockAlign, 5000);
        ASSERT_TRUE(all.ok);
        const int64_t frames = static_cast<int64_t>(all.bytes.size() / frameBytes);
        EXPECT_NEAR(static_cast<double>(frames), static_cast<double>(total), 4096.0);
        for (size_t i = 0; i < all.bytes.size(); i += 4) {
            float v;
            std::memcpy(&v, &all.bytes[i], 4);
            ASSERT_TRUE(std::isfinite(v) && std::fabs(v) < 4.0f);
        }

        // From the middle, in PCM frames: half of the stream remains.
        ASSERT_EQ(f->SetPosition(total / 2), 1u);
        all = ReadAll(f, 4 * info.decoded.blockAlign, 5000);
        ASSERT_TRUE(all.ok);
        const int64_t rest = static_cast<int64_t>(all.bytes.size() / frameBytes);
        EXPECT_NEAR(static_cast<double>(rest), static_cast<double>(total / 2), 4096.0);
        f->GetStatus(&st);
        EXPECT_EQ(st.currentFrame, std::min<int64_t>(total, total / 2 + rest));
    }
}

// The converter's filters hold back the last few milliseconds of a converted
// stream: they come out at the end, up to the announced length, and every
// sample equals the engine's DSD-to-PCM converter run over the whole DSD
// data in the file's blocks followed by DSD silence.
TEST_F(FlacDsdTest, ConvertedDopDeliversItsWholeLength) {
    constexpr uint32_t kBlock = 4096;
    for (uint32_t channels : {2u, 3u}) {  // the paired and the per-channel paths
        SCOPED_TRACE(channels);
        const std::string name = "conv" + std::to_string(channels);
        const std::string flac = Path(name + "_whole.flac");
        ASSERT_TRUE(
            RunTool({"flac", "-s", "-f", "-b", std::to_string(kBlock), "--force-raw-format",
                     "--endian=little", "--sign=signed", "--channels=" + std::to_string(channels),
                     "--bps=24", "--sample-rate=176400", "-o", flac, Input(name + ".raw")}));
        CStreamFormat_FLAC* f = nullptr;
        ASSERT_EQ(Open(flac, 0, 0, &f), 0u);
        ASSERT_STREQ(f->GetName(), "FMT<dsd>");
        const SStreamFormatInfo info = Info(f);
        const int64_t total = info.decoded.totalFrames;
        ASSERT_EQ(total, 88200);
        const ReadResult all = ReadAll(f, 4 * info.decoded.blockAlign, 5000);
        ASSERT_TRUE(all.ok);
        std::vector<float> got(all.bytes.size() / 4);
        std::memcpy(got.data(), all.bytes.data(), got.size() * 4);
        EXPECT_EQ(static_cast<int64_t>(got.size() / channels), total);
        SStreamFormatStatus st = {};
        f->GetStatus(&st);
        EXPECT_EQ(st.currentFrame, total);

        // The reference: the whole DSD data (the earlier byte of a DoP sample
        // is bits 15..8), block by block, then silence (0x69) blocks.
        const std::vector<uint8_t> raw = ReadBytes(Input(name + ".raw"));
        const size_t frames = raw.size() / (3 * channels);
        ASSERT_EQ(frames, 176400u);
        CProcessorDSDToPCM ref;
        ASSERT_EQ(ref.Setup(info.decoded, 16 * kBlock, 64), 0u);
        std::vector<float> want;
        std::vector<float> out(size_t{kBlock} * 16 * channels);
        std::vector<std::vector<uint8_t>> bytes(channels, std::vector<uint8_t>(2 * kBlock));
        size_t at = 0;
        while (static_cast<int64_t>(want.size() / channels) < total) {
            const uint32_t n =
                at < frames ? static_cast<uint32_t>(std::min<size_t>(kBlock, frames - at)) : kBlock;
            ASSERT_LT(at, frames + size_t{88200}) << "the reference never reached the length";
            for (uint32_t c = 0; c < channels; ++c)
                for (uint32_t i = 0; i < n; ++i) {
                    const size_t p = ((at + i) * channels + c) * 3;
                    bytes[c][2 * i] = at < frames ? raw[p + 1] : 0x69;
                    bytes[c][2 * i + 1] = at < frames ? raw[p] : 0x69;
                }
            const uint32_t room = static_cast<uint32_t>(out.size() / channels);
            uint32_t produced = 0;
            if (ref.channelLayout == 2) {
                ref.UnpackStereo(nullptr, bytes[0].data(), bytes[1].data(), 2 * n, 1, true);
                produced = ref.ResampleStereo(out.data(), room, 16 * n);
            } else {
                for (uint32_t c = 0; c < channels; ++c) {
                    ref.UnpackChannel(nullptr, c, bytes[c].data(), 2 * n, 1, true);
                    produced = ref.ResampleChannel(out.data(), room, c, 16 * n);
                }
            }
            want.insert(want.end(), out.begin(), out.begin() + size_t{produced} * channels);
            at += n;
        }
        want.resize(static_cast<size_t>(total) * channels);
        ASSERT_EQ(got.size(), want.size());
        size_t mismatches = 0;
        for (size_t i = 0; i < want.size(); ++i)
            if (got[i] != want[i]) ++mismatches;
        EXPECT_EQ(mismatches, 0u);
        // The tail carries signal, not only silence the converter made up.
        double tail = 0.0;
        for (size_t i = want.size() - size_t{64} * channels; i < want.size(); ++i)
            tail += std::fabs(got[i]);
        EXPECT_GT(tail, 0.0);
    }
}

TEST_F(FlacDsdTest, DtsInSixteenBitStereoIsNamedButDecodesAsPcm) {
    const std::string flac = MakeRawFlac(Input("dts.raw"), "dts", 2, 16, 44100);
    CStreamFormat_FLAC* f = nullptr;
    ASSERT_EQ(Open(flac, 1, 0, &f), 0u);
    EXPECT_STREQ(f->GetName(), "FMT<dts>");
    const ReadResult all = ReadAll(f, 1 << 16);
    ASSERT_TRUE(all.ok);
    ExpectSamples(Info(f), all.bytes, Reference(flac));

    ASSERT_EQ(Open(flac, 1, kOpenDescribeOnly, &f), 0u);
    EXPECT_STREQ(f->GetName(), "FMT<flac>");
    // Plain noise is no DTS.
    const std::string plain = MakeFlac("nodts");
    ASSERT_EQ(Open(plain, 1, 0, &f), 0u);
    EXPECT_STREQ(f->GetName(), "FMT<flac>");
}

// A stream that cannot seek (a web stream of no named length) is read
// straight through: the blocks its open decoded to look for DTS and DoP are
// delivered all the same, from the first frame on, whatever room each read
// has (one block, or many).
TEST_F(FlacDsdTest, AStreamThatCannotSeekDeliversFromItsFirstFrame) {
    const std::string files[] = {MakeFlac("nodts"), MakeDop("dop_fafa", 2, 176400)};
    for (const std::string& flac : files) {
        const WaveSamples ref = Reference(flac);
        std::vector<uint8_t> bytes = ReadBytes(flac);
        for (const bool oneBlock : {false, true}) {
            SCOPED_TRACE(testing::Message() << flac << (oneBlock ? ", one block a read" : ""));
            auto* f = new CStreamFormat_FLAC(&registry);
            ASSERT_EQ(OpenKept(f, OpenMemory(bytes, false), MakeRequest(nullptr, 1, 0, nullptr)),
                      0u);
            EXPECT_STREQ(f->GetName(), "FMT<flac>");
            const SStreamFormatInfo info = Info(f);
            const ReadResult all = ReadAll(f, oneBlock ? info.decoded.blockAlign : 1u << 16);
            ASSERT_TRUE(all.ok) << "reads: " << all.reads;
            ExpectSamples(info, all.bytes, ref);
        }
    }
}

// ---- damaged input ----------------------------------------------------------------------------

TEST_F(FlacTest, DamagedFilesEndInErrorsOnly) {
    const std::vector<std::string> sources = {
        MakeFlac("fz16"), MakeFlac("fz24", {"-b", "4096"}),
        MakeRawFlac(Input("fzdop.raw"), "fzdop", 2, 24, 176400)};
    std::mt19937 rng(1234);
    // Most damage in the metadata and the first frames; both selectors.
    const SDamagedReads run = {.rounds = 60,
                               .headerBytes = 600,
                               .maxFlips = 40,
                               .alternateSelector = true,
                               .firstBlocks = 2,
                               .firstExtra = 7,
                               .seekTo = 1000,
                               .laterBlocks = 1,
                               .maxReads = 20000};
    int opened = 0;
    for (const std::string& src : sources) {
        const std::vector<uint8_t> original = ReadBytes(src);
        ASSERT_GT(original.size(), 100u);
        opened += ReadDamagedCopies(original, rng, run,
                                    [&] { return new CStreamFormat_FLAC(&registry); });
    }
    EXPECT_GT(opened, 0);
}

// A file of zeros named .flac was once scanned to its end before it was
// refused: the search for the stream's start ends within a bounded prefix,
// which a leading ID3v2 tag, however large, does not use up.
TEST_F(FlacTest, SearchForTheStreamStartIsBounded) {
    std::vector<uint8_t> zeros(size_t{8} << 20, 0);
    ovix::IFile* file = OpenMemory(zeros, true);
    EXPECT_EQ(OpenKept(new CStreamFormat_FLAC(&registry), file, MakeRequest(nullptr, 0, 0)), 34u);
    EXPECT_LE(file->Tell(), int64_t{2} << 20);

    const std::vector<uint8_t> flac = ReadBytes(MakeFlac("fz16"));
    const uint32_t body = 3u << 20;
    std::vector<uint8_t> tagged = {'I', 'D', '3', 4, 0, 0};
    for (int shift : {21, 14, 7, 0}) tagged.push_back(static_cast<uint8_t>((body >> shift) & 0x7F));
    tagged.resize(tagged.size() + body, 0);
    tagged.insert(tagged.end(), flac.begin(), flac.end());
    auto* f = new CStreamFormat_FLAC(&registry);
    ASSERT_EQ(OpenKept(f, OpenMemory(tagged, true), MakeRequest(nullptr, 0, 0)), 0u);
    EXPECT_TRUE(ReadAll(f, Info(f).decoded.blockAlign).ok);
}

// A recording stopped before its encoder finished (killed, disk full) says
// its total is 0: its length comes from its last whole frame, as far as the
// reference decoder gets through it; a file with its total keeps it.
TEST_F(FlacTest, UnfinishedFileGetsTheLengthItDecodesTo) {
    const std::string made = Path("unfinished.flac");
    ASSERT_TRUE(RunTool({"sox", "-n", "-r", "44100", "-b", "16", "-c", "2", made, "synth", "1.3",
                         "sine", "440", "sine", "1000"}));
    const std::vector<uint8_t> original = ReadBytes(made);
    ASSERT_GT(original.size(), 3000u);
    ASSERT_EQ(std::memcmp(original.data(), "fLaC", 4), 0);
    const size_t whole = Reference(made).samples.size() / 2;
    struct Case {
        const char* name;
        bool zeroTotal;
        size_t cut;  // bytes taken off the end
    };
    for (const Case& c :
         {Case{"kept", false, 0}, Case{"zero", true, 0}, Case{"zerocut", true, 1000}}) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = original;
        if (c.zeroTotal) {
            // The 36-bit total ends the stream information's bytes 13 to 17.
            bytes[8 + 13] &= 0xF0;
            for (size_t i = 8 + 14; i < 8 + 18; ++i) bytes[i] = 0;
        }
        bytes.resize(bytes.size() - c.cut);
        const std::string path = Path(std::string(c.name) + ".flac");
        ASSERT_TRUE(WriteBytes(path, bytes));
        // Through damage, as a listener would decode it; a cut frame fails.
        const std::string wav = path + ".ref.wav";
        RunTool({"flac", "-s", "-f", "-d", "-F", "-o", wav, path});
        const WaveSamples ref = ReadWave(wav);
        ASSERT_TRUE(ref.ok);
        const int64_t frames = static_cast<int64_t>(ref.samples.size() / 2);
        if (c.cut != 0) {
            EXPECT_LT(static_cast<size_t>(frames), whole);
        }

        auto* f = new CStreamFormat_FLAC(&registry);
        ASSERT_EQ(OpenKept(f, OpenMemory(bytes, true), MakeRequest(nullptr, 1, 0)), 0u);
        EXPECT_EQ(Info(f).decoded.totalFrames, frames);
        EXPECT_EQ(Info(f).stored.totalFrames, frames);
        const ReadResult all = ReadAll(f, 1 << 16);
        EXPECT_EQ(static_cast<int64_t>(all.bytes.size() / 4), frames);

        // A seek lands where asked, without a total to guide it too: the
        // samples after it are sox's trim of the reference decode (flac
        // itself will not skip in such a file). A frame's start, a point
        // inside a frame, the first frame, the last one, the start again.
        for (const int64_t target :
             {int64_t{28672}, int64_t{30001}, int64_t{1000}, frames - 500, int64_t{0}}) {
            SCOPED_TRACE(target);
            const std::string trimmed = wav + "." + std::to_string(target) + ".wav";
            ASSERT_TRUE(RunTool({"sox", wav, trimmed, "trim", std::to_string(target) + "s"}));
            const WaveSamples after = ReadWave(trimmed);
            ASSERT_TRUE(after.ok);
            ASSERT_EQ(f->SetPosition(target), 1u);
            std::vector<uint8_t> buf(1 << 16);
            SStreamReadRequest req = {buf.data(), static_cast<uint32_t>(buf.size()), nullptr, 0, 0};
            ASSERT_EQ(f->Read(&req), 1u);
            EXPECT_LE(req.delivered / 2, after.samples.size());
            const size_t samples = std::min<size_t>(req.delivered / 2, after.samples.size());
            ASSERT_GE(samples, 2u);
            size_t mismatches = 0;
            for (size_t i = 0; i < samples; ++i) {
                int16_t v;
                std::memcpy(&v, &buf[i * 2], 2);
                if (v != after.samples[i]) ++mismatches;
            }
            EXPECT_EQ(mismatches, 0u);
            SStreamFormatStatus st = {};
            f->GetStatus(&st);
            EXPECT_EQ(st.currentFrame, target + static_cast<int64_t>(req.delivered / 4));
        }
    }
}

// Stream information announcing blocks of no frames is damaged: refused at
// open, where it once opened.
TEST_F(FlacTest, BlockSizesOfZeroAreRefused) {
    const std::vector<uint8_t> flac = ReadBytes(MakeFlac("fz16"));
    ASSERT_EQ(std::memcmp(flac.data(), "fLaC", 4), 0);
    for (const size_t field : {size_t{8}, size_t{10}}) {  // minimum, maximum block size
        SCOPED_TRACE(field);
        std::vector<uint8_t> bytes = flac;
        bytes[field] = bytes[field + 1] = 0;
        EXPECT_EQ(OpenKept(new CStreamFormat_FLAC(&registry), OpenMemory(bytes, true),
                           MakeRequest(nullptr, 0, 0)),
                  34u);
    }
}

// ---- registration -----------------------------------------------------------------------------

TEST(FlacPlugin, RegistersExtensionSignatureAndKey) {
    SPluginRegistration expected = {&plugin::FLACPlugin_Init,
                                    &plugin::FLACPlugin_Close,
                                    {"extension:FLAC", "signature:43614c66", "format:FMT<flac>"},
                                    "  ++ audio format: FLAC (lossless)",
                                    "  !! audio format: FLAC (lossless) failed",
                                    "FMT<flac>"};
    expected.init_record.setup.widths[1] = 64;
    ExpectPluginRegistration(expected);
}

}  // namespace
}  // namespace format_test
