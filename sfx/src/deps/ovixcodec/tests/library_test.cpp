// The library's outer contract: initialisation count, names, the method record, the encoder
// stubs, argument checks, the info copy and the log bridge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

#include "codec_internal.h"
#include "fixtures.h"
#include "test_support.h"

namespace codec_test {
namespace {

struct LogLine {
    // Tells a null component from an empty name, which would both be stored as "".
    bool has_component;
    std::string component;
    int32_t level;
    std::string text;
};

std::mutex g_log_mutex;  // guards g_log_lines (FFmpeg may log from any thread)
std::vector<LogLine> g_log_lines;

void CaptureLog(const char* component, int32_t level, const char* text) {
    std::lock_guard<std::mutex> lock(g_log_mutex);
    // Both texts are copied into strings here, so the list does not depend on the caller's buffers
    // after the callback returns.
    g_log_lines.push_back({component != nullptr, component ? component : "", level, text});
}

std::vector<LogLine> TakeLog() {
    std::lock_guard<std::mutex> lock(g_log_mutex);
    std::vector<LogLine> lines;
    // The swap empties the shared list under the lock, so each call returns just the messages
    // since the previous one. Calling it and ignoring the result discards what has piled up.
    lines.swap(g_log_lines);
    return lines;
}

class LibraryTest : public ::testing::Test {
protected:
    // Runs once before the suite. The tests count on an initialised library, and the count test
    // below on a count of exactly 1 at its start.
    static void SetUpTestSuite() { EnsureLibrary(); }
};

TEST_F(LibraryTest, EnumerationsByExactName) {
    const std::pair<const char*, int32_t> table[] = {
        {"xFalse", 0},
        {"xTrue", 1},
        {"xDEC_INFO_STREAM", 0},
        {"xDEC_INFO_TAG", 1},
        {"xDEC_INFO_CONFIG", 2},
        {"xDEC_CFG_8BIT", 0},
        {"xDEC_CFG_16BIT", 1},
        {"xDEC_CFG_24BIT", 2},
        {"xDEC_CFG_32BIT", 3},
        {"xDEC_CFG_FLOAT", 4},
        {"xDEC_CFG_ST_SIGNED", 0},
        {"xDEC_CFG_ST_UNSIGNED", 1},
        {"xDEC_CFG_ST_FLOAT", 2},
        {"xSEEK_BYTES", 0},
        {"xSEEK_SAMPLES", 1},
        {"xSEEK_SECONDS", 2},
    };
    for (const auto& [name, value] : table) {
        // A value that is not in the table, so an untouched output cannot pass for an answer.
        int32_t out = -99;
        EXPECT_EQ(xCodecLibGetEnum(name, &out), 1) << name;
        EXPECT_EQ(out, value) << name;
    }
    // Wrong case, a trailing blank, an empty name and the name of a method record: the lookup
    // wants the exact name of an enumeration, and a miss leaves the output as it was.
    for (const char* name : {"xdec_cfg_float", "xDEC_CFG_FLOAT ", "", "xCodecLibMethods"}) {
        int32_t out = -99;
        EXPECT_EQ(xCodecLibGetEnum(name, &out), 0) << name;
        EXPECT_EQ(out, -99) << name;
    }
    int32_t out = 0;
    EXPECT_EQ(xCodecLibGetEnum(nullptr, &out), 0);
    EXPECT_EQ(xCodecLibGetEnum("xTrue", nullptr), 0);
}

TEST_F(LibraryTest, MethodRecordAndNames) {
    auto* record = static_cast<const xCodecLibMethods*>(xCodecLibGetMethod("xCodecLibMethods"));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->version, 0x20003u);
    const char* const names[] = {
        "xCodecLibInit",      "xCodecLibClose",    "xCodecLibGetEnum",   "xCodecLibGetMethod",
        "xCodecDecCreate",    "xCodecDecCreateFd", "xCodecDecDestroy",   "xCodecDecReset",
        "xCodecDecConfigure", "xCodecDecGetInfo",  "xCodecDecProcess",   "xCodecDecSeek",
        "xCodecEncCreate",    "xCodecEncDestroy",  "xCodecEncConfigure", "xCodecEncProcess",
        "xCodecEncFlush",     "xCodecEncAddTag",   "xCodecEncGetTag",
    };
    // Position i + 1 of the record holds the i-th function.
    void* slots[19];
    // Copying raw memory checks the order of the record without using its field names. Offset 8
    // skips position 0, which holds the version; with 8-byte pointers the copy covers 19 * 8 = 152
    // bytes, so a function inserted in the middle would shift the slots and break the comparison
    // with names.
    std::memcpy(slots, reinterpret_cast<const char*>(record) + 8, sizeof(slots));
    for (int i = 0; i < 19; ++i) {
        EXPECT_NE(slots[i], nullptr) << names[i];
        // The lookup by name and the record must lead to the same address.
        EXPECT_EQ(xCodecLibGetMethod(names[i]), slots[i]) << names[i];
    }
    EXPECT_EQ(record->xCodecLibInit, &xCodecLibInit);
    EXPECT_EQ(xCodecLibGetMethod("xcodeclibinit"), nullptr);
    EXPECT_EQ(xCodecLibGetMethod("xCodecFoo"), nullptr);
    EXPECT_EQ(xCodecLibGetMethod(nullptr), nullptr);
}

TEST_F(LibraryTest, EncoderEntriesAreStubs) {
    const xCodecLibMethods& m = Methods();
    // Stands in for handle, settings and data alike. The expected results depend only on null
    // pointers and a zero size: Process gives -1 for any of those and 0 otherwise, and GetTag
    // gives -1 for a null handle.
    int dummy = 0;
    uint32_t size = 0;
    EXPECT_EQ(m.xCodecEncCreate(&dummy), nullptr);
    EXPECT_EQ(m.xCodecEncCreate(nullptr), nullptr);
    EXPECT_EQ(m.xCodecEncProcess(&dummy, &dummy, 4, &size), 0);
    EXPECT_EQ(m.xCodecEncProcess(nullptr, &dummy, 4, &size), -1);
    EXPECT_EQ(m.xCodecEncProcess(&dummy, nullptr, 4, &size), -1);
    EXPECT_EQ(m.xCodecEncProcess(&dummy, &dummy, 0, &size), -1);
    EXPECT_EQ(m.xCodecEncProcess(&dummy, &dummy, 4, nullptr), -1);
    EXPECT_EQ(m.xCodecEncGetTag(nullptr, "k", nullptr, 0), -1);
    EXPECT_EQ(m.xCodecEncGetTag(&dummy, "k", nullptr, 0), 0);
    EXPECT_EQ(m.xCodecEncDestroy(&dummy), 0);
    EXPECT_EQ(m.xCodecEncConfigure(&dummy, &dummy), 0);
    EXPECT_EQ(m.xCodecEncFlush(&dummy, &dummy, 4, &size), 0);
    EXPECT_EQ(m.xCodecEncAddTag(&dummy, "k", "v"), 0);
}

TEST_F(LibraryTest, HandleCallsCheckTheirArguments) {
    const xCodecLibMethods& m = Methods();
    int32_t config = 4;
    uint8_t buffer[64];
    // Preset to a value other than 0, to show that a failing Process still sets the byte count to
    // 0.
    uint32_t got = 77;
    EXPECT_EQ(m.xCodecDecCreateFd(nullptr, buffer, nullptr), 0);
    EXPECT_EQ(m.xCodecDecConfigure(nullptr, &config), 0);
    EXPECT_EQ(m.xCodecDecGetInfo(nullptr, buffer, sizeof(buffer), 0), 0);
    EXPECT_EQ(m.xCodecDecProcess(nullptr, buffer, sizeof(buffer), &got), 0);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(m.xCodecDecSeek(nullptr, 2, 0.0), 0);
    EXPECT_EQ(m.xCodecDecReset(nullptr), 0);
    // Unlike the other calls here, destroying a null handle counts as success.
    EXPECT_EQ(m.xCodecDecDestroy(nullptr), 1);

    // A handle with no stream opened on it: the data calls fail, while the reset further down
    // succeeds with nothing to close.
    Decoder d;
    ASSERT_NE(d.handle, nullptr);
    EXPECT_EQ(m.xCodecDecConfigure(d.handle, nullptr), 0);
    EXPECT_EQ(m.xCodecDecCreateFd(d.handle, nullptr, nullptr), 0);
    // No open stream yet.
    got = 77;
    EXPECT_EQ(m.xCodecDecProcess(d.handle, buffer, sizeof(buffer), &got), 0);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(m.xCodecDecProcess(d.handle, buffer, sizeof(buffer), nullptr), 0);
    EXPECT_EQ(m.xCodecDecGetInfo(d.handle, buffer, sizeof(buffer), 0), 0);
    EXPECT_EQ(m.xCodecDecSeek(d.handle, 2, 1.0), 0);
    EXPECT_EQ(m.xCodecDecReset(d.handle), 1);
    // A path that does not exist, and one that is no audio.
    EXPECT_EQ(d.Open(const_cast<char*>("/nonexistent/x.flac")), 0);
    EXPECT_EQ(d.Open(const_cast<char*>("/etc/hostname")), 0);
}

// The info copy: the caller's whole buffer is cleared, then up to 1080 bytes copied; only the
// stream kind is answered.
TEST_F(LibraryTest, InfoCopiesUpToTheRecord) {
    const xCodecLibMethods& m = Methods();
    Decoder d;
    ASSERT_EQ(d.Open(const_cast<char*>(FixtureNamed("flac").path.c_str())), 1);
    // The filler shows what the call wrote: bytes 1080 to 1999 lie past the record and must come
    // back as 0, not 0xAA.
    std::vector<uint8_t> full(2000, 0xAA);
    ASSERT_EQ(m.xCodecDecGetInfo(d.handle, full.data(), 2000, 0), 1);
    for (size_t i = 1080; i < full.size(); ++i) ASSERT_EQ(full[i], 0) << i;
    xDecStreamInfo info;
    // Copied into a real record, as a byte buffer cannot be read through the struct type directly.
    std::memcpy(&info, full.data(), sizeof(info));
    EXPECT_EQ(info.sample_rate, 44100);
    EXPECT_EQ(info.channels, 2);
    // A short buffer gets the start of the same record. The stream stays open and unchanged
    // between the calls, so even addresses inside the record compare equal.
    std::vector<uint8_t> part(100, 0xAA);
    ASSERT_EQ(m.xCodecDecGetInfo(d.handle, part.data(), 100, 0), 1);
    EXPECT_EQ(std::memcmp(part.data(), full.data(), 100), 0);
    // Kinds 1 and 2 are xDEC_INFO_TAG and xDEC_INFO_CONFIG in the table of the first test; both
    // are refused, as are an empty and a null buffer.
    EXPECT_EQ(m.xCodecDecGetInfo(d.handle, part.data(), 100, 1), 0);
    EXPECT_EQ(m.xCodecDecGetInfo(d.handle, part.data(), 100, 2), 0);
    EXPECT_EQ(m.xCodecDecGetInfo(d.handle, part.data(), 0, 0), 0);
    EXPECT_EQ(m.xCodecDecGetInfo(d.handle, nullptr, 100, 0), 0);
}

// One stream per handle: a second open needs a reset; reset and destroy close the caller's data
// exactly once.
TEST_F(LibraryTest, OneStreamPerHandle) {
    const xCodecLibMethods& m = Methods();
    // Declared before the decoder and so destroyed after it, which keeps the streams and callbacks
    // alive as long as the handle may use them.
    MemoryStream first, second;
    ASSERT_TRUE(ReadFile(FixtureNamed("flac").path, first.data));
    second.data = first.data;
    xCodecIO io = MemoryStream::Callbacks(true);
    Decoder d(&io);
    ASSERT_EQ(d.Open(&first), 1);
    EXPECT_EQ(d.Open(&second), 0);
    // A refused open leaves the data with the caller, so its close callback must not run.
    EXPECT_EQ(second.close_calls, 0);
    uint8_t buffer[4096];
    uint32_t got = 0;
    // Reads part of the first stream only. The full comparison with the reference below then shows
    // that nothing of it is left over after the reset.
    EXPECT_EQ(m.xCodecDecProcess(d.handle, buffer, sizeof(buffer), &got), 1);
    EXPECT_GT(got, 0u);
    ASSERT_EQ(m.xCodecDecReset(d.handle), 1);
    EXPECT_EQ(first.close_calls, 1);
    EXPECT_EQ(m.xCodecDecReset(d.handle), 1);
    // Still 1: the second reset finds no stream to close.
    EXPECT_EQ(first.close_calls, 1);
    ASSERT_EQ(d.Open(&second), 1);
    Bytes out;
    ASSERT_TRUE(DecodeAll(d.handle, 4096, out));
    EXPECT_TRUE(out == ReferenceOf("flac"));
    // Reaching the end of the data does not close it; the destroy below does.
    EXPECT_EQ(second.close_calls, 0);
    m.xCodecDecDestroy(d.handle);
    // The handle is gone, so the wrapper must not keep it.
    d.handle = nullptr;
    EXPECT_EQ(second.close_calls, 1);
}

// The count: only the first init sets up, only the last close tears down; without the library
// nothing opens. The log function of the first init receives every message, with the logging
// object's name, and nothing after the last close.
TEST_F(LibraryTest, InitialisationCountAndLogBridge) {
    uint32_t version = 0;
    EXPECT_EQ(xCodecLibInit(&version, CaptureLog), 1);  // count 2: the log function is ignored
    EXPECT_EQ(version, 0x20003u);
    EXPECT_EQ(xCodecLibClose(), 1);
    // The suite's setup made the count 1 and the init above made it 2. These two closes bring it
    // to 0, and the third has nothing left to close and returns 0.
    EXPECT_EQ(xCodecLibClose(), 1);  // count 0
    EXPECT_EQ(xCodecLibClose(), 0);
    {
        Decoder d;
        EXPECT_EQ(d.Open(const_cast<char*>(FixtureNamed("flac").path.c_str())), 0);
    }
    // Drops whatever was captured so far, so the line count below starts from nothing.
    TakeLog();

    version = 0;
    EXPECT_EQ(xCodecLibInit(&version, CaptureLog), 1);
    // A nested init may pass null for both arguments. It must not replace CaptureLog, which the
    // messages below depend on.
    EXPECT_EQ(xCodecLibInit(nullptr, nullptr), 1);
    EXPECT_EQ(version, 0x20003u);
    EXPECT_EQ(av_log_get_level(), AV_LOG_INFO);

    // Below the INFO level checked above, yet it has to arrive: av_log hands every message to an
    // installed callback and leaves the filtering to it.
    av_log(nullptr, AV_LOG_DEBUG, "plain %d", 7);
    const AVCodec* flac = avcodec_find_decoder_by_name("flac");
    AVCodecContext* ctx = avcodec_alloc_context3(flac);
    // Logging through a codec context is what supplies a component name; a null object gives none.
    av_log(ctx, AV_LOG_WARNING, "from %s", "context");
    avcodec_free_context(&ctx);
    // Longer than the bridge passes on: 2047 of the 3000 characters must arrive.
    const std::string long_text(3000, 'x');
    av_log(nullptr, AV_LOG_ERROR, "%s", long_text.c_str());
    // This one call logs two lines, an error (16) with the format's number and a warning (24) with
    // the file's name, so four calls give the five lines expected below.
    ovix::codec::LogUnsupportedFormat(AV_SAMPLE_FMT_S64P, "/music/a.wv");
    std::vector<LogLine> lines = TakeLog();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_FALSE(lines[0].has_component);
    EXPECT_EQ(lines[0].level, AV_LOG_DEBUG);  // no level filter
    EXPECT_EQ(lines[0].text, "plain 7");
    EXPECT_TRUE(lines[1].has_component);
    EXPECT_EQ(lines[1].component, "flac");
    EXPECT_EQ(lines[1].text, "from context");
    EXPECT_EQ(lines[2].text, std::string(2047, 'x'));
    EXPECT_FALSE(lines[3].has_component);
    EXPECT_EQ(lines[3].level, 16);
    EXPECT_EQ(lines[3].text, "xStream_GetInfo: unsupported audio format id: " +
                                 std::to_string(AV_SAMPLE_FMT_S64P));
    EXPECT_FALSE(lines[4].has_component);
    EXPECT_EQ(lines[4].level, 24);
    EXPECT_EQ(lines[4].text, "xFile_Open: unsupported audio format: file[/music/a.wv]");

    // Two closes for the two inits above; the second one is the last and detaches the log
    // function.
    EXPECT_EQ(xCodecLibClose(), 1);
    EXPECT_EQ(xCodecLibClose(), 1);
    av_log(nullptr, AV_LOG_ERROR, "dropped");
    EXPECT_TRUE(TakeLog().empty());

    // Back to the state the other tests expect: initialised, messages discarded.
    EXPECT_EQ(xCodecLibInit(&version, [](const char*, int32_t, const char*) {}), 1);
    // Opening a file shows that the library works again after a full teardown.
    Decoder d;
    EXPECT_EQ(d.Open(const_cast<char*>(FixtureNamed("flac").path.c_str())), 1);
}

// Decoders' planar output is delivered interleaved: the record reports the packed form.
TEST_F(LibraryTest, SampleFormatsReportTheirPackedForm) {
    // The type numbers are those of the xDEC_CFG_ST_ names: 0 signed, 1 unsigned, 2 float. Planar
    // and packed variants of a format must give the same answer; 64-bit integers have no form the
    // record can report.
    struct Case {
        AVSampleFormat format;
        bool ok;
        AVSampleFormat packed;
        int32_t type, bits;
    };
    const Case cases[] = {
        {AV_SAMPLE_FMT_U8, true, AV_SAMPLE_FMT_U8, 1, 8},
        {AV_SAMPLE_FMT_U8P, true, AV_SAMPLE_FMT_U8, 1, 8},
        {AV_SAMPLE_FMT_S16, true, AV_SAMPLE_FMT_S16, 0, 16},
        {AV_SAMPLE_FMT_S16P, true, AV_SAMPLE_FMT_S16, 0, 16},
        {AV_SAMPLE_FMT_S32, true, AV_SAMPLE_FMT_S32, 0, 32},
        {AV_SAMPLE_FMT_S32P, true, AV_SAMPLE_FMT_S32, 0, 32},
        {AV_SAMPLE_FMT_FLT, true, AV_SAMPLE_FMT_FLT, 2, 32},
        {AV_SAMPLE_FMT_FLTP, true, AV_SAMPLE_FMT_FLT, 2, 32},
        {AV_SAMPLE_FMT_DBL, true, AV_SAMPLE_FMT_DBL, 2, 64},
        {AV_SAMPLE_FMT_DBLP, true, AV_SAMPLE_FMT_DBL, 2, 64},
        {AV_SAMPLE_FMT_S64, false, AV_SAMPLE_FMT_NONE, 0, 0},
        {AV_SAMPLE_FMT_S64P, false, AV_SAMPLE_FMT_NONE, 0, 0},
        {AV_SAMPLE_FMT_NONE, false, AV_SAMPLE_FMT_NONE, 0, 0},
    };
    for (const Case& c : cases) {
        AVSampleFormat packed = AV_SAMPLE_FMT_NONE;
        int32_t type = 0, bits = 0;
        ASSERT_EQ(ovix::codec::PackedSampleFormat(c.format, &packed, &type, &bits), c.ok)
            << av_get_sample_fmt_name(c.format);
        // For a refused format the outputs are not checked, so the table's values in those rows
        // only fill the columns.
        if (!c.ok) continue;
        EXPECT_EQ(packed, c.packed);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(bits, c.bits);
    }
}

// The interleaving kernels (vector paths for pairs, 5.1 and groups of four) against a plain
// sample-by-sample interleave, for every sample width, many channel counts, lengths that leave
// remainders and a destination that is not aligned.
TEST_F(LibraryTest, InterleaveMatchesThePlainLoop) {
    // A fixed seed, so a failure comes back with the same bytes in the next run.
    std::mt19937 rng(7);
    for (int bytes : {1, 2, 4, 8}) {
        for (int channels : {1, 2, 3, 4, 5, 6, 7, 8, 9, 12}) {
            // 0 checks the empty case; 1027 is 1024 + 3 and 17 is 16 + 1, so blocks of four or
            // more samples leave a tail for the scalar code.
            for (int samples : {0, 1, 3, 4, 5, 17, 1027}) {
                std::vector<std::vector<uint8_t>> planes(channels);
                std::vector<const uint8_t*> pointers;
                for (auto& plane : planes) {
                    plane.resize(static_cast<size_t>(samples) * bytes);
                    for (auto& b : plane) b = static_cast<uint8_t>(rng());
                    pointers.push_back(plane.data());
                }
                const size_t total = static_cast<size_t>(samples) * channels * bytes;
                std::vector<uint8_t> expected(total);
                for (int i = 0; i < samples; ++i) {
                    for (int c = 0; c < channels; ++c) {
                        // Sample i of channel c belongs at (i * channels + c) * bytes. With 6
                        // channels of 2 bytes, sample 3 of channel 1 goes to (18 + 1) * 2 = 38 and
                        // comes from byte 6 of its plane.
                        std::memcpy(&expected[(static_cast<size_t>(i) * channels + c) * bytes],
                                    &planes[c][static_cast<size_t>(i) * bytes], bytes);
                    }
                }
                // One spare byte at each end. Writing from offset 1 makes the destination
                // unaligned, and the two 0xEE bytes show a write before or past the total, also
                // when the total is 0.
                std::vector<uint8_t> out(total + 2, 0xEE);
                ovix::codec::Interleave(out.data() + 1, pointers.data(), channels, samples, bytes);
                ASSERT_TRUE(std::equal(expected.begin(), expected.end(), out.begin() + 1))
                    << bytes << " bytes, " << channels << " channels, " << samples << " samples";
                ASSERT_EQ(out[0], 0xEE);
                ASSERT_EQ(out[total + 1], 0xEE);
            }
        }
    }
}

// Seeks go to any frame except at 0 and for Monkey's Audio, which seek backward.
TEST_F(LibraryTest, SeekFlags) {
    EXPECT_EQ(ovix::codec::SeekFlags(1000, AV_CODEC_ID_FLAC), AVSEEK_FLAG_ANY);
    // A negative target is not treated like 0: only exactly 0 switches to the backward flag, which
    // asks for a position at or before the target.
    EXPECT_EQ(ovix::codec::SeekFlags(-5, AV_CODEC_ID_MP3), AVSEEK_FLAG_ANY);
    EXPECT_EQ(ovix::codec::SeekFlags(0, AV_CODEC_ID_FLAC), AVSEEK_FLAG_BACKWARD);
    EXPECT_EQ(ovix::codec::SeekFlags(1000, AV_CODEC_ID_APE), AVSEEK_FLAG_BACKWARD);
    EXPECT_EQ(ovix::codec::SeekFlags(0, AV_CODEC_ID_APE), AVSEEK_FLAG_BACKWARD);
}

}  // namespace
}  // namespace codec_test
