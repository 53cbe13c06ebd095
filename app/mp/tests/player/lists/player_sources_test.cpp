// The player's side of the library sources: the scan-state map as task 70
// changes it (a second begin keeps the first state, an end without a begin
// does nothing, each change is announced once), the marker and the queued
// source work its stop requests leave, and the merged progress task.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "db/db.h"
#include "kestrov/testing.h"
#include "library_fixture.h"
#include "online/task_processor.h"
#include "online/task_records.h"
#include "player/core/event_bus.h"
#include "player/player.h"
#include "player/ports/player_hosts.h"
#include "player/state/settings_block.h"
#include "player/tasks/task_queue.h"
#include "player/tasks/task_types.h"
#include "playlists/lists_host.h"
#include "playlists/source_tasks.h"
#include "services/global_services.h"
#include "settings/setting_areas.h"

namespace ovix::mp {
namespace {

// Holds the source ids in the order they were announced, repeats included. It outlives each test's
// player, so SetUp empties it before subscribing.
std::vector<std::int64_t> g_refreshed;

void OnSourceRefresh(void*, const void* argument) {
    g_refreshed.push_back(static_cast<const SEventArg*>(argument)->value);
}

// Nothing here starts the processor, so work the player posts to it stays queued for the tests to
// count. Tasks on the player's own queue run only when a test calls RunTasks.
class PlayerSources : public ::testing::Test {
protected:
    void SetUp() override {
        g_refreshed.clear();
        processor_ = new CTaskProcessor;
        util::SetGlobalService(util::kServiceTaskProcessor, processor_);
        InstallPlayerHosts(player_);
        player_.SubscribeOnBus("DEVENT_TYPE__SRC_REFRESH", &OnSourceRefresh);
    }
    void TearDown() override {
        // Undoes SetUp in reverse: the hosts go before the processor they were installed over is
        // withdrawn.
        UninstallPlayerHosts();
        util::SetGlobalService(util::kServiceTaskProcessor, nullptr);
    }
    void RunTasks() {
        // Zero elapsed milliseconds are passed, so a task posted with a delay gets no nearer to
        // its time here.
        player_.TaskQueue().RunPendingTasks(
            0, [this](oxautil::EventObject* task) { return InvokeTaskBody(player_, task); });
    }
    // Collecting leaves the tasks in the queue, so it can be called again after each stop. A
    // multiset keeps repeats: a source queued twice would show its id twice.
    std::multiset<std::uint32_t> Queued(std::uint32_t type) {
        oxautil::EventQueue::event_list found;
        {
            // The queue's mutex is held only while collecting. The payloads are read after it is
            // released, which relies on no other thread taking tasks meanwhile.
            oxa::threads::unique_lock<oxa::threads::mutex> lock(processor_->Queue().mutex());
            processor_->Queue().collect(type, found);
        }
        std::multiset<std::uint32_t> ids;
        for (oxautil::EventObject* task : found) {
            if (auto* r = TaskPayload<SRescanSourceTask>(*task, kBgRescanSource))
                ids.insert(r->sourceId);
            if (auto* u = TaskPayload<SUpdateSourceTask>(*task, kBgUpdateSource))
                ids.insert(u->sourceId);
            // A batch is counted as 0 whatever source it was scheduled for, so only the number of
            // zeros tells anything.
            if (TaskPayload<SRefreshBatchTask>(*task, kBgRefreshSources)) ids.insert(0);
        }
        return ids;
    }

    CPlayer player_;
    CTaskProcessor* processor_ = nullptr;
};

TEST_F(PlayerSources, ScanMarksChangeOnTheMainThreadAndAreAnnouncedOnce) {
    // Neither 0 nor 1, the two states a scan can store here, so a write by the failed lookup would
    // show.
    std::uint8_t state = 0xAB;
    EXPECT_FALSE(player_.GetSourceScanState(7, &state));
    EXPECT_EQ(state, 0xAB);  // left alone

    // Posting does not change the map; the task does.
    player_.PostSourceScanState(7, true, true);
    EXPECT_FALSE(player_.IsScanInProgress());
    RunTasks();
    ASSERT_TRUE(player_.GetSourceScanState(7, &state));
    EXPECT_EQ(state, 1);
    // A null pointer asks only whether the source has an entry.
    EXPECT_TRUE(player_.GetSourceScanState(7, nullptr));
    EXPECT_TRUE(player_.IsScanInProgress());

    // A second begin keeps the first state and announces nothing.
    player_.PostSourceScanState(7, false, true);
    player_.PostSourceScanState(9, false, true);
    RunTasks();
    ASSERT_TRUE(player_.GetSourceScanState(7, &state));
    EXPECT_EQ(state, 1);
    ASSERT_TRUE(player_.GetSourceScanState(9, &state));
    EXPECT_EQ(state, 0);

    // An end without a begin does nothing at all.
    player_.PostSourceScanState(7, true, false);
    player_.PostSourceScanState(8, true, false);
    // A refresh state with a false last argument ends the scan of 9 just as a scan-state end does.
    player_.PostSourceRefreshState(9, 0.0f, false);
    RunTasks();
    EXPECT_FALSE(player_.GetSourceScanState(7, nullptr));
    EXPECT_FALSE(player_.IsScanInProgress());
    // Two begins, then two ends. The repeated begin of 7 and the end of the unknown 8 would each
    // have added an id.
    EXPECT_EQ(g_refreshed, (std::vector<std::int64_t>{7, 9, 7, 9}));
}

TEST_F(PlayerSources, StopsTakeOutTheSourcesWorkAndTheMarker) {
    for (std::uint32_t id : {7u, 9u}) {
        ScheduleSourceRefreshBatch(false, id, true, 3000);
        player_.SetSourceScan(id, true);  // a refresh of the source
        player_.RefreshSource(id);        // a rescan of it
    }
    EXPECT_EQ(Queued(kBgUpdateSource), (std::multiset<std::uint32_t>{7, 9}));
    EXPECT_EQ(Queued(kBgRescanSource), (std::multiset<std::uint32_t>{7, 9}));

    player_.ExchangeScanToken(9);
    // The marker names 9 at this point, so stopping 7 must leave it while taking out 7's own
    // update and rescan.
    player_.CancelSourceScans(7);
    EXPECT_EQ(player_.GetScanToken(), 9u);
    EXPECT_EQ(Queued(kBgUpdateSource), (std::multiset<std::uint32_t>{9}));
    EXPECT_EQ(Queued(kBgRescanSource), (std::multiset<std::uint32_t>{9}));
    EXPECT_EQ(Queued(kBgRefreshSources), (std::multiset<std::uint32_t>{0}));

    // Now the marker does name the stopped source, so it falls back to 0, which stands for no
    // source.
    player_.SetSourceScan(9, false);
    EXPECT_EQ(player_.GetScanToken(), 0u);
    EXPECT_TRUE(Queued(kBgUpdateSource).empty());

    // Refresh all: one batch of every source, 3000 ms later; without the
    // flag every queued scan, the batch and the marker go.
    player_.RefreshSources(true);
    oxautil::EventQueue::event_list batches;
    {
        oxa::threads::unique_lock<oxa::threads::mutex> lock(processor_->Queue().mutex());
        processor_->Queue().collect(kBgRefreshSources, batches);
    }
    // Exactly one batch may stand, although others were scheduled at the start of the test.
    ASSERT_EQ(batches.size(), 1u);
    const auto* batch = TaskPayload<SRefreshBatchTask>(*batches.front(), kBgRefreshSources);
    EXPECT_EQ(batch->allSources, 1);
    EXPECT_EQ(batch->option, 1);
    EXPECT_EQ(batches.front()->delay, 3000u);
    // The marker was already 0 after the stop of 9. A fresh value is needed to show that the next
    // call clears it.
    player_.ExchangeScanToken(4);
    player_.RefreshSources(false);
    EXPECT_EQ(player_.GetScanToken(), 0u);
    EXPECT_TRUE(Queued(kBgRefreshSources).empty());
    EXPECT_TRUE(Queued(kBgRescanSource).empty());
    EXPECT_TRUE(Queued(kBgUpdateSource).empty());
}

TEST_F(PlayerSources, ProgressReportsMergeIntoOneTask) {
    IListsHost& host = ListsHost();
    host.ReportScanProgress(3, 0, 0, "/m/a");
    host.ReportScanProgress(3, 5, 1, nullptr);
    host.ReportScanProgress(3, 10, 2, nullptr);
    // The tasks have not been run yet, so all three reports meet in the queue. Running them in
    // between would leave nothing to merge into.
    oxautil::EventQueue::event_list queued;
    {
        oxautil::EventQueue& queue = player_.GetTaskQueue();
        oxa::threads::unique_lock<oxa::threads::mutex> lock(queue.mutex());
        queue.collect(kTaskProgressUpdate, queued);
    }
    ASSERT_EQ(queued.size(), 1u);
    const auto* payload = TaskPayload<STaskPayload<kTaskProgressUpdate>>(queued.front());
    ASSERT_NE(payload, nullptr);
    ASSERT_NE(payload->text, nullptr);
    EXPECT_EQ(*payload->text, "/m/a");  // kept while no new path comes
    // The arguments are raw bytes, copied out as three 32-bit numbers: the source, then the two
    // counts. They hold the last report, 3, 10, 2, not a sum such as 15 and 3.
    std::int32_t values[3] = {};
    std::memcpy(values, payload->args, sizeof values);
    EXPECT_EQ(values[0], 3);
    EXPECT_EQ(values[1], 10);
    EXPECT_EQ(values[2], 2);

    // The scan token the scan reads is the player's marker.
    EXPECT_EQ(host.ExchangeScanToken(5), 0u);
    EXPECT_EQ(player_.GetScanToken(), 5u);
    player_.StopSourceScan(5);
    EXPECT_EQ(host.GetScanToken(), 0u);
}

TEST_F(PlayerSources, TheNetworkSourceDelayIsStoredWithTheMiscellaneousRow) {
    // Drops marks left from setting up, since the check below compares the whole mask, one bit per
    // area.
    player_.TakeDirtyAreas();
    player_.SetNetSourceUpdateDelay(45000);
    EXPECT_EQ(player_.Settings().NetSrcUpdDelay, 45000);
    EXPECT_EQ(player_.DirtyAreas(), 1u << settings::kAreaMisc);
}

// CRC-64/XZ bit by bit: the library's folder ids.
std::uint64_t Crc64Xz(const std::string& text) {
    // The register starts with all bits set and is inverted on return, so an empty text gives 0.
    // Bits are taken from the low end, which is why it shifts right.
    std::uint64_t crc = ~0ull;
    for (unsigned char c : text) {
        crc ^= c;
        for (int b = 0; b < 8; ++b) crc = (crc >> 1) ^ ((crc & 1) ? 0xC96C5795D7870F42ull : 0);
    }
    return ~crc;
}

TEST_F(PlayerSources, ExternalStorageKeepsLibraryRootsAndOtherPathsOnly) {
    // Declared before the database, so the directory is removed only after the database is
    // destroyed.
    kestrov::testing::TempDir dir("player-sources");
    testing::CFixtureDatabase database(dir.File("lib"));
    ASSERT_TRUE(database.IsOpen());
    CDb& db = database.Db();
    const std::string root = "/media/card/Music";
    const std::string sub = root + "/Live";
    // A root is stored as its own parent, while the folder below it carries the root's id. That is
    // how the two are told apart later.
    ASSERT_TRUE(db.SetFolder(Crc64Xz(root), Crc64Xz(root), root));
    ASSERT_TRUE(db.SetFolder(Crc64Xz(sub), Crc64Xz(root), sub));
    SetPlayerDatabase(&db);

    // The empty part is skipped and the trailing slash dropped, so four parts give two roots.
    player_.SetStorageRootsText("/media/card;/data;;/media/card/");
    player_.SetGrantedFolders({"/home/me/Granted", "/data"});
    player_.SetExternalStoragePaths((sub + ";/srv/other/;" + root).c_str());
    // The player outlives this local database, so the pointer is withdrawn before the test ends.
    SetPlayerDatabase(nullptr);

    // The sub-folder is dropped as it lies below a library root. The path unknown to the library
    // stays, without its slash.
    EXPECT_EQ(player_.ExternalStoragePaths(), (std::vector<std::string>{root, "/srv/other"}));
    EXPECT_EQ(player_.StorageRoots(), (std::vector<std::string>{"/data", "/media/card"}));
    EXPECT_EQ(player_.StorageRootsJoined(), "/data;/media/card");
    // Storage roots and granted folders are joined in sorted order, with "/data", named in both,
    // listed once.
    EXPECT_EQ(player_.BrowseRoots(),
              (std::vector<std::string>{"/data", "/home/me/Granted", "/media/card"}));

    // An empty text replaces the earlier list rather than leaving it.
    player_.SetExternalStoragePaths("");
    EXPECT_TRUE(player_.ExternalStoragePaths().empty());
}

}  // namespace
}  // namespace ovix::mp
