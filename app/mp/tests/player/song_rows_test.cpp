// Song rows in the player's whole GUI on a headless OpenGL ES context: a list
// shown in the track list gets its rows from the player's pool (at most the
// visible rows + 1), a tap on a row makes the row's own list the active one
// at that row's entry, even while the track list has been told it shows
// another list, and a row whose list the player released plays nothing.
#include "ui/dialogs/song_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "file_lists.h"
#include "headless_gui_fixture.h"
#include "ovixgfx/button.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/label.h"
#include "player/host/screens_part_data.h"
#include "player/playback/playback_part_data.h"
#include "player/player.h"
#include "player/ports/gui_build.h"
#include "player/ports/player_hosts.h"
#include "player/ports/screen_calls.h"
#include "playlists/play_list.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/list_roller.h"
#include "ui/dialogs/song_list_fill.h"
#include "ui/screens/main/main_screen.h"
#include "uikit/screen_layout.h"
#include "util/text.h"

namespace ovix::mp {
namespace {

class SongRowsInGui : public testing::HeadlessGuiTest {
protected:
    SongRowsInGui() : HeadlessGuiTest("song_rows_gui") {}

    // A list of `count` entries (ids 500 + i) of files that need not exist.
    static CPlayList* MakeList(uint64_t id, int count) {
        return testing::MakeFileList(id, count, 500 + id * 1000, true);
    }
    // A press on the panel's middle and its release `length` ms later.
    static void Tap(ovix::gfx::IGUIButton* panel, uint64_t at, uint64_t length) {
        ovix::gfx::CGUIPointer pointer;
        panel->UpdateTransform();
        panel->UpdateEventBox();
        ovix::gfx::SGUIEvent e = {};
        e.pointer = &pointer;
        e.x = static_cast<int32_t>((panel->absEventBox[0] + panel->absEventBox[2]) / 2);
        e.y = static_cast<int32_t>((panel->absEventBox[1] + panel->absEventBox[3]) / 2);
        e.flags = ovix::gfx::GUIEVENT_PRESS;
        e.time = at;
        panel->OnEvent(&e);
        e.flags = ovix::gfx::GUIEVENT_RELEASE;
        e.time = at + length;
        panel->OnEvent(&e);
    }
};

TEST_F(SongRowsInGui, ATapPlaysTheRowsOwnListAtTheRowsEntry) {
    ui::PostViewSize({480, 800, 480, 800, 0, 0});
    ASSERT_TRUE(ui::BuildGui());
    ListRoller* roller = ui::MainScreen().listRoller;
    ASSERT_NE(nullptr, roller);

    CPlayList* shown = MakeList(1, 40);
    ASSERT_TRUE(player->RegisterPlayList(shown));
    ShowInListView(*shown);
    EXPECT_EQ(shown, player->SongList());
    const size_t rows = player->ScreensPart().SongRows().size();
    ASSERT_GT(rows, 2u);
    EXPECT_EQ(static_cast<size_t>(roller->visible + 1), rows);
    EXPECT_EQ(rows, roller->Rows().size());

    // The track list is told it shows another list; the rows keep theirs.
    CPlayList* other = MakeList(2, 5);
    ASSERT_TRUE(player->RegisterPlayList(other));
    player->BindSongList(other);

    UIPListFileEntry* third = player->ScreensPart().SongRows()[2];
    ASSERT_EQ(shown, third->GetList());
    Tap(third->panel, 10000, 150);
    EXPECT_EQ(shown, player->ActiveList());
    ASSERT_NE(nullptr, shown->GetCurrentEntry());
    EXPECT_EQ(1502u, shown->GetCurrentEntry()->id);

    // The player releases the list: its rows let go and a tap does nothing.
    player->ReleasePlayList(shown, nullptr);
    EXPECT_EQ(nullptr, third->GetList());
    EXPECT_EQ(nullptr, third->GetEntry());
    EXPECT_EQ(nullptr, player->ActiveList());
    Tap(third->panel, 20000, 150);
    EXPECT_EQ(nullptr, player->ActiveList());
}

// The entry ids the track list's rows show, top first.
std::vector<uint64_t> ShownIds() {
    std::vector<uint64_t> out;
    for (ovix::gfx::IPositional* layer : ui::MainScreen().listRoller->Rows()) {
        UIPListFileEntry* row = UIPListFileEntry::FromLayer(layer);
        out.push_back(row != nullptr && row->GetEntry() != nullptr ? row->GetEntry()->id : 0);
    }
    return out;
}

TEST_F(SongRowsInGui, RemovedEntriesLeaveTheRows) {
    ui::PostViewSize({480, 800, 480, 800, 0, 0});
    ASSERT_TRUE(ui::BuildGui());
    InstallPlayerHosts(*player);
    struct Uninstall {
        ~Uninstall() { UninstallPlayerHosts(); }
    } uninstall;
    CPlayList* list = MakeList(4, 30);
    ASSERT_TRUE(player->RegisterPlayList(list));
    ShowInListView(*list);
    const std::vector<uint64_t> before = ShownIds();
    ASSERT_GT(before.size(), 3u);
    EXPECT_EQ(4500u, before[0]);
    ASSERT_TRUE(list->RemoveEntryById(4501));
    list->RebuildIndex();
    list->RefreshListViewAfterRemoval({4501});
    const std::vector<uint64_t> after = ShownIds();
    ASSERT_EQ(before.size(), after.size());
    EXPECT_EQ(4500u, after[0]);
    EXPECT_EQ(4502u, after[1]);
    EXPECT_EQ(std::count(after.begin(), after.end(), 4501u), 0);
}

// While the library page is in view, the current track's rows show the
// player's running time; off the page they keep their duration.
TEST_F(SongRowsInGui, TheCurrentTracksRowsShowTheRunningTime) {
    ui::PostViewSize({480, 800, 480, 800, 0, 0});
    ASSERT_TRUE(ui::BuildGui());
    CPlayList* list = MakeList(5, 4);
    ASSERT_TRUE(player->RegisterPlayList(list));
    ShowInListView(*list);
    ASSERT_EQ(4u, player->ScreensPart().SongRows().size());
    UIPListFileEntry* row = player->ScreensPart().SongRows()[1];
    PLEntry* entry = row->GetEntry();
    entry->add_ref();  // the player's current entry holds one
    player->PlaybackPart().SetCurrentEntry(entry);
    player->RefreshNowPlayingRows();
    ASSERT_EQ(std::vector<UIPListFileEntry*>{row}, player->ScreensPart().CurrentRows());
    EXPECT_TRUE(row->ShowsPlaying());
    auto* label = dynamic_cast<ovix::gfx::CGUITextLabel*>(row->timeLabel);
    ASSERT_NE(nullptr, label);

    util::SetMainScreenOffset(util::PackOffset(-480, 0));  // the display page
    player->UpdateTimeTexts();
    EXPECT_STREQ("01:00", row->TimeText());
    EXPECT_NE(static_cast<const void*>(player->PlaybackPart().TimeTexts().elapsed),
              static_cast<const void*>(label->ShownTextA()));
    util::SetMainScreenOffset(util::PackOffset(-960, 0));  // the library page
    player->UpdateTimeTexts();
    EXPECT_EQ(static_cast<const void*>(player->PlaybackPart().TimeTexts().elapsed),
              static_cast<const void*>(label->ShownTextA()));
}

// A stop that nothing follows gives the current track's rows its length
// back, and the refreshes while nothing plays keep it there (the running
// time rests at "00:00"); once the track plays they show the running time.
TEST_F(SongRowsInGui, AStoppedTracksRowsShowItsLengthUntilItPlaysAgain) {
    ui::PostViewSize({480, 800, 480, 800, 0, 0});
    ASSERT_TRUE(ui::BuildGui());
    CPlayList* list = MakeList(5, 4);
    ASSERT_TRUE(player->RegisterPlayList(list));
    ShowInListView(*list);
    ASSERT_EQ(4u, player->ScreensPart().SongRows().size());
    UIPListFileEntry* row = player->ScreensPart().SongRows()[2];
    PLEntry* entry = row->GetEntry();
    entry->add_ref();  // the player's current entry holds one
    player->PlaybackPart().SetCurrentEntry(entry);
    player->RefreshNowPlayingRows();
    ASSERT_EQ(std::vector<UIPListFileEntry*>{row}, player->ScreensPart().CurrentRows());
    auto* label = dynamic_cast<ovix::gfx::CGUITextLabel*>(row->timeLabel);
    ASSERT_NE(nullptr, label);
    const auto* running = static_cast<const void*>(player->PlaybackPart().TimeTexts().elapsed);

    util::SetMainScreenOffset(util::PackOffset(-960, 0));  // the library page
    player->UpdateTimeTexts();
    ASSERT_EQ(running, static_cast<const void*>(label->ShownTextA()));

    // (Without fonts the label keeps what it showed; the row's own text and
    // state tell.)
    ui::ShowRowLengths(*player);
    EXPECT_STREQ("01:00", row->TimeText());
    EXPECT_TRUE(row->ShowsLengthAfterStop());
    player->UpdateTimeTexts();
    EXPECT_TRUE(row->ShowsLengthAfterStop());

    player->PlaybackPart().SetPlaying(true);
    player->UpdateTimeTexts();
    EXPECT_EQ(running, static_cast<const void*>(label->ShownTextA()));
    EXPECT_FALSE(row->ShowsLengthAfterStop());
    player->PlaybackPart().SetPlaying(false);
}

// A track change brings the new current entry into the track list's view,
// unless the entry that played before is in the list but off screen: the
// listener scrolled away and keeps the place.
TEST_F(SongRowsInGui, ATrackChangeBringsTheCurrentEntryIntoViewUnlessScrolledAway) {
    ui::PostViewSize({480, 800, 480, 800, 0, 0});
    ASSERT_TRUE(ui::BuildGui());
    InstallPlayerHosts(*player);
    struct Uninstall {
        ~Uninstall() { UninstallPlayerHosts(); }
    } uninstall;
    CPlayList* list = MakeList(6, 60);
    ASSERT_TRUE(player->RegisterPlayList(list));
    ShowInListView(*list);
    player->SetActiveList(list);
    ListRoller* roller = ui::MainScreen().listRoller;
    const auto shows = [](uint64_t id) {
        const std::vector<uint64_t> ids = ShownIds();
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    };
    const struct {
        const char* what;
        bool hasPrevious;
        uint64_t previous;
        uint64_t current;
        bool scrolls;
    } cases[] = {
        {"no previous entry", false, 0, 6540, true},
        {"the previous entry on screen", true, 6502, 6533, true},
        {"the previous entry scrolled away", true, 6545, 6546, false},
        {"the previous entry not in the list", true, 99999, 6546, true},
    };
    for (const auto& c : cases) {
        PLPosition top;
        ASSERT_TRUE(list->FirstPosition(top));
        RefreshListView(*list, top, roller, true, true, true);
        ASSERT_TRUE(shows(6500)) << c.what;
        ASSERT_TRUE(list->FindEntryPos(list->position, c.current)) << c.what;
        player->ScrollTrackListToCurrent(c.hasPrevious ? &c.previous : nullptr);
        EXPECT_EQ(c.scrolls, shows(c.current)) << c.what;
        EXPECT_EQ(!c.scrolls, shows(6500)) << c.what;
    }
    // A track list showing another list than the active one stays.
    PLPosition top;
    ASSERT_TRUE(list->FirstPosition(top));
    RefreshListView(*list, top, roller, true, true, true);
    CPlayList* other = MakeList(7, 3);
    ASSERT_TRUE(player->RegisterPlayList(other));
    player->SetActiveList(other);
    player->ScrollTrackListToCurrent(nullptr);
    EXPECT_TRUE(shows(6500));
    player->SetActiveList(nullptr);
}

TEST_F(SongRowsInGui, TheRowsGoWithTheGui) {
    ui::PostViewSize({480, 800, 480, 800, 0, 0});
    ASSERT_TRUE(ui::BuildGui());
    CPlayList* list = MakeList(3, 4);
    ASSERT_TRUE(player->RegisterPlayList(list));
    ShowInListView(*list);
    ASSERT_EQ(4u, player->ScreensPart().SongRows().size());
    ui::ReleaseGui(false);
    EXPECT_TRUE(player->ScreensPart().SongRows().empty());
    EXPECT_EQ(nullptr, player->SongList());
    EXPECT_FALSE(player->ScreensPart().HasRows());
}

}  // namespace
}  // namespace ovix::mp
