// The sources dialogs through the real program, headless, in one start over
// a library a first start made from a music folder: the sources list's rows
// are the plist table's names as sqlite3 reads them; its source row's switch
// stores AutoRefresh; a tap on the row opens the source's set-up, whose
// Rename stores the typed name and whose Ignore stores Ignore and IgnoreUser
// 1, all read back by sqlite3, with every music file's sha256 unchanged;
// opened again, its bar's one button, Cancel, closes it.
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
namespace sources_dialogs_run {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

// sha256sum's lines for every file under the folder, sorted by path.
std::string Sums(const std::string& folder) {
    std::string out;
    EXPECT_TRUE(kt::RunCapture({"sh", "-c",
                                "cd \"$0\" && find . -type f | sort | xargs -d '\\n' "
                                "sha256sum",
                                folder},
                               out));
    return out;
}

// The keys that erase the name the text entry opens on (ASCII here).
std::string Erase(const std::string& name) {
    std::string keys;
    for (size_t i = 0; i < name.size(); ++i) keys += "key BackSpace\n";
    return keys;
}

// Dialog rows are 80 units high from y 220 at 480 x 800; a row's switch and
// its end button sit at x 437. A bar's one button sits in the middle.
constexpr int kFirstRowY = 260, kRowHeight = 80, kEndX = 437, kLoneButtonX = 240, kBarY = 773;

TEST(SourcesDialogsRun, TheListIsThePlistTableAndTheSetUpStoresItsChoices) {
    ProgramSandbox box("sources-dialogs");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music");
    fs::create_directories(music + "/Album");
    for (const auto& [file, hz] : std::vector<std::pair<std::string, int>>{
             {"Album/one.flac", 440}, {"Album/two.flac", 550}, {"three.flac", 660}})
        ASSERT_TRUE(kt::Run({"sox", "-q", "-n", "-r", "44100", "-c", "2", music + "/" + file,
                             "synth", "1", "sine", std::to_string(hz)}));
    ASSERT_EQ(
        RunFirstStartUntil(box, {"--music", music, "--audio", "null"}, "ui message DB_UPDATED"), 0);
    const std::string db = CDb::DatabasePath(box.LibraryFolder());
    const std::string before = Sums(music);
    const std::string names = Sqlite(db, "SELECT name FROM plist ORDER BY rowid;");
    const std::string id = Sqlite(db, "SELECT guid FROM plist ORDER BY rowid LIMIT 1;");
    ASSERT_FALSE(id.empty());
    const std::string name = Sqlite(db, "SELECT name FROM plist WHERE guid = " + id + ";");
    const std::string autoBefore =
        Sqlite(db, "SELECT instr(data, 'AutoRefresh:1') > 0 FROM plist WHERE guid = " + id + ";");

    const std::string settle = box.root.File("settle.txt"), list = box.root.File("list.txt");
    const std::string setup = box.root.File("setup.txt"), after = box.root.File("after.txt"),
                      again = box.root.File("again.txt"), closed = box.root.File("closed.txt");
    const int sourceY = kFirstRowY + kRowHeight;
    const std::string steps = box.root.File("steps.txt");
    WriteText(steps, "frames 30\ndialog SourcesSetupDialog::Show\nframes 3\ndump " +
                         ScriptWord(list) + "\n" + SettledTap(settle, kEndX, sourceY) +
                         SettledTap(settle, 200, sourceY) + "dump " + ScriptWord(setup) + "\n" +
                         SettledTap(settle, kEndX, kFirstRowY + 2 * kRowHeight) + Erase(name) +
                         "text \"Renamed Ærø\"\nkey Return\nframes 10\n" +
                         SettledTap(settle, kEndX, kFirstRowY + 3 * kRowHeight) +
                         "frames 30\ndump " + ScriptWord(after) + "\n" +
                         SettledTap(settle, 200, sourceY) + "dump " + ScriptWord(again) + "\n" +
                         SettledTap(settle, kLoneButtonX, kBarY) + "frames 30\ndump " +
                         ScriptWord(closed) + "\n");
    EXPECT_TRUE(kt::Run(HeadlessCommand(box, {"--size", "480x800", "--audio", "null", "--script",
                                              steps, "--run-ms", "60000", "--log", box.Log()})))
        << ReadWholeFile(box.Log());

    // The list: the Refresh row, then the sources in the table's order.
    std::vector<std::string> expected = {"Refresh"};
    for (size_t at = 0; at < names.size();) {
        const size_t end = names.find('\n', at);
        expected.push_back(names.substr(at, end == std::string::npos ? end : end - at));
        at = end == std::string::npos ? names.size() : end + 1;
    }
    EXPECT_EQ(DialogRowNames(ReadObjectTree(list), "SRCS-SETUP"), expected) << ReadWholeFile(list);
    EXPECT_EQ(DialogRowNames(ReadObjectTree(setup), "SRC-SETUP"),
              (std::vector<std::string>{"Edit", "Scan", "Rename", "Ignore", "Delete", "FTP"}))
        << ReadWholeFile(setup);

    EXPECT_EQ(Sqlite(db, "SELECT name FROM plist WHERE guid = " + id + ";"), "Renamed Ærø");
    const std::string data = Sqlite(db, "SELECT data FROM plist WHERE guid = " + id + ";");
    EXPECT_NE(data.find("Ignore:1"), std::string::npos) << data;
    EXPECT_NE(data.find("IgnoreUser:1"), std::string::npos) << data;
    EXPECT_EQ(
        Sqlite(db, "SELECT instr(data, 'AutoRefresh:1') > 0 FROM plist WHERE guid = " + id + ";"),
        autoBefore == "1" ? "0" : "1");
    // Opened again, the set-up's bar is Cancel alone: it closes the set-up,
    // back to the list.
    EXPECT_GE(FindObject(ReadObjectTree(again), "SRC-SETUP", true), 0) << ReadWholeFile(again);
    const std::vector<SDumpedObject> back = ReadObjectTree(closed);
    EXPECT_LT(FindObject(back, "SRC-SETUP", true), 0) << ReadWholeFile(closed);
    EXPECT_GE(FindObject(back, "SRCS-SETUP", true), 0) << ReadWholeFile(closed);
    // Nothing of the music changed.
    EXPECT_EQ(Sums(music), before);
}

}  // namespace sources_dialogs_run
}  // namespace ovix::mp::host::testing
