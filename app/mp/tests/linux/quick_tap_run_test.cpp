// Taps on the real program (headless, with a script, as the README starts
// it): the key that snaps pages brings the library, then a script `tap` (a
// finger's tap, held about 80 ms) on a TOP row and on an album row opens what
// it touches; on a song row a press and release in one frame is an
// accidental touch and plays nothing, and a `tap` plays the song. Checked on
// the object tree each run writes and on the log's track change.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "object_tree_file.h"
#include "player_library.h"
#include "program_sandbox.h"

namespace ovix::mp::host::testing {
namespace {

namespace kt = kestrov::testing;

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the program headless at 480x800 with `script` and the build's own
// resources; false when it did not exit cleanly. The log comes back in `log`.
bool RunScript(const ProgramSandbox& box, const std::string& script, std::string& log) {
    const std::string steps = box.root.File("quick-taps.txt");
    WriteText(steps, script);
    std::remove(box.Log().c_str());
    std::vector<std::string> argv = {"env", "-C", box.cwd, "-i"};
    for (const std::string& e : DrawingEnvironment(box)) argv.push_back(e);
    for (const char* a : {KESTROVPX_PROGRAM, "--headless", "--size", "480x800", "--audio", "null",
                          "--run-ms", "30000", "--script"})
        argv.emplace_back(a);
    argv.push_back(steps);
    argv.emplace_back("--log");
    argv.push_back(box.Log());
    std::string output, err;
    const bool ok = kt::RunCapture(argv, output, &err);
    log = FileText(box.Log());
    return ok;
}

// The centre of the shown row layer named `row` that holds a shown label
// whose text ends with `text`; false when there is none.
bool RowCentre(const std::vector<SDumpedObject>& tree, const std::string& row,
               const std::string& text, int& x, int& y) {
    for (size_t i = 0; i < tree.size(); ++i) {
        const SDumpedObject& o = tree[i];
        if (o.AnyName() != row || !o.shown) continue;
        for (int j : Descendants(tree, static_cast<int>(i))) {
            const SDumpedObject& l = tree[static_cast<size_t>(j)];
            if (!l.shown || !l.has_text || l.text.size() < text.size() ||
                l.text.compare(l.text.size() - text.size(), text.size(), text) != 0)
                continue;
            x = o.CentreX();
            y = o.CentreY();
            return true;
        }
    }
    return false;
}

// A wait for a screen at rest (a dump waits for the steady frame), then the
// touch.
std::string Settled(const ProgramSandbox& box, const std::string& touch) {
    return "dump " + box.root.File("settle.txt") + "\n" + touch + "frames 90\n";
}
std::string At(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }

TEST(QuickTaps, ATapOpensATopRowAndAnAlbumAndPlaysASongThatASameFrameTouchDoesNot) {
    ProgramSandbox box("quick-taps");
    ASSERT_TRUE(box.root.ok());
    ASSERT_FALSE(ScanPlayerLibrary(box).empty());
    const std::string tree = box.root.File("tree.txt");
    std::string log;
    // Each touch's place comes from the tree the run before it wrote.
    std::string script = "frames 30\nkey Right\nframes 60\n";
    ASSERT_TRUE(RunScript(box, script + "dump " + tree + "\n", log)) << log;
    ASSERT_NE(log.find("main screen: page 2"), std::string::npos) << "the library page: " << log;
    int x = 0, y = 0;
    ASSERT_TRUE(RowCentre(ReadObjectTree(tree), "Lyr[PL-GROUP]", "Albums", x, y)) << FileText(tree);

    script += Settled(box, "tap " + At(x, y) + "\n");
    ASSERT_TRUE(RunScript(box, script + "dump " + tree + "\n", log)) << log;
    ASSERT_TRUE(RowCentre(ReadObjectTree(tree), "Lyr[PL-GROUP]", "Northern Lights", x, y))
        << "a tap on the TOP row opens the albums: " << FileText(tree);

    script += Settled(box, "tap " + At(x, y) + "\n");
    ASSERT_TRUE(RunScript(box, script + "dump " + tree + "\n", log)) << log;
    ASSERT_TRUE(RowCentre(ReadObjectTree(tree), "Lyr[PL-SONG]", "Polar Night", x, y))
        << "a tap on the album row opens its songs: " << FileText(tree);

    // Down and up in one frame: too short for a tap, nothing plays.
    const std::string change = "track change: \"Polar Night\" by Anna Berg";
    script += Settled(box, "down " + At(x, y) + "\nup " + At(x, y) + "\n");
    ASSERT_TRUE(RunScript(box, script + "frames 60\n", log)) << log;
    EXPECT_EQ(log.find(change), std::string::npos) << "an accidental touch: " << log;

    script += Settled(box, "tap " + At(x, y) + "\n");
    ASSERT_TRUE(RunScript(box, script + "frames 60\n", log)) << log;
    EXPECT_NE(log.find(change), std::string::npos) << "a tap plays the song: " << log;
}

}  // namespace
}  // namespace ovix::mp::host::testing
