// The tracker-module stream format against libopenmpt's own rendering of the
// same module file (called here directly, with the same rate, interpolation
// and no repeats) and against ffprobe's length: a small 4-channel ProTracker
// module written by the test plays, seeks, ends where the song would loop,
// and carries its title and message; other input ends in error codes only.
#include "formats/tracker/tracker_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "../base/format_test_support.h"
#include "../flac/stream_test_util.h"
#include "sfx/tag_item.h"
#include "tracker_test_support.h"

namespace format_test {
namespace {

using plugin::CStreamFormat_MIDI;

// The same module in the 15-sample Soundtracker layout (no signature).
std::vector<uint8_t> MakeSoundtracker() {
    // In the 31-sample layout the song length sits at byte 950, after a 20-byte title and 31
    // headers of 30 bytes. Keeping 15 headers moves that byte to 470, the order table to 472 and
    // the patterns to 600.
    const std::vector<uint8_t> m = MakeMod("Old Song", "sine wave");
    std::vector<uint8_t> s(m.begin(), m.begin() + 20 + 15 * 30);
    s.push_back(m[950]);
    s.push_back(120);
    s.insert(s.end(), m.begin() + 952, m.begin() + 1080);
    // Skips the four signature bytes at 1080 to 1083, so pattern data follows the order table
    // directly. MakeMod gives sample data to its first sample alone, so the 16 dropped headers
    // take no audio with them.
    s.insert(s.end(), m.begin() + 1084, m.end());
    return s;
}

// googletest builds a fresh fixture for each test, so each one writes into its own `dir` and file
// names may repeat between tests. The registry and the list of formats come from the base class.
class TrackerTest : public StreamFormatTest {
protected:
    TempDir dir;

    // A failed write is recorded as a test failure, but the path is still returned and the test
    // goes on to open it.
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = dir.File(name);
        EXPECT_TRUE(WriteBytes(path, bytes));
        return path;
    }
    // Stores the new object in `out` before opening, so a test can still query a format whose open
    // was refused, as the GetFile() checks do. A null `format` asks for no particular rate, and
    // `value` is expected back in the info's requestValue.
    uint32_t Open(const std::string& path, CStreamFormat_MIDI** out, uint32_t selector = 0,
                  uint32_t flags = 0, const SAudioFormat* format = nullptr, uint32_t value = 0) {
        *out = new CStreamFormat_MIDI(&registry);
        SStreamFormatRequest r = MakeRequest(nullptr, selector, flags);
        r.format = format;
        r.value = value;
        return OpenKept(*out, OpenPath(path), r);
    }
};

// Compares one render per selector and rate with Reference, sample by sample. The three orders of
// 1.92 s give 5.76 s, which is 254016 frames at 44100 Hz.
TEST_F(TrackerTest, RendersAsLibopenmptAndEndsAtTheLoopPoint) {
    const std::vector<uint8_t> bytes = MakeMod("Tiny Song", "sine wave", 3);
    const std::string path = Write("song.mod", bytes);
    // ffprobe reads the song's length independently of the format.
    const std::string probed =
        Capture("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + path + "'",
                dir.File("probe.txt"));
    // atof gives 0 for text it cannot parse, so an ffprobe that is absent or prints no number
    // stops the test at the next line.
    const double seconds = std::atof(probed.c_str());
    ASSERT_NEAR(seconds, 5.76, 0.01);

    struct Case {
        uint32_t selector, rate, bits;
    };
    // Selector 0 without a plug-in start: the build's own bus width; others 32.
    const Case cases[] = {
        {0, 0, kBusSampleBits}, {1, 0, 32}, {0, 48000, kBusSampleBits}, {2, 22050, 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "selector " << c.selector << ", rate " << c.rate);
        // A case rate of 0 passes no wanted format at all, and the format is then expected to
        // choose 44100 Hz.
        const uint32_t rate = c.rate != 0 ? c.rate : 44100;
        SAudioFormat wanted = kUnsetAudioFormat;
        wanted.sampleRate = c.rate;
        CStreamFormat_MIDI* f = nullptr;
        ASSERT_EQ(Open(path, &f, c.selector, 0, c.rate != 0 ? &wanted : nullptr, 77), 0u);
        const SStreamFormatInfo info = Info(f);
        EXPECT_STREQ(f->GetName(), "FMT<mod>");
        EXPECT_EQ(info.decoded.sampleKind, kSampleKindFloat);
        EXPECT_EQ(info.decoded.bitsPerSample, c.bits);
        EXPECT_EQ(info.decoded.channels, 2u);
        EXPECT_EQ(info.decoded.channelMask, 3u);
        EXPECT_EQ(info.decoded.sampleRate, rate);
        EXPECT_EQ(info.decoded.blockAlign, 2 * c.bits / 8);
        // One frame of tolerance, because the expected count comes from a duration printed as
        // decimal text.
        EXPECT_NEAR(static_cast<double>(info.decoded.totalFrames), seconds * rate, 1.0);
        EXPECT_EQ(info.stored.sampleRate, rate);
        EXPECT_EQ(info.stored.bitsPerSample, c.bits);
        // The bit rate is that of the decoded samples, not of the module file: 44100 * 2 * 32 =
        // 2822400 for 32-bit output.
        EXPECT_EQ(info.bitRate, rate * 2 * c.bits);
        EXPECT_EQ(info.requestValue, 77u);
        EXPECT_EQ(info.unitValue, kUnitValueCompressed);

        const std::vector<float> want = Reference(bytes, static_cast<int32_t>(rate));
        // The reference must hold at least totalFrames stereo frames: for 254016 frames it needs
        // more than 508030 floats, so 508032. A length of 0 fails here too, since the unsigned
        // subtraction wraps to a huge number.
        ASSERT_GT(want.size(), size_t{2} * info.decoded.totalFrames - 2);
        // Reads of odd sizes, each flagged short, the last one with the end.
        const uint32_t capacity = info.decoded.blockAlign * 1000 + 5;
        // The capacity is five bytes more than 1000 frames, so whole frames cannot fill it: with
        // 8-byte frames, 8005 bytes take 1000 frames and leave 5 bytes over.
        std::vector<uint8_t> got, buffer(capacity);
        SStreamReadRequest req = {};
        // The bound keeps a format that does not report its end from looping forever. At 1000
        // frames a Read, 254016 frames take 255 Reads.
        for (int reads = 0; reads < 10000; ++reads) {
            req = {buffer.data(), capacity, nullptr, 0, 0};
            ASSERT_EQ(f->Read(&req), 1u);
            EXPECT_NE(req.flags & kReadShort, 0u);
            got.insert(got.end(), buffer.begin(), buffer.begin() + req.delivered);
            if ((req.flags & kReadEnd) != 0) break;
        }
        // Tells a real end from a loop that merely ran into its bound.
        ASSERT_NE(req.flags & kReadEnd, 0u);
        const std::vector<double> samples = FloatSamples(got, c.bits);
        ASSERT_EQ(samples.size(), want.size());
        size_t differ = 0;
        // Every float is exactly representable as a double, so exact comparison holds for 64-bit
        // output as well as for 32-bit.
        for (size_t i = 0; i < want.size(); ++i) differ += samples[i] != double{want[i]};
        EXPECT_EQ(differ, 0u);
        // The position stops at the length; later Reads report the end only.
        SStreamFormatStatus st = {};
        f->GetStatus(&st);
        EXPECT_EQ(st.currentFrame, info.decoded.totalFrames);
        EXPECT_EQ(st.totalFrames, info.decoded.totalFrames);
        req = {buffer.data(), capacity, nullptr, 0, 0};
        EXPECT_EQ(f->Read(&req), 1u);
        EXPECT_EQ(req.delivered, 0u);
        // Equality, not a bit test: a Read after the end carries no short flag beside the end
        // flag.
        EXPECT_EQ(req.flags, kReadEnd);
    }
}

// Checks each seek against the matching stretch of one continuous render, so both the landing
// frame and the player state there (order, row, sounding notes) have to be right.
TEST_F(TrackerTest, SeeksToTheFrameAndBackToTheStart) {
    const std::vector<uint8_t> bytes = MakeMod("Tiny Song", "sine wave", 3);
    const std::string path = Write("seek.mod", bytes);
    const std::vector<float> want = Reference(bytes, 44100);
    const size_t total = want.size() / 2;
    CStreamFormat_MIDI* f = nullptr;
    ASSERT_EQ(Open(path, &f, 1), 0u);
    // Targets inside a row, on row starts and in later orders; the first
    // 10 ms after a seek may differ (interpolation and volume ramps start
    // afresh), the rest follows the continuous render.
    for (const int64_t frame : {int64_t{441}, int64_t{22050}, int64_t{23814}, int64_t{44100},
                                int64_t{145530}, int64_t{200001}}) {
        // A row lasts 3 ticks of 20 ms, or 2646 frames at 44100 Hz. So 23814 is the start of row 9
        // and 145530 that of row 55, in the second order, while 22050 falls inside row 8 and
        // 200001 inside the third order.
        SCOPED_TRACE(frame);
        f->SetPosition(frame);
        const ReadResult rest = ReadAll(f, 8 * 777);
        ASSERT_TRUE(rest.ok);
        const std::vector<double> got = FloatSamples(rest.bytes, 32);
        // Landing even one frame off changes the count that is left, so this catches an error the
        // sample tolerance below might hide.
        ASSERT_EQ(got.size() / 2, total - static_cast<size_t>(frame));
        double worst = 0;
        // Starts 441 stereo frames in, 10 ms at 44100 Hz, to pass over the part that may differ.
        // The index counts single samples, hence the factor of 2 here and on the seek target.
        for (size_t i = 2 * 441; i < got.size(); ++i)
            worst = std::max(worst, std::fabs(got[i] - want[2 * static_cast<size_t>(frame) + i]));
        EXPECT_LE(worst, 1e-3);
    }
    // Back to the start: the render from the beginning again, exactly.
    f->SetPosition(0);
    const ReadResult again = ReadAll(f, 8 * 1024);
    ASSERT_TRUE(again.ok);
    const std::vector<double> got = FloatSamples(again.bytes, 32);
    // Must stop the test on a mismatch, because the loop below indexes both vectors by the
    // reference's size.
    ASSERT_EQ(got.size(), want.size());
    size_t differ = 0;
    for (size_t i = 0; i < want.size(); ++i) differ += got[i] != double{want[i]};
    EXPECT_EQ(differ, 0u);
    // Past the end: the first Read reports the end.
    f->SetPosition(static_cast<int64_t>(total) + 44100);
    SStreamReadRequest req = {nullptr, 0, nullptr, 0, 0};
    std::vector<uint8_t> buffer(8 * 64);
    req = {buffer.data(), static_cast<uint32_t>(buffer.size()), nullptr, 0, 0};
    ASSERT_EQ(f->Read(&req), 1u);
    EXPECT_EQ(req.delivered, 0u);
    EXPECT_NE(req.flags & kReadEnd, 0u);
}

// A describe-only open knows the length but delivers no samples. SetPosition(0) is what makes the
// same object play, and it then gives the full song.
TEST_F(TrackerTest, DescribeOnlyReportsTheEndUntilASeek) {
    const std::vector<uint8_t> bytes = MakeMod("Tiny Song", "sine wave");
    const std::string path = Write("d.mod", bytes);
    CStreamFormat_MIDI* f = nullptr;
    ASSERT_EQ(Open(path, &f, 1, kOpenDescribeOnly), 0u);
    EXPECT_GT(Info(f).decoded.totalFrames, 0);
    std::vector<uint8_t> buffer(8 * 256);
    SStreamReadRequest req = {buffer.data(), static_cast<uint32_t>(buffer.size()), nullptr, 0, 0};
    ASSERT_EQ(f->Read(&req), 1u);
    EXPECT_EQ(req.delivered, 0u);
    EXPECT_EQ(req.flags, kReadEnd);
    f->SetPosition(0);
    const ReadResult all = ReadAll(f, 8 * 1024);
    ASSERT_TRUE(all.ok);
    EXPECT_EQ(FloatSamples(all.bytes, 32).size(), Reference(bytes, 44100).size());
}

// Covers the tags read from a module, then the free functions that derive a format name and a file
// extension from text.
TEST_F(TrackerTest, TagsNameAndExtensions) {
    const ScopedLibrary tagParts;  // the format adds its tags through the engine
    ASSERT_TRUE(tagParts.ok());
    CStreamFormat_MIDI* f = nullptr;
    ASSERT_EQ(Open(Write("t.mod", MakeMod("Tiny Song", "sine wave")), &f), 0u);
    ITagCollection* tags = f->GetTags();
    EXPECT_EQ(TagText(tags, "TNID__TITLE"), "Tiny Song");
    EXPECT_EQ(TagText(tags, "FORMAT"), "MOD");
    // A ProTracker module has no song message: its sample names stand in.
    EXPECT_EQ(TagText(tags, "MESSAGE").rfind("sine wave", 0), 0u);
    // The title is filed under TNID__TITLE and is not repeated under the plain key.
    EXPECT_EQ(tags->Find("TITLE"), nullptr);
    EXPECT_STREQ(f->GetName(), "FMT<mod>");

    CStreamFormat_MIDI* g = nullptr;
    // MakeMod leaves the title field all zeros here. An empty title must add no tag, rather than a
    // tag with empty text.
    ASSERT_EQ(Open(Write("untitled.mod", MakeMod("", "x")), &g), 0u);
    EXPECT_EQ(g->GetTags()->Find("TNID__TITLE"), nullptr);

    // Tags never change the name unless the module's kind text has a blank.
    char name[32];
    // The name is the text before the first blank, in lower case. Without a blank, as in "MOD",
    // the answer is false and the caller keeps the name it has.
    EXPECT_TRUE(plugin::ModuleNameFromFormatTag("669 Extended", name, sizeof(name)));
    EXPECT_STREQ(name, "FMT<669>");
    EXPECT_TRUE(plugin::ModuleNameFromFormatTag("Impulse Tracker", name, sizeof(name)));
    EXPECT_STREQ(name, "FMT<impulse>");
    EXPECT_FALSE(plugin::ModuleNameFromFormatTag("MOD", name, sizeof(name)));

    struct Ext {
        const char* name;
        const char* extension;  // "" none
        // The expected ModuleRestrictSwitch answer: 0 for MOD, STK and M15 in upper case, 1 for
        // the other extensions here and for none. Case matters, so "MOD" gives 0 and "mod" gives
        // 1.
        uint32_t restrict;
    };
    // A dot in a directory name, a leading dot and a trailing dot each count as no extension.
    const Ext exts[] = {{"/a/song.MOD", "MOD", 0},
                        {"/a/song.mod", "mod", 1},
                        {"song.MODX", "MODX", 1},
                        {"/a.b/song", "", 1},
                        {".mod", "", 1},
                        {"song.", "", 1},
                        {"x", "", 1},
                        {"/x/a.STK", "STK", 0},
                        {"q.M15", "M15", 0},
                        {"tune.xm", "xm", 1}};
    for (const Ext& e : exts) {
        SCOPED_TRACE(e.name);
        char ext[16];
        // True is expected exactly when there is an extension. The buffer must hold an empty
        // string otherwise, since the next two lines read it either way. A length of 0 means the
        // name runs to its terminator.
        EXPECT_EQ(plugin::ModuleExtension(e.name, 0, ext, sizeof(ext)), e.extension[0] != 0);
        EXPECT_STREQ(ext, e.extension);
        EXPECT_EQ(plugin::ModuleRestrictSwitch(ext[0] != 0 ? ext : nullptr), e.restrict);
    }
    // A counted name stops at its length.
    char ext[16];
    // The first five characters are "a.mod", so the later ".xm" must not be seen.
    EXPECT_TRUE(plugin::ModuleExtension("a.mod.xm", 5, ext, sizeof(ext)));
    EXPECT_STREQ(ext, "mod");
}

// The same bytes are written under each name, so the extension alone decides. The accepted ones,
// STK and MOD in upper case, are among those for which ModuleRestrictSwitch answers 0 above.
TEST_F(TrackerTest, SignaturelessModulesOnlyUnderTheirOwnExtensions) {
    const std::vector<uint8_t> old = MakeSoundtracker();
    struct Case {
        const char* name;
        uint32_t answer;
    };
    const Case cases[] = {
        {"old.mod", 8}, {"old.STK", 0}, {"old.MOD", 0}, {"old.xm", 8}, {"old", 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CStreamFormat_MIDI* f = nullptr;
        ASSERT_EQ(Open(Write(c.name, old), &f, 1), c.answer);
        // A refused format must not hold on to the file it was offered.
        if (c.answer != 0) {
            EXPECT_EQ(f->GetFile(), nullptr);
            continue;
        }
        const ReadResult all = ReadAll(f, 8 * 1000);
        ASSERT_TRUE(all.ok);
        EXPECT_EQ(FloatSamples(all.bytes, 32).size(), Reference(old, 44100).size());
    }
}

TEST_F(TrackerTest, RefusalsAndDamagedInput) {
    auto* f = new CStreamFormat_MIDI(&registry);
    // This object does not go through Open, so it is added to the fixture's list by hand.
    formats_.push_back(f);
    // The format reads only: Create and Finalize answer 7, and Write takes 0 bytes.
    EXPECT_EQ(f->Create(nullptr, 0), 7u);
    EXPECT_EQ(f->Finalize(), 7u);
    EXPECT_EQ(f->Write("x", 1), 0u);
    SAudioFormat nearest = {};
    // Set to a stray value first, so that the 0 expected below proves CheckWriteFormat clears the
    // caller's struct.
    nearest.channels = 9;
    EXPECT_EQ(f->CheckWriteFormat(nullptr, &nearest), 7u);
    EXPECT_EQ(nearest.sampleKind, kSampleKindUnknown);
    EXPECT_EQ(nearest.channels, 0u);
    int64_t reached = 5;
    EXPECT_EQ(f->Seek(5, &reached), 0u);
    std::vector<uint8_t> buffer(64);
    SStreamReadRequest req = {buffer.data(), 64, nullptr, 0, 0};
    // With no file open Read answers 0, unlike the 1 it gives at the end of an open song.
    EXPECT_EQ(f->Read(&req), 0u);
    SStreamFormatRequest bad = {};
    EXPECT_EQ(f->Open(&bad, 71), 3u);

    struct Check {
        int32_t kind;
        uint16_t bits;
        uint32_t channels, answer;
        int32_t nearKind;
        uint16_t nearBits;
        uint32_t nearChannels;
    };
    // Unsigned 8-bit and signed 16-bit pass with one or two channels. For the rest, 8 bits turns
    // into unsigned 8 and other widths into signed 16, with channels brought into 1 to 2. Signed
    // 24-bit with 6 channels thus becomes signed 16-bit stereo, 4 bytes a frame.
    const Check checks[] = {
        {kSampleKindFloat, 32, 2, 34, kSampleKindSigned, 16, 2},
        {kSampleKindUnsigned, 8, 1, 0, 0, 0, 0},
        {kSampleKindSigned, 16, 2, 0, 0, 0, 0},
        {kSampleKindSigned, 8, 2, 34, kSampleKindUnsigned, 8, 2},
        {kSampleKindFloat, 16, 1, 34, kSampleKindSigned, 16, 1},
        {kSampleKindSigned, 16, 0, 34, kSampleKindSigned, 16, 1},
        {kSampleKindSigned, 16, 3, 34, kSampleKindSigned, 16, 2},
        {kSampleKindSigned, 24, 6, 34, kSampleKindSigned, 16, 2},
    };
    for (const Check& c : checks) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.channels << " channels");
        SAudioFormat want = kUnsetAudioFormat;
        want.sampleKind = c.kind;
        want.bitsPerSample = c.bits;
        want.channels = c.channels;
        want.sampleRate = 96000;
        SAudioFormat near = {};
        ASSERT_EQ(f->CheckReadFormat(&want, &near), c.answer);
        if (c.answer == 0) continue;
        EXPECT_EQ(near.sampleKind, c.nearKind);
        EXPECT_EQ(near.bitsPerSample, c.nearBits);
        EXPECT_EQ(near.channels, c.nearChannels);
        // The rate is handed back as asked, whatever else was changed.
        EXPECT_EQ(near.sampleRate, 96000u);
        EXPECT_EQ(near.blockAlign, c.nearChannels * c.nearBits / 8);
    }
    EXPECT_EQ(f->CheckReadFormat(nullptr, nullptr), 3u);

    // Not a module: 8, and the caller's file is given back.
    std::vector<uint8_t> junk(3000);
    for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<uint8_t>(i * 7 + 3);
    CStreamFormat_MIDI* g = nullptr;
    EXPECT_EQ(Open(Write("junk.mod", junk), &g), 8u);
    EXPECT_EQ(g->GetFile(), nullptr);

    // Cut and damaged modules open or are refused, and read to an end.
    const std::vector<uint8_t> original = MakeMod("Fuzz", "sine wave", 2);
    // A fixed seed makes every run damage the modules in the same way, so a failing round can be
    // repeated by its number.
    std::mt19937 rng(5);
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        std::vector<uint8_t> bytes = original;
        // Even rounds cut the module to a random length, possibly 0. Odd rounds overwrite 1 to 20
        // randomly chosen bytes and keep the length.
        if (round % 2 == 0) {
            bytes.resize(rng() % bytes.size());
        } else {
            for (int k = 1 + static_cast<int>(rng() % 20); k > 0; --k)
                bytes[rng() % bytes.size()] = static_cast<uint8_t>(rng());
        }
        CStreamFormat_MIDI* h = nullptr;
        const uint32_t answer = Open(Write("fz" + std::to_string(round) + ".mod", bytes), &h, 1);
        if (answer != 0) {
            EXPECT_EQ(answer, 8u);
            continue;
        }
        // Damage may make the song long: a bounded number of Reads, each
        // answering 1, up to the end or the bound.
        std::vector<uint8_t> block(8 * 4096);
        // 100 Reads of up to 4096 frames cover about 9.3 s at 44100 Hz, well beyond the 3.84 s of
        // the undamaged song.
        for (int reads = 0; reads < 100; ++reads) {
            SStreamReadRequest read = {block.data(), static_cast<uint32_t>(block.size()), nullptr,
                                       0, 0};
            ASSERT_EQ(h->Read(&read), 1u);
            ASSERT_LE(read.delivered, block.size());
            if ((read.flags & kReadEnd) != 0) break;
        }
    }
}

// Expects one extension call for each listed text, 26 in all, and one format call for the key.
// "MOD" is expected as "extension:MOD", upper case and without a dot.
TEST_F(TrackerTest, RegistersItsKeyAndExtensions) {
    SPluginRegistration expected;
    expected.init = &plugin::MIDIPlugin_Init;
    expected.close = &plugin::MIDIPlugin_Close;
    for (const char* e : {"MOD", "MDZ", "STK", "M15", "FST", "OCT", "S3M", "S3Z", "STM",
                          "STZ", "IT",  "ITZ", "XM",  "XMZ", "PTM", "PTZ", "MTM", "MTZ",
                          "669", "PSM", "AM",  "J2B", "DSM", "AMF", "OKT", "OKTA"})
        expected.calls.push_back(std::string("extension:") + e);
    expected.calls.push_back("format:FMT<mod>");
    expected.startedLine = "  ++ audio format: MIDI (XM,IT,MOD,S3M)";
    expected.failedLine = "   !! audio format: MIDI failed";
    expected.formatName = "FMT<mod>";
    expected.init_record.setup.widths[1] = 64;
    ExpectPluginRegistration(expected);
}

}  // namespace
}  // namespace format_test
