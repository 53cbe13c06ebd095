// The list view's layer and rows: how many row objects a view makes and
// where it places its layer for the normal, wide, grid and stretched screens
// (the main list's bottom adjustment in grid mode), entries bound to the rows
// in list order and columns, and the references the layers share.
#include "ui/dialogs/list_view.h"

#include <gtest/gtest.h>

#include <vector>

#include "gfx_fixture.h"
#include "ovixgfx/group.h"
#include "ui/dialogs/test_screen.h"
#include "uikit/screen_grid.h"
#include "uikit/screen_layout.h"

namespace ovix::mp {
namespace {

float BoxWidth(ovix::gfx::IPositional* p) { return p->boundingBox[2] - p->boundingBox[0]; }
float BoxHeight(ovix::gfx::IPositional* p) { return p->boundingBox[3] - p->boundingBox[1]; }

class ListViewLayoutTest : public ovix::gfx::testing::GfxModuleTest {
protected:
    void SetUp() override {
        GfxModuleTest::SetUp();
        savedGrid_ = util::ScreenGrid();
        savedPlacement_ = util::ListViewPlacement();
        parent_ = new ovix::gfx::CRenderableGroup();
    }
    void TearDown() override {
        parent_->Release();
        util::ScreenGrid() = savedGrid_;
        util::ListViewPlacement() = savedPlacement_;
        GfxModuleTest::TearDown();
    }
    static void SetScreen(int32_t w, int32_t h, float stretch = 1) {
        SetTestScreen(w, h);
        ovix::gfx::DisplayMetrics().unitStretch[1] = stretch;
    }
    static ListView::ListEntry* Entry(float width, float height) {
        auto* e = new ListView::ListEntry();
        e->rowLayer = new ovix::gfx::CRenderableGroup();
        e->rowLayer->SetBoxes(0, 0, width, height);
        e->visibilityCallback = [](ListView::ListEntryBase* entry, int32_t shown) {
            shownLog.push_back({entry, shown});
        };
        return e;
    }

    struct Shown {
        ListView::ListEntryBase* entry;
        int32_t shown;
    };
    static inline std::vector<Shown> shownLog;
    ovix::gfx::CRenderableGroup* parent_ = nullptr;

private:
    util::SScreenGrid savedGrid_{};
    util::SListViewPlacement savedPlacement_{};
};

TEST_F(ListViewLayoutTest, RowsAndPlacementForTheScreen) {
    struct Case {
        const char* what;
        int32_t w, h;
        float stretch;
        int32_t rows, mode, grid;
        float parentHeight;
        // expected
        int32_t layoutMode;
        float rowWidth, rowHeight;
        int32_t slots, extra;
        float layerHeight, y, tail;
    } cases[] = {
        {"portrait", 480, 800, 1, 6, 0, 0, 720, 1, 470, 80, 6, 0, 480, 20, 0},
        // 16 units of stretch margin: one extra row and 32 units left over.
        {"stretched", 480, 800, 1.25f, 6, 0, 0, 720, 1, 470, 64, 7, 1, 528, 4, 32},
        {"wide", 800, 480, 1, 6, 0, 0, 480, 2, 647, 80, 6, 0, 480, 20, 0},
        {"asked mode 2", 480, 800, 1, 6, 2, 0, 720, 2, 470, 80, 6, 0, 480, 260, 0},
        // Tiles of 220: six rows become two; the bottom adjustment (7) applies.
        {"grid", 480, 800, 1, 6, 0, 1, 720, 1, 470, 220, 2, 0, 440, 307, -280},
        {"grid wide", 800, 480, 1, 6, 0, 1, 480, 2, 647, 220, 2, 0, 440, 60, 0},
        // A square view reported one pixel shorter takes no adjustment.
        {"grid large square", 1439, 1440, 1, 6, 0, 1, 720, 1, 1429, 220, 2, 0, 440, 300, -280},
    };
    util::ListViewPlacement().values[2] = 7;
    for (const Case& c : cases) {
        SetScreen(c.w, c.h, c.stretch);
        parent_->SetBoxes(0, 0, 480, c.parentHeight);
        ListView view;
        ASSERT_TRUE(view.Create(parent_, nullptr, c.rows, c.mode, c.grid)) << c.what;
        EXPECT_EQ(c.layoutMode, view.GetLayoutMode()) << c.what;
        EXPECT_FLOAT_EQ(c.rowWidth, view.GetRowWidth()) << c.what;
        EXPECT_FLOAT_EQ(c.rowHeight, view.GetRowHeight()) << c.what;
        EXPECT_EQ(c.slots, view.GetRowSlots()) << c.what;
        EXPECT_EQ(c.extra, view.GetExtraRows()) << c.what;
        EXPECT_NEAR(c.tail, view.GetTailAllowance(), 1e-4) << c.what;
        ovix::gfx::IRenderableGroup* top = view.GetTopLayer();
        ASSERT_NE(nullptr, top);
        EXPECT_STREQ("Lyr[LISTVIEW-TOP]", top->GetName());
        EXPECT_NEAR(c.layerHeight, BoxHeight(top), 1e-4) << c.what;
        EXPECT_FLOAT_EQ(c.rowWidth, BoxWidth(top)) << c.what;
        EXPECT_FLOAT_EQ(5, top->GetPosition()->x) << c.what;
        EXPECT_NEAR(c.y, top->GetPosition()->y, 1e-4) << c.what;
        EXPECT_TRUE(view.IsAttached());
        EXPECT_EQ(1u, parent_->GetCount());
        // One row object more than the rows shown, stacked from the top.
        ASSERT_EQ(static_cast<std::size_t>(c.slots + 1), view.Rows().size()) << c.what;
        EXPECT_EQ(view.Rows().size(), top->GetCount());
        for (std::size_t i = 0; i < view.Rows().size(); ++i) {
            ovix::gfx::IRenderableGroup* row = view.Rows()[i]->GetLayer();
            EXPECT_STREQ("Lyr[LIST-UI-TOP]", row->GetName());
            EXPECT_NEAR(c.layerHeight - c.rowHeight * static_cast<float>(i + 1),
                        row->GetPosition()->y, 1e-3)
                << c.what << " row " << i;
        }
    }
    EXPECT_EQ(0u, parent_->GetCount()) << "views leave their parent";
}

TEST_F(ListViewLayoutTest, EntriesFillTheRowsInOrder) {
    SetScreen(480, 800);
    parent_->SetBoxes(0, 0, 480, 720);
    shownLog.clear();
    ListView view;
    ASSERT_TRUE(view.Create(parent_, nullptr, 2, 0, 0));
    ASSERT_EQ(3u, view.Rows().size());
    std::vector<ListView::ListEntry*> entries;
    for (int i = 0; i < 4; ++i) {
        entries.push_back(Entry(470, 80));
        view.AddEntry(entries.back());
        EXPECT_EQ(&view, entries.back()->listView);
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(entries[i], view.Rows()[i]->Column(0)) << i;
        EXPECT_EQ(1u, entries[i]->flags & 1) << i;
    }
    EXPECT_EQ(0u, entries[3]->flags & 1) << "past the row objects: waits for the roller";
    ASSERT_EQ(3u, shownLog.size());

    view.SetVisible(false);
    EXPECT_FALSE(view.IsAttached());
    EXPECT_EQ(0u, parent_->GetCount());
    ASSERT_EQ(6u, shownLog.size());
    EXPECT_EQ(0, shownLog[5].shown);
    view.SetVisible(true);
    EXPECT_EQ(1u, parent_->GetCount());

    view.RemoveAllEntries();
    EXPECT_TRUE(view.Entries().empty());
    EXPECT_EQ(3u, view.Rows().size()) << "the row objects stay";
    for (auto* row : view.Rows()) {
        EXPECT_EQ(nullptr, row->Column(0));
        EXPECT_EQ(0u, row->GetLayer()->GetCount());
    }
    view.Clear();
    EXPECT_TRUE(view.Rows().empty());
}

TEST_F(ListViewLayoutTest, ATallerFirstEntryPushesTheRowsDown) {
    SetScreen(480, 800);
    parent_->SetBoxes(0, 0, 480, 720);
    ListView view;
    ASSERT_TRUE(view.Create(parent_, nullptr, 2, 0, 0));
    std::vector<float> before;
    for (auto* row : view.Rows()) before.push_back(row->GetLayer()->GetPosition()->y);
    view.AddEntry(Entry(470, 100));
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_FLOAT_EQ(before[i] - 20, view.Rows()[i]->GetLayer()->GetPosition()->y) << i;
    EXPECT_FLOAT_EQ(100, BoxHeight(view.Rows()[0]->GetLayer()));
}

TEST_F(ListViewLayoutTest, GridEntriesFillColumnsLeftToRight) {
    const struct {
        int32_t w, h;
        int32_t columns;
    } cases[] = {{480, 800, 2}, {800, 480, 3}};
    for (const auto& c : cases) {
        SetScreen(c.w, c.h);
        parent_->SetBoxes(0, 0, 480, 720);
        ListView view;
        ASSERT_TRUE(view.Create(parent_, nullptr, 6, 0, 1));
        EXPECT_EQ(c.columns, view.Columns());
        for (int i = 0; i < c.columns + 1; ++i) view.AddEntry(Entry(200, 220));
        const float cell = view.GetRowWidth() / static_cast<float>(c.columns);
        for (int i = 0; i < c.columns; ++i) {
            ListView::ListEntryBase* e = view.Rows()[0]->Column(i);
            ASSERT_EQ(view.Entries()[i], e) << i;
            EXPECT_FLOAT_EQ(static_cast<float>(i) * cell + (cell - 200) / 2,
                            e->rowLayer->GetPosition()->x);
        }
        EXPECT_EQ(view.Entries()[c.columns], view.Rows()[1]->Column(0));
    }
}

TEST_F(ListViewLayoutTest, CreatingAgainRebuildsInPlace) {
    SetScreen(480, 800);
    parent_->SetBoxes(0, 0, 480, 720);
    ListView view;
    ASSERT_TRUE(view.Create(parent_, nullptr, 6, 0, 0));
    view.AddEntry(Entry(470, 80));
    ASSERT_TRUE(view.Create(parent_, nullptr, 4, 0, 0));
    EXPECT_TRUE(view.Entries().empty());
    EXPECT_EQ(5u, view.Rows().size());
    EXPECT_EQ(1u, parent_->GetCount());
}

}  // namespace
}  // namespace ovix::mp
