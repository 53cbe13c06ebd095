// The library's sources are refreshed some seconds after every start: on
// the real program, a song put into a music folder while the program was
// not running is in the library (sqlite3) after the next start, without
// the folder being given again, when the source's automatic refresh is on,
// and not when the user switched it off for that source; songs behind a link
// into a disk unplugged between two starts keep their rows, ratings and plays.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "player_library.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace start_refresh_run {

namespace kt = kestrov::testing;

// Long enough for the refresh 15 s after the start and its scan of a
// folder of two songs.
constexpr int kRefreshRunMs = 21000;

bool MakeSong(const std::string& path, const char* frequency) {
    return kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", path, "synth", "1", "sine",
                    frequency, "vol", "0.2"});
}

// One start of the program for `run_ms`, with `extra` arguments; with
// `awaited`, the start ends as soon as a line of its log holds that text.
SSideRun Start(const ProgramSandbox& box, int run_ms, const std::vector<std::string>& extra,
               const std::string& awaited = {}) {
    std::vector<std::string> argv = {"env", "-i", "--chdir=" + box.cwd};
    for (const std::string& e : box.Environment()) argv.push_back(e);
    for (const std::string& a : box.Arguments(run_ms)) argv.push_back(a);
    argv.insert(argv.end(), extra.begin(), extra.end());
    if (!awaited.empty()) {
        const std::string steps = box.root.File("steps.txt");
        WriteText(steps, "await \"" + awaited + "\"\n");
        argv.insert(argv.end(), {"--script", steps});
    }
    return {argv, box.root.File("out.txt")};
}

TEST(StartRefreshRun, ASongAddedBetweenTwoStartsComesInOnlyWhileTheSourceRefreshesItself) {
    ProgramSandbox box("start-refresh");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music");
    std::filesystem::create_directories(music);
    ASSERT_TRUE(MakeSong(music + "/first.flac", "440"));
    // The first start scans the folder and plays its song (a second long):
    // it ends once the song has played to its end.
    ASSERT_TRUE(RunSideBySide({Start(box, 6000, {"--audio", "null", "--music", music},
                                     "now playing position 1000 ms, 0 ms left")})[0])
        << ReadWholeFile(box.Log());
    const std::string db = box.LibraryFolder() + "/kestrovpx.db";
    const std::string songs = "SELECT filename FROM plist_music_details ORDER BY filename";
    ASSERT_EQ(Sqlite(db, songs), "first.flac") << ReadWholeFile(box.Log());
    // The one source, refreshed automatically once its first scan is done.
    ASSERT_EQ(Sqlite(db, "SELECT count(*) FROM plist"), "1");
    const std::string option = "SELECT instr(data, 'AutoRefresh:1') > 0 FROM plist";
    ASSERT_EQ(Sqlite(db, option), "1") << Sqlite(db, "SELECT data FROM plist");

    ASSERT_TRUE(MakeSong(music + "/second.flac", "660"));
    const struct {
        const char* what;
        const char* to;  // the source's option, from "AutoRefresh:1"
        const char* after;
        // What ends the start once the refresh has written the library;
        // without it the start runs its whole time (the refresh may not come).
        const char* awaited;
    } kCases[] = {
        // Switched off, the start leaves the source as it is.
        {"automatic refresh off", "AutoRefresh:0", "first.flac", ""},
        {"automatic refresh on", "AutoRefresh:1", "first.flac\nsecond.flac",
         "ui message DB_UPDATED"},
    };
    // Each case's start from a copy of the first start's state, the two side
    // by side: the one the refresh must not come to runs its whole time.
    std::vector<std::unique_ptr<ProgramSandbox>> boxes;
    std::vector<SSideRun> starts;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        boxes.push_back(std::make_unique<ProgramSandbox>("start-refresh-case"));
        const ProgramSandbox& copy = *boxes.back();
        ASSERT_TRUE(CopyScannedState(box, copy));
        const std::string copied = copy.LibraryFolder() + "/kestrovpx.db";
        Sqlite(copied, std::string("UPDATE plist SET data = replace(data, 'AutoRefresh:1', '") +
                           c.to + "')");
        ASSERT_EQ(Sqlite(copied, option), c.to[12] == '1' ? "1" : "0");
        starts.push_back(Start(copy, kRefreshRunMs, {"--audio", "null"}, c.awaited));
    }
    const std::vector<bool> ran = RunSideBySide(starts);
    for (size_t i = 0; i < std::size(kCases); ++i) {
        SCOPED_TRACE(kCases[i].what);
        const ProgramSandbox& copy = *boxes[i];
        ASSERT_TRUE(ran[i]) << ReadWholeFile(copy.Log());
        EXPECT_EQ(Sqlite(copy.LibraryFolder() + "/kestrovpx.db", songs), kCases[i].after)
            << ReadWholeFile(copy.Log());
    }
}

// A song's file with its tags, made by sox and tagged by metaflac.
bool MakeTaggedSong(const std::string& path, const std::string& title, const std::string& album) {
    return MakeSong(path, "550") &&
           kt::Run({"metaflac", "--set-tag=TITLE=" + title, "--set-tag=ALBUM=" + album,
                    "--set-tag=ARTIST=Field Band", path});
}

// Songs whose tags another program changed between two starts (metaflac, as
// a tag editor writes them: new bytes and a new modification time) are read
// again by the refresh the start runs for the folder it is given: their new
// titles and album are in the library, each under its own id with its
// rating and play statistics, and the album no song holds any more is gone;
// the songs nobody touched keep their rows as they were.
TEST(StartRefreshRun, SongsChangedInPlaceAreReadAgainWithTheirIdsRatingsAndPlays) {
    ProgramSandbox box("start-refresh-changed");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music");
    std::filesystem::create_directories(music + "/hills");
    std::filesystem::create_directories(music + "/coast");
    for (int i = 1; i <= 4; ++i) {
        ASSERT_TRUE(MakeTaggedSong(music + "/hills/" + std::to_string(i) + ".flac",
                                   "Hill " + std::to_string(i), "Hills"));
    }
    ASSERT_TRUE(MakeTaggedSong(music + "/coast/5.flac", "Shore", "Coast"));
    const std::vector<std::string> scan = {"--audio", "null", "--music", music};
    ASSERT_EQ(RunFirstStartUntil(box, scan, "ui message DB_UPDATED"), 0)
        << ReadWholeFile(box.Log());
    const std::string db = box.LibraryFolder() + "/kestrovpx.db";
    const std::string rows =
        "SELECT d.filename, d.guid, d.title, a.name, d.filetime FROM plist_music_details AS d "
        "LEFT JOIN plist_album AS a ON a.guid = d.album ORDER BY d.filename";
    const std::string before = Sqlite(db, rows);
    ASSERT_EQ(CountOf(before, "\n"), 4u) << before;
    // The user's data of the two songs that change.
    Sqlite(db,
           "INSERT INTO rating_music (guid, user, auto) SELECT guid, 4, 0 FROM "
           "plist_music_details WHERE filename IN ('2.flac', '5.flac');"
           "INSERT INTO plist_most_played SELECT guid, 7 FROM plist_music_details WHERE "
           "filename IN ('2.flac', '5.flac');");
    const std::string userData =
        "SELECT r.guid, r.user, p.times_play FROM rating_music AS r JOIN plist_most_played AS p "
        "ON p.guid = r.guid ORDER BY r.guid";
    const std::string userBefore = Sqlite(db, userData);
    ASSERT_EQ(CountOf(userBefore, "\n"), 1u) << userBefore;

    // Another program edits two songs' tags: a title, and a title and the
    // album. Their files' times then lie a minute past the stored ones,
    // whatever second the edit falls in.
    struct SEdit {
        const char* file;
        std::vector<std::string> tags;
    };
    const SEdit edits[] = {
        {"hills/2.flac", {"--remove-tag=TITLE", "--set-tag=TITLE=Hill Two Retitled"}},
        {"coast/5.flac",
         {"--remove-tag=TITLE", "--set-tag=TITLE=Quay", "--remove-tag=ALBUM",
          "--set-tag=ALBUM=Harbour"}},
    };
    for (const SEdit& e : edits) {
        const std::string path = music + "/" + e.file;
        const std::string name = std::filesystem::path(path).filename().string();
        const std::string stored =
            Sqlite(db, "SELECT filetime FROM plist_music_details WHERE filename = '" + name + "'");
        std::vector<std::string> argv = {"metaflac"};
        argv.insert(argv.end(), e.tags.begin(), e.tags.end());
        argv.push_back(path);
        ASSERT_TRUE(kt::Run(argv)) << e.file;
        ASSERT_TRUE(kt::Run({"touch", "-d", "@" + std::to_string(std::stoll(stored) + 60), path}));
    }

    std::filesystem::remove(box.Log());
    ASSERT_EQ(RunFirstStartUntil(box, scan, "ui message DB_UPDATED"), 0)
        << ReadWholeFile(box.Log());
    const std::string after = Sqlite(db, rows);
    // The rows as before, but for the two songs: new texts and times.
    auto row = [&](const std::string& text, const std::string& file) {
        for (const std::string& line : kt::SplitLines(text))
            if (line.rfind(file + "|", 0) == 0) return line;
        return std::string();
    };
    auto timeOf = [&](const std::string& file) {
        std::string out;
        kt::RunCapture({"stat", "-c", "%Y", music + "/" + file}, out);
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    };
    for (const char* same : {"1.flac", "3.flac", "4.flac"})
        EXPECT_EQ(row(after, same), row(before, same)) << same;
    const std::string two = row(before, "2.flac");
    const std::string five = row(before, "5.flac");
    const std::string twoId = two.substr(7, two.find('|', 7) - 7);
    const std::string fiveId = five.substr(7, five.find('|', 7) - 7);
    EXPECT_EQ(row(after, "2.flac"),
              "2.flac|" + twoId + "|Hill Two Retitled|Hills|" + timeOf("hills/2.flac"))
        << after;
    EXPECT_EQ(row(after, "5.flac"), "5.flac|" + fiveId + "|Quay|Harbour|" + timeOf("coast/5.flac"))
        << after;
    EXPECT_EQ(Sqlite(db, userData), userBefore);
    EXPECT_EQ(Sqlite(db, "SELECT count(*) FROM plist_music"), "5");
    // The album no song holds any more went with the refresh.
    EXPECT_EQ(Sqlite(db,
                     "SELECT group_concat(name, ' ') FROM (SELECT name FROM plist_album "
                     "ORDER BY name)"),
              "Harbour Hills");
}

// A music folder that reaches one of its folders through a link into
// another disk: the disk unplugged between two starts, the link names
// nothing, and the refresh the next start runs deletes nothing (sqlite3):
// the songs behind the link keep their rows, ratings and plays, and the log
// says which folder could not be read.
TEST(StartRefreshRun, SongsBehindALinkToAnUnpluggedDiskKeepTheirRatingsAndPlays) {
    ProgramSandbox box("start-refresh-unplugged");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music"), disk = box.root.File("disk");
    std::filesystem::create_directories(music + "/home");
    std::filesystem::create_directories(disk + "/Live");
    ASSERT_TRUE(MakeTaggedSong(music + "/home/1.flac", "Hearth", "Home"));
    for (const char* name : {"2", "3"})
        ASSERT_TRUE(
            MakeTaggedSong(disk + "/Live/" + name + ".flac", std::string("Stage ") + name, "Live"));
    std::filesystem::create_directory_symlink(disk + "/Live", music + "/live");
    const std::vector<std::string> scan = {"--audio", "null", "--music", music};
    ASSERT_EQ(RunFirstStartUntil(box, scan, "ui message DB_UPDATED"), 0)
        << ReadWholeFile(box.Log());
    const std::string db = box.LibraryFolder() + "/kestrovpx.db";
    Sqlite(db,
           "INSERT INTO rating_music (guid, user, auto) SELECT guid, 5, 0 FROM "
           "plist_music_details;"
           "INSERT INTO plist_most_played SELECT guid, 3 FROM plist_music_details;");
    // Each song with its source link, rating and plays; the folders.
    const std::string kept =
        "SELECT d.filename, d.title, r.user, p.times_play FROM plist_music_details AS d "
        "JOIN plist_music AS m ON m.guid = d.guid JOIN rating_music AS r ON r.guid = d.guid "
        "JOIN plist_most_played AS p ON p.guid = d.guid ORDER BY d.filename;"
        "SELECT path FROM plist_directory ORDER BY path";
    const std::string state = Sqlite(db, kept);
    ASSERT_EQ(CountOf(state, "|5|3"), 3u) << state;

    std::filesystem::rename(disk, disk + ".unplugged");
    std::filesystem::remove(box.Log());
    ASSERT_EQ(RunFirstStartUntil(box, scan, "ui message DB_UPDATED"), 0)
        << ReadWholeFile(box.Log());
    EXPECT_EQ(Sqlite(db, kept), state);
    EXPECT_EQ(CountOf(ReadWholeFile(box.Log()), "folder cannot be read: " + music + "/live"), 1u)
        << ReadWholeFile(box.Log());
}

}  // namespace start_refresh_run
}  // namespace ovix::mp::host::testing
