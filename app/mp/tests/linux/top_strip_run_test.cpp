// The top strip on the real program: once the interface is up (a play
// command) and the main screen comes to rest on its now-playing page, the
// strip hangs open from the top edge and its region matches the drawer's
// golden (its background at the interface's opacity over the screen), at
// 480x800 and at 800x480. On the landscape screen the controls page comes
// first; there the strip slides up out of the way of the equaliser and
// leaves the page its room, its fold-out handle grown whole below it, and
// the library's list layers keep their 480-unit boxes. Back on the
// now-playing page the handle folds away; on the controls page again it
// grows whole again.
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "object_tree_file.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace top_strip_run {

namespace kt = kestrov::testing;

std::string Drawer() {
    return std::string(KESTROV_SOURCE_DIR) + "/app/mp/tests/linux/golden/first_picture.py";
}
std::string Media() { return std::string(KESTROV_SOURCE_DIR) + "/app/mp/media"; }

// The dumped rectangle of the strip's window; false when there is none.
bool StripBox(const std::vector<SDumpedObject>& tree, int box[4]) {
    const int at = FindObject(tree, "TOP-CTRL", true);
    if (at < 0) return false;
    for (int i = 0; i < 4; ++i) box[i] = tree[static_cast<size_t>(at)].box[i];
    return true;
}

// The width of a named object's dumped box, shown or not (-1 without one).
int BoxWidthOf(const std::vector<SDumpedObject>& tree, const char* name) {
    const int at = FindObject(tree, name);
    if (at < 0) return -1;
    const int* b = tree[static_cast<size_t>(at)].box;
    return b[2] - b[0];
}

// The fold-out handle's record; null when the dump has none.
const SDumpedObject* Handle(const std::vector<SDumpedObject>& tree) {
    const int at = FindObject(tree, "But[TOP-HANDLE]");
    return at < 0 ? nullptr : &tree[static_cast<size_t>(at)];
}

// The handle shows grown whole: its box has the proportions of its art
// (64x24 in the placeholder table), not those of a handle stopped half way.
void ExpectWholeHandle(const std::vector<SDumpedObject>& tree, const std::string& dump) {
    const SDumpedObject* handle = Handle(tree);
    ASSERT_NE(handle, nullptr) << ReadWholeFile(dump);
    EXPECT_TRUE(handle->shown) << ReadWholeFile(dump);
    const int w = handle->box[2] - handle->box[0], h = handle->box[3] - handle->box[1];
    EXPECT_GT(w, 0);
    EXPECT_NEAR(h * 64, w * 24, 64) << "handle " << w << "x" << h;
}

struct SStripCase {
    const char* size;
    int width;
    // The drag that brings the now-playing page into view, and, on the
    // landscape screen, the one to the controls page before it.
    int toControls[2];
    int toNowPlaying[2];
    // The drags' row: above the play controls, which keep their presses on
    // the now-playing page (the landscape screen's start page, the controls
    // over its lower half).
    int row;
};

TEST(TopStripRun, OpensOnTheNowPlayingPageAndMatchesItsGolden) {
    const SStripCase cases[] = {
        {"480x800", 480, {0, 0}, {60, 420}, 400},
        {"800x480", 800, {60, 740}, {740, 60}, 150},
    };
    // The cases' runs go side by side, each in a sandbox of its own, once
    // their goldens are drawn.
    std::vector<std::unique_ptr<ProgramSandbox>> boxes;
    std::vector<SSideRun> runs;
    for (const SStripCase& c : cases) {
        SCOPED_TRACE(c.size);
        boxes.push_back(
            std::make_unique<ProgramSandbox>(std::string("kestrovpx-top-strip-") + c.size));
        const ProgramSandbox& box = *boxes.back();
        ASSERT_TRUE(box.root.ok());
        ASSERT_EQ(MakeLibraryFirst(box), 0) << ReadWholeFile(box.Log());
        const std::string golden = box.root.File("golden");
        std::string out, err;
        ASSERT_TRUE(kt::RunPythonCapture(
            {Drawer(), "draw", "--media-tools", Media(), "--table", Media() + "/art_table.txt",
             "--size", c.size, "--view", "strip", "--out", golden},
            out, &err))
            << out << err;

        const std::string controls = box.root.File("controls.txt");
        const std::string again = box.root.File("controls-again.txt");
        const std::string open = box.root.File("open.txt");
        const std::string shot = box.root.File("open.png");
        const bool landscape = c.toControls[0] != c.toControls[1];
        // The play command brings the interface up, as a play key does.
        // The handle grows and shrinks a step a frame: 200 frames (3.2 s at
        // least) leave it at rest after the page's snap and the strip's slide.
        std::string script = "frames 30\ncmd 1 0 0 0 0\nframes 30\n";
        if (landscape)
            script += ScriptDrag(c.toControls[0], c.toControls[1], 200, c.row) + "dump " +
                      ScriptWord(controls) + "\n";
        script += ScriptDrag(c.toNowPlaying[0], c.toNowPlaying[1], landscape ? 200 : 150, c.row) +
                  "dump " + ScriptWord(open) + "\nshot " + ScriptWord(shot) + "\n";
        if (landscape)
            script += ScriptDrag(c.toControls[0], c.toControls[1], 200, c.row) + "dump " +
                      ScriptWord(again) + "\n";
        const std::string steps = box.root.File("steps.txt");
        WriteText(steps, script);
        runs.push_back({HeadlessCommand(box, {"--size", c.size, "--audio", "null", "--script",
                                              steps, "--run-ms", std::to_string(kScriptRunBudgetMs),
                                              "--log", box.Log()}),
                        box.root.File("output.txt")});
    }
    const std::vector<bool> ran = RunSideBySide(runs);
    for (size_t k = 0; k < std::size(cases); ++k) {
        const SStripCase& c = cases[k];
        SCOPED_TRACE(c.size);
        const ProgramSandbox& box = *boxes[k];
        const std::string golden = box.root.File("golden");
        const std::string controls = box.root.File("controls.txt");
        const std::string again = box.root.File("controls-again.txt");
        const std::string open = box.root.File("open.txt");
        const std::string shot = box.root.File("open.png");
        const bool landscape = c.toControls[0] != c.toControls[1];
        std::string out, err;
        ASSERT_TRUE(ran[k]) << ReadWholeFile(runs[k].output) << ReadWholeFile(box.Log());

        // Open: the window's top on the view's top edge, across the view.
        const std::vector<SDumpedObject> tree = ReadObjectTree(open);
        int strip[4];
        ASSERT_TRUE(StripBox(tree, strip)) << ReadWholeFile(open);
        EXPECT_EQ(strip[0], 0);
        EXPECT_EQ(strip[1], 0);
        EXPECT_EQ(strip[2], c.width);
        EXPECT_EQ(strip[3], 74);
        // The open strip has no handle showing.
        const SDumpedObject* handle = Handle(tree);
        ASSERT_NE(handle, nullptr);
        EXPECT_FALSE(handle->shown) << ReadWholeFile(open);
        out.clear();
        EXPECT_TRUE(kt::RunPythonCapture({Drawer(), "compare", "--golden", golden, "--shot", shot,
                                          "--work", box.root.File("work")},
                                         out, &err))
            << out << err;

        if (!landscape) continue;
        // The controls page of the landscape screen: the strip is up, two
        // pixels of it left at the top, clear of the equaliser under it.
        const std::vector<SDumpedObject> page = ReadObjectTree(controls);
        ASSERT_TRUE(StripBox(page, strip)) << ReadWholeFile(controls);
        EXPECT_LE(strip[3], 2);
        const int eq = FindObject(page, "Lyr[EQ]", true);
        ASSERT_GE(eq, 0);
        EXPECT_GT(page[static_cast<size_t>(eq)].box[1], strip[3]);
        // The library's list layers hold the wide layout's rows whole: the
        // layout's 800 units less the header controls' 143.
        EXPECT_EQ(BoxWidthOf(page, "Lyr[PLIST-E]"), 800 - 143);
        EXPECT_EQ(BoxWidthOf(page, "Lyr[PLIST-MROLLER]"), 800 - 143);
        ExpectWholeHandle(page, controls);
        // The second visit: the strip up again, its handle whole again.
        const std::vector<SDumpedObject> second = ReadObjectTree(again);
        ASSERT_TRUE(StripBox(second, strip)) << ReadWholeFile(again);
        EXPECT_LE(strip[3], 2);
        ExpectWholeHandle(second, again);
    }
}

}  // namespace top_strip_run
}  // namespace ovix::mp::host::testing
