// Entries of a play list started through the player against the real engine,
// rendered by the file driver into a 64-bit float WAV whose samples are
// compared with what flac -d and sox make of the same files:
//
// - a gapless switch into a sound made in advance gives exactly the
//   concatenation of the two decoded files (one signal cut in two by sox);
// - a crossfade keeps both sounds playing over the crossfade-out time;
// - consecutive cue tracks of one file play on in the same sound, only its
//   play range moves;
// - after the sleep timer's fade the next track sounds at full level;
// and what a created sound reports (its source, DSD over PCM, the MQA
// original rate), the play range of cue entries and the output-rate choice.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../playlists/play_list_builder.h"
#include "../sfxmini/file_render.h"
#include "engine_test_support.h"
#include "kestrov/testing.h"
#include "logged_lines.h"
#include "player/core/core_part_data.h"
#include "player/core/player_posts.h"
#include "player/dsp/dsp_part_data.h"
#include "player/playback/engine_option_writes.h"
#include "player/playback/level_ramps.h"
#include "player/playback/playback_part_data.h"
#include "player/playback/sound_open.h"
#include "player/playback/track_end.h"
#include "player/player.h"
#include "player/ports/app_entry.h"
#include "player/state/frame_timers.h"
#include "player/state/settings_block.h"
#include "player/tasks/task_release.h"
#include "player/tasks/task_types.h"
#include "playlists/play_list.h"
#include "sfx/effect.h"
#include "sfx/effect_types.h"
#include "sfx/mix.h"
#include "sfx/result.h"
#include "sfx/sound.h"
#include "sfxmini/sfx_mini.h"
#include "ui/dialogs/song_rows.h"

namespace ovix::mp {
namespace {

using engine_testing::EngineTest;
using sfx::mini::System;

constexpr uint32_t kRate = 44100;
constexpr uint32_t kChannels = 2;

// The sox signal (two seconds, a different sweep per channel), its halves,
// their FLAC files, the references decoded by flac -d and widened by sox to
// 64-bit floats, and a FLAC file with MQA encoder tags.
const std::string& Fixtures() {
    static const std::string folder = kestrov::testing::SharedFixtures(
        "player-sound-playback",
        "sox synth 2 sine 300-3000 sine 500-700 vol 0.5; trim 44100s; flac; flac -d; sox f64; "
        "mqa tags; mono synth 0.5 sine 440",
        {}, [](const std::string& out) {
            using kestrov::testing::Run;
            auto f = [&out](const std::string& name) { return out + "/" + name; };
            bool ok = Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", f("whole.wav"),
                           "synth", "2", "sine", "300-3000", "sine", "500-700", "vol", "0.5"}) &&
                      Run({"sox", f("whole.wav"), f("a.wav"), "trim", "0", "44100s"}) &&
                      Run({"sox", f("whole.wav"), f("b.wav"), "trim", "44100s"});
            for (const char* n : {"whole", "a", "b"}) {
                const std::string name = n;
                ok = ok && Run({"flac", "-s", "-o", f(name + ".flac"), f(name + ".wav")}) &&
                     Run({"flac", "-s", "-d", "-o", f(name + ".dec.wav"), f(name + ".flac")}) &&
                     Run({"sox", f(name + ".dec.wav"), "-e", "floating-point", "-b", "64",
                          f(name + ".ref.wav")});
            }
            ok = ok && Run({"sox", "-n", "-r", "44100", "-c", "1", "-b", "16", f("mono.wav"),
                            "synth", "0.5", "sine", "440"});
            return ok && Run({"flac", "-s", "--tag=ENCODER=MQAEncode v1.1, 2.3.3+800",
                              "--tag=ORIGINALSAMPLERATE=352800", "-o", f("mqa.flac"), f("a.wav")});
        });
    return folder;
}

std::string Fixture(const std::string& name) { return Fixtures() + "/" + name; }

std::vector<double> Reference(const std::string& name) {
    return sfx_mini_testing::FloatWaveSamples<double>(Fixture(name + ".ref.wav"));
}

void Ignore(uint32_t, const char*, void*) {}

class PlayerSoundPlayback : public EngineTest {
protected:
    void SetUp() override {
        ASSERT_FALSE(Fixtures().empty()) << "the fixtures could not be made";
        EngineTest::SetUp();
        System& client = System::Instance();
        ASSERT_EQ(client.InitializeBegin("player-sound", "_64", &Ignore, nullptr, nullptr), 0u);
        client.system->SetBasePath(nullptr);
        sfx::SAudioFormat format = sfx::kUnsetAudioFormat;
        format.sampleKind = sfx::kSampleKindSigned;
        format.channels = kChannels;
        format.bitsPerSample = 16;
        format.sampleRate = kRate;
        format.blockAlign = 4;
        output_ = out_.File("out.wav");
        ASSERT_TRUE(sfx_mini_testing::OpenWavOutput(client, format, kRate, 21, output_));
        player_->SetActiveList(&list_);
        player_->MutableSettings().PbMode = false;
    }
    void TearDown() override {
        player_->SetActiveList(nullptr);
        LeaveBuses();
        EngineTest::TearDown();
    }
    // The output's buses are not counted: every sound leaves them before
    // they go, as the player's own close does.
    static void LeaveBuses() {
        for (auto& entry : System::Instance().soundHandles)
            if (entry.object != nullptr) entry.object->SetOutputs(nullptr, 0);
    }

    // A list of whole files, positioned on the first.
    void UseFiles(const std::vector<std::string>& names) {
        testing::FillList(list_, std::vector<uint64_t>(names.size(), 0));
        uint64_t id = 1;
        for (PLEntry* e : testing::AllEntries(list_)) {
            e->id = id;
            e->path = Fixture(names[id - 1]);
            e->pathStandalone = 1;
            ++id;
        }
        list_.RebuildIndex();
        ASSERT_TRUE(list_.SetCurrent(testing::Find(list_, 1)));
    }
    // A list of `count` cue tracks of "whole.flac", each `lengthMs` long and
    // following the one before, positioned on the first.
    void UseCueTracksOfWhole(uint64_t count, int64_t lengthMs) {
        std::vector<uint64_t> ids;
        for (uint64_t id = 1; id <= count; ++id) ids.push_back(id);
        testing::FillList(list_, ids);
        for (PLEntry* e : testing::AllEntries(list_)) {
            e->path = Fixture("whole.flac");
            e->pathStandalone = 1;
            e->cueId = 42;
            e->cueTrack = static_cast<uint16_t>(e->id);
            e->start = static_cast<int64_t>(e->id - 1) * lengthMs;
            e->duration = lengthMs;
        }
        list_.RebuildIndex();
        ASSERT_TRUE(list_.SetCurrent(testing::Find(list_, 1)));
    }
    // A counted reference on a sound: it outlives the player's handle, and it
    // leaves the output's buses when it goes.
    struct Held {
        explicit Held(sfx::ISound* s) : sound(s) {
            if (sound != nullptr) sound->AddRef();
        }
        ~Held() { Drop(); }
        void Drop() {
            if (sound == nullptr) return;
            sound->SetOutputs(nullptr, 0);
            sound->Release();
            sound = nullptr;
        }
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
        sfx::ISound* sound;
    };
    uint64_t IdOfCurrent() const { return testing::IdOf(player_->CurrentEntry()); }
    sfx::ISound* Sound(uint32_t handle) { return System::Instance().SoundFromHandle(handle); }
    static bool Plays(sfx::ISound* s) {
        return s != nullptr && (s->GetPlayState() & sfx::kPlayStatePlaying) != 0;
    }
    // Pumps the output until `done` holds (at most `limit` blocks). Each
    // block is rendered off the main thread, as the output's own thread
    // does, so the sound callbacks only leave their reports; the main thread
    // then runs the frame's playback update, which reacts to them as it does
    // in the running player.
    template <class Done>
    bool PumpUntil(Done&& done, int limit = 20000) {
        sfx::IMasterMix* master = System::Instance().masters[0];
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            // An engine without threads of its own fills its sounds here,
            // before each block.
            if (pumpTasks_) System::Instance().system->Update();
            uint32_t processed = sfx::result::kOk;
            std::thread([&] { processed = master->Process(); }).join();
            if (processed != sfx::result::kOk) return false;
            player_->UpdatePlayback();
        }
        return done();
    }
    // What the file driver wrote, after the output is closed.
    std::vector<double> Rendered() {
        LeaveBuses();
        // The sounds the transport's callbacks retired and the releases
        // queued for later hold sounds on the buses too: they go first.
        if (sfx::ISound* retired =
                player_->PlaybackPart().EngineCells().retiredSound.exchange(nullptr)) {
            retired->Stop(0);
            retired->Release();
        }
        player_->FlushSoundReleases();
        System::Instance().CloseBackend(0);
        return sfx_mini_testing::FloatWaveSamples<double>(output_);
    }
    // The rendering starts with `want`, sample for sample, and holds
    // nothing but silence after it.
    static void ExpectExactly(const std::vector<double>& got, const std::vector<double>& want) {
        ASSERT_FALSE(want.empty());
        ASSERT_GE(got.size(), want.size());
        size_t differing = 0, first = want.size();
        for (size_t i = 0; i < want.size(); ++i)
            if (got[i] != want[i] && differing++ == 0) first = i;
        EXPECT_EQ(differing, 0u) << "first at frame " << first / kChannels;
        for (size_t i = want.size(); i < got.size(); ++i)
            ASSERT_EQ(got[i], 0.0) << "sound after the end at frame " << i / kChannels;
    }

    kestrov::testing::TempDir out_{"sound-playback"};
    std::string output_;
    CPlayList list_;
    bool pumpTasks_ = false;
};

// The engine runs without threads: its task thread's fills happen only when
// the test pumps them, so a test decides how late that thread comes.
class PlayerSoundPlaybackLateFill : public PlayerSoundPlayback {
protected:
    void SetUp() override {
        System::Instance().systemArgs.flags |= sfx::kSystemNoThreads;
        pumpTasks_ = true;
        PlayerSoundPlayback::SetUp();
    }
    void TearDown() override {
        PlayerSoundPlayback::TearDown();
        System::Instance().systemArgs.flags &= ~sfx::kSystemNoThreads;
    }
};

TEST_F(PlayerSoundPlayback, GaplessSwitchIntoThePreloadedSoundLosesAndAddsNoSample) {
    UseFiles({"a.flac", "b.flac"});
    ASSERT_TRUE(player_->StartQueueEntry(false, 0));
    const uint32_t first = player_->CurrentSound();
    ASSERT_NE(Sound(first), nullptr);
    EXPECT_EQ(IdOfCurrent(), 1u);

    // What the next-track preload leaves: the next entry's sound, linked.
    PLEntry* next = testing::Find(list_, 2);
    const uint32_t second = player_->CreateSoundObject(next->path.c_str(), nullptr, "SRC<file>",
                                                       true, nullptr, nullptr, 0);
    ASSERT_NE(Sound(second), nullptr);
    next->add_ref();
    player_->PlaybackPart().SetPreloadedEntry(next);
    player_->PlaybackPart().SetPreloadedSound(second);
    ASSERT_EQ(Sound(first)->SetNextSound(Sound(second)), sfx::result::kOk);

    ASSERT_EQ(Sound(first)->Play(0), sfx::result::kOk);
    ASSERT_TRUE(PumpUntil([&] { return !Plays(Sound(first)) && Plays(Sound(second)); }));
    // The engine switched and the sound callbacks reported it; the frame
    // after, the track change adopts the sound instead of opening the file
    // again.
    EXPECT_EQ(player_->CurrentSound(), second);
    EXPECT_EQ(player_->PreloadedSound(), 0u);
    EXPECT_EQ(player_->PreloadedEntry(), nullptr);
    EXPECT_EQ(IdOfCurrent(), 2u);
    ASSERT_TRUE(PumpUntil([&] { return !Plays(Sound(second)); }));

    std::vector<double> want = Reference("a");
    const std::vector<double> tail = Reference("b");
    want.insert(want.end(), tail.begin(), tail.end());
    ASSERT_EQ(want.size(), Reference("whole").size());
    ExpectExactly(Rendered(), want);
}

// Where `want` stands in `got` sample for sample, at a frame boundary; -1
// when nowhere.
long FindExactly(const std::vector<double>& got, const std::vector<double>& want) {
    if (want.empty() || got.size() < want.size()) return -1;
    for (size_t at = 0; at + want.size() <= got.size(); at += kChannels)
        if (std::equal(want.begin(), want.end(), got.begin() + static_cast<std::ptrdiff_t>(at)))
            return static_cast<long>(at / kChannels);
    return -1;
}

// The two halves of the sox signal, each flac -d's decode, joined.
std::vector<double> BothHalves() {
    std::vector<double> want = Reference("a");
    const std::vector<double> tail = Reference("b");
    want.insert(want.end(), tail.begin(), tail.end());
    return want;
}

// A track shorter than the preload's lead gets its next sound linked as it
// starts: the once-a-second check may come only after its end (none runs
// here), and the two still play joined sample for sample.
TEST_F(PlayerSoundPlayback, ATrackShorterThanThePreloadLeadIsLinkedAsItStarts) {
    UseFiles({"a.flac", "b.flac"});
    ASSERT_TRUE(player_->StartQueueEntry(false, 0));
    const uint32_t first = player_->CurrentSound();
    ASSERT_NE(Sound(first), nullptr);
    EXPECT_NE(player_->PreloadedSound(), 0u);
    ASSERT_EQ(Sound(first)->Play(0), sfx::result::kOk);
    ASSERT_TRUE(PumpUntil([&] {
        return IdOfCurrent() == 2u && !Plays(Sound(first)) &&
               !Plays(Sound(player_->CurrentSound()));
    }));
    ExpectExactly(Rendered(), BothHalves());
}

// A stop with its fade-out and the rewind, 0.8 s into a 1 s track: the track
// ends while the fade runs. The play ends there: the list stays on the
// stopped track (the linked next one never starts), which the fade's end
// rewinds, and the next play gives both tracks from its first frame, joined.
TEST_F(PlayerSoundPlayback, ATrackEndingInAStopsFadeIsTheTrackTheStopLeaves) {
    player_->MutableSettings().StopFadeOut = 500;
    UseFiles({"a.flac", "b.flac"});
    ASSERT_TRUE(player_->StartQueueEntry(false, 0));
    const uint32_t first = player_->CurrentSound();
    ASSERT_NE(Sound(first), nullptr);
    ASSERT_EQ(Sound(first)->Play(0), sfx::result::kOk);
    const auto position = [&] {
        sfx::SSoundPlaybackInfo info{-1, -1, 0, 0};
        if (sfx::ISound* sound = Sound(first)) sound->GetPlaybackInfo(&info, sizeof info, false);
        return info.positionFrames;
    };
    ASSERT_TRUE(PumpUntil([&] { return player_->IsPlaying() && position() >= kRate * 8 / 10; }));
    ASSERT_TRUE(player_->StopPlayback(1, 2));
    ASSERT_NE(player_->PlaybackPart().Fade().durationMs, 0) << "the stop fades out";
    // The fade steps 10 ms a block, longer than the track has left.
    core::CCorePart& clock = player_->CorePart();
    const uint64_t at = clock.LastFrameTime();
    clock.RestartFrameClock(at - 10);
    clock.BeginFrame(at, false);
    ASSERT_TRUE(PumpUntil([&] { return player_->PlaybackPart().Fade().durationMs == 0; }));
    clock.RestartFrameClock(at);
    EXPECT_EQ(IdOfCurrent(), 1u);
    EXPECT_EQ(player_->CurrentSound(), first);
    EXPECT_FALSE(player_->IsPlaying());
    for (auto& entry : System::Instance().soundHandles)
        EXPECT_FALSE(Plays(entry.object)) << "a sound plays on after the stop";
    EXPECT_EQ(position(), 0) << "the stop's rewind";

    ASSERT_TRUE(player_->Play(0));
    ASSERT_TRUE(PumpUntil([&] {
        return IdOfCurrent() == 2u && !Plays(Sound(first)) &&
               !Plays(Sound(player_->CurrentSound()));
    }));
    EXPECT_GE(FindExactly(Rendered(), BothHalves()), 0)
        << "the play after the stop is not both tracks joined";
}

// The output's thread reports the old sound's stop and the linked next
// sound's start one after the other; a frame may take the stop alone. The
// next sound, which the engine already plays, is then the player's playing
// sound at once: were it not playing until the start report's frame, the
// frame between would announce a stop.
TEST_F(PlayerSoundPlayback, AStopReportTakenWithoutTheNextStartPlaysOn) {
    UseFiles({"a.flac", "b.flac"});
    ASSERT_TRUE(player_->StartQueueEntry(false, 0));
    const uint32_t first = player_->CurrentSound();
    ASSERT_NE(Sound(first), nullptr);
    const uint32_t second = player_->PreloadedSound();
    ASSERT_NE(Sound(second), nullptr);
    ASSERT_EQ(Sound(first)->Play(0), sfx::result::kOk);
    ASSERT_TRUE(PumpUntil([&] { return player_->IsPlaying(); }));
    sfx::IMasterMix* master = System::Instance().masters[0];
    for (int i = 0; i < 20000 && !(Plays(Sound(second)) && !Plays(Sound(first))); ++i) {
        std::thread([&] { master->Process(); }).join();
        if (!Plays(Sound(second))) player_->UpdatePlayback();
    }
    ASSERT_TRUE(Plays(Sound(second)));
    const uint32_t nextStarted = playback::PendingBit(playback::kPendingNextStarted);
    ASSERT_NE(player_->PlaybackPart().EngineCells().pendingFlags.load() &
                  playback::PendingBit(playback::kPendingStopped),
              0u);
    const uint32_t held =
        player_->PlaybackPart().EngineCells().pendingFlags.fetch_and(~nextStarted) & nextStarted;
    player_->UpdatePlayback();
    EXPECT_EQ(player_->CurrentSound(), second);
    EXPECT_TRUE(player_->IsPlaying()) << "the frame with the stop alone announces a stop";
    player_->PlaybackPart().EngineCells().pendingFlags.fetch_or(held);
    ASSERT_TRUE(PumpUntil([&] { return !Plays(Sound(second)); }));
    EXPECT_EQ(IdOfCurrent(), 2u);
    ExpectExactly(Rendered(), BothHalves());
}

// The output's thread reports the track's end, and before the frame takes
// the report the user opens a URL: the open closes that sound and waits for
// the URL's answer. The end reported of the closed sound is not the open's
// to follow: it must not move the list on to its next track, whose start
// would take the place of the URL still on its way (its answer then dropped
// as no longer awaited).
TEST_F(PlayerSoundPlayback, AnEndReportedBeforeAnOpenDoesNotMoveTheListOnPastIt) {
    UseFiles({"a.flac", "b.flac"});
    ASSERT_TRUE(player_->StartQueueEntry(false, 0));
    const uint32_t first = player_->CurrentSound();
    ASSERT_NE(Sound(first), nullptr);
    Held next(Sound(player_->PreloadedSound()));
    ASSERT_NE(next.sound, nullptr);
    ASSERT_EQ(Sound(first)->Play(0), sfx::result::kOk);
    ASSERT_TRUE(PumpUntil([&] { return player_->IsPlaying(); }));
    const auto stopReported = [&] {
        return (player_->PlaybackPart().EngineCells().pendingFlags.load() &
                playback::PendingBit(playback::kPendingStopped)) != 0;
    };
    // Rendered until the first track's end is reported; no frame takes the report.
    sfx::IMasterMix* master = System::Instance().masters[0];
    for (int i = 0; i < 20000 && !stopReported(); ++i) {
        std::thread([&] { master->Process(); }).join();
        if (!stopReported()) player_->UpdatePlayback();
    }
    ASSERT_TRUE(stopReported());
    ASSERT_EQ(IdOfCurrent(), 1u);
    // What the open does before it hands the URL to the background.
    player_->StopSoundState(true);
    player_->CloseCurrentSound(true, true, true);
    player_->BeginPendingLoad("http://127.0.0.1:9/slow", true);
    ASSERT_NE(player_->PendingOpen(), 0);
    player_->UpdatePlayback();
    EXPECT_NE(player_->PendingOpen(), 0) << "the URL's open is no longer awaited";
    EXPECT_EQ(player_->CurrentSound(), 0u) << "a track took the URL's place";
    EXPECT_EQ(player_->CurrentEntry(), nullptr);
    player_->ClearPendingLoad();
    next.sound->Stop(0);
    next.Drop();
}

// The resampling mode reaches the sounds the player creates: a 44.1 kHz
// track into a 48 kHz output renders as the same sound told the mode's
// resampler kind (the mode's bits with the minimum-phase bit: "quality" 9,
// "audiophile" 10) renders, and unlike it told the other mode's kind or the
// plain kind (no bits: 1). A track with MQA tags gets the same. Each render
// on a fresh output, of one track alone (the loop holds on it: no next
// sound is made).
TEST_F(PlayerSoundPlayback, CreatedSoundsAreResampledAsTheResamplingModeSays) {
    UseFiles({"a.flac", "mqa.flac"});
    player_->MutableSettings().PbMode = true;
    player_->MutableSettings().PbModeType = kLoopSingle;
    System& client = System::Instance();
    uint64_t track = 1;
    int renders = 0;
    // The list's `track` as the player creates it, told `flags` before it
    // plays unless they are below 0.
    const auto render = [&](int64_t flags) {
        LeaveBuses();
        client.CloseBackend(0);
        sfx::SAudioFormat format = sfx::kUnsetAudioFormat;
        format.sampleKind = sfx::kSampleKindSigned;
        format.channels = kChannels;
        format.bitsPerSample = 16;
        format.sampleRate = 48000;
        format.blockAlign = 4;
        output_ = out_.File("resampled" + std::to_string(renders++) + ".wav");
        EXPECT_TRUE(sfx_mini_testing::OpenWavOutput(client, format, 48000, 21, output_));
        EXPECT_TRUE(list_.SetCurrent(testing::Find(list_, track)));
        EXPECT_TRUE(player_->StartQueueEntry(false, 0));
        sfx::ISound* sound = Sound(player_->CurrentSound());
        if (sound == nullptr) return std::vector<double>{};
        if (flags >= 0) sound->SetResamplerQuality(static_cast<uint32_t>(flags));
        EXPECT_EQ(sound->Play(0), sfx::result::kOk);
        EXPECT_TRUE(PumpUntil([&] { return !Plays(sound); }));
        player_->CloseCurrentSound(true, true, false);
        return Rendered();
    };
    const struct {
        uint64_t track;  // 1 plain, 2 with MQA tags
        uint32_t mode;   // as the settings row's "ResampleQ" sets it
        int64_t kind;    // the flags of the mode's resampler kind
        int64_t other;   // another mode's kind
    } cases[] = {
        {1, 0x400000, 0x1400000, 0x1800000},
        {1, 0x800000, 0x1800000, 0x1400000},
        {2, 0x400000, 0x1400000, 0x1800000},
    };
    for (const auto& c : cases) {
        track = c.track;
        player_->SetResampleQuality(c.mode);
        const std::vector<double> created = render(-1);
        ASSERT_GT(created.size(), size_t{48000}) << c.track << std::hex << " " << c.mode;
        EXPECT_TRUE(created == render(c.kind)) << c.track << std::hex << " " << c.mode;
        EXPECT_FALSE(created == render(c.other)) << c.track << std::hex << " " << c.mode;
        EXPECT_FALSE(created == render(0)) << c.track << std::hex << " " << c.mode << ": kind 1";
    }
}

// Where the rendering `got` leaves the decoding `want` first (the frame
// whose first channel differs, or the decoding's length).
size_t JoinOf(const std::vector<double>& got, const std::vector<double>& want) {
    const size_t frames = want.size() / kChannels;
    size_t join = 0;
    while (join < frames && got.size() > join * kChannels + 1 &&
           got[join * kChannels] == want[join * kChannels])
        ++join;
    return join;
}

// The lag (frames, within ±`most`) at which `length` frames of the first
// channel of `got` from frame `from` best match `want`'s, and the summed
// squared difference there.
std::pair<long, double> BestLag(const std::vector<double>& got, const std::vector<double>& want,
                                size_t from, size_t length, long most) {
    const size_t frames = want.size() / kChannels;
    long best = 0;
    double bestError = 1e300;
    for (long lag = -most; lag <= most; ++lag) {
        double error = 0;
        for (size_t k = 0; k < length && error < bestError; ++k) {
            const long at = static_cast<long>(from + k) + lag;
            if (at < 0 || static_cast<size_t>(at) >= frames) {
                error = 1e300;
                break;
            }
            const double d =
                got[(from + k) * kChannels] - want[static_cast<size_t>(at) * kChannels];
            error += d * d;
        }
        if (error < bestError) {
            bestError = error;
            best = lag;
        }
    }
    return {best, bestError};
}

// A new resampling mode while a track plays makes its sound again with the
// new mode, at the position it had reached, and plays on: the rendering is
// flac -d's decoding up to the change, then the same decoding again from
// (about) where it stood, to its end; it does not begin again. The same mode
// once more, or a new one with no sound current, reopens nothing.
TEST_F(PlayerSoundPlayback, ANewResamplingModeMakesThePlayingSoundAgainWhereItStood) {
    UseFiles({"whole.flac"});
    player_->SetResampleQuality(0x400000);
    ASSERT_TRUE(player_->StartQueueEntry(false, 0));
    const uint32_t first = player_->CurrentSound();
    ASSERT_EQ(Sound(first)->Play(0), sfx::result::kOk);
    ASSERT_TRUE(
        PumpUntil([&] { return player_->IsPlaying() && player_->GetPositionFraction() > 4000; }));
    const int32_t before = player_->GetPositionFraction();
    player_->SetResamplingMode(0x800000);
    oxautil::EventObject* task = posts::TakeFirstQueued(player_->GetTaskQueue(), kTaskReopenTrack);
    ASSERT_NE(task, nullptr) << "no reopen was queued";
    player_->RunTask(task);
    ReleaseTask(task);
    EXPECT_NE(player_->CurrentSound(), first);
    EXPECT_TRUE(player_->IsPlaying());
    EXPECT_NEAR(player_->GetPositionFraction(), before, 100);
    // The same mode again queues nothing.
    player_->SetResamplingMode(0x800000);
    EXPECT_EQ(posts::TakeFirstQueued(player_->GetTaskQueue(), kTaskReopenTrack), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return !Plays(Sound(player_->CurrentSound())); }));
    const std::vector<double> got = Rendered();
    const std::vector<double> want = Reference("whole");
    const size_t frames = want.size() / kChannels;
    const size_t join = JoinOf(got, want);
    ASSERT_GT(join, frames / 10) << "the rendering does not begin as the decoding does";
    ASSERT_LT(join, frames) << "no join: the sound was not made again";
    // Past the join, the lag (in frames) at which a stretch of the rendering
    // equals the decoding best; a restart would put it at minus the join.
    const size_t from = join + kRate / 20, length = kRate / 10;
    ASSERT_LT(from + length, got.size() / kChannels);
    const auto [best, bestError] = BestLag(got, want, from, length, static_cast<long>(kRate) / 10);
    EXPECT_LT(bestError, 1e-6) << "after the join the rendering is not the decoding";
    // The position is kept to a ten-thousandth of the track.
    EXPECT_LE(std::labs(best), static_cast<long>(frames / 10000 + kRate / 100)) << best;
}

// The output's own thread, as it mixes a block in the middle of the player's
// work: the first forced position report (the reopen's seek) starts one
// mixing pass on a thread of its own, and waits for it a while (not for
// good: a pass that waits for the main thread comes after it).
struct SMidReopenPass {
    std::atomic<bool> armed{false};
    std::atomic<bool> done{false};
    std::thread thread;
};
SMidReopenPass midReopen;

void MixInTheMiddle(int64_t, int64_t, int32_t forced, float) {
    if (forced == 0 || !midReopen.armed.exchange(false)) return;
    midReopen.thread = std::thread([] {
        System::Instance().masters[0]->Process();
        midReopen.done = true;
    });
    for (int i = 0; i < 100 && !midReopen.done; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The reopen for a new resampling mode while the threads around the main
// thread come when they do: the output's thread mixes a block while the
// reopen runs, and the engine's task thread fills nothing until twenty
// blocks after it. The new sound plays on from where the old one stood:
// past the join the rendering is flac -d's decoding again, no sample of
// silence put in (which a block mixed between the old sound's close and the
// new one's start was) and none left out.
TEST_F(PlayerSoundPlaybackLateFill, AReopenPutsNoSilenceInWhateverThePaceOfTheOtherThreads) {
    UseFiles({"whole.flac"});
    player_->SetResampleQuality(0x400000);
    ASSERT_TRUE(player_->StartQueueEntry(false, 0));
    ASSERT_EQ(Sound(player_->CurrentSound())->Play(0), sfx::result::kOk);
    ASSERT_TRUE(
        PumpUntil([&] { return player_->IsPlaying() && player_->GetPositionFraction() > 4000; }));
    player_->SetResamplingMode(0x800000);
    oxautil::EventObject* task = posts::TakeFirstQueued(player_->GetTaskQueue(), kTaskReopenTrack);
    ASSERT_NE(task, nullptr) << "no reopen was queued";
    pumpTasks_ = false;
    midReopen.done = false;
    midReopen.armed = true;
    APP_SetPlatformCallback(kCallbackNowPlayingPosition,
                            reinterpret_cast<PlatformCallback>(&MixInTheMiddle));
    player_->RunTask(task);
    APP_SetPlatformCallback(kCallbackNowPlayingPosition, nullptr);
    ReleaseTask(task);
    ASSERT_FALSE(midReopen.armed) << "no forced position report in the reopen";
    midReopen.thread.join();
    ASSERT_TRUE(player_->IsPlaying());
    int late = 0;
    ASSERT_TRUE(PumpUntil([&] { return ++late > 20; }));
    pumpTasks_ = true;
    ASSERT_TRUE(PumpUntil([&] { return !Plays(Sound(player_->CurrentSound())); }));
    const std::vector<double> got = Rendered();
    const std::vector<double> want = Reference("whole");
    const size_t frames = want.size() / kChannels;
    const size_t join = JoinOf(got, want);
    ASSERT_GT(join, frames / 10) << "the rendering does not begin as the decoding does";
    ASSERT_LT(join, frames) << "no join: the sound was not made again";
    // The longest run of frames after the join in which both channels are
    // exactly zero (the sweeps never are for two frames running).
    size_t run = 0, longest = 0;
    for (size_t f = join; f + 1 < got.size() / kChannels && f < frames; ++f) {
        run = got[f * kChannels] == 0.0 && got[f * kChannels + 1] == 0.0 ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    EXPECT_LE(longest, size_t{1}) << "frames of silence after the join at " << join;
    // The rendering goes on from the join as the decoding does from where
    // it stood (kept to a ten-thousandth of the track): a stretch well after
    // the join matches the decoding at a lag within that.
    const size_t from = join + kRate / 2, length = kRate / 10;
    ASSERT_LT(from + length, got.size() / kChannels);
    const auto [best, bestError] = BestLag(got, want, from, length, static_cast<long>(kRate) / 2);
    EXPECT_LT(bestError, 1e-6) << "after the join the rendering is not the decoding";
    EXPECT_LE(std::labs(best), static_cast<long>(frames / 10000 + kRate / 100)) << best;
}

// The sleep timer's end fades the output out, stops the sound and puts the
// interface in its standby state; the next play sounds at the output's full
// level again: the next track's rendering is flac -d's samples unchanged.
TEST_F(PlayerSoundPlayback, AfterTheSleepFadeTheNextPlaySoundsAtFullLevel) {
    UseFiles({"b.flac"});
    playback::OnSleepTimerExpired(*player_);
    ASSERT_EQ(player_->PlaybackPart().Fade().durationMs, 5000);
    // Nothing plays: the output renders nothing of its glide, whose end the
    // frames give it after the fade's time and half a second.
    player_->PlaybackPart().StepFade(5000);
    player_->PlaybackPart().StepFade(500);
    EXPECT_EQ(player_->PlaybackPart().Fade().completion, nullptr) << "the fade has ended";

    ASSERT_TRUE(player_->StartQueueEntry(false, 0));
    const uint32_t next = player_->CurrentSound();
    ASSERT_NE(Sound(next), nullptr);
    ASSERT_EQ(Sound(next)->Play(0), sfx::result::kOk);
    ASSERT_TRUE(PumpUntil([&] { return !Plays(Sound(next)); }));
    ExpectExactly(Rendered(), Reference("b"));
}

TEST_F(PlayerSoundPlayback, CrossfadeKeepsBothSoundsAudibleOverTheCrossfadeLength) {
    UseFiles({"a.flac", "b.flac"});
    player_->PlaybackModes().fadesOn = player_->PlaybackModes().crossfadeMode = true;
    player_->MutableSettings().CrossfadeIn = 300;
    player_->MutableSettings().CrossfadeOut = 300;
    ASSERT_TRUE(player_->StartQueueEntry(false, 0));
    const uint32_t first = player_->CurrentSound();
    // What the next-track preload leaves for a crossfade.
    PLEntry* next = testing::Find(list_, 2);
    const uint32_t second = player_->CreateSoundObject(next->path.c_str(), nullptr, "SRC<file>",
                                                       true, nullptr, nullptr, 0);
    ASSERT_NE(Sound(second), nullptr);
    next->add_ref();
    player_->PlaybackPart().SetPreloadedEntry(next);
    player_->PlaybackPart().SetPreloadedSound(second);
    ASSERT_EQ(Sound(first)->SetCrossfadeSound(Sound(second)), sfx::result::kOk);
    ASSERT_EQ(Sound(first)->Play(0), sfx::result::kOk);
    sfx::SSoundPlaybackInfo info{};
    ASSERT_TRUE(PumpUntil([&] {
        Sound(first)->GetPlaybackInfo(&info, sizeof info, false);
        return info.positionMs >= 200;
    }));

    // The frame's reaction to the crossfade's start changes the track and
    // lets go of the first sound's handle: the sounds are watched through
    // references of their own.
    Held old{Sound(first)}, fresh{Sound(second)};
    player_->StartCrossfade();
    ASSERT_TRUE(PumpUntil([&] { return Plays(fresh.sound); }, 100));
    EXPECT_TRUE(Plays(old.sound)) << "the first sound must go on while the second comes in";
    ASSERT_TRUE(PumpUntil([&] { return !Plays(old.sound); }, 2000));
    EXPECT_EQ(player_->CurrentSound(), second);
    EXPECT_EQ(IdOfCurrent(), 2u);
    ASSERT_EQ(fresh.sound->GetPlaybackInfo(&info, sizeof info, false), sfx::result::kOk);
    // Both played together for the crossfade-out time, within a block or two.
    EXPECT_NEAR(static_cast<double>(info.positionMs), 300.0, 50.0);
    EXPECT_TRUE(Plays(fresh.sound));
    // Rendered on for a while after the first one ended.
    ASSERT_TRUE(PumpUntil([&] {
        fresh.sound->GetPlaybackInfo(&info, sizeof info, false);
        return info.positionMs >= 400;
    }));

    old.Drop();
    fresh.Drop();

    // The overlap is audible: the output is not silent around its middle.
    const std::vector<double> got = Rendered();
    const size_t middle = (200 + 150) * kRate / 1000 * kChannels;
    ASSERT_GT(got.size(), middle + 2 * kChannels * 441);
    double energy = 0;
    for (size_t i = middle; i < middle + 441 * kChannels; ++i) energy += got[i] * got[i];
    EXPECT_GT(energy, 1e-3);
}

TEST_F(PlayerSoundPlayback, NextCueTrackOfTheSameFilePlaysOnInTheSameSound) {
    UseCueTracksOfWhole(2, 1000);
    ASSERT_TRUE(player_->StartQueueEntry(false, 0));
    const uint32_t sound = player_->CurrentSound();
    EXPECT_EQ(player_->PlaybackPart().Ranges().start, 0);
    EXPECT_EQ(player_->PlaybackPart().Ranges().length, 1000);
    EXPECT_FALSE(player_->PlaybackPart().Preload().armed) << "no preload: the same sound plays on";

    ASSERT_NE(list_.MoveNext(kListOrder), nullptr);
    EXPECT_TRUE(player_->IsSameFileContinuation(testing::Find(list_, 2)));
    ASSERT_TRUE(player_->StartQueueEntry(false, 0));
    EXPECT_EQ(player_->CurrentSound(), sound) << "the file must not be opened again";
    EXPECT_EQ(IdOfCurrent(), 2u);
    EXPECT_EQ(player_->PlaybackPart().Ranges().start, 1000);
    EXPECT_EQ(player_->PlaybackPart().Ranges().length, 1000);

    ASSERT_EQ(Sound(sound)->Play(0), sfx::result::kOk);
    ASSERT_TRUE(PumpUntil([&] { return !Plays(Sound(sound)); }));
    const std::vector<double> whole = Reference("whole");
    ExpectExactly(Rendered(), std::vector<double>(whole.begin() + kRate * kChannels, whole.end()));
}

// Three cue tracks of one file, played one into the next as the list
// moves on: the rendering is the file as flac -d decodes it over the three
// tracks' span, no frame lost, repeated or parted by silence, though the
// frame that moves the list on comes several output blocks after each
// track's end, as a busy main loop's does.
TEST_F(PlayerSoundPlayback, ConsecutiveCueTracksOfOneFilePlayAsTheFileItself) {
    UseCueTracksOfWhole(3, 500);
    ASSERT_TRUE(player_->StartQueueEntry(false, 0));
    const uint32_t sound = player_->CurrentSound();
    ASSERT_TRUE(player_->Play(0));
    sfx::IMasterMix* master = System::Instance().masters[0];
    std::vector<uint64_t> seen;
    for (int block = 1; block < 20000; ++block) {
        std::thread([&] { master->Process(); }).join();
        if (block % 8 != 0) continue;
        player_->UpdatePlayback();
        if (seen.empty() || seen.back() != IdOfCurrent()) seen.push_back(IdOfCurrent());
        if (IdOfCurrent() == 3u && !Plays(Sound(player_->CurrentSound()))) break;
    }
    EXPECT_EQ(seen, (std::vector<uint64_t>{1, 2, 3}));
    EXPECT_EQ(player_->CurrentSound(), sound) << "the file must not be opened again";
    const std::vector<double> whole = Reference("whole");
    ExpectExactly(Rendered(),
                  std::vector<double>(whole.begin(), whole.begin() + kRate * 3 / 2 * kChannels));
}

// The cue track that starts where the current one ends plays on in its
// sound whatever its number (a sheet's numbers skip where a track was left
// out); one that starts elsewhere in the file needs a sound of its own.
TEST_F(PlayerSoundPlayback, TheTrackThatFollowsInTheFilePlaysOnWhateverItsNumber) {
    const struct {
        const char* name;
        uint16_t number;
        int64_t start;
        bool want;
    } cases[] = {
        {"the next number", 2, 1000, true},
        {"a number that skips", 4, 1000, true},
        {"a gap after this track", 4, 1500, false},
        {"an earlier start", 4, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UseCueTracksOfWhole(2, 1000);
        PLEntry* next = testing::Find(list_, 2);
        next->cueTrack = c.number;
        next->start = c.start;
        next->duration = 500;
        EXPECT_EQ(playback::NextPlaysInSameSound(*player_, testing::Find(list_, 1)), c.want);
    }
}

// Two cue tracks of one file that do not follow each other in it (a gap
// between them, or a list's own order): the second, in a sound of its own
// prepared in advance, starts at its start and ends at its end, as one
// started by hand does. The rendering is each range as flac -d decodes it.
class PlayerSoundPlaybackCueOrder : public PlayerSoundPlayback,
                                    public ::testing::WithParamInterface<std::vector<uint64_t>> {};

TEST_P(PlayerSoundPlaybackCueOrder, ALinkedCueTrackPlaysItsOwnRange) {
    const std::vector<uint64_t>& order = GetParam();
    testing::FillList(list_, order);
    for (PLEntry* e : testing::AllEntries(list_)) {
        e->path = Fixture("whole.flac");
        e->pathStandalone = 1;
        e->cueId = 42;
        e->cueTrack = static_cast<uint16_t>(e->id);
        e->start = static_cast<int64_t>(e->id - 1) * 500;
        e->duration = 500;
    }
    list_.RebuildIndex();
    ASSERT_TRUE(list_.SetCurrent(testing::Find(list_, order.front())));
    ASSERT_TRUE(player_->StartQueueEntry(false, 0));
    const uint32_t first = player_->CurrentSound();
    ASSERT_NE(player_->PreloadedSound(), 0u) << "linked as the short track starts";
    ASSERT_EQ(Sound(first)->Play(0), sfx::result::kOk);
    ASSERT_TRUE(PumpUntil([&] {
        return IdOfCurrent() == order.back() && !Plays(Sound(first)) &&
               !Plays(Sound(player_->CurrentSound()));
    }));
    const std::vector<double> whole = Reference("whole");
    std::vector<double> want;
    for (uint64_t track : order) {
        const auto from = static_cast<std::ptrdiff_t>((track - 1) * kRate / 2 * kChannels);
        want.insert(want.end(), whole.begin() + from, whole.begin() + from + kRate / 2 * kChannels);
    }
    ExpectExactly(Rendered(), want);
}

INSTANTIATE_TEST_SUITE_P(Orders, PlayerSoundPlaybackCueOrder,
                         ::testing::Values(std::vector<uint64_t>{1, 3},
                                           std::vector<uint64_t>{3, 1}),
                         [](const auto& info) {
                             return "track" + std::to_string(info.param.front()) + "then" +
                                    std::to_string(info.param.back());
                         });

TEST_F(PlayerSoundPlayback, SameFileContinuationCases) {
    testing::FillList(list_, {1, 2, 3});
    for (PLEntry* e : testing::AllEntries(list_)) {
        e->path = Fixture("whole.flac");
        e->pathStandalone = 1;
        e->cueId = 42;
        e->start = static_cast<int64_t>(e->id - 1) * 500;
        e->duration = 500;
    }
    list_.RebuildIndex();
    ASSERT_TRUE(list_.SetCurrent(testing::Find(list_, 1)));
    PLEntry* second = testing::Find(list_, 2);
    EXPECT_FALSE(player_->IsSameFileContinuation(second)) << "no current sound yet";
    ASSERT_TRUE(player_->StartQueueEntry(false, 0));
    const struct {
        const char* name;
        void (*change)(PLEntry&);
        bool crossfade;
        bool want;
    } cases[] = {
        {"next track of the file", [](PLEntry&) {}, false, true},
        {"crossfade on", [](PLEntry&) {}, true, false},
        {"another cue sheet", [](PLEntry& e) { e.cueId = 43; }, false, false},
        {"not a cue track", [](PLEntry& e) { e.cueId = 0; }, false, false},
        {"another file", [](PLEntry& e) { e.path += ".copy"; }, false, false},
        {"the same start", [](PLEntry& e) { e.start = 0; }, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PLEntry probe;
        probe.path = second->path;
        probe.pathStandalone = 1;
        probe.cueId = second->cueId;
        probe.start = second->start;
        c.change(probe);
        player_->PlaybackModes().fadesOn = player_->PlaybackModes().crossfadeMode = c.crossfade;
        EXPECT_EQ(player_->IsSameFileContinuation(&probe), c.want);
    }
    player_->PlaybackModes().fadesOn = player_->PlaybackModes().crossfadeMode = false;
    EXPECT_FALSE(player_->IsSameFileContinuation(player_->CurrentEntry())) << "the same entry";
}

TEST_F(PlayerSoundPlayback, CreatedSoundsTellTheirSourceDopAndMqaRate) {
    const uint32_t flac = player_->CreateSoundObject(Fixture("a.flac").c_str(), nullptr,
                                                     "SRC<file>", true, nullptr, nullptr, 0);
    const uint32_t mqa = player_->CreateSoundObject(Fixture("mqa.flac").c_str(), nullptr,
                                                    "SRC<file>", true, nullptr, nullptr, 0);
    const uint32_t wav = player_->CreateSoundObject(Fixture("a.wav").c_str(), nullptr, "SRC<file>",
                                                    false, nullptr, nullptr, 0);
    ASSERT_NE(Sound(flac), nullptr);
    ASSERT_NE(Sound(mqa), nullptr);
    ASSERT_NE(Sound(wav), nullptr);
    std::string name;
    player_->GetSoundSourceName(flac, name);
    EXPECT_EQ(name, Fixture("a.flac"));
    player_->GetSoundSourceName(0, name);
    EXPECT_EQ(name, "");
    EXPECT_EQ(CPlayer::GetMqaOriginalRate(mqa), 352800u);
    EXPECT_EQ(CPlayer::GetMqaOriginalRate(flac), 0u);
    EXPECT_EQ(CPlayer::GetMqaOriginalRate(wav), 0u);
    EXPECT_FALSE(player_->IsDopSound(flac));
    EXPECT_FALSE(player_->IsDopSound(0));
    // Attached sounds feed the output's sub-mix; the others no bus.
    sfx::IVoice* buses[4] = {};
    uint32_t count = 4;
    ASSERT_EQ(Sound(flac)->GetOutputs(buses, &count), sfx::result::kOk);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(buses[0], static_cast<sfx::IVoice*>(System::Instance().subMixes[0]));
    count = 4;
    ASSERT_EQ(Sound(wav)->GetOutputs(buses, &count), sfx::result::kOk);
    EXPECT_EQ(count, 0u);
    // A file that does not exist makes no sound.
    EXPECT_EQ(player_->CreateSoundObject(out_.File("missing.flac").c_str(), nullptr, "SRC<file>",
                                         true, nullptr, nullptr, 0),
              0u);
}

// A song that cannot be played is passed over with the reason in the log's
// line: a song whose mode shuts the user out is one that cannot be read
// (the system's words, "Permission denied", as ls and cat give them), told
// apart from a readable file that holds no audio. Asked as the user: root's
// override of the permission bits is out of the thread's effective set
// (the permitted set, which access() would still consult, keeps it).
TEST_F(PlayerSoundPlayback, ASongThatCannotBeReadIsPassedOverWithTheSystemsReason) {
    const std::string locked = out_.File("locked.flac"), text = out_.File("notes.flac");
    std::filesystem::copy_file(Fixture("a.flac"), locked);
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    kestrov::testing::WriteFile(text, "not a song at all\n");
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {locked, "it cannot be read (Permission denied)"},
        {text, "it holds no audio format the engine opens"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        testing::FillList(list_, {0});
        PLEntry* entry = testing::AllEntries(list_).front();
        entry->id = 1;
        entry->path = c.path;
        entry->pathStandalone = 1;
        list_.RebuildIndex();
        ASSERT_TRUE(list_.SetCurrent(testing::Find(list_, 1)));
        const std::vector<std::string> lines = test_support::LoggedDuring([this] {
            kestrov::testing::PermissionBitsEnforced asAUser;
            EXPECT_FALSE(player_->StartQueueEntry(false, 0));
        });
        const std::string want = "play: \"" + c.path + "\" cannot be played: " + c.reason;
        EXPECT_EQ(std::count(lines.begin(), lines.end(), want), 1)
            << ::testing::PrintToString(lines);
    }
}

// The playing track let go for an entry that gives no sound (a song row's
// tap on a file deleted meanwhile): the row that showed it as the current
// track shows it no longer, and the failed entry's row shows nothing.
TEST_F(PlayerSoundPlayback, AnEntryThatGivesNoSoundLeavesNoRowMarkedCurrent) {
    UseFiles({"a.flac", "gone.flac"});
    ASSERT_TRUE(player_->StartQueueEntry(false, 0));
    UIPListFileEntry playing, gone;
    for (const auto& [row, id] : {std::pair{&playing, 1}, std::pair{&gone, 2}}) {
        PLPosition at{};
        ASSERT_TRUE(list_.FindEntryPos(at, id));
        row->Bind(&list_, at.group, at.entry, *at.entry);
        player_->RegisterFileRow(row);
    }
    ASSERT_TRUE(playing.ShowsPlaying());
    ASSERT_TRUE(list_.SetCurrent(testing::Find(list_, 2)));
    EXPECT_FALSE(player_->StartQueueEntry(false, 0));
    EXPECT_FALSE(playing.ShowsPlaying());
    EXPECT_FALSE(gone.ShowsPlaying());
    for (UIPListFileEntry* row : {&playing, &gone}) {
        player_->UnregisterFileRow(row);
        row->Unbind(true);
    }
}

TEST_F(PlayerSoundPlayback, EntriesWithoutAStartClearThePlayRange) {
    UseFiles({"whole.flac", "whole.flac"});
    PLEntry* cue = testing::Find(list_, 2);
    cue->cueId = 9;
    cue->start = 600;
    cue->duration = 700;
    ASSERT_TRUE(player_->StartQueueEntry(false, 0));
    EXPECT_EQ(player_->PlaybackPart().Ranges().start, -1);
    EXPECT_EQ(player_->PlaybackPart().Ranges().length, 0);
    EXPECT_TRUE(player_->PlaybackPart().Preload().armed);
    ASSERT_NE(list_.MoveNext(kListOrder), nullptr);
    ASSERT_TRUE(player_->StartQueueEntry(false, 0));
    EXPECT_EQ(player_->PlaybackPart().Ranges().start, 600);
    EXPECT_EQ(player_->PlaybackPart().Ranges().length, 700);
    // An adjustment of the range adds to the entry's range on the sound.
    const SPlayRange longer{cue->id, 0, 300};
    player_->ApplyPlayRange(&longer);
    sfx::SSoundPlaybackInfo info{};
    ASSERT_EQ(Sound(player_->CurrentSound())->GetPlaybackInfo(&info, sizeof info, false), 0u);
    EXPECT_EQ(info.positionMs, 600);
    // The sound ends with the longer range: what is heard is the file from
    // 600 ms to 600 + 700 + 300 ms, sample for sample.
    ASSERT_EQ(Sound(player_->CurrentSound())->Play(0), sfx::result::kOk);
    ASSERT_TRUE(PumpUntil([&] { return !Plays(Sound(player_->CurrentSound())); }));
    // The last entry of the list ended with looping off: the player stops
    // and puts the track back at the start of its range.
    EXPECT_EQ(IdOfCurrent(), cue->id);
    EXPECT_FALSE(player_->IsPlaying());
    ASSERT_EQ(Sound(player_->CurrentSound())->GetPlaybackInfo(&info, sizeof info, false), 0u);
    EXPECT_EQ(info.positionMs, 600);
    const std::vector<double> whole = Reference("whole");
    const size_t from = 600 * kRate / 1000 * kChannels, to = 1600 * kRate / 1000 * kChannels;
    ASSERT_GE(whole.size(), to);
    ExpectExactly(Rendered(), std::vector<double>(whole.begin() + from, whole.begin() + to));
}

TEST_F(PlayerSoundPlayback, StatisticsTimerFollowsHistory) {
    UseFiles({"a.flac", "b.flac"});
    for (const bool history : {true, false}) {
        player_->MutableSoundOptions().History = history;
        player_->CorePart().SetTimer(10, {1, 1});
        ASSERT_TRUE(player_->StartQueueEntry(false, 0));
        EXPECT_EQ(player_->Timer(10).period, history ? 30000 : 0);
        EXPECT_EQ(player_->Timer(10).elapsed, 0);
    }
}

// The effect types on a sound's own chain.
std::vector<uint32_t> ChainTypes(sfx::ISound* sound) {
    sfx::SEffectChainEntry entries[8] = {};
    sfx::SEffectChain chain{entries, 8};
    std::vector<uint32_t> types;
    if (sound == nullptr || sound->GetEffectChain(&chain) != sfx::result::kOk) return types;
    for (uint32_t i = 0; i < chain.count; ++i) {
        sfx::SEffectParams params{};
        if (entries[i].effect->GetParameters(&params) == sfx::result::kOk)
            types.push_back(params.EffectType);
        entries[i].effect->Release();
    }
    return types;
}

TEST_F(PlayerSoundPlayback, MonoSoundsGetThePseudoStereoEffectWhenItIsOn) {
    UseFiles({"mono.wav", "a.wav"});
    player_->MutableSoundOptions().pseudoStereo = true;
    ASSERT_TRUE(player_->StartQueueEntry(false, 0));
    EXPECT_EQ(ChainTypes(Sound(player_->CurrentSound())),
              std::vector<uint32_t>{sfx::kEffectPseudoStereo});
    playback::SetPseudoStereo(*player_, false);
    EXPECT_TRUE(ChainTypes(Sound(player_->CurrentSound())).empty());
    EXPECT_FALSE(player_->SoundOptions().pseudoStereo);
    playback::SetPseudoStereo(*player_, true);
    EXPECT_EQ(ChainTypes(Sound(player_->CurrentSound())).size(), 1u);
    // A stereo file needs none.
    ASSERT_NE(list_.MoveNext(kListOrder), nullptr);
    ASSERT_TRUE(player_->StartQueueEntry(false, 0));
    EXPECT_TRUE(ChainTypes(Sound(player_->CurrentSound())).empty());
}

TEST_F(PlayerSoundPlayback, ASoundStartedAfterTheTempoSwitchPlaysAtItsRate) {
    UseFiles({"a.wav", "mono.wav"});
    // The user's switch, through the DSP setters, before any sound exists.
    player_->SetTempoValue(1.25f);
    player_->SetTempoEnabled(true);
    ASSERT_TRUE(player_->StartQueueEntry(false, 0));
    ASSERT_TRUE(player_->Play(0));
    EXPECT_FLOAT_EQ(Sound(player_->CurrentSound())->GetPitch(), 1.25f);
    EXPECT_FLOAT_EQ(player_->DspOptions().playbackRate, 1.25f);
    // Switched off, the next sound plays at its own rate.
    player_->SetTempoEnabled(false);
    ASSERT_NE(list_.MoveNext(kListOrder), nullptr);
    ASSERT_TRUE(player_->StartQueueEntry(false, 0));
    ASSERT_TRUE(player_->Play(0));
    EXPECT_FLOAT_EQ(Sound(player_->CurrentSound())->GetPitch(), 1.0f);
    EXPECT_FLOAT_EQ(player_->DspOptions().playbackRate, 1.0f);
}

// The next track's sound is made as the one-second first track starts; the
// tempo switched on after that reaches it too: both tracks play at the new
// rate, and the rendering sounds for as long as sox's `tempo` makes the whole
// signal at that ratio (within 1 %).
TEST_F(PlayerSoundPlayback, ATempoSetWhileTheNextSoundIsMadeReachesIt) {
    UseFiles({"a.flac", "b.flac"});
    ASSERT_TRUE(player_->StartQueueEntry(false, 0));
    const uint32_t first = player_->CurrentSound();
    const uint32_t second = player_->PreloadedSound();
    ASSERT_NE(Sound(second), nullptr);
    // The tone not kept: the rate alone changes.
    constexpr float kTempo = 1.25f;
    player_->SetPitchValue(1.0f);
    player_->SetTempoValue(kTempo);
    player_->SetTempoEnabled(true);
    EXPECT_FLOAT_EQ(Sound(second)->GetPitch(), kTempo);
    ASSERT_EQ(Sound(first)->Play(0), sfx::result::kOk);
    ASSERT_TRUE(PumpUntil([&] { return IdOfCurrent() == 2u; }));
    EXPECT_EQ(player_->CurrentSound(), second);
    EXPECT_FLOAT_EQ(Sound(second)->GetPitch(), kTempo);
    ASSERT_TRUE(PumpUntil([&] { return !Plays(Sound(second)); }));

    // The frames that sound (either channel not silent).
    const std::vector<double> got = Rendered();
    size_t sounding = 0;
    for (size_t frame = 0; frame < got.size() / kChannels; ++frame)
        if (got[frame * kChannels] != 0.0 || got[frame * kChannels + 1] != 0.0) ++sounding;
    const std::string reference = out_.File("tempo.wav");
    ASSERT_TRUE(kestrov::testing::Run(
        {"sox", Fixture("whole.wav"), reference, "tempo", std::to_string(kTempo)}));
    std::string soxLength;
    ASSERT_TRUE(kestrov::testing::RunCapture({"soxi", "-D", reference}, soxLength));
    const double want = std::stod(soxLength);
    EXPECT_NEAR(static_cast<double>(sounding) / kRate, want, 0.01 * want);
}

TEST_F(PlayerSoundPlayback, PerSoundSettingsAreAppliedOnce) {
    const uint32_t sound = player_->CreateSoundObject(Fixture("a.flac").c_str(), nullptr,
                                                      "SRC<file>", true, nullptr, nullptr, 0);
    ASSERT_NE(Sound(sound), nullptr);
    player_->MutableDspOptions().tempoEnabled = true;
    player_->MutableSettings().TempoValue = 1.25f;
    // The sound's level is the preamp; the device volume stays on the output.
    // The sound is not the current one: only the set-up gives it a level.
    ASSERT_NE(player_->CurrentSound(), sound);
    player_->DspPart().SetVolumeLevel(0.8f);
    player_->SetPreampGain(-602, false, true);
    player_->ApplySoundSettings(nullptr, sound);
    EXPECT_FLOAT_EQ(Sound(sound)->GetPitch(), 1.25f);
    EXPECT_FLOAT_EQ(Sound(sound)->GetVolume(), player_->SoundGain());
    EXPECT_NEAR(Sound(sound)->GetVolume(), 0.5f, 0.001f);
    // A second time (a preloaded sound becoming current) only the level follows.
    player_->MutableSettings().TempoValue = 2.0f;
    player_->SetPreampGain(-1204, false, true);
    player_->ApplySoundSettings(nullptr, sound);
    EXPECT_FLOAT_EQ(Sound(sound)->GetPitch(), 1.25f);
    EXPECT_FLOAT_EQ(Sound(sound)->GetVolume(), player_->SoundGain());
    EXPECT_NEAR(Sound(sound)->GetVolume(), 0.25f, 0.001f);
}

uint32_t Mask(std::initializer_list<int32_t> indices) {
    uint32_t m = 0;
    for (int32_t i : indices) m |= 1u << i;
    return m;
}

TEST_F(PlayerSoundPlayback, OutputRateChoiceForDirectUsbOutput) {
    const uint32_t sound = player_->CreateSoundObject(Fixture("a.flac").c_str(), nullptr,
                                                      "SRC<file>", false, nullptr, nullptr, 0);
    ASSERT_NE(Sound(sound), nullptr);
    ASSERT_EQ(playback::GetDriverRate(), kRate);
    const struct {
        const char* name;
        bool follow;
        uint8_t oversample;
        uint32_t maxRate;
        uint32_t mask;
        uint32_t previousDop;
        uint32_t want;
    } cases[] = {
        {"nothing asks for a rate", false, 0, 0, Mask({7, 8, 9, 10}), 0, 0},
        {"following the source at its own rate", true, 0, 0, Mask({7, 8, 10}), 0, 0},
        {"twice the rate", false, 2, 0, Mask({7, 8, 9, 10}), 0, 88200},
        {"four times, the device stops at 96 kHz without 88.2", false, 4, 0, Mask({7, 8, 10}), 0,
         96000},
        {"twice, capped at 48 kHz", false, 2, 48000, Mask({7, 8, 9, 10}), 0, 0},
        {"no rate mask", false, 2, 0, 0, 0, 0},
        {"back from DSD over PCM", false, 0, 0, Mask({7, 8}), 176400, 48000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MutableEngineOptions(*player_).followSourceRate = c.follow;
        MutableEngineOptions(*player_).SfxOversample = c.oversample;
        MutableEngineOptions(*player_).SfxOversampleFreqMax = c.maxRate;
        player_->PlaybackPart().OutputDevice().usbRateMask = c.mask;
        player_->PlaybackPart().SoundFacts().previousDopRate = c.previousDop;
        player_->MutableSettings().SfxFrequency = 48000;
        EXPECT_EQ(player_->ChooseOutputRate(sound, false, 0), c.want);
    }
}

}  // namespace
}  // namespace ovix::mp
