// The tag editor's save per tag kind (the median of 20 runs of 10 saves),
// in place (a title of the same length) and growing by 3,000 bytes (the
// audio moves), beside mutagen's save() of the same edit on the same files
// (mutagen_save.py, timed inside python so its start-up does not count).
// And the first edit of a FLAC file as flac wrote it (default padding): a
// fresh copy before each save (not timed) gets a title one byte longer,
// 1,000 such edits (10 runs of 100, the median run), beside mutagen's 1,000.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "analysis/tags/tag_editor.h"
#include "kestrov/testing.h"
#include "kinds/file_kinds.h"

namespace ovix::mp {
namespace {

namespace kt = kestrov::testing;
namespace stdfs = std::filesystem;

const char* const kBenchKinds[] = {"v24.mp3",   "padded.flac", "unpadded.flac", "vorbis.ogg",
                                   "speex.spx", "info.wav",    "wavpack.wv",    "monkey.ape",
                                   "front.m4a", "end.m4a"};

const std::string& BenchFixtures() {
    static const std::string folder = [] {
        const std::string script =
            std::string(KESTROV_SOURCE_DIR) + "/app/mp/tests/analysis/tags/make_tag_fixtures.py";
        return kt::SharedFixtures("tag-editing", "tag-editing", {script},
                                  [&](const std::string& out) {
                                      return kt::Run({"/usr/bin/python3", script, out});
                                  });
    }();
    return folder;
}

std::string EditTitle(bool growing, int64_t round) {
    if (growing) return "Original title" + std::string(3000, 'x');
    return round % 2 == 0 ? "Changed title A" : "Changed title B";
}

// range(0): the kind; range(1): 1 growing (a fresh copy each round), 0 in place.
void BM_TagEditorSave(benchmark::State& state) {
    InitFileKindTables();
    const std::string kind = kBenchKinds[state.range(0)];
    const bool growing = state.range(1) != 0;
    state.SetLabel(kind + (growing ? " growing" : " in place"));
    kt::TempDir dir("bench-tags");
    const std::string source = BenchFixtures() + "/" + kind;
    const std::string path = dir.File(kind);
    stdfs::copy_file(source, path, stdfs::copy_options::overwrite_existing);
    int64_t round = 0;
    for (auto _ : state) {
        if (growing) {
            state.PauseTiming();
            stdfs::copy_file(source, path, stdfs::copy_options::overwrite_existing);
            state.ResumeTiming();
        }
        CTagEditor editor;
        if (!editor.Open(path)) {
            state.SkipWithError("open failed");
            break;
        }
        editor.SetTitle(EditTitle(growing, round++));
        if (!editor.Save()) {
            state.SkipWithError("save failed");
            break;
        }
    }
}

constexpr int64_t kFirstEditRuns = 10;
constexpr int64_t kFirstEditsPerRun = 100;
constexpr char kFirstEditKind[] = "padded.flac";

void BM_TagEditorFirstEdit(benchmark::State& state) {
    InitFileKindTables();
    kt::TempDir dir("bench-first-edit");
    const std::string source = BenchFixtures() + "/" + kFirstEditKind;
    const std::string path = dir.File(kFirstEditKind);
    for (auto _ : state) {
        state.PauseTiming();
        stdfs::copy_file(source, path, stdfs::copy_options::overwrite_existing);
        state.ResumeTiming();
        CTagEditor editor;
        if (!editor.Open(path)) {
            state.SkipWithError("open failed");
            break;
        }
        editor.SetTitle("Original title!");
        if (!editor.Save()) {
            state.SkipWithError("save failed");
            break;
        }
    }
}

void BM_MutagenFirstEdit(benchmark::State& state) {
    kt::TempDir dir("bench-mutagen-first");
    const std::string script =
        std::string(KESTROV_SOURCE_DIR) + "/app/mp/bench/analysis/tags/mutagen_save.py";
    for (auto _ : state) {
        std::string seconds;
        if (!kt::RunCapture({"/usr/bin/python3", script, BenchFixtures() + "/" + kFirstEditKind,
                             dir.File(kFirstEditKind), "first",
                             std::to_string(kFirstEditRuns * kFirstEditsPerRun)},
                            seconds)) {
            state.SkipWithError("mutagen_save.py failed");
            break;
        }
        state.SetIterationTime(std::stod(seconds));
    }
}

void BM_MutagenSave(benchmark::State& state) {
    const std::string kind = kBenchKinds[state.range(0)];
    const bool growing = state.range(1) != 0;
    state.SetLabel(kind + (growing ? " growing" : " in place"));
    kt::TempDir dir("bench-mutagen");
    const std::string script =
        std::string(KESTROV_SOURCE_DIR) + "/app/mp/bench/analysis/tags/mutagen_save.py";
    for (auto _ : state) {
        std::string seconds;
        if (!kt::RunCapture({"/usr/bin/python3", script, BenchFixtures() + "/" + kind,
                             dir.File(kind), growing ? "growing" : "in-place"},
                            seconds)) {
            state.SkipWithError("mutagen_save.py failed");
            break;
        }
        state.SetIterationTime(std::stod(seconds));
    }
}

void TagKinds(benchmark::internal::Benchmark* b) {
    for (int64_t kind = 0; kind < static_cast<int64_t>(std::size(kBenchKinds)); ++kind) {
        b->Args({kind, 0});
        b->Args({kind, 1});
    }
}

// A fixed count of saves per repetition: the growing rounds' untimed copies
// would otherwise run for minutes to fill the default measuring time.
BENCHMARK(BM_TagEditorSave)
    ->Apply(TagKinds)
    ->Iterations(10)
    ->Repetitions(20)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TagEditorFirstEdit)
    ->Iterations(kFirstEditsPerRun)
    ->Repetitions(kFirstEditRuns)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
// One python run is the median of its 1,000 first edits.
BENCHMARK(BM_MutagenFirstEdit)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
// One python run is one median of 20 saves.
BENCHMARK(BM_MutagenSave)
    ->Apply(TagKinds)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ovix::mp
