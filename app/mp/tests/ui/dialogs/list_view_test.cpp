// The list view's layer and rows: how many row objects a view makes and
// where it places its layer for the normal, wide, grid and stretched screens
// (the main list's bottom adjustment in grid mode), entries bound to the rows
// in list order and columns, and the references the layers share.
#include "ui/dialogs/list_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "gfx_fixture.h"
#include "ovixgfx/group.h"
#include "ovixgfx/label.h"
#include "ovixgfx/primitives.h"
#include "ui/dialogs/test_host.h"
#include "ui/dialogs/test_screen.h"
#include "uikit/screen_grid.h"
#include "uikit/screen_layout.h"
#include "uikit/theme_store.h"

namespace ovix::mp {
namespace {

// Boxes are stored as left, bottom, right, top, with y growing upwards, so the width is element 2
// less element 0 and the height element 3 less element 1.
float BoxWidth(ovix::gfx::IPositional* p) { return p->boundingBox[2] - p->boundingBox[0]; }
float BoxHeight(ovix::gfx::IPositional* p) { return p->boundingBox[3] - p->boundingBox[1]; }

// Gives each test a bare parent group and puts back the global state a test changes. The screen
// grid and the list placement belong to the process, so a value left behind would shift the
// layouts expected by tests that run later. Views are locals of the test bodies, so they are gone
// before TearDown releases the parent they attach to.
class ListViewLayoutTest : public ovix::gfx::testing::GfxModuleTest {
protected:
    // The base set-up runs first, before any graphics object is made, and TearDown mirrors it: the
    // group is released and the globals are restored while the graphics module is still up.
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
    // Sets the screen first and the vertical stretch after it, so the stretch asked for is the one
    // in force when a view is created. It divides the row height: at 1.25 an 80-unit row becomes
    // 80 / 1.25 = 64 units.
    static void SetScreen(int32_t w, int32_t h, float stretch = 1) {
        SetTestScreen(w, h);
        ovix::gfx::DisplayMetrics().unitStretch[1] = stretch;
    }
    // Builds an entry without a view: a plain layer of the given size and a callback that logs
    // each change of visibility. The entry belongs to no list until AddEntry, which sets its
    // listView. The lambda captures nothing, since it reaches the log through a static member.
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
    // Static, so the log outlives a single test and collects from each one that binds entries. A
    // test that counts records must clear it first. The entry pointers in it may belong to views
    // that are gone, so only the count and the shown value are read back.
    static inline std::vector<Shown> shownLog;
    // The fixture holds one reference, given up with Release in TearDown and not with delete.
    ovix::gfx::CRenderableGroup* parent_ = nullptr;

private:
    util::SScreenGrid savedGrid_{};
    util::SListViewPlacement savedPlacement_{};
};

// Creates a view for each screen and checks its measures against the table. For "portrait", six
// rows of 80 units make a layer 480 high. For "asked mode 2" the layer hangs from the parent's top
// edge, so its y is 720 - 480 = 240. For "grid", 480 units hold two whole tiles of 220, which
// makes the layer 440 high.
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
        // The lift up stops at the area's top edge, which would cut the first
        // row: no lift for a list placed from that edge, a part of it where
        // the area leaves less room than it.
        {"wide", 800, 480, 1, 6, 0, 0, 480, 2, 647, 80, 6, 0, 480, 0, 0},
        {"portrait, short area", 480, 800, 1, 6, 0, 0, 490, 1, 470, 80, 6, 0, 480, 10, 0},
        {"asked mode 2", 480, 800, 1, 6, 2, 0, 720, 2, 470, 80, 6, 0, 480, 240, 0},
        // Tiles of 220: six rows become two; the bottom adjustment (7) applies.
        {"grid", 480, 800, 1, 6, 0, 1, 720, 1, 470, 220, 2, 0, 440, 287, -280},
        {"grid wide", 800, 480, 1, 6, 0, 1, 480, 2, 647, 220, 2, 0, 440, 40, 0},
        // A square view reported one pixel shorter takes no adjustment.
        {"grid large square", 1439, 1440, 1, 6, 0, 1, 720, 1, 1429, 220, 2, 0, 440, 280, -280},
    };
    // Set before any view is created, because Create reads the placement. Of the cases only "grid"
    // shows it: 720 - 440 = 280, and 7 more gives the expected 287, while "grid large square"
    // stays at 280.
    util::ListViewPlacement().values[2] = 7;
    for (const Case& c : cases) {
        SetScreen(c.w, c.h, c.stretch);
        parent_->SetBoxes(0, 0, 480, c.parentHeight);
        // Local to the loop, so its destructor takes the layer off the parent before the next
        // case. The check below that the parent holds one child relies on this.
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
        // The row objects reach past the layer's box (the spare one, and any
        // half scrolled out): the layer clips them to it, so they show and
        // take touches only inside the list's area.
        EXPECT_EQ(1, top->IsClipping()) << c.what;
        // A row's y is its bottom edge measured from the bottom of the layer, so the first row is
        // the highest. In "portrait" row 0 stands at 480 - 80 = 400, and the spare seventh row at
        // 480 - 560 = -80, just below the visible area.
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

// Two visible rows give three row objects, so of four entries the last finds no row to stand in.
// The test then hides, shows, empties and clears the same view, and each step starts from the
// state the one before it left.
TEST_F(ListViewLayoutTest, EntriesFillTheRowsInOrder) {
    SetScreen(480, 800);
    parent_->SetBoxes(0, 0, 480, 720);
    // Entries bound by earlier tests may still be in the static log, and the counts below are
    // absolute.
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
        // Bit 0 of an entry's flags is set while a row object holds the entry, and it goes
        // together with the row's column pointer.
        EXPECT_EQ(entries[i], view.Rows()[i]->Column(0)) << i;
        EXPECT_EQ(1u, entries[i]->flags & 1) << i;
    }
    EXPECT_EQ(0u, entries[3]->flags & 1) << "past the row objects: waits for the roller";
    // One record for each bound entry; the fourth has not been reported at all.
    ASSERT_EQ(3u, shownLog.size());

    // Hiding detaches the layer from the parent and reports the three bound entries again, now
    // with 0, which brings the log from three records to six. The entries stay in the list.
    view.SetVisible(false);
    EXPECT_FALSE(view.IsAttached());
    EXPECT_EQ(0u, parent_->GetCount());
    ASSERT_EQ(6u, shownLog.size());
    EXPECT_EQ(0, shownLog[5].shown);
    view.SetVisible(true);
    EXPECT_EQ(1u, parent_->GetCount());

    // RemoveAllEntries empties the list and unbinds the rows but keeps the row objects, so the
    // view can be filled again without another Create. Clear, further down, drops the row objects
    // too.
    view.RemoveAllEntries();
    EXPECT_TRUE(view.Entries().empty());
    EXPECT_EQ(3u, view.Rows().size()) << "the row objects stay";
    for (auto* row : view.Rows()) {
        EXPECT_EQ(nullptr, row->Column(0));
        // Checks the layer as well as the column: an entry's layer left in the row would still be
        // drawn although the pointer is null.
        EXPECT_EQ(0u, row->GetLayer()->GetCount());
    }
    view.Clear();
    EXPECT_TRUE(view.Rows().empty());
}

// The entry is 100 high in a row of 80, so the row grows by 20. Its top edge has to stay put: (y -
// 20) + 100 equals the old y + 80. The rows below it move down by the same 20, which keeps the
// column free of overlaps.
TEST_F(ListViewLayoutTest, ATallerFirstEntryPushesTheRowsDown) {
    SetScreen(480, 800);
    parent_->SetBoxes(0, 0, 480, 720);
    ListView view;
    ASSERT_TRUE(view.Create(parent_, nullptr, 2, 0, 0));
    std::vector<float> before;
    // Read before the entry is added, because AddEntry lays the rows out again at once.
    for (auto* row : view.Rows()) before.push_back(row->GetLayer()->GetPosition()->y);
    view.AddEntry(Entry(470, 100));
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_FLOAT_EQ(before[i] - 20, view.Rows()[i]->GetLayer()->GetPosition()->y) << i;
    EXPECT_FLOAT_EQ(100, BoxHeight(view.Rows()[0]->GetLayer()));
}

TEST_F(ListViewLayoutTest, ARebuiltListLaysItsRowsOutAsTheFirstBuildDid) {
    // A set-up list built again (after a choice) with a taller entry among
    // its rows: each build pushes the rows below that entry once.
    SetScreen(480, 800);
    parent_->SetBoxes(0, 0, 480, 720);
    ListView view;
    ASSERT_TRUE(view.Create(parent_, nullptr, 4, 0, 0));
    // Adds three entries and returns where the rows ended up. The middle one is 20 units too tall,
    // so row 1 and those below it stand 20 lower than in an even list.
    auto build = [&] {
        view.AddEntry(Entry(470, 80));
        view.AddEntry(Entry(470, 100));
        view.AddEntry(Entry(470, 80));
        std::vector<float> ys;
        for (auto* row : view.Rows()) ys.push_back(row->GetLayer()->GetPosition()->y);
        return ys;
    };
    // The first build is the reference. If RemoveAllEntries left the 20-unit push in the rows, the
    // second build would put them 40 lower and the third 60, hence two more rounds. The positions
    // are compared exactly, with no tolerance.
    const std::vector<float> first = build();
    for (int round = 1; round <= 2; ++round) {
        view.RemoveAllEntries();
        EXPECT_EQ(build(), first) << "build " << round + 1;
    }
}

TEST_F(ListViewLayoutTest, GridEntriesFillColumnsLeftToRight) {
    const struct {
        int32_t w, h;
        int32_t columns;
    } cases[] = {{480, 800, 2}, {800, 480, 3}};
    for (const auto& c : cases) {
        SetScreen(c.w, c.h);
        // The parent is 480 wide for both screens. The row width, and with it the number of
        // columns, comes from the screen.
        parent_->SetBoxes(0, 0, 480, 720);
        ListView view;
        ASSERT_TRUE(view.Create(parent_, nullptr, 6, 0, 1));
        EXPECT_EQ(c.columns, view.Columns());
        // One entry more than a row holds, so the last one has to wrap to the first column of the
        // second row.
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

// A second Create on a live view starts over: the old entries go, the row objects are made anew
// for the new row count (4 + 1 = 5), and the old layer is replaced, so the parent still has one
// child and not two.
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

// The top index, the short-list flags, the scroll hint and the entry
// graphics, with a dialog host for the roller.
class ListViewTopIndexTest : public ListViewLayoutTest {
protected:
    // The base set-up comes first because it saves the globals that SetScreen then changes. The
    // host is made last and dropped first in TearDown; a view and its roller are locals of the
    // test body, so the host outlives them.
    void SetUp() override {
        ListViewLayoutTest::SetUp();
        SetScreen(480, 800);
        parent_->SetBoxes(0, 0, 480, 720);
        host_ = std::make_unique<TestDialogHost>();
    }
    void TearDown() override {
        host_.reset();
        ListViewLayoutTest::TearDown();
    }
    // Entries take the view's own row width, so the view has to be created before it is filled. A
    // height other than the row height would push the rows apart.
    void Fill(ListView& view, int count, float height = 80) {
        for (int i = 0; i < count; ++i) view.AddEntry(Entry(view.GetRowWidth(), height));
    }
    std::unique_ptr<TestDialogHost> host_;
};

// The highest top index is the one that fills all row objects. With 50 entries and seven row
// objects that is 50 - 7 = 43; with 5 entries the difference is negative and the result is 0. In
// the grid an index is rounded down to the start of its row, so 5 becomes 4. For 21 entries there
// are 11 grid rows, the last with a single tile, so the last page starts at row 11 - 3 = 8, which
// is index 16.
TEST_F(ListViewTopIndexTest, SetTopIndexClampsToTheLastFullPage) {
    const struct {
        int count, grid;
        int32_t asked;
        bool align;
        int32_t result;
    } cases[] = {
        {50, 0, 20, false, 20},
        {50, 0, 100, false, 43},
        {50, 0, -5, false, 0},
        {50, 0, 43, true, 43},
        {5, 0, 3, false, 0},
        {0, 0, 3, false, 0},
        // Grid: two columns, three row objects of two tiles.
        {20, 1, 5, false, 4},
        {21, 1, 100, false, 16},
        {20, 1, 3, false, 2},
    };
    for (const auto& c : cases) {
        ListView view;
        ASSERT_TRUE(view.Create(parent_, host_->device, 6, 0, c.grid));
        Fill(view, c.count, c.grid != 0 ? 220 : 80);
        EXPECT_EQ(c.result, view.SetTopIndex(c.asked, c.align)) << c.count << " from " << c.asked;
        EXPECT_EQ(c.result, view.GetTopIndex());
        if (c.grid != 0) {
            // The top index has to be the first entry of a grid row, or the entries would change
            // columns as the list scrolls.
            EXPECT_EQ(0, view.GetTopIndex() % view.Columns());
        }
        // An empty list has no entry at index 0 to compare with.
        if (c.count == 0) continue;
        // The first row object shows the top entry, columns filled left to right.
        EXPECT_EQ(view.Entries()[c.result], view.Rows()[0]->Column(0)) << c.count;
        if (c.grid != 0 && c.result + 1 < c.count) {
            EXPECT_EQ(view.Entries()[c.result + 1], view.Rows()[0]->Column(1));
        }
    }
}

// At top index 43 the seven row objects hold entries 43 to 49, and the last of them stands in the
// spare row, 80 units below the view. Aligning moves the column up by that height, so the last
// entry comes to rest at y 0 while the top index stays 43.
TEST_F(ListViewTopIndexTest, AlignedToTheEndTheLastEntryEndsAtTheBottom) {
    ListView view;
    ASSERT_TRUE(view.Create(parent_, host_->device, 6, 0, 0));
    Fill(view, 50);
    EXPECT_EQ(43, view.SetTopIndex(100, true));
    ListView::ListEntryBase* last = view.Entries().back();
    ASSERT_EQ(1u, last->flags & 1) << "bound";
    // The entry's layer sits inside a row object's layer, and it is the row that the roller moves,
    // so the position is read from the parent.
    ovix::gfx::IPositional* row = last->rowLayer->GetParent();
    ASSERT_NE(nullptr, row);
    EXPECT_NEAR(0, row->GetPosition()->y, 1e-4) << "flush with the bottom of the view";
}

// A list is short when it has fewer entries than the view has slots: 3 of 6 and 6 of 7 are short,
// while 6 of 6 and 7 of 7 are not. The spare row object does not count as a slot.
TEST_F(ListViewTopIndexTest, ShortListFlags) {
    const struct {
        int count;
        float stretch;
        bool shortList, tailRow;
    } cases[] = {{3, 1, true, false},
                 {6, 1, false, false},
                 {50, 1, false, false},
                 // Stretched: seven slots, eight row objects; six entries
                 // with the extra row complete the content.
                 {6, 1.25f, true, false},
                 {7, 1.25f, false, false}};
    for (const auto& c : cases) {
        // Set before Create, which derives the row height and the number of slots from the
        // stretch.
        SetScreen(480, 800, c.stretch);
        ListView view;
        ASSERT_TRUE(view.Create(parent_, host_->device, 6, 0, 0));
        Fill(view, c.count);
        EXPECT_EQ(c.shortList, view.GetRoller().shortList) << c.count << " " << c.stretch;
        EXPECT_EQ(c.tailRow, view.GetRoller().tailRow) << c.count << " " << c.stretch;
    }
}

// The hint opens the list up to two rows down and lets it glide back. Seven entries fill the seven
// row objects, so there is nothing to scroll and no glide. With eight the start is clamped to 8 -
// 7 = 1, yet the speed is still made from the full jump of two rows.
TEST_F(ListViewTopIndexTest, TheScrollHintGlidesBackToTheTop) {
    const struct {
        bool setting;
        int count;
        int32_t top;  // where the hint starts (clamped to the last full page)
        bool gliding;
        float rows;  // the jump the glide's speed is made of
    } cases[] = {{false, 50, 0, false, 0},
                 {true, 50, 2, true, 2},
                 {true, 7, 0, false, 0},
                 {true, 8, 1, true, 2},
                 {true, 9, 2, true, 2}};
    for (const auto& c : cases) {
        host_->listHint = c.setting;
        ListView view;
        ASSERT_TRUE(view.Create(parent_, host_->device, 6, 0, 0));
        Fill(view, c.count);
        view.PlayScrollHint();
        EXPECT_EQ(c.top, view.GetTopIndex()) << c.setting << " " << c.count;
        ListRoller& r = view.GetRoller();
        EXPECT_EQ(c.gliding, r.hintLock && r.noFriction) << c.count;
        if (c.gliding) {
            // For a jump of two rows of 80 units this is 2 * 3 * -0.001 * 80 = -0.48. The negative
            // sign takes the list back towards its first entry, and without friction the speed
            // holds until it gets there.
            EXPECT_FLOAT_EQ(c.rows * 3 * -0.001f * 80, r.velocity);
            EXPECT_TRUE(r.registered);
        }
        // Withdraws the roller from the host's targets before the view goes out of scope at the
        // end of this pass.
        r.Stop(true);
    }
}

// This constructor takes the view and adds the entry to it, so there is no AddEntry call here; a
// second one would list the entry twice. The entry is bound to a row at once.
TEST_F(ListViewTopIndexTest, EntriesBuildTheirRowAndMarkers) {
    ListView view;
    ASSERT_TRUE(view.Create(parent_, host_->device, 6, 0, 0));
    auto* entry = new ListView::ListEntry(&view, nullptr);
    ASSERT_NE(nullptr, entry->rowLayer);
    EXPECT_STREQ("Lyr[LENTRY]", entry->rowLayer->GetName());
    ASSERT_NE(nullptr, entry->panel);
    EXPECT_EQ(1u, entry->rowLayer->GetCount()) << "the panel first";
    EXPECT_EQ(1u, view.Entries().size());
    EXPECT_EQ(entry, view.Rows()[0]->Column(0));
    EXPECT_TRUE(entry->AddMarker());
    EXPECT_EQ(2u, entry->rowLayer->GetCount());
    view.markersEnabled = false;
    // A refused marker or switch returns false and, as the count shows for the marker, adds
    // nothing to the row layer: only the panel is in it.
    auto* plain = new ListView::ListEntry(&view, nullptr);
    EXPECT_FALSE(plain->AddMarker()) << "markers disabled by the dialog";
    EXPECT_EQ(1u, plain->rowLayer->GetCount());
    EXPECT_FALSE(plain->AddSwitch(nullptr, nullptr, nullptr)) << "no callback";
}

// The icon keeps a margin of 5 from the row's leading edge. Right to left this is measured from
// the other side, 470 - 5 - 68 = 397. Vertically it is centred and raised by 1: (80 - 68) / 2 + 1
// = 7.
TEST_F(ListViewTopIndexTest, IconsSitAtTheRowsStartAndTextsAfterThem) {
    const struct {
        bool rtl;
        float iconX;
    } cases[] = {{false, 5}, {true, 470 - 5 - 68}};
    for (const auto& c : cases) {
        ListView view;
        ASSERT_TRUE(view.Create(parent_, host_->device, 6, 0, 0));
        // Set before the entry is built and the icon placed, so that both are laid out in the
        // direction under test.
        view.rightToLeft = c.rtl;
        auto* entry = new ListView::ListEntry(&view, nullptr);
        auto* image = new ovix::gfx::CRectangle();
        image->SetBoxes(0, 0, 68, 68);
        const float tint[4] = {1, 1, 1, 1};
        entry->SetIcon(image, tint);
        EXPECT_EQ(image, entry->icon);
        EXPECT_FLOAT_EQ(c.iconX, image->GetPosition()->x) << c.rtl;
        EXPECT_FLOAT_EQ((80 - 68) * 0.5f + 1, image->GetPosition()->y);
        // A second icon replaces the first in the row layer.
        const std::size_t children = entry->rowLayer->GetCount();
        auto* other = new ovix::gfx::CRectangle();
        other->SetBoxes(0, 0, 40, 40);
        entry->SetIcon(other, tint);
        EXPECT_EQ(children, entry->rowLayer->GetCount());
        EXPECT_FLOAT_EQ((80 - 40) * 0.5f + 1, other->GetPosition()->y);
        // Texts start after the icon (left to right) or after the control
        // (right to left; none here); vertically centred without labels.
        float origin[2];
        entry->GetTextOrigin(origin);
        // Left to right the text follows the icon now in place: margin 5, width 40 and a gap of 10
        // give 55. The width of the replaced icon, 68, must not linger here.
        EXPECT_FLOAT_EQ(c.rtl ? 10 : 40 + 10 + 5, origin[0]) << c.rtl;
        EXPECT_FLOAT_EQ(40, origin[1]);
    }
}

// Runs the three label makers through one table: a member function pointer makes the label, and a
// small lambda fetches the field it was stored in. The lambdas return the common base type, so
// single-line and wrapped labels fit the same column.
TEST_F(ListViewTopIndexTest, NameAndDescriptionLabelsStandInTheRowInTheirColours) {
    // The name in the theme's text colour, the description in the lighter
    // grey of "label_1"; the wrapped ones as wide as the view's rows.
    float text[4];
    // The table keeps pointers to these colour arrays and does not copy them, so both are declared
    // ahead of it and live as long as the loop.
    UnpackColour(GetThemeStoreTextColour(), 1.0f, text);
    const float grey[4] = {0x9B / 255.0f, 0x9A / 255.0f, 0xA0 / 255.0f, 1};
    using Entry = ListView::ListEntry;
    const struct {
        const char* what;
        bool (Entry::*make)();
        ovix::gfx::IRenderable* (*made)(const Entry&);
        const char* name;
        const float* colour;
        bool wrapped;
    } cases[] = {
        {"name", &Entry::CreateNameLabel,
         [](const Entry& e) -> ovix::gfx::IRenderable* { return e.firstLabel; }, "Lbl[NAME]", text,
         false},
        {"wrapped name", &Entry::CreateMultiLineNameLabel,
         [](const Entry& e) -> ovix::gfx::IRenderable* { return e.multiLineName; }, "Lbl[NAME]",
         text, true},
        {"description", &Entry::CreateDescLabel,
         [](const Entry& e) -> ovix::gfx::IRenderable* { return e.description; }, "Lbl[DESC]", grey,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ListView view;
        ASSERT_TRUE(view.Create(parent_, host_->device, 6, 0, 0));
        auto* entry = new Entry(&view, nullptr);
        const std::size_t before = entry->rowLayer->GetCount();
        ASSERT_TRUE((entry->*c.make)());
        ovix::gfx::IRenderable* label = c.made(*entry);
        ASSERT_NE(nullptr, label);
        EXPECT_EQ(before + 1, entry->rowLayer->GetCount());
        EXPECT_STREQ(c.name, label->GetName());
        const ovix::gfx::SMaterial* m = label->GetMaterial();
        ASSERT_NE(nullptr, m);
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(c.colour[i], m->colour[i]) << i;
        // The single-line label has no wrapping width or line spacing to check.
        if (!c.wrapped) continue;
        auto* lines = dynamic_cast<ovix::gfx::IGUIMultiTextLabel*>(label);
        ASSERT_NE(nullptr, lines);
        EXPECT_FLOAT_EQ(view.GetRowWidth(), lines->GetWidth());
        EXPECT_FLOAT_EQ(8, lines->GetLineSpacing());
    }
}

// Needs no view or graphics module, because the check is called on the type and looks at the path
// alone. The scheme counts only with both slashes, in upper or lower case; null and empty paths
// are accepted as input and are not web addresses.
TEST(ListEntryIconTest, WebAddressesInAnyCase) {
    const struct {
        const char* path;
        bool web;
    } cases[] = {{"https://example.org/a.png", true},
                 {"HTTPS://EXAMPLE.ORG/A.PNG", true},
                 {"Http://x/y.jpg", true},
                 {"http:/x", false},
                 {"/music/cover.png", false},
                 {"ftp://x/y.png", false},
                 {nullptr, false},
                 {"", false}};
    for (const auto& c : cases)
        EXPECT_EQ(c.web, ListView::ListEntry::IsWebIcon(c.path)) << (c.path ? c.path : "null");
}

// A sort drop: down after the target, up before it, onto the first entry
// first; onto itself or an entry of no view, nothing. The rows follow.
TEST_F(ListViewLayoutTest, MovingAnEntryReordersTheRows) {
    SetScreen(480, 800);
    parent_->SetBoxes(0, 0, 480, 720);
    struct Case {
        int moved, target;
        const char* order;
    } cases[] = {
        {1, 3, "acdbe"},                   // down: after
        {3, 1, "adbce"},                   // up: before
        {4, 0, "eabcd"},                   // onto the first: first
        {0, 1, "bacde"}, {2, 2, "abcde"},  // onto itself: nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        ListView view;
        ASSERT_TRUE(view.Create(parent_, nullptr, 6, 0, 0));
        // Keeps the order in which the entries were added, as the reference for the letters below,
        // while the view's own list is reordered.
        std::vector<ListView::ListEntry*> entries;
        for (int i = 0; i < 5; ++i) {
            entries.push_back(Entry(470, 80));
            view.AddEntry(entries.back());
        }
        // The result tells whether anything moved, so dropping an entry on itself returns false
        // and leaves the order alone.
        EXPECT_EQ(c.moved != c.target, view.MoveEntry(entries[c.moved], entries[c.target]));
        std::string order;
        // Spells the view's list as letters: each entry gets the letter of its place in the
        // original order, so the whole order can be compared as one string.
        for (ListView::ListEntryBase* e : view.Entries())
            order += static_cast<char>(
                'a' + (std::find(entries.begin(), entries.end(), e) - entries.begin()));
        EXPECT_EQ(c.order, order);
        // The row objects show the entries in the new order.
        for (size_t i = 0; i < 5; ++i) EXPECT_EQ(view.Entries()[i], view.Rows()[i]->Column(0));
    }
    ListView view;
    ASSERT_TRUE(view.Create(parent_, nullptr, 6, 0, 0));
    ListView::ListEntry* mine = Entry(470, 80);
    view.AddEntry(mine);
    // On the stack and never added, so no view has it in its list. As a target it is refused, and
    // so is a null entry to move.
    ListView::ListEntry stranger;
    EXPECT_FALSE(view.MoveEntry(mine, &stranger));
    EXPECT_FALSE(view.MoveEntry(nullptr, mine));
}

}  // namespace
}  // namespace ovix::mp
