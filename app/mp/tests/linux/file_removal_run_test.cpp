// The removal through the real program, headless, as a user takes it over a
// library of three FLAC files (made by sox and flac): the songs list's first
// row held down opens "SONG-MNG", its Remove row opens "ENTRY-REMOVE" on
// Delete (the remembered choice starts off), and Done deletes the file; the
// next song's removal, Ignore tapped, keeps its file and puts it on the
// ignore list; then the multi-selection (on from the song dialog, two rows
// ticked, a row held) opens "MULTISEL-MNG" counting them, its Remove opens
// the removal on the remembered Ignore, and Delete and Done delete exactly
// the ticked files. Checked on what the program wrote: `ls` of the music
// folder, sha256sum of the files that stay, the library's rows with
// sqlite3, the log and the dumps. One start after the scan.
#include <gtest/gtest.h>

#include <cstdlib>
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
namespace file_removal_run {

namespace kt = kestrov::testing;

// At 480 x 800: the TOP list's "Songs" row, the first song row, the song
// dialog's Multi-select and Remove buttons (under Enqueue, Clear and Add to
// playlist; Share stands between them), the removal dialog's
// Ignore radio (its first row) and the Done button of both dialogs. The
// dumps the run writes check each place.
constexpr int kSongsY = 507, kSongRowY = 120, kSecondRowY = 200, kThirdRowY = 280,
              kRowButtonX = 451, kMultiSelectY = 499, kRemoveY = 659, kIgnoreY = 259,
              kDeleteY = 339, kMultiRemoveY = 579, kDoneX = 340, kDoneY = 773;

// A tap held long enough to count as one on a song row (a shorter press
// is taken for a touch that stops a fling), short of a long press.
std::string TickAt(const std::string& settle, int x, int y) {
    const std::string at = std::to_string(x) + " " + std::to_string(y);
    return "dump " + ScriptWord(settle) + "\ndown " + at + "\nframes 12 200\nup " + at +
           "\nframes " + std::to_string(kHandOverFrames) + "\n";
}

std::string Output(const std::vector<std::string>& argv) {
    std::string out;
    EXPECT_TRUE(kt::RunCapture(argv, out)) << argv.front();
    return out;
}

std::string Sha256(const std::string& file) {
    const std::string line = Output({"sha256sum", file});
    return line.substr(0, line.find(' '));
}

const SDumpedObject* Shown(const std::vector<SDumpedObject>& tree, const std::string& kind,
                           const std::string& text) {
    for (const SDumpedObject& o : tree)
        if (o.kind == kind && o.shown && (o.text == text || o.name == text)) return &o;
    return nullptr;
}

// The state of the shown radio at the row's end around y.
int RadioStateAt(const std::vector<SDumpedObject>& tree, int y) {
    for (const SDumpedObject& o : tree)
        if (o.kind == "button" && o.shown && o.name.empty() && o.box[0] > 300 &&
            std::abs(o.CentreY() - y) < 40)
            return o.state;
    return -1;
}

// The songs of a music folder, two seconds of sox's tone each as FLAC with
// the title given, one artist and album, and their places as track numbers.
bool MakeSongs(const ProgramSandbox& box, const std::string& music,
               const std::vector<std::pair<std::string, std::string>>& songs) {
    const std::string wav = box.root.File("tone.wav");
    std::filesystem::create_directories(music);
    if (!kt::Run({"sox", "-q", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "2",
                  "sine", "440"}))
        return false;
    for (size_t i = 0; i < songs.size(); ++i)
        if (!kt::Run({"flac", "-s", "-f", "-T", "TITLE=" + songs[i].second, "-T", "ARTIST=Someone",
                      "-T", "ALBUM=Record", "-T", "TRACKNUMBER=" + std::to_string(i + 1), "-o",
                      music + "/" + songs[i].first, wav}))
            return false;
    return true;
}

bool WindowOpen(const std::vector<SDumpedObject>& tree, const std::string& id) {
    for (const SDumpedObject& o : tree)
        if (o.kind == "group" && o.name == id && o.shown) return true;
    return false;
}

TEST(FileRemovalRun, DeleteTakesTheFileIgnoreKeepsItAndASelectionGoesAsTicked) {
    KESTROV_SKIP_UNDER_SANITIZERS(
        "FileRemoval drives the removal over the library, FileRemoveDialogTest and "
        "MultiselectManageDialogTest the dialogs");
    ProgramSandbox box("file-removal");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music");
    ASSERT_TRUE(MakeSongs(box, music,
                          {{"a.flac", "Alpha"},
                           {"b.flac", "Beta"},
                           {"c.flac", "Gamma"},
                           {"d.flac", "Delta"},
                           {"e.flac", "Epsilon"}}));
    const std::string beta = Sha256(music + "/b.flac"), gamma = Sha256(music + "/c.flac");
    ASSERT_EQ(RunFirstStartUntil(box, {"--music", music}, "ui message DB_UPDATED"), 0);

    const std::string settle = box.root.File("settle.txt"), top = box.root.File("top.txt"),
                      list = box.root.File("songs.txt"), song = box.root.File("song.txt"),
                      remove = box.root.File("remove.txt"), after = box.root.File("after.txt"),
                      remove2 = box.root.File("remove2.txt"), end = box.root.File("end.txt");
    std::string s = "frames 30\n" + ScriptDrag(420, 60, kHandOverFrames) + "dump " +
                    ScriptWord(top) + "\n" + SettledTap(settle, 240, kSongsY) + "dump " +
                    ScriptWord(list) + "\n";
    // The first song: Remove, then Done on the choice it opens with.
    s += ScriptHold(240, kSongRowY) + "frames 30\ndump " + ScriptWord(song) + "\n" +
         SettledTap(settle, kRowButtonX, kRemoveY) + "frames 30\ndump " + ScriptWord(remove) +
         "\n" + SettledTap(settle, kDoneX, kDoneY) + "await \"removal: done\"\nframes 30\ndump " +
         ScriptWord(after) + "\n";
    // The next one: Ignore tapped, then Done.
    s += ScriptHold(240, kSongRowY) + "frames 30\n" + SettledTap(settle, kRowButtonX, kRemoveY) +
         "frames 30\n" + SettledTap(settle, kRowButtonX, kIgnoreY) + "frames 10\ndump " +
         ScriptWord(remove2) + "\n" + SettledTap(settle, kDoneX, kDoneY) +
         "await \"removal: done\"\nframes 30\ndump " + ScriptWord(end) + "\n";
    // The multi-selection: on from the song dialog, two rows ticked, the
    // selection's dialog held open on a row, its Remove, Delete tapped.
    const std::string multi = box.root.File("multi.txt"), remove3 = box.root.File("remove3.txt"),
                      asked3 = box.root.File("asked3.txt"), gone = box.root.File("gone.txt");
    s += ScriptHold(240, kSongRowY) + "frames 30\n" +
         SettledTap(settle, kRowButtonX, kMultiSelectY) + "frames 30\n" +
         TickAt(settle, 240, kSecondRowY) + TickAt(settle, 240, kThirdRowY) + "frames 10\n" +
         ScriptHold(240, kSongRowY) + "frames 30\ndump " + ScriptWord(multi) + "\n" +
         SettledTap(settle, kRowButtonX, kMultiRemoveY) + "frames 30\ndump " + ScriptWord(asked3) +
         "\n" + SettledTap(settle, kRowButtonX, kDeleteY) + "frames 10\ndump " +
         ScriptWord(remove3) + "\n" + SettledTap(settle, kDoneX, kDoneY) +
         "await \"removal: done\"\nframes 30\ndump " + ScriptWord(gone) + "\n";
    const std::string steps = box.root.File("steps.txt");
    WriteText(steps, s);
    std::filesystem::remove(box.Log());
    EXPECT_TRUE(
        kt::Run(HeadlessCommand(box, {"--size", "480x800", "--audio", "null", "--script", steps,
                                      "--run-ms", "60000", "--log", box.Log(), "--music", music})));
    const std::string log = ReadWholeFile(box.Log());

    // Each stop showed what its taps were aimed at.
    const std::vector<SDumpedObject> top_list = ReadObjectTree(top);
    const SDumpedObject* songs_row = Shown(top_list, "label", "Songs");
    ASSERT_NE(songs_row, nullptr) << log;
    EXPECT_EQ(songs_row->CentreY(), kSongsY);
    const std::vector<SDumpedObject> opened = ReadObjectTree(song);
    ASSERT_TRUE(WindowOpen(opened, "SONG-MNG")) << ReadWholeFile(song);
    const SDumpedObject* remove_row = Shown(opened, "label", "Remove");
    ASSERT_NE(remove_row, nullptr) << ReadWholeFile(song);
    EXPECT_NEAR(remove_row->CentreY(), kRemoveY, 40);
    const std::vector<SDumpedObject> asked = ReadObjectTree(remove);
    ASSERT_TRUE(WindowOpen(asked, "ENTRY-REMOVE")) << ReadWholeFile(remove);
    const SDumpedObject* ignore_row = Shown(asked, "label", "Ignore");
    ASSERT_NE(ignore_row, nullptr) << ReadWholeFile(remove);
    EXPECT_NEAR(ignore_row->CentreY(), kIgnoreY, 40);
    EXPECT_NE(Shown(asked, "label", "Delete"), nullptr);
    EXPECT_TRUE(WindowOpen(ReadObjectTree(remove2), "ENTRY-REMOVE"));
    EXPECT_FALSE(WindowOpen(ReadObjectTree(end), "ENTRY-REMOVE"));

    // The first file went from storage, the second stayed byte for byte, the
    // two ticked went, the third stayed.
    EXPECT_NE(log.find("removal: " + music + "/a.flac deleted"), std::string::npos) << log;
    EXPECT_NE(log.find("removal: " + music + "/b.flac ignored"), std::string::npos) << log;
    EXPECT_NE(log.find("removal: " + music + "/d.flac deleted"), std::string::npos) << log;
    EXPECT_NE(log.find("removal: " + music + "/e.flac deleted"), std::string::npos) << log;
    EXPECT_EQ(Output({"ls", music}), "b.flac\nc.flac\n");
    EXPECT_EQ(Sha256(music + "/b.flac"), beta);
    EXPECT_EQ(Sha256(music + "/c.flac"), gamma);

    // The library keeps the third song alone and lists the second as ignored.
    const std::string db = CDb::DatabasePath(box.LibraryFolder());
    EXPECT_EQ(Sqlite(db, "SELECT filename FROM plist_music_details ORDER BY filename;"), "c.flac");
    EXPECT_EQ(Sqlite(db, "SELECT count(*) FROM plist_music;"), "1");
    EXPECT_EQ(Sqlite(db, "SELECT path FROM plist_music_ignore_v2;"), music + "/b.flac");

    // The selection's dialog counted the two ticked rows and offered Remove.
    const std::vector<SDumpedObject> selection = ReadObjectTree(multi);
    ASSERT_TRUE(WindowOpen(selection, "MULTISEL-MNG")) << ReadWholeFile(multi);
    const SDumpedObject* counted = Shown(selection, "label", "MULTIPLE SELECTION: 2");
    EXPECT_NE(counted, nullptr) << ReadWholeFile(multi);
    const SDumpedObject* multi_remove = Shown(selection, "label", "Remove");
    ASSERT_NE(multi_remove, nullptr);
    EXPECT_NEAR(multi_remove->CentreY(), kMultiRemoveY, 40);
    // The removal opened on Delete at first and on the remembered Ignore
    // after the second: the on radio (state 2) swapped rows.
    const std::vector<SDumpedObject> third = ReadObjectTree(asked3);
    ASSERT_TRUE(WindowOpen(third, "ENTRY-REMOVE")) << ReadWholeFile(asked3);
    EXPECT_EQ(RadioStateAt(asked, kIgnoreY), 1);
    EXPECT_EQ(RadioStateAt(asked, kDeleteY), 2);
    EXPECT_EQ(RadioStateAt(third, kIgnoreY), 2);
    EXPECT_EQ(RadioStateAt(third, kDeleteY), 1);
    EXPECT_FALSE(WindowOpen(ReadObjectTree(gone), "ENTRY-REMOVE"));

    // The songs list follows (its rows are numbered by place).
    const std::vector<SDumpedObject> between = ReadObjectTree(after), last = ReadObjectTree(end);
    EXPECT_NE(Shown(between, "label", "1 - Beta"), nullptr) << ReadWholeFile(after);
    EXPECT_NE(Shown(between, "label", "2 - Gamma"), nullptr);
    EXPECT_NE(Shown(last, "label", "1 - Gamma"), nullptr) << ReadWholeFile(end);
    EXPECT_EQ(Shown(last, "label", "2 - Gamma"), nullptr);
}

// A song whose folder is read-only (a read-only bind mount in the run's own
// mount namespace) removed with Delete and Done: the file cannot go, so the
// library keeps its row (with its play counts and rating) instead of losing
// it while the file stays, the log says no "deleted", and the failed notice
// tells the listener why.
TEST(FileRemovalRun, ADeleteFromAReadOnlyFolderRemovesNothingAndSaysWhy) {
    KESTROV_SKIP_UNDER_SANITIZERS("FileRemoval drives the removal over the library");
    ASSERT_TRUE(kt::Run({"unshare", "-rm", "true"})) << "a mount namespace of the test's own";
    ProgramSandbox box("file-removal-ro");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music");
    ASSERT_TRUE(MakeSongs(box, music, {{"a.flac", "a"}, {"b.flac", "b"}}));
    ASSERT_EQ(RunFirstStartUntil(box, {"--music", music}, "ui message DB_UPDATED"), 0);
    const std::string db = CDb::DatabasePath(box.LibraryFolder());
    const std::string rows = Sqlite(db, "SELECT filename FROM plist_music_details ORDER BY 1;");
    ASSERT_EQ(rows, "a.flac\nb.flac");

    const std::string settle = box.root.File("settle.txt"), after = box.root.File("after.txt");
    const std::string s = "frames 30\n" + ScriptDrag(420, 60, kHandOverFrames) +
                          SettledTap(settle, 240, kSongsY) + ScriptHold(240, kSongRowY) +
                          "frames 30\n" + SettledTap(settle, kRowButtonX, kRemoveY) +
                          "frames 30\n" + SettledTap(settle, kDoneX, kDoneY) +
                          "await \"removal: done\"\nframes 30\ndump " + ScriptWord(after) + "\n";
    const std::string steps = box.root.File("steps.txt");
    WriteText(steps, s);
    std::filesystem::remove(box.Log());
    std::vector<std::string> argv = {
        "unshare",
        "-rm",
        "sh",
        "-c",
        "mount --bind \"$0\" \"$0\" && mount -o remount,ro,bind \"$0\" || exit 90; exec \"$@\"",
        music};
    for (const std::string& a :
         HeadlessCommand(box, {"--size", "480x800", "--audio", "null", "--script", steps,
                               "--run-ms", "60000", "--log", box.Log()}))
        argv.push_back(a);
    EXPECT_TRUE(kt::Run(argv));
    const std::string log = ReadWholeFile(box.Log());

    EXPECT_EQ(CountOf(log, "notice NOTIFY__FAILED: " + music +
                               "/a.flac not deleted: Read-only file system"),
              1u)
        << log;
    EXPECT_EQ(CountOf(log, " deleted\n"), 0u) << log;
    EXPECT_EQ(Output({"ls", music}), "a.flac\nb.flac\n");
    EXPECT_EQ(Sqlite(db, "SELECT filename FROM plist_music_details ORDER BY 1;"), rows);
    EXPECT_EQ(Sqlite(db, "SELECT count(*) FROM plist_music_ignore_v2;"), "0");
    // The songs list still shows both.
    EXPECT_NE(Shown(ReadObjectTree(after), "label", "1 - a"), nullptr) << ReadWholeFile(after);
    EXPECT_NE(Shown(ReadObjectTree(after), "label", "2 - b"), nullptr);
}

}  // namespace file_removal_run
}  // namespace ovix::mp::host::testing
