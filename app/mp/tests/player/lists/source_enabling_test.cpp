// Switching library sources on and off against a library database on disk:
// the flags a change stores (read back with sqlite3), the announcement and
// the database-updated task it posts, a user's enabling of a network source
// that waits for the reachability check, the collapse of two automatic
// requests into one change, the availability pass over local folders that
// vanish and come back (alone and at a reload of the library caches), and the
// pending set read on the task processor's thread while the main thread
// changes it, and the recording target that follows the enabled sources.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "analysis/recorder/recorder.h"
#include "db/db.h"
#include "db/db_records.h"
#include "fs/mount_table.h"
#include "kestrov/testing.h"
#include "library_fixture.h"
#include "online/task_processor.h"
#include "online/task_records.h"
#include "player/core/core_part_data.h"
#include "player/core/event_bus.h"
#include "player/core/player_posts.h"
#include "player/core/process_services.h"
#include "player/player.h"
#include "player/ports/player_hosts.h"
#include "player/state/settings_block.h"
#include "player/tasks/net_state_job.h"
#include "player/tasks/task_queue.h"
#include "player/tasks/task_release.h"
#include "player/tasks/task_types.h"
#include "services/global_services.h"
#include "shares/web_files.h"
#include "util/ids.h"
#include "util/text.h"

namespace ovix::mp {
namespace {

std::vector<std::int64_t> g_announced;
void OnSourceState(void*, const void* argument) {
    const auto* arg = static_cast<const SEventArg*>(argument);
    EXPECT_EQ(arg->kind, kEventArgId);
    g_announced.push_back(arg->value);
}

// The "data" text of a source row as sqlite3 reads it from the file.
std::string StoredOptions(const std::string& dbFile, std::uint32_t id) {
    const std::string command = "sqlite3 '" + dbFile + "' \"SELECT CAST(data AS TEXT) FROM plist " +
                                "WHERE guid = " + std::to_string(id) + "\"";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
        pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

class SourceEnabling : public ::testing::Test {
protected:
    void SetUp() override {
        g_announced.clear();
        database_ = std::make_unique<testing::CFixtureDatabase>(dir_.File("lib"));
        ASSERT_TRUE(database_->IsOpen());
        processor_ = new CTaskProcessor;
        util::SetGlobalService(util::kServiceTaskProcessor, processor_);
        InstallPlayerHosts(player_);
        SetPlayerDatabase(&database_->Db());
        player_.SubscribeOnBus("DEVENT_TYPE__SRC_STATE", &OnSourceState);
    }
    void TearDown() override {
        SetPlayerDatabase(nullptr);
        UninstallPlayerHosts();
        util::SetGlobalService(util::kServiceTaskProcessor, nullptr);
        player_.DiscardAllTasks();
        database_.reset();
    }
    // A source with one top-level folder and its options.
    void AddSource(std::uint32_t id, const std::string& folder, bool ignore, bool ignoreUser,
                   bool autoRefresh = false) {
        CDb& db = database_->Db();
        const std::string name = "Source " + std::to_string(id);
        WString wide;
        util::Utf8AppendToWide(wide, name.data(), name.size());
        ASSERT_TRUE(db.AddPlaylist(id, wide));
        const std::uint64_t folderId = 0x5000 + id;
        ASSERT_TRUE(db.SetFolder(folderId, folderId, folder));
        ASSERT_TRUE(db.SetTopLevelFolder(id, folderId, folder));
        SSourceRecord record;
        record.Ignore = ignore;
        record.IgnoreUser = ignoreUser;
        record.AutoRefresh = autoRefresh;
        ASSERT_TRUE(db.SetPlaylistOptions(id, record));
    }
    SSourceRecord Options(std::uint32_t id) {
        SSourceRecord record;
        EXPECT_TRUE(database_->Db().GetPlaylistOptions(id, record, false));
        return record;
    }
    // The source ids of the queued database-updated tasks, taken out.
    std::vector<std::int32_t> TakeDbUpdates() {
        std::vector<std::int32_t> ids;
        while (oxautil::EventObject* task =
                   posts::TakeFirstQueued(player_.GetTaskQueue(), kTaskDbUpdated)) {
            std::int32_t id = 0;
            std::memcpy(&id, static_cast<STaskPayload<kTaskDbUpdated>*>(task->event_data)->args,
                        sizeof id);
            ids.push_back(id);
            ReleaseTask(task);
        }
        return ids;
    }
    std::size_t QueuedOnProcessor(std::uint32_t type) {
        oxautil::EventQueue::event_list found;
        oxa::threads::unique_lock<oxa::threads::mutex> lock(processor_->Queue().mutex());
        processor_->Queue().collect(type, found);
        return found.size();
    }
    std::string DbFile() { return CDb::DatabasePath(dir_.File("lib")); }

    kestrov::testing::TempDir dir_{"source-enabling"};
    std::unique_ptr<testing::CFixtureDatabase> database_;
    CPlayer player_;
    CTaskProcessor* processor_ = nullptr;
};

TEST_F(SourceEnabling, AChangeStoresTheFlagsAnnouncesAndPostsTheUpdateOnlyWhenItChangesSomething) {
    const std::string folder = dir_.File("music-a");
    std::filesystem::create_directories(folder);
    AddSource(2, folder, false, false);

    struct SCase {
        const char* what;
        bool enable;
        bool user;
        bool post;
        bool ignore;      // stored afterwards
        bool ignoreUser;  // stored afterwards
        bool announced;
    };
    const SCase cases[] = {
        {"enabling an enabled source", true, false, true, false, false, false},
        {"the user disables it", false, true, true, true, true, true},
        {"disabling it again", false, false, true, true, true, false},
        {"enabling it without a post", true, false, false, false, false, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        g_announced.clear();
        player_.SetSourceEnabled(2, c.enable, c.user, c.post);
        const SSourceRecord record = Options(2);
        EXPECT_EQ(record.Ignore, c.ignore);
        EXPECT_EQ(record.IgnoreUser, c.ignoreUser);
        EXPECT_EQ(g_announced,
                  c.announced ? std::vector<std::int64_t>{2} : std::vector<std::int64_t>{});
        const bool posted = c.announced && c.post;
        EXPECT_EQ(TakeDbUpdates(),
                  posted ? std::vector<std::int32_t>{2} : std::vector<std::int32_t>{});
    }
    // sqlite3 reads what the last change wrote.
    EXPECT_EQ(StoredOptions(DbFile(), 2), "AutoRefresh:0;Ignore:0;IgnoreUser:0;MetaFilename:0");

    // An unknown source changes nothing.
    g_announced.clear();
    player_.SetSourceEnabled(99, false, true, true);
    EXPECT_TRUE(g_announced.empty());
    EXPECT_TRUE(TakeDbUpdates().empty());
}

// A recorder host that answers nothing: the target follows the sources
// through the library itself.
class CQuietRecorderHost final : public IRecorderHost {
public:
    std::vector<sfx::SAudioDeviceInfo> InputDevices() override { return {}; }
    std::vector<SRecorderSource> LibrarySources() override { return {}; }
    uint32_t CreateLibrarySource(const std::string&, const char*) override { return 0; }
    void RefreshSource(uint32_t) override {}
    void RecordStateChanged() override {}
    void RecordFailed() override {}
    void RecorderSettingsChanged() override {}
    void Log(const std::string&) override {}
};

// Recordings go to an enabled source: an enabled source takes over from a
// target that is off, and a target switched off hands over to the first
// source that is on (in the library's order), or stays when none is.
TEST_F(SourceEnabling, TheRecordingTargetFollowsTheEnabledSources) {
    for (std::uint32_t id : {2u, 3u, 4u}) {
        const std::string folder = dir_.File("music-" + std::to_string(id));
        std::filesystem::create_directories(folder);
        AddSource(id, folder, id != 4, false);
    }
    CQuietRecorderHost host;
    CRecorder recorder(host);
    CRecorder::SetInstance(&recorder);
    recorder.SetTargetSource(3);
    const struct {
        const char* what;
        std::uint32_t source;
        bool enable;
        std::uint32_t target;  // afterwards
    } steps[] = {
        {"enabling a source while the target is off", 2, true, 2},
        {"enabling another while the target is on", 3, true, 2},
        // The fixture's own source 1 is the first that is on.
        {"switching the target off", 2, false, 1},
        {"switching another source off", 4, false, 1},
        {"switching one more off", 3, false, 1},
        {"switching the last one off", 1, false, 1},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        player_.SetSourceEnabled(step.source, step.enable, true, false);
        EXPECT_EQ(Options(step.source).Ignore, !step.enable);
        EXPECT_EQ(recorder.TargetSource(), step.target);
    }
    CRecorder::SetInstance(nullptr);
}

TEST_F(SourceEnabling, AUserEnablingANetworkSourceWaitsForTheReachabilityCheck) {
    player_.MutableSettings().OptNetwork = true;
    AddSource(3, "smb://nas/music", true, true);

    player_.SetSourceEnabled(3, true, true, true);
    // The wish is stored, the check is queued, nothing is announced yet.
    EXPECT_FALSE(Options(3).Ignore);
    EXPECT_FALSE(Options(3).IgnoreUser);
    EXPECT_TRUE(player_.IsSourceCheckPending(3));
    EXPECT_EQ(QueuedOnProcessor(kBgNetStateCheck), 1u);
    EXPECT_TRUE(g_announced.empty());
    EXPECT_TRUE(TakeDbUpdates().empty());

    // The check found it reachable: its request comes back automatic.
    player_.PostSourceEnable(3, false, false);
    oxautil::EventObject* request =
        posts::TakeFirstQueued(player_.GetTaskQueue(), kTaskSourceEnable);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->delay, 1000u);
    player_.RunTask(request);
    ReleaseTask(request);
    EXPECT_FALSE(player_.IsSourceCheckPending(3));
    EXPECT_FALSE(Options(3).Ignore);
    EXPECT_EQ(g_announced, std::vector<std::int64_t>{3});
    EXPECT_EQ(TakeDbUpdates(), std::vector<std::int32_t>{3});
}

TEST_F(SourceEnabling, AnImmediateRequestBringsTheWaitingOneForward) {
    player_.PostSourceEnable(4, false, false);
    player_.PostSourceEnable(4, true, true);
    oxautil::EventObject* request =
        posts::TakeFirstQueued(player_.GetTaskQueue(), kTaskSourceEnable);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->delay, 0u);
    EXPECT_EQ(posts::TakeFirstQueued(player_.GetTaskQueue(), kTaskSourceEnable), nullptr);
    ReleaseTask(request);
}

TEST_F(SourceEnabling, TwoAutomaticRequestsWithinTheWindowMakeOneChangeWithTheLaterFlags) {
    const std::string folder = dir_.File("music-b");
    std::filesystem::create_directories(folder);
    AddSource(4, folder, false, false);

    player_.PostSourceEnable(4, false, false);
    player_.PostSourceEnable(4, true, false);
    auto run = [this](uint32_t elapsed) {
        player_.TaskQueue().RunPendingTasks(
            elapsed, [this](oxautil::EventObject* task) { return InvokeTaskBody(player_, task); });
    };
    run(500);
    EXPECT_TRUE(g_announced.empty());  // still inside the window
    run(500);
    EXPECT_EQ(g_announced, std::vector<std::int64_t>{4});
    EXPECT_TRUE(Options(4).Ignore);
    EXPECT_FALSE(Options(4).IgnoreUser);
    // The one change's library update asked for the source's reload and the
    // lists' refresh; taken out here, since the reload checks the folders
    // again and would switch the source (whose folder exists) back on.
    oxautil::EventObject* reload =
        posts::TakeFirstQueued(player_.GetTaskQueue(), kTaskSourcesChanged);
    ASSERT_NE(reload, nullptr);
    const auto* changed = static_cast<STaskPayload<kTaskSourcesChanged>*>(reload->event_data);
    ASSERT_NE(changed->ids, nullptr);
    EXPECT_EQ(*changed->ids, std::set<std::uint32_t>{4});
    ReleaseTask(reload);
    if (oxautil::EventObject* refresh =
            posts::TakeFirstQueued(player_.GetTaskQueue(), kTaskListsRefresh))
        ReleaseTask(refresh);
    run(2000);
    EXPECT_EQ(g_announced.size(), 1u);
}

TEST_F(SourceEnabling, TheAvailabilityPassFollowsTheLocalFoldersButNotAUsersSwitch) {
    const std::string present = dir_.File("present");
    const std::string gone = dir_.File("gone");
    const std::string userOff = dir_.File("user-off");
    std::filesystem::create_directories(present);
    std::filesystem::create_directories(userOff);
    AddSource(5, present, true, false);             // came back: enabled again
    AddSource(6, gone, false, false);               // vanished: disabled
    AddSource(7, userOff, true, true);              // the user switched it off: stays off
    AddSource(8, "smb://nas/share", false, false);  // network: not this pass's

    player_.UpdateSourceAvailability(true);
    EXPECT_FALSE(Options(5).Ignore);
    EXPECT_TRUE(Options(6).Ignore);
    EXPECT_FALSE(Options(6).IgnoreUser);
    EXPECT_TRUE(Options(7).Ignore);
    EXPECT_FALSE(Options(8).Ignore);
    std::vector<std::int64_t> sorted = g_announced;
    std::sort(sorted.begin(), sorted.end());
    // The fixture's own source lies in a folder that does not exist either.
    EXPECT_EQ(sorted, (std::vector<std::int64_t>{1, 5, 6}));
    TakeDbUpdates();

    // A second pass leaves everything alone.
    g_announced.clear();
    player_.UpdateSourceAvailability(true);
    EXPECT_TRUE(g_announced.empty());
    EXPECT_TRUE(TakeDbUpdates().empty());

    // The folder comes back.
    std::filesystem::create_directories(gone);
    player_.UpdateSourceAvailability(false);
    EXPECT_FALSE(Options(6).Ignore);
    EXPECT_EQ(g_announced, std::vector<std::int64_t>{6});
    EXPECT_TRUE(TakeDbUpdates().empty());  // asked not to post
    EXPECT_EQ(StoredOptions(DbFile(), 6), "AutoRefresh:0;Ignore:0;IgnoreUser:0;MetaFilename:0");
    EXPECT_EQ(StoredOptions(DbFile(), 7), "AutoRefresh:0;Ignore:1;IgnoreUser:1;MetaFilename:0");
}

TEST_F(SourceEnabling, TheAvailabilityCommandDisablesAVanishedSourceAndPostsItsUpdate) {
    const std::string folder = dir_.File("unplugged");
    std::filesystem::create_directories(folder);
    AddSource(15, folder, false, false);
    player_.UpdateSourceAvailability(true);
    TakeDbUpdates();
    g_announced.clear();

    std::filesystem::remove_all(folder);
    // Command 32 with b = -1: the availability pass alone, no refresh after it.
    posts::SPost post = posts::CommandPost({32, 1, 1000, 0, -1}, 0);
    player_.ExecuteCommand(post.task);
    ReleaseTask(post.task);
    EXPECT_TRUE(Options(15).Ignore);
    EXPECT_EQ(g_announced, std::vector<std::int64_t>{15});
    // The library update is what takes the source's rows out of the browser.
    EXPECT_EQ(TakeDbUpdates(), std::vector<std::int32_t>{15});
    EXPECT_EQ(QueuedOnProcessor(kBgRefreshSources), 0u);
}

TEST_F(SourceEnabling, NetworkSourcesGoOffWithTheNetworkAndOnlyLocalOnesMayBeServed) {
    const std::string local = dir_.File("local");
    std::filesystem::create_directories(local);
    AddSource(9, local, false, false);
    AddSource(10, "smb://nas/a", false, false);
    AddSource(11, "upnp://server/b", false, false);
    AddSource(12, "ftp://host/c", false, false);
    AddSource(13, "usd0://d", true, false);

    player_.DisableNetworkSources(false);
    EXPECT_FALSE(Options(9).Ignore);
    EXPECT_TRUE(Options(10).Ignore);
    EXPECT_TRUE(Options(11).Ignore);
    EXPECT_FALSE(Options(12).Ignore);  // only shares and UPnP servers
}

// The walk through a list asks whether an entry's network source is out of
// reach: what the last check found (a server nothing answers on at
// loopback's port 9), an SMB share while the network is not usable, never a
// local path, a UPnP item or a server the check did not find failing.
TEST_F(SourceEnabling, TheCheckedServersThatFailedMakeTheirEntriesUnreachable) {
    AddSource(20, "ftp://127.0.0.1:9/music", false, false);
    CPlayer::SNetSourceSurvey survey;
    player_.SurveyNetworkSources(survey);
    ASSERT_EQ(survey.other, 1);
    ASSERT_EQ(survey.otherUnreachable, 1);
    struct SCase {
        std::string path;
        bool networkUsable;
        bool unreachable;
    };
    const std::vector<SCase> cases = {
        {"ftp://127.0.0.1:9/music/a.flac", true, true},
        {"ftp://127.0.0.1:9/other/b.flac", false, true},
        {"ftp://127.0.0.2:9/music/a.flac", true, false},
        {"sftp://127.0.0.1:9/music/a.flac", true, false},
        {"smb://nas/a/b.flac", false, true},
        {"smb://nas/a/b.flac", true, false},
        {"upnp://server/b", false, false},
        {dir_.File("local.flac"), false, false},
        {"", false, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.path + (c.networkUsable ? " (network up)" : " (network down)"));
        EXPECT_EQ(IsNetworkSourceUnreachable(c.path, c.networkUsable), c.unreachable);
    }
    // A check that finds no failing server (the user switched the source
    // off, so it is not probed) forgets the earlier one.
    SSourceRecord off;
    off.Ignore = true;
    off.IgnoreUser = true;
    ASSERT_TRUE(database_->Db().SetPlaylistOptions(20, off));
    player_.SurveyNetworkSources(survey);
    EXPECT_EQ(survey.other, 0);
    EXPECT_FALSE(IsNetworkSourceUnreachable("ftp://127.0.0.1:9/music/a.flac", true));
    // The checks parked their connections, as the player's stop frees them.
    fs::ClearWebHandles();
}

// A media server counts as missing when the control point has not accepted
// it, but not while the player rests with the network given up: its control
// point is stopped then on purpose, and the source keeps its state.
TEST_F(SourceEnabling, AnIdlePlayersMediaServersAreNotJudged) {
    AddSource(31, "upnp://uuid:server/b", false, false);
    player_.MutableSettings().OptNetwork = true;
    player_.TakeReachabilityReport(true, false);
    for (const bool awake : {false, true}) {
        SCOPED_TRACE(awake ? "awake" : "resting");
        player_.CorePart().NoteNetworkAvailable(awake);
        CPlayer::SNetSourceSurvey survey;
        player_.SurveyNetworkSources(survey);
        EXPECT_EQ(survey.upnp, awake ? 1 : 0);
        EXPECT_EQ(survey.upnpServerMissing, awake ? 1 : 0);
        // Awake, the missing server's source is asked to go off.
        oxautil::EventObject* request =
            posts::TakeFirstQueued(player_.GetTaskQueue(), kTaskSourceEnable);
        EXPECT_EQ(request != nullptr, awake);
        if (request != nullptr) ReleaseTask(request);
    }
}

// The host-name update is asked for by a forced check that found an SMB
// server silent at its address, never by the check the update itself asks
// for; it is posted only while the network features are on, one at a time.
TEST_F(SourceEnabling, TheHostNameUpdateFollowsAForcedCheckOfASilentSmbServerOnly) {
    struct SCase {
        int32_t smbUnreachable, smb;
        bool silent, immediate, second, third, wanted;
    };
    const SCase cases[] = {
        {1, 1, true, true, false, false, true},    // a forced check, a silent server
        {1, 1, true, true, true, false, false},    // the check the update asks for
        {1, 1, true, false, false, false, false},  // a periodic check
        {1, 1, false, true, false, false, false},  // unreachable, but not at its address
        {0, 1, true, true, false, false, false},   // every SMB source answered
        {0, 0, false, false, false, true, true},   // asked for outright
        {1, 1, false, true, true, true, true},
    };
    for (const SCase& c : cases) {
        CPlayer::SNetSourceSurvey survey;
        survey.smbUnreachable = c.smbUnreachable;
        survey.smb = c.smb;
        survey.smbAddressSilent = c.silent;
        EXPECT_EQ(WantsDnsUpdate(survey, c.immediate, c.second, c.third), c.wanted)
            << c.smbUnreachable << c.smb << c.silent << c.immediate << c.second << c.third;
    }
    player_.MutableSettings().OptNetwork = false;
    player_.PostDnsUpdate(true);
    EXPECT_EQ(QueuedOnProcessor(kBgDnsUpdate), 0u);
    player_.MutableSettings().OptNetwork = true;
    player_.PostDnsUpdate(true);
    player_.PostDnsUpdate(false);
    EXPECT_EQ(QueuedOnProcessor(kBgDnsUpdate), 1u);
}

TEST_F(SourceEnabling, TheFtpServerServesOneLocalSourceAndAnUnchangedChoicePostsNothing) {
    const std::string local = dir_.File("served");
    std::filesystem::create_directories(local);
    AddSource(16, local, false, false);
    AddSource(17, "smb://nas/served", false, false);
    AddSource(18, "usd1://card", false, false);
    AddSource(19, dir_.File("off"), true, false);

    util::SetPlatformFeature(27, 0);
    EXPECT_FALSE(player_.IsFtpSourceCandidate(16));
    util::SetPlatformFeature(27, 1);
    EXPECT_TRUE(player_.IsFtpSourceCandidate(16));
    EXPECT_FALSE(player_.IsFtpSourceCandidate(17));  // a share
    EXPECT_TRUE(player_.IsFtpSourceCandidate(18));   // a user mount
    EXPECT_FALSE(player_.IsFtpSourceCandidate(19));  // switched off
    EXPECT_FALSE(player_.IsFtpSourceCandidate(99));  // unknown
    util::SetPlatformFeature(27, 0);

    player_.CorePart().NoteFtpServerSource(16);
    player_.SetFtpServerSource(16);
    EXPECT_EQ(QueuedOnProcessor(kBgFtpShare), 0u);
    player_.SetFtpServerSource(18);
    player_.SetFtpServerSource(16);
    EXPECT_EQ(player_.FtpServerSource(), 16);
    // The later choice replaces the queued restart, 2 s later.
    oxautil::EventQueue::event_list queued;
    {
        oxa::threads::unique_lock<oxa::threads::mutex> lock(processor_->Queue().mutex());
        processor_->Queue().collect(kBgFtpShare, queued);
    }
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued.front()->delay, 2000u);
}

// Reads the pending set on the processor's thread as the network-source
// check does, until told to stop.
struct SPendingReader {
    STaskHead head;
    CPlayer* player;
    std::atomic<bool>* stop;
    std::atomic<int>* reads;
};

void ReadPending(CTaskProcessor&, oxautil::EventObject& task) {
    auto* record = TaskPayload<SPendingReader>(task, kBgSweepUrlConnections);
    if (record == nullptr) return;
    while (!record->stop->load()) {
        for (std::uint32_t id = 20; id < 24; ++id) (void)record->player->IsSourceCheckPending(id);
        record->reads->fetch_add(1);
    }
}

TEST_F(SourceEnabling, ThePendingSetIsSharedSafelyWithTheTaskProcessor) {
    player_.MutableSettings().OptNetwork = true;
    for (std::uint32_t id = 20; id < 24; ++id)
        AddSource(id, "smb://nas/" + std::to_string(id), true, false);
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    SPendingReader reader{};
    reader.head.handler = &ReadPending;
    reader.player = &player_;
    reader.stop = &stop;
    reader.reads = &reads;
    processor_->Post(NewTask(kBgSweepUrlConnections, reader));
    ASSERT_TRUE(processor_->Start());
    while (reads.load() == 0) std::this_thread::yield();

    for (int round = 0; round < 50; ++round) {
        for (std::uint32_t id = 20; id < 24; ++id) {
            player_.SetSourceEnabled(id, true, true, false);   // waits for the check
            player_.SetSourceEnabled(id, true, false, false);  // the check came back
            player_.SetSourceEnabled(id, false, false, false);
        }
    }
    stop = true;
    processor_->Stop();
    for (std::uint32_t id = 20; id < 24; ++id) EXPECT_FALSE(player_.IsSourceCheckPending(id));
    EXPECT_GT(reads.load(), 0);
}

TEST_F(SourceEnabling, AReloadOfTheCachesSwitchesOffASourceWhoseFolderIsGone) {
    const struct {
        std::uint32_t id;
        const char* folder;
        bool exists;
        bool ignore, ignoreUser;
        const char* stored;
    } cases[] = {
        {20, "present", true, false, false, "AutoRefresh:0;Ignore:0;IgnoreUser:0;MetaFilename:0"},
        {21, "gone", false, false, false, "AutoRefresh:0;Ignore:1;IgnoreUser:0;MetaFilename:0"},
        {22, "back", true, true, false, "AutoRefresh:0;Ignore:0;IgnoreUser:0;MetaFilename:0"},
        {23, "user-off", true, true, true, "AutoRefresh:0;Ignore:1;IgnoreUser:1;MetaFilename:0"},
    };
    for (const auto& c : cases) {
        const std::string folder = dir_.File(c.folder);
        if (c.exists) std::filesystem::create_directories(folder);
        AddSource(c.id, folder, c.ignore, c.ignoreUser);
    }
    // The fixture's own source lies in a folder that does not exist.
    database_->Db().ReloadLibraryCaches(false);
    for (const auto& c : cases) EXPECT_EQ(StoredOptions(DbFile(), c.id), c.stored) << c.folder;
    std::vector<std::int64_t> sorted = g_announced;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::int64_t>{testing::kFixtureSourceId, 21, 22}));
    // The reload is the library update: none is posted for another one.
    EXPECT_TRUE(TakeDbUpdates().empty());

    // Without a player the reload leaves the switches alone.
    UninstallPlayerHosts();
    std::filesystem::remove_all(dir_.File("present"));
    g_announced.clear();
    database_->Db().ReloadLibraryCaches(false);
    EXPECT_EQ(StoredOptions(DbFile(), 20), cases[0].stored);
    EXPECT_TRUE(g_announced.empty());
    InstallPlayerHosts(player_);
}

TEST_F(SourceEnabling, ReloadingTheCachesRebuildsTheSourceRoots) {
    const std::string root = dir_.File("card");
    std::filesystem::create_directories(root);
    AddSource(7, root, false, false);
    // The library finds a folder by the key of its path.
    const std::string top = "/media/card/Music";
    const std::string sub = top + "/Live";
    const std::uint64_t topKey = util::Crc64Hash(top.data(), top.size());
    ASSERT_TRUE(database_->Db().SetFolder(topKey, topKey, top));
    ASSERT_TRUE(database_->Db().SetFolder(util::Crc64Hash(sub.data(), sub.size()), topKey, sub));

    player_.SetStorageRootsText("/media/b;/media/a;/media/b/");
    player_.SetGrantedFolders({"/granted"});
    fs::ExternalStorageFolders() = {sub, "", "/srv/other", top};
    database_->Db().ReloadLibraryCaches(true);
    EXPECT_EQ(player_.StorageRoots(), (std::vector<std::string>{"/media/a", "/media/b"}));
    EXPECT_EQ(player_.BrowseRoots(),
              (std::vector<std::string>{"/granted", "/media/a", "/media/b"}));
    // The library's sub-folder and the empty entry leave the list.
    EXPECT_EQ(fs::ExternalStorageFolders(), (std::vector<std::string>{"/srv/other", top}));

    // The player's own reload keeps the roots as they are.
    player_.SetStorageRootsText("/media/c");
    database_->Db().ReloadLibraryCaches(false);
    EXPECT_EQ(player_.StorageRoots(), (std::vector<std::string>{"/media/a", "/media/b"}));
    fs::ExternalStorageFolders().clear();
}

}  // namespace
}  // namespace ovix::mp
