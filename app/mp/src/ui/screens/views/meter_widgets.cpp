// The meters over the spectrum bars and the level bar: a marker graph with
// one element per bar that, while music plays, marks each bar's recent peak
// (held a second, then falling), and, while the player is idle, lights one
// segment a second walking down the bars; the covering-dialog hold keeps
// them still. The graph's elements are single lines laid exactly over the
// bars' own segment lines, so a marker is a bar segment drawn brighter; the
// graph is a vertex group drawn as lines, two vertices an element, whose
// vertices stay writable after each upload (the bars' line groups give
// theirs up).
//
// Threads: the main thread, under the global player lock.
#include <GLES/gl.h>

#include <algorithm>
#include <cstdint>

#include "ovixgfx/group.h"
#include "ovixgfx/line_group.h"
#include "ovixgfx/module_services.h"
#include "player/dsp/dsp_part_data.h"
#include "player/host/panel_screens.h"
#include "player/host/screens_part_data.h"
#include "player/ports/panels_ports.h"
#include "player/state/frame_timers.h"
#include "ui/screens/main/main_screen.h"
#include "ui/screens/whole_player.h"
#include "ui/widgets/controls/builders.h"
#include "ui/widgets/meters/meter_bars.h"
#include "uikit/screen_grid.h"

namespace ovix::mp {

// Named, not anonymous: the unity build joins the player's files.
namespace meter_widgets {

constexpr const char* kMarkerGraphName = "IdleBar[EQ-S]";
constexpr const char* kLevelBarName = "Bar[RMS]";
constexpr float kPeakAlpha = 0.85f;
constexpr float kIdleAlpha = 0.5f;
// How fast the markers fall, relative to the layout's bars.
constexpr float kBarFactor = 1.0f;
constexpr float kLevelBarSize[2] = {5, 268};
constexpr float kLevelBarY = 16;

// Element `i` of the graph as the line from `from` to `to` (pixels), in
// white at `alpha`; alpha 0 and no length leave the element empty.
void SetElement(gfx::IVertexGroup* graph, uint32_t i, const float from[2], const float to[2],
                float alpha) {
    const gfx::SVertex3D start = {from[0], from[1], 0, 1, 1, 1, alpha, 0, 0};
    const gfx::SVertex3D end = {to[0], to[1], 0, 1, 1, 1, alpha, 0, 0};
    graph->SetVertex(2 * i, &start);
    graph->SetVertex(2 * i + 1, &end);
}

// The extent of the elements lit in one step, pixels. The graph's own box
// only ever grows with the vertices it is given, so the empty elements at
// its layer's origin would stretch it from the bars down to the page's
// bottom edge; after each step the box is the lit elements' alone.
struct SLitExtent {
    float box[4] = {0, 0, 0, 0};
    bool any = false;

    void Add(const float from[2], const float to[2]) {
        const float x0 = std::min(from[0], to[0]), x1 = std::max(from[0], to[0]);
        const float y0 = std::min(from[1], to[1]), y1 = std::max(from[1], to[1]);
        if (!any) {
            box[0] = x0, box[1] = y0, box[2] = x1, box[3] = y1;
            any = true;
            return;
        }
        box[0] = std::min(box[0], x0), box[1] = std::min(box[1], y0);
        box[2] = std::max(box[2], x1), box[3] = std::max(box[3], y1);
    }
    // The graph's boxes in its units (its vertices are given in pixels);
    // nothing lit: an empty box at the origin. A step that lit something
    // draws every element again (see EmptyElements).
    void ApplyTo(gfx::IVertexGroup* graph) const {
        const float s = gfx::DisplayMetrics().scale != 0 ? gfx::DisplayMetrics().scale : 1.0f;
        graph->SetBoxes(box[0] / s, box[1] / s, box[2] / s, box[3] / s);
        if (any) graph->SetDrawCount(graph->GetVertexCount());
    }
};

// Every element empty: the graph draws none of them. Empty elements light
// no pixel, but drawing them still costs the renderer the coloured lines'
// shader at the first frame of a start where nothing is lit yet.
void EmptyElements(gfx::IVertexGroup* graph, int32_t count) {
    const float none[2] = {0, 0};
    for (int32_t i = 0; i < count; ++i) SetElement(graph, static_cast<uint32_t>(i), none, none, 0);
    graph->Commit();
    SLitExtent{}.ApplyTo(graph);
    graph->SetDrawCount(0);
}

// Segment `k` of `bar` in the pixels of the graph's layer: its line moved
// by the bar's position and, for bars in a group of their own within that
// layer (the main-screen plot), by the group's. False when the bar has no
// such segment.
bool SegmentOf(gfx::ILineGroup* bar, gfx::IRenderable* graph, int32_t k, float from[2],
               float to[2]) {
    if (k < 0) return false;
    gfx::SVertex3D start{}, end{};
    if (bar->GetLine(static_cast<uint32_t>(k), &start, &end) == 0) return false;
    const gfx::vec3* at = bar->GetPosition();
    float x = at->x * util::PixelsPerUnit(0), y = at->y * util::PixelsPerUnit(1);
    gfx::IPositional* row = bar->GetParent();
    if (row != nullptr && row != graph->GetParent()) {
        const gfx::vec3* offset = row->GetPosition();
        x += offset->x * util::PixelsPerUnit(0), y += offset->y * util::PixelsPerUnit(1);
    }
    from[0] = x + start.x, from[1] = y + start.y;
    to[0] = x + end.x, to[1] = y + end.y;
    return true;
}

// Takes `item` out of the group it is in, handing the group's reference
// back; when the group will not let it go it is hidden instead.
void Detach(gfx::IRenderable* item) {
    if (!ui::RemoveFromParent(item)) item->SetVisible(0);
}

// Lets `item` go from its layer and drops the player's reference.
template <class T>
void Drop(T*& item) {
    if (item == nullptr) return;
    Detach(item);
    item->Release();
    item = nullptr;
}

}  // namespace meter_widgets

using namespace meter_widgets;

void CPlayerPanels::BuildMarkerGraph() {
    screens::SMeterState& meters = PanelsPorts().Meters();
    Drop(meters.markerGraph);
    meters.markerCount = 0;
    const int32_t n = std::clamp(meters.barCount, 1, screens::SMeterState::kMaxBars);
    const float origin[2] = {0, 0};
    gfx::IVertexGroup* graph = ui::CreateVertexStrip(origin, 1, true, GL_LINES, 1);
    if (graph == nullptr) return;
    graph->SetName(kMarkerGraphName);
    graph->SetVisible(0);
    const gfx::SVertex3D none = {0, 0, 0, 1, 1, 1, 0, 0, 0};
    graph->ReserveVertices(2 * static_cast<uint32_t>(n));
    for (int32_t i = 0; i < 2 * n; ++i) graph->AddVertex(&none);
    graph->Commit();
    graph->SetDrawCount(0);  // nothing lit yet
    meters.markerGraph = graph;
    meters.markerCount = n;
}

void CPlayerPanels::AttachMarkerGraph(gfx::IRenderableGroup* parent) {
    gfx::IVertexGroup* graph = PanelsPorts().Meters().markerGraph;
    if (graph == nullptr) return;
    Detach(graph);
    // Without a layer of its own the graph goes back to the player page.
    gfx::IRenderableGroup* target = parent != nullptr ? parent : ui::MainScreen().displayPage;
    if (target != nullptr) {
        graph->AddRef();  // the layer's reference; the player keeps its own
        if (target->Add(graph, 0) != 0) graph->Release();
    }
    if (parent != nullptr) graph->SetVisible(1);
    PanelsPorts().Meters().peaks.Clear();
    UpdateMeterWidgets();
    IdleStep();
}

void CPlayerPanels::ReleaseMeterWidgets(bool free) {
    screens::SMeterState& meters = PanelsPorts().Meters();
    gfx::IVertexGroup* graph = meters.markerGraph;
    if (graph == nullptr) return;
    Detach(graph);
    if (!free) return;
    Drop(meters.markerGraph);
    meters.markerCount = 0;
    // Freed with the interface: the level bar goes with it.
    Drop(meters.levelBar);
}

void CPlayerPanels::UpdateMeterEntries(float) {
    screens::SMeterState& meters = PanelsPorts().Meters();
    if (meters.markerGraph != nullptr) EmptyElements(meters.markerGraph, meters.markerCount);
}

void CPlayerPanels::UpdateMeterWidgets() {
    screens::SMeterState& meters = PanelsPorts().Meters();
    gfx::IVertexGroup* graph = meters.markerGraph;
    if (PanelsPorts().InterfaceSuspended() || graph == nullptr) return;
    const bool wasHidden = graph->IsVisible() == 0;
    graph->SetVisible(
        !PanelsPorts().IsPlaying() && PanelsPorts().InterfaceVisibility() == frame::kUiVisible ? 1
                                                                                               : 0);
    if (wasHidden && meters.peaks.idlePhase != 0) {
        meters.peaks.idlePhase = 0;
        EmptyElements(graph, meters.markerCount);
    }
}

void CPlayerPanels::SetSpectrumDelayedPeaks(bool delayedPeaks) {
    if (PanelsPorts().RowValues().SpectrDelayedPeaks == delayedPeaks) return;
    PanelsPorts().MutableRowValues().SpectrDelayedPeaks = delayedPeaks;
    PanelsPorts().Meters().peaks.Clear();
    UpdateMeterWidgets();
}

void CPlayerPanels::IdleStep() {
    screens::SMeterState& meters = PanelsPorts().Meters();
    gfx::IVertexGroup* graph = meters.markerGraph;
    gfx::ILineGroup* first = meters.bars[0];
    // Whether the audio runs is the interface's to say, a layer above the meters.
    if (PanelsPorts().InterfaceSuspended() || PanelsPorts().ScreensPart().InterfaceLocked() ||
        PanelsPorts().Interface().IsAudioActive() ||
        PanelsPorts().InterfaceVisibility() != frame::kUiVisible || graph == nullptr ||
        graph->IsVisible() == 0 || first == nullptr)
        return;
    const int32_t k = meters.peaks.IdleStep(static_cast<int32_t>(first->GetLineCount()));
    if (k < 0) return;
    const int32_t n = std::min(meters.markerCount, screens::SMeterState::kMaxBars);
    SLitExtent lit;
    for (int32_t i = 0; i < n; ++i) {
        gfx::ILineGroup* bar = meters.bars[static_cast<size_t>(i)];
        if (bar == nullptr) break;
        float from[2], to[2];
        if (SegmentOf(bar, graph, k, from, to)) {
            SetElement(graph, static_cast<uint32_t>(i), from, to, kIdleAlpha);
            lit.Add(from, to);
        }
    }
    graph->Commit();
    lit.ApplyTo(graph);
}

void CPlayerPanels::PeakStep() {
    screens::SMeterState& meters = PanelsPorts().Meters();
    gfx::IVertexGroup* graph = meters.markerGraph;
    gfx::ILineGroup* first = meters.bars[0];
    if (!PanelsPorts().AnalysisRunning() || PanelsPorts().InterfaceSuspended() ||
        PanelsPorts().ScreensPart().InterfaceLocked() || !PanelsPorts().IsPlaying() ||
        PanelsPorts().InterfaceVisibility() != frame::kUiVisible || graph == nullptr ||
        first == nullptr)
        return;
    graph->SetVisible(1);
    const int32_t n = std::min(meters.markerCount, screens::SMeterState::kMaxBars);
    float levels[screens::SMeterState::kMaxBars];
    int32_t count = 0;
    for (; count < n && meters.bars[static_cast<size_t>(count)] != nullptr; ++count)
        levels[count] = static_cast<float>(meters.bars[static_cast<size_t>(count)]->GetDrawCount());
    meters.peaks.Step(levels, count, PanelsPorts().LastFrameTime(), kBarFactor);
    SLitExtent lit;
    for (int32_t i = 0; i < count; ++i) {
        float from[2], to[2];
        if (SegmentOf(meters.bars[static_cast<size_t>(i)], graph, meters.peaks.MarkerSegment(i),
                      from, to)) {
            SetElement(graph, static_cast<uint32_t>(i), from, to, kPeakAlpha);
            lit.Add(from, to);
        }
    }
    graph->Commit();
    lit.ApplyTo(graph);
}

void CPlayerPanels::BuildLevelBar() {
    Drop(PanelsPorts().Meters().levelBar);
    gfx::IRenderableGroup* layer = ui::MainScreen().volumePanel;
    if (layer == nullptr || layer->First() == 0) return;
    auto* first = dynamic_cast<gfx::IPositional*>(layer->Current());
    if (first == nullptr) return;
    const float at[2] = {
        first->GetWidth() + first->GetPosition()->x + 5.0f / util::PixelsPerUnit(0), kLevelBarY};
    gfx::ILineGroup* bar = ui::CreateMeterBar(at, kLevelBarSize[0], kLevelBarSize[1]);
    if (bar == nullptr) return;
    bar->SetName(kLevelBarName);
    bar->AddRef();  // the layer's reference; the player keeps its own
    if (layer->Add(bar, 0) != 0) bar->Release();
    PanelsPorts().Meters().levelBar = bar;
    bar->SetDrawCount(0);
}

void CPlayerPanels::LayoutMeterBar() { BuildLevelBar(); }

void CPlayerPanels::LayoutMeterWidgets() {
    // The graph is made again for the bars of the new layout and goes back
    // where it was shown.
    gfx::IVertexGroup* graph = PanelsPorts().Meters().markerGraph;
    auto* parent =
        graph != nullptr ? dynamic_cast<gfx::IRenderableGroup*>(graph->GetParent()) : nullptr;
    if (parent == ui::MainScreen().displayPage) parent = nullptr;
    BuildMarkerGraph();
    AttachMarkerGraph(parent);
}

}  // namespace ovix::mp
