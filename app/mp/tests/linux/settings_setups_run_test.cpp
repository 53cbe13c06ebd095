// The library, network and profile set-ups in the real program, headless at
// 480x800, two starts on one sandbox. The first: the settings command
// (`cmd 27`) opens "SETTINGS"; scrolled to its end, a tap on "Library" opens
// "DB-SETUP", where the prefix and album rows' entries take typed texts (the
// rows show them, the empty artist "-/-") and Done stores them; a tap on
// "Network" opens "NETW-SETUP" (the FTP server's row first), the
// SMBv1 switch flipped, Done; scrolled
// back, "Profile" opens "PROFILE-LIST", New twice adds "Profile #1001" and
// "Profile #1002", a long press opens the first one's set-up, whose
// Duplicate row, used on the copy again, gives "(copy) (copy)", and a radio
// makes "Profile #1002" current, Done. After it: sqlite3 reads the
// recorder's texts in "SETTING__RECORDER" and the switch and the profile in
// "SETTING__MISC", xmllint the four profiles in "profles.xml". The second
// start (the restart): the same dialogs show the stored prefix, the switch
// as flipped and the four profiles.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "object_tree_file.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace settings_setups_run {

namespace kt = kestrov::testing;

// Rows are 80 high from y 220 (their centres from 260); the root scrolled
// to its end shows its last six rows, "Library" fourth from the bottom and
// "Network" third. A row's trailing button and switch sit at x 437 to 451;
// the bar's buttons at y 773: Cancel at x 107, the middle one (Undo, or the
// profile list's New) at 240, Done at 373.
constexpr int kRowsTop = 220;
constexpr int kRowHeight = 80;
int SetupRowY(int row) { return kRowsTop + kRowHeight * row + kRowHeight / 2; }
constexpr int kRootLibraryY = 420;
constexpr int kRootNetworkY = 500;
constexpr int kRootProfileRow = 3;  // unscrolled
constexpr int kButtonX = 451;
constexpr int kSwitchX = 437;
constexpr int kBarY = 773;
constexpr int kCancelX = 107;
constexpr int kMiddleX = 240;
constexpr int kDoneX = 373;
// The network set-up's second row, SMBv1 (below the FTP server's row).
constexpr int kSmb1SwitchY = 339;

// A row of a dumped list dialog: its name, its description's lines and the
// state of its switch or button (-1 without).
struct SSetupRow {
    std::string name;
    std::vector<std::string> lines;
    int control = -1;
    int top = 0;
};

// The shown rows of window `id`, top to bottom.
std::vector<SSetupRow> SetupRows(const std::vector<SDumpedObject>& tree, const char* id) {
    std::vector<SSetupRow> rows;
    const int window = FindObject(tree, id, true);
    if (window < 0) return rows;
    for (int i : Descendants(tree, window)) {
        const SDumpedObject& o = tree[static_cast<size_t>(i)];
        if (!o.shown || o.name != "Lbl[NAME]" || o.hit[1] >= 720) continue;
        SSetupRow row;
        row.name = o.text;
        row.top = o.hit[1];
        for (int j : Descendants(tree, o.parent)) {
            const SDumpedObject& part = tree[static_cast<size_t>(j)];
            if (part.role == "line" && part.shown) row.lines.push_back(part.text);
            if (part.kind == "button" && part.name.empty() && part.shown && part.parent == o.parent)
                row.control = part.state;
        }
        rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end(),
              [](const SSetupRow& a, const SSetupRow& b) { return a.top < b.top; });
    return rows;
}

std::vector<std::string> RowNames(const std::vector<SSetupRow>& rows) {
    std::vector<std::string> names;
    for (const SSetupRow& r : rows) names.push_back(r.name);
    return names;
}

const SSetupRow* RowNamed(const std::vector<SSetupRow>& rows, const std::string& name) {
    for (const SSetupRow& r : rows)
        if (r.name == name) return &r;
    return nullptr;
}

// One step of the script per call.
class SetupScript {
public:
    void Line(const std::string& line) { s_ += line + "\n"; }
    void Tap(int x, int y, int frames = 10) {
        Line("tap " + std::to_string(x) + " " + std::to_string(y));
        Line("frames " + std::to_string(frames));
    }
    // A hold long enough for a row's long press.
    void Hold(int x, int y) {
        const std::string at = std::to_string(x) + " " + std::to_string(y);
        Line("down " + at);
        Line("frames 40");
        Line("up " + at);
        Line("frames 10");
    }
    void Type(const std::string& text, int erase) {
        for (int i = 0; i < erase; ++i) Line("key BackSpace");
        if (!text.empty()) Line("text \"" + text + "\"");
        Line("key Return");
        Line("frames 10");
    }
    void Root(bool to_end) {
        Line("frames 30");
        Line("cmd 27 0 0 0 0");
        Line("frames 30");
        if (to_end) Scroll(50);
    }
    void Scroll(int notches) {
        Line("wheel " + std::to_string(notches));
        Line("frames 30");
    }
    void Dump(const std::string& file) { Line("dump " + ScriptWord(file)); }
    const std::string& Text() const { return s_; }

private:
    std::string s_;
};

bool RunSetupScript(const ProgramSandbox& box, const std::string& script,
                    const std::string& steps) {
    WriteText(script, steps);
    return kt::Run(
        HeadlessCommand(box, {"--size", "480x800", "--audio", "null", "--script", script,
                              "--run-ms", std::to_string(kScriptRunBudgetMs), "--log", box.Log()}));
}

std::string XmlLint(const std::string& file, const std::string& path) {
    std::string out;
    EXPECT_TRUE(kt::RunCapture({"xmllint", "--xpath", path, file}, out)) << path;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

TEST(SettingsSetupsRun, TheLibraryNetworkAndProfileSetUpsStoreWhatTheyShow) {
    KESTROV_SKIP_UNDER_SANITIZERS("driven in process under the sanitizers");
    ProgramSandbox box("settings-setups-run");
    ASSERT_TRUE(box.root.ok());
    const auto file = [&](const char* name) { return box.root.File(name); };

    SetupScript s;
    s.Root(true);
    s.Tap(kMiddleX, kRootLibraryY);
    // A fresh recorder's prefix is "Record" (six letters to erase).
    s.Tap(kButtonX, SetupRowY(1), 20);
    s.Type("Mic Ærø", 8);
    s.Tap(kButtonX, SetupRowY(2), 20);
    s.Type("Live", 0);
    s.Dump(file("library.txt"));
    s.Tap(kDoneX, kBarY);
    s.Tap(kMiddleX, kRootNetworkY);
    s.Dump(file("network.txt"));
    s.Tap(kSwitchX, kSmb1SwitchY, 10);
    s.Dump(file("network-switched.txt"));
    s.Tap(kDoneX, kBarY);
    s.Scroll(-50);
    s.Tap(kMiddleX, SetupRowY(kRootProfileRow));
    s.Tap(kMiddleX, kBarY, 20);
    s.Tap(kMiddleX, kBarY, 20);
    s.Hold(kMiddleX, SetupRowY(0));
    s.Dump(file("profile-setup.txt"));
    // Duplicate is the set-up's third row; the copy lands third in the list.
    s.Tap(kButtonX, SetupRowY(2));
    s.Hold(kMiddleX, SetupRowY(2));
    s.Tap(kButtonX, SetupRowY(2));
    s.Tap(kSwitchX, SetupRowY(1), 10);
    s.Dump(file("profiles.txt"));
    s.Tap(kDoneX, kBarY);
    ASSERT_TRUE(RunSetupScript(box, file("steps.txt"), s.Text())) << ReadWholeFile(box.Log());

    const auto library = SetupRows(ReadObjectTree(file("library.txt")), "DB-SETUP");
    EXPECT_EQ(RowNames(library),
              (std::vector<std::string>{"Sources", "File name prefix", "Album", "Artist"}));
    const struct {
        const char* row;
        const char* shown;
    } libraryRows[] = {{"File name prefix", "Mic Ærø"}, {"Album", "Live"}, {"Artist", "-/-"}};
    for (const auto& c : libraryRows) {
        const SSetupRow* r = RowNamed(library, c.row);
        ASSERT_NE(nullptr, r) << c.row;
        EXPECT_EQ(r->lines, std::vector<std::string>{c.shown}) << c.row;
    }

    const auto network = SetupRows(ReadObjectTree(file("network.txt")), "NETW-SETUP");
    EXPECT_EQ(RowNames(network),
              (std::vector<std::string>{"FTP", "SMBv1", "Prefer direct connections"}));
    const SSetupRow* smb = RowNamed(network, "SMBv1");
    const auto networkSwitched =
        SetupRows(ReadObjectTree(file("network-switched.txt")), "NETW-SETUP");
    const SSetupRow* smbAfter = RowNamed(networkSwitched, "SMBv1");
    ASSERT_NE(nullptr, smb);
    ASSERT_NE(nullptr, smbAfter);
    ASSERT_NE(smb->control, -1);
    EXPECT_NE(smb->control, smbAfter->control);

    const auto setup = SetupRows(ReadObjectTree(file("profile-setup.txt")), "PROFILE-SETUP");
    EXPECT_EQ(RowNames(setup),
              (std::vector<std::string>{"Device", "Rename", "Duplicate", "Delete"}));
    const std::vector<std::string> profileNames = {
        "Profile #1001", "Profile #1002", "Profile #1001 (copy)", "Profile #1001 (copy) (copy)"};
    const auto profiles = SetupRows(ReadObjectTree(file("profiles.txt")), "PROFILE-LIST");
    EXPECT_EQ(RowNames(profiles), profileNames);

    // What the program stored on its way out.
    const std::string db = box.LibraryFolder() + "/kestrovpx.db";
    const std::string recorder =
        Sqlite(db, "SELECT data FROM settings WHERE name = 'SETTING__RECORDER'");
    EXPECT_NE(recorder.find(";NamePrefix:Mic Ærø;TagAlbum:Live;TagArtist:;"), std::string::npos)
        << recorder;
    const std::string misc = ";" + Sqlite(db,
                                          "SELECT data FROM settings WHERE name = "
                                          "'SETTING__MISC'");
    EXPECT_NE(misc.find(";NetSMB1:0;"), std::string::npos) << misc;
    EXPECT_NE(misc.find(";Profile:1002;"), std::string::npos) << misc;
    const std::string profileFile = box.LibraryFolder() + "/profles.xml";
    EXPECT_EQ(XmlLint(profileFile, "count(//profile)"), "4");
    for (size_t i = 0; i < profileNames.size(); ++i)
        EXPECT_EQ(
            XmlLint(profileFile, "string(//profile[@id='" + std::to_string(1001 + i) + "']/@name)"),
            profileNames[i]);

    // The restart: the dialogs show what was stored.
    SetupScript again;
    again.Root(true);
    again.Tap(kMiddleX, kRootLibraryY);
    again.Dump(file("library-again.txt"));
    again.Tap(kCancelX, kBarY);
    again.Tap(kMiddleX, kRootNetworkY);
    again.Dump(file("network-again.txt"));
    again.Tap(kCancelX, kBarY);
    again.Scroll(-50);
    again.Tap(kMiddleX, SetupRowY(kRootProfileRow));
    again.Dump(file("profiles-again.txt"));
    ASSERT_TRUE(RunSetupScript(box, file("steps-again.txt"), again.Text()))
        << ReadWholeFile(box.Log());
    const auto libraryAgain = SetupRows(ReadObjectTree(file("library-again.txt")), "DB-SETUP");
    const SSetupRow* prefix = RowNamed(libraryAgain, "File name prefix");
    ASSERT_NE(nullptr, prefix);
    EXPECT_EQ(prefix->lines, std::vector<std::string>{"Mic Ærø"});
    const auto networkAgain = SetupRows(ReadObjectTree(file("network-again.txt")), "NETW-SETUP");
    const SSetupRow* smbAgain = RowNamed(networkAgain, "SMBv1");
    ASSERT_NE(nullptr, smbAgain);
    EXPECT_EQ(smbAgain->control, smbAfter->control);
    EXPECT_EQ(RowNames(SetupRows(ReadObjectTree(file("profiles-again.txt")), "PROFILE-LIST")),
              profileNames);
}

}  // namespace settings_setups_run
}  // namespace ovix::mp::host::testing
