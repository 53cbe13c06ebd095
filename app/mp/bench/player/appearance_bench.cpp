// The appearance set-up on the player's whole GUI (headless at 480x800, the
// build's OpenGL ES driver, llvmpipe where there is no GPU): the time from
// the dialog's Done with a changed colour to the next steady frame (the
// whole interface torn down and built again in the new look), and the frame
// times while a finger drags across the colour picker's grid, beside a frame
// of the same surface that only clears it and presents. Frames are paced
// 16 ms apart as a host paces them. The counters give the 50th and 99th
// percentile and the worst (ms); the drag's also how many cells it chose.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "big_library_gui.h"
#include "player/ports/app_entry.h"
#include "player/tasks/player_lock.h"
#include "ui/appearance/appearance_dialog.h"
#include "ui/appearance/colour_picker.h"
#include "ui/dialogs/dialog_host.h"

namespace ovix::mp {
namespace {

using testing::CBigLibraryGui;

constexpr int64_t kFrameUs = 16000;
constexpr int kDragFrames = 600;
constexpr int kDones = 20;
// A bound on the frames a rebuild may take before the case gives up.
constexpr int kSteadyFrameBound = 2000;

double Quantile(std::vector<int64_t> times, double q) {
    std::sort(times.begin(), times.end());
    const auto rank = static_cast<size_t>(std::ceil(q * static_cast<double>(times.size())));
    return static_cast<double>(times[std::min(times.size() - 1, rank == 0 ? 0 : rank - 1)]) /
           1000.0;
}

void Report(benchmark::State& state, const std::vector<int64_t>& us) {
    if (us.empty()) return;
    state.counters["p50_ms"] = Quantile(us, 0.50);
    state.counters["p99_ms"] = Quantile(us, 0.99);
    state.counters["max_ms"] = Quantile(us, 1.0);
}

int64_t NowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool OpenScene(benchmark::State& state, CBigLibraryGui& scene) {
    // A small library: the look, not the list, is measured.
    const std::string library = testing::BigSongLibrary(10);
    if (library.empty()) {
        state.SkipWithError("the library could not be written");
        return false;
    }
    std::string why;
    bool skip = false;
    if (!scene.Open(library, why, skip)) {
        state.SkipWithError(why.c_str());
        return false;
    }
    return true;
}

// Frames until the picture is steady; false past the bound.
bool RunToSteady(CBigLibraryGui& scene) {
    for (int i = 0; i < kSteadyFrameBound; ++i) {
        scene.Pace(kFrameUs);
        scene.Frame();
        if (APP_IsSteady()) return true;
    }
    return false;
}

general::CAppearanceSetupDialog* OpenAppearance(CBigLibraryGui& scene) {
    IDialogWindow* dialog = nullptr;
    {
        PlayerLockScope lock;
        dialog = AppearanceSetupDialog::Show();
    }
    if (dialog == nullptr || !RunToSteady(scene)) return nullptr;
    return dynamic_cast<general::CAppearanceSetupDialog*>(dialog);
}

void BM_AppearanceClearOnlyFrame(benchmark::State& state) {
    CBigLibraryGui scene(480, 800);
    if (!OpenScene(state, scene)) return;
    std::vector<int64_t> us;
    for (auto _ : state) {
        scene.Pace(kFrameUs);
        const int64_t took = scene.ClearFrame();
        state.SetIterationTime(static_cast<double>(took) / 1e6);
        us.push_back(took);
    }
    Report(state, us);
}
BENCHMARK(BM_AppearanceClearOnlyFrame)
    ->Iterations(kDragFrames)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Each iteration: the dialog opened and brought to rest (not counted), the
// foreground colour changed, Done, then frames to the steady one.
void BM_AppearanceDoneToSteadyFrame(benchmark::State& state) {
    CBigLibraryGui scene(480, 800);
    if (!OpenScene(state, scene) || !RunToSteady(scene)) return;
    std::vector<int64_t> us;
    int n = 0;
    for (auto _ : state) {
        general::CAppearanceSetupDialog* dialog = OpenAppearance(scene);
        general::SAppearanceFields* f = dialog != nullptr ? dialog->Fields() : nullptr;
        if (f == nullptr) {
            state.SkipWithError("the appearance set-up did not open");
            return;
        }
        // Green and back: every Done changes the look.
        float* colour = f->colours[general::kLookForegroundL][0];
        colour[0] = colour[2] = 0;
        colour[1] = (n++ % 2 == 0) ? 1.0f : 0.5f;
        const int64_t start = NowUs();
        {
            PlayerLockScope lock;
            if (IGUIWindowData* data = dialog->GetWindowData()) data->OnDone(dialog);
            dialog->Close(true);
        }
        if (!RunToSteady(scene)) {
            state.SkipWithError("no steady frame after the rebuild");
            return;
        }
        const int64_t took = NowUs() - start;
        state.SetIterationTime(static_cast<double>(took) / 1e6);
        us.push_back(took);
    }
    Report(state, us);
}
BENCHMARK(BM_AppearanceDoneToSteadyFrame)
    ->Iterations(kDones)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A finger across the grid's middle row and back, one cell a frame (window
// positions, origin top-left), lifted at each end.
void BM_ColourGridDragFrame(benchmark::State& state) {
    CBigLibraryGui scene(480, 800);
    if (!OpenScene(state, scene) || !RunToSteady(scene)) return;
    general::CAppearanceSetupDialog* dialog = OpenAppearance(scene);
    ui::ColorPickerDialog* picker = nullptr;
    if (dialog != nullptr) {
        PlayerLockScope lock;
        picker =
            dynamic_cast<ui::ColorPickerDialog*>(dialog->OpenPicker(general::kLookForegroundL));
    }
    if (picker == nullptr || !RunToSteady(scene)) {
        state.SkipWithError("the colour picker did not open");
        return;
    }
    constexpr float kRowY = 400;
    constexpr int kSweep = 39;  // cells per sweep
    std::vector<int64_t> us;
    int frame = 0, chosen = 0, last = -1;
    for (auto _ : state) {
        const int step = frame % (kSweep + 2);
        const bool back = (frame / (kSweep + 2)) % 2 == 1;
        const float x = 6 + 12.0f * static_cast<float>(back ? kSweep - std::min(step, kSweep)
                                                            : std::min(step, kSweep));
        if (step == 0)
            scene.Down(x, kRowY);
        else if (step <= kSweep)
            scene.Move(x, kRowY);
        else
            scene.Up(x, kRowY);
        ++frame;
        scene.Pace(kFrameUs);
        const int64_t took = scene.Frame();
        state.SetIterationTime(static_cast<double>(took) / 1e6);
        us.push_back(took);
        int selected = -1;
        {
            PlayerLockScope lock;
            if (FindOpenDialog(ui::ColorPickerDialog::kWindowId) == picker)
                selected = picker->SelectedCell();
        }
        if (selected != last && selected >= 0) ++chosen;
        last = selected;
    }
    Report(state, us);
    state.counters["cells_chosen"] = static_cast<double>(chosen);
    if (chosen < kSweep) state.SkipWithError("the drag did not move across the grid's cells");
}
BENCHMARK(BM_ColourGridDragFrame)
    ->Iterations(kDragFrames)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ovix::mp
