// Every dialog a script opens by its window id or entry (docs/scripting.md),
// at every screen size the README names, on the real program: a headless
// start a size over the shared test library, side by side, opens each in
// turn (each start but the first size's after a `size` from that one) and
// dumps the object tree, and another start beside them over a copy of the
// same library, its database damaged, dumps the notice of the damaged
// library at a tall and a wide size. The checks read the dumps:
// - no dialog cuts or covers what it shows (layout_faults.h): on screens
//   whose two sides scale unlike (1920x1080, 1280x720, 1080x1920) the rows'
//   panels and the lists' clipping areas were drawn at the display's one
//   scale while their switches and value boxes stood where layout units put
//   them, so that they were cut behind the button column; the bottom bar's
//   frames ran 5 px off the screen; the tempo arrows ran past their row and
//   over each other; the weekday names ran together; the plot's lock button
//   stood over the top edge;
// - no dialog or notice shows a string table's key ("DLG_EXPL__NORMALIZE")
//   or colour markup ("FF|e|..."), and the built-in profile's set-up has its
//   name's text for a title;
// - the last row of a list that runs past the screen comes whole into view
//   by a drag (the source set-up's FTP row at 1920x1080).
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "layout_faults.h"
#include "object_tree_file.h"
#include "player_library.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace dialog_layout_run {

namespace kt = kestrov::testing;

const SScreenSize kSizes[] = {
    {"480x800", 480, 800},     {"800x480", 800, 480},   {"1080x1920", 1080, 1920},
    {"1920x1080", 1920, 1080}, {"1280x720", 1280, 720},
};

// The dialogs, as the script's `dialog` step names them.
const char* const kDialogs[] = {
    "DEVCFG-LIST",
    "AUDIODEV-LIST",
    "PMODE-SETUP",
    "EXPLAIN-DLG",
    "HELP",
    "LANG-SELECT",
    "THEME-LIST",
    "STIMER-SETUP",
    "TRACK-SETUP",
    "WAKE-TIMER",
    "UI_APPRNC-SETUP",
    "UI-SETUP",
    "CONNCTRL-SETUP",
    "USB_DRV-SETUP",
    "SPECTRUM-SETUP",
    "LRC-SETUP",
    "FOCUS-SETUP",
    "TOP-PANEL-SETUP",
    "DSP-BUTTON-SETUP",
    "CROSSFEED-SETUP",
    "SURROUND-SETUP",
    "CROSSOVER-SETUP",
    "COMPRESSOR-SETUP",
    "AGC-SETUP",
    "AGP-SETUP",
    "SDET-SETUP",
    "PITCH-SETUP",
    "VST3-SETUP",
    "DSP-SETTINGS",
    "DSPFILTER-SETUP",
    "DTH-SETUP",
    "LAN-VIEW",
    "FTP",
    "WEBDAV",
    "EQ-SETUP",
    "EQPRST-LIST",
    "FCPRST-LIST",
    "EQPRST_LIST-SETUP",
    "EQPRST-MNG",
    "RESAMPLING-SETUP",
    "RG-SETUP",
    "HW-SETUP",
    "RECORDING-SETUP",
    "FORMAT-LIST",
    "GEN-AI",
    "GenAIDialog::Show 1",
    "SourcesSetupDialog::Show",
    "SourceSetupDialog::Show 1",
    "FileRemoveDialog::Show 2 1 1",
    "RadioManageDialog::Show 0",
    "NORMALIZE",
    "NormalizeDialog::Show 1",
    "SETTINGS",
    "OP-SETTINGS",
    "DB-SETUP",
    "NETW-SETUP",
    "PROFILE-LIST",
    "PROFILE-SETUP",
    "NORMALIZE-SETUP",
    "UPNP-DLNA-OUTPUT",
    "UPNP-DLNA",
    "UPNPD-SETUP",
};

// The choosers that look for devices on the network as long as they are
// open: no frame of theirs is steady, and each is dumped as it stands once
// it has had its frames to lay out.
bool Searching(const std::string& dialog) { return dialog.rfind("UPNP", 0) == 0; }

// Under the sanitizers the widest size alone, where the most went wrong; the
// plain build walks them all.
bool Walked(const SScreenSize& size) {
    return !kt::UnderSanitizers() || std::string(size.name) == "1920x1080";
}

std::string DumpName(const SScreenSize& size, size_t dialog) {
    return std::string(size.name) + "-" + std::to_string(dialog) + ".txt";
}

class DialogLayoutRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        box_ = std::make_unique<ProgramSandbox>("kestrovpx-dialog-layout");
        music_ = ScanLibraryFolder(*box_, PlayerLibraryFolder());
        if (music_.empty()) return;
        const std::string settle = "frames " + std::to_string(kHandOverFrames) + "\n";
        // Each walked size in a start of its own over a copy of the scanned
        // library, all side by side: the walk's time is the frames' pace,
        // not the processor's. Each start but the first size's opens at the
        // first size and takes its own with a `size`, so that the dialogs
        // are laid out after a resize's rebuild too. In each, every dialog;
        // the choosers of network devices last of all, as each leaves the
        // control point's idle check queued minutes ahead, which may draw:
        // no frame after one is steady until it ran.
        std::vector<SSideRun> runs;
        std::vector<std::string> logs;
        bool copied = true;
        std::string start;
        for (const SScreenSize& size : kSizes) {
            if (!Walked(size)) continue;
            if (start.empty()) start = size.name;
            ProgramSandbox* walker = box_.get();
            if (size.name != start) {
                walkers_.push_back(std::make_unique<ProgramSandbox>("kestrovpx-dialog-layout-" +
                                                                    std::string(size.name)));
                walker = walkers_.back().get();
                copied = CopyScannedState(*box_, *walker) && copied;
            }
            std::string script = "frames 30\n";
            if (size.name != start) script += "size " + std::string(size.name) + "\n" + settle;
            const auto walk = [&](bool searching) {
                for (size_t i = 0; i < std::size(kDialogs); ++i) {
                    if (Searching(kDialogs[i]) != searching) continue;
                    const std::string dump = "dump " + ScriptWord(File(DumpName(size, i)));
                    script += "dialog " + std::string(kDialogs[i]) + "\n";
                    script += searching ? "frames 20\n" + dump + " now\n" : settle + dump + "\n";
                    // A child the dialog opened first, then the dialog.
                    script += "key Escape\n" + settle + "key Escape\n" + settle;
                }
            };
            walk(false);
            if (std::string(size.name) == "1920x1080") {
                // The source's set-up at the widest size, its list dragged up.
                script += "dialog SourceSetupDialog::Show 1\n" + settle + "dump " +
                          ScriptWord(File("source-before.txt")) + "\ndown 600 900\n";
                for (int y = 880; y >= 300; y -= 40)
                    script += "move 600 " + std::to_string(y) + "\n";
                script += "up 600 300\nframes 30\ndump " + ScriptWord(File("source-dragged.txt")) +
                          "\nkey Escape\n" + settle;
            }
            walk(true);
            const std::string steps = walker->root.File("steps.txt");
            WriteText(steps, script);
            logs.push_back(walker->Log());
            std::filesystem::remove(logs.back());
            runs.push_back(
                {HeadlessCommand(*walker,
                                 {"--size", start, "--audio", "null", "--script", steps, "--run-ms",
                                  std::to_string(kScriptRunBudgetMs), "--log", logs.back()}),
                 walker->root.File("output.txt")});
        }
        // Beside them, the same library in a sandbox of its own with its
        // database damaged: it comes back from its safety copy, and the
        // notice says so, at a tall and a wide size.
        damaged_ = std::make_unique<ProgramSandbox>("kestrovpx-dialog-layout-damaged");
        const bool damagedCopy = CopyScannedState(*box_, *damaged_);
        WriteText(LibraryDatabase(*damaged_), std::string(9000, '\x5a'));
        for (const char* side : {"-wal", "-shm"})
            std::filesystem::remove(LibraryDatabase(*damaged_) + side);
        WriteText(damaged_->root.File("steps.txt"),
                  "await \"explanation BAD_DB shown\"\n" + settle + "dump " +
                      ScriptWord(File("damaged-480x800.txt")) + "\nsize 1920x1080\n" + settle +
                      "dump " + ScriptWord(File("damaged-1920x1080.txt")) + "\n");
        runs.push_back({HeadlessCommand(*damaged_, {"--size", "480x800", "--audio", "null",
                                                    "--script", damaged_->root.File("steps.txt"),
                                                    "--run-ms", std::to_string(kScriptRunBudgetMs),
                                                    "--log", File("damaged.log")}),
                        File("damaged-output.txt")});
        const std::vector<bool> ran = RunSideBySide(runs);
        ran_ = copied && ran.size() == runs.size();
        for (size_t i = 0; i + 1 < runs.size() && i < ran.size(); ++i) {
            if (!ran[i]) {
                ran_ = false;
                walkOutput_ += ReadWholeFile(runs[i].output);
            }
        }
        damagedRan_ = damagedCopy && ran.size() == runs.size() && ran.back();
        for (const std::string& log : logs) walkLog_ += ReadWholeFile(log);
    }
    static void TearDownTestSuite() {
        damaged_.reset();
        walkers_.clear();
        box_.reset();
        music_.clear();
        walkLog_.clear();
        walkOutput_.clear();
        ran_ = damagedRan_ = false;
    }
    void SetUp() override {
        ASSERT_FALSE(music_.empty());
        ASSERT_TRUE(ran_) << walkOutput_ << walkLog_;
    }

    static std::string File(const std::string& name) { return box_->root.File(name); }
    // `check(tree, size, dialog)` over the dump of every dialog at every
    // walked size.
    template <class F>
    static void EachDialogDump(F check) {
        for (const SScreenSize& size : kSizes) {
            if (!Walked(size)) continue;
            for (size_t i = 0; i < std::size(kDialogs); ++i) {
                SCOPED_TRACE(std::string(kDialogs[i]) + " at " + size.name);
                const std::vector<SDumpedObject> tree = ReadObjectTree(File(DumpName(size, i)));
                if (tree.empty()) {
                    ADD_FAILURE() << "no dump";
                    continue;
                }
                check(tree, size, std::string(kDialogs[i]));
            }
        }
    }

    static std::unique_ptr<ProgramSandbox> box_;
    static std::vector<std::unique_ptr<ProgramSandbox>> walkers_;
    static std::unique_ptr<ProgramSandbox> damaged_;
    static std::string music_;
    static std::string walkLog_;
    static std::string walkOutput_;
    static bool ran_;
    static bool damagedRan_;
};

std::unique_ptr<ProgramSandbox> DialogLayoutRun::box_;
std::vector<std::unique_ptr<ProgramSandbox>> DialogLayoutRun::walkers_;
std::unique_ptr<ProgramSandbox> DialogLayoutRun::damaged_;
std::string DialogLayoutRun::music_;
std::string DialogLayoutRun::walkLog_;
std::string DialogLayoutRun::walkOutput_;
bool DialogLayoutRun::ran_ = false;
bool DialogLayoutRun::damagedRan_ = false;

TEST_F(DialogLayoutRun, EveryDialogOpens) {
    EXPECT_EQ(walkLog_.find(": no dialog"), std::string::npos) << walkLog_;
}

TEST_F(DialogLayoutRun, NoDialogCutsOrCoversItsControlsAndTextsAtAnySize) {
    EachDialogDump(
        [](const std::vector<SDumpedObject>& tree, const SScreenSize& size, const std::string&) {
            for (const std::string& fault : DialogLayoutFaults(tree, size)) ADD_FAILURE() << fault;
        });
}

TEST_F(DialogLayoutRun, NoDialogOrNoticeShowsAStringKeyOrMarkup) {
    EachDialogDump(
        [](const std::vector<SDumpedObject>& tree, const SScreenSize&, const std::string& dialog) {
            for (const std::string& raw : RawTexts(tree)) ADD_FAILURE() << raw;
            // The built-in playback profile's set-up: its name's text, not the
            // name, which doubles as the text's key.
            if (dialog == "PROFILE-SETUP") {
                const int title = FindObject(tree, "Lbl[DLG-TITLE]", true);
                if (title >= 0) {
                    EXPECT_EQ(tree[static_cast<size_t>(title)].text, "PLAYBACK");
                }
            }
        });
    ASSERT_TRUE(damagedRan_) << ReadWholeFile(File("damaged-output.txt"))
                             << ReadWholeFile(File("damaged.log"));
    for (const char* size : {"480x800", "1920x1080"}) {
        SCOPED_TRACE(size);
        const std::string dump = File(std::string("damaged-") + size + ".txt");
        const std::vector<SDumpedObject> tree = ReadObjectTree(dump);
        ASSERT_GE(FindObject(tree, "Lyr[DIALOGS]"), 0) << ReadWholeFile(dump);
        for (const std::string& raw : RawTexts(tree)) ADD_FAILURE() << raw;
        // The kept file is named in the notice, its folder and name whole.
        bool named = false;
        for (const SDumpedObject& o : tree)
            named = named || (o.shown && o.has_text && o.text.find(".bak") != std::string::npos &&
                              o.text.find("kestrovpx.db") != std::string::npos);
        EXPECT_TRUE(named) << ReadWholeFile(dump);
    }
}

TEST_F(DialogLayoutRun, ARowPastTheScreensEdgeComesIntoViewByADrag) {
    const SScreenSize wide = {"1920x1080", 1920, 1080};
    const int screen[4] = {0, 0, wide.width, wide.height};
    // The FTP row's last line: past the bottom edge at first, a list's row
    // the list scrolls into its area.
    const auto password = [](const std::vector<SDumpedObject>& tree) {
        for (size_t i = 0; i < tree.size(); ++i)
            if (tree[i].shown && tree[i].has_text && tree[i].text.rfind("Password: ", 0) == 0)
                return static_cast<int>(i);
        return -1;
    };
    const std::vector<SDumpedObject> before = ReadObjectTree(File("source-before.txt"));
    const std::vector<SDumpedObject> dragged = ReadObjectTree(File("source-dragged.txt"));
    const int at = password(dragged);
    ASSERT_GE(password(before), 0) << ReadWholeFile(File("source-before.txt"));
    ASSERT_GE(at, 0) << ReadWholeFile(File("source-dragged.txt"));
    EXPECT_TRUE(Within(dragged[static_cast<size_t>(at)].box, screen))
        << Describe(dragged[static_cast<size_t>(at)]);
    for (const std::string& fault : DialogLayoutFaults(dragged, wide)) ADD_FAILURE() << fault;
}

}  // namespace dialog_layout_run
}  // namespace ovix::mp::host::testing
