// The plain rules of a new sound as case tables: source classes, read-ahead
// buffers, format keys by MIME type, creation flags, the preload point, the
// pitch effect's frame size and the USB rate table.
#include "player/playback/sound_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace ovix::mp::sound_rules {
namespace {

// Runs the sound rules over tables of inputs and expected results, one table or more to a test.
// The checks are expectations and not assertions, so one wrong row does not hide the rows after
// it. The tests share no state and can run in any order. Text turns a null string into "(none)",
// because a std::string must not be built from null and a missing key has to be comparable and
// printable. Mask builds the rate masks for the last two tests from table indices.
std::string Text(const char* s) { return s != nullptr ? s : "(none)"; }

TEST(SoundRules, ClassifiesPathsByTheirPrefixInAnyCase) {
    const struct {
        const char* path;
        // The last flag refines the one before it: an sftp path sets both ftp and sftp, an ftps
        // path ftp alone.
        bool stream, smb, upnp, ftp, sftp;
    } cases[] = {
        {"/music/a.flac", false, false, false, false, false},
        {"HTTP://radio.example/live", true, false, false, false, false},
        {"https://x/y.mp3", true, false, false, false, false},
        {"smb://nas/share/a.flac", false, true, false, false, false},
        {"upnp://uuid/item", false, false, true, false, false},
        {"ftps://host/a.mp3", false, false, false, true, false},
        {"sftp://host/a.mp3", false, false, false, true, true},
        // The web kind's streaming schemes and the places are none of these.
        {"RTSP://host/live", false, false, false, false, false},
        {"uwps://music/a.flac", false, false, false, false, false},
    };
    for (const auto& c : cases) {
        // Adds the path to each failure message of this round, as the five checks below carry none
        // of their own.
        SCOPED_TRACE(c.path);
        const SSourceClass got = ClassifyPath(c.path);
        EXPECT_EQ(got.stream, c.stream);
        EXPECT_EQ(got.smb, c.smb);
        EXPECT_EQ(got.upnp, c.upnp);
        EXPECT_EQ(got.ftp, c.ftp);
        EXPECT_EQ(got.sftp, c.sftp);
    }
    // The entry's flags decide before the path does.
    EXPECT_TRUE(ClassifyEntry("/not/a/url", true, false).stream);
    // With only the second flag set, the http prefix no longer makes a stream.
    EXPECT_FALSE(ClassifyEntry("http://x/a.mp3", false, true).stream);
    // With both flags set, the first one wins.
    EXPECT_TRUE(ClassifyEntry("http://x/a.mp3", true, true).stream);
}

TEST(SoundRules, ReadAheadBufferByRemoteness) {
    const struct {
        // A local file gets 10000 ms whatever the network setting says. A remote one gets the
        // setting itself, even 250, but over sftp no less than 30000: 15000 is raised, 90000
        // stays.
        bool remote, sftp;
        int32_t net, want;
    } cases[] = {
        {false, false, 15000, 10000}, {true, false, 15000, 15000}, {true, false, 250, 250},
        {true, true, 15000, 30000},   {true, true, 90000, 90000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadAheadMs(c.remote, c.sftp, c.net), c.want)
            << c.remote << c.sftp << " " << c.net;
}

TEST(SoundRules, FormatKeysByMimeType) {
    const struct {
        const char* mime;
        // Decides whether most types count at all: audio/flac gives its key when true and none
        // when false, while audio/x-ape gives the same key either way.
        bool byMime;
        const char* want;
    } cases[] = {
        {"audio/mpeg", true, "FMT<mpeg>"},
        {"AUDIO/AAC", true, "FMT<multi>"},
        {"audio/ogg", true, "FMT<vorbis>"},
        {"audio/opus", true, "FMT<opus>"},
        {"audio/flac", true, "FMT<flac>"},
        {"audio/wav", true, "FMT<wav>"},
        {"audio/x-ape", false, "FMT<multi>"},
        {"audio/x-ape", true, "FMT<multi>"},
        {"audio/flac", false, nullptr},
        {"video/mp4", true, nullptr},
        {nullptr, true, nullptr},
    };
    // Both sides go through Text so that contents are compared; two plain char pointers would be
    // compared by address.
    for (const auto& c : cases)
        EXPECT_EQ(Text(FormatKeyForMime(c.mime, c.byMime)), Text(c.want))
            << Text(c.mime) << " by MIME " << c.byMime;
    // A server that reports Ogg for an Opus file is overruled by the extension.
    EXPECT_STREQ(ChooseMimeType("audio/ogg", "audio/opus"), "audio/opus");
    // Ogg stays when the extension does not say Opus.
    EXPECT_STREQ(ChooseMimeType("audio/ogg", "audio/ogg"), "audio/ogg");
    EXPECT_STREQ(ChooseMimeType(nullptr, "audio/flac"), "audio/flac");
    // The Opus extension overrules a reported Ogg, not a reported MPEG type.
    EXPECT_STREQ(ChooseMimeType("audio/mpeg", "audio/opus"), "audio/mpeg");
}

TEST(SoundRules, CreationFlags) {
    const struct {
        // The bit 0x80000 appears only when upmix and mono are both off. The later rows switch
        // upmix on to keep it out, so that each shows one other option alone: with dop, 0x54 lands
        // 32 bits up and joins the base to give 0x5500000000.
        bool dop, precise, follow, upmix, mono;
        uint64_t want;
    } cases[] = {
        {false, false, false, false, false, 0x100080000ull},
        {false, false, false, true, false, 0x100000000ull},
        {false, false, false, false, true, 0x100000000ull},
        {false, true, false, true, false, 0x2100000000ull},
        {false, false, true, true, false, 0x100100000000ull},
        {true, false, false, true, false, 0x5500000000ull},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CreationFlags(0x100000000ull, c.dop, 0x54, c.precise, c.follow, c.upmix, c.mono),
                  c.want);
}

TEST(SoundRules, PreloadFractionLeavesRoomForTheCrossfade) {
    const struct {
        // The results stay between 0.1 and 0.85. For 20000 ms with a 10000 ms fade, 0.4 is the
        // point at 8000 ms, 2000 ms before the fade begins. An unknown length of 0 gives the upper
        // bound.
        int64_t length;
        int32_t crossfadeOut;
        float want;
    } cases[] = {
        {20000, 10000, 0.4f}, {5000, 10000, 0.1f},  {100000, 10000, 0.85f},
        {0, 10000, 0.85f},    {60000, 5250, 0.85f}, {10000, 9500, 0.1f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(PreloadFraction(c.length, c.crossfadeOut), c.want, 1e-6)
            << c.length << " ms, " << c.crossfadeOut << " ms";
}

// The next sound is made by the preload fraction, or with less than the
// lead left before the point it must start at: the end for a gapless
// successor, twice the fade-out before it for a crossfaded one.
TEST(SoundRules, PreloadIsDueALeadBeforeTheNextSoundStarts) {
    const struct {
        float played;
        // The lead is 2000 ms and the comparison is strict: 3999 left less 2000 is 1999 and due,
        // 4000 less 2000 is not. A negative start counts as 0, or 1999 with -5 would not be due. A
        // negative time left is never due by the lead.
        int64_t left, startsBeforeEnd;
        bool due;
    } cases[] = {
        {0.9f, 60000, 0, true},    {0.2f, 60000, 0, false},  {0.2f, 1999, 0, true},
        {0.2f, 2000, 0, false},    {0.2f, -1, 0, false},     {0.2f, 3999, 2000, true},
        {0.2f, 4000, 2000, false}, {0.2f, 2500, 2000, true}, {0.2f, 11999, 10000, true},
        {0.2f, 1999, -5, true},    {0.2f, 2000, -5, false},  {0.2f, -1, 2000, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PreloadDue(c.played, 0.85f, c.left, c.startsBeforeEnd), c.due)
            << c.played << " played, " << c.left << " ms left, " << c.startsBeforeEnd;
}

TEST(SoundRules, PitchFrameSizeFollowsTheOutputRate) {
    const struct {
        uint32_t rate;
        int32_t index, oversampling;
    } cases[] = {
        {44100, 0, 32}, {48000, 0, 32}, {88200, 1, 16}, {96000, 1, 16},
        {176400, 2, 8}, {192000, 2, 8}, {352800, 3, 4}, {384000, 3, 4},
    };
    // Each index covers a pair of rates, and each step up halves the oversampling: 32, 16, 8, 4.
    for (const auto& c : cases) {
        EXPECT_EQ(PitchFrameIndex(c.rate), c.index) << c.rate;
        EXPECT_EQ(PitchOversampling(c.rate), c.oversampling) << c.rate;
    }
}

// Sets bit i for index i, so indices 7 and 8 give 0x180. An index must lie between 0 and 31, as a
// wider shift is undefined; an empty list gives 0.
uint32_t Mask(std::initializer_list<int32_t> indices) {
    uint32_t m = 0;
    for (int32_t i : indices) m |= 1u << i;
    return m;
}

TEST(SoundRules, RateTableAndNearestIndex) {
    EXPECT_EQ(RateOfIndex(7), 44100u);
    EXPECT_EQ(RateOfIndex(20), 3072000u);
    // Lower than the rate at index 20, so the table does not rise throughout and cannot be
    // searched as a sorted one.
    EXPECT_EQ(RateOfIndex(21), 2822400u);
    EXPECT_EQ(RateOfIndex(26), 90316800u);
    EXPECT_EQ(IndexOfRate(2822400), 19);  // the first index of a repeated rate
    // An unlisted rate gives 0, which therefore means "not found".
    EXPECT_EQ(IndexOfRate(12345), 0);
    const struct {
        // Distance counts in table steps, not in hertz, which is why 88200 is as near to index 8
        // as to 10. An empty mask or an unlisted candidate gives 0.
        uint32_t mask, candidate;
        int32_t want;
    } cases[] = {
        {Mask({7, 8, 10}), 48000, 8},   // exact
        {Mask({7, 8, 10}), 88200, 10},  // equal distance: the higher index
        {Mask({7, 8}), 192000, 8},     {Mask({10, 12}), 44100, 10}, {0, 44100, 0},
        {Mask({7}), 12345, 0},         {Mask({3, 4}), 44100, 0},  // only indices 7 to 20 count
    };
    for (const auto& c : cases)
        EXPECT_EQ(NearestMaskIndex(c.mask, c.candidate), c.want) << c.candidate;
}

TEST(SoundRules, OversampledRateStaysWithinTheMask) {
    const struct {
        // The factor shrinks until the rate fits under the mask's highest one: 44100 x2 is too
        // much for indices 7 and 8, so 44100 remains. The result need not be in the mask itself,
        // as 88200 with indices 7, 8 and 10 shows. A factor of 0 acts like 1.
        uint32_t rate, factor, mask, want;
    } cases[] = {
        {44100, 4, Mask({7, 8, 9, 10, 11}), 176400},
        {44100, 4, Mask({7, 8, 10}), 88200},
        {44100, 2, Mask({7, 8}), 44100},
        {44100, 1, Mask({7, 8, 9}), 44100},
        {48000, 8, Mask({8, 10, 12, 14}), 384000},
        {44100, 0, Mask({7, 9}), 44100},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OversampledRate(c.rate, c.factor, c.mask), c.want) << c.rate << " x" << c.factor;
}

}  // namespace
}  // namespace ovix::mp::sound_rules
