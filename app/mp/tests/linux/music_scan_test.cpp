// The real program given a music folder with --music: the first start makes
// it a library source named after the folder and scans it; later starts
// refresh it (files added, deleted, renamed and retagged change exactly
// their rows); a library without the settings version row is scanned again
// in full once (a retag that kept the file's time is read too), and the
// version row keeps a later start from
// doing so; a folder that is gone changes nothing. Ratings and play
// statistics of kept tracks survive all of it; a track of two ARTIST
// comments has both as its artist, as metaflac exports them. Files are
// made by sox and tagged by metaflac; sqlite3 reads what the program left.
// And the first start on the generated library, checked against mutagen,
// ffprobe and cuebreakpoints.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "db/db.h"
#include "kestrov/testing.h"
#include "program_sandbox.h"
#include "scan_library.h"

namespace ovix::mp::host::music_scan {
namespace {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;
using ovix::mp::host::testing::kScriptRunBudgetMs;
using ovix::mp::host::testing::ProgramSandbox;
using ovix::mp::host::testing::Sqlite;
using ovix::mp::host::testing::WriteText;

// Long enough for the scans of a few files; a full rescan may wait for a
// running source job first (5000 ms steps).
constexpr int kRunMs = 4000;
constexpr int kRescanRunMs = 9000;
// The generated library's first scan (about 300 files, a 300-deep chain):
// the start stops once the scan has filled the library (its first update,
// "ui message DB_UPDATED", comes after the new source's job), and the run
// time only bounds a start that never gets there.
constexpr int kLibraryRunMs = kScriptRunBudgetMs;
constexpr char kLibraryScanned[] = "await \"ui message DB_UPDATED\"\n";

void MakeTrack(const std::string& path, const std::string& title) {
    fs::create_directories(fs::path(path).parent_path());
    ASSERT_TRUE(kt::Run(
        {"sox", "-q", "-n", "-r", "44100", "-c", "2", path, "synth", "1.5", "sine", "330"}));
    ASSERT_TRUE(kt::Run({"metaflac", "--remove-all-tags", "--set-tag=TITLE=" + title,
                         "--set-tag=ARTIST=Player", "--set-tag=ALBUM=Music", path}));
}

// Sets the file's title as a tag editor does: new bytes and a new time,
// here a minute past `after` (whatever second the edit falls in); with
// `keepTime` as metaflac's --preserve-modtime leaves it, the time as it was.
void Retag(const std::string& path, const std::string& title, long long after, bool keepTime) {
    std::vector<std::string> argv = {"metaflac", "--remove-tag=TITLE", "--set-tag=TITLE=" + title};
    if (keepTime) argv.push_back("--preserve-modtime");
    argv.push_back(path);
    ASSERT_TRUE(kt::Run(argv));
    if (!keepTime) {
        ASSERT_TRUE(kt::Run({"touch", "-d", "@" + std::to_string(after + 60), path}));
    }
}

class MusicFolder : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(box_.root.ok());
        music_ = box_.root.File("My Music");
        MakeTrack(music_ + "/Album/01 one.flac", "One");
        MakeTrack(music_ + "/Album/02 two.flac", "Two");
        MakeTrack(music_ + "/Album/CD 2/03 three.flac", "Three");
        MakeTrack(music_ + "/Other/four.flac", "Four");
        db_ = CDb::DatabasePath(box_.LibraryFolder());
    }

    // A start with `folder`, for `run_ms`; with `until_scanned` it stops
    // once the library's update after the source's scan has come instead
    // (kLibraryScanned: the scan's job ends with it), the run time only
    // bounding a start that never gets there.
    void Start(const std::string& folder, int run_ms = kRunMs, bool until_scanned = false) {
        std::vector<std::string> command = {"env", "-i", "--chdir=" + box_.cwd};
        for (const std::string& e : box_.Environment()) command.push_back(e);
        for (const std::string& a : box_.Arguments(until_scanned ? kLibraryRunMs : run_ms))
            command.push_back(a);
        if (until_scanned) {
            const std::string steps = box_.root.File("scan-steps.txt");
            WriteText(steps, kLibraryScanned);
            command.push_back("--script");
            command.push_back(steps);
        }
        command.push_back("--music");
        command.push_back(folder);
        ASSERT_TRUE(kt::Run(command)) << "see " << box_.Log();
        ASSERT_EQ(Sqlite(db_, "PRAGMA integrity_check;"), "ok");
    }
    // The library's tracks as "folder/file|title", sorted.
    std::string Tracks() {
        // (the folder's length in bytes, so the path is cut as bytes: SQLite
        // counts a text's characters, and the checkout's path may hold
        // letters of more than one byte)
        return Sqlite(
            db_, "SELECT CAST(substr(CAST(f.path AS BLOB), " + std::to_string(music_.size() + 2) +
                     ") AS TEXT) || '/' || d.filename || '|' || d.title FROM plist_music_details d "
                     "JOIN plist_directory f ON f.guid = d.loc JOIN plist_music m ON "
                     "m.guid = d.guid ORDER BY 1;");
    }
    void RateAndPlay(const std::string& file) {
        const std::string guid = Guid(file);
        Sqlite(db_, "INSERT INTO rating_music (guid, user, auto) VALUES (" + guid +
                        ", 5, 0); INSERT INTO plist_most_played (guid, times_play) VALUES (" +
                        guid +
                        ", 3); INSERT INTO plist_recently_played_v2 (guid, timestamp) "
                        "VALUES (" +
                        guid + ", 1700000001);");
    }
    std::string UserRows(const std::string& file) {
        const std::string guid = Guid(file);
        return Sqlite(db_, "SELECT (SELECT user FROM rating_music WHERE guid = " + guid +
                               ") || ',' || (SELECT times_play FROM plist_most_played WHERE "
                               "guid = " +
                               guid +
                               ") || ',' || (SELECT timestamp FROM plist_recently_played_v2 "
                               "WHERE guid = " +
                               guid + ");");
    }
    std::string Guid(const std::string& file) {
        return "(SELECT guid FROM plist_music_details WHERE filename = '" + file + "')";
    }

    ProgramSandbox box_{"kestrovpx-music"};
    std::string music_;
    std::string db_;
};

TEST_F(MusicFolder, BecomesASourceAndLaterStartsKeepItInStep) {
    // A second ARTIST comment beside the first, as a tagger writes a track
    // of two artists.
    const std::string four = music_ + "/Other/four.flac";
    ASSERT_TRUE(kt::Run({"metaflac", "--set-tag=ARTIST=Anna Berg", four}));
    std::string exported;
    ASSERT_TRUE(kt::RunCapture({"metaflac", "--export-tags-to=-", four}, exported));
    std::string artists;
    for (size_t at = 0; (at = exported.find("ARTIST=", at)) != std::string::npos;) {
        const size_t end = exported.find('\n', at);
        if (!artists.empty()) artists += "; ";
        artists += exported.substr(at + 7, end - at - 7);
        at = end;
    }
    ASSERT_EQ(artists, "Player; Anna Berg");

    // First start: one source named after the folder, every file once.
    Start(music_, kRunMs, true);
    // The track's artist is both, in the file's order.
    EXPECT_EQ(Sqlite(db_,
                     "SELECT a.name FROM plist_music_details d JOIN plist_artist a ON "
                     "a.guid = d.artist WHERE d.filename = 'four.flac';"),
              artists);
    EXPECT_EQ(Sqlite(db_, "SELECT name FROM plist;"), "My Music");
    EXPECT_EQ(Sqlite(db_, "SELECT path FROM plist_directory_top_level;"), music_);
    const std::string first =
        "Album/01 one.flac|One\nAlbum/02 two.flac|Two\nAlbum/CD 2/03 three.flac|Three\n"
        "Other/four.flac|Four";
    EXPECT_EQ(Tracks(), first);
    EXPECT_EQ(Sqlite(db_, "SELECT version FROM settings WHERE name = 'SETTING__VERSION';"), "1");
    RateAndPlay("01 one.flac");
    RateAndPlay("03 three.flac");

    // A refresh: the added, deleted and renamed files change their rows, and
    // a file retagged since its row is read again under its own id.
    MakeTrack(music_ + "/Other/five.flac", "Five");
    fs::remove(music_ + "/Other/four.flac");
    fs::rename(music_ + "/Album/02 two.flac", music_ + "/Album/02 deux.flac");
    const std::string three = music_ + "/Album/CD 2/03 three.flac";
    const auto storedTime = [&] {
        return std::stoll(Sqlite(
            db_, "SELECT filetime FROM plist_music_details WHERE filename = '03 three.flac';"));
    };
    Retag(three, "Drei", storedTime(), false);
    Start(music_, kRunMs, true);
    EXPECT_EQ(Sqlite(db_, "SELECT count(*) FROM plist;"), "1");
    EXPECT_EQ(Tracks(),
              "Album/01 one.flac|One\nAlbum/02 deux.flac|Two\nAlbum/CD 2/03 three.flac|Drei\n"
              "Other/five.flac|Five");
    EXPECT_EQ(UserRows("01 one.flac"), "5,3,1700000001");
    EXPECT_EQ(UserRows("03 three.flac"), "5,3,1700000001");

    // A retag that keeps the file's time (as --preserve-modtime does) leaves
    // no trace a refresh could see; without the version row one full rescan
    // reads every file's tags.
    Retag(three, "Trois", 0, true);
    Sqlite(db_, "DELETE FROM settings WHERE name = 'SETTING__VERSION';");
    Start(music_, kRescanRunMs);
    EXPECT_EQ(Tracks(),
              "Album/01 one.flac|One\nAlbum/02 deux.flac|Two\nAlbum/CD 2/03 three.flac|Trois\n"
              "Other/five.flac|Five");
    EXPECT_EQ(Sqlite(db_, "SELECT version FROM settings WHERE name = 'SETTING__VERSION';"), "1");
    EXPECT_EQ(UserRows("01 one.flac"), "5,3,1700000001");
    EXPECT_EQ(UserRows("03 three.flac"), "5,3,1700000001");

    // The folder is gone (an unplugged disk): nothing changes.
    const std::string moved = box_.root.File("elsewhere");
    fs::rename(music_, moved);
    Start(music_);
    EXPECT_EQ(Tracks(),
              "Album/01 one.flac|One\nAlbum/02 deux.flac|Two\nAlbum/CD 2/03 three.flac|Trois\n"
              "Other/five.flac|Five");
    EXPECT_EQ(UserRows("01 one.flac"), "5,3,1700000001");
    EXPECT_EQ(Sqlite(db_, "SELECT count(*) FROM plist;"), "1");
}

TEST(MusicFolderLibrary, TheFirstStartScansTheGeneratedLibrary) {
    const std::string top = ovix::mp::testing::ScanLibraryFolder();
    ASSERT_FALSE(top.empty());
    ProgramSandbox box("kestrovpx-library-scan");
    ASSERT_TRUE(box.root.ok());
    const std::string steps = box.root.File("steps.txt");
    WriteText(steps, kLibraryScanned);
    std::vector<std::string> command = {"env", "-i", "--chdir=" + box.cwd};
    for (const std::string& e : box.Environment()) command.push_back(e);
    for (const std::string& a : box.Arguments(kLibraryRunMs)) command.push_back(a);
    command.insert(command.end(), {"--script", steps, "--music", top});
    ASSERT_TRUE(kt::Run(command)) << "see " << box.Log();

    const std::string db = CDb::DatabasePath(box.LibraryFolder());
    EXPECT_EQ(Sqlite(db, "PRAGMA integrity_check;"), "ok");
    EXPECT_EQ(Sqlite(db, "SELECT name FROM plist;"), fs::path(top).filename().string());
    // The checker reads the source the scan made as any source.
    EXPECT_EQ(ovix::mp::testing::CheckScannedLibrary(db, false, true), "");
}

}  // namespace
}  // namespace ovix::mp::host::music_scan
