// The track list on a real GUI manager: a play list fills at most N + 1
// song rows that scroll by being rebound, a refresh under a coasting list
// does nothing, the rows' texts (times, numbers, file extensions), a row
// playing its own list at its own position (and nothing once that list has
// gone), and the list sort widget: its automatic scrolling speed, a drag
// that moves an entry down, up and to the front, in the play list and in a
// list view, with the bottom bar's cancel putting the order back.
#include "ui/widgets/list_sort.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "ovixgfx/button.h"
#include "playlists/play_list.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/library_rows.h"
#include "ui/dialogs/list_roller.h"
#include "ui/dialogs/list_view.h"
#include "ui/dialogs/song_list_fill.h"
#include "ui/dialogs/song_rows.h"
#include "ui/widgets/bottom_ctrls.h"
#include "ui/widgets/builders.h"
#include "widget_fixture.h"

namespace ovix::mp::ui {
namespace {

namespace gfx = ovix::gfx;

gfx::IGUIButton* MakePanel(gfx::IDevice* device, gfx::IRenderableGroup* parent, const char* tag,
                           float w, float h, const float colours[3][4], gfx::GUIValueCallback click,
                           void* owner) {
    SAreaParams p;
    p.device = device;
    p.parent = parent;
    p.tag = tag;
    p.click = click;
    p.owner = owner;
    p.size[0] = w, p.size[1] = h;
    for (int i = 0; i < 3; ++i) std::copy(colours[i], colours[i] + 4, p.colours[i]);
    p.separatorLines = false;
    return CreatePanel(p);
}

struct SPlayed {
    CPlayList* list;
    uint64_t entryId;
    bool play;
};

// What the song rows and the fill ask of the player.
class SongHost : public IDialogHost {
public:
    gfx::IDevice* GetDevice() override { return device; }
    ListRoller* GetTrackListRoller() override { return &roller; }
    gfx::IRenderableGroup* GetTrackListLayer() override { return layer; }
    CPlayList* GetTrackListList() override { return shown; }
    void SetTrackListList(CPlayList* list) override { shown = list; }
    UIPListFileEntry* NewSongRow() override {
        auto* row = new UIPListFileEntry();
        if (!row->Create(device->GetGUIManager(), device->GetGUIManager())) {
            delete row;
            return nullptr;
        }
        rows.push_back(row);
        ++made;
        return row;
    }
    std::vector<UIPListFileEntry*>* GetSongRows() override { return &rows; }
    void ReleaseSongRows() override {
        for (UIPListFileEntry* row : rows) delete row;
        rows.clear();
        roller.Reset();
        ++releases;
    }
    int32_t GetTrackListRowCount() override { return 8; }
    void HapticFeedback() override { ++haptics; }
    SSongRowOptions GetSongRowOptions() override { return options; }
    bool PlayListAt(CPlayList* list, const PLPosition& at, bool play) override {
        played.push_back({list, (*at.entry)->id, play});
        return true;
    }
    CPlayList* FindOrLoadPlayList(uint32_t kind, uint64_t id) override {
        return shown != nullptr && shown->type == kind && shown->id == id ? shown : nullptr;
    }

    gfx::IDevice* device = nullptr;
    gfx::IRenderableGroup* layer = nullptr;
    ListRoller roller;
    CPlayList* shown = nullptr;
    std::vector<UIPListFileEntry*> rows;
    SSongRowOptions options;
    std::vector<SPlayed> played;
    int made = 0, releases = 0, haptics = 0;
};

class SongListTest : public testing::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        SRowBuilders builders;
        builders.panel = &MakePanel;
        SetRowBuilders(&builders);
        SetPlayStopBuilder(&CreatePlayStopButton);
        songs.device = device;
        songs.layer = Parent(470, 720);
        SetDialogHost(&songs);
    }
    void TearDown() override {
        songs.ReleaseSongRows();
        SetDialogHost(nullptr);
        SetPlayStopBuilder(nullptr);
        SetRowBuilders(nullptr);
        WidgetTest::TearDown();
    }
    // A list of `count` entries "t0", "t1", ... with ids 1000 + i.
    void Fill(CPlayList& list, int count, uint32_t kind = kListPlaylistFile) {
        list.type = kind;
        list.id = 7;
        list.UpdateKey();
        for (int i = 0; i < count; ++i) {
            auto* e = new PLEntry;
            e->id = 1000 + static_cast<uint64_t>(i);
            e->titleText = util::WideFromUtf8(("t" + std::to_string(i)).c_str());
            e->artist = util::WideFromUtf8("Artist");
            e->duration = 180000;
            ASSERT_TRUE(list.AddEntry(e, false));
            e->release();
        }
        list.RebuildIndex();
        list.Rewind();
    }
    // The entry ids the roller's rows show, top first (0 for a row without).
    std::vector<uint64_t> Shown() {
        std::vector<uint64_t> out;
        for (gfx::IPositional* layer : songs.roller.Rows()) {
            UIPListFileEntry* row = UIPListFileEntry::FromLayer(layer);
            out.push_back(row != nullptr && row->GetEntry() != nullptr ? row->GetEntry()->id : 0);
        }
        return out;
    }
    static std::vector<uint64_t> Ids(uint64_t first, int count) {
        std::vector<uint64_t> out;
        for (int i = 0; i < count; ++i) out.push_back(first + static_cast<uint64_t>(i));
        return out;
    }
    std::vector<uint64_t> Order(CPlayList& list) {
        std::vector<uint64_t> out;
        for (PLEntry* e : list.groups.front()->entries) out.push_back(e->id);
        return out;
    }

    SongHost songs;
};

TEST_F(SongListTest, AListFillsAtMostTheVisibleRowsPlusOne) {
    struct Case {
        int entries;
        size_t rows;
    } cases[] = {{0, 0}, {1, 1}, {3, 3}, {8, 8}, {9, 9}, {50, 9}, {10000, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        CPlayList list;
        Fill(list, c.entries);
        ShowInListView(list);
        EXPECT_EQ(&list, songs.shown);
        EXPECT_EQ(c.rows, songs.rows.size());
        EXPECT_EQ(c.rows, songs.roller.Rows().size());
        EXPECT_EQ(Ids(1000, static_cast<int>(c.rows)), Shown());
        songs.ReleaseSongRows();
        songs.shown = nullptr;
    }
}

TEST_F(SongListTest, ScrollingRebindsTheSameRows) {
    CPlayList list;
    Fill(list, 200);
    ShowInListView(list);
    ASSERT_EQ(9u, songs.rows.size());
    const int made = songs.made;
    // Forty rows up, in steps of half a row.
    const float row = songs.roller.rowSize;
    ASSERT_GT(row, 0);
    for (int i = 0; i < 80; ++i) songs.roller.Scroll(false, 0, ListRoller::kMove, 0, row / 2);
    EXPECT_EQ(made, songs.made);
    EXPECT_EQ(9u, songs.rows.size());
    const std::vector<uint64_t> shown = Shown();
    ASSERT_EQ(9u, shown.size());
    // Consecutive entries, forty rows on.
    for (size_t i = 1; i < shown.size(); ++i) EXPECT_EQ(shown[i - 1] + 1, shown[i]);
    EXPECT_EQ(1040u, shown.front());
    // And back to the top: the start of the list stops the rows.
    for (int i = 0; i < 200; ++i) songs.roller.Scroll(false, 0, ListRoller::kMove, 0, -row / 2);
    EXPECT_EQ(Ids(1000, 9), Shown());
    EXPECT_EQ(ListRoller::kAtStart, songs.roller.edge);
}

TEST_F(SongListTest, NoRefreshWhileTheListCoasts) {
    CPlayList list;
    Fill(list, 100);
    ShowInListView(list);
    PLPosition at{};
    ASSERT_TRUE(list.FindEntryPos(at, 1050));
    // A fling: the list coasts, no finger holds it.
    songs.roller.velocity = 1.0f;
    ASSERT_TRUE(songs.roller.IsCoasting());
    RefreshListView(list, at, &songs.roller, true, true, true);
    EXPECT_EQ(Ids(1000, 9), Shown());
    // Once it stands, the refresh rebinds the rows from the position.
    songs.roller.velocity = 0;
    RefreshListView(list, at, &songs.roller, true, true, true);
    EXPECT_EQ(Ids(1050, 9), Shown());
    EXPECT_EQ(9u, songs.rows.size());
    // A list the track list does not show refreshes nothing.
    CPlayList other;
    Fill(other, 20);
    PLPosition first{};
    ASSERT_TRUE(other.FindEntryPos(first, 1000));
    RefreshListView(other, first, &songs.roller, true, true, true);
    EXPECT_EQ(Ids(1050, 9), Shown());
}

TEST_F(SongListTest, AVisibleEntryNeedsNoRebinding) {
    CPlayList list;
    Fill(list, 100);
    ShowInListView(list);
    PLPosition at{};
    ASSERT_TRUE(list.FindEntryPos(at, 1003));
    EXPECT_TRUE(EnsureVisible(list, at, &songs.roller, false).found);
    RefreshListView(list, at, &songs.roller, false, true, false);
    EXPECT_EQ(Ids(1000, 9), Shown());
    // The entry on the last row (index N) pushes the list one row on.
    ASSERT_TRUE(list.FindEntryPos(at, 1008));
    EXPECT_TRUE(EnsureVisible(list, at, &songs.roller, true).found);
    EXPECT_GT(songs.roller.velocity, 0);
    ASSERT_TRUE(list.FindEntryPos(at, 1020));
    EXPECT_FALSE(EnsureVisible(list, at, &songs.roller, false).found);
    EXPECT_TRUE(IsFirstPosition(CPlayList{}, at));
}

TEST_F(SongListTest, RowTimesAndTitles) {
    struct Case {
        int64_t duration;
        const char* text;
        bool longTime;
        bool timeShown;
    } cases[] = {
        {59999, "00:59", false, true},      {60000, "01:00", false, true},
        {3599999, "59:59", false, true},    {3600000, "01:00:00", true, true},
        {36000000, "10:00:00", true, true}, {0, "00:00:00", true, false},
        {-5000, "00:00:00", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.duration);
        CPlayList list;
        Fill(list, 1);
        list.groups.front()->entries.front()->duration = c.duration;
        ShowInListView(list);
        ASSERT_EQ(1u, songs.rows.size());
        UIPListFileEntry* row = songs.rows[0];
        EXPECT_STREQ(c.text, row->TimeText());
        EXPECT_EQ(c.longTime, row->LongTime());
        EXPECT_EQ(c.timeShown, row->timeLabel->IsVisible() != 0);
        // The title width loses 25 units to the long form.
        EXPECT_EQ(c.longTime ? 375 : 400, row->TextWidth());
        songs.ReleaseSongRows();
    }
    // Without the list-duration option the time label is hidden.
    songs.options.listDuration = false;
    CPlayList list;
    Fill(list, 1);
    ShowInListView(list);
    EXPECT_FALSE(songs.rows[0]->timeLabel->IsVisible());
}

TEST_F(SongListTest, NumberedTitlesAndFileExtensions) {
    songs.options.numbering = true;
    CPlayList list;
    Fill(list, 12, kListAlbum);
    auto node = list.groups.front()->entries.begin();
    (*node)->trackNumber = 3;    // an album list shows the track number
    (*++node)->trackNumber = 0;  // ... or, without one, the place
    ShowInListView(list);
    ASSERT_EQ(9u, songs.rows.size());
    EXPECT_EQ(u"3 - t0", TextOf(songs.rows[0]->firstLabel));
    EXPECT_EQ(u"2 - t1", TextOf(songs.rows[1]->firstLabel));
    songs.ReleaseSongRows();

    // File-name mode: the path's extension on the second line.
    struct Case {
        const char* path;
        const char16_t* shown;
    } cases[] = {
        {"/music/a.flac", u"flac"},
        {"/music/noext", u"-/-"},
        {"/mu.sic/file", u"-/-"},
        {"/music/end.", u"-/-"},
        {".", u"-/-"},
        {"/x/.hidden", u"hidden"},
    };
    CPlayList files;
    Fill(files, 6, kListFolder);
    files.sortFlags = 8;
    int i = 0;
    for (PLEntry* e : files.groups.front()->entries) e->path = cases[i++].path;
    ShowInListView(files);
    ASSERT_EQ(6u, songs.rows.size());
    for (i = 0; i < 6; ++i) {
        SCOPED_TRACE(cases[i].path);
        EXPECT_EQ(std::u16string(cases[i].shown),
                  TextOf(songs.rows[static_cast<size_t>(i)]->artistLabel));
        // Two lines: the album line is hidden.
        EXPECT_FALSE(songs.rows[static_cast<size_t>(i)]->albumLabel->IsVisible());
    }
}

TEST_F(SongListTest, ARowPlaysItsOwnListAndNothingOnceItIsGone) {
    auto* list = new CPlayList;
    Fill(*list, 20);
    ShowInListView(*list);
    ASSERT_EQ(9u, songs.rows.size());
    // The track list is told it shows another list; the rows still hold theirs.
    CPlayList other;
    Fill(other, 20);
    songs.shown = &other;
    UIPListFileEntry* third = songs.rows[2];
    UIPListFileEntry::OnPlayButton(1, third->playButton);
    ASSERT_EQ(1u, songs.played.size());
    EXPECT_EQ(list, songs.played[0].list);
    EXPECT_EQ(1002u, songs.played[0].entryId);
    EXPECT_TRUE(songs.played[0].play);
    EXPECT_EQ(1, songs.haptics);
    // The list goes: the row keeps no list and plays nothing.
    delete list;
    EXPECT_EQ(nullptr, third->GetList());
    UIPListFileEntry::OnPlayButton(1, third->playButton);
    EXPECT_EQ(1u, songs.played.size());
    EXPECT_EQ(0, third->playButton->GetValue());
}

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

}  // namespace
}  // namespace ovix::mp::ui
