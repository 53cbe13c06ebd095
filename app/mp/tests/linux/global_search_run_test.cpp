// The global search window as a user meets it, over the scanned player
// library, in one run of the program: the search key opens it, typed text
// finds what sqlite3 finds by title, the kinds' headers show their counts
// with their rows closed, a tap opens the songs' rows, a tap on a song
// plays it within the results (next goes to the other result and nothing
// outside them follows), and the window opened again shows the same text
// with the songs still open. The surface then turned to landscape with the
// window open (the window is made anew while the player's events still
// reach it): the program lives on, the window shows the same headers with
// the counts sqlite3's LIKE gives each kind and the same songs, its text
// entry stays up with the typed word on screen, and each picture of the
// window passes the region checks against its dump.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "library_roads.h"
#include "object_tree_file.h"
#include "player_library.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace global_search_run {

namespace kt = kestrov::testing;

// The labels of the search window's rows, in order (header texts, then a
// song row's title and its second lines).
std::vector<std::string> WindowTexts(const std::string& tree_file) {
    const std::vector<SDumpedObject> tree = ReadObjectTree(tree_file);
    const int window = FindObject(tree, "GLOB-SEARCH");
    if (window < 0) return {};
    std::vector<std::string> texts;
    for (int i : Descendants(tree, window)) {
        const SDumpedObject& o = tree[static_cast<size_t>(i)];
        if (o.has_text && o.visible && !o.text.empty() && o.AnyName() != "Lbl[NM-ENTRIES]")
            texts.push_back(o.text);
    }
    return texts;
}

// The kinds' headers among them ("Songs (2)"), in order.
std::vector<std::string> Headers(const std::vector<std::string>& texts) {
    std::vector<std::string> headers;
    for (const std::string& t : texts) {
        const size_t open = t.rfind(" (");
        if (open == std::string::npos || t.back() != ')') continue;
        const std::string digits = t.substr(open + 2, t.size() - open - 3);
        if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos)
            headers.push_back(t);
    }
    return headers;
}

// The titles of the window's song rows shown, top to bottom.
std::vector<std::string> SongRowTitles(const std::string& tree_file) {
    const std::vector<SDumpedObject> tree = ReadObjectTree(tree_file);
    const int window = FindObject(tree, "GLOB-SEARCH");
    std::vector<std::string> titles;
    if (window < 0) return titles;
    for (int i : Descendants(tree, window)) {
        const SDumpedObject& o = tree[static_cast<size_t>(i)];
        if (o.shown && o.AnyName() == "Lbl[NAME]") titles.push_back(o.text);
    }
    return titles;
}

bool Holds(const std::vector<std::string>& texts, const std::string& text) {
    for (const std::string& t : texts)
        if (t == text) return true;
    return false;
}

std::string Joined(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& t : texts) out += "[" + t + "] ";
    return out;
}

// `box` on a copy of the scanned library, the stored place forgotten, as
// each run of the search starts from.
void UseTheScannedLibrary(ProgramSandbox& box) {
    const CLibraryRoads& roads = CLibraryRoads::Get();
    ASSERT_TRUE(roads.ok());
    ASSERT_TRUE(box.root.ok());
    ASSERT_FALSE(roads.UseScannedLibrary(box).empty());
    ForgetStoredPlace(box);
}

// `steps` run by the headless player on `box` at 480x800 without sound,
// its stop checked.
void RunHeadless(ProgramSandbox& box, const std::string& steps) {
    const std::string script = box.root.File("steps.txt");
    WriteText(script, steps);
    std::string out, err;
    ASSERT_TRUE(
        kt::RunCapture(HeadlessCommand(box, {"--size", "480x800", "--audio", "null", "--script",
                                             script, "--run-ms", "60000", "--log", box.Log()}),
                       out, &err))
        << err << ReadWholeFile(box.Log());
}

// How many of the library's songs hold `word` in their title, as sqlite3
// counts them.
std::string TitlesHolding(ProgramSandbox& box, const std::string& word) {
    return Sqlite(LibraryDatabase(box),
                  "SELECT count(*) FROM plist_music_details WHERE title LIKE '%" + word + "%'");
}

// The texts shown in the search's entry of a dumped tree (none without it).
std::vector<std::string> EntryTexts(const std::vector<SDumpedObject>& tree) {
    std::vector<std::string> text;
    const int entry = FindObject(tree, "LOOKUP-CTRL");
    if (entry < 0) return text;
    for (int i : Descendants(tree, entry)) {
        const SDumpedObject& o = tree[static_cast<size_t>(i)];
        if (o.shown && !o.text.empty()) text.push_back(o.text);
    }
    return text;
}

TEST(GlobalSearchRun, TypedTextFindsTheSongsAndATapPlaysWithinTheResults) {
    ProgramSandbox box("global-search-run");
    ASSERT_NO_FATAL_FAILURE(UseTheScannedLibrary(box));
    // What the library holds by that word in a title, as sqlite3 reads it.
    const std::string titles =
        Sqlite(LibraryDatabase(box),
               "SELECT title FROM plist_music_details WHERE title LIKE '%tram%' ORDER BY title");
    ASSERT_EQ(titles, "Beach Tram\nLate Tram");
    // Each kind's header: what sqlite3's LIKE finds of that kind by the word.
    const auto count = [&](const char* table, const char* column) {
        return Sqlite(LibraryDatabase(box), std::string("SELECT count(*) FROM ") + table +
                                                " WHERE " + column + " LIKE '%tram%'");
    };
    const std::vector<std::string> expected_headers = {
        "Artists (" + count("plist_artist", "name") + ")",
        "Composers (" + count("plist_composer", "name") + ")",
        "Albums (" + count("plist_album", "name") + ")",
        "Playlists (" + count("plist_ext_details_v2", "name") + ")",
        "Songs (" + count("plist_music_details", "title") + ")"};

    const auto file = [&](const char* name) { return box.root.File(name); };
    const std::string closed = file("closed.txt"), open = file("open.txt"),
                      again = file("again.txt");
    // The window: a chooser 80-unit rows from y 220, the songs' header the
    // fifth (artists, composers, albums, playlists come first).
    const std::string script =
        "frames 10\n"
        "cmd 17 1 0 0 0\n"
        "frames 20\n"
        "text \"tram\"\n"
        "frames 20\n"
        "dump " +
        ScriptWord(closed) + "\nshot " + ScriptWord(file("closed.png")) +
        "\n"
        "tap 240 580\n"
        "frames 20\n"
        "dump " +
        ScriptWord(open) + "\nshot " + ScriptWord(file("open.png")) +
        "\n"
        "tap 200 660\n"
        "await \"track change: \\\"Beach Tram\\\"\"\n"
        "cmd 2 1 0 0 0\n"
        "await \"track change: \\\"Late Tram\\\"\"\n"
        "cmd 2 1 0 0 0\n"
        "frames 30\n"
        "cmd 17 1 0 0 0\n"
        "frames 20\n"
        "dump " +
        ScriptWord(again) + "\n" +
        // The same window in landscape: made anew while the bus still
        // calls it; then its list rolled on to the second song.
        "size 800x480\nframes 20\ndump " + ScriptWord(file("wide.txt")) + "\nshot " +
        ScriptWord(file("wide.png")) + "\nwheel 2\nframes 20\ndump " +
        ScriptWord(file("rolled.txt")) + "\n";
    WriteText(box.root.File("steps.txt"), script);
    const std::vector<std::string> argv =
        HeadlessCommand(box, {"--size", "480x800", "--audio", "null", "--loop", "off", "--script",
                              box.root.File("steps.txt"), "--run-ms",
                              std::to_string(kScriptRunBudgetMs), "--log", box.Log()});
    std::string output, err;
    ASSERT_TRUE(kt::RunCapture(argv, output, &err)) << output << err;
    const std::string log = ReadWholeFile(box.Log());

    // Typed: the headers with their counts, no rows below them yet.
    const std::vector<std::string> headers = WindowTexts(closed);
    EXPECT_TRUE(Holds(headers, "Songs (2)")) << Joined(headers) << log;
    EXPECT_TRUE(Holds(headers, "Artists (0)")) << Joined(headers);
    EXPECT_EQ(Joined(Headers(headers)), Joined(expected_headers));
    EXPECT_FALSE(Holds(headers, "Beach Tram")) << Joined(headers);
    // The songs' header tapped: its first row under it, with album and artist.
    const std::vector<std::string> rows = WindowTexts(open);
    EXPECT_TRUE(Holds(rows, "Beach Tram")) << Joined(rows);
    EXPECT_TRUE(Holds(rows, "Summer Hits")) << Joined(rows);

    // The song tapped played, next went to the other result, and the list
    // of results ended there: no track outside them followed.
    const size_t first = log.find("track change: \"Beach Tram\"");
    ASSERT_NE(first, std::string::npos) << log;
    const size_t second = log.find("track change: \"Late Tram\"", first);
    ASSERT_NE(second, std::string::npos) << log;
    EXPECT_EQ(log.find("track change: ", second + 1), std::string::npos) << log.substr(second);

    // Opened again: the same text, the songs still open.
    const std::vector<std::string> kept = WindowTexts(again);
    EXPECT_TRUE(Holds(kept, "Songs (2)")) << Joined(kept) << log;
    EXPECT_TRUE(Holds(kept, "Beach Tram")) << Joined(kept);

    // After the resize the window is filled again from the same search: the
    // same headers with the same counts, the songs still open (the rows in
    // sqlite3's order as the list rolls on), and the text entry with the
    // typed word still up, on screen (below) and still the search's.
    const std::vector<std::string> wide = WindowTexts(file("wide.txt"));
    EXPECT_EQ(Joined(Headers(wide)), Joined(expected_headers)) << log;
    std::vector<std::string> songs = SongRowTitles(file("wide.txt"));
    for (const std::string& title : SongRowTitles(file("rolled.txt")))
        if (!Holds(songs, title)) songs.push_back(title);
    std::vector<std::string> found;
    for (size_t at = 0; at <= titles.size();) {
        const size_t end = std::min(titles.find('\n', at), titles.size());
        found.push_back(titles.substr(at, end - at));
        at = end + 1;
    }
    EXPECT_EQ(Joined(songs), Joined(found)) << Joined(wide);
    const std::vector<SDumpedObject> wide_tree = ReadObjectTree(file("wide.txt"));
    ASSERT_GE(FindObject(wide_tree, "LOOKUP-CTRL"), 0) << "no text entry after the resize\n" << log;
    EXPECT_EQ(Joined(EntryTexts(wide_tree)), Joined({"tram"}));
    EXPECT_EQ("", DialogRegionFailures(file("wide.txt"), file("wide.png"), "LOOKUP-CTRL", {}));

    // The pictures by region against their dumps (dialog_regions.py): the
    // window shown, every text of it inside the picture and under no icon
    // of another row, upright and, after the resize, in landscape.
    for (const char* shot : {"closed", "open", "wide"}) {
        const std::string base = box.root.File(shot);
        EXPECT_EQ(
            "", DialogRegionFailures(base + ".txt", base + ".png", "GLOB-SEARCH", {"--no-overlap"}))
            << shot;
    }
}

// On the library page's top list a hotkey does what the keys' table says
// and nothing more (M: the settings, no search opening under them), while
// another character opens the search and begins its text: typed on, the
// word finds what sqlite3 finds by title.
TEST(GlobalSearchRun, OnTheLibraryPageAHotkeyActsAloneAndAnotherCharacterBeginsTheSearch) {
    ProgramSandbox box("global-search-keys");
    ASSERT_NO_FATAL_FAILURE(UseTheScannedLibrary(box));
    const std::string songs = TitlesHolding(box, "late");
    ASSERT_NE(songs, "0");
    const auto file = [&](const char* name) { return box.root.File(name); };
    // 109 "m", Escape closing what it opened, then 108 "l" and the rest of
    // the word.
    const std::string script = RoadDragToLibraryAtRest(file("settle.txt")) +
                               "cmd 14 0 109 0 0\nframes 30\ndump " +
                               ScriptWord(file("hotkey.txt")) + "\nkey Escape\nframes 30\ndump " +
                               ScriptWord(file("closed.txt")) +
                               "\ncmd 14 0 108 0 0\nframes 20\ntext \"ate\"\nframes 30\ndump " +
                               ScriptWord(file("typed.txt")) + "\n";
    ASSERT_NO_FATAL_FAILURE(RunHeadless(box, script));

    // M: the settings alone.
    const std::vector<SDumpedObject> hotkey = ReadObjectTree(file("hotkey.txt"));
    EXPECT_GE(FindObject(hotkey, "SETTINGS"), 0) << ReadWholeFile(file("hotkey.txt"));
    EXPECT_LT(FindObject(hotkey, "GLOB-SEARCH"), 0) << "no search under the settings";
    ASSERT_LT(FindObject(ReadObjectTree(file("closed.txt")), "SETTINGS"), 0);

    // "l" opened the search and is the first letter of its text.
    const std::vector<SDumpedObject> typed = ReadObjectTree(file("typed.txt"));
    ASSERT_GE(FindObject(typed, "LOOKUP-CTRL"), 0) << ReadWholeFile(file("typed.txt"));
    EXPECT_EQ(Joined(EntryTexts(typed)), Joined({"late"}));
    EXPECT_TRUE(Holds(WindowTexts(file("typed.txt")), "Songs (" + songs + ")"))
        << Joined(WindowTexts(file("typed.txt")));
}

// The search opened while the pages still slide keeps its keyboard when
// they land: the word typed then is its text and finds what sqlite3 finds,
// and no letter of it acts as a hotkey (the log tells of no text lost).
TEST(GlobalSearchRun, OpenedWhileThePagesSlideItKeepsItsKeyboardWhenTheyLand) {
    ProgramSandbox box("global-search-slide");
    ASSERT_NO_FATAL_FAILURE(UseTheScannedLibrary(box));
    const std::string songs = TitlesHolding(box, "tram");
    const auto file = [&](const char* name) { return box.root.File(name); };
    ASSERT_NO_FATAL_FAILURE(RunHeadless(
        box,
        "frames 10\nkey Right\nframes 20\ncmd 17 1 0 0 0\nframes 60\n"
        "text \"tram\"\nframes 30\ndump " +
            ScriptWord(file("slid.txt")) + "\nshot " + ScriptWord(file("slid.png")) + "\n"));

    const std::string log = ReadWholeFile(box.Log());
    EXPECT_EQ(log.find("no keyboard shown"), std::string::npos) << log;
    const std::vector<SDumpedObject> slid = ReadObjectTree(file("slid.txt"));
    ASSERT_GE(FindObject(slid, "LOOKUP-CTRL"), 0) << ReadWholeFile(file("slid.txt"));
    EXPECT_EQ(Joined(EntryTexts(slid)), Joined({"tram"}));
    EXPECT_TRUE(Holds(WindowTexts(file("slid.txt")), "Songs (" + songs + ")"))
        << Joined(WindowTexts(file("slid.txt")));
    EXPECT_EQ("", DialogRegionFailures(file("slid.txt"), file("slid.png"), "GLOB-SEARCH", {}));
}

}  // namespace global_search_run
}  // namespace ovix::mp::host::testing
