// The player's small operations on the running playback: the stream
// watchdog at its 45000 ms edge (on an injected clock), the output-format
// check's decisions, task 99, and a cue range kept when the entry is
// applied to its sound again.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>

#include "../playlists/play_list_builder.h"
#include "../sfxmini/file_render.h"
#include "engine_test_support.h"
#include "kestrov/testing.h"
#include "player/core/core_part_data.h"
#include "player/core/player_posts.h"
#include "player/playback/playback_part_data.h"
#include "player/playback/station_info.h"
#include "player/player.h"
#include "player/state/settings_block.h"
#include "player/tasks/task_release.h"
#include "player/tasks/task_types.h"
#include "playlists/play_list.h"
#include "sfx/mix.h"
#include "sfx/result.h"
#include "sfx/sound.h"
#include "sfxmini/sfx_mini.h"

namespace ovix::mp {
namespace {

// The tests call the player's playback operations directly and read back the state they leave.
// SmallOps runs without an engine: its clock and its format query are plain functions over the
// globals here, so a test moves time or changes the output's answer by assignment. RangeOps has a
// real engine and renders a generated file through the master mix, one step at a time, until the
// sound stops.
uint64_t g_now = 0;
uint64_t InjectedNow() { return g_now; }

uint32_t g_wanted = 0;
// Counts the queries, so that a check which asked and got 0 can be told from one that never asked.
int g_asked = 0;
uint32_t WantedFormat(CPlayer&) {
    ++g_asked;
    return g_wanted;
}

class SmallOps : public ::testing::Test {
protected:
    // The globals outlive each test, so they are set again here. The clock starts away from 0, so
    // a note stamped 100000 shows that the injected clock was read.
    void SetUp() override {
        g_now = 100000;
        g_wanted = 0;
        g_asked = 0;
        player.CorePart().SetFrameClock(&InjectedNow);
        player.PlaybackPart().OutputCheck().SetFormatQuery(&WantedFormat);
    }
    // The tests make up their sound handles, so none is left current when the player is destroyed.
    void TearDown() override { player.PlaybackPart().SetCurrentSound(0); }
    CPlayer player;
};

TEST_F(SmallOps, AStreamCurrentFor44999MsStaysAndAt45000MsItIsOpenedAgain) {
    player.PlaybackPart().SetCurrentSound(7);  // a handle; no list and no engine behind it
    player.PlaybackPart().Track().stream = true;
    // With false the note has to age before a restart; with true the stream may be restarted at
    // once, as the first row of the next test shows.
    playback::NoteStreamSound(player, false);
    EXPECT_EQ(player.PlaybackPart().StreamWatch().sound, 7u);
    EXPECT_EQ(player.PlaybackPart().StreamWatch().notedAt, 100000u);

    // One millisecond short of the edge: the call declines and must leave the note in place for
    // the next one.
    g_now = 100000 + 44999;
    EXPECT_FALSE(playback::RestartStaleStream(player));
    EXPECT_EQ(player.PlaybackPart().StreamWatch().sound, 7u);
    g_now = 100000 + 45000;
    EXPECT_TRUE(playback::RestartStaleStream(player));
    // The note is used up.
    EXPECT_EQ(player.PlaybackPart().StreamWatch().sound, 0u);
    // The clock still stands at the edge, so only the cleared note can stop a second restart.
    EXPECT_FALSE(playback::RestartStaleStream(player));
}

TEST_F(SmallOps, TheWatchdogActsOnlyOnTheNotedStream) {
    const struct {
        const char* what;
        bool atOnce;
        bool stream;
        // The sound made current after the note was taken. The note belongs to handle 7, so with 8
        // current even 60000 ms restart nothing.
        uint32_t currentLater;
        uint64_t elapsed;
        bool restarted;
    } cases[] = {
        {"noted at once", true, true, 7, 0, true},
        {"not a stream", false, false, 7, 60000, false},
        {"another sound is current", false, true, 8, 60000, false},
        {"a stream long enough", false, true, 7, 60000, true},
        {"a fresh note", false, true, 7, 1, false},
    };
    for (const auto& c : cases) {
        g_now = 100000;
        // A declined restart can leave its note behind, so each case starts from an empty one.
        player.PlaybackPart().StreamWatch() = {};
        player.PlaybackPart().SetCurrentSound(7);
        player.PlaybackPart().Track().stream = c.stream;
        playback::NoteStreamSound(player, c.atOnce);
        player.PlaybackPart().SetCurrentSound(c.currentLater);
        g_now += c.elapsed;
        EXPECT_EQ(playback::RestartStaleStream(player), c.restarted) << c.what;
    }
    // Nothing noted: nothing to do.
    player.PlaybackPart().StreamWatch() = {};
    player.PlaybackPart().SetCurrentSound(7);
    player.PlaybackPart().Track().stream = true;
    // A current stream is not enough by itself: without a note the watchdog has no time to measure
    // from.
    EXPECT_FALSE(playback::RestartStaleStream(player));
}

TEST_F(SmallOps, TheOutputIsReopenedOnlyWhenTheSoundNeedsAnotherFormat) {
    // Without an engine there is no master mix (so no DSD output) and no
    // DSD-over-PCM sound: the decision rests on the output's answer and the
    // format asked for before.
    const struct {
        const char* what;
        bool outputChanged;  // the device was opened since the last check
        uint32_t wanted;     // the output's answer for the sound
        uint32_t storedBefore;
        bool reopened;
        uint32_t storedAfter;
        bool asked;
    } cases[] = {
        {"nothing changed since the last check", false, 5, 0, false, 0, false},
        {"the sound plays in the output's format", true, 0, 0, false, 0, true},
        {"the sound needs another format", true, 5, 0, true, 5, true},
        {"another format again", true, 9, 5, true, 9, true},
        {"back to the device's own format", true, 0, 5, true, 0, true},
    };
    for (const auto& c : cases) {
        // Marks earlier output changes as seen, so that the check is due only in the cases that
        // count a new one below.
        player.PlaybackPart().OutputCheck().NoteChecked();
        if (c.outputChanged) player.PlaybackPart().OutputCheck().CountOutputChange();
        // The answer is compared with this stored format, not with 0: stored 5 and wanted 9
        // reopens and stores 9, and stored 5 and wanted 0 reopens as well and stores 0.
        player.PlaybackPart().OutputCheck().SetAskedDeviceFormat(c.storedBefore);
        g_wanted = c.wanted;
        g_asked = 0;
        EXPECT_EQ(player.CheckOutputRate(false), c.reopened) << c.what;
        EXPECT_EQ(player.PlaybackPart().OutputCheck().AskedDeviceFormat(), c.storedAfter) << c.what;
        EXPECT_EQ(g_asked != 0, c.asked) << c.what;
        // The check has seen this output: a second one does nothing.
        EXPECT_FALSE(player.PlaybackPart().OutputCheck().Due()) << c.what;
        g_asked = 0;
        EXPECT_FALSE(player.CheckOutputRate(false)) << c.what;
        EXPECT_EQ(g_asked, 0) << c.what;
    }
}

TEST_F(SmallOps, TaskNinetyNineRunsTheOutputCheck) {
    player.PlaybackPart().OutputCheck().CountOutputChange();
    g_wanted = 3;
    player.PostOutputRateCheck();
    // The task is taken off the queue by hand, so the test itself has to run it and then release
    // it.
    oxautil::EventObject* task = posts::TakeFirstQueued(player.GetTaskQueue(), kTaskOutputRate);
    ASSERT_NE(task, nullptr);
    player.RunTask(task);
    ReleaseTask(task);
    EXPECT_EQ(player.PlaybackPart().OutputCheck().AskedDeviceFormat(), 3u);
    EXPECT_FALSE(player.PlaybackPart().OutputCheck().Due());
}

// Re-applying the current entry (a loop change) keeps a cue track's range
// on its sound: rendered by the file driver, the sound still ends where the
// track ends, 600 + 700 ms into the file.
void IgnoreSmallOp(uint32_t, const char*, void*) {}

class RangeOps : public engine_testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_TRUE(out_.ok());
        const std::string wav = out_.File("image.wav");
        flac_ = out_.File("image.flac");
        // Two seconds of tone, well past the cue's end, so a lost range would show as a later
        // stop.
        ASSERT_TRUE(kestrov::testing::Run(
            {"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "2", "sine", "440"}));
        ASSERT_TRUE(kestrov::testing::Run({"flac", "-s", "-f", "-o", flac_, wav}));
        sfx::mini::System& client = sfx::mini::System::Instance();
        ASSERT_EQ(client.InitializeBegin("small-ops", "_64", &IgnoreSmallOp, nullptr, nullptr), 0u);
        client.system->SetBasePath(nullptr);
        sfx::SAudioFormat format = sfx::kUnsetAudioFormat;
        format.sampleKind = sfx::kSampleKindSigned;
        format.channels = 2;
        format.bitsPerSample = 16;
        format.sampleRate = 44100;
        // Bytes per frame: 2 channels of 16 bits make 4.
        format.blockAlign = 4;
        ASSERT_TRUE(
            sfx_mini_testing::OpenWavOutput(client, format, 44100, 21, out_.File("out.wav")));
        player_->SetActiveList(&list_);
        player_->MutableSettings().PbMode = false;
    }
    void TearDown() override {
        if (player_) {
            player_->CloseCurrentSound(true, false, false);
            // The list is a member of this fixture and is destroyed before the base's members, so
            // the player must let go of it first.
            player_->SetActiveList(nullptr);
        }
        // The system is one instance for the process; sounds still in its handle table are cut
        // from their outputs before the base teardown.
        for (auto& entry : sfx::mini::System::Instance().soundHandles)
            if (entry.object != nullptr) entry.object->SetOutputs(nullptr, 0);
        EngineTest::TearDown();
    }
    // Drives the mix by hand until the playing bit drops. A failed step, or 20000 steps without an
    // end, gives false, so a sound that never stops fails the test instead of hanging it.
    bool PlayToEnd(sfx::ISound* sound) {
        sfx::IMasterMix* master = sfx::mini::System::Instance().masters[0];
        for (int i = 0; i < 20000; ++i) {
            if ((sound->GetPlayState() & sfx::kPlayStatePlaying) == 0) return true;
            uint32_t processed = sfx::result::kOk;
            // The thread is joined before its result is read, so the shared variable needs no
            // lock.
            std::thread([&] { processed = master->Process(); }).join();
            if (processed != sfx::result::kOk) return false;
        }
        return false;
    }
    kestrov::testing::TempDir out_{"small-ops"};
    std::string flac_;
    CPlayList list_;
};

TEST_F(RangeOps, ReapplyingTheEntryKeepsTheCueRangeOfItsSound) {
    testing::FillList(list_, std::vector<uint64_t>{0});
    PLEntry* cue = testing::Find(list_, 0);
    ASSERT_NE(cue, nullptr);
    cue->id = 1;
    cue->path = flac_;
    cue->pathStandalone = 1;
    cue->cueId = 9;
    cue->start = 600;
    cue->duration = 700;
    // The entry's id was changed after the list was filled, so the index is rebuilt before the
    // entry is made current.
    list_.RebuildIndex();
    ASSERT_TRUE(list_.SetCurrent(cue));
    ASSERT_TRUE(player_->StartQueueEntry(false, 0));
    ASSERT_EQ(player_->PlaybackPart().Ranges().start, 600);
    // A loop switched on and off again re-applies the entry to the sound.
    player_->MutableSettings().PbMode = true;
    player_->ReapplyCurrentEntry();
    player_->MutableSettings().PbMode = false;
    player_->ReapplyCurrentEntry();
    sfx::ISound* sound = sfx::mini::System::Instance().SoundFromHandle(player_->CurrentSound());
    ASSERT_NE(sound, nullptr);
    // The sound must be playing before the loop starts, since PlayToEnd takes a sound that is not
    // playing as finished.
    ASSERT_EQ(sound->Play(0), sfx::result::kOk);
    ASSERT_TRUE(PlayToEnd(sound));
    sfx::SSoundPlaybackInfo info{};
    ASSERT_EQ(sound->GetPlaybackInfo(&info, sizeof info, false), 0u);
    // The position counts from the start of the file, not of the track: 1300, not 700. Without the
    // range the sound would run on towards 2000.
    EXPECT_EQ(info.positionMs, 1300);
}

}  // namespace
}  // namespace ovix::mp
