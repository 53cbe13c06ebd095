// The folder watchers of the real program, headless: a FLAC copied into a
// music folder and into a granted folder while it runs reaches the library
// (sqlite3 reads it) without a restart, after one refresh command per batch;
// a write into a file that is there sends nothing; a granted folder deleted
// whole is reported gone once and the program goes on. The platform's
// deletions in a granted folder never follow a link.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "kestrov/testing.h"
#include "player_library.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace watchers_run {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

// Each wait is for a state, bounded (30 s, a look every 0.1 s: each look
// starts sqlite3, and a sanitized player's scan takes many); the program is
// stopped by SIGTERM and must end within the bound of ShellStopBounded,
// which the script defines first.
constexpr const char kDriver[] = R"SH(
set -u
"$@" &
player=$!
until_true() { for i in $(seq 1 300); do if eval "$1"; then return 0; fi; sleep 0.1; done; echo "timed out: $1" >> $OUT/errors; return 1; }
titles() { sqlite3 -batch -noheader -newline ' ' "$DB" "SELECT title FROM plist_music_details ORDER BY title" 2>/dev/null; }
until_true '[ "$(titles)" = "GrantOld MusicOld " ]'
cp "$NEW/MusicNew.flac" "$MUSIC/"
cp "$NEW/GrantNew.flac" "$GRANTED/"
until_true '[ "$(titles)" = "GrantNew GrantOld MusicNew MusicOld " ]'
grep -c "command 32 " "$LOG" > $OUT/rescans-after-copy
# A write into a file that is there, then a change the Documents watch
# reports: the write's events, had there been any, come before it.
cat "$NEW/MusicNew.flac" >> "$MUSIC/MusicOld.flac"
mkdir "$DOCUMENTS/marker"
until_true 'grep -q "folder watch: \"$DOCUMENTS\" changed" "$LOG"'
grep -c "folder watch: \"$MUSIC\" changed" "$LOG" > $OUT/music-changes
rm -rf "$GRANTED"
until_true 'grep -q "disconnected" "$LOG"'
stop_bounded $player
echo $status > $OUT/status
)SH";

// A later start without the folders on the command line: the music
// folder, a source since the first start, is watched all the same (the
// refresh every start runs comes later, and would bring the song in too).
constexpr const char kLaterStart[] = R"SH(
set -u
"$@" &
player=$!
until_true() { for i in $(seq 1 300); do if eval "$1"; then return 0; fi; sleep 0.1; done; echo "timed out: $1" >> $OUT/errors; return 1; }
titles() { sqlite3 -batch -noheader -newline ' ' "$DB" "SELECT title FROM plist_music_details ORDER BY title" 2>/dev/null; }
until_true 'grep -q "folder watchers: .* folders watched" "$LOG"'
cp "$NEW/MusicLater.flac" "$MUSIC/"
until_true 'grep -q "folder watch: \"$MUSIC\" changed" "$LOG"'
until_true 'titles | grep -q MusicLater'
stop_bounded $player
echo $status > $OUT/later-status
)SH";

TEST(WatchersRun, NewSongsReachTheLibraryAndAGoneGrantIsReportedOnce) {
    ProgramSandbox box("watchers-run");
    ASSERT_TRUE(box.root.ok());
    const std::string root = fs::canonical(box.root.path()).string();
    const std::string music = root + "/music", granted = root + "/granted", fresh = root + "/new",
                      out = root + "/out";
    for (const std::string& folder : {music, granted, fresh, out}) fs::create_directories(folder);
    const auto song = [](const std::string& path, const char* title, const char* tone) {
        ASSERT_TRUE(kt::Run({"sox", "-q", "-n", "-r", "44100", "-c", "2", "-b", "16", path, "synth",
                             "1", "sine", tone}));
        ASSERT_TRUE(kt::Run({"metaflac", std::string("--set-tag=TITLE=") + title,
                             "--set-tag=ARTIST=Watcher", path}));
    };
    song(music + "/MusicOld.flac", "MusicOld", "330");
    song(granted + "/GrantOld.flac", "GrantOld", "440");
    song(fresh + "/MusicNew.flac", "MusicNew", "550");
    song(fresh + "/GrantNew.flac", "GrantNew", "660");
    song(fresh + "/MusicLater.flac", "MusicLater", "770");
    const std::string driver = root + "/driver.sh", later = root + "/later.sh";
    WriteText(driver, ShellStopBounded() + kDriver);
    WriteText(later, ShellStopBounded() + kLaterStart);
    const std::string documents = fs::path(box.LibraryFolder()).parent_path().string();
    const std::string later_log = root + "/later-log.txt";

    // The first start with the folders given, then one without them.
    const auto start = [&](const std::string& script, const std::string& log_file,
                           const std::vector<std::string>& folders) {
        std::vector<std::string> command = {"env", "-i", "--chdir=" + box.cwd};
        for (const std::string& e : DrawingEnvironment(box)) command.push_back(e);
        for (const std::string& e :
             {"OUT=" + out, "MUSIC=" + music, "GRANTED=" + granted, "NEW=" + fresh,
              "DOCUMENTS=" + documents, "LOG=" + log_file, "DB=" + LibraryDatabase(box)})
            command.push_back(e);
        for (const std::string& a :
             {std::string("sh"), script, std::string(KESTROVPX_PROGRAM), std::string("--headless"),
              std::string("--size"), std::string("480x800"), std::string("--audio"),
              std::string("null"), std::string("--run-ms"), std::string("60000"),
              std::string("--resources"), box.resources, std::string("--log"), log_file})
            command.push_back(a);
        command.insert(command.end(), folders.begin(), folders.end());
        kt::Run(command);
    };
    start(driver, box.Log(), {"--grant", granted, "--music", music, "uwps://" + granted});
    const std::string log = ReadWholeFile(box.Log());
    EXPECT_EQ(ReadWholeFile(out + "/errors"), "") << log;
    EXPECT_EQ(ReadWholeFile(out + "/status"), "0\n") << log;
    // The music folder, the granted one and Documents are watched.
    for (const std::string& folder : {music, granted, documents})
        EXPECT_NE(log.find(folder), std::string::npos) << folder;
    // The two copies came as one or two batches, one refresh each, whose
    // second argument is 0.
    const int rescans = std::stoi("0" + ReadWholeFile(out + "/rescans-after-copy"));
    EXPECT_GE(rescans, 1) << log;
    EXPECT_LE(rescans, 2) << log;
    for (size_t at = log.find("command 32 "); at != std::string::npos;
         at = log.find("command 32 ", at + 1))
        EXPECT_EQ(log.compare(log.find(" b ", at), 5, " b 0 "), 0) << log.substr(at, 60);
    // The write into MusicOld.flac was no change: only the copy's report.
    EXPECT_EQ(ReadWholeFile(out + "/music-changes"), "1\n") << log;
    // The deleted grant: one line, its watch ended.
    size_t gone = 0;
    for (size_t at = log.find("disconnected"); at != std::string::npos;
         at = log.find("disconnected", at + 1))
        ++gone;
    EXPECT_EQ(gone, 1u) << log;
    EXPECT_NE(log.find("folder watch: \"" + granted + "\" disconnected; its watch ends"),
              std::string::npos)
        << log;

    // The later start watches the stored music folder: the song copied in
    // is reported and reaches the library.
    start(later, later_log, {});
    const std::string again = ReadWholeFile(later_log);
    EXPECT_EQ(ReadWholeFile(out + "/errors"), "") << again;
    EXPECT_EQ(ReadWholeFile(out + "/later-status"), "0\n") << again;
    EXPECT_NE(again.find("folder watch: \"" + music + "\" changed"), std::string::npos) << again;
}

// The driver of a deletion run: the program runs until the library's file
// names are $WANT (each wait bounded), then is stopped by SIGTERM, within the
// bound of ShellStopBounded.
constexpr const char kUntilFiles[] = R"SH(
set -u
"$@" &
player=$!
files() { sqlite3 -batch -noheader -newline ' ' "$DB" "SELECT filename FROM plist_music_details ORDER BY filename" 2>/dev/null; }
ok=0
for i in $(seq 1 300); do if [ "$(files)" = "$WANT" ]; then ok=1; break; fi; sleep 0.1; done
[ $ok = 1 ] || echo "the library holds $(files)" >> $OUT/errors
stop_bounded $player
echo $status > $OUT/status
)SH";

// The platform's deletions the player asks for in a granted folder (its UI
// messages, posted by the script as the player posts them): a link to a
// file and a link to a folder go as links, their targets stay, and the
// library loses the link's row once the folder's watch reports the change.
// A link whose target lies outside the grant, a file outside every grant,
// a path that climbs out with ".." and a folder named as a file are refused
// and stay.
TEST(WatchersRun, PlatformDeletionsRemoveLinksAsLinksAndTheLibraryFollows) {
    ProgramSandbox box("deletion-run");
    ASSERT_TRUE(box.root.ok());
    const std::string root = fs::canonical(box.root.path()).string();
    const std::string granted = root + "/granted", outside = root + "/outside", out = root + "/out";
    for (const std::string& folder : {granted + "/store", granted + "/real", outside, out})
        fs::create_directories(folder);
    const auto song = [](const std::string& path, const char* title) {
        ASSERT_TRUE(kt::Run({"sox", "-q", "-n", "-r", "44100", "-c", "2", "-b", "16", path, "synth",
                             "1", "sine", "440"}));
        ASSERT_TRUE(kt::Run({"metaflac", std::string("--set-tag=TITLE=") + title, path}));
    };
    song(granted + "/store/Target.flac", "Target");
    song(granted + "/real/Real.flac", "Real");
    song(outside + "/Keep.flac", "Keep");
    fs::create_symlink("store/Target.flac", granted + "/Link.flac");
    fs::create_symlink("real", granted + "/linkdir");
    fs::create_symlink("../outside", granted + "/out");
    const std::string driver = root + "/driver.sh", script = root + "/steps.txt";
    WriteText(driver, ShellStopBounded() + kUntilFiles);
    const auto run = [&](const std::string& want, const std::string& steps) {
        WriteText(script, steps);
        fs::remove(out + "/status");
        std::vector<std::string> command = {"env", "-i", "--chdir=" + box.cwd};
        for (const std::string& e : box.Environment()) command.push_back(e);
        for (const std::string& e : {"OUT=" + out, "DB=" + LibraryDatabase(box), "WANT=" + want})
            command.push_back(e);
        for (const std::string& a :
             {std::string("sh"), driver, std::string(KESTROVPX_PROGRAM), std::string("--no-gui"),
              std::string("--audio"), std::string("null"), std::string("--script"), script,
              std::string("--run-ms"), std::string("60000"), std::string("--resources"),
              box.resources, std::string("--log"), box.Log(), std::string("--grant"), granted,
              std::string("--music"), "uwps://" + granted})
            command.push_back(a);
        kt::Run(command);
        EXPECT_EQ(ReadWholeFile(out + "/status"), "0\n") << ReadWholeFile(box.Log());
        return ReadWholeFile(box.Log());
    };
    // The first start scans the grant: the link to a file is a song of its own.
    run("Link.flac Real.flac Target.flac ", "frames 3000\n");
    EXPECT_EQ(Sqlite(LibraryDatabase(box),
                     "SELECT title FROM plist_music_details WHERE filename = 'Link.flac'"),
              "Target");

    // The deletions, each with the path the player would resolve.
    const std::pair<const char*, std::string> deletions[] = {
        {"IO_EXT_DELETE_FILE", granted + "/Link.flac"},
        {"IO_EXT_DELETE_DIR", granted + "/linkdir"},
        {"IO_EXT_DELETE_DIR", granted + "/out"},
        {"IO_EXT_DELETE_FILE", outside + "/Keep.flac"},
        {"IO_EXT_DELETE_FILE", granted + "/../outside/Keep.flac"},
        {"IO_EXT_DELETE_FILE", granted + "/real"},
    };
    std::string steps = "frames 10\n";
    for (const auto& [message, path] : deletions)
        steps += std::string("uimsg ") + message + " \"" + path + "\"\n";
    const std::string log = run("Real.flac Target.flac ", steps + "frames 3000\n");
    EXPECT_EQ(ReadWholeFile(out + "/errors"), "") << log;
    for (const char* link : {"/Link.flac", "/linkdir"}) {
        EXPECT_FALSE(fs::is_symlink(granted + link)) << link;
        EXPECT_NE(log.find(std::string(link) + ": removed"), std::string::npos) << link << log;
    }
    // The targets, and what was refused.
    for (const std::string& kept :
         {granted + "/store/Target.flac", granted + "/real/Real.flac", outside + "/Keep.flac"})
        EXPECT_TRUE(fs::is_regular_file(kept)) << kept;
    EXPECT_TRUE(fs::is_symlink(granted + "/out"));
    EXPECT_EQ(CountOf(log, ": not removed (not in a granted folder, or it cannot be)"), 4u) << log;
    EXPECT_EQ(Sqlite(LibraryDatabase(box), "SELECT count(*) FROM plist_music_details"), "2");
}

}  // namespace watchers_run
}  // namespace ovix::mp::host::testing
