// The transport on real engine sounds: a seek lands at the right frame of the
// file driver's WAV, elapsed plus remaining is ffprobe's length, positions are
// relative to a cue track, a stale handle does nothing, a held sound goes
// with its last reference and a stop beside it stops the sound that plays;
// and the sound callbacks fired from another thread reach the player only
// through its pending flags and atomic cells (run under the thread sanitizer
// too).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>

#include "../sfxmini/file_render.h"
#include "engine_test_support.h"
#include "kestrov/testing.h"
#include "player/core/player_posts.h"
#include "player/playback/playback_part_data.h"
#include "player/playback/sound_callbacks.h"
#include "player/playback/transport_steps.h"
#include "player/state/settings_block.h"
#include "player/tasks/player_lock.h"
#include "player/tasks/task_queue.h"
#include "sfx/result.h"
#include "sfx/sound.h"

#if defined(__SANITIZE_THREAD__)
// The engine takes its system's base-path lock and a voice's system lock in
// both orders while a sound opens (CSystem::GetBasePathPrefix inside
// CSoundSW::OpenSource, CSystem::Enter inside CSystem::AddSound): a finding
// of the engine's own, reported apart. Only that pair is left out here, so
// every race and lock order of the player's side is still reported.
extern "C" const char* __tsan_default_suppressions() {
    return "deadlock:ovix::sfx::CSystem::GetBasePathPrefix\n";
}
#endif

namespace ovix::mp {
namespace {

namespace kt = kestrov::testing;
using ovix::sfx::ISound;
using ovix::sfx::SSoundPlaybackInfo;
using ovix::sfx::mini::System;

constexpr uint32_t kNoiseRate = 44100;
constexpr uint32_t kNoiseChannels = 2;

// Noise (every frame tells where it is), 3 s and 2.345 s long, as 16-bit
// files the engine plays and as 32-bit float references made by sox.
std::string TransportFixtures() {
    static const std::string folder = kt::SharedFixtures(
        "transport-noise",
        "sox -R -n -r 44100 -c 2 -b 16 noise.wav synth 3 whitenoise vol 0.5; "
        "sox noise.wav -e floating-point -b 32 noise_f32.wav; "
        "sox -R -n -r 48000 -c 2 -b 16 odd.wav synth 2.345 whitenoise vol 0.5",
        {}, [](const std::string& out) {
            return kt::Run({"sox", "-R", "-n", "-r", "44100", "-c", "2", "-b", "16",
                            out + "/noise.wav", "synth", "3", "whitenoise", "vol", "0.5"}) &&
                   kt::Run({"sox", out + "/noise.wav", "-e", "floating-point", "-b", "32",
                            out + "/noise_f32.wav"}) &&
                   kt::Run({"sox", "-R", "-n", "-r", "48000", "-c", "2", "-b", "16",
                            out + "/odd.wav", "synth", "2.345", "whitenoise", "vol", "0.5"});
        });
    return folder;
}

// ffprobe's length of a file in ms, and in sample frames.
int64_t ProbeLengthMs(const std::string& path) {
    std::string out;
    if (!kt::RunCapture({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                         "default=nw=1:nk=1", path},
                        out))
        return -1;
    return std::llround(std::stod(out) * 1000.0);
}
int64_t ProbeLengthFrames(const std::string& path) {
    std::string out;
    if (!kt::RunCapture({"ffprobe", "-v", "error", "-show_entries", "stream=duration_ts", "-of",
                         "default=nw=1:nk=1", path},
                        out))
        return -1;
    return std::stoll(out);
}

void IgnoreEngineLog(uint32_t, const char*, void*) {}

// A player with the engine started (32-bit buses) and one sound of a file
// made current as the sound start does it: in the handle table, in the
// callbacks' cell, with the player's callback installed.
class TransportTest : public engine_testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        folder_ = TransportFixtures();
        ASSERT_FALSE(folder_.empty());
        System& client = System::Instance();
        ASSERT_EQ(client.InitializeBegin("transport", "_32", &IgnoreEngineLog, nullptr, nullptr),
                  0u);
        client.system->SetBasePath(nullptr);
    }
    void TearDown() override {
        if (player_ != nullptr) player_->CloseCurrentSound(true, false, false);
        EngineTest::TearDown();
    }
    ISound* MakeCurrent(const std::string& file) {
        System& client = System::Instance();
        ISound* sound =
            client.CreateSound2D((folder_ + "/" + file).c_str(),
                                 ovix::sfx::kSoundOpenShared | ovix::sfx::kSoundOpenSyncFill, 0,
                                 "SRC<file>", 0, nullptr);
        if (sound == nullptr) return nullptr;
        player_->PlaybackPart().SetCurrentSound(client.AddSoundHandle(sound));
        sound->Release();  // the table keeps it
        player_->PlaybackPart().EngineCells().callbackSound.store(sound);
        client.SetSoundEvents(sound, PlayerSoundCallback());
        return sound;
    }
    // Plays the current sound through the player to its end into a 32-bit
    // float WAV at the file's rate.
    std::vector<float> RenderToEnd(ISound* sound) {
        System& client = System::Instance();
        ovix::sfx::SAudioFormat format{};
        sound->GetFormat(&format);
        const std::string target = dir_ + "/out.wav";
        if (!sfx_mini_testing::OpenWavOutput(client, format, format.sampleRate, 19, target))
            return {};
        ovix::sfx::mini::Sound(sound).SetOutput(client.subMixes[0]);
        EXPECT_TRUE(player_->Play(0));
        for (int blocks = 0;
             (sound->GetPlayState() & ovix::sfx::kPlayStatePlaying) != 0 && blocks < 100000;
             ++blocks)
            if (client.masters[0]->Process() != ovix::sfx::result::kOk) break;
        ovix::sfx::mini::Sound(sound).SetOutput(nullptr);
        client.CloseBackend(0);
        return sfx_mini_testing::FloatWaveSamples<float>(target);
    }
    // The rendered samples start with the reference's from `frame` on.
    void ExpectStartsAt(const std::vector<float>& got, int64_t frame) {
        const std::vector<float> ref =
            sfx_mini_testing::FloatWaveSamples<float>(folder_ + "/noise_f32.wav");
        ASSERT_FALSE(ref.empty());
        const size_t want = ref.size() - static_cast<size_t>(frame) * kNoiseChannels;
        ASSERT_GE(got.size(), want);
        size_t bad = 0;
        for (size_t i = 0; i < want; ++i)
            if (std::fabs(got[i] - ref[frame * kNoiseChannels + i]) > 1e-6f) ++bad;
        EXPECT_EQ(bad, 0u) << "of " << want;
        // Nothing of the sound follows its end.
        for (size_t i = want; i < got.size(); ++i) ASSERT_EQ(got[i], 0.0f) << i;
    }
    std::string folder_;
};

TEST_F(TransportTest, SeekCommandLandsAtTheRoundedFrameInTheRenderedFile) {
    ISound* sound = MakeCurrent("noise.wav");
    ASSERT_NE(sound, nullptr);
    const int64_t length = ProbeLengthFrames(folder_ + "/noise.wav");
    ASSERT_EQ(length, 3 * kNoiseRate);
    // p x 0.0001 x length, rounded: 3333 gives 44095.59 -> 44096.
    const int32_t p = 3333;
    const int64_t frame = std::llround(p * 0.0001 * static_cast<double>(length));
    player_->SeekToFraction(p, false, false);
    EXPECT_TRUE(player_->PlaybackPart().Seek().held);
    ExpectStartsAt(RenderToEnd(sound), frame);
    // The end of the track with nothing to follow rewound the sound.
    EXPECT_FALSE(player_->IsPlaying());
    SSoundPlaybackInfo info{};
    ASSERT_TRUE(player_->GetPlaybackInfo(sound, info, false));
    EXPECT_EQ(info.positionMs, 0);
}

TEST_F(TransportTest, SeekInACueTrackIsOfTheTrackRange) {
    ISound* sound = MakeCurrent("noise.wav");
    ASSERT_NE(sound, nullptr);
    // A cue track of 2400 ms starting at 600 ms: its middle is 1800 ms.
    player_->PlaybackPart().Ranges().start = 600;
    player_->PlaybackPart().Ranges().length = 2400;
    player_->SeekToFraction(5000, false, false);
    ISound* same = player_->GetCurrentSoundSlot();
    ASSERT_EQ(same, sound);
    SSoundPlaybackInfo raw{};
    ASSERT_EQ(sound->GetPlaybackInfo(&raw, sizeof raw, false), 0u);
    EXPECT_EQ(raw.positionFrames, 1800 * kNoiseRate / 1000);
    EXPECT_EQ(raw.positionMs, 1800);
    // Positions are the track's: 1200 ms in, 1200 ms left.
    SSoundPlaybackInfo info{};
    ASSERT_TRUE(player_->GetPlaybackInfo(sound, info, false));
    EXPECT_EQ(info.positionMs, 1200);
    EXPECT_EQ(info.remainingMs, 1200);
    EXPECT_EQ(player_->GetPositionFraction(), 5000);
    player_->PlaybackPart().Ranges().start = -1;
    player_->PlaybackPart().Ranges().length = 0;
    ExpectStartsAt(RenderToEnd(sound), 1800 * kNoiseRate / 1000);
}

TEST_F(TransportTest, ElapsedPlusRemainingIsTheProbedLengthWherEverTheSoundStands) {
    ISound* sound = MakeCurrent("odd.wav");
    ASSERT_NE(sound, nullptr);
    const int64_t probed = ProbeLengthMs(folder_ + "/odd.wav");
    ASSERT_EQ(probed, 2345);
    for (int32_t p : {0, 1, 2500, 5000, 9999}) {
        SCOPED_TRACE(p);
        if (p != 0) player_->SeekToFraction(p, false, false);
        SSoundPlaybackInfo info{};
        ASSERT_TRUE(player_->GetPlaybackInfo(sound, info, false));
        EXPECT_EQ(info.positionMs + info.remainingMs, probed);
    }
    // Short format below an hour; the total text is elapsed plus remaining.
    player_->PlaybackPart().SetTimeLabelMode(2);
    player_->PlaybackPart().Seek().held = false;
    player_->UpdateTimeTexts();
    EXPECT_STREQ(player_->PlaybackPart().TimeTexts().total, "00:02");
    player_->RefreshPlaybackInfo();
    EXPECT_FALSE(player_->PlaybackPart().TimeTexts().longFormat);
}

TEST_F(TransportTest, TimeTextsFollowTheTempo) {
    ISound* sound = MakeCurrent("noise.wav");
    ASSERT_NE(sound, nullptr);
    player_->SeekToFraction(5000, false, false);  // 1500 ms in, 1500 ms left
    player_->PlaybackPart().Seek().held = false;
    player_->UpdateTimeTexts();
    EXPECT_STREQ(player_->PlaybackPart().TimeTexts().elapsed, "00:01");
    EXPECT_STREQ(player_->PlaybackPart().TimeTexts().remaining, "00:01");
    // Half speed through the DSP setters: twice the time.
    player_->SetTempoValue(0.5f);
    player_->SetTempoEnabled(true);
    player_->UpdateTimeTexts();
    EXPECT_STREQ(player_->PlaybackPart().TimeTexts().elapsed, "00:03");
    EXPECT_STREQ(player_->PlaybackPart().TimeTexts().remaining, "00:03");
    // The long form tells the same times.
    player_->UpdateTimeTexts(true);
    EXPECT_STREQ(player_->PlaybackPart().TimeTexts().elapsed, "00:00:03");
    EXPECT_STREQ(player_->PlaybackPart().TimeTexts().remaining, "00:00:03");
}

TEST(TimeFormat, AnHourOrMoreUsesTheLongFormat) {
    CPlayer player;
    struct Case {
        int64_t position;
        int64_t remaining;
        bool unknownLength;
        bool longFormat;
    };
    const Case cases[] = {{0, 3600000, false, true},
                          {1800000, 1800000, false, true},
                          {0, 3599000, false, false},
                          {1000, 0, false, false},
                          {1000, 0, true, true}};
    for (const Case& c : cases) {
        player.PlaybackPart().TimeTexts().unknownLength = c.unknownLength;
        player.ChooseTimeFormat({-1, -1, c.position, c.remaining});
        EXPECT_EQ(player.PlaybackPart().TimeTexts().longFormat, c.longFormat)
            << c.position << " + " << c.remaining;
    }
    // Without a sound the fraction is 0 and the texts are dashes.
    EXPECT_EQ(player.GetPositionFraction(), 0);
    player.UpdateTimeTexts();
    EXPECT_STREQ(player.PlaybackPart().TimeTexts().elapsed, "--:--");
    EXPECT_STREQ(player.PlaybackPart().TimeTexts().remaining, "--:--");
    player.UpdateTimeTexts(true);
    EXPECT_STREQ(player.PlaybackPart().TimeTexts().elapsed, "--:--:--");
    EXPECT_STREQ(player.PlaybackPart().TimeTexts().remaining, "--:--:--");
    player.Shutdown();
}

TEST_F(TransportTest, AStaleHandleMakesTheTransportDoNothing) {
    ISound* sound = MakeCurrent("noise.wav");
    ASSERT_NE(sound, nullptr);
    const uint32_t handle = player_->CurrentSound();
    sound->AddRef();
    System::Instance().TakeSoundHandle(handle)->Release();
    EXPECT_EQ(player_->GetCurrentSoundSlot(), nullptr);
    EXPECT_FALSE(player_->Play(0));
    player_->SeekToFraction(5000, false, false);
    player_->RewindCurrentSound();
    EXPECT_EQ(sound->GetPlayState() & ovix::sfx::kPlayStatePlaying, 0u);
    SSoundPlaybackInfo raw{};
    ASSERT_EQ(sound->GetPlaybackInfo(&raw, sizeof raw, false), 0u);
    EXPECT_EQ(raw.positionFrames, 0);
    // A handle past the table names nothing either.
    player_->PlaybackPart().SetCurrentSound(0x200000);
    EXPECT_EQ(player_->GetCurrentSoundSlot(), nullptr);
    player_->PlaybackPart().SetCurrentSound(0);
    player_->PlaybackPart().EngineCells().callbackSound.store(nullptr);
    sound->Release();
}

TEST_F(TransportTest, PlayWhileAnOpenIsPendingWaitsForIt) {
    player_->PlaybackPart().PendingLoad().Begin(42, false);
    EXPECT_TRUE(player_->Play(0));
    EXPECT_TRUE(player_->PlayWhenLoaded());
    player_->PlaybackPart().PendingLoad().End();
    // Without a sound there is nothing to play.
    EXPECT_FALSE(player_->Play(0));
    EXPECT_FALSE(player_->PlayWhenLoaded());
}

// A seek asked waits for the frame; what happened between the two decides
// which sound it moves: the track it was asked for, never the one after it
// (an end or a skip came first, or the next track of a cue sheet went on in
// the same sound), and while nothing was open (an open on its way, as a
// reopen asks it) the sound that opens.
TEST_F(TransportTest, APendingSeekMovesOnlyTheTrackItWasAskedFor) {
    struct SCase {
        const char* what;
        bool askedWhileOpening;   // no sound open when asked
        bool trackChanged;        // the sound closed and another opened before the frame
        bool openPendingAtFrame;  // the next open still on its way at the first frame
        bool nextCueTrack;        // another entry went on in the same sound
        int64_t wantMs;
    };
    const SCase cases[] = {
        {"the same track", false, false, false, false, 1500},
        {"the next track at once", false, true, false, false, 0},
        {"the next track after its open", false, true, true, false, 0},
        {"asked while the sound opened", true, true, true, false, 1500},
        {"the next cue track in the same sound", false, false, false, true, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        ISound* sound = nullptr;
        if (c.askedWhileOpening) {
            player_->PlaybackPart().PendingLoad().Begin(42, false);
        } else {
            sound = MakeCurrent("noise.wav");
            ASSERT_NE(sound, nullptr);
        }
        player_->RequestSeek(5000, false);
        if (c.nextCueTrack) {
            auto* entry = new PLEntry;
            player_->SetupCurrentSound(entry, player_->CurrentSound(), false, false, false, false);
            entry->release();  // the player holds it
            ASSERT_EQ(player_->GetCurrentSoundSlot(), sound);
        }
        if (c.trackChanged) {
            if (sound != nullptr) player_->CloseCurrentSound(true, false, false);
            if (c.openPendingAtFrame) {
                if (!c.askedWhileOpening) player_->PlaybackPart().PendingLoad().Begin(42, false);
                playback::ApplyPendingSeek(*player_);
                EXPECT_TRUE(player_->PlaybackPart().Seek().pending) << "waits for the open";
                player_->PlaybackPart().PendingLoad().End();
            }
            sound = MakeCurrent("noise.wav");
            ASSERT_NE(sound, nullptr);
        }
        playback::ApplyPendingSeek(*player_);
        EXPECT_FALSE(player_->PlaybackPart().Seek().pending);
        SSoundPlaybackInfo raw{};
        ASSERT_EQ(sound->GetPlaybackInfo(&raw, sizeof raw, false), 0u);
        EXPECT_EQ(raw.positionMs, c.wantMs);
        player_->CloseCurrentSound(true, false, false);
        player_->PlaybackPart().Seek().held = false;
    }
}

// The engine's events fired on another thread while the main thread runs its
// frames: each report arrives through a pending flag, none is lost, and the
// last one (a start) leaves the player playing.
TEST_F(TransportTest, CallbacksOffTheMainThreadOnlySetPendingFlags) {
    ISound* current = MakeCurrent("noise.wav");
    ASSERT_NE(current, nullptr);
    ISound* next = System::Instance().CreateSound2D(
        (folder_ + "/odd.wav").c_str(), ovix::sfx::kSoundOpenShared, 0, "SRC<file>", 0, nullptr);
    ASSERT_NE(next, nullptr);
    player_->PlaybackPart().EngineCells().callbackPreloaded.store(next);
    CSoundCallback* callback = PlayerSoundCallback();

    // On the main thread a preloaded sound's start does nothing.
    callback->OnStarted(next);
    EXPECT_FALSE(playback::IsPendingFlagSet(*player_, playback::kPendingNextStarted));
    EXPECT_FALSE(player_->IsPlaying());
    // Neither callback reacts to a sound that is neither current nor retired.
    callback->OnStopped(next);
    PlayerSoundStopCallback()->OnStopped(next);
    EXPECT_FALSE(playback::IsPendingFlagSet(*player_, playback::kPendingStopped));

    std::atomic<bool> done{false};
    std::thread engine([&] {
        EXPECT_FALSE(IsMainThread());
        // The same event from an engine thread is reported.
        callback->OnStarted(next);
        for (int i = 0; i < 2000; ++i) {
            callback->OnStopped(current);
            callback->OnRewound(current);
            callback->OnStarted(current);
            callback->OnStarted(next);
        }
        done.store(true);
    });
    while (!done.load()) player_->UpdatePlayback();
    engine.join();
    player_->UpdatePlayback();
    EXPECT_EQ(player_->PlaybackPart().EngineCells().pendingFlags.load(), 0u);
    EXPECT_TRUE(player_->IsPlaying());
    EXPECT_EQ(player_->Timer(0).period, 50);
    player_->PlaybackPart().EngineCells().callbackPreloaded.store(nullptr);
    next->Release();
}

// Gapless switches on the render thread hand the retired sound over while the
// main thread stops and drops it: every reference taken is released exactly
// once (the queued releases included).
TEST_F(TransportTest, RetiredSoundChangesHandsWithoutLossOrDoubleRelease) {
    ISound* current = MakeCurrent("noise.wav");
    ASSERT_NE(current, nullptr);
    ISound* old = System::Instance().CreateSound2D(
        (folder_ + "/odd.wav").c_str(), ovix::sfx::kSoundOpenShared, 0, "SRC<file>", 0, nullptr);
    ASSERT_NE(old, nullptr);
    const uint32_t before = old->AddRef() - 1;
    old->Release();

    std::atomic<bool> done{false};
    std::thread render([&] {
        for (int i = 0; i < 500; ++i) {
            PlayerSoundCallback()->OnSuccessorStarting(old, current);
            if (i % 3 == 0) PlayerSoundStopCallback()->OnStopped(old);
        }
        done.store(true);
    });
    while (!done.load()) player_->StopSoundState(true);
    render.join();
    player_->StopSoundState(true);
    EXPECT_EQ(player_->PlaybackPart().EngineCells().retiredSound.load(), nullptr);
    // The queued releases drop their references when they are discarded.
    player_->DiscardAllTasks();
    const uint32_t after = old->AddRef() - 1;
    old->Release();
    EXPECT_EQ(after, before);
    old->Release();
}

// A sound held for the next track change goes with its last reference when
// the player forgets it (its track of a search result moved on to the
// all-songs list) and when the player ends still holding it.
TEST_F(TransportTest, AHeldSoundGoesWhenForgottenOrWithThePlayer) {
    for (const bool forget : {true, false}) {
        SCOPED_TRACE(forget ? "forgotten" : "with the player");
        if (player_ == nullptr) player_ = std::make_unique<CPlayer>();
        ISound* sound = System::Instance().CreateSound2D((folder_ + "/odd.wav").c_str(),
                                                         ovix::sfx::kSoundOpenShared, 0,
                                                         "SRC<file>", 0, nullptr);
        ASSERT_NE(sound, nullptr);
        sound->AddRef();  // the test's own, besides the one the player takes over
        player_->PlaybackPart().SetHeldSound(sound);
        if (forget) {
            playback::ForgetHeldSound(*player_);
            EXPECT_EQ(player_->PlaybackPart().HeldSound(), nullptr);
        } else {
            player_.reset();
        }
        EXPECT_EQ(sound->Release(), 0u) << "the test's reference is the last";
    }
}

// A user's stop while a sound is held for the next track change: the held
// sound was never started, so the stop stops the sound that plays, and the
// player says stopped with nothing playing. Without a current sound the stop
// still brings the player's state to stopped.
TEST_F(TransportTest, AStopWithAHeldSoundStopsWhatPlays) {
    for (const bool current : {true, false}) {
        SCOPED_TRACE(current ? "a current sound plays" : "no current sound");
        if (player_ == nullptr) player_ = std::make_unique<CPlayer>();
        player_->MutableSettings().StopFadeOut = 0;
        System& client = System::Instance();
        ISound* sound = nullptr;
        if (current) {
            sound = MakeCurrent("noise.wav");
            ASSERT_NE(sound, nullptr);
            ovix::sfx::SAudioFormat format{};
            sound->GetFormat(&format);
            ASSERT_TRUE(sfx_mini_testing::OpenWavOutput(client, format, format.sampleRate, 19,
                                                        dir_ + "/out.wav"));
            ovix::sfx::mini::Sound(sound).SetOutput(client.subMixes[0]);
            ASSERT_TRUE(player_->Play(0));
            for (int blocks = 0; blocks < 1000 && !player_->IsPlaying(); ++blocks)
                ASSERT_EQ(client.masters[0]->Process(), ovix::sfx::result::kOk);
        } else {
            player_->PlaybackPart().SetPlaying(true);
        }
        ASSERT_TRUE(player_->IsPlaying());
        ISound* held =
            client.CreateSound2D((folder_ + "/odd.wav").c_str(), ovix::sfx::kSoundOpenShared, 0,
                                 "SRC<file>", 0, nullptr);
        ASSERT_NE(held, nullptr);
        player_->PlaybackPart().SetHeldSound(held);

        EXPECT_TRUE(player_->StopPlayback(1, 0));
        if (current) {
            // The engine's stop report of the sound reaches the player.
            for (int blocks = 0; blocks < 1000 && player_->IsPlaying(); ++blocks) {
                ASSERT_EQ(client.masters[0]->Process(), ovix::sfx::result::kOk);
                player_->UpdatePlayback();
            }
            EXPECT_EQ(sound->GetPlayState() & ovix::sfx::kPlayStatePlaying, 0u)
                << "the sound plays on after the stop";
            ovix::sfx::mini::Sound(sound).SetOutput(nullptr);
            client.CloseBackend(0);
        }
        EXPECT_FALSE(player_->IsPlaying());
        EXPECT_EQ(held->GetPlayState() & ovix::sfx::kPlayStatePlaying, 0u);
        player_->CloseCurrentSound(true, false, false);
        player_.reset();
    }
}

// A stop and a start reported between two frames run in that order, whatever
// order the bits were set in.
TEST(PendingFlags, OneSnapshotRunsTheStopBeforeTheStart) {
    CPlayer player;
    player.MutableSettings().PbMode = false;
    playback::SetPendingFlag(player, playback::kPendingNextStarted, true);
    playback::SetPendingFlag(player, playback::kPendingStopped, true);
    player.UpdatePlayback();
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_EQ(player.Timer(0).period, 50);
    EXPECT_EQ(player.PlaybackPart().EngineCells().pendingFlags.load(), 0u);
    // A flag cleared before the frame is not reacted to.
    playback::SetPendingFlag(player, playback::kPendingStopped, true);
    playback::SetPendingFlag(player, playback::kPendingStopped, false);
    player.UpdatePlayback();
    EXPECT_TRUE(player.IsPlaying());
    player.Shutdown();
}

// A live stream (no length) that stops by itself is played again by a play
// command 3000 ms later.
TEST(PendingFlags, AStreamThatEndsByItselfIsPlayedAgainLater) {
    CPlayer player;
    player.PlaybackPart().TimeTexts().unknownLength = true;
    player.PlaybackPart().SetPlaying(true);
    player.OnPlaybackStopped();
    EXPECT_TRUE(player.PlaybackPart().Reconnect().Armed());
    oxautil::EventQueue& queue = player.GetTaskQueue();
    oxautil::EventQueue::event_list queued;
    {
        oxa::threads::unique_lock<oxa::threads::mutex> lock(queue.mutex());
        queue.collect(kTaskExecuteCommand, queued);
    }
    ASSERT_EQ(queued.size(), 1u);
    SCommandRecord record;
    ASSERT_TRUE(GetTaskArgs<kTaskExecuteCommand>(queued.front(), record));
    EXPECT_EQ(record.command, 1);
    EXPECT_EQ(queued.front()->delay, 3000u);
    player.Shutdown();
}

// Closed with release later, the sound outlives its handle until the release
// task (5000 ms) lets go of it; its callback is the stop callback by then.
TEST_F(TransportTest, CloseWithReleaseLaterKeepsTheSoundForTheReleaseTask) {
    ISound* sound = MakeCurrent("noise.wav");
    ASSERT_NE(sound, nullptr);
    sound->AddRef();
    const uint32_t held = sound->AddRef() - 1;
    sound->Release();
    player_->CloseCurrentSound(false, false, true);
    EXPECT_EQ(player_->CurrentSound(), 0u);
    EXPECT_EQ(player_->GetCurrentSoundSlot(), nullptr);
    EXPECT_EQ(player_->PlaybackPart().EngineCells().callbackSound.load(), nullptr);
    // The table's reference went, the release task's came.
    EXPECT_EQ(sound->AddRef() - 1, held);
    sound->Release();
    oxautil::EventQueue& queue = player_->GetTaskQueue();
    oxautil::EventQueue::event_list queued;
    {
        oxa::threads::unique_lock<oxa::threads::mutex> lock(queue.mutex());
        queue.collect(kTaskSoundRelease, queued);
    }
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued.front()->delay, 5000u);
    player_->DiscardAllTasks();
    EXPECT_EQ(sound->AddRef() - 1, held - 1);
    sound->Release();
    sound->Release();
}

// The icon answers only the request the player waits for: a late answer to
// an older request is ignored and the pending one stays; without a player
// every callback does nothing.
TEST(AlbumArtCallbacks, LateIconAnswersAreIgnored) {
    alignas(std::max_align_t) static unsigned char bytes[2][64] = {};
    auto* older = reinterpret_cast<ovix::gfx::ITexture*>(bytes[0]);
    auto* newer = reinterpret_cast<ovix::gfx::ITexture*>(bytes[1]);
    PlayerAlbumArtIconCallback()->OnTextureLoaded(older);  // no player
    CPlayer player;
    player.PlaybackPart().IconRequest().Await(newer);
    PlayerAlbumArtIconCallback()->OnTextureLoaded(older);
    PlayerAlbumArtIconCallback()->OnTextureFailed(older);
    PlayerAlbumArtIconCallback()->OnTextureFailed(nullptr);
    EXPECT_TRUE(player.PlaybackPart().IconRequest().Awaits(newer));
    player.PlaybackPart().IconRequest().Forget();
    player.Shutdown();
}

}  // namespace
}  // namespace ovix::mp
