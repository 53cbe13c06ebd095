// The playback part on its own, against a stand-in for its ports (no player
// is built): the output fade's ramp as the output's level and the frame
// requests see it, its one completion, and a fade chained from a completion;
// a fade the output glides itself, which the frames only wait for;
// the master volume's and the preamp's ramps and the preamp's frames; the
// end of a wake alarm's play time; the sleep timer's minutes shown; the fade
// times a new sound takes; a refused preload noted only for the preload on
// its way after the current sound the part keeps; a cue track's times, the
// position kept of a query, the held slider's quick queries, the time
// texts' form and their texts; the seeks that leave an A-B repeat; the stall
// watch of a network track and the stream watchdog's stale stream; a
// background open's answer to the preload; a dropped stream's reconnection;
// the held sound's one reference, let go once on every path; the output
// check due only at an output change it has not seen, or once forgotten;
// the engine threads' reports, all taken by the frame at once, and a cue
// track's range end that plays on only in the sound armed for it, once;
// the stop at the list's end, taken once by the next start; the rate a new
// sound leaves as the previous one; the search's direction and a waiting
// skip, which an entry's start ends; the list's start entry that gave no
// sound, which play goes on past until a sound starts; the load awaited and
// the wish to play it, which a load's start or end never drops; the
// platform's interruption reports and the USB output's wish, asked of the
// device only when it changes; the current track's texts, whose clearing
// keeps the track they were filled for, and the station a sound plays as;
// the default art asked for once while no interface is up, the analyser's
// displays cleared once each time its data stops, the category that waits
// for the interface; the engine options' narrow writes, each answering only
// a change, and the part's end letting go of the recorder's output the
// options hold; the time label's mode kept in its range.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "../tone_sounds.h"
#include "kestrov/testing.h"
#include "oxalib/memory_file.h"
#include "player/playback/ab_repeat.h"
#include "player/playback/playback_part_data.h"
#include "quiet_playback_ports.h"
#include "sfx/sound.h"
#include "sfxmini/sfx_mini.h"

namespace ovix::mp::playback {
namespace {

// The ports as a test stands them: the output's levels and the frame
// requests recorded in order, the ramp's start mark a fixed clock reading.
class CFakePorts final : public testing::CQuietPlaybackPorts {
public:
    std::vector<float> levels;
    std::vector<std::string> calls;
    uint64_t nextRequest = 40;

    // The sound that plays, asked to hold how often, and whether it holds.
    bool soundPlays = false, held = false;
    int32_t holdAsks = 0;

    void SetOutputLevel(float level) override { levels.push_back(level); }
    bool HoldPlayingSound() override {
        ++holdAsks;
        return soundPlays;
    }
    bool PlayingSoundHeld() override { return held; }
    // The output's glide: whether one opens, and whether it still renders.
    bool glideOpens = true, gliding = false;
    bool GlideOutputLevel(float level, int32_t ms, bool holdSound) override {
        calls.push_back("glide to " + std::to_string(level) + " over " + std::to_string(ms) +
                        (holdSound ? ", holding" : ""));
        gliding = glideOpens;
        return glideOpens;
    }
    bool OutputGlides() override { return gliding; }
    void MarkRampStart(uint64_t& startedAt) override { startedAt = 1234; }
    void RequestFrameInterval(uint64_t& handle, int32_t ms) override {
        handle = nextRequest++;
        calls.push_back("request " + std::to_string(handle) + " every " + std::to_string(ms));
    }
    void CancelFrameInterval(uint64_t& handle) override {
        calls.push_back("cancel " + std::to_string(handle));
        handle = 0;
    }
    void RechooseFrameRate() override { calls.emplace_back("rechoose"); }

    int32_t formatQueries = 0;
    uint32_t QueryOutputFormat() override {
        ++formatQueries;
        return 0x25;
    }
    // The clock text names its format and the time it was given.
    void FormatClockText(const char* format, int64_t ms, char (&text)[32]) override {
        std::snprintf(text, sizeof text, "%s %lld", format, static_cast<long long>(ms));
    }
    const char* TimeFormat(bool longForm) const override { return longForm ? "long" : "short"; }
};

// A fade's completion: the arguments it was called with, in order.
struct SEnds {
    std::vector<int32_t> arguments;
    static void Record(void* userData, int32_t argument) {
        static_cast<SEnds*>(userData)->arguments.push_back(argument);
    }
};

TEST(PlaybackPart, TheEngineOptionsStoreOnlyAChangeAndTheirEndLetsTheRecordersOutputGo) {
    const char bytes[] = "x";
    ovix::IFile* output = ovix::OpenMemoryFile(bytes, 1, "rb", true);
    output->AddRef();  // the test's own, to read the count after the part's end
    {
        CFakePorts ports;
        CPlaybackPart part(ports);
        CEngineOptionsHolder& engine = part.Engine();
        EXPECT_TRUE(engine.StoreExclusiveMode(true, false));
        EXPECT_FALSE(engine.StoreExclusiveMode(true, false));
        EXPECT_TRUE(engine.StoreExclusiveMode(true, true)) << "the event mode alone changed";
        EXPECT_TRUE(engine.Options().SfxExclusive);
        EXPECT_TRUE(engine.Options().SfxExclusiveEvent);
        EXPECT_TRUE(engine.StoreOversample(4));
        EXPECT_FALSE(engine.StoreOversample(4));
        EXPECT_FALSE(engine.StoreOversampleFreqMax(0)) << "it holds 0 already";
        int renderer = 0;
        EXPECT_EQ(engine.SwitchNetworkOutput(&renderer), nullptr);
        EXPECT_EQ(engine.SwitchNetworkOutput(nullptr), &renderer);
        engine.Mutable().recorderOutput = output;  // the open's reference passes
    }
    EXPECT_EQ(output->Release(), 0u) << "the part's end let go of its reference once";
}

TEST(PlaybackPart, AnOutputFadeRampsTheLevelAndEndsOnce) {
    CFakePorts ports;
    CPlaybackPart part(ports);
    SEnds ends;
    ASSERT_TRUE(part.StartFade(1000, &SEnds::Record, 7, &ends, 1.0f, 0.0f));
    EXPECT_TRUE(part.FadeRunning());
    EXPECT_TRUE(part.FadeRunningInto(&SEnds::Record));
    EXPECT_EQ(part.FadeStartMark(), 1234u);
    // A second fade while one runs is refused and changes nothing.
    EXPECT_FALSE(part.StartFade(200, &SEnds::Record, 8, &ends, 0.0f, 1.0f));

    for (int step = 0; step < 4; ++step) part.StepFade(250);
    // The level starts at the ramp's start and falls in a straight line to
    // its end; the completion runs once, with its argument.
    const std::vector<float> expected{1.0f, 0.75f, 0.5f, 0.25f, 0.0f};
    ASSERT_EQ(ports.levels.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(ports.levels[i], expected[i], 1e-6f) << "level " << i;
    EXPECT_EQ(ends.arguments, std::vector<int32_t>{7});
    EXPECT_FALSE(part.FadeRunning());
    EXPECT_EQ(ports.calls,
              (std::vector<std::string>{"request 40 every 33", "cancel 40", "rechoose"}));

    // After its end a frame moves nothing and a new fade may start.
    part.StepFade(250);
    EXPECT_EQ(ports.levels.size(), expected.size());
    EXPECT_TRUE(part.StartFade(0, nullptr, 0, nullptr, 0.0f, 1.0f));
}

// A fade handed to the output (the mute's) leaves its level to the output,
// which moves it as it renders: the frames set none, however long they are,
// and the fade ends at the first frame after the output's glide ended. An
// output that renders nothing of it gets its end level after the fade's time
// and half a second more; one that cannot glide leaves the fade to the
// frames. A fade that holds the sound (a pause's) has the output hold it,
// and ends once it holds; one the output did not hold is asked to.
TEST(PlaybackPart, AFadeHandedToTheOutputEndsWithItsGlide) {
    CFakePorts ports;
    CPlaybackPart part(ports);
    SEnds ends;
    ASSERT_TRUE(part.StartFade(500, &SEnds::Record, 4, &ends, 1.0f, 0.0f));
    part.GlideFade();
    EXPECT_EQ(ports.calls.back(), "glide to 0.000000 over 500");
    part.StepFade(400);  // a slow frame
    part.StepFade(400);
    EXPECT_EQ(ports.levels, std::vector<float>{1.0f}) << "only the start's level is set";
    EXPECT_TRUE(ends.arguments.empty()) << "the output still glides";
    ports.gliding = false;
    part.StepFade(16);
    EXPECT_EQ(ends.arguments, std::vector<int32_t>{4});
    EXPECT_EQ(ports.levels, std::vector<float>{1.0f});

    ASSERT_TRUE(part.StartFade(500, &SEnds::Record, 5, &ends, 0.0f, 1.0f));
    part.GlideFade();
    for (int step = 0; step < 3; ++step) part.StepFade(333);
    EXPECT_EQ(ends.arguments, std::vector<int32_t>{4}) << "999 ms: the output may still render";
    part.StepFade(1);
    EXPECT_EQ(ends.arguments, (std::vector<int32_t>{4, 5}));
    EXPECT_FLOAT_EQ(ports.levels.back(), 1.0f) << "the end level, given by the frames";

    ports.glideOpens = false;
    ASSERT_TRUE(part.StartFade(500, &SEnds::Record, 6, &ends, 1.0f, 0.0f));
    part.GlideFade();
    part.StepFade(250);
    EXPECT_NEAR(ports.levels.back(), 0.5f, 1e-6f) << "the frames step it";
    part.EndFade();

    ports.glideOpens = true;
    ports.soundPlays = true;
    for (const bool outputHolds : {true, false}) {
        SCOPED_TRACE(outputHolds ? "the output holds the sound" : "the frame asks it to hold");
        const size_t levels = ports.levels.size();
        ASSERT_TRUE(part.StartFade(500, &SEnds::Record, 7, &ends, 1.0f, 0.0f));
        part.HoldSoundAtFadeEnd();
        part.GlideFade();
        EXPECT_EQ(ports.calls.back(), "glide to 0.000000 over 500, holding");
        part.StepFade(600);
        ports.gliding = false;
        ports.held = outputHolds;
        const int32_t asks = ports.holdAsks;
        part.StepFade(16);
        EXPECT_EQ(ports.holdAsks - asks, outputHolds ? 0 : 1);
        EXPECT_EQ(part.FadeRunning(), !outputHolds);
        ports.held = true;
        part.StepFade(16);
        EXPECT_FALSE(part.FadeRunning());
        EXPECT_EQ(ports.levels.size(), levels + 1) << "the frames set only the start's level";
    }
}

TEST(PlaybackPart, AFadeEndedEarlyOrOfNoLevelChange) {
    CFakePorts ports;
    CPlaybackPart part(ports);
    SEnds ends;
    // Two levels the same: nothing to ramp, nothing asked of the frame.
    EXPECT_FALSE(part.StartFade(500, &SEnds::Record, 1, &ends, 0.5f, 0.5f));
    EXPECT_TRUE(ports.calls.empty());
    part.EndFade();
    EXPECT_TRUE(ends.arguments.empty());
    EXPECT_TRUE(ports.calls.empty());

    // Ended before its time: the completion runs once, a step after it and
    // a second end do nothing. A step past the end lands on the end level.
    ASSERT_TRUE(part.StartFade(0, &SEnds::Record, 2, &ends, 0.0f, 0.8f));
    part.StepFade(100);
    EXPECT_NEAR(ports.levels.back(), 0.16f, 1e-6f);  // 100 of the default 500 ms
    part.EndFade();
    part.EndFade();
    part.StepFade(100);
    EXPECT_EQ(ends.arguments, std::vector<int32_t>{2});
    ASSERT_TRUE(part.StartFade(100, &SEnds::Record, 3, &ends, 0.0f, 1.0f));
    part.StepFade(5000);
    EXPECT_FLOAT_EQ(ports.levels.back(), 1.0f);
    EXPECT_EQ(ends.arguments, (std::vector<int32_t>{2, 3}));
}

// A fade that holds the sound (a stop's): at the ramp's end the sound that
// plays is asked to hold after the output's next block, and the completion
// runs once it holds, the level set no more meanwhile; after half a second
// of frames when it never does (an output that renders nothing); at the
// ramp's end when no sound plays. Other fades ask nothing of the sound.
TEST(PlaybackPart, AFadeThatHoldsTheSoundEndsOnceItHolds) {
    CFakePorts ports;
    ports.soundPlays = true;
    CPlaybackPart part(ports);
    SEnds ends;
    ASSERT_TRUE(part.StartFade(100, &SEnds::Record, 4, &ends, 1.0f, 0.0f));
    part.HoldSoundAtFadeEnd();
    part.StepFade(100);
    EXPECT_FLOAT_EQ(ports.levels.back(), 0.0f);
    EXPECT_EQ(ports.holdAsks, 1);
    EXPECT_TRUE(ends.arguments.empty());
    EXPECT_TRUE(part.FadeRunningInto(&SEnds::Record));
    const size_t levels = ports.levels.size();
    part.StepFade(33);
    EXPECT_TRUE(ends.arguments.empty());
    ports.held = true;
    part.StepFade(33);
    EXPECT_EQ(ends.arguments, std::vector<int32_t>{4});
    EXPECT_FALSE(part.FadeRunning());
    EXPECT_EQ(ports.levels.size(), levels);
    EXPECT_EQ(ports.holdAsks, 1);

    ports.held = false;
    ASSERT_TRUE(part.StartFade(100, &SEnds::Record, 5, &ends, 1.0f, 0.0f));
    part.HoldSoundAtFadeEnd();
    part.StepFade(100);
    for (int step = 0; step < 15; ++step) part.StepFade(33);
    EXPECT_EQ(ends.arguments, std::vector<int32_t>{4});
    part.StepFade(33);
    EXPECT_EQ(ends.arguments, (std::vector<int32_t>{4, 5}));

    ports.soundPlays = false;
    ASSERT_TRUE(part.StartFade(100, &SEnds::Record, 6, &ends, 1.0f, 0.0f));
    part.HoldSoundAtFadeEnd();
    part.StepFade(100);
    EXPECT_EQ(ends.arguments, (std::vector<int32_t>{4, 5, 6}));

    ports.soundPlays = true;
    ASSERT_TRUE(part.StartFade(100, &SEnds::Record, 7, &ends, 1.0f, 0.0f));
    part.StepFade(100);
    EXPECT_EQ(ends.arguments, (std::vector<int32_t>{4, 5, 6, 7}));
    EXPECT_EQ(ports.holdAsks, 3);
}

// A completion that starts the next fade (the mute's fade-in after its
// fade-out): the new fade runs with frames of its own, the old request goes.
struct SChain {
    CPlaybackPart* part = nullptr;
    int32_t ended = 0;
    static void Next(void* userData, int32_t) {
        auto* chain = static_cast<SChain*>(userData);
        ++chain->ended;
        chain->part->StartFade(100, nullptr, 0, nullptr, 0.0f, 1.0f);
    }
};

TEST(PlaybackPart, AFadeStartedByACompletionKeepsItsFrames) {
    CFakePorts ports;
    CPlaybackPart part(ports);
    SChain chain{&part};
    ASSERT_TRUE(part.StartFade(100, &SChain::Next, 0, &chain, 1.0f, 0.0f));
    part.StepFade(100);
    EXPECT_EQ(chain.ended, 1);
    EXPECT_TRUE(part.FadeRunning());
    EXPECT_FALSE(part.FadeRunningInto(&SChain::Next));
    EXPECT_EQ(ports.calls, (std::vector<std::string>{"request 40 every 33", "request 41 every 33",
                                                     "cancel 40", "rechoose"}));
    part.StepFade(50);
    EXPECT_NEAR(ports.levels.back(), 0.5f, 1e-6f);
}

TEST(PlaybackPart, TheLevelRampsStepLinearlyAndThePreampsKeepsItsFrames) {
    CFakePorts ports;
    CPlaybackPart part(ports);
    EXPECT_FALSE(part.LevelRampRunning());
    part.StartVolumeRamp(1000, 1.0f, 0.0f);
    EXPECT_TRUE(part.LevelRampRunning());
    EXPECT_EQ(part.VolumeRampStartMark(), 1234u);
    float level = -1.0f;
    EXPECT_FALSE(part.StepVolumeRamp(100, level));
    EXPECT_FALSE(part.StepVolumeRamp(150, level));
    EXPECT_FLOAT_EQ(level, 0.75f);
    EXPECT_EQ(part.VolumeRamp().elapsed, 250);
    // Past its end: the end level, and the ramp is gone.
    EXPECT_TRUE(part.StepVolumeRamp(800, level));
    EXPECT_FLOAT_EQ(level, 0.0f);
    EXPECT_EQ(part.VolumeRamp().duration, 0);
    EXPECT_FALSE(part.LevelRampRunning());

    // The preamp's ramp asks for its frames once; a new ramp while they
    // stand keeps them; its end withdraws them.
    part.StartGainRamp(400, 0.5f, 1.0f);
    part.KeepGainRampFrames(16);
    part.StartGainRamp(400, 0.5f, 1.0f);
    part.KeepGainRampFrames(16);
    EXPECT_EQ(part.GainRamp().frameRequest, 40u);
    EXPECT_FALSE(part.StepGainRamp(100, level));
    EXPECT_FLOAT_EQ(level, 0.625f);
    EXPECT_TRUE(part.StepGainRamp(1000, level));
    EXPECT_FLOAT_EQ(level, 1.0f);
    EXPECT_TRUE(part.LevelRampRunning()) << "the caller ends the preamp's ramp";
    part.EndGainRamp();
    EXPECT_FALSE(part.LevelRampRunning());
    EXPECT_EQ(ports.calls, (std::vector<std::string>{"request 40 every 16", "cancel 40"}));
}

TEST(PlaybackPart, AWakePlayStopsOnceItsMinutesRanOut) {
    CFakePorts ports;
    CPlaybackPart part(ports);
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    struct SCase {
        uint64_t now;
        int64_t minutes;
        uint64_t stopAt;  // 0: the play does not stop by itself
    };
    const SCase cases[] = {
        {1000, 1, 61000},
        {1000, 30, 1801000},
        {1000, 0, 0},
        {1000, -5, 0},
        // Past the clock's end it stops at the end, never at a wrapped time.
        {kMax - 59999, 1, kMax},
        {1000, std::numeric_limits<int64_t>::max(), kMax},
    };
    for (const SCase& c : cases) {
        part.TimerMarks().ArmWakeStop(c.now, c.minutes);
        EXPECT_EQ(part.TimerMarks().WakeStopAt(), c.stopAt) << c.now << " " << c.minutes;
    }
    part.TimerMarks().ArmWakeStop(1000, 2);
    EXPECT_FALSE(part.TimerMarks().TakeWakeStopDue(120999));
    EXPECT_TRUE(part.TimerMarks().TakeWakeStopDue(121000));
    EXPECT_FALSE(part.TimerMarks().TakeWakeStopDue(121001)) << "it stops once";
    EXPECT_EQ(part.TimerMarks().WakeStopAt(), 0u);
    // A new alarm without play time leaves nothing to stop.
    part.TimerMarks().ArmWakeStop(1000, 2);
    part.TimerMarks().ArmWakeStop(2000, 0);
    EXPECT_FALSE(part.TimerMarks().TakeWakeStopDue(kMax));
}

TEST(PlaybackPart, TheSleepMinutesShowOnlyWhenTheyChange) {
    CFakePorts ports;
    CPlaybackPart part(ports);
    EXPECT_EQ(part.TimerMarks().SleepMinutesShown(), -1);
    EXPECT_TRUE(part.TimerMarks().TakeSleepMinutes(30));
    EXPECT_FALSE(part.TimerMarks().TakeSleepMinutes(30));
    EXPECT_TRUE(part.TimerMarks().TakeSleepMinutes(29));
    part.TimerMarks().ForgetSleepMinutes();
    EXPECT_TRUE(part.TimerMarks().TakeSleepMinutes(29)) << "a timer set again shows its minutes";
    EXPECT_EQ(part.TimerMarks().SleepMinutesShown(), 29);
}

TEST(PlaybackPart, ASoundsFadeTimesFollowTheModes) {
    CFakePorts ports;
    CPlaybackPart part(ports);
    struct SCase {
        bool fadesOn, crossfade;
        int32_t fadeIn, fadeOut;
        int32_t wantIn, wantOut;
    };
    // Crossfade takes the crossfade times (3000, 0), else the fade times;
    // a fade of 0 ms asked for is 1 ms; no fades, no times.
    const SCase cases[] = {
        {false, false, 2000, 4000, 0, 0},      {false, true, 2000, 4000, 0, 0},
        {true, false, 2000, 4000, 2000, 4000}, {true, false, 0, 0, 1, 1},
        {true, true, 2000, 4000, 3000, 1},
    };
    for (const SCase& c : cases) {
        SPlaybackModes& modes = part.Modes();
        modes.fadesOn = c.fadesOn;
        modes.crossfadeMode = c.crossfade;
        modes.fadeInMs = c.fadeIn;
        modes.fadeOutMs = c.fadeOut;
        const CPlaybackPart::SFadeTimes times = part.SoundFadeTimes(3000, 0);
        EXPECT_EQ(times.inMs, c.wantIn) << c.fadesOn << c.crossfade << c.fadeIn;
        EXPECT_EQ(times.outMs, c.wantOut) << c.fadesOn << c.crossfade << c.fadeOut;
        EXPECT_EQ(part.CrossfadesTracks(), c.fadesOn && c.crossfade);
    }
}

TEST(PlaybackPart, ARefusedPreloadIsNotedOnlyForThePreloadOnItsWay) {
    CFakePorts ports;
    CPlaybackPart part(ports);
    part.SetCurrentSound(5);
    // Nothing on its way: a refusal is another open's.
    EXPECT_FALSE(part.NotePreloadRefused("smb://host/a.flac"));
    part.NotePreloadPending("smb://host/a.flac", 5);
    EXPECT_FALSE(part.NotePreloadRefused("smb://host/b.flac"));  // another entry
    part.SetCurrentSound(6);
    EXPECT_FALSE(part.NotePreloadRefused("smb://host/a.flac"));  // after another sound
    part.SetCurrentSound(0);
    EXPECT_FALSE(part.NotePreloadRefused("smb://host/a.flac"));  // no sound plays
    EXPECT_TRUE(part.TakeRefused().first.empty());
    part.SetCurrentSound(5);
    EXPECT_TRUE(part.NotePreloadRefused("smb://host/a.flac"));
    const auto refused = part.TakeRefused();
    EXPECT_EQ(refused.first, "smb://host/a.flac");
    EXPECT_EQ(refused.second, 5u);
    // Taken once: forgotten after.
    EXPECT_TRUE(part.TakeRefused().first.empty());
    EXPECT_EQ(part.TakeRefused().second, 0u);
    part.ClearPreloadPending();
    EXPECT_FALSE(part.NotePreloadRefused("smb://host/a.flac"));
}

TEST(PlaybackPart, ACueTracksTimesCountFromItsRange) {
    CFakePorts ports;
    CPlaybackPart part(ports);
    struct SCase {
        int64_t start, length;        // the play range (start -1: none)
        int64_t position, remaining;  // the engine's times of the file
        int64_t wantPosition, wantRemaining, wantLeft;
    };
    const SCase cases[] = {
        // No range: the file's times; its length unknown (0 + 0): no time left known.
        {-1, 0, 1000, 2000, 1000, 2000, 2000},
        {-1, 0, 0, 0, 0, 0, -1},
        // A track of 2400 ms from 600 ms: its middle, its start, before it,
        // past its end.
        {600, 2400, 1800, 1200, 1200, 1200, 1200},
        {600, 2400, 600, 3000, 0, 2400, 2400},
        {600, 2400, 100, 3500, 0, 2400, 2400},
        {600, 2400, 3500, 100, 2900, 0, 0},
    };
    for (const SCase& c : cases) {
        part.Ranges().start = c.start;
        part.Ranges().length = c.length;
        int64_t position = c.position;
        int64_t remaining = c.remaining;
        part.MakeRangeRelative(position, remaining);
        EXPECT_EQ(position, c.wantPosition) << c.start << " " << c.position;
        EXPECT_EQ(remaining, c.wantRemaining) << c.start << " " << c.position;
        EXPECT_EQ(part.TrackLeftMs(c.position, c.remaining), c.wantLeft)
            << c.start << " " << c.position;
    }
}

TEST(PlaybackPart, AQueriedPositionIsKeptAndThePlayedPartOnlyWhilePlaying) {
    CFakePorts ports;
    CPlaybackPart part(ports);
    part.SetPlaying(true);
    EXPECT_EQ(part.TakePosition({441000, 110250, 2500, 7500}), 2500);
    EXPECT_EQ(part.PlaybackInfo().positionFrames, 110250);
    EXPECT_FLOAT_EQ(part.Position().fraction, 0.25f);
    EXPECT_FLOAT_EQ(part.Position().played, 0.25f);
    // Stopped: the position moves, the part played stays.
    part.SetPlaying(false);
    EXPECT_EQ(part.TakePosition({441000, 330750, 7500, 2500}), 7500);
    EXPECT_FLOAT_EQ(part.Position().played, 0.25f);
    // The length not known: 0, the times kept, the fraction as it was.
    EXPECT_EQ(part.TakePosition({-1, -1, 0, 0}), 0);
    EXPECT_EQ(part.PlaybackInfo().totalFrames, -1);
    EXPECT_FLOAT_EQ(part.Position().fraction, 0.75f);
    // Rounded to the nearest ten-thousandth.
    EXPECT_EQ(part.TakePosition({-1, -1, 1, 2}), 3333);
    EXPECT_EQ(part.TakePosition({-1, -1, 2, 1}), 6667);

    // A held slider's quick queries: the fifth failure in a row asks for a
    // full query, and so does each one after it until one answers.
    for (int failure = 1; failure <= 4; ++failure)
        EXPECT_FALSE(part.QuickQueryGivesUp()) << failure;
    EXPECT_TRUE(part.QuickQueryGivesUp());
    EXPECT_TRUE(part.QuickQueryGivesUp());
    part.NoteQuickAnswer();
    EXPECT_FALSE(part.QuickQueryGivesUp());
}

TEST(PlaybackPart, AnHourOrMoreUsesTheLongFormat) {
    CFakePorts ports;
    CPlaybackPart part(ports);
    struct SCase {
        int64_t total;
        bool soundExists;
        bool unknownLength;
        bool longFormat;
    };
    const SCase cases[] = {
        {3600000, true, false, true},
        {3599000, true, false, false},
        {1000, true, false, false},
        {1000, true, true, true},
        // A sound of length 0 tells no length; no sound shows the short dashes.
        {0, true, false, true},
        {0, false, false, false},
    };
    for (const SCase& c : cases) {
        part.TimeTexts().unknownLength = c.unknownLength;
        part.ChooseTimeFormat(c.total, c.soundExists);
        EXPECT_EQ(part.TimeTexts().longFormat, c.longFormat) << c.total << " " << c.soundExists;
    }
}

TEST(PlaybackPart, ATimeLabelModeOutsideItsRangeIsTheElapsedTime) {
    CFakePorts ports;
    CPlaybackPart part(ports);
    const struct {
        int32_t set;
        int32_t kept;
    } cases[] = {{2, 2}, {3, 3}, {4, 0}, {1, 1}, {-1, 0}, {0, 0}, {1 << 30, 0}};
    for (const auto& c : cases) {
        part.SetTimeLabelMode(c.set);
        EXPECT_EQ(part.TimeLabelMode(), c.kept) << c.set;
    }
}

TEST(PlaybackPart, TheTimeTexts) {
    CFakePorts ports;
    CPlaybackPart part(ports);
    struct SCase {
        const char* name;
        int64_t position, remaining;
        STimeTextForm form;
        bool hideZeroElapsed;
        const char *elapsed, *remainingText, *total;  // "" for a text left alone
    };
    const SCase cases[] = {
        {"playing",
         1500,
         1500,
         {"S", false, true, true, 1.0f},
         false,
         "S 1500",
         "S 1500",
         "S 3000"},
        {"without the total",
         1500,
         1500,
         {"S", false, true, false, 1.0f},
         false,
         "S 1500",
         "S 1500",
         ""},
        // The tempo's rate: half speed takes twice the time.
        {"half speed",
         1500,
         1500,
         {"L", true, true, true, 0.5f},
         false,
         "L 3000",
         "L 3000",
         "L 6000"},
        {"at the start",
         0,
         3000,
         {"S", false, true, true, 1.0f},
         false,
         "00:00",
         "S 3000",
         "S 3000"},
        {"hidden zero", 0, 3000, {"S", false, true, true, 1.0f}, true, "", "S 3000", "S 3000"},
        {"no length", 0, 0, {"S", false, true, true, 1.0f}, false, "00:00", "00:00", "S 0"},
        {"no sound", 0, 0, {"S", false, false, true, 1.0f}, false, "--:--", "--:--", "S 0"},
        {"no sound, long",
         0,
         0,
         {"L", true, false, true, 1.0f},
         false,
         "--:--:--",
         "--:--:--",
         "L 0"},
        {"left not known",
         2000,
         -1,
         {"L", true, true, true, 1.0f},
         false,
         "L 2000",
         "00:00:00",
         "L 1999"},
        {"negative total", 0, -5, {"S", false, true, true, 1.0f}, false, "00:00", "00:00", "00:00"},
    };
    for (const SCase& c : cases) {
        STimeTexts& texts = part.TimeTexts();
        texts = {};
        texts.hideZeroElapsed = c.hideZeroElapsed;
        part.WriteTimeTexts({-1, -1, c.position, c.remaining}, c.form);
        EXPECT_STREQ(texts.elapsed, c.elapsed) << c.name;
        EXPECT_STREQ(texts.remaining, c.remainingText) << c.name;
        EXPECT_STREQ(texts.total, c.total) << c.name;
    }
}

TEST(PlaybackPart, TheSeeksThatLeaveAnABRepeat) {
    CFakePorts ports;
    CPlaybackPart part(ports);
    SPlaybackModes& modes = part.Modes();
    struct SCase {
        int32_t state;  // 0 none, 1 point A set, 2 the range in force
        int64_t target;
        bool leaves;
    };
    // Point A at frame 1000, the range 500 frames long.
    const SCase cases[] = {
        {0, 0, false},  {0, 5000, false}, {1, 999, true},   {1, 1000, true}, {1, 1001, false},
        {2, 999, true}, {2, 1000, false}, {2, 1500, false}, {2, 1501, true},
    };
    for (const SCase& c : cases) {
        modes.abPending = c.state;
        modes.abPointA = 1000;
        modes.abLength = 500;
        EXPECT_EQ(SeekLeavesAbRepeat(part.Modes(), c.target), c.leaves)
            << c.state << " " << c.target;
    }
    // Its end forgets the points and tells whether a range was in force.
    for (const int32_t state : {1, 2}) {
        modes.abPending = state;
        modes.abPointA = 1000;
        modes.abLength = 500;
        EXPECT_EQ(EndAbRepeat(part.Modes()), state == 2);
        EXPECT_EQ(modes.abPending, 0);
        EXPECT_EQ(modes.abPointA, 0);
        EXPECT_EQ(modes.abLength, 0);
        EXPECT_FALSE(SeekLeavesAbRepeat(part.Modes(), 0));
    }
}

TEST(PlaybackPart, ANetworkTrackThatStandsStallsOnceAndResumesWhenItMoves) {
    CFakePorts ports;
    CPlaybackPart part(ports);
    using EStep = CNetworkStall::EStallStep;
    struct SLook {
        uint32_t sound;
        int64_t positionMs;
        uint64_t now;
        EStep want;
    };
    // Each look in order, on one watch.
    const SLook looks[] = {
        {7, 1000, 10000, EStep::kMoved},       // the first look starts the watch
        {7, 1000, 11499, EStep::kStands},      // not yet 1500 ms
        {7, 1000, 11500, EStep::kStalled},     // 1500 ms: the notice shows
        {7, 1000, 20000, EStep::kStands},      // once
        {7, 1020, 20100, EStep::kResumed},     // it moves: the notice goes
        {7, 1040, 20200, EStep::kMoved},       // moving on, no notice to end
        {7, 1040, 21700, EStep::kStalled},     // standing again
        {8, 1040, 21800, EStep::kNoticeEnds},  // another sound: its notice goes
        {8, 1040, 23299, EStep::kStands},      // a new watch
        {8, 1040, 23300, EStep::kStalled},
    };
    for (const SLook& look : looks)
        EXPECT_EQ(part.NetworkStall().Step(look.sound, look.positionMs, look.now), look.want)
            << look.sound << " " << look.positionMs << " at " << look.now;
}

TEST(PlaybackPart, TheStreamWatchdogOpensAStreamCurrentFor45Seconds) {
    CFakePorts ports;
    CPlaybackPart part(ports);
    struct SCase {
        const char* what;
        bool stream;
        uint32_t noted;    // the sound the watch noted (0: none)
        uint64_t notedAt;  // SStreamWatch::kNoteNow: noted stale
        uint64_t now;
        bool due;
    };
    constexpr uint64_t kNow = SStreamWatch::kNoteNow;
    const SCase cases[] = {
        {"current for 45 s", true, 5, 1000, 46000, true},
        {"not yet", true, 5, 1000, 45999, false},
        {"noted stale", true, 5, kNow, 1000, true},
        {"no longer a stream", false, 5, kNow, 1000, false},
        {"another sound noted", true, 6, kNow, 1000, false},
        {"nothing noted", true, 0, kNow, 1000, false},
    };
    for (const SCase& c : cases) {
        part.SetCurrentSound(c.noted);
        part.NoteStreamSound(c.notedAt);
        part.SetCurrentSound(5);
        part.Track().stream = c.stream;
        EXPECT_EQ(part.StaleStreamDue(c.now), c.due) << c.what;
    }
}

TEST(PlaybackPart, ABackgroundOpensAnswerCountsOnlyForThePreloadOnItsWay) {
    CFakePorts ports;
    CPlaybackPart part(ports);
    using EAnswer = CPlaybackPart::EPreloadAnswer;
    const std::string a = "smb://host/a.flac";
    EXPECT_EQ(part.PreloadAnswerOf(a), EAnswer::kOther) << "nothing on its way";
    part.SetCurrentSound(5);
    part.NotePreloadPending(a, 5);
    EXPECT_TRUE(part.PreloadOnItsWay(a, 5));
    EXPECT_FALSE(part.PreloadOnItsWay(a, 6));
    EXPECT_FALSE(part.PreloadOnItsWay("smb://host/b.flac", 5));
    struct SCase {
        const char* what;
        std::string name;
        uint32_t current;
        EAnswer want;
    };
    const SCase cases[] = {
        {"awaited", a, 5, EAnswer::kAwaited},
        {"another entry", "smb://host/b.flac", 5, EAnswer::kOther},
        {"no name", "", 5, EAnswer::kOther},
        {"the track changed", a, 6, EAnswer::kForAnotherSound},
        {"nothing plays", a, 0, EAnswer::kForAnotherSound},
    };
    for (const SCase& c : cases) {
        part.SetCurrentSound(c.current);
        EXPECT_EQ(part.PreloadAnswerOf(c.name), c.want) << c.what;
    }
    part.ClearPreloadPending();
    part.SetCurrentSound(5);
    EXPECT_EQ(part.PreloadAnswerOf(a), EAnswer::kOther) << "cleared";
    EXPECT_FALSE(part.PreloadOnItsWay(a, 5));
}

TEST(PlaybackPart, ADroppedStreamIsReconnectedOnlyWhileItIsTheCurrentSound) {
    CFakePorts ports;
    CPlaybackPart part(ports);
    part.SetCurrentSound(9);
    part.NoteEndedStream(1234);
    EXPECT_FALSE(part.ReconnectDue()) << "no retry armed yet";
    part.Reconnect().Arm();
    EXPECT_TRUE(part.ReconnectDue());
    EXPECT_EQ(part.Reconnect().EndedAt(), 1234u);
    // Another sound current: the dropped one is not reconnected into it.
    part.SetCurrentSound(10);
    EXPECT_FALSE(part.ReconnectDue());
    part.SetCurrentSound(9);
    EXPECT_EQ(part.Reconnect().Take(), 9u);
    EXPECT_FALSE(part.ReconnectDue()) << "taken once";
    EXPECT_EQ(part.Reconnect().Take(), 0u);
    // Armed while nothing ended: nothing to reconnect.
    part.Reconnect().Arm();
    EXPECT_FALSE(part.ReconnectDue());
}

// The sound held for the next track change has one reference, the part's:
// setting another lets go of the one before, setting none (a track of a
// search result moved to the all-songs list, the shut-down) lets it go, and
// the part's end lets go of one still held, each exactly once. The sounds
// are the engine's own, counted by their own references.
TEST(PlaybackPart, TheHeldSoundIsLetGoOnceOnEveryPath) {
    test_support::CToneSounds tones("held", "_32");
    ASSERT_TRUE(tones.ok());
    ovix::sfx::ISound* const first = tones.first();
    ovix::sfx::ISound* const second = tones.second();
    const auto others = &test_support::CToneSounds::Others;
    {
        CFakePorts ports;
        CPlaybackPart part(ports);
        first->AddRef();
        part.SetHeldSound(first);
        EXPECT_EQ(part.HeldSound(), first);
        EXPECT_EQ(others(first), 1u) << "held";
        second->AddRef();
        part.SetHeldSound(second);
        EXPECT_EQ(others(first), 0u) << "replaced";
        EXPECT_EQ(others(second), 1u);
        part.SetHeldSound(nullptr);
        EXPECT_EQ(part.HeldSound(), nullptr);
        EXPECT_EQ(others(second), 0u) << "forgotten";
        part.SetHeldSound(nullptr);
        EXPECT_EQ(others(second), 0u) << "nothing held, nothing let go";
        first->AddRef();
        part.SetHeldSound(first);
    }
    EXPECT_EQ(others(first), 0u) << "held at the part's end";
    EXPECT_EQ(others(second), 0u);
    EXPECT_EQ(first->Release(), 0u);
    EXPECT_EQ(second->Release(), 0u);
}

TEST(PlaybackPart, TheOutputCheckLooksAgainOnlyAtAChangeItHasNotSeen) {
    CFakePorts ports;
    CPlaybackPart part(ports);
    EXPECT_TRUE(part.OutputCheck().Due()) << "no check ran yet";
    part.OutputCheck().NoteChecked();
    EXPECT_FALSE(part.OutputCheck().Due());
    part.OutputCheck().CountOutputChange();
    EXPECT_TRUE(part.OutputCheck().Due());
    part.OutputCheck().NoteChecked();
    part.OutputCheck().Forget();
    EXPECT_TRUE(part.OutputCheck().Due()) << "forgotten: the same output again";
    part.OutputCheck().NoteChecked();
    EXPECT_FALSE(part.OutputCheck().Due());

    EXPECT_EQ(0u, part.OutputCheck().AskedDeviceFormat());
    part.OutputCheck().SetAskedDeviceFormat(5);
    part.OutputCheck().CountOutputChange();
    part.OutputCheck().Forget();
    EXPECT_EQ(5u, part.OutputCheck().AskedDeviceFormat()) << "the asked format outlives the checks";
}

// Without a query of the format a sound wants, no output asks one of its
// own and the port is not asked; while a query is set the port answers, and
// the check's marks leave the query as it is.
TEST(PlaybackPart, TheOutputFormatIsAskedOnlyWhileAQueryIsSet) {
    CFakePorts ports;
    CPlaybackPart part(ports);
    COutputCheck& check = part.OutputCheck();
    EXPECT_FALSE(check.AsksFormat());
    EXPECT_EQ(check.WantedFormat(ports), 0u);
    EXPECT_EQ(ports.formatQueries, 0) << "no query: the port is not asked";
    const COutputCheck::FormatQuery query = [](CPlayer&) -> uint32_t { return 5; };
    check.SetFormatQuery(query);
    EXPECT_EQ(check.WantedFormat(ports), 0x25u);
    EXPECT_EQ(ports.formatQueries, 1);
    check.CountOutputChange();
    check.NoteChecked();
    check.Forget();
    EXPECT_EQ(check.FormatQueryOf(), query) << "the marks keep the query";
    check.SetFormatQuery(nullptr);
    EXPECT_EQ(check.WantedFormat(ports), 0u);
    EXPECT_EQ(ports.formatQueries, 1);
}

// The format texts are rebuilt only while due: due before they were ever
// shown, not once shown, due again once marked, and a clearing empties them
// and makes them due.
TEST(PlaybackPart, TheFormatTextsAreDueUntilShownAndOnceMarkedOrCleared) {
    CFakePorts ports;
    CPlaybackPart part(ports);
    EXPECT_TRUE(part.FormatTexts().Due()) << "never shown";
    SFormatTexts texts;
    std::snprintf(texts.format, sizeof texts.format, "%s", "FLAC");
    part.FormatTexts().Set(texts);
    EXPECT_TRUE(part.FormatTexts().Due()) << "built, not yet announced";
    part.FormatTexts().NoteShown();
    EXPECT_FALSE(part.FormatTexts().Due());
    EXPECT_STREQ(part.FormatTexts().Texts().format, "FLAC");
    part.FormatTexts().MarkDue();
    EXPECT_TRUE(part.FormatTexts().Due());
    part.FormatTexts().NoteShown();
    part.FormatTexts().Clear();
    EXPECT_TRUE(part.FormatTexts().Due()) << "cleared";
    EXPECT_STREQ(part.FormatTexts().Texts().format, "");
}

// The texts wait for the player's first start; a clearing after it empties
// them and keeps the start, so that they are built again at once.
TEST(PlaybackPart, TheFormatTextsWaitForTheFirstStartWhichAClearingKeeps) {
    CFakePorts ports;
    CPlaybackPart part(ports);
    EXPECT_FALSE(part.FormatTexts().PlayerStarted()) << "before any start";
    part.FormatTexts().NotePlayerStarted();
    part.FormatTexts().NotePlayerStarted();
    EXPECT_TRUE(part.FormatTexts().PlayerStarted());
    part.FormatTexts().Clear();
    EXPECT_TRUE(part.FormatTexts().PlayerStarted()) << "the clearing keeps the start";
    EXPECT_TRUE(part.FormatTexts().Due());
}

// Only the awaited icon request is the part's answer; a null one never is,
// not even while none is awaited.
TEST(PlaybackPart, OnlyTheAwaitedIconRequestIsAnswered) {
    CFakePorts ports;
    CPlaybackPart part(ports);
    alignas(std::max_align_t) static unsigned char bytes[2][64] = {};
    auto* older = reinterpret_cast<ovix::gfx::ITexture*>(bytes[0]);
    auto* newer = reinterpret_cast<ovix::gfx::ITexture*>(bytes[1]);
    EXPECT_FALSE(part.IconRequest().Awaits(nullptr));
    EXPECT_FALSE(part.IconRequest().Awaits(older));
    part.IconRequest().Await(older);
    part.IconRequest().Await(newer);
    EXPECT_FALSE(part.IconRequest().Awaits(older)) << "replaced by the newer request";
    EXPECT_TRUE(part.IconRequest().Awaits(newer));
    EXPECT_FALSE(part.IconRequest().Awaits(nullptr));
    part.IconRequest().Forget();
    EXPECT_FALSE(part.IconRequest().Awaits(newer));
}

// The engine threads leave their reports; the frame takes all of them at
// once and leaves none, and a report made after the take waits for the
// next one. A flag outside the reports is neither set nor reported.
TEST(PlaybackPart, TheEngineReportsWaitForTheFrameThatTakesThemAll) {
    CFakePorts ports;
    CPlaybackPart part(ports);
    SEngineCells& cells = part.EngineCells();
    const IPlayState& view = part;
    EXPECT_FALSE(view.EngineReportWaits());
    EXPECT_FALSE(cells.SetPending(-1));
    EXPECT_FALSE(cells.SetPending(kPendingFlagCount));
    EXPECT_FALSE(cells.IsPending(kPendingFlagCount));
    EXPECT_FALSE(view.EngineReportWaits()) << "no report of a flag outside them";

    std::thread engine([&cells] {
        EXPECT_TRUE(cells.SetPending(kPendingStopped));
        EXPECT_TRUE(cells.SetPending(kPendingNextStarted));
    });
    engine.join();
    EXPECT_TRUE(view.EngineReportWaits());
    EXPECT_TRUE(cells.IsPending(kPendingStopped));
    EXPECT_FALSE(cells.IsPending(kPendingStarted));
    EXPECT_EQ(cells.TakePending(), PendingBit(kPendingStopped) | PendingBit(kPendingNextStarted));
    EXPECT_FALSE(view.EngineReportWaits()) << "taken, none left";
    EXPECT_EQ(cells.TakePending(), 0u);

    cells.SetPending(kPendingRewound);
    cells.SetPending(kPendingStarted);
    cells.ClearPending(kPendingRewound);
    cells.ClearPending(-1);
    EXPECT_FALSE(cells.IsPending(kPendingRewound));
    EXPECT_EQ(cells.TakePending(), PendingBit(kPendingStarted)) << "the other report stays";
}

// A cue track's range end plays on only in the sound armed to, once per
// arming, and leaves that sound for the frame's track change (handed over
// once) with its report. The sounds are compared by address only.
TEST(PlaybackPart, ARangeEndPlaysOnOnlyInTheSoundArmedForItAndOnce) {
    CFakePorts ports;
    CPlaybackPart part(ports);
    SEngineCells& cells = part.EngineCells();
    alignas(std::max_align_t) static unsigned char bytes[2][64] = {};
    auto* armed = reinterpret_cast<ovix::sfx::ISound*>(bytes[0]);
    auto* other = reinterpret_cast<ovix::sfx::ISound*>(bytes[1]);
    EXPECT_FALSE(cells.RangeEndPlaysOn(armed)) << "nothing armed";
    EXPECT_FALSE(cells.RangeEndPlaysOn(nullptr));

    cells.rangePlaysOn.store(armed);
    EXPECT_FALSE(cells.RangeEndPlaysOn(other));
    EXPECT_FALSE(cells.RangeEndPlaysOn(nullptr));
    EXPECT_FALSE(cells.IsPending(kPendingPlayedOn));
    EXPECT_TRUE(cells.RangeEndPlaysOn(armed));
    EXPECT_TRUE(cells.IsPending(kPendingPlayedOn));
    EXPECT_EQ(cells.rangePlaysOn.load(), nullptr) << "the arming is used up";
    EXPECT_FALSE(cells.RangeEndPlaysOn(armed)) << "the next range end ends";
    EXPECT_EQ(cells.TakeRangePlayedOn(), armed);
    EXPECT_EQ(cells.TakeRangePlayedOn(), nullptr) << "handed over once";
}

// The stop at the list's end stands until the play's next start takes it,
// once; the output has given out the list's last sound only from the
// rendered frames the stop set on.
TEST(PlaybackPart, TheStopAtTheListsEndIsTakenOnceByTheNextStart) {
    CFakePorts ports;
    CPlaybackPart part(ports);
    const IPlayState& view = part;
    EXPECT_FALSE(view.StoppedAtListEnd());
    EXPECT_FALSE(part.TakeStoppedAtListEnd()) << "never stopped there";
    part.NoteStoppedAtListEnd();
    part.SetListEndOutFrames(44100);
    EXPECT_TRUE(view.StoppedAtListEnd());
    EXPECT_FALSE(view.ListEndRendered(44099));
    EXPECT_TRUE(view.ListEndRendered(44100));
    EXPECT_TRUE(part.TakeStoppedAtListEnd());
    EXPECT_FALSE(view.StoppedAtListEnd());
    EXPECT_FALSE(part.TakeStoppedAtListEnd()) << "a second start finds none";
}

// The set-up's reading of a sound's format: a new sound keeps the rate
// before as the previous one, the same sound read again does not, and a
// format not read leaves the rate and the channels as they were.
TEST(PlaybackPart, ANewSoundKeepsTheRateBeforeAsThePreviousOne) {
    CFakePorts ports;
    CPlaybackPart part(ports);
    const SSoundFacts& facts = part.SoundFacts();
    part.TakeSoundFormat(true, true, 44100, 2);
    EXPECT_EQ(facts.rate, 44100u);
    EXPECT_EQ(facts.previousRate, 0u) << "no sound before";
    part.TakeSoundFormat(true, true, 96000, 6);
    EXPECT_EQ(facts.rate, 96000u);
    EXPECT_EQ(facts.channels, 6u);
    EXPECT_EQ(facts.previousRate, 44100u);
    part.TakeSoundFormat(false, true, 48000, 2);
    EXPECT_EQ(facts.previousRate, 44100u) << "the same sound again";
    EXPECT_EQ(facts.rate, 48000u);
    part.TakeSoundFormat(true, false, 22050, 1);
    EXPECT_EQ(facts.previousRate, 48000u);
    EXPECT_EQ(facts.rate, 48000u) << "a format not read";
    EXPECT_EQ(facts.channels, 2u);
}

// The next-entry search goes backwards and a skip waits only until an
// entry starts; the core sees the waiting skip through the play's view.
TEST(PlaybackPart, AnEntrysStartEndsTheBackwardsSearchAndTheWaitingSkip) {
    CFakePorts ports;
    CPlaybackPart part(ports);
    const IPlayState& view = part;
    CTrackSearch& search = part.Search();
    EXPECT_FALSE(search.Backwards());
    EXPECT_FALSE(view.SkipPending());
    search.SetBackwards(true);
    search.SetSkipPending(true);
    EXPECT_TRUE(view.SkipPending());
    search.EndAtEntryStart();
    EXPECT_FALSE(search.Backwards());
    EXPECT_FALSE(view.SkipPending());
}

// Play goes on past the entry a list was started at only when that start
// gave no sound, only at that entry, and until an entry's sound starts.
TEST(PlaybackPart, PlayGoesOnPastAListsStartEntryOnlyWhileItGaveNoSound) {
    CFakePorts ports;
    CPlaybackPart part(ports);
    CTrackSearch& search = part.Search();
    EXPECT_FALSE(search.PlaysOnPast(0));
    search.NoteListStart(true, 42);
    EXPECT_TRUE(search.PlaysOnPast(42));
    EXPECT_FALSE(search.PlaysOnPast(43)) << "another entry fails by itself";
    search.EndAtEntryStart();
    EXPECT_TRUE(search.PlaysOnPast(42)) << "no sound started yet";
    search.NoteSoundStarted();
    EXPECT_FALSE(search.PlaysOnPast(42));
    search.NoteListStart(true, 42);
    search.NoteListStart(false, 0);
    EXPECT_FALSE(search.PlaysOnPast(42)) << "a later start that played";
    EXPECT_FALSE(search.PlaysOnPast(0));
}

// A load's start without a wish to play keeps one made before (the user
// pressed play while an earlier load ran); its end leaves the wish for the
// transport, and the answer's take clears it once.
TEST(PlaybackPart, TheWishToPlayALoadOutlivesTheLoadsStartAndEnd) {
    CFakePorts ports;
    CPlaybackPart part(ports);
    const IPlayState& view = part;
    CPendingLoad& load = part.PendingLoad();
    EXPECT_EQ(view.PendingOpen(), 0);
    load.Begin(77, true);
    EXPECT_EQ(view.PendingOpen(), 77);
    EXPECT_TRUE(view.PlayWhenLoaded());
    load.Begin(78, false);
    EXPECT_EQ(view.PendingOpen(), 78) << "the newer load is the one awaited";
    EXPECT_TRUE(view.PlayWhenLoaded()) << "a load's start keeps the wish";
    load.End();
    EXPECT_EQ(view.PendingOpen(), 0);
    EXPECT_TRUE(view.PlayWhenLoaded()) << "the load's end leaves the wish";
    EXPECT_TRUE(load.TakePlay(false));
    EXPECT_FALSE(view.PlayWhenLoaded());
    EXPECT_FALSE(load.TakePlay(false)) << "taken once";
}

// The notice's UTF-16 text of an ASCII one, and back.
CShownNotice::String Wide(std::string_view ascii) {
    CShownNotice::String text;
    for (const char c : ascii) {
        const auto unit = static_cast<unsigned short>(static_cast<unsigned char>(c));
        text.append(&unit, 1);
    }
    return text;
}
std::string Narrow(const CShownNotice::String& text) {
    std::string ascii;
    for (std::size_t i = 0; i < text.length(); ++i) ascii += static_cast<char>(text.data[i]);
    return ascii;
}

// Clearing the track's texts leaves a notice that is up (a loading or a
// failed open outlives the clearing); taken down, it keeps its text until the
// next clearing, which drops it once.
TEST(PlaybackPart, ANoticeLosesItsTextOnlyWhenTheTextsAreClearedWhileItIsDown) {
    CFakePorts ports;
    CPlaybackPart part(ports);
    const IPlayState& view = part;
    CShownNotice& notice = part.Notice();
    EXPECT_FALSE(view.NoticeShown());
    notice.Show(Wide("LOADING ..."));
    EXPECT_TRUE(view.NoticeShown());
    EXPECT_FALSE(notice.ForgetIfDown()) << "a notice that is up stays";
    EXPECT_EQ(Narrow(view.NoticeText()), "LOADING ...");
    notice.TakeDown();
    EXPECT_FALSE(view.NoticeShown());
    EXPECT_EQ(Narrow(view.NoticeText()), "LOADING ...") << "taking down keeps the text";
    EXPECT_TRUE(notice.ForgetIfDown());
    EXPECT_TRUE(view.NoticeText().empty());
    notice.Show(Wide("FAILED"));
    notice.Clear();
    EXPECT_FALSE(view.NoticeShown());
    EXPECT_TRUE(view.NoticeText().empty());
}

// The current track's texts: filled for a track, they show it and are not
// yet announced; clearing them empties the record and the lines but keeps
// the track they were filled for (its own change fills them no more), and
// only a new sound's set-up forgets it.
TEST(PlaybackPart, ClearingTheTrackTextsKeepsTheTrackTheyWereFilledFor) {
    CFakePorts ports;
    CPlaybackPart part(ports);
    CCurrentTrackTexts& texts = part.Texts();
    EXPECT_EQ(texts.ShownTrackId(), 0u);
    texts.Record().text[util::kTagTitle] = Wide("Sunrise");
    texts.Lines().title = Wide("Sunrise");
    texts.Lines().comment = Wide("live");
    texts.NoteAnnounced(5);
    texts.NoteFilled(7);
    EXPECT_EQ(texts.ShownTrackId(), 7u);
    EXPECT_EQ(texts.AnnouncedTrackId(), 0u) << "filled texts are announced anew";
    texts.NoteAnnounced(7);
    texts.ClearTexts();
    EXPECT_TRUE(texts.Record().text[util::kTagTitle].empty());
    EXPECT_TRUE(texts.Lines().title.empty());
    EXPECT_TRUE(texts.Lines().comment.empty());
    EXPECT_EQ(texts.ShownTrackId(), 7u) << "a clearing keeps the track filled for";
    EXPECT_EQ(texts.AnnouncedTrackId(), 7u);
    texts.ForgetAnnounced();
    EXPECT_EQ(texts.AnnouncedTrackId(), 0u);
    texts.ForgetFilled();
    EXPECT_EQ(texts.ShownTrackId(), 0u);
}

// A sound plays as a station only when its source is one of the library's;
// the next sound's set-up replaces the station or, for any other source,
// ends it.
TEST(PlaybackPart, ASoundPlaysAsAStationOnlyWhenItIsOneOfTheLibrarys) {
    CFakePorts ports;
    CPlaybackPart part(ports);
    CCurrentTrackTexts& texts = part.Texts();
    const struct {
        const char* source;
        bool libraryStation;
        const char* reference;
    } kSounds[] = {
        {"http://radio.example/live.mp3", false, ""},
        {"http://radio.example/jazz.mp3", true, "http://radio.example/jazz.mp3"},
        {"http://radio.example/news.aac", true, "http://radio.example/news.aac"},
        {"/music/song.flac", false, ""},
    };
    for (const auto& sound : kSounds) {
        SCOPED_TRACE(sound.source);
        texts.TakeSoundSource(sound.source, sound.libraryStation);
        EXPECT_EQ(texts.StationReference(), sound.reference);
        EXPECT_EQ(texts.StationPlays(), sound.libraryStation);
    }
    texts.TakeSoundSource("http://radio.example/jazz.mp3", true);
    texts.ClearTexts();
    EXPECT_TRUE(texts.StationPlays()) << "the texts' clearing keeps the station";
}

// While no interface is up the default album art is asked for once: the
// platform's lock screen keeps it from then on.
TEST(PlaybackPart, TheDefaultArtIsAskedForOnceWithoutAnInterface) {
    CFakePorts ports;
    CPlaybackPart part(ports);
    CDisplayMarks& marks = part.DisplayMarks();
    EXPECT_FALSE(marks.DefaultArtAsked());
    EXPECT_TRUE(marks.AskDefaultArtOnce());
    EXPECT_TRUE(marks.DefaultArtAsked());
    EXPECT_FALSE(marks.AskDefaultArtOnce()) << "asked once";
    EXPECT_FALSE(marks.AskDefaultArtOnce());
}

// The analyser's displays are cleared once after its data stops, and once
// more only after data came again.
TEST(PlaybackPart, TheAnalysersDisplaysAreClearedOnceEachTimeItsDataStops) {
    CFakePorts ports;
    CPlaybackPart part(ports);
    CDisplayMarks& marks = part.DisplayMarks();
    EXPECT_TRUE(marks.ClearAnalyserOnce()) << "nothing cleared them yet";
    EXPECT_FALSE(marks.ClearAnalyserOnce());
    marks.NoteAnalyserData();
    marks.NoteAnalyserData();
    EXPECT_TRUE(marks.ClearAnalyserOnce());
    EXPECT_FALSE(marks.ClearAnalyserOnce());
    EXPECT_FALSE(marks.DefaultArtAsked()) << "the marks are each their own";
}

// A category named while the interface was away waits, the last one named,
// until the browser shows one.
TEST(PlaybackPart, TheLastCategoryNamedWhileTheInterfaceIsAwayWaitsUntilOneShows) {
    CFakePorts ports;
    CPlaybackPart part(ports);
    CDisplayMarks& marks = part.DisplayMarks();
    EXPECT_FALSE(marks.AwaitedCategory().has_value());
    marks.AwaitCategory(3);
    marks.AwaitCategory(0);
    EXPECT_EQ(marks.AwaitedCategory(), std::optional<int32_t>(0)) << "the last one named";
    marks.ForgetAwaitedCategory();
    EXPECT_FALSE(marks.AwaitedCategory().has_value());
    EXPECT_TRUE(marks.ClearAnalyserOnce()) << "the marks are each their own";
}

// An interruption begins with either kind of report (1, 2), lasts through
// reports that name neither a beginning nor the end, and ends with 0; the
// USB output's wish asks the device again only when it changes.
TEST(PlaybackPart, AnInterruptionLastsUntilItsEndAndTheUsbWishChangesOnce) {
    CFakePorts ports;
    CPlaybackPart part(ports);
    COutputControls& controls = part.OutputControls();
    const struct {
        int32_t report;
        bool interrupted;
    } reports[] = {{3, false}, {1, true}, {3, true},  {-1, true}, {0, false},
                   {2, true},  {2, true}, {0, false}, {0, false}};
    for (const auto& r : reports) {
        controls.NoteInterruption(r.report);
        EXPECT_EQ(controls.Interrupted(), r.interrupted) << "report " << r.report;
    }
    EXPECT_FALSE(controls.WishUsbOutput(false)) << "no wish was made";
    EXPECT_TRUE(controls.WishUsbOutput(true));
    EXPECT_FALSE(controls.WishUsbOutput(true)) << "the same wish again";
    EXPECT_TRUE(controls.UsbOutputWished());
    EXPECT_TRUE(controls.WishUsbOutput(false));
    EXPECT_FALSE(controls.UsbOutputWished());
}

// The wake alarm's restore record is put back once: the active record is
// handed over whole and the record starts afresh, so a second end, or one
// while no alarm played, restores nothing.
TEST(PlaybackPart, TheWakeRestoreRecordIsTakenOnce) {
    CFakePorts ports;
    CPlaybackPart part(ports);
    CTimerMarks& marks = part.TimerMarks();
    SWakeRestore taken;
    taken.stageMask = 7;
    EXPECT_FALSE(marks.TakeWakeRestore(taken)) << "no alarm played";
    EXPECT_EQ(taken.stageMask, 7u) << "nothing handed over";
    SWakeRestore& record = marks.WakeRestore();
    record.active = true;
    record.UseType = true;
    record.listReference = {'T', 'O', 'P'};
    record.volumeGain = 0.5f;
    record.position = 0.25;
    ASSERT_TRUE(marks.TakeWakeRestore(taken));
    EXPECT_TRUE(taken.UseType);
    EXPECT_EQ(taken.listReference.size(), 3u);
    EXPECT_EQ(taken.volumeGain, 0.5f);
    EXPECT_EQ(taken.position, 0.25);
    EXPECT_FALSE(marks.WakeRestore().active);
    EXPECT_TRUE(marks.WakeRestore().listReference.empty());
    EXPECT_EQ(marks.WakeRestore().position, -1.0);
    SWakeRestore again;
    EXPECT_FALSE(marks.TakeWakeRestore(again)) << "taken once";
}

// No direct USB output opens on this platform: a part's output device offers
// no USB rate or DSD mode and never counts as an attached USB output, so a
// stop may always fade.
TEST(PlaybackPart, TheOutputDeviceOffersNoUsbRateOrDsdMode) {
    CFakePorts ports;
    const CPlaybackPart part(ports);
    EXPECT_EQ(part.OutputDevice().usbRateMask, 0u);
    EXPECT_EQ(part.OutputDevice().usbDsdCaps, 0u);
    EXPECT_FALSE(part.OutputDevice().usbAttached);
}

// The reopen's mark lasts while its scope does, on every way out of it (a
// throw too), and a reopen within another leaves it raised until the outer
// one ends.
TEST(PlaybackPart, TheReopensMarkLastsUntilTheOuterReopenEnds) {
    CFakePorts ports;
    CPlaybackPart part(ports);
    COutputControls& controls = part.OutputControls();
    EXPECT_FALSE(controls.Reopening());
    {
        COutputControls::CReopenScope outer(controls);
        EXPECT_TRUE(controls.Reopening());
        {
            COutputControls::CReopenScope inner(controls);
            EXPECT_TRUE(controls.Reopening());
        }
        EXPECT_TRUE(controls.Reopening()) << "the outer reopen still runs";
    }
    EXPECT_FALSE(controls.Reopening());
    try {
        COutputControls::CReopenScope failing(controls);
        throw 1;
    } catch (int) {
    }
    EXPECT_FALSE(controls.Reopening()) << "a throw ends the reopen too";
}

// A step's mark lasts exactly as long as its step, on every way out of it
// (a throw too), and an inner stop ends the outer one's mark as a stop's
// completion does; the wake lock is asked of the platform once a change.
TEST(PlaybackPart, AStepsMarkLastsForItsStepAndTheWakeLockIsAskedOnceAChange) {
    CFakePorts ports;
    CPlaybackPart part(ports);
    CStepMarks& steps = part.Steps();
    try {
        const auto stop = steps.HoldStop();
        EXPECT_TRUE(steps.Stopping());
        throw 1;
    } catch (int) {
    }
    EXPECT_FALSE(steps.Stopping()) << "a step left by a throw";
    {
        const auto stop = steps.HoldStop();
        {
            const auto inner = steps.HoldStop();
            EXPECT_TRUE(steps.Stopping());
        }
        EXPECT_FALSE(steps.Stopping()) << "the inner stop ended the mark";
        const auto again = steps.HoldStop();
        steps.EndStop();
        EXPECT_FALSE(steps.Stopping());
    }
    const struct {
        bool wanted;
        bool asked;
    } wishes[] = {{false, false}, {true, true}, {true, false}, {false, true}, {false, false}};
    for (const auto& w : wishes) {
        EXPECT_EQ(steps.NoteWakeLock(w.wanted), w.asked) << "wanted " << w.wanted;
        EXPECT_EQ(steps.WakeLockSent(), w.wanted);
    }
}

}  // namespace
}  // namespace ovix::mp::playback
