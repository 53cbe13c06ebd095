// The filter set-up on the player's whole GUI (headless at 480x800, the
// build's OpenGL ES driver, llvmpipe where there is no GPU), on the 1 kHz
// band of a current preset of ten octave bands: the frame times while a finger drags the
// plot's grip across the plot and back (every frame re-applies the band
// once and redraws the band's curve and the equaliser's), beside a frame
// with the dialog at rest and a frame of the same surface that only clears
// it and presents. Frames are paced 16 ms apart as a host paces them; the
// counters give the 50th and 99th percentile and the worst frame (ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "big_library_gui.h"
#include "player/player.h"
#include "player/ports/app_entry.h"
#include "player/tasks/player_lock.h"
#include "settings/eq_presets.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dsp/filters/filter_setup_dialog.h"

namespace ovix::mp {
namespace {

using testing::CBigLibraryGui;

constexpr int64_t kFrameUs = 16000;
constexpr int kFrames = 600;
constexpr int kSteadyFrameBound = 2000;

double FilterQuantile(std::vector<int64_t> times, double q) {
    std::sort(times.begin(), times.end());
    const auto rank = static_cast<size_t>(std::ceil(q * static_cast<double>(times.size())));
    return static_cast<double>(times[std::min(times.size() - 1, rank == 0 ? 0 : rank - 1)]) /
           1000.0;
}

void FilterReport(benchmark::State& state, const std::vector<int64_t>& us) {
    if (us.empty()) return;
    state.counters["p50_ms"] = FilterQuantile(us, 0.50);
    state.counters["p99_ms"] = FilterQuantile(us, 0.99);
    state.counters["max_ms"] = FilterQuantile(us, 1.0);
}

bool FilterRunToSteady(CBigLibraryGui& scene) {
    for (int i = 0; i < kSteadyFrameBound; ++i) {
        scene.Pace(kFrameUs);
        scene.Frame();
        if (APP_IsSteady()) return true;
    }
    return false;
}

// The scene with the dialog open and at rest; false (the state told why)
// when either fails.
bool OpenFilterScene(benchmark::State& state, CBigLibraryGui& scene) {
    const std::string library = testing::BigSongLibrary(10);
    if (library.empty()) {
        state.SkipWithError("the library could not be written");
        return false;
    }
    std::string why;
    bool skip = false;
    if (!scene.Open(library, why, skip) || !FilterRunToSteady(scene)) {
        state.SkipWithError(why.empty() ? "no steady frame" : why.c_str());
        return false;
    }
    IDialogWindow* dialog = nullptr;
    {
        PlayerLockScope lock;
        // A preset of ten flat peaking bands made current: the band dragged
        // and the equaliser's curve over all ten.
        auto* preset = new SEQPreset();
        preset->id = 900;
        preset->SetBandCount(10);
        for (uint32_t i = 0; i < 10; ++i)
            preset->SetBand(kEqCommonSet, i,
                            SEQBand{11, 31.25f * static_cast<float>(1u << i), 0, 1.41f, 0});
        SEQPresetRef* reference = MakeEqPresetRef(preset);
        scene.Player().SelectEqPreset(reference, false);
        // The band at 1 kHz, 0 dB: its grip on the 0 dB line.
        dialog = DSPFilterSetupDialog::Show(1, reference, -1, 5, nullptr, 0);
        ReleaseEqPresetRef(reference);
    }
    if (dialog == nullptr || !FilterRunToSteady(scene)) {
        state.SkipWithError("the filter set-up did not open");
        return false;
    }
    return true;
}

void BM_FilterClearOnlyFrame(benchmark::State& state) {
    CBigLibraryGui scene(480, 800);
    if (!OpenFilterScene(state, scene)) return;
    std::vector<int64_t> us;
    for (auto _ : state) {
        scene.Pace(kFrameUs);
        const int64_t took = scene.ClearFrame();
        state.SetIterationTime(static_cast<double>(took) / 1e6);
        us.push_back(took);
    }
    FilterReport(state, us);
}
BENCHMARK(BM_FilterClearOnlyFrame)
    ->Iterations(kFrames)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_FilterIdleFrame(benchmark::State& state) {
    CBigLibraryGui scene(480, 800);
    if (!OpenFilterScene(state, scene)) return;
    std::vector<int64_t> us;
    for (auto _ : state) {
        scene.Pace(kFrameUs);
        const int64_t took = scene.Frame();
        state.SetIterationTime(static_cast<double>(took) / 1e6);
        us.push_back(took);
    }
    FilterReport(state, us);
}
BENCHMARK(BM_FilterIdleFrame)->Iterations(kFrames)->UseManualTime()->Unit(benchmark::kMillisecond);

// The grip dragged across the plot and back: each frame the grip's
// listener hears a new frequency and gain, as a finger's move reports them
// (a third of an octave a frame up to 8 kHz and back, the gain rising with
// it), and the frame applies the band and redraws both curves.
void BM_FilterGripDragFrame(benchmark::State& state) {
    CBigLibraryGui scene(480, 800);
    if (!OpenFilterScene(state, scene)) return;
    constexpr int kSteps = 9;  // thirds of an octave from 1 kHz to 8 kHz
    std::vector<int64_t> us;
    int frame = 0, applied = 0;
    for (auto _ : state) {
        const int step = frame % (2 * kSteps);
        const int along = step <= kSteps ? step : 2 * kSteps - step;
        const float frequency = 1000.0f * std::exp2(static_cast<float>(along) / 3);
        const float gain = 0.5f * static_cast<float>(along);
        {
            PlayerLockScope lock;
            auto* filter = dynamic_cast<CDSPFilterSetupDialog*>(
                FindOpenDialog(CDSPFilterSetupDialog::kWindowId));
            if (filter == nullptr) {
                state.SkipWithError("the filter set-up closed");
                return;
            }
            CDSPFilterSetupDialog::OnGripMoved(frequency, gain, filter);
        }
        ++frame;
        scene.Pace(kFrameUs);
        const int64_t took = scene.Frame();
        state.SetIterationTime(static_cast<double>(took) / 1e6);
        us.push_back(took);
        {
            PlayerLockScope lock;
            SEQPresetRef* current = scene.Player().GetCurrentEqPreset();
            if (current != nullptr && current->object != nullptr &&
                current->object->GetBand(kEqCommonSet, 5).frequency == frequency)
                ++applied;
            ReleaseEqPresetRef(current);
        }
    }
    FilterReport(state, us);
    // Frames after which the preset held the band the grip gave: one apply each.
    state.counters["applied"] = static_cast<double>(applied);
    if (applied < kFrames / 2) state.SkipWithError("the frames did not apply the grip's band");
}
BENCHMARK(BM_FilterGripDragFrame)
    ->Iterations(kFrames)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ovix::mp
