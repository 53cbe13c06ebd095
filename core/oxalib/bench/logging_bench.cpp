// The logger's direct and queued paths beside plain stdio, which is what a caller would use
// instead; the trace output beside fprintf.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "oxalib/debug.h"
#include "oxalib/oxalcp/log.h"

namespace {

// Times one formatted message per iteration through the logger, plain stdio, the trace channel and
// snprintf. The benchmarks that write files each work in their own TempDir, whose destructor
// deletes the directory with its contents. Both logger variants share run_logger and differ only
// in the flags they pass.
struct TempDir {
    TempDir() {
        // mkdtemp replaces the trailing X characters in place, so the template must be a writable
        // array, not a string literal.
        char tmpl[] = "/tmp/oxalcp_bench_XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string path;
};

void run_logger(benchmark::State& state, std::uint32_t flags) {
    // Declared before log, so it is destroyed after it and the directory outlives the logger.
    TempDir dir;
    oxalcp::CLog log;
    oxalcp::CLog::settings_t s;
    s.flags = flags;
    s.LogsDirectory = dir.path;
    log.init(&s);
    int i = 0;
    for (auto _ : state) log.information("Bench", "message number %d with a value %s", ++i, "x");
    log.shutdown();
}

void BM_LogDirect(benchmark::State& state) { run_logger(state, oxalcp::CLog::flag_files); }
void BM_LogQueued(benchmark::State& state) {
    run_logger(state, oxalcp::CLog::flag_files | oxalcp::CLog::flag_writer_thread);
}

// A line with a time prefix through stdio, flushed like the logger's lines.
void BM_StdioLine(benchmark::State& state) {
    TempDir dir;
    std::FILE* f = std::fopen((dir.path + "/plain.log").c_str(), "a");
    int i = 0;
    for (auto _ : state) {
        // The constant time prints as [12:30:05], so no clock call is timed here.
        std::fprintf(f, "[%.2d:%.2d:%.2d] %c <%s>| message number %d with a value %s\n", 12, 30, 5,
                     'I', "Bench", ++i, "x");
        std::fflush(f);
    }
    std::fclose(f);
}

void discard(int, const char*, const char*, std::size_t, void*) {}

void BM_TraceToSink(benchmark::State& state) {
    oxa::trace::set_sink(&discard);
    int i = 0;
    for (auto _ : state) oxa::trace::report(0, "value %d of %s", ++i, "trace");
    // Null puts the default sink back, so later trace output is not swallowed by discard.
    oxa::trace::set_sink(nullptr);
}

void BM_SnprintfLine(benchmark::State& state) {
    char buffer[2048];
    int i = 0;
    for (auto _ : state) {
        std::snprintf(buffer, sizeof(buffer), "value %d of %s", ++i, "trace");
        benchmark::DoNotOptimize(buffer);
    }
}

BENCHMARK(BM_LogDirect);
BENCHMARK(BM_LogQueued);
BENCHMARK(BM_StdioLine);
BENCHMARK(BM_TraceToSink);
BENCHMARK(BM_SnprintfLine);

}  // namespace
