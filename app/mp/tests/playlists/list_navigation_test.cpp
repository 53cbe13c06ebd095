#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "oxalib/random.h"
#include "play_list_builder.h"
#include "playlists/play_list.h"

namespace ovix::mp::list_navigation_test {
namespace {

using namespace ovix::mp::testing;

bool SamePlace(const PLPosition& a, const PLPosition& b) {
    return a.group == b.group && a.entry == b.entry;
}

bool IsEmptyPlace(const PLPosition& p) {
    return p.group == PLGroupList::iterator{} && p.entry == PLEntryList::iterator{};
}

// Sections {1, 2} {} {3} {4, 5}.
class ListNavigation : public ::testing::Test {
protected:
    void SetUp() override {
        AddSections(list_, {{1, 2}, {}, {3}, {4, 5}});
        list_.RebuildIndex();
    }
    PLPosition EndOf(int section) {
        auto group = std::next(list_.groups.begin(), section);
        return {group, (*group)->entries.end()};
    }
    CPlayList list_;
};

TEST_F(ListNavigation, LookingStepsInListOrder) {
    struct Case {
        int32_t from;  // entry index; -1: end of the first section
        uint64_t next;
        uint64_t previous;
    };
    // An empty section stops the forward step; the backward step from the
    // first entry after it reaches no entry either.
    const Case cases[] = {
        {0, 2, 0}, {1, 0, 1}, {2, 4, 0}, {3, 5, 3}, {4, 0, 4}, {-1, 0, 2},
    };
    for (const Case& c : cases) {
        const PLPosition at = c.from >= 0 ? At(list_, c.from) : EndOf(0);
        const PLPosition kept = list_.position;
        const PLFound next = list_.GetNext(at, kListOrder);
        const PLFound previous = list_.GetPrevious(at, kListOrder);
        EXPECT_EQ(IdOf(next.entry), c.next) << c.from;
        EXPECT_EQ(IdOf(previous.entry), c.previous) << c.from;
        if (next.entry != nullptr) {
            EXPECT_EQ(*next.position.entry, next.entry);
        } else {
            EXPECT_TRUE(IsEmptyPlace(next.position));
        }
        if (previous.entry != nullptr) {
            EXPECT_EQ(*previous.position.entry, previous.entry);
        }
        EXPECT_TRUE(SamePlace(list_.position, kept));
    }
    // From the first entry of a later section back to the previous one's last.
    CPlayList two;
    AddSections(two, {{1, 2}, {3}});
    EXPECT_EQ(IdOf(two.GetPrevious(At(two, 2), kListOrder).entry), 2u);
    // Past every section: no next; the previous step starts from the last entry.
    const PLPosition past{list_.groups.end(), (*std::prev(list_.groups.end()))->entries.end()};
    EXPECT_EQ(list_.GetNext(past, kListOrder).entry, nullptr);
    EXPECT_EQ(IdOf(list_.GetPrevious(past, kListOrder).entry), 4u);
}

TEST_F(ListNavigation, MovingStepsStopAtTheEndsWithoutWrapping) {
    list_.wrapAround = 1;  // the player's business, not the list's
    list_.SetCurrentPos(At(list_, 3));
    EXPECT_EQ(IdOf(list_.MoveNext(kListOrder)), 5u);
    EXPECT_EQ(list_.MoveNext(kListOrder), nullptr);
    EXPECT_EQ(list_.current, nullptr);
    EXPECT_TRUE(list_.position.group == list_.groups.end());
    EXPECT_EQ(list_.MoveNext(kListOrder), nullptr);

    // Back from past the end: the entry before the last one.
    EXPECT_EQ(IdOf(list_.MovePrevious(kListOrder)), 4u);
    EXPECT_EQ(list_.GetCurrentEntry(), list_.current);

    list_.SetCurrentPos(At(list_, 1));
    EXPECT_EQ(IdOf(list_.MovePrevious(kListOrder)), 1u);
    EXPECT_EQ(list_.MovePrevious(kListOrder), nullptr);
    EXPECT_TRUE(SamePlace(list_.position, At(list_, 0)));  // stays on the first

    EXPECT_EQ(IdOf(list_.MoveLast()), 5u);
    EXPECT_TRUE(SamePlace(list_.position, At(list_, 4)));
}

TEST_F(ListNavigation, FirstAndCurrent) {
    const PLFound first = list_.GetFirstInList();
    EXPECT_EQ(IdOf(first.entry), 1u);
    EXPECT_TRUE(SamePlace(first.position, At(list_, 0)));
    EXPECT_EQ(IdOf(list_.GetFirst(kPlaybackOrder).entry), 1u);  // shuffle off

    list_.position = At(list_, 2);
    EXPECT_EQ(IdOf(list_.GetCurrentInOrder(kListOrder)), 3u);
    EXPECT_EQ(IdOf(list_.current), 3u);
    list_.position = At(list_, 4);
    EXPECT_EQ(IdOf(list_.GetCurrentInOrder(kListOrder)), 3u);  // current wins

    CPlayList empty;
    EXPECT_EQ(empty.GetFirstInList().entry, nullptr);
    EXPECT_EQ(empty.MoveNext(kListOrder), nullptr);
    EXPECT_EQ(empty.MovePrevious(kListOrder), nullptr);
    EXPECT_EQ(empty.MoveLast(), nullptr);
    EXPECT_EQ(empty.GetCurrentInOrder(kPlaybackOrder), nullptr);
    EXPECT_TRUE(empty.IsAtFirstSectionEdge(PLPosition{}));
}

TEST_F(ListNavigation, FirstSectionEdges) {
    CPlayList list;
    AddSections(list, {{1, 2, 3}, {4}});
    const PLPosition end_of_first{list.groups.begin(), list.groups.front()->entries.end()};
    struct Case {
        PLPosition at;
        bool edge;
    };
    const Case cases[] = {
        {At(list, 0), true},  {At(list, 1), false}, {At(list, 2), true},
        {end_of_first, true}, {At(list, 3), false},
    };
    for (const Case& c : cases) EXPECT_EQ(list.IsAtFirstSectionEdge(c.at), c.edge);
}

TEST(ListNavigationShuffled, PlaybackOrderFollowsTheShuffle) {
    oxa::random::testing::reseed(21);
    CPlayList list;
    FillList(list, {1, 2, 3, 4, 5, 6});
    list.SetShuffle(true, true);
    PLEntry* first = list.current;

    // Looking twice gives the same entry; the move then takes it.
    const PLFound look = list.GetNext(list.position, kPlaybackOrder);
    EXPECT_TRUE(IsEmptyPlace(look.position));
    EXPECT_EQ(list.GetNext(list.position, kPlaybackOrder).entry, look.entry);
    EXPECT_EQ(list.MoveNext(kPlaybackOrder), look.entry);
    EXPECT_EQ(list.current, look.entry);
    EXPECT_EQ(list.GetCurrentEntry(), look.entry);

    PLEntry* third = list.MoveNext(kPlaybackOrder);
    EXPECT_EQ(list.GetPrevious(list.position, kPlaybackOrder).entry, look.entry);

    // Back twice, then forward twice: the same entries again.
    EXPECT_EQ(list.MovePrevious(kPlaybackOrder), look.entry);
    EXPECT_EQ(list.GetCurrentEntry(), look.entry);
    EXPECT_EQ(list.MovePrevious(kPlaybackOrder), first);
    EXPECT_EQ(list.MovePrevious(kPlaybackOrder), nullptr);  // at the history's start
    list.historyCursor = list.shuffleHistory.begin();
    EXPECT_EQ(list.MoveNext(kPlaybackOrder), look.entry);
    EXPECT_EQ(list.MoveNext(kPlaybackOrder), third);
    EXPECT_EQ(list.shuffleHistory.size(), 3u);

    // List order ignores the shuffle.
    EXPECT_EQ(IdOf(list.GetNext(At(list, 0), kListOrder).entry), 2u);
    list.SetCurrentPos(At(list, 4));
    EXPECT_EQ(IdOf(list.MoveNext(kListOrder)), 6u);
}

TEST(ListNavigationShuffled, GetFirstRestartsTheShuffle) {
    oxa::random::testing::reseed(8);
    CPlayList list;
    FillList(list, {1, 2, 3, 4});
    list.SetShuffle(true, true);
    list.MoveNext(kPlaybackOrder);
    const PLFound first = list.GetFirst(kPlaybackOrder);
    ASSERT_NE(first.entry, nullptr);
    EXPECT_TRUE(list.shuffleHistory.empty());
    EXPECT_EQ(list.shufflePool.size(), 4u);
    EXPECT_EQ(list.MoveNext(kPlaybackOrder), first.entry);
}

}  // namespace
}  // namespace ovix::mp::list_navigation_test
