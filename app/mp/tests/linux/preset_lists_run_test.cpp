// The preset lists in the real program, headless, over the preset file the
// first start writes from the catalogue: the equaliser list's rows and the
// management's; a pick and Cancel (the settings row keeps the preset in
// use), a pick and Done (it takes the new one) and Done alone (the preset
// file's sha256 stays); the new button's built-in presets, the first one's
// row body showing its bands read-only in the equaliser set-up (nothing
// written); the management's headphone-jack switch (its binding
// in the equaliser row, sqlite3), lock, duplicate and export: the
// file written into the caches folder (xmllint: root "eqp", version 5),
// logged as shared, and "import eq" of it gives the preset back under a new
// id (eq_presets.xml, xmllint).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "dsp_tracks.h"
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
        std::string description;
        r.top = row.box[1];
        r.rowX = row.CentreX();
        r.rowY = row.CentreY();
        for (int j : Descendants(tree, i)) {
            const SDumpedObject& o = tree[static_cast<size_t>(j)];
            if (o.name == "Lbl[NAME]" && o.has_text && r.name.empty()) r.name = o.text;
            // A chooser's row without a description shows its name in the
            // description's label.
            if (o.kind == "label" && o.has_text && !o.text.empty() && description.empty())
                description = o.text;
            // The row's switch: its one button beside the panel.
            if (o.kind == "button" && o.AnyName() != "Pnl[LENTRY]" && o.shown && o.parent == i) {
                r.switchX = o.CentreX();
                r.switchY = o.CentreY();
                r.on = o.state >= 0 && (o.state & 2) != 0;
            }
        }
        if (r.name.empty()) r.name = description;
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

// The band rows the equaliser set-up shows, from the top: each row's
// description ("105 Hz, Q: 0.70, Gain: 3.00 dB") read back into its numbers.
struct SShownBand {
    double frequency = 0, width = 0, gain = 0;
};
std::vector<SShownBand> ShownBands(const std::vector<SDumpedObject>& tree) {
    std::vector<std::pair<int, SShownBand>> rows;
    const int w = FindObject(tree, "EQ-SETUP", true);
    if (w < 0) return {};
    for (int i : Descendants(tree, w)) {
        const SDumpedObject& o = tree[static_cast<size_t>(i)];
        SShownBand b;
        char width[8] = {};
        if (o.shown && o.has_text &&
            std::sscanf(o.text.c_str(), "%lf Hz, %7[A-Za-z]: %lf, Gain: %lf dB", &b.frequency,
                        width, &b.width, &b.gain) == 4)
            rows.emplace_back(o.box[1], b);
    }
    std::sort(rows.begin(), rows.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<SShownBand> bands;
    for (const auto& r : rows) bands.push_back(r.second);
    return bands;
}

// The shown buttons of the window's bar along the bottom (a joined pair
// counts as one).
int BarButtons(const std::vector<SDumpedObject>& tree, const std::string& window) {
    const int w = FindObject(tree, window, true);
    int count = 0;
    if (w < 0) return count;
    for (int i : Descendants(tree, w)) {
        const SDumpedObject& o = tree[static_cast<size_t>(i)];
        if (o.kind == "button" && o.shown && o.box[1] >= 736 &&
            tree[static_cast<size_t>(o.parent)].AnyName() != "Lyr[JOIN-BUT]")
            ++count;
        if (o.AnyName() == "Lyr[JOIN-BUT]" && o.shown) ++count;
    }
    return count;
}

// The shown bands (at least two) against the bands of the preset at `preset`
// (an XPath) in `file`, as xmllint reads them: frequency, width (Q, BW or S)
// and gain, the two last to the description's two decimals.
void ExpectShownBands(const std::vector<SShownBand>& shown, const std::string& file,
                      const std::string& preset) {
    ASSERT_GE(shown.size(), 2u);
    const int stored = std::stoi(PresetXPath(file, "count(" + preset + "/band)"));
    ASSERT_GE(stored, static_cast<int>(shown.size())) << preset;
    for (size_t i = 0; i < shown.size(); ++i) {
        const std::string band = preset + "/band[" + std::to_string(i + 1) + "]";
        const auto value = [&](const std::string& attribute) {
            return std::stod(PresetXPath(file, "string(" + band + "/@" + attribute + ")"));
        };
        std::string width = "Q";
        if (PresetXPath(file, "count(" + band + "/@Q)") == "0")
            width = PresetXPath(file, "count(" + band + "/@BW)") != "0" ? "BW" : "S";
        EXPECT_NEAR(shown[i].frequency, value("freq"), 0.5) << band;
        EXPECT_NEAR(shown[i].width, value(width), 0.0051) << band;
        EXPECT_NEAR(shown[i].gain, value("gain"), 0.0051) << band;
    }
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
    // The new button: the left half of the one it shares with the list
    // settings; a row's body away from its switch.
    constexpr int kNewX = 208, kRowTapX = 200;
    const auto rowY = [](int row) { return kFirstRowY + kRowStep * row; };
    const std::string sha = PresetSha256(presets);
    // The management of the preset in use, its last rows brought up by the
    // wheel.
    const std::string mng =
        "frames 30\ndialog EQPRST-LIST\nframes 60\ndialog EQPRST-MNG\n"
        "frames 60\nwheel 20\nframes 60\n";
    const std::string mngTop =
        "frames 30\ndialog EQPRST-LIST\nframes 60\ndialog EQPRST-MNG\nframes 60\n";
    std::ostringstream picks;
    picks << "frames 30\ndialog EQPRST-LIST\nframes 60\ndump " << ScriptWord(file("list.txt"))
          << "\n"
          // The third row picked, then Cancel.
          << "tap " << kSwitchX << " " << rowY(2) << "\nframes 10\ndump "
          << ScriptWord(file("picked.txt")) << "\ntap " << kCancelX << " " << kBarY
          << "\nframes 10\n"
          // Open again: the first is marked; the fourth picked and Done.
          << "dialog EQPRST-LIST\nframes 60\ndump " << ScriptWord(file("cancelled.txt")) << "\ntap "
          << kSwitchX << " " << rowY(3) << "\nframes 10\ntap " << kDoneX << " " << kBarY
          << "\nframes 10\n"
          // Open again: the fourth is marked; Done alone.
          << "dialog EQPRST-LIST\nframes 60\ndump " << ScriptWord(file("done.txt")) << "\ntap "
          << kDoneX << " " << kBarY
          << "\nframes 10\n"
          // Where the management's lock switch and its duplicate and export
          // buttons are; the list in landscape.
          << mng << "dump " << ScriptWord(file("mng.txt"))
          << "\nkey Escape\nframes 10\nkey Escape\n"
          // Its first rows: the device switch, then the output kinds'.
          << "frames 10\n"
          << mngTop << "dump " << ScriptWord(file("mng-top.txt"))
          << "\nkey Escape\nframes 10\nkey Escape\n"
          // The new button's built-in presets; the first one's row body
          // shows it; Escape leaves the view, the choosers and the list.
          << "frames 10\ndialog EQPRST-LIST\nframes 60\ntap " << kNewX << " " << kBarY
          << "\nframes 30\ntap " << kRowTapX << " " << rowY(0) << "\nframes 30\ndump "
          << ScriptWord(file("builtins.txt")) << "\ntap " << kRowTapX << " " << rowY(0)
          << "\nframes 30\ndump " << ScriptWord(file("builtin.txt"))
          << "\nkey Escape\nframes 10\ndump " << ScriptWord(file("builtins-back.txt"))
          << "\nkey Escape\nframes 10\nkey Escape\n"
          << "frames 10\nsize 800x480\ndialog EQPRST-LIST\nframes 60\ndump "
          << ScriptWord(file("wide.txt")) << "\n";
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
    // The built-in presets offered as copies; the first one's body showed
    // its bands, read-only (Cancel alone in the bar); back in the chooser,
    // nothing was added or written.
    const std::vector<SPresetListRow> builtins =
        PresetListRows(ReadObjectTree(file("builtins.txt")), "PRESET-LIST");
    ASSERT_FALSE(builtins.empty()) << ReadWholeFile(file("builtins.txt")) << log;
    const std::string copy = " (copy)";
    ASSERT_GT(builtins.front().name.size(), copy.size());
    ASSERT_EQ(builtins.front().name.substr(builtins.front().name.size() - copy.size()), copy);
    const std::string builtin =
        builtins.front().name.substr(0, builtins.front().name.size() - copy.size());
    const std::vector<SDumpedObject> shownBuiltin = ReadObjectTree(file("builtin.txt"));
    ExpectShownBands(ShownBands(shownBuiltin), presets, "/eqp/preset[@name='" + builtin + "']");
    EXPECT_EQ(BarButtons(shownBuiltin, "EQ-SETUP"), 1) << ReadWholeFile(file("builtin.txt"));
    const std::vector<SDumpedObject> back = ReadObjectTree(file("builtins-back.txt"));
    EXPECT_LT(FindObject(back, "EQ-SETUP", true), 0);
    EXPECT_FALSE(PresetListRows(back, "PRESET-LIST").empty());
    EXPECT_EQ(PresetSha256(presets), sha)
        << "Done without a move and the built-in preset's view write nothing";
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
    const size_t cachesAt = log.find("caches \"");
    ASSERT_NE(cachesAt, std::string::npos) << log;
    const std::string caches = log.substr(cachesAt + 8, log.find('"', cachesAt + 8) - cachesAt - 8);
    const std::string expected = caches + "/eq_preset_" + inUse + ".xml";
    // The management's rows from the top: the device, the speaker, the
    // headphone jack (shown as "Line Out").
    const std::vector<SPresetListRow> topRows =
        PresetListRows(ReadObjectTree(file("mng-top.txt")), "EQPRST-MNG");
    ASSERT_GE(topRows.size(), 3u) << ReadWholeFile(file("mng-top.txt"));
    const SPresetListRow* headphones = &topRows[2];
    ASSERT_EQ(headphones->name, "Line Out");
    ASSERT_GT(headphones->switchX, 0);
    // The jack bound, lock on, export, the export imported; then
    // duplicate.
    log = run(mngTop + tap(headphones) + "frames 10\nkey Escape\nframes 10\nkey Escape\n" + mng +
              tap(lock) + "frames 10\n" + tap(exporting) +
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
    // The jack's binding is the equaliser row's, kept for the next start.
    const std::string eqRow = Sqlite(db, "SELECT data FROM settings WHERE name = 'SETTING__EQ'");
    EXPECT_NE(eqRow.find("PresetBindJack:" + inUseId + ";"), std::string::npos)
        << headphones->name << "\n"
        << eqRow;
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

// Moves the catalogue preset named argv[2] to the second place of the
// preset file argv[1] and prints its id, preamp and bands, one band a line
// (type, frequency, gain, the width's name and value), as xmllint reads them.
constexpr const char* kMovePreset = R"(
import subprocess, sys
path, name = sys.argv[1], sys.argv[2]
text = open(path, encoding='utf-8').read()
start = text.rindex('<preset ', 0, text.index('name="%s"' % name))
end = text.index('</preset>', start) + len('</preset>')
block = text[start:end]
rest = text[:start] + text[end:]
first = rest.index('<preset ')
second = rest.index('</preset>', first) + len('</preset>')
open(path, 'w', encoding='utf-8').write(rest[:second] + '\n\t' + block + rest[second:])
def xp(expr):
    return subprocess.run(['xmllint', '--xpath', expr, path], capture_output=True,
                          text=True, check=True).stdout.strip()
base = "/eqp/preset[@name='%s']" % name
print(xp('string(%s/@id)' % base), xp('string(%s/@preamp)' % base))
for i in range(1, int(xp('count(%s/band)' % base)) + 1):
    b = '%s/band[%d]' % (base, i)
    width = 'Q' if xp('count(%s/@Q)' % b) != '0' else ('BW' if xp('count(%s/@BW)' % b) != '0' else 'S')
    print(xp('string(%s/@type)' % b), xp('string(%s/@freq)' % b), xp('string(%s/@gain)' % b),
          width, xp('string(%s/@%s)' % (b, width)))
)";

// The largest difference (dB) from 20 Hz to 20 kHz between the transfer of
// the source (argv[1], raw 16-bit stereo at argv[3] Hz) to the played WAV
// (argv[2]) over a stretch of it (argv[4] to argv[5] s after its first sound,
// 3.5 to 8 without them), H1 on its left channel after aligning by
// cross-correlation, and
// the cookbook cascade of the bands on standard input (as kMovePreset
// prints them) with the preamp.
constexpr const char* kCookbookTransfer = R"(
import math, sys
import numpy as np
from scipy import signal
from scipy.io import wavfile
src = np.fromfile(sys.argv[1], dtype='<i2').astype(np.float64).reshape(-1, 2)[:, 0] / 32768.0
rate, out = wavfile.read(sys.argv[2])
fs = int(sys.argv[3])
assert rate == fs, (rate, fs)
out = out.astype(np.float64)
out = out[:, 0] if out.ndim == 2 else out
lines = sys.stdin.read().split('\n')
preamp = float(lines[0].split()[1])
bands = [l.split() for l in lines[1:] if l.strip()]
# The part played after the pick: from 3.5 s after the first sound on for
# 4.5 s (or from argv[4] to argv[5] s after it), found in the source by
# cross-correlation.
first = float(sys.argv[4]) if len(sys.argv) > 4 else 3.5
last = float(sys.argv[5]) if len(sys.argv) > 5 else 8.0
nz = np.nonzero(np.abs(out) > 1e-6)[0]
y = out[nz[0] + int(first * fs):nz[0] + int(last * fs)]
assert len(y) == int(last * fs) - int(first * fs), len(y)
corr = signal.correlate(src, y[:fs], mode='valid', method='fft')
at = int(np.argmax(np.abs(corr)))
x = src[at:at + len(y)]
assert len(x) == len(y), (at, len(src))
f, pxy = signal.csd(x, y, fs=fs, nperseg=32768)
_, pxx = signal.welch(x, fs=fs, nperseg=32768)
measured = 20 * np.log10(np.abs(pxy / pxx))
def biquad(kind, f0, gain, width, value):
    a = 10 ** (gain / 40)
    w0 = 2 * math.pi * f0 / fs
    if width == 'Q':
        alpha = math.sin(w0) / (2 * value)
    elif width == 'BW':
        alpha = math.sin(w0) * math.sinh(math.log(2) / 2 * value * w0 / math.sin(w0))
    else:
        alpha = math.sin(w0) / 2 * math.sqrt((a + 1 / a) * (1 / value - 1) + 2)
    c = math.cos(w0)
    if kind == 'PEAKEQ':
        return [1 + alpha * a, -2 * c, 1 - alpha * a], [1 + alpha / a, -2 * c, 1 - alpha / a]
    s = 2 * math.sqrt(a) * alpha
    if kind == 'LOWSHELF':
        return ([a * ((a + 1) - (a - 1) * c + s), 2 * a * ((a - 1) - (a + 1) * c),
                 a * ((a + 1) - (a - 1) * c - s)],
                [(a + 1) + (a - 1) * c + s, -2 * ((a - 1) + (a + 1) * c), (a + 1) + (a - 1) * c - s])
    if kind == 'HIGHSHELF':
        return ([a * ((a + 1) + (a - 1) * c + s), -2 * a * ((a - 1) + (a + 1) * c),
                 a * ((a + 1) + (a - 1) * c - s)],
                [(a + 1) - (a - 1) * c + s, 2 * ((a - 1) - (a + 1) * c), (a + 1) - (a - 1) * c - s])
    raise SystemExit('band kind ' + kind)
reference = np.full(len(f), preamp)
for kind, f0, gain, width, value in bands:
    if float(gain) == 0:
        continue
    b, a = biquad(kind, float(f0), float(gain), width, float(value))
    _, h = signal.freqz(b, a, worN=f, fs=fs)
    reference += 20 * np.log10(np.abs(h))
inside = (f >= 20) & (f <= 20000)
print('%.4f' % np.max(np.abs(measured[inside] - reference[inside])))
for probe in (20, 31.25, 100, 1000, 4000, 16000, 20000):
    i = int(np.argmin(np.abs(f - probe)))
    print('%8.1f Hz: played %7.3f dB, cookbook %7.3f dB' % (f[i], measured[i], reference[i]))
)";

// A catalogue preset picked in the list while a noise track plays: from
// then on the transfer to the WAV is the cookbook cascade of its bands
// (xmllint reads them) with its preamp, within 0.1 dB.
TEST(PresetListsRun, ACataloguePresetPickedInTheListPlaysAsItsBandsCookbookCascade) {
    if (!ProgramOnPath("sox") || !ProgramOnPath("xmllint") ||
        !kt::RunPython({"-c", "import numpy, scipy"}))
        GTEST_SKIP() << "sox, xmllint and Debian's python3 with numpy and scipy are needed";
    KESTROV_SKIP_UNDER_SANITIZERS("the file driver and the equaliser are driven by other runs");
    ProgramSandbox box("preset-list-sound");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music");
    fs::create_directories(music);
    const std::string source = music + "/noise.flac";
    ASSERT_TRUE(kt::Run({"sox", "-R", "-n", "-r", "44100", "-c", "2", "-b", "16", source, "synth",
                         "12", "whitenoise", "vol", "0.1"}));
    // The program's own resources: the rows are laid out with its fonts.
    const auto play = [&](const std::string& wav, const std::string& steps) {
        const std::string script = box.root.File("steps.txt");
        WriteText(script, steps);
        fs::remove(box.Log());
        EXPECT_TRUE(kt::Run(HeadlessCommand(
            box, {"--size", "480x800", "--audio", "file:" + wav, "--loop", "off", "--script",
                  script, "--run-ms", "60000", "--log", box.Log(), "--music", music})));
        return ReadWholeFile(box.Log());
    };
    play(box.root.File("first.wav"), "frames 30\n");
    const std::string db = box.LibraryFolder() + "/kestrovpx.db";
    const std::string presets = box.LibraryFolder() + "/eq_presets.xml";
    ASSERT_TRUE(fs::exists(presets)) << ReadWholeFile(box.Log());
    const std::string first = PresetXPath(presets, "string(/eqp/preset[1]/@id)");
    std::string bands;
    ASSERT_TRUE(kt::RunPythonCapture({"-c", kMovePreset, presets, "Rock (10-Band Graphic)"}, bands))
        << PresetXPath(presets, "//preset/@name");
    ASSERT_NE(PresetXPath(presets, "string(/eqp/preset[2]/@name)"), "") << bands;
    ASSERT_EQ(PresetXPath(presets, "string(/eqp/preset[2]/@name)"), "Rock (10-Band Graphic)");
    // The equaliser on with the first preset; no peak gain, no dither, no
    // fade.
    Sqlite(db,
           "REPLACE INTO settings (name, version, data) VALUES ('SETTING__EQ', 3, "
           "'Enabled:1;PresetIdUnb:" +
               first + ";');");
    StopWithoutFade(db);
    Sqlite(db,
           "UPDATE profiles SET data = json_set(data, '$.settings.dsp.eq', "
           "json('{\"active\":true,\"preset\":" +
               first +
               "}'), '$.settings.dsp.agp.active', json('false'), "
               "'$.settings.dsp.dither.active', json('false'));");
    const std::string played = box.root.File("played.wav");
    const std::string log = play(
        played,
        "frames 30\ncmd 1 1 0 0 0\nawait \"now playing: state 1\"\nframes 30\ndialog EQPRST-LIST\n"
        "frames 60\ntap 437 340\nframes 10\ntap 373 773\nframes 480\n");
    const std::string raw = box.root.File("source.raw");
    ASSERT_TRUE(DecodeFlacRaw(source, raw));
    std::string bandLines = bands.substr(bands.find('\n') + 1);
    const std::string preamp = bands.substr(0, bands.find('\n'));
    const std::string input = box.root.File("bands.txt");
    WriteText(input, preamp + "\n" + bandLines);
    std::string worst;
    ASSERT_TRUE(
        kt::RunCapture({"sh", "-c", "/usr/bin/python3 -c \"$1\" \"$2\" \"$3\" 44100 < \"$4\"", "sh",
                        kCookbookTransfer, raw, played, input},
                       worst))
        << log;
    EXPECT_LT(std::stod(worst), 0.1) << "largest difference " << worst << " dB\n" << bands << log;
}

constexpr char kFcListId[] = "FCPRST-LIST";

// Prints the first preset of the preset file argv[1]: its id and preamp,
// then its bands one a line as kMovePreset prints them, as xmllint reads
// them.
constexpr const char* kFirstPresetBands = R"(
import subprocess, sys
path = sys.argv[1]
def xp(expr):
    return subprocess.run(['xmllint', '--xpath', expr, path], capture_output=True,
                          text=True, check=True).stdout.strip()
base = '/eqp/preset[1]'
print(xp('string(%s/@id)' % base), xp('string(%s/@preamp)' % base))
for i in range(1, int(xp('count(%s/band)' % base)) + 1):
    b = '%s/band[%d]' % (base, i)
    width = 'Q' if xp('count(%s/@Q)' % b) != '0' else ('BW' if xp('count(%s/@BW)' % b) != '0' else 'S')
    print(xp('string(%s/@type)' % b), xp('string(%s/@freq)' % b), xp('string(%s/@gain)' % b),
          width, xp('string(%s/@%s)' % (b, width)))
)";

// The correction list's new-preset button, its source chooser's AutoEq row
// and the catalogue's first row, before a noise track plays: the row's body
// shows the catalogue preset's bands read-only in the equaliser set-up, and
// its pick control adds a locked copy of it, first in fc_presets.xml
// (xmllint) with the catalogue's bands, once. Picked in the list while the track plays, the
// transfer to the WAV is the cookbook cascade of its bands with its preamp
// (within 0.1 dB); its switch tapped again, the transfer is flat (within
// 0.05 dB).
TEST(PresetListsRun, AnAutoEqCorrectionPresetAddedLockedPlaysItsBandsAndASecondTapMakesItFlat) {
    if (!ProgramOnPath("sox") || !ProgramOnPath("xmllint") ||
        !kt::RunPython({"-c", "import numpy, scipy"}))
        GTEST_SKIP() << "sox, xmllint and Debian's python3 with numpy and scipy are needed";
    KESTROV_SKIP_UNDER_SANITIZERS("the file driver and the master equaliser are driven by others");
    ProgramSandbox box("correction-list-sound");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music");
    fs::create_directories(music);
    const std::string source = music + "/noise.flac";
    ASSERT_TRUE(kt::Run({"sox", "-R", "-n", "-r", "44100", "-c", "2", "-b", "16", source, "synth",
                         "16", "whitenoise", "vol", "0.1"}));
    ASSERT_EQ(
        RunFirstStartUntil(box, {"--music", music, "--audio", "null"}, "ui message DB_UPDATED"), 0)
        << ReadWholeFile(box.Log());
    const std::string db = LibraryDatabase(box);
    // The equaliser, peak gain, dither and the stop's fade out of the way;
    // the lists' opening hint off.
    Sqlite(db,
           "REPLACE INTO settings (name, version, data) VALUES ('SETTING__EQ', 3, "
           "'Enabled:0;');");
    StopWithoutFade(db, true);
    Sqlite(db,
           "UPDATE profiles SET data = json_set(data, '$.settings.dsp.eq.active', json('false'), "
           "'$.settings.dsp.agp.active', json('false'), '$.settings.dsp.dither.active', "
           "json('false'));");
    const auto file = [&](const char* name) { return box.root.File(name); };

    // The list's bar at 480x800: Cancel, new, list settings, Done (y 773);
    // the choosers' and the list's rows 80 high from y 220.
    constexpr int kNewX = 240, kBarY = 773, kDoneX = 373;
    constexpr int kSwitchX = 437, kFirstRowY = 260, kRowTapX = 200;
    // A catalogue row's pick control.
    constexpr int kPickX = 441;
    std::ostringstream s;
    s << "frames 30\ndialog FCPRST-LIST\nframes 30\ndump " << ScriptWord(file("fc-before.txt"))
      << "\n"
      << "tap " << kNewX << " " << kBarY << "\nframes 30\ndump " << ScriptWord(file("sources.txt"))
      << "\n"
      << "tap " << kRowTapX << " " << kFirstRowY << "\nframes 30\ndump "
      << ScriptWord(file("autoeq.txt"))
      << "\n"
      // The first row's body: its preset shown; Escape back to the catalogue,
      // whose pick control then adds it.
      << "tap " << kRowTapX << " " << kFirstRowY << "\nframes 30\ndump "
      << ScriptWord(file("autoeq-shown.txt")) << "\nkey Escape\nframes 10\ndump "
      << ScriptWord(file("autoeq-back.txt")) << "\n"
      << "tap " << kPickX << " " << kFirstRowY << "\nframes 30\ndump "
      << ScriptWord(file("fc-added.txt"))
      << "\n"
      // The noise from its start; the copy picked, then its switch again.
      << "cmd 1 1 0 0 0\nawait \"now playing: state 1\"\nframes 20\n"
      << "tap " << kSwitchX << " " << kFirstRowY << "\nframes 10\ndump "
      << ScriptWord(file("fc-picked.txt"))
      // Five seconds by the clock, however long a frame takes on a busy
      // machine: the flat part after the second tap must fit the noise.
      << "\nframes 60 5000\n"
      << "tap " << kSwitchX << " " << kFirstRowY << "\nframes 10\ndump "
      << ScriptWord(file("fc-flat.txt")) << "\ntap " << kDoneX << " " << kBarY
      << "\nawait \"now playing: state 0\"\n";
    const std::string script = file("steps.txt");
    WriteText(script, s.str());
    const std::string played = file("played.wav");
    fs::remove(box.Log());
    ASSERT_TRUE(kt::Run(HeadlessCommand(
        box, {"--size", "480x800", "--audio", "file:" + played, "--loop", "off", "--script", script,
              "--run-ms", "60000", "--log", box.Log(), "--music", music})));
    const std::string log = ReadWholeFile(box.Log());
    // Each tap met what it was meant for.
    ASSERT_FALSE(PresetListRows(ReadObjectTree(file("sources.txt")), "FCSRC-LIST").empty())
        << ReadWholeFile(file("fc-before.txt")) << log;
    const std::vector<SPresetListRow> sources =
        PresetListRows(ReadObjectTree(file("sources.txt")), "FCSRC-LIST");
    EXPECT_EQ(sources.front().name, "AutoEq");
    EXPECT_NEAR(kFirstRowY, sources.front().rowY, 2);
    const std::vector<SPresetListRow> catalogue =
        PresetListRows(ReadObjectTree(file("autoeq.txt")), "AUTOEQ-LIST");
    ASSERT_FALSE(catalogue.empty()) << ReadWholeFile(file("autoeq.txt")) << log;
    EXPECT_NEAR(kFirstRowY, catalogue.front().rowY, 2);
    EXPECT_NEAR(kPickX, catalogue.front().switchX, 2);
    EXPECT_NEAR(kFirstRowY, catalogue.front().switchY, 2);
    // The row's body showed the catalogue's preset, read-only; back in the
    // catalogue, nothing added.
    const std::string shipped =
        fs::path(KESTROVPX_PROGRAM).parent_path().string() + "/media/fc_presets_autoeq.xml";
    const std::string inCatalogue = "/eqp/preset[@name='" + catalogue.front().name + "']";
    const std::vector<SDumpedObject> shown = ReadObjectTree(file("autoeq-shown.txt"));
    ExpectShownBands(ShownBands(shown), shipped, inCatalogue);
    EXPECT_EQ(BarButtons(shown, "EQ-SETUP"), 1) << ReadWholeFile(file("autoeq-shown.txt"));
    const std::vector<SDumpedObject> back = ReadObjectTree(file("autoeq-back.txt"));
    EXPECT_LT(FindObject(back, "EQ-SETUP", true), 0);
    EXPECT_EQ(PresetListRows(back, "AUTOEQ-LIST").size(), catalogue.size());
    const std::vector<SPresetListRow> added =
        PresetListRows(ReadObjectTree(file("fc-added.txt")), kFcListId);
    ASSERT_FALSE(added.empty()) << ReadWholeFile(file("fc-added.txt")) << log;
    EXPECT_EQ(added.front().name, catalogue.front().name);
    EXPECT_EQ(kSwitchX, added.front().switchX);
    EXPECT_NEAR(kFirstRowY, added.front().switchY, 2);
    EXPECT_FALSE(added.front().on);
    const std::vector<SPresetListRow> picked =
        PresetListRows(ReadObjectTree(file("fc-picked.txt")), kFcListId);
    ASSERT_FALSE(picked.empty());
    EXPECT_TRUE(picked.front().on);
    const std::vector<SPresetListRow> flat =
        PresetListRows(ReadObjectTree(file("fc-flat.txt")), kFcListId);
    ASSERT_FALSE(flat.empty());
    EXPECT_FALSE(flat.front().on);

    // The copy: first in the user's file, locked (bands and preamp), its
    // bands and preamp those of the catalogue's row.
    const std::string presets = box.LibraryFolder() + "/fc_presets.xml";
    ASSERT_TRUE(fs::exists(presets)) << log;
    EXPECT_EQ(PresetXPath(presets, "string(/eqp/preset[1]/@name)"), catalogue.front().name);
    EXPECT_EQ(PresetXPath(presets, "count(/eqp/preset[@name='" + catalogue.front().name + "'])"),
              "1")
        << "the view added nothing";
    EXPECT_EQ(PresetXPath(presets, "string(/eqp/preset[1]/@lock)"), "3");
    EXPECT_EQ(PresetXPath(presets, "/eqp/preset[1]/band"),
              PresetXPath(shipped, inCatalogue + "/band"));
    EXPECT_EQ(PresetXPath(presets, "string(/eqp/preset[1]/@preamp)"),
              PresetXPath(shipped, "string(" + inCatalogue + "/@preamp)"));
    std::string bands;
    ASSERT_TRUE(kt::RunPythonCapture({"-c", kFirstPresetBands, presets}, bands));
    const std::string input = file("bands.txt");
    WriteText(input, bands);

    // When the pick and the second tap came, in seconds of the noise: the
    // log's clock from the play's start (the WAV's first sound) on.
    const auto logSeconds = [&log](const std::string& needle, int nth) {
        size_t at = std::string::npos;
        for (int i = 0; i < nth; ++i) at = log.find(needle, at == std::string::npos ? 0 : at + 1);
        if (at == std::string::npos) return -1.0;
        const size_t open = log.rfind('[', at);
        return std::stod(log.substr(open + 1, log.find(']', open) - open - 1));
    };
    const double start = logSeconds("now playing: state 1", 1);
    const std::string tapLine =
        "down " + std::to_string(kSwitchX) + " " + std::to_string(kFirstRowY);
    const double pickedAt = logSeconds(tapLine, 1) - start;
    const double flatAt = logSeconds(tapLine, 2) - start;
    ASSERT_TRUE(start > 0 && pickedAt > 0 && flatAt > pickedAt + 3 && flatAt < 12)
        << "the play's start at " << start << " s, the pick " << pickedAt
        << " s and the second tap " << flatAt << " s into it\n"
        << log;
    const std::string raw = file("source.raw");
    ASSERT_TRUE(DecodeFlacRaw(source, raw));
    std::string worst;
    ASSERT_TRUE(kt::RunCapture(
        {"sh", "-c", "/usr/bin/python3 -c \"$1\" \"$2\" \"$3\" 44100 \"$5\" \"$6\" < \"$4\"", "sh",
         kCookbookTransfer, raw, played, input, std::to_string(pickedAt + 0.5),
         std::to_string(flatAt - 0.3)},
        worst))
        << log;
    EXPECT_LT(std::stod(worst), 0.1) << "largest difference " << worst << " dB\n" << bands << log;
    std::string error;
    const std::map<std::string, double> after = DspMeasure(
        {"transfer", source, played, "-", "--from", std::to_string(flatAt + 0.5), "--to", "15.5"},
        &error);
    ASSERT_TRUE(after.count("LL.deviation") && after.count("RR.deviation")) << error;
    EXPECT_LT(after.at("LL.deviation"), 0.05) << error;
    EXPECT_LT(after.at("RR.deviation"), 0.05) << error;
}

}  // namespace preset_lists_run
}  // namespace ovix::mp::host::testing
