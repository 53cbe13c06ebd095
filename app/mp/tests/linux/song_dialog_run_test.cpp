// The song dialog through the real program, headless, as a user takes it
// over a library of one FLAC file of noise (made by sox and flac), its sound
// into a WAV: the song plays from the start; the songs list's first row held
// down opens "SONG-MNG" with the entry's actions in order (their rows match
// their golden) and its tags' rows with their edit buttons; a track of "-5"
// typed and confirmed is refused (the log says why, and Done later leaves
// the track as it was); a UTF-8 title typed and Done write the file while it
// plays: mutagen reads the new title and the old track, ffmpeg's checksum of
// the audio stream is unchanged, the library (sqlite3) and the songs row
// (the dump) show the new title, and the WAV goes on with the song's own
// frames (flac -d's) from where its first part stopped. Then Enqueue closes
// the dialog and puts the song into the queue the library keeps (sqlite3).
// Last the dialog, opened again with its edit buttons in view, is made anew
// at 800 x 480, and the browser goes back to its first level; those
// pictures, the first level's before and the edit buttons' pass the region
// checks against their dumps. One start after the scan.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "db/db.h"
#include "kestrov/testing.h"
#include "object_tree_file.h"
#include "playback_fixtures.h"
#include "player_library.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace song_dialog_run {

namespace kt = kestrov::testing;

// At 480 x 800: the TOP list's "Songs" row, the first song row, the
// dialog's Enqueue button, the edit buttons of its track and title rows
// once six wheel notches moved the rows three down, and its Done button. The
// dumps the run writes check each place.
constexpr int kSongsY = 507, kSongRowY = 120, kEditX = 451, kEnqueueY = 259, kTrackEditY = 499,
              kTitleEditY = 579, kDoneX = 340, kDoneY = 773;
constexpr int kSeconds = 20;
constexpr size_t kRate = 44100;

std::string Capture(const std::vector<std::string>& argv) {
    std::string out;
    EXPECT_TRUE(kt::RunCapture(argv, out)) << argv.front();
    return out;
}

std::string MutagenTag(const std::string& file, const std::string& key) {
    std::string out;
    EXPECT_TRUE(
        kt::RunPythonCapture({"-c",
                              "import sys,mutagen\nv=mutagen.File(sys.argv[1]).get(sys.argv[2])\n"
                              "sys.stdout.buffer.write((v[0] if v else '').encode('utf-8'))",
                              file, key},
                             out));
    return out;
}

std::string AudioMd5(const std::string& file) {
    return Capture(
        {"ffmpeg", "-v", "quiet", "-i", file, "-map", "0:a", "-c", "copy", "-f", "md5", "-"});
}

// The centre y of the first shown object of that kind and text or name.
int ShownY(const std::vector<SDumpedObject>& tree, const std::string& kind,
           const std::string& text) {
    for (const SDumpedObject& o : tree)
        if (o.kind == kind && o.shown && (o.text == text || o.name == text)) return o.CentreY();
    return -1;
}

// Pixels of the dialog's action rows in the shot (its 470 x 480 region from
// (5, 220)) that differ from their golden by more than 3 %; -1 when the
// shot cannot be cut or compared.
long ActionRowsDifferFromGolden(const ProgramSandbox& box, const std::string& shot) {
    const std::string part = box.root.File("actions.png");
    const std::string golden =
        std::string(KESTROV_SOURCE_DIR) + "/app/mp/tests/linux/golden/song_dialog_actions.png";
    if (!CropOpaque(shot, "470x480+5+220", part)) return -1;
    return DifferingPixels(part, golden);
}

// The box of the 64 x 64 button on the shown row of the dialog's label
// that reads `text` (a row's edit button), or nothing.
std::vector<int> RowButton(const std::vector<SDumpedObject>& tree, const std::string& text) {
    const int window = FindObject(tree, "SONG-MNG", true);
    if (window < 0) return {};
    const std::vector<int> inside = Descendants(tree, window);
    for (int l : inside) {
        const SDumpedObject& label = tree[static_cast<size_t>(l)];
        if (label.kind != "label" || !label.shown || label.text != text) continue;
        for (int b : inside) {
            const SDumpedObject& o = tree[static_cast<size_t>(b)];
            if (o.kind == "button" && o.shown && o.box[2] - o.box[0] == 64 &&
                o.box[3] - o.box[1] == 64 && std::abs(o.CentreY() - label.CentreY()) < 40)
                return {o.box[0], o.box[1], o.box[2], o.box[3]};
        }
    }
    return {};
}

bool HasWindow(const std::vector<SDumpedObject>& tree, const std::string& id) {
    for (const SDumpedObject& o : tree)
        if (o.kind == "group" && o.name == id && o.shown) return true;
    return false;
}

TEST(SongDialogRun, TagsEditedThroughTheDialogReachTheFileAndTheLibraryWhileItPlays) {
    ProgramSandbox box("song-dialog");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music"), raw = box.root.File("noise.raw");
    std::filesystem::create_directories(music);
    const std::string song = music + "/song.flac", noise = box.root.File("noise.flac");
    // Noise: every four frames stand once in the track.
    ASSERT_TRUE(kt::Run({"sox", "-q", "-n", "-r", "44100", "-c", "2", "-b", "16", noise, "synth",
                         std::to_string(kSeconds), "whitenoise", "vol", "0.3"}));
    ASSERT_TRUE(DecodeFlacRaw(noise, raw));
    ASSERT_TRUE(kt::Run({"flac",
                         "-s",
                         "-f",
                         "-T",
                         "TITLE=Old",
                         "-T",
                         "ARTIST=Someone",
                         "-T",
                         "ALBUM=Record",
                         "-T",
                         "TRACKNUMBER=1",
                         "--force-raw-format",
                         "--endian=little",
                         "--sign=signed",
                         "--channels=2",
                         "--bps=16",
                         "--sample-rate=44100",
                         "-o",
                         song,
                         raw}));
    const std::vector<float> source = ReferenceSamples(raw, 16);
    ASSERT_EQ(source.size(), kRate * kSeconds * 2);
    const std::string audio = AudioMd5(song);
    ASSERT_FALSE(audio.empty());
    ASSERT_EQ(RunFirstStartUntil(box, {"--music", music}, "ui message DB_UPDATED"), 0);

    const std::string settle = box.root.File("settle.txt"), top = box.root.File("top.txt"),
                      songs = box.root.File("songs.txt"), dialog = box.root.File("dialog.txt"),
                      scrolled = box.root.File("scrolled.txt"),
                      refused = box.root.File("refused.txt"), edited = box.root.File("edited.txt"),
                      done = box.root.File("done.txt"), again = box.root.File("again.txt"),
                      queued = box.root.File("queued.txt"), picture = box.root.File("dialog.png"),
                      wav = box.root.File("out.wav");
    const std::string title = "\xC3\x86r\xC3\xB8 \xE2\x80\x94 \xE6\x9D\xB1\xE4\xBA\xAC";
    const std::string topShot = box.root.File("top.png"),
                      scrolledShot = box.root.File("scrolled.png"),
                      wideDialog = box.root.File("wide.txt"),
                      wideDialogShot = box.root.File("wide.png"),
                      wideTop = box.root.File("wide-top.txt"),
                      wideTopShot = box.root.File("wide-top.png");
    std::string s = "frames 30\n" + ScriptDrag(420, 60, kHandOverFrames) + "dump " +
                    ScriptWord(top) + "\nshot " + ScriptWord(topShot) + "\n" +
                    SettledTap(settle, 240, kSongsY) + "dump " + ScriptWord(songs) + "\n" +
                    "await \"now playing: state 1\"\nframes 30 500\n" + ScriptHold(240, kSongRowY) +
                    "frames 30\ndump " + ScriptWord(dialog) + "\nshot " + ScriptWord(picture) +
                    "\nwheel 6\nframes 10\ndump " + ScriptWord(scrolled) + "\nshot " +
                    ScriptWord(scrolledShot) + "\n";
    s += SettledTap(settle, kEditX, kTrackEditY) + "frames 30\nkey BackSpace\ntext \"-5\"\n" +
         "key Return\nawait \"is no number\"\nframes 10\ndump " + ScriptWord(refused) + "\n";
    s += SettledTap(settle, kEditX, kTitleEditY) +
         "frames 30\nkey BackSpace\nkey BackSpace\nkey BackSpace\ntext \"" + title +
         "\"\nkey Return\nframes 30\ndump " + ScriptWord(edited) + "\n";
    s += SettledTap(settle, kDoneX, kDoneY) +
         "await \"is read again\"\nawait \"ui message DB_UPDATED\"\nframes 60 1500\ndump " +
         ScriptWord(done) + "\n";
    // Enqueue, then the next opening over the queue that now plays.
    s += ScriptHold(240, kSongRowY) + "frames 30\ndump " + ScriptWord(again) + "\n" +
         SettledTap(settle, kEditX, kEnqueueY) + "frames 30\n" + ScriptHold(240, kSongRowY) +
         "frames 30\ndump " + ScriptWord(queued) + "\nkey Escape\nframes 10\n";
    // Landscape: the dialog with its tags' edit buttons in view made anew
    // at 800 x 480, then, closed, the browser back at its first level.
    s += ScriptHold(240, kSongRowY) + "frames 30\nwheel 6\nframes 10\nsize 800x480\nframes 20\n" +
         "dump " + ScriptWord(wideDialog) + "\nshot " + ScriptWord(wideDialogShot) +
         "\nkey Escape\nframes 10\n" + "cmd 6 1 0 0 0\nframes 30\ndump " + ScriptWord(wideTop) +
         "\nshot " + ScriptWord(wideTopShot) + "\n";
    const std::string steps = box.root.File("steps.txt");
    WriteText(steps, s);
    std::filesystem::remove(box.Log());
    EXPECT_TRUE(kt::Run(HeadlessCommand(
        box, {"--size", "480x800", "--audio", "file:" + wav, "--loop", "off", "--script", steps,
              "--run-ms", "90000", "--log", box.Log(), "--music", music})));
    const std::string log = ReadWholeFile(box.Log());

    // Each stop showed what its taps were aimed at.
    EXPECT_EQ(ShownY(ReadObjectTree(top), "label", "Songs"), kSongsY) << log;
    EXPECT_EQ(ShownY(ReadObjectTree(songs), "label", "1 - Old"), 98) << ReadWholeFile(songs);
    const std::vector<SDumpedObject> opened = ReadObjectTree(dialog);
    ASSERT_TRUE(HasWindow(opened, "SONG-MNG")) << ReadWholeFile(dialog);
    // The actions of a library song with the queue and playlists on, in
    // order, the queue not yet playing: no Enqueue next.
    const int enqueue = ShownY(opened, "label", "+ Queue"),
              clear = ShownY(opened, "label", "Clear"),
              playlist = ShownY(opened, "label", "+ Playlist"),
              multi = ShownY(opened, "label", "Multiple Selection"),
              share = ShownY(opened, "label", "Share"), remove = ShownY(opened, "label", "Remove");
    EXPECT_NEAR(enqueue, kEnqueueY, 40) << ReadWholeFile(dialog);
    EXPECT_LT(enqueue, clear);
    EXPECT_LT(clear, playlist);
    EXPECT_LT(playlist, multi);
    EXPECT_LT(multi, share);
    EXPECT_LT(share, remove);
    EXPECT_EQ(ShownY(opened, "label", "LBL__ENQUEUE_NEXT"), -1);
    // The rows look as they did when their golden was taken.
    const long differing = ActionRowsDifferFromGolden(box, picture);
    EXPECT_GE(differing, 0);
    EXPECT_LE(differing, 40) << "see " << picture;
    // Each label within the 80-unit row of its edit button.
    const std::vector<SDumpedObject> moved = ReadObjectTree(scrolled);
    EXPECT_NEAR(ShownY(moved, "label", "Track:"), kTrackEditY, 40) << ReadWholeFile(scrolled);
    EXPECT_NEAR(ShownY(moved, "label", "Title:"), kTitleEditY, 40);
    EXPECT_GT(ShownY(moved, "label", "Old"), 0);

    // The refused track: the log names it.
    EXPECT_NE(log.find("tags: track \"-5\" is no number"), std::string::npos) << log;
    EXPECT_GT(ShownY(ReadObjectTree(edited), "label", title), 0) << ReadWholeFile(edited);

    // Done wrote the title alone, and the library read it again.
    EXPECT_EQ(MutagenTag(song, "title"), title);
    EXPECT_EQ(MutagenTag(song, "artist"), "Someone");
    EXPECT_EQ(MutagenTag(song, "album"), "Record");
    EXPECT_EQ(MutagenTag(song, "tracknumber"), "1");
    EXPECT_EQ(AudioMd5(song), audio);
    const std::string db = CDb::DatabasePath(box.LibraryFolder());
    EXPECT_EQ(Sqlite(db, "SELECT title FROM plist_music_details;"), title);
    const std::vector<SDumpedObject> after = ReadObjectTree(done);
    EXPECT_FALSE(HasWindow(after, "SONG-MNG"));
    EXPECT_GT(ShownY(after, "label", "1 - " + title), 0) << ReadWholeFile(done);

    // The song was closed for the write and played on from where it was:
    // the WAV holds its frames from the start, then from the stored point.
    const SWaveSamples played = PlayerWave(wav);
    ASSERT_EQ(played.channels, 2u) << log;
    const std::vector<SSourceRun> runs = SourceRuns(played, source, kRate / 2);
    ASSERT_GE(runs.size(), 2u) << log;
    // From about the song's start: the first start may have played a few
    // frames of it, and this one resumes there.
    EXPECT_LT(runs[0].ref, kRate / 10) << log;
    const size_t stopped = runs[0].ref + runs[0].frames;
    // The stored point is kept to a ten-thousandth of the song: the second
    // stretch starts within two of those of where the first one stopped.
    const double step = static_cast<double>(kRate * kSeconds) / 10000.0;
    EXPECT_NEAR(static_cast<double>(runs[1].ref), static_cast<double>(stopped), 2 * step) << log;
    EXPECT_GE(runs[1].wav, runs[0].wav + runs[0].frames);

    // Enqueue put the song into the queue the library keeps, and closed
    // the dialog (the next opening is the only one).
    const std::vector<SDumpedObject> reopened = ReadObjectTree(again);
    EXPECT_TRUE(HasWindow(reopened, "SONG-MNG")) << ReadWholeFile(again);
    EXPECT_NEAR(ShownY(reopened, "label", "+ Queue"), kEnqueueY, 40);
    EXPECT_EQ(Sqlite(db, "SELECT music FROM plist_queue_music_v2 WHERE queue = 6;"),
              Sqlite(db, "SELECT guid FROM plist_music_details;"));
    int dialogs = 0;
    for (const SDumpedObject& o : ReadObjectTree(queued))
        if (o.kind == "group" && o.name == "SONG-MNG" && o.shown) ++dialogs;
    EXPECT_EQ(dialogs, 1) << ReadWholeFile(queued);

    // By region against their dumps (dialog_regions.py): every text inside
    // the picture and under no icon of another row or button, for the
    // browser's first level and the dialog with its tags' edit buttons, in
    // both orientations; at 800 x 480 the edit buttons of the track and the
    // title rows stand in the picture.
    EXPECT_EQ(DialogRegionFailures(top, topShot, "Lyr[PLIST]", {"--no-overlap"}), "");
    EXPECT_EQ(DialogRegionFailures(scrolled, scrolledShot, "SONG-MNG", {"--no-overlap"}), "");
    const std::vector<SDumpedObject> wide = ReadObjectTree(wideDialog);
    ASSERT_TRUE(HasWindow(wide, "SONG-MNG")) << ReadWholeFile(wideDialog) << log;
    for (const char* row : {"Track:", "Title:"}) {
        const std::vector<int> edit = RowButton(wide, row);
        ASSERT_EQ(edit.size(), 4u) << row << "\n" << ReadWholeFile(wideDialog);
        EXPECT_TRUE(edit[0] >= 0 && edit[1] >= 0 && edit[2] <= 800 && edit[3] <= 480) << row;
    }
    EXPECT_EQ(DialogRegionFailures(wideDialog, wideDialogShot, "SONG-MNG", {"--no-overlap"}), "");
    const std::vector<SDumpedObject> wideFirst = ReadObjectTree(wideTop);
    EXPECT_FALSE(HasWindow(wideFirst, "SONG-MNG"));
    EXPECT_GT(ShownY(wideFirst, "label", "Songs"), 0) << ReadWholeFile(wideTop);
    EXPECT_EQ(DialogRegionFailures(wideTop, wideTopShot, "Lyr[PLIST]", {"--no-overlap"}), "");
}

// The rows' edit button of the label `text` where it shows whole in the
// dialog's list, rolled down by two notches at a time: the notches of the
// first dump that shows it (-1 for none) and the button's centre.
struct SRolledButton {
    int notches = -1;
    int x = 0, y = 0;
};
SRolledButton FirstWholeButton(const std::vector<std::string>& dumps, const std::string& text) {
    for (size_t i = 0; i < dumps.size(); ++i) {
        const std::vector<SDumpedObject> tree = ReadObjectTree(dumps[i]);
        // The 64 x 64 button in the row layer of the label (a tall row has
        // its button at its middle, its label at its top).
        std::vector<int> button;
        for (const SDumpedObject& label : tree) {
            if (!label.shown || label.text != text || label.parent < 0) continue;
            for (int d : Descendants(tree, label.parent)) {
                const SDumpedObject& o = tree[static_cast<size_t>(d)];
                if (o.kind == "button" && o.shown && o.box[2] - o.box[0] == 64 &&
                    o.box[3] - o.box[1] == 64)
                    button = {o.box[0], o.box[1], o.box[2], o.box[3]};
            }
        }
        const int list = FindObject(tree, "Lyr[LISTVIEW-TOP]", true);
        if (button.size() != 4 || list < 0) continue;
        const int* area = tree[static_cast<size_t>(list)].box;
        if (button[1] < area[1] || button[3] > area[3]) continue;
        return {static_cast<int>(2 * i), (button[0] + button[2]) / 2, (button[1] + button[3]) / 2};
    }
    return {};
}

// Two songs, one with a comment of 5,000 characters, the other's file on a
// read-only disk (a read-only bind mount in the run's own mount namespace):
// - the long comment's row shows its start, a few lines high, and the rows
//   after it come into view (it grew to 2,710 px and pushed them out of
//   reach); its editor holds the whole comment: one character changed
//   there and Done, mutagen reads the whole comment with that change;
// - a title typed for the read-only file and Done: the dialog stays open
//   with the typed title in its row and says in words why nothing was
//   written (it showed a red cross for a second and dropped the edit); the
//   file keeps its title.
// A first start from the scanned state finds where the edit buttons come
// into view; the second, from the same state, taps them.
TEST(SongDialogRun, ALongTagStaysInReachAndAFailedSaveKeepsTheEditsAndSaysWhy) {
    ASSERT_TRUE(kt::Run({"unshare", "-rm", "true"})) << "a mount namespace of the test's own";
    ProgramSandbox box("song-tags"), look("song-tags-look");
    ASSERT_TRUE(box.root.ok());
    ASSERT_TRUE(look.root.ok());
    const std::string music = box.root.File("music"), noise = box.root.File("noise.wav");
    std::filesystem::create_directories(music);
    ASSERT_TRUE(kt::Run({"sox", "-q", "-n", "-r", "44100", "-c", "2", "-b", "16", noise, "synth",
                         "5", "whitenoise", "vol", "0.3"}));
    std::string comment;
    for (int i = 0; comment.size() < 5000; ++i) comment += "w" + std::to_string(1000 + i) + " ";
    comment.resize(5000);
    const std::string longSong = music + "/a-long.flac", locked = music + "/b-locked.flac";
    ASSERT_TRUE(kt::Run({"flac", "-s", "-f", "-T", "TITLE=Long", "-T", "ARTIST=Someone", "-T",
                         "TRACKNUMBER=1", "-T", "COMMENT=" + comment, "-o", longSong, noise}));
    ASSERT_TRUE(kt::Run({"flac", "-s", "-f", "-T", "TITLE=Locked", "-T", "ARTIST=Someone", "-T",
                         "TRACKNUMBER=2", "-o", locked, noise}));
    ASSERT_EQ(RunFirstStartUntil(box, {"--music", music}, "ui message DB_UPDATED"), 0);
    ASSERT_TRUE(CopyScannedState(box, look));

    const auto file = [&](const std::string& name) { return box.root.File(name); };
    const auto run = [](const ProgramSandbox& sandbox, const std::string& script,
                        const std::vector<std::string>& wrapper) {
        const std::string steps = sandbox.root.File("steps.txt");
        WriteText(steps, script);
        std::vector<std::string> argv = wrapper;
        for (const std::string& a : HeadlessCommand(
                 sandbox, {"--size", "480x800", "--audio", "null", "--loop", "off", "--script",
                           steps, "--run-ms", "90000", "--log", sandbox.Log()}))
            argv.push_back(a);
        std::string out, err;
        const bool ran = kt::RunCapture(argv, out, &err);
        EXPECT_TRUE(ran) << out << err << ReadWholeFile(sandbox.Log());
        return ran;
    };
    const std::string songs = "frames 30\n" + ScriptDrag(420, 60, kHandOverFrames) +
                              SettledTap(file("settle.txt"), 240, kSongsY) + "frames 30\n";
    // Where the buttons come into view.
    std::string s = songs + "dump " + ScriptWord(file("songs.txt")) + "\n" +
                    ScriptHold(240, kSongRowY) + "frames 30\n";
    std::vector<std::string> longDumps, lockedDumps;
    for (int i = 0; i <= 12; ++i) {
        longDumps.push_back(look.root.File("long-" + std::to_string(i) + ".txt"));
        s += "dump " + ScriptWord(longDumps.back()) + "\nwheel 2\nframes 10\n";
    }
    s += "key Escape\nframes 10\n" + ScriptHold(240, kSongRowY + 80) + "frames 30\n";
    for (int i = 0; i <= 6; ++i) {
        lockedDumps.push_back(look.root.File("locked-" + std::to_string(i) + ".txt"));
        s += "dump " + ScriptWord(lockedDumps.back()) + "\nwheel 2\nframes 10\n";
    }
    ASSERT_TRUE(run(look, s, {}));
    EXPECT_EQ(ShownY(ReadObjectTree(file("songs.txt")), "label", "1 - Long"), 98)
        << ReadWholeFile(file("songs.txt"));
    const SRolledButton commentEdit = FirstWholeButton(longDumps, "Comment:");
    const SRolledButton titleEdit = FirstWholeButton(lockedDumps, "Title:");
    ASSERT_GE(commentEdit.notches, 0) << ReadWholeFile(longDumps.back());
    ASSERT_GE(titleEdit.notches, 0) << ReadWholeFile(lockedDumps.back());

    // The comment's row: a few lines of its start, the next row after it
    // rolled into view.
    const std::vector<SDumpedObject> rolled =
        ReadObjectTree(longDumps[static_cast<size_t>(commentEdit.notches / 2)]);
    int commentRow = -1;
    for (const SDumpedObject& o : rolled)
        if (o.shown && o.name == "Lbl[NAME]" && o.text == "Comment:") commentRow = o.parent;
    ASSERT_GE(commentRow, 0);
    const int* row = rolled[static_cast<size_t>(commentRow)].box;
    EXPECT_LT(row[3] - row[1], 200) << "a row of " << row[3] - row[1] << " px";
    bool folder = false;
    for (const std::string& dump : longDumps)
        folder = folder || ShownY(ReadObjectTree(dump), "label", "Folder:") > 0;
    EXPECT_TRUE(folder) << "the row after the comment's never came into view";

    // The editor of the comment, its last character changed, Done; then the
    // read-only song's title typed, Done.
    s = songs + ScriptHold(240, kSongRowY) + "frames 30\nwheel " +
        std::to_string(std::max(commentEdit.notches, 1)) + "\nframes 10\n";
    if (commentEdit.notches == 0) s += "wheel -1\nframes 10\n";
    s += SettledTap(file("settle.txt"), commentEdit.x, commentEdit.y) +
         "frames 30\nkey BackSpace\ntext \"Z\"\nkey Return\nframes 30\n" +
         SettledTap(file("settle.txt"), kDoneX, kDoneY) + "await \"is read again\"\nframes 30\n" +
         ScriptHold(240, kSongRowY + 80) + "frames 30\n";
    if (titleEdit.notches > 0) s += "wheel " + std::to_string(titleEdit.notches) + "\nframes 10\n";
    s += SettledTap(file("settle.txt"), titleEdit.x, titleEdit.y) + "frames 30\n";
    for (int i = 0; i < 6; ++i) s += "key BackSpace\n";
    s += "text \"Kept\"\nkey Return\nframes 30\n" + SettledTap(file("settle.txt"), kDoneX, kDoneY) +
         "await \"tags: cannot open\"\nframes 30\ndump " + ScriptWord(file("failed.txt")) +
         "\nshot " + ScriptWord(file("failed.png")) + "\n";
    // Its title's row again, one row further down below the reason's.
    s += "wheel " + std::to_string(titleEdit.notches + 2) + "\nframes 10\ndump " +
         ScriptWord(file("failed-title.txt")) + "\n";
    std::filesystem::remove(box.Log());
    const bool ran = run(
        box, s,
        {"unshare", "-rm", "sh", "-c",
         "mount --bind \"$0\" \"$0\" && mount -o remount,ro,bind \"$0\" || exit 90; exec \"$@\"",
         locked});
    // A failing run's dumps, pictures and log are kept, to be looked at.
    struct SKeep {
        const ProgramSandbox& box;
        ~SKeep() {
            if (!::testing::Test::HasFailure()) return;
            const std::string keep = std::string(KESTROV_TEST_TMP) + "/song-tags-run";
            std::filesystem::create_directories(keep);
            for (const auto& entry : std::filesystem::directory_iterator(box.root.path()))
                if (entry.is_regular_file())
                    std::filesystem::copy_file(entry.path(),
                                               keep + "/" + entry.path().filename().string(),
                                               std::filesystem::copy_options::overwrite_existing);
        }
    } keep{box};
    ASSERT_TRUE(ran);

    // The whole comment came back from the editor, its last character
    // changed.
    EXPECT_EQ(MutagenTag(longSong, "comment"), comment.substr(0, comment.size() - 1) + "Z");
    // The failed save: the dialog open, the typed title in its row, why in
    // words; the file as it was.
    const std::vector<SDumpedObject> failed = ReadObjectTree(file("failed.txt"));
    EXPECT_TRUE(HasWindow(failed, "SONG-MNG")) << ReadWholeFile(file("failed.txt"));
    bool why = false;
    for (const SDumpedObject& o : failed)
        why = why || (o.shown && o.has_text &&
                      o.text.find("b-locked.flac: Read-only file system") != std::string::npos);
    EXPECT_TRUE(why) << ReadWholeFile(file("failed.txt"));
    const std::vector<SDumpedObject> kept = ReadObjectTree(file("failed-title.txt"));
    EXPECT_TRUE(HasWindow(kept, "SONG-MNG"));
    EXPECT_GT(ShownY(kept, "label", "Kept"), 0) << ReadWholeFile(file("failed-title.txt"));
    EXPECT_EQ(MutagenTag(locked, "title"), "Locked");
}

}  // namespace song_dialog_run
}  // namespace ovix::mp::host::testing
