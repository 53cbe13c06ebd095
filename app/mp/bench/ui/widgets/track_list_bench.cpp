// The track list over a play list of 10,000 songs on a headless OpenGL ES
// context: a row's worth of scrolling (one row rebound at the far end), a
// refresh of every row from a place in the list, and filling the list anew,
// beside what a list that made a row per entry would pay (making and
// destroying one song row). The pool stays at the visible rows + 1 through
// all of them.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "drawing_scene.h"
#include "gl_test_context.h"
#include "ovixgfx/device.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/module.h"
#include "playlists/play_list.h"
#include "text_fixture.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/list_roller.h"
#include "ui/dialogs/song_list_fill.h"
#include "ui/dialogs/song_rows.h"
#include "ui/widgets/controls/builders.h"
#include "ui/widgets/controls/row_builders.h"
#include "ui/widgets/song_host.h"
#include "uikit/image_items.h"
#include "util/text.h"

namespace {

using namespace ovix::mp;
namespace gfx = ovix::gfx;

constexpr int kSongs = 10000;

gfx::IGUIFont* MakeFont(gfx::IDevice*, const char* name) {
    auto* f = new gfx::testing::FixedFont();
    f->SetName(name);
    return f;
}

// The toolkit, a GUI manager with fixed fonts, the row builders, the song
// list's player stand-in of the widget tests and a list.
struct Scene {
    Scene() {
        std::string why;
        ready = gfx::testing::MakeCurrentContext(256, 256, &why);
        if (!ready) return;
        const gfx::SInitParams params = {};
        gfx::Initialize(&params, sizeof params);
        drawing = new gfx::testing::DrawingScene(256);
        gui = new gfx::CGUIManager();
        gui->SetFontFactory(&MakeFont);
        drawing->device->SetGUIManager(gui);
        util::SetPlayerDevice(drawing->device);
        ui::InstallRowBuilders();
        SetPlayStopBuilder(&ui::CreatePlayStopButton);
        host.device = drawing->device;
        auto* layer = new gfx::CRenderableGroup();
        layer->SetBoxes(0, 0, 470, 720);
        host.layer = layer;
        SetDialogHost(&host);
        filled = ui::testing::FillSongList(list, kSongs, kListPlaylistFile, "Song number ");
    }
    ~Scene() {
        if (!ready) return;
        host.ReleaseSongRows();
        SetDialogHost(nullptr);
        host.layer->Release();
        ui::UninstallRowBuilders();
        SetPlayStopBuilder(nullptr);
        util::SetPlayerDevice(nullptr);
        drawing->device->SetGUIManager(nullptr);
        gui->Release();
        delete drawing;
        gfx::Shutdown();
    }
    bool ready = false;   // the context and the toolkit
    bool filled = false;  // the list
    gfx::testing::DrawingScene* drawing = nullptr;
    gfx::CGUIManager* gui = nullptr;
    ui::testing::SongHost host;
    CPlayList list;
};

void BM_ScrollOneRow(benchmark::State& state) {
    Scene s;
    if (!s.ready) return state.SkipWithError("no headless OpenGL ES context");
    if (!s.filled) return state.SkipWithError("the list refused a song");
    ShowInListView(s.list);
    const float row = s.host.roller.rowSize;
    float direction = 1;
    for (auto _ : state) {
        s.host.roller.Scroll(false, 0, ListRoller::kMove, 0, direction * row);
        // Back and forth across the whole list.
        if (s.host.roller.edge == ListRoller::kAtEnd) direction = -1;
        if (s.host.roller.edge == ListRoller::kAtStart) direction = 1;
    }
    state.counters["rows"] = static_cast<double>(s.host.rows.size());
}
BENCHMARK(BM_ScrollOneRow);

void BM_RefreshAllRows(benchmark::State& state) {
    Scene s;
    if (!s.ready) return state.SkipWithError("no headless OpenGL ES context");
    if (!s.filled) return state.SkipWithError("the list refused a song");
    ShowInListView(s.list);
    PLPosition at{};
    s.list.PositionAt(at, kSongs / 2);
    for (auto _ : state) RefreshListView(s.list, at, &s.host.roller, true, true, true);
    state.counters["rows"] = static_cast<double>(s.host.rows.size());
}
BENCHMARK(BM_RefreshAllRows);

void BM_FillTheList(benchmark::State& state) {
    Scene s;
    if (!s.ready) return state.SkipWithError("no headless OpenGL ES context");
    if (!s.filled) return state.SkipWithError("the list refused a song");
    for (auto _ : state) ShowInListView(s.list);
    state.counters["rows"] = static_cast<double>(s.host.rows.size());
}
BENCHMARK(BM_FillTheList);

// What a row per entry would cost for each entry scrolled into view.
void BM_MakeAndDropOneRow(benchmark::State& state) {
    Scene s;
    if (!s.ready) return state.SkipWithError("no headless OpenGL ES context");
    if (!s.filled) return state.SkipWithError("the list refused a song");
    for (auto _ : state) {
        UIPListFileEntry* row = s.host.NewSongRow();
        benchmark::DoNotOptimize(row);
        s.host.ReleaseSongRows();
    }
}
BENCHMARK(BM_MakeAndDropOneRow);

}  // namespace
