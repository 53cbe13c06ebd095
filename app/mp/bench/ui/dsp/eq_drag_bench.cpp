// The parametric equaliser's set-up over a 60-band preset of two channel
// sets on a headless OpenGL ES context of 480x800 (llvmpipe) and a player
// without an interface: one frame while a band's gain slider is dragged (a
// move of the slider, the dialog's tick with its one apply and the response
// plot of the 60 bands drawn again, the scene rendered) beside an idle frame
// of the same dialog. Each runs as repetitions whose p50 and p99 are
// reported beside the mean.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "drawing_scene.h"
#include "gl_test_context.h"
#include "ovixgfx/device.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/module.h"
#include "ovixgfx/slider.h"
#include "player/player.h"
#include "settings/eq_presets.h"
#include "text_fixture.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/list_dialog_host.h"
#include "ui/dsp/eq/eq_setup_dialog.h"
#include "uikit/image_items.h"

namespace {

using namespace ovix::mp;
namespace gfx = ovix::gfx;

constexpr int32_t kBands = 60;
constexpr uint32_t kSets = 2;

gfx::IGUIFont* MakeEqBenchFont(gfx::IDevice*, const char* name) {
    auto* f = new gfx::testing::FixedFont();
    f->SetName(name);
    return f;
}

double Percentile(const std::vector<double>& v, double p) {
    if (v.empty()) return 0;
    std::vector<double> s = v;
    std::sort(s.begin(), s.end());
    const size_t i = std::min(s.size() - 1, static_cast<size_t>(p * (s.size() - 1) + 0.5));
    return s[i];
}

// The toolkit on a headless context, the list dialogs' host, a player with
// the preset current and the dialog open on it.
struct EqScene {
    EqScene() {
        std::string why;
        ready = gfx::testing::MakeCurrentContext(480, 800, &why);
        if (!ready) return;
        const gfx::SInitParams params = {};
        gfx::Initialize(&params, sizeof params);
        drawing = new gfx::testing::DrawingScene(800);
        host = new ListDialogHost();
        host->gui->SetFontFactory(&MakeEqBenchFont);
        drawing->renderer->Add(host->layer, 0);
        util::SetPlayerDevice(host->device);
        player = new CPlayer();
        CEqSetupDialog::RegisterClass(true);
        auto* p = new SEQPreset();
        p->id = 7;
        SEqBandBlock block;
        GetParametricTemplate(kBands, block);
        p->WriteBandBlock(block);
        p->SetBandCount(kBands);
        p->SetChannelCount(kSets);
        preset = MakeEqPresetRef(p);
        player->SetCurrentEqPreset(preset, false);
        dialog = dynamic_cast<CEqSetupDialog*>(EQSetupDialog::Show(nullptr, 0, 0));
    }
    ~EqScene() {
        if (!ready) return;
        if (dialog != nullptr) dialog->Close(true);
        host->Frame();
        CEqSetupDialog::RegisterClass(false);
        drawing->renderer->Remove(host->layer);
        delete host;
        delete player;
        ReleaseEqPresetRef(preset);
        util::SetPlayerDevice(nullptr);
        delete drawing;
        gfx::Shutdown();
    }
    // One frame: the windows' tick, then the scene drawn.
    void Frame() {
        host->Frame();
        drawing->renderer->Render(drawing->device, 0);
    }
    bool ready = false;
    gfx::testing::DrawingScene* drawing = nullptr;
    ListDialogHost* host = nullptr;
    CPlayer* player = nullptr;
    SEQPresetRef* preset = nullptr;
    CEqSetupDialog* dialog = nullptr;
};

void ReportPercentiles(benchmark::State& state, const std::vector<double>& ms) {
    state.counters["p50_ms"] = Percentile(ms, 0.5);
    state.counters["p99_ms"] = Percentile(ms, 0.99);
}

void BM_EqDragFrame(benchmark::State& state) {
    EqScene s;
    if (!s.ready) return state.SkipWithError("no headless OpenGL ES context");
    if (s.dialog == nullptr || s.dialog->BandRows().empty())
        return state.SkipWithError("the dialog did not open");
    gfx::IGUISlider* slider = s.dialog->BandRows()[0].slider;
    std::vector<double> ms;
    int32_t position = 5000, step = 37;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        position += step;
        if (position > 9000 || position < 1000) step = -step;
        CEqSetupDialog::OnBandSlider(position, slider);
        s.Frame();
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    ReportPercentiles(state, ms);
    state.counters["applies"] = static_cast<double>(s.dialog->Data()->liveApplies);
}
BENCHMARK(BM_EqDragFrame)->Unit(benchmark::kMillisecond);

void BM_EqIdleFrame(benchmark::State& state) {
    EqScene s;
    if (!s.ready) return state.SkipWithError("no headless OpenGL ES context");
    if (s.dialog == nullptr) return state.SkipWithError("the dialog did not open");
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        s.Frame();
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    ReportPercentiles(state, ms);
}
BENCHMARK(BM_EqIdleFrame)->Unit(benchmark::kMillisecond);

}  // namespace
