// The sleep timer and track position dialogs in the real program, headless
// at 480x800, driven as a user would: the label tapped, the text entry's
// text cleared and typed, its done button, then the dialog's Done.
//
// Sleep timer, under a clock frozen at 23:10 (faketime, TZ=UTC): the stop
// time 00:30 typed gives 80 minutes; then 38 minutes typed as the duration
// show the stop time `date -d '+38 min' +%H:%M` gives under the same clock,
// (the minute arrows step it by one and back), and Done runs the player's
// sleep timer, timer 3, for 2280000 ms (the log says what the timer holds);
// the settings row keeps "LastSleepTime:38". The stop time's digits stand
// inside their box, at 480x800 and at 800x480.
//
// Track position, on an M3U8 list of the library (a sox-made minute of
// noise in FLAC, a minute of lame's MP3): held for a second, the play
// controls' time opens the dialog on the track playing now, whose range of
// 00:10 to 00:15 applies at once (the WAV holds exactly those seconds of
// flac -d's samples); an end of 01:30 typed on the list's entries shows the
// length ffprobe reports, ten seconds more for the MP3; 00:10 to 00:14 on
// the FLAC entry writes "#EXTPOS:10000,4000" into the list's file, and the
// next start plays exactly `sox in.flac -t wav - trim 10 =14`.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kestrov/testing.h"
#include "object_tree_file.h"
#include "playback_fixtures.h"
#include "player_library.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace timer_position_run {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

constexpr int kTimerRunMs = 60000;
constexpr char kFrozenClock[] = "2027-01-01 23:10:00";

// A headless run of the program in the sandbox with `script`, the log
// emptied first; `wrapper` runs before the program (faketime), `env` joins
// the drawing environment.
bool RunTimerScript(const ProgramSandbox& box, const std::string& script,
                    const std::vector<std::string>& env, const std::vector<std::string>& wrapper,
                    const std::vector<std::string>& extra) {
    const std::string steps = box.root.File("steps.txt");
    WriteText(steps, script);
    fs::remove(box.Log());
    std::vector<std::string> argv = {"env", "-C", box.cwd, "-i"};
    for (const std::string& e : DrawingEnvironment(box)) argv.push_back(e);
    argv.insert(argv.end(), env.begin(), env.end());
    argv.insert(argv.end(), wrapper.begin(), wrapper.end());
    for (const std::string& w :
         {std::string(KESTROVPX_PROGRAM), std::string("--headless"), std::string("--size"),
          std::string("480x800"), std::string("--script"), steps, std::string("--run-ms"),
          std::to_string(kTimerRunMs), std::string("--log"), box.Log()})
        argv.push_back(w);
    argv.insert(argv.end(), extra.begin(), extra.end());
    return kt::Run(argv);
}

// The shown labels of that name inside the window of `window_id`, top first.
std::vector<std::string> LabelsNamed(const std::vector<SDumpedObject>& tree,
                                     const std::string& window_id, const std::string& name) {
    std::vector<std::pair<int, std::string>> found;
    const int window = FindObject(tree, window_id, true);
    if (window < 0) return {};
    for (int i : Descendants(tree, window)) {
        const SDumpedObject& o = tree[static_cast<size_t>(i)];
        if (o.name == name && o.shown && o.has_text) found.emplace_back(o.box[1], o.text);
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> texts;
    for (const auto& f : found) texts.push_back(f.second);
    return texts;
}

// The script lines that type `text` into the label at (x, y): the tap that
// opens the text entry, its text cleared, the new text and the entry's done
// button.
std::string TypeInto(int x, int y, const std::string& text) {
    std::ostringstream s;
    s << "tap " << x << " " << y << "\nframes " << kHandOverFrames << "\n";
    for (int i = 0; i < 9; ++i) s << "key BackSpace\n";
    s << "text \"" << text << "\"\nframes " << kHandOverFrames << "\ntap 420 92\nframes "
      << kHandOverFrames << "\n";
    return s.str();
}

// The track position run's two songs, a minute of sox's noise in FLAC and a
// minute of lame's MP3 of a tone, made once for every test of the build (both
// passes play them; making them took the case more processor time than the
// program's start): the folder holding noise.flac and tone.mp3.
std::string TrackPositionSongs() {
    const std::vector<std::string> noise = {"sox", "-n",         "-r",  "44100",       "-c",
                                            "2",   "-b",         "16",  "@noise.flac", "synth",
                                            "60",  "whitenoise", "vol", "0.3"};
    const std::vector<std::string> tone = {"sox", "-n",   "-r",  "44100",     "-c",
                                           "2",   "-b",   "16",  "@tone.wav", "synth",
                                           "60",  "sine", "440", "vol",       "0.3"};
    const std::vector<std::string> mp3 = {"lame", "--quiet", "@tone.wav", "@tone.mp3"};
    std::string recipe;
    for (const std::vector<std::string>* words : {&noise, &tone, &mp3}) {
        for (const std::string& word : *words) recipe += word + " ";
        recipe += "\n";
    }
    return kt::SharedFixtures("track-position-songs", recipe, {}, [&](const std::string& out) {
        for (const std::vector<std::string>* words : {&noise, &tone, &mp3}) {
            std::vector<std::string> command;
            for (const std::string& word : *words)
                command.push_back(word[0] == '@' ? out + "/" + word.substr(1) : word);
            if (!kt::Run(command)) return false;
        }
        return true;
    });
}

// ffprobe's length of a file plus `more` seconds, as the dialog shows a
// length under an hour: whole minutes and seconds.
std::string FfprobeLengthText(const std::string& path, int more) {
    std::string out;
    EXPECT_TRUE(kt::RunCapture(
        {"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path},
        out));
    const auto seconds = static_cast<long long>(std::floor(std::stod(out))) + more;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld", seconds / 60, seconds % 60);
    return text;
}

TEST(TimerPositionRun, SleepTimerFromATypedStopTimeAndDuration) {
    // The address sanitizer's runtime must come first; faketime's preload
    // cannot go before it. The values are tested in-process.
    KESTROV_SKIP_UNDER_SANITIZERS("faketime preloads its library before the sanitizer's");
    if (!ProgramOnPath("faketime")) GTEST_SKIP() << "faketime is not installed";
    ProgramSandbox box("sleep-timer-run");
    ASSERT_TRUE(box.root.ok());
    ASSERT_EQ(RunFirstStart(box, {"--audio", "null"}), 0) << ReadWholeFile(box.Log());
    const auto file = [&](const char* name) { return box.root.File(name); };
    // The stop label's row is the first, the duration's the second (rows
    // of 80 and 200 from y 220); Done is the third of three buttons.
    std::ostringstream s;
    s << "frames 30\ndialog STIMER-SETUP\nframes 10\ndump " << ScriptWord(file("open.txt"))
      << "\nshot " << ScriptWord(file("open.png")) << "\n"
      << TypeInto(240, 260, "00:30") << "dump " << ScriptWord(file("stop.txt")) << "\n"
      << "tap 373 773\nframes 10\ndump " << ScriptWord(file("first.txt")) << "\n"
      << "dialog STIMER-SETUP\nframes 10\ndump " << ScriptWord(file("again.txt")) << "\n"
      << TypeInto(240, 415, "0:38") << "dump " << ScriptWord(file("duration.txt")) << "\n"
      << "tap 409 375\nframes 3\ndump " << ScriptWord(file("up.txt")) << "\ntap 409 455\nframes 3\n"
      << "tap 373 773\nframes 10\ndump " << ScriptWord(file("second.txt")) << "\n"
      << "size 800x480\ndialog STIMER-SETUP\nframes 10\ndump " << ScriptWord(file("wide.txt"))
      << "\nshot " << ScriptWord(file("wide.png")) << "\n";
    const std::vector<std::string> clock = {"TZ=UTC", "FAKETIME_DONT_FAKE_MONOTONIC=1",
                                            "FAKETIME_FORCE_MONOTONIC_FIX=0"};
    ASSERT_TRUE(
        RunTimerScript(box, s.str(), clock, {"faketime", kFrozenClock}, {"--audio", "null"}))
        << ReadWholeFile(box.Log());
    const std::string log = ReadWholeFile(box.Log());

    // The clock the dialog read, as date reads it under the same clock.
    const auto frozen_date = [&](std::vector<std::string> words) {
        std::vector<std::string> argv = {"env", "TZ=UTC", "faketime", kFrozenClock, "date"};
        argv.insert(argv.end(), words.begin(), words.end());
        std::string out;
        EXPECT_TRUE(kt::RunCapture(argv, out));
        while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
        return out;
    };
    const std::string now = frozen_date({"+%H:%M"});
    const std::string in38 = frozen_date({"-d", "+38 min", "+%H:%M"});
    ASSERT_EQ(now, "23:10");
    const auto labels = [&](const char* dump) {
        return LabelsNamed(ReadObjectTree(file(dump)), "STIMER-SETUP", "Lbl[TIME]");
    };
    // No timer: the duration 00:00, the stop time now.
    EXPECT_EQ(labels("open.txt"), (std::vector<std::string>{now, "00:00"}))
        << ReadWholeFile(file("open.txt"));
    // 00:30 typed at 23:10 is 80 minutes from now.
    EXPECT_EQ(labels("stop.txt"), (std::vector<std::string>{"00:30", "01:20"}));
    EXPECT_TRUE(labels("first.txt").empty()) << "Done closes the dialog";
    EXPECT_NE(log.find("sleep timer 3: 4800000 ms"), std::string::npos) << log;
    // Opened again on the running timer.
    EXPECT_EQ(labels("again.txt"), (std::vector<std::string>{"00:30", "01:20"}));
    EXPECT_EQ(labels("duration.txt"), (std::vector<std::string>{in38, "00:38"}));
    // The minute arrows at the right: up, then down again.
    EXPECT_EQ(labels("up.txt"),
              (std::vector<std::string>{frozen_date({"-d", "+39 min", "+%H:%M"}), "00:39"}));
    EXPECT_NE(log.find("sleep timer 3: 2280000 ms"), std::string::npos) << log;
    const std::string row =
        Sqlite(LibraryDatabase(box), "SELECT data FROM settings WHERE name = 'SETTING__UI'");
    EXPECT_NE(row.find("LastSleepTime:38;"), std::string::npos) << row;

    // The stop time's digits (the default theme's text colour) stand inside
    // their box, tall and wide: wide, the list starts at the screen's top,
    // where digits that rose out of the box were cut off.
    const std::vector<std::string> digits = {"--ink-within", "Lyr[Lbl[TIME]-V]=DADEF3"};
    EXPECT_EQ("", DialogRegionFailures(file("open.txt"), file("open.png"), "STIMER-SETUP", digits));
    EXPECT_EQ("", DialogRegionFailures(file("wide.txt"), file("wide.png"), "STIMER-SETUP", digits));
}

TEST(TimerPositionRun, TrackRangeOfAListEntryAndOfTheTrackPlayingNow) {
    ProgramSandbox box("track-position-run");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music");
    fs::create_directories(music);
    const std::string flac = music + "/noise.flac", mp3 = music + "/tone.mp3";
    const std::string songs = TrackPositionSongs();
    ASSERT_FALSE(songs.empty());
    fs::copy_file(songs + "/noise.flac", flac);
    fs::copy_file(songs + "/tone.mp3", mp3);
    // An album line makes the list's file one of entry lines: written back,
    // it keeps them.
    const std::string list = music + "/list.m3u8";
    WriteText(list, "#EXTM3U\n#EXTALB:Noise\nnoise.flac\n#EXTALB:Tone\ntone.mp3\n");
    const std::string guid = ScanAndPlayListNextFromItsStart(box, music, "list.m3u8");
    ASSERT_FALSE(guid.empty());
    const std::string db = LibraryDatabase(box);

    const auto file = [&](const char* name) { return box.root.File(name); };
    // The list plays from its first entry. The play controls stand on the
    // page to the left, their elapsed time at 32 697: held for more than a
    // second it opens the dialog on the track playing now. The dialog's
    // start label is at 240 335, its end label at 240 535; Cancel and Done
    // are the first and third of three buttons.
    std::ostringstream s;
    s << "await \"now playing: state 1\"\nkey Left\nframes 100 2000\n"
      << "down 32 697\nframes 80 1300\nup 32 697\nframes 10\ndump "
      << ScriptWord(file("current.txt")) << "\n"
      << TypeInto(240, 335, "00:10") << TypeInto(240, 535, "00:15") << "dump "
      << ScriptWord(file("current-set.txt")) << "\ntap 373 773\n"
      << "await \"track change: \\\"tone\\\"\"\ndialog TRACK-SETUP\nframes 10\n"
      << TypeInto(240, 535, "01:30") << "dump " << ScriptWord(file("mp3.txt"))
      << "\ntap 107 773\nframes 10\n"
      << "cmd 3 0 1 0 0\nawait \"track change: \\\"noise\\\"\"\ndialog TRACK-SETUP\nframes 10\n"
      << TypeInto(240, 535, "01:30") << "dump " << ScriptWord(file("flac.txt")) << "\n"
      << TypeInto(240, 335, "00:10") << TypeInto(240, 535, "00:14") << "dump "
      << ScriptWord(file("flac-set.txt")) << "\ntap 373 773\nframes 10\n";
    const std::string now_wav = file("now.wav");
    ASSERT_TRUE(
        RunTimerScript(box, s.str(), {}, {}, {"--audio", "file:" + now_wav, "--loop", "off"}))
        << ReadWholeFile(box.Log());
    const std::string log = ReadWholeFile(box.Log());

    const auto shown = [&](const char* dump) {
        const std::vector<SDumpedObject> tree = ReadObjectTree(file(dump));
        std::vector<std::string> texts = LabelsNamed(tree, "TRACK-SETUP", "Lbl[START]");
        for (const std::string& t : LabelsNamed(tree, "TRACK-SETUP", "Lbl[END]"))
            texts.push_back(t);
        return texts;
    };
    // The track playing now, no range: its whole length.
    const std::string flac_length = FfprobeLengthText(flac, 0);
    EXPECT_EQ(flac_length, "01:00");
    EXPECT_EQ(shown("current.txt"), (std::vector<std::string>{"00:00", flac_length}))
        << ReadWholeFile(file("current.txt"));
    EXPECT_EQ(shown("current-set.txt"), (std::vector<std::string>{"00:10", "00:15"}));
    // An end past the track: the FLAC's length, ten seconds more for the MP3.
    EXPECT_EQ(shown("mp3.txt"), (std::vector<std::string>{"00:00", FfprobeLengthText(mp3, 10)}));
    EXPECT_EQ(shown("flac.txt"), (std::vector<std::string>{"00:00", flac_length}));
    EXPECT_EQ(shown("flac-set.txt"), (std::vector<std::string>{"00:10", "00:14"}));
    // The entry's range in the list's file, on the FLAC's entry.
    // Its lines end in CR LF; grep's lines are the text between LFs.
    std::string written = ReadWholeFile(list);
    written.erase(std::remove(written.begin(), written.end(), '\r'), written.end());
    const std::string line = "\n#EXTPOS:10000,4000\nnoise.flac\n";
    EXPECT_NE(written.find(line), std::string::npos) << written;

    // The range of the track playing now applied at once: exactly seconds
    // 10 to 15 of flac -d's samples, then the next entry.
    const std::vector<float> decoded = DecodedFromFirstSound(flac, 2);
    ASSERT_EQ(decoded.size(), 60u * 44100 * 2);
    const SWaveSamples now = PlayerWave(now_wav);
    ASSERT_EQ(now.channels, 2u) << log;
    bool ranged = false;
    for (const SSourceRun& run : SourceRuns(now, decoded, 4410))
        ranged = ranged || (run.ref == 10 * 44100 && run.frames == 5 * 44100);
    EXPECT_TRUE(ranged) << log;

    // The next start reads the range back from the file: the list's first
    // entry plays exactly `sox noise.flac ... trim 10 =14`. Under the
    // sanitizers the list reader and the player's range are driven by the
    // list and playback runs already.
    if (kt::UnderSanitizers()) return;
    PlayListNextFromItsStart(db, guid);
    const std::string trimmed = file("trimmed.raw");
    ASSERT_TRUE(kt::Run({"sox", flac, "-t", "raw", "-e", "signed-integer", "-b", "16", "-L",
                         trimmed, "trim", "10", "=14"}));
    const std::vector<float> reference = ReferenceSamples(trimmed, 16);
    ASSERT_EQ(reference.size(), 4u * 44100 * 2);
    const std::string steps = file("replay.txt"), out_wav = file("out.wav");
    WriteText(steps, "await \"track change: \\\"tone\\\"\"\n");
    fs::remove(box.Log());
    std::vector<std::string> args = box.Arguments(kTimerRunMs);
    args.insert(args.end(), {"--script", steps, "--loop", "off", "--audio", "file:" + out_wav});
    const int status =
        RunProgram(args, box.Environment(), box.cwd, file("out.txt"), file("err.txt"));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadWholeFile(box.Log());
    const SWaveSamples played = PlayerWave(out_wav);
    ASSERT_EQ(played.channels, 2u);
    const size_t first = FirstSoundingFrame(played);
    EXPECT_EQ(CompareFrames(played, first, reference, 2, 0.0f, false), "");
    // And not a frame more of the noise.
    bool exact = false;
    for (const SSourceRun& run : SourceRuns(played, decoded, 4410))
        exact = exact || (run.wav == first && run.ref == 10 * 44100 && run.frames == 4 * 44100);
    EXPECT_TRUE(exact) << ReadWholeFile(box.Log());
}

}  // namespace timer_position_run
}  // namespace ovix::mp::host::testing
