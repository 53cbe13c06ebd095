// Taps on the real program (headless, with a script, as the README starts
// it): the key that snaps pages brings the library, then a script `tap` (a
// finger's tap, held about 80 ms) on a TOP row and on an album row opens what
// it touches; on a song row a press and release in one frame is an
// accidental touch and plays nothing, and a `tap` plays the song. Checked on
// the object trees the run writes and on the log's track change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "library_roads.h"
#include "object_tree_file.h"
#include "player_library.h"
#include "program_sandbox.h"
#include "run_support.h"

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
    for (const char* a :
         {KESTROVPX_PROGRAM, "--headless", "--size", "480x800", "--audio", "null", "--run-ms"})
        argv.emplace_back(a);
    argv.push_back(std::to_string(kScriptRunBudgetMs));
    argv.emplace_back("--script");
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
// touch, handed over to the program: the dump that follows it waits for
// what it starts (kHandOverFrames).
std::string Settled(const ProgramSandbox& box, const std::string& touch) {
    return "dump " + ScriptWord(box.root.File("settle.txt")) + "\n" + touch + "frames " +
           std::to_string(kHandOverFrames) + "\n";
}
std::string At(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }

TEST(QuickTaps, ATapOpensATopRowAndAnAlbumAndPlaysASongThatASameFrameTouchDoesNot) {
    ProgramSandbox box("quick-taps");
    ASSERT_TRUE(box.root.ok());
    ASSERT_FALSE(CLibraryRoads::Get().UseScannedLibrary(box).empty());
    std::string log;
    // One run: each touch's place from the tree the program showed at that
    // step (made once per build), found again in this run's own tree.
    const CLibraryRoads& roads = CLibraryRoads::Get();
    ASSERT_TRUE(roads.ok());
    int albums_x = 0, albums_y = 0, album_x = 0, album_y = 0, x = 0, y = 0;
    ASSERT_TRUE(
        RowCentre(roads.Tree(ERoadStop::kTop), "Lyr[PL-GROUP]", "Albums", albums_x, albums_y));
    ASSERT_TRUE(RowCentre(roads.Tree(ERoadStop::kAlbums), "Lyr[PL-GROUP]", "Northern Lights",
                          album_x, album_y));
    ASSERT_TRUE(RowCentre(roads.Tree(ERoadStop::kAlbumSongs), "Lyr[PL-SONG]", "Polar Night", x, y));
    const std::string top = box.root.File("top.txt"), albums = box.root.File("albums.txt"),
                      songs = box.root.File("songs.txt");
    std::string script = "frames 30\nkey Right\nframes " + std::to_string(kHandOverFrames) +
                         "\ndump " + ScriptWord(top) + "\n";
    script +=
        Settled(box, "tap " + At(albums_x, albums_y) + "\n") + "dump " + ScriptWord(albums) + "\n";
    script +=
        Settled(box, "tap " + At(album_x, album_y) + "\n") + "dump " + ScriptWord(songs) + "\n";
    // Down and up in one frame: too short for a tap, nothing plays. A song
    // it started would hold the screen from rest until its track change,
    // before the next touch's dump.
    script += Settled(box, "down " + At(x, y) + "\nup " + At(x, y) + "\n");
    // The script's line of the real tap: the log before it is the
    // accidental touch's.
    const int tap_line = static_cast<int>(std::count(script.begin(), script.end(), '\n')) + 2;
    const std::string change = "track change: \"Polar Night\" by Anna Berg";
    script += Settled(box, "tap " + At(x, y) + "\n") +
              "await \"track change: \\\"Polar Night\\\" by Anna Berg\"\n";
    ASSERT_TRUE(RunScript(box, script, log)) << log;
    ASSERT_NE(log.find("main screen: page 2"), std::string::npos) << "the library page: " << log;
    int at_x = 0, at_y = 0;
    ASSERT_TRUE(RowCentre(ReadObjectTree(top), "Lyr[PL-GROUP]", "Albums", at_x, at_y))
        << FileText(top);
    EXPECT_EQ(std::make_pair(at_x, at_y), std::make_pair(albums_x, albums_y));
    ASSERT_TRUE(RowCentre(ReadObjectTree(albums), "Lyr[PL-GROUP]", "Northern Lights", at_x, at_y))
        << "a tap on the TOP row opens the albums: " << FileText(albums);
    EXPECT_EQ(std::make_pair(at_x, at_y), std::make_pair(album_x, album_y));
    ASSERT_TRUE(RowCentre(ReadObjectTree(songs), "Lyr[PL-SONG]", "Polar Night", at_x, at_y))
        << "a tap on the album row opens its songs: " << FileText(songs);
    EXPECT_EQ(std::make_pair(at_x, at_y), std::make_pair(x, y));

    const size_t tap = log.find("script line " + std::to_string(tap_line) + ": down");
    ASSERT_NE(tap, std::string::npos) << log;
    EXPECT_EQ(log.substr(0, tap).find(change), std::string::npos) << "an accidental touch: " << log;
    EXPECT_NE(log.find(change, tap), std::string::npos) << "a tap plays the song: " << log;
}

}  // namespace
}  // namespace ovix::mp::host::testing
