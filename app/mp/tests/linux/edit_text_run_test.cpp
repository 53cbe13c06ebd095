// The text entry in the real program (headless, driven by a script, one
// start per orientation): after a tap on PREAMP (the volume panel then shows
// the preamp's slider, not the desktop's volume), a tap on the panel's value
// opens it on the value's text over the dimmed screen; typed text that runs past a row wraps
// onto the next one and the buttons follow it down; clear shows "?"; a typed
// value accepted with done closes the entry, puts the keyboard away and sets
// the gain the panel then shows. Checked on the object trees the run writes,
// on the screenshots (ImageMagick's mean colour of the rows, and the golden
// small_widgets.py draws of the open entry) and on the log.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "object_tree_file.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
namespace {

namespace kt = kestrov::testing;

std::string CheckoutPath(const std::string& relative) {
    return std::string(KESTROV_SOURCE_DIR) + "/" + relative;
}

// The shot of the open entry against the golden small_widgets.py draws from
// the layout rules (compared by first_picture.py, the row's text left out);
// on a failure the pictures are kept where a developer finds them.
void ExpectEntryGolden(const ProgramSandbox& box, const std::string& size,
                       const std::string& shot) {
    const std::string golden = box.root.File("golden"), work = box.root.File("work");
    std::string out, err;
    ASSERT_TRUE(kt::RunPythonCapture(
        {CheckoutPath("app/mp/tests/linux/golden/small_widgets.py"), "entry", "--table",
         CheckoutPath("app/mp/media/art_table.txt"), "--size", size, "--out", golden},
        out, &err))
        << out << err;
    out.clear(), err.clear();
    const bool same =
        kt::RunPythonCapture({CheckoutPath("app/mp/tests/linux/golden/first_picture.py"), "compare",
                              "--golden", golden, "--shot", shot, "--work", work},
                             out, &err);
    EXPECT_TRUE(same) << out << err;
    if (same) return;
    const std::string keep = std::string(KESTROV_TEST_TMP) + "/edit_text_entry_" + size;
    std::filesystem::create_directories(keep);
    std::error_code ignored;
    for (const std::string& name :
         {shot, golden + "/golden.png", golden + "/mask.png", work + "/diff.png"})
        std::filesystem::copy_file(name,
                                   keep + "/" + std::filesystem::path(name).filename().string(),
                                   std::filesystem::copy_options::overwrite_existing, ignored);
    ADD_FAILURE() << "pictures kept in " << keep;
}

// The shown objects right below the entry's window, by name (and kind).
std::vector<int> EntryChildren(const std::vector<SDumpedObject>& tree, const std::string& name,
                               const std::string& kind = {}) {
    std::vector<int> out;
    const int window = FindObject(tree, "EDIT-TF-SETUP", true);
    if (window < 0) return out;
    for (int i : Descendants(tree, window)) {
        const SDumpedObject& o = tree[static_cast<size_t>(i)];
        if (o.parent == window && o.shown && o.AnyName() == name &&
            (kind.empty() || o.kind == kind))
            out.push_back(i);
    }
    return out;
}

// The texts of the entry's shown row labels, top row first.
std::vector<std::string> RowTexts(const std::vector<SDumpedObject>& tree) {
    std::vector<std::string> texts;
    const int window = FindObject(tree, "EDIT-TF-SETUP", true);
    if (window < 0) return texts;
    for (int i : Descendants(tree, window)) {
        const SDumpedObject& o = tree[static_cast<size_t>(i)];
        if (o.parent == window && o.shown && o.has_text && o.kind == "label")
            texts.push_back(o.text);
    }
    return texts;
}

bool Contains(const SDumpedObject& o, int x, int y) {
    return x >= o.hit[0] && x < o.hit[2] && y >= o.hit[1] && y < o.hit[3];
}

int Channel(const std::string& hex, int i) {
    return std::stoi(hex.substr(1 + 2 * i, 2), nullptr, 16);
}

struct Orientation {
    const char* size;
    int width;
    std::string before;  // steps that bring the gain panel's page into view
    int hook[2];         // the gain value's place
    int preamp[2];       // the PREAMP button's place
    int typed;           // how many letters make the text run onto a second row
};

class EditTextRun : public ::testing::TestWithParam<Orientation> {};

TEST_P(EditTextRun, TheGainValueIsTypedThroughTheEntry) {
    const Orientation& o = GetParam();
    if (!o.before.empty()) {
        KESTROV_SKIP_UNDER_SANITIZERS("the portrait run types into the same entry");
    }
    ProgramSandbox box(std::string("edit-text-") + o.size);
    ASSERT_TRUE(box.root.ok());
    ASSERT_EQ(MakeLibraryFirst(box), 0) << ReadWholeFile(box.Log());
    const auto file = [&](const char* name) { return box.root.File(name); };
    // The buttons stand in four equal columns under the last row: rows are
    // 40 pixels from y 10, the buttons 64 high, 10 below it.
    const int column = o.width / 4;
    const int clear_x = 2 * column + column / 2, done_x = 3 * column + column / 2;
    const int under_one = 10 + 40 + 10 + 32, under_two = under_one + 40;
    const std::string letters(static_cast<size_t>(o.typed), 'x');
    std::ostringstream s;
    s << "frames 60\n"
      << o.before << "tap " << o.preamp[0] << " " << o.preamp[1] << "\nframes 10\ndump "
      << ScriptWord(file("before.txt")) << "\n";
    s << "tap " << o.hook[0] << " " << o.hook[1] << "\nframes 30\n";
    s << "dump " << ScriptWord(file("open.txt")) << "\nshot " << ScriptWord(file("open.png"))
      << "\n";
    s << "text \"" << letters << "\"\nframes 10\ndump " << ScriptWord(file("wrapped.txt")) << "\n";
    s << "tap " << clear_x << " " << under_two << "\nframes 10\ndump "
      << ScriptWord(file("cleared.txt")) << "\n";
    s << "text \"-6\"\nframes 10\ndump " << ScriptWord(file("typed.txt")) << "\n";
    s << "tap " << done_x << " " << under_one << "\nframes 30\n";
    s << "dump " << ScriptWord(file("done.txt")) << "\nshot " << ScriptWord(file("done.png"))
      << "\n";
    const std::string steps = file("steps.txt");
    WriteText(steps, s.str());
    std::vector<std::string> argv =
        HeadlessCommand(box, {"--size", o.size, "--audio", "null", "--run-ms", "30000", "--script",
                              steps, "--log", box.Log()});
    std::string out, err;
    ASSERT_TRUE(kt::RunCapture(argv, out, &err)) << err;
    const std::string log = ReadWholeFile(box.Log());

    const std::vector<SDumpedObject> before = ReadObjectTree(file("before.txt"));
    const int hook = FindObject(before, "IEHook[GAIN-VALUE]", true);
    ASSERT_GE(hook, 0) << "the gain panel is in";
    ASSERT_TRUE(Contains(before[static_cast<size_t>(hook)], o.hook[0], o.hook[1]));
    const int preamp = FindObject(before, "But[PREAMP]", true);
    ASSERT_GE(preamp, 0);
    ASSERT_TRUE(Contains(before[static_cast<size_t>(preamp)], o.preamp[0], o.preamp[1]));
    EXPECT_NE(0, before[static_cast<size_t>(preamp)].state & 2) << "PREAMP is on";
    const int slider = FindObject(before, "Sld[PREAMP]");
    ASSERT_GE(slider, 0);
    EXPECT_TRUE(VisibleChain(before, slider)) << "the preamp's slider shows";

    // Open on the value's text, one row at the top, the buttons under it.
    const std::vector<SDumpedObject> open = ReadObjectTree(file("open.txt"));
    ASSERT_GE(FindObject(open, "EDIT-TF-SETUP", true), 0) << ReadWholeFile(file("open.txt"));
    EXPECT_EQ(std::vector<std::string>{"+0.00"}, RowTexts(open));
    const std::vector<int> rows = EntryChildren(open, "Lyr[BACK]", "prim");
    ASSERT_EQ(1u, rows.size());
    const SDumpedObject& row = open[static_cast<size_t>(rows[0])];
    EXPECT_EQ(0, row.hit[0]);
    EXPECT_EQ(o.width, row.hit[2]) << "across the screen";
    EXPECT_EQ(10, row.hit[1]);
    EXPECT_EQ(50, row.hit[3]);
    for (const char* name : {"But[PASTE]", "But[UNDO]", "But[CLEAR]", "But[DONE]"}) {
        const std::vector<int> b = EntryChildren(open, name);
        ASSERT_EQ(1u, b.size()) << name;
        EXPECT_EQ(60, open[static_cast<size_t>(b[0])].hit[1]) << name << " under the row";
    }
    EXPECT_TRUE(Contains(open[static_cast<size_t>(EntryChildren(open, "But[DONE]")[0])], done_x,
                         under_one));
    ExpectEntryGolden(box, o.size, file("open.png"));
    // The row is the accent at alpha 0.2 over the dimmed screen below it.
    const int empty[4] = {0, 300, o.width, 380};
    const std::string dim = RegionColour(file("open.png"), empty, 4);
    // (its right half: the text stands at its left)
    const int bare[4] = {o.width / 2, row.hit[1], row.hit[2], row.hit[3]};
    const std::string tint = RegionColour(file("open.png"), bare, 4);
    ASSERT_EQ(7u, dim.size());
    ASSERT_EQ(7u, tint.size());
    const int accent[3] = {0x73, 0x88, 0xD7};
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(0.2 * accent[c] + 0.8 * Channel(dim, c), Channel(tint, c), 3)
            << "channel " << c << ": row " << tint << " over " << dim;

    // Past the row's width the text goes on in the second row.
    const std::vector<SDumpedObject> wrapped = ReadObjectTree(file("wrapped.txt"));
    const std::vector<std::string> texts = RowTexts(wrapped);
    ASSERT_EQ(2u, texts.size()) << ReadWholeFile(file("wrapped.txt"));
    EXPECT_EQ("+0.00" + letters, texts[0] + texts[1]) << "nothing lost at the wrap";
    const std::vector<int> clear = EntryChildren(wrapped, "But[CLEAR]");
    ASSERT_EQ(1u, clear.size());
    EXPECT_TRUE(Contains(wrapped[static_cast<size_t>(clear[0])], clear_x, under_two))
        << "the buttons moved under the second row";

    EXPECT_EQ(std::vector<std::string>{"?"}, RowTexts(ReadObjectTree(file("cleared.txt"))));
    EXPECT_EQ(std::vector<std::string>{"-6"}, RowTexts(ReadObjectTree(file("typed.txt"))));

    // Done: the entry is gone, the keyboard too, and the panel shows the gain.
    const std::vector<SDumpedObject> done = ReadObjectTree(file("done.txt"));
    EXPECT_LT(FindObject(done, "EDIT-TF-SETUP", true), 0);
    bool shown = false;
    for (const SDumpedObject& d : done) shown = shown || (d.shown && d.text == "-6.00");
    EXPECT_TRUE(shown) << "the gain panel shows the typed gain";
    EXPECT_NE(log.find("keyboard hidden"), std::string::npos) << log;
    const std::string after = RegionColour(file("done.png"), bare, 4);
    EXPECT_NE(tint, after) << "the row went with the entry";
}

// The gain panel a system-volume change brings in (player command 12, as the
// platform sends it; here to half the volume) holds the volume layer with its
// global slider: the value text under the slider, and the gain hook over it,
// hang below the panel's own box. A tap on that text opens the entry on the
// value, over the same dimmed screen. One start per orientation, side by
// side in sandboxes of their own. The panel slides in by the clock, which
// the steady frame a dump waits for does not follow: it keeps its frames.
TEST(EditTextPanelRun, ATapOnTheGainPanelsValueOpensTheEntry) {
    const struct {
        const char* size;
        int at[2];  // on the value text
    } cases[] = {{"480x800", {406, 694}}, {"800x480", {726, 414}}};
    std::vector<std::unique_ptr<ProgramSandbox>> boxes;
    std::vector<SSideRun> runs;
    for (const auto& c : cases) {
        boxes.push_back(std::make_unique<ProgramSandbox>(std::string("edit-text-panel-") + c.size));
        const ProgramSandbox& box = *boxes.back();
        ASSERT_TRUE(box.root.ok());
        ASSERT_EQ(MakeLibraryFirst(box), 0) << ReadWholeFile(box.Log());
        const auto file = [&](const char* name) { return box.root.File(name); };
        std::ostringstream s;
        s << "frames 190\ncmd 12 5 5000 3 0\nframes 120\ndump " << ScriptWord(file("before.txt"))
          << "\ntap " << c.at[0] << " " << c.at[1] << "\nframes 20\ndump "
          << ScriptWord(file("open.txt")) << "\nshot " << ScriptWord(file("open.png")) << "\n";
        const std::string steps = file("steps.txt");
        WriteText(steps, s.str());
        runs.push_back({HeadlessCommand(box, {"--size", c.size, "--audio", "null", "--run-ms",
                                              "30000", "--script", steps, "--log", box.Log()}),
                        file("output.txt")});
    }
    const std::vector<bool> ran = RunSideBySide(runs);
    for (size_t k = 0; k < std::size(cases); ++k) {
        const auto& c = cases[k];
        SCOPED_TRACE(c.size);
        const ProgramSandbox& box = *boxes[k];
        const auto file = [&](const char* name) { return box.root.File(name); };
        ASSERT_TRUE(ran[k]) << ReadWholeFile(runs[k].output);

        const std::vector<SDumpedObject> before = ReadObjectTree(file("before.txt"));
        const int panel = FindObject(before, "GAIN-CTRL", true);
        ASSERT_GE(panel, 0) << "the gain panel is in\n" << ReadWholeFile(file("before.txt"));
        int hook = -1, client = -1;
        for (int i : Descendants(before, panel)) {
            const std::string& name = before[static_cast<size_t>(i)].AnyName();
            if (name == "IEHook[GAIN-VALUE]") hook = i;
            if (name == "Lyr[WND-ENTRY]") client = i;
        }
        ASSERT_GE(hook, 0) << "the hook came with the volume layer";
        ASSERT_GE(client, 0);
        EXPECT_TRUE(Contains(before[static_cast<size_t>(hook)], c.at[0], c.at[1]));
        EXPECT_GT(c.at[1], before[static_cast<size_t>(client)].box[3]) << "below the panel's box";

        const std::vector<SDumpedObject> open = ReadObjectTree(file("open.txt"));
        ASSERT_GE(FindObject(open, "EDIT-TF-SETUP", true), 0) << ReadWholeFile(file("open.txt"));
        EXPECT_EQ(std::vector<std::string>{"50"}, RowTexts(open)) << "the global volume's text";
        EXPECT_NE(ReadWholeFile(box.Log()).find("keyboard shown"), std::string::npos);
        ExpectEntryGolden(box, c.size, file("open.png"));
    }
}

// A time typed into the sleep timer's value box when the window turns (the
// script's size step: the player makes its interface anew, and the set-up
// comes back over the new one) reaches the set-up shown after the turn, as
// Done gives it: its box shows the typed time, and no entry is left open
// over it.
TEST(EditTextTurnRun, TextTypedWhenTheWindowTurnsReachesTheFormShownAfter) {
    ProgramSandbox box("edit-text-turn");
    ASSERT_TRUE(box.root.ok());
    ASSERT_EQ(MakeLibraryFirst(box), 0) << ReadWholeFile(box.Log());
    const auto file = [&](const char* name) { return box.root.File(name); };
    // The duration's box at 480 x 800, and the entry's clear button over
    // its one row.
    const int value[2] = {240, 415}, clear[2] = {300, 92};
    std::ostringstream s;
    s << "frames 60\ndialog STIMER-SETUP\nframes 30\n"
      << SettledTap(file("before.txt"), value[0], value[1]) << "tap " << clear[0] << " " << clear[1]
      << "\nframes 10\ntext \"01:30\"\nframes 10\ndump " << ScriptWord(file("typed.txt"))
      << "\nsize 800x480\nframes 30\ndump " << ScriptWord(file("turned.txt")) << "\n";
    const std::string steps = file("steps.txt");
    WriteText(steps, s.str());
    std::string out, err;
    ASSERT_TRUE(
        kt::RunCapture(HeadlessCommand(box, {"--size", "480x800", "--audio", "null", "--run-ms",
                                             "30000", "--script", steps, "--log", box.Log()}),
                       out, &err))
        << err << ReadWholeFile(box.Log());

    const std::vector<SDumpedObject> before = ReadObjectTree(file("before.txt"));
    bool tapped = false;
    for (const SDumpedObject& o : before)
        tapped = tapped || (o.shown && o.AnyName() == "Lbl[TIME]" && o.text == "00:00" &&
                            Contains(o, value[0], value[1]));
    ASSERT_TRUE(tapped) << "the tap lands on the duration\n" << ReadWholeFile(file("before.txt"));
    const std::vector<SDumpedObject> typed = ReadObjectTree(file("typed.txt"));
    ASSERT_EQ(std::vector<std::string>{"01:30"}, RowTexts(typed))
        << ReadWholeFile(file("typed.txt"));

    const std::vector<SDumpedObject> turned = ReadObjectTree(file("turned.txt"));
    EXPECT_LT(FindObject(turned, "EDIT-TF-SETUP", true), 0) << "no entry over the new interface";
    ASSERT_GE(FindObject(turned, "STIMER-SETUP", true), 0) << ReadWholeFile(file("turned.txt"));
    const std::vector<std::string> shown = ShownWindowTexts(turned, "STIMER-SETUP");
    const auto holds = [&](const char* text) {
        return std::find(shown.begin(), shown.end(), text) != shown.end();
    };
    EXPECT_TRUE(holds("01:30")) << "the set-up shows the typed time\n"
                                << ReadWholeFile(file("turned.txt"));
    EXPECT_FALSE(holds("00:00"));
}

// The wide layout opens on the artwork page with the display page, which
// holds the gain value, to its left: a swipe brings it into view, and the
// dump that follows waits until it rests (a tap while the page still moves
// goes to the moving page, not to its controls).
INSTANTIATE_TEST_SUITE_P(
    Orientations, EditTextRun,
    ::testing::Values(Orientation{"480x800", 480, "", {450, 680}, {424, 758}, 50},
                      Orientation{"800x480",
                                  800,
                                  ScriptDrag(60, 740, 60, kAbovePlayControls),
                                  {770, 358},
                                  {424, 438},
                                  70}));

}  // namespace
}  // namespace ovix::mp::host::testing
