// The player's format, reference, browser-position, wake-notice and station
// texts, as case tables against the forms the texts are specified with.
#include "player/state/format_texts.h"

#include <gtest/gtest.h>

#include <string>

#include "player/playback/playback_part_data.h"
#include "player/playback/stream_texts.h"
#include "player/player.h"
#include "util/text.h"

namespace ovix::mp {
namespace {

// Only a dot behind the last slash counts: "/music/a.b/track" gives an empty text, where a plain
// search for the last dot would return "b/track". A trailing dot, an empty path and a null path
// also give an empty text, so callers need no check of their own.
TEST(FormatTexts, PathExtensionIsTheTextAfterTheLastDotOfTheLastPathPart) {
    const struct {
        const char* path;
        const char* extension;
    } cases[] = {
        {"/music/a.b/track.wv", "wv"},
        {"/music/a.b/track", ""},
        {"/music/track.", ""},
        {"track.tar.flac", "flac"},
        {"", ""},
        {nullptr, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PathExtension(c.path), c.extension) << (c.path ? c.path : "(null)");
}

// The format name is what stands between the angle brackets of the key, upper-cased, with the
// output mode in front when there is one and it is shown. The MQA flag replaces the name, and the
// DSD forms add the rate as a multiple of 44100: 5644800 / 44100 = 128. Memory PCM shows bit depth
// and file extension instead, but falls back to mode and key name when the path has no extension.
TEST(FormatTexts, FormatTextFollowsModeFormatRateAndMemoryPcmPath) {
    const WString usb = util::WideFromUtf8("USB");
    const WString depth24 = util::WideFromUtf8("24-bit");
    const WString depth32fp = util::WideFromUtf8("32-bit fp");
    const struct {
        const char* name;
        const WString* mode;
        bool mode_shown;
        const char* format;
        uint32_t rate;
        bool mqa;
        const WString* depth;
        const char* path;
        const char* expected;
    } cases[] = {
        {"PCM with the mode", &usb, true, "FMT<flac>", 96000, false, &depth24, "/m/a.flac",
         "USB / FLAC"},
        {"PCM, mode 2 hides the mode", &usb, false, "FMT<flac>", 96000, false, &depth24,
         "/m/a.flac", "FLAC"},
        {"DoP at 64 times 44.1 kHz", nullptr, true, "FMT<dop>", 2822400, false, &depth24, "",
         "DSD64"},
        {"DoP at 128 times", nullptr, true, "FMT<dop>", 5644800, false, &depth24, "", "DSD128"},
        {"DSD", nullptr, true, "FMT<dsd>", 2822400, false, &depth24, "", "DPCM64"},
        {"MQA", &usb, true, "FMT<flac>", 44100, true, &depth24, "", "USB / MQA"},
        {"memory PCM with an extension", &usb, true, "FMT<mempcm>", 44100, false, &depth24,
         "/music/a.b/track.wv", "24-BIT / WV"},
        {"memory PCM, key in other case", &usb, true, "fmt<MEMPCM>", 44100, false, &depth24,
         "/music/a.b/track.wv", "24-BIT / WV"},
        {"memory PCM without an extension", &usb, true, "FMT<mempcm>", 44100, false, &depth24,
         "/music/a.b/track", "USB / MEMPCM"},
        {"memory PCM cut at 15", nullptr, true, "FMT<mempcm>", 44100, false, &depth32fp,
         "/m/x.flac", "32-BIT FP / FLA"},
        {"memory PCM, non-ASCII extension upper-cased by character", nullptr, true, "FMT<mempcm>",
         44100, false, &depth24, "/m/x.\xC3\xA9t\xC3\xA9", "24-BIT / \xC3\x89T\xC3\x89"},
        {"memory PCM, a character that does not fit is left out", nullptr, true, "FMT<mempcm>",
         44100, false, &depth24, "/m/x.abcde\xC3\xA9", "24-BIT / ABCDE"},
    };
    for (const auto& c : cases) {
        SFormatTextInput input;
        input.output_mode = c.mode;
        input.output_mode_shown = c.mode_shown;
        input.format_key = c.format;
        input.rate = c.rate;
        input.mqa = c.mqa;
        input.bit_depth = c.depth;
        input.entry_path = c.path;
        char out[16];
        // Filling the buffer first leaves no zero byte in it, so a missing terminator can't be
        // hidden by memory that happened to be zero.
        std::memset(out, 'x', sizeof out);
        BuildFormatText(input, out);
        EXPECT_EQ(std::string(out), c.expected) << c.name;
        // The limit counts bytes, as 16 less the terminator. "32-BIT FP / FLAC" needs 16 and loses
        // its last letter. "24-BIT / ABCDE" takes 14, so the two-byte character behind it is
        // dropped whole rather than split into invalid UTF-8.
        EXPECT_LE(std::strlen(out), 15u) << c.name;
    }
}

// Kind 2 is what turns 32 bits into "32-bit fp"; kind 1 gives the plain bit count. Rates and bit
// rates change unit with their size: 900 stays in Kbps while 1411 becomes "1.4 Mbps", and 2822400
// Hz becomes "2.8 MHz".
TEST(FormatTexts, TheFourTextsOfRateBitsBitRateAndFormat) {
    const WString usb = util::WideFromUtf8("USB");
    const struct {
        const char* name;
        int32_t kind;
        uint32_t rate, bits, kbps;
        const char* format_key;
        bool mqa;
        const char* path;
        const char *rate_text, *depth_text, *kbps_text, *format_text;
    } cases[] = {
        {"PCM 16-bit", 1, 44100, 16, 1411, "FMT<wav>", false, "/m/a.wav", "44.1 kHz", "16-bit",
         "1.4 Mbps", "USB / WAV"},
        {"PCM float", 2, 48000, 32, 320, "FMT<vorbis>", false, "/m/a.ogg", "48 kHz", "32-bit fp",
         "320 Kbps", "USB / VORBIS"},
        {"DoP", 1, 2822400, 24, 4234, "FMT<dop>", false, "/m/a.dff", "2.8 MHz", "24-bit",
         "4.2 Mbps", "USB / DSD64"},
        {"MQA", 1, 96000, 24, 900, "FMT<flac>", true, "/m/a.flac", "96 kHz", "24-bit", "900 Kbps",
         "USB / MQA"},
        {"memory PCM", 1, 44100, 24, 0, "FMT<mempcm>", false, "/m/x.wv", "44.1 kHz", "24-bit",
         "0 Kbps", "24-BIT / WV"},
    };
    for (const auto& c : cases) {
        // The bit depth is left unset here. The memory PCM case still expects "24-BIT / WV", so
        // BuildFormatTexts has to supply the depth from its own kind and bits arguments before it
        // builds the format text.
        SFormatTextInput input;
        input.output_mode = &usb;
        input.format_key = c.format_key;
        input.rate = c.rate;
        input.mqa = c.mqa;
        input.entry_path = c.path;
        SFormatTexts texts;
        BuildFormatTexts(c.kind, c.rate, c.bits, c.kbps, input, texts);
        EXPECT_EQ(util::ToUtf8(texts.rate), c.rate_text) << c.name;
        EXPECT_EQ(util::ToUtf8(texts.bitDepth), c.depth_text) << c.name;
        EXPECT_EQ(util::ToUtf8(texts.bitRate), c.kbps_text) << c.name;
        EXPECT_EQ(std::string(texts.format), c.format_text) << c.name;
    }
}

// The whole key is compared without regard to case. A key that lacks its closing bracket doesn't
// match, and an empty or null key counts as not variable.
TEST(FormatTexts, OnlyFormatsWhoseBitRateVariesWithinAStreamAreVariable) {
    const struct {
        const char* key;
        bool variable;
    } cases[] = {
        {"FMT<mpeg>", true},  {"fmt<VORBIS>", true}, {"FMT<opus>", true}, {"FMT<wv>", true},
        {"FMT<speex>", true}, {"FMT<flac>", false},  {"FMT<wav>", false}, {"FMT<dsd>", false},
        {"FMT<mpeg", false},  {"", false},           {nullptr, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsVariableBitrateFormat(c.key), c.variable) << (c.key ? c.key : "(none)");
}

TEST(FormatTexts, WideTextsAreCutAtTheirLimits) {
    const WString rate = util::WideFromUtf8("0123456789012345678901234567890123456789");
    // The limit is the number of characters kept: 31 of the 40 remain, ending in the 0 of the
    // fourth group. A text below its limit comes back unchanged.
    EXPECT_EQ(util::ToUtf8(CutText(rate, 31)), "0123456789012345678901234567890");
    EXPECT_EQ(util::ToUtf8(CutText(util::WideFromUtf8("320 Kbps"), 15)), "320 Kbps");
}

// The exclamation mark closes the fixed fields even when no extra text follows. Ids are printed as
// signed 64-bit numbers, so both ends of that range must come out in full.
TEST(FormatTexts, ResumeReferenceJoinsItsFieldsWithSemicolonsAndEndsWithTheExtraText) {
    const struct {
        int64_t list;
        int32_t kind;
        int64_t entry;
        int64_t progress;
        const char* extra;
        const char* expected;
    } cases[] = {
        {5, 6, 17, 1234, "", "PGUID:5;PTYPE:6;EGUID:17;EPRGR:1234!"},
        {5, 6, 17, 1234, "TOP:3,ITR:2,POS:0|",
         "PGUID:5;PTYPE:6;EGUID:17;EPRGR:1234!TOP:3,ITR:2,POS:0|"},
        // Entry ids are CRC-64 values; many print negative.
        {12, 7, -3, 0, "", "PGUID:12;PTYPE:7;EGUID:-3;EPRGR:0!"},
        {INT64_MAX, 26, INT64_MIN, 10000, "",
         "PGUID:9223372036854775807;PTYPE:26;"
         "EGUID:-9223372036854775808;EPRGR:10000!"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatResumeReference(c.list, c.kind, c.entry, c.progress, c.extra), c.expected);
}

// The result is played * 10000 / (played + remaining), rounded to nearest: 2 of 3 is 6666.7 and
// gives 6667. An exact half rounds up, as 1 of 20000 gives 1. A total of zero must not be divided
// by, and a negative played time counts as 0.
TEST(FormatTexts, ResumeProgressIsTheRoundedPlayedPartInTenThousandths) {
    const struct {
        int64_t played, remaining, expected;
    } cases[] = {
        {0, 0, 0},    {0, 1000, 0},  {1000, 0, 10000}, {1, 2, 3333},
        {2, 1, 6667}, {1, 19999, 1}, {1, 20001, 0},  // 0.49995 rounds down
        {-5, 10, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResumeProgress(c.played, c.remaining), c.expected)
            << c.played << "/" << c.remaining;
}

TEST(FormatTexts, BrowserPositionHasTheHeadThenOnePartPerLayer) {
    EXPECT_EQ(FormatBrowserPosition(3, 1, 0, {}), "TOP:3,ITR:1,POS:0|");
    // The ITR value is written as passed and isn't derived from the layers: it is 3 here with two
    // layers given. Each layer ends with its own semicolon, the last one included.
    EXPECT_EQ(FormatBrowserPosition(4, 3, 12, {{5, 77, 4}, {9, -2, 0}}),
              "TOP:4,ITR:3,POS:12|TYPE:5,GUID:77,LPOS:4;TYPE:9,GUID:-2,LPOS:0;");
}

TEST(FormatTexts, WakeNoticeIsTheTitleABlankAndTheClockTime) {
    // Hour and minute are padded to two digits. An empty title still leaves the blank in front of
    // the time.
    EXPECT_EQ(FormatWakeNotice("Wake up", 7, 5), "Wake up 07:05");
    EXPECT_EQ(FormatWakeNotice("Wake up", 23, 59), "Wake up 23:59");
    EXPECT_EQ(FormatWakeNotice("", 0, 0), " 00:00");
}

TEST(FormatTexts, WakeNoticeAtUsesTheLocalTimeOfTheWakeTime) {
    std::tm local{};
    local.tm_year = 126;
    local.tm_mon = 11;
    local.tm_mday = 18;
    local.tm_hour = 7;
    local.tm_min = 5;
    // A negative value lets mktime work out whether daylight saving applies. The zero left by the
    // initializer would assert standard time and could shift the hour in some time zones.
    local.tm_isdst = -1;
    const std::time_t wake = std::mktime(&local);
    const std::string text = FormatWakeNoticeAt(wake);
    // This must stop the test on failure, since with a shorter text the subtraction below would
    // wrap around and substr would throw.
    ASSERT_GE(text.size(), 6u);
    EXPECT_EQ(text.substr(text.size() - 6), " 07:05");
}

// The album stands in only when the title is empty. An artist alone gives no name, and an empty
// artist leaves out the separator too.
TEST(FormatTexts, StationNameComesFromTitleOrAlbumWithTheArtist) {
    const struct {
        const char *title, *album, *artist, *expected;
    } cases[] = {
        {"Morning Show", "Album", "Host", "Morning Show | Host"},
        {"", "Album", "Host", "Album | Host"},
        {"Morning Show", "", "", "Morning Show"},
        {"", "", "Host", ""},
        {"", "", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StationNameFromTrack(c.title, c.album, c.artist), c.expected);
}

TEST(FormatTexts, StationUrlFolderKeepsTheSchemesDoubleSlash) {
    const struct {
        const char *url, *expected;
    } cases[] = {
        {"http://radio.example/live/stream.mp3", "http://radio.example/live"},
        {"http://radio.example/stream", "http://radio.example"},
        {"http://radio.example", "http://"},
        {"https://radio.example:8000/", "https://radio.example:8000"},
        {"no-slash", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(StationUrlFolder(c.url), c.expected) << c.url;
}

// What the player's own state gives while play lists, the browser and the
// engine's sounds are not there.
TEST(PlayerTexts, WithoutListBrowserOrSoundTheTextsStayEmpty) {
    CPlayer player;
    std::string resume = "kept";
    player.BuildResumeReference(&resume);
    EXPECT_EQ(resume, "kept");  // no active list: nothing built, nothing copied
    // There is nothing to compare here: the call passes by returning, so a null target has to be
    // tolerated.
    player.BuildResumeReference(nullptr);
    // Unlike the resume reference above, which leaves its target untouched, this text is cleared
    // when there is nothing to describe. The old value is there to show the difference.
    std::string position = "TOP:1,ITR:0,POS:0|";
    player.BuildBrowserPositionString(1, position);
    EXPECT_TRUE(position.empty());
    uint32_t kbps = 7;
    EXPECT_FALSE(player.GetFormatInfo(kbps));
    player.SetStreamInfo(nullptr);
    // Without an open output there is no output format to show.
    EXPECT_EQ(player.GetOutputFormat().rate, 0);
    EXPECT_FALSE(player.IsStreamSource());
}

// A reading of the current sound's bit rate rewrites the bit-rate text the
// play controls show, as the four texts write it; a stream without a known
// length is a stream source.
TEST(PlayerTexts, ABitRateReadingRewritesTheBitRateText) {
    // One player serves every case, so each reading must replace the text of the one before. A
    // negative reading is shown as zero.
    CPlayer player;
    const struct {
        int32_t kbps;
        const char* text;
    } cases[] = {{320, "320 Kbps"}, {1411, "1.4 Mbps"}, {0, "0 Kbps"}, {-5, "0 Kbps"}};
    for (const auto& c : cases) {
        player.SetBitrate(c.kbps);
        EXPECT_EQ(util::ToUtf8(player.FormatTexts().bitRate), c.text) << c.kbps;
    }
    // Setting this flag alone is enough to change the answer; no stream is opened and no stream
    // info is set.
    player.PlaybackPart().TimeTexts().unknownLength = true;
    EXPECT_TRUE(player.IsStreamSource());
}

}  // namespace
}  // namespace ovix::mp
