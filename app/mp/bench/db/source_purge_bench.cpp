// Purging a library source of 200,000 tracks (with 101,001 folders; see
// Tracks()): the library database's removal, which deletes row by row
// through the writers and commits the orphaned folders in batches, beside the
// set-based DELETE statements someone would write by hand for the same result. Each iteration
// starts from a copy of the same library file.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "big_library.h"
#include "db/db.h"
#include "db/db_host.h"
#include "db_test_support.h"
#include "pristine_library.h"

namespace ovix::mp {
namespace {

namespace fs = std::filesystem;

// KESTROV_PURGE_TRACKS sets another count, so that memory can be measured
// against the source's size.
int Tracks() {
    const char* text = ::getenv("KESTROV_PURGE_TRACKS");
    const int n = text != nullptr ? std::atoi(text) : 0;
    return n > 0 ? n : 200000;
}

// The library folder, its host and the pristine library file, made once.
struct SLibrary : test_support::TPristineLibrary<test_support::TestHost> {
    SLibrary() : TPristineLibrary("purge") {
        test_support::WriteBigLibrary(dir, Db(), Tracks());
        KeepPristine();
    }
};

SLibrary& Library() {
    static SLibrary library;
    return library;
}

// Times `purge` on a freshly opened copy of the library, each iteration.
template <class Purge>
void TimePurge(benchmark::State& state, const Purge& purge) {
    const SLibrary& library = Library();
    // The library as the last purge left it, for comparing its .dump.
    library.TimeOnFreshCopies(state, purge, [&] {
        if (const char* keep = ::getenv("KESTROV_PURGE_KEEP")) {
            fs::remove(keep);
            fs::copy_file(library.Db(), keep);
        }
    });
}

void BM_PurgeSource(benchmark::State& state) {
    TimePurge(state, [](CDb& db) { db.RemovePlaylist(1, nullptr, true); });
}
BENCHMARK(BM_PurgeSource)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same result by hand: a handful of set-based statements in one
// transaction.
const char* const kByHand[] = {
    "DELETE FROM plist_music WHERE plist = 1",
    "CREATE TEMP TABLE gone AS SELECT guid FROM plist_music_details WHERE guid NOT IN (SELECT "
    "guid FROM plist_music)",
    "DELETE FROM plist_music_details WHERE guid IN (SELECT guid FROM gone)",
    "DELETE FROM rating_music WHERE guid IN (SELECT guid FROM gone)",
    "DELETE FROM plist_most_played WHERE guid IN (SELECT guid FROM gone)",
    "DELETE FROM plist_recently_played_v2 WHERE guid IN (SELECT guid FROM gone)",
    "DELETE FROM plist_music_dsp WHERE guid IN (SELECT guid FROM gone)",
    "DELETE FROM plist_music_bpm WHERE guid IN (SELECT guid FROM gone)",
    "DELETE FROM plist_directory WHERE path = '/big' OR path LIKE '/big/%'",
    "DELETE FROM plist_directory_top_level WHERE plist = 1",
    "DELETE FROM plist WHERE guid = 1",
    "DELETE FROM plist_artist WHERE guid NOT IN (SELECT artist FROM plist_music_details)",
    "DELETE FROM plist_album WHERE guid NOT IN (SELECT album FROM plist_music_details)",
    "DELETE FROM plist_genre WHERE guid NOT IN (SELECT genre FROM plist_music_details)",
    "DELETE FROM plist_composer WHERE guid NOT IN (SELECT composer FROM plist_music_details)",
    "DROP TABLE gone",
};

void BM_PurgeSourceByHand(benchmark::State& state) {
    TimePurge(state, [](CDb& db) {
        CDb::TransactionScope scope(db.GetConnection());
        for (const char* statement : kByHand) sql::Execute(db.GetConnection(), statement);
        scope.End();
    });
}
BENCHMARK(BM_PurgeSourceByHand)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace ovix::mp
