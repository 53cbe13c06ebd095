// The list sort widget over the track list: its automatic scrolling speed,
// a drag that moves an entry down, up and to the front, the bottom bar's
// cancel putting a sorted playlist's order back, and a layout change ending
// a drag without a move.
#include "ui/widgets/controls/list_sort.h"

#include <algorithm>
#include <string>

#include "kinds/file_kinds.h"
#include "playlists/install.h"
#include "test_shell.h"
#include "tracks/playlist_record.h"
#include "ui/widgets/controls/bottom_ctrls.h"
#include "ui/widgets/song_list_fixture.h"

namespace ovix::mp::ui {
namespace {

using testing::SongHost;
using testing::SongListTest;

TEST_F(SongListTest, ScrollSpeedByPlaceInTheList) {
    const float h = 720;
    struct Case {
        float percent;
        float speed;
    } cases[] = {
        {0, 1.0f},
        {10, 1.0f + 1.0f * 10 * 0.04f},
        {15, 0.5f + 0.5f * 15 * 0.04f},
        {20, 0.25f + 0.25f * 20 * 0.04f},
        {24.9f, 0.25f + 0.25f * 24.9f * 0.04f},
        {25, 0},
        {50, 0},
        {75, 0},
        {78, -78 * 0.010869565f * 0.25f},
        {82, -82 * 0.010869565f * 0.5f},
        {90, -90 * 0.010869565f * 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        EXPECT_NEAR(c.speed, ListSortWidget::ScrollSpeedAt(c.percent * h / 100, h), 1e-5f);
    }
}

// The sort handle of the row showing `id`, dragged by `rows` rows (positive:
// down the list) and released.
void DragRow(SongListTest* t, SongHost& songs, uint64_t id, float rows,
             ListSortWidget** opened = nullptr) {
    UIPListFileEntry* row = nullptr;
    for (UIPListFileEntry* r : songs.rows)
        if (r->GetEntry() != nullptr && r->GetEntry()->id == id) row = r;
    ASSERT_NE(nullptr, row);
    auto* w = new ListSortWidget(row);
    ASSERT_NE(nullptr, ShowDialog(w));
    if (opened != nullptr) *opened = w;
    // Rows lie downwards: a drag down the list is a move to lower y.
    w->MoveDragLayer(-rows * songs.roller.rowSize * ScaleY());
    ASSERT_NE(nullptr, w->DropRow());
    w->Drop();
    w->OnBack(true);
}

TEST_F(SongListTest, DraggingARowMovesItsEntry) {
    CPlayList list;
    Fill(list, 6);
    ShowInListView(list);
    ASSERT_EQ(6u, songs.rows.size());
    // Onto itself: nothing.
    DragRow(this, songs, 1002, 0);
    EXPECT_EQ(Ids(1000, 6), Order(list));
    // Down: after the drop row.
    DragRow(this, songs, 1001, 2);
    EXPECT_EQ((std::vector<uint64_t>{1000, 1002, 1003, 1001, 1004, 1005}), Order(list));
    EXPECT_EQ(Order(list), Shown());
    // Up: before it.
    DragRow(this, songs, 1004, -3);
    EXPECT_EQ((std::vector<uint64_t>{1000, 1004, 1002, 1003, 1001, 1005}), Order(list));
    // Onto the first row: first.
    DragRow(this, songs, 1005, -5);
    EXPECT_EQ((std::vector<uint64_t>{1005, 1000, 1004, 1002, 1003, 1001}), Order(list));
    EXPECT_EQ(Order(list), Shown());
}

TEST_F(SongListTest, TheBottomBarPutsBackTheOrderOfASortedPlaylist) {
    CPlayList list;
    Fill(list, 6);
    ShowInListView(list);
    auto* bar = new BottomCtrlsWidget(BottomCtrlsWidget::kModePlaylistSort, &list);
    ASSERT_NE(nullptr, ShowDialog(bar));
    DragRow(this, songs, 1000, 3);
    DragRow(this, songs, 1005, -2);
    ASSERT_NE(Ids(1000, 6), Order(list));
    BottomCtrlsWidget::OnRevert(1, bar->BarItems().at(0));
    EXPECT_EQ(Ids(1000, 6), Order(list));
    EXPECT_EQ(Ids(1000, 6), Shown());
    gui->UpdateWindows(16);
}

TEST_F(SongListTest, TheBottomBarSavesTheDraggedOrderIntoThePlaylistFile) {
    InitFileKindTables();
    playlists::InstallPlaylistReader();
    const std::string dir = util::testing::MakeTempFolder();
    CPlayList list;
    Fill(list, 5);
    list.fileKind = kFileKindM3u;
    list.filePath = dir + "/drag.m3u8";
    int i = 0;
    for (PLEntry* e : list.groups.front()->entries) {
        e->path = dir + "/" + std::string(1, static_cast<char>('a' + i++)) + ".flac";
        e->pathStandalone = 1;
    }
    ASSERT_TRUE(list.SaveToPlaylistFile());
    ShowInListView(list);
    auto* bar = new BottomCtrlsWidget(BottomCtrlsWidget::kModePlaylistSort, &list);
    ASSERT_NE(nullptr, ShowDialog(bar));
    DragRow(this, songs, 1000, 2);   // a after c
    DragRow(this, songs, 1004, -4);  // e first
    BottomCtrlsWidget::OnSave(1, bar->BarItems().at(1));
    gui->UpdateWindows(16);
    CPlaylistFile file;
    ASSERT_TRUE(file.Open(list.filePath, "drag", nullptr));
    std::string order;
    for (const auto& e : file.entries) order += e->path.substr(e->path.find_last_of('/') + 1, 1);
    EXPECT_EQ("ebcad", order);
    util::testing::Shell("rm -rf " + dir);
}

TEST_F(SongListTest, ALayoutChangeEndsTheDragWithoutAMove) {
    CPlayList list;
    Fill(list, 6);
    ShowInListView(list);
    auto* w = new ListSortWidget(songs.rows[0]);
    ASSERT_NE(nullptr, ShowDialog(w));
    host.SetSortWidget(w);
    w->MoveDragLayer(-3 * songs.roller.rowSize * ScaleY());
    const gfx::SGUIWindowEvent layout = {w->GetWindow(), 3, 0, 0, {1, 0, 0, 0}};
    w->OnWindowEvent(&layout);
    gui->UpdateWindows(16);
    EXPECT_EQ(nullptr, host.GetSortWidget());
    EXPECT_EQ(Ids(1000, 6), Order(list));
}

// In a list view: a drag down moves the entry after the drop row, and a
// drop onto a row without a sort handle takes the row before it.
// The view's listener hears each move once, with the entry's new place.
struct SMoveListener final : ListView::IEventListener {
    void OnEntryMoved(uint32_t index, ListView::ListEntryBase* entry) override {
        moves.emplace_back(index, entry);
    }
    std::vector<std::pair<uint32_t, ListView::ListEntryBase*>> moves;
};

TEST_F(SongListTest, DraggingAListViewRow) {
    struct Case {
        int dragged;
        float rows;
        int noHandle;  // the entry without a sort handle, -1 none
        const char* order;
    } cases[] = {
        {0, 2, -1, "bcade"},
        {4, -2, -1, "abecd"},
        {0, 3, 3, "bcade"},  // row 3 has no handle: row 2 is the drop row
        {4, -4, -1, "eabcd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        gfx::IRenderableGroup* parent = Parent(480, 720);
        ListView view;
        ASSERT_TRUE(view.Create(parent, device, 6, 0, 0));
        SMoveListener listener;
        view.eventListener = &listener;
        std::vector<ListView::ListEntry*> entries;
        for (int i = 0; i < 5; ++i) {
            auto* e = new ListView::ListEntry();
            e->rowLayer = new gfx::CRenderableGroup();
            e->rowLayer->SetBoxes(0, 0, view.GetRowWidth(), 80);
            if (i != c.noHandle) e->flags |= 2u;
            entries.push_back(e);
            view.AddEntry(e);
        }
        auto* w = new ListSortWidget(entries[static_cast<size_t>(c.dragged)]);
        ASSERT_NE(nullptr, ShowDialog(w));
        EXPECT_FALSE(w->TrackListMode());
        w->MoveDragLayer(-c.rows * 80 * ScaleY());
        ASSERT_NE(nullptr, w->DropRow());
        w->Drop();
        w->OnBack(true);
        gui->UpdateWindows(16);
        std::string order;
        for (ListView::ListEntryBase* e : view.Entries())
            order += static_cast<char>(
                'a' + (std::find(entries.begin(), entries.end(), e) - entries.begin()));
        EXPECT_EQ(c.order, order);
        ListView::ListEntryBase* dragged = entries[static_cast<size_t>(c.dragged)];
        ASSERT_EQ(listener.moves.size(), 1u);
        EXPECT_EQ(listener.moves[0].second, dragged);
        EXPECT_EQ(listener.moves[0].first,
                  static_cast<uint32_t>(order.find(static_cast<char>('a' + c.dragged))));
    }
}

// The openers: the widget becomes the player's sort widget, a second one
// is refused while it is open, a song row of a user playlist brings the
// bottom bar, a row without a list opens nothing.
TEST_F(SongListTest, OpeningTheSortWidget) {
    CPlayList list;
    Fill(list, 4);
    ShowInListView(list);
    ListSortWidget* sort = ListSortWidget::Open(songs.rows[1]);
    ASSERT_NE(nullptr, sort);
    EXPECT_EQ(sort, host.GetSortWidget());
    EXPECT_NE(nullptr, host.GetBottomCtrlsWidget());
    EXPECT_EQ(nullptr, ListSortWidget::Open(songs.rows[2]));
    sort->OnBack(true);
    host.GetBottomCtrlsWidget()->Close(true);
    gui->UpdateWindows(16);
    EXPECT_EQ(nullptr, host.GetSortWidget());
    EXPECT_EQ(nullptr, host.GetBottomCtrlsWidget());

    // A list-view row, and a row of no list.
    gfx::IRenderableGroup* parent = Parent(480, 720);
    ListView view;
    ASSERT_TRUE(view.Create(parent, device, 6, 0, 0));
    auto* e = new ListView::ListEntry();
    e->rowLayer = new gfx::CRenderableGroup();
    e->rowLayer->SetBoxes(0, 0, view.GetRowWidth(), 80);
    view.AddEntry(e);
    sort = ListSortWidget::Open(e);
    ASSERT_NE(nullptr, sort);
    EXPECT_FALSE(sort->TrackListMode());
    EXPECT_EQ(nullptr, host.GetBottomCtrlsWidget());
    sort->OnBack(true);
    gui->UpdateWindows(16);
    UIPListFileEntry loose;
    EXPECT_EQ(nullptr, ListSortWidget::Open(&loose));
}

}  // namespace
}  // namespace ovix::mp::ui
