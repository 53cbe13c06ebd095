// The peak markers over the spectrum bars, driven through the player as its
// frame drives them: each marker lies on its bar's segment line; a peak
// holds a second and then falls by elapsed x 0.0625 segments a step down to
// the bottom; a level at or above the marker lifts it at once; the idle
// sweep walks down the segments a second at a time; covering dialogs and a
// playback start keep the markers still or hidden.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "headless_gui_fixture.h"
#include "ovixgfx/class_ids.h"
#include "ovixgfx/group.h"
#include "ovixgfx/line_group.h"
#include "ovixgfx/module_services.h"
#include "player/core/core_part_data.h"
#include "player/dsp/dsp_part_data.h"
#include "player/host/screens_part_data.h"
#include "player/playback/playback_part_data.h"
#include "player/player.h"
#include "player/ports/gui_build.h"
#include "player/ports/ui_hosts.h"
#include "player/state/frame_timers.h"
#include "ui/screens/main/main_screen.h"
#include "ui/widgets/meters/meter_bars.h"
#include "uikit/gfx_objects.h"

namespace ovix::mp {
namespace {

constexpr int32_t kSegments = 12;  // a bar 24 pixels long: a line every 2 pixels

class MeterWidgetsTest : public testing::HeadlessGuiTest {
protected:
    MeterWidgetsTest() : HeadlessGuiTest("meter-widgets") {}

    void SetUp() override {
        HeadlessGuiTest::SetUp();
        if (IsSkipped()) return;
        layer = util::CreateGfxObject<gfx::IRenderableGroup>(gfx::CLSID_RenderableGroup);
        ASSERT_NE(nullptr, layer);
        for (int32_t i = 0; i < 2; ++i) {
            const float at[2] = {10.0f + 6.0f * static_cast<float>(i), 25};
            gfx::ILineGroup* bar = ui::CreateMeterBar(at, 4, 2.0f * kSegments);
            ASSERT_NE(nullptr, bar);
            ASSERT_EQ(static_cast<uint32_t>(kSegments), bar->GetLineCount());
            layer->Add(bar, 0);
            player->Meters().bars[static_cast<size_t>(i)] = bar;
        }
        player->Meters().barCount = 2;
        player->ScreensPart().VisibilityStep().Set(frame::kUiVisible);
        player->BuildMarkerGraph();
        player->AttachMarkerGraph(layer);
        ASSERT_NE(nullptr, player->Meters().markerGraph);
    }
    void TearDown() override {
        if (player) {
            player->Meters().bars = {};
            player->ReleaseMeterWidgets(true);
        }
        if (layer != nullptr) layer->Release();
        HeadlessGuiTest::TearDown();
    }

    void SetLevel(int32_t bar, uint32_t segments) {
        player->Meters().bars[static_cast<size_t>(bar)]->SetDrawCount(segments);
    }
    // The segment marker `i` lies on, found by its bar's lines (-1: none or
    // off every line), and its alpha.
    int32_t MarkedSegment(int32_t i, float* alpha = nullptr) {
        gfx::SVertex3D from{}, to{};
        gfx::IVertexGroup* graph = player->Meters().markerGraph;
        if (graph->GetVertex(2 * static_cast<uint32_t>(i), &from) == 0 ||
            graph->GetVertex(2 * static_cast<uint32_t>(i) + 1, &to) == 0)
            return -1;
        if (alpha != nullptr) *alpha = from.a;
        gfx::ILineGroup* bar = player->Meters().bars[static_cast<size_t>(i)];
        const float px =
            gfx::DisplayMetrics().pixelScale[0] != 0 ? gfx::DisplayMetrics().pixelScale[0] : 1.0f;
        const float py =
            gfx::DisplayMetrics().pixelScale[1] != 0 ? gfx::DisplayMetrics().pixelScale[1] : 1.0f;
        for (uint32_t k = 0; k < bar->GetLineCount(); ++k) {
            gfx::SVertex3D s{}, e{};
            bar->GetLine(k, &s, &e);
            const float x = bar->GetPosition()->x * px, y = bar->GetPosition()->y * py;
            if (from.x == x + s.x && from.y == y + s.y && to.x == x + e.x && to.y == y + e.y)
                return static_cast<int32_t>(k);
        }
        return -1;
    }
    bool GraphVisible() { return player->Meters().markerGraph->IsVisible() != 0; }

    gfx::IRenderableGroup* layer = nullptr;
};

TEST_F(MeterWidgetsTest, PeaksHoldASecondThenFallAndRiseAtOnce) {
    player->PlaybackPart().SetPlaying(true);
    player->Analysis().running = true;
    struct Step {
        uint64_t at;
        uint32_t level;
        int32_t marked;
    } steps[] = {
        {10000, 8, 7},                   // a new peak: its top segment
        {10500, 2, 7},                   // the level fell: held
        {11000, 2, 7},                   // 1000 ms after the peak: still held
        {11016, 2, 6},                   // 7 - 16 x 0.0625
        {11032, 2, 5},   {11048, 6, 5},  // the level's top (5) reaches the marker: a new peak
        {11500, 1, 5},                   // held again from 11048
        {12048, 1, 5},                   // 1000 ms after the renewed peak: still held
        {12064, 1, 4},                   // then falling by the time since the last step
        {13049, 0, 0},                   // a long fall stops at the bottom
        {13065, 12, 11},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.at);
        player->CorePart().RestartFrameClock(s.at);
        SetLevel(0, s.level);
        SetLevel(1, 0);
        player->PeakStep();
        float alpha = 0;
        EXPECT_EQ(s.marked, MarkedSegment(0, &alpha));
        EXPECT_FLOAT_EQ(0.85f, alpha);
        EXPECT_EQ(0, MarkedSegment(1)) << "a silent bar's marker sits at the bottom";
        EXPECT_TRUE(GraphVisible());
    }
}

TEST_F(MeterWidgetsTest, IdleSweepWalksDownOneSegmentASecond) {
    player->PlaybackPart().SetPlaying(false);
    player->UpdateMeterWidgets();
    ASSERT_TRUE(GraphVisible()) << "idle: the sweep shows";
    // Attaching ran the first step (segment 11); the next ones walk down
    // and start at the top again.
    std::vector<int32_t> seen{MarkedSegment(0)};
    for (int32_t second = 0; second < kSegments; ++second) {
        player->IdleStep();
        seen.push_back(MarkedSegment(0));
        EXPECT_EQ(seen.back(), MarkedSegment(1)) << "every bar lights the same segment";
    }
    EXPECT_EQ((std::vector<int32_t>{11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 11}), seen);
    float alpha = 0;
    MarkedSegment(0, &alpha);
    EXPECT_FLOAT_EQ(0.5f, alpha);
}

// The graph's box is the lit markers' extent, inside the bars' own boxes,
// and not stretched down to its layer's origin by the empty elements there:
// after the idle sweep's step, after a peak step, and empty once emptied.
TEST_F(MeterWidgetsTest, TheGraphsBoxIsItsLitMarkers) {
    float bars[4] = {1e9f, 1e9f, -1e9f, -1e9f};
    for (int32_t i = 0; i < 2; ++i) {
        gfx::ILineGroup* bar = player->Meters().bars[static_cast<size_t>(i)];
        bar->UpdateTransform();
        const gfx::vec3* at = bar->GetPosition();
        bars[0] = std::min(bars[0], at->x + bar->boundingBox[0]);
        bars[1] = std::min(bars[1], at->y + bar->boundingBox[1]);
        bars[2] = std::max(bars[2], at->x + bar->boundingBox[2]);
        bars[3] = std::max(bars[3], at->y + bar->boundingBox[3]);
    }
    ASSERT_GT(bars[1], 0) << "the bars stand above the layer's origin";
    const auto inside = [&](const char* what) {
        const float* box = player->Meters().markerGraph->boundingBox;
        SCOPED_TRACE(what);
        EXPECT_LT(box[0], box[2]);
        EXPECT_GE(box[0], bars[0] - 0.01f);
        EXPECT_GE(box[1], bars[1] - 0.01f) << "not down to the origin";
        EXPECT_LE(box[2], bars[2] + 0.01f);
        EXPECT_LE(box[3], bars[3] + 0.01f);
    };
    player->PlaybackPart().SetPlaying(false);
    player->UpdateMeterWidgets();
    player->IdleStep();
    inside("the idle sweep");
    player->PlaybackPart().SetPlaying(true);
    player->Analysis().running = true;
    player->CorePart().RestartFrameClock(3000);
    SetLevel(0, 6);
    SetLevel(1, 3);
    player->PeakStep();
    inside("the peaks");
    player->UpdateMeterEntries(0.0f);
    const float* box = player->Meters().markerGraph->boundingBox;
    EXPECT_EQ(box[0], box[2]) << "nothing lit";
    EXPECT_EQ(box[1], box[3]) << "nothing lit";
}

// Empty elements light nothing, so the graph draws none while none is lit
// and every one from the first step that lights one.
TEST_F(MeterWidgetsTest, AGraphWithNothingLitDrawsNothing) {
    gfx::IVertexGroup* graph = player->Meters().markerGraph;
    const uint32_t all = graph->GetVertexCount();
    ASSERT_EQ(4u, all);
    EXPECT_EQ(all, graph->GetDrawCount()) << "attaching lit the sweep's first segment";
    player->UpdateMeterEntries(0.0f);
    EXPECT_EQ(0u, graph->GetDrawCount()) << "emptied";
    player->PlaybackPart().SetPlaying(false);
    player->UpdateMeterWidgets();
    player->IdleStep();
    EXPECT_EQ(all, graph->GetDrawCount()) << "the idle sweep lit again";
    player->PlaybackPart().SetPlaying(true);
    player->Analysis().running = true;
    player->CorePart().RestartFrameClock(2000);
    SetLevel(0, 5);
    SetLevel(1, 0);
    player->PeakStep();
    EXPECT_EQ(all, graph->GetDrawCount()) << "a peak step";
    EXPECT_EQ(4, MarkedSegment(0));

    player->BuildMarkerGraph();
    ASSERT_NE(nullptr, player->Meters().markerGraph);
    EXPECT_EQ(0u, player->Meters().markerGraph->GetDrawCount()) << "a new graph, nothing lit";
}

TEST_F(MeterWidgetsTest, PlaybackStartHidesTheSweepUntilTheFirstPeakStep) {
    player->PlaybackPart().SetPlaying(false);
    player->UpdateMeterWidgets();
    EXPECT_TRUE(GraphVisible());
    player->PlaybackPart().SetPlaying(true);
    player->UpdateMeterWidgets();
    EXPECT_FALSE(GraphVisible());
    player->IdleStep();  // nothing while playing
    EXPECT_FALSE(GraphVisible());
    player->Analysis().running = true;
    player->CorePart().RestartFrameClock(5000);
    SetLevel(0, 4);
    player->PeakStep();
    EXPECT_TRUE(GraphVisible());
    EXPECT_EQ(3, MarkedSegment(0));
}

TEST_F(MeterWidgetsTest, CoveringDialogsKeepTheMarkersStill) {
    player->PlaybackPart().SetPlaying(true);
    player->Analysis().running = true;
    player->CorePart().RestartFrameClock(1000);
    SetLevel(0, 9);
    player->PeakStep();
    ASSERT_EQ(8, MarkedSegment(0));
    player->SetMeterHold(false);
    player->SetMeterHold(false);
    player->SetMeterHold(true);  // one of two dialogs closed: still held
    player->CorePart().RestartFrameClock(1016);
    SetLevel(0, 12);
    player->PeakStep();
    EXPECT_EQ(8, MarkedSegment(0)) << "held: no step";
    player->SetMeterHold(true);
    player->PeakStep();
    EXPECT_EQ(11, MarkedSegment(0)) << "the last dialog gone: the markers move again";
}

TEST_F(MeterWidgetsTest, EntriesEmptyAndTheGraphGoesBackToThePlayerPage) {
    player->PlaybackPart().SetPlaying(true);
    player->Analysis().running = true;
    player->CorePart().RestartFrameClock(1000);
    SetLevel(0, 9);
    player->PeakStep();
    player->UpdateMeterEntries(0.0f);
    EXPECT_EQ(-1, MarkedSegment(0));
    gfx::SVertex3D from{}, to{};
    ASSERT_EQ(1u, player->Meters().markerGraph->GetVertex(0, &from));
    ASSERT_EQ(1u, player->Meters().markerGraph->GetVertex(1, &to));
    EXPECT_EQ(0.0f, from.a);
    EXPECT_EQ(0.0f, to.x - from.x) << "an empty element has no length";

    // Taken off its layer: the layer no longer holds it, the player does.
    const uint32_t held = layer->GetCount();
    player->ReleaseMeterWidgets(false);
    EXPECT_EQ(held - 1, layer->GetCount());
    ASSERT_NE(nullptr, player->Meters().markerGraph);
    EXPECT_EQ(nullptr, player->Meters().markerGraph->GetParent());
    player->AttachMarkerGraph(layer);
    EXPECT_EQ(held, layer->GetCount());
    player->ReleaseMeterWidgets(true);
    EXPECT_EQ(nullptr, player->Meters().markerGraph);
    EXPECT_EQ(held - 1, layer->GetCount());
}

}  // namespace
}  // namespace ovix::mp

namespace ovix::mp {
namespace {

class MeterHandOverTest : public testing::HeadlessGuiTest {
protected:
    MeterHandOverTest() : HeadlessGuiTest("meter-hand-over") {}
    void SetUp() override {
        HeadlessGuiTest::SetUp();
        if (!IsSkipped()) ui::InstallUiHosts(*player);
    }
    void TearDown() override {
        ui::ReleaseGui(false);
        ui::RemoveUiHosts();
        HeadlessGuiTest::TearDown();
    }
};

// Built with the interface, the markers wait on the player page and the
// level bar stands in the volume panel, empty; the interface's release
// lets both go.
TEST_F(MeterHandOverTest, TheInterfaceBuildMakesTheMarkersAndTheLevelBar) {
    ui::PostViewSize({480, 800, 480, 800, 0, 0});
    ASSERT_TRUE(ui::BuildGui());
    ui::SMainScreen& screen = ui::MainScreen();
    ASSERT_NE(nullptr, player->Meters().markerGraph);
    EXPECT_EQ(static_cast<gfx::IPositional*>(screen.displayPage),
              player->Meters().markerGraph->GetParent());
    ASSERT_NE(nullptr, player->Meters().levelBar);
    EXPECT_EQ(static_cast<gfx::IPositional*>(screen.volumePanel),
              player->Meters().levelBar->GetParent());
    EXPECT_STREQ("Bar[RMS]", player->Meters().levelBar->GetName());
    EXPECT_EQ(0u, player->Meters().levelBar->GetDrawCount());

    ui::ReleaseGui(false);
    EXPECT_EQ(nullptr, player->Meters().markerGraph);
    EXPECT_EQ(nullptr, player->Meters().levelBar);
}

}  // namespace
}  // namespace ovix::mp
