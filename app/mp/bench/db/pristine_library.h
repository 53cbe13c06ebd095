// A library made once for a benchmark of the library database: its folder,
// its host (of the benchmark's kind) with a new library's schema, and a
// pristine copy of the library file, put back before each run so that every
// run meets the same file.
#pragma once

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "db/db.h"
#include "db/db_host.h"

namespace ovix::mp::test_support {

template <class Host>
struct TPristineLibrary {
    std::string dir;
    Host host;
    std::string pristine;

    // The folder /tmp/kestrov-NAME-XXXXXX.
    explicit TPristineLibrary(const std::string& name) {
        std::string pattern = "/tmp/kestrov-" + name + "-XXXXXX";
        dir = ::mkdtemp(pattern.data());
        host.MakeFolders(dir);
        db::SetHost(&host);
        CDb schema;
        schema.Open();
    }
    ~TPristineLibrary() {
        db::SetHost(nullptr);
        std::filesystem::remove_all(dir);
    }
    TPristineLibrary(const TPristineLibrary&) = delete;
    TPristineLibrary& operator=(const TPristineLibrary&) = delete;

    std::string Db() const { return host.library + "/kestrovpx.db"; }
    // The library file as it is now becomes the pristine one.
    void KeepPristine() {
        pristine = dir + "/pristine.db";
        std::filesystem::copy_file(Db(), pristine);
    }
    // A fresh copy of the library in place of whatever the last run left.
    void Reset() const {
        for (const char* suffix : {"", "-wal", "-shm", "-copy"})
            std::filesystem::remove(Db() + suffix);
        std::filesystem::copy_file(pristine, Db());
    }
    // Times `run(db)` on a freshly opened copy of the library, each
    // iteration; `after()` (untimed) sees the file the run left.
    template <class Run, class After>
    void TimeOnFreshCopies(benchmark::State& state, const Run& run, const After& after) const {
        for (auto _ : state) {
            state.PauseTiming();
            Reset();
            {
                CDb db;
                db.Open();
                state.ResumeTiming();
                run(db);
                state.PauseTiming();
            }
            after();
            state.ResumeTiming();
        }
    }
};

}  // namespace ovix::mp::test_support
