// Library sources: the queued tasks that requests leave (merged refreshes and
// batches, stops that take out exactly one source's work), the bodies over a
// small library made by sox and metaflac and read back by sqlite3 (what a
// refresh changes, what survives a folder that is gone and a cancelled
// rescan, the scan each keeps open in the source's record and the start
// that does a scan left open again), the first-run check, and a delete that
// cancels a running scan.
#include "playlists/source_tasks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "db/db.h"
#include "db/db_host.h"
#include "fs/file_factory.h"
#include "fs/install.h"
#include "kestrov/testing.h"
#include "kinds/file_kinds.h"
#include "library_fixture.h"
#include "online/task_processor.h"
#include "ovixsql/sql.h"
#include "peer_network.h"
#include "playlists/folder_scan_internal.h"
#include "playlists/lists_host.h"
#include "services/global_services.h"
#include "settings/settings_host.h"
#include "sfx/factory.h"
#include "sfxmini/sfx_mini.h"
#include "shares/remote_folders.h"
#include "shares/web_files.h"
#include "test_engine.h"
#include "util/player_context.h"

namespace ovix::mp {
namespace {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

// The player as the source jobs meet it: the token, the scan marks (changed
// at once instead of on a main thread), the database and what was posted.
class SourcesHost final : public IListsHost {
public:
    std::uint32_t GetScanToken() override { return token.load(); }
    std::uint32_t ExchangeScanToken(std::uint32_t id) override { return token.exchange(id); }
    CDb* LibraryDatabase() override { return db; }
    void PostSourceScanState(std::uint32_t id, bool refresh, bool on) override {
        std::lock_guard<std::mutex> lock(mutex);
        if (on)
            marks.emplace(id, refresh ? 1 : 0);
        else
            marks.erase(id);
    }
    bool GetSourceScanState(std::uint32_t id, std::uint8_t* state) override {
        std::lock_guard<std::mutex> lock(mutex);
        const auto found = marks.find(id);
        if (found == marks.end()) return false;
        if (state != nullptr) *state = found->second;
        return true;
    }
    void StopSourceScan(std::uint32_t id) override { StopSourceScans(token, id); }
    void ReportScanProgress(std::int32_t, std::int32_t files, std::int32_t, const char*) override {
        if (onReport) onReport(files);
    }
    void PostNetStateCheck(bool, bool, bool) override { ++netChecks; }
    void PostSourceModified(std::uint32_t id, bool added, bool deleted) override {
        std::lock_guard<std::mutex> lock(mutex);
        modified.push_back({id, added, deleted});
    }
    std::size_t MarkCount() {
        std::lock_guard<std::mutex> lock(mutex);
        return marks.size();
    }

    struct SModified {
        std::uint32_t id;
        bool added;
        bool deleted;
    };
    std::atomic<std::uint32_t> token{0};
    CDb* db = nullptr;
    std::atomic<int> netChecks{0};
    std::function<void(std::int32_t)> onReport;  // set before a scan starts
    std::mutex mutex;                            // guards marks and modified
    std::map<std::uint32_t, std::uint8_t> marks;
    std::vector<SModified> modified;
};

// The library database's host as the player's: the source file check runs
// only while the scan token names the source.
class TokenDbHost final : public db::IDbHost {
public:
    TokenDbHost(db::IDbHost& inner, std::atomic<std::uint32_t>& token)
        : inner_(inner), token_(token) {}
    std::string GetLibraryFolder() override { return inner_.GetLibraryFolder(); }
    std::string GetTempFolder() override { return inner_.GetTempFolder(); }
    std::string GetDeviceIdentity() override { return inner_.GetDeviceIdentity(); }
    ILocalizationHost* GetLocalizationHost() override { return inner_.GetLocalizationHost(); }
    bool IsMainThread() override { return inner_.IsMainThread(); }
    std::int64_t GetTimestamp() override { return inner_.GetTimestamp(); }
    std::uint32_t GetActiveScanSource() override { return token_.load(); }

private:
    db::IDbHost& inner_;
    std::atomic<std::uint32_t>& token_;
};

// A new settings format asks for a full rescan of every source.
class RescanSettingsHost final : public settings::ISettingsHost {
public:
    bool HasPlayer() override { return true; }
    void ScheduleSourceRefreshBatch() override {
        ovix::mp::ScheduleSourceRefreshBatch(true, 0, false, 0);
    }
};

// The queued processor tasks of a type, in queue order.
std::vector<oxautil::EventObject*> Queued(CTaskProcessor& processor, std::uint32_t type) {
    oxautil::EventQueue::event_list found;
    {
        oxa::threads::unique_lock<oxa::threads::mutex> lock(processor.Queue().mutex());
        processor.Queue().collect(type, found);
    }
    return {found.begin(), found.end()};
}

std::uint32_t SourceOf(oxautil::EventObject* task) {
    if (auto* rescan = TaskPayload<SRescanSourceTask>(*task, kBgRescanSource))
        return rescan->sourceId;
    if (auto* update = TaskPayload<SUpdateSourceTask>(*task, kBgUpdateSource))
        return update->sourceId;
    return 0;
}

std::multiset<std::uint32_t> QueuedSources(CTaskProcessor& processor, std::uint32_t type) {
    std::multiset<std::uint32_t> ids;
    for (oxautil::EventObject* task : Queued(processor, type)) ids.insert(SourceOf(task));
    return ids;
}

// ---- Requests and the queue (a processor that is not started) ----

class SourceRequests : public ::testing::Test {
protected:
    void SetUp() override {
        processor_ = new CTaskProcessor;
        util::SetGlobalService(util::kServiceTaskProcessor, processor_);
        SetListsHost(&host_);
    }
    void TearDown() override {
        SetListsHost(nullptr);
        util::SetGlobalService(util::kServiceTaskProcessor, nullptr);  // deletes it
    }
    SRefreshBatchTask* Batch() {
        const auto batches = Queued(*processor_, kBgRefreshSources);
        EXPECT_LE(batches.size(), 1u);
        return batches.empty() ? nullptr
                               : TaskPayload<SRefreshBatchTask>(*batches[0], kBgRefreshSources);
    }

    SourcesHost host_;
    CTaskProcessor* processor_ = nullptr;
};

TEST_F(SourceRequests, RefreshRequestsMergeIntoOneBatch) {
    ScheduleSourceRefreshBatch(false, 7, true, 3000);
    ScheduleSourceRefreshBatch(false, 9, true, 3000);
    SRefreshBatchTask* batch = Batch();
    ASSERT_NE(batch, nullptr);
    ASSERT_NE(batch->ids, nullptr);
    EXPECT_EQ(*batch->ids, (std::set<std::uint32_t>{7, 9}));
    EXPECT_EQ(batch->allSources, 0);
    EXPECT_EQ(batch->full, 0);
    EXPECT_EQ(batch->option, 1);

    // Every source: the byte is set and the set kept; the delay is the last one.
    ScheduleSourceRefreshBatch(false, 0, true, 100);
    batch = Batch();
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(batch->allSources, 1);
    EXPECT_EQ(*batch->ids, (std::set<std::uint32_t>{7, 9}));
    EXPECT_EQ(Queued(*processor_, kBgRefreshSources)[0]->delay, 100u);

    // Option 0 after 1 leaves 0, and a later 1 does not raise it; full sticks.
    ScheduleSourceRefreshBatch(false, 7, false, 100);
    ScheduleSourceRefreshBatch(true, 7, true, 100);
    ScheduleSourceRefreshBatch(false, 7, true, 100);
    batch = Batch();
    EXPECT_EQ(batch->option, 0);
    EXPECT_EQ(batch->full, 1);
}

TEST_F(SourceRequests, RefreshesMergePerSourceRescansNever) {
    ScheduleSourceScan(5, true, nullptr, false, 4000);
    ScheduleSourceScan(6, true, nullptr, false, 4000);
    ScheduleSourceScan(5, true, nullptr, false, 200);
    const auto refreshes = Queued(*processor_, kBgUpdateSource);
    ASSERT_EQ(refreshes.size(), 2u);
    for (oxautil::EventObject* task : refreshes)
        EXPECT_EQ(task->delay, SourceOf(task) == 5 ? 200u : 4000u);

    ScheduleSourceScan(5, false, new SourceFolderList{"/m/a"}, true, 0);
    ScheduleSourceScan(5, false, nullptr, true, 0);
    const auto rescans = Queued(*processor_, kBgRescanSource);
    ASSERT_EQ(rescans.size(), 2u);
    auto* first = TaskPayload<SRescanSourceTask>(*rescans[0], kBgRescanSource);
    ASSERT_NE(first->folders, nullptr);
    EXPECT_EQ(*first->folders, SourceFolderList{"/m/a"});
    EXPECT_EQ(TaskPayload<SRescanSourceTask>(*rescans[1], kBgRescanSource)->folders, nullptr);
}

TEST_F(SourceRequests, StoppingOneSourceLeavesTheOthersWork) {
    for (std::uint32_t id : {7u, 9u}) {
        ScheduleSourceRefreshBatch(false, id, true, 3000);
        ScheduleSourceScan(id, false, nullptr, false, 0);
        ScheduleSourceScan(id, true, nullptr, false, 0);
    }
    host_.token = 9;  // source 9 is being scanned

    StopSourceScans(host_.token, 7);
    EXPECT_EQ(host_.token.load(), 9u);
    ASSERT_NE(Batch(), nullptr);
    EXPECT_EQ(*Batch()->ids, (std::set<std::uint32_t>{9}));
    EXPECT_EQ(QueuedSources(*processor_, kBgRescanSource), (std::multiset<std::uint32_t>{9}));
    EXPECT_EQ(QueuedSources(*processor_, kBgUpdateSource), (std::multiset<std::uint32_t>{9}));

    StopSourceScans(host_.token, 9);
    EXPECT_EQ(host_.token.load(), 0u);

    ScheduleSourceScan(7, false, new SourceFolderList{"/m"}, false, 0);
    host_.token = 7;
    StopSourceScans(host_.token, 0);
    EXPECT_EQ(host_.token.load(), 0u);
    EXPECT_EQ(Batch(), nullptr);
    EXPECT_TRUE(Queued(*processor_, kBgRescanSource).empty());
    EXPECT_TRUE(Queued(*processor_, kBgUpdateSource).empty());
}

TEST_F(SourceRequests, WithoutAProcessorNothingIsQueued) {
    util::SetGlobalService(util::kServiceTaskProcessor, nullptr);
    processor_ = nullptr;
    EXPECT_EQ(ScheduleSourceScan(4, false, new SourceFolderList{"/m"}, false, 0), 4u);
    EXPECT_FALSE(ScheduleNewSource(new SourceFolderList{"/m"}, false, "m"));
    ScheduleSourceRefreshBatch(true, 0, true, 0);
    host_.token = 4;
    StopSourceScans(host_.token, 4);
    EXPECT_EQ(host_.token.load(), 0u);
}

// ---- The bodies over a real library ----

// Makes a one-second FLAC file tagged with a title, or a WAV file.
void MakeTrack(const std::string& path, const std::string& title) {
    fs::create_directories(fs::path(path).parent_path());
    ASSERT_TRUE(
        kt::Run({"sox", "-q", "-n", "-r", "44100", "-c", "2", path, "synth", "1", "sine", "440"}));
    if (path.size() > 5 && path.substr(path.size() - 5) == ".flac") {
        ASSERT_TRUE(kt::Run({"metaflac", "--remove-all-tags", "--set-tag=TITLE=" + title,
                             "--set-tag=ARTIST=Tester", "--set-tag=ALBUM=Sources", path}));
    }
}

class SourceBodies : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        util::testing::BindEngine();
        InitFileKindTables();
    }

    void SetUp() override {
        music_ = dir_.File("music");
        MakeTrack(music_ + "/A/one.flac", "One");
        MakeTrack(music_ + "/A/two.flac", "Two");
        MakeTrack(music_ + "/B/three.flac", "Three");
        MakeTrack(music_ + "/B/four.wav", "");
        database_ = std::make_unique<testing::CFixtureDatabase>(dir_.File("lib"));
        ASSERT_TRUE(database_->IsOpen());
        // The fixture's own source is not part of these libraries.
        sql::Execute(database_->Db().GetConnection(),
                     "DELETE FROM plist; DELETE FROM plist_directory; "
                     "DELETE FROM plist_directory_top_level");
        dbHost_ = std::make_unique<TokenDbHost>(db::Host(), host_.token);
        previousDbHost_ = &db::Host();
        db::SetHost(dbHost_.get());
        host_.db = &database_->Db();
        SetListsHost(&host_);
    }
    void TearDown() override {
        SetListsHost(nullptr);
        db::SetHost(previousDbHost_);
        host_.db = nullptr;
        database_.reset();
    }

    // sqlite3's answer, rows joined by "\n".
    std::string Sql(const std::string& statement) {
        std::string out;
        EXPECT_TRUE(kt::RunCapture(
            {"sqlite3", "-batch", "-noheader", CDb::DatabasePath(dir_.File("lib")), statement},
            out))
            << statement;
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }
    // The source's tracks as "file|title", sorted.
    std::string Tracks(std::uint32_t source) {
        return Sql(
            "SELECT d.filename || '|' || d.title FROM plist_music_details d JOIN plist_music m "
            "ON m.guid = d.guid WHERE m.plist = " +
            std::to_string(source) + " ORDER BY d.filename;");
    }
    // A kept track gets a rating and play statistics.
    void RateAndPlay(const std::string& file) {
        const std::string guid =
            "(SELECT guid FROM plist_music_details WHERE filename = '" + file + "')";
        Sql("INSERT INTO rating_music (guid, user, auto) VALUES (" + guid +
            ", 4, 0); INSERT INTO plist_most_played (guid, times_play) VALUES (" + guid +
            ", 12); INSERT INTO plist_recently_played_v2 (guid, timestamp) VALUES (" + guid +
            ", 1700000000);");
    }
    std::string UserRows(const std::string& file) {
        const std::string guid =
            "(SELECT guid FROM plist_music_details WHERE filename = '" + file + "')";
        return Sql("SELECT (SELECT user FROM rating_music WHERE guid = " + guid +
                   ") || ',' || (SELECT times_play FROM plist_most_played WHERE guid = " + guid +
                   ") || ',' || (SELECT timestamp FROM plist_recently_played_v2 WHERE guid = " +
                   guid + ");");
    }
    std::uint32_t NewSource() {
        const SourceFolderList folders{music_};
        const std::uint32_t id = RunNewSource(&folders, false, "Music");
        EXPECT_NE(id, 0u);
        EXPECT_EQ(host_.MarkCount(), 0u);
        return id;
    }

    kt::TempDir dir_{"source-tasks"};
    std::string music_;
    SourcesHost host_;
    std::unique_ptr<testing::CFixtureDatabase> database_;
    std::unique_ptr<TokenDbHost> dbHost_;
    db::IDbHost* previousDbHost_ = nullptr;
};

const char kFirstScan[] = "four.wav|four.wav\none.flac|One\nthree.flac|Three\ntwo.flac|Two";

TEST_F(SourceBodies, ANewSourceHoldsItsFilesAndARefreshChangesExactlyWhatChanged) {
    const std::uint32_t id = NewSource();
    EXPECT_EQ(Sql("SELECT name FROM plist WHERE guid = " + std::to_string(id) + ";"), "Music");
    EXPECT_EQ(Tracks(id), kFirstScan);
    SSourceRecord record;
    ASSERT_TRUE(GetSourceInfo(id, record, false));
    EXPECT_TRUE(record.AutoRefresh);
    RateAndPlay("one.flac");
    RateAndPlay("three.flac");

    // Nothing changed: nothing to report.
    EXPECT_FALSE(RunSourceRefresh(id));
    EXPECT_EQ(Tracks(id), kFirstScan);

    MakeTrack(music_ + "/A/five.flac", "Five");                   // added
    fs::remove(music_ + "/B/four.wav");                           // deleted
    fs::rename(music_ + "/A/two.flac", music_ + "/A/deux.flac");  // renamed
    ASSERT_TRUE(kt::Run({"metaflac", "--remove-tag=TITLE", "--set-tag=TITLE=Drei",
                         music_ + "/B/three.flac"}));  // retagged in place
    // Its time a minute past the stored one, whatever second the edit fell in.
    const std::string stored =
        Sql("SELECT filetime FROM plist_music_details WHERE filename = 'three.flac';");
    ASSERT_TRUE(kt::Run(
        {"touch", "-d", "@" + std::to_string(std::stoll(stored) + 60), music_ + "/B/three.flac"}));
    EXPECT_TRUE(RunSourceRefresh(id));
    // A refresh takes out what is gone, adds what is new and reads again
    // what was written since its row; a file that is still there keeps its
    // row, and every track its rating and statistics.
    EXPECT_EQ(Tracks(id), "deux.flac|Two\nfive.flac|Five\none.flac|One\nthree.flac|Drei");
    EXPECT_EQ(UserRows("one.flac"), "4,12,1700000000");
    EXPECT_EQ(UserRows("three.flac"), "4,12,1700000000");

    RunSourceRescan(id, nullptr, false);
    EXPECT_EQ(Tracks(id), "deux.flac|Two\nfive.flac|Five\none.flac|One\nthree.flac|Drei");
    EXPECT_EQ(UserRows("one.flac"), "4,12,1700000000");
    EXPECT_EQ(UserRows("three.flac"), "4,12,1700000000");
    EXPECT_EQ(Sql("SELECT name FROM plist WHERE guid = " + std::to_string(id) + ";"), "Music");
    ASSERT_TRUE(GetSourceInfo(id, record, false));
    EXPECT_TRUE(record.AutoRefresh);
    EXPECT_EQ(host_.token.load(), 0u);
    EXPECT_EQ(host_.MarkCount(), 0u);
    EXPECT_EQ(Sql("PRAGMA integrity_check;"), "ok");
}

TEST_F(SourceBodies, AMissingTopFolderChangesNothing) {
    const std::uint32_t id = NewSource();
    RateAndPlay("two.flac");
    const std::string gone = dir_.File("unplugged");
    struct Case {
        const char* what;
        std::function<void()> run;
    } cases[] = {
        {"refresh", [&] { EXPECT_FALSE(RunSourceRefresh(id)); }},
        {"rescan", [&] { RunSourceRescan(id, nullptr, false); }},
        {"rescan with the folders",
         [&] {
             const SourceFolderList folders{music_};
             RunSourceRescan(id, &folders, true);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::rename(music_, gone);
        c.run();
        fs::rename(gone, music_);
        EXPECT_EQ(Tracks(id), kFirstScan);
        EXPECT_EQ(UserRows("two.flac"), "4,12,1700000000");
        EXPECT_EQ(host_.netChecks.load(), 0);
        EXPECT_EQ(host_.MarkCount(), 0u);
        EXPECT_EQ(host_.token.load(), 0u);
    }
    // An unlistable folder is as good as gone.
    fs::permissions(music_, fs::perms::none);
    if (!fs::is_directory(music_ + "/A")) {  // not running as root
        EXPECT_FALSE(RunSourceRefresh(id));
        fs::permissions(music_, fs::perms::owner_all);
        EXPECT_EQ(Tracks(id), kFirstScan);
    }
    fs::permissions(music_, fs::perms::owner_all);
}

TEST_F(SourceBodies, ANetworkSourceThatDoesNotAnswerIsLeftAsItIs) {
    const std::uint32_t local = NewSource();
    // A numeric loopback address: the check asks nothing of the network.
    const SourceFolderList share{"smb://127.0.0.1/music"};
    const std::uint32_t id = RunNewSource(&share, false, "NAS");
    ASSERT_NE(id, 0u);
    EXPECT_EQ(host_.netChecks.load(), 1);  // after the new network source
    const std::string before = Sql("SELECT count(*) FROM plist_directory_top_level;");
    RunSourceRescan(id, nullptr, false);
    EXPECT_FALSE(RunSourceRefresh(id));
    EXPECT_EQ(host_.netChecks.load(), 3);  // one forced check each
    EXPECT_EQ(Sql("SELECT count(*) FROM plist_directory_top_level;"), before);
    EXPECT_EQ(Tracks(local), kFirstScan);
    EXPECT_EQ(host_.MarkCount(), 0u);
}

TEST_F(SourceBodies, ARescanCancelledBeforeItsFirstFileKeepsRatingsAndStatistics) {
    const std::uint32_t id = NewSource();
    RateAndPlay("one.flac");
    // The token is withdrawn as the rescan starts, before any file is stored.
    host_.onReport = [&](std::int32_t) { host_.token.store(0); };
    RunSourceRescan(id, nullptr, true);
    host_.onReport = nullptr;
    EXPECT_EQ(Tracks(id), "");
    EXPECT_EQ(Sql("SELECT count(*) FROM rating_music;"), "1");
    EXPECT_EQ(Sql("SELECT count(*) FROM plist_most_played;"), "1");
    EXPECT_EQ(Sql("SELECT count(*) FROM plist_recently_played_v2;"), "1");

    RunSourceRescan(id, nullptr, false);
    EXPECT_EQ(Tracks(id), kFirstScan);
    EXPECT_EQ(UserRows("one.flac"), "4,12,1700000000");
}

TEST_F(SourceBodies, AFirstScanThatDidNotFinishIsDoneAgainAtTheNextStart) {
    auto* processor = new CTaskProcessor;  // not started: what a start queues stays queued
    util::SetGlobalService(util::kServiceTaskProcessor, processor);
    const struct {
        const char* what;
        std::int32_t stopAt;   // the scan's token goes at the first report of this many files
        bool userSwitchesOff;  // then the user switches the automatic refresh off
    } cases[] = {{"before any song", 0, false},
                 {"after a song", 1, false},
                 {"after a song, the automatic refresh then switched off", 1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host_.onReport = [&](std::int32_t files) {
            if (files >= c.stopAt) host_.token.store(0);
        };
        const SourceFolderList folders{music_};
        const std::uint32_t id = RunNewSource(&folders, true, "Music");
        host_.onReport = nullptr;
        ASSERT_NE(id, 0u);
        const std::string source = std::to_string(id);
        // The source and its folder are stored, its scan open.
        EXPECT_EQ(Sql("SELECT name || '|' || data FROM plist WHERE guid = " + source + ";"),
                  "Music|AutoRefresh:0;Ignore:0;IgnoreUser:0;MetaFilename:0;"
                  "AutoRefreshAfterScan:1");
        EXPECT_EQ(Sql("SELECT path FROM plist_directory_top_level WHERE plist = " + source + ";"),
                  music_);
        EXPECT_NE(Tracks(id), kFirstScan);
        if (c.userSwitchesOff) {
            SetSourceAutoRefresh(id, false);
            EXPECT_EQ(Sql("SELECT data FROM plist WHERE guid = " + source + ";"),
                      "AutoRefresh:0;Ignore:0;IgnoreUser:0;MetaFilename:0;AutoRefreshAfterScan:0");
        }

        // The next start asks for the source's scan again, from scratch.
        EXPECT_EQ(ScheduleUnfinishedScans(), 1u);
        ASSERT_EQ(QueuedSources(*processor, kBgRescanSource), (std::multiset<std::uint32_t>{id}));
        for (oxautil::EventObject* task : Queued(*processor, kBgRescanSource)) {
            auto* rescan = TaskPayload<SRescanSourceTask>(*task, kBgRescanSource);
            EXPECT_EQ(rescan->folders, nullptr);  // the stored folders
            EXPECT_EQ(rescan->notify, 1);
        }
        host_.token = 0;
        StopSourceScans(host_.token, 0);  // takes the queued rescan out again
        RunSourceRescan(id, nullptr, true);
        EXPECT_EQ(Tracks(id), kFirstScan);
        EXPECT_EQ(Sql("SELECT name || '|' || data FROM plist WHERE guid = " + source + ";"),
                  std::string("Music|AutoRefresh:") + (c.userSwitchesOff ? "0" : "1") +
                      ";Ignore:0;IgnoreUser:0;MetaFilename:0");
        // Finished, it stays finished.
        EXPECT_EQ(ScheduleUnfinishedScans(), 0u);
        EXPECT_EQ(RunSourceRefresh(id), false);
        EXPECT_EQ(ScheduleUnfinishedScans(), 0u);
        EXPECT_EQ(host_.MarkCount(), 0u);
        EXPECT_EQ(Sql("PRAGMA integrity_check;"), "ok");
        Sql("DELETE FROM plist; DELETE FROM plist_music; DELETE FROM plist_directory_top_level;");
    }
    util::SetGlobalService(util::kServiceTaskProcessor, nullptr);
}

TEST_F(SourceBodies, AStartScansAgainOnlyTheSourcesWhoseScanIsOpen) {
    auto* processor = new CTaskProcessor;
    util::SetGlobalService(util::kServiceTaskProcessor, processor);
    // The options as this version and earlier ones (without the last key)
    // store them; a killed scan leaves the open ones. Sources 1 and 2 hold
    // the folders A and B.
    const struct {
        std::uint32_t id;
        const char* data;  // null: no options stored
        bool again;
        const char* after;  // the options once the scan is done again
    } cases[] = {
        {1, "AutoRefresh:0;Ignore:0;IgnoreUser:0;MetaFilename:1;AutoRefreshAfterScan:1", true,
         "AutoRefresh:1;Ignore:0;IgnoreUser:0;MetaFilename:1"},
        // The user had switched the automatic refresh off: it stays off.
        {2, "AutoRefresh:0;Ignore:0;IgnoreUser:0;MetaFilename:0;AutoRefreshAfterScan:0", true,
         "AutoRefresh:0;Ignore:0;IgnoreUser:0;MetaFilename:0"},
        {3, "AutoRefresh:1;Ignore:0;IgnoreUser:0;MetaFilename:1", false, nullptr},
        {4, "AutoRefresh:0;Ignore:0;IgnoreUser:0;MetaFilename:0", false, nullptr},
        {5, nullptr, false, nullptr},
        {6, "AutoRefresh:1", false, nullptr},
        // Switched off: not scanned while it is.
        {7, "AutoRefresh:0;Ignore:1;IgnoreUser:1;MetaFilename:0;AutoRefreshAfterScan:1", false,
         nullptr},
    };
    for (const auto& c : cases) {
        Sql("INSERT INTO plist (guid, name, data) VALUES (" + std::to_string(c.id) + ", 'S" +
            std::to_string(c.id) + "', " +
            (c.data != nullptr ? "'" + std::string(c.data) + "'" : std::string("NULL")) + ");");
    }
    for (std::uint32_t id : {1u, 2u}) {
        const std::string folder = music_ + (id == 1 ? "/A" : "/B");
        ASSERT_TRUE(database_->Db().SetTopLevelFolder(id, folder_scan::PathId(folder), folder));
    }
    const std::multiset<std::uint32_t> wanted = {1, 2};
    EXPECT_EQ(ScheduleUnfinishedScans(), 2u);
    EXPECT_EQ(QueuedSources(*processor, kBgRescanSource), wanted);
    host_.token = 0;
    StopSourceScans(host_.token, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        SSourceRecord record;
        ASSERT_TRUE(GetSourceInfo(c.id, record, false));
        EXPECT_EQ(IsScanUnfinished(record), c.again);
        if (!c.again) continue;
        RunSourceRescan(c.id, nullptr, false);
        EXPECT_EQ(
            Sql("SELECT name || '|' || data FROM plist WHERE guid = " + std::to_string(c.id) + ";"),
            "S" + std::to_string(c.id) + "|" + c.after);
    }
    // (Source 1 takes its songs' data from their file names: only the files count here.)
    EXPECT_EQ(Sql("SELECT d.filename FROM plist_music_details d JOIN plist_music m ON m.guid = "
                  "d.guid WHERE m.plist = 1 ORDER BY d.filename;"),
              "one.flac\ntwo.flac");
    EXPECT_EQ(Tracks(2), "four.wav|four.wav\nthree.flac|Three");
    EXPECT_EQ(ScheduleUnfinishedScans(), 0u);
    util::SetGlobalService(util::kServiceTaskProcessor, nullptr);
}

TEST_F(SourceBodies, ARescanIsOpenWhileItRunsAndARefreshGivesBackWhatItFound) {
    const std::uint32_t id = NewSource();
    const std::string source = std::to_string(id);
    const std::string finished = "Music|AutoRefresh:1;Ignore:0;IgnoreUser:0;MetaFilename:0";
    // Read on the way: what a kill at that moment would leave.
    std::vector<std::string> seen;
    host_.onReport = [&](std::int32_t) {
        seen.push_back(Sql("SELECT name || '|' || data FROM plist WHERE guid = " + source + ";"));
    };
    RunSourceRescan(id, nullptr, true);
    host_.onReport = nullptr;
    ASSERT_FALSE(seen.empty());
    for (const std::string& row : seen)
        EXPECT_EQ(row,
                  "Music|AutoRefresh:0;Ignore:0;IgnoreUser:0;MetaFilename:0;"
                  "AutoRefreshAfterScan:1");
    EXPECT_EQ(Sql("SELECT name || '|' || data FROM plist WHERE guid = " + source + ";"), finished);

    // A refresh, finished or not, leaves the record as it found it.
    MakeTrack(music_ + "/A/five.flac", "Five");
    EXPECT_TRUE(RunSourceRefresh(id));
    EXPECT_EQ(Sql("SELECT name || '|' || data FROM plist WHERE guid = " + source + ";"), finished);
    SetSourceAutoRefresh(id, false);
    Sql("UPDATE plist SET data = data || ';AutoRefreshAfterScan:1' WHERE guid = " + source + ";");
    const std::string open =
        "Music|AutoRefresh:0;Ignore:0;IgnoreUser:0;MetaFilename:0;AutoRefreshAfterScan:1";
    ASSERT_EQ(Sql("SELECT name || '|' || data FROM plist WHERE guid = " + source + ";"), open);
    MakeTrack(music_ + "/B/six.flac", "Six");
    EXPECT_TRUE(RunSourceRefresh(id));
    EXPECT_EQ(Sql("SELECT name || '|' || data FROM plist WHERE guid = " + source + ";"), open);
}

// A refresh writes a folder row only where the walk would write another one:
// the rows it leaves are those a rescan of the same tree writes, and a tree
// nothing changed in keeps every row where it was.
TEST_F(SourceBodies, ARefreshLeavesTheFolderRowsARescanWrites) {
    const std::uint32_t id = NewSource();
    const std::string rows =
        "SELECT guid || '|' || parent || '|' || typeof(path) || '|' || hex(path) FROM "
        "plist_directory ORDER BY guid;";
    const std::string placed = "SELECT rowid || '|' || guid FROM plist_directory ORDER BY rowid;";
    const auto folder = [](const char* name) {
        return "(SELECT guid FROM plist_directory WHERE CAST(path AS TEXT) LIKE '%/" +
               std::string(name) + "')";
    };
    struct Case {
        const char* what;
        std::function<void()> change;
        bool unchanged;
    };
    const Case cases[] = {
        {"nothing changed", [] {}, true},
        {"a folder added", [&] { MakeTrack(music_ + "/C/six.flac", "Six"); }, false},
        {"an empty folder added", [&] { fs::create_directories(music_ + "/C/D"); }, false},
        {"a folder with its files removed", [&] { fs::remove_all(music_ + "/B"); }, false},
        {"a row's path stored as bytes",
         [&] {
             Sql("UPDATE plist_directory SET path = CAST(path AS BLOB) WHERE guid = " +
                 folder("A") + ";");
         },
         false},
        {"a row naming another parent",
         [&] {
             Sql("UPDATE plist_directory SET parent = " + folder("C") +
                 " WHERE guid = " + folder("A") + ";");
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        const std::string before = Sql(placed);
        RunSourceRefresh(id);
        const std::string refreshed = Sql(rows);
        if (c.unchanged) {
            EXPECT_EQ(Sql(placed), before);
        }
        RunSourceRescan(id, nullptr, false);
        EXPECT_EQ(refreshed, Sql(rows));
    }
}

TEST_F(SourceBodies, TheFirstRunCheckAsksForOneFullRescan) {
    auto* processor = new CTaskProcessor;
    util::SetGlobalService(util::kServiceTaskProcessor, processor);
    RescanSettingsHost settings;
    settings::SetSettingsHost(&settings);
    Sql("DELETE FROM settings WHERE name = 'SETTING__VERSION';");

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        SEmptyTask record;
        record.head.handler = &OnFirstRunCheck;
        oxautil::EventObject* task = NewTask(kBgFirstRunCheck, record);
        OnFirstRunCheck(*processor, *task);
        CTaskProcessor::ReleaseTask(task);
        const auto batches = Queued(*processor, kBgRefreshSources);
        ASSERT_EQ(batches.size(), round == 0 ? 1u : 0u);
        if (round == 0) {
            auto* batch = TaskPayload<SRefreshBatchTask>(*batches[0], kBgRefreshSources);
            EXPECT_EQ(batch->full, 1);
            EXPECT_EQ(batch->allSources, 1);
            EXPECT_EQ(batch->option, 0);
            host_.token = 0;
            StopSourceScans(host_.token, 0);  // takes the batch out again
        }
        EXPECT_EQ(Sql("SELECT version FROM settings WHERE name = 'SETTING__VERSION';"), "1");
    }
    settings::SetSettingsHost(nullptr);
    util::SetGlobalService(util::kServiceTaskProcessor, nullptr);
}

// A refresh of every source that also names one (a start that refreshes its
// sources while a folder given to it asks for its own) refreshes the named
// one at once and the others a second later, each once.
TEST_F(SourceBodies, ASourceAskedForByNameRefreshesAtOnceInABatchOfEverySource) {
    const std::uint32_t asked = NewSource();
    const SourceFolderList other{dir_.File("elsewhere")};
    const std::uint32_t later = RunNewSource(&other, false, "Elsewhere");
    ASSERT_NE(later, 0u);
    auto* processor = new CTaskProcessor;
    util::SetGlobalService(util::kServiceTaskProcessor, processor);
    ScheduleSourceRefreshBatch(false, 0, true, 15000);
    ScheduleSourceRefreshBatch(false, asked, true, 0);
    const auto batches = Queued(*processor, kBgRefreshSources);
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0]->delay, 0u);
    OnRefreshSources(*processor, *batches[0]);
    const auto refreshes = Queued(*processor, kBgUpdateSource);
    EXPECT_EQ(QueuedSources(*processor, kBgUpdateSource),
              (std::multiset<std::uint32_t>{asked, later}));
    for (oxautil::EventObject* task : refreshes)
        EXPECT_EQ(task->delay, SourceOf(task) == asked ? 0u : kAllSourcesScanDelayMs)
            << SourceOf(task);
    util::SetGlobalService(util::kServiceTaskProcessor, nullptr);
}

TEST_F(SourceBodies, ADeleteDuringAScanCancelsItAndRemovesTheSource) {
    const std::uint32_t id = NewSource();
    const std::uint32_t other = [&] {
        const SourceFolderList folders{music_ + "/B"};
        return RunNewSource(&folders, false, "Other");
    }();
    auto* processor = new CTaskProcessor;
    util::SetGlobalService(util::kServiceTaskProcessor, processor);
    ASSERT_TRUE(processor->Start());

    // The rescan's first report asks for the delete and waits until the scan
    // was told to stop.
    std::atomic<bool> asked{false};
    host_.onReport = [&](std::int32_t) {
        if (asked.exchange(true)) return;
        ScheduleSourceDelete(id, false, true);
        for (int i = 0; i < 200 && host_.token.load() == id; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    ScheduleSourceScan(id, false, nullptr, true, 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(12);
    while (std::chrono::steady_clock::now() < until &&
           Sql("SELECT count(*) FROM plist WHERE guid = " + std::to_string(id) + ";") != "0")
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    processor->Stop();
    host_.onReport = nullptr;

    EXPECT_TRUE(asked.load());
    const std::string source = std::to_string(id);
    EXPECT_EQ(Sql("SELECT (SELECT count(*) FROM plist WHERE guid = " + source +
                  ") + (SELECT count(*) FROM plist_music WHERE plist = " + source +
                  ") + (SELECT count(*) FROM plist_directory_top_level WHERE plist = " + source +
                  ") + (SELECT count(*) FROM plist_ext WHERE plist = " + source + ");"),
              "0");
    EXPECT_EQ(Tracks(other), "four.wav|four.wav\nthree.flac|Three");
    EXPECT_EQ(Sql("PRAGMA integrity_check;"), "ok");
    {
        std::lock_guard<std::mutex> lock(host_.mutex);
        ASSERT_FALSE(host_.modified.empty());
        EXPECT_EQ(host_.modified.back().id, id);
        EXPECT_TRUE(host_.modified.back().deleted);
    }
    util::SetGlobalService(util::kServiceTaskProcessor, nullptr);
}

TEST_F(SourceBodies, UpnpServerSourcesAreCountedByWhetherTheyWaitForTheirServer) {
    // Rows as the library stores them: the switches in the list's options,
    // the first top folder naming the server.
    const struct {
        std::uint32_t id;
        const char* data;
        const char* folder;
    } rows[] = {
        {1, "AutoRefresh:1;Ignore:0;IgnoreUser:0;MetaFilename:0", "upnp://uuid:server-a/0/Music"},
        // Set aside while its server is away.
        {2, "AutoRefresh:1;Ignore:1;IgnoreUser:0;MetaFilename:0", "upnp://uuid:server-a/0/Jazz"},
        // Switched off by the user: counted in neither half.
        {3, "AutoRefresh:1;Ignore:1;IgnoreUser:1;MetaFilename:0", "upnp://uuid:server-a/0/Rock"},
        {4, "AutoRefresh:1;Ignore:0;IgnoreUser:0;MetaFilename:0", nullptr},
        {5, "AutoRefresh:1;Ignore:0;IgnoreUser:0;MetaFilename:0", "upnp://uuid:server-b/0/Pop"},
        {6, "AutoRefresh:1;Ignore:1;IgnoreUser:0;MetaFilename:0", "upnp://uuid:server-b/0/Folk"},
    };
    for (const auto& r : rows) {
        Sql("INSERT INTO plist (guid, name, data) VALUES (" + std::to_string(r.id) + ", 'S" +
            std::to_string(r.id) + "', '" + r.data + "');");
        const std::string folder = r.folder != nullptr ? std::string(r.folder) : music_ + "/A";
        ASSERT_TRUE(database_->Db().SetTopLevelFolder(r.id, folder_scan::PathId(folder), folder));
    }
    // The halves as sqlite3 reads them from the rows.
    const std::string where =
        " FROM plist p JOIN plist_directory_top_level t ON t.plist = p.guid "
        "WHERE t.path LIKE 'upnp://%' AND p.data LIKE '%;Ignore:";
    const std::uint64_t away = std::stoull(Sql("SELECT count(*)" + where + "1;IgnoreUser:0;%';"));
    const std::uint64_t active = std::stoull(Sql("SELECT count(*)" + where + "0;%';"));
    EXPECT_EQ(away, 2u);
    EXPECT_EQ(active, 2u);
    EXPECT_EQ(CountServerSources(), (away << 32) | active);

    std::vector<std::uint32_t> found;
    EXPECT_EQ(FindServerSources("uuid:server-a", found), 3u);
    EXPECT_EQ(found, (std::vector<std::uint32_t>{1, 2, 3}));
    found.clear();
    EXPECT_EQ(FindServerSources("uuid:server-c", found), 0u);
    EXPECT_TRUE(found.empty());
}

// ---- A share's server that goes away in the middle ----

// An FTP source (pyftpdlib in the peers' network) of four folders, one
// track each, scanned whole; then the server ends itself in the middle of
// a rescan or of a refresh's file check, after so many of its listing and
// look-up commands (MLSD, LIST, MLST) once armed. The library keeps every
// row: none of the files is taken for deleted, and the network check is
// asked to look at the source (which switches it off).
class ShareScans : public SourceBodies {
protected:
    static void SetUpTestSuite() {
        SourceBodies::SetUpTestSuite();
        net_ = kt::PeerNetwork::Enter(&why_);
        if (net_ == nullptr) return;
        // The engine and the tag readers open the server's files through the
        // player's file factory, as in the player.
        const ovix::SIdRecord id{ovix::sfx::kIdFactory, 1, ovix::sfx::kEngineFamily};
        void* registry = nullptr;
        if (ovix::sfx::mini::Entries().query_interface(&id, &registry) == 0 && registry != nullptr)
            static_cast<ovix::sfx::IFactory*>(registry)->RegisterSource(
                ovix::sfx::kSourceFile, &ovix::mp::fs::CFileFactory::Instance());
        ovix::mp::fs::InstallMediaSources();
        tree_ = net_->state() + "/share-scans";
        for (const char* folder : {"A", "B", "C", "D"})
            MakeTrack(tree_ + "/" + folder + "/" + folder + ".flac", folder);
    }
    static void TearDownTestSuite() {
        if (net_ != nullptr) net_->StopAll();
        util::SetMediaSources(nullptr);
    }
    void SetUp() override {
        if (net_ == nullptr) GTEST_SKIP() << why_;
        SourceBodies::SetUp();
    }
    // The server, ending itself at the command after `allowed` armed ones
    // (none before `Arm`).
    pid_t StartServer() {
        fs::remove(Armed());
        return net_->StartListening("share-scans-ftp",
                                    {"/usr/bin/python3", "-c",
                                     "import os, sys\n"
                                     "from pyftpdlib.authorizers import DummyAuthorizer\n"
                                     "from pyftpdlib.handlers import FTPHandler\n"
                                     "from pyftpdlib.servers import FTPServer\n"
                                     "seen = [0]\n"
                                     "class H(FTPHandler):\n"
                                     "    def counted(self, what):\n"
                                     "        try:\n"
                                     "            allowed = int(open(sys.argv[3]).read())\n"
                                     "        except (OSError, ValueError):\n"
                                     "            return\n"
                                     "        seen[0] += 1\n"
                                     "        if seen[0] > allowed:\n"
                                     "            print('gone at', what, seen[0], flush=True)\n"
                                     "            os._exit(0)\n"
                                     "    def ftp_MLSD(self, path):\n"
                                     "        self.counted('MLSD')\n"
                                     "        return FTPHandler.ftp_MLSD(self, path)\n"
                                     "    def ftp_LIST(self, path):\n"
                                     "        self.counted('LIST')\n"
                                     "        return FTPHandler.ftp_LIST(self, path)\n"
                                     "    def ftp_MLST(self, path):\n"
                                     "        self.counted('MLST')\n"
                                     "        return FTPHandler.ftp_MLST(self, path)\n"
                                     "authorizer = DummyAuthorizer()\n"
                                     "authorizer.add_anonymous(sys.argv[1])\n"
                                     "H.authorizer = authorizer\n"
                                     "FTPServer((sys.argv[2], 2126), H).serve_forever()\n",
                                     net_->state(), kt::PeerNetwork::kPeerAddresses[0], Armed()},
                                    kt::PeerNetwork::kPeerAddresses[0], 2126);
    }
    static std::string Armed() { return net_->state() + "/share-scans-armed"; }
    static void Arm(int allowed) { std::ofstream(Armed()) << allowed; }
    static kt::PeerNetwork* net_;
    static std::string why_;
    static std::string tree_;
};
kt::PeerNetwork* ShareScans::net_ = nullptr;
std::string ShareScans::why_;
std::string ShareScans::tree_;

TEST_F(ShareScans, AServerGoneInTheMiddleLeavesEveryRowAndAsksForTheNetworkCheck) {
    const char kTracks[] = "A.flac|A\nB.flac|B\nC.flac|C\nD.flac|D";
    const struct {
        const char* what;
        int allowed;  // the armed commands the server still answers
        bool refresh;
        const char* gone;  // the command it ended at
    } cases[] = {
        {"a rescan, gone at its walk's third folder", 4, false, "gone at MLSD 5"},
        {"a rescan, gone at its reachability check", 0, false, "gone at MLST 1"},
        {"a refresh, gone at its check's first folder", 3, true, "gone at MLST 4"},
        {"a refresh, gone at its reachability check", 0, true, "gone at MLST 1"},
    };
    const std::string url =
        std::string("ftp://") + kt::PeerNetwork::kPeerAddresses[0] + ":2126/share-scans";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The connections parked with the server that went are of no use, and
        // its failure is not held against the new one.
        ovix::mp::fs::ClearWebHandles();
        ovix::mp::fs::ForgetFtpServers();
        const pid_t server = StartServer();
        ASSERT_GT(server, 0) << net_->ReadLog("share-scans-ftp");
        Sql("DELETE FROM plist; DELETE FROM plist_music; DELETE FROM plist_music_details; "
            "DELETE FROM plist_directory; DELETE FROM plist_directory_top_level; "
            "DELETE FROM rating_music; DELETE FROM plist_most_played; "
            "DELETE FROM plist_recently_played_v2;");
        const SourceFolderList folders{url};
        const std::uint32_t id = RunNewSource(&folders, false, "Share");
        ASSERT_NE(id, 0u);
        ASSERT_EQ(Tracks(id), kTracks) << net_->ReadLog("share-scans-ftp");
        RateAndPlay("B.flac");
        const int checks = host_.netChecks.load();
        Arm(c.allowed);
        if (c.refresh)
            EXPECT_FALSE(RunSourceRefresh(id));
        else
            RunSourceRescan(id, nullptr, false);
        const std::string log = net_->ReadLog("share-scans-ftp");
        EXPECT_NE(log.find(c.gone), std::string::npos) << log;
        EXPECT_EQ(Tracks(id), kTracks) << log;
        EXPECT_EQ(UserRows("B.flac"), "4,12,1700000000");
        EXPECT_GT(host_.netChecks.load(), checks);
        EXPECT_EQ(host_.token.load(), 0u);
        EXPECT_EQ(host_.MarkCount(), 0u);
        net_->Stop(server);
    }
    ovix::mp::fs::ClearWebHandles();
    ovix::mp::fs::ForgetFtpServers();
}

}  // namespace
}  // namespace ovix::mp
