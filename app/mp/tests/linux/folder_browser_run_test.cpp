// The road to a new source through the real program, headless, as a user
// with an empty library takes it: the sources row of the library's TOP list
// asks for a source, "Choose a folder" opens the chooser of the place, its
// storage row the folder browser over the device's places with the granted
// folder among them. The granted folder's level lists its sub-folders as
// `find -type d` does, in the order of a natural key written here, with
// percent-encoded names shown decoded; Done with one folder makes a source
// named after it, with two an unnamed one (sqlite3 reads plist and
// plist_directory), and the scan brings exactly their songs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "db/db.h"
#include "kestrov/testing.h"
#include "object_tree_file.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace folder_browser_run {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

// The order the browser lists: blanks dropped, each digit run padded to 20
// digits, ASCII letters folded; other bytes as they are.
std::string NaturalKey(const std::string& name) {
    std::string key;
    for (size_t i = 0; i < name.size();) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c == ' ') {
            ++i;
        } else if (std::isdigit(c) != 0) {
            size_t end = i;
            while (end < name.size() && std::isdigit(static_cast<unsigned char>(name[end])) != 0)
                ++end;
            key += std::string(20 - (end - i), '0') + name.substr(i, end - i);
            i = end;
        } else {
            key += static_cast<char>(std::tolower(c));
            ++i;
        }
    }
    return key;
}

// "%" and two hex digits as their byte.
std::string PercentDecoded(const std::string& name) {
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '%' && i + 2 < name.size() &&
            std::isxdigit(static_cast<unsigned char>(name[i + 1])) != 0 &&
            std::isxdigit(static_cast<unsigned char>(name[i + 2])) != 0) {
            out += static_cast<char>(std::stoi(name.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += name[i];
        }
    }
    return out;
}

// The folder's sub-folders as find lists them, in the browser's order.
std::vector<std::string> FoundFolders(const std::string& folder) {
    std::string out;
    EXPECT_TRUE(kt::RunCapture(
        {"find", folder, "-mindepth", "1", "-maxdepth", "1", "-type", "d", "-printf", "%f\\n"},
        out));
    std::vector<std::string> names;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) names.push_back(line);
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return NaturalKey(a) < NaturalKey(b);
    });
    return names;
}

// The centre of the first shown label of the text, or -1.
int RowY(const std::vector<SDumpedObject>& tree, const std::string& text) {
    for (const SDumpedObject& o : tree)
        if (o.kind == "label" && o.shown && o.text == text) return o.CentreY();
    return -1;
}

std::string DragToLibrary(const std::string& settle) {
    return "frames 30\n" + ScriptDrag(420, 60, kHandOverFrames) + "dump " + ScriptWord(settle) +
           "\n";
}

// Dialog rows are 80 units high from y 220 at 480 x 800; the switch of a
// row sits at x 437 and the browser's Done button at 373, 773.
constexpr int kFirstRowY = 260, kRowHeight = 80, kSwitchX = 437, kDoneX = 373, kDoneY = 773;

class FolderBrowserRun : public ::testing::Test {
protected:
    void Prepare(ProgramSandbox& box) {
        ASSERT_TRUE(box.root.ok());
        granted_ = fs::canonical(box.root.path()).string() + "/Granted Music";
        for (const char* f : {"Disk 10", "disk 2", "Disk 1", "caf%C3%A9", "\xC3\x86r\xC3\xB8",
                              "empty", "Disk 1/inner"})
            fs::create_directories(granted_ + "/" + f);
        const std::vector<std::pair<std::string, int>> songs = {{"Disk 1/one.flac", 440},
                                                                {"Disk 1/inner/two.flac", 550},
                                                                {"disk 2/three.flac", 330},
                                                                {"Disk 10/four.flac", 660},
                                                                {"caf%C3%A9/five.flac", 220}};
        for (const auto& [file, hz] : songs)
            ASSERT_TRUE(kt::Run({"sox", "-q", "-n", "-r", "44100", "-c", "2", granted_ + "/" + file,
                                 "synth", "1", "sine", std::to_string(hz)}));
        ASSERT_EQ(MakeLibraryFirst(box), 0);
    }
    // The sources row of the TOP list's second page, from a run of its own.
    int SourcesRowY(ProgramSandbox& box) {
        const std::string settle = box.root.File("settle.txt"), page = box.root.File("page.txt");
        const std::string steps = box.root.File("top-steps.txt");
        WriteText(steps, DragToLibrary(settle) + "key PageDown\nframes 3\ndump " +
                             ScriptWord(page) + "\n");
        EXPECT_TRUE(
            kt::Run(HeadlessCommand(box, {"--size", "480x800", "--audio", "null", "--script", steps,
                                          "--run-ms", "60000", "--log", box.Log()})));
        const int y = RowY(ReadObjectTree(page), "Sources");
        if (y < 0) ADD_FAILURE() << ReadWholeFile(box.Log()) << ReadWholeFile(page);
        return y;
    }
    // From the TOP list to the browser's level of the granted folder, the
    // switches of `chosen` on, Done, and the scan's end.
    void ChooseAndScan(ProgramSandbox& box, int sourcesY, const std::vector<std::string>& chosen) {
        const std::string settle = box.root.File("settle.txt");
        explain_ = box.root.File("explain.txt");
        chooser_ = box.root.File("chooser.txt");
        roots_ = box.root.File("roots.txt");
        list_ = box.root.File("list.txt");
        expected_ = FoundFolders(granted_);
        std::string s = DragToLibrary(settle) + "key PageDown\nframes 3\n" +
                        SettledTap(settle, 240, sourcesY) + "dump " + ScriptWord(explain_) + "\n" +
                        SettledTap(settle, 240, kFirstRowY + 2 * kRowHeight) + "dump " +
                        ScriptWord(chooser_) + "\n" + SettledTap(settle, 240, kFirstRowY) +
                        "dump " + ScriptWord(roots_) + "\n" +
                        SettledTap(settle, 240, kFirstRowY + 2 * kRowHeight) + "dump " +
                        ScriptWord(list_) + "\n";
        for (const std::string& name : chosen) {
            const auto at = std::find(expected_.begin(), expected_.end(), name) - expected_.begin();
            s += SettledTap(settle, kSwitchX, kFirstRowY + kRowHeight * static_cast<int>(at));
        }
        s += SettledTap(settle, kDoneX, kDoneY) + "await \"ui message DB_UPDATED\"\n";
        const std::string steps = box.root.File("steps.txt");
        WriteText(steps, s);
        EXPECT_TRUE(kt::Run(
            HeadlessCommand(box, {"--size", "480x800", "--audio", "null", "--grant", granted_,
                                  "--script", steps, "--run-ms", "90000", "--log", box.Log()})))
            << ReadWholeFile(box.Log());
    }
    // Each stop of the road showed what its taps were aimed at.
    void CheckRoad() {
        const std::vector<SDumpedObject> explain = ReadObjectTree(explain_);
        EXPECT_EQ(RowY(explain, "Choose a folder"), kFirstRowY + 2 * kRowHeight)
            << ReadWholeFile(explain_);
        const std::vector<std::string> choices =
            DialogRowNames(ReadObjectTree(chooser_), "LIST-SEL-T[1]");
        ASSERT_FALSE(choices.empty()) << ReadWholeFile(chooser_);
        EXPECT_EQ(choices.front(), "Storage");
        const std::vector<SDumpedObject> roots = ReadObjectTree(roots_);
        // The third root row is the granted folder's.
        EXPECT_EQ((RowY(roots, "Internal storage (Folder)") - 220) / kRowHeight, 2)
            << ReadWholeFile(roots_);
        std::vector<std::string> shown;
        for (const std::string& name : expected_) shown.push_back(PercentDecoded(name));
        EXPECT_EQ(DialogRowNames(ReadObjectTree(list_), "PL-DIR"), shown);
    }

    std::string granted_, explain_, chooser_, roots_, list_;
    std::vector<std::string> expected_;
};

TEST_F(FolderBrowserRun, OneChosenFolderBecomesASourceNamedAfterItWithExactlyItsSongs) {
    ProgramSandbox box("folder-browser-one");
    Prepare(box);
    const int sourcesY = SourcesRowY(box);
    ASSERT_GT(sourcesY, 0);
    ChooseAndScan(box, sourcesY, {"Disk 1"});
    CheckRoad();
    const std::string db = CDb::DatabasePath(box.LibraryFolder());
    EXPECT_EQ(Sqlite(db, "SELECT name FROM plist;"), "Disk 1");
    EXPECT_EQ(Sqlite(db, "SELECT path FROM plist_directory_top_level;"),
              "uwps://" + granted_ + "/Disk 1");
    EXPECT_EQ(
        Sqlite(db,
               "SELECT f.path || '/' || d.filename FROM plist_music_details d JOIN "
               "plist_directory f ON f.guid = d.loc ORDER BY 1;"),
        "uwps://" + granted_ + "/Disk 1/inner/two.flac\nuwps://" + granted_ + "/Disk 1/one.flac");
}

TEST_F(FolderBrowserRun, TwoChosenFoldersBecomeOneUnnamedSource) {
    KESTROV_SKIP_UNDER_SANITIZERS("the one-folder road drives the same code");
    ProgramSandbox box("folder-browser-two");
    Prepare(box);
    const int sourcesY = SourcesRowY(box);
    ASSERT_GT(sourcesY, 0);
    ChooseAndScan(box, sourcesY, {"disk 2", "caf%C3%A9"});
    CheckRoad();
    const std::string db = CDb::DatabasePath(box.LibraryFolder());
    EXPECT_EQ(Sqlite(db, "SELECT count(*) FROM plist;"), "1");
    EXPECT_EQ(Sqlite(db, "SELECT name LIKE '#%' FROM plist;"), "1");
    EXPECT_EQ(Sqlite(db, "SELECT path FROM plist_directory_top_level ORDER BY path;"),
              "uwps://" + granted_ + "/caf%C3%A9\nuwps://" + granted_ + "/disk 2");
    EXPECT_EQ(Sqlite(db, "SELECT d.filename FROM plist_music_details d ORDER BY 1;"),
              "five.flac\nthree.flac");
}

}  // namespace folder_browser_run
}  // namespace ovix::mp::host::testing
