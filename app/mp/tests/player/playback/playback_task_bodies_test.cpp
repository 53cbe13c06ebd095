// The playback task bodies: the engine restart's waiting, the skip without
// a sound, the sound release, the source-open result (older results dropped,
// the deferred library update flushed), the wake lock from the miscellaneous
// settings row of a real library database (written with the sqlite3 program and read
// by the row's parser, as the start-up load reads it), the volume change's
// settings mark, and the release of every payload these bodies read or move on (checked by the
// sanitizer build: nothing leaks, nothing is freed twice); and the preload's
// background open against a loopback web server that holds its body: its
// wait ends once its answer is no longer awaited, while a file it opened
// still reads whole.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "db/db.h"
#include "fs/url_file.h"
#include "kestrov/testing.h"
#include "library_fixture.h"
#include "net/one_request_server.h"
#include "online/task_processor.h"
#include "oxalib/memory.h"
#include "player/core/player_posts.h"
#include "player/host/rows/settings_rows.h"
#include "player/lists/url_open_jobs.h"
#include "player/playback/playback_part_data.h"
#include "player/player.h"
#include "player/ports/app_entry.h"
#include "player/ports/platform_callbacks.h"
#include "player/ports/player_hosts.h"
#include "player/state/list_play_values.h"
#include "player/tasks/task_release.h"
#include "player/tasks/task_types.h"
#include "queued_tasks.h"
#include "services/global_services.h"
#include "settings/setting_areas.h"

namespace ovix::mp {
namespace {

// A counted reference that records its releases.
class CountedBody : public ovix::IRefCounted {
public:
    uint32_t AddRef() override { return ++count; }
    uint32_t Release() override { return --count; }
    uint32_t count = 1;
};

// A destroyable record that notes its end.
class OwnedRecord : public ovix::IDestroyable {
public:
    explicit OwnedRecord(int* ends) : ends_(ends) {}
    void Destroy() override {
        ++*ends_;
        delete this;
    }

private:
    int* ends_;
};

std::vector<std::pair<std::string, std::string>> g_bodyMessages;
SPlatformPointerPair RecordBodyMessage(const char* name, const char* text) {
    g_bodyMessages.emplace_back(name != nullptr ? name : "", text != nullptr ? text : "");
    return {};
}

class PlaybackBodies : public ::testing::Test {
protected:
    std::vector<oxautil::EventObject*> Take(uint32_t type) {
        return queued::TakeAll(player.GetTaskQueue(), type);
    }
    void Release(std::vector<oxautil::EventObject*>& tasks) { queued::ReleaseAll(tasks); }
    void RunAndRelease(oxautil::EventObject* task) {
        player.RunTask(task);
        ReleaseTask(task);
    }
    CPlayer player;
};

TEST_F(PlaybackBodies, AnEngineRestartWaitsThreeSecondsWhileThePlayerIsBusy) {
    // A background load still pending keeps the player busy.
    player.PlaybackPart().PendingLoad().Begin(1, false);
    player.PostEngineRestart(false, 1);
    std::vector<oxautil::EventObject*> queued = Take(kTaskEngineRestart);
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0]->delay, 3000u);
    // Its body, still busy, posts itself again with the same byte.
    player.RunTask(queued[0]);
    Release(queued);
    std::vector<oxautil::EventObject*> again = Take(kTaskEngineRestart);
    ASSERT_EQ(again.size(), 1u);
    uint8_t byte = 0;
    std::memcpy(&byte, static_cast<STaskPayload<kTaskEngineRestart>*>(again[0]->event_data)->args,
                1);
    EXPECT_EQ(byte, 1);
    Release(again);
    player.PlaybackPart().PendingLoad().End();
    // Idle, the restart is asked for after a second.
    player.PostEngineRestart(false, 1);
    std::vector<oxautil::EventObject*> idle = Take(kTaskEngineRestart);
    ASSERT_EQ(idle.size(), 1u);
    EXPECT_EQ(idle[0]->delay, 1000u);
    Release(idle);
}

TEST_F(PlaybackBodies, ASkipWithoutASoundDoesNothing) {
    player.PostSkip(10000, 0);
    std::vector<oxautil::EventObject*> skip = Take(kTaskSkip);
    ASSERT_EQ(skip.size(), 1u);
    EXPECT_EQ(static_cast<STaskHeader*>(skip[0]->event_data)->body, BodyOf<&CPlayer::SkipTask>);
    player.RunTask(skip[0]);
    Release(skip);
    EXPECT_TRUE(Take(kTaskSkip).empty());
    EXPECT_FALSE(player.PlaybackPart().Seek().pending);
}

TEST_F(PlaybackBodies, TheSoundReleaseDropsTheHolderOnceAndTheReleaseFindsNothingMore) {
    CountedBody holder;
    holder.count = 2;  // the task's reference and the test's
    STaskPayload<kTaskSoundRelease>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskSoundRelease>(BodyOf<&CPlayer::SoundReleaseTask>, &payload);
    payload->reference = &holder;
    player.RunTask(task);
    EXPECT_EQ(payload->reference, nullptr);
    ReleaseTask(task);
    EXPECT_EQ(holder.count, 1u);
}

TEST_F(PlaybackBodies, AnOlderOpenResultIsDroppedButFlushesTheDeferredLibraryUpdate) {
    int ends = 0;
    CountedBody sound;
    STaskPayload<kTaskSourceOpened>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskSourceOpened>(BodyOf<&CPlayer::SourceOpenedTask>, &payload);
    payload->name = new std::string("http://radio.example/old");
    payload->source = &sound;
    payload->record = new OwnedRecord(&ends);
    payload->values = new std::map<std::string, std::string>{{"k", "v"}};
    payload->block = oxa::memory::allocate(32);
    player.DeferDbUpdate();
    player.DeferDbUpdate();
    player.RunTask(task);
    std::vector<oxautil::EventObject*> updates = Take(kTaskDbUpdated);
    ASSERT_EQ(updates.size(), 1u);
    int32_t source = 0;
    std::memcpy(&source, static_cast<STaskPayload<kTaskDbUpdated>*>(updates[0]->event_data)->args,
                sizeof source);
    EXPECT_EQ(source, -1);
    Release(updates);
    // Nothing was taken from the payload: its release frees it all.
    EXPECT_TRUE(Take(kTaskSourceRetry).empty());
    ReleaseTask(task);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(sound.count, 0u);
}

// The result for the pending name ends the load; a result for another name
// leaves it pending.
TEST_F(PlaybackBodies, OnlyTheResultForThePendingNameEndsTheLoad) {
    player.BeginPendingLoad("http://radio.example/now", false);
    const int64_t pending = player.PendingOpen();
    ASSERT_NE(pending, 0);
    for (const char* name : {"http://radio.example/old", "http://radio.example/now"}) {
        STaskPayload<kTaskSourceOpened>* payload = nullptr;
        oxautil::EventObject* task =
            MakeTaskOf<kTaskSourceOpened>(BodyOf<&CPlayer::SourceOpenedTask>, &payload);
        payload->name = new std::string(name);
        RunAndRelease(task);
        if (std::string(name).ends_with("old")) {
            EXPECT_EQ(player.PendingOpen(), pending);
            EXPECT_EQ(player.PendingLoadName(), "http://radio.example/now");
        }
    }
    EXPECT_EQ(player.PendingOpen(), 0);
    EXPECT_TRUE(player.PendingLoadName().empty());
    // Without a sound and without a retry nothing follows.
    EXPECT_TRUE(Take(kTaskSourceRetry).empty());
}

// The result for the pending name hands its source over once: what is no
// file object is let go (its one reference), the load ends as failed, and
// the release finds nothing left to free.
TEST_F(PlaybackBodies, AHandedOverSourceThatIsNoFileIsLetGoAndTheLoadFails) {
    player.BeginPendingLoad("http://radio.example/now", true);
    CountedBody sound;
    STaskPayload<kTaskSourceOpened>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskSourceOpened>(BodyOf<&CPlayer::SourceOpenedTask>, &payload);
    payload->name = new std::string("http://radio.example/now");
    payload->source = &sound;
    payload->values = new std::map<std::string, std::string>{{"url", "http://radio.example/now"}};
    RunAndRelease(task);
    EXPECT_EQ(sound.count, 0u);
    EXPECT_EQ(player.PendingOpen(), 0);
    EXPECT_FALSE(player.PlayWhenLoaded());
    EXPECT_TRUE(Take(kTaskSourceRetry).empty());
}

std::vector<std::pair<int32_t, intptr_t>> g_records;
void RecordNowPlayingState(const SNowPlayingInfo* info) {
    g_records.emplace_back(info->state, info->identity);
}

// While a track's open is on its way (a row's tap on a server's track, an
// address handed over) the now-playing record names no track yet, but tells
// of the open (bit 1 of its state), playing or not: the platform hears that
// a track was taken up. Once the load has ended the bit is gone.
TEST_F(PlaybackBodies, TheNowPlayingRecordTellsOfAnOpenOnItsWay) {
    g_records.clear();
    APP_SetPlatformCallback(kCallbackSetNowPlayingInfo,
                            reinterpret_cast<PlatformCallback>(&RecordNowPlayingState));
    player.UpdateNowPlayingInfo();
    player.BeginPendingLoad("http://radio.example/now", true);
    player.UpdateNowPlayingInfo();
    player.StopSoundState(true);
    player.UpdateNowPlayingInfo();
    STaskPayload<kTaskSourceOpened>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskSourceOpened>(BodyOf<&CPlayer::SourceOpenedTask>, &payload);
    payload->name = new std::string("http://radio.example/now");
    RunAndRelease(task);
    player.UpdateNowPlayingInfo();
    APP_SetPlatformCallback(kCallbackSetNowPlayingInfo, nullptr);
    ASSERT_EQ(g_records.size(), 4u);
    const std::vector<std::pair<int32_t, intptr_t>> expected = {{0, 0}, {2, 0}, {2, 0}, {0, 0}};
    EXPECT_EQ(g_records, expected);
    std::vector<oxautil::EventObject*> queued = Take(kTaskNowPlaying);
    Release(queued);
}

// A web play list's one entry opened in its place (the load again, task
// 114) is the same load: a stop that came while the list was fetched holds
// for the entry's open, which stays stopped (the own renderer says STOPPED,
// not on its way to a play) and whose answer plays nothing. Without a stop
// the entry's open is on its way to the play its request asked for.
TEST_F(PlaybackBodies, AStopBeforeAPlayListsEntryIsOpenedInItsPlaceHoldsForTheEntry) {
    // Not started: the entry's open waits in its queue. The slot owns it.
    util::SetGlobalService(util::kServiceTaskProcessor, new CTaskProcessor);
    for (const bool stop : {true, false}) {
        SCOPED_TRACE(stop ? "stopped" : "not stopped");
        CPlayer fresh;
        fresh.BeginPendingLoad("http://radio.example/list.m3u", true);
        if (stop) {
            EXPECT_TRUE(fresh.StopPlayback(0, 0));
        }
        STaskPayload<kTaskLoadAgain>* again = nullptr;
        oxautil::EventObject* task =
            MakeTaskOf<kTaskLoadAgain>(BodyOf<&CPlayer::LoadAgainTask>, &again);
        again->url = new std::string("http://radio.example/entry.mp3");
        const lists::SLoadAgainArgs args{"SRC<url>", 0, 0, 1, 1};
        std::memcpy(again->args, &args, sizeof args);
        fresh.RunTask(task);
        ReleaseTask(task);
        EXPECT_EQ(fresh.PendingLoadName(), "http://radio.example/entry.mp3");
        EXPECT_NE(fresh.PendingOpen(), 0);
        EXPECT_EQ(fresh.PlaybackPart().PendingLoad().Stopped(), stop);
        EXPECT_EQ(fresh.PlaybackPart().PendingLoad().TakePlay(true), !stop);
        fresh.DiscardAllTasks();
    }
    util::SetGlobalService(util::kServiceTaskProcessor, nullptr);
}

// A stop marks a queued retry of an open cancelled, so that it only ends the
// load.
TEST_F(PlaybackBodies, AStopCancelsTheQueuedOpenRetry) {
    STaskPayload<kTaskSourceRetry>* retry = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskSourceRetry>(BodyOf<&CPlayer::SourceRetryTask>, &retry);
    retry->url = new std::string("http://radio.example/a");
    const SSourceRetryArgs args{0, 0};
    std::memcpy(retry->args, &args, sizeof args);
    task->delay = 5000;
    player.PostTaskReplace(task);
    player.StopSoundState(true);
    std::vector<oxautil::EventObject*> queued = Take(kTaskSourceRetry);
    ASSERT_EQ(queued.size(), 1u);
    SSourceRetryArgs marked{};
    std::memcpy(&marked, TaskPayload<STaskPayload<kTaskSourceRetry>>(queued[0])->args,
                sizeof marked);
    EXPECT_EQ(marked.cancelled, 1);
    EXPECT_EQ(marked.listId, 0u);
    Release(queued);
}

TEST_F(PlaybackBodies, RetryAndLoadAgainPayloadsAreFreedByTheirRelease) {
    int ends = 0;
    STaskPayload<kTaskSourceRetry>* retry = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskSourceRetry>(BodyOf<&CPlayer::SourceRetryTask>, &retry);
    retry->url = new std::string("http://radio.example/a");
    retry->record = new OwnedRecord(&ends);
    uint8_t cancelled[9] = {};
    cancelled[8] = 1;  // list id 0, cancelled
    std::memcpy(retry->args, cancelled, sizeof cancelled);
    RunAndRelease(task);
    EXPECT_EQ(ends, 1);

    STaskPayload<kTaskLoadAgain>* again = nullptr;
    oxautil::EventObject* load =
        MakeTaskOf<kTaskLoadAgain>(BodyOf<&CPlayer::LoadAgainTask>, &again);
    again->url = new std::string("http://radio.example/b");
    again->ids = new std::set<uint32_t>{1, 2};
    RunAndRelease(load);
}

TEST_F(PlaybackBodies, AVolumeChangeMarksTheGainRowWithoutAPlatformVolume) {
    STaskPayload<kTaskVolumeChange>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskVolumeChange>(BodyOf<&CPlayer::VolumeChangeTask>, &payload);
    const int32_t percent = 40;
    std::memcpy(payload->args, &percent, sizeof percent);
    player.TakeDirtyAreas();
    RunAndRelease(task);
    EXPECT_EQ(player.DirtyAreas(), 1u << 13);
}

class WakeLock : public PlaybackBodies {
protected:
    void SetUp() override {
        g_bodyMessages.clear();
        SetPlatformCallback(kCallbackPostUiMessage,
                            reinterpret_cast<PlatformCallback>(&RecordBodyMessage));
        ASSERT_TRUE(database.IsOpen());
        SetPlayerDatabase(&database.Db());
        keptMiscArea = settings::GetSettingArea(settings::kAreaMisc);
        InstallMiscRows();
    }
    void TearDown() override {
        settings::InstallSettingArea(settings::kAreaMisc, keptMiscArea);
        SetPlayerDatabase(nullptr);
        SetPlatformCallback(kCallbackPostUiMessage, nullptr);
    }
    void Update() { RunAndRelease(MakeTaskOf<kTaskWakeLock>(BodyOf<&CPlayer::WakeLockTask>)); }
    // Writes the miscellaneous row with the sqlite3 program, beside the
    // player's own connection, as "key:value;..." text.
    void WriteMiscRow(const std::string& data) {
        const std::string command = "sqlite3 '" + dir.File("lib") +
                                    "/kestrovpx.db' \"REPLACE INTO settings (name, version, "
                                    "data) VALUES ('SETTING__MISC', 1, '" +
                                    data + "')\"";
        ASSERT_EQ(std::system(command.c_str()), 0);
        // The stored row reaches the options as the start-up load reads it.
        const std::string row = SqliteRow();
        settings::GetSettingArea(settings::kAreaMisc).parser(1, row.c_str());
    }
    // The row's data as sqlite3 shows it.
    std::string SqliteRow() {
        const std::string out = dir.File("row.txt");
        const std::string command = "sqlite3 '" + dir.File("lib") +
                                    "/kestrovpx.db' \"SELECT data FROM settings WHERE name = "
                                    "'SETTING__MISC'\" > '" +
                                    out + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
        const kestrov::testing::Bytes bytes = kestrov::testing::ReadFile(out);
        std::string text(bytes.begin(), bytes.end());
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        return text;
    }
    settings::SSettingArea keptMiscArea;
    kestrov::testing::TempDir dir{"wake-lock"};
    testing::CFixtureDatabase database{dir.File("lib")};
};

TEST_F(WakeLock, PowerLockOnExternalPowerKeepsTheScreenOnAndUnpluggingLetsItGo) {
    WriteMiscRow("WakeLock:0;PowerLock:1;PlayLock:0");
    player.NotePowerReport(1);
    Update();
    Update();  // unchanged: sent once
    player.NotePowerReport(0);
    Update();
    EXPECT_EQ(g_bodyMessages, (std::vector<std::pair<std::string, std::string>>{
                                  {"UI_WAKE_LOCK", "1"}, {"UI_WAKE_LOCK", "0"}}));
}

TEST_F(WakeLock, NeverWhileTheInterfaceIsSuspended) {
    WriteMiscRow("WakeLock:1;PowerLock:0;PlayLock:0");
    player.SetInterfaceSuspended(true);
    Update();
    EXPECT_TRUE(g_bodyMessages.empty());
    player.SetInterfaceSuspended(false);
    Update();
    EXPECT_EQ(g_bodyMessages.size(), 1u);
}

// Every type these bodies read: built with its owned members filled, run,
// and released.
TEST_F(PlaybackBodies, EveryTouchedPayloadIsReleasedAfterItsBody) {
    int ends = 0;
    CountedBody reference;
    reference.count = 1;
    {
        STaskPayload<kTaskStreamInfo>* p = nullptr;
        oxautil::EventObject* t = MakeTaskOf<kTaskStreamInfo>(BodyOf<&CPlayer::StreamInfoTask>, &p);
        p->record = new OwnedRecord(&ends);
        RunAndRelease(t);
    }
    {
        STaskPayload<kTaskRadioDirectory>* p = nullptr;
        oxautil::EventObject* t =
            MakeTaskOf<kTaskRadioDirectory>(BodyOf<&CPlayer::RadioDirectoryTask>, &p);
        p->reference = &reference;
        RunAndRelease(t);
    }
    {
        STaskPayload<kTaskSourcesChanged>* p = nullptr;
        oxautil::EventObject* t =
            MakeTaskOf<kTaskSourcesChanged>(BodyOf<&CPlayer::SourcesChangedTask>, &p);
        p->ids = new std::set<uint32_t>{4};
        RunAndRelease(t);
    }
    const struct {
        uint32_t type;
        TaskBody body;
    } bodies[] = {
        {kTaskOpenUsbDevice, BodyOf<&CPlayer::OpenUsbDeviceTask>},
        {kTaskResume, BodyOf<&CPlayer::ResumeTask>},
        {kTaskTerminateCheck, BodyOf<&CPlayer::TerminateCheckTask>},
        {kTaskOutputUiState, BodyOf<&CPlayer::OutputUiStateTask>},
        {kTaskEqBandGain, BodyOf<&CPlayer::EqBandGainTask>},
        {kTaskListsRefresh, BodyOf<&CPlayer::ListsRefreshTask>},
        {kTaskMediaServerUpdate, BodyOf<&CPlayer::MediaServerUpdateTask>},
        {kTaskTrackGainState, BodyOf<&CPlayer::TrackGainStateTask>},
        {kTaskSetRating, BodyOf<&CPlayer::SetRatingTask>},
        {kTaskRatingChanged, BodyOf<&CPlayer::RatingChangedTask>},
        {kTaskEqBindingRemoved, BodyOf<&CPlayer::EqBindingRemovedTask>},
        {kTaskSourceEnable, BodyOf<&CPlayer::SourceEnableTask>},
        {kTaskClearList, BodyOf<&CPlayer::ClearListTask>},
        {kTaskLibraryJobDone, BodyOf<&CPlayer::LibraryJobDoneTask>},
        {kTaskProximityTimer, BodyOf<&CPlayer::ProximityTimerTask>},
        {kTaskSkip, BodyOf<&CPlayer::SkipTask>},
        {kTaskWakeLock, BodyOf<&CPlayer::WakeLockTask>},
        {kTaskAlbumArtRefresh, BodyOf<&CPlayer::AlbumArtRefreshTask>},
    };
    for (const auto& b : bodies) {
        oxautil::EventObject* t = MakeTask(b.type);
        static_cast<STaskHeader*>(t->event_data)->body = b.body;
        RunAndRelease(t);
    }
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(reference.count, 0u);
    for (uint32_t type : {kTaskDbUpdated, kTaskListsRefresh, kTaskExecuteCommand, kTaskResume,
                          kTaskTerminateCheck, kTaskRatingRefresh})
        for (oxautil::EventObject* t : Take(type)) ReleaseTask(t);
}

// A web server on loopback for one request of a 100000-byte file: it sends
// the answer's head and `first` bytes of the body at once, then runs `turn`
// and holds the rest until the client closes (noted in `closed`) or, after
// `hold` ms, sends it. The request is waited for as long as the open is on
// its way (until `Join`): on a busy machine the client's connection may
// come later than any fixed time, and a server gone by then would leave the
// open to wait out its own bound for an answer that never comes.
class HeldWebServer {
public:
    bool ok() const { return !server_.Url().empty(); }
    const std::string& url() const { return server_.Url(); }
    ~HeldWebServer() { Join(); }
    void Serve(size_t first, int hold, std::function<void()> turn) {
        thread_ = std::thread([this, first, hold, turn = std::move(turn)] {
            int peer = -1;
            while ((peer = server_.TakeRequest()) < 0 && !opened_.load()) {
            }
            if (peer < 0) return;
            const std::string body(kSize, 'h');
            const std::string head =
                "HTTP/1.1 200 OK\r\nContent-Type: audio/flac\r\nContent-Length: " +
                std::to_string(kSize) + "\r\n\r\n" + body.substr(0, first);
            (void)::send(peer, head.data(), head.size(), MSG_NOSIGNAL);
            ::usleep(300000);
            turn();
            turned = true;
            if (kestrov::testing::COneRequestServer::ClientClosed(peer, hold))
                closed = true;
            else
                (void)::send(peer, body.data() + first, kSize - first, MSG_NOSIGNAL);
            ::close(peer);
        });
    }
    // After the open ended: a request not taken by then never comes.
    void Join() {
        opened_ = true;
        if (thread_.joinable()) thread_.join();
    }

    static constexpr size_t kSize = 100000;
    std::atomic<bool> turned{false};
    std::atomic<bool> closed{false};

private:
    kestrov::testing::COneRequestServer server_{"127.0.0.1", "/held.flac"};
    std::atomic<bool> opened_{false};
    std::thread thread_;
};

// The open a preload's background job makes, with the job's check bound
// while it opens and, when `read` is given, reads the opened file whole once
// `readAfter` holds.
uint32_t OpenAsPreload(const std::string& url, std::string* read = nullptr,
                       const std::atomic<bool>* readAfter = nullptr) {
    const CUrlOpenWanted::Scope wanted(
        [](const void* name) {
            return BackgroundOpenWanted(*static_cast<const std::string*>(name), true);
        },
        &url);
    ovix::IFile* file = CFileURL::Create(0, nullptr);
    if (file == nullptr) return ~0u;
    const uint32_t opened = file->Open(url.c_str(), "rb", ovix::kFileSeekable);
    for (int waited = 0; opened == 0 && readAfter != nullptr && !*readAfter && waited < 1000;
         ++waited)
        ::usleep(10000);
    char buffer[16384];
    if (opened == 0 && read != nullptr)
        for (uint32_t got; (got = file->Read(buffer, sizeof buffer)) > 0;)
            read->append(buffer, got);
    file->Release();
    return opened;
}

TEST_F(PlaybackBodies, AHeldPreloadsOpenEndsOnceItsAnswerIsNoLongerAwaited) {
    playback::CPlaybackPart& part = player.PlaybackPart();
    const struct {
        const char* what;
        std::function<void()> turn;
    } cases[] = {
        {"the preload cleared", [&part] { part.ClearPreloadPending(); }},
        {"another preload noted", [&part] { part.NotePreloadPending("http://127.0.0.1:9/b", 1); }},
        {"a user's open awaited", [this] { player.PlaybackPart().PendingLoad().Begin(1, false); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HeldWebServer server;
        ASSERT_TRUE(server.ok());
        part.NotePreloadPending(server.url(), 1);
        player.PlaybackPart().PendingLoad().End();
        // Held well within the open's own bound: an open that waits it out
        // gets the body. The hold is long beside the open's wait of a second
        // at most for its next look, so that a busy machine's late look still
        // comes within it.
        server.Serve(0, 30000, c.turn);
        EXPECT_NE(OpenAsPreload(server.url()), 0u);
        server.Join();
        EXPECT_TRUE(server.closed.load());
        part.ClearPreloadPending();
        player.PlaybackPart().PendingLoad().End();
    }

    // Opened while awaited; the answer is given up before the rest comes,
    // which the reads still wait for.
    HeldWebServer server;
    ASSERT_TRUE(server.ok());
    part.NotePreloadPending(server.url(), 1);
    server.Serve(1000, 1500, [&part] { part.ClearPreloadPending(); });
    std::string read;
    EXPECT_EQ(OpenAsPreload(server.url(), &read, &server.turned), 0u);
    server.Join();
    EXPECT_FALSE(server.closed.load());
    EXPECT_EQ(read.size(), HeldWebServer::kSize);
    EXPECT_EQ(read.find_first_not_of('h'), std::string::npos);
}

}  // namespace
}  // namespace ovix::mp
