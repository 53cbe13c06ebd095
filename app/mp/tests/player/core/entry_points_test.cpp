// The entry points without a player, the callback cells, and the slot
// wrappers' answers while the host left a slot empty.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "player/core/player_instance.h"
#include "player/ports/app_entry.h"
#include "player/ports/platform_callbacks.h"
#include "tracks/track_text.h"
#include "util/time/time_text.h"

namespace ovix::mp {
namespace {

// The recorders below write to globals because a slot holds a bare function pointer, with no room
// for a capture. Globals outlive a test: SetUp zeroes this count and empties the slots, while the
// tests using g_shared and g_nowPlaying clear those themselves.
int g_boosts = 0;
void CountBoost() { ++g_boosts; }

std::vector<std::string> g_shared;
void RecordShare(const char* paths, const char* mime) {
    g_shared.push_back(std::string(paths) + " " + mime);
}
std::string g_artwork;
void RecordArtwork(const char* path, const void*, size_t) { g_artwork = path; }

std::vector<std::string> g_nowPlaying;
// Appends six strings per call: five texts in a fixed order, then one line of numbers. Track 3 of
// 12 with 1000 ms played and 2000 ms left becomes "3/12 1000+2000".
void RecordNowPlaying(const SNowPlayingInfo* info) {
    for (const char* text : {info->title, info->album, info->artist, info->composer, info->genre})
        g_nowPlaying.push_back(text != nullptr ? text : "(null)");
    g_nowPlaying.push_back(
        std::to_string(info->track_number) + "/" + std::to_string(info->track_count) + " " +
        std::to_string(info->elapsed_ms) + "+" + std::to_string(info->remaining_ms));
}

class NoPlayer : public ::testing::Test {
protected:
    // A fatal failure here makes googletest skip the test body, so no test runs beside a leftover
    // player.
    void SetUp() override {
        ASSERT_EQ(GetPlayer(), nullptr);
        // TearDown clears the hook but no slots, so without this loop the recorders of an earlier
        // test would still be installed.
        for (int32_t id = 0; id < kPlatformCallbackCount; ++id) SetPlatformCallback(id, nullptr);
        g_boosts = 0;
        APP_SetPlatformCallback(kCallbackBoostFrameRate,
                                reinterpret_cast<PlatformCallback>(&CountBoost));
        ArmBoostHook();
    }
    void TearDown() override { ClearBoostHook(); }
};

// Every entry point that needs a player answers 0 or false and does nothing,
// not even the boost.
TEST_F(NoPlayer, EntryPointsAnswerNothing) {
    // Lambdas without captures convert to this plain function pointer. Entry points that return
    // nothing are wrapped to give 0; their rows check that the call returns and boosts nothing.
    struct Case {
        const char* name;
        int64_t (*call)();
    };
    const Case cases[] = {
        {"APP_Frame", [] { return int64_t{APP_Frame()}; }},
        {"APP_GetFrameInterval",
         [] {
             // The flag starts true: were it set to false, the row would add 1000 to the interval
             // and miss the expected 0.
             bool out = true;
             const int32_t interval = APP_GetFrameInterval(nullptr, &out);
             return int64_t{interval} + (out ? 0 : 1000);  // out stays untouched
         }},
        {"APP_SetSurfaceState shown", [] { return int64_t{APP_SetSurfaceState(0, 0, 1)}; }},
        {"APP_SetSurfaceState gone", [] { return int64_t{APP_SetSurfaceState(1, 0, 0)}; }},
        {"APP_SetViewSize",
         [] {
             APP_SetViewSize(480, 800, 480, 800, 20, 0);
             return int64_t{0};
         }},
        {"APP_TouchDown",
         [] {
             APP_TouchDown(1, 1.0f, 10.5f, 20.5f);
             return int64_t{0};
         }},
        {"APP_TouchUp",
         [] {
             APP_TouchUp(1, 1.0f, 10.5f, 20.5f);
             return int64_t{0};
         }},
        {"APP_TouchMove",
         [] {
             APP_TouchMove(1, 1.0f, 10.5f, 20.5f);
             return int64_t{0};
         }},
        {"APP_Scroll",
         [] {
             APP_Scroll(1, 3);
             return int64_t{0};
         }},
        {"APP_Command",
         [] {
             APP_Command(1, 0, 0, 0, 0);
             return int64_t{0};
         }},
        {"APP_Command synchronous",
         [] {
             APP_Command(1, 4, 0, 0, 0);
             return int64_t{0};
         }},
        {"APP_OpenUrl",
         [] {
             APP_OpenUrl("https://example.org/a.mp3");
             return int64_t{0};
         }},
        {"APP_FilePicked",
         [] {
             APP_FilePicked("/tmp/preset.txt");
             return int64_t{0};
         }},
        {"APP_BeginPresetFileImport", [] { return int64_t{APP_BeginPresetFileImport(1, -1)}; }},
        {"APP_BeginPresetFileImport other kind",
         [] { return int64_t{APP_BeginPresetFileImport(3, 4)}; }},
        {"APP_FolderAccess",
         [] {
             APP_FolderAccess("/tmp", 1);
             return int64_t{0};
         }},
        {"APP_FolderAccess null",
         [] {
             APP_FolderAccess(nullptr, 0);
             return int64_t{0};
         }},
        {"APP_GetSetting other key",
         [] {
             // The text marks the buffer: a refusal must leave it as it was, and a change adds
             // 1000 to the answer.
             char buffer[16] = "untouched";
             return int64_t{APP_GetSetting("Shuffle", buffer, sizeof buffer)} +
                    (std::strcmp(buffer, "untouched") == 0 ? 0 : 1000);
         }},
        {"APP_GetSetting empty key",
         [] {
             char buffer[16];
             return int64_t{APP_GetSetting("", buffer, sizeof buffer)};
         }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), 0) << c.name;
        // The count is not reset between rows, so one boost fails its own row and all that follow;
        // the first name reported is the one that boosted.
        EXPECT_EQ(g_boosts, 0) << c.name;
    }
}

TEST_F(NoPlayer, DeviceIdIsReadBeforeTheStart) {
    const std::string fingerprint = util::GetDeviceFingerprint();
    ASSERT_FALSE(fingerprint.empty());
    char buffer[127];
    std::memset(buffer, '#', sizeof buffer);
    ASSERT_TRUE(APP_GetSetting("DeviceId", buffer, sizeof buffer));
    // At most 126 characters fit beside the terminator. A longer fingerprint is expected cut
    // there, a shorter one whole, since substr stops at the end of the text.
    EXPECT_EQ(std::string(buffer), fingerprint.substr(0, sizeof buffer - 1));

    char one[2] = {'#', '#'};
    // A size of 1 leaves room for the terminator alone, so the second byte must keep its filler.
    // With size 0 the answer is still true, though no text can be copied.
    EXPECT_TRUE(APP_GetSetting("DeviceId", one, 1));
    EXPECT_EQ(one[0], '\0');
    EXPECT_EQ(one[1], '#');
    EXPECT_TRUE(APP_GetSetting("DeviceId", one, 0));
}

TEST_F(NoPlayer, CellsOutsideTheTableStoreNothing) {
    const auto fn = reinterpret_cast<PlatformCallback>(&CountBoost);
    for (int32_t id : {-1, 23, 1 << 30}) {
        APP_SetPlatformCallback(id, fn);
        EXPECT_EQ(GetPlatformCallback(id), nullptr) << id;
    }
    // A null answer for a bad id does not show where the pointer went, so the valid slots are
    // searched for a stray write too. The boost slot is left out because SetUp filled it.
    for (int32_t id = 0; id < kPlatformCallbackCount; ++id) {
        if (id != kCallbackBoostFrameRate) {
            EXPECT_EQ(GetPlatformCallback(id), nullptr) << id;
        }
    }
    APP_SetPlatformCallback(kCallbackDockRotation, fn);
    EXPECT_EQ(GetPlatformCallback(kCallbackDockRotation), fn);
}

TEST_F(NoPlayer, EmptySlotsAnswerAsTheCoreDoes) {
    EXPECT_EQ(platform::GetSystemVolume(), 1.0f);  // no output device either
    EXPECT_FALSE(platform::HasVolumeControl());
    // The value needs more than 32 bits, so a narrowing on the way would return 0x23456789 and
    // fail.
    EXPECT_EQ(platform::NotifyRatingChanged(0x123456789, "/a.flac", 5), intptr_t{0x123456789});
    EXPECT_EQ(platform::GetMediaDbConnection(nullptr, nullptr), kMediaDbNoSlot);
    EXPECT_EQ(platform::OpenFileSelector("audio/*"), 0);
    EXPECT_FALSE(platform::HasRecordPermission());
    std::string paste = "old";
    EXPECT_EQ(platform::GetPasteboardText(paste), 0);
    EXPECT_TRUE(paste.empty());
    const SPlatformPointerPair pair = platform::PostUiMessage("UI_CLEAR_SCREEN", nullptr);
    EXPECT_EQ(pair.first, nullptr);
    EXPECT_EQ(pair.second, nullptr);
}

TEST_F(NoPlayer, ShareAndArtworkGoOutAsTheHostExpects) {
    APP_SetPlatformCallback(kCallbackShareFiles, reinterpret_cast<PlatformCallback>(&RecordShare));
    APP_SetPlatformCallback(kCallbackLockScreenArtwork,
                            reinterpret_cast<PlatformCallback>(&RecordArtwork));
    g_shared.clear();
    platform::ShareFiles(nullptr);
    platform::ShareFiles("multiple_uri://a.flac;b.mp3");
    platform::ShareFiles("/music/track");
    EXPECT_EQ(g_shared, (std::vector<std::string>{"multiple_uri://a.flac;b.mp3 audio/*",
                                                  "/music/track audio/*"}));

    platform::SetLockScreenArtwork("/no/such/art.jpg", nullptr, 0);
    EXPECT_EQ(g_artwork, "LOGO");
    const char bytes[] = "png";
    // With image bytes the path goes out as given; without them, above, the host got LOGO instead.
    // The size 3 leaves out the literal's terminator.
    platform::SetLockScreenArtwork("/no/such/art.jpg", bytes, 3);
    EXPECT_EQ(g_artwork, "/no/such/art.jpg");
}

TEST_F(NoPlayer, NowPlayingTextsComeFromTheTrackRecord) {
    util::STrackText texts;
    const std::string title = "Tïtle ✓";
    // The length is in bytes: the title's 7 characters take 10 in UTF-8, and the same 10 must come
    // back.
    texts.text[util::kTagTitle].assign_utf8(title.c_str(), title.size());
    texts.text[util::kTagArtist].assign_utf8("A", 1);
    g_nowPlaying.clear();
    platform::SetNowPlayingInfo(1, 7, {3, 12}, texts, 1000, 2000);
    EXPECT_TRUE(g_nowPlaying.empty());  // no slot: no record
    APP_SetPlatformCallback(kCallbackSetNowPlayingInfo,
                            reinterpret_cast<PlatformCallback>(&RecordNowPlaying));
    platform::SetNowPlayingInfo(1, 7, {3, 12}, texts, 1000, 2000);
    // Album, composer and genre were not set and arrive as empty strings; a null would read
    // "(null)".
    EXPECT_EQ(g_nowPlaying, (std::vector<std::string>{title, "", "A", "", "", "3/12 1000+2000"}));
}

}  // namespace
}  // namespace ovix::mp
