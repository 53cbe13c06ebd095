// The list roller driving a list view's rows: lists that fit do not move,
// the top edge snaps flush, the end allows the tail and no more, rows are
// recycled as they scroll out, the velocity estimator's resets and stops,
// the cap, friction, and a touch that stops a coasting list.
#include "ui/dialogs/list_roller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "gfx_fixture.h"
#include "ovixgfx/group.h"
#include "ovixgfx/input_event.h"
#include "ui/dialogs/dialog_window.h"
#include "ui/dialogs/list_view.h"
#include "ui/dialogs/test_host.h"
#include "ui/dialogs/test_screen.h"
#include "uikit/screen_grid.h"

namespace ovix::mp {
namespace {

uint64_t g_now = 1000;
uint64_t TestClock() { return g_now; }

float RollerBoxHeight(ovix::gfx::IPositional* p) { return p->boundingBox[3] - p->boundingBox[1]; }

class ListRollerTest : public ovix::gfx::testing::GfxModuleTest {
protected:
    void SetUp() override {
        GfxModuleTest::SetUp();
        savedGrid_ = util::ScreenGrid();
        SetTestScreen(480, 800);
        g_now = 1000;
        ListRoller::SetClock(&TestClock);
        host_ = std::make_unique<TestDialogHost>();
        parent_ = new ovix::gfx::CRenderableGroup();
        parent_->SetBoxes(0, 0, 480, 720);
    }
    void TearDown() override {
        view_.reset();
        parent_->Release();
        host_.reset();
        ListRoller::SetClock(nullptr);
        util::ScreenGrid() = savedGrid_;
        GfxModuleTest::TearDown();
    }
    // A view of six visible rows holding `count` plain entries.
    ListView& MakeView(int count, float stretch = 1) {
        ovix::gfx::DisplayMetrics().unitStretch[1] = stretch;
        view_ = std::make_unique<ListView>();
        EXPECT_TRUE(view_->Create(parent_, host_->device, 6, 0, 0));
        for (int i = 0; i < count; ++i) {
            auto* e = new ListView::ListEntry();
            e->rowLayer = new ovix::gfx::CRenderableGroup();
            e->rowLayer->SetBoxes(0, 0, view_->GetRowWidth(), view_->GetRowHeight());
            view_->AddEntry(e);
        }
        view_->SetTopIndex(0, false);
        return *view_;
    }
    // Top edge of the first row the roller moves.
    float TopEdge() {
        ovix::gfx::IPositional* top = view_->GetRoller().Rows().front();
        return top->GetPosition()->y + RollerBoxHeight(top);
    }
    float LayerTop() { return RollerBoxHeight(view_->GetTopLayer()); }

    std::unique_ptr<TestDialogHost> host_;
    ovix::gfx::CRenderableGroup* parent_ = nullptr;
    std::unique_ptr<ListView> view_;

private:
    util::SScreenGrid savedGrid_{};
};

TEST_F(ListRollerTest, AListThatFitsDoesNotMoveAndAFlingStopsAtOnce) {
    ListView& v = MakeView(3);
    ListRoller& r = v.GetRoller();
    EXPECT_TRUE(r.shortList);
    const float before = TopEdge();
    v.Scroll(g_now, ListRoller::kMove, 0, 40);
    EXPECT_FLOAT_EQ(before, TopEdge());
    r.velocity = 2;
    r.Scroll(false, 0, 0, 0, 30);
    EXPECT_FLOAT_EQ(0, r.velocity);
    EXPECT_FLOAT_EQ(before, TopEdge());
}

TEST_F(ListRollerTest, TheTopCannotBePulledDown) {
    ListView& v = MakeView(50);
    ListRoller& r = v.GetRoller();
    EXPECT_FALSE(r.shortList);
    EXPECT_FLOAT_EQ(LayerTop(), TopEdge());
    // Down 30 from the rest: the first row snaps flush with the top.
    r.Scroll(false, 0, 0, 0, -30);
    EXPECT_FLOAT_EQ(LayerTop(), TopEdge());
    EXPECT_EQ(ListRoller::kAtStart, r.edge);
    EXPECT_EQ(0, v.GetTopIndex());
    r.Scroll(false, 0, 0, 0, -10);
    EXPECT_FLOAT_EQ(LayerTop(), TopEdge()) << "refused";
}

// A list opened two rows down rolls back to its first row at a steady speed,
// in whatever steps the frames come. At rest every row is where the layout
// puts it, exactly: a row's content centred at a half unit (a 35-unit star
// in an 80-unit row) would otherwise round a pixel up or down by the frames'
// timing.
TEST_F(ListRollerTest, ARollBackToTheTopLeavesEveryRowExactlyInPlace) {
    const std::vector<std::vector<uint32_t>> timings = {
        {16}, {17, 16, 17}, {5, 33, 9, 61, 16}, {1, 2, 3, 250}};
    for (const std::vector<uint32_t>& steps : timings) {
        ListView& v = MakeView(50);
        ListRoller& r = v.GetRoller();
        const float row = v.GetRowHeight();
        v.SetTopIndex(2, false);
        r.Stop(false);
        ASSERT_TRUE(r.AddVelocity(2 * 3 * (-0.001f * r.rowSize)));
        r.hintLock = r.noFriction = true;
        r.Update(0);
        for (int i = 0; i < 1000 && r.IsCoasting(); ++i) {
            g_now += steps[static_cast<size_t>(i) % steps.size()];
            r.Update(0);
        }
        ASSERT_FALSE(r.IsCoasting()) << steps.size();
        EXPECT_EQ(0, v.GetTopIndex());
        for (std::size_t i = 0; i < r.Rows().size(); ++i)
            EXPECT_EQ(LayerTop() - row * static_cast<float>(i + 1), r.Rows()[i]->GetPosition()->y)
                << "row " << i << ", frames from " << steps.front() << " ms apart";
    }
}

TEST_F(ListRollerTest, ScrollingRecyclesRowsBothWays) {
    const struct {
        float dy;
        int32_t topIndex;  // after the move
        float offset;      // S
    } steps[] = {
        {30, 0, 30},   {60, 1, 10},  {80, 2, 10}, {200, 4, 50},
        {-120, 3, 10}, {-15, 2, 75}, {-75, 2, 0},
    };
    ListView& v = MakeView(50);
    ListRoller& r = v.GetRoller();
    float moved = 0;
    for (const auto& s : steps) {
        r.Scroll(false, 0, 0, 0, s.dy);
        moved += s.dy;
        EXPECT_EQ(s.topIndex, v.GetTopIndex()) << "after " << moved;
        EXPECT_NEAR(s.offset, r.offset, 1e-3) << "after " << moved;
        // The rows stay a column: the top row's top edge is the offset above
        // the view's top.
        EXPECT_NEAR(LayerTop() + r.offset, TopEdge(), 1e-3) << "after " << moved;
    }
    // The rows show the entries from the top index on, in order.
    for (std::size_t i = 0; i < r.Rows().size(); ++i) {
        auto* data = dynamic_cast<UserDataPtr*>(r.Rows()[i]->GetUserData());
        ASSERT_NE(nullptr, data);
        auto* row = static_cast<ListView::ListEntryUI*>(data->owner());
        EXPECT_EQ(v.Entries()[v.GetTopIndex() + i], row->Column(0)) << i;
    }
}

TEST_F(ListRollerTest, TheEndAllowsTheTailAndNoMore) {
    // A 1.25 stretch: rows of 64 units and 32 left below the extra row.
    ListView& v = MakeView(40, 1.25f);
    ListRoller& r = v.GetRoller();
    ASSERT_NEAR(32, r.tail, 1e-3);
    EXPECT_EQ(40 - 8, v.SetTopIndex(100, true)) << "past the end: the last full page";
    // Aligned: moved on by the last entry's height (the rows come to rest at
    // the end) and then pulled by the whole allowance.
    EXPECT_EQ(ListRoller::kAtEnd, r.edge);
    EXPECT_NEAR(r.tail, r.overscroll, 1e-3);
    const float bottom = r.Rows().back()->GetPosition()->y;
    EXPECT_NEAR(r.tail, bottom, 1e-3);
    // Pulled further up: refused, the overscroll stays at the allowance.
    for (int i = 0; i < 3; ++i) r.Scroll(false, 0, 0, 0, 20);
    EXPECT_NEAR(r.tail, r.overscroll, 1e-3);
    EXPECT_NEAR(bottom, r.Rows().back()->GetPosition()->y, 1e-3);
    // Back by more than the overscroll: the offset restarts from R - T and
    // the rows move by the overscroll only (the rest is dropped).
    r.Scroll(false, 0, 0, 0, -(r.overscroll + 10));
    EXPECT_FLOAT_EQ(0, r.overscroll);
    EXPECT_NEAR(0, r.Rows().back()->GetPosition()->y, 1e-3);
    EXPECT_NEAR(std::max(r.rowSize - r.tail, 0.0f) - r.tail, r.offset, 1e-3);
    EXPECT_EQ(32, v.GetTopIndex()) << "no row recycled";
}

TEST_F(ListRollerTest, TheVelocityIsCapped) {
    ListView& v = MakeView(50);
    ListRoller& r = v.GetRoller();
    const struct {
        float impulse, velocity;
        bool moving;
    } cases[] = {
        {100, 6.4f, true}, {-200, -6.4f, true}, {6.4f, 0, false}, {0.0001f, 0.0001f, false}};
    for (const auto& c : cases) {
        const bool moving = r.AddVelocity(c.impulse);
        EXPECT_EQ(c.moving, moving) << c.impulse;
        if (c.moving) {
            EXPECT_FLOAT_EQ(c.velocity, r.velocity) << c.impulse;
        }
    }
    EXPECT_FALSE(r.registered) << "a velocity that rounds to 0 withdraws";
    EXPECT_TRUE(host_->targets.empty());
}

TEST_F(ListRollerTest, FrictionPerFrame) {
    const struct {
        bool noFriction;
        float damping;
        float expected;  // after one 16 ms frame from 1.0
    } cases[] = {
        {false, 0.055f, 1.0f / (1 + 16 * 0.033333335f * 0.08f)},
        {true, 0.055f, 1.0f},
        {false, 0.2f, 1.0f / (1 + 16 * 0.033333335f * 0.225f)},
    };
    for (const auto& c : cases) {
        ListView& v = MakeView(50);
        ListRoller& r = v.GetRoller();
        host_->damping = c.damping;
        ASSERT_TRUE(r.AddVelocity(1));
        ASSERT_TRUE(r.registered);
        ASSERT_EQ(1u, host_->targets.size());
        r.noFriction = c.noFriction;
        g_now += 16;
        r.Update(16);
        EXPECT_FLOAT_EQ(c.expected, r.velocity);
        EXPECT_LT(v.GetRoller().offset + LayerTop(), TopEdge() + 1e-3f);
        r.Stop(true);
        EXPECT_FALSE(r.registered);
    }
}

TEST_F(ListRollerTest, AFingerThatRestsBeforeLiftingLeavesNoCoasting) {
    const struct {
        uint64_t rest;
        bool coasting;
    } cases[] = {{159, true}, {160, false}, {400, false}};
    for (const auto& c : cases) {
        ListView& v = MakeView(50);
        ListRoller& r = v.GetRoller();
        ASSERT_TRUE(r.AddVelocity(2));
        ovix::gfx::SGUIEvent down = {};
        down.flags = ListRoller::kDown;
        down.time = 5000;
        ListRoller::OnTouchObserver(&down, &r);
        ovix::gfx::SGUIEvent up = down;
        up.flags = ListRoller::kUp;
        up.time = 5000 + c.rest;
        ListRoller::OnTouchObserver(&up, &r);
        EXPECT_EQ(c.coasting, r.velocity != 0) << c.rest;
        EXPECT_FALSE(r.dragging);
        r.Stop(true);
    }
}

TEST_F(ListRollerTest, TheEstimatorRestartsAndStops) {
    ListView& v = MakeView(50);
    ListRoller& r = v.GetRoller();
    // Samples are the moves' deltas; the estimator follows their changes.
    uint64_t t = 10000;
    EXPECT_FALSE(r.TrackSample(5, t, ListRoller::kMove)) << "the first sample starts the estimate";
    EXPECT_FALSE(r.TrackSample(15, t += 10, ListRoller::kMove)) << "one change gives no ratio";
    EXPECT_TRUE(r.TrackSample(25, t += 10, ListRoller::kMove));
    EXPECT_TRUE(r.dragging);
    EXPECT_GT(r.velocity, 0);
    // A move against the coasting direction stops the list at once.
    EXPECT_FALSE(r.TrackSample(-5, t += 10, ListRoller::kMove));
    EXPECT_FLOAT_EQ(0, r.velocity);
    // Samples 160 ms apart restart the estimate: the late one is a first
    // sample again, and only the second change after it flings.
    EXPECT_FALSE(r.TrackSample(5, t += 10, ListRoller::kMove));
    EXPECT_FALSE(r.TrackSample(20, t += 160, ListRoller::kMove));
    EXPECT_FALSE(r.TrackSample(30, t += 10, ListRoller::kMove));
    EXPECT_TRUE(r.TrackSample(40, t += 10, ListRoller::kMove));
    // A long drag (five samples), a pause, then the first changes within
    // 250 ms of it: the list stops instead of flinging.
    r.Stop(true);
    t += 1000;
    for (float dy : {2.0f, 4.0f, 6.0f, 8.0f, 10.0f, 12.0f})
        r.TrackSample(dy, t += 10, ListRoller::kMove);
    EXPECT_GT(r.velocity, 0);
    EXPECT_FALSE(r.TrackSample(30, t += 170, ListRoller::kMove));
    EXPECT_FALSE(r.TrackSample(60, t += 10, ListRoller::kMove));
    EXPECT_FLOAT_EQ(0, r.velocity);
}

TEST_F(ListRollerTest, ATouchDuringCoastingStopsTheListAndIsNoTap) {
    ListView& v = MakeView(50);
    ListRoller& r = v.GetRoller();
    ASSERT_TRUE(r.AddVelocity(1.5f));
    ovix::gfx::IRenderableGroup* row = v.Rows()[1]->GetLayer();
    ovix::gfx::SGUIEvent press = {};
    press.flags = ListRoller::kDown;
    press.time = g_now;
    EXPECT_EQ(1u, row->OnPreEvent(&press).code) << "consumed";
    EXPECT_TRUE(r.held());
    g_now += 16;
    r.Update(16);
    EXPECT_FLOAT_EQ(0, r.velocity);
    EXPECT_FALSE(r.registered);
    // At rest a press passes on to the row.
    EXPECT_EQ(0u, row->OnPreEvent(&press).code);
}

TEST_F(ListRollerTest, RowsAndPagesScrollByTheirSize) {
    const struct {
        int kind;  // 0 rows, 1 page
        int32_t a;
        float moved;
    } cases[] = {{0, 1, 80}, {0, 2, 160}, {1, 0, 480}};
    for (const auto& c : cases) {
        ListView& v = MakeView(50);
        const float before = TopEdge();
        if (c.kind == 0)
            v.ScrollRows(c.a, 1);
        else
            v.ScrollPages(false);
        const float row = v.GetRowHeight();
        // The rows moved by the amount, whole rows recycled.
        const float shown = static_cast<float>(v.GetTopIndex()) * row + (TopEdge() - before);
        EXPECT_NEAR(c.moved, shown, 1e-3) << c.kind << " " << c.a;
        EXPECT_TRUE(v.GetRoller().held()) << "a programmatic move holds the list";
    }
    // Backwards from the top: refused.
    ListView& v = MakeView(50);
    v.ScrollPages(true);
    EXPECT_EQ(0, v.GetTopIndex());
    EXPECT_FLOAT_EQ(LayerTop(), TopEdge());
}

TEST_F(ListRollerTest, RowNeighboursAndTheNearestRow) {
    ListView& v = MakeView(50);
    ListRoller& r = v.GetRoller();
    ASSERT_EQ(7u, r.Rows().size());
    ovix::gfx::IPositional* first = r.Rows().front();
    ovix::gfx::IPositional* last = r.Rows().back();
    auto* stranger = new ovix::gfx::CRenderableGroup();
    EXPECT_EQ(r.Rows()[1], r.NextRow(first));
    EXPECT_EQ(nullptr, r.NextRow(last));
    EXPECT_EQ(nullptr, r.PrevRow(first));
    EXPECT_EQ(r.Rows()[5], r.PrevRow(last));
    EXPECT_EQ(nullptr, r.NextRow(stranger));
    EXPECT_EQ(6, r.IndexOfRow(last));
    EXPECT_EQ(-1, r.IndexOfRow(stranger));
    // Absolute positions come with the frame's transform pass; before it
    // every row stands at the origin and the later row wins the tie.
    const float point[2] = {0, 0};
    EXPECT_EQ(last, r.FindNearestRow(point));
    r.Rows().clear();
    EXPECT_EQ(nullptr, r.FindNearestRow(point));
    stranger->Release();
}

TEST_F(ListRollerTest, AnEnabledIndexListenerHearsEachRebinding) {
    struct Listener : IIndexPositionable {
        void SetTopIndex(int32_t i) override { indices.push_back(i); }
        bool IsShown() override { return shown > 0; }
        bool IsEnabled() override { return enabled; }
        void Show() override { ++shown; }
        std::vector<int32_t> indices;
        int shown = 0;
        bool enabled = true;
    } listener;
    ListView& v = MakeView(50);
    v.indexListener = &listener;
    v.SetTopIndex(10, false);
    EXPECT_TRUE(listener.indices.empty()) << "not for SetTopIndex's own rebinding";
    ListRoller& r = v.GetRoller();
    r.Scroll(false, 0, 0, 0, 90);
    r.Scroll(false, 0, 0, 0, 80);
    r.Scroll(false, 0, 0, 0, -100);
    EXPECT_EQ((std::vector<int32_t>{11, 12, 11}), listener.indices);
    EXPECT_EQ(3, listener.shown);
    listener.enabled = false;
    r.Scroll(false, 0, 0, 0, 100);
    EXPECT_EQ(3u, listener.indices.size()) << "a disabled indicator is not told";
    v.indexListener = nullptr;
}

}  // namespace
}  // namespace ovix::mp
