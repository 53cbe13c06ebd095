// The library reload after database changes. In process with the core
// started as a host starts it: three database updates for three sources
// within the 2 s window make one reload, which releases the three sources'
// lists and the list that plays, and the sound that plays goes on through it
// (same sound, still playing, its position moving on). Against a library on
// disk: the external playlists' recount on the task processor corrects the
// stored counts of files that grew or shrank, keeps the count of a file that
// cannot be read (read back with sqlite3), and posts the playlists' refresh;
// a rebuild asked for while the interface is suspended waits for it; a
// failure notice outlives a reload that sets up the reopened list's sound,
// and a reload during a stop's fade-out does not start the track again.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "db/db.h"
#include "db/db_records.h"
#include "db/library_search.h"
#include "kestrov/testing.h"
#include "library_fixture.h"
#include "logged_lines.h"
#include "online/task_processor.h"
#include "online/task_records.h"
#include "playback_fixtures.h"
#include "playback_harness.h"
#include "player/core/event_bus.h"
#include "player/core/player_posts.h"
#include "player/playback/transport_steps.h"
#include "player/player.h"
#include "player/ports/player_hosts.h"
#include "player/state/settings_block.h"
#include "player/tasks/task_queue.h"
#include "player/tasks/task_release.h"
#include "player/tasks/task_types.h"
#include "playlists/list_kinds.h"
#include "playlists/play_list.h"
#include "services/global_services.h"
#include "test_engine.h"
#include "util/text.h"

namespace ovix::mp {
namespace {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool NoneQueued(CPlayer& player, std::initializer_list<uint32_t> types) {
    oxautil::EventQueue& queue = player.GetTaskQueue();
    oxa::threads::unique_lock<oxa::threads::mutex> lock(queue.mutex());
    for (uint32_t type : types)
        if (queue.find(type) != nullptr) return false;
    return true;
}

// The lists released, by key (written on the main thread under the global
// lock, read under it).
std::map<uint64_t, int> g_released;
void OnListInactive(void*, const void* argument) {
    ++g_released[static_cast<uint64_t>(static_cast<const SEventArg*>(argument)->value)];
}

TEST(LibraryReload, ThreeUpdatesWithinTheWindowMakeOneReloadWhilePlaybackGoesOn) {
    // One 20 s track: the reload comes while its first copy still plays (the
    // test ends long before the track does).
    const std::string recipe = "sox -n -r 44100 -c 2 -b 16 long.flac synth 20 sine 440 gain -6";
    const std::string fixtures =
        kt::SharedFixtures("reload-track", recipe, {}, [](const std::string& out) {
            return kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", out + "/long.flac",
                            "synth", "20", "sine", "440", "gain", "-6"});
        });
    ASSERT_FALSE(fixtures.empty());
    kt::TempDir dir("library-reload");
    std::vector<std::string> folders;
    for (const char* name : {"a", "b", "c"}) {
        const std::string folder = dir.File(name);
        fs::create_directories(folder);
        ASSERT_TRUE(kt::Run({"cp", "-a", fixtures + "/long.flac", folder + "/" + name + ".flac"}));
        folders.push_back(folder);
    }
    testing::CPlaybackHarness h(dir.File("out.wav"));
    ASSERT_TRUE(h.Started());
    for (size_t i = 1; i < folders.size(); ++i) h.AddMusic(folders[i]);
    ASSERT_TRUE(h.PlayFolder(folders[0])) << testing::CPlaybackHarness::UnavailableMet();
    // The scans' own updates have been taken in, and no more come.
    auto settled = [](CPlayer& p) {
        std::vector<uint32_t> ids;
        CDb* db = GetPlayerDatabase();
        return db != nullptr && db->GetPlaylistIds(ids) && ids.size() == 3 &&
               !p.IsScanInProgress() && p.ActiveList() != nullptr && !p.IsLibraryReloading() &&
               NoneQueued(p, {kTaskDbUpdated, kTaskSourcesChanged, kTaskListsRefresh});
    };
    bool steady = false;
    for (int round = 0; round < 10 && !steady; ++round) {
        ASSERT_TRUE(h.WaitFor(settled, 15000));
        Sleep(700);
        h.WithPlayer([&](CPlayer& p) { steady = settled(p); });
    }
    ASSERT_TRUE(steady);

    std::vector<uint32_t> sources;
    std::vector<uint32_t> opened;
    uint32_t sound = 0;
    uint64_t playingKey = 0;
    h.WithPlayer([&](CPlayer& p) {
        g_released.clear();
        p.SubscribeOnBus("DEVENT_TYPE__PLIST_INACTIVE", &OnListInactive);
        GetPlayerDatabase()->GetPlaylistIds(sources);
        for (uint32_t id : sources) {
            if (p.FindPlayList(kListSource, id) != nullptr ||
                p.OpenPlayList(kListSource, id, true, nullptr) != nullptr)
                opened.push_back(id);
        }
        sound = p.CurrentSound();
        playingKey = p.ActiveList()->key;
    });
    ASSERT_EQ(sources.size(), 3u);
    ASSERT_FALSE(opened.empty());
    ASSERT_NE(sound, 0u);
    const auto reported = h.Positions();
    const int64_t elapsedBefore = reported.empty() ? 0 : reported.back().elapsed;

    // Three updates, 300 ms apart.
    for (uint32_t id : sources) {
        h.WithPlayer(
            [id](CPlayer& p) { p.PostDbUpdated(static_cast<int32_t>(id), false, false, false); });
        Sleep(300);
    }
    // The reload comes 2 s after the first update, once.
    ASSERT_TRUE(h.WaitFor([&](CPlayer&) { return g_released.count(playingKey) != 0; }, 5000));
    ASSERT_TRUE(h.WaitFor([](CPlayer& p) { return !p.IsLibraryReloading(); }, 2000));
    Sleep(300);
    h.WithPlayer([&](CPlayer& p) {
        for (uint32_t id : opened) {
            EXPECT_EQ(g_released[CPlayList::MakeKey(kListSource, id)], 1) << "source " << id;
            EXPECT_EQ(p.FindPlayList(kListSource, id), nullptr);
        }
        EXPECT_EQ(g_released[playingKey], 1);
        // The same sound plays on in the list opened again.
        EXPECT_TRUE(p.IsPlaying());
        EXPECT_EQ(p.CurrentSound(), sound);
        ASSERT_NE(p.ActiveList(), nullptr);
        EXPECT_EQ(p.ActiveList()->key, playingKey);
        EXPECT_FALSE(p.IsLibraryReloading());
    });
    // The track was not started again: its elapsed time moves on from where
    // it was before the updates.
    const auto positions = h.Positions();
    ASSERT_FALSE(positions.empty());
    const int64_t before = elapsedBefore;
    EXPECT_GT(positions.back().elapsed, before + 1500);
    h.Stop();
}

// A folder in `dir` of two 4 s FLAC tracks (a 440 and a 660 Hz sine, made
// once by sox); empty when they could not be made.
std::string TwoSongFolder(const kt::TempDir& dir) {
    const std::string fixtures = kt::SharedFixtures(
        "reload-preloaded", "sox 4 s sine 440 and 660", {}, [](const std::string& out) {
            return kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", out + "/a.flac",
                            "synth", "4", "sine", "440", "gain", "-6"}) &&
                   kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", out + "/b.flac",
                            "synth", "4", "sine", "660", "gain", "-6"});
        });
    if (fixtures.empty()) return {};
    const std::string folder = dir.File("songs");
    fs::create_directories(folder);
    for (const char* name : {"a.flac", "b.flac"})
        if (!kt::Run({"cp", "-a", fixtures + "/" + name, folder + "/" + name})) return {};
    return folder;
}

TEST(LibraryReload, AReloadWithTheNextTrackPreparedKeepsItForTheTrackChange) {
    // Two 4 s tracks of one folder: the reload comes once the second is
    // prepared, and the track change still takes that very sound over.
    kt::TempDir dir("library-reload-preloaded");
    const std::string folder = TwoSongFolder(dir);
    ASSERT_FALSE(folder.empty());
    testing::CPlaybackHarness h(dir.File("out.wav"));
    ASSERT_TRUE(h.Started());
    // The loop button twice: from repeating the track to no loop, so that
    // the next track is prepared.
    constexpr int32_t kCommandLoopButton = 38;
    h.Command(kCommandLoopButton);
    h.Command(kCommandLoopButton);
    ASSERT_TRUE(h.PlayFolder(folder)) << testing::CPlaybackHarness::UnavailableMet();
    ASSERT_TRUE(h.WaitFor(
        [](CPlayer& p) { return p.PreloadedSound() != 0 && !p.IsLibraryReloading(); }, 6000));

    uint32_t prepared = 0;
    uint64_t preparedId = 0;
    h.WithPlayer([&](CPlayer& p) {
        prepared = p.PreloadedSound();
        ASSERT_NE(p.PreloadedEntry(), nullptr);
        preparedId = p.PreloadedEntry()->id;
        std::vector<uint32_t> sources;
        GetPlayerDatabase()->GetPlaylistIds(sources);
        p.ReloadAfterSourcesChanged(std::set<uint32_t>(sources.begin(), sources.end()));
        // The prepared sound stays, beside the reopened list's own entry.
        EXPECT_EQ(p.PreloadedSound(), prepared);
        ASSERT_NE(p.PreloadedEntry(), nullptr);
        ASSERT_NE(p.ActiveList(), nullptr);
        PLPosition at;
        EXPECT_TRUE(p.ActiveList()->FindPosition(p.PreloadedEntry(), at));
        EXPECT_EQ(p.PreloadedEntry()->id, preparedId);
    });
    ASSERT_NE(prepared, 0u);
    // The track change takes the prepared sound, not one opened anew.
    ASSERT_TRUE(h.WaitFor(
        [&](CPlayer& p) {
            return p.CurrentEntry() != nullptr && p.CurrentEntry()->id == preparedId;
        },
        4000));
    h.WithPlayer([&](CPlayer& p) { EXPECT_EQ(p.CurrentSound(), prepared); });
    h.Stop();
}

// A harness playing the two songs of a folder made in `dir`, its first
// reload done; null (with the failure reported) when it cannot be had.
std::unique_ptr<testing::CPlaybackHarness> PlayingTwoSongs(kt::TempDir& dir) {
    const std::string folder = TwoSongFolder(dir);
    EXPECT_FALSE(folder.empty());
    if (folder.empty()) return nullptr;
    auto h = std::make_unique<testing::CPlaybackHarness>(dir.File("out.wav"));
    const bool ready = h->Started() && h->PlayFolder(folder) &&
                       h->WaitFor([](CPlayer& p) { return !p.IsLibraryReloading(); }, 6000);
    EXPECT_TRUE(ready) << testing::CPlaybackHarness::UnavailableMet();
    return ready ? std::move(h) : nullptr;
}

// The reload every source of the library asks for.
void ReloadEverySource(CPlayer& p) {
    std::vector<uint32_t> sources;
    GetPlayerDatabase()->GetPlaylistIds(sources);
    p.ReloadAfterSourcesChanged(std::set<uint32_t>(sources.begin(), sources.end()));
}

TEST(LibraryReload, AFailureNoticeOutlivesAReloadThatSetsUpTheListsSound) {
    // The list stopped at its first track, whose open failed: the reload
    // reopens the list there and sets that track's sound up, paused. The
    // user has not dismissed the failure, so its notice stays.
    kt::TempDir dir("library-reload-notice");
    const auto h = PlayingTwoSongs(dir);
    ASSERT_NE(h, nullptr);
    h->WithPlayer([&](CPlayer& p) {
        p.StopPlayback(1, 0);
        // The player's own end of a failed open.
        p.UpdateLoadNotice(false);
        ASSERT_TRUE(p.NoticeShown());
        ASSERT_EQ(p.CurrentSound(), 0u);
        ASSERT_NE(p.ActiveList(), nullptr);
        ReloadEverySource(p);
        EXPECT_NE(p.CurrentSound(), 0u) << "the reload set no sound up";
        EXPECT_FALSE(p.IsPlaying());
        EXPECT_TRUE(p.NoticeShown());
        EXPECT_EQ(util::ToUtf8(p.NoticeText()), "NOTIFY__FAILED");
    });
    h->Stop();
}

TEST(LibraryReload, AReloadDuringAStopsFadeLeavesThePlayStopped) {
    // The user stopped the track and its fade-out still sounds when the
    // library's reload comes; the fade ends before the main loop runs again
    // (a reload that outlasts a short fade on a slow machine). The reopened
    // list keeps the sound, stopped: no play the reload queued starts it.
    kt::TempDir dir("library-reload-fade");
    const auto h = PlayingTwoSongs(dir);
    ASSERT_NE(h, nullptr);
    h->WithPlayer([&](CPlayer& p) {
        p.MutableSettings().StopFadeOut = 300;
        ASSERT_TRUE(p.StopPlayback(1, 0));
        ASSERT_TRUE(playback::StopFadeRunning(p));
        ReloadEverySource(p);
        p.EndRunningFade();
        EXPECT_FALSE(p.IsPlaying());
    });
    // Long enough for a queued play to have run.
    Sleep(500);
    h->WithPlayer([&](CPlayer& p) {
        EXPECT_FALSE(p.IsPlaying()) << "the reload started the stopped track again";
        EXPECT_NE(p.CurrentSound(), 0u);
    });
    h->Stop();
}

TEST(LibraryReload, AReloadAsTheListsLastTrackEndsLeavesTheListStoppedAtItsEnd) {
    // A one-track list with the loop off, the reload coming after the
    // engine's end of the track and before the main loop takes it (a busy
    // machine, where the scan's reload comes late): the list stops at its
    // end as it would without the reload. The output holds the track once.
    kt::TempDir dir("library-reload-end");
    const std::string folder = dir.File("one"), song = folder + "/short.flac";
    fs::create_directories(folder);
    ASSERT_TRUE(kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", song, "synth", "1",
                         "sine", "440", "gain", "-6"}));
    const std::vector<float> reference = host::testing::FlacSamples(song);
    const std::string wav = dir.File("out.wav");
    testing::CPlaybackHarness h(wav);
    ASSERT_TRUE(h.Started());
    // The loop button twice: from repeating the track to no loop.
    constexpr int32_t kCommandLoopButton = 38;
    h.Command(kCommandLoopButton);
    h.Command(kCommandLoopButton);
    ASSERT_TRUE(h.PlayFolder(folder)) << testing::CPlaybackHarness::UnavailableMet();
    ASSERT_TRUE(h.WaitFor([](CPlayer& p) { return !p.IsLibraryReloading(); }, 6000));
    bool reloaded = false;
    h.WithPlayer([&](CPlayer& p) {
        // The lock keeps the main loop out while the engine plays the track
        // out and reports its end (10 s at most).
        const uint32_t stopped = playback::PendingBit(playback::kPendingStopped);
        for (int i = 0;
             i < 1000 && (p.PlaybackPart().EngineCells().pendingFlags.load() & stopped) == 0; ++i)
            Sleep(10);
        ASSERT_NE(p.PlaybackPart().EngineCells().pendingFlags.load() & stopped, 0u)
            << "the track's end was not reported";
        ASSERT_TRUE(p.IsPlaying());
        // The reload as a frame's task, then that frame's playback update,
        // which takes the end's report.
        ReloadEverySource(p);
        p.UpdatePlayback();
        reloaded = true;
    });
    ASSERT_TRUE(reloaded);
    // The stop at the list's end, and the frames of the next 200 ms: a play
    // the reload queued (due 1 ms after it) has run by then.
    uint64_t stoppedAt = 0;
    ASSERT_TRUE(h.WaitFor(
        [&](CPlayer& p) {
            stoppedAt = p.LastFrameTime();
            return !p.IsPlaying() && p.StoppedAtListEnd();
        },
        5000));
    ASSERT_TRUE(h.WaitFor([&](CPlayer& p) { return p.LastFrameTime() >= stoppedAt + 200; }, 5000));
    EXPECT_FALSE(h.Playing()) << "the reload started the ended track again";
    h.Stop();
    const host::testing::SWaveSamples wave = host::testing::PlayerWave(wav);
    ASSERT_FALSE(wave.samples.empty());
    EXPECT_EQ(host::testing::CompareFrames(wave, host::testing::FirstSoundingFrame(wave), reference,
                                           2, 0.0f, true),
              "");
}

TEST(LibraryReload, AnOpenUnderWayOutlivesAReload) {
    // The list stopped at its track while a URL the user opened is being
    // fetched: the reload neither sets the list's track up nor forgets the
    // open, whose result the player takes when it comes.
    kt::TempDir dir("library-reload-open");
    const auto h = PlayingTwoSongs(dir);
    ASSERT_NE(h, nullptr);
    h->WithPlayer([&](CPlayer& p) {
        p.StopPlayback(1, 0);
        p.CloseCurrentSound(true, true, true);
        ASSERT_EQ(p.CurrentSound(), 0u);
        ASSERT_NE(p.ActiveList(), nullptr);
        constexpr int64_t kOpen = 4242;
        p.PlaybackPart().PendingLoad().Begin(kOpen, false);
        ReloadEverySource(p);
        EXPECT_EQ(p.CurrentSound(), 0u) << "the reload set the list's track up";
        EXPECT_EQ(p.PendingOpen(), kOpen);
        p.PlaybackPart().PendingLoad().End();
    });
    h->Stop();
}

// The "tracks" column of every external playlist, as sqlite3 reads the file.
std::map<uint64_t, int> StoredCounts(const std::string& dbFile) {
    std::map<uint64_t, int> counts;
    std::string out;
    EXPECT_TRUE(kt::RunCapture(
        {"sqlite3", "-separator", " ", dbFile, "SELECT guid, tracks FROM plist_ext_details_v2"},
        out));
    std::istringstream lines(out);
    uint64_t id = 0;
    int tracks = 0;
    while (lines >> id >> tracks) counts[id] = tracks;
    return counts;
}

class PlaylistRecount : public ::testing::Test {
protected:
    void SetUp() override {
        database_ = std::make_unique<testing::CFixtureDatabase>(dir_.File("lib"));
        ASSERT_TRUE(database_->IsOpen());
        ASSERT_FALSE(testing::PlaceFixtureTopFolder(database_->Db(), dir_.File("disk")).empty());
        processor_ = new CTaskProcessor;
        util::SetGlobalService(util::kServiceTaskProcessor, processor_);
        InstallPlayerHosts(player_);
        SetPlayerDatabase(&database_->Db());
    }
    void TearDown() override {
        processor_->Stop();
        SetPlayerDatabase(nullptr);
        UninstallPlayerHosts();
        util::SetGlobalService(util::kServiceTaskProcessor, nullptr);
        player_.DiscardAllTasks();
        database_.reset();
    }
    // A playlist file of `entries` songs (0: none is written) stored with
    // `stored` tracks.
    void AddPlaylist(uint64_t id, const std::string& name, int entries, int stored) {
        const std::string folder = dir_.File("lists");
        fs::create_directories(folder);
        if (entries > 0) {
            std::ofstream file(folder + "/" + name);
            file << "#EXTM3U\n";
            for (int i = 0; i < entries; ++i) {
                const std::string song = folder + "/song" + std::to_string(i) + ".wav";
                if (!fs::exists(song)) {
                    ASSERT_TRUE(
                        kt::Run({"sox", "-n", "-r", "8000", "-c", "1", song, "trim", "0", "0.01"}));
                }
                file << "song" << i << ".wav\n";
            }
        }
        CDb& db = database_->Db();
        const uint64_t folderId = 0x7777;
        ASSERT_TRUE(db.SetFolder(folderId, folderId, folder));
        WString wide;
        util::Utf8AppendToWide(wide, name.data(), name.size());
        ASSERT_TRUE(db.SetExtPlaylist(id, wide, folderId, name, stored));
        ASSERT_TRUE(db.AddExtPlaylistToSource(testing::kFixtureSourceId, id));
    }

    kt::TempDir dir_{"playlist-recount"};
    std::unique_ptr<testing::CFixtureDatabase> database_;
    CPlayer player_;
    CTaskProcessor* processor_ = nullptr;
};

TEST_F(PlaylistRecount, StoredCountsFollowTheFilesAndAnUnreadableFileKeepsItsCount) {
    struct SCase {
        uint64_t id;
        const char* file;
        int entries;  // in the file now; 0: the file is gone
        int stored;
        int expected;
    };
    const SCase cases[] = {
        {11, "grew.m3u", 3, 1, 3},
        {12, "shrank.m3u", 2, 5, 2},
        {13, "same.m3u", 3, 3, 3},
        {14, "gone.m3u", 0, 4, 4},
    };
    for (const SCase& c : cases) AddPlaylist(c.id, c.file, c.entries, c.stored);
    // What the recount opens: the lists, not their songs (whose tags say
    // nothing of a list's length; the engine is there to read them).
    util::testing::BindEngine();
    const int opens = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(opens, 0);
    ASSERT_GE(::inotify_add_watch(opens, dir_.File("lists").c_str(), IN_OPEN), 0);

    // A request withdrawn before it ran counts nothing.
    player_.PostExtPlaylistRecount(true);
    player_.PostExtPlaylistRecount(false);
    EXPECT_FALSE(processor_->IsQueuedOrRunning(kBgRecountPlaylists));

    player_.PostExtPlaylistRecount(true);
    player_.PostExtPlaylistRecount(true);  // replaces the first
    ASSERT_TRUE(processor_->Start());
    oxautil::EventObject* refresh = nullptr;
    for (int i = 0; i < 1000 && refresh == nullptr; ++i) {
        refresh = posts::TakeFirstQueued(player_.GetTaskQueue(), kTaskListRefresh);
        if (refresh == nullptr) Sleep(5);
    }
    ASSERT_NE(refresh, nullptr) << "no playlists refresh was posted";
    int32_t kind = -1;
    std::memcpy(&kind, static_cast<STaskPayload<kTaskListRefresh>*>(refresh->event_data)->args,
                sizeof kind);
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(refresh->delay, 0u);
    ReleaseTask(refresh);
    processor_->Stop();
    // One recount ran: a second refresh would have followed a second one.
    EXPECT_EQ(posts::TakeFirstQueued(player_.GetTaskQueue(), kTaskListRefresh), nullptr);

    std::set<std::string> opened;
    alignas(inotify_event) char events[4096];
    for (ssize_t got; (got = ::read(opens, events, sizeof events)) > 0;) {
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            if (event->len > 0) opened.insert(event->name);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    ::close(opens);
    EXPECT_EQ(opened, (std::set<std::string>{"grew.m3u", "same.m3u", "shrank.m3u"}));

    const std::map<uint64_t, int> counts = StoredCounts(CDb::DatabasePath(dir_.File("lib")));
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_EQ(counts.count(c.id), 1u);
        EXPECT_EQ(counts.at(c.id), c.expected);
    }
}

// A list the recount cannot read (a media server's while the control point
// is off; here a file gone) is said once, not at every recount; once it reads
// again and goes again, it is said again.
TEST_F(PlaylistRecount, AnUnreadableListIsSaidOnceUntilItReadsAgain) {
    AddPlaylist(21, "away.m3u", 0, 4);
    util::testing::BindEngine();
    const std::string file = dir_.File("lists") + "/away.m3u";
    const auto warnings = [&] {
        const std::vector<std::string> lines = test_support::LoggedDuring([&] {
            for (int i = 0; i < 3; ++i) player_.RecountExternalPlaylists();
        });
        return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("playlist 21 could not be read") != std::string::npos;
        });
    };
    EXPECT_EQ(warnings(), 1);
    std::ofstream(file) << "#EXTM3U\n";
    EXPECT_EQ(warnings(), 0);
    fs::remove(file);
    EXPECT_EQ(warnings(), 1);
}

// A playlist file opened from the library lists its songs as the file does,
// not in their album's track order.
TEST_F(PlaylistRecount, AnOpenedPlaylistKeepsItsFilesOrder) {
    const std::string folder = dir_.File("lists");
    fs::create_directories(folder);
    // Four songs of one album, tracks 1 to 4, known to the library; the file
    // lists them as 3, 1, 4, 2.
    std::vector<testing::SFixtureTrack> tracks =
        testing::MakeFixtureTracks(0, 1, 4, testing::kFixtureSeed);
    ASSERT_EQ(tracks.size(), 4u);
    CDb& db = database_->Db();
    for (testing::SFixtureTrack& t : tracks) {
        t.folder = folder;
        ASSERT_TRUE(kt::Run(
            {"sox", "-n", "-r", "8000", "-c", "1", folder + "/" + t.file, "trim", "0", "0.01"}));
        ASSERT_TRUE(testing::WriteFixtureTrack(db, t));
    }
    const std::vector<std::string> order = {tracks[2].file, tracks[0].file, tracks[3].file,
                                            tracks[1].file};
    testing::ReleaseFixtureTracks(tracks);
    {
        std::ofstream file(folder + "/mix.m3u");
        file << "#EXTM3U\n";
        for (const std::string& name : order) file << name << "\n";
    }
    constexpr uint64_t kFolderId = 0x7777, kListId = 21;
    ASSERT_TRUE(db.SetFolder(kFolderId, kFolderId, folder));
    ASSERT_TRUE(db.SetExtPlaylist(kListId, util::WideFromUtf8("mix"), kFolderId, "mix.m3u",
                                  static_cast<int32_t>(order.size())));
    CPlayList list;
    ASSERT_TRUE(player_.OpenPlaylistFile(kListId, &list));
    EXPECT_EQ(list.type, static_cast<uint32_t>(kListPlaylistFile));
    std::vector<std::string> shown;
    std::vector<int> numbers;
    for (PLGroup* section : list.groups)
        for (PLEntry* entry : section->entries) {
            shown.push_back(fs::path(entry->FullPath()).filename().string());
            numbers.push_back(entry->trackNumber);
        }
    EXPECT_EQ(shown, order);
    // The songs' texts came from the library (else nothing would sort them).
    EXPECT_EQ(numbers, (std::vector<int>{3, 1, 4, 2}));
}

// The reload after a source was switched off or on: its songs leave the
// library's lists, and come back.
using SourceSwitchReload = PlaylistRecount;
TEST_F(SourceSwitchReload, ASwitchedOffSourcesSongsLeaveTheListsAtTheReloadAndComeBackWithIt) {
    CDb& db = database_->Db();
    std::vector<testing::SFixtureTrack> tracks =
        testing::MakeFixtureTracks(0, 2, 3, testing::kFixtureSeed);
    for (const testing::SFixtureTrack& t : tracks) ASSERT_TRUE(testing::WriteFixtureTrack(db, t));
    testing::ReleaseFixtureTracks(tracks);
    db.ReloadLibraryCaches(false);
    ASSERT_EQ(db.GetTrackCount(), 6u);
    ASSERT_EQ(db.GetAlbums()->size(), 2u);
    const struct {
        const char* what;
        bool enable;
        uint32_t songs, albums;
    } kSteps[] = {{"switched off", false, 0, 0}, {"switched on again", true, 6, 2}};
    for (const auto& step : kSteps) {
        SCOPED_TRACE(step.what);
        // The user's switch: the reload's folder check would turn an
        // automatic one back on, since the source's folder is there.
        player_.SetSourceEnabled(testing::kFixtureSourceId, step.enable, true, false);
        SSourceRecord record;
        ASSERT_TRUE(db.GetPlaylistOptions(testing::kFixtureSourceId, record, false));
        EXPECT_EQ(record.Ignore, !step.enable);
        player_.ReloadAfterSourcesChanged({testing::kFixtureSourceId});
        EXPECT_EQ(db.GetTrackCount(), step.songs);
        EXPECT_EQ(db.GetAlbums()->size(), step.albums);
    }
}

// The search results the player plays from are made by the search: at the
// reload the search runs again, so a switched-off source's songs leave the
// results and come back with it.
TEST_F(SourceSwitchReload, TheActiveSearchResultsFollowTheirSearchThroughTheReload) {
    CDb& db = database_->Db();
    std::vector<testing::SFixtureTrack> tracks =
        testing::MakeFixtureTracks(0, 2, 3, testing::kFixtureSeed);
    for (const testing::SFixtureTrack& t : tracks) ASSERT_TRUE(testing::WriteFixtureTrack(db, t));
    testing::ReleaseFixtureTracks(tracks);
    db.ReloadLibraryCaches(false);
    // Every file name ("01 track.flac" ...) holds the word.
    db.Search(util::WideFromUtf8("track"), kSearchFileNames);
    ASSERT_EQ(db.GetSearchState().tracks.size(), 6u);
    // The results list, as the search window's play opens it.
    CPlayList* results = player_.OpenPlayList(kListAssembled, 6, true, nullptr);
    ASSERT_NE(results, nullptr);
    ASSERT_EQ(results->GetEntryCount(), 6u);
    player_.SetActiveList(results);
    const struct {
        const char* what;
        bool enable;
        uint32_t entries;
    } kSteps[] = {{"switched off", false, 0}, {"switched on again", true, 6}};
    for (const auto& step : kSteps) {
        SCOPED_TRACE(step.what);
        player_.SetSourceEnabled(testing::kFixtureSourceId, step.enable, true, false);
        player_.ReloadAfterSourcesChanged({testing::kFixtureSourceId});
        ASSERT_EQ(player_.ActiveList(), results);
        EXPECT_EQ(results->GetEntryCount(), step.entries);
        EXPECT_EQ(db.GetSearchState().tracks.size(), step.entries);
    }
    // The entry that plays keeps its place; the others stand in the
    // search's order around it.
    const auto ids = [&] {
        std::vector<uint64_t> out;
        for (PLGroup* group : results->groups)
            for (PLEntry* entry : group->entries) out.push_back(entry->id);
        return out;
    };
    std::vector<uint64_t> searched;
    for (const SSearchTrack& found : db.GetSearchState().tracks)
        searched.push_back(found.track->guid);
    ASSERT_EQ(ids(), searched);
    PLPosition third;
    ASSERT_TRUE(results->FindEntryPos(third, searched[2]));
    PLEntry* playing = results->EntryAt(third);
    ASSERT_TRUE(results->SetCurrent(playing));
    player_.ReloadAfterSourcesChanged({testing::kFixtureSourceId});
    EXPECT_EQ(ids(), searched);
    EXPECT_EQ(results->current, playing);
    player_.SetActiveList(nullptr);
}

TEST(LibraryRebuild, ARebuildWhileTheInterfaceIsSuspendedWaitsForIt) {
    CPlayer player;
    player.SetInterfaceSuspended(true);
    player.RebuildLibraryViews();
    EXPECT_TRUE(player.BrowserRebuildPending());
    EXPECT_FALSE(player.IsLibraryReloading());

    player.SetInterfaceSuspended(false);
    player.RebuildLibraryViews();
    EXPECT_FALSE(player.BrowserRebuildPending());
    EXPECT_FALSE(player.IsLibraryReloading());
}

}  // namespace
}  // namespace ovix::mp
