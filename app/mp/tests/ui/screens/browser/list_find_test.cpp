// Finding a typed text in a play list: the word scores against titles, the
// 80 % threshold, number queries, the order of hits and stepping through
// them with the same query again.
#include "ui/screens/browser/list_find.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headless_gui_fixture.h"
#include "ovixgfx/device.h"
#include "ovixgfx/group.h"
#include "ovixgfx/gui.h"
#include "player/player.h"
#include "player/ports/gui_build.h"
#include "playlists/play_list.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/library_rows.h"
#include "ui/dialogs/list_view.h"
#include "ui/screens/browser/browser_calls.h"
#include "ui/screens/browser/browser_layer.h"
#include "ui/screens/interface/interface_entry_calls.h"
#include "ui/screens/main/main_screen.h"
#include "ui/widgets/controls/fast_scroll.h"
#include "ui/widgets/controls/letter_strip.h"
#include "ui/widgets/controls/lookup_ctrl.h"
#include "ui/widgets/widget_host.h"
#include "uikit/image_items.h"
#include "util/text.h"

namespace ovix::mp {
namespace {

util::WString W(const std::u16string& text) {
    util::WString out;
    out.assign(reinterpret_cast<const unsigned short*>(text.data()), text.size());
    return out;
}

// A one-section list of these titles, entry numbers in order.
void Fill(CPlayList& list, const std::vector<std::u16string>& titles) {
    PLGroup* group = list.GetTopGroup();
    int32_t n = 0;
    for (const std::u16string& title : titles) {
        auto* entry = new PLEntry;
        entry->id = static_cast<uint64_t>(n + 1);
        entry->ordinal = n++;
        entry->titleText = W(title);
        group->entries.push_back(entry);
    }
}

// The hits as (entry number, score), best first.
std::vector<std::pair<int32_t, int32_t>> Hits(const SListFind::PlayListHits& hits) {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const auto& [score, at] : hits) out.emplace_back((*at.entry)->ordinal, score);
    return out;
}

using HitList = std::vector<std::pair<int32_t, int32_t>>;

// A query typed into the lookup bar and the hits it finds.
struct SFindCase {
    std::u16string query;
    HitList hits;
};

template <size_t N>
void ExpectHits(CPlayList& list, const SFindCase (&cases)[N]) {
    for (const SFindCase& c : cases) {
        SCOPED_TRACE(std::string(c.query.begin(), c.query.end()));
        SListFind::PlayListHits hits;
        SearchEntries(list, W(c.query), hits);
        EXPECT_EQ(c.hits, Hits(hits));
    }
}

TEST(ListFind, ScoresAndThresholdPickTheHits) {
    CPlayList list;
    Fill(list, {u"Blue in green", u"Green onions", u"Sea of Greenery", u"Red", u"Grey", u"Green",
                u"λόγος", u"The Road"});
    const SFindCase cases[] = {
        // Four letters in any case score 4 of 4; the title equal to the word
        // scores one more and comes first; ties keep list order.
        {u"green", {{5, 6}, {0, 5}, {1, 5}, {2, 5}}},
        {u"GREE", {{0, 4}, {1, 4}, {2, 4}, {5, 4}}},
        // 4 + 4 letters against titles with only the second word: 4 of 8.
        {u"blue onio", {}},
        {u"blue gree", {{0, 8}}},
        // Three of four letters is 75 %, below the threshold.
        {u"grex", {}},
        // A final sigma in the title matches the capital one typed.
        {u"ΛΌΓΟΣ", {{6, 6}}},
        {u"   ", {}},
        {u"", {}},
    };
    ExpectHits(list, cases);
}

TEST(ListFind, ANumberFindsItsEntryAndNothingElse) {
    CPlayList list;
    std::vector<std::u16string> titles;
    for (int i = 0; i < 30; ++i) titles.push_back(i == 3 ? u"12" : u"Song");
    Fill(list, titles);
    const SFindCase cases[] = {
        {u"12", {{11, kNumberHitScore}}},  // the 12th entry, not the title "12"
        {u"1", {{0, kNumberHitScore}}},
        {u"30", {{29, kNumberHitScore}}},
        {u"31", {}},
        {u"0", {}},
        {u"000000000000000000000000000012", {{11, kNumberHitScore}}},
        // Thirty digits name no entry: nothing, not a wrapped number's entry.
        {u"123456789012345678901234567890", {}},
        {u"4294967308", {}},  // 2^32 + 12
    };
    ExpectHits(list, cases);
}

TEST(ListFind, TheSameQueryAgainStepsThroughTheHitsAndWraps) {
    CPlayer player;
    CPlayList list;
    Fill(list, {u"Green", u"Green onions", u"Red", u"Greenery"});
    std::vector<int32_t> visited;
    for (int i = 0; i < 4; ++i) {
        const PLPosition* at = player.FindInPlayList(list, W(u"green"));
        ASSERT_NE(nullptr, at);
        visited.push_back((*at->entry)->ordinal);
        EXPECT_EQ((*at->entry)->ordinal, (*list.position.entry)->ordinal)
            << "the list is shown at the hit";
    }
    EXPECT_EQ((std::vector<int32_t>{0, 1, 3, 0}), visited) << "best first, then wrapping";

    // A new text starts over.
    const PLPosition* red = player.FindInPlayList(list, W(u"red"));
    ASSERT_NE(nullptr, red);
    EXPECT_EQ(2, (*red->entry)->ordinal);

    // A query without a hit, repeated, does nothing and keeps the list where
    // it was.
    const PLPosition before = list.position;
    EXPECT_EQ(nullptr, player.FindInPlayList(list, W(u"blue")));
    EXPECT_EQ(nullptr, player.FindInPlayList(list, W(u"blue")));
    EXPECT_TRUE(before.entry == list.position.entry);

    player.ResetFind();
    EXPECT_TRUE(ListFind(player).lastQuery.empty());
    EXPECT_TRUE(ListFind(player).playListHits.empty());
}

// ---- on the browser of a headless GUI -------------------------------------------------------

class ListFindInGui : public testing::HeadlessGuiTest {
protected:
    ListFindInGui() : HeadlessGuiTest("list_find_gui") {}
    void SetUp() override {
        HeadlessGuiTest::SetUp();
        if (IsSkipped()) return;
        ui::PostViewSize({480, 800, 480, 800, 0, 0});
        ASSERT_TRUE(ui::BuildGui());
        ui::LayoutMainScreen(*player, CPlayer::kLayoutPortrait);
    }
    // A layer of artists' rows made current; the first row, when asked, is
    // an all-songs row ("All songs", its letter "A").
    ListView* ShowArtists(const std::vector<std::u16string>& names, bool all_songs = false) {
        CPlayer::BrowserLayerPtr layer(new CPlayer::SBrowserLayer());
        layer->category = kBrowseArtists;
        layer->depth = 1;
        layer->listView = std::make_unique<ListView>();
        ListView* view = layer->listView.get();
        EXPECT_TRUE(view->Create(ui::MainScreen().libraryPage, util::PlayerDevice(), 4, 0, 0));
        for (size_t i = 0; i < names.size(); ++i) {
            auto* row = new UIPListGroupEntry(kRowKindArtist);
            row->rowLayer = new gfx::CRenderableGroup();
            row->rowLayer->SetBoxes(0, 0, 470, 80);
            row->name = W(names[i]);
            row->indexLetter = names[i].empty() ? u'#' : names[i][0];
            row->itemId = i + 1;
            if (all_songs && i == 0) row->subKind = kSubKindAllSongs;
            view->AddEntry(row);
        }
        player->ScreensPart().SetCurrentCategory(kBrowseArtists);
        player->PushBrowserLayer(std::move(layer), true);
        return view;
    }
    // Thirty artists, A... to Z..., four starting with M at 12 to 15.
    static std::vector<std::u16string> Artists() {
        std::vector<std::u16string> names;
        for (char16_t c = u'A'; c <= u'L'; ++c) names.push_back(std::u16string(1, c) + u"rtist");
        for (const char16_t* m : {u"Marley", u"Mars Volta", u"Massive", u"Muse"})
            names.push_back(m);
        for (char16_t c = u'N'; c <= u'Z'; ++c) names.push_back(std::u16string(1, c) + u"rtist");
        return names;
    }
};

TEST_F(ListFindInGui, ALetterJumpMakesItsFirstRowTheTopOne) {
    std::vector<std::u16string> names = Artists();
    names.insert(names.begin(), u"All songs");
    ListView* view = ShowArtists(names, true);
    player->JumpToLetter(u'M');
    EXPECT_EQ(13, view->GetTopIndex());
    player->JumpToLetter(u'C');
    EXPECT_EQ(3, view->GetTopIndex());
    // The all-songs row is no artist of its letter.
    player->JumpToLetter(u'A');
    EXPECT_EQ(1, view->GetTopIndex());
    // A letter no row starts with leaves the list where it is.
    player->JumpToLetter(u'#');
    EXPECT_EQ(1, view->GetTopIndex());
    // The same letter again on a list moved since jumps again.
    view->SetTopIndex(20, false);
    player->JumpToLetter(u'A');
    EXPECT_EQ(1, view->GetTopIndex());
}

TEST_F(ListFindInGui, TheLookupTextFindsRowsAndTheSameTextTheNextOne) {
    ListView* view = ShowArtists(Artists());
    player->OnLookupText("mar");
    EXPECT_EQ(12, view->GetTopIndex()) << "Marley";
    player->OnLookupText("mar");
    EXPECT_EQ(13, view->GetTopIndex()) << "Mars Volta";
    player->OnLookupText("mar");
    EXPECT_EQ(12, view->GetTopIndex()) << "and round again";
    player->OnLookupText("zzz");
    EXPECT_EQ(12, view->GetTopIndex()) << "no row: the list stays";
}

TEST_F(ListFindInGui, TheLookupBarOpensOnceAndSendsItsText) {
    IDialogWindow* bar = player->OpenLookupControl(true);
    ASSERT_NE(nullptr, bar);
    EXPECT_EQ(bar, static_cast<IDialogWindow*>(ui::WidgetHost().GetLookupWidget()));
    EXPECT_EQ(bar, player->OpenLookupControl(false)) << "an open bar is shown again";
    player->SetInterfaceSuspended(true);
    EXPECT_EQ(nullptr, player->OpenLookupControl(true));
    player->SetInterfaceSuspended(false);
}

// Typed characters reach the open lookup bar as the keyboard's text, and the
// bar searches the list with it; a whole text the platform sets does the same.
TEST_F(ListFindInGui, TypedTextReachesTheLookupBarAndFindsTheRow) {
    ListView* view = ShowArtists(Artists());
    ASSERT_NE(nullptr, player->OpenLookupControl(true));
    gfx::IGUIManager* gui = util::PlayerDevice()->GetGUIManager();
    ASSERT_NE(nullptr, gui);
    gui->UpdateWindows(16);
    for (char16_t c : std::u16string(u"mass")) EXPECT_TRUE(KeyboardChar(*player, c));
    gui->UpdateWindows(16);
    EXPECT_EQ(14, view->GetTopIndex()) << "Massive";
    player->SetKeyboardText(u"muse");
    gui->UpdateWindows(16);
    EXPECT_EQ(15, view->GetTopIndex()) << "Muse";
}

TEST_F(ListFindInGui, ALongListShowsTheLetterStripWithItsLetters) {
    ui::SMainScreen& s = ui::MainScreen();
    ASSERT_NE(nullptr, s.letterIndex);
    ASSERT_NE(nullptr, s.fastScroll);
    ListView* view = ShowArtists(Artists());
    player->ShowScrollAids(true);
    EXPECT_TRUE(s.letterIndexEnabled);
    EXPECT_TRUE(s.letterIndex->layer->IsVisible());
    EXPECT_EQ(s.fastScroll, view->indexListener) << "the slider follows the list";
    EXPECT_TRUE(s.fastScroll->IsEnabled());
    for (char16_t c = u'A'; c <= u'Z'; ++c)
        EXPECT_EQ(1, s.letterIndex->letters[ui::SLetterIndex::EntryOf(c)].present) << char(c);
    EXPECT_EQ(0, s.letterIndex->letters[ui::SLetterIndex::EntryOf(u'#')].present);

    // A short list: neither.
    player->PopCurrentBrowserLayer(true);
    ListView* short_view = ShowArtists({u"Abba", u"Beck"});
    player->ShowScrollAids(true);
    EXPECT_FALSE(s.letterIndexEnabled);
    EXPECT_FALSE(s.letterIndex->layer->IsVisible());
    EXPECT_EQ(nullptr, short_view->indexListener);
}

// The strip a long album list showed goes when one of its albums' song
// lists shows (it lay dimmed over the songs' time column, its letters the
// albums'), and the TOP list shows none; back on the long list it comes again.
TEST_F(ListFindInGui, TheLetterStripGoesWithTheListItWasBuiltFor) {
    ui::SMainScreen& s = ui::MainScreen();
    ASSERT_NE(nullptr, s.letterIndex);
    ShowArtists(Artists());
    player->ShowScrollAids(true);
    ASSERT_TRUE(s.letterIndex->layer->IsVisible());
    CPlayer::SBrowserLayer songs;
    songs.category = kBrowseAlbums;
    songs.depth = 2;
    songs.listKey = CPlayList::MakeKey(kRowKindAlbum, 7);
    CPlayer::SBrowserLayer top;
    top.category = CPlayer::SBrowserLayer::kTopCategory;
    for (CPlayer::SBrowserLayer* layer : {&songs, &top}) {
        SCOPED_TRACE(layer->IsTop() ? "the TOP list" : "a song list");
        player->ShowBrowserLayer(player->GetCurrentBrowserLayer(), true);
        ASSERT_TRUE(s.letterIndex->layer->IsVisible());
        player->ShowBrowserLayer(layer, true);
        EXPECT_FALSE(s.letterIndexEnabled);
        EXPECT_FALSE(s.letterIndex->layer->IsVisible());
    }
}

TEST_F(ListFindInGui, TheSongListHasNoSliderBelowTwentyFiveEntries) {
    ui::SMainScreen& s = ui::MainScreen();
    for (int32_t count : {24, 25}) {
        SCOPED_TRACE(count);
        CPlayList list;
        std::vector<std::u16string> titles(static_cast<size_t>(count), u"Song");
        Fill(list, titles);
        player->UpdateFastScroll(&list, true);
        EXPECT_EQ(count >= 25, s.songListFastScroll);
        EXPECT_EQ(count >= 25, s.fastScroll->IsEnabled());
    }
}

// The song list is no list view: its rows report each move through the
// dialog host, which calls the slider in while the list enabled it.
TEST_F(ListFindInGui, AMovingSongListCallsItsSliderInWhenItIsLongEnough) {
    ui::SMainScreen& s = ui::MainScreen();
    ASSERT_NE(nullptr, s.fastScroll);
    for (int32_t count : {24, 25}) {
        SCOPED_TRACE(count);
        CPlayList list;
        std::vector<std::u16string> titles(static_cast<size_t>(count), u"Song");
        Fill(list, titles);
        player->UpdateFastScroll(&list, true);
        EXPECT_FALSE(s.fastScroll->IsShown()) << "enabling alone shows nothing";
        DialogHost().OnTrackListScrolled(3);
        EXPECT_EQ(count >= 25, s.fastScroll->IsShown());
        s.fastScroll->SetVisible(false, false);
    }
}

}  // namespace
}  // namespace ovix::mp
