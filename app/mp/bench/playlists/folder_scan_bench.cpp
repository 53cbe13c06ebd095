// The library folder scan over 5,000 one-second tagged FLAC files in 100
// folders, with a warm file cache: files per second into a fresh library
// database, beside what one would write in a script instead (Python's
// os.walk with mutagen reading every file's tags and length, writing
// nothing). Each scan iteration starts from an empty database.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "db/db.h"
#include "kestrov/testing.h"
#include "kinds/file_kinds.h"
#include "library_fixture.h"
#include "ovixsql/sql.h"
#include "playlists/folder_scan.h"
#include "playlists/install.h"
#include "playlists/lists_host.h"
#include "playlists/play_list.h"
#include "scan_library.h"
#include "test_engine.h"

namespace ovix::mp {
namespace {

constexpr std::uint32_t kAlbums = 100;
constexpr std::uint32_t kTracks = 50;
constexpr std::uint32_t kSource = 1;

class BenchHost final : public IListsHost {
public:
    std::uint32_t GetScanToken() override { return token; }
    std::uint32_t ExchangeScanToken(std::uint32_t id) override {
        const std::uint32_t old = token;
        token = id;
        return old;
    }
    CDb* LibraryDatabase() override { return db; }

    std::uint32_t token = 0;
    CDb* db = nullptr;
};

const std::string& Top() {
    static const std::string top = [] {
        util::testing::BindEngine();
        InitFileKindTables();
        playlists::InstallPlaylistReader();
        return testing::ScanSpeedLibraryFolder(kAlbums, kTracks);
    }();
    return top;
}

// Scans the tree into a fresh database; the files added.
std::int32_t ScanOnce(BenchHost& host, const std::string& folder, benchmark::State* state) {
    if (state != nullptr) state->PauseTiming();
    auto database = std::make_unique<testing::CFixtureDatabase>(folder);
    sql::Execute(database->Db().GetConnection(),
                 "DELETE FROM plist; DELETE FROM plist_directory; "
                 "DELETE FROM plist_directory_top_level");
    host.db = &database->Db();
    SetListsHost(&host);
    if (state != nullptr) state->ResumeTiming();
    CPlayList list;
    CreateSourceRecord(&list, kSource, "Speed");
    SFolderScanContext context;
    InitScanContext(context);
    host.ExchangeScanToken(kSource);
    ScanSourceFolder(&list, context, Top(), false, nullptr);
    host.ExchangeScanToken(0);
    if (state != nullptr) state->PauseTiming();
    SetListsHost(nullptr);
    host.db = nullptr;
    database.reset();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    if (state != nullptr) state->ResumeTiming();
    return context.filesAdded;
}

void BM_FolderScan(benchmark::State& state) {
    if (Top().empty()) {
        state.SkipWithError("the speed library could not be made");
        return;
    }
    kestrov::testing::TempDir dir("scan-bench");
    BenchHost host;
    ScanOnce(host, dir.path() + "/warm", nullptr);  // warms the file cache
    std::int64_t files = 0;
    for (auto _ : state) files += ScanOnce(host, dir.path() + "/lib", &state);
    state.counters["files/s"] =
        benchmark::Counter(static_cast<double>(files), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FolderScan)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The script's walk, timed inside the interpreter so that its start-up does
// not count.
constexpr char kWalk[] = R"(
import os, sys, time, mutagen
top = sys.argv[1]
list(os.walk(top))
start = time.perf_counter()
files = 0
for folder, dirs, names in os.walk(top):
    for name in sorted(names):
        f = mutagen.File(os.path.join(folder, name), easy=True)
        if f is not None:
            files += 1
            tags = dict(f.tags or {})
            length = f.info.length
print(files, time.perf_counter() - start)
)";

void BM_PythonWalkWithMutagen(benchmark::State& state) {
    if (Top().empty()) {
        state.SkipWithError("the speed library could not be made");
        return;
    }
    std::int64_t files = 0;
    for (auto _ : state) {
        std::string out;
        if (!kestrov::testing::RunCapture({"/usr/bin/python3", "-c", kWalk, Top()}, out)) {
            state.SkipWithError("python3 failed");
            return;
        }
        char* end = nullptr;
        files += std::strtoll(out.c_str(), &end, 10);
        state.SetIterationTime(std::strtod(end, nullptr));
    }
    state.counters["files/s"] =
        benchmark::Counter(static_cast<double>(files), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PythonWalkWithMutagen)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

}  // namespace
}  // namespace ovix::mp
