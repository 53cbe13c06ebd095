// Transport and position in process: the core started with the file driver
// as a host starts it, commands posted under the global lock, and the WAV it
// wrote read back against flac -d's references. Callback 14's elapsed and
// remaining times add up to ffprobe's length (a cue track: its own length);
// a seek lands on frame round(p x 0.0001 x length); previous rewinds from
// 30 % of the track on and goes back below; next walks the list and stops
// at its end; the loop types that command 38 steps to behave as named; a
// pause fades out over 500 ms and the resume goes on with the next source
// sample, none lost or repeated; a restart of the sound (task 98) goes on
// at the frame of the position it took; a play while the pause still fades
// out (or holds the sound at its end) takes the pause back, and the track
// plays on to its last sample; a second pause during the first one's fade
// stops at once and the next play is heard at full level.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kestrov/testing.h"
#include "playback_fixtures.h"
#include "playback_harness.h"
#include "player/core/player_posts.h"
#include "player/playback/playback_part_data.h"
#include "player/player.h"
#include "player/state/settings_block.h"
#include "player/tasks/task_release.h"
#include "player/tasks/task_types.h"
#include "sfx/sound.h"

namespace ovix::mp::testing {
namespace {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;
using host::testing::FlacSamples;
using host::testing::PlaybackFixtures;
using host::testing::PlayerWave;
using host::testing::ReferenceSamples;
using host::testing::SWaveSamples;

constexpr int32_t kCommandPause = 0;
constexpr int32_t kCommandPlay = 1;
constexpr int32_t kCommandNext = 2;
constexpr int32_t kCommandPrevious = 3;
constexpr int32_t kCommandToggle = 4;
constexpr int32_t kCommandSeek = 31;
constexpr int32_t kCommandLoopButton = 38;
constexpr uint32_t kSweepRate = 44100;
// The pause's fade ("StopFadeOut").
constexpr int kFadeOutMs = 500;
// A window of frames long enough to be found once in a sweep.
constexpr size_t kWindow = 64;

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// ffprobe's length of a file in whole ms.
int64_t ProbeMs(const std::string& path) {
    std::string out;
    EXPECT_TRUE(kt::RunCapture({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                                "default=nw=1:nk=1", path},
                               out));
    return static_cast<int64_t>(std::floor(std::stod(out.empty() ? "0" : out) * 1000.0));
}

// The first position report after `seen` reports that `holds`, waiting up to
// `timeout_ms`; the last report when none does.
CPlaybackHarness::SPosition ReportAfter(
    CPlaybackHarness& h, size_t seen,
    const std::function<bool(const CPlaybackHarness::SPosition&)>& holds, int timeout_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        const auto positions = h.Positions();
        for (size_t i = seen; i < positions.size(); ++i)
            if (holds(positions[i])) return positions[i];
        if (std::chrono::steady_clock::now() >= end)
            return positions.empty() ? CPlaybackHarness::SPosition{} : positions.back();
        Sleep(10);
    }
}

// A private copy of fixture files (the times stay) in a folder of its own.
std::string MusicOf(const kt::TempDir& dir, const std::string& name,
                    const std::vector<std::string>& files) {
    const std::string folder = dir.File(name);
    fs::create_directories(folder);
    for (const std::string& f : files) EXPECT_TRUE(kt::Run({"cp", "-a", f, folder}));
    return folder;
}

// The source frame whose window of kWindow frames the WAV holds from frame
// `at` on, or -1.
int64_t SourceFrameAt(const SWaveSamples& wave, size_t at, const std::vector<float>& ref) {
    const size_t ch = wave.channels;
    if ((at + kWindow) * ch > wave.samples.size()) return -1;
    const size_t frames = ref.size() / ch;
    for (size_t s = 0; s + kWindow <= frames; ++s) {
        bool same = true;
        for (size_t i = 0; i < kWindow * ch && same; ++i)
            same = wave.samples[at * ch + i] == ref[s * ch + i];
        if (same) return static_cast<int64_t>(s);
    }
    return -1;
}

bool Silent(const SWaveSamples& wave, size_t frame) {
    for (size_t c = 0; c < wave.channels; ++c)
        if (wave.samples[frame * wave.channels + c] != 0.0f) return false;
    return true;
}

class PlaybackTransport : public ::testing::Test {
protected:
    void SetUp() override {
        fixtures_ = PlaybackFixtures();
        ASSERT_FALSE(fixtures_.empty());
        ASSERT_TRUE(dir_.ok());
        wav_ = dir_.File("out.wav");
    }
    std::string Sweep(const char* name) { return fixtures_ + "/gapless/flac/" + name; }

    std::string fixtures_;
    kt::TempDir dir_{"playback-transport"};
    std::string wav_;
};

TEST_F(PlaybackTransport, ElapsedAndRemainingAddUpToTheLength) {
    // A whole second, and 100003 frames (2267.64 ms).
    for (const std::string& track : {fixtures_ + "/unity/s16_44.flac", Sweep("c_first.flac")}) {
        SCOPED_TRACE(track);
        const int64_t length = ProbeMs(track);
        CPlaybackHarness h(wav_);
        ASSERT_TRUE(h.Started());
        ASSERT_TRUE(h.PlayFolder(MusicOf(dir_, fs::path(track).stem().string(), {track})))
            << h.UnavailableMet();
        Sleep(600);
        const auto positions = h.Positions();
        ASSERT_FALSE(positions.empty()) << "no position was reported";
        for (const auto& p : positions) EXPECT_EQ(p.elapsed + p.remaining, length) << p.elapsed;
    }
}

TEST_F(PlaybackTransport, ACueTrackReportsItsOwnLengthFromItsStart) {
    // The sheet's tracks: 1 s 37/75 (65856 frames), and the rest of the image.
    const int64_t image = ProbeMs(fixtures_ + "/cue/image.flac");
    const int64_t first = 65856 * 1000 / kSweepRate;
    CPlaybackHarness h(wav_);
    ASSERT_TRUE(h.Started());
    h.Command(kCommandLoopButton);
    h.Command(kCommandLoopButton);
    ASSERT_TRUE(h.PlayFolder(
        MusicOf(dir_, "cue", {fixtures_ + "/cue/image.flac", fixtures_ + "/cue/image.cue"})));
    Sleep(400);
    auto positions = h.Positions();
    ASSERT_FALSE(positions.empty());
    EXPECT_EQ(positions.back().elapsed + positions.back().remaining, first);
    EXPECT_LT(positions.back().elapsed, first);
    const size_t seen = positions.size();
    h.Command(kCommandNext);
    // The second track: the image's rest, counted from its own start.
    const int64_t second = image - static_cast<int64_t>(65856 * 1000 / kSweepRate);
    const auto report = ReportAfter(
        h, seen, [first](const auto& p) { return p.elapsed + p.remaining != first; }, 3000);
    EXPECT_NEAR(report.elapsed + report.remaining, second, 1);
    EXPECT_LT(report.elapsed, 600);
}

// The seek command's time is a frame of the track, not the nearest
// ten-thousandth of the track's length (which here is 22 frames later).
TEST_F(PlaybackTransport, ASeekLandsOnTheFrameOfItsTime) {
    const std::string track = Sweep("c_first.flac");
    const std::vector<float> ref = ReferenceSamples(Sweep("c_first.ref"), 16);
    const int64_t to_ms = 1500;
    const int64_t target = to_ms * kSweepRate / 1000;
    CPlaybackHarness h(wav_);
    ASSERT_TRUE(h.Started());
    ASSERT_TRUE(h.PlayFolder(MusicOf(dir_, "seek", {track})));
    Sleep(300);
    h.Command(kCommandSeek, 0, to_ms);
    ASSERT_TRUE(h.WaitFor([](CPlayer& pl) { return !pl.IsPlaying(); }, 5000));
    h.Stop();
    const SWaveSamples wave = PlayerWave(wav_);
    ASSERT_EQ(wave.channels, 2u);
    // Walk the WAV: the frame after the first break of continuity is where the
    // seek landed.
    const size_t first = host::testing::FirstSoundingFrame(wave);
    const int64_t start = SourceFrameAt(wave, first, ref);
    ASSERT_EQ(start, 0) << "the track does not start with its first frame";
    size_t at = first;
    const size_t total = wave.samples.size() / 2;
    while (at < total && wave.samples[at * 2] == ref[(at - first) * 2] &&
           wave.samples[at * 2 + 1] == ref[(at - first) * 2 + 1])
        ++at;
    // A pause between the two parts is allowed: silence is skipped.
    while (at < total && Silent(wave, at)) ++at;
    ASSERT_LT(at, total) << "nothing after the seek";
    EXPECT_EQ(SourceFrameAt(wave, at, ref), target);
}

// A seek past a cue track's end ends the track there: the next sound after
// the seek is the image's first track's last millisecond, going on into the
// second track, not the first track again from its start.
TEST_F(PlaybackTransport, ASeekPastACueTracksEndGoesOnFromItsEnd) {
    const std::string image = fixtures_ + "/cue/image.flac";
    const std::vector<float> ref = FlacSamples(image);
    CPlaybackHarness h(wav_);
    ASSERT_TRUE(h.Started());
    h.Command(kCommandLoopButton);
    h.Command(kCommandLoopButton);
    ASSERT_TRUE(h.PlayFolder(MusicOf(dir_, "cue-seek", {image, fixtures_ + "/cue/image.cue"})));
    Sleep(300);
    h.Command(kCommandSeek, 0, 60000);
    ASSERT_TRUE(h.WaitFor([](CPlayer& pl) { return !pl.IsPlaying(); }, 8000));
    h.Stop();
    const SWaveSamples wave = PlayerWave(wav_);
    ASSERT_EQ(wave.channels, 2u);
    const size_t first = host::testing::FirstSoundingFrame(wave);
    ASSERT_EQ(SourceFrameAt(wave, first, ref), 0);
    size_t at = first;
    const size_t total = wave.samples.size() / 2;
    while (at < total && wave.samples[at * 2] == ref[(at - first) * 2] &&
           wave.samples[at * 2 + 1] == ref[(at - first) * 2 + 1])
        ++at;
    while (at < total && Silent(wave, at)) ++at;
    ASSERT_LT(at, total) << "nothing after the seek";
    // The first track ends at 1 s 37/75 (65856 frames), its range in whole
    // milliseconds: within 3 ms before that.
    const int64_t landed = SourceFrameAt(wave, at, ref);
    EXPECT_GE(landed, 65856 - 3 * 44) << landed;
    EXPECT_LE(landed, 65856) << landed;
}

TEST_F(PlaybackTransport, TheNextTrackIsPreloadedBeforeTheEnd) {
    CPlaybackHarness h(wav_);
    ASSERT_TRUE(h.Started());
    h.Command(kCommandLoopButton);
    h.Command(kCommandLoopButton);
    ASSERT_TRUE(h.PlayFolder(MusicOf(
        dir_, "preload", {Sweep("c_first.flac"), Sweep("b_second.flac"), Sweep("a_third.flac")})));
    const int64_t first = h.CurrentTrack();
    bool armed = false;
    float fraction = 0;
    // Prepared (and linked) while the first track still plays.
    EXPECT_TRUE(h.WaitFor(
        [&](CPlayer& p) {
            armed = armed || p.PlaybackPart().Preload().armed;
            fraction = p.PlaybackPart().Position().played;
            return p.GetCurrentTrackId() != first || p.PreloadedSound() != 0;
        },
        4000));
    EXPECT_EQ(h.CurrentTrack(), first) << "armed " << armed << ", played " << fraction;
}

TEST_F(PlaybackTransport, ANextWithCrossfadeHandsOverAndPlaysOn) {
    CPlaybackHarness h(wav_);
    ASSERT_TRUE(h.Started());
    h.Command(kCommandLoopButton);
    h.Command(kCommandLoopButton);
    ASSERT_TRUE(h.PlayFolder(
        MusicOf(dir_, "crossfade",
                {Sweep("c_first.flac"), Sweep("b_second.flac"), Sweep("a_third.flac")})));
    h.WithPlayer([](CPlayer& p) {
        p.PlaybackModes().fadesOn = true;
        p.PlaybackModes().crossfadeMode = true;
        p.MutableSettings().CrossfadeManual = true;
    });
    const int64_t first = h.CurrentTrack();
    Sleep(300);
    h.Command(kCommandNext);
    // Once the next track is current, the first one still fades out under it.
    bool fading = false;
    EXPECT_TRUE(h.WaitFor(
        [first, &fading](CPlayer& p) {
            if (p.GetCurrentTrackId() == first) return false;
            sfx::ISound* old = p.PlaybackPart().EngineCells().retiredSound.load();
            fading = old != nullptr && (old->GetPlayState() & sfx::kPlayStatePlaying) != 0;
            return true;
        },
        3000));
    EXPECT_TRUE(fading) << "the crossfade must not cut the first track off";
    Sleep(300);
    h.Command(kCommandSeek, 0, 500);
    Sleep(300);
    EXPECT_TRUE(h.Playing());
}

TEST_F(PlaybackTransport, PreviousRewindsFrom30PercentAndGoesBackBelow) {
    CPlaybackHarness h(wav_);
    ASSERT_TRUE(h.Started());
    // Looping off: the list plays on from track to track.
    h.Command(kCommandLoopButton);
    h.Command(kCommandLoopButton);
    ASSERT_TRUE(h.PlayFolder(MusicOf(
        dir_, "prev", {Sweep("c_first.flac"), Sweep("b_second.flac"), Sweep("a_third.flac")})));
    const int64_t first = h.CurrentTrack();
    h.Command(kCommandNext);
    ASSERT_TRUE(h.WaitFor([first](CPlayer& p) { return p.GetCurrentTrackId() != first; }, 3000));
    const int64_t second = h.CurrentTrack();
    // Past 30 % of 2.2 s: back to the start of the same track.
    Sleep(1000);
    int32_t before = 0;
    h.WithPlayer([&](CPlayer& p) { before = p.GetPositionFraction(); });
    EXPECT_GE(before, 3000);
    h.Command(kCommandPrevious);
    Sleep(150);
    EXPECT_EQ(h.CurrentTrack(), second);
    int32_t after = 0;
    h.WithPlayer([&](CPlayer& p) { after = p.GetPositionFraction(); });
    EXPECT_LT(after, 1500) << "not rewound";
    // Below 30 %: the track before.
    h.Command(kCommandPrevious);
    int32_t last = 0;
    EXPECT_TRUE(h.WaitFor(
        [&](CPlayer& p) {
            last = p.GetPositionFraction();
            return p.GetCurrentTrackId() == first;
        },
        3000))
        << "position " << last << " of 10000";
}

TEST_F(PlaybackTransport, NextWalksTheListAndItsEndStops) {
    const std::string list = fixtures_ + "/list";
    CPlaybackHarness h(wav_);
    ASSERT_TRUE(h.Started());
    // Looping off: Single -> SingleNext -> List without looping.
    h.Command(kCommandLoopButton);
    h.Command(kCommandLoopButton);
    ASSERT_TRUE(h.PlayFolder(
        MusicOf(dir_, "next", {list + "/1.flac", list + "/2.flac", list + "/3.flac"})));
    std::vector<int64_t> seen = {h.CurrentTrack()};
    for (int i = 0; i < 2; ++i) {
        h.Command(kCommandNext);
        const int64_t before = seen.back();
        ASSERT_TRUE(
            h.WaitFor([before](CPlayer& p) { return p.GetCurrentTrackId() != before; }, 3000));
        seen.push_back(h.CurrentTrack());
    }
    EXPECT_NE(seen[0], seen[2]);
    h.Command(kCommandNext);
    EXPECT_TRUE(h.WaitFor([](CPlayer& p) { return !p.IsPlaying(); }, 3000));
}

struct SLoopCase {
    const char* name;
    int presses;      // of the loop button from the player's default (Single, looping on)
    size_t changes;   // track starts seen within the run
    bool stops;       // nothing plays at the end of the run
    bool same_track;  // every start is the first track
};

class PlaybackLoops : public PlaybackTransport, public ::testing::WithParamInterface<SLoopCase> {};

TEST_P(PlaybackLoops, LoopTypeBehavesAsNamed) {
    const SLoopCase& c = GetParam();
    const std::string list = fixtures_ + "/list";
    CPlaybackHarness h(wav_);
    ASSERT_TRUE(h.Started());
    for (int i = 0; i < c.presses; ++i) h.Command(kCommandLoopButton);
    ASSERT_TRUE(h.PlayFolder(
        MusicOf(dir_, "loop", {list + "/1.flac", list + "/2.flac", list + "/3.flac"})));
    std::vector<int64_t> starts = {h.CurrentTrack()};
    // Three 1 s tracks and one more: watch the track id and the sound.
    uint32_t sound = 0;
    h.WithPlayer([&](CPlayer& p) { sound = p.CurrentSound(); });
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(4600);
    while (std::chrono::steady_clock::now() < end) {
        uint32_t now = 0;
        int64_t id = 0;
        h.WithPlayer([&](CPlayer& p) {
            now = p.IsPlaying() ? p.CurrentSound() : 0;
            id = p.GetCurrentTrackId();
        });
        if (now != 0 && now != sound) starts.push_back(id);
        if (now != 0) sound = now;
        Sleep(5);
    }
    EXPECT_EQ(starts.size(), c.changes);
    EXPECT_EQ(!h.Playing(), c.stops);
    if (c.same_track) {
        for (int64_t id : starts) EXPECT_EQ(id, starts[0]);
    } else if (starts.size() > 3) {
        EXPECT_EQ(starts[3], starts[0]) << "the list starts again";
    }
}

INSTANTIATE_TEST_SUITE_P(Types, PlaybackLoops,
                         ::testing::Values(SLoopCase{"Single", 0, 1, true, true},
                                           SLoopCase{"List", 3, 5, false, false},
                                           SLoopCase{"ListOnce", 4, 3, true, false},
                                           SLoopCase{"Track", 5, 5, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Task 98 opens the current sound again and seeks it to where it was: the
// WAV plays the source from its start, then, after the break, goes on at
// the frame of the position fraction the restart took.
TEST_F(PlaybackTransport, ARestartOfTheSoundGoesOnAtItsPosition) {
    const std::string track = Sweep("c_first.flac");
    const std::vector<float> ref = ReferenceSamples(Sweep("c_first.ref"), 16);
    const int64_t frames = static_cast<int64_t>(ref.size() / 2);
    CPlaybackHarness h(wav_);
    ASSERT_TRUE(h.Started());
    ASSERT_TRUE(h.PlayFolder(MusicOf(dir_, "restart", {track})));
    Sleep(700);
    int32_t p = -1;
    int64_t trackBefore = 0;
    int64_t trackAfter = 0;
    bool playingAfter = false;
    h.WithPlayer([&](CPlayer& player) {
        p = player.GetPositionFraction();
        trackBefore = player.GetCurrentTrackId();
        player.PostReopenTrack();
        oxautil::EventObject* task =
            posts::TakeFirstQueued(player.GetTaskQueue(), kTaskReopenTrack);
        ASSERT_NE(task, nullptr);
        player.RunTask(task);
        ReleaseTask(task);
        trackAfter = player.GetCurrentTrackId();
        playingAfter = player.CurrentSound() != 0;
    });
    EXPECT_EQ(trackAfter, trackBefore);
    EXPECT_TRUE(playingAfter);
    ASSERT_GT(p, 0);
    ASSERT_TRUE(h.WaitFor([](CPlayer& pl) { return !pl.IsPlaying(); }, 5000));
    h.Stop();
    const SWaveSamples wave = PlayerWave(wav_);
    ASSERT_EQ(wave.channels, 2u);
    const size_t first = host::testing::FirstSoundingFrame(wave);
    ASSERT_EQ(SourceFrameAt(wave, first, ref), 0)
        << "the track does not start with its first frame";
    size_t at = first;
    const size_t total = wave.samples.size() / 2;
    while (at < total && at - first < ref.size() / 2 &&
           wave.samples[at * 2] == ref[(at - first) * 2] &&
           wave.samples[at * 2 + 1] == ref[(at - first) * 2 + 1])
        ++at;
    const size_t heard = at - first;
    while (at < total && Silent(wave, at)) ++at;
    ASSERT_LT(at, total) << "nothing after the restart";
    // A fade-in may shape the first frames: find the source from a later
    // window and count back.
    const size_t probe = at + 2048;
    const int64_t source = SourceFrameAt(wave, probe, ref);
    ASSERT_GE(source, 0) << "the restarted sound is not the source's";
    const int64_t target = std::llround(static_cast<double>(p) * 0.0001 * frames);
    EXPECT_EQ(source - static_cast<int64_t>(probe - at), target) << "p = " << p;
    // The position the restart took is the one the output had reached, up
    // to what the engine had mixed ahead of it.
    EXPECT_LT(std::llabs(target - static_cast<int64_t>(heard)), kSweepRate / 2)
        << "heard " << heard << " frames, restarted at " << target;
}

TEST_F(PlaybackTransport, PauseFadesOutAndResumeGoesOnWithTheNextSample) {
    const std::string track = Sweep("c_first.flac");
    const std::vector<float> ref = ReferenceSamples(Sweep("c_first.ref"), 16);
    CPlaybackHarness h(wav_);
    ASSERT_TRUE(h.Started());
    ASSERT_TRUE(h.PlayFolder(MusicOf(dir_, "pause", {track})));
    // Not a multiple of the half-second poll: the pause comes while the
    // background frames rest between two pieces of work, not right after a
    // frame, and its fade must still take its whole time.
    Sleep(700);
    h.Command(kCommandToggle);
    Sleep(kFadeOutMs + 700);
    h.Command(kCommandToggle);
    ASSERT_TRUE(h.WaitFor([](CPlayer& p) { return p.IsPlaying(); }, 2000));
    ASSERT_TRUE(h.WaitFor([](CPlayer& p) { return !p.IsPlaying(); }, 5000));
    h.Stop();
    const SWaveSamples wave = PlayerWave(wav_);
    ASSERT_EQ(wave.channels, 2u);
    const size_t total = wave.samples.size() / 2;
    const size_t first = host::testing::FirstSoundingFrame(wave);
    // Exact up to the fade.
    size_t at = first;
    while (at < total && wave.samples[at * 2] == ref[(at - first) * 2]) ++at;
    const size_t fade_from = at;
    // The fade: the source's frames, scaled down, then silence.
    size_t last = fade_from;
    while (last < total && !Silent(wave, last)) ++last;
    ASSERT_LT(last, total);
    const double fade_ms = (last - fade_from) * 1000.0 / kSweepRate;
    // The fade starts a little after the pause (its first rendered block),
    // and lasts its length up to a block at each end.
    EXPECT_GE(fade_ms, kFadeOutMs - 100.0);
    EXPECT_LE(fade_ms, kFadeOutMs + 50.0);
    for (size_t f = fade_from; f < last; f += 97)
        EXPECT_LE(std::fabs(wave.samples[f * 2]), std::fabs(ref[(f - first) * 2]) + 1e-7f);
    // And it follows its straight line down, 0.01 in each 5 ms: the mean gain
    // of the sweep's loud samples moves by at most half again as much from
    // one 5 ms stretch to the next. Set once a frame, the level went down in
    // steps of a tenth or more as the output rendered its bursts.
    const size_t stretch = kSweepRate / 200;
    double previous = -1.0, moved = 0.0;
    size_t movedAt = 0, measured = 0;
    for (size_t from = fade_from; from + stretch <= last; from += stretch) {
        double sum = 0.0;
        int count = 0;
        for (size_t f = from; f < from + stretch; ++f) {
            const float want = ref[(f - first) * 2];
            if (std::fabs(want) < 0.1f) continue;
            sum += wave.samples[f * 2] / want;
            ++count;
        }
        if (count < 10) {
            previous = -1.0;
            continue;
        }
        const double gain = sum / count;
        ++measured;
        if (previous >= 0.0 && std::fabs(gain - previous) > moved) {
            moved = std::fabs(gain - previous);
            movedAt = from;
        }
        previous = gain;
    }
    EXPECT_LT(moved, 0.015) << "at frame " << movedAt << ", the fade from " << fade_from;
    EXPECT_GT(measured, (last - fade_from) / stretch * 3 / 4) << "too few loud stretches";
    // The next source frame after the last faded one follows the silence.
    const size_t next_source = last - first;
    size_t resumed = last;
    while (resumed < total && Silent(wave, resumed)) ++resumed;
    ASSERT_LT(resumed, total) << "nothing after the pause";
    // Find where the resumed part sits in the source from a later window (a
    // fade-in may change its first frames), then count back.
    const size_t probe = resumed + 2048;
    const int64_t source = SourceFrameAt(wave, probe, ref);
    ASSERT_GE(source, 0) << "the resumed sound is not the source's";
    EXPECT_EQ(static_cast<size_t>(source) - (probe - resumed), next_source);
}

// Plays `track` alone from a folder of its own into `wav`: each step is a
// command and the time to wait after it, the first from 0.5 s into the
// track; then the track's end (2.3 s) stops the list.
void PlayWithCommands(const kt::TempDir& dir, const std::string& wav, const std::string& track,
                      const std::vector<std::pair<int32_t, int>>& steps) {
    CPlaybackHarness h(wav);
    ASSERT_TRUE(h.Started());
    ASSERT_TRUE(h.PlayFolder(MusicOf(dir, fs::path(wav).stem().string(), {track})));
    Sleep(500);
    for (const auto& [command, wait_ms] : steps) {
        h.Command(command);
        Sleep(wait_ms);
    }
    ASSERT_TRUE(h.WaitFor([](CPlayer& p) { return p.IsPlaying(); }, 2000));
    ASSERT_TRUE(h.WaitFor([](CPlayer& p) { return !p.IsPlaying(); }, 8000));
    h.Stop();
}

// A pause and a play a moment later (a double press): the play takes the
// pause back, during its fade or at its end where the sound is held, and
// the track is heard to its last frame. The pause's fade used to run on and
// stop the sound the play had asked for.
TEST_F(PlaybackTransport, APlayWhileThePauseFadesOutTakesThePauseBack) {
    const std::string track = Sweep("c_first.flac");
    const std::vector<float> ref = ReferenceSamples(Sweep("c_first.ref"), 16);
    const size_t frames = ref.size() / 2;
    for (int delay : {150, kFadeOutMs + 20}) {
        SCOPED_TRACE("play " + std::to_string(delay) + " ms after the pause");
        const std::string wav = dir_.File("back" + std::to_string(delay) + ".wav");
        PlayWithCommands(dir_, wav, track, {{kCommandPause, delay}, {kCommandPlay, 0}});
        const SWaveSamples wave = PlayerWave(wav);
        ASSERT_EQ(wave.channels, 2u);
        size_t end = wave.samples.size() / 2;
        while (end > 0 && Silent(wave, end - 1)) --end;
        ASSERT_GT(end, kWindow);
        EXPECT_EQ(SourceFrameAt(wave, end - kWindow, ref), static_cast<int64_t>(frames - kWindow))
            << "the sound ends elsewhere than at the track's end";
    }
}

// A second pause while the first one fades out stops at once; the play after
// it is heard at the source's own level. The refused second fade used to
// leave its start level (the first fade's level so far) for the first fade's
// end to restore, so that each double pause lowered the output for good.
TEST_F(PlaybackTransport, ASecondPauseDuringTheFadeLeavesTheLevelWhole) {
    const std::string track = Sweep("c_first.flac");
    const std::vector<float> ref = ReferenceSamples(Sweep("c_first.ref"), 16);
    PlayWithCommands(dir_, wav_, track,
                     {{kCommandPause, 200}, {kCommandPause, kFadeOutMs + 400}, {kCommandPlay, 0}});
    const SWaveSamples wave = PlayerWave(wav_);
    ASSERT_EQ(wave.channels, 2u);
    const size_t total = wave.samples.size() / 2;
    size_t at = host::testing::FirstSoundingFrame(wave);
    while (at < total && !Silent(wave, at)) ++at;
    while (at < total && Silent(wave, at)) ++at;
    ASSERT_LT(at + 2048 + kWindow, total) << "nothing after the pauses";
    EXPECT_GE(SourceFrameAt(wave, at + 2048, ref), 0)
        << "the resumed sound is not the source at its own level";
}

}  // namespace
}  // namespace ovix::mp::testing
