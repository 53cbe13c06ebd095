// Frame times of the player's whole GUI (headless at 480x800 and at
// 1080x1920, the build's OpenGL ES driver, llvmpipe where there is no GPU) on
// the library page, while its all-songs list of a 10,000-song library written
// by the track writer is crossed: by flings, and by drags of the fast-scroll
// slider from one end of the list to the other. A frame is the core's frame
// entry plus the present and the wait until the surface is drawn; beside
// them, a frame of the same surface that only clears it and presents, which
// is what the screen costs without the player. Frames are paced 16 ms apart
// as a host paces them; each iteration is one frame, and the counters give
// the 50th and 99th percentile and the worst frame (ms), the song rows that
// existed at most and how many songs the top row passed, and the percentiles
// of the frame entry alone (without the present and the wait).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "big_library_gui.h"
#include "ui/dialogs/list_roller.h"

namespace ovix::mp {
namespace {

using testing::CBigLibraryGui;

constexpr int64_t kFrameUs = 16000;
constexpr int kFrames = 600;

// The frames' times and what the list did, turned into the counters.
struct SFrameLog {
    std::vector<int64_t> us;
    std::vector<int64_t> coreUs;
    size_t mostRows = 0;
    int64_t crossed = 0;
    int32_t lastTop = -1;

    void Add(CBigLibraryGui& scene, int64_t took) {
        us.push_back(took);
        coreUs.push_back(scene.LastCoreUs());
        mostRows = std::max(mostRows, scene.SongRows());
        const int32_t top = scene.TopSong();
        if (lastTop >= 0 && top >= 0) crossed += std::abs(top - lastTop);
        if (top >= 0) lastTop = top;
    }
    // The q-quantile (nearest rank) of the times, in ms.
    static double Quantile(std::vector<int64_t> times, double q) {
        std::sort(times.begin(), times.end());
        const auto rank = static_cast<size_t>(std::ceil(q * static_cast<double>(times.size())));
        return static_cast<double>(times[std::min(times.size() - 1, rank == 0 ? 0 : rank - 1)]) /
               1000.0;
    }
    void Report(benchmark::State& state) {
        if (us.empty()) return;
        state.counters["p50_ms"] = Quantile(us, 0.50);
        state.counters["p99_ms"] = Quantile(us, 0.99);
        state.counters["max_ms"] = Quantile(us, 1.0);
        // The frame entry alone, without the present and the wait.
        if (!coreUs.empty()) {
            state.counters["core_p50_ms"] = Quantile(coreUs, 0.50);
            state.counters["core_p99_ms"] = Quantile(coreUs, 0.99);
        }
        if (mostRows != 0) state.counters["song_rows"] = static_cast<double>(mostRows);
        if (crossed != 0) state.counters["songs_crossed"] = static_cast<double>(crossed);
    }
};

bool OpenScene(benchmark::State& state, CBigLibraryGui& scene) {
    const std::string library = testing::BigSongLibrary(testing::kBigListSongs);
    if (library.empty()) {
        state.SkipWithError("the 10,000-song library could not be written");
        return false;
    }
    std::string why;
    bool skip = false;
    if (!scene.Open(library, why, skip)) {
        state.SkipWithError(why.c_str());
        return false;
    }
    if (scene.ListSongs() != testing::kBigListSongs) {
        state.SkipWithError("the all-songs list does not hold the library's songs");
        return false;
    }
    return true;
}

// The touches of a fling, by its frame: a press in the lower part of the
// list, five moves upwards that quicken as a finger does, the release; then
// the list coasts. (Window positions, origin top-left, on a 480x800 screen;
// a larger one scales them by its height, as a finger's path is the same
// share of the screen.)
constexpr float kFlingSteps[] = {30, 50, 80, 120, 170};
constexpr int kFlingTouchFrames = 7;
void FlingTouches(CBigLibraryGui& scene, int step) {
    const float scale = static_cast<float>(scene.Height()) / 800;
    const float x = static_cast<float>(scene.Width()) / 2;
    float y = 680;
    for (int i = 0; i < std::min(step, 5); ++i) y -= kFlingSteps[i];
    y *= scale;
    if (step == 0)
        scene.Down(x, y);
    else if (step <= 5)
        scene.Move(x, y);
    else if (step == 6)
        scene.Up(x, y);
}

// The surface sizes every case runs at: a small phone's and a large one's.
void ScreenSizes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"width", "height"});
    b->Args({480, 800});
    b->Args({1080, 1920});
}

void BM_ClearOnlyFrame(benchmark::State& state) {
    CBigLibraryGui scene(static_cast<int32_t>(state.range(0)),
                         static_cast<int32_t>(state.range(1)));
    if (!OpenScene(state, scene)) return;
    SFrameLog log;
    for (auto _ : state) {
        scene.Pace(kFrameUs);
        const int64_t took = scene.ClearFrame();
        state.SetIterationTime(static_cast<double>(took) / 1e6);
        log.us.push_back(took);
    }
    log.Report(state);
}
BENCHMARK(BM_ClearOnlyFrame)
    ->Apply(ScreenSizes)
    ->Iterations(kFrames)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_FlingFrame(benchmark::State& state) {
    CBigLibraryGui scene(static_cast<int32_t>(state.range(0)),
                         static_cast<int32_t>(state.range(1)));
    if (!OpenScene(state, scene)) return;
    SFrameLog log;
    int step = 0;
    for (auto _ : state) {
        // The next fling starts once the list has stopped.
        if (step >= kFlingTouchFrames && !scene.Roller()->IsCoasting()) step = 0;
        FlingTouches(scene, step++);
        scene.Pace(kFrameUs);
        const int64_t took = scene.Frame();
        state.SetIterationTime(static_cast<double>(took) / 1e6);
        log.Add(scene, took);
    }
    log.Report(state);
}
BENCHMARK(BM_FlingFrame)
    ->Apply(ScreenSizes)
    ->Iterations(kFrames)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_FastScrollDragFrame(benchmark::State& state) {
    CBigLibraryGui scene(static_cast<int32_t>(state.range(0)),
                         static_cast<int32_t>(state.range(1)));
    if (!OpenScene(state, scene)) return;
    // One fling first (not counted): a list that moved shows the slider.
    for (int i = 0; i < 30; ++i) {
        FlingTouches(scene, i);
        scene.Pace(kFrameUs);
        scene.Frame();
    }
    float box[4];
    float x = 0, y = 0;
    if (!scene.BringFastScrollIn() || !scene.RailBox(box) || !scene.KnobCentre(x, y)) {
        state.SkipWithError("no fast-scroll slider serves the song list");
        return;
    }
    // Drags from the knob past the rail's lower end, then back past its
    // upper end (window positions inside the screen): each crosses the
    // whole list.
    const auto height = static_cast<float>(scene.Height());
    const float ends[2] = {std::min(height - 1, height - box[1] + 40),
                           std::max(1.0f, height - box[3] - 40)};
    constexpr int kDragFrames = kFrames / 2 - 2;
    SFrameLog log;
    int frame = 0;
    float from = y;
    for (auto _ : state) {
        const int drag = std::min(frame / (kDragFrames + 2), 1);
        const int step = frame - drag * (kDragFrames + 2);
        const float to = ends[drag];
        if (step == 0) {
            if (drag == 1 && scene.KnobCentre(x, y)) from = y;
            scene.Down(x, from);
        } else if (step <= kDragFrames) {
            scene.Move(x, from + (to - from) * static_cast<float>(step) / kDragFrames);
        } else if (step == kDragFrames + 1) {
            scene.Up(x, to);
        }
        ++frame;
        scene.Pace(kFrameUs);
        const int64_t took = scene.Frame();
        state.SetIterationTime(static_cast<double>(took) / 1e6);
        log.Add(scene, took);
    }
    log.Report(state);
    if (log.crossed < testing::kBigListSongs)
        state.SkipWithError("the drag did not cross the list (the slider does not move it)");
}
BENCHMARK(BM_FastScrollDragFrame)
    ->Apply(ScreenSizes)
    ->Iterations(kFrames)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ovix::mp
