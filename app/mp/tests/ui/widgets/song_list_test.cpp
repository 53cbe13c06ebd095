// The track list on a real GUI manager: a play list fills at most N + 1
// song rows that scroll by being rebound, a refresh under a coasting list
// does nothing, the rows' texts (times, numbers, file extensions), and a
// row playing its own list at its own position (and nothing once that list
// has gone).
#include <cmath>

#include "song_list_fixture.h"
#include "ui/dialogs/song_rows.h"

namespace ovix::mp::ui {
namespace {

using testing::SongListTest;

// A press on the row's panel and its release `length` ms later.
void TapPanel(gfx::IGUIButton* panel, uint64_t at, uint64_t length) {
    gfx::CGUIPointer pointer;
    panel->UpdateTransform();
    const gfx::vec3 p = *panel->GetAbsolutePosition();
    gfx::SGUIEvent e = {};
    e.pointer = &pointer;
    e.x = static_cast<int32_t>(p.x) + 10;
    e.y = static_cast<int32_t>(p.y) + 10;
    e.flags = gfx::GUIEVENT_PRESS;
    e.time = at;
    panel->OnEvent(&e);
    e.flags = gfx::GUIEVENT_RELEASE;
    e.time = at + length;
    panel->OnEvent(&e);
}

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
        for (UIPListFileEntry* row : songs.rows) {
            EXPECT_STREQ("Lyr[PL-SONG]", row->GetRowLayer()->GetName());
            EXPECT_STREQ("Lbl[TL-NAME]", row->firstLabel->GetName());
            EXPECT_STREQ("Lbl[TL-ARTIST]", row->artistLabel->GetName());
            EXPECT_STREQ("Lbl[TL-ALBUM]", row->albumLabel->GetName());
            EXPECT_STREQ("Lbl[TIME]", row->timeLabel->GetName());
            EXPECT_STREQ("But[PLAY-STOP]", row->playButton->GetName());
        }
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

// The rows shown take their entries' texts again where they stand, also
// while the list coasts (a file's tags came in after the rows were bound):
// no row moves, and a row that now has an album line lays its three lines
// out as a row bound afresh does. Only the rows of the list shown count.
TEST_F(SongListTest, ShownRowsTakeTheirEntriesNewTextsWhereTheyStand) {
    CPlayList list;
    Fill(list, 100);
    PLPosition at{};
    ASSERT_TRUE(list.FindEntryPos(at, 1040));
    list.position = at;
    ShowInListView(list);
    ASSERT_EQ(Ids(1040, 9), Shown());
    const std::vector<PLEntry*> shown = ShownEntries(list, &songs.roller);
    ASSERT_EQ(9u, shown.size());
    for (std::size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(1040 + i, shown[i]->id);
    EXPECT_FALSE(songs.rows[0]->albumLabel->IsVisible());
    for (PLEntry* e : shown) {
        e->titleText = util::WideFromUtf8(("Song " + std::to_string(e->id)).c_str());
        e->album = util::WideFromUtf8("Album");
        e->duration = 3600000;
    }
    songs.roller.velocity = 1.0f;
    ASSERT_TRUE(songs.roller.IsCoasting());
    RebindShownRows(list, &songs.roller);
    EXPECT_EQ(Ids(1040, 9), Shown());
    for (gfx::IPositional* layer : songs.roller.Rows()) {
        UIPListFileEntry* row = UIPListFileEntry::FromLayer(layer);
        ASSERT_NE(row, nullptr);
        SCOPED_TRACE(row->GetEntry()->id);
        const std::string id = std::to_string(row->GetEntry()->id);
        EXPECT_EQ(u"Song " + std::u16string(id.begin(), id.end()), TextOf(row->firstLabel));
        EXPECT_EQ(u"Album", TextOf(row->albumLabel));
        EXPECT_TRUE(row->albumLabel->IsVisible());
        EXPECT_FLOAT_EQ(54.0f, row->firstLabel->GetPosition()->y);
        EXPECT_FLOAT_EQ(10.0f, row->artistLabel->GetPosition()->y);
        EXPECT_STREQ("01:00:00", row->TimeText());
    }
    // Another list's entries are not shown here.
    CPlayList other;
    Fill(other, 20);
    EXPECT_TRUE(ShownEntries(other, &songs.roller).empty());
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

TEST_F(SongListTest, ATapPlaysTheRowsOwnListAtItsPlace) {
    CPlayList list;
    Fill(list, 20);
    ShowInListView(list);
    ASSERT_EQ(9u, songs.rows.size());
    UIPListFileEntry* third = songs.rows[2];
    struct Case {
        uint64_t length;
        bool tapLock;
        size_t plays;
    } cases[] = {
        {40, false, 0},  // 49 ms or less is no tap
        {49, false, 0},
        {120, true, 0},  // the tap lock holds taps
        {120, false, 1},
    };
    uint64_t now = 10000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        songs.played.clear();
        songs.options.tapLock = c.tapLock;
        TapPanel(third->panel, now, c.length);
        now += 5000;
        ASSERT_EQ(c.plays, songs.played.size());
        if (c.plays == 0) continue;
        EXPECT_EQ(&list, songs.played[0].list);
        EXPECT_EQ(1002u, songs.played[0].entryId);
    }
    // A long press opens the song's dialog instead.
    songs.played.clear();
    songs.options.tapLock = false;
    TapPanel(third->panel, now, 1200);
    EXPECT_TRUE(songs.played.empty());
    ASSERT_EQ(1u, songs.manageDialogs.size());
    EXPECT_EQ(1002, songs.manageDialogs[0]);
}

TEST_F(SongListTest, ATapOnTheCurrentTrackPausesAndResumes) {
    CPlayList list;
    Fill(list, 5);
    ShowInListView(list);
    songs.current = 1001;
    for (bool paused : {false, true}) {
        SCOPED_TRACE(paused);
        songs.played.clear();
        songs.paused = paused;
        TapPanel(songs.rows[1]->panel, 20000, 150);
        ASSERT_EQ(1u, songs.played.size());
        EXPECT_EQ(paused, songs.played[0].play);
    }
}

// The current track's look: the panel in state 1, the title in the accent
// colour, the play button in the play state; back to normal on the next
// track with the entry's duration shown again.
TEST_F(SongListTest, TheCurrentTracksRowLooksPlaying) {
    CPlayList list;
    Fill(list, 3);
    ShowInListView(list);
    UIPListFileEntry* row = songs.rows[1];
    const uint8_t playing = 1;
    row->SetPlaying(&playing);
    EXPECT_EQ(1, row->panel->GetValue());
    EXPECT_EQ(1, row->playButton->GetValue());
    const float* c = row->firstLabel->GetMaterial()->colour;
    EXPECT_NEAR(0x73 / 255.0, c[0], 1e-3);  // "common_s" 0x7388D7
    EXPECT_NEAR(0x88 / 255.0, c[1], 1e-3);
    EXPECT_NEAR(0xD7 / 255.0, c[2], 1e-3);
    row->SetNotPlaying(true);
    EXPECT_EQ(0, row->panel->GetValue());
    EXPECT_EQ(0, row->playButton->GetValue());
    EXPECT_STREQ("03:00", row->TimeText());
    c = row->firstLabel->GetMaterial()->colour;
    EXPECT_GT(std::fabs(c[0] - 0x73 / 255.0f), 1e-3);  // the text colour, not the accent
}

// The album line: shown when the entry has an album text, hidden without
// one, and hidden in album lists while the album-line option is off.
TEST_F(SongListTest, TheAlbumLine) {
    struct Case {
        uint32_t kind;
        const char* album;
        bool option;
        bool shown;
    } cases[] = {
        {kListPlaylistFile, "Album", true, true},  {kListPlaylistFile, "", true, false},
        {kListAlbum, "Album", true, true},         {kListAlbum, "Album", false, false},
        {kListPlaylistFile, "Album", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + c.album + (c.option ? " on" : " off"));
        songs.options.albumLine = c.option;
        CPlayList list;
        Fill(list, 1, c.kind);
        list.groups.front()->entries.front()->album = util::WideFromUtf8(c.album);
        ShowInListView(list);
        ASSERT_EQ(1u, songs.rows.size());
        UIPListFileEntry* row = songs.rows[0];
        EXPECT_EQ(c.shown, row->albumLabel->IsVisible() != 0);
        // Two lines sit lower than the three-line title.
        EXPECT_FLOAT_EQ(c.shown ? 54.0f : 47.0f, row->firstLabel->GetPosition()->y);
        songs.ReleaseSongRows();
    }
}

// Multi-select mode: a tap selects the row's song (its list and track) and
// shows it selected, a second tap deselects it, nothing plays; a long press
// opens the selection's dialog; a row bound again shows its selection.
TEST_F(SongListTest, MultiSelectTapsSelectAndDeselect) {
    songs.multiSelect = true;
    CPlayList list;
    Fill(list, 5);
    ShowInListView(list);
    UIPListFileEntry* row = songs.rows[3];
    const SRowKey key{kListPlaylistFile, 7, 1003};
    auto* panel = dynamic_cast<gfx::CGUIButton*>(row->panel);
    ASSERT_NE(nullptr, panel);
    TapPanel(row->panel, 30000, 150);
    ASSERT_EQ(std::vector<SRowKey>{key}, songs.selection);
    EXPECT_NE(0u, panel->GetState() & 4u);
    TapPanel(row->panel, 31000, 150);
    EXPECT_TRUE(songs.selection.empty());
    EXPECT_EQ(0u, panel->GetState() & 4u);
    EXPECT_TRUE(songs.played.empty());
    TapPanel(row->panel, 32000, 1200);
    EXPECT_EQ(1, songs.multiselectDialogs);
    // Bound again, a selected song shows the selected look.
    songs.selection.push_back(key);
    ShowInListView(list);
    panel = dynamic_cast<gfx::CGUIButton*>(songs.rows[3]->panel);
    EXPECT_NE(0u, panel->GetState() & 4u);
    EXPECT_EQ(0u, dynamic_cast<gfx::CGUIButton*>(songs.rows[2]->panel)->GetState() & 4u);
}

// The sort icon: shown on the rows of a playlist with the option on (the
// texts move right and lose 33 units), and only a shown icon opens the sort
// widget on a press.
TEST_F(SongListTest, TheSortIconOfAPlaylistsRows) {
    for (bool option : {false, true}) {
        SCOPED_TRACE(option);
        songs.options.playlistSortIcon = option;
        songs.sortOpened.clear();
        CPlayList list;
        Fill(list, 2);
        ShowInListView(list);
        UIPListFileEntry* row = songs.rows[0];
        ASSERT_NE(nullptr, row->sortIcon);
        EXPECT_EQ(option, row->sortIcon->IsVisible() != 0);
        EXPECT_EQ(option ? 400 - 33 : 400, row->TextWidth());
        EXPECT_FLOAT_EQ(option ? 32.0f : 0.0f, row->textBlock->GetPosition()->x);
        gfx::CGUIPointer pointer;
        gfx::SGUIEvent press = {};
        press.pointer = &pointer;
        press.flags = gfx::GUIEVENT_PRESS;
        UIPListFileEntry::OnSortIcon(&press, row->sortIcon);
        EXPECT_EQ(option ? 1u : 0u, songs.sortOpened.size());
        songs.ReleaseSongRows();
    }
}

}  // namespace
}  // namespace ovix::mp::ui
