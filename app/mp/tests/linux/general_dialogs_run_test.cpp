// The general dialogs on the real program, headless at 480x800, opened by
// the script's dialog step: the sources prompt of the explanation dialog,
// with the no-library sentence and its two rows, once however often it is
// asked for; the help menu's rows, a tap on each handing its address to the
// desktop's opener (a stand-in xdg-open on PATH); the language dialog's rows
// over a strings index of the test's own, its Done and the texts after it; a
// window id without a dialog opens nothing and says so. And what a first
// start without music asks by itself: the language, then the sources, whose
// scan row fills the library from the Documents folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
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
        box, "frames 30\ndialog EXPLAIN-DLG\ndialog EXPLAIN-DLG\ndump " + ScriptWord(first) + "\n",
        {}))
        << ReadWholeFile(box.Log());
    const std::string log = ReadWholeFile(box.Log());
    EXPECT_EQ(CountOf(log, kSourcePrompt), 1u) << log;
    EXPECT_EQ(CountOf(log, "dialog EXPLAIN-DLG: no dialog"), 0u) << log;
    // What the first start asks by itself waits for the open dialog: the
    // picture of the dialog is steady meanwhile.
    EXPECT_EQ(CountOf(log, "no steady frame"), 0u) << log;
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
    KESTROV_SKIP_UNDER_SANITIZERS("driven in process under the sanitizers");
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
    std::string steps = "frames 30\ndialog NO-SUCH\ndialog HELP\ndump " + ScriptWord(menu) + "\n";
    for (int row = 0; row < 6; ++row) steps += "tap 120 " + std::to_string(260 + 80 * row) + "\n";
    steps += "key PageDown\ndump " + ScriptWord(later) + "\n";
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

// How many pixels of the picture's box are plainly yellow (red and green
// high, blue low), as PIL reads the PNG.
int YellowPixels(const std::string& picture, const int box[4]) {
    std::string out;
    EXPECT_TRUE(
        kt::RunPythonCapture({"-c",
                              "import sys\nfrom PIL import Image\n"
                              "im = Image.open(sys.argv[1]).convert('RGB')\n"
                              "x0, y0, x1, y1 = (int(v) for v in sys.argv[2:6])\n"
                              "print(sum(1 for x in range(max(x0, 0), min(x1, im.width))\n"
                              "          for y in range(max(y0, 0), min(y1, im.height))\n"
                              "          if (lambda p: p[0] > 170 and p[1] > 170 and p[2] < "
                              "110)(im.getpixel((x, y)))))\n",
                              picture, std::to_string(box[0]), std::to_string(box[1]),
                              std::to_string(box[2]), std::to_string(box[3])},
                             out));
    return std::atoi(out.c_str());
}

// The shown label that reads `text`; null when none does.
const SDumpedObject* LabelOf(const std::vector<SDumpedObject>& tree, const std::string& text) {
    for (const SDumpedObject& o : tree)
        if (o.shown && o.has_text && o.text == text) return &o;
    return nullptr;
}

// The language dialog over a data-folder strings index the test writes
// beside the shipped one (a file of the player's format version 70, one of
// version 69, an entry whose file is missing and one whose name leaves the
// folder, a user's copy of the English and a British English under the same
// name): one row per file that is there, ordered by file name (not by the
// names shown), none for the shipped English the copy stands in for, the
// two English names told apart by their locales, the version-69 file's name
// in yellow; opening it stores nothing. Done on the German row stores its
// locale ("Locale:", sqlite3) and the rebuilt screens show its texts; a next
// start whose chosen file is cut in the middle, or has gone, shows the
// English texts again and keeps the choice, which a file put back brings
// back.
TEST(GeneralDialogsRun, TheLanguageDialogListsTheFilesByNameAndDoneSwitchesTheTexts) {
    ProgramSandbox box("language-dialog");
    ASSERT_TRUE(box.root.ok());
    // A first start makes the library (in the build's English).
    ASSERT_EQ(RunFirstStart(box, {"--audio", "null"}), 0) << ReadWholeFile(box.Log());
    const std::string db = box.LibraryFolder() + "/kestrovpx.db";
    const std::string locale =
        "SELECT substr(data, instr(data, ';Locale:') + 8, instr(substr(data, instr(data, "
        "';Locale:') + 8), ';') - 1) FROM settings WHERE name = 'SETTING__MISC'";
    ASSERT_EQ(Sqlite(db, locale), "en_US");
    // More languages in the data folder's own index.
    const std::string data = box.LibraryFolder();
    WriteText(data + "/strings.xml",
              "<locale>\n"
              "  <file locale=\"de_DE\" name=\"b_de.xml\" version=\"70\">Alemannisch</file>\n"
              "  <file locale=\"fr_FR\" name=\"a_fr.xml\" version=\"69\">Zazou</file>\n"
              "  <file locale=\"it_IT\" name=\"c_it.xml\" version=\"70\">Mancante</file>\n"
              "  <file locale=\"nl_NL\" name=\"../d_nl.xml\" version=\"70\">Buiten</file>\n"
              "  <file locale=\"en_US\" name=\"my_en.xml\" version=\"70\">English</file>\n"
              "  <file locale=\"en_GB\" name=\"e_gb.xml\" version=\"70\">English</file>\n"
              "</locale>\n");
    const std::string shipped =
        fs::path(KESTROVPX_PROGRAM).parent_path().string() + "/media/strings_en.xml";
    fs::copy_file(shipped, data + "/my_en.xml");
    fs::copy_file(shipped, data + "/e_gb.xml");
    // A key given twice (the later text counts) and a text that is no UTF-8
    // (left out): each told in the log.
    const std::string german_file =
        "<resources><string name=\"DLG_STGS__LANG_TITLE\">Sprache</string>"
        "<string name=\"LBL__AUTOSCAN\">Alt</string>"
        "<string name=\"LBL__MANUAL\">Ordner \x80</string>"
        "<string name=\"DLG_EXPL__SOURCE_TITLE\">Musikquellen</string>"
        "<string name=\"LBL__AUTOSCAN\">Dokumente durchsuchen</string></resources>\n";
    WriteText(data + "/b_de.xml", german_file);
    WriteText(data + "/a_fr.xml",
              "<resources><string name=\"DLG_STGS__LANG_TITLE\">Langue</string></resources>\n");
    // The file the entry with ".." would reach: there, but outside the folder.
    WriteText(data + "/../d_nl.xml",
              "<resources><string name=\"DLG_STGS__LANG_TITLE\">Taal</string></resources>\n");

    // Rows 80 high from y 220, their switches at x 437: the German row is the
    // second; Done is the third of three buttons. The dump taken before the
    // taps says what lies there.
    const std::string list = box.root.File("list.txt");
    const std::string picture = box.root.File("list.png");
    const std::string after = box.root.File("after.txt");
    std::ostringstream script;
    script << "frames 30\ndialog LANG-SELECT\ndump " << ScriptWord(list) << "\nshot "
           << ScriptWord(picture) << "\n"
           << "tap 437 339\nframes 5\ntap 373 773\nframes 30\n"
           << "dialog EXPLAIN-DLG\nframes 10\ndump " << ScriptWord(after) << "\n";
    ASSERT_TRUE(RunHeadless(box, script.str(), {})) << ReadWholeFile(box.Log());
    const std::vector<SDumpedObject> tree = ReadObjectTree(list);
    ASSERT_GE(FindObject(tree, "LANG-SELECT", true), 0) << ReadWholeFile(list);
    // The rows in file-name order (a_fr.xml, b_de.xml, e_gb.xml, my_en.xml),
    // not in the order of the names shown; neither the missing file, nor the
    // one outside the folder, nor the shipped English the copy overrides.
    std::vector<int> rows;
    for (const char* name : {"Zazou", "Alemannisch", "English (en_GB)", "English (en_US)"}) {
        const SDumpedObject* label = LabelOf(tree, name);
        ASSERT_NE(label, nullptr) << name << "\n" << ReadWholeFile(list);
        rows.push_back(label->CentreY());
    }
    EXPECT_LT(rows[0], rows[1]);
    EXPECT_LT(rows[1], rows[2]);
    EXPECT_LT(rows[2], rows[3]);
    EXPECT_TRUE(rows[1] > 299 && rows[1] < 379) << rows[1];
    for (const char* name : {"Mancante", "Buiten", "English"})
        EXPECT_EQ(LabelOf(tree, name), nullptr) << name << "\n" << ReadWholeFile(list);
    // Version 69 in yellow, the player's version in the text colour.
    EXPECT_GT(YellowPixels(picture, LabelOf(tree, "Zazou")->box), 20);
    EXPECT_EQ(YellowPixels(picture, LabelOf(tree, "Alemannisch")->box), 0);
    EXPECT_EQ(YellowPixels(picture, LabelOf(tree, "English (en_US)")->box), 0);

    // Done on the German row: stored, and the screens rebuilt in German.
    EXPECT_EQ(Sqlite(db, locale), "de_DE");
    const std::vector<SDumpedObject> german = ReadObjectTree(after);
    for (const char* text : {"MUSIKQUELLEN", "Dokumente durchsuchen"})
        EXPECT_NE(LabelOf(german, text), nullptr) << text << "\n" << ReadWholeFile(after);
    EXPECT_EQ(LabelOf(german, "MUSIC SOURCES"), nullptr) << ReadWholeFile(after);
    EXPECT_NE(LabelOf(german, "Choose a folder"), nullptr) << ReadWholeFile(after);
    const std::string switched = ReadWholeFile(box.Log());
    for (const char* told : {") gives keys twice (1), the later texts kept",
                             ") has texts that are not UTF-8 (1), left out"})
        EXPECT_EQ(CountOf(switched, "language file \"" + data + "/b_de.xml\" (de_DE" + told), 1u)
            << told << "\n"
            << switched;

    // The chosen file cut in the middle: the next start comes up in English,
    // says which file failed, and keeps the choice for a file put right.
    WriteText(data + "/b_de.xml",
              "<resources><string name=\"DLG_EXPL__SOURCE_TITLE\">Musikquellen</string><str");
    const std::string cut = box.root.File("cut.txt");
    ASSERT_TRUE(RunHeadless(
        box, "frames 30\ndialog EXPLAIN-DLG\nframes 10\ndump " + ScriptWord(cut) + "\n", {}))
        << ReadWholeFile(box.Log());
    const std::vector<SDumpedObject> fallback = ReadObjectTree(cut);
    EXPECT_NE(LabelOf(fallback, "MUSIC SOURCES"), nullptr) << ReadWholeFile(cut);
    EXPECT_NE(LabelOf(fallback, "Scan the Documents folder"), nullptr) << ReadWholeFile(cut);
    EXPECT_EQ(CountOf(ReadWholeFile(box.Log()), "language file \"" + data +
                                                    "/b_de.xml\" (de_DE) not loaded, English "
                                                    "texts shown"),
              1u)
        << ReadWholeFile(box.Log());
    EXPECT_EQ(Sqlite(db, locale), "de_DE");

    // The chosen file gone: the next start speaks English again, and its
    // stop stores the choice as it was.
    fs::remove(data + "/b_de.xml");
    const std::string gone = box.root.File("gone.txt");
    ASSERT_TRUE(RunHeadless(
        box, "frames 30\ndialog EXPLAIN-DLG\nframes 10\ndump " + ScriptWord(gone) + "\n", {}))
        << ReadWholeFile(box.Log());
    const std::vector<SDumpedObject> english = ReadObjectTree(gone);
    EXPECT_NE(LabelOf(english, "MUSIC SOURCES"), nullptr) << ReadWholeFile(gone);
    EXPECT_EQ(LabelOf(english, "MUSIKQUELLEN"), nullptr) << ReadWholeFile(gone);
    EXPECT_EQ(Sqlite(db, locale), "de_DE");

    // Put back: German again.
    WriteText(data + "/b_de.xml", german_file);
    const std::string back = box.root.File("back.txt");
    ASSERT_TRUE(RunHeadless(
        box, "frames 30\ndialog EXPLAIN-DLG\nframes 10\ndump " + ScriptWord(back) + "\n", {}))
        << ReadWholeFile(box.Log());
    EXPECT_NE(LabelOf(ReadObjectTree(back), "MUSIKQUELLEN"), nullptr) << ReadWholeFile(back);
}

// Whether ffprobe reads an audio stream in the file.
bool FfprobeReadsAudio(const std::string& file) {
    std::string out;
    if (!kt::RunCapture({"ffprobe", "-v", "quiet", "-show_entries", "stream=codec_type", "-of",
                         "csv=p=0", file},
                        out))
        return false;
    return out.find("audio") != std::string::npos;
}

// A first start with a new library and no music folder asks by itself: the
// language dialog first and alone, then, once it is answered, the sources
// prompt with the no-library sentence. The next start asks for nothing by
// itself and tells how to get music in the notice line; the sources
// prompt's scan row makes the Documents folder under --base a source, and
// the library then holds exactly the files there that ffprobe reads as
// audio (sqlite3).
TEST(GeneralDialogsRun, AFirstStartAsksTheLanguageThenForSourcesWhoseScanFillsTheLibrary) {
    if (!ProgramOnPath("ffprobe") || !ProgramOnPath("sox"))
        GTEST_SKIP() << "ffmpeg and sox are needed";
    ProgramSandbox box("first-start-prompts");
    ASSERT_TRUE(box.root.ok());
    const std::string base = box.root.File("base");
    const std::string documents = base + "/Documents";
    // Songs, one in a folder of its own, and files that are none.
    fs::create_directories(documents + "/Album");
    ASSERT_TRUE(kt::Run({"sox", "-n", "-r", "44100", "-c", "2", documents + "/one.flac", "synth",
                         "1", "sine", "440"}));
    ASSERT_TRUE(kt::Run({"sox", "-n", "-r", "48000", "-c", "1", documents + "/two.wav", "synth",
                         "1", "sine", "330"}));
    ASSERT_TRUE(kt::Run({"sox", "-n", "-r", "44100", "-c", "2", documents + "/Album/three.flac",
                         "synth", "1", "sine", "550"}));
    WriteText(documents + "/notes.txt", "no audio here\n");
    WriteText(documents + "/broken.mp3", std::string(4096, 'x'));

    const std::string language = box.root.File("language.txt");
    const std::string sources = box.root.File("sources.txt");
    std::ostringstream first;
    first << "await \"" << kLanguageChoiceShown << "\"\ndump " << ScriptWord(language)
          << "\nkey Escape\n"
          << "await \"" << kSourcePromptShown << "\"\ndump " << ScriptWord(sources) << "\n";
    ASSERT_TRUE(RunHeadless(box, first.str(), {"--base", base})) << ReadWholeFile(box.Log());
    const std::string log = ReadWholeFile(box.Log());
    const size_t asked = log.find(kLanguageChoiceShown);
    ASSERT_NE(asked, std::string::npos) << log;
    EXPECT_LT(asked, log.find(kSourcePromptShown)) << log;
    EXPECT_EQ(CountOf(log, kLanguageChoiceShown), 1u) << log;
    const std::vector<SDumpedObject> asking = ReadObjectTree(language);
    EXPECT_GE(FindObject(asking, "LANG-SELECT", true), 0) << ReadWholeFile(language);
    EXPECT_LT(FindObject(asking, "EXPLAIN-DLG", true), 0) << ReadWholeFile(language);
    const std::vector<SDumpedObject> prompt = ReadObjectTree(sources);
    EXPECT_LT(FindObject(prompt, "LANG-SELECT", true), 0) << ReadWholeFile(sources);
    ASSERT_GE(FindObject(prompt, "EXPLAIN-DLG", true), 0) << ReadWholeFile(sources);
    EXPECT_NE(LabelOf(prompt, "No music: start with --music FOLDER"), nullptr)
        << ReadWholeFile(sources);
    int x = 0, y = 0;
    ASSERT_TRUE(FindLabel(prompt, "Scan the Documents folder", x, y)) << ReadWholeFile(sources);

    // The next start asks for nothing by itself (the notice line tells how
    // to get music); the sources prompt as the library page opens it, and
    // its scan row.
    std::ostringstream second;
    second << "frames 30\ndialog EXPLAIN-DLG\nframes 10\ntap " << x << " " << y << "\n"
           << "await \"default sources: the Documents folder\"\n"
           << "await \"ui message DB_UPDATED\"\n";
    ASSERT_TRUE(RunHeadless(box, second.str(), {"--base", base})) << ReadWholeFile(box.Log());
    const std::string next = ReadWholeFile(box.Log());
    EXPECT_EQ(CountOf(next, kLanguageChoiceShown), 0u) << next;
    EXPECT_EQ(CountOf(next, "notice NOTIFY__NO_LIBRARY: NO MUSIC: START WITH --MUSIC FOLDER"), 1u)
        << next;
    size_t audio = 0;
    for (const auto& entry : fs::recursive_directory_iterator(documents))
        if (entry.is_regular_file() && FfprobeReadsAudio(entry.path().string())) ++audio;
    EXPECT_EQ(audio, 3u);
    const std::string db = documents + "/KestrovPX/kestrovpx.db";
    ASSERT_TRUE(fs::exists(db)) << next;
    EXPECT_EQ(Sqlite(db, "SELECT count(*) FROM plist_music_details"), std::to_string(audio))
        << next;
}

// A row of the generic chooser as the dump shows it: its text, the centre
// of its switch's touch box and whether the switch is on.
struct SChooserRow {
    std::string text;
    int top = 0;
    bool on = false;
    int switch_x = 0, switch_y = 0;
};

// The shown rows of the chooser window, top row first.
std::vector<SChooserRow> ChooserRows(const std::vector<SDumpedObject>& tree,
                                     const std::string& window) {
    std::vector<SChooserRow> rows;
    const int w = FindObject(tree, window, true);
    if (w < 0) return rows;
    for (int i : Descendants(tree, w)) {
        const SDumpedObject& row = tree[static_cast<size_t>(i)];
        if (row.name != "Lyr[LENTRY]" || !row.shown) continue;
        SChooserRow r;
        r.top = row.box[1];
        for (int j : Descendants(tree, i)) {
            const SDumpedObject& o = tree[static_cast<size_t>(j)];
            if (o.has_text && r.text.empty()) r.text = o.text;
            if (o.parent == i && o.kind == "button" && o.name.empty()) {
                r.on = o.state == 2;
                r.switch_x = o.CentreX();
                r.switch_y = o.CentreY();
            }
        }
        rows.push_back(r);
    }
    std::sort(rows.begin(), rows.end(),
              [](const SChooserRow& a, const SChooserRow& b) { return a.top < b.top; });
    return rows;
}

// The texts of the rows, "+" before a switched-on one.
std::vector<std::string> RowTexts(const std::vector<SChooserRow>& rows) {
    std::vector<std::string> texts;
    for (const SChooserRow& r : rows) texts.push_back((r.on ? "+" : "") + r.text);
    return texts;
}

// The row showing `text` holds its switch at (x, y).
bool SwitchAt(const std::vector<SChooserRow>& rows, const std::string& text, int x, int y) {
    for (const SChooserRow& r : rows)
        if (r.text == text) return std::abs(r.switch_x - x) < 20 && std::abs(r.switch_y - y) < 20;
    return false;
}

// The shown buttons named `prefix`..."]" left to right: their names.
std::vector<std::string> ButtonsInRow(const std::vector<SDumpedObject>& tree,
                                      const std::string& prefix) {
    std::vector<std::pair<int, std::string>> found;
    for (const SDumpedObject& o : tree)
        if (o.shown && o.kind == "button" && o.name.rfind(prefix, 0) == 0)
            found.emplace_back(o.box[0], o.name);
    std::sort(found.begin(), found.end());
    std::vector<std::string> names;
    for (const auto& f : found) names.push_back(f.second);
    return names;
}

// The main screen's DSP buttons shown, left to right.
std::vector<std::string> DspBar(const std::vector<SDumpedObject>& tree) {
    std::vector<std::string> bar;
    for (const std::string& name : ButtonsInRow(tree, "But["))
        if (name == "But[EQ]" || name == "But[COMPRESSOR]" || name == "But[AGC]" ||
            name == "But[AGP]" || name == "But[PREAMP]")
            bar.push_back(name);
    return bar;
}

// The top panel's and the DSP bar's choosers, as the interface settings
// open them. The DSP bar starts from a stored row in another order than the
// default: the bar and its chooser follow it; switches, Undo (the default
// rows), more switches and Done write every button once with the switched-off
// ones optional ("SETTING__UI_DSP", sqlite3), and the bar follows the new
// order. The top panel starts empty: its chooser offers the controls (the
// timers first), two switched on and Done give the open strip those two
// buttons in the rows' order, and the chooser opened again lists them first,
// on.
// The middle of the top strip's first button, the wake timer's, once the
// chooser has put it there.
constexpr int kWakeButtonX = 146, kWakeButtonY = 33;

TEST(GeneralDialogsRun, TheTopPanelAndTheDspBarFollowTheirChoosers) {
    ProgramSandbox box("control-choosers");
    ASSERT_TRUE(box.root.ok());
    ASSERT_EQ(RunFirstStart(box, {"--audio", "null"}), 0) << ReadWholeFile(box.Log());
    const std::string db = box.LibraryFolder() + "/kestrovpx.db";
    Sqlite(db,
           "INSERT OR REPLACE INTO settings VALUES ('SETTING__UI_DSP', 1, 'DspCtrlButton:["
           "{\"en\"|1,\"id\"|\"PREAMP\",\"opt\"|0},{\"en\"|1,\"id\"|\"EQ\",\"opt\"|0},"
           "{\"en\"|1,\"id\"|\"COMPRESSOR\",\"opt\"|1},{\"en\"|1,\"id\"|\"AGC\",\"opt\"|0},"
           "{\"en\"|1,\"id\"|\"AGP\",\"opt\"|0}]\n')");
    const auto file = [&](const char* name) { return box.root.File(name); };
    // Rows 80 high from y 217, their switches at x 437; Cancel, Undo and
    // Done at the bottom. The dumps before the taps say what lies there
    // (the long list of controls once its opening hint has rolled back).
    std::ostringstream s;
    // The DSP bar on the display page first; then a play command brings the
    // interface up and a drag the now-playing page, where the top strip
    // hangs open, for the top panel.
    s << "frames 30\ndump " << ScriptWord(file("start.txt")) << "\n"
      << "dialog DSP-BUTTON-SETUP\nframes 10\ndump " << ScriptWord(file("dsp.txt")) << "\n"
      << "tap 437 337\ntap 437 417\nframes 5\ntap 240 773\nframes 10\ndump "
      << ScriptWord(file("undone.txt")) << "\n"
      << "tap 437 337\ntap 437 417\nframes 5\ntap 373 773\nframes 10\ndump "
      << ScriptWord(file("bar.txt")) << "\n"
      << "cmd 1 0 0 0 0\nframes 30\n"
      << ScriptDrag(60, 420, 150) << "dump " << ScriptWord(file("strip-empty.txt")) << "\n"
      << "dialog TOP-PANEL-SETUP\nframes 60\ndump " << ScriptWord(file("top.txt")) << "\n"
      << "tap 437 657\ntap 437 337\nframes 5\ntap 373 773\nframes 10\ndump "
      << ScriptWord(file("strip.txt"))
      << "\n"
      // The wake button on the strip opens the wake timer; Escape closes it.
      << "tap " << kWakeButtonX << " " << kWakeButtonY << "\nframes 10\ndump "
      << ScriptWord(file("wake.txt")) << "\nkey Escape\nframes 10\n"
      << "dialog TOP-PANEL-SETUP\nframes 60\ndump " << ScriptWord(file("top-again.txt")) << "\n"
      << "tap 107 773\nframes 10\n";
    const std::string steps = file("steps.txt");
    WriteText(steps, s.str());
    std::string out, err;
    const bool ran =
        kt::RunCapture(HeadlessCommand(box, {"--size", "480x800", "--audio", "null", "--script",
                                             steps, "--run-ms", "60000", "--log", box.Log()}),
                       out, &err);
    const std::string log = ReadWholeFile(box.Log());
    ASSERT_TRUE(ran) << err << log;

    // The top panel: nothing on it yet; the chooser offers the controls.
    const std::vector<SDumpedObject> empty_strip = ReadObjectTree(file("strip-empty.txt"));
    EXPECT_GE(FindObject(empty_strip, "TOP-CTRL", true), 0)
        << ReadWholeFile(file("strip-empty.txt"));
    EXPECT_TRUE(ButtonsInRow(empty_strip, "But[TOP-ITEM-").empty());
    const std::vector<SDumpedObject> top = ReadObjectTree(file("top.txt"));
    EXPECT_NE(LabelOf(top, "PANEL: TOP"), nullptr) << ReadWholeFile(file("top.txt"));
    const std::vector<SChooserRow> offered = ChooserRows(top, "LIST-SEL-T[1]");
    ASSERT_GE(offered.size(), 7u) << ReadWholeFile(file("top.txt"));
    const std::vector<std::string> offered_texts = RowTexts(offered);
    EXPECT_EQ(std::vector<std::string>(offered_texts.begin(), offered_texts.begin() + 7),
              (std::vector<std::string>{"Timer: Stop", "Timer: Start", "Output to", "+ Queue",
                                        "+ Playlist", "Remove", "Search"}));
    EXPECT_TRUE(SwitchAt(offered, "Timer: Start", 437, 337));
    EXPECT_TRUE(SwitchAt(offered, "Remove", 437, 657));
    for (const SChooserRow& r : offered) EXPECT_FALSE(r.on) << r.text;
    // Done: the strip shows the two, in the rows' order; the chooser again
    // lists them first, on.
    EXPECT_EQ(ButtonsInRow(ReadObjectTree(file("strip.txt")), "But[TOP-ITEM-"),
              (std::vector<std::string>{"But[TOP-ITEM-2]", "But[TOP-ITEM-8]"}))
        << ReadWholeFile(file("strip.txt"));
    // The wake button lay where it was tapped, and opened the wake timer.
    for (const SDumpedObject& o : ReadObjectTree(file("strip.txt")))
        if (o.shown && o.name == "But[TOP-ITEM-2]") {
            EXPECT_EQ(o.CentreX(), kWakeButtonX);
            EXPECT_EQ(o.CentreY(), kWakeButtonY);
        }
    EXPECT_GE(FindObject(ReadObjectTree(file("wake.txt")), "WAKE-TIMER", true), 0)
        << ReadWholeFile(file("wake.txt"));
    const std::vector<std::string> again =
        RowTexts(ChooserRows(ReadObjectTree(file("top-again.txt")), "LIST-SEL-T[1]"));
    ASSERT_GE(again.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(again.begin(), again.begin() + 3),
              (std::vector<std::string>{"+Timer: Start", "+Remove", "Timer: Stop"}));
    const std::string ui = Sqlite(db, "SELECT data FROM settings WHERE name = 'SETTING__UI'");
    EXPECT_NE(ui.find("PanelTopCtrls:TIMER_WAKE|REMOVE;"), std::string::npos) << ui;

    // The DSP bar in the stored order, and its chooser.
    EXPECT_EQ(DspBar(ReadObjectTree(file("start.txt"))),
              (std::vector<std::string>{"But[PREAMP]", "But[EQ]", "But[COMPRESSOR]", "But[AGC]",
                                        "But[AGP]"}));
    const std::vector<SDumpedObject> dsp = ReadObjectTree(file("dsp.txt"));
    EXPECT_NE(LabelOf(dsp, "DSP SETTINGS: BUTTONS"), nullptr) << ReadWholeFile(file("dsp.txt"));
    const std::vector<SChooserRow> buttons = ChooserRows(dsp, "LIST-SEL-T[1]");
    EXPECT_EQ(RowTexts(buttons),
              (std::vector<std::string>{"+Preamp", "+EQ", "Compressor", "+AGC", "+AGP"}));
    EXPECT_TRUE(SwitchAt(buttons, "EQ", 437, 337));
    EXPECT_TRUE(SwitchAt(buttons, "Compressor", 437, 417));
    // Undo shows the default bar.
    const std::vector<SChooserRow> undone =
        ChooserRows(ReadObjectTree(file("undone.txt")), "LIST-SEL-T[1]");
    EXPECT_EQ(RowTexts(undone),
              (std::vector<std::string>{"+EQ", "Compressor", "+AGC", "+AGP", "+Preamp"}));
    EXPECT_TRUE(SwitchAt(undone, "Compressor", 437, 337));
    EXPECT_TRUE(SwitchAt(undone, "AGC", 437, 417));
    // Done: every button once, the compressor on and AGC optional now.
    std::string row = Sqlite(db, "SELECT data FROM settings WHERE name = 'SETTING__UI_DSP'");
    const std::string key = "DspCtrlButton:";
    ASSERT_EQ(row.rfind(key, 0), 0u) << row;
    std::string json = row.substr(key.size());
    std::replace(json.begin(), json.end(), '|', ':');
    EXPECT_EQ(Sqlite(db,
                     "SELECT group_concat(json_extract(value, '$.id') || '=' || "
                     "json_extract(value, '$.opt'), ' ') FROM json_each('" +
                         json + "')"),
              "EQ=0 COMPRESSOR=0 AGC=1 AGP=0 PREAMP=0")
        << row;
    EXPECT_EQ(Sqlite(db,
                     "SELECT count(DISTINCT json_extract(value, '$.id')) = count(*) FROM "
                     "json_each('" +
                         json + "')"),
              "1");
    // The bar in the new order, the optional AGC shown while there is room.
    EXPECT_EQ(DspBar(ReadObjectTree(file("bar.txt"))),
              (std::vector<std::string>{"But[EQ]", "But[COMPRESSOR]", "But[AGC]", "But[AGP]",
                                        "But[PREAMP]"}))
        << ReadWholeFile(file("bar.txt"));
}

}  // namespace general_dialogs_run
}  // namespace ovix::mp::host::testing
