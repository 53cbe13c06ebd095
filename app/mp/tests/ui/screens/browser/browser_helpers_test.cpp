// The small helpers: which top-control actions the options and the shown
// categories allow, the now-playing title line with and without the
// track's place in its list, the second line's joins and gaps, and the
// queue's active state.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "player/playback/playback_part_data.h"
#include "player/player.h"
#include "player/state/settings_block.h"
#include "playlists/list_kinds.h"
#include "playlists/play_list.h"
#include "util/text.h"

namespace ovix::mp {
namespace {

// The tests set up a bare CPlayer directly, writing options, shown categories and playback texts
// first, then call one helper and compare its answer. The title and queue tests share a fixture
// whose Activate builds a list, picks its current entry and hands the player a raw pointer to it.
// The fixture keeps ownership, and a list has to be active before a helper that depends on it is
// called.
WString Wide(const char* text) { return util::WideFromUtf8(text); }

TEST(TopControls, ActionsFollowTheOptionsAndTheShownCategories) {
    CPlayer player;
    player.MutableSettings().OptSleepTimer = true;
    player.MutableSettings().OptWakeTimer = false;
    player.MutableSettings().OptQueue = true;
    player.MutableSettings().OptPlaylist = false;
    player.MutableSettings().OptNetwork = false;
    // The rating action follows the "Rating" option.
    player.MutableRowValues().Rating = true;
    // The flags are indexed by category number, so this hides 2, 7, 8, 10 and 12. Number 8 is the
    // folders category that the last step switches on.
    player.SetCategoriesShown({1, 1, 0, 1, 1, 1, 1, 0, 0, 1, 0, 1, 0});
    const struct {
        int32_t action;
        bool available;
    } cases[] = {
        {1, true},   {2, false},  {5, false},  {6, true},   {26, true},  {7, false},  {15, false},
        {16, true},  {17, false}, {18, true},  {19, true},  {20, false}, {21, false}, {22, true},
        {25, true},  {27, false}, {28, true},  {23, true},  {3, false},  {4, false},  {10, false},
        {12, false}, {13, false}, {14, false}, {24, false}, {8, true},   {9, true},   {11, true},
        {0, true},   {29, true},  {-4, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(player.IsTopCtrlAvailable(c.action), c.available) << c.action;
    // Both folder actions follow the folders category.
    player.SetCategoryShown(8, true);
    // The table expected 20 and 21 to be refused while flag 8 was 0; nothing but that flag has
    // changed since.
    EXPECT_TRUE(player.IsTopCtrlAvailable(20));
    EXPECT_TRUE(player.IsTopCtrlAvailable(21));
}

class TitleLines : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the list goes before the player. Detaching it
    // here keeps the player from holding a dangling pointer while it is destroyed.
    void TearDown() override { player.SetActiveList(nullptr); }
    // An active list of `count` entries whose second (or only) one is current.
    void Activate(int count, uint32_t kind = kListAlbum) {
        list = std::make_unique<CPlayList>();
        list->type = kind;
        for (int i = 0; i < count; ++i) {
            PLEntry entry;
            entry.id = 100 + static_cast<uint64_t>(i);
            ASSERT_TRUE(list->AddEntry(&entry, true));
        }
        list->RebuildIndex();
        PLPosition at;
        // Ids run up from 100, so 101 is the second entry: with a count of 3 the current place is
        // 2 of 3. A list of one has only id 100.
        ASSERT_TRUE(list->FindEntryPos(at, count > 1 ? 101 : 100));
        list->SetCurrentPos(at);
        player.SetActiveList(list.get());
    }
    CPlayer player;
    std::unique_ptr<CPlayList> list;
};

TEST_F(TitleLines, TheTitleShowsThePlaceOnlyInALongerList) {
    player.MutableSettings().TrackNr = true;
    player.PlaybackPart().Texts().Lines().title = Wide("Blue Train");
    // One string serves every call below, so GetTitleLine has to replace its contents; appending
    // would break the second check.
    std::string line;

    Activate(3);
    player.GetTitleLine(line);
    EXPECT_EQ(line, "[2/3] Blue Train");
    EXPECT_TRUE(player.WantsTrackPosition());

    Activate(1);
    player.GetTitleLine(line);
    EXPECT_EQ(line, "Blue Train");

    Activate(3, 23);  // a renderer's list
    player.GetTitleLine(line);
    EXPECT_EQ(line, "Blue Train");

    Activate(3);
    player.MutableSettings().TrackNr = false;
    player.GetTitleLine(line);
    EXPECT_EQ(line, "Blue Train");

    // The option goes back on so that the stream flags alone account for the missing place. They
    // are set together, so this case does not tell which one decides.
    player.MutableSettings().TrackNr = true;
    player.PlaybackPart().Track().stream = true;
    player.PlaybackPart().Track().unknownLength = true;  // a live stream
    player.GetTitleLine(line);
    EXPECT_EQ(line, "Blue Train");

    // The stream flags are still set, so the placeholder for an empty title is expected without a
    // place in front.
    player.PlaybackPart().Texts().Lines().title = WString();
    player.GetTitleLine(line);
    EXPECT_EQ(line, "-/-");
}

// An empty name and "-/-" both count as gaps. The separator appears only between two real names,
// and two gaps leave a single "-/-".
TEST_F(TitleLines, TheSecondLineJoinsAlbumAndArtistAndLeavesGapsOut) {
    const struct {
        const char* album;
        const char* artist;
        bool albumFirst;
        const char* expected;
    } cases[] = {
        {"Kind of Blue", "Miles Davis", false, "Miles Davis - Kind of Blue"},
        {"Kind of Blue", "Miles Davis", true, "Kind of Blue - Miles Davis"},
        {"-/-", "Miles Davis", true, "Miles Davis"},
        {"Kind of Blue", "", false, "Kind of Blue"},
        {"", "-/-", false, "-/-"},
    };
    for (const auto& c : cases) {
        player.PlaybackPart().Texts().Lines().album = Wide(c.album);
        player.PlaybackPart().Texts().Lines().artist = Wide(c.artist);
        std::string line;
        player.GetSecondLine(line, c.albumFirst);
        EXPECT_EQ(line, c.expected) << c.album << " / " << c.artist;
    }
}

TEST_F(TitleLines, TheQueueIsActiveOnlyWithEntries) {
    EXPECT_FALSE(player.IsQueueActive());
    Activate(2, kListQueue);
    EXPECT_TRUE(player.IsQueueActive());
    Activate(2, kListAlbum);
    EXPECT_FALSE(player.IsQueueActive());
    // The empty queue is built by hand because Activate cannot make one: with a count of 0 it
    // would look up id 100 and fail its assertion.
    list = std::make_unique<CPlayList>();
    list->type = kListQueue;
    player.SetActiveList(list.get());
    EXPECT_FALSE(player.IsQueueActive());
}

}  // namespace
}  // namespace ovix::mp
