// The start-up pass on a copy of the small fixture library whose settings
// rows the sqlite3 program wrote: the interface defaults of an older library,
// the orientation mask handed to the platform, the feature options (the queue
// emptied and its saved position gone, read back with sqlite3), the last
// playing list or the all-songs fallback, and the play-on-start call.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "db/cache/library_cache.h"
#include "list_test_support.h"
#include "player/ports/app_entry.h"
#include "player/ports/platform_callbacks.h"
#include "player/state/settings_block.h"
#include "player/tasks/task_types.h"
#include "playlists/play_list.h"
#include "settings/setting_areas.h"

namespace ovix::mp::testing {
namespace {

constexpr uint32_t kMiscBit = 1u << settings::kAreaMisc;
constexpr uint32_t kWakeBit = 1u << 15;
constexpr int32_t kAllSongsKind = 6;
constexpr uint64_t kAllSongsId = 5;
constexpr int32_t kQueueKind = 7;
constexpr uint64_t kQueueId = 6;

std::vector<int32_t>& RotationCalls() {
    static std::vector<int32_t> calls;
    return calls;
}
void RecordRotation(int32_t mask) { RotationCalls().push_back(mask); }

class StartupPass : public LibraryPlayerTest {
protected:
    void SetUp() override {
        LibraryPlayerTest::SetUp();
        if (HasFatalFailure()) return;
        SetPlatformCallback(
            kCallbackDockRotation,
            reinterpret_cast<PlatformCallback>(static_cast<DockRotationFn>(&RecordRotation)));
        RotationCalls().clear();
    }
    void TearDown() override {
        SetPlatformCallback(kCallbackDockRotation, nullptr);
        LibraryPlayerTest::TearDown();
    }
    // Replaces the stored settings rows with these (name, version, data).
    void Rows(const std::string& values) {
        Sql("DELETE FROM settings WHERE name LIKE 'SETTING__%'; INSERT INTO settings (name, "
            "version, data) VALUES " +
            values + ";");
    }
    // The delays of the queued calls of the player.
    std::vector<uint32_t> QueuedCallDelays() {
        std::vector<uint32_t> delays;
        oxautil::EventQueue& queue = player_.GetTaskQueue();
        oxa::threads::unique_lock<oxa::threads::mutex> lock(queue.mutex());
        oxautil::EventQueue::event_list calls;
        queue.collect(kTaskCall, calls);
        for (oxautil::EventObject* task : calls) delays.push_back(task->delay);
        return delays;
    }
    std::string MiscRow() { return Ask("SELECT data FROM settings WHERE name = 'SETTING__MISC'"); }
};

TEST_F(StartupPass, AnOlderLibraryTakesTheInterfaceDefaultsOnceAndSavesThem) {
    // The same stored values without and with `OS`, the key a row of this
    // format always names.
    const std::string values =
        "SwipePlay:0;SwipeTrack:1;AutoHidePlayCtrl:1;TapHideCtrl:1;TapTitleCtrl:0;"
        "ArtPulsation:0.5;History:0;";
    const struct {
        const char* name;
        std::string row;
        bool defaults;
    } cases[] = {
        {"a row without OS", values, true},
        {"a row with OS", "OS:1;" + values, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rows("('SETTING__MISC', 2, '" + c.row + "')");
        // As a new process holds them.
        player_.SetFirstRunDefaultsWanted(true);
        player_.TakeDirtyAreas();
        ASSERT_TRUE(player_.RunStartupPass(false, true));
        EXPECT_EQ(player_.Settings().SwipePlay, c.defaults);
        EXPECT_EQ(player_.Settings().SwipeTrack, !c.defaults);
        EXPECT_EQ(player_.Settings().AutoHidePlayCtrl, !c.defaults);
        EXPECT_EQ(player_.Settings().TapHideCtrl, !c.defaults);
        EXPECT_EQ(player_.Settings().TapTitleCtrl, c.defaults);
        EXPECT_EQ(player_.RowValues().ArtPulsation, c.defaults ? 0.0f : 0.5f);
        EXPECT_EQ(player_.DirtyAreas() & kMiscBit, c.defaults ? kMiscBit : 0u);

        // What the next save writes, as sqlite3 reads it.
        ASSERT_TRUE(player_.SaveSettings(true));
        const std::string row = MiscRow();
        EXPECT_NE(row.find("OS:"), std::string::npos) << row;
        EXPECT_NE(row.find(c.defaults ? "SwipePlay:1;" : "SwipePlay:0;"), std::string::npos) << row;
        EXPECT_NE(row.find(c.defaults ? "TapHideCtrl:0;" : "TapHideCtrl:1;"), std::string::npos)
            << row;
    }
    // Once saved, the row names `OS`: the next start keeps what it holds.
    player_.SetFirstRunDefaultsWanted(true);
    player_.MutableSettings().SwipeTrack = true;
    Sql("UPDATE settings SET data = replace(data, 'SwipeTrack:0;', 'SwipeTrack:1;') WHERE name = "
        "'SETTING__MISC'");
    ASSERT_TRUE(player_.RunStartupPass(false, true));
    EXPECT_TRUE(player_.Settings().SwipeTrack);
    EXPECT_FALSE(player_.FirstRunDefaultsWanted());
}

TEST_F(StartupPass, TheOrientationMaskReachesThePlatformOnlyWhenItChanges) {
    Rows("('SETTING__MISC', 2, 'OS:1;History:0;')");
    const struct {
        bool autoRotate, docked;
        std::vector<int32_t> sent;
    } steps[] = {
        {false, false, {1}},  // the first pass always tells it
        {false, false, {}},   // the same mask again: nothing
        {false, true, {3}},   // docked landscape
        {true, true, {0}},    // any orientation
        {true, false, {}},    // rotation on decides alone
        {false, false, {1}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(std::to_string(s.autoRotate) + std::to_string(s.docked));
        RotationCalls().clear();
        player_.MutableSettings().AutoRotate = s.autoRotate;
        player_.MutableSettings().RotateDockLandscape = s.docked;
        ASSERT_TRUE(player_.RunStartupPass(false, true));
        EXPECT_EQ(RotationCalls(), s.sent);
    }
}

TEST_F(StartupPass, TheQueueOptionOffEmptiesTheQueueAndDeletesItsSavedPosition) {
    CPlayList* queue = player_.FindQueuePlayList(kQueueId, true);
    ASSERT_NE(queue, nullptr);
    PLEntry entry;
    entry.id =
        static_cast<uint64_t>(std::stoll(Ask("SELECT guid FROM plist_music_details LIMIT 1")));
    ASSERT_TRUE(queue->AddEntry(&entry, true));
    queue->RebuildIndex();
    const std::string key = std::to_string(static_cast<int64_t>(queue->key));
    Sql("INSERT INTO plist_progress (guid, type, lguid, data, shuffle) VALUES (6, 7, " + key +
        ", 'PGUID:6;PTYPE:7;EGUID:1;EPRGR:10', '')");
    ASSERT_EQ(Ask("SELECT COUNT(*) FROM plist_progress WHERE lguid = " + key), "1");

    Rows(
        "('SETTING__MISC', 2, 'OS:1;History:0;'), ('SETTING__OPT', 1, "
        "'Clock:0;SleepTimer:1;WakeTimer:0;Playlist:1;Queue:0;Network:0;')");
    player_.TakeDirtyAreas();
    ASSERT_TRUE(player_.RunStartupPass(false, true));
    EXPECT_FALSE(player_.Settings().OptQueue);
    EXPECT_EQ(queue->GetEntryCount(), 0u);
    EXPECT_TRUE(queue->title.empty());
    EXPECT_EQ(Ask("SELECT COUNT(*) FROM plist_progress WHERE lguid = " + key), "0");
    // The wake timer off is a change of the wake row.
    EXPECT_EQ(player_.DirtyAreas() & kWakeBit, kWakeBit);

    // The categories: at start an option off only hides its category; from
    // the dialog it follows the option both ways.
    const struct {
        const char* name;
        bool fromDialog;
        bool playlist, queueOn, network;
        uint8_t before;
        uint8_t shownPlaylist, shownQueue, shownNetwork;
    } cases[] = {
        {"start, all off", false, false, false, false, 1, 0, 0, 0},
        {"start, all on: hidden ones stay hidden", false, true, true, true, 0, 0, 0, 0},
        {"start, all on: shown ones stay shown", false, true, true, true, 1, 1, 1, 1},
        {"dialog, all on", true, true, true, true, 0, 1, 1, 1},
        {"dialog, queue on alone", true, false, true, false, 1, 0, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int category : {0, 6, 7}) player_.SetCategoryShown(category, c.before != 0);
        player_.MutableSettings().OptPlaylist = c.playlist;
        player_.MutableSettings().OptQueue = c.queueOn;
        player_.MutableSettings().OptNetwork = c.network;
        player_.ApplyFeatureOptions(c.fromDialog);
        EXPECT_EQ(player_.CategoriesShownFlags()[0], c.shownPlaylist);
        EXPECT_EQ(player_.CategoriesShownFlags()[6], c.shownQueue);
        EXPECT_EQ(player_.CategoriesShownFlags()[7], c.shownNetwork);
    }
}

TEST_F(StartupPass, TheLastPlayingListOpensOrElseAllSongs) {
    const uint64_t albumId = (*db_->GetAlbums())[0]->guid;
    const std::string album =
        "PGUID:" + std::to_string(static_cast<int64_t>(albumId)) + ";PTYPE:5;EGUID:9;EPRGR:0";
    const struct {
        const char* name;
        bool history;
        std::string reference;
        int32_t kind;  // of the active list; 0 none
        uint64_t id;
    } cases[] = {
        {"a reference that resolves", true, album, kListAlbum, albumId},
        // A year the library does not have.
        {"a reference that no longer resolves", true, "PGUID:808464432;PTYPE:12;EGUID:9;EPRGR:0",
         kAllSongsKind, kAllSongsId},
        {"no reference", true, "", kAllSongsKind, kAllSongsId},
        {"history off", false, album, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        player_.ActivatePlayList(nullptr, false, false);
        player_.ReleaseOpenListsExcept(nullptr);
        ASSERT_EQ(player_.ActiveList(), nullptr);
        Rows("('SETTING__MISC', 2, 'OS:1;History:" + std::string(c.history ? "1" : "0") +
             ";'), ('SETTING__PLIST_POS', 1, '" + c.reference + "')");
        ASSERT_TRUE(player_.RunStartupPass(false, true));
        EXPECT_EQ(player_.SavedListPos(), c.reference);
        if (c.kind == 0) {
            EXPECT_EQ(player_.ActiveList(), nullptr);
            continue;
        }
        ASSERT_NE(player_.ActiveList(), nullptr);
        EXPECT_EQ(player_.ActiveList()->type, static_cast<uint32_t>(c.kind));
        EXPECT_EQ(player_.ActiveList()->id, c.id);
    }
    player_.ActivatePlayList(nullptr, false, false);
}

TEST_F(StartupPass, PlayOnStartPostsOnePlayCallAfterItsDelay) {
    const struct {
        const char* name;
        std::string misc;
        bool keepTimers;
        std::vector<uint32_t> delays;
    } cases[] = {
        {"three seconds", "OS:1;History:0;PlayOnStart:1;PlayOnStartDelay:3;", false, {3000}},
        {"a second pass replaces the call",
         "OS:1;History:0;PlayOnStart:1;PlayOnStartDelay:3;",
         false,
         {3000}},
        {"out of range: one second",
         "OS:1;History:0;PlayOnStart:1;PlayOnStartDelay:61;",
         false,
         {1000}},
        {"kept timers post nothing new",
         "OS:1;History:0;PlayOnStart:1;PlayOnStartDelay:5;",
         true,
         {1000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rows("('SETTING__MISC', 2, '" + c.misc + "')");
        ASSERT_TRUE(player_.RunStartupPass(false, c.keepTimers));
        EXPECT_EQ(QueuedCallDelays(), c.delays);
    }
    // Without the option the queued call stays as it was.
    Rows("('SETTING__MISC', 2, 'OS:1;History:0;PlayOnStart:0;PlayOnStartDelay:3;')");
    ASSERT_TRUE(player_.RunStartupPass(false, false));
    EXPECT_EQ(QueuedCallDelays(), std::vector<uint32_t>{1000});
}

// A library made by the open: its settings table is new, so no defaults of
// an older library are due; the first save writes the miscellaneous row.
class StartupPassNewLibrary : public StartupPass {
protected:
    void PrepareLibrary() override { std::filesystem::remove(DbPath()); }
};

TEST_F(StartupPassNewLibrary, ANewLibraryMarksItsMiscRowAndKeepsTheStartValues) {
    EXPECT_TRUE(player_.IsNewDatabase());
    EXPECT_FALSE(player_.FirstRunDefaultsWanted());
    player_.MutableSettings().SwipeTrack = true;  // not a default: it must stay
    player_.TakeDirtyAreas();
    ASSERT_TRUE(player_.RunStartupPass(false, true));
    EXPECT_EQ(player_.DirtyAreas() & kMiscBit, kMiscBit);
    EXPECT_TRUE(player_.Settings().SwipeTrack);
    EXPECT_EQ(MiscRow(), "");
    ASSERT_TRUE(player_.SaveSettings(true));
    const std::string row = MiscRow();
    EXPECT_EQ(row.rfind("OS:", 0), 0u) << row;
    EXPECT_NE(row.find("SwipeTrack:1;"), std::string::npos) << row;
}

}  // namespace
}  // namespace ovix::mp::testing
