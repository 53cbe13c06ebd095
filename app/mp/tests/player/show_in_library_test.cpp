// Showing an item in the library browser, on the player's GUI built
// headless over a copy of the fixture library: an album (and an artist)
// opens in its category from wherever the browser was, as a tap would open
// it; an id the library does not hold is not found and says so.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "db/db.h"
#include "headless_gui_fixture.h"
#include "kestrov/testing.h"
#include "library_fixture.h"
#include "library_gui_fixture.h"
#include "ovixgfx/device.h"
#include "player/core/core_part_data.h"
#include "player/playback/playback_part_data.h"
#include "player/player.h"
#include "player/ports/gui_build.h"
#include "player/ports/player_hosts.h"
#include "player/tasks/player_lock.h"
#include "playlists/list_kinds.h"
#include "settings/eq_presets.h"
#include "ui/dialogs/library_rows.h"
#include "ui/screens/browser/browser_layer.h"
#include "ui/widgets/widget_host.h"
#include "uikit/gfx_objects.h"
#include "uikit/image_items.h"
#include "uikit/screen_layout.h"

namespace ovix::mp {
namespace {

class ShowInLibrary : public testing::LibraryGuiTest {
protected:
    ShowInLibrary() : LibraryGuiTest("show-in-library") {}

    uint64_t AskId(const std::string& query) {
        std::string out;
        EXPECT_TRUE(kestrov::testing::RunCapture({"sqlite3", DbPath(), query}, out)) << query;
        return out.empty() ? 0 : static_cast<uint64_t>(std::stoll(out));
    }
};

TEST_F(ShowInLibrary, AnItemOpensInItsCategoryAsATapWouldOpenIt) {
    const uint64_t album = AskId("SELECT guid FROM plist_album ORDER BY name LIMIT 1 OFFSET 1");
    const uint64_t artist =
        AskId("SELECT artist FROM plist_music_details WHERE artist <> 0 ORDER BY artist LIMIT 1");
    ASSERT_NE(album, 0u);
    ASSERT_NE(artist, 0u);
    const struct {
        int32_t kind;
        uint64_t id;
        uint32_t category;
    } cases[] = {{kListAlbum, album, 3}, {kListArtist, artist, 1}, {kListAlbum, album, 3}};
    // Start from the songs, then from wherever the last case left the browser.
    ASSERT_TRUE(player->NavigateBrowser(5));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        ASSERT_TRUE(player->ShowInLibrary(c.kind, c.id, false));
        EXPECT_EQ(player->ScreensPart().CurrentCategory(), c.category);
        CPlayer::SBrowserLayer* layer = player->GetCurrentBrowserLayer();
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->itemId, c.id);
        EXPECT_EQ(player->BrowserIndex(c.category), 2);
    }
    // An album the library does not hold.
    EXPECT_FALSE(player->ShowInLibrary(kListAlbum, 0x1234567, false));
    EXPECT_EQ(player->ScreensPart().CurrentCategory(), 3u);
}

// A tap on the track-category panel's button opens the browser at the
// current track's own item of that category, as the library files it.
TEST_F(ShowInLibrary, TheTrackCategoryTapOpensTheTracksOwnItem) {
    const uint64_t song = AskId(
        "SELECT guid FROM plist_music_details WHERE artist <> 0 AND genre <> 0 AND album <> 0 "
        "ORDER BY guid LIMIT 1");
    ASSERT_NE(song, 0u);
    const std::string where =
        " FROM plist_music_details WHERE guid = " + std::to_string(static_cast<int64_t>(song));
    const struct {
        int32_t category;
        uint64_t id;
    } cases[] = {
        {3, AskId("SELECT album" + where)},
        {1, AskId("SELECT artist" + where)},
        {4, AskId("SELECT genre" + where)},
    };
    player->PlaybackPart().SoundFacts().trackId = static_cast<int64_t>(song);
    ASSERT_TRUE(player->NavigateBrowser(5));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.category);
        ui::WidgetHost().OpenBrowserAtTrackCategory(c.category);
        EXPECT_EQ(player->ScreensPart().CurrentCategory(), static_cast<uint32_t>(c.category));
        CPlayer::SBrowserLayer* layer = player->GetCurrentBrowserLayer();
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->itemId, c.id);
    }
    player->PlaybackPart().SoundFacts().trackId = 0;
}

TEST_F(ShowInLibrary, ShowingTheItemBringsTheLibraryPageIntoView) {
    const uint64_t album = AskId("SELECT guid FROM plist_album ORDER BY name LIMIT 1");
    ASSERT_NE(album, 0u);
    ASSERT_EQ(0, util::MainScreenPage().offset[0] + 480) << "the display page shows first";
    ASSERT_TRUE(player->ShowInLibrary(kListAlbum, album, true));
    gfx::IDevice* device = util::PlayerDevice();
    for (int i = 0; i < 625 && device->CountRunningAnimators() != 0; ++i) {
        player->CorePart().SetSharedNow(player->SharedNow() + 16);
        device->Frame();
    }
    EXPECT_EQ(-2 * 480, util::MainScreenPage().offset[0]);
}

}  // namespace
}  // namespace ovix::mp

namespace ovix::mp {
namespace {

TEST_F(ShowInLibrary, AClosedListOpensAgainFromItsRow) {
    const uint64_t album = AskId("SELECT guid FROM plist_album ORDER BY name LIMIT 1 OFFSET 1");
    ASSERT_TRUE(player->ShowInLibrary(kListAlbum, album, false));
    CPlayList* shown = player->FindPlayList(kListAlbum, album);
    ASSERT_NE(shown, nullptr);
    const int32_t depth = player->BrowserIndex(3);

    player->CloseListAndReturn(shown);
    // Back on the album's layer, its list open again from the library.
    EXPECT_EQ(player->ScreensPart().CurrentCategory(), 3u);
    EXPECT_EQ(player->BrowserIndex(3), depth);
    CPlayer::SBrowserLayer* layer = player->GetCurrentBrowserLayer();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->itemId, album);
    CPlayList* again = player->FindPlayList(kListAlbum, album);
    ASSERT_NE(again, nullptr);
    EXPECT_GT(again->GetEntryCount(), 0u);
}

}  // namespace
}  // namespace ovix::mp

namespace ovix::mp {
namespace {

// A preset bound to an album, or unbound again, shows on the album's row in
// the albums list at once (its equaliser button), not only when the row
// next scrolls into view.
TEST_F(ShowInLibrary, ABindingShowsOnTheShownRowAtOnce) {
    ASSERT_TRUE(player->NavigateBrowser(3));
    CPlayer::SBrowserLayer* layer = player->GetCurrentBrowserLayer();
    ASSERT_NE(layer, nullptr);
    ASSERT_NE(layer->listView, nullptr);
    UIPListGroupEntry* row = nullptr;
    for (ListView::ListEntryBase* entry : layer->listView->Entries())
        if (auto* group = dynamic_cast<UIPListGroupEntry*>(entry);
            group != nullptr && group->kind == kListAlbum && (group->flags & 1u) != 0) {
            row = group;
            break;
        }
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->eqButton, nullptr);
    CDb* db = GetPlayerDatabase();
    ASSERT_NE(db, nullptr);
    // A preset the player holds.
    SEQPresetRef* held = MakeEqPresetRef(CreateParametricPreset(0, 7001));
    ASSERT_NE(held, nullptr);
    player->AddEqPreset(held, false, false);
    ReleaseEqPresetRef(held);
    SEqBinding binding;
    binding.category = kListAlbum;
    binding.id = row->itemId;
    binding.presetId = 7001;
    ASSERT_TRUE(db->BindAlbumEqPreset(row->itemId, binding));
    player->RefreshBrowserRow();
    EXPECT_NE(row->eqButton, nullptr);
    int32_t unbound = -1;
    ASSERT_TRUE(db->TakeEqBinding(kListAlbum, row->itemId, unbound));
    EXPECT_EQ(unbound, 7001);
    player->RefreshBrowserRow();
    EXPECT_EQ(row->eqButton, nullptr);
}

}  // namespace
}  // namespace ovix::mp
