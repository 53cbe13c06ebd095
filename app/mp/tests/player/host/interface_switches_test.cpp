// The interface, platform and list switches against a real library
// database: each setter as a settings screen calls it, with the row it marks,
// the key the platform hears and the task it posts; the saved row read by
// sqlite3 and by a new player's load; refused values that change nothing;
// the screen-awake decision as the wake-lock task sends it; the time texts
// against date(1); a widget registered twice held once; the full save.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "db/db.h"
#include "db/db_host.h"
#include "kestrov/testing.h"
#include "online/install.h"
#include "ovixgfx/gui_item.h"
#include "player/core/core_part_data.h"
#include "player/core/player_posts.h"
#include "player/host/rows/settings_rows.h"
#include "player/host/screens_part_data.h"
#include "player/playback/playback_part_data.h"
#include "player/player.h"
#include "player/ports/app_entry.h"
#include "player/ports/platform_callbacks.h"
#include "player/ports/player_hosts.h"
#include "player/state/settings_block.h"
#include "player/tasks/player_lock.h"
#include "player/tasks/task_release.h"
#include "player/tasks/task_types.h"
#include "playlists/list_kinds.h"
#include "services/global_services.h"
#include "services/worker_thread.h"
#include "settings/install.h"
#include "settings/setting_areas.h"
#include "settings_db_fixture.h"
#include "ui/dialogs/dialog_window.h"
#include "ui/screens/interface/interface_entry_calls.h"
#include "ui/widgets/controls/bottom_ctrls.h"
#include "ui/widgets/widget_host.h"
#include "util/player_context.h"

namespace ovix::mp {
namespace interface_switches_test {

constexpr uint32_t AreaBit(uint32_t n) { return 1u << n; }
constexpr uint32_t kMisc = AreaBit(settings::kAreaMisc);

std::vector<std::string> g_changed;
void RecordSettingChanged(const char* key) { g_changed.emplace_back(key != nullptr ? key : ""); }

std::vector<std::string> g_uiMessages;
SPlatformPointerPair RecordUiMessage(const char* name, const char* text) {
    g_uiMessages.emplace_back(std::string(name != nullptr ? name : "") + "=" +
                              (text != nullptr ? text : ""));
    return {};
}

class InterfaceSwitches : public settings_db_testing::SettingsPlayerTest {
protected:
    InterfaceSwitches() : SettingsPlayerTest("switches") {}
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SettingsPlayerTest::SetUp());
        g_changed.clear();
        g_uiMessages.clear();
        SetPlatformCallback(kCallbackSettingChanged,
                            reinterpret_cast<PlatformCallback>(&RecordSettingChanged));
        SetPlatformCallback(kCallbackPostUiMessage,
                            reinterpret_cast<PlatformCallback>(&RecordUiMessage));
    }
    void TearDown() override {
        SetPlatformCallback(kCallbackSettingChanged, nullptr);
        SetPlatformCallback(kCallbackPostUiMessage, nullptr);
        SettingsPlayerTest::TearDown();
    }
    // How many tasks of the type are queued; they are taken off and released.
    size_t TakeQueued(uint32_t type) {
        size_t count = 0;
        while (oxautil::EventObject* task = posts::TakeFirstQueued(player_->GetTaskQueue(), type)) {
            ReleaseTask(task);
            ++count;
        }
        return count;
    }
    void DrainPosts() {
        for (uint32_t type : {kTaskWakeLock, kTaskNowPlaying, kTaskListRefresh, kTaskRatingRefresh,
                              kTaskListsRefresh, kTaskExecuteCommand})
            TakeQueued(type);
    }
    void RunWakeLockTask() {
        oxautil::EventObject* task = posts::TakeFirstQueued(player_->GetTaskQueue(), kTaskWakeLock);
        if (task == nullptr) task = MakeTaskOf<kTaskWakeLock>(BodyOf<&CPlayer::WakeLockTask>);
        player_->RunTask(task);
        ReleaseTask(task);
    }
    CPlayer& Reload() {
        player_.reset();
        player_ = std::make_unique<CPlayer>();
        db_->LoadSettings();
        return *player_;
    }
};

// One switch as its settings screen sets it.
struct SSwitchCase {
    const char* name;
    void (*set)(CPlayer&);
    // The item the saved miscellaneous row holds afterwards.
    const char* item;
    // The key the platform hears, or null.
    const char* notified;
    // Areas marked beside the miscellaneous row.
    uint32_t alsoMarked;
    // A task type the setter posts, or 0.
    uint32_t posts;
    // Whether the same value again tells the platform again (no change test).
    bool notifiesAgain;
    // The setting read by name afterwards ("" when not read by name).
    const char* named;
    const char* namedValue;
    // The loaded player holds the value (null: the row is not read back here).
    bool (*loaded)(const CPlayer&);
};

const SSwitchCase kSwitches[] = {
    {"WakeLock", [](CPlayer& p) { p.SetWakeLock(true); }, ";WakeLock:1;", nullptr, 0, kTaskWakeLock,
     false, "", "", [](const CPlayer& p) { return p.RowValues().WakeLock; }},
    {"PowerLock", [](CPlayer& p) { p.SetPowerLock(true); }, ";PowerLock:1;", nullptr, 0,
     kTaskWakeLock, false, "", "", [](const CPlayer& p) { return p.RowValues().PowerLock; }},
    {"PlayLock", [](CPlayer& p) { p.SetPlayLock(true); }, ";PlayLock:1;", nullptr, 0, kTaskWakeLock,
     false, "", "", [](const CPlayer& p) { return p.RowValues().PlayLock; }},
    {"ScrobbleLastFM", [](CPlayer& p) { p.SetScrobbling(true, true); }, ";ScrobbleLastFM:1;",
     "ScrobbleLastFM", 0, kTaskNowPlaying, true, "ScrobbleLastFM", "1",
     [](const CPlayer& p) { return p.RowValues().ScrobbleLastFM; }},
    {"ClockMode", [](CPlayer& p) { p.SetClockMode(1); }, ";ClockMode:1;", nullptr, 0, 0, false,
     "ClockMode", "1", [](const CPlayer& p) { return p.RowValues().ClockMode == 1; }},
    // Without an interface nothing is laid out again and the platform is not told.
    {"FullScreen", [](CPlayer& p) { p.SetFullScreen(true); }, ";FullScreen:1;", nullptr, 0, 0,
     false, "", "", [](const CPlayer& p) { return p.RowValues().FullScreen; }},
    // The row's parser takes AutoRotate only where the platform rotates.
    {"AutoRotate", [](CPlayer& p) { p.SetAutoRotate(false, true); }, ";AutoRotate:0;", "AutoRotate",
     0, 0, true, "AutoRotate", "0", nullptr},
    {"RotateDockLandscape", [](CPlayer& p) { p.SetRotateDockLandscape(true, true); },
     ";RotateDockLandscape:1;", "RotateDockLandscape", 0, 0, true, "RotateDockLandscape", "1",
     [](const CPlayer& p) { return p.Settings().RotateDockLandscape; }},
    {"SortSources", [](CPlayer& p) { p.SetSortSources(3); }, ";SortSources:3;", nullptr,
     AreaBit(16), kTaskListRefresh, false, "", "",
     [](const CPlayer& p) { return p.RowValues().SortSources == 3; }},
    {"SortAlbums", [](CPlayer& p) { p.SetSortAlbums(13); }, ";SortAlbums:13;", nullptr, 0, 0, false,
     "", "", [](const CPlayer& p) { return p.RowValues().SortAlbums == 13; }},
    {"SortArtistAlbums", [](CPlayer& p) { p.SetSortArtistAlbums(5); }, ";SortArtistAlbums:5;",
     nullptr, 0, 0, false, "", "",
     [](const CPlayer& p) { return p.RowValues().SortArtistAlbums == 5; }},
    {"SortComposerAlbums", [](CPlayer& p) { p.SetSortComposerAlbums(7); }, ";SortComposerAlbums:7;",
     nullptr, 0, 0, false, "", "",
     [](const CPlayer& p) { return p.RowValues().SortComposerAlbums == 7; }},
    // Start value 548: bits 2, 5 and 9; artists (1) join.
    {"UIGroupAArt", [](CPlayer& p) { p.SetGroupAlbumArt(1, true); }, ";UIGroupAArt:550;", nullptr,
     0, 0, false, "", "", [](const CPlayer& p) { return p.Settings().UIGroupAArt == 550; }},
    {"GroupTileView", [](CPlayer& p) { p.SetGroupTileView(4, true); }, ";GroupTileView:16;",
     nullptr, 0, 0, false, "", "", [](const CPlayer& p) { return p.GroupTileMask() == 16u; }},
    // Start value: every bit; the fourth category's leaves.
    {"GroupAllSongs", [](CPlayer& p) { p.SetGroupAllSongs(3, false); },
     ";GroupAllSongs:4294967287;", nullptr, 0, 0, false, "", "",
     [](const CPlayer& p) { return p.Settings().GroupAllSongs == static_cast<int32_t>(~8u); }},
    {"MediaButton", [](CPlayer& p) { p.SetMediaButton(false, true); }, ";MediaButton:0;",
     "MediaButton", 0, 0, false, "MediaButton", "0",
     [](const CPlayer& p) { return !p.Settings().MediaButton; }},
    {"MediaButtonLPress", [](CPlayer& p) { p.SetMediaButtonLongPress(0, true); },
     ";MediaButtonLPress:0;", "MediaButtonLPress", 0, 0, false, "MediaButtonLPress", "0",
     [](const CPlayer& p) { return !p.RowValues().MediaButtonLPress; }},
    {"MediaButtonSignal", [](CPlayer& p) { p.SetMediaButtonSignal(1); }, ";MediaButtonSignal:1;",
     nullptr, 0, 0, false, "", "",
     [](const CPlayer& p) { return p.RowValues().MediaButtonSignal; }},
    {"MediaButtonSignalVolume", [](CPlayer& p) { p.SetMediaButtonSignalVolume(0.25f); },
     ";MediaButtonSignalVolume:0.250000;", nullptr, 0, 0, false, "", "",
     [](const CPlayer& p) { return p.Settings().MediaButtonSignalVolume == 0.25f; }},
    {"A2DP", [](CPlayer& p) { p.SetA2dpOption(false, true); }, ";A2DP:0;", "A2DP", 0, 0, true, "",
     "", [](const CPlayer& p) { return !p.Settings().A2DP; }},
    {"ProximityCtrl", [](CPlayer& p) { p.SetProximityControl(true, true); }, ";ProximityCtrl:1;",
     "ProximityCtrl", 0, 0, true, "ProximityCtrl", "1",
     [](const CPlayer& p) { return p.ProximityControl(); }},
    {"AudioFocus", [](CPlayer& p) { p.SetAudioFocus(false); }, ";AudioFocus:0;", "AudioFocus", 0, 0,
     false, "AudioFocus", "0", [](const CPlayer& p) { return !p.RowValues().AudioFocus; }},
    {"Rating", [](CPlayer& p) { p.SetRatingEnabled(true); }, ";Rating:1;", nullptr, AreaBit(22),
     kTaskRatingRefresh, false, "", "", [](const CPlayer& p) { return p.RowValues().Rating; }},
    {"QueueDynamic", [](CPlayer& p) { p.SetQueueDynamic(true); }, ";QueueDynamic:1;", nullptr, 0, 0,
     false, "", "", [](const CPlayer& p) { return p.RowValues().QueueDynamic; }},
    {"QueueUnique", [](CPlayer& p) { p.SetQueueUnique(true); }, ";QueueUnique:1;", nullptr, 0, 0,
     false, "", "", [](const CPlayer& p) { return p.RowValues().QueueUnique; }},
    {"QueueRandom", [](CPlayer& p) { p.SetQueueRandom(true); }, ";QueueRandom:1;", nullptr, 0, 0,
     false, "", "", [](const CPlayer& p) { return p.RowValues().QueueRandom; }},
    {"PlaylistUnique", [](CPlayer& p) { p.SetPlaylistUnique(true); }, ";PlaylistUnique:1;", nullptr,
     0, 0, false, "", "", [](const CPlayer& p) { return p.RowValues().PlaylistUnique; }},
};

TEST_F(InterfaceSwitches, EachSetterStoresMarksItsRowTellsThePlatformAndSurvivesASave) {
    CPlayer& p = *player_;
    for (const SSwitchCase& c : kSwitches) {
        SCOPED_TRACE(c.name);
        DrainPosts();
        p.TakeDirtyAreas();
        g_changed.clear();
        c.set(p);
        EXPECT_EQ(p.DirtyAreas(), kMisc | c.alsoMarked);
        const std::vector<std::string> told = c.notified != nullptr
                                                  ? std::vector<std::string>{c.notified}
                                                  : std::vector<std::string>{};
        EXPECT_EQ(g_changed, told);
        if (c.posts != 0) {
            EXPECT_EQ(TakeQueued(c.posts), 1u);
        }
        if (*c.named != '\0') {
            std::string value;
            EXPECT_TRUE(p.ReadSettingText(c.named, value));
            EXPECT_EQ(value, c.namedValue);
        }
        // The same value again: the row is not marked again.
        p.TakeDirtyAreas();
        g_changed.clear();
        c.set(p);
        EXPECT_EQ(p.DirtyAreas(), 0u);
        EXPECT_EQ(g_changed, c.notifiesAgain ? told : std::vector<std::string>{});
    }
    DrainPosts();
    ASSERT_TRUE(db_->SaveSettingAreas(kMisc | AreaBit(16) | AreaBit(22), nullptr));
    const std::string misc = Row("SETTING__MISC");
    for (const SSwitchCase& c : kSwitches)
        EXPECT_NE(misc.find(c.item), std::string::npos) << c.item << " in " << misc;

    CPlayer& q = Reload();
    for (const SSwitchCase& c : kSwitches)
        if (c.loaded != nullptr) {
            EXPECT_TRUE(c.loaded(q)) << c.name;
        }
    // The load applies the row: nothing is marked for saving again.
    EXPECT_EQ(q.DirtyAreas() & kMisc, 0u);
}

TEST_F(InterfaceSwitches, SortedSourcesDropTheHandMadeOrderAndRefreshTheSourcesList) {
    CPlayer& p = *player_;
    p.SetSourceOrder({5, 9, 2});
    p.TakeDirtyAreas();
    p.SetSortSources(1);
    EXPECT_TRUE(p.SourceOrder().empty());
    EXPECT_EQ(p.DirtyAreas(), kMisc | AreaBit(16));
    oxautil::EventObject* task = posts::TakeFirstQueued(p.GetTaskQueue(), kTaskListRefresh);
    ASSERT_NE(task, nullptr);
    const auto* payload = TaskPayload<STaskPayload<kTaskListRefresh>>(task);
    ASSERT_NE(payload, nullptr);
    int32_t kind = 0;  // the refresh's one argument
    std::memcpy(&kind, payload->args, sizeof kind);
    EXPECT_EQ(kind, static_cast<int32_t>(kListSource));
    ReleaseTask(task);
    // Saved and loaded: the row has no hand-made order any more.
    ASSERT_TRUE(db_->SaveSettingAreas(kMisc | AreaBit(16), nullptr));
    EXPECT_EQ(Row("SETTING__PLISTBHVR").find("SrcOrder"), std::string::npos)
        << Row("SETTING__PLISTBHVR");
    CPlayer& q = Reload();
    EXPECT_TRUE(q.SourceOrder().empty());
    EXPECT_EQ(q.RowValues().SortSources, 1);
}

// The library caches order their lists by the live options: a sort switch
// counts before the row is saved.
TEST_F(InterfaceSwitches, TheLibraryCachesSortByTheLiveOptions) {
    CPlayer& p = *player_;
    InstallPlayerHosts(p);
    p.SetSortAlbums(2);
    p.SetSortArtistAlbums(1);
    p.SetSortComposerAlbums(3);
    const db::SLibraryOrder order = db::Host().GetLibraryOrder();
    UninstallPlayerHosts();
    db::SetHost(&host_);
    EXPECT_EQ(order.sortAlbums, 2);
    EXPECT_EQ(order.sortArtistAlbums, 1);
    EXPECT_EQ(order.sortComposerAlbums, 3);
}

// The rating control (and the rating tasks) follow the live option: off
// from the start with no row stored, each switch counting before any save.
TEST_F(InterfaceSwitches, TheRatingControlFollowsTheLiveOption) {
    CPlayer& p = *player_;
    constexpr int32_t kRatingControl = 23;
    EXPECT_FALSE(p.IsTopCtrlAvailable(kRatingControl));
    for (const bool on : {true, false, true}) {
        SCOPED_TRACE(on ? "on" : "off");
        p.SetRatingEnabled(on);
        EXPECT_EQ(p.IsTopCtrlAvailable(kRatingControl), on);
    }
    DrainPosts();
}

TEST_F(InterfaceSwitches, ValuesOutsideTheirRangeChangeNothing) {
    CPlayer& p = *player_;
    const struct {
        const char* name;
        void (*set)(CPlayer&);
        bool (*unchanged)(const CPlayer&);
    } cases[] = {
        {"clock mode 2", [](CPlayer& q) { q.SetClockMode(2); },
         [](const CPlayer& q) { return q.RowValues().ClockMode == 0; }},
        {"album sort 14", [](CPlayer& q) { q.SetSortAlbums(14); },
         [](const CPlayer& q) { return q.RowValues().SortAlbums == 0; }},
        {"source sort -1", [](CPlayer& q) { q.SetSortSources(-1); },
         [](const CPlayer& q) { return q.RowValues().SortSources == 0; }},
        {"signal volume 0", [](CPlayer& q) { q.SetMediaButtonSignalVolume(0.0f); },
         [](const CPlayer& q) { return q.Settings().MediaButtonSignalVolume == 0.7f; }},
        {"signal volume 1.5", [](CPlayer& q) { q.SetMediaButtonSignalVolume(1.5f); },
         [](const CPlayer& q) { return q.Settings().MediaButtonSignalVolume == 0.7f; }},
        {"signal volume NaN",
         [](CPlayer& q) { q.SetMediaButtonSignalVolume(std::numeric_limits<float>::quiet_NaN()); },
         [](const CPlayer& q) { return q.Settings().MediaButtonSignalVolume == 0.7f; }},
        {"tile view of category 40", [](CPlayer& q) { EXPECT_FALSE(q.SetGroupTileView(40, true)); },
         [](const CPlayer& q) { return q.GroupTileMask() == 0u; }},
        {"all songs of category -1",
         [](CPlayer& q) { EXPECT_FALSE(q.SetGroupAllSongs(-1, false)); },
         [](const CPlayer& q) { return q.Settings().GroupAllSongs == -1; }},
        // Already set: the group setters answer that nothing changed.
        {"album-art group bit already set",
         [](CPlayer& q) { EXPECT_FALSE(q.SetGroupAlbumArt(2, true)); },
         [](const CPlayer& q) { return q.Settings().UIGroupAArt == 548; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        p.TakeDirtyAreas();
        c.set(p);
        EXPECT_TRUE(c.unchanged(p));
        EXPECT_EQ(p.DirtyAreas(), 0u);
    }
    EXPECT_EQ(TakeQueued(kTaskListRefresh), 0u);
}

TEST_F(InterfaceSwitches, WhileTheStoredSettingsLoadNoRowIsMarked) {
    CPlayer& p = *player_;
    p.TakeDirtyAreas();
    p.MutableDspOptions().loadingSettings = true;
    p.SetWakeLock(true);
    p.SetSortAlbums(4);
    p.SetRatingEnabled(true);
    p.MutableDspOptions().loadingSettings = false;
    EXPECT_EQ(p.DirtyAreas(), 0u);
    EXPECT_TRUE(p.RowValues().WakeLock);
    EXPECT_EQ(p.RowValues().SortAlbums, 4);
}

// The wake-lock task after each step: the screen-awake message it sends, or
// "" when the decision did not change (the platform is told only then).
TEST_F(InterfaceSwitches, TheScreenStaysAwakeByTheLocksThePowerThePlayStateAndTheScreens) {
    CPlayer& p = *player_;
    const struct {
        const char* step;
        void (*apply)(CPlayer&);
        const char* sent;
    } steps[] = {
        {"nothing asks", [](CPlayer&) {}, ""},
        {"play lock while playing",
         [](CPlayer& q) {
             q.SetPlayLock(true);
             q.PlaybackPart().SetPlaying(true);
         },
         "UI_WAKE_LOCK=1"},
        {"paused",
         [](CPlayer& q) {
             q.PlaybackPart().SetPlaying(false);
             q.CorePart().SetSuspended(true);
         },
         "UI_WAKE_LOCK=0"},
        {"power lock, not charging: follows the play lock",
         [](CPlayer& q) { q.SetPowerLock(true); }, ""},
        {"charging", [](CPlayer& q) { q.NotePowerReport(1); }, "UI_WAKE_LOCK=1"},
        {"the clock screen asks, the charger goes",
         [](CPlayer& q) {
             q.SetWakeRequestClock(true);
             q.NotePowerReport(0);
         },
         ""},
        {"the clock screen closes", [](CPlayer& q) { q.SetWakeRequestClock(false); },
         "UI_WAKE_LOCK=0"},
        {"the lyrics screen asks", [](CPlayer& q) { q.SetWakeRequestLyrics(true); },
         "UI_WAKE_LOCK=1"},
        {"the interface suspends", [](CPlayer& q) { q.SetInterfaceSuspended(true); },
         "UI_WAKE_LOCK=0"},
        {"back, but hidden",
         [](CPlayer& q) {
             q.SetInterfaceSuspended(false);
             q.SetInBackground(true);
         },
         ""},
        {"shown again", [](CPlayer& q) { q.SetInBackground(false); }, "UI_WAKE_LOCK=1"},
        {"the lock itself replaces the lyrics request",
         [](CPlayer& q) {
             q.SetWakeLock(true);
             q.SetWakeRequestLyrics(false);
         },
         ""},
        {"lock off, paused, no power", [](CPlayer& q) { q.SetWakeLock(false); }, "UI_WAKE_LOCK=0"},
        {"playing again under the play lock",
         [](CPlayer& q) {
             q.CorePart().SetSuspended(false);
             q.PlaybackPart().SetPlaying(true);
         },
         "UI_WAKE_LOCK=1"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        g_uiMessages.clear();
        s.apply(p);
        RunWakeLockTask();
        EXPECT_EQ(TakeQueued(kTaskWakeLock), 0u);  // the one queued update ran
        EXPECT_EQ(g_uiMessages,
                  *s.sent != '\0' ? std::vector<std::string>{s.sent} : std::vector<std::string>{});
    }
}

TEST_F(InterfaceSwitches, TheWakeLockUpdateIsOneQueuedTaskOneSecondOn) {
    CPlayer& p = *player_;
    p.SetWakeRequestLyrics(true);
    p.SetWakeRequestClock(true);
    p.SetWakeLock(true);
    oxautil::EventQueue& queue = p.GetTaskQueue();
    oxautil::EventQueue::event_list found;
    {
        oxa::threads::unique_lock<oxa::threads::mutex> lock(queue.mutex());
        queue.collect(kTaskWakeLock, found);
    }
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.front()->delay, 1000u);
    TakeQueued(kTaskWakeLock);
}

// The clock texts of the player's formats, against date(1) on the same
// times: minutes and seconds; hours, minutes and seconds; and with
// hundredths (cut, not rounded).
TEST_F(InterfaceSwitches, TimeTextsMatchDateOnTheSameTimes) {
    CPlayer& p = *player_;
    p.UpdateTimeFormats();
    EXPECT_STREQ(p.TimeFormat(false), "%02d:%02d");
    // No recording captures: the long form has no hundredths.
    EXPECT_STREQ(p.TimeFormat(true), "%02d:%02d:%02d");
    const char* hundredths = "%02d:%02d:%02d.%02d";
    const int64_t times[] = {0, 999, 59999, 61000, 3599990, 3723456, 45296789, 86399999};
    for (const int64_t ms : times) {
        SCOPED_TRACE(ms);
        const std::string at = "@" + std::to_string(ms / 1000) + "." +
                               std::string(ms % 1000 < 100 ? (ms % 1000 < 10 ? "00" : "0") : "") +
                               std::to_string(ms % 1000);
        const std::string out = dir_.File("date.out");
        ASSERT_TRUE(
            kestrov::testing::Run({"date", "-u", "-d", at, "+%M:%S|%H:%M:%S|%H:%M:%S.%2N"}, out));
        const kestrov::testing::Bytes bytes = kestrov::testing::ReadFile(out);
        std::string reference(bytes.begin(), bytes.end());
        while (!reference.empty() && reference.back() == '\n') reference.pop_back();
        char shortText[32], longText[32], fineText[32];
        FormatTimeText(p.TimeFormat(false), ms, shortText);
        FormatTimeText(p.TimeFormat(true), ms, longText);
        FormatTimeText(hundredths, ms, fineText);
        EXPECT_EQ(std::string(shortText) + "|" + longText + "|" + fineText, reference);
    }
}

// A play-state item that records the state it is given.
class StateItem : public gfx::IGUIItem {
public:
    // Held on the test's stack: the count only.
    uint32_t AddRef() override { return ++count; }
    uint32_t Release() override { return --count; }
    uint32_t count = 1;
    void SetUserData(IDestroyable*) override {}
    IDestroyable* GetUserData() override { return nullptr; }
    uint32_t SetRenderer(gfx::IRenderer*) override { return 0; }
    uint32_t Render(gfx::IRenderer*, uint32_t) override { return 0; }
    void Cull(gfx::IRenderer*) override {}
    void SetMaterial(const gfx::SMaterial*) override {}
    gfx::SMaterial* GetMaterial() override { return nullptr; }
    void SetValue(int32_t value, uint32_t) override { values.push_back(value); }
    std::vector<int32_t> values;
};

// An animated widget without a window.
class AnimatedStub : public IDialogWindow {
public:
    bool Create(gfx::IDevice*) override { return true; }
    bool OnBack(bool) override { return true; }
    void Close(bool) override {}
    void Destroy() override {}
    void SetAnimationRunning(bool on) override { running.push_back(on); }
    std::vector<bool> running;
};

TEST_F(InterfaceSwitches, AWidgetRegisteredTwiceIsHeldOnce) {
    CPlayer& p = *player_;
    StateItem item;
    p.PlaybackPart().SetPlaying(true);
    AddPlayStateWidget(p, &item);
    AddPlayStateWidget(p, &item);
    EXPECT_EQ(p.ScreensPart().PlayStateWidgets().size(), 1u);
    // Each registration shows the play state: 1 while playback runs.
    EXPECT_EQ(item.values, (std::vector<int32_t>{1, 1}));
    RemovePlayStateWidget(p, &item);
    EXPECT_TRUE(p.ScreensPart().PlayStateWidgets().empty());

    // Before the interface is built no frame interval is asked for.
    AnimatedStub widget;
    AddAnimatedWidget(p, &widget, 40);
    AddAnimatedWidget(p, &widget, 40);
    EXPECT_EQ(p.ScreensPart().Animated().size(), 1u);
    RemoveAnimatedWidget(p, &widget);
    EXPECT_TRUE(p.ScreensPart().Animated().empty());
    EXPECT_TRUE(p.CorePart().FrameRequests().empty());
}

// The animated widgets start and stop together; while the interface is
// suspended a stop does not reach them (they rest already), a start does.
TEST_F(InterfaceSwitches, AnimatedWidgetsRunAndRestTogether) {
    CPlayer& p = *player_;
    AnimatedStub first;
    AnimatedStub second;
    AddAnimatedWidget(p, &first, 40);
    AddAnimatedWidget(p, &second, 40);
    const struct {
        bool suspended;
        bool run;
        std::vector<bool> seen;
    } cases[] = {
        {false, true, {true}},
        {false, false, {false}},
        {true, false, {}},
        {true, true, {true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.suspended ? "suspended, " : "shown, ") +
                     (c.run ? "run" : "rest"));
        first.running.clear();
        second.running.clear();
        p.SetInterfaceSuspended(c.suspended);
        p.SetAnimatedWidgetsRunning(c.run);
        EXPECT_EQ(first.running, c.seen);
        EXPECT_EQ(second.running, c.seen);
    }
    RemoveAnimatedWidget(p, &first);
    RemoveAnimatedWidget(p, &second);
}

// The group setters answer whether the category's bit changed: once, then
// not for the same value.
TEST_F(InterfaceSwitches, GroupSettersAnswerWhetherTheBitChanged) {
    CPlayer& p = *player_;
    const struct {
        const char* name;
        bool (CPlayer::*set)(int32_t, bool);
        int32_t category;
        bool on;
    } cases[] = {
        {"album art", &CPlayer::SetGroupAlbumArt, 0, true},
        {"tile view", &CPlayer::SetGroupTileView, 12, true},
        {"all songs", &CPlayer::SetGroupAllSongs, 5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        p.TakeDirtyAreas();
        EXPECT_TRUE((p.*c.set)(c.category, c.on));
        EXPECT_EQ(p.DirtyAreas(), kMisc);
        EXPECT_FALSE((p.*c.set)(c.category, c.on));
        EXPECT_TRUE((p.*c.set)(c.category, !c.on));
    }
}

TEST_F(InterfaceSwitches, TheAlbumArtSwitchComparesItsLowByte) {
    CPlayer& p = *player_;
    p.SetAlbumArtFlag(0x101);
    EXPECT_EQ(p.AlbumArtFlag(), 1);
    p.SetAlbumArtFlag(0x201);  // the same low byte
    EXPECT_EQ(p.AlbumArtFlag(), 1);
    p.SetAlbumArtFlag(0x100);
    EXPECT_EQ(p.AlbumArtFlag(), 0);
    // Addressed by name it always reads "0".
    std::string value;
    p.SetAlbumArtFlag(1);
    EXPECT_TRUE(p.ReadNamedSetting("AlbumArt", value));
    EXPECT_EQ(value, "0");
}

int g_listRowWrites = 0;
bool CountListRowWrite(sql::IDevice*, sql::INamedTransaction*) {
    ++g_listRowWrites;
    return true;
}

TEST_F(InterfaceSwitches, TheFullSaveWritesEveryRowButTheListRowWhileSettingsLoad) {
    CPlayer& p = *player_;
    // The list row's writer counts its calls (the fixture puts the area back).
    settings::SSettingArea list = settings::GetSettingArea(settings::kAreaPlist);
    list.writer = &CountListRowWrite;
    settings::InstallSettingArea(settings::kAreaPlist, list);
    g_listRowWrites = 0;
    p.MutableDspOptions().loadingSettings = true;
    p.SaveAllSettings();
    p.MutableDspOptions().loadingSettings = false;
    EXPECT_EQ(p.DirtyAreas(), 0u);
    EXPECT_FALSE(Row("SETTING__MISC").empty());
    EXPECT_FALSE(Row("SETTING__UI").empty());
    EXPECT_FALSE(Row("SETTING__GAIN").empty());
    EXPECT_EQ(g_listRowWrites, 0);
    p.SaveAllSettings();
    EXPECT_EQ(g_listRowWrites, 1);
}

TEST_F(InterfaceSwitches, ADelayedCommandIsQueuedAMillisecondOn) {
    CPlayer& p = *player_;
    p.PostCommandDelayed(38);
    oxautil::EventQueue& queue = p.GetTaskQueue();
    oxautil::EventQueue::event_list found;
    {
        oxa::threads::unique_lock<oxa::threads::mutex> lock(queue.mutex());
        queue.collect(kTaskExecuteCommand, found);
    }
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.front()->delay, 1u);
    SCommandRecord record{};
    ASSERT_TRUE(GetTaskArgs<kTaskExecuteCommand>(found.front(), record));
    EXPECT_EQ(record.command, 38);
    TakeQueued(kTaskExecuteCommand);
}

// The progress notice as the source scans and deletions post it (from their
// own threads): one task 51 each, with the kind, whether it shows, and its
// own copy of the text.
TEST_F(InterfaceSwitches, ProgressNoticesAreQueuedWithTheirKindAndACopyOfTheText) {
    CPlayer& p = *player_;
    const std::string scanText =
        util::Texts().GetLocalizedText("NOTIFY__SOURCE_SCAN_PROGRESS") + " ...";
    const struct {
        const char* name;
        void (*post)(CPlayer&);
        int32_t kind;
        uint8_t show;
        const char* text;  // null: the task carries none
    } cases[] = {
        {"scan progress",
         [](CPlayer& q) {
             std::string text = "Scanning /music";
             q.ShowProgressNotice(0, text.c_str(), 0.0f);
             text.assign("gone");  // the task keeps its own copy
         },
         0, 1, "Scanning /music"},
        {"deletion", [](CPlayer& q) { q.ShowProgressText(1, "Deleting 3 files", 0.0f); }, 1, 1,
         "Deleting 3 files"},
        {"hide the deletion", [](CPlayer& q) { q.HideProgressNotice(1); }, 1, 0, nullptr},
        {"hide the progress", [](CPlayer& q) { q.HideProgressText(0); }, 0, 0, nullptr},
        {"from a worker thread",
         [](CPlayer& q) { std::thread([&q] { q.ShowProgressNotice(0, "Worker", 0.0f); }).join(); },
         0, 1, "Worker"},
        {"the source scan notice", [](CPlayer& q) { PostSourceScanNotice(q); }, 0, 1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.post(p);
        oxautil::EventObject* task = posts::TakeFirstQueued(p.GetTaskQueue(), kTaskProgressText);
        ASSERT_NE(task, nullptr);
        EXPECT_EQ(posts::TakeFirstQueued(p.GetTaskQueue(), kTaskProgressText), nullptr);
        auto* payload = TaskPayload<STaskPayload<kTaskProgressText>>(task);
        ASSERT_NE(payload, nullptr);
        int32_t kind = -1;
        std::memcpy(&kind, payload->args, sizeof kind);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(static_cast<uint8_t>(payload->args[5]), c.show);
        const bool scan = std::strcmp(c.name, "the source scan notice") == 0;
        if (c.text != nullptr || scan) {
            ASSERT_NE(payload->text, nullptr);
            EXPECT_EQ(*payload->text, scan ? scanText : std::string(c.text));
        } else {
            EXPECT_EQ(payload->text, nullptr);
        }
        // The body runs without an interface: nothing to show, nothing breaks.
        p.RunTask(task);
        ReleaseTask(task);
    }
}

std::vector<std::thread::id> g_cleanedThreads;
void RecordThreadCleanup() { g_cleanedThreads.push_back(std::this_thread::get_id()); }

// A thread that stops running the frames gives up the mark and runs the
// per-thread clean-up there and then; taking the mark runs none.
TEST_F(InterfaceSwitches, ClearingTheMainThreadRunsTheThreadsCleanUp) {
    g_cleanedThreads.clear();
    util::AddThreadCleanupHook(&RecordThreadCleanup);
    std::thread::id worker;
    bool markedThere = false, stillMarked = true;
    size_t cleanedWhileMarked = 1;
    std::thread([&] {
        worker = std::this_thread::get_id();
        SetMainThread(true);
        markedThere = IsMainThread();
        cleanedWhileMarked = g_cleanedThreads.size();
        SetMainThread(false);
        stillMarked = IsMainThread();
    }).join();
    util::RemoveThreadCleanupHook(&RecordThreadCleanup);
    EXPECT_TRUE(markedThere);
    EXPECT_EQ(cleanedWhileMarked, 0u);
    EXPECT_FALSE(stillMarked);
    EXPECT_EQ(g_cleanedThreads, std::vector<std::thread::id>{worker});
    // Neither the worker nor this thread (which holds no player lock) is marked now.
    EXPECT_FALSE(IsMainThread());
    SetMainThread(true);
    EXPECT_TRUE(IsMainThread());
}

// A receiver handed to the explanation lookup is the lookup's to end, shown
// or not: suspended, or with no explanation dialog to take it.
class CountedReceiver : public ovix::IDestroyable {
public:
    explicit CountedReceiver(int& destroyed) : destroyed_(destroyed) {}
    void Destroy() override {
        ++destroyed_;
        delete this;
    }

private:
    int& destroyed_;
};

TEST_F(InterfaceSwitches, AnExplanationReceiverIsEndedWhenNoDialogTakesIt) {
    CPlayer& p = *player_;
    for (const bool suspended : {true, false}) {
        SCOPED_TRACE(suspended ? "suspended" : "up");
        p.SetInterfaceSuspended(suspended);
        int destroyed = 0;
        EXPECT_EQ(p.ShowExplanation("DSP_AGC", new CountedReceiver(destroyed)), nullptr);
        EXPECT_EQ(destroyed, 1);
        EXPECT_EQ(p.ShowExplanation("DSP_AGC", nullptr), nullptr);
    }
    p.SetInterfaceSuspended(false);
}

uint64_t g_clockMs = 0;
uint64_t DrivenClock() { return g_clockMs; }

// A platform volume change opens the volume panel only over a shown
// interface, and not in the quiet time after an output open (that volume
// report is the open's own); forced, it opens whatever the main list wants.
TEST_F(InterfaceSwitches, TheVolumePanelWaitsForAShownInterfaceAndTheQuietTimeAfterAnOpen) {
    CPlayer& p = *player_;
    p.CorePart().SetFrameClock(&DrivenClock);
    const struct {
        const char* name;
        bool suspended, hidden;
        uint64_t openedAt, now;  // the last output open (0: none yet) and the clock
        bool force, shows;
    } cases[] = {
        {"shown, no output opened yet", false, false, 0, 10, false, true},
        {"suspended", true, false, 0, 10, false, false},
        {"suspended, forced", true, false, 0, 10, true, false},
        {"hidden", false, true, 0, 10, true, false},
        {"at the open", false, false, 50000, 50000, false, false},
        {"3000 ms after the open", false, false, 50000, 53000, true, false},
        {"3001 ms after the open", false, false, 50000, 53001, false, true},
        {"forced, long after", false, false, 50000, 90000, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        p.SetInterfaceSuspended(c.suspended);
        p.SetInBackground(c.hidden);
        p.PlaybackPart().OutputDevice().openedAt = c.openedAt;
        g_clockMs = c.now;
        EXPECT_EQ(ShouldShowVolumePanel(p, c.force), c.shows);
    }
    p.SetInterfaceSuspended(false);
    p.SetInBackground(false);
    p.CorePart().SetFrameClock(nullptr);
}

// A bottom controls bar that is already open.
class OpenBar : public ui::IBottomCtrlsWidget {
public:
    bool Create(gfx::IDevice*) override { return true; }
    bool OnBack(bool) override { return true; }
    void Close(bool) override {}
    void Destroy() override {}
    void ForgetEntry(uint64_t) override {}
};

// The bottom controls open once: an open bar is answered as it is, and
// nothing opens while the interface is suspended.
TEST_F(InterfaceSwitches, TheBottomControlsOpenOnlyWhenNoneIsOpen) {
    CPlayer& p = *player_;
    ui::IWidgetHost& host = ui::WidgetHost();
    OpenBar bar;
    host.SetBottomCtrlsWidget(&bar);
    EXPECT_EQ(OpenBottomControls(p, ui::BottomCtrlsWidget::kModePlaylistSort, nullptr), &bar);
    EXPECT_EQ(host.GetBottomCtrlsWidget(), &bar);
    p.SetInterfaceSuspended(true);
    EXPECT_EQ(OpenBottomControls(p, ui::BottomCtrlsWidget::kModePlaylistSort, nullptr), nullptr);
    p.SetInterfaceSuspended(false);
    host.SetBottomCtrlsWidget(nullptr);
}

}  // namespace interface_switches_test
}  // namespace ovix::mp
