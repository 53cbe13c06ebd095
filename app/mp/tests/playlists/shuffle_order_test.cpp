#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#include "oxalib/random.h"
#include "play_list_builder.h"
#include "playlists/play_list.h"

namespace ovix::mp::shuffle_order_test {
namespace {

using namespace ovix::mp::testing;

Ids Range(uint64_t n) {
    Ids ids;
    for (uint64_t i = 1; i <= n; ++i) ids.push_back(i);
    return ids;
}

TEST(ShuffleOrder, NDrawsGiveEveryEntryOnceThenNothing) {
    for (uint64_t n : {1, 2, 3, 7, 64}) {
        for (uint32_t seed : {1u, 2u, 99u}) {
            oxa::random::testing::reseed(seed);
            CPlayList list;
            FillList(list, Range(n));
            list.SetShuffle(true, true);  // draws the first entry
            Ids drawn{IdOf(list.current)};
            for (uint64_t i = 1; i < n; ++i) {
                PLEntry* next = list.NextShuffled(false);
                ASSERT_NE(next, nullptr);
                EXPECT_EQ(list.shuffleCurrent, next);
                // The position follows the drawn entry.
                EXPECT_EQ(*list.position.entry, next);
                drawn.push_back(next->id);
            }
            EXPECT_EQ(list.NextShuffled(false), nullptr) << n;
            EXPECT_EQ(list.NextShuffled(true), nullptr) << n;
            EXPECT_EQ(EntryIds(list.shuffleHistory), drawn);
            std::sort(drawn.begin(), drawn.end());
            EXPECT_EQ(drawn, Range(n)) << "n " << n << " seed " << seed;
            EXPECT_TRUE(list.shufflePool.empty());
        }
    }
}

TEST(ShuffleOrder, APeekIsWhatTheNextStepTakes) {
    oxa::random::testing::reseed(5);
    CPlayList list;
    FillList(list, Range(20));
    list.SetShuffle(true, true);
    for (int step = 0; step < 19; ++step) {
        PLEntry* peeked = list.NextShuffled(true);
        ASSERT_NE(peeked, nullptr);
        EXPECT_EQ(list.NextShuffled(true), peeked);  // a second look changes nothing
        const size_t pool = list.shufflePool.size();
        const size_t history = list.shuffleHistory.size();
        EXPECT_EQ(list.NextShuffled(false), peeked) << step;
        EXPECT_EQ(list.shufflePool.size(), pool - 1);
        EXPECT_EQ(list.shuffleHistory.size(), history + 1);
        EXPECT_EQ(list.prePickIndex, -1);
        EXPECT_EQ(list.prePickId, 0u);
    }
}

TEST(ShuffleOrder, AOneEntryListGivesItOnceThenNothing) {
    CPlayList list;
    FillList(list, {42});
    list.shuffle = 1;
    list.BuildShufflePool();
    EXPECT_EQ(IdOf(list.NextShuffled(true)), 42u);
    EXPECT_EQ(IdOf(list.NextShuffled(false)), 42u);
    EXPECT_EQ(list.NextShuffled(false), nullptr);
}

TEST(ShuffleOrder, BackThenForwardReplaysTheHistoryBeforeDrawing) {
    oxa::random::testing::reseed(11);
    CPlayList list;
    FillList(list, Range(10));
    list.SetShuffle(true, true);
    Ids drawn{IdOf(list.current)};
    for (int i = 0; i < 4; ++i) drawn.push_back(IdOf(list.NextShuffled(false)));
    const size_t pool = list.shufflePool.size();

    // Two steps back through the history, then forward again.
    list.historyCursor = std::prev(list.historyCursor, 2);
    EXPECT_EQ(IdOf(list.NextShuffled(true)), drawn[3]);
    EXPECT_EQ(IdOf(list.NextShuffled(false)), drawn[3]);
    EXPECT_EQ(IdOf(list.NextShuffled(false)), drawn[4]);
    EXPECT_EQ(list.shufflePool.size(), pool);  // replay draws nothing new
    EXPECT_EQ(EntryIds(list.shuffleHistory), drawn);
    PLEntry* fresh = list.NextShuffled(false);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), fresh->id), 0);
    EXPECT_EQ(list.shufflePool.size(), pool - 1);
}

TEST(ShuffleOrder, SwitchingOnWhilePlayingKeepsThePlayingEntry) {
    for (uint32_t seed : {3u, 4u, 5u}) {
        oxa::random::testing::reseed(seed);
        CPlayList list;
        FillList(list, Range(6));
        list.SetCurrentPos(At(list, 2));
        PLEntry* playing = list.current;
        list.SetShuffle(true, false);
        EXPECT_EQ(list.current, playing);
        EXPECT_EQ(list.shuffleCurrent, playing);
        EXPECT_EQ(EntryIds(list.shuffleHistory), Ids{3});
        for (int i = 0; i < 5; ++i) EXPECT_NE(list.NextShuffled(false), playing);
        EXPECT_EQ(list.NextShuffled(false), nullptr);

        // On a second time while on with a drawn entry: nothing changes.
        const Ids history = EntryIds(list.shuffleHistory);
        list.SetShuffle(true, true);
        EXPECT_EQ(EntryIds(list.shuffleHistory), history);
        EXPECT_EQ(list.current, playing);

        list.SetShuffle(false, false);
        EXPECT_EQ(list.shuffle, 0);
        EXPECT_TRUE(list.shufflePool.empty() && list.shuffleHistory.empty());
    }
}

TEST(ShuffleOrder, MarkPlayedAndPushHistory) {
    CPlayList list;
    FillList(list, Range(4));
    list.shuffle = 1;
    list.BuildShufflePool();
    PLEntry* e1 = Find(list, 1);
    PLEntry* e3 = Find(list, 3);
    list.MarkPlayed(e1, true);
    list.MarkPlayed(e3, true);
    EXPECT_EQ(EntryIds(list.shufflePool), (Ids{2, 4}));
    EXPECT_EQ(EntryIds(list.shuffleHistory), (Ids{1, 3}));

    // Already in the history, without removal: only the cursor moves.
    list.MarkPlayed(e1, false);
    EXPECT_EQ(*list.historyCursor, e1);
    EXPECT_EQ(EntryIds(list.shuffleHistory), (Ids{1, 3}));
    EXPECT_EQ(EntryIds(list.shufflePool), (Ids{2, 4}));

    // PushHistory moves the entry to the end.
    const auto node = list.PushHistory(e1);
    EXPECT_EQ(*node, e1);
    EXPECT_TRUE(node == list.historyCursor);
    EXPECT_EQ(EntryIds(list.shuffleHistory), (Ids{3, 1}));

    list.RemoveFromPool(Find(list, 4));
    list.RemoveFromPool(Find(list, 4));
    EXPECT_EQ(EntryIds(list.shufflePool), Ids{2});
}

TEST(ShuffleOrder, RestoringAHistoryLeavesOnlyTheUnplayedInThePool) {
    CPlayList list;
    FillList(list, Range(5));
    list.shuffle = 1;
    list.BuildShufflePool();
    for (uint64_t stored : {4, 77, 2}) {  // 77 is no longer in the list
        PLPosition at;
        if (list.FindEntryPos(at, stored)) list.MarkPlayed(*at.entry, true);
    }
    EXPECT_EQ(EntryIds(list.shuffleHistory), (Ids{4, 2}));
    EXPECT_EQ(EntryIds(list.shufflePool), (Ids{1, 3, 5}));
}

TEST(ShuffleOrder, FindPositionAcceptsOnlyTheIndexedObject) {
    CPlayList list;
    FillList(list, {1, 2, 1});
    PLPosition at;
    PLEntry* earlier = *list.groups.front()->entries.begin();
    PLEntry* later = list.groups.front()->entries.back();
    EXPECT_TRUE(list.FindPosition(later, at));
    EXPECT_FALSE(list.FindPosition(earlier, at));
    list.current = earlier;  // the current entry answers the list's position
    EXPECT_TRUE(list.FindPosition(earlier, at));
    EXPECT_FALSE(list.FindPosition(nullptr, at));
}

// A round in two sections of many entries, with entries taken out of the
// pool along the way, draws exactly what a plain list of the entries in
// list order gives for the same generator: the pick below the pool's size
// less one, taken out, the others' order kept.
TEST(ShuffleOrder, ARoundDrawsWhatAPlainListOfTheSameSeedDraws) {
    for (uint64_t n : {130, 1000, 3001}) {
        for (uint32_t seed : {7u, 8u}) {
            CPlayList list;
            Ids first;
            Ids second;
            for (uint64_t id = 1; id <= n; ++id) (id <= n / 3 ? first : second).push_back(id);
            AddSections(list, {first, second});
            list.RebuildIndex();
            list.shuffle = 1;
            // A second round on the same list draws from the history's
            // memory the first one left (its nodes are reused, not freed).
            for (uint32_t round = 0; round < 2; ++round) {
                list.BuildShufflePool();
                EXPECT_TRUE(list.shuffleHistory.empty());

                const uint32_t start = seed + 100 * round;
                Ids plain = Range(n);
                Ids expected;
                oxa::random::testing::reseed(start);
                Ids drawn;
                for (uint64_t step = 0; !list.shufflePool.empty(); ++step) {
                    // Something else draws from the shared sequence between
                    // two steps: the next step's output is not the one the
                    // last step saw following.
                    if (step % 89 == 3) oxa::random::next_u32();
                    if (step % 97 == 5 && plain.size() > 3) {
                        // An entry leaves the pool the way an edit takes it out.
                        const uint64_t gone = plain[plain.size() / 2];
                        plain.erase(plain.begin() + static_cast<std::ptrdiff_t>(plain.size() / 2));
                        PLPosition at;
                        ASSERT_TRUE(list.FindEntryPos(at, gone));
                        list.RemoveFromPool(*at.entry);
                    }
                    PLEntry* next = list.NextShuffled(false);
                    ASSERT_NE(next, nullptr);
                    EXPECT_EQ(*list.position.entry, next);
                    drawn.push_back(next->id);
                    plain.erase(std::find(plain.begin(), plain.end(), next->id));
                }
                // The plain list, from the same start of the generator.
                oxa::random::testing::reseed(start);
                plain = Range(n);
                for (uint64_t step = 0; !plain.empty(); ++step) {
                    if (step % 89 == 3) oxa::random::next_u32();
                    if (step % 97 == 5 && plain.size() > 3)
                        plain.erase(plain.begin() + static_cast<std::ptrdiff_t>(plain.size() / 2));
                    size_t pick = 0;
                    if (plain.size() > 1) {
                        pick = oxa::random::below(static_cast<uint32_t>(plain.size() - 1));
                        if (pick > plain.size() - 1) pick = 0;
                    }
                    expected.push_back(plain[pick]);
                    plain.erase(plain.begin() + static_cast<std::ptrdiff_t>(pick));
                }
                EXPECT_EQ(drawn, expected) << "n " << n << " seed " << start;
                // The history holds the round's draws in order.
                EXPECT_EQ(EntryIds(list.shuffleHistory), drawn) << "n " << n << " seed " << start;
            }
        }
    }
}

}  // namespace
}  // namespace ovix::mp::shuffle_order_test
