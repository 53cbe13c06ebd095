// The theme list and the theme set-up dialog in the real program, headless
// at 480x800, over a data folder the test fills: themes under mixed-case
// names, one named "DEFAULT", files with ".XML", without a dot, under
// another name or with another root. The list shows exactly what a Python
// filter over os.listdir and xmllint's reading of each root selects, in
// order; a switch and Done store "UIThemeFile:" (sqlite3 on the settings
// row) and the next start draws the list in that theme's text colour on
// its rows' colour.
// Under one frozen faketime second two duplicates make one copy named with
// that second (date +%s), cmp-equal to its file; Restore makes the user's
// edited copy cmp-equal to the shipped file; Delete removes the copy. The
// next start lists a garbage "theme_x.xml" not at all, and names that are
// no UTF-8 or hold a line break with U+FFFD in their place; Delete on a link
// to a file outside the folder removes the link only.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "object_tree_file.h"
#include "player_library.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace theme_dialogs_run {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

constexpr char kFrozenAt[] = "2027-01-01 00:00:00";
constexpr int kThemeRunMs = 60000;

// What the theme list must show of a data folder, by the folder's files:
// a name that begins "theme" in any case, has ".xml" after its last dot
// (not its first character) and holds a "theme" root as xmllint reads it,
// in the listing's natural order (spaces skipped, ASCII letters folded,
// bytes past ASCII before the rest). Per row: the file name in hex, the
// name the row shows (the theme's, "Default" for any case of it) and the
// file name as shown (U+FFFD for bytes that are no UTF-8 and for control
// characters).
constexpr char kListingScript[] = R"PY(
import os, subprocess, sys
folder = os.fsencode(sys.argv[1])
def xpath(path, expression):
    r = subprocess.run(["xmllint", "--xpath", expression, path], capture_output=True)
    return r.stdout.decode("utf-8", "replace").strip() if r.returncode == 0 else None
def key(name):
    return [b - 256 if b >= 128 else (b + 32 if 65 <= b <= 90 else b) for b in name if b != 32]
def shown(text):
    return "".join("\ufffd" if ord(c) < 32 or ord(c) == 127 else c for c in text)
rows = []
for name in os.listdir(folder):
    path = os.path.join(folder, name)
    dot = name.rfind(b".")
    if dot <= 0 or name[dot + 1:] != b"xml" or name[:5].lower() != b"theme":
        continue
    if xpath(path, "name(/*)") != "theme":
        continue
    theme = xpath(path, "string(/theme/@name)") or ""
    if theme.lower() == "default":
        theme = "Default"
    rows.append((key(name), name.hex(), shown(theme), shown(name.decode("utf-8", "replace"))))
rows.sort()
for _, hexname, theme, file in rows:
    print(hexname + "\t" + theme + "\t" + file)
)PY";

struct SListRow {
    std::string name;
    std::vector<std::string> lines;  // the description's lines
    bool checked = false;
    bool operator==(const SListRow& o) const { return name == o.name && lines == o.lines; }
};

std::ostream& operator<<(std::ostream& out, const SListRow& r) {
    out << r.name;
    for (const std::string& l : r.lines) out << " | " << l;
    return out;
}

// The shown rows of the window, top row first: the name label, the lines
// of the description beside it, and whether the row's switch is on.
std::vector<SListRow> ListRows(const std::vector<SDumpedObject>& tree, const std::string& window) {
    std::vector<std::pair<int, SListRow>> rows;
    const int w = FindObject(tree, window, true);
    if (w < 0) return {};
    for (int i : Descendants(tree, w)) {
        const SDumpedObject& o = tree[static_cast<size_t>(i)];
        if (o.name != "Lbl[NAME]" || !o.shown) continue;
        SListRow row;
        row.name = o.text;
        std::vector<std::pair<int, std::string>> lines;
        for (int j : Descendants(tree, o.parent)) {
            const SDumpedObject& c = tree[static_cast<size_t>(j)];
            if (c.role == "line" && c.shown) lines.emplace_back(c.box[1], c.text);
            if (c.parent == o.parent && c.kind == "button" && c.name.empty())
                row.checked = c.state == 2;
        }
        std::sort(lines.begin(), lines.end());
        for (const auto& l : lines) row.lines.push_back(l.second);
        rows.emplace_back(o.box[1], row);
    }
    std::sort(rows.begin(), rows.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<SListRow> out;
    for (const auto& r : rows) out.push_back(r.second);
    return out;
}

// What the Python filter selects: the rows as the list must show them, and
// the file names.
std::vector<SListRow> ExpectedRows(const ProgramSandbox& box, const std::string& folder,
                                   std::vector<std::string>* files) {
    const std::string script = box.root.File("listing.py");
    WriteText(script, kListingScript);
    std::string out;
    EXPECT_TRUE(kt::RunPythonCapture({script, folder}, out));
    std::vector<SListRow> rows;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t a = line.find('\t'), b = line.find('\t', a + 1);
        if (a == std::string::npos || b == std::string::npos) continue;
        const std::string hex = line.substr(0, a);
        std::string file;
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            file += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        if (files != nullptr) files->push_back(file);
        rows.push_back({line.substr(a + 1, b - a - 1), {line.substr(b + 1), "/KestrovPX"}});
    }
    return rows;
}

std::string Theme(const std::string& name, const std::string& text_rgb,
                  const std::string& row_rgb = "") {
    const std::string rows =
        row_rgb.empty() ? "" : "\t<list id=\"default\" rgb=\"" + row_rgb + "\" a=\"1.000\" />\n";
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<theme name=\"" + name +
           "\" version=\"5\" timestamp=\"1\">\n\t<color id=\"common_d\" rgb=\"" + text_rgb +
           "\" a=\"1.000\" />\n" + rows + "</theme>\n";
}

// How many pixels of the picture have exactly the colour (ImageMagick's
// histogram).
long PixelsOf(const std::string& picture, const std::string& hex) {
    std::string out;
    EXPECT_TRUE(kt::RunCapture(
        {"convert", picture, "-alpha", "off", "-format", "%c", "histogram:info:-"}, out));
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find("#" + hex) == std::string::npos) continue;
        return std::stol(line.substr(0, line.find(':')));
    }
    return 0;
}

// A long press on the row at y (x 240), then the frames a dialog needs to
// open.
std::string LongPress(int y) {
    const std::string at = "240 " + std::to_string(y);
    return "down " + at + "\nframes 80 1300\nup " + at + "\nframes 10\n";
}

// A headless run with the script: under `faketime -f FROZEN` when asked.
bool RunThemes(const ProgramSandbox& box, const std::string& name, const std::string& script,
               bool frozen) {
    const std::string steps = box.root.File(name);
    WriteText(steps, script);
    std::vector<std::string> argv =
        HeadlessCommand(box, {"--size", "480x800", "--audio", "null", "--script", steps, "--run-ms",
                              std::to_string(kThemeRunMs), "--log", box.Log()});
    if (frozen) {
        const auto program = std::find(argv.begin(), argv.end(), std::string(KESTROVPX_PROGRAM));
        const std::vector<std::string> wrap = {"FAKETIME_DONT_FAKE_MONOTONIC=1",
                                               "FAKETIME_FORCE_MONOTONIC_FIX=0", "faketime", "-f",
                                               kFrozenAt};
        argv.insert(program, wrap.begin(), wrap.end());
    }
    fs::remove(box.Log());
    return kt::Run(argv);
}

TEST(ThemeDialogsRun, TheListShowsTheFoldersThemesAndTheSetUpCopiesRestoresAndDeletes) {
    KESTROV_SKIP_UNDER_SANITIZERS("the in-process theme dialog tests drive this code");
    for (const char* tool : {"xmllint", "faketime", "convert", "cmp"})
        if (!ProgramOnPath(tool)) GTEST_SKIP() << tool << " is needed";
    ProgramSandbox box("theme-dialogs-run");
    ASSERT_TRUE(box.root.ok());
    ASSERT_EQ(RunFirstStart(box, {"--audio", "null"}), 0) << ReadWholeFile(box.Log());
    const std::string data = box.LibraryFolder();
    const std::string shipped = fs::path(KESTROVPX_PROGRAM).parent_path().string() + "/media";
    ASSERT_TRUE(fs::exists(data + "/theme.xml"));
    // The user's edited copy of a built-in theme, and the shipped other one.
    WriteText(data + "/theme_grey.xml",
              ReadWholeFile(shipped + "/theme_grey.xml") + "<!-- x -->\n");
    fs::copy_file(shipped + "/theme_light.xml", data + "/theme_light.xml",
                  fs::copy_options::overwrite_existing);
    WriteText(data + "/Theme_Mixed.xml", Theme("Mixed", "00FF00", "FF00FF"));
    WriteText(data + "/THEME_caps.xml", Theme("DEFAULT", "123456"));
    WriteText(data + "/theme_ext.XML", Theme("Ext", "123456"));
    WriteText(data + "/themenodot", Theme("Nodot", "123456"));
    WriteText(data + "/theme_skin.xml", "<?xml version=\"1.0\"?>\n<skin name=\"Skin\"/>\n");
    WriteText(data + "/my_theme.xml", Theme("Other", "123456"));
    std::vector<std::string> files;
    const std::vector<SListRow> expected = ExpectedRows(box, data, &files);
    ASSERT_EQ(files, (std::vector<std::string>{"theme.xml", "THEME_caps.xml", "theme_grey.xml",
                                               "theme_light.xml", "Theme_Mixed.xml"}));

    // Rows 80 high from y 220, their switches at x 437; the list's Done is
    // the third of three buttons, Cancel the first; the set-up's row buttons
    // stand at x 451.
    const auto file = [&](const char* name) { return box.root.File(name); };
    std::ostringstream s;
    s << "frames 30\ndialog THEME-LIST\nframes 10\ndump " << ScriptWord(file("list1.txt"))
      << "\nshot " << ScriptWord(file("list1.png")) << "\n"
      << "tap 437 579\nframes 5\ntap 373 773\nawait \"theme \\\"Theme_Mixed.xml\\\" in use\"\n"
      << "frames 10\ndialog THEME-LIST\nframes 10\n"
      << LongPress(419) << "dump " << ScriptWord(file("setup1.txt")) << "\n"
      << "tap 451 339\nawait \"theme file duplicated\"\nframes 10\n"
      << LongPress(419) << "tap 451 339\nawait \"theme file not duplicated\"\nframes 10\n"
      << "dump " << ScriptWord(file("dup.txt")) << "\n"
      << LongPress(419) << "tap 451 419\nawait \"theme file restored\"\nframes 10\n"
      << LongPress(499) << "dump " << ScriptWord(file("setup2.txt")) << "\n"
      << "tap 451 419\nawait \"theme file deleted\"\nframes 10\ndump "
      << ScriptWord(file("final.txt")) << "\ntap 107 773\nframes 10\n";
    const bool ran = RunThemes(box, "steps1.txt", s.str(), true);
    const std::string log = ReadWholeFile(box.Log());
    ASSERT_TRUE(ran) << log;
    EXPECT_NE(log.find("script done: stopping"), std::string::npos) << log;

    // The list: exactly the filter's rows, the current theme's on.
    const std::vector<SListRow> shown = ListRows(ReadObjectTree(file("list1.txt")), "THEME-LIST");
    EXPECT_EQ(shown, expected);
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_TRUE(shown[0].checked);
    EXPECT_EQ(PixelsOf(file("list1.png"), "00FF00"), 0);

    // Done stored the chosen file.
    const std::string ui_row =
        Sqlite(LibraryDatabase(box), "SELECT data FROM settings WHERE name = 'SETTING__UI'");
    EXPECT_NE(ui_row.find("UIThemeFile:Theme_Mixed.xml;"), std::string::npos) << ui_row;

    // The set-up of the built-in theme, with its Restore row.
    const std::vector<SDumpedObject> setup = ReadObjectTree(file("setup1.txt"));
    const std::vector<std::string> setup_texts =
        LabelTexts(setup, FindObject(setup, "THEME-MNG", true));
    for (const char* text : {"GREY", "Rename", "Duplicate", "Restore", "Delete"})
        EXPECT_NE(std::find(setup_texts.begin(), setup_texts.end(), text), setup_texts.end())
            << text;

    // Two duplicates in one second: one copy under that second, equal to
    // the file it copies (which Restore then replaced).
    std::string seconds;
    ASSERT_TRUE(kt::RunCapture(
        {"env", "-i", "PATH=/usr/bin:/bin", "faketime", "-f", kFrozenAt, "date", "+%s"}, seconds));
    while (!seconds.empty() && seconds.back() == '\n') seconds.pop_back();
    const std::string copy = "theme_grey.xml_" + seconds + ".xml";
    EXPECT_NE(log.find("theme file duplicated: \"" + copy + "\""), std::string::npos) << log;
    EXPECT_NE(log.find("theme file not duplicated: \"" + copy + "\""), std::string::npos) << log;
    std::vector<std::string> dup_names;
    for (const SListRow& r : ListRows(ReadObjectTree(file("dup.txt")), "THEME-LIST"))
        dup_names.push_back(r.lines.empty() ? "" : r.lines[0]);
    EXPECT_EQ(dup_names, (std::vector<std::string>{"theme.xml", "THEME_caps.xml", "theme_grey.xml",
                                                   copy, "theme_light.xml", "Theme_Mixed.xml"}));
    const std::vector<SDumpedObject> setup2 = ReadObjectTree(file("setup2.txt"));
    const std::vector<std::string> setup2_texts =
        LabelTexts(setup2, FindObject(setup2, "THEME-MNG", true));
    EXPECT_EQ(std::find(setup2_texts.begin(), setup2_texts.end(), "Restore"), setup2_texts.end());
    EXPECT_TRUE(kt::Run({"cmp", data + "/theme_grey.xml", shipped + "/theme_grey.xml"}));
    // Deleted: the copy is gone from the folder and the list.
    EXPECT_FALSE(fs::exists(data + "/" + copy));
    EXPECT_EQ(ListRows(ReadObjectTree(file("final.txt")), "THEME-LIST").size(), 5u);

    // The next start: bad files beside the themes.
    const kt::TempDir outside("theme-dialogs-outside");
    ASSERT_TRUE(outside.ok());
    const std::string far = outside.File("theme_far.xml");
    WriteText(far, Theme("Far", "654321"));
    fs::create_symlink(far, data + "/theme_link.xml");
    WriteText(data + "/theme_x.xml", std::string("\x01\x02\xff garbage <<<", 16));
    WriteText(data + "/theme_\xff.xml", Theme("Bytes", "123456"));
    WriteText(data + "/theme_nl\n.xml", Theme("Newline", "123456"));
    fs::remove(data + "/THEME_caps.xml");
    std::ostringstream s2;
    s2 << "frames 30\ndialog THEME-LIST\nframes 10\nshot " << ScriptWord(file("list2.png")) << "\n"
       << LongPress(579) << "dump " << ScriptWord(file("setup3.txt")) << "\n"
       << "tap 451 419\nawait \"theme file deleted\"\nframes 10\ndump "
       << ScriptWord(file("list2.txt")) << "\ntap 107 773\nframes 10\n";
    const bool ran2 = RunThemes(box, "steps2.txt", s2.str(), false);
    const std::string log2 = ReadWholeFile(box.Log());
    ASSERT_TRUE(ran2) << log2;
    // Drawn in the chosen theme's text colour, on its rows' colour (the
    // rows stayed the built-in dark, under a light theme's dark texts).
    EXPECT_GT(PixelsOf(file("list2.png"), "00FF00"), 100);
    EXPECT_GT(PixelsOf(file("list2.png"), "FF00FF"), 20000);
    const std::vector<SDumpedObject> setup3 = ReadObjectTree(file("setup3.txt"));
    const std::vector<std::string> setup3_texts =
        LabelTexts(setup3, FindObject(setup3, "THEME-MNG", true));
    EXPECT_NE(std::find(setup3_texts.begin(), setup3_texts.end(), "FAR"), setup3_texts.end());
    EXPECT_NE(log2.find("theme file deleted: \"theme_link.xml\""), std::string::npos) << log2;
    EXPECT_FALSE(fs::exists(fs::symlink_status(data + "/theme_link.xml")));
    EXPECT_EQ(ReadWholeFile(far), Theme("Far", "654321"));
    files.clear();
    const std::vector<SListRow> expected2 = ExpectedRows(box, data, &files);
    EXPECT_EQ(files,
              (std::vector<std::string>{"theme.xml", "theme_\xff.xml", "theme_grey.xml",
                                        "theme_light.xml", "Theme_Mixed.xml", "theme_nl\n.xml"}));
    const std::vector<SListRow> shown2 = ListRows(ReadObjectTree(file("list2.txt")), "THEME-LIST");
    EXPECT_EQ(shown2, expected2);
    ASSERT_EQ(shown2.size(), 6u);
    EXPECT_TRUE(shown2[4].checked);
    EXPECT_TRUE(fs::exists(data + "/theme_x.xml"));
}

}  // namespace theme_dialogs_run
}  // namespace ovix::mp::host::testing
