// The real program with a music library, as the README starts it (headless,
// with a script): the first start's scan of the generated library, the
// notice of a player without music, the object tree a script writes and the
// commands it posts, each checked on the log, the tree file and sqlite3's
// reading of kestrovpx.db.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kestrov/testing.h"
#include "library_roads.h"
#include "object_tree_file.h"
#include "playback_fixtures.h"
#include "player_library.h"
#include "program_sandbox.h"
#include "run_support.h"
#include "x_display.h"

namespace ovix::mp::host::testing {
namespace {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

constexpr char kNoLibraryLine[] =
    "core MP: notice NOTIFY__NO_LIBRARY: NO MUSIC: START WITH --MUSIC FOLDER";

struct SGuiRun {
    bool exited_ok = false;
    std::string log;
    std::string output;  // standard output and error
};

// The command line of a headless run of the program at 480x800 with
// `script`, the build's own resources (beside the program) and `extra`
// words; the script is written and the log emptied.
std::vector<std::string> GuiCommand(const ProgramSandbox& box, const std::string& script,
                                    const std::vector<std::string>& extra,
                                    int run_ms = kScriptRunBudgetMs) {
    const std::string steps = box.root.File("steps.txt");
    WriteText(steps, script);
    fs::remove(box.Log());
    std::vector<std::string> argv =
        HeadlessCommand(box, {"--size", "480x800", "--script", steps, "--run-ms",
                              std::to_string(run_ms), "--log", box.Log()});
    argv.insert(argv.end(), extra.begin(), extra.end());
    return argv;
}

// Runs the program as GuiCommand gives it; the log starts empty.
SGuiRun RunGui(const ProgramSandbox& box, const std::string& script,
               const std::vector<std::string>& extra, int run_ms = kScriptRunBudgetMs) {
    const std::vector<std::string> argv = GuiCommand(box, script, extra, run_ms);
    SGuiRun run;
    std::string err;
    run.exited_ok = kt::RunCapture(argv, run.output, &err);
    run.output += err;
    run.log = ReadWholeFile(box.Log());
    return run;
}

// A dump into the sandbox's scratch tree: the script goes on once the
// screen is at rest (kHandOverFrames).
std::string Settle(const ProgramSandbox& box) {
    return "dump " + ScriptWord(box.root.File("settle.txt")) + "\n";
}

// The script lines of a drag from the display page to the library page on
// its right: a press, moves in 16 ms frames (ScriptDrag: the first ones come
// with the press), a release, and the page settled.
std::string DragToLibrary(const ProgramSandbox& box) {
    return "frames 30\n" + ScriptDrag(420, 60, kHandOverFrames) + Settle(box);
}

// A drag the other way: one page to the left (from the library page to the
// display page, from there to the play controls), on a screen at rest: the
// dump waits for the steady frame, so a page still snapping into place from
// the drag before (a press then goes to nothing) is done first, however many
// frames that takes; the page it brings settled too.
std::string DragPageLeft(const ProgramSandbox& box) {
    return Settle(box) + ScriptDrag(60, 420, kHandOverFrames) + Settle(box);
}

// A page down on the shown list (the key moves it by its rows), then a dump
// once it rests.
std::string PageDownThenDump(const std::string& tree_file) {
    return "key PageDown\nframes " + std::to_string(kHandOverFrames) + "\ndump " +
           ScriptWord(tree_file) + "\n";
}

// The rows a list holds (on the screen or scrolled out of it): each row layer's name label and its
// other label texts, in the order they are drawn top to bottom.
struct SRow {
    std::string name;
    std::vector<std::string> labels;  // Lbl[...] debug or stored name = text
    int y = 0;
};
std::vector<SRow> ListRows(const std::vector<SDumpedObject>& tree, const std::string& list,
                           const std::string& row_name) {
    std::vector<SRow> rows;
    const int top = FindObject(tree, list);
    if (top < 0) return rows;
    for (int i : Descendants(tree, top)) {
        const SDumpedObject& o = tree[static_cast<size_t>(i)];
        if (o.AnyName() != row_name || !VisibleChain(tree, i)) continue;
        SRow row;
        row.y = o.box[1];
        for (int j : Descendants(tree, i)) {
            const SDumpedObject& l = tree[static_cast<size_t>(j)];
            if (!l.has_text || !VisibleChain(tree, j)) continue;
            if (l.AnyName() == "Lbl[NAME]") row.name = l.text;
            row.labels.push_back(l.AnyName() + "=" + l.text);
        }
        rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end(), [](const SRow& a, const SRow& b) { return a.y < b.y; });
    return rows;
}

// The texts of a row's counters ("Lbl[COUNTER]" labels), in order; the
// first is the item count.
std::vector<std::string> CountersOf(const SRow& row) {
    std::vector<std::string> counters;
    const std::string name = "Lbl[COUNTER";
    for (const std::string& l : row.labels)
        if (l.rfind(name, 0) == 0) counters.push_back(l.substr(l.find('=') + 1));
    return counters;
}
std::string CounterOf(const SRow& row) {
    const std::vector<std::string> counters = CountersOf(row);
    return counters.empty() ? "(none)" : counters.front();
}

TEST(NoLibraryNotice, AMusicFolderWithoutAudioIsToldOnceAtTheFirstStartOnly) {
    ProgramSandbox box("no-library-empty-folder");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music");
    WriteText(music + "/notes.txt", "no audio here\n");
    WriteText(music + "/cover.jpg", "not even a picture\n");
    const std::string top = box.root.File("top.txt");
    const SGuiRun first =
        RunGui(box, "frames 120\n" + DragToLibrary(box) + "dump " + ScriptWord(top) + "\n",
               {"--audio", "null", "--music", music});
    ASSERT_TRUE(first.exited_ok) << first.output << first.log;
    EXPECT_EQ(CountOf(first.log, kNoLibraryLine), 1u) << first.log;
    // The library page counts no song.
    const std::vector<SRow> rows = ListRows(ReadObjectTree(top), "Lyr[LIST-TOP]", "Lyr[PL-GROUP]");
    const auto songs =
        std::find_if(rows.begin(), rows.end(), [](const SRow& r) { return r.name == "Songs"; });
    ASSERT_NE(songs, rows.end()) << ReadWholeFile(top);
    EXPECT_EQ(CounterOf(*songs), "0");
    const std::string db = box.LibraryFolder() + "/kestrovpx.db";
    EXPECT_EQ(Sqlite(db, "SELECT count(*) FROM plist_music_details"), "0");
    EXPECT_EQ(Sqlite(db, "SELECT count(*) FROM plist"), "1") << "the folder is a source";
    // The next start refreshes the source it made: nothing is told again.
    const SGuiRun second = RunGui(box, "frames 120\n", {"--audio", "null", "--music", music});
    ASSERT_TRUE(second.exited_ok) << second.output << second.log;
    EXPECT_EQ(CountOf(second.log, kNoLibraryLine), 0u) << second.log;
}

TEST(NoLibraryNotice, AFirstScanThatFindsSongsTellsNothing) {
    ProgramSandbox box("no-library-songs");
    ASSERT_TRUE(box.root.ok());
    const std::string music = CopyPlayerLibrary(box);
    ASSERT_FALSE(music.empty());
    // The scan's end is awaited, and the frames after it, in which a notice
    // of a scan without songs would be told.
    const SGuiRun run = RunGui(box, "await \"ui message DB_UPDATED\"\nframes 60\n",
                               {"--audio", "null", "--music", music});
    ASSERT_TRUE(run.exited_ok) << run.output << run.log;
    EXPECT_NE(run.log.find("ui message DB_UPDATED"), std::string::npos) << run.log;
    EXPECT_EQ(CountOf(run.log, "NOTIFY__NO_LIBRARY"), 0u) << run.log;
    EXPECT_EQ(
        Sqlite(box.LibraryFolder() + "/kestrovpx.db", "SELECT count(*) FROM plist_music_details"),
        std::to_string(kPlayerLibraryFiles));
}

TEST(NoLibraryNotice, NoMusicAtAllStartsAndStopsCleanly) {
    ProgramSandbox box("no-library-none");
    ASSERT_TRUE(box.root.ok());
    const std::string tree = box.root.File("tree.txt");
    const SGuiRun run =
        RunGui(box, "frames 60\ndump " + ScriptWord(tree) + "\n", {"--audio", "null"});
    ASSERT_TRUE(run.exited_ok) << run.output << run.log;
    EXPECT_NE(run.log.find("script done: stopping"), std::string::npos) << run.log;
    EXPECT_FALSE(ReadWholeFile(tree).empty());
}

TEST(ScriptOnTheProgram, DumpNamesTheMainScreensItemsWhereTheyAreDrawn) {
    ProgramSandbox box("script-dump");
    ASSERT_TRUE(box.root.ok());
    ASSERT_EQ(MakeLibraryFirst(box), 0) << ReadWholeFile(box.Log());
    const std::string tree = box.root.File("tree.txt");
    const SGuiRun run =
        RunGui(box, "frames 30\ndump " + ScriptWord(tree) + "\n", {"--audio", "null"});
    ASSERT_TRUE(run.exited_ok) << run.output << run.log;
    const std::string text = ReadWholeFile(tree);
    EXPECT_NE(run.log.find("script line 2: object tree of "), std::string::npos) << run.log;
    // Stored names, visibility, boxes and label texts, one object a line.
    const std::string eq = "button name=\"But[EQ]\" debug=\"\" visible=1 shown=1 enabled=1 box=";
    const size_t at = text.find(eq);
    ASSERT_NE(at, std::string::npos) << text;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    ASSERT_EQ(std::sscanf(text.c_str() + at + eq.size(), "%d,%d,%d,%d", &x1, &y1, &x2, &y2), 4);
    EXPECT_LT(x1, x2);
    EXPECT_LT(y1, y2);
    EXPECT_NE(text.find("text=\"EQ\""), std::string::npos) << text;
    // A press at the box's centre lands on the switch: held, it shows its
    // pressed face (face 2), and the tree read back says where it is. The
    // tree is taken at once: a finger held down keeps the screen drawing,
    // and held long enough it opens the equaliser's set-up.
    const std::vector<SDumpedObject> before = ReadObjectTree(tree);
    const int button = FindObject(before, "But[EQ]", true);
    ASSERT_GE(button, 0);
    EXPECT_EQ(before[button].box[0], x1);
    EXPECT_EQ(before[button].box[3], y2);
    EXPECT_EQ(LabelTexts(before, button), std::vector<std::string>{"EQ"});
    const std::string pressed = box.root.File("pressed.txt");
    const std::string at_centre =
        std::to_string(before[button].CentreX()) + " " + std::to_string(before[button].CentreY());
    const SGuiRun tap = RunGui(box,
                               "frames 30\ndown " + at_centre + "\nframes 15\ndump " +
                                   ScriptWord(pressed) + " now\nup " + at_centre + "\nframes 10\n",
                               {"--audio", "null"});
    ASSERT_TRUE(tap.exited_ok) << tap.output << tap.log;
    const std::vector<SDumpedObject> held = ReadObjectTree(pressed);
    const int down = FindObject(held, "But[EQ]", true);
    ASSERT_GE(down, 0);
    bool pressed_face = false;
    for (int i : Descendants(held, down))
        if (held[i].role == "face 2" && held[i].parent == down) pressed_face = held[i].visible;
    EXPECT_TRUE(pressed_face) << ReadWholeFile(pressed);
}

TEST(ScriptOnTheProgram, CmdPostsAPlayerCommandAsTheHostsOwnGo) {
    ProgramSandbox box("script-cmd");
    ASSERT_TRUE(box.root.ok());
    const std::string music = CopyPlayerLibrary(box);
    ASSERT_FALSE(music.empty());
    // The first start plays its library; the script stops it (command 0
    // with a = 2) and plays again.
    const SGuiRun run =
        RunGui(box, "frames 60\ncmd 0 1 2 0 0\nframes 30\ncmd 1 1 0 0 250\nframes 30\n",
               {"--audio", "file:" + box.root.File("out.wav"), "--music", music});
    ASSERT_TRUE(run.exited_ok) << run.output << run.log;
    const size_t stop = run.log.find("script line 2: cmd 0\n");
    ASSERT_NE(stop, std::string::npos) << run.log;
    // The next line: the command as the host sends it.
    const size_t next = run.log.find('\n', stop) + 1;
    const std::string line = run.log.substr(next, run.log.find('\n', next) - next);
    EXPECT_NE(line.find("] command 0 flags 1 a 2 b 0 delay 0"), std::string::npos) << line;
    const size_t play = run.log.find("script line 4: cmd 1\n");
    ASSERT_NE(play, std::string::npos) << run.log;
    EXPECT_NE(run.log.find("command 1 flags 1 a 0 b 0 delay 250", play), std::string::npos)
        << run.log.substr(play, 200);
}

TEST(LibraryBrowser, TheTopListCountsAreWhatTheDatabaseHolds) {
    // The program's TOP list after the first start's scan (and a page down
    // for the rows below the first page), and the library that scan wrote.
    const CLibraryRoads& roads = CLibraryRoads::Get();
    ASSERT_TRUE(roads.ok());
    const std::string db = roads.Database();
    const std::string tree_file = roads.TreeFile(ERoadStop::kTop);
    std::vector<SRow> rows = ListRows(ReadObjectTree(tree_file), "Lyr[LIST-TOP]", "Lyr[PL-GROUP]");
    for (const SRow& r :
         ListRows(roads.NextPage(ERoadStop::kTop), "Lyr[LIST-TOP]", "Lyr[PL-GROUP]"))
        if (std::none_of(rows.begin(), rows.end(), [&](const SRow& o) { return o.name == r.name; }))
            rows.push_back(r);
    ASSERT_FALSE(rows.empty()) << ReadWholeFile(tree_file);
    // What each category counts, as sqlite3 reads it from the file: a cue
    // sheet's file gives way to its tracks.
    const struct {
        const char* name;
        const char* sql;
    } kCounts[] = {
        {"Artists", "SELECT count(*) FROM plist_artist"},
        {"Composers", "SELECT count(*) FROM plist_composer"},
        {"Albums", "SELECT count(*) FROM plist_album"},
        {"Genres", "SELECT count(*) FROM plist_genre"},
        {"Songs",
         "SELECT (SELECT count(*) FROM plist_music_details WHERE cue = 0 OR cue IS NULL) + "
         "(SELECT total(length(track_guids) - length(replace(track_guids, '|', ''))) "
         "FROM plist_music_cue)"},
        {"Playlists", "SELECT count(*) FROM plist_ext_details_v2"},
        {"Years", "SELECT count(DISTINCT data) FROM plist_album"},
        // The top folders (each its own parent) and the sources.
        {"Folders", "SELECT count(*) FROM plist_directory WHERE guid = parent"},
        {"Sources", "SELECT count(*) FROM plist"},
    };
    for (const auto& c : kCounts) {
        SCOPED_TRACE(c.name);
        const auto row =
            std::find_if(rows.begin(), rows.end(), [&](const SRow& r) { return r.name == c.name; });
        if (row == rows.end()) {
            ADD_FAILURE() << "no shown row " << c.name;
            continue;
        }
        std::string expected = Sqlite(db, c.sql);
        if (expected.size() > 2 && expected.compare(expected.size() - 2, 2, ".0") == 0)
            expected.resize(expected.size() - 2);
        EXPECT_EQ(CounterOf(*row), expected);
    }
}

// A tap as a finger gives it on a screen at rest (a dump waits for the
// steady frame: no task waits, so no rebuild of the browser runs under the
// finger): held past the swipe filter's hold, then released where it went
// down; the script goes on once what it opened is drawn and at rest.
std::string TapAt(const ProgramSandbox& box, int x, int y) {
    const std::string at = std::to_string(x) + " " + std::to_string(y);
    return Settle(box) + "down " + at + "\nframes 12\nup " + at + "\nframes " +
           std::to_string(kHandOverFrames) + "\n" + Settle(box);
}

// The row around the shown label whose text ends with `text` (the first
// container above it as tall as a row), with its centre; false when none.
bool FindRowOfText(const std::vector<SDumpedObject>& tree, const std::string& text, int& x,
                   int& y) {
    constexpr int kRowHeight = 40;
    for (size_t i = 0; i < tree.size(); ++i) {
        const SDumpedObject& l = tree[i];
        if (!l.shown || !l.has_text || l.text.size() < text.size() ||
            l.text.compare(l.text.size() - text.size(), text.size(), text) != 0)
            continue;
        for (int p = l.parent; p >= 0; p = tree[static_cast<size_t>(p)].parent) {
            const SDumpedObject& o = tree[static_cast<size_t>(p)];
            if (o.hit[3] - o.hit[1] < kRowHeight) continue;
            x = o.CentreX();
            y = o.CentreY();
            return true;
        }
    }
    return false;
}

// The song rows a list holds in the tree (each the layer around its
// "Pnl[DB-TRACK]" panel), top to bottom: their label texts in order.
std::vector<std::vector<std::string>> SongRowTexts(const std::vector<SDumpedObject>& tree) {
    std::vector<std::pair<int, std::vector<std::string>>> rows;
    for (size_t i = 0; i < tree.size(); ++i) {
        const SDumpedObject& panel = tree[i];
        if (panel.AnyName() != "Pnl[DB-TRACK]" || !panel.shown || panel.parent < 0) continue;
        std::vector<std::string> texts;
        for (int j : Descendants(tree, panel.parent)) {
            const SDumpedObject& l = tree[static_cast<size_t>(j)];
            if (l.has_text && l.shown && !l.text.empty()) texts.push_back(l.text);
        }
        rows.emplace_back(tree[static_cast<size_t>(panel.parent)].box[1], texts);
    }
    std::sort(rows.begin(), rows.end());
    std::vector<std::vector<std::string>> out;
    for (auto& r : rows) out.push_back(r.second);
    return out;
}

// mm:ss of a length in ms, as the rows show it.
std::string MinutesSeconds(long long ms) {
    char text[48];
    std::snprintf(text, sizeof text, "%02lld:%02lld", ms / 60000, ms / 1000 % 60);
    return text;
}

// The number of the first song row a list shows ("12 - Title" gives 12); 0
// without one.
int FirstSongNumber(const std::vector<SDumpedObject>& tree) {
    for (const std::vector<std::string>& row : SongRowTexts(tree))
        if (!row.empty()) return std::atoi(row.front().c_str());
    return 0;
}

TEST(LibraryBrowser, APageDownMovesTheSongsByTheRowsOfAPage) {
    // The songs' list (the track list the main screen shows for a play list,
    // which is no list view of the browser's own), then a page down on it:
    // its first row is the one a page of rows below the first one before.
    const CLibraryRoads& roads = CLibraryRoads::Get();
    ASSERT_TRUE(roads.ok());
    const std::vector<SDumpedObject> songs = roads.Tree(ERoadStop::kSongs);
    const int list = FindObject(songs, "Lyr[PLIST-MROLLER]", true);
    const int row = FindObject(songs, "Lyr[PL-SONG]", true);
    ASSERT_GE(list, 0) << ReadWholeFile(roads.TreeFile(ERoadStop::kSongs));
    ASSERT_GE(row, 0) << ReadWholeFile(roads.TreeFile(ERoadStop::kSongs));
    const int* list_box = songs[static_cast<size_t>(list)].box;
    const int* row_box = songs[static_cast<size_t>(row)].box;
    ASSERT_GT(row_box[3] - row_box[1], 0);
    const int page = (list_box[3] - list_box[1]) / (row_box[3] - row_box[1]);
    ASSERT_GT(page, 1);
    EXPECT_EQ(FirstSongNumber(songs), 1);
    EXPECT_EQ(FirstSongNumber(roads.NextPage(ERoadStop::kSongs)), 1 + page)
        << ReadWholeFile(roads.TreeFile(ERoadStop::kSongs));
}

// The state bits of the play button of the song row (on its page or not)
// whose title label reads `title`, or -1 without such a row.
int RowPlayButton(const std::vector<SDumpedObject>& tree, const std::string& title) {
    for (size_t i = 0; i < tree.size(); ++i) {
        if (tree[i].AnyName() != "Lbl[TL-NAME]" || tree[i].text != title) continue;
        int row = tree[i].parent;
        while (row >= 0 && tree[static_cast<size_t>(row)].AnyName() != "Lyr[PL-SONG]")
            row = tree[static_cast<size_t>(row)].parent;
        if (row < 0) continue;
        for (int j : Descendants(tree, row))
            if (tree[static_cast<size_t>(j)].AnyName() == "But[PLAY-STOP]")
                return tree[static_cast<size_t>(j)].state;
    }
    return -1;
}

TEST(LibraryTapToPlay, TapToPlayTheThirdSongOfAnAlbum) {
    ProgramSandbox box("browser-tap-to-play");
    ASSERT_TRUE(box.root.ok());
    const std::string music = CLibraryRoads::Get().UseScannedLibrary(box);
    ASSERT_FALSE(music.empty());
    // Each step's place comes from the tree the program showed there (made
    // once per build); the road is one run.
    const CLibraryRoads& roads = CLibraryRoads::Get();
    ASSERT_TRUE(roads.ok());
    const std::string tree = roads.TreeFile(ERoadStop::kAlbumSongs);
    std::string script = DragToLibrary(box);
    int x = 0, y = 0;
    ASSERT_TRUE(FindRow(roads.Tree(ERoadStop::kTop), "Lyr[PL-GROUP]", "", "Albums", x, y))
        << ReadWholeFile(roads.TreeFile(ERoadStop::kTop));
    script += TapAt(box, x, y);
    ASSERT_TRUE(
        FindRow(roads.Tree(ERoadStop::kAlbums), "Lyr[PL-GROUP]", "", "Northern Lights", x, y))
        << "the albums list: " << ReadWholeFile(roads.TreeFile(ERoadStop::kAlbums));
    script += TapAt(box, x, y);
    // The album's songs: its header first, then the songs in track order.
    const std::vector<SDumpedObject> songs = ReadObjectTree(tree);
    ASSERT_TRUE(FindRowOfText(songs, "Polar Night", x, y))
        << "the album's songs: " << ReadWholeFile(tree);
    // It is the album's third song: the titles above it are the first two.
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    ASSERT_TRUE(FindRowOfText(songs, "Aurora", x1, y1));
    ASSERT_TRUE(FindRowOfText(songs, "Frost Line", x2, y2));
    EXPECT_LT(y1, y2);
    EXPECT_LT(y2, y);
    // The rows are the album's songs as the library holds them: number and
    // title, the album, the artist and the length, in track order.
    const std::string db = roads.Database();
    const std::string album = "(SELECT guid FROM plist_album WHERE name = 'Northern Lights')";
    const std::string listed =
        Sqlite(db,
               "SELECT d.track_nr || ' - ' || d.title || '|Northern Lights|' || a.name || '|' || "
               "d.duration FROM plist_music_details d JOIN plist_artist a ON a.guid = d.artist "
               "WHERE d.album = " +
                   album + " ORDER BY d.track_nr");
    std::vector<std::string> expected;
    for (size_t at = 0; at < listed.size();) {
        const size_t end = std::min(listed.find('\n', at), listed.size());
        std::string line = listed.substr(at, end - at);
        const size_t bar = line.rfind('|');
        expected.push_back(line.substr(0, bar + 1) +
                           MinutesSeconds(std::stoll(line.substr(bar + 1))));
        at = end + 1;
    }
    std::vector<std::string> shown;
    for (const std::vector<std::string>& row : SongRowTexts(songs)) {
        std::string joined;
        for (const std::string& t : row) joined += (joined.empty() ? "" : "|") + t;
        shown.push_back(joined);
    }
    EXPECT_EQ(shown, expected);
    // The list opens with the album's header: its name, artist, song count,
    // year and length.
    const std::vector<SRow> headers = ListRows(songs, "Lyr[PLIST-MROLLER]", "Lyr[PL-GROUP]");
    ASSERT_FALSE(headers.empty()) << ReadWholeFile(tree);
    EXPECT_EQ(headers.front().name, "Northern Lights");
    EXPECT_EQ(CounterOf(headers.front()),
              Sqlite(db, "SELECT count(*) FROM plist_music_details WHERE album = " + album));
    const std::vector<std::string>& h = headers.front().labels;
    const std::vector<std::string> counters = CountersOf(headers.front());
    EXPECT_NE(std::find(counters.begin(), counters.end(),
                        Sqlite(db, "SELECT data FROM plist_album WHERE name = 'Northern Lights'")),
              counters.end())
        << "the year";
    EXPECT_NE(std::find(h.begin(), h.end(), "Lbl[SUB-NAME]=Anna Berg"), h.end());
    const std::string wav = box.root.File("out.wav");
    const std::string playing = box.root.File("playing.txt");
    const std::string started = box.root.File("started.txt");
    const std::string at = std::to_string(x) + " " + std::to_string(y);
    const SGuiRun play =
        // A song started from the library takes the user to the display
        // page (the rows there are out of view): the look is read back on
        // the library page, once the whole song (two seconds) has reached the
        // WAV. While it plays, as soon as its start is told, the rows are
        // read as they stand.
        RunGui(box,
               script + Settle(box) + "down " + at + "\nframes 12\nup " + at +
                   "\nawait \"track change: \\\"Polar Night\\\"\"\n"
                   "await \"now playing: state 1\"\nframes 2\ndump " +
                   ScriptWord(started) +
                   " now\n"
                   "await \"now playing position 2000 ms, 0 ms left\"\nkey Right\nframes " +
                   std::to_string(kHandOverFrames) + "\ndump " + ScriptWord(playing) + "\n",
               {"--audio", "file:" + wav});
    ASSERT_TRUE(play.exited_ok) << play.output << play.log;
    // The tapped row shows the playing look (its panel on), the others not.
    const std::vector<SDumpedObject> after = ReadObjectTree(playing);
    std::vector<std::string> on;
    for (size_t i = 0; i < after.size(); ++i) {
        if (after[i].AnyName() != "Pnl[DB-TRACK]" || !after[i].shown || after[i].state < 0)
            continue;
        if ((after[i].state & 2) == 0) continue;
        for (int j : Descendants(after, after[i].parent))
            if (after[static_cast<size_t>(j)].has_text &&
                !after[static_cast<size_t>(j)].text.empty()) {
                on.push_back(after[static_cast<size_t>(j)].text);
                break;
            }
    }
    EXPECT_EQ(on, std::vector<std::string>{"3 - Polar Night"}) << ReadWholeFile(playing);
    // Its play button follows the play: the pause while the song plays, the
    // play again once it has stopped at its end (One Track), as the play
    // controls' button does; a row left at the other would take its next
    // tap for the opposite.
    const int while_playing = RowPlayButton(ReadObjectTree(started), "3 - Polar Night");
    ASSERT_GE(while_playing, 0) << ReadWholeFile(started);
    EXPECT_NE(while_playing & 2, 0) << ReadWholeFile(started);
    const int ended = RowPlayButton(after, "3 - Polar Night");
    ASSERT_GE(ended, 0) << ReadWholeFile(playing);
    EXPECT_EQ(ended & 2, 0) << ReadWholeFile(playing);
    EXPECT_NE(play.log.find("track change: \"Polar Night\" by Anna Berg"), std::string::npos)
        << play.log;
    const SWaveSamples out = PlayerWave(wav);
    ASSERT_EQ(out.channels, 2u);
    const std::vector<float> reference =
        DecodedFromFirstSound(music + "/Anna Berg/Northern Lights/03 Polar Night.flac", 2);
    ASSERT_FALSE(reference.empty());
    EXPECT_EQ(CompareFrames(out, FirstSoundingFrame(out), reference, 2, 0.0f, false), "");
}

// The songs the TOP list counts in a tree file, "(none)" without the row.
std::string SongsCounted(const std::string& tree_file) {
    const std::vector<SRow> rows =
        ListRows(ReadObjectTree(tree_file), "Lyr[LIST-TOP]", "Lyr[PL-GROUP]");
    for (const SRow& r : rows)
        if (r.name == "Songs") return CounterOf(r);
    return "(none)";
}

TEST(LibrarySources, AFolderRemovedWhileBrowsingIsDisabledByTheAvailabilityCheck) {
    ProgramSandbox box("sources-removed");
    ASSERT_TRUE(box.root.ok());
    const std::string music = ScanPlayerLibrary(box);
    ASSERT_FALSE(music.empty());
    const std::string before = box.root.File("before.txt"), after = box.root.File("after.txt");
    // The folder goes while the library page shows, once its first picture
    // is taken (the program runs on its own meanwhile; its folder watch may
    // notice the move first); command 32 with b = -1 checks availability only.
    const std::string steps = box.root.File("steps.txt");
    WriteText(steps, DragToLibrary(box) + "dump " + ScriptWord(before) +
                         "\nframes 400\ncmd 32 1 0 -1 0\nframes 300\ndump " + ScriptWord(after) +
                         "\n");
    std::string command = "env -C '" + box.cwd + "' -i";
    for (const std::string& e : DrawingEnvironment(box)) command += " '" + e + "'";
    command += std::string(" '") + KESTROVPX_PROGRAM + "' --headless --size 480x800 --audio null" +
               " --script '" + steps + "' --run-ms " + std::to_string(kScriptRunBudgetMs) +
               " --log '" + box.Log() + "' --music '" + music + "' & until [ -s '" + before +
               "' ]; do sleep 0.1; done; mv '" + music + "' '" + music + ".gone'; wait $!";
    ASSERT_TRUE(kt::Run({"sh", "-c", command}));
    const std::string log = ReadWholeFile(box.Log());
    ASSERT_NE(log.find("command 32 flags 1 a 0 b -1 delay 0"), std::string::npos) << log;
    EXPECT_EQ(SongsCounted(before), std::to_string(kPlayerLibraryFiles + 2))
        << ReadWholeFile(before);
    // The source is disabled in the library ...
    EXPECT_NE(Sqlite(LibraryDatabase(box), "SELECT data FROM plist").find("Ignore:1"),
              std::string::npos);
    // ... and its songs leave the browser.
    EXPECT_EQ(SongsCounted(after), "0") << ReadWholeFile(after);
}

// The road from the program's first screen to an item of a category (an
// album's songs, an artist's albums, a playlist): the script that gets
// there, with each tap's place from the tree the program showed at that
// step (made once per build), and the item's tree. False (with a failure)
// when a step's row is not there.
bool OpenItem(const ProgramSandbox& box, const std::string& category, const std::string& album,
              std::string& script, std::vector<SDumpedObject>& songs,
              std::vector<std::pair<int, int>>* taps = nullptr) {
    const struct {
        const char* category;
        const char* item;
        ERoadStop list, opened;
    } kStops[] = {
        {"Albums", "Northern Lights", ERoadStop::kAlbums, ERoadStop::kAlbumSongs},
        {"Artists", "Anna Berg", ERoadStop::kArtists, ERoadStop::kArtistAlbums},
        {"Playlists", "road trip", ERoadStop::kPlaylists, ERoadStop::kPlaylistSongs},
    };
    const auto* stop = std::find_if(std::begin(kStops), std::end(kStops), [&](const auto& s) {
        return category == s.category && album == s.item;
    });
    if (stop == std::end(kStops)) {
        ADD_FAILURE() << "no road to " << category << " / " << album;
        return false;
    }
    const CLibraryRoads& roads = CLibraryRoads::Get();
    if (!roads.ok()) return false;
    script = DragToLibrary(box);
    int x = 0, y = 0;
    if (!FindRow(roads.Tree(ERoadStop::kTop), "Lyr[PL-GROUP]", "", category, x, y)) {
        ADD_FAILURE() << "no row " << category << ": "
                      << ReadWholeFile(roads.TreeFile(ERoadStop::kTop));
        return false;
    }
    if (taps != nullptr) taps->emplace_back(x, y);
    script += TapAt(box, x, y);
    if (!FindRow(roads.Tree(stop->list), "Lyr[PL-GROUP]", "", album, x, y)) {
        ADD_FAILURE() << "no row of " << album << ": " << ReadWholeFile(roads.TreeFile(stop->list));
        return false;
    }
    if (taps != nullptr) taps->emplace_back(x, y);
    script += TapAt(box, x, y);
    songs = roads.Tree(stop->opened);
    return !songs.empty();
}

// The tree's lines that name a notice (for a failure's message).
std::string NoticeLines(const std::string& path) {
    std::string out;
    std::istringstream in(ReadWholeFile(path));
    for (std::string line; std::getline(in, line);)
        if (line.find("NOTIFY") != std::string::npos ||
            line.find("TRACK-INFO") != std::string::npos || line.find("TINFO") != std::string::npos)
            out += line + "\n";
    return out.empty() ? "(no notice in the tree)\n" : out;
}

bool OpenAlbum(const ProgramSandbox& box, const std::string& album, std::string& script,
               std::vector<SDumpedObject>& songs,
               std::vector<std::pair<int, int>>* taps = nullptr) {
    return OpenItem(box, "Albums", album, script, songs, taps);
}

// With "History" on, a start shows the library browser where the last run
// left it: a run opens "Albums", then "Northern Lights", and quits; the next
// start's library page holds that album's song rows, as the road's own run
// showed them, not the TOP list.
TEST(LibraryRestart, WithHistoryOnAStartShowsTheBrowserWhereItWasLeft) {
    ProgramSandbox box("restart-browser-place");
    ASSERT_TRUE(box.root.ok());
    const std::string music = CLibraryRoads::Get().UseScannedLibrary(box);
    ASSERT_FALSE(music.empty());
    std::string script;
    std::vector<SDumpedObject> songs;
    ASSERT_TRUE(OpenAlbum(box, "Northern Lights", script, songs));
    // A row's title, album and artist: its length text may round anew once
    // the first start's play has opened the song (a loaded machine lets it).
    const auto rowNames = [](std::vector<std::vector<std::string>> rows) {
        for (std::vector<std::string>& row : rows)
            if (row.size() > 3) row.resize(3);
        return rows;
    };
    const std::vector<std::vector<std::string>> expected = rowNames(SongRowTexts(songs));
    ASSERT_FALSE(expected.empty());
    const std::vector<std::string> history = {"--audio", "null", "--setting", "History=1"};
    const SGuiRun first = RunGui(box, script, history);
    ASSERT_TRUE(first.exited_ok) << first.output << first.log;
    const std::string stored =
        Sqlite(LibraryDatabase(box), "SELECT data FROM settings WHERE name = 'SETTING__PLIST'");
    ASSERT_NE(stored.find("TYPE:"), std::string::npos) << "no album layer stored: " << stored;

    const std::string tree = box.root.File("again.txt");
    const SGuiRun second =
        RunGui(box, DragToLibrary(box) + "dump " + ScriptWord(tree) + "\n", history);
    ASSERT_TRUE(second.exited_ok) << second.output << second.log;
    EXPECT_EQ(rowNames(SongRowTexts(ReadObjectTree(tree))), expected)
        << "stored: " << stored << "\n"
        << ReadWholeFile(tree);
}

// The same data and music folders on a later start: the first start's scan
// played a song and stored its place; the next start, given the same music
// folder again, refreshes the known source and its play goes on at that
// song, as sqlite3 names it, the WAV from its first sound on equal to flac's
// decoding of the file.
TEST(LibraryRestart, ASecondStartWithTheSameMusicFolderPlaysAKnownSong) {
    ProgramSandbox box("restart-same-folder");
    ASSERT_TRUE(box.root.ok());
    const std::string music = ScanPlayerLibrary(box);
    ASSERT_FALSE(music.empty());
    const std::string db = LibraryDatabase(box);
    const std::string song =
        "(SELECT substr(data, instr(data, 'EGUID:') + 6, instr(substr(data, instr(data, "
        "'EGUID:') + 6), ';') - 1) FROM settings WHERE name = 'SETTING__PLIST_POS')";
    const std::string known =
        Sqlite(db,
               "SELECT d.title, p.path || '/' || d.filename FROM plist_music_details d JOIN "
               "plist_directory p ON p.guid = d.loc WHERE d.guid = " +
                   song);
    const size_t bar = known.find('|');
    ASSERT_NE(bar, std::string::npos) << "no stored place: see " << box.Log();
    // Every song queued; two songs other than the known one deleted since
    // the scan: the refresh takes out their rows, their queue rows with
    // them, and leaves every other row as the first scan left it.
    Sqlite(db, "INSERT INTO plist_queue_music_v2 SELECT 9, guid, rowid FROM plist_music_details");
    const std::string gone_ids =
        Sqlite(db,
               "SELECT group_concat(guid) FROM (SELECT guid FROM plist_music_details WHERE guid IS "
               "NOT " +
                   song + " ORDER BY guid LIMIT 2)");
    const std::string gone_files =
        Sqlite(db,
               "SELECT p.path || '/' || d.filename FROM plist_music_details d JOIN "
               "plist_directory p ON p.guid = d.loc WHERE d.guid IN (" +
                   gone_ids + ")");
    std::istringstream gone_lines(gone_files);
    int deleted = 0;
    for (std::string file; std::getline(gone_lines, file);)
        if (!file.empty() && fs::remove(file)) ++deleted;
    ASSERT_EQ(deleted, 2) << gone_files;
    const std::string rows =
        "SELECT guid, loc, filename, filetime FROM plist_music_details ORDER BY guid";
    const std::string queue = "SELECT music, sorder FROM plist_queue_music_v2 ORDER BY sorder";
    const std::string kept = " WHERE guid NOT IN (" + gone_ids + ") ORDER BY guid";
    const std::string before =
        Sqlite(db, "SELECT guid, loc, filename, filetime FROM plist_music_details" + kept);
    const std::string queue_before =
        Sqlite(db, "SELECT music, sorder FROM plist_queue_music_v2 WHERE music NOT IN (" +
                       gone_ids + ") ORDER BY sorder");
    const std::string wav = box.root.File("out.wav");
    std::vector<std::string> args = box.Arguments(6000);
    for (const std::string& a :
         {std::string("--audio"), "file:" + wav, std::string("--music"), music})
        args.push_back(a);
    ASSERT_EQ(RunProgram(args, box.Environment(), box.cwd, box.root.File("out.txt"),
                         box.root.File("err.txt")),
              0);
    const std::string log = ReadWholeFile(box.Log());
    EXPECT_NE(log.find("APP_AddMusicFolders(1 folders)"), std::string::npos) << log;
    EXPECT_NE(log.find("track change: \"" + known.substr(0, bar) + "\""), std::string::npos) << log;
    // The refresh found every file left as the first scan left it.
    EXPECT_NE(log.find("ui message DB_UPDATED"), std::string::npos) << log;
    EXPECT_EQ(Sqlite(db, rows), before);
    EXPECT_EQ(Sqlite(db, queue), queue_before);
    const SWaveSamples out = PlayerWave(wav);
    ASSERT_EQ(out.channels, 2u);
    const std::vector<float> reference = DecodedFromFirstSound(known.substr(bar + 1), 2);
    ASSERT_FALSE(reference.empty());
    EXPECT_EQ(CompareFrames(out, FirstSoundingFrame(out), reference, 2, 0.0f, false), "");
}

// A shown label holds the text.
bool Shows(const std::vector<SDumpedObject>& tree, const std::string& text) {
    for (const SDumpedObject& o : tree)
        if (o.shown && o.has_text && o.text == text) return true;
    return false;
}

// A library whose "Northern Lights" lost its last song after the scan and
// had its second overwritten with as many random bytes (its time kept, so
// the file looks unchanged), opened at the album's songs: the script that
// gets there and the rows' places. The sources' refresh some seconds after
// the start takes the lost song's row out; it is the last, and the others
// are above it, so no tap aimed at a row lands on another song whenever the
// refresh comes.
struct SBadAlbum {
    std::string folder, script;
    int xd = 0, yd = 0, xr = 0, yr = 0, xg = 0, yg = 0;  // deleted, random, the first
};

// A run of the suite: its sandbox, the road to the bad album (for the runs
// that take one), the command and how it went.
struct SBadInputRun {
    std::unique_ptr<ProgramSandbox> box;
    SBadAlbum bad;
    bool prepared = false;  // its command made (the road found, where it takes one)
    SSideRun command;
    bool exited_ok = false;

    std::string Log() const { return box ? ReadWholeFile(box->Log()) : std::string(); }
    std::string Failure() const { return ReadWholeFile(command.output) + Log(); }
};

// The bad files and whether each was deleted, for the notice's runs; what
// drives a run's code under the sanitizers where it is left out there.
struct SBadFile {
    const char* name;
    bool deleted;
    const char* sanitizedElsewhere;
};
constexpr SBadFile kBadFiles[] = {
    {"deleted", true,
     "the random bytes' run shows the same notice, and the files' run taps the deleted file"},
    {"random bytes", false, nullptr}};

// Whether the notice's run of bad file `i` is left out of this pass.
bool NoticeLeftOut(size_t i) {
    return kBadFiles[i].sanitizedElsewhere != nullptr && kt::UnderSanitizers();
}

// The library is scanned and spoilt once for the suite; each case's runs
// start from a copy of the scanned state in a sandbox of its own (its
// library names the suite's music folder, which the program only reads).
// All the suite's runs go side by side, once for the suite: they spend
// most of their time waiting for the screen to come to rest. Each case
// checks its own.
class LibraryBadInput : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        library_ = std::make_unique<ProgramSandbox>("bad-input-library");
        const std::string music = ScanPlayerLibrary(*library_);
        if (!music.empty()) {
            const std::string folder = music + "/Anna Berg/Northern Lights";
            fs::remove(folder + "/04 Thaw.flac");
            const std::string random = folder + "/02 Frost Line.flac";
            const auto size = fs::file_size(random);
            const auto time = fs::last_write_time(random);
            if (kt::Run({"sh", "-c",
                         "head -c " + std::to_string(size) + " /dev/urandom > '" + random + "'"})) {
                fs::last_write_time(random, time);
                folder_ = folder;
            }
        }
        PrepareFiles();
        for (size_t i = 0; i < std::size(kBadFiles); ++i)
            if (!NoticeLeftOut(i)) PrepareNotice(i);
        PrepareNoLibrary();
        std::vector<SBadInputRun*> all = {&files_, &notices_[0], &notices_[1], &noLibrary_};
        std::vector<SSideRun> commands;
        for (const SBadInputRun* run : all)
            if (run->prepared) commands.push_back(run->command);
        const std::vector<bool> exited_ok = RunSideBySide(commands);
        size_t next = 0;
        for (SBadInputRun* run : all)
            if (run->prepared) run->exited_ok = exited_ok[next++];
    }
    static void TearDownTestSuite() {
        files_ = SBadInputRun();
        for (SBadInputRun& run : notices_) run = SBadInputRun();
        noLibrary_ = SBadInputRun();
        library_.reset();
        folder_.clear();
    }

    static const SBadInputRun& Files() { return files_; }
    static const SBadInputRun& Notice(size_t i) { return notices_[i]; }
    static const SBadInputRun& NoLibrary() { return noLibrary_; }

private:
    // The scanned state in `box` and the road to the album's songs in `bad`;
    // false when the suite's library or the road could not be made.
    static bool OpenBadAlbum(const ProgramSandbox& box, SBadAlbum& bad) {
        if (folder_.empty() || !CopyScannedState(*library_, box)) return false;
        bad.folder = folder_;
        std::vector<SDumpedObject> songs;
        return OpenAlbum(box, "Northern Lights", bad.script, songs) &&
               FindRowOfText(songs, "Thaw", bad.xd, bad.yd) &&
               FindRowOfText(songs, "Frost Line", bad.xr, bad.yr) &&
               FindRowOfText(songs, "Aurora", bad.xg, bad.yg);
    }

    // A tap on each bad file, then on the good song: the run goes on until
    // the whole 2 s song has reached the file (the bad files play nothing,
    // so the first end of a song is the good one's).
    static void PrepareFiles() {
        SBadInputRun& run = files_;
        run.box = std::make_unique<ProgramSandbox>("bad-input-files");
        const ProgramSandbox& box = *run.box;
        if (!box.root.ok() || !OpenBadAlbum(box, run.bad)) return;
        ForgetStoredPlace(box);
        const SBadAlbum& bad = run.bad;
        run.command = {GuiCommand(box,
                                  bad.script + TapAt(box, bad.xd, bad.yd) +
                                      TapAt(box, bad.xr, bad.yr) + TapAt(box, bad.xg, bad.yg) +
                                      "await \"now playing position 2000 ms, 0 ms left\"\n",
                                  {"--audio", "file:" + box.root.File("out.wav")}),
                       box.root.File("output.txt")};
        run.prepared = true;
    }

    // The notice (its English text, upper-cased there) in the track information of the
    // play controls, two pages to the left; each bad file in a sandbox of
    // its own.
    static void PrepareNotice(size_t i) {
        SBadInputRun& run = notices_[i];
        run.box = std::make_unique<ProgramSandbox>("bad-input-notice");
        const ProgramSandbox& box = *run.box;
        if (!box.root.ok() || !OpenBadAlbum(box, run.bad)) return;
        const SBadAlbum& bad = run.bad;
        const int x = kBadFiles[i].deleted ? bad.xd : bad.xr;
        const int y = kBadFiles[i].deleted ? bad.yd : bad.yr;
        // The play controls slide in once their page is reached, by the
        // clock: the log says when they are in place, and the tree is
        // dumped then (the notice was set with the failure, well before;
        // at rest the screen would be only once the level meter's needle
        // has sunk, seconds later).
        run.command = {GuiCommand(box,
                                  bad.script + TapAt(box, x, y) + DragPageLeft(box) + Settle(box) +
                                      ScriptDrag(60, 420, kHandOverFrames) +
                                      "await \"play controls: in place\"\ndump " +
                                      ScriptWord(box.root.File("notice.txt")) + " now\n",
                                  {"--audio", "null"}),
                       box.root.File("output.txt")};
        run.prepared = true;
    }

    // One run: the tap's place from the TOP list the program shows with a
    // library (made once per build), found again in this run's own tree of
    // the list without one. The run ends once the tap has told it (the
    // notice's second line).
    static void PrepareNoLibrary() {
        SBadInputRun& run = noLibrary_;
        run.box = std::make_unique<ProgramSandbox>("bad-input-no-library");
        const ProgramSandbox& box = *run.box;
        const CLibraryRoads& roads = CLibraryRoads::Get();
        int x = 0, y = 0;
        if (!box.root.ok() || !roads.ok() ||
            !FindRow(roads.Tree(ERoadStop::kTop), "Lyr[PL-GROUP]", "", "Songs", x, y))
            return;
        // A library made already: the start that makes one asks for its
        // language and sources by itself instead of telling.
        if (MakeLibraryFirst(box) != 0) return;
        const std::string told = std::string("await \"") + kNoLibraryLine + "\"\n";
        const std::string asked = std::string("await \"") + kSourcePromptShown + "\"\n";
        run.command = {
            GuiCommand(box,
                       DragToLibrary(box) + "dump " + ScriptWord(box.root.File("top.txt")) + "\n" +
                           TapAt(box, x, y) + told + asked + "dump " +
                           ScriptWord(box.root.File("asked.txt")) + "\n",
                       {"--audio", "null"}),
            box.root.File("output.txt")};
        run.prepared = true;
    }

    static std::unique_ptr<ProgramSandbox> library_;
    static std::string folder_;  // the album's, empty until it is spoilt
    static SBadInputRun files_, notices_[std::size(kBadFiles)], noLibrary_;
};
std::unique_ptr<ProgramSandbox> LibraryBadInput::library_;
std::string LibraryBadInput::folder_;
SBadInputRun LibraryBadInput::files_, LibraryBadInput::notices_[std::size(kBadFiles)],
    LibraryBadInput::noLibrary_;

// Whether the sources' refresh ended before the script's line `line` ran:
// the lost song's row was gone before the tap aimed at it.
bool RefreshedBeforeLine(const std::string& log, int line) {
    const size_t refreshed = log.find("ui message DB_SOURCE_UPDATED");
    const size_t step = log.find("script line " + std::to_string(line) + ":");
    return refreshed != std::string::npos && step != std::string::npos && refreshed < step;
}

// The script's line count: a tap appended to it presses on the second
// line after (its first waits for a screen at rest).
int ScriptLines(const std::string& script) {
    return static_cast<int>(std::count(script.begin(), script.end(), '\n'));
}

TEST_F(LibraryBadInput, AFileDeletedAfterTheScanAndOneOverwrittenPlayNothingAndTheNextTapPlays) {
    const SBadInputRun& run = Files();
    ASSERT_TRUE(run.box->root.ok());
    ASSERT_TRUE(run.prepared) << "no road to the bad album";
    const ProgramSandbox& box = *run.box;
    const std::string log = run.Log();
    ASSERT_TRUE(run.exited_ok) << run.Failure();
    EXPECT_EQ(log.find("track change: \"Thaw\""), std::string::npos) << log;
    EXPECT_EQ(log.find("track change: \"Frost Line\""), std::string::npos) << log;
    EXPECT_NE(log.find("track change: \"Aurora\" by Anna Berg"), std::string::npos) << log;
    // The WAV holds nothing of the bad files: from its first sound on, the
    // first song's samples.
    const SWaveSamples out = PlayerWave(box.root.File("out.wav"));
    ASSERT_EQ(out.channels, 2u);
    const std::vector<float> reference =
        DecodedFromFirstSound(run.bad.folder + "/01 Aurora.flac", 2);
    ASSERT_FALSE(reference.empty());
    EXPECT_EQ(CompareFrames(out, FirstSoundingFrame(out), reference, 2, 0.0f, false), "");
}

TEST_F(LibraryBadInput, ABadFileShowsTheFailureNotice) {
    for (size_t i = 0; i < std::size(kBadFiles); ++i) {
        SCOPED_TRACE(kBadFiles[i].name);
        if (NoticeLeftOut(i) &&
            kt::LeftOutUnderSanitizers(kBadFiles[i].name, kBadFiles[i].sanitizedElsewhere))
            continue;
        const SBadInputRun& run = Notice(i);
        ASSERT_TRUE(run.box->root.ok());
        ASSERT_TRUE(run.prepared) << "no road to the bad album";
        const std::string log = run.Log();
        ASSERT_TRUE(run.exited_ok) << run.Failure();
        // A slow start reaches the tap after the refresh took the lost
        // song's row: the tap found no song, which says nothing here.
        if (kBadFiles[i].deleted && RefreshedBeforeLine(log, ScriptLines(run.bad.script) + 2)) {
            std::cout << "[ SKIPPED  ] the refresh took the deleted song's row before the tap\n";
            continue;
        }
        const std::string tree = run.box->root.File("notice.txt");
        // "NOTIFY__FAILED" is "Failed" in the English strings.
        EXPECT_TRUE(Shows(ReadObjectTree(tree), "FAILED")) << NoticeLines(tree);
    }
}

TEST_F(LibraryBadInput, WithoutALibraryATapOnTheLibraryPageAsksForSources) {
    const SBadInputRun& run = NoLibrary();
    ASSERT_TRUE(run.box->root.ok());
    // The place the run tapped.
    const CLibraryRoads& roads = CLibraryRoads::Get();
    ASSERT_TRUE(roads.ok());
    int x = 0, y = 0;
    ASSERT_TRUE(FindRow(roads.Tree(ERoadStop::kTop), "Lyr[PL-GROUP]", "", "Songs", x, y))
        << ReadWholeFile(roads.TreeFile(ERoadStop::kTop));
    ASSERT_TRUE(run.prepared);
    const std::string tree = run.box->root.File("top.txt");
    const std::string log = run.Log();
    ASSERT_TRUE(run.exited_ok) << run.Failure();
    int at_x = 0, at_y = 0;
    ASSERT_TRUE(FindRow(ReadObjectTree(tree), "Lyr[PL-GROUP]", "", "Songs", at_x, at_y))
        << ReadWholeFile(tree);
    EXPECT_EQ(std::make_pair(at_x, at_y), std::make_pair(x, y)) << ReadWholeFile(tree);
    // The first frame of a library without a source tells it once in the
    // notice line; the tap asks for sources in the explanation dialog, with
    // the same sentence.
    EXPECT_EQ(CountOf(log, kNoLibraryLine), 1u) << log;
    EXPECT_EQ(CountOf(log, kSourcePromptShown), 1u) << log;
    const std::string asked = run.box->root.File("asked.txt");
    const std::vector<SDumpedObject> prompt = ReadObjectTree(asked);
    EXPECT_GE(FindObject(prompt, "EXPLAIN-DLG", true), 0) << ReadWholeFile(asked);
    bool sentence = false;
    for (const SDumpedObject& o : prompt)
        sentence = sentence || (o.shown && o.text == "No music: start with --music FOLDER");
    EXPECT_TRUE(sentence) << ReadWholeFile(asked);
}

// The X input (after kAwaitSurface), once the program has taken the
// window's focus, of a drag from the display page to the library page, whose
// arrival is awaited in the log, then a click on each of `taps`: each held
// past the swipe filter's hold, on a screen at rest.
std::string XDragThenClicks(const std::vector<std::pair<int, int>>& taps) {
    std::string body =
        std::string(kLogWaits) + kAwaitFocus + ThenAwait(XDragToLibrary(), {"main screen: page 2"});
    for (const auto& [px, py] : taps) body += XTap(px, py);
    return body;
}

// The same road with the desktop's own input: under Xvfb, xdotool drags the
// window's pointer to the library page and clicks the albums row, the album
// and its third song, at the places the headless runs found (the window's
// layout is theirs).
TEST(LibraryTapToPlayX, UnderXvfbXdotoolTapsToPlayTheThirdSongOfAnAlbum) {
    KESTROV_SKIP_UNDER_SANITIZERS(
        "LibraryWindow's X input run clicks the same road to the same song and plays it");
    if (!ProgramOnPath("xvfb-run") || !ProgramOnPath("xdotool"))
        GTEST_SKIP() << "xvfb-run or xdotool missing";
    ProgramSandbox box("browser-xdotool");
    ASSERT_TRUE(box.root.ok());
    ASSERT_FALSE(CLibraryRoads::Get().UseScannedLibrary(box).empty());
    std::string script;
    std::vector<SDumpedObject> songs;
    std::vector<std::pair<int, int>> taps;
    ASSERT_TRUE(OpenAlbum(box, "Northern Lights", script, songs, &taps));
    int x = 0, y = 0;
    ASSERT_TRUE(FindRowOfText(songs, "Polar Night", x, y));
    // The song's tap waits for its start and for its end (two seconds), so
    // that the WAV holds it whole before the program is stopped.
    const std::string body = XDragThenClicks(taps) +
                             ThenAwait(XPress(x, y), {"track change: \"Polar Night\"",
                                                      "now playing position 2000 ms, 0 ms left"});
    const std::string run_script = box.root.File("run.sh");
    WriteText(run_script, std::string(kXStart) + kAwaitSurface + body + kXStop);
    const std::string wav = box.root.File("out.wav");
    std::vector<std::string> argv = {"env", "-C", box.cwd, "-i"};
    for (const std::string& e : DrawingEnvironment(box, true)) argv.push_back(e);
    for (const std::string& a :
         {std::string("xvfb-run"), std::string("-a"), std::string("-s"),
          std::string("-screen 0 1600x1200x24 -noreset"), std::string("sh"), run_script, box.Log(),
          std::string(KESTROVPX_PROGRAM), std::string("--window"), std::string("--audio"),
          "file:" + wav, std::string("--log"), box.Log()})
        argv.push_back(a);
    // A fresh log: the headless runs' pages and tracks are not this run's.
    fs::remove(box.Log());
    std::string out, err;
    kt::RunCapture(argv, out, &err);
    const std::string log = ReadWholeFile(box.Log());
    EXPECT_NE(out.find("exit 0"), std::string::npos) << out << err;
    // Every step found the program's answer to the one before.
    EXPECT_EQ(out.find(kMissedLine), std::string::npos) << out;
    EXPECT_NE(log.find("track change: \"Polar Night\" by Anna Berg"), std::string::npos) << log;
    const SWaveSamples played = PlayerWave(wav);
    ASSERT_EQ(played.channels, 2u) << log;
    const std::vector<float> reference = DecodedFromFirstSound(
        PlayerLibraryFolder() + "/Anna Berg/Northern Lights/03 Polar Night.flac", 2);
    ASSERT_FALSE(reference.empty());
    EXPECT_EQ(CompareFrames(played, FirstSoundingFrame(played), reference, 2, 0.0f, false), "");
}

// The shown button whose stored or debug name is `name`, with its centre;
// false when there is none.
bool FindShownButton(const std::vector<SDumpedObject>& tree, const std::string& name, int& x,
                     int& y) {
    for (const SDumpedObject& o : tree) {
        if (o.kind != "button" || !o.shown || o.AnyName() != name) continue;
        x = (o.hit[0] + o.hit[2]) / 2;
        y = (o.hit[1] + o.hit[3]) / 2;
        return true;
    }
    return false;
}

// The titles the song rows of a tree show, top to bottom, without their
// numbers ("2 - Hum" is "Hum").
std::vector<std::string> SongTitles(const std::vector<SDumpedObject>& tree) {
    std::vector<std::string> titles;
    for (const std::vector<std::string>& row : SongRowTexts(tree)) {
        if (row.empty()) continue;
        const size_t dash = row.front().find(" - ");
        titles.push_back(dash == std::string::npos ? row.front() : row.front().substr(dash + 3));
    }
    return titles;
}

// The last "list find" line of a log ("list find: entry N at the top"), or
// empty.
std::string LastFindLine(const std::string& log) {
    const std::string mark = "list find: entry ";
    const size_t at = log.rfind(mark);
    if (at == std::string::npos) return "";
    return log.substr(at, log.find('\n', at) - at);
}

// Find in list with the desktop's own keyboard. The headless runs find the
// places (the all-songs row, the lookup button) and the titles of the list's
// first and last screens, and check with the script's own typing that a
// title between them comes to the top; under Xvfb, xdotool then drags to the
// library page, clicks the same places and types that title: the log shows
// the same find, on the same entry.
TEST(LibraryLookupX, UnderXvfbATitleTypedIntoTheLookupBarScrollsTheSongsToIt) {
    ProgramSandbox box("browser-lookup-xdotool");
    ASSERT_TRUE(box.root.ok());
    ASSERT_FALSE(CLibraryRoads::Get().UseScannedLibrary(box).empty());
    const std::vector<std::string> quiet = {"--audio", "null"};
    const std::string tree = box.root.File("tree.txt");
    // The places and the first screen come from the trees the program showed
    // at each step (made once per build).
    const CLibraryRoads& roads = CLibraryRoads::Get();
    ASSERT_TRUE(roads.ok());
    std::string script = DragToLibrary(box);
    std::vector<std::pair<int, int>> taps;
    int x = 0, y = 0;
    ASSERT_TRUE(FindRow(roads.Tree(ERoadStop::kTop), "Lyr[PL-GROUP]", "", "Songs", x, y))
        << ReadWholeFile(roads.TreeFile(ERoadStop::kTop));
    taps.emplace_back(x, y);
    script += TapAt(box, x, y);
    const std::vector<SDumpedObject> songs = roads.Tree(ERoadStop::kSongs);
    const std::vector<std::string> first_screen = SongTitles(songs);
    ASSERT_FALSE(first_screen.empty()) << ReadWholeFile(roads.TreeFile(ERoadStop::kSongs));
    ASSERT_TRUE(FindShownButton(songs, "But[LUP]", x, y) ||
                FindShownButton(songs, "But[LOOKUP]", x, y))
        << ReadWholeFile(roads.TreeFile(ERoadStop::kSongs));
    taps.emplace_back(x, y);
    script += TapAt(box, x, y);
    // The library's titles, as sqlite3 reads them.
    std::vector<std::string> titles;
    const std::string listed =
        Sqlite(LibraryDatabase(box), "SELECT title FROM plist_music_details ORDER BY title");
    for (size_t at = 0; at < listed.size();) {
        const size_t end = std::min(listed.find('\n', at), listed.size());
        if (end > at) titles.push_back(listed.substr(at, end - at));
        at = end + 1;
    }
    auto shown_in = [](const std::vector<std::string>& screen, const std::string& title) {
        return std::find(screen.begin(), screen.end(), title) != screen.end();
    };
    auto type_and_dump = [&](const std::string& title) {
        const SGuiRun run = RunGui(
            box, script + "text \"" + title + "\"\nframes 60\ndump " + ScriptWord(tree) + "\n",
            quiet);
        EXPECT_TRUE(run.exited_ok) << run.output << run.log;
        return std::make_pair(SongTitles(ReadObjectTree(tree)), LastFindLine(run.log));
    };
    // The last screen: a title off the first screen found, the list ends.
    std::string beyond;
    for (const std::string& t : titles)
        if (!shown_in(first_screen, t)) beyond = t;
    ASSERT_FALSE(beyond.empty()) << listed;
    const std::vector<std::string> last_screen = type_and_dump(beyond).first;
    ASSERT_TRUE(shown_in(last_screen, beyond)) << ReadWholeFile(tree);
    // A title on neither screen comes to the top when typed.
    std::string wanted;
    for (const std::string& t : titles)
        if (!shown_in(first_screen, t) && !shown_in(last_screen, t) &&
            t.find_first_of("'\"\\") == std::string::npos)
            wanted = t;
    ASSERT_FALSE(wanted.empty()) << listed;
    const auto [found, find_line] = type_and_dump(wanted);
    ASSERT_FALSE(found.empty()) << ReadWholeFile(tree);
    EXPECT_EQ(found.front(), wanted) << ReadWholeFile(tree);
    ASSERT_FALSE(find_line.empty());

    if (!ProgramOnPath("xvfb-run") || !ProgramOnPath("xdotool"))
        GTEST_SKIP() << "xvfb-run or xdotool missing";
    // The lookup button's click waits until the lookup bar has the keyboard
    // up; after the typing, the script waits (a minute at most) until the
    // log's last find is the headless run's, or tells that it never came.
    const std::pair<int, int> lookup = taps.back();
    taps.pop_back();
    const std::string body =
        XDragThenClicks(taps) + ThenAwait(XPress(lookup.first, lookup.second), {"keyboard shown"}) +
        "xdotool type --delay 80 '" + wanted +
        "'\n"
        "n=0\n"
        "until grep -F 'list find: entry ' \"$LOG\" | tail -n 1 | grep -q -F '" +
        find_line +
        "'; do\n"
        "  [ $n -ge 600 ] && break; sleep 0.1; n=$((n + 1))\n"
        "done\n"
        "[ $n -lt 600 ] || missed \"" +
        kMissedLine + " '" + find_line + "' in the log\"\n";
    const std::string run_script = box.root.File("run.sh");
    WriteText(run_script, std::string(kXStart) + kAwaitSurface + body + kXStop);
    std::vector<std::string> argv = {"env", "-C", box.cwd, "-i"};
    for (const std::string& e : DrawingEnvironment(box, true)) argv.push_back(e);
    for (const std::string& a :
         {std::string("xvfb-run"), std::string("-a"), std::string("-s"),
          std::string("-screen 0 1600x1200x24 -noreset"), std::string("sh"), run_script, box.Log(),
          std::string(KESTROVPX_PROGRAM), std::string("--window"), std::string("--audio"),
          std::string("null"), std::string("--log"), box.Log()})
        argv.push_back(a);
    // A fresh log: the headless runs' finds are not this run's.
    fs::remove(box.Log());
    std::string out, err;
    kt::RunCapture(argv, out, &err);
    const std::string log = ReadWholeFile(box.Log());
    EXPECT_NE(out.find("exit 0"), std::string::npos) << out << err;
    EXPECT_EQ(out.find(kMissedLine), std::string::npos) << out;
    EXPECT_NE(log.find("command 14 flags 1: text of 1 unit"), std::string::npos) << log;
    EXPECT_EQ(LastFindLine(log), find_line) << log;
}

// The texts the shown lookup bar over the page (not a window's) shows.
std::vector<std::string> PageLookupTexts(const std::vector<SDumpedObject>& tree) {
    std::vector<std::string> texts;
    const int bar = FindObject(tree, "LOOKUP-CTRL", true);
    if (bar < 0) return texts;
    for (int i : Descendants(tree, bar)) {
        const SDumpedObject& o = tree[static_cast<size_t>(i)];
        if (o.shown && !o.text.empty()) texts.push_back(o.text);
    }
    return texts;
}

// The lookup bar of a song list stays open with its text when the window
// turns, and the keyboard still types into it.
TEST(LibraryLookup, TheLookupBarKeepsItsTextWhenTheWindowTurns) {
    ProgramSandbox box("browser-lookup-turn");
    ASSERT_TRUE(box.root.ok());
    const CLibraryRoads& roads = CLibraryRoads::Get();
    ASSERT_TRUE(roads.ok());
    ASSERT_FALSE(roads.UseScannedLibrary(box).empty());
    std::string script = DragToLibrary(box);
    int x = 0, y = 0;
    ASSERT_TRUE(FindRow(roads.Tree(ERoadStop::kTop), "Lyr[PL-GROUP]", "", "Songs", x, y))
        << ReadWholeFile(roads.TreeFile(ERoadStop::kTop));
    script += TapAt(box, x, y);
    const std::vector<SDumpedObject> songs = roads.Tree(ERoadStop::kSongs);
    ASSERT_TRUE(FindShownButton(songs, "But[LUP]", x, y) ||
                FindShownButton(songs, "But[LOOKUP]", x, y))
        << ReadWholeFile(roads.TreeFile(ERoadStop::kSongs));
    script += TapAt(box, x, y);
    const auto file = [&](const char* name) { return box.root.File(name); };
    script += "text \"k\"\nframes 10\ntext \"l\u00e5\"\nframes 30\ndump " +
              ScriptWord(file("typed.txt")) + "\nshot " + ScriptWord(file("typed.png")) +
              "\nsize 800x480\nframes 60\ndump " + ScriptWord(file("turned.txt")) + "\nshot " +
              ScriptWord(file("turned.png")) + "\ntext \"x\"\nframes 30\ndump " +
              ScriptWord(file("more.txt")) + "\n";
    const SGuiRun run = RunGui(box, script, {"--audio", "null"});
    ASSERT_TRUE(run.exited_ok) << run.output << run.log;
    EXPECT_EQ(PageLookupTexts(ReadObjectTree(file("typed.txt"))),
              std::vector<std::string>{"kl\u00e5"})
        << ReadWholeFile(file("typed.txt"));
    EXPECT_EQ(PageLookupTexts(ReadObjectTree(file("turned.txt"))),
              std::vector<std::string>{"kl\u00e5"})
        << "the bar after the turn\n"
        << run.log;
    EXPECT_EQ(PageLookupTexts(ReadObjectTree(file("more.txt"))),
              std::vector<std::string>{"kl\u00e5x"})
        << "the keyboard types on into the bar\n"
        << run.log;
}

TEST(LibraryLists, APlaylistOpensWithItsHeader) {
    ProgramSandbox box("browser-playlist");
    ASSERT_TRUE(box.root.ok());
    std::string script;
    std::vector<SDumpedObject> songs;
    ASSERT_TRUE(OpenItem(box, "Playlists", "road trip", script, songs));
    const std::vector<SRow> headers = ListRows(songs, "Lyr[PLIST-MROLLER]", "Lyr[PL-GROUP]");
    ASSERT_FALSE(headers.empty());
    EXPECT_EQ(headers.front().name, "road trip");
    EXPECT_EQ(SongTitles(songs).size(), 5u);
}

TEST(LibraryLists, APlaylistListsItsSongsInItsFilesOrder) {
    ProgramSandbox box("browser-playlist-order");
    ASSERT_TRUE(box.root.ok());
    std::string script;
    std::vector<SDumpedObject> songs;
    ASSERT_TRUE(OpenItem(box, "Playlists", "road trip", script, songs));
    // make_player_library.py writes "road trip.m3u" in this order.
    EXPECT_EQ(SongTitles(songs),
              (std::vector<std::string>{"Aurora", "Updraft", "Hum", "Heatwave", "Midnight"}));
}

// hh:mm:ss of a length in ms, as group rows count it.
std::string HoursMinutesSeconds(long long ms) {
    char text[24];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", ms / 3600000, ms / 60000 % 60,
                  ms / 1000 % 60);
    return text;
}

// The artists list as the program shows it and as sqlite3 reads it from the
// library: each artist's albums, songs (a cue sheet's tracks each) and
// length, by name.
// The group rows of the browser's shown list over dumps taken top to bottom,
// each row once: its name and counters, "|" between. A list longer than the
// rows it has is read a page at a time.
std::vector<std::string> GroupRowLines(const std::vector<std::vector<SDumpedObject>>& dumps,
                                       bool with_subtitle = false) {
    std::vector<std::string> lines;
    for (const std::vector<SDumpedObject>& tree : dumps) {
        for (const SRow& r : ListRows(tree, "Lyr[PLIST-E]", "Lyr[PL-GROUP]")) {
            std::string line = r.name;
            for (const std::string& c : CountersOf(r)) line += "|" + c;
            if (with_subtitle)
                for (const std::string& l : r.labels)
                    if (l.rfind("Lbl[SUB-NAME]=", 0) == 0) line += "|" + l.substr(14);
            if (std::find(lines.begin(), lines.end(), line) == lines.end()) lines.push_back(line);
        }
    }
    return lines;
}

// The counters of the shown group row named `name`, each by the icon
// standing before it on its line ("icon_song.png" -> "12").
std::map<std::string, std::string> CountersByIcon(const std::vector<SDumpedObject>& tree,
                                                  const std::string& name) {
    std::map<std::string, std::string> counters;
    for (size_t i = 0; i < tree.size(); ++i) {
        if (!tree[i].shown || tree[i].AnyName() != "Lyr[PL-GROUP]") continue;
        const std::vector<int> parts = Descendants(tree, static_cast<int>(i));
        const bool named = std::any_of(parts.begin(), parts.end(), [&](int d) {
            const SDumpedObject& o = tree[static_cast<size_t>(d)];
            return o.shown && o.AnyName() == "Lbl[NAME]" && o.text == name;
        });
        if (!named) continue;
        for (int c : parts) {
            const SDumpedObject& counter = tree[static_cast<size_t>(c)];
            if (!counter.shown || counter.AnyName() != "Lbl[COUNTER]") continue;
            const SDumpedObject* before = nullptr;
            for (int d : parts) {
                const SDumpedObject& icon = tree[static_cast<size_t>(d)];
                if (!icon.shown || icon.kind != "image" || icon.name.rfind("icon_", 0) != 0 ||
                    icon.box[2] > counter.box[0] || icon.box[3] < counter.box[1] ||
                    icon.box[1] > counter.box[3])
                    continue;
                if (before == nullptr || icon.box[2] > before->box[2]) before = &icon;
            }
            if (before != nullptr) counters[before->name] = counter.text;
        }
        break;
    }
    return counters;
}

struct SArtistRows {
    std::vector<std::string> shown, expected;
};
// The list is the program's after a tap on the TOP list's "Artists" row
// (made once per build), the library the one its first start scanned.
SArtistRows ArtistRows(ProgramSandbox& /*box*/) {
    SArtistRows rows;
    const CLibraryRoads& roads = CLibraryRoads::Get();
    if (!roads.ok()) return rows;
    // The list holds more artists than rows: a page down shows the rest.
    rows.shown =
        GroupRowLines({roads.Tree(ERoadStop::kArtists), roads.NextPage(ERoadStop::kArtists)});
    const std::string listed = Sqlite(
        roads.Database(),
        "SELECT a.name || '|' || count(DISTINCT d.album) || '|' || sum(CASE WHEN d.cue != 0 THEN "
        "(SELECT length(c.track_guids) - length(replace(c.track_guids, '|', '')) FROM "
        "plist_music_cue c WHERE c.guid = d.cue) ELSE 1 END) || '|' || sum(d.duration) FROM "
        "plist_artist a JOIN plist_music_details d ON d.artist = a.guid GROUP BY a.guid ORDER BY "
        "a.name");
    std::istringstream in(listed);
    for (std::string line; std::getline(in, line);) {
        const size_t bar = line.rfind('|');
        rows.expected.push_back(line.substr(0, bar + 1) +
                                HoursMinutesSeconds(std::stoll(line.substr(bar + 1))));
    }
    return rows;
}

TEST(LibraryBrowser, TheArtistsAreWhatTheDatabaseHolds) {
    ProgramSandbox box("browser-artists");
    ASSERT_TRUE(box.root.ok());
    const SArtistRows rows = ArtistRows(box);
    ASSERT_FALSE(rows.expected.empty());
    // Every artist but the cue sheet's (its length: the test below).
    std::vector<std::string> shown, expected;
    for (const std::string& r : rows.shown)
        if (r.rfind("Live Band|", 0) != 0) shown.push_back(r);
    for (const std::string& r : rows.expected)
        if (r.rfind("Live Band|", 0) != 0) expected.push_back(r);
    EXPECT_EQ(shown, expected);
}

// A one-file cue sheet's tracks together run the whole file: the artist's
// length counts all 9 s of its three tracks.
TEST(LibraryBrowser, ACueSheetsArtistCountsTheWholeFile) {
    ProgramSandbox box("browser-artists-cue");
    ASSERT_TRUE(box.root.ok());
    const SArtistRows rows = ArtistRows(box);
    EXPECT_EQ(rows.shown, rows.expected);
}

TEST(LibraryLists, AnArtistsAlbumsOpenWithTheAllSongsRow) {
    ProgramSandbox box("browser-artist-albums");
    ASSERT_TRUE(box.root.ok());
    std::string script;
    std::vector<SDumpedObject> albums;
    ASSERT_TRUE(OpenItem(box, "Artists", "Anna Berg", script, albums));
    std::vector<std::string> shown;
    for (const SRow& r : ListRows(albums, "Lyr[PLIST-E]", "Lyr[PL-GROUP]")) {
        std::string line = r.name;
        for (const std::string& c : CountersOf(r)) line += "|" + c;
        shown.push_back(line);
    }
    // First the artist's songs, then each album a song of the artist lies
    // on, with the album's own songs, year and length, by name.
    const std::string db = CLibraryRoads::Get().Database();
    const std::string artist = "(SELECT guid FROM plist_artist WHERE name = 'Anna Berg')";
    std::vector<std::string> expected;
    const std::string all = Sqlite(db,
                                   "SELECT count(*) || '|' || sum(duration) FROM "
                                   "plist_music_details WHERE artist = " +
                                       artist);
    expected.push_back("All Songs|" + all.substr(0, all.find('|') + 1) +
                       HoursMinutesSeconds(std::stoll(all.substr(all.find('|') + 1))));
    std::istringstream in(Sqlite(
        db,
        "SELECT al.name || '|' || (SELECT count(*) FROM plist_music_details d WHERE d.album = "
        "al.guid) || '|' || al.data || '|' || (SELECT sum(duration) FROM plist_music_details d "
        "WHERE d.album = al.guid) FROM plist_album al WHERE al.guid IN (SELECT album FROM "
        "plist_music_details WHERE artist = " +
            artist + ") ORDER BY al.name"));
    for (std::string line; std::getline(in, line);) {
        const size_t bar = line.rfind('|');
        expected.push_back(line.substr(0, bar + 1) +
                           HoursMinutesSeconds(std::stoll(line.substr(bar + 1))));
    }
    EXPECT_EQ(shown, expected);
}

TEST(LibraryBrowser, TheGenresCountTheirAlbumsAndTheAlbumsSongs) {
    // The program's list after a tap on the TOP list's "Genres" row (made
    // once per build), and the library its first start scanned.
    const CLibraryRoads& roads = CLibraryRoads::Get();
    ASSERT_TRUE(roads.ok());
    const std::string tree = roads.TreeFile(ERoadStop::kGenres);
    std::vector<std::string> shown;
    for (const SRow& r : ListRows(ReadObjectTree(tree), "Lyr[PLIST-E]", "Lyr[PL-GROUP]")) {
        std::string line = r.name;
        for (const std::string& c : CountersOf(r)) line += "|" + c;
        shown.push_back(line);
    }
    // A genre holds the albums with a song of it; its songs are theirs (a
    // cue sheet's tracks each), by name.
    std::istringstream in(Sqlite(
        roads.Database(),
        "SELECT g.name || '|' || count(DISTINCT d.album) || '|' || (SELECT sum(CASE WHEN d2.cue != "
        "0 THEN (SELECT length(c.track_guids) - length(replace(c.track_guids, '|', '')) FROM "
        "plist_music_cue c WHERE c.guid = d2.cue) ELSE 1 END) FROM plist_music_details d2 WHERE "
        "d2.album IN (SELECT album FROM plist_music_details WHERE genre = g.guid)) FROM "
        "plist_genre "
        "g JOIN plist_music_details d ON d.genre = g.guid GROUP BY g.guid ORDER BY g.name"));
    std::vector<std::string> expected;
    for (std::string line; std::getline(in, line);) expected.push_back(line);
    EXPECT_EQ(shown, expected);
}

// A slow drag up the list by `rows` song rows (80 units each), held still
// before the release so the list does not coast, then a dump once it rests.
std::string DragSongsUpThenDump(int rows, const std::string& tree_file) {
    const int from = 680, to = from - rows * 80;
    std::string s = "down 240 " + std::to_string(from) + "\nframes 12\n";
    for (int y = from - 20; y >= to; y -= 20) s += "move 240 " + std::to_string(y) + "\nframes 1\n";
    return s + "frames 20\nup 240 " + std::to_string(to) + "\nframes 40\ndump " +
           ScriptWord(tree_file) + "\n";
}

// Whether a label's text shows `full`: the whole text, or as much as fits
// followed by "...".
bool ShowsText(const std::string& shown, const std::string& full) {
    if (shown == full) return true;
    const std::string cut = "...";
    return shown.size() > cut.size() && shown.compare(shown.size() - 3, 3, cut) == 0 &&
           full.rfind(shown.substr(0, shown.size() - 3), 0) == 0;
}

// Rows against their expected lines, field by field ("|" between), a field
// shortened to its label's width taken as shown.
void ExpectRows(const std::vector<std::string>& shown, const std::vector<std::string>& expected) {
    auto fields = [](const std::string& line) {
        std::vector<std::string> out;
        std::istringstream in(line);
        for (std::string f; std::getline(in, f, '|');) out.push_back(f);
        return out;
    };
    ASSERT_EQ(shown.size(), expected.size()) << ::testing::PrintToString(shown);
    for (size_t i = 0; i < shown.size(); ++i) {
        const std::vector<std::string> a = fields(shown[i]), b = fields(expected[i]);
        bool same = a.size() == b.size();
        for (size_t f = 0; same && f < a.size(); ++f) same = ShowsText(a[f], b[f]);
        EXPECT_TRUE(same) << shown[i] << "\n against " << expected[i];
    }
}

// Whether the dump shows the list layer `name`.
bool ShowsLayer(const std::vector<SDumpedObject>& tree, const std::string& name) {
    for (size_t i = 0; i < tree.size(); ++i)
        if (tree[i].AnyName() == name && VisibleChain(tree, static_cast<int>(i))) return true;
    return false;
}

// What sqlite3 gives for `sql`, one line a row.
std::vector<std::string> SqliteLines(const std::string& db, const std::string& sql) {
    std::istringstream in(Sqlite(db, sql));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A track counts once, a file with a cue sheet as the sheet's tracks.
constexpr char kTrackWeight[] =
    "CASE WHEN d.cue != 0 THEN (SELECT length(c.track_guids) - length(replace(c.track_guids, '|', "
    "'')) FROM plist_music_cue c WHERE c.guid = d.cue) ELSE 1 END";

// One program start visits the years, the folders, the sources and all songs
// from the TOP list (a page down brings their rows into reach; back between
// them), and each list is checked against sqlite3's reading of kestrovpx.db.
TEST(LibraryLists, YearsFoldersSourcesAndAllSongsAreWhatTheDatabaseHolds) {
    ProgramSandbox box("browser-more-lists");
    ASSERT_TRUE(box.root.ok());
    const std::string music = ScanPlayerLibrary(box);
    ASSERT_FALSE(music.empty());
    const std::string db = LibraryDatabase(box);
    // The TOP list after a page down: rows of 80 from the top, the last one
    // ending at the list's foot (checked on the dump below).
    const struct {
        const char* category;
        int y;
        const char* layer;
    } kVisits[] = {{"Years", 440, "Lyr[LIST-YEAR]"},
                   {"Folders", 360, "Lyr[LIST-FOLDER]"},
                   {"Sources", 680, "Lyr[LIST-SOURCE]"}};
    const int songs_y = 120;
    const std::string top = box.root.File("top.txt");
    std::string script = DragToLibrary(box) + PageDownThenDump(top);
    const std::string back = TapAt(box, 107, 773);  // the bottom bar's back button
    for (const auto& v : kVisits) {
        const std::string name = std::string(v.category);
        script += TapAt(box, 240, v.y) + "dump " + ScriptWord(box.root.File(name + "-1.txt")) +
                  "\n" + PageDownThenDump(box.root.File(name + "-2.txt")) + back;
    }
    constexpr int kSongDumps = 6;
    script += TapAt(box, 240, songs_y) + "dump " + ScriptWord(box.root.File("songs-0.txt")) + "\n";
    for (int i = 1; i < kSongDumps; ++i)
        script += DragSongsUpThenDump(7, box.root.File("songs-" + std::to_string(i) + ".txt"));
    const SGuiRun run = RunGui(box, script, {"--audio", "null"}, 60000);
    ASSERT_TRUE(run.exited_ok) << run.output << run.log;

    // Each tap met the row it was meant for.
    const std::vector<SDumpedObject> top_tree = ReadObjectTree(top);
    const std::vector<SRow> top_rows = ListRows(top_tree, "Lyr[LIST-TOP]", "Lyr[PL-GROUP]");
    auto row_at = [&](int y) {
        for (const SRow& r : top_rows)
            if (y >= r.y && y < r.y + 80) return r.name;
        return std::string("(none)");
    };
    for (const auto& v : kVisits) EXPECT_EQ(row_at(v.y), v.category) << ReadWholeFile(top);
    ASSERT_EQ(row_at(songs_y), "Songs");

    auto lines_of = [&](const std::string& name, bool subtitle) {
        const std::vector<SDumpedObject> first = ReadObjectTree(box.root.File(name + "-1.txt"));
        for (const auto& v : kVisits)
            if (name == v.category) {
                EXPECT_TRUE(ShowsLayer(first, v.layer)) << name;
            }
        return GroupRowLines({first, ReadObjectTree(box.root.File(name + "-2.txt"))}, subtitle);
    };

    // Years: by name, greater first, an album without a date under "-/-";
    // each with its albums and their songs.
    EXPECT_EQ(lines_of("Years", false),
              SqliteLines(db, std::string("SELECT y || '|' || count(DISTINCT a) || '|' || "
                                          "sum(w) FROM (SELECT CASE WHEN IFNULL(al.data, '') = "
                                          "'' THEN '-/-' ELSE substr(al.data, 1, 4) END AS y, "
                                          "al.guid AS a, ") +
                                  kTrackWeight +
                                  " AS w FROM plist_album al JOIN plist_music_details d ON "
                                  "d.album = al.guid) GROUP BY y ORDER BY y DESC"));

    // Folders: the all-folders row counting the folders that hold songs, then
    // the top folder with its folders holding songs, its songs, its length
    // and the path above it.
    const std::string top_path = Sqlite(db, "SELECT path FROM plist_directory_top_level");
    const std::string totals =
        Sqlite(db, std::string("SELECT sum(") + kTrackWeight +
                       ") || '|' || count(DISTINCT d.loc) || '|' || sum(d.duration) FROM "
                       "plist_music_details d");
    const std::vector<std::string> parts = {
        totals.substr(0, totals.find('|')),
        totals.substr(totals.find('|') + 1, totals.rfind('|') - totals.find('|') - 1),
        totals.substr(totals.rfind('|') + 1)};
    ExpectRows(
        lines_of("Folders", true),
        (std::vector<std::string>{"All Folders|" + parts[1] + "|/...",
                                  top_path.substr(top_path.rfind('/') + 1) + "|" + parts[1] + "|" +
                                      parts[0] + "|" + HoursMinutesSeconds(std::stoll(parts[2])) +
                                      "|" + top_path.substr(0, top_path.rfind('/'))}));
    // Each count stands beside the icon of what it counts, as the folder's
    // header over its songs shows them: the folders by the folder icon, the
    // songs by the note.
    std::map<std::string, std::string> by_icon = CountersByIcon(
        ReadObjectTree(box.root.File("Folders-1.txt")), top_path.substr(top_path.rfind('/') + 1));
    EXPECT_EQ(by_icon["icon_folder.png"], parts[1]);
    EXPECT_EQ(by_icon["icon_song.png"], parts[0]);

    // Sources: each by its name with its songs and its folder.
    ExpectRows(lines_of("Sources", true),
               SqliteLines(db, std::string("SELECT p.name || '|' || (SELECT sum(") + kTrackWeight +
                                   ") FROM plist_music m JOIN plist_music_details d ON d.guid = "
                                   "m.guid WHERE m.plist = p.guid) || '|' || t.path FROM plist p "
                                   "JOIN plist_directory_top_level t ON t.plist = p.guid ORDER BY "
                                   "p.name"));

    // All songs: as many rows as the library's songs, and each song with its
    // title, album, artist (a compilation's song by its own performer) and
    // length. The cue sheet's tracks take their texts from the sheet, which
    // sqlite3 does not spell out: they are counted only.
    std::map<int, std::vector<std::string>> numbered;
    for (int i = 0; i < kSongDumps; ++i) {
        for (std::vector<std::string> texts :
             SongRowTexts(ReadObjectTree(box.root.File("songs-" + std::to_string(i) + ".txt")))) {
            if (texts.empty()) continue;
            const size_t dash = texts[0].find(" - ");
            if (dash == std::string::npos) continue;
            const int n = std::atoi(texts[0].c_str());
            texts[0] = texts[0].substr(dash + 3);
            numbered[n] = texts;
        }
    }
    const std::string count =
        Sqlite(db, std::string("SELECT sum(") + kTrackWeight + ") FROM plist_music_details d");
    ASSERT_EQ(std::to_string(numbered.size()), count);
    EXPECT_EQ(numbered.begin()->first, 1);
    EXPECT_EQ(numbered.rbegin()->first, static_cast<int>(numbered.size()));
    std::vector<std::string> shown;
    for (const auto& [n, texts] : numbered) {
        std::string line;
        for (const std::string& t : texts) line += (line.empty() ? "" : "|") + t;
        if (line.find("|Live at the Hall|") == std::string::npos) shown.push_back(line);
    }
    std::sort(shown.begin(), shown.end());
    const std::string name_of =
        "(SELECT name FROM (SELECT guid, name FROM plist_artist UNION ALL "
        "SELECT guid, name FROM plist_artist_va) WHERE guid = ";
    std::vector<std::string> expected;
    for (const std::string& line : SqliteLines(
             db, "SELECT d.title || '|' || IFNULL(al.name, '') || '|' || IFNULL(" + name_of +
                     "(SELECT artist FROM plist_music_details_performer p WHERE p.guid = "
                     "d.guid)), " +
                     name_of +
                     "d.artist)) || '|' || d.duration FROM plist_music_details d LEFT "
                     "JOIN plist_album al ON al.guid = d.album WHERE d.cue = 0 OR "
                     "d.cue IS NULL")) {
        const size_t bar = line.rfind('|');
        expected.push_back(line.substr(0, bar + 1) +
                           MinutesSeconds(std::stoll(line.substr(bar + 1))));
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(shown, expected);

    // The compilation's album artist is its files' album-artist tag, as
    // metaflac reads it, not one of its songs' artists.
    std::string tag;
    ASSERT_TRUE(kt::RunCapture({"metaflac", "--show-tag=ALBUMARTIST",
                                music + "/Various Artists/Summer Hits/01 Sunburn.flac"},
                               tag));
    EXPECT_EQ(Sqlite(db,
                     "SELECT ar.name FROM plist_album al JOIN plist_artist ar ON ar.guid = "
                     "al.artist WHERE al.name = 'Summer Hits'"),
              tag.substr(tag.find('=') + 1, tag.find_last_not_of("\r\n") - tag.find('=')));
}

}  // namespace
}  // namespace ovix::mp::host::testing
