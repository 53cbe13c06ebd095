// The user's playlists through the real program, headless, in one start: a
// long press on the queue's row opens its management dialog; Export writes
// the queue as a new M3U8 file into the playlists folder and the rescan
// that follows brings it into the library through a new Documents source
// (sqlite3 reads plist and plist_ext_details_v2); Add to Playlist opens the
// chooser of the user's playlists, which lists that file, and its New button
// makes an empty playlist the same source holds (no second Documents
// source), listed and checked in the chooser at once. Playlists filled from
// the chooser and from a multi-selection hold the chosen tracks in order
// (their path lines equal sqlite3's paths, each "#EXTINF" ffprobe's length),
// one plays as the concatenated flac -d of its tracks (the top strip's
// add-to-playlist item then offers the other playlist, not the one playing),
// and a rename moves its file and its library rows. The start removes what
// an export killed before its rename left in the playlists folder, and only
// that. A large playlist's rows the fast scroller jumped to show their
// titles at once, and stay where they are once every file is read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "db/db.h"
#include "kestrov/testing.h"
#include "kestrov/text_pattern.h"
#include "object_tree_file.h"
#include "playback_fixtures.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace playlists_run {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

// The library's reload once a scan changed a source: it lets the open lists
// go (the queue too) and rebuilds the TOP list, so the taps wait for it.
const std::string kAwaitReload = "await \"library reload (sources changed\"\nframes 30\n";

// At 480 x 800: the queue's row of the library's TOP list, the queue
// dialog's button column and its rows, the chooser's New button.
constexpr int kQueueRowX = 200, kQueueRowY = 600, kButtonX = 447, kAddRowY = 338, kExportRowY = 432,
              kNewX = 208, kNewY = 773;

std::string PlistTap(int x, int y) {
    const std::string at = std::to_string(x) + " " + std::to_string(y);
    return "down " + at + "\nframes 12\nup " + at + "\nframes 30\n";
}

std::string PlistLongPress(int x, int y) {
    const std::string at = std::to_string(x) + " " + std::to_string(y);
    return "down " + at + "\nframes 90\nup " + at + "\nframes 30\n";
}

std::vector<std::string> Lines(const std::string& text) {
    return kestrov::testing::SplitLines(text, true);
}

// One headless run at 480 x 800 without sound over `music` with `steps` as
// its script (a minute at most); true when the program ended well.
bool RunSilentSteps(const ProgramSandbox& box, const std::string& music, const std::string& steps) {
    const std::string script = box.root.File("steps.txt");
    WriteText(script, steps);
    return kt::Run(
        HeadlessCommand(box, {"--size", "480x800", "--audio", "null", "--music", music, "--script",
                              script, "--run-ms", "60000", "--log", box.Log()}));
}

TEST(PlaylistsRun, TheQueueExportAndANewPlaylistReachTheLibrary) {
    ProgramSandbox box("playlists-run");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music");
    fs::create_directories(music);
    for (int i = 1; i <= 3; ++i)
        ASSERT_TRUE(kt::Run({"sox", "-q", "-n", "-r", "44100", "-c", "2",
                             music + "/song" + std::to_string(i) + ".flac", "synth", "1", "sine",
                             std::to_string(220 * i)}));
    // What an export killed before its rename left in the playlists folder
    // goes at the start; a user's file of another form there, and one of the
    // same form in the music folder, stay.
    const std::string lists = box.LibraryFolder() + "/playlists";
    fs::create_directories(lists);
    for (const std::string& left : {lists + "/queue-old.m3u8.0badf00d.tmp",
                                    lists + "/notes.m3u8.tmp", music + "/mine.m3u8.0badf00d.tmp"})
        WriteText(left, "#EXTM3U\r\n");
    const std::string dialog = box.root.File("queue.txt"), chooser = box.root.File("chooser.txt"),
                      chooser2 = box.root.File("chooser2.txt"), shot = box.root.File("chooser.png");
    // The queue's row opens the queue, which loads it; back on the TOP list
    // its long press opens the dialog. Export's rescan reloads the library
    // again.
    const std::string steps =
        kAwaitReload + ScriptDrag(420, 60, 60) + PlistTap(kQueueRowX, kQueueRowY) +
        "key Escape\nframes 30\n" + PlistLongPress(kQueueRowX, kQueueRowY) + "dump " +
        ScriptWord(dialog) + "\n" + PlistTap(kButtonX, kExportRowY) + kAwaitReload +
        PlistLongPress(kQueueRowX, kQueueRowY) + PlistTap(kButtonX, kAddRowY) + "dump " +
        ScriptWord(chooser) + "\n" + PlistTap(kNewX, kNewY) + "dump " + ScriptWord(chooser2) +
        "\nshot " + ScriptWord(shot) + "\n";
    ASSERT_TRUE(RunSilentSteps(box, music, steps)) << ReadWholeFile(box.Log());

    EXPECT_NE(ReadWholeFile(dialog).find("QUEUE-MNG"), std::string::npos);
    EXPECT_FALSE(fs::exists(lists + "/queue-old.m3u8.0badf00d.tmp"));
    EXPECT_TRUE(fs::exists(lists + "/notes.m3u8.tmp"));
    EXPECT_TRUE(fs::exists(music + "/mine.m3u8.0badf00d.tmp"));
    const std::string db = CDb::DatabasePath(box.LibraryFolder());
    // One Documents source beside the music's, though two files were made.
    EXPECT_EQ(Sqlite(db, "SELECT name FROM plist ORDER BY guid;"), "music\nDocuments");
    const std::vector<std::string> names =
        Lines(Sqlite(db, "SELECT filename FROM plist_ext_details_v2 ORDER BY filename;"));
    ASSERT_EQ(names.size(), 2u) << ReadWholeFile(box.Log());
    const std::string stamp = "-\\d\\d_\\d\\d_\\d\\d-\\d\\d_\\d\\d_\\d{4}\\.m3u8";
    EXPECT_TRUE(kt::MatchesPattern(names[0], "plist" + stamp)) << names[0];
    EXPECT_TRUE(kt::MatchesPattern(names[1], "queue" + stamp)) << names[1];
    // Both are files of the playlists folder under the Documents folder, held
    // by the Documents source.
    const std::string folder = box.LibraryFolder() + "/playlists";
    for (const std::string& name : names) {
        std::ifstream in(folder + "/" + name);
        std::string first;
        ASSERT_TRUE(std::getline(in, first)) << name;
        EXPECT_NE(first.find("#EXTM3U"), std::string::npos) << name;
    }
    EXPECT_EQ(Sqlite(db,
                     "SELECT count(*) FROM plist_ext WHERE plist = "
                     "(SELECT guid FROM plist WHERE name = 'Documents');"),
              "2");
    // The chooser listed the export, then the new playlist too, checked.
    const std::vector<SDialogRow> before = DialogRows(ReadObjectTree(chooser), "LIST-SEL-T[1]");
    ASSERT_EQ(before.size(), 1u) << ReadWholeFile(chooser);
    EXPECT_EQ(before[0].name + ".m3u8", names[1]);
    const std::vector<SDialogRow> after = DialogRows(ReadObjectTree(chooser2), "LIST-SEL-T[1]");
    ASSERT_EQ(after.size(), 2u) << ReadWholeFile(chooser2);
    int checked = 0;
    for (const SDialogRow& row : after) {
        if (row.name + ".m3u8" == names[0]) {
            EXPECT_TRUE(row.on) << row.name;
        }
        checked += row.on ? 1 : 0;
    }
    EXPECT_EQ(checked, 1);
}

// A play list of more files outside the library than its load reads at once
// is opened whole: the queue's export (the player's own writer) holds every
// entry with the title and artist of its file's tags and the length soxi
// gives, the ones read across the frames after the load too.
TEST(PlaylistsRun, ALargeOpenedListHoldsEveryFilesTextsAndLength) {
    ProgramSandbox box("playlists-large");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music"), other = box.root.File("other");
    fs::create_directories(music);
    fs::create_directories(other);
    for (int i = 1; i <= 3; ++i)
        ASSERT_TRUE(kt::Run({"sox", "-q", "-n", "-r", "44100", "-c", "2",
                             music + "/song" + std::to_string(i) + ".flac", "synth", "1", "sine",
                             std::to_string(220 * i)}));
    const char* lengths[] = {"1.3", "2.6", "3.9"};
    std::vector<double> seconds;
    for (int i = 0; i < 3; ++i) {
        const std::string n = std::to_string(i + 1), wav = other + "/tone" + n + ".wav";
        ASSERT_TRUE(kt::Run({"sox", "-q", "-n", "-r", "44100", "-c", "2", wav, "synth", lengths[i],
                             "sine", std::to_string(330 * (i + 1))}));
        ASSERT_TRUE(kt::Run({"flac", "-s", "-f", "--tag=TITLE=Tone " + n, "--tag=ARTIST=Maker",
                             "-o", other + "/tone" + n + ".flac", wav}));
        fs::remove(wav);
        std::string measured;
        ASSERT_TRUE(kt::RunCapture({"soxi", "-D", other + "/tone" + n + ".flac"}, measured));
        seconds.push_back(std::stod(measured));
    }
    // More entries than the load reads at once: the rest are read later.
    constexpr int kEntries = 400;
    const std::string list = other + "/large.m3u8";
    std::string text;
    for (int i = 0; i < kEntries; ++i) text += "tone" + std::to_string(i % 3 + 1) + ".flac\n";
    WriteText(list, text);
    const std::string steps = kAwaitReload + "open \"" + list + "\"\nframes 90\n" +
                              ScriptDrag(420, 60, 60) + "key Escape\nframes 30\n" +
                              PlistLongPress(kQueueRowX, kQueueRowY) +
                              PlistTap(kButtonX, kExportRowY) + kAwaitReload;
    ASSERT_TRUE(RunSilentSteps(box, music, steps)) << ReadWholeFile(box.Log());

    std::vector<std::string> exported;
    for (const auto& item : fs::directory_iterator(box.LibraryFolder() + "/playlists")) {
        if (item.path().filename().string().rfind("queue", 0) == 0)
            exported.push_back(item.path().string());
    }
    ASSERT_EQ(exported.size(), 1u) << ReadWholeFile(box.Log());
    // The writer starts with a byte-order mark and ends lines with CR LF;
    // each entry is its length in whole seconds with its texts, its range in
    // milliseconds and its path.
    std::vector<std::string> infos, ranges, paths;
    for (std::string line : Lines(ReadWholeFile(exported[0]))) {
        if (line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("#EXTINF:", 0) == 0) {
            infos.push_back(line);
        } else if (line.rfind("#EXTPOS:", 0) == 0) {
            ranges.push_back(line);
        } else if (!line.empty() && line[0] != '#') {
            paths.push_back(line);
        }
    }
    ASSERT_EQ(paths.size(), static_cast<std::size_t>(kEntries)) << ReadWholeFile(exported[0]);
    ASSERT_EQ(infos.size(), paths.size()) << ReadWholeFile(exported[0]);
    ASSERT_EQ(ranges.size(), paths.size()) << ReadWholeFile(exported[0]);
    for (int i = 0; i < kEntries; ++i) {
        const int n = i % 3;
        const auto ms = static_cast<long long>(seconds[n] * 1000);
        EXPECT_EQ(infos[i], "#EXTINF:" + std::to_string(ms / 1000) + ", Maker - Tone " +
                                std::to_string(n + 1))
            << "entry " << i;
        EXPECT_EQ(ranges[i], "#EXTPOS:0," + std::to_string(ms)) << "entry " << i;
        EXPECT_EQ(fs::path(paths[i]).filename().string(), "tone" + std::to_string(n + 1) + ".flac")
            << "entry " << i;
    }
}

// On a fresh library the playlists' source is still being made when New
// is pressed: the chooser shows the new playlist, checked, once the
// library holds it (it showed an empty list until reopened).
TEST(PlaylistsRun, ANewPlaylistMadeBeforeThePlaylistsSourceExistsReachesTheChooser) {
    ProgramSandbox box("playlists-fresh");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music");
    fs::create_directories(music);
    ASSERT_TRUE(kt::Run({"sox", "-q", "-n", "-r", "44100", "-c", "2", music + "/song.flac", "synth",
                         "1", "sine", "440"}));
    const std::string chooser = box.root.File("chooser.txt");
    const std::string steps = kAwaitReload + ScriptDrag(420, 60, 60) +
                              PlistTap(kQueueRowX, kQueueRowY) + "key Escape\nframes 30\n" +
                              PlistLongPress(kQueueRowX, kQueueRowY) +
                              PlistTap(kButtonX, kAddRowY) + PlistTap(kNewX, kNewY) + kAwaitReload +
                              "dump " + ScriptWord(chooser) + "\n";
    ASSERT_TRUE(RunSilentSteps(box, music, steps)) << ReadWholeFile(box.Log());
    const std::string db = CDb::DatabasePath(box.LibraryFolder());
    const std::vector<std::string> names =
        Lines(Sqlite(db, "SELECT filename FROM plist_ext_details_v2 ORDER BY filename;"));
    ASSERT_EQ(names.size(), 1u) << ReadWholeFile(box.Log());
    const std::vector<SDialogRow> rows = DialogRows(ReadObjectTree(chooser), "LIST-SEL-T[1]");
    ASSERT_EQ(rows.size(), 1u) << ReadWholeFile(chooser);
    EXPECT_EQ(rows[0].name + ".m3u8", names[0]);
    EXPECT_TRUE(rows[0].on);
}

// The song list's rows (file-name order: Cedar, Birch, Amber), the song
// dialog's "+ Playlist" and "Multiple Selection" rows and the selection
// dialog's "+ Playlist", the chooser's switches and its Cancel; the TOP
// list's Playlists row, a playlist's first song row below its header; the
// group dialog's Rename and file-name buttons once ten wheel notches moved
// its rows, and its Done; a playlist entry's dialog's Position row, and its
// Share row once four notches moved the rows.
constexpr int kSongsY = 507, kCedarY = 120, kBirchY = 200, kAmberY = 280, kEndX = 447,
              kAddToPlaylistY = 420, kMultiSelectY = 500, kSwitchX = 437, kFirstSwitchY = 260,
              kSecondSwitchY = 340, kCancelX = 107, kPlaylistsY = 120, kFirstPlaylistY = 200,
              kSecondPlaylistY = 280, kListSongY = 200, kRenameY = 420, kFileNameX = 443,
              kFileNameY = 580, kDoneX = 340, kDoneY = 773, kPositionY = 580, kShareY = 580;
// The top strip's one item.
constexpr int kStripItemX = 182, kStripItemY = 35;
// The range dialog: the start's seconds up arrow, the end's seconds down
// arrow, Done; the playlist's rows one below the other.
constexpr int kStartSecondUpX = 409, kStartSecondUpY = 293, kEndSecondDownX = 409,
              kEndSecondDownY = 578, kRangeDoneX = 373, kRangeDoneY = 773, kRowStep = 80;

std::string Capture(const std::vector<std::string>& argv) {
    std::string out;
    EXPECT_TRUE(kt::RunCapture(argv, out)) << argv.front();
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// The playlist's path lines, its "#EXTINF" and its "#EXTPOS" lines.
struct SM3u8 {
    std::vector<std::string> paths, lengths, ranges;
};
SM3u8 ReadM3u8(const std::string& file) {
    SM3u8 m;
    std::string text = ReadWholeFile(file);
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    for (std::string line : Lines(text)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("#EXTINF:", 0) == 0)
            m.lengths.push_back(line);
        else if (line.rfind("#EXTPOS:", 0) == 0)
            m.ranges.push_back(line);
        else if (!line.empty() && line[0] != '#')
            m.paths.push_back(line);
    }
    return m;
}

bool HasShownWindow(const std::vector<SDumpedObject>& tree, const std::string& id) {
    for (const SDumpedObject& o : tree)
        if (o.kind == "group" && o.name == id && o.shown) return true;
    return false;
}

// The text of the first shown label of that name.
std::string ShownText(const std::vector<SDumpedObject>& tree, const std::string& name) {
    for (const SDumpedObject& o : tree)
        if (o.kind == "label" && o.shown && o.name == name) return o.text;
    return {};
}

// One script line per BackSpace: the text entry starts with the old text.
std::string Erase(int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += "key BackSpace\n";
    return s;
}

// The titles of the song rows a dump shows, top first.
std::vector<std::string> ShownTitles(const std::string& dump) {
    std::vector<std::string> titles;
    for (const SDumpedObject& o : ReadObjectTree(dump))
        if (o.kind == "label" && o.shown && o.name == "Lbl[TL-NAME]") titles.push_back(o.text);
    return titles;
}

// A large playlist of the library opened from the browser, whose files lie
// outside the library and take milliseconds each to read for their tags
// (megabytes of comments): the listener drags the fast scroller's knob three
// quarters down at once. The rows shown there have their files' titles
// while the files above them are still unread (a dump every two frames after
// the drag; one of them, before the log says the later files are read, shows
// them all: on a slow machine a frame reads fewer files, but the shown ones
// still go first), and once the last file is read the rows stay where the
// listener is, with the same titles, rather than going back to the list's
// start.
TEST(PlaylistsRun, ALargeListsRowsJumpedToShowTheirTitlesAtOnceAndStay) {
    KESTROV_SKIP_UNDER_SANITIZERS(
        "the order of the reads is PlaylistToList's, the rows' refresh SongListTest's; this "
        "one reads megabytes of tags for each of hundreds of entries");
    ProgramSandbox box("playlists-jump");
    ASSERT_TRUE(box.root.ok());
    const std::string lists = box.root.File("lists"), other = box.root.File("other");
    fs::create_directories(lists);
    fs::create_directories(other);
    // A comment block of 2.4 MB: each read of a file's tags parses it.
    std::string comments;
    for (int i = 0; i < 12000; ++i) comments += "COMMENT=" + std::string(200, 'x') + "\n";
    WriteText(box.root.File("comments.txt"), comments);
    constexpr int kFiles = 3, kEntries = 600;
    for (int i = 0; i < kFiles; ++i) {
        const std::string n = std::to_string(i), wav = other + "/tone" + n + ".wav",
                          flac = other + "/tone" + n + ".flac";
        ASSERT_TRUE(kt::Run({"sox", "-q", "-n", "-r", "8000", "-c", "1", "-b", "16", wav, "synth",
                             "1", "sine", std::to_string(300 + 100 * i)}));
        ASSERT_TRUE(kt::Run(
            {"flac", "-s", "-f", "--tag=TITLE=Tone " + n, "--tag=ARTIST=Maker", "-o", flac, wav}));
        ASSERT_TRUE(
            kt::Run({"metaflac", "--import-tags-from=" + box.root.File("comments.txt"), flac}));
        fs::remove(wav);
    }
    std::string text;
    for (int i = 0; i < kEntries; ++i)
        text += other + "/tone" + std::to_string(i % kFiles) + ".flac\n";
    WriteText(lists + "/big.m3u8", text);
    // The library page, its Playlists row, the list's row; a page down shows
    // the fast scroller, whose knob is dragged from its middle: near the
    // list's start it stands whole below the top strip.
    const std::string settle = box.root.File("settle.txt"), read = box.root.File("read.txt");
    std::string knob = "down 470 108\nframes 2\n";
    for (int y = 100; y <= 560; y += 60) knob += "move 470 " + std::to_string(y) + "\nframes 1\n";
    knob += "move 470 560\nframes 2\nup 470 560\n";
    constexpr int kDumps = 40;
    const auto jumped = [&](int k) { return box.root.File("jumped" + std::to_string(k) + ".txt"); };
    std::string series;
    for (int k = 0; k < kDumps; ++k) series += "frames 2\ndump " + ScriptWord(jumped(k)) + " now\n";
    const std::string steps = "await \"ui message DB_UPDATED\"\nframes 30\n" +
                              ScriptDrag(420, 60, 3) + SettledTap(settle, 240, kPlaylistsY) +
                              "frames 20\n" + SettledTap(settle, 240, kFirstPlaylistY) +
                              "frames 20\nkey PageDown\nframes 20\n" + knob + series +
                              "await \"play list: the tags of its later files "
                              "are read\"\nframes 5\ndump " +
                              ScriptWord(read) + " now\n";
    // The script line of each dump of the series, as the log names it.
    std::vector<int> dump_lines;
    {
        std::istringstream lines(steps);
        int number = 0;
        for (std::string line; std::getline(lines, line);) {
            ++number;
            if (line.rfind("dump ", 0) == 0 && line.find("jumped") != std::string::npos)
                dump_lines.push_back(number);
        }
    }
    const std::string script = box.root.File("steps.txt");
    WriteText(script, steps);
    ASSERT_TRUE(kt::Run(
        HeadlessCommand(box, {"--size", "480x800", "--audio", "null", "--music", lists, "--script",
                              script, "--run-ms", "60000", "--log", box.Log()})))
        << ReadWholeFile(box.Log());

    ASSERT_EQ(dump_lines.size(), static_cast<std::size_t>(kDumps));
    const std::string log = ReadWholeFile(box.Log());
    const std::size_t all_read = log.find("play list: the tags of its later files are read");
    ASSERT_NE(all_read, std::string::npos) << log;
    // "N - Tone K" in every row: the entry's place and its file's title.
    const auto place = [](const std::string& row) {
        const std::size_t dash = row.find(" - ");
        return dash == std::string::npos ? -1 : std::stoi(row.substr(0, dash));
    };
    const auto titled = [&](const std::vector<std::string>& rows) {
        if (rows.size() < 8 || place(rows.front()) < 0) return false;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const int n = place(rows[i]);
            if (n != place(rows.front()) + static_cast<int>(i) ||
                rows[i].substr(rows[i].find(" - ") + 3) !=
                    "Tone " + std::to_string((n - 1) % kFiles))
                return false;
        }
        return true;
    };
    std::vector<std::string> at_jump;
    int shown_at = -1;
    for (int k = 0; k < kDumps && shown_at < 0; ++k) {
        const std::vector<std::string> rows = ShownTitles(jumped(k));
        if (titled(rows)) {
            at_jump = rows;
            shown_at = k;
        }
    }
    ASSERT_GE(shown_at, 0) << "no dump of the series shows the rows' titles\n"
                           << ReadWholeFile(jumped(kDumps - 1));
    const std::size_t dumped = log.find(
        "script line " + std::to_string(dump_lines[static_cast<std::size_t>(shown_at)]) + ": dump");
    ASSERT_NE(dumped, std::string::npos) << log;
    EXPECT_LT(dumped, all_read) << "the shown rows had their titles only once every file was read";
    const std::vector<std::string> after = ShownTitles(read);
    const int first = place(at_jump.front());
    // Far past what the load read, and past what the frames read top down
    // in the time of the drag.
    EXPECT_GT(first, kEntries / 2) << at_jump.front();
    EXPECT_EQ(after, at_jump) << ReadWholeFile(read);
}

TEST(PlaylistsRun, FilledPlaylistsHoldTheChosenTracksPlayGaplessAndRename) {
    KESTROV_SKIP_UNDER_SANITIZERS(
        "the chooser and the program's start are driven by this suite's other cases, the "
        "multi-selection and the playlist files' reading and loading by MultiSelection and the "
        "playlists' own tests; this one plays in real time");
    const std::string fixtures = PlaybackFixtures();
    ASSERT_FALSE(fixtures.empty());
    ProgramSandbox box("playlists-fill");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music");
    fs::create_directories(music);
    // Three cuts of one sweep (every frame stands once), tagged: the names
    // give the library's order, the titles the playlists' texts.
    const std::vector<std::pair<std::string, std::string>> cuts = {
        {"a_third", "Cedar"}, {"b_second", "Birch"}, {"c_first", "Amber"}};
    std::map<std::string, std::vector<float>> decoded;
    for (const auto& [name, title] : cuts) {
        const std::string file = music + "/" + name + ".flac";
        ASSERT_TRUE(kt::Run({"cp", fixtures + "/gapless/flac/" + name + ".flac", file}));
        ASSERT_TRUE(kt::Run({"metaflac", "--set-tag=TITLE=" + title, "--set-tag=ARTIST=Grove",
                             "--set-tag=ALBUM=Woods", file}));
        decoded[title] = FlacSamples(file);
        ASSERT_FALSE(decoded[title].empty()) << name;
    }
    ASSERT_EQ(RunFirstStartUntil(box, {"--music", music}, "ui message DB_UPDATED"), 0);
    // The top strip holds the add-to-playlist item alone.
    Sqlite(CDb::DatabasePath(box.LibraryFolder()),
           "INSERT OR REPLACE INTO settings (name, version, data) VALUES ('SETTING__UI', 1, "
           "'PanelTopCtrls:ADDPLIST;');");

    // Each press waits for the screen at rest first.
    const std::string settle = "dump " + ScriptWord(box.root.File("settle.txt")) + "\n";
    const auto tap = [&](int x, int y) { return settle + PlistTap(x, y); };
    const auto hold = [&](int x, int y) { return settle + PlistLongPress(x, y); };
    const std::string chooser = box.root.File("chooser.txt"), ticked = box.root.File("ticked.txt"),
                      playlists = box.root.File("playlists.txt"), wav = box.root.File("out.wav"),
                      position = box.root.File("position.txt"), back = box.root.File("back.txt"),
                      group = box.root.File("group.txt"), group_shot = box.root.File("group.png"),
                      strip = box.root.File("strip.txt"),
                      strip_chooser = box.root.File("strip-chooser.txt"),
                      ranged = box.root.File("ranged.txt");
    // The start plays the songs list once; its last song stays the current
    // one, its row lit.
    std::string s = "await \"track change: \\\"Amber\\\"\"\nawait \"now playing: state 0\"\n" +
                    ScriptDrag(420, 60, 60) + tap(240, kSongsY);
    // From the chooser: Cedar into a new playlist, then Amber.
    s += hold(240, kCedarY) + tap(kEndX, kAddToPlaylistY) + tap(kNewX, kNewY) + kAwaitReload +
         "dump " + ScriptWord(chooser) + "\n" + tap(kSwitchX, kFirstSwitchY) + hold(240, kAmberY) +
         tap(kEndX, kAddToPlaylistY) + tap(kSwitchX, kFirstSwitchY);
    // From a multi-selection: Amber (the lit row) ticked first, then Birch,
    // into a second new playlist (checked when made: off, then on again).
    s += hold(240, kBirchY) + tap(kEndX, kMultiSelectY) + tap(240, kAmberY) + tap(240, kBirchY) +
         "dump " + ScriptWord(ticked) + "\n" + hold(240, kBirchY) + tap(kEndX, kAddToPlaylistY) +
         tap(kNewX, kNewY) + tap(kSwitchX, kSecondSwitchY) + tap(kSwitchX, kSecondSwitchY) +
         tap(kCancelX, kNewY);
    // The first playlist played from its first song; the main screen shows.
    s += "key Escape\nframes 30\n" + tap(240, kPlaylistsY) + tap(240, kFirstPlaylistY) +
         tap(240, kListSongY) +
         "await \"track change: \\\"Cedar\\\"\"\nawait \"track change: \\\"Amber\\\"\"\n"
         "await \"now playing: state 0\"\n";
    // Its last song stays the current one: the top strip's add-to-playlist
    // item (on the now-playing page) offers the other playlist only; back
    // to the library.
    s += ScriptDrag(60, 420, 150) + "dump " + ScriptWord(strip) + "\n" +
         tap(kStripItemX, kStripItemY) + "dump " + ScriptWord(strip_chooser) + "\n" +
         tap(kCancelX, kNewY) + ScriptDrag(420, 60, 60) + ScriptDrag(420, 60, 60);
    // Its first entry's dialog: Position opens the entry's range as a child
    // of it; back in the dialog, Position again: Cedar from its first second
    // on, Done (which closes the song dialog too); Amber up to a second
    // before its end. The playlist played from Cedar plays the two ranges;
    // back in the library, Share hands Cedar's file to the desktop.
    s += hold(240, kListSongY) + tap(kEndX, kPositionY) + "dump " + ScriptWord(position) + "\n" +
         "key Escape\nframes 30\ndump " + ScriptWord(back) + "\n" + tap(kEndX, kPositionY) +
         tap(kStartSecondUpX, kStartSecondUpY) + tap(kRangeDoneX, kRangeDoneY) +
         hold(240, kListSongY + kRowStep) + tap(kEndX, kPositionY) +
         tap(kEndSecondDownX, kEndSecondDownY) + tap(kRangeDoneX, kRangeDoneY) + "dump " +
         ScriptWord(ranged) + "\n" + tap(240, kListSongY) +
         "await \"track change: \\\"Cedar\\\"\"\nawait \"track change: \\\"Amber\\\"\"\n"
         "await \"now playing: state 0\"\n" +
         ScriptDrag(420, 60, 60) + hold(240, kListSongY) + "wheel 4\nframes 20\n" +
         tap(kEndX, kShareY) + "key Escape\nframes 30\ndump " + ScriptWord(playlists) + "\n";
    // The second one's file renamed, then (listed first by its new name) its
    // title.
    s += hold(240, kSecondPlaylistY) + "wheel 10\nframes 20\ndump " + ScriptWord(group) +
         "\nshot " + ScriptWord(group_shot) + "\n" + tap(kFileNameX, kFileNameY) + Erase(40) +
         "text \"Evening Mix.m3u8\"\nkey Return\nframes 30\n" + tap(kDoneX, kDoneY) +
         "await \"playlists: renamed to\"\n" + kAwaitReload + hold(240, kFirstPlaylistY) +
         "wheel 10\nframes 20\n" + tap(kEndX, kRenameY) + Erase(40) +
         "text \"Morning\"\nkey Return\nframes 30\nkey Escape\nframes 30\n";
    const std::string script = box.root.File("steps.txt");
    WriteText(script, s);
    std::filesystem::remove(box.Log());
    ASSERT_TRUE(kt::Run(HeadlessCommand(
        box, {"--size", "480x800", "--audio", "file:" + wav, "--loop", "off", "--music", music,
              "--script", script, "--run-ms", "150000", "--log", box.Log()})))
        << ReadWholeFile(box.Log());
    const std::string log = ReadWholeFile(box.Log());
    const std::string db = CDb::DatabasePath(box.LibraryFolder());
    const std::string folder = box.LibraryFolder() + "/playlists";

    // The new playlist came checked into the chooser.
    const std::vector<SDialogRow> offered = DialogRows(ReadObjectTree(chooser), "LIST-SEL-T[1]");
    ASSERT_EQ(offered.size(), 1u) << ReadWholeFile(chooser);
    EXPECT_TRUE(offered[0].on);

    // Each playlist file: the chosen tracks in the order chosen, each path
    // as the library stores it, each length ffprobe's in whole seconds.
    const auto path_of = [&](const std::string& title) {
        return Sqlite(db,
                      "SELECT d.path || '/' || m.filename FROM plist_music_details m JOIN "
                      "plist_directory d ON d.guid = m.loc WHERE m.title = '" +
                          title + "';");
    };
    const auto length_line = [&](const std::string& title) {
        const double seconds =
            std::stod(Capture({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                               "csv=p=0", path_of(title)}));
        return "#EXTINF:" + std::to_string(static_cast<long long>(seconds)) + ", Grove - " + title;
    };
    const std::vector<std::string> files =
        Lines(Sqlite(db, "SELECT filename FROM plist_ext_details_v2 ORDER BY filename;"));
    ASSERT_EQ(files.size(), 2u) << log;
    // "Evening Mix.m3u8" sorts before "plist-...".
    const std::string renamed = files[0], first = files[1];
    EXPECT_EQ(renamed, "Evening Mix.m3u8");
    const SM3u8 from_chooser = ReadM3u8(folder + "/" + first);
    EXPECT_EQ(from_chooser.paths, (std::vector<std::string>{path_of("Cedar"), path_of("Amber")}))
        << ReadWholeFile(folder + "/" + first);
    // The ranges set with Position stand in the file: Cedar from 1 s to its
    // end, Amber from its start to 1 s before its end (the library's
    // lengths); each "#EXTINF" gives the range's whole seconds.
    const auto library_ms = [&](const std::string& title) {
        return std::stoll(
            Sqlite(db, "SELECT duration FROM plist_music_details WHERE title = '" + title + "';"));
    };
    const long long cedar_ms = library_ms("Cedar"), amber_ms = library_ms("Amber");
    EXPECT_EQ(from_chooser.ranges,
              (std::vector<std::string>{"#EXTPOS:1000," + std::to_string(cedar_ms - 1000),
                                        "#EXTPOS:0," + std::to_string(amber_ms - 1000)}))
        << ReadWholeFile(folder + "/" + first);
    EXPECT_EQ(from_chooser.lengths,
              (std::vector<std::string>{
                  "#EXTINF:" + std::to_string((cedar_ms - 1000) / 1000) + ", Grove - Cedar",
                  "#EXTINF:" + std::to_string((amber_ms - 1000) / 1000) + ", Grove - Amber"}));
    const std::vector<SDumpedObject> after_done = ReadObjectTree(ranged);
    EXPECT_FALSE(HasShownWindow(after_done, "TRACK-SETUP")) << ReadWholeFile(ranged);
    EXPECT_FALSE(HasShownWindow(after_done, "SONG-MNG")) << ReadWholeFile(ranged);
    const SM3u8 from_selection = ReadM3u8(folder + "/" + renamed);
    EXPECT_EQ(from_selection.paths, (std::vector<std::string>{path_of("Amber"), path_of("Birch")}))
        << ReadWholeFile(ticked);
    EXPECT_EQ(from_selection.lengths,
              (std::vector<std::string>{length_line("Amber"), length_line("Birch")}));

    // Played, the first one is its tracks' flac -d output end to end: one
    // unbroken stretch from Cedar's first frame through Amber's last.
    std::vector<float> joined = decoded["Cedar"];
    joined.insert(joined.end(), decoded["Amber"].begin(), decoded["Amber"].end());
    const SWaveSamples played = PlayerWave(wav);
    ASSERT_EQ(played.channels, 2u) << log;
    bool whole = false;
    std::string runs;
    for (const SSourceRun& run : SourceRuns(played, joined, 44100 / 2)) {
        whole = whole || (run.ref == 0 && run.frames == joined.size() / 2);
        runs += " " + std::to_string(run.wav) + "/" + std::to_string(run.ref) + "/" +
                std::to_string(run.frames);
    }
    EXPECT_TRUE(whole) << "stretches (WAV/reference/frames):" << runs << " of "
                       << joined.size() / 2;

    // Played again from Cedar, the playlist plays its two ranges: sox's
    // trim of each file over the range written in the file stands in
    // OUT.wav, started there and stopped there (the frames around it are
    // not the file's). sox rounds the end to the nearest frame, the player
    // may stop a frame short of it.
    const auto range_of = [&](const std::string& title, const char* start, long long ms) {
        const std::string raw = box.root.File(title + "-range.raw");
        EXPECT_TRUE(kt::Run({"sox", path_of(title), "-t", "raw", "-e", "signed", "-b", "16", "-L",
                             raw, "trim", start, std::to_string(ms / 1000.0)}));
        return ReferenceSamples(raw, 16);
    };
    const struct {
        std::string title;
        std::vector<float> cut;
        size_t offset;  // the range's first frame in the file
    } cuts_played[] = {{"Cedar", range_of("Cedar", "1", cedar_ms - 1000), 44100},
                       {"Amber", range_of("Amber", "0", amber_ms - 1000), 0}};
    for (const auto& c : cuts_played) {
        SCOPED_TRACE(c.title);
        const std::vector<float>& file = decoded[c.title];
        const size_t frames = c.cut.size() / 2;
        ASSERT_GT(frames, 44100u / 4);
        const auto frame_is = [&](size_t wav_frame, size_t file_frame) {
            return file_frame < file.size() / 2 && wav_frame < played.samples.size() / 2 &&
                   std::memcmp(&played.samples[wav_frame * 2], &file[file_frame * 2],
                               2 * sizeof(float)) == 0;
        };
        bool alone = false;
        std::string found;
        for (const SSourceRun& run : SourceRuns(played, c.cut, 44100 / 10)) {
            found += " " + std::to_string(run.wav) + "/" + std::to_string(run.ref) + "/" +
                     std::to_string(run.frames);
            if (run.ref != 0 || run.frames + 1 < frames) continue;
            const bool started =
                run.wav == 0 || c.offset == 0 || !frame_is(run.wav - 1, c.offset - 1);
            const bool stopped = !frame_is(run.wav + run.frames, c.offset + run.frames);
            alone = alone || (started && stopped);
        }
        EXPECT_TRUE(alone) << "stretches (WAV/reference/frames):" << found << " of " << frames;
    }

    // The entry's Position: the range dialog in front of the song dialog,
    // from the start to the file's end (whole seconds, as ffprobe's length
    // gives them); closed, the song dialog shows again. Share: this desktop has no share
    // sheet, so the host logs the one file it was handed.
    const std::vector<SDumpedObject> range = ReadObjectTree(position);
    EXPECT_TRUE(HasShownWindow(range, "TRACK-SETUP")) << ReadWholeFile(position);
    const double cedar =
        std::stod(Capture({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                           "csv=p=0", path_of("Cedar")}));
    char end[16];
    std::snprintf(end, sizeof end, "%02d:%02d", static_cast<int>(cedar) / 60,
                  static_cast<int>(cedar) % 60);
    EXPECT_EQ(ShownText(range, "Lbl[START]"), "00:00");
    EXPECT_EQ(ShownText(range, "Lbl[END]"), end);
    const std::vector<SDumpedObject> returned = ReadObjectTree(back);
    EXPECT_FALSE(HasShownWindow(returned, "TRACK-SETUP")) << ReadWholeFile(back);
    EXPECT_TRUE(HasShownWindow(returned, "SONG-MNG"));
    // The top strip's add-to-playlist item over the played playlist: the
    // chooser offers the other playlist alone, not the one playing (checked:
    // it holds Amber, the current song, already).
    const std::vector<SDialogRow> strip_rows =
        DialogRows(ReadObjectTree(strip_chooser), "LIST-SEL-T[1]");
    ASSERT_EQ(strip_rows.size(), 1u) << ReadWholeFile(strip_chooser);
    EXPECT_NE(strip_rows[0].name + ".m3u8", first);
    EXPECT_TRUE(strip_rows[0].on);
    EXPECT_GE(FindObject(ReadObjectTree(strip), "But[TOP-ITEM-7]", true), 0)
        << ReadWholeFile(strip);
    EXPECT_NE(log.find("callback 17 share of 1 files"), std::string::npos) << log;
    EXPECT_NE(log.find("  shared file " + path_of("Cedar") + "\n"), std::string::npos);

    // The playlist's group dialog, region by region: shown, every text in
    // the picture, no icon over a caption.
    EXPECT_EQ(DialogRegionFailures(group, group_shot, "GROUP-MNG", {"--no-overlap"}), "")
        << "see " << group_shot;

    // The rename moved the file, and the library rows with it (the old
    // name's rows are gone, the new name's belong to the Documents source);
    // the title rename reached the library too.
    std::vector<std::string> listed;
    for (const auto& e : fs::directory_iterator(folder)) listed.push_back(e.path().filename());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, files);
    EXPECT_EQ(Sqlite(db,
                     "SELECT count(*) FROM plist_ext e JOIN plist_ext_details_v2 d ON d.guid = "
                     "e.guid WHERE e.plist = (SELECT guid FROM plist WHERE name = 'Documents');"),
              "2");
    EXPECT_EQ(Sqlite(db, "SELECT count(*) FROM plist_ext;"), "2");
    EXPECT_EQ(
        Sqlite(db, "SELECT name FROM plist_ext_details_v2 WHERE filename = '" + renamed + "';"),
        "Morning");
}

}  // namespace playlists_run
}  // namespace ovix::mp::host::testing
