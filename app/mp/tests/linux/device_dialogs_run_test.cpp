// The audio device dialogs in the real program, headless, over ALSA with an
// .asoundrc in HOME that defines two hinted null PCMs (what aplay -L lists
// is what the engine lists). The library's audio_devices rows and the
// current profile's bound devices are written with sqlite3, a user profile
// (profles.xml) and an equaliser preset (eq_presets.xml) name the same
// devices. The device chooser shows the bound devices checked; two switches
// and Done bind what was left checked (sqlite3 on the profile's row, and the
// chooser opened again shows it); a long press on a device opens its
// configuration dialog under the user's name for it, whose delete row
// removes the table's row (sqlite3) and the device from the user profile and
// the preset (xmllint), and the chooser is rebuilt without it, the other
// marks kept. The output selection lists the default row and then what
// aplay -L lists, in its order but for the system's "default" first, with
// the default row marked; a device chosen
// with Done becomes the output (log) and is the marked row next time.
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
namespace device_dialogs_run {

namespace kt = kestrov::testing;

constexpr char kAsoundrc[] =
    "pcm.!default { type null }\n"
    "pcm.deskA {\n type null\n hint { show on description \"Desk A\" }\n}\n"
    "pcm.deskB {\n type null\n hint { show on description \"Desk B\" }\n}\n";

// A row of a list dialog as the dump shows it: the name label's text and
// box, and its radio control's state bits and touch box.
struct SRow {
    std::string text;
    int top = 0;
    bool checked = false;
    bool has_control = false;
    int control[4] = {};  // its touch box
};

bool Contains(const int hit[4], int x, int y) {
    return x >= hit[0] && x < hit[2] && y >= hit[1] && y < hit[3];
}

// The shown rows of the window, top row first.
std::vector<SRow> RowsOf(const std::vector<SDumpedObject>& tree, const std::string& window) {
    std::vector<SRow> rows;
    const int w = FindObject(tree, window, true);
    if (w < 0) return rows;
    for (int i : Descendants(tree, w)) {
        const SDumpedObject& o = tree[static_cast<size_t>(i)];
        if (o.name != "Lbl[NAME]" || !o.shown) continue;
        SRow row;
        row.text = o.text;
        row.top = o.box[1];
        // The control: a button beside the label in its row layer.
        for (int j : Descendants(tree, o.parent)) {
            const SDumpedObject& c = tree[static_cast<size_t>(j)];
            if (c.parent == o.parent && c.kind == "button" && c.name.empty()) {
                row.has_control = true;
                std::copy(c.hit, c.hit + 4, row.control);
                row.checked = c.state == 2;
            }
        }
        rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end(), [](const SRow& a, const SRow& b) { return a.top < b.top; });
    return rows;
}

std::vector<std::string> Checked(const std::vector<SRow>& rows) {
    std::vector<std::string> out;
    for (const SRow& r : rows)
        if (r.checked) out.push_back(r.text);
    return out;
}

const SRow* RowNamed(const std::vector<SRow>& rows, const std::string& text) {
    for (const SRow& r : rows)
        if (r.text == text) return &r;
    return nullptr;
}

// A shown label's text equals `full`, or is its start cut with "...".
bool ShowsText(const std::string& shown, const std::string& full) {
    if (shown == full) return true;
    const std::string cut = "...";
    return shown.size() > cut.size() && shown.compare(shown.size() - 3, 3, cut) == 0 &&
           full.compare(0, shown.size() - 3, shown, 0, shown.size() - 3) == 0;
}

// aplay -L's devices as rows show them: "DESCRIPTION (NAME)", or the name
// alone without a description.
std::vector<std::string> AplayDevices(const std::string& home) {
    std::string out;
    EXPECT_TRUE(kt::RunCapture({"env", "HOME=" + home, "aplay", "-L"}, out));
    std::vector<std::string> rows;
    std::istringstream lines(out);
    std::string line, name;
    bool described = true;
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        if (line[0] != ' ') {
            if (!described) rows.push_back(name);
            name = line;
            described = false;
        } else if (!described) {
            rows.push_back(line.substr(line.find_first_not_of(' ')) + " (" + name + ")");
            described = true;
        }
    }
    if (!described) rows.push_back(name);
    return rows;
}

std::string XPath(const std::string& file, const std::string& path) {
    std::string out;
    EXPECT_TRUE(kt::RunCapture({"xmllint", "--xpath", path, file}, out)) << path;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

TEST(DeviceDialogsRun, TheChooserBindsTheConfigurationGoesEverywhereAndTheOutputSwitches) {
    if (!ProgramOnPath("aplay") || !ProgramOnPath("xmllint"))
        GTEST_SKIP() << "alsa-utils and libxml2-utils are needed";
    ProgramSandbox box("device-dialogs-run");
    ASSERT_TRUE(box.root.ok());
    WriteText(box.home + "/.asoundrc", kAsoundrc);
    ASSERT_EQ(RunFirstStart(box, {"--audio", "alsa"}), 0) << ReadWholeFile(box.Log());
    const std::string db = LibraryDatabase(box);
    const std::string library = box.LibraryFolder();
    // Two configured devices, bound to the current profile, a user profile
    // and the first preset. (Rows of bad names are the in-process tests':
    // here they would make the list scroll.)
    Sqlite(db,
           "INSERT INTO audio_devices VALUES (700001, 'hw:Desk', "
           "'{\"driver\":\"DRV_TYPE__ALSA\",\"pretty_name\":\"Desk\"}');"
           "INSERT INTO audio_devices VALUES (700002, 'hw:Dock', '{\"driver\":\"DRV_TYPE__USB\"}');"
           "UPDATE profiles SET data = json_set(data, '$.bound_devices', "
           "json('[700001,700002]')) WHERE name = 'recorder__playback';");
    const auto bound = [&] {
        return Sqlite(db,
                      "SELECT json_extract(data, '$.bound_devices') FROM profiles WHERE name = "
                      "'recorder__playback'");
    };
    ASSERT_EQ(bound(), "[700001,700002]");
    WriteText(library + "/profles.xml",
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<profiles version=\"1\"><profile "
              "id=\"1001\" name=\"Mine\">{\"version\":1,\"bound_devices\":[700001,700002]}"
              "</profile></profiles>\n");
    std::string presets = ReadWholeFile(library + "/eq_presets.xml");
    const size_t first = presets.find("<preset ");
    ASSERT_NE(first, std::string::npos);
    presets.insert(first + 8, "bound_devices=\"700001,700002\" ");
    WriteText(library + "/eq_presets.xml", presets);
    const std::string preset_path = "string(//preset[1]/@bound_devices)";
    ASSERT_EQ(XPath(library + "/eq_presets.xml", preset_path), "700001,700002");

    // Places on the 480x800 surface: the switches stand at x 437 in rows 80
    // high from y 220; a chooser's Done is the second of two buttons at the
    // bottom, the selection's the third of three. The dumps taken before
    // each tap say what lies there.
    const auto file = [&](const char* name) { return box.root.File(name); };
    std::ostringstream s;
    s << "frames 30\ndialog NO-SUCH-DIALOG\n"
      << "dialog DEVCFG-LIST\nframes 10\ndump " << ScriptWord(file("bound.txt")) << "\n"
      << "tap 437 659\ntap 437 419\nframes 5\ndump " << ScriptWord(file("switched.txt")) << "\n"
      << "tap 340 773\nawait \"device chooser: 2 devices bound\"\n"
      << "dialog DEVCFG-LIST\nframes 10\ndump " << ScriptWord(file("reopened.txt")) << "\n"
      << "down 240 581\nframes 80 1300\nup 240 581\nframes 10\ndump "
      << ScriptWord(file("config.txt")) << "\n"
      << "tap 451 259\nawait \"device configuration 700001 deleted\"\nframes 10\ndump "
      << ScriptWord(file("rebuilt.txt")) << "\n"
      << "tap 340 773\nawait \"device chooser: 1 devices bound\"\n"
      << "dialog AUDIODEV-LIST\nframes 10\ndump " << ScriptWord(file("outputs.txt")) << "\n"
      << "tap 437 499\nframes 5\ntap 373 773\nawait \"output device chosen\"\n"
      << "await \"output reopened\"\n"
      << "dialog AUDIODEV-LIST\nframes 10\ndump " << ScriptWord(file("chosen.txt")) << "\n"
      << "tap 107 773\nframes 10\n"
      // A second `dialog` of an open window opens no second copy: one
      // Escape leaves none.
      << "dialog AUDIODEV-LIST\nframes 10\ndialog AUDIODEV-LIST\nframes 10\ndump "
      << ScriptWord(file("twice.txt")) << "\nkey Escape\nframes 10\ndump "
      << ScriptWord(file("escaped.txt")) << "\n";
    const std::string steps = file("steps.txt");
    WriteText(steps, s.str());
    std::string out, err;
    const bool ran =
        kt::RunCapture(HeadlessCommand(box, {"--size", "480x800", "--audio", "alsa", "--script",
                                             steps, "--run-ms", "60000", "--log", box.Log()}),
                       out, &err);
    const std::string log = ReadWholeFile(box.Log());
    EXPECT_TRUE(ran) << err << log;
    EXPECT_NE(log.find("script done: stopping"), std::string::npos) << log;
    EXPECT_NE(log.find("dialog NO-SUCH-DIALOG: no dialog"), std::string::npos) << log;

    // The chooser: the engine's devices, then the table's, the bound ones
    // checked, each under the user's name for it.
    const std::vector<SRow> shown = RowsOf(ReadObjectTree(file("bound.txt")), "DEVCFG-LIST");
    ASSERT_EQ(shown.size(), 6u);
    EXPECT_EQ(Checked(shown), (std::vector<std::string>{"Desk", "hw:Dock"}));
    const SRow* dock = RowNamed(shown, "hw:Dock");
    const SRow* desk_a = RowNamed(shown, "Desk A (deskA)");
    const SRow* desk = RowNamed(shown, "Desk");
    ASSERT_TRUE(dock != nullptr && desk_a != nullptr && desk != nullptr);
    ASSERT_TRUE(dock->has_control && desk_a->has_control);
    EXPECT_TRUE(Contains(dock->control, 437, 659));
    EXPECT_TRUE(Contains(desk_a->control, 437, 419));
    EXPECT_TRUE(desk->top < 581 && 581 < desk->top + 40) << desk->top;
    EXPECT_EQ(Checked(RowsOf(ReadObjectTree(file("switched.txt")), "DEVCFG-LIST")),
              (std::vector<std::string>{"Desk A (deskA)", "Desk"}));

    // Done bound what was checked: the profile's row, and the marks of the
    // chooser opened again.
    EXPECT_EQ(Checked(RowsOf(ReadObjectTree(file("reopened.txt")), "DEVCFG-LIST")),
              (std::vector<std::string>{"Desk A (deskA)", "Desk"}));

    // The configuration dialog of the long-pressed device.
    const std::vector<SDumpedObject> config = ReadObjectTree(file("config.txt"));
    const int title = FindObject(config, "Lbl[DLG-TITLE]", true);
    const int window = FindObject(config, "DEVCFG-MNG", true);
    ASSERT_GE(window, 0);
    const std::vector<std::string> texts = LabelTexts(config, window);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "DESK"), texts.end()) << title;
    bool delete_hit = false;
    for (int i : Descendants(config, window)) {
        const SDumpedObject& o = config[static_cast<size_t>(i)];
        if (o.kind == "button" && o.shown && o.name.empty() && Contains(o.hit, 451, 259))
            delete_hit = true;
    }
    EXPECT_TRUE(delete_hit);

    // Deleted everywhere; the rebuilt chooser keeps the other marks.
    EXPECT_EQ(Sqlite(db, "SELECT count(*) FROM audio_devices WHERE guid = 700001"), "0");
    EXPECT_EQ(Sqlite(db, "SELECT count(*) FROM audio_devices WHERE guid = 700002"), "1");
    const std::string mine = XPath(library + "/profles.xml", "string(//profile[@id='1001'])");
    EXPECT_EQ(mine.find("700001"), std::string::npos) << mine;
    EXPECT_NE(mine.find("\"bound_devices\":[700002]"), std::string::npos) << mine;
    EXPECT_EQ(XPath(library + "/eq_presets.xml", preset_path), "700002");
    const std::vector<SRow> rebuilt = RowsOf(ReadObjectTree(file("rebuilt.txt")), "DEVCFG-LIST");
    EXPECT_EQ(RowNamed(rebuilt, "Desk"), nullptr);
    EXPECT_EQ(Checked(rebuilt), (std::vector<std::string>{"Desk A (deskA)"}));
    const std::string left = bound();
    EXPECT_EQ(Sqlite(db, "SELECT json_array_length('" + left + "')"), "1") << left;
    EXPECT_EQ(left.find("700001"), std::string::npos) << left;

    // The output selection: the default row, then aplay -L's devices, the
    // system's "default" (the .asoundrc's) moved before the "null" ALSA
    // lists first.
    const std::vector<SRow> outputs = RowsOf(ReadObjectTree(file("outputs.txt")), "AUDIODEV-LIST");
    std::vector<std::string> aplay = AplayDevices(box.home);
    const auto system_default = std::find(aplay.begin(), aplay.end(), "default");
    ASSERT_NE(system_default, aplay.end()) << log;
    std::rotate(aplay.begin(), system_default, system_default + 1);
    ASSERT_EQ(outputs.size(), aplay.size() + 1) << log;
    EXPECT_EQ(outputs[0].text, "Default");
    for (size_t i = 0; i < aplay.size(); ++i)
        EXPECT_TRUE(ShowsText(outputs[i + 1].text, aplay[i])) << outputs[i + 1].text << aplay[i];
    EXPECT_EQ(Checked(outputs), std::vector<std::string>{"Default"});
    const SRow* chosen = RowNamed(outputs, "Desk A (deskA)");
    ASSERT_TRUE(chosen != nullptr && chosen->has_control);
    EXPECT_TRUE(Contains(chosen->control, 437, 499));
    EXPECT_NE(log.find("output device chosen: \"Desk A (deskA)\""), std::string::npos) << log;
    EXPECT_EQ(Checked(RowsOf(ReadObjectTree(file("chosen.txt")), "AUDIODEV-LIST")),
              std::vector<std::string>{"Desk A (deskA)"});
    const auto windows = [&](const char* name) {
        const std::vector<SDumpedObject> tree = ReadObjectTree(file(name));
        return std::count_if(tree.begin(), tree.end(),
                             [](const SDumpedObject& o) { return o.AnyName() == "AUDIODEV-LIST"; });
    };
    EXPECT_EQ(windows("twice.txt"), 1);
    EXPECT_EQ(windows("escaped.txt"), 0);
}

// Rows of bad names written with sqlite3: an empty name and a name of 64 KiB
// (no user's name for either). The chooser opens without harm and shows
// both rows, the long name cut to the row; Done keeps both rows as they
// were, and binds what was checked.
TEST(DeviceDialogsRun, EmptyAndHugeNamesShowAndDoneKeepsThem) {
    ProgramSandbox box("device-bad-names");
    ASSERT_TRUE(box.root.ok());
    ASSERT_EQ(RunFirstStart(box, {"--audio", "null"}), 0) << ReadWholeFile(box.Log());
    const std::string db = LibraryDatabase(box);
    Sqlite(db,
           "INSERT INTO audio_devices VALUES (700011, '', '{}');"
           "INSERT INTO audio_devices VALUES (700012, printf('%.*c', 65536, 'x'), "
           "'{\"driver\":\"DRV_TYPE__USB\"}');"
           "UPDATE profiles SET data = json_set(data, '$.bound_devices', "
           "json('[700011,700012]')) WHERE name = 'recorder__playback';");
    const auto rows = [&] {
        return Sqlite(db,
                      "SELECT guid, length(name), data FROM audio_devices WHERE guid IN (700011, "
                      "700012) ORDER BY guid");
    };
    const std::string before = rows();
    ASSERT_EQ(before, "700011|0|{}\n700012|65536|{\"driver\":\"DRV_TYPE__USB\"}");
    const std::string shown = box.root.File("shown.txt");
    std::ostringstream s;
    s << "frames 30\ndialog DEVCFG-LIST\nframes 10\ndump " << ScriptWord(shown) << "\n"
      << "tap 340 773\nawait \"device chooser: 2 devices bound\"\n";
    const std::string steps = box.root.File("steps.txt");
    WriteText(steps, s.str());
    std::string out, err;
    const bool ran =
        kt::RunCapture(HeadlessCommand(box, {"--size", "480x800", "--audio", "null", "--script",
                                             steps, "--run-ms", "60000", "--log", box.Log()}),
                       out, &err);
    const std::string log = ReadWholeFile(box.Log());
    EXPECT_TRUE(ran) << err << log;
    EXPECT_NE(log.find("script done: stopping"), std::string::npos) << log;

    // Both rows, checked: the empty name as an empty label, the long one cut.
    const std::vector<SRow> listed = RowsOf(ReadObjectTree(shown), "DEVCFG-LIST");
    const std::string huge(65536, 'x');
    const SRow* empty = nullptr;
    const SRow* cut = nullptr;
    for (const SRow& r : listed) {
        if (r.text.empty() && r.checked) empty = &r;
        if (!r.text.empty() && r.text != huge && ShowsText(r.text, huge)) cut = &r;
    }
    EXPECT_NE(empty, nullptr) << ReadWholeFile(shown);
    ASSERT_NE(cut, nullptr) << ReadWholeFile(shown);
    EXPECT_TRUE(cut->checked);
    EXPECT_LT(cut->text.size(), 1024u);

    // Done kept the rows as they were and bound both.
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(Sqlite(db,
                     "SELECT json_extract(data, '$.bound_devices') FROM profiles WHERE name = "
                     "'recorder__playback'"),
              "[700011,700012]");
}

}  // namespace device_dialogs_run
}  // namespace ovix::mp::host::testing
