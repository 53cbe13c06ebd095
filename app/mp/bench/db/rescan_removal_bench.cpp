// A rescan's file check after files were deleted from disk, over a library of
// 20,000 tracks in 200 folders of real (empty) files, every track in each of
// three queues (60,000 queue rows, a table without an index on the track) and
// rated. BM_RescanRemovedFiles/N runs the library's check, which lists every
// folder and deletes the rows of the N files gone; BM_RescanRemovedFilesByHand/N
// deletes the same rows with the set-based DELETE statements someone would
// write by hand for SQLite, in one transaction, without the folder walk (N = 0
// of the check is the walk alone). Each iteration starts from a copy of the
// same library file.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <string>
#include <unordered_set>

#include "db/db.h"
#include "db/db_host.h"
#include "db_test_support.h"
#include "pristine_library.h"

namespace ovix::mp {
namespace {

namespace fs = std::filesystem;
using test_support::RunSqlite;
using test_support::WriteFile;

constexpr int kTracks = 20000;
constexpr int kPerFolder = 100;
constexpr std::uint32_t kSource = 1;

// The check runs only while its source's scan does.
struct ScanHost : test_support::TestHost {
    std::uint32_t GetActiveScanSource() override { return kSource; }
};

std::string FileName(int i) { return "t" + std::to_string(i) + ".flac"; }

// The library folder, its host, the music folder and the pristine library
// file, made once.
struct SLibrary : test_support::TPristineLibrary<ScanHost> {
    std::string music;

    SLibrary() : TPristineLibrary("rescan") {
        music = dir + "/music";
        for (int f = 0; f < kTracks / kPerFolder; ++f)
            fs::create_directories(music + "/f" + std::to_string(f));
        for (int i = 0; i < kTracks; ++i) WriteFile(Path(i), "");
        // Track i is 1000000 + i in folder 100 + i / 100 (named f<i / 100>).
        const std::string n = std::to_string(kTracks);
        RunSqlite(dir, Db(),
                  "BEGIN;"
                  "INSERT INTO plist (guid, name, data) VALUES (1, 'S', '');"
                  "INSERT INTO plist_directory_top_level VALUES (1, 1, '" +
                      music +
                      "');"
                      "INSERT INTO plist_directory VALUES (1, 1, '" +
                      music +
                      "');"
                      "WITH RECURSIVE t(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM t WHERE i + 1 "
                      "< " +
                      n +
                      ") INSERT INTO plist_music_details (guid, loc, filename) SELECT 1000000 + "
                      "i, 100 + i / 100, 't' || i || '.flac' FROM t;"
                      "INSERT INTO plist_directory SELECT DISTINCT loc, 1, '" +
                      music +
                      "/f' || (loc - 100) FROM plist_music_details;"
                      "INSERT INTO plist_music SELECT guid, 1, 0, '' FROM plist_music_details;"
                      "INSERT INTO rating_music (guid, user) SELECT guid, 1 + guid % 5 FROM "
                      "plist_music_details;"
                      "INSERT INTO plist_queue_music_v2 SELECT q.n, d.guid, d.guid FROM "
                      "plist_music_details AS d, (SELECT 1 AS n UNION SELECT 2 UNION SELECT 3) "
                      "AS q;"
                      "COMMIT;");
        KeepPristine();
    }
    std::string Path(int i) const {
        return music + "/f" + std::to_string(i / kPerFolder) + "/" + FileName(i);
    }
};

SLibrary& Library() {
    static SLibrary library;
    return library;
}

// N tracks spread evenly over the library: i divisible by kTracks / N.
int Step(int removed) { return removed > 0 ? kTracks / removed : 0; }

// Deletes the files of the N tracks for the benchmark's run and puts them
// back after it.
struct SFilesGone {
    const SLibrary& library;
    int step;
    SFilesGone(const SLibrary& l, int removed) : library(l), step(Step(removed)) {
        if (step != 0)
            for (int i = 0; i < kTracks; i += step) fs::remove(library.Path(i));
    }
    ~SFilesGone() {
        if (step != 0)
            for (int i = 0; i < kTracks; i += step) WriteFile(library.Path(i), "");
    }
};

// Times `remove` on a freshly opened copy of the library, each iteration.
template <class Remove>
void TimeRemoval(benchmark::State& state, const Remove& remove) {
    const SLibrary& library = Library();
    const int removed = static_cast<int>(state.range(0));
    SFilesGone gone(library, removed);
    library.TimeOnFreshCopies(
        state, [&](CDb& db) { remove(db, removed); }, [] {});
}

void BM_RescanRemovedFiles(benchmark::State& state) {
    TimeRemoval(state, [&](CDb& db, int removed) {
        CDb::DirListCache listings;
        std::unordered_set<std::string> tracks;
        std::map<std::string, std::uint64_t> art;
        if (db.CheckPlaylistFiles(kSource, listings, tracks, art) !=
            static_cast<std::uint32_t>(removed))
            state.SkipWithError("the check did not delete the files gone");
    });
}
BENCHMARK(BM_RescanRemovedFiles)
    ->Arg(0)
    ->Arg(250)
    ->Arg(1000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The rows the check deletes for the files gone, by hand.
const char* const kByHand[] = {
    "DELETE FROM plist_music WHERE plist = 1 AND guid IN (SELECT guid FROM gone)",
    "DELETE FROM plist_music_details WHERE guid IN (SELECT guid FROM gone)",
    "DELETE FROM plist_music_cue WHERE music IN (SELECT guid FROM gone)",
    "DELETE FROM plist_music_details_performer WHERE guid IN (SELECT guid FROM gone)",
    "DELETE FROM plist_queue_music_v2 WHERE music IN (SELECT guid FROM gone)",
    "DELETE FROM plist_music_dsp WHERE guid IN (SELECT guid FROM gone)",
    "DELETE FROM plist_music_bpm WHERE guid IN (SELECT guid FROM gone)",
    "DELETE FROM rating_music WHERE guid IN (SELECT guid FROM gone)",
    "DELETE FROM plist_recently_added WHERE guid IN (SELECT guid FROM gone)",
    "DELETE FROM plist_recently_played_v2 WHERE guid IN (SELECT guid FROM gone)",
    "DELETE FROM plist_most_played WHERE guid IN (SELECT guid FROM gone)",
    "DELETE FROM plist_music_ignore_v2 WHERE guid IN (SELECT guid FROM gone)",
    "DROP TABLE gone",
};

void BM_RescanRemovedFilesByHand(benchmark::State& state) {
    TimeRemoval(state, [](CDb& db, int removed) {
        CDb::TransactionScope scope(db.GetConnection());
        sql::Execute(db.GetConnection(),
                     ("CREATE TEMP TABLE gone AS SELECT guid FROM plist_music_details WHERE (guid "
                      "- 1000000) % " +
                      std::to_string(Step(removed)) + " = 0")
                         .c_str());
        for (const char* statement : kByHand) sql::Execute(db.GetConnection(), statement);
        scope.End();
    });
}
BENCHMARK(BM_RescanRemovedFilesByHand)
    ->Arg(250)
    ->Arg(1000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
}  // namespace ovix::mp
