// The preset lists in the real program, headless, over the preset file the
// first start writes from the catalogue: the equaliser list's rows and the
// management's; a pick and Cancel (the settings row keeps the preset in
// use), a pick and Done (it takes the new one) and Done alone (the preset
// file's sha256 stays); the management's lock, duplicate and export: the
// file written into the caches folder (xmllint: root "eqp", version 5),
// logged as shared, and "import eq" of it gives the preset back under a new
// id (eq_presets.xml, xmllint).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kestrov/testing.h"
#include "object_tree_file.h"
#include "player_library.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace preset_lists_run {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

// A shown row of a list dialog: its name, the centre of its switch (0, 0
// without one) and whether the switch is on.
struct SPresetListRow {
    std::string name;
    int top = 0;
    int switchX = 0, switchY = 0;
    bool on = false;
    int rowX = 0, rowY = 0;
};

std::vector<SPresetListRow> PresetListRows(const std::vector<SDumpedObject>& tree,
                                           const std::string& window) {
    std::vector<SPresetListRow> rows;
    const int w = FindObject(tree, window, true);
    if (w < 0) return rows;
    for (int i : Descendants(tree, w)) {
        const SDumpedObject& row = tree[static_cast<size_t>(i)];
        if (row.name != "Lyr[LENTRY]" || !row.shown) continue;
        SPresetListRow r;
        r.top = row.box[1];
        r.rowX = row.CentreX();
        r.rowY = row.CentreY();
        for (int j : Descendants(tree, i)) {
            const SDumpedObject& o = tree[static_cast<size_t>(j)];
            if (o.name == "Lbl[NAME]" && o.has_text && r.name.empty()) r.name = o.text;
            // The row's switch: its one button beside the panel.
            if (o.kind == "button" && o.AnyName() != "Pnl[LENTRY]" && o.shown && o.parent == i) {
                r.switchX = o.CentreX();
                r.switchY = o.CentreY();
                r.on = o.state >= 0 && (o.state & 2) != 0;
            }
        }
        rows.push_back(r);
    }
    std::sort(rows.begin(), rows.end(),
              [](const SPresetListRow& a, const SPresetListRow& b) { return a.top < b.top; });
    return rows;
}

// The centre of the window's shown button whose name holds `part`.
bool PresetButton(const std::vector<SDumpedObject>& tree, const std::string& window,
                  const std::string& part, int& x, int& y) {
    const int w = FindObject(tree, window, true);
    if (w < 0) return false;
    for (int i : Descendants(tree, w)) {
        const SDumpedObject& o = tree[static_cast<size_t>(i)];
        if (o.kind == "button" && o.shown && o.AnyName().find(part) != std::string::npos) {
            x = o.CentreX();
            y = o.CentreY();
            return true;
        }
    }
    return false;
}

std::string PresetXPath(const std::string& file, const std::string& expression) {
    std::string out;
    EXPECT_TRUE(kt::RunCapture({"xmllint", "--xpath", expression, file}, out)) << file;
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

std::string PresetSha256(const std::string& file) {
    std::string out;
    EXPECT_TRUE(kt::RunCapture({"sha256sum", file}, out));
    return out.substr(0, 64);
}

TEST(PresetListsRun, PickCancelDoneAndTheManagementsExportReachTheFiles) {
    if (!ProgramOnPath("sox") || !ProgramOnPath("xmllint"))
        GTEST_SKIP() << "sox and xmllint are needed";
    KESTROV_SKIP_UNDER_SANITIZERS(
        "five starts; the in-process preset dialog tests drive the same dialogs there");
    ProgramSandbox box("preset-lists-run");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music");
    fs::create_directories(music);
    ASSERT_TRUE(kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", music + "/noise.flac",
                         "synth", "2", "whitenoise", "vol", "0.1"}));
    ASSERT_EQ(
        RunFirstStartUntil(box, {"--music", music, "--audio", "null"}, "ui message DB_UPDATED"), 0)
        << ReadWholeFile(box.Log());
    const std::string db = LibraryDatabase(box);
    const auto file = [&](const char* name) { return box.root.File(name); };
    const auto run = [&](const std::string& steps) {
        const std::string script = file("steps.txt");
        WriteText(script, steps);
        fs::remove(box.Log());
        std::string out, err;
        EXPECT_TRUE(
            kt::RunCapture(HeadlessCommand(box, {"--size", "480x800", "--audio", "null", "--script",
                                                 script, "--run-ms", "30000", "--log", box.Log()}),
                           out, &err))
            << err;
        return ReadWholeFile(box.Log());
    };

    const std::string presets = box.LibraryFolder() + "/eq_presets.xml";
    ASSERT_TRUE(fs::exists(presets)) << ReadWholeFile(box.Log());
    const auto idOf = [&](const std::string& name) {
        return PresetXPath(presets, "string(/eqp/preset[@name='" + name + "']/@id)");
    };
    const auto storedPreset = [&] {
        const std::string row = Sqlite(db, "SELECT data FROM settings WHERE name = 'SETTING__EQ'");
        const size_t at = row.find("PresetIdUnb:");
        return at == std::string::npos ? std::string("?")
                                       : row.substr(at + 12, row.find(';', at) - at - 12);
    };

    // The list at 480x800: rows 80 high from y 220, their switches at x 437;
    // Cancel, new, list settings and Done along the bottom (y 773). Each
    // opening waits out the list's scroll hint.
    constexpr int kSwitchX = 437, kFirstRowY = 260, kRowStep = 80, kBarY = 773;
    constexpr int kCancelX = 107, kDoneX = 373;
    const auto rowY = [](int row) { return kFirstRowY + kRowStep * row; };
    const std::string sha = PresetSha256(presets);
    // The management of the preset in use, its last rows brought up by the
    // wheel.
    const std::string mng =
        "frames 30\ndialog EQPRST-LIST\nframes 60\ndialog EQPRST-MNG\n"
        "frames 60\nwheel 20\nframes 60\n";
    std::ostringstream picks;
    picks << "frames 30\ndialog EQPRST-LIST\nframes 60\ndump " << file("list.txt")
          << "\n"
          // The third row picked, then Cancel.
          << "tap " << kSwitchX << " " << rowY(2) << "\nframes 10\ndump " << file("picked.txt")
          << "\ntap " << kCancelX << " " << kBarY
          << "\nframes 10\n"
          // Open again: the first is marked; the fourth picked and Done.
          << "dialog EQPRST-LIST\nframes 60\ndump " << file("cancelled.txt") << "\ntap " << kSwitchX
          << " " << rowY(3) << "\nframes 10\ntap " << kDoneX << " " << kBarY
          << "\nframes 10\n"
          // Open again: the fourth is marked; Done alone.
          << "dialog EQPRST-LIST\nframes 60\ndump " << file("done.txt") << "\ntap " << kDoneX << " "
          << kBarY
          << "\nframes 10\n"
          // Where the management's lock switch and its duplicate and export
          // buttons are; the list in landscape.
          << mng << "dump " << file("mng.txt") << "\nkey Escape\nframes 10\nkey Escape\n"
          << "frames 10\nsize 800x480\ndialog EQPRST-LIST\nframes 60\ndump " << file("wide.txt")
          << "\n";
    std::string log = run(picks.str());
    const std::vector<SPresetListRow> rows =
        PresetListRows(ReadObjectTree(file("list.txt")), "EQPRST-LIST");
    ASSERT_GE(rows.size(), 4u) << ReadWholeFile(file("list.txt")) << log;
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(kSwitchX, rows[i].switchX) << rows[i].name;
        EXPECT_NEAR(rowY(static_cast<int>(i)), rows[i].switchY, 2) << rows[i].name;
    }
    const auto marks = [&](const char* dump) {
        std::vector<bool> on;
        for (const SPresetListRow& r : PresetListRows(ReadObjectTree(file(dump)), "EQPRST-LIST"))
            on.push_back(r.on);
        on.resize(4);
        return on;
    };
    EXPECT_EQ(marks("list.txt"), (std::vector<bool>{true, false, false, false}));
    EXPECT_EQ(marks("picked.txt"), (std::vector<bool>{false, false, true, false}));
    EXPECT_EQ(marks("cancelled.txt"), (std::vector<bool>{true, false, false, false}))
        << "Cancel put the first preset back";
    // The list opens on the preset in use: the one Done kept first.
    EXPECT_EQ(marks("done.txt"), (std::vector<bool>{true, false, false, false}));
    const std::vector<SPresetListRow> kept =
        PresetListRows(ReadObjectTree(file("done.txt")), "EQPRST-LIST");
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept.front().name, rows[3].name);
    EXPECT_EQ(storedPreset(), idOf(rows[3].name)) << log;
    EXPECT_EQ(PresetSha256(presets), sha) << "Done without a move writes nothing";
    // Landscape: the rows and their switches on the screen.
    const std::vector<SPresetListRow> wide =
        PresetListRows(ReadObjectTree(file("wide.txt")), "EQPRST-LIST");
    ASSERT_GE(wide.size(), 4u) << ReadWholeFile(file("wide.txt"));
    for (const SPresetListRow& r : wide) {
        EXPECT_GT(r.switchX, 0) << r.name;
        EXPECT_LT(r.switchX, 800) << r.name;
        EXPECT_LT(r.switchY, 480) << r.name;
    }

    const std::vector<SPresetListRow> mngRows =
        PresetListRows(ReadObjectTree(file("mng.txt")), "EQPRST-MNG");
    const auto rowNamed = [&](const std::string& name) -> const SPresetListRow* {
        for (const SPresetListRow& r : mngRows)
            if (r.name == name) return &r;
        return nullptr;
    };
    const SPresetListRow* lock = rowNamed("Lock");
    const SPresetListRow* duplicate = rowNamed("Duplicate");
    const SPresetListRow* exporting = rowNamed("Export");
    ASSERT_TRUE(lock != nullptr && duplicate != nullptr && exporting != nullptr)
        << ReadWholeFile(file("mng.txt")) << log;
    const auto tap = [](const SPresetListRow* r) {
        return "tap " + std::to_string(r->switchX) + " " + std::to_string(r->switchY) + "\n";
    };
    const std::string inUse = rows[3].name;
    const std::string inUseId = idOf(inUse);
    std::string maxId = "0";
    for (const std::string& id :
         {PresetXPath(presets, "string(/eqp/preset[not(@id < ../preset/@id)]/@id)")})
        maxId = id;
    // Lock on, export, the export imported; then duplicate.
    const size_t cachesAt = log.find("caches \"");
    ASSERT_NE(cachesAt, std::string::npos) << log;
    const std::string caches = log.substr(cachesAt + 8, log.find('"', cachesAt + 8) - cachesAt - 8);
    const std::string expected = caches + "/eq_preset_" + inUse + ".xml";
    log = run(mng + tap(lock) + "frames 10\n" + tap(exporting) +
              "await \"shared file\"\nframes 10\nimport eq \"" + expected + "\"\nframes 30\n" +
              mng + tap(duplicate) + "frames 30\n");
    const size_t shared = log.find("shared file ");
    ASSERT_NE(shared, std::string::npos) << log;
    const std::string exported = log.substr(shared + 12, log.find('\n', shared) - shared - 12);
    EXPECT_EQ(exported, expected);
    ASSERT_TRUE(fs::exists(exported)) << log;
    EXPECT_EQ(PresetXPath(exported, "name(/*)"), "eqp");
    EXPECT_EQ(PresetXPath(exported, "string(/eqp/@version)"), "5");
    EXPECT_EQ(PresetXPath(exported, "count(/eqp/preset)"), "1");
    EXPECT_TRUE(kt::Run({"xmllint", "--noout", "--relaxng",
                         std::string(KESTROV_SOURCE_DIR) + "/app/mp/tests/settings/preset_file.rng",
                         exported}));
    EXPECT_EQ(PresetXPath(presets, "string(/eqp/preset[@id='" + inUseId + "']/@lock)"), "3");
    // The import took the next id, the copy the one after, first.
    const std::string importedId = std::to_string(std::stoi(maxId) + 1);
    const std::string copyId = std::to_string(std::stoi(maxId) + 2);
    EXPECT_EQ(PresetXPath(presets, "string(/eqp/preset[1]/@name)"), inUse + " (copy)");
    EXPECT_EQ(PresetXPath(presets, "string(/eqp/preset[1]/@id)"), copyId);
    const std::string bands = "/band";
    const auto bandsOf = [&](const std::string& file, const std::string& preset) {
        return PresetXPath(file, preset + bands);
    };
    EXPECT_EQ(PresetXPath(presets, "string(/eqp/preset[@id='" + importedId + "']/@name)"), inUse)
        << log;
    EXPECT_EQ(bandsOf(presets, "/eqp/preset[@id='" + importedId + "']"),
              bandsOf(exported, "/eqp/preset"));
    EXPECT_EQ(bandsOf(presets, "/eqp/preset[@id='" + inUseId + "']"),
              bandsOf(exported, "/eqp/preset"));
}

}  // namespace preset_lists_run
}  // namespace ovix::mp::host::testing
