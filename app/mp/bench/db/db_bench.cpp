// The track details writer writing N tracks of the fixture library in one
// TransactionScope, beside the same rows inserted by Python's sqlite3 with
// executemany in one transaction (what one would write by hand).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "db/db.h"
#include "kestrov/testing.h"
#include "library_fixture.h"

namespace ovix::mp::testing {
namespace {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

// Keep the benchmark arguments multiples of this. The integer division turns 1000 into 100 folders
// of 10 tracks, while the items-per-second figure counts n as given, so 1005 would write 1000
// tracks and report 1005.
constexpr std::uint32_t kTracksPerFolder = 10;

// BM_TrackWriter calls this with the clock running, so opening and ending the transaction count
// along with the rows.
void WriteAll(CDb& db, const std::vector<SFixtureTrack>& tracks) {
    CDb::TransactionScope scope(db.GetConnection());
    for (const SFixtureTrack& track : tracks) WriteFixtureTrack(db, track);
    scope.End();
}

void BM_TrackWriter(benchmark::State& state) {
    const auto n = static_cast<std::uint32_t>(state.range(0));
    kt::TempDir dir("bench-writer");
    // Made once and written again by each iteration, hence released only after the loop.
    std::vector<SFixtureTrack> tracks =
        MakeFixtureTracks(0, n / kTracksPerFolder, kTracksPerFolder, kFixtureSeed);
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(dir.File("lib"));
        fs::create_directories(dir.File("lib"));
        {
            // The fixture is built and destroyed with the clock stopped, and the inner block ends
            // it before the next iteration removes its folder. The clock must run again at the end
            // of the body, since the next PauseTiming() expects a running timer.
            CFixtureDatabase fixture(dir.File("lib"));
            state.ResumeTiming();
            WriteAll(fixture.Db(), tracks);
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    ReleaseFixtureTracks(tracks);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * n);
}
BENCHMARK(BM_TrackWriter)->Arg(1000)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_PythonExecutemany(benchmark::State& state) {
    const auto n = static_cast<std::uint32_t>(state.range(0));
    kt::TempDir dir("bench-executemany");
    // The writer's rows, and an empty library of the same tables.
    fs::create_directories(dir.File("source"));
    fs::create_directories(dir.File("empty"));
    {
        std::vector<SFixtureTrack> tracks =
            MakeFixtureTracks(0, n / kTracksPerFolder, kTracksPerFolder, kFixtureSeed);
        CFixtureDatabase source(dir.File("source"));
        WriteAll(source.Db(), tracks);
        ReleaseFixtureTracks(tracks);
        CFixtureDatabase empty(dir.File("empty"));
    }
    const std::string script = std::string(KESTROV_SOURCE_DIR) + "/app/mp/bench/db/insert_rows.py";
    const std::string target = dir.File("target.db");
    for (auto _ : state) {
        // copy_file throws when the target exists, so the last run's file goes first. A leftover
        // -wal beside a fresh copy could be taken for its own log. Removing a missing file is no
        // error, which covers the first iteration.
        fs::remove(target);
        fs::remove(target + "-wal");
        fs::remove(target + "-shm");
        fs::copy_file(CDb::DatabasePath(dir.File("empty")), target);
        std::string seconds;
        if (!kt::RunCapture({"python3", script, CDb::DatabasePath(dir.File("source")), target},
                            seconds)) {
            state.SkipWithError("python3 failed");
            break;
        }
        // Only the seconds the script prints are counted, not the copying or python's start-up.
        state.SetIterationTime(std::stod(seconds));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * n);
}
BENCHMARK(BM_PythonExecutemany)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ovix::mp::testing
