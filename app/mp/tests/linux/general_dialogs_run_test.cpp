// The general dialogs on the real program, headless at 480x800, opened by
// the script's dialog step: the sources prompt of the explanation dialog,
// with the no-library sentence and its two rows, once however often it is
// asked for; the help menu's rows, a tap on each handing its address to the
// desktop's opener (a stand-in xdg-open on PATH); the language dialog's rows
// over a strings index of the test's own; a window id without a dialog opens
// nothing and says so.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "library_roads.h"
#include "object_tree_file.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace general_dialogs_run {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

constexpr char kSourcePrompt[] = "explanation SOURCE shown";
// A run ends well before this unless a step never comes.
constexpr int kGeneralRunMs = 40000;

// A headless run of the program in the sandbox with `script`, the log
// emptied first; `path` (when given) is its PATH.
bool RunHeadless(const ProgramSandbox& box, const std::string& script,
                 const std::vector<std::string>& extra, const std::string& path = {}) {
    const std::string steps = box.root.File("steps.txt");
    WriteText(steps, script);
    fs::remove(box.Log());
    std::vector<std::string> argv = {"env", "-C", box.cwd, "-i"};
    for (const std::string& e : DrawingEnvironment(box))
        argv.push_back(!path.empty() && e.rfind("PATH=", 0) == 0 ? "PATH=" + path : e);
    for (const std::string& w :
         {std::string(KESTROVPX_PROGRAM), std::string("--headless"), std::string("--size"),
          std::string("480x800"), std::string("--script"), steps, std::string("--run-ms"),
          std::to_string(kGeneralRunMs), std::string("--log"), box.Log(), std::string("--audio"),
          std::string("null")})
        argv.push_back(w);
    argv.insert(argv.end(), extra.begin(), extra.end());
    return kt::Run(argv);
}

// The centre of the shown label that reads `text`; false when none does.
bool FindLabel(const std::vector<SDumpedObject>& tree, const std::string& text, int& x, int& y) {
    for (const SDumpedObject& o : tree) {
        if (!o.shown || !o.has_text || o.text != text) continue;
        x = o.CentreX();
        y = o.CentreY();
        return true;
    }
    return false;
}

TEST(GeneralDialogsRun, TheSourcePromptShowsTheNoLibrarySentenceAndBothWaysToSources) {
    ProgramSandbox box("source-prompt");
    ASSERT_TRUE(box.root.ok());
    const std::string first = box.root.File("first.txt");
    // Asked for twice: one dialog.
    ASSERT_TRUE(RunHeadless(
        box, "frames 30\ndialog EXPLAIN-DLG\ndialog EXPLAIN-DLG\ndump " + first + "\n", {}))
        << ReadWholeFile(box.Log());
    const std::string log = ReadWholeFile(box.Log());
    EXPECT_EQ(CountOf(log, kSourcePrompt), 1u) << log;
    EXPECT_EQ(CountOf(log, "dialog EXPLAIN-DLG: no dialog"), 0u) << log;
    const std::vector<SDumpedObject> tree = ReadObjectTree(first);
    ASSERT_GE(FindObject(tree, "EXPLAIN-DLG", true), 0) << ReadWholeFile(first);
    // The no-library sentence, then the two ways to sources (the build's
    // English texts), and the title of its own.
    for (const char* text : {"No music: start with --music FOLDER", "Scan the Documents folder",
                             "Choose a folder", "MUSIC SOURCES"}) {
        int x = 0, y = 0;
        EXPECT_TRUE(FindLabel(tree, text, x, y)) << text << "\n" << ReadWholeFile(first);
    }
}

TEST(GeneralDialogsRun, TheDialogStepOpensTheHelpMenuAndNothingForAnUnknownId) {
    // The menu's rows are driven in process under the sanitizers too; the
    // dialog step by the other cases.
    if (kt::UnderSanitizers()) GTEST_SKIP() << "driven in process under the sanitizers";
    const CLibraryRoads& roads = CLibraryRoads::Get();
    ASSERT_TRUE(roads.ok());
    ProgramSandbox box("dialog-step");
    ASSERT_TRUE(box.root.ok());
    // A library with songs: no source prompt comes first.
    ASSERT_FALSE(roads.UseScannedLibrary(box).empty());
    // Anything that reaches xdg-open leaves its arguments as a line.
    const std::string bin = box.root.File("bin"), opened = box.root.File("opened.txt");
    WriteText(bin + "/xdg-open", "#!/bin/sh\necho \"$@\" >> '" + opened + "'\n");
    fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
    // The menu at rest shows its first six rows, 80 high from y 220: a tap
    // on each (left of the news row's switch); a page down then ends the
    // list with its last three rows in the fourth to sixth places: a tap on
    // each. The dumps say whether the rows stood there.
    const std::string menu = box.root.File("menu.txt"), later = box.root.File("later.txt");
    std::string steps = "frames 30\ndialog NO-SUCH\ndialog HELP\ndump " + menu + "\n";
    for (int row = 0; row < 6; ++row) steps += "tap 120 " + std::to_string(260 + 80 * row) + "\n";
    steps += "key PageDown\ndump " + later + "\n";
    for (int row = 3; row < 6; ++row) steps += "tap 120 " + std::to_string(260 + 80 * row) + "\n";
    ASSERT_TRUE(RunHeadless(box, steps + "frames 10\n", {}, bin + ":/usr/bin:/bin"))
        << ReadWholeFile(box.Log());
    const std::string log = ReadWholeFile(box.Log());
    EXPECT_EQ(CountOf(log, "dialog NO-SUCH: no dialog"), 1u) << log;
    EXPECT_EQ(CountOf(log, "dialog HELP: no dialog"), 0u) << log;
    EXPECT_EQ(CountOf(log, kSourcePrompt), 0u) << log;
    EXPECT_GE(FindObject(ReadObjectTree(menu), "HELP", true), 0) << ReadWholeFile(menu);
    // The help menu's rows in view, by the build's texts, the support row
    // naming its address.
    const std::vector<SDumpedObject> help = ReadObjectTree(menu);
    for (const char* text :
         {"User Manual", "Questions and Answers", "Forum", "Technical Support",
          "support@kestrov.example.org", "EULA", "End-user licence agreement."}) {
        int x = 0, y = 0;
        EXPECT_TRUE(FindLabel(help, text, x, y)) << text << "\n" << ReadWholeFile(menu);
    }
    // Each row stood where it was tapped: its name label inside the row's
    // 80 pixels.
    const struct {
        const char* name;
        bool later;
        int row;
    } places[] = {{"Kestrov News", false, 0}, {"Add-ons", false, 1},
                  {"User Manual", false, 2},  {"Questions and Answers", false, 3},
                  {"Forum", false, 4},        {"Technical Support", false, 5},
                  {"EULA", true, 3},          {"Privacy Policy", true, 4},
                  {"Version", true, 5}};
    const std::vector<SDumpedObject> scrolled = ReadObjectTree(later);
    for (const auto& p : places) {
        int x = 0, y = 0;
        ASSERT_TRUE(FindLabel(p.later ? scrolled : help, p.name, x, y))
            << p.name << "\n"
            << ReadWholeFile(p.later ? later : menu);
        EXPECT_GE(y, 220 + 80 * p.row) << p.name;
        EXPECT_LT(y, 300 + 80 * p.row) << p.name;
    }
    // Every row's address reached the opener as its one argument, and
    // nothing else did. (The openers run side by side: their lines may
    // come in any order.)
    std::vector<std::string> lines;
    std::istringstream text(ReadWholeFile(opened));
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    std::vector<std::string> addresses = {
        "https://kestrov.example.org/news",
        "https://kestrov.example.org/add-ons",
        "https://kestrov.example.org/manual",
        "https://kestrov.example.org/faq",
        "https://forum.kestrov.example.org/",
        "mailto:support@kestrov.example.org?Subject=Kestrov%20Support%20Question",
        "https://kestrov.example.org/eula",
        "https://kestrov.example.org/privacy",
        "https://kestrov.example.org/"};
    std::sort(addresses.begin(), addresses.end());
    EXPECT_EQ(lines, addresses) << log;
    EXPECT_EQ(CountOf(log, ": xdg-open started"), 9u) << log;
}

// The language dialog over a data-folder strings index the test writes
// beside the shipped one: one row per file, ordered by file name (not by the
// names shown); opening it stores nothing ("Locale:", sqlite3).
TEST(GeneralDialogsRun, TheLanguageDialogListsTheFilesByName) {
    ProgramSandbox box("language-dialog");
    ASSERT_TRUE(box.root.ok());
    // A first start makes the library (in the build's English).
    ASSERT_EQ(RunFirstStart(box, {"--audio", "null"}), 0) << ReadWholeFile(box.Log());
    const std::string db = box.LibraryFolder() + "/kestrovpx.db";
    const std::string locale =
        "SELECT substr(data, instr(data, ';Locale:') + 8, instr(substr(data, instr(data, "
        "';Locale:') + 8), ';') - 1) FROM settings WHERE name = 'SETTING__MISC'";
    ASSERT_EQ(Sqlite(db, locale), "en_US");
    // Two more languages in the data folder's own index.
    const std::string data = box.LibraryFolder();
    WriteText(data + "/strings.xml",
              "<locale>\n"
              "  <file locale=\"de_DE\" name=\"b_de.xml\" version=\"70\">Alemannisch</file>\n"
              "  <file locale=\"fr_FR\" name=\"a_fr.xml\" version=\"69\">Zazou</file>\n"
              "</locale>\n");
    WriteText(data + "/b_de.xml",
              "<resources><string name=\"DLG_STGS__LANG_TITLE\">Sprache</string></resources>\n");
    WriteText(data + "/a_fr.xml",
              "<resources><string name=\"DLG_STGS__LANG_TITLE\">Langue</string></resources>\n");

    const std::string list = box.root.File("list.txt");
    ASSERT_TRUE(RunHeadless(box, "frames 30\ndialog LANG-SELECT\ndump " + list + "\n", {}))
        << ReadWholeFile(box.Log());
    const std::vector<SDumpedObject> tree = ReadObjectTree(list);
    ASSERT_GE(FindObject(tree, "LANG-SELECT", true), 0) << ReadWholeFile(list);
    // The rows in file-name order (a_fr.xml, b_de.xml, strings_en.xml), not
    // in the order of the names shown.
    std::vector<int> rows;
    for (const char* name : {"Zazou", "Alemannisch", "English"}) {
        int x = 0, y = 0;
        ASSERT_TRUE(FindLabel(tree, name, x, y)) << name << "\n" << ReadWholeFile(list);
        rows.push_back(y);
    }
    EXPECT_LT(rows[0], rows[1]);
    EXPECT_LT(rows[1], rows[2]);
    // Opening it chose nothing: the stored locale stays.
    EXPECT_EQ(Sqlite(db, locale), "en_US");
}

}  // namespace general_dialogs_run
}  // namespace ovix::mp::host::testing
