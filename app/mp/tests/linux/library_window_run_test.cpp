// The real program in its window under Xvfb, driven by real X input from
// xdotool, with the generated music library: a drag to the library page, a
// tap on the albums category, an album and its third song plays that song,
// checked on the log, the file driver's WAV against flac -d, and the
// window's picture (the playing row's look); then on the play controls, play,
// pause and play again go on with the next source sample.
//
// Where the rows lie comes from the object tree a headless run of the same
// program writes at the same size: both draw one layout.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kestrov/testing.h"
#include "library_roads.h"
#include "object_tree_file.h"
#include "playback_fixtures.h"
#include "player_library.h"
#include "program_sandbox.h"
#include "run_support.h"
#include "x_display.h"

namespace ovix::mp::host::testing {
// A namespace of its own: the unity build joins this file with the other run tests.
namespace library_window {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

// A headless run of `script` at 480x800, quiet; whether it ran to its end.
bool RunHeadless(const ProgramSandbox& box, const std::string& script, const std::string& music) {
    const std::string steps = box.root.File("steps.txt");
    WriteText(steps, script);
    std::string out;
    return kt::RunCapture(
        HeadlessCommand(box, {"--size", "480x800", "--audio", "null", "--script", steps, "--run-ms",
                              "40000", "--log", box.root.File("headless.log"), "--music", music}),
        out);
}

// A headless run of `script` at 480x800 playing into the file driver's
// `wav`, with the sandbox's log; whether it ran to its end, what it printed
// in `printed`.
bool RunHeadlessToWave(const ProgramSandbox& box, const std::string& script,
                       const std::string& music, const std::string& wav, std::string& printed) {
    const std::string steps = box.root.File("steps.txt");
    WriteText(steps, script);
    return kt::RunCapture(
        HeadlessCommand(box, {"--size", "480x800", "--audio", "file:" + wav, "--script", steps,
                              "--run-ms", "60000", "--log", box.Log(), "--music", music}),
        printed);
}

// The script lines of a drag from the display page to the library page.
std::string ScriptDragToLibrary() { return ScriptDrag(420, 60, 60); }

// A tap held past the swipe filter's hold, then `settle` frames.
std::string ScriptTap(int x, int y, int settle = 60) {
    const std::string at = std::to_string(x) + " " + std::to_string(y);
    return "down " + at + "\nframes 12\nup " + at + "\nframes " + std::to_string(settle) + "\n";
}

// The script lines of a drag from the library page towards the play controls
// (one page to the right each).
std::string ScriptDragRight() { return ScriptDrag(60, 420, 80); }

// The X drag the other way: one page to the left (towards the play controls).
std::string XDragRight() { return XDrag(60, 420); }

// The stretches of a WAV that sound: [first, end) frames; silences shorter
// than `gap` frames (a sine's zero crossings) do not part them.
std::vector<std::pair<size_t, size_t>> Soundings(const SWaveSamples& wave, size_t gap) {
    std::vector<std::pair<size_t, size_t>> out;
    const size_t frames = wave.channels == 0 ? 0 : wave.samples.size() / wave.channels;
    size_t silent_run = gap;
    for (size_t f = 0; f < frames; ++f) {
        bool silent = true;
        for (uint32_t c = 0; c < wave.channels; ++c)
            silent = silent && wave.samples[f * wave.channels + c] == 0.0f;
        if (silent) {
            ++silent_run;
            continue;
        }
        if (silent_run >= gap || out.empty()) {
            out.emplace_back(f, f + 1);
        } else {
            out.back().second = f + 1;
        }
        silent_run = 0;
    }
    return out;
}

// Whether WAV frames [from, from + n) equal reference frames [at, at + n)
// exactly (both stereo).
bool SameFrames(const SWaveSamples& wave, size_t from, const std::vector<float>& ref, size_t at,
                size_t n) {
    if ((from + n) * 2 > wave.samples.size() || (at + n) * 2 > ref.size()) return false;
    for (size_t i = 0; i < n * 2; ++i)
        if (wave.samples[from * 2 + i] != ref[at * 2 + i]) return false;
    return true;
}

// After a pause and a play, the WAV's `resumed` stretch runs on with the
// source `ref` exactly (after the resume's fade-in), from the frame after the
// last the `played` stretch let through before the pause (its fade's last
// frames may round to silence: a few frames either way).
void ExpectResumedWithTheNextSourceSample(const SWaveSamples& wave, const std::vector<float>& ref,
                                          const std::pair<size_t, size_t>& played,
                                          const std::pair<size_t, size_t>& resumed) {
    const size_t consumed = played.second - played.first;
    bool found = false;
    size_t at = 0, offset = 0;
    for (size_t j = 0; j < 22050 && !found; ++j) {
        for (size_t k = consumed >= 64 ? consumed - 64 : 0; k <= consumed + 64; ++k) {
            if (SameFrames(wave, resumed.first + j, ref, k + j, 1500)) {
                found = true;
                at = j;
                offset = k;
                break;
            }
        }
    }
    ASSERT_TRUE(found) << "the resumed stretch never runs with the source; paused after "
                       << consumed << " frames";
    EXPECT_LE(offset > consumed ? offset - consumed : consumed - offset, 64u);
    EXPECT_LT(at, 22050u);
}

// How many pixels of the rectangle (x, y, w, h) of a picture are near
// `rgb` (ImageMagick's own count, fuzz 8 %).
long PixelsNear(const ProgramSandbox& box, const std::string& picture, int x, int y, int w, int h,
                const std::string& rgb) {
    const std::string part = box.root.File("part.png");
    if (!CropOpaque(picture, CropGeometry(x, y, w, h), part)) return -1;
    // The pixels that differ from a flat picture of the colour are the others.
    const std::string flat = box.root.File("flat.png");
    std::string out;
    if (!kt::RunCapture(
            {"convert", "-size", std::to_string(w) + "x" + std::to_string(h), "xc:" + rgb, flat},
            out))
        return -1;
    const long others = DifferingPixels(part, flat, "8%");
    return others < 0 ? -1 : static_cast<long>(w) * h - others;
}

// The theme's accent: a playing row's title is drawn in it.
constexpr char kAccent[] = "#7388D7";

// The position the library's two-second songs report at their end.
constexpr char kShortSongEnd[] = "now playing position 2000 ms, 0 ms left";

TEST(LibraryWindow, XInputTapsPlayTheThirdSongOfAnAlbum) {
    if (!ProgramOnPath("xvfb-run") || !ProgramOnPath("xdotool") || !ProgramOnPath("import"))
        GTEST_SKIP() << "xvfb-run, xdotool or import missing";
    ProgramSandbox box("library-window-tap-to-play");
    ASSERT_TRUE(box.root.ok());
    const std::string music = CLibraryRoads::Get().UseScannedLibrary(box);
    ASSERT_FALSE(music.empty());

    // Where each row lies, from the headless program's trees (made once per
    // build).
    const CLibraryRoads& roads = CLibraryRoads::Get();
    ASSERT_TRUE(roads.ok());
    int albums_x = 0, albums_y = 0, album_x = 0, album_y = 0, song_x = 0, song_y = 0;
    ASSERT_TRUE(
        FindRow(roads.Tree(ERoadStop::kTop), "Lyr[PL-GROUP]", "", "Albums", albums_x, albums_y))
        << ReadWholeFile(roads.TreeFile(ERoadStop::kTop));
    ASSERT_TRUE(FindRow(roads.Tree(ERoadStop::kAlbums), "Lyr[PL-GROUP]", "", "Northern Lights",
                        album_x, album_y))
        << "the albums list: " << ReadWholeFile(roads.TreeFile(ERoadStop::kAlbums));
    ASSERT_TRUE(FindRow(roads.Tree(ERoadStop::kAlbumSongs), "", "Lyr[PLIST-MROLLER]",
                        "3 - Polar Night", song_x, song_y))
        << "the album's songs: " << ReadWholeFile(roads.TreeFile(ERoadStop::kAlbumSongs));
    const std::vector<SDumpedObject> controls = roads.Tree(ERoadStop::kPlayControls);
    const int play = FindObject(controls, "But[PLAY-STOP]", true);
    ASSERT_GE(play, 0) << ReadWholeFile(roads.TreeFile(ERoadStop::kPlayControls));
    const int play_x = controls[static_cast<size_t>(play)].CentreX();
    const int play_y = controls[static_cast<size_t>(play)].CentreY();

    // The same taps through X, on the window the README's command opens.
    // Each step that needs the program's answer to the one before waits for
    // that answer in the log: the page a drag leads to, the track's start and
    // end, the play controls at rest, each press of the play button taken.
    const std::string wav = box.root.File("out.wav");
    const std::string before = box.root.File("before.png"), playing = box.root.File("playing.png");
    const std::string run_sh = box.root.File("run.sh");
    const std::string kPlays = "now playing: state 1", kStops = "now playing: state 0";
    // The position the two-second song reports at its end.
    const std::string kSongEnd = "now playing position 2000 ms, 0 ms left";
    WriteText(run_sh,
              std::string("set -u\nLOG=$1\nshift\n\"$@\" &\npid=$!\n"
                          "id=$(timeout 60 xdotool search --sync --name '^KestrovPX$' | head -n "
                          "1)\n") +
                  kAwaitSurface + kLogWaits + kAwaitFocus +
                  ThenAwait(XDragToLibrary(), {"main screen: page 2"}) + XTap(albums_x, albums_y) +
                  XTap(album_x, album_y) + "import -window \"$id\" '" + before + "'\n" +
                  // A song started from the library takes the user to the
                  // display page; the row is seen again back on the library.
                  "ended=$(seen '" + kSongEnd + "')\n" +
                  ThenAwait(XPress(song_x, song_y),
                            {"track change: \"Polar Night\"", kPlays, "main screen: page 1"}) +
                  ThenAwait(XDragToLibrary(), {"main screen: page 2"}) +
                  // The page's picture once two in a row are the same: the
                  // frames after the snap's end drawn.
                  XTakeOnceShown(
                      playing, "[ -n \"$Q\" ] && " + XCountIs("\"$P\"", "\"$Q\"", "$1 + 0 == 0")) +
                  "await '" + kSongEnd + "' $ended\n" +
                  // Once it has ended, on the play controls: play, pause within
                  // the song's two seconds, play again.
                  ThenAwait(XDragRight(), {"main screen: page 1"}) +
                  ThenAwait(XDragRight(), {"main screen: page 0", "play controls: in place"}) +
                  ThenAwait(XPress(play_x, play_y), {kPlays}) + "sleep 0.5\n" +
                  ThenAwait(XPress(play_x, play_y), {kStops}) +
                  ThenAwait(XPress(play_x, play_y), {kPlays, kStops}) + ShellStopAndSayExit());
    const std::string out = box.root.File("out.txt"), err = box.root.File("err.txt");
    fs::remove(box.Log());
    const int status = RunProgram({"xvfb-run", "-a", "-s", "-screen 0 1600x1200x24 -noreset", "sh",
                                   run_sh, box.Log(), KESTROVPX_PROGRAM, "--window", "--music",
                                   music, "--audio", "file:" + wav, "--log", box.Log()},
                                  DrawingEnvironment(box, true), box.cwd, out, err);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    const std::string log = ReadWholeFile(box.Log());
    EXPECT_NE(ReadWholeFile(out).find("exit 0"), std::string::npos)
        << ReadWholeFile(out) << ReadWholeFile(err);
    // Every step found the program's answer to the one before.
    EXPECT_EQ(ReadWholeFile(out).find(kMissedLine), std::string::npos) << ReadWholeFile(out);
    // The track starts ...
    const size_t started = log.find("track change: \"Polar Night\" by Anna Berg");
    EXPECT_NE(started, std::string::npos) << log;
    // ... after the tap on its row (the X press and release reach the program).
    EXPECT_LT(log.rfind("touch up", started), started) << log;
    // The WAV from its first sound is the file's own samples.
    const SWaveSamples wave = PlayerWave(wav);
    ASSERT_EQ(wave.channels, 2u) << log;
    const std::vector<float> reference =
        DecodedFromFirstSound(music + "/Anna Berg/Northern Lights/03 Polar Night.flac", 2);
    ASSERT_FALSE(reference.empty());
    EXPECT_EQ(CompareFrames(wave, FirstSoundingFrame(wave), reference, 2, 0.0f, false), "");
    // The play button plays the song from its start; after the pause the
    // second play goes on with the next source sample. (Under the address
    // sanitizer the presses' half-second pause comes out of step with the
    // program's slow frames; the headless play-controls run checks the same
    // resume there.)
    if (!kestrov::testing::UnderSanitizers()) {
        const auto parts = Soundings(wave, 64);
        ASSERT_GE(parts.size(), 3u) << log;
        ASSERT_TRUE(SameFrames(wave, parts[1].first, reference, 0, 2000))
            << "the play button's start";
        ExpectResumedWithTheNextSourceSample(wave, reference, parts[1], parts[2]);
    }
    // The row's title takes the playing look (the accent) and only that row's:
    // the title band of the row (its upper third) before and after the tap.
    const int band_y = song_y - 38, band_h = 26;
    EXPECT_LT(PixelsNear(box, before, 0, band_y, 240, band_h, kAccent), 20);
    EXPECT_GT(PixelsNear(box, playing, 0, band_y, 240, band_h, kAccent), 100) << log;
    EXPECT_LT(PixelsNear(box, playing, 0, band_y - 80, 240, band_h, kAccent), 20);
}

// ---- The play controls, through the headless script ----

// The centre of a shown object by name, false without one.
bool CentreOf(const std::vector<SDumpedObject>& tree, const std::string& name, int& x, int& y) {
    const int i = FindObject(tree, name, true);
    if (i < 0) return false;
    x = tree[static_cast<size_t>(i)].CentreX();
    y = tree[static_cast<size_t>(i)].CentreY();
    return true;
}

std::string TextOf(const std::vector<SDumpedObject>& tree, const std::string& name) {
    const int i = FindObject(tree, name, true);
    return i < 0 ? "(none)" : tree[static_cast<size_t>(i)].text;
}

TEST(LibraryControls, ThePlayControlsPauseResumeStepStopAndGoBackToTheList) {
    ProgramSandbox box("library-play-controls");
    ASSERT_TRUE(box.root.ok());
    const std::string music = CLibraryRoads::Get().UseScannedLibrary(box);
    ASSERT_FALSE(music.empty());
    // Each place from the tree the program showed at that step (made once
    // per build): the whole road is one run.
    const CLibraryRoads& roads = CLibraryRoads::Get();
    ASSERT_TRUE(roads.ok());
    const std::string tree = roads.TreeFile(ERoadStop::kPlayControls);
    // Each step waits for the screen at rest, as the trees' runs did, or for
    // the log line of what it waits for.
    const std::string settle = box.root.File("settle.txt");
    std::string script = RoadDragToLibraryAtRest(settle);
    int x = 0, y = 0;
    ASSERT_TRUE(FindRow(roads.Tree(ERoadStop::kTop), "Lyr[PL-GROUP]", "", "Albums", x, y));
    script += RoadTapAtRest(settle, x, y);
    ASSERT_TRUE(
        FindRow(roads.Tree(ERoadStop::kAlbums), "Lyr[PL-GROUP]", "", "Northern Lights", x, y));
    script += RoadTapAtRest(settle, x, y);
    ASSERT_TRUE(FindRow(roads.Tree(ERoadStop::kAlbumSongs), "", "Lyr[PLIST-MROLLER]",
                        "3 - Polar Night", x, y))
        << ReadWholeFile(roads.TreeFile(ERoadStop::kAlbumSongs));
    // The song plays (two seconds) to its end; then the pages go by to the
    // play controls, which slide in (the road's second drag finds their page
    // reached: the song's start took the library to the display page). Once
    // the page is reached the steps wait for the log: the screen there comes
    // to rest only once the needle meter the page shows has swung and
    // fallen, and some seconds after each track change.
    script += RoadTapAtRest(settle, x, y) + "await \"" + kShortSongEnd + "\"\n" +
              RoadDragRightAtRest(settle) +
              "await \"main screen: page 0\"\nawait \"play controls: in place\"\n" +
              ScriptDrag(60, 420, kHandOverFrames);
    const std::vector<SDumpedObject> controls = ReadObjectTree(tree);
    int play_x = 0, play_y = 0, next_x = 0, next_y = 0, prev_x = 0, prev_y = 0, stop_x = 0,
        stop_y = 0, title_x = 0, title_y = 0;
    ASSERT_TRUE(CentreOf(controls, "But[PLAY-STOP]", play_x, play_y)) << ReadWholeFile(tree);
    ASSERT_TRUE(CentreOf(controls, "But[NEXT]", next_x, next_y));
    ASSERT_TRUE(CentreOf(controls, "But[PREV]", prev_x, prev_y));
    ASSERT_TRUE(CentreOf(controls, "But[STOP]", stop_x, stop_y));
    ASSERT_TRUE(CentreOf(controls, "Lyr[META]", title_x, title_y));
    EXPECT_EQ(TextOf(controls, "Lbl[TITLE]"), "[3/4] Polar Night");

    // Play, pause, play again; next, previous; stop; the title block. The
    // pause's press follows the play's release by half a second of frames
    // and its own hold: the output renders ahead of the song's place by
    // nearly as much again, and on a busy machine a longer gap could outlast
    // the two-second song before the pause takes hold. The play again waits
    // for the pause to take hold (the play's start, then its stop: awaits
    // follow the log in order), next for the resumed song's end, previous
    // for next's track change and stop for previous's; the stopped screen
    // and the list (on its page) are dumped at rest. The play's press
    // follows the controls in place and the drag on their page, which moves
    // no page (no snap to wait for), rather than the screen at rest: that
    // waits seconds for the level meter's needle to fall after the song's
    // end, which the press does not need.
    const std::string stopped = box.root.File("stopped.txt"), back = box.root.File("back.txt");
    const std::string changed = "await \"track change: \"\n";
    script += ScriptTap(play_x, play_y, 30) + ScriptTap(play_x, play_y, kHandOverFrames) +
              "await \"now playing: state 1\"\nawait \"now playing: state 0\"\n" +
              ScriptTap(play_x, play_y, kHandOverFrames) + "await \"" + kShortSongEnd + "\"\n" +
              ScriptTap(next_x, next_y, kHandOverFrames) + changed +
              ScriptTap(prev_x, prev_y, kHandOverFrames) + changed +
              ScriptTap(stop_x, stop_y, kHandOverFrames) + "dump " + ScriptWord(stopped) + "\n" +
              ScriptTap(title_x, title_y, kHandOverFrames) +
              "await \"main screen: page 2\"\ndump " + ScriptWord(back) + "\n";
    const std::string wav = box.root.File("out.wav");
    const std::string steps = box.root.File("steps.txt");
    WriteText(steps, script);
    std::vector<std::string> argv = {"env", "-C", box.cwd, "-i"};
    for (const std::string& e : DrawingEnvironment(box)) argv.push_back(e);
    for (const std::string& a :
         {std::string(KESTROVPX_PROGRAM), std::string("--headless"), std::string("--size"),
          std::string("480x800"), std::string("--audio"), "file:" + wav, std::string("--script"),
          steps, std::string("--run-ms"), std::string("60000"), std::string("--log"), box.Log(),
          std::string("--music"), music})
        argv.push_back(a);
    std::string printed;
    ASSERT_TRUE(kt::RunCapture(argv, printed)) << printed;
    const std::string log = ReadWholeFile(box.Log());

    // The WAV: the song's own play, then the play button's: it sounds from
    // the song's first sample, fades out at the pause, and the second play
    // goes on with the next source sample.
    const SWaveSamples wave = PlayerWave(wav);
    ASSERT_EQ(wave.channels, 2u) << log;
    const std::vector<float> ref =
        DecodedFromFirstSound(music + "/Anna Berg/Northern Lights/03 Polar Night.flac", 2);
    const auto parts = Soundings(wave, 64);
    ASSERT_GE(parts.size(), 3u) << log;
    const auto& played = parts[1];
    const auto& resumed = parts[2];
    // The stretches that sound, for a failure's message.
    std::string stretches;
    for (const auto& [first, end] : parts)
        stretches += " [" + std::to_string(first) + ", " + std::to_string(end) + ")";
    // Before the fade the stretch is the song from its start.
    ASSERT_TRUE(SameFrames(wave, played.first, ref, 0, 2000))
        << "the play button's start; the sounding stretches:" << stretches << "\n"
        << log;
    ExpectResumedWithTheNextSourceSample(wave, ref, played, resumed);

    // Next and previous follow the album: after the resume, the next track
    // change is the following song, the one after it the song again.
    const size_t next_tap =
        log.find("down " + std::to_string(next_x) + " " + std::to_string(next_y));
    ASSERT_NE(next_tap, std::string::npos) << log;
    const size_t current = log.rfind("track change: ", next_tap);
    ASSERT_NE(current, std::string::npos);
    const std::vector<std::string> album = {"Aurora", "Frost Line", "Polar Night", "Thaw"};
    size_t index = album.size();
    for (size_t i = 0; i < album.size(); ++i)
        if (log.compare(current, 15 + album[i].size() + 1, "track change: \"" + album[i] + "\"") ==
            0)
            index = i;
    ASSERT_LT(index, album.size()) << log.substr(current, 80);
    const size_t after_next = log.find("track change: ", next_tap);
    ASSERT_NE(after_next, std::string::npos) << log;
    EXPECT_EQ(log.compare(after_next, 15, "track change: \""), 0);
    EXPECT_NE(log.find("\"" + album[(index + 1) % album.size()] + "\"", after_next),
              std::string::npos);
    EXPECT_EQ(log.find("\"" + album[(index + 1) % album.size()] + "\"", after_next),
              after_next + 14)
        << log.substr(after_next, 80);
    const size_t after_prev = log.find("track change: ", after_next + 1);
    ASSERT_NE(after_prev, std::string::npos) << log;
    EXPECT_EQ(log.find("\"" + album[index] + "\"", after_prev), after_prev + 14)
        << log.substr(after_prev, 80);

    // Stopped: the time done is back at its start.
    EXPECT_EQ(TextOf(ReadObjectTree(stopped), "Lbl[TIME-DONE]"), "00:00") << ReadWholeFile(stopped);
    // The title block brings the library page back at the playing list.
    const std::vector<SDumpedObject> library = ReadObjectTree(back);
    const int page = FindObject(library, "Lyr[PLIST]");
    ASSERT_GE(page, 0);
    EXPECT_EQ(library[static_cast<size_t>(page)].box[0], 0) << ReadWholeFile(back);
    EXPECT_TRUE(FindRow(library, "", "Lyr[PLIST-MROLLER]", "3 - Polar Night", x, y))
        << ReadWholeFile(back);
}

// ---- Pictures of the pages, region by region ----

// The art's colour of an image, "RRGGBB", from the build's table.
std::string ArtColour(const std::string& image) {
    std::ifstream in(std::string(KESTROV_SOURCE_DIR) + "/app/mp/media/art_table.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string name, size, rgb;
        if (words >> name >> size >> rgb && name == image) return rgb;
    }
    return {};
}

// The colour art is drawn with on a button or a row: the art's colour
// modulated by the theme's button foreground (218, 222, 243), as ImageMagick
// writes it ("#RRGGBB").
std::string Drawn(const std::string& rgb) {
    if (rgb.size() != 6) return "#000000";
    const int fg[3] = {218, 222, 243};
    char out[8];
    int c[3];
    for (int i = 0; i < 3; ++i) {
        const int v = std::stoi(rgb.substr(static_cast<size_t>(2 * i), 2), nullptr, 16);
        c[i] = (v * fg[i] + 127) / 255;
    }
    std::snprintf(out, sizeof out, "#%02X%02X%02X", c[0], c[1], c[2]);
    return out;
}

// How many pixels of the box (x1, y1, x2, y2), less `inset` on each side
// (the art's border), differ from a flat golden of `colour`:
// compare -metric AE -fuzz 3 %.
long RegionDiffers(const ProgramSandbox& box, const std::string& picture, const int b[4], int inset,
                   const std::string& colour) {
    const int w = b[2] - b[0] - 2 * inset, h = b[3] - b[1] - 2 * inset;
    if (w <= 0 || h <= 0) return -1;
    const std::string part = box.root.File("region.png"), flat = box.root.File("golden.png");
    std::string out;
    if (!CropOpaque(picture, CropGeometry(b[0] + inset, b[1] + inset, w, h), part) ||
        !kt::RunCapture(
            {"convert", "-size", std::to_string(w) + "x" + std::to_string(h), "xc:" + colour, flat},
            out))
        return -1;
    return DifferingPixels(part, flat);
}

// The art in boxes of a picture: for each "NAME:TINT:x0,y0,x1,y1" (TINT
// "RRGGBB", or "-"), where the art tool's drawing of NAME reduced to the box
// is solid, how many pixels, how many stray from the art's colour times the
// tint (with "-", from their own mean) and their mean ("#RRGGBB"); drawn and
// read with Pillow by golden/library_tiles.py.
struct SSolidArt {
    long solid = 0, far = -1;
    std::string mean;
};
std::vector<SSolidArt> SolidArt(const std::string& picture,
                                const std::vector<std::string>& regions) {
    const std::string media = std::string(KESTROV_SOURCE_DIR) + "/app/mp/media";
    std::vector<std::string> argv = {
        std::string(KESTROV_SOURCE_DIR) + "/app/mp/tests/linux/golden/library_tiles.py",
        "solid",
        "--media-tools",
        media,
        "--table",
        media + "/art_table.txt",
        "--shot",
        picture};
    argv.insert(argv.end(), regions.begin(), regions.end());
    std::string out;
    std::vector<SSolidArt> found;
    if (!kt::RunPythonCapture(argv, out)) {
        ADD_FAILURE() << out;
        return found;
    }
    std::istringstream lines(out);
    SSolidArt a;
    while (lines >> a.solid >> a.far >> a.mean) {
        a.mean = "#" + a.mean;
        found.push_back(a);
    }
    if (found.size() != regions.size()) ADD_FAILURE() << out;
    found.resize(regions.size());
    return found;
}

std::string ArtRegion(const std::string& image, const std::string& tint, const int b[4]) {
    return image + ":" + tint + ":" + std::to_string(b[0]) + "," + std::to_string(b[1]) + "," +
           std::to_string(b[2]) + "," + std::to_string(b[3]);
}
// The theme's button foreground, the tint of art on buttons and rows.
constexpr const char* kButtonFg = "DADEF3";

// The group rows wholly on the screen: each with its tile (the first image
// of 68 pixels a side) and its named counter icon, if any, and its name.
struct STiledRow {
    std::string name, icon;
    int tile[4] = {};
};
std::vector<STiledRow> TiledRows(const std::vector<SDumpedObject>& tree) {
    std::vector<STiledRow> rows;
    for (size_t i = 0; i < tree.size(); ++i) {
        const SDumpedObject& o = tree[i];
        if (o.AnyName() != "Lyr[PL-GROUP]" || !o.shown || o.box[1] < 0 || o.box[3] > 720) continue;
        STiledRow row;
        bool tiled = false;
        for (int j : Descendants(tree, static_cast<int>(i))) {
            const SDumpedObject& d = tree[static_cast<size_t>(j)];
            if (!d.shown) continue;
            if (d.kind == "image" && d.name.empty() && !tiled && d.box[2] - d.box[0] == 68) {
                std::copy(d.box, d.box + 4, row.tile);
                tiled = true;
            }
            if (d.kind == "image" && d.name.rfind("icon_", 0) == 0 && row.icon.empty())
                row.icon = d.name;
            if (d.AnyName() == "Lbl[NAME]") row.name = d.text;
        }
        if (tiled) rows.push_back(row);
    }
    return rows;
}

// Whether two colours ("#RRGGBB") are one hue at two brightnesses: each
// channel of `dim` is the same share (within 5 %) of `full`'s.
bool SameHue(const std::string& dim, const std::string& full) {
    if (dim.size() != 7 || full.size() != 7) return false;
    double share[3];
    for (int i = 0; i < 3; ++i) {
        const double d = std::stoi(dim.substr(static_cast<size_t>(1 + 2 * i), 2), nullptr, 16);
        const double f = std::stoi(full.substr(static_cast<size_t>(1 + 2 * i), 2), nullptr, 16);
        if (f < 16) return false;
        share[i] = d / f;
    }
    return std::fabs(share[0] - share[1]) < 0.05 && std::fabs(share[1] - share[2]) < 0.05 &&
           share[0] > 0.2;
}

// Goldens of the browser's icon tiles, drawn once per build by
// golden/library_tiles.py from the group rows' layout rules: each a name, the
// icon, its tint, its alpha, the list's x and the rows.
struct STileGolden {
    const char* name;
    const char* icon;
    const char* tint;  // empty: the theme's text colour
    const char* alpha;
    const char* list_x;
    const char* rows;
};
constexpr STileGolden kTileGoldens[] = {
    // An artist's albums: the all-songs row's song icon in the accent, then
    // the album rows in the secondary row colour.
    {"artist-all-songs", "icon_song.png", "7388D7", "1.0", "5", "0"},
    {"artist-albums", "icon_album.png", "", "0.6", "5", "1,2"},
    // A song list's album header: the album icon in the icon tint.
    {"album-header", "icon_album.png", "", "0.8", "0", "0"},
};

std::string TileGoldens() {
    const std::string source = std::string(KESTROV_SOURCE_DIR) + "/app/mp/";
    const std::string drawer = source + "tests/linux/golden/library_tiles.py";
    std::string recipe = "library_tiles.py draw";
    for (const STileGolden& g : kTileGoldens)
        recipe += std::string(" ") + g.name + ":" + g.icon + ":" + g.tint + ":" + g.alpha + ":" +
                  g.list_x + ":" + g.rows;
    return kt::SharedFixtures(
        "library_tile_goldens", recipe,
        {drawer, source + "media/art_table.txt", source + "media/make_art.py"},
        [&](const std::string& dir) {
            for (const STileGolden& g : kTileGoldens) {
                std::vector<std::string> argv = {drawer,          "draw",
                                                 "--media-tools", source + "media",
                                                 "--table",       source + "media/art_table.txt",
                                                 "--icon",        g.icon,
                                                 "--alpha",       g.alpha,
                                                 "--list-x",      g.list_x,
                                                 "--rows",        g.rows,
                                                 "--out",         dir + "/" + g.name};
                if (*g.tint != 0) {
                    argv.push_back("--tint");
                    argv.push_back(g.tint);
                }
                std::string out;
                if (!kt::RunPythonCapture(argv, out)) {
                    ADD_FAILURE() << g.name << ": " << out;
                    return false;
                }
            }
            return true;
        });
}

// Each region of a golden against the same region of `shot`: ImageMagick's
// count of pixels beyond 3 % fuzz, within the region's budget.
void ExpectTilesMatchTheGolden(const ProgramSandbox& box, const std::string& shot,
                               const std::string& golden) {
    const std::string folder = TileGoldens();
    ASSERT_FALSE(folder.empty());
    std::ifstream regions(folder + "/" + golden + "/tiles.txt");
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    long budget = 0, checked = 0;
    while (regions >> x0 >> y0 >> x1 >> y1 >> budget) {
        SCOPED_TRACE(golden + " at " + std::to_string(x0) + "," + std::to_string(y0));
        ++checked;
        const std::string crop = CropGeometry(x0, y0, x1 - x0, y1 - y0);
        const std::string mine = box.root.File("tile-shot.png"),
                          theirs = box.root.File("tile-golden.png");
        ASSERT_TRUE(CropOpaque(shot, crop, mine));
        ASSERT_TRUE(CropOpaque(folder + "/" + golden + "/golden.png", crop, theirs));
        const long differing = DifferingPixels(mine, theirs);
        EXPECT_GE(differing, 0);
        EXPECT_LE(differing, budget);
    }
    EXPECT_GT(checked, 0) << "no regions in " << golden;
}

// The spare row of a list: the row layer right below the list layer `list`
// that starts at or below the list's bottom edge (the pool keeps one more row
// than the area holds); -1 when there is none.
int SpareRow(const std::vector<SDumpedObject>& tree, const std::string& list) {
    const int top = FindObject(tree, list, true);
    if (top < 0) return -1;
    for (size_t i = 0; i < tree.size(); ++i)
        if (tree[i].parent == top && tree[i].shown && tree[i].box[1] >= tree[top].box[3])
            return static_cast<int>(i);
    return -1;
}

// A shown button's art: the smallest shown image inside it (the frame is the
// button's whole box). False when it has none.
bool ButtonArt(const std::vector<SDumpedObject>& tree, const std::string& button, int art[4]) {
    const int b = FindObject(tree, button, true);
    if (b < 0) return false;
    int best = -1;
    for (int j : Descendants(tree, b)) {
        const SDumpedObject& d = tree[static_cast<size_t>(j)];
        if (d.kind != "image" || !d.shown) continue;
        const int area = (d.box[2] - d.box[0]) * (d.box[3] - d.box[1]);
        if (best < 0 || area < best) {
            best = area;
            std::copy(d.box, d.box + 4, art);
        }
    }
    return best > 0;
}

TEST(LibraryPictures, TopListArtistAlbumsSongListAndPlayControlsHoldTheirArtWhereTheTreeSays) {
    ProgramSandbox box("library-pictures");
    ASSERT_TRUE(box.root.ok());
    const std::string music = CLibraryRoads::Get().UseScannedLibrary(box);
    ASSERT_FALSE(music.empty());
    const std::string top_png = box.root.File("top.png"), albums_png = box.root.File("albums.png"),
                      songs_png = box.root.File("songs.png"),
                      controls_png = box.root.File("controls.png");
    const std::string top_tree = box.root.File("top.txt"),
                      albums_tree = box.root.File("albums.txt"),
                      songs_tree = box.root.File("songs.txt"),
                      controls_tree = box.root.File("controls.txt");
    // One run along the whole road, a tree and a picture at each stop; each
    // tap's place from the tree the program showed at that step (made once
    // per build), and found again in this run's own tree.
    const CLibraryRoads& roads = CLibraryRoads::Get();
    ASSERT_TRUE(roads.ok());
    int artists[2] = {}, artist[2] = {}, album[2] = {}, song[2] = {};
    ASSERT_TRUE(FindRow(roads.Tree(ERoadStop::kTop), "Lyr[PL-GROUP]", "", "Artists", artists[0],
                        artists[1]));
    ASSERT_TRUE(FindRow(roads.Tree(ERoadStop::kArtists), "Lyr[PL-GROUP]", "", "Anna Berg",
                        artist[0], artist[1]))
        << ReadWholeFile(roads.TreeFile(ERoadStop::kArtists));
    ASSERT_TRUE(FindRow(roads.Tree(ERoadStop::kArtistAlbums), "Lyr[PL-GROUP]", "",
                        "Northern Lights", album[0], album[1]))
        << ReadWholeFile(roads.TreeFile(ERoadStop::kArtistAlbums));
    ASSERT_TRUE(FindRow(roads.Tree(ERoadStop::kAlbumSongs), "", "Lyr[PLIST-MROLLER]",
                        "3 - Polar Night", song[0], song[1]));
    // On the artists list, a tap on the back button where the list's spare
    // row lies under it (the middle of the two boxes' overlap).
    const std::vector<SDumpedObject>& artists_tree = roads.Tree(ERoadStop::kArtists);
    const int spare_artist = SpareRow(artists_tree, "Lyr[LIST-ARTIST]");
    const int back_button = FindObject(artists_tree, "But[PREV]", true);
    ASSERT_GE(spare_artist, 0) << ReadWholeFile(roads.TreeFile(ERoadStop::kArtists));
    ASSERT_GE(back_button, 0);
    const int* under = artists_tree[static_cast<size_t>(spare_artist)].box;
    const int* back_box = artists_tree[static_cast<size_t>(back_button)].hit;
    const int overlap[4] = {std::max(under[0], back_box[0]), std::max(under[1], back_box[1]),
                            std::min(under[2], back_box[2]), std::min(under[3], back_box[3])};
    ASSERT_TRUE(overlap[0] < overlap[2] && overlap[1] < overlap[3]) << "the row is not under it";
    const int back[2] = {(overlap[0] + overlap[2]) / 2, (overlap[1] + overlap[3]) / 2};
    const std::string back_tree = box.root.File("back.txt");
    // Each step waits for the screen at rest, as the trees' runs did (the
    // roads' at-rest steps), or for the log line of what it waits for: the
    // song's end, then the play controls' page and the controls in place;
    // their tree and picture are taken at rest.
    const std::string settle = box.root.File("settle.txt");
    const std::string script =
        RoadDragToLibraryAtRest(settle) + "dump " + ScriptWord(top_tree) + "\nshot " +
        ScriptWord(top_png) + "\n" + RoadTapAtRest(settle, artists[0], artists[1]) +
        RoadTapAtRest(settle, back[0], back[1]) + "dump " + ScriptWord(back_tree) + "\n" +
        RoadTapAtRest(settle, artists[0], artists[1]) +
        RoadTapAtRest(settle, artist[0], artist[1]) + "dump " + ScriptWord(albums_tree) +
        "\nshot " + ScriptWord(albums_png) + "\n" + RoadTapAtRest(settle, album[0], album[1]) +
        "dump " + ScriptWord(songs_tree) + "\nshot " + ScriptWord(songs_png) + "\n" +
        RoadTapAtRest(settle, song[0], song[1]) + "await \"" + kShortSongEnd + "\"\n" +
        RoadDragRightAtRest(settle) +
        "await \"main screen: page 0\"\nawait \"play controls: in place\"\n" +
        ScriptDrag(60, 420, kHandOverFrames) + "dump " + ScriptWord(controls_tree) + "\nshot " +
        ScriptWord(controls_png) + "\n";
    ASSERT_TRUE(RunHeadless(box, script, music));
    int x = 0, y = 0;

    // The TOP list: each category's tile in its icon's art.
    std::string tree = top_tree;
    const std::vector<SDumpedObject> top = ReadObjectTree(tree);
    const std::vector<STiledRow> categories = TiledRows(top);
    EXPECT_GE(categories.size(), 6u) << ReadWholeFile(tree);
    std::vector<std::string> tiles;
    for (const STiledRow& row : categories) {
        ASSERT_FALSE(ArtColour(row.icon).empty()) << row.icon;
        tiles.push_back(ArtRegion(row.icon, kButtonFg, row.tile));
    }
    const std::vector<SSolidArt> tile_art = SolidArt(top_png, tiles);
    for (size_t i = 0; i < tile_art.size(); ++i) {
        SCOPED_TRACE(tiles[i]);
        EXPECT_GT(tile_art[i].solid, 0);
        EXPECT_EQ(tile_art[i].far, 0) << tile_art[i].mean;
    }

    // The TOP list's spare row stands below the list's area, over the bottom
    // buttons: none of it shows. The buttons' art is whole, and around them
    // the bar is the colour it has beside the row (its first pixels on the
    // left, which no row covers).
    const int spare = SpareRow(top, "Lyr[LIST-TOP]");
    ASSERT_GE(spare, 0) << ReadWholeFile(tree);
    const int* row_box = top[static_cast<size_t>(spare)].box;
    ASSERT_GE(row_box[0], 4);
    int buttons_top = 800;
    const struct {
        const char* button;
        const char* art;
    } kBottom[] = {{"But[PREV]", "button_pprev_off.png"},
                   {"But[SEARCH]", "button_search_off.png"},
                   {"But[NEXT]", "button_pnext_off.png"}};
    std::vector<std::pair<int, int>> spans;  // the buttons' x ranges
    std::vector<std::string> bottom_art;
    for (const auto& b : kBottom) {
        SCOPED_TRACE(b.button);
        int art[4] = {};
        ASSERT_TRUE(ButtonArt(top, b.button, art)) << ReadWholeFile(tree);
        const int* whole = top[static_cast<size_t>(FindObject(top, b.button, true))].box;
        EXPECT_LT(whole[1], row_box[3]) << "the button lies under the spare row";
        buttons_top = std::min(buttons_top, whole[1]);
        spans.emplace_back(whole[0], whole[2]);
        ASSERT_FALSE(ArtColour(b.art).empty());
        bottom_art.push_back(ArtRegion(b.art, kButtonFg, art));
    }
    const std::vector<SSolidArt> bottom_drawn = SolidArt(top_png, bottom_art);
    for (size_t i = 0; i < bottom_drawn.size(); ++i) {
        SCOPED_TRACE(bottom_art[i]);
        EXPECT_GT(bottom_drawn[i].solid, 0);
        EXPECT_EQ(bottom_drawn[i].far, 0) << bottom_drawn[i].mean;
    }
    const int beside[4] = {0, row_box[1], row_box[0], 800};
    const std::string bar = RegionColour(top_png, beside, 0);
    std::sort(spans.begin(), spans.end());
    std::vector<std::array<int, 4>> gaps = {{row_box[0], row_box[1], row_box[2], buttons_top}};
    int from = row_box[0];
    for (const auto& span : spans) {
        if (span.first > from) gaps.push_back({from, buttons_top, span.first, 800});
        from = std::max(from, span.second);
    }
    if (from < row_box[2]) gaps.push_back({from, buttons_top, row_box[2], 800});
    for (const auto& g : gaps) {
        SCOPED_TRACE(std::to_string(g[0]) + "," + std::to_string(g[1]) + " " +
                     std::to_string(g[2]) + "," + std::to_string(g[3]));
        EXPECT_EQ(RegionDiffers(box, top_png, g.data(), 0, bar), 0) << bar;
    }

    // The tap on the back button over the artists list's spare row went
    // back to the TOP list.
    tree = back_tree;
    const std::vector<SDumpedObject> went_back = ReadObjectTree(tree);
    EXPECT_GE(FindObject(went_back, "Lyr[LIST-TOP]", true), 0) << ReadWholeFile(tree);
    EXPECT_LT(FindObject(went_back, "Lyr[LIST-ARTIST]", true), 0);

    // An artist's albums: the album rows show the album icon's art.
    tree = top_tree;
    ASSERT_TRUE(FindRow(top, "Lyr[PL-GROUP]", "", "Artists", x, y));
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(artists[0], artists[1])) << "the Artists row";
    tree = albums_tree;
    int albums = 0;
    for (const STiledRow& row : TiledRows(ReadObjectTree(tree))) {
        if (row.name != "Northern Lights" && row.name != "Quiet Harbour") continue;
        SCOPED_TRACE(row.name);
        ++albums;
        // Without album art the tile is the album icon's art, dimmed: its
        // glyph one colour of the icon's hue.
        const SSolidArt drawn =
            SolidArt(albums_png, {ArtRegion("icon_album.png", "-", row.tile)})[0];
        const std::string colour = drawn.mean;
        EXPECT_GT(drawn.solid, 0);
        EXPECT_EQ(drawn.far, 0) << colour;
        EXPECT_TRUE(SameHue(colour, Drawn(ArtColour("icon_album.png"))))
            << colour << " against " << Drawn(ArtColour("icon_album.png"));
    }
    EXPECT_EQ(albums, 2) << ReadWholeFile(tree);
    // The same tiles against the goldens drawn from the rows' layout rules.
    ExpectTilesMatchTheGolden(box, albums_png, "artist-all-songs");
    ExpectTilesMatchTheGolden(box, albums_png, "artist-albums");

    // An album's song list opens with its header, in the album icon's art.
    ASSERT_TRUE(FindRow(ReadObjectTree(tree), "Lyr[PL-GROUP]", "", "Northern Lights", x, y));
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(album[0], album[1])) << "the album's row";
    tree = songs_tree;
    const std::vector<SDumpedObject> songs = ReadObjectTree(tree);
    const std::vector<STiledRow> headers = TiledRows(songs);
    ASSERT_FALSE(headers.empty()) << "no header row: " << ReadWholeFile(tree);
    // The header's tile is the album icon's art too, its glyph one colour.
    const SSolidArt header =
        SolidArt(songs_png, {ArtRegion("icon_album.png", "-", headers[0].tile)})[0];
    const std::string header_tile = header.mean;
    EXPECT_GT(header.solid, 0);
    EXPECT_EQ(header.far, 0) << header_tile;
    EXPECT_TRUE(SameHue(header_tile, Drawn(ArtColour("icon_album.png")))) << header_tile;
    EXPECT_EQ(headers[0].name, "Northern Lights");
    ExpectTilesMatchTheGolden(box, songs_png, "album-header");
    ASSERT_TRUE(FindRow(songs, "", "Lyr[PLIST-MROLLER]", "3 - Polar Night", x, y));
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(song[0], song[1])) << "the song's row";
    int first_x = 0, first_y = 0;
    ASSERT_TRUE(FindRow(songs, "", "Lyr[PLIST-MROLLER]", "1 - Aurora", first_x, first_y));
    EXPECT_GT(first_y, headers[0].tile[1]) << "the header comes first";

    // The play controls with the song loaded: the transport buttons in their art.
    tree = controls_tree;
    const std::vector<SDumpedObject> controls = ReadObjectTree(tree);
    const struct {
        const char* button;
        const char* art;
    } kButtons[] = {
        {"But[PLAY-STOP]", "button_flat_play_on.png"},
        {"But[PREV]", "button_flat_prev_group_off.png"},
        {"But[NEXT]", "button_flat_next_group_off.png"},
        {"But[STOP]", "button_flat_stop_small_off.png"},
    };
    std::vector<std::string> transport;
    for (const auto& b : kButtons) {
        int art[4] = {};
        ASSERT_TRUE(ButtonArt(controls, b.button, art)) << b.button << ReadWholeFile(tree);
        transport.push_back(ArtRegion(b.art, kButtonFg, art));
    }
    const std::vector<SSolidArt> transport_art = SolidArt(controls_png, transport);
    for (size_t i = 0; i < transport_art.size(); ++i) {
        SCOPED_TRACE(transport[i]);
        EXPECT_GT(transport_art[i].solid, 0);
        EXPECT_EQ(transport_art[i].far, 0) << transport_art[i].mean;
    }
    EXPECT_EQ(TextOf(controls, "Lbl[TITLE]"), "[3/4] Polar Night");
}

// The script up to the play controls with the album's third song loaded
// (played once and ended), each place from the tree the program showed at
// that step (made once per build);
// the controls' tree in `controls`. False (with failures) when a step finds
// nothing.
bool ScriptToThePlayControls(const ProgramSandbox& box, const std::string& /*music*/,
                             std::string& script, std::vector<SDumpedObject>& controls) {
    const CLibraryRoads& roads = CLibraryRoads::Get();
    if (!roads.ok()) return false;
    // Each step waits for the screen at rest or for the log line of what it
    // waits for, as the play controls' own road does: the song's end, then
    // on the play controls' page (at rest only once the needle meter has
    // fallen) the page and the controls in place.
    const std::string settle = box.root.File("settle.txt");
    script = RoadDragToLibraryAtRest(settle);
    int x = 0, y = 0;
    const struct {
        ERoadStop tree;
        const char* row;
        const char* list;
        const char* text;
    } kSteps[] = {{ERoadStop::kTop, "Lyr[PL-GROUP]", "", "Albums"},
                  {ERoadStop::kAlbums, "Lyr[PL-GROUP]", "", "Northern Lights"},
                  {ERoadStop::kAlbumSongs, "", "Lyr[PLIST-MROLLER]", "3 - Polar Night"}};
    for (const auto& step : kSteps) {
        if (!FindRow(roads.Tree(step.tree), step.row, step.list, step.text, x, y)) {
            ADD_FAILURE() << "no row " << step.text << ": "
                          << ReadWholeFile(roads.TreeFile(step.tree));
            return false;
        }
        script += RoadTapAtRest(settle, x, y);
    }
    script += "await \"" + std::string(kShortSongEnd) + "\"\n" + RoadDragRightAtRest(settle) +
              "await \"main screen: page 0\"\nawait \"play controls: in place\"\n" +
              ScriptDrag(60, 420, kHandOverFrames);
    controls = roads.Tree(ERoadStop::kPlayControls);
    return FindObject(controls, "But[PLAY-STOP]", true) >= 0;
}

TEST(LibrarySeek, ATapOnThePositionSliderSeeksToItsFractionOfTheSong) {
    ProgramSandbox box("library-seek");
    ASSERT_TRUE(box.root.ok());
    const std::string music = CLibraryRoads::Get().UseScannedLibrary(box);
    ASSERT_FALSE(music.empty());
    std::string script;
    std::vector<SDumpedObject> controls;
    ASSERT_TRUE(ScriptToThePlayControls(box, music, script, controls));
    int play_x = 0, play_y = 0;
    ASSERT_TRUE(CentreOf(controls, "But[PLAY-STOP]", play_x, play_y));
    // The slider's track: the caption image of the progress slider.
    const int slider = FindObject(controls, "Sld[PROGRESS]", true);
    ASSERT_GE(slider, 0);
    int track[4] = {};
    for (int i : Descendants(controls, slider))
        if (controls[static_cast<size_t>(i)].role == "caption")
            std::copy(controls[static_cast<size_t>(i)].box,
                      controls[static_cast<size_t>(i)].box + 4, track);
    const int pixels = track[2] - track[0];
    ASSERT_GT(pixels, 100) << "the slider's track";
    constexpr double kFraction = 0.75;
    const int tap_x = track[0] + static_cast<int>(std::lround(kFraction * pixels));
    const int tap_y = (track[1] + track[3]) / 2;
    // Play from the start, then, half a second after it plays, the tap on
    // the track: the time is the play before the seek, which a count of
    // frames could stretch past the two-second song where the frames are
    // slow. The run ends once the song has played from there to its end.
    script += ScriptTap(play_x, play_y, kHandOverFrames) +
              "await \"now playing: state 1\"\nframes 1 500\n" +
              ScriptTap(tap_x, tap_y, kHandOverFrames) + "await \"" + kShortSongEnd + "\"\n";
    const std::string wav = box.root.File("out.wav");
    std::string printed;
    ASSERT_TRUE(RunHeadlessToWave(box, script, music, wav, printed)) << printed;
    const std::string log = ReadWholeFile(box.Log());
    const SWaveSamples wave = PlayerWave(wav);
    ASSERT_EQ(wave.channels, 2u) << log;
    const std::vector<float> ref =
        DecodedFromFirstSound(music + "/Anna Berg/Northern Lights/03 Polar Night.flac", 2);
    const size_t length = ref.size() / 2;
    const auto parts = Soundings(wave, 64);
    ASSERT_GE(parts.size(), 2u) << log;
    // The play button's stretch runs with the song from its start ...
    const size_t from = parts[1].first;
    ASSERT_TRUE(SameFrames(wave, from, ref, 0, 2000));
    size_t cut = 0;
    while (SameFrames(wave, from + cut, ref, cut, 1)) ++cut;
    // ... until the seek: from there on (after any fade of the jump) it runs
    // with the song from round(f x length), within one pixel of the track.
    const auto expected = static_cast<size_t>(std::lround(kFraction * static_cast<double>(length)));
    const size_t pixel = length / static_cast<size_t>(pixels) + 1;
    bool found = false;
    size_t landed = 0;
    for (size_t d = 0; d < 22050 && !found; d += 1) {
        for (size_t k = expected - 2 * pixel; k <= expected + 2 * pixel && !found; ++k) {
            if (SameFrames(wave, from + cut + d, ref, k, 1000)) {
                found = true;
                landed = k - d;
            }
        }
    }
    ASSERT_TRUE(found) << "after frame " << cut << " the WAV does not run with the song near "
                       << expected << "\n"
                       << log;
    EXPECT_LE(landed > expected ? landed - expected : expected - landed, pixel)
        << "landed at " << landed << ", expected " << expected << " (one pixel " << pixel << ")";
}

// A minute-long song of noise (every stretch of it is its own), alone in an
// album, scanned at first start: long enough for a held next to jump ahead in
// it and play on before its end (a held skip moves 1.5 s every 100 ms, and a
// slow machine's frames stretch the hold). The first start stops once the
// scan has given it the song to play, which leaves the library, the stored
// place and the settings as a run of a fixed six seconds did; the run time
// only bounds a start that never gets there.
std::string ScanLongSong(ProgramSandbox& box, std::string& song) {
    const std::string music = box.root.File("long-music");
    const std::string album = music + "/Long Artist/Long Album";
    fs::create_directories(album);
    song = album + "/01 Long Song.flac";
    EXPECT_TRUE(kt::Run({"sox", "-R", "-n", "-r", "44100", "-c", "2", "-b", "16", song, "synth",
                         "60", "whitenoise", "vol", "0.5"}));
    EXPECT_TRUE(kt::Run({"metaflac", "--set-tag=TITLE=Long Song", "--set-tag=ARTIST=Long Artist",
                         "--set-tag=ALBUM=Long Album", "--set-tag=TRACKNUMBER=1", song}));
    const std::string script = box.root.File("scan-steps.txt");
    WriteText(script, "await \"now playing: state 1\"\n");
    std::vector<std::string> command = {"env", "-i", "--chdir=" + box.cwd};
    for (const std::string& e : box.Environment()) command.push_back(e);
    for (const std::string& a : box.Arguments(30000)) command.push_back(a);
    // No --loop: the later runs start with the player's own loop mode.
    for (const char* a : {"--script", script.c_str(), "--audio", "null", "--music"})
        command.emplace_back(a);
    command.push_back(music);
    EXPECT_TRUE(kt::Run(command)) << "see " << box.Log();
    // That start played the song a moment and kept how far it got; the runs
    // that follow check the song from its first frame, so its resume point
    // goes back to the start (the progress is the stored point's last field).
    for (const char* table : {"settings", "plist_progress"})
        Sqlite(LibraryDatabase(box), std::string("UPDATE ") + table +
                                         " SET data = substr(data, 1, instr(data, 'EPRGR:') + 5)"
                                         " || '0' WHERE instr(data, 'EPRGR:') > 0");
    return music;
}

// The centre of the topmost shown row of a list (as FindRow picks rows: a
// layer named `row_name`, or with an empty name a row layer right below the
// list `list`); false when it shows none.
bool FirstRowOf(const std::vector<SDumpedObject>& tree, const std::string& row_name,
                const std::string& list, int& x, int& y) {
    const int top = list.empty() ? -1 : FindObject(tree, list, true);
    bool found = false;
    for (const SDumpedObject& o : tree) {
        if (!o.shown) continue;
        if (!row_name.empty() && o.AnyName() != row_name) continue;
        if (row_name.empty() && (top < 0 || o.parent != top)) continue;
        if (found && o.CentreY() >= y) continue;
        x = o.CentreX();
        y = o.CentreY();
        found = true;
    }
    return found;
}

// A press on next held past the long press jumps ahead in the song, and its
// release ends the skip once (the log's "skip: end"); the song plays on.
TEST(LibrarySkip, AHeldNextJumpsAheadAndPlaysOnInStepAfterItsReleaseWhichEndsTheSkipOnce) {
    ProgramSandbox box("library-skip");
    ASSERT_TRUE(box.root.ok());
    std::string song;
    const std::string music = ScanLongSong(box, song);
    // Every place from the trees the shared library's program showed (made
    // once per build: the TOP list, a list's rows and the play controls are
    // laid out alike for any library): the TOP row by its text; this
    // library's only album where the shared albums list has its first row,
    // and its first song where the shared album shows its first song (below
    // the album's own row). The run dumps each step before its touch: every
    // touch went where that run showed its target.
    const CLibraryRoads& roads = CLibraryRoads::Get();
    ASSERT_TRUE(roads.ok());
    const struct {
        ERoadStop shared;         // the shared tree the place comes from
        const char* shared_text;  // the shared row's text; none: the list's first row
        const char* row;
        const char* list;
        const char* text;  // the row this library shows there
    } kSteps[] = {
        {ERoadStop::kTop, "Albums", "Lyr[PL-GROUP]", "", "Albums"},
        {ERoadStop::kAlbums, nullptr, "Lyr[PL-GROUP]", "", "Long Album"},
        {ERoadStop::kAlbumSongs, "1 - Aurora", "", "Lyr[PLIST-MROLLER]", "1 - Long Song"}};
    // Each step waits for the screen at rest: the dump before each touch
    // waits for the steady frame (kHandOverFrames).
    std::string script = ScriptDrag(420, 60, kHandOverFrames);
    std::vector<std::pair<int, int>> places;
    for (size_t i = 0; i < std::size(kSteps); ++i) {
        const auto& step = kSteps[i];
        script += "dump " + ScriptWord(box.root.File("step-" + std::to_string(i) + ".txt")) + "\n";
        const std::vector<SDumpedObject> from = roads.Tree(step.shared);
        int x = 0, y = 0;
        ASSERT_TRUE(step.shared_text == nullptr
                        ? FirstRowOf(from, step.row, step.list, x, y)
                        : FindRow(from, step.row, step.list, step.shared_text, x, y))
            << "no row for " << step.text << ": " << ReadWholeFile(roads.TreeFile(step.shared));
        places.emplace_back(x, y);
        script += ScriptTap(x, y, kHandOverFrames);
    }
    // The play controls slide in once the page is reached: the press waits
    // until they are in place, as a user's finger does.
    const std::string settle = box.root.File("settle.txt");
    script += RoadDragRightAtRest(settle) + RoadDragRightAtRest(settle) +
              "await \"play controls: in place\"\n";
    const std::string controls = box.root.File("controls.txt");
    int next_x = 0, next_y = 0;
    ASSERT_TRUE(CentreOf(roads.Tree(ERoadStop::kPlayControls), "But[NEXT]", next_x, next_y))
        << ReadWholeFile(roads.TreeFile(ERoadStop::kPlayControls));
    // Held past the long press (one second; the frames run faster than the
    // screen's), then released; the song plays on.
    const std::string at = std::to_string(next_x) + " " + std::to_string(next_y);
    script += "dump " + ScriptWord(controls) + "\ndown " + at + "\nframes 120\nup " + at +
              "\nframes 80\n";
    const std::string wav = box.root.File("out.wav");
    std::string printed;
    ASSERT_TRUE(RunHeadlessToWave(box, script, music, wav, printed)) << printed;
    const std::string log = ReadWholeFile(box.Log());
    // Each touch went where this run showed its row and the next button.
    for (size_t i = 0; i < std::size(kSteps); ++i) {
        const std::string tree = box.root.File("step-" + std::to_string(i) + ".txt");
        int x = 0, y = 0;
        ASSERT_TRUE(
            FindRow(ReadObjectTree(tree), kSteps[i].row, kSteps[i].list, kSteps[i].text, x, y))
            << "no row " << kSteps[i].text << ": " << ReadWholeFile(tree);
        EXPECT_EQ(std::make_pair(x, y), places[i]) << kSteps[i].text << "\n" << ReadWholeFile(tree);
    }
    int own_x = 0, own_y = 0;
    ASSERT_TRUE(CentreOf(ReadObjectTree(controls), "But[NEXT]", own_x, own_y))
        << ReadWholeFile(controls);
    EXPECT_EQ(std::make_pair(own_x, own_y), std::make_pair(next_x, next_y))
        << ReadWholeFile(controls);

    // The release ends the skip once.
    size_t ends = 0;
    for (size_t p = log.find("skip: end"); p != std::string::npos; p = log.find("skip: end", p + 1))
        ++ends;
    EXPECT_EQ(1u, ends) << log;

    const SWaveSamples wave = PlayerWave(wav);
    ASSERT_EQ(wave.channels, 2u) << log;
    const std::vector<float> ref = DecodedFromFirstSound(song, 2);
    const size_t length = ref.size() / 2;
    const auto parts = Soundings(wave, 64);
    ASSERT_FALSE(parts.empty()) << log;
    const size_t from = parts.front().first;
    // The song starts from its beginning ...
    ASSERT_TRUE(SameFrames(wave, from, ref, 0, 2000)) << log;
    // ... and, a little after the release, it runs with the song in step, far ahead of
    // where playing on without the skip would be.
    const size_t end = parts.back().second;
    ASSERT_GT(end, from + 44100);
    const size_t probe = end - 20000;
    size_t found = length;
    for (size_t k = 0; k + 2000 <= length && found == length; ++k)
        if (SameFrames(wave, probe, ref, k, 2000)) found = k;
    ASSERT_NE(found, length) << "the WAV's end is not the song in step\n" << log;
    const size_t plain = probe - from;
    EXPECT_GE(found, plain + 44100) << "no jump ahead: at " << found << ", plain " << plain;
    EXPECT_TRUE(SameFrames(wave, probe, ref, found, std::min<size_t>(10000, length - found)))
        << "after the release the song plays on in step";
}

}  // namespace library_window
}  // namespace ovix::mp::host::testing
