/*
 * Exercises the play list model on small lists whose entries are told apart by their ids. Most
 * tests build a list with the helpers of the builder header, run one operation such as Clear,
 * Finalize, Rewind or GetEntryWindow, and then compare ids, positions and counters. The title
 * tests also install a text provider and a lists host, which are process-wide and so are taken out
 * again after each test. Entries and sections are reference counted, so a test that keeps its own
 * pointer also gives up its own reference.
 */
#include "playlists/play_list.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include "oxalib/random.h"
#include "play_list_builder.h"
#include "playlists/lists_host.h"
#include "test_shell.h"
#include "util/player_context.h"
#include "util/text.h"

namespace ovix::mp::play_list_test {
namespace {

using namespace ovix::mp::testing;
using util::testing::MakeTempFolder;
using util::testing::Shell;
using util::testing::XzCheckValue;

TEST(PlayListModel, KeysAreTheCrc64OfKindAndIdAsXzComputesIt) {
    const std::string folder = MakeTempFolder();
    const std::pair<uint32_t, uint64_t> lists[] = {
        {7, 6}, {6, 5}, {24, 5}, {2, 0x0123456789ABCDEFull}, {5, ~0ull}, {0, 0},
    };
    for (const auto& [kind, list_id] : lists) {
        // The key covers 12 bytes: the kind in bytes 0 to 3, then the id in bytes 4 to 11, each
        // with its lowest byte first. Kind 7 with id 6 is 07 00 00 00 06 and seven zero bytes.
        // Shifting the bytes out keeps this order on any machine.
        uint8_t bytes[12];
        for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(kind >> (8 * i));
        for (int i = 0; i < 8; ++i) bytes[4 + i] = static_cast<uint8_t>(list_id >> (8 * i));
        EXPECT_EQ(CPlayList::MakeKey(kind, list_id),
                  XzCheckValue(folder, bytes, sizeof bytes, "crc64"))
            << kind << "/" << list_id;
    }
    EXPECT_NE(CPlayList::MakeKey(7, 6), CPlayList::MakeKey(6, 5));
    EXPECT_EQ(CPlayList::MakeKey(7, 6), CPlayList::MakeKey(7, 6));
    Shell("rm -rf '" + folder + "'");
}

TEST(PlayListModel, TopGroupIsMadeOnceAndNamedTop) {
    CPlayList list;
    PLGroup* top = list.GetTopGroup();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->name, "top");
    EXPECT_EQ(top->id, 0);
    // A second call has to hand back the same section; a new one on each call would leave the list
    // with two sections named "top".
    EXPECT_EQ(list.GetTopGroup(), top);
    EXPECT_EQ(list.groups.size(), 1u);
}

// A list goes back to the browser only when the browser placed it there
// and it is a list the browser holds at all.
TEST(PlayListModel, BrowsableWhenTheBrowserPlacedItAndHoldsItsKind) {
    // Both conditions are needed. An album without a place is refused, and so are the assembled,
    // renderer and titled kinds although they carry the place "5:0:0".
    const struct {
        uint32_t kind;
        const char* place;
        bool browsable;
    } cases[] = {
        {kListAllSongs, "", false},         {kListAllSongs, "5:0:0", true},
        {kListQueue, "6:0:0", true},        {kListAlbum, "", false},
        {kListAlbum, "3:1:77", true},       {kListAssembled, "5:0:0", false},
        {kListRenderer, "5:0:0", false},    {kListTitled, "5:0:0", false},
        {kListPlaylistFile, "0:1:9", true},
    };
    for (const auto& c : cases) {
        CPlayList list;
        list.type = c.kind;
        list.browserText = c.place;
        EXPECT_EQ(c.browsable, list.IsBrowsable()) << c.kind << " \"" << c.place << "\"";
    }
}

TEST(PlayListModel, ClearWithShuffleOnEmptiesTheShuffleStateAndKeepsTheSwitches) {
    CPlayList list;
    list.type = kListQueue;
    list.id = 6;
    list.UpdateKey();
    list.unique = 1;
    FillList(list, {1, 2, 3, 4});
    list.SetShuffle(true, true);
    list.NextShuffled(false);
    list.NextShuffled(true);
    // Without this the emptiness checks after Clear would also pass on a list that had never drawn
    // anything.
    ASSERT_FALSE(list.shuffleHistory.empty());

    list.Clear();
    EXPECT_TRUE(list.shufflePool.empty());
    EXPECT_TRUE(list.shuffleHistory.empty());
    // The cursor is an iterator into the history, so it must be set anew when the history is
    // emptied; one left on a removed element would dangle.
    EXPECT_TRUE(list.historyCursor == list.shuffleHistory.end());
    // Index -1 together with id 0 stands for no entry picked in advance.
    EXPECT_EQ(list.prePickIndex, -1);
    EXPECT_EQ(list.prePickId, 0u);
    EXPECT_EQ(list.shuffle, 1);
    EXPECT_EQ(list.unique, 1);
    EXPECT_EQ(list.key, CPlayList::MakeKey(kListQueue, 6));
    EXPECT_TRUE(list.groups.empty() && list.index.empty() && list.folderGroups.empty());
    EXPECT_EQ(list.current, nullptr);
    EXPECT_EQ(list.shuffleCurrent, nullptr);
    EXPECT_EQ(list.GetCurrentEntry(), nullptr);
}

TEST(PlayListModel, ClearReleasesEntriesItDoesNotShare) {
    CPlayList list;
    // The count goes from 1 (the test) to 2 when the list adds the entry and back to 1 on Clear,
    // so the pointer may still be read until the release at the end.
    PLEntry* shared = NewEntry(9);  // the test's own reference
    list.AddEntry(shared, false);
    PLGroup* folder = new PLGroup(3, "/music");
    list.RegisterGroup(folder);
    folder->release();  // the list's reference keeps it
    EXPECT_EQ(shared->ref_count(), 2);
    list.Clear();
    EXPECT_EQ(shared->ref_count(), 1);
    shared->release();
}

TEST(PlayListModel, FinalizeKeepsAKeyIndexesAndStartsAtTheFirstEntry) {
    CPlayList list;
    list.type = kListAlbum;
    list.id = 4;
    // A key that is already set must survive Finalize; the second list below has none set and gets
    // one computed from its kind and id.
    list.key = 77;
    AddSections(list, {{10, 11}, {12}});
    for (PLGroup* group : list.groups)
        for (PLEntry* entry : group->entries) entry->duration = 1000;
    list.Finalize();
    EXPECT_EQ(list.key, 77u);
    EXPECT_FALSE(list.title.empty());
    EXPECT_EQ(list.totalDuration, 3000);
    EXPECT_EQ(list.index.size(), 3u);
    // Ordinals start at 0 and run on across sections: 10 and 11 take 0 and 1, so 12, the first
    // entry of the second section, has 2.
    EXPECT_EQ(Find(list, 12)->ordinal, 2);
    EXPECT_EQ(IdOf(list.GetCurrentEntry()), 10u);
    // Finalize moves only the position. GetCurrentEntry follows that position, so it finds entry
    // 10 while the current pointer is still null.
    EXPECT_EQ(list.current, nullptr);

    CPlayList fresh;
    fresh.type = kListQueue;
    fresh.id = 6;
    fresh.Finalize();
    EXPECT_EQ(fresh.key, CPlayList::MakeKey(kListQueue, 6));
}

// Localised words and library names for the titles.
class TitleTexts : public util::ITextProvider {
public:
    std::map<std::string, std::string> words;
    std::string GetLocalizedText(const char* key) override {
        auto found = words.find(key);
        // An unknown key comes back as its own text, so a missing word shows up in the title
        // instead of vanishing.
        return found != words.end() ? found->second : std::string(key);
    }
};

class TitleHost : public IListsHost {
public:
    std::u16string name;
    int reorders = 0;
    bool GetCategoryItemName(uint32_t, uint64_t, WString& out) override {
        if (name.empty()) return false;
        // Both character types are 16 bits wide, and the length counts code units, not letters.
        out.assign(reinterpret_cast<const unsigned short*>(name.data()), name.size());
        return true;
    }
    // Marks the text so that the test sees it went through the reorder.
    void ReorderToVisual(WString& text) override {
        // The count tells a title that was never reordered from one whose reordering happened to
        // change nothing.
        ++reorders;
        std::u16string reversed(reinterpret_cast<const char16_t*>(text.c_str()), text.length());
        reversed.assign(reversed.rbegin(), reversed.rend());
        text.assign(reinterpret_cast<const unsigned short*>(reversed.data()), reversed.size());
    }
};

std::u16string Text(const WString& w) {
    return std::u16string(reinterpret_cast<const char16_t*>(w.c_str()), w.length());
}

class PlayListTitle : public ::testing::Test {
protected:
    void SetUp() override {
        texts_.words["LBL__PLL_ALBUMS"] = "Albums";
        texts_.words["LBL__PLL_ARTISTS"] = "\xD7\x90\xD7\x9E\xD7\x9F";  // Hebrew "artist"
        util::SetTextProvider(&texts_);
        SetListsHost(&host_);
    }
    // The globals point at members of this fixture, so they are cleared before those members are
    // destroyed.
    void TearDown() override {
        SetListsHost(nullptr);
        util::SetTextProvider(nullptr);
    }
    std::u16string TitleOf(uint32_t kind) {
        CPlayList list;
        list.type = kind;
        list.id = 1;
        list.BuildTitle();
        return Text(list.title);
    }
    TitleTexts texts_;
    TitleHost host_;
};

TEST_F(PlayListTitle, KindAndItemNameWithoutTrailingSlash) {
    const std::u16string hebrew = u"\u05E9\u05DC\u05D5\u05DD";
    const std::u16string arabic = u"\u0633\u0644\u0627\u0645";
    struct Case {
        uint32_t kind;
        std::u16string name;
        std::u16string title;
        int reorders;
    };
    // A title is "/", the word for the kind, "/" and the item name. The name is reordered only
    // when the title word reads left to right and the name right to left. For "12 (" + Arabic +
    // ")" the digits, blank and bracket are passed over, the Arabic letter decides, and the host's
    // reversal gives ")", the reversed letters and "( 21". In the accented Latin row the first
    // letter already decides for left to right, so the Hebrew after it changes nothing.
    const Case cases[] = {
        {kListAssembled, u"", u"/", 0},    // no title key, no name
        {kListAlbum, u"", u"/Albums", 0},  // no name: no trailing "/"
        {kListAlbum, u"Blue Train", u"/Albums/Blue Train", 0},
        {kListAlbum, u"Live/", u"/Albums/Live", 0},  // trailing "/" of the name too
        {kListAlbum, hebrew, u"/Albums/\u05DD\u05D5\u05DC\u05E9", 1},  // LTR title, RTL name
        // Digits and brackets pass; the first Arabic letter decides.
        {kListAlbum, u"12 (" + arabic + u")",
         u"/Albums/)" + std::u16string(arabic.rbegin(), arabic.rend()) + u"( 21", 1},
        {kListAlbum, u"\u00C9t\u00E9 " + hebrew, u"/Albums/\u00C9t\u00E9 " + hebrew, 0},
        {kListArtist, hebrew, u"/\u05D0\u05DE\u05DF/" + hebrew, 0},  // RTL title: unchanged
    };
    for (const Case& c : cases) {
        host_.name = c.name;
        // Reset for each row, as the expected number is that of one title, not a running sum.
        host_.reorders = 0;
        EXPECT_EQ(TitleOf(c.kind), c.title) << c.kind;
        EXPECT_EQ(host_.reorders, c.reorders) << c.kind;
    }
}

TEST_F(PlayListTitle, FullWidthPunctuationDoesNotDecide) {
    host_.name = u"\uFF01\uFF3B\u0627";  // full-width "!" and "[", then an Arabic letter
    EXPECT_EQ(TitleOf(kListAlbum), u"/Albums/\u0627\uFF3B\uFF01");
    // Unlike the ASCII digits of "12 (", which are passed over, a full-width digit settles the
    // direction, so the Arabic letter behind it is not reached.
    host_.name = u"\uFF10\u0627";  // a full-width digit decides: left to right
    EXPECT_EQ(TitleOf(kListAlbum), u"/Albums/\uFF10\u0627");
}

TEST(PlayListModel, RewindWithoutSectionsOrWithAnEmptyFirstSectionGivesNothing) {
    for (bool shuffled : {false, true}) {
        CPlayList empty;
        empty.shuffle = shuffled;
        EXPECT_EQ(empty.Rewind(), nullptr);
        EXPECT_EQ(empty.current, nullptr);
    }
    CPlayList list;
    AddSections(list, {{}, {5, 6}});
    list.RebuildIndex();
    // Starts from a real entry, so the null afterwards shows that Rewind cleared it. Rewind
    // doesn't go on to the second section, although entry 5 is there.
    list.current = Find(list, 6);
    EXPECT_EQ(list.Rewind(), nullptr);
    EXPECT_EQ(list.current, nullptr);
    EXPECT_TRUE(list.position.group == list.groups.begin());
}

TEST(PlayListModel, RewindStartsAtTheFirstEntryOrAFreshDraw) {
    CPlayList list;
    FillList(list, {1, 2, 3});
    // Index 2 is entry 3, so getting entry 1 back proves a move to the start.
    list.position = At(list, 2);
    EXPECT_EQ(IdOf(list.Rewind()), 1u);
    EXPECT_EQ(list.current, list.GetCurrentEntry());

    list.shuffle = 1;
    // A fixed seed makes the draw repeatable. The checks still name no particular id: whichever
    // entry is drawn, the history holds that one and the pool the other two of three.
    oxa::random::testing::reseed(7);
    PLEntry* first = list.Rewind();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(list.current, first);
    EXPECT_EQ(list.GetCurrentEntry(), first);
    EXPECT_EQ(EntryIds(list.shuffleHistory), Ids{first->id});
    EXPECT_EQ(list.shufflePool.size(), 2u);
}

std::vector<uint64_t> WindowIds(const std::vector<PLWindowEntry>& window) {
    std::vector<uint64_t> ids;
    for (const PLWindowEntry& record : window) {
        // The node is an iterator into the section's list and must lead to the same entry the
        // record names.
        EXPECT_EQ(*record.node, record.entry);
        ids.push_back(record.entry->id);
    }
    return ids;
}

TEST(PlayListModel, EntryWindowIsInListOrderAndKeepsThePosition) {
    CPlayList list;
    AddSections(list, {{1, 2}, {}, {3, 4, 5}});
    list.RebuildIndex();
    list.position = At(list, 1);
    const PLPosition kept = list.position;
    std::vector<PLWindowEntry> window;
    struct Case {
        int32_t from;
        uint32_t count;
        Ids ids;
    };
    // When fewer entries follow than were asked for, the window starts earlier to make up the
    // number. From index 4 with a count of 3 only entry 5 is left, so it starts at index 2 and
    // gives 3, 4, 5. A count above the size gives the whole list, and the empty middle section
    // adds nothing.
    const Case cases[] = {
        {0, 2, {1, 2}},
        {1, 3, {2, 3, 4}},
        {4, 3, {3, 4, 5}},
        {3, 4, {2, 3, 4, 5}},
        {0, 99, {1, 2, 3, 4, 5}},
        {2, 99, {1, 2, 3, 4, 5}},
        {4, 99, {1, 2, 3, 4, 5}},
        {2, 1, {3}},
        {2, 0, {}},
    };
    for (const Case& c : cases) {
        list.GetEntryWindow(At(list, c.from), window, c.count);
        EXPECT_EQ(WindowIds(window), c.ids) << c.from << "+" << c.count;
        EXPECT_TRUE(list.position.group == kept.group && list.position.entry == kept.entry);
    }
}

TEST(PlayListModel, EntryWindowFromNoEntryRewindsFirst) {
    CPlayList list;
    FillList(list, {1, 2, 3});
    std::vector<PLWindowEntry> window;
    // An end iterator names no entry, so the window has to rewind first, which also makes entry 1
    // current.
    const PLPosition end_of_section{list.groups.begin(), list.groups.front()->entries.end()};
    list.GetEntryWindow(end_of_section, window, 2);
    EXPECT_EQ(WindowIds(window), (Ids{1, 2}));
    EXPECT_EQ(IdOf(list.current), 1u);

    CPlayList empty;
    // The window still holds entries 1 and 2 from the call before, so the check also proves that
    // it is emptied.
    empty.GetEntryWindow(PLPosition{}, window, 5);
    EXPECT_TRUE(window.empty());
}

TEST(PlayListModel, DestroyingAListNullsItsReferencePointers) {
    // Made with new because ReleasePlayList destroys it; afterwards the raw pointer must not be
    // used, and both tracking pointers read null.
    auto* list = new CPlayList;
    oxa::pointers::reference_ptr<CPlayList> view(list);
    oxa::pointers::reference_ptr<CPlayList> other(list);
    EXPECT_EQ(view.get(), list);
    EXPECT_EQ(list->tracked_count(), 2u);
    ReleasePlayList(list);  // no player: destroyed at once
    EXPECT_EQ(view.get(), nullptr);
    EXPECT_EQ(other.get(), nullptr);
    ReleasePlayList(nullptr);
}

TEST(PlayListModel, FixedListsOfTheSingleKinds) {
    // A kind without a fixed list, here 5, 24 and 0, answers with the pair {0, 0}.
    const std::pair<uint32_t, std::pair<uint32_t, uint64_t>> cases[] = {
        {6, {6, 5}},    {7, {7, 6}}, {18, {18, 18}}, {19, {19, 19}},
        {26, {26, 26}}, {5, {0, 0}}, {24, {0, 0}},   {0, {0, 0}},
    };
    for (const auto& [kind, fixed] : cases) EXPECT_EQ(GetFixedList(kind), fixed) << kind;
}

}  // namespace
}  // namespace ovix::mp::play_list_test
