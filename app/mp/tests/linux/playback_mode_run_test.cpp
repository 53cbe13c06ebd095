// The playback mode dialog in the real program, headless: the radio of the
// play-list-once row, then that row's rewind chooser set by its Undo (rewind
// on) and done, then the dialog's Done: the "SETTING__PLISTBHVR" row the
// save at the end writes reads back (sqlite3) with the loop type 4 and the
// rewind option on. The same run, looping on, then plays a list of three
// short FLACs in each mode the dialog sets, into a WAV checked against the
// tracks' flac -d samples: the list once, joined sample for sample, back at
// its first entry; one track; one track, then the next (held as one track);
// one track looping; the list looping round, each join without a frame
// between. Before all that, a stop whose fade-out outlasts
// the first track: the list's play after it starts from that track.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kestrov/testing.h"
#include "kestrov/text_pattern.h"
#include "object_tree_file.h"
#include "player_library.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace playback_mode_run {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

// The list's tracks in its own order (neither the names' nor the files'
// times), short noise.
struct SListTrack {
    const char* file;
    const char* seconds;
};
constexpr SListTrack kListTracks[] = {{"b.flac", "0.6"}, {"c.flac", "0.8"}, {"a.flac", "0.7"}};

// A track's place in the joined samples of the list.
struct SJoinedTrack {
    std::string name;
    size_t first = 0;
    size_t frames = 0;
};

std::string DescribeRuns(const std::vector<SSourceRun>& runs,
                         const std::vector<SJoinedTrack>& tracks) {
    std::string words;
    for (size_t i = 0; i < runs.size(); ++i) {
        const SSourceRun& r = runs[i];
        if (i > 0) words += runs[i - 1].wav + runs[i - 1].frames == r.wav ? "-" : " ";
        for (const SJoinedTrack& t : tracks) {
            const size_t end = t.first + t.frames;
            if (r.ref >= end || r.ref + r.frames <= t.first) continue;
            const bool whole = r.ref <= t.first && r.ref + r.frames >= end;
            words += whole ? std::string(1, static_cast<char>(std::toupper(t.name[0]))) : t.name;
        }
    }
    return words;
}

TEST(PlaybackModeRun, PlayListOnceWithRewindIsStoredAndPlaysTheListOnce) {
    ProgramSandbox box("playback-mode-run");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music");
    fs::create_directories(music);
    std::string list = "#EXTM3U\n";
    // The three tracks' samples as flac -d gives them, joined in the list's
    // order, and where each begins in them.
    std::vector<float> joined;
    std::vector<SJoinedTrack> tracks;
    for (const SListTrack& t : kListTracks) {
        const std::string song = music + "/" + t.file;
        ASSERT_TRUE(kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", song, "synth",
                             t.seconds, "whitenoise", "vol", "0.3"}));
        list += std::string(t.file) + "\n";
        const std::vector<float> part = FlacSamples(song);
        ASSERT_FALSE(part.empty()) << t.file;
        tracks.push_back({std::string(1, t.file[0]), joined.size() / 2, part.size() / 2});
        joined.insert(joined.end(), part.begin(), part.end());
    }
    WriteText(music + "/list.m3u", list);
    // The first start scans the folder; the list becomes the one played
    // last, at its first entry, so the next start plays it.
    const std::string guid = ScanAndPlayListNextFromItsStart(box, music, "list.m3u");
    ASSERT_FALSE(guid.empty());
    const std::string db = LibraryDatabase(box);
    const auto row = [&] {
        return Sqlite(db, "SELECT data FROM settings WHERE name = 'SETTING__PLISTBHVR'");
    };
    // The start plays the list at once (looping on, through the list): it
    // is stopped, the mode set, and played again from its first entry to
    // where the list ends. Rows 80 high from y 220, their radios at x 437;
    // the play-list-once row is the second. Undo and Done are the second and
    // third of three buttons in both dialogs.
    const auto file = [&](const char* name) { return box.root.File(name); };
    std::ostringstream s;
    // The first stop comes 0.15 s in: its half-second fade outlasts the
    // 0.6 s track.
    s << "await \"now playing: state 1\"\nframes 9 150\ncmd 0 1 2 0 0\n"
      << "await \"now playing: state 0\"\n"
      << "frames 30\ndialog PMODE-SETUP\nframes 10\ndump " << ScriptWord(file("modes.txt")) << "\n"
      << "tap 437 339\nframes 5\ntap 240 339\nframes 10\ndump " << ScriptWord(file("rewind.txt"))
      << "\n"
      << "tap 240 773\nframes 5\ntap 373 773\nframes 10\ntap 373 773\nframes 10\n";
    // Under the sanitizers the list's play is left to the in-process case
    // of the wrap flag: the file driver and the list's end are driven by
    // other runs there.
    const bool play = !kt::UnderSanitizers();
    if (play) {
        s << "cmd 1 1 0 0 0\nawait \"now playing: state 1\"\n"
          << "await \"now playing: state 0\"\n";
        // Each further mode by its row's radio and the dialog's Done.
        const auto mode = [&s](int row) {
            s << "dialog PMODE-SETUP\nframes 10\ntap 437 " << 179 + 80 * row
              << "\nframes 5\ntap 373 773\nframes 10\n";
        };
        const char* play_to_stop =
            "cmd 1 1 0 0 0\nawait \"now playing: state 1\"\nawait \"now playing: state 0\"\n";
        mode(4);  // one track: the first entry alone
        s << play_to_stop;
        // One track, then the next: at a track's end the player holds on it
        // as for one track (the loop types give it no end of its own), so
        // both plays give the first entry.
        mode(5);
        s << play_to_stop << play_to_stop;
        // One track looping: the first entry, over and over, until a stop
        // (with the rewind) 1.8 s on.
        mode(3);
        s << "cmd 1 1 0 0 0\nawait \"now playing: state 1\"\nframes 10 1800\n"
          << "cmd 0 1 2 0 0\nawait \"now playing: state 0\"\n";
        // The list looping: the whole list from its first entry, round into
        // it again, and a stop once the list has come round to the second.
        mode(1);
        s << "cmd 1 1 0 0 0\nawait \"now playing: state 1\"\n"
          << "await \"track change: \\\"b\\\"\"\nawait \"track change: \\\"c\\\"\"\n"
          << "cmd 0 1 2 0 0\nawait \"now playing: state 0\"\n";
        // The list once again, the type the row read at the end is to hold
        // (its rewind option is the player's since the chooser's Done).
        mode(2);
    }
    const std::string steps = file("steps.txt"), wav = file("out.wav");
    WriteText(steps, s.str());
    fs::remove(box.Log());
    std::string out, err;
    const bool ran = kt::RunCapture(
        HeadlessCommand(box, {"--size", "480x800", "--audio", "file:" + wav, "--loop", "on",
                              "--script", steps, "--run-ms", "60000", "--log", box.Log()}),
        out, &err);
    const std::string log = ReadWholeFile(box.Log());
    EXPECT_TRUE(ran) << err << log;
    EXPECT_EQ(ShownRowNames(ReadObjectTree(file("modes.txt")), "PMODE-SETUP"),
              (std::vector<std::string>{"Loop the List", "Play the List Once", "Loop the Track",
                                        "One Track", "One Track (Next)"}));
    const std::vector<SDumpedObject> rewind = ReadObjectTree(file("rewind.txt"));
    const int chooser = FindObject(rewind, "LIST-SEL-T[1]", true);
    ASSERT_GE(chooser, 0);
    const std::vector<std::string> texts = LabelTexts(rewind, chooser);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Rewind to the Start"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "PLAY THE LIST ONCE"), texts.end());
    const std::string stored = row();
    EXPECT_NE(stored.find("PbModeType:4;"), std::string::npos) << stored;
    EXPECT_NE(stored.find("PlistOnceRewind:1;"), std::string::npos) << stored;

    if (!play) return;
    // The list ended once: the run got to the play's end (a list left
    // wrapping plays on until the run time is over), and the cursor went
    // back to the list's first entry, stopped, before the next mode's dialog.
    const size_t started = log.find("script line 20: cmd 1");
    ASSERT_NE(started, std::string::npos) << log;
    const size_t next_mode = log.find("script line 23: ", started);
    ASSERT_NE(next_mode, std::string::npos) << log;
    const size_t last_change = log.rfind("track change: ", next_mode);
    ASSERT_NE(last_change, std::string::npos) << log;
    EXPECT_GT(last_change, started) << log;
    const std::string first = "track change: \"b\"";
    EXPECT_EQ(log.compare(last_change, first.size(), first), 0) << log.substr(last_change, 40);
    const size_t last_state = log.rfind("callback 12 now playing: state ", next_mode);
    ASSERT_NE(last_state, std::string::npos) << log;
    const std::string stopped = "callback 12 now playing: state 0";
    EXPECT_EQ(log.compare(last_state, stopped.size(), stopped), 0) << log.substr(last_state, 40);

    // What the WAV holds, stretch by stretch of the tracks' samples unchanged
    // (at least 10 ms each), in words: a track's name in capitals when it is
    // whole, in small letters when cut, names run together when one stretch
    // goes on from one track into the next, "-" between two stretches that
    // join without a frame between them, " " between two that do not.
    const SWaveSamples played = PlayerWave(wav);
    ASSERT_EQ(played.channels, 2u) << log;
    const std::string words = DescribeRuns(SourceRuns(played, joined, 441), tracks);
    // The first play's start before its fade (cut) may stand first. Then the
    // list once; the first track (one track); the first track twice (one
    // track, then the next); the first track looping, its last round cut by
    // the stop or faded; the list, round again into its second track, which
    // the stop cuts.
    EXPECT_TRUE(kt::MatchesPattern(words, "(b )?BCA B B B B(-B)+(-b)? BCA-Bc")) << words << "\n"
                                                                                << log;
}

// Two noise tracks a.flac and b.flac of `seconds` (sox) in `music`, listed in
// that order in list.m3u; their samples by flac -d from the first sound on,
// `frames` frames each. Empty (with a test failure) when one could not be
// made.
std::vector<std::vector<float>> TwoNoiseTracksListed(const ProgramSandbox& box,
                                                     const std::string& music, const char* seconds,
                                                     size_t frames) {
    std::vector<std::vector<float>> refs;
    for (const char* name : {"a.flac", "b.flac"}) {
        const std::string song = music + "/" + name;
        if (!kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", song, "synth", seconds,
                      "whitenoise", "vol", "0.3"})) {
            ADD_FAILURE() << "sox could not make " << name;
            return {};
        }
        refs.push_back(DecodedFromFirstSound(song, 2));
        if (refs.back().size() != frames * 2) {
            ADD_FAILURE() << name << ": " << refs.back().size() << " samples";
            return {};
        }
    }
    WriteText(music + "/list.m3u", "#EXTM3U\na.flac\nb.flac\n");
    return refs;
}

// Stores `gain` as the gain row while the program is stopped, then runs the
// next start by the script `steps`, the loop off, into a WAV: what it played
// (the run's log into `log`).
SWaveSamples PlayNextWithGain(const ProgramSandbox& box, const std::string& music,
                              const std::string& gain, const std::string& steps, std::string& log) {
    Sqlite(
        LibraryDatabase(box),
        "REPLACE INTO settings (name, version, data) VALUES ('SETTING__GAIN', 3, '" + gain + "')");
    const std::string script = box.root.File("steps.txt"), wav = box.root.File("out.wav");
    WriteText(script, steps);
    std::vector<std::string> command = box.Arguments(kScriptRunBudgetMs);
    command.insert(command.end(), {"--script", script, "--loop", "off", "--audio", "file:" + wav,
                                   "--music", music});
    fs::remove(box.Log());
    EXPECT_EQ(RunProgram(command, box.Environment(), box.cwd, box.root.File("out.txt"),
                         box.root.File("err.txt")),
              0);
    log = ReadWholeFile(box.Log());
    return PlayerWave(wav);
}

// Crossfades of a second each way, stored in the gain row while the
// program was stopped: a list of two noise tracks played to its end into a
// WAV. The first track is there unchanged from its first frame (it started
// from silence: no fade-in) until the second comes in under it, which the
// engine starts once the first is within twice its fade-out of its end, so
// the two overlap by two fades (no gap, no stop between them), however late
// in that reach the once-a-second preload check would come; the second, the
// list's last, is unchanged up to its last frame (nothing follows it to
// cross into).
TEST(PlaybackModeRun, AnEndingTrackCrossfadesIntoTheNextAndTheLastPlaysToItsEnd) {
    KESTROV_SKIP_UNDER_SANITIZERS("the file driver and the list's end are driven by other runs");
    ProgramSandbox box("crossfade-run");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music");
    fs::create_directories(music);
    const std::vector<std::vector<float>> refs =
        TwoNoiseTracksListed(box, music, "3.5", size_t{44100} * 7 / 2);
    ASSERT_EQ(refs.size(), 2u);
    const std::string guid = ScanAndPlayListNextFromItsStart(box, music, "list.m3u");
    ASSERT_FALSE(guid.empty());
    // Fades on, as crossfades, of a second in and out; the automatic gain off.
    const std::string gain =
        "0 0 0 0 0 0 1 1 1000 1000 0;AGP:0;DitherType:0;CrossfadeManual:1;CrossfadeIn:1000;"
        "CrossfadeOut:1000;";
    std::string log;
    const SWaveSamples played =
        PlayNextWithGain(box, music, gain,
                         "await \"now playing: state 1\"\nawait \"now playing: state 0\"\n"
                         "await \"the file output stops at the list's end\"\n",
                         log);
    ASSERT_EQ(played.channels, 2u) << log;
    constexpr size_t kRate = 44100, kTrack = kRate * 7 / 2, kFade = kRate;
    // The successor starts within the engine's block of its point.
    constexpr size_t kBlock = kRate / 20;
    const std::vector<SSourceRun> first = SourceRuns(played, refs[0], kRate / 10);
    const std::vector<SSourceRun> second = SourceRuns(played, refs[1], kRate / 10);
    ASSERT_EQ(first.size(), 1u) << log;
    ASSERT_EQ(second.size(), 1u) << log;
    const SSourceRun& a = first[0];
    const SSourceRun& b = second[0];
    // The first track from its first frame, alone until two fades before its
    // end.
    EXPECT_EQ(a.wav, FirstSoundingFrame(played)) << log;
    EXPECT_EQ(a.ref, 0u) << log;
    EXPECT_NEAR(static_cast<double>(a.frames), kTrack - 2 * kFade, kBlock) << a.frames;
    // The second's first frame stands where the first is still heard: the
    // two overlap by two fades, and the second is whole at its end.
    EXPECT_EQ(b.ref + b.frames, kTrack) << b.ref << " " << b.frames;
    ASSERT_GE(b.wav, b.ref);
    const size_t bZero = b.wav - b.ref, aEnd = a.wav + kTrack;
    ASSERT_LT(bZero, aEnd) << bZero << " " << aEnd << "\n" << log;
    EXPECT_NEAR(static_cast<double>(aEnd - bZero), 2 * kFade, kBlock) << bZero << " " << aEnd;
    // The second is unchanged from where the first has ended.
    EXPECT_LE(b.wav, aEnd + kRate / 100) << b.wav << " " << aEnd;
}

// The gain of the played frames `wav`.. against the reference's `ref`..,
// `frames` long: the least-squares factor over both channels.
double GainOver(const SWaveSamples& played, size_t wav, const std::vector<float>& ref, size_t at,
                size_t frames) {
    double cross = 0, power = 0;
    for (size_t i = 0; i < frames * 2; ++i) {
        const size_t w = wav * 2 + i, r = at * 2 + i;
        if (w >= played.samples.size() || r >= ref.size()) break;
        cross += static_cast<double>(played.samples[w]) * ref[r];
        power += static_cast<double>(ref[r]) * ref[r];
    }
    return power > 0 ? cross / power : 0.0;
}

// Fades on, not as crossfades, 300 ms in and 300 ms out, stored in the gain
// row while the program was stopped: a list of two noise tracks played to
// its end into a WAV, the first sought into while it plays. Every sound
// fades: the first from its first frame, then, after the seek, out over its
// last 300 ms; the second, which follows it, in over its first 300 ms and
// out over its last. Between the fades each plays unchanged, and each fade
// is half way at its middle (the engine's ramp is linear).
TEST(PlaybackModeRun, WithFadesOnEveryTrackFadesInAndOutTheNextAndTheSoughtOneAlike) {
    KESTROV_SKIP_UNDER_SANITIZERS("the file driver and the list's end are driven by other runs");
    ProgramSandbox box("fades-run");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music");
    fs::create_directories(music);
    const std::vector<std::vector<float>> refs =
        TwoNoiseTracksListed(box, music, "2", size_t{44100} * 2);
    ASSERT_EQ(refs.size(), 2u);
    const std::string guid = ScanAndPlayListNextFromItsStart(box, music, "list.m3u");
    ASSERT_FALSE(guid.empty());
    // Fades on, crossfade mode off, 300 ms each way; the automatic gain off.
    const std::string gain =
        "0 0 0 0 0 0 1 0 300 300 0;AGP:0;DitherType:0;CrossfadeManual:1;CrossfadeIn:300;"
        "CrossfadeOut:300;";
    // The seek to 1.2 s comes once the first fade-in is over.
    std::string log;
    const SWaveSamples played =
        PlayNextWithGain(box, music, gain,
                         "await \"now playing: state 1\"\nframes 10 500\ncmd 31 1 0 1200 0\n"
                         "await \"track change: \\\"b\\\"\"\nawait \"now playing: state 0\"\n"
                         "await \"the file output stops at the list's end\"\n",
                         log);
    ASSERT_EQ(played.channels, 2u) << log;
    constexpr size_t kRate = 44100, kTrack = kRate * 2, kFade = kRate * 3 / 10;
    // The fades' ends, to the engine's block (its gain steps once a block).
    constexpr size_t kBlock = kRate / 20;
    const std::vector<SSourceRun> first = SourceRuns(played, refs[0], kRate / 20);
    const std::vector<SSourceRun> second = SourceRuns(played, refs[1], kRate / 20);
    // The first: unchanged after its fade-in up to the seek, and from the
    // seek's target up to its fade-out.
    ASSERT_EQ(first.size(), 2u) << log;
    EXPECT_NEAR(static_cast<double>(first[0].ref), kFade, kBlock) << first[0].ref;
    EXPECT_NEAR(static_cast<double>(first[1].ref), kRate * 6 / 5, kBlock) << first[1].ref;
    EXPECT_NEAR(static_cast<double>(first[1].ref + first[1].frames), kTrack - kFade, kBlock)
        << first[1].ref + first[1].frames;
    // The second: unchanged between its two fades.
    ASSERT_EQ(second.size(), 1u) << log;
    EXPECT_NEAR(static_cast<double>(second[0].ref), kFade, kBlock) << second[0].ref;
    EXPECT_NEAR(static_cast<double>(second[0].ref + second[0].frames), kTrack - kFade, kBlock)
        << second[0].ref + second[0].frames;
    // Each fade half way at its middle: 10 ms around it, where the WAV holds
    // the reference's frame (a run's WAV frame less its reference frame).
    const auto middle = [&](const SSourceRun& run, const std::vector<float>& ref, size_t at) {
        const size_t window = kRate / 100;
        return GainOver(played, run.wav - run.ref + at - window / 2, ref, at - window / 2, window);
    };
    EXPECT_NEAR(middle(first[0], refs[0], kFade / 2), 0.5, 0.05);
    EXPECT_NEAR(middle(first[1], refs[0], kTrack - kFade / 2), 0.5, 0.05);
    EXPECT_NEAR(middle(second[0], refs[1], kFade / 2), 0.5, 0.05);
    EXPECT_NEAR(middle(second[0], refs[1], kTrack - kFade / 2), 0.5, 0.05);
    // Nothing of the first after the second began.
    EXPECT_LE(first[1].wav + first[1].frames, second[0].wav) << log;
}

}  // namespace playback_mode_run
}  // namespace ovix::mp::host::testing
