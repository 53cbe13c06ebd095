// The song dialog's tag editing through the real program, headless, as a
// user takes it over a library of one FLAC file (made by sox and flac): the
// songs list's row held down opens "SONG-MNG" with the file's tags and their
// edit buttons; a track of "-5" typed and confirmed is refused (the log says
// why, and Done later leaves the track as it was); a UTF-8 title typed and Done write the
// file: mutagen reads the new title and the old track, ffmpeg's checksum of
// the audio stream is unchanged, the library (sqlite3) and the songs row
// (the dump) show the new title. One start after the scan.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "db/db.h"
#include "kestrov/testing.h"
#include "object_tree_file.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace song_dialog_run {

namespace kt = kestrov::testing;

// At 480 x 800: the TOP list's "Songs" row, the first song row, the edit
// buttons of the dialog's track and title rows (under the two action rows)
// and its Done button. The dumps the run writes check each place.
constexpr int kSongsY = 507, kSongRowY = 120, kEditX = 451, kTrackEditY = 419, kTitleEditY = 499,
              kDoneX = 340, kDoneY = 773;

std::string LongPressAt(int x, int y) {
    const std::string at = std::to_string(x) + " " + std::to_string(y);
    return "down " + at + "\nframes 80 1300\nup " + at + "\nframes " +
           std::to_string(kHandOverFrames) + "\n";
}

std::string TapAt(const std::string& settle, int x, int y) {
    const std::string at = std::to_string(x) + " " + std::to_string(y);
    return "dump " + settle + "\ndown " + at + "\nframes 12\nup " + at + "\nframes " +
           std::to_string(kHandOverFrames) + "\n";
}

std::string Capture(const std::vector<std::string>& argv) {
    std::string out;
    EXPECT_TRUE(kt::RunCapture(argv, out)) << argv.front();
    return out;
}

std::string MutagenTag(const std::string& file, const std::string& key) {
    return Capture({"/usr/bin/python3", "-c",
                    "import sys,mutagen\nv=mutagen.File(sys.argv[1]).get(sys.argv[2])\n"
                    "sys.stdout.buffer.write((v[0] if v else '').encode('utf-8'))",
                    file, key});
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

bool HasWindow(const std::vector<SDumpedObject>& tree, const std::string& id) {
    for (const SDumpedObject& o : tree)
        if (o.kind == "group" && o.name == id && o.shown) return true;
    return false;
}

TEST(SongDialogRun, TagsEditedThroughTheDialogReachTheFileAndTheLibrary) {
    ProgramSandbox box("song-dialog");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music"), wav = box.root.File("tone.wav");
    std::filesystem::create_directories(music);
    const std::string song = music + "/song.flac";
    ASSERT_TRUE(kt::Run({"sox", "-q", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "3",
                         "sine", "440"}));
    ASSERT_TRUE(kt::Run({"flac", "-s", "-f", "-T", "TITLE=Old", "-T", "ARTIST=Someone", "-T",
                         "ALBUM=Record", "-T", "TRACKNUMBER=1", "-o", song, wav}));
    const std::string audio = AudioMd5(song);
    ASSERT_FALSE(audio.empty());
    ASSERT_EQ(RunFirstStartUntil(box, {"--music", music}, "ui message DB_UPDATED"), 0);

    const std::string settle = box.root.File("settle.txt"), top = box.root.File("top.txt"),
                      songs = box.root.File("songs.txt"), dialog = box.root.File("dialog.txt"),
                      refused = box.root.File("refused.txt"), edited = box.root.File("edited.txt"),
                      done = box.root.File("done.txt"), picture = box.root.File("dialog.png");
    const std::string title = "\xC3\x86r\xC3\xB8 \xE2\x80\x94 \xE6\x9D\xB1\xE4\xBA\xAC";
    std::string s = "frames 30\n" + ScriptDrag(420, 60, kHandOverFrames) + "dump " + top + "\n" +
                    TapAt(settle, 240, kSongsY) + "dump " + songs + "\n" +
                    LongPressAt(240, kSongRowY) + "frames 30\ndump " + dialog + "\nshot " +
                    picture + "\n";
    s += TapAt(settle, kEditX, kTrackEditY) + "frames 30\nkey BackSpace\ntext \"-5\"\n" +
         "key Return\nawait \"is no number\"\nframes 10\ndump " + refused + "\n";
    s += TapAt(settle, kEditX, kTitleEditY) +
         "frames 30\nkey BackSpace\nkey BackSpace\nkey BackSpace\ntext \"" + title +
         "\"\nkey Return\nframes 30\ndump " + edited + "\n";
    s += TapAt(settle, kDoneX, kDoneY) +
         "await \"is read again\"\nawait \"ui message DB_UPDATED\"\nframes 30\ndump " + done + "\n";
    const std::string steps = box.root.File("steps.txt");
    WriteText(steps, s);
    std::filesystem::remove(box.Log());
    EXPECT_TRUE(
        kt::Run(HeadlessCommand(box, {"--size", "480x800", "--audio", "null", "--script", steps,
                                      "--run-ms", "60000", "--log", box.Log(), "--music", music})));
    const std::string log = ReadWholeFile(box.Log());

    // Each stop showed what its taps were aimed at.
    EXPECT_EQ(ShownY(ReadObjectTree(top), "label", "Songs"), kSongsY) << log;
    EXPECT_EQ(ShownY(ReadObjectTree(songs), "label", "1 - Old"), 98) << ReadWholeFile(songs);
    const std::vector<SDumpedObject> opened = ReadObjectTree(dialog);
    ASSERT_TRUE(HasWindow(opened, "SONG-MNG")) << ReadWholeFile(dialog);
    // Each label within the 80-unit row of its edit button.
    EXPECT_NEAR(ShownY(opened, "label", "Track:"), kTrackEditY, 40) << ReadWholeFile(dialog);
    EXPECT_NEAR(ShownY(opened, "label", "Title:"), kTitleEditY, 40);
    EXPECT_GT(ShownY(opened, "label", "Old"), 0);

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
}

}  // namespace song_dialog_run
}  // namespace ovix::mp::host::testing
