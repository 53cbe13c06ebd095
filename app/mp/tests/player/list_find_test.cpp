// Finding a typed text in a play list: the word scores against titles, the
// 80 % threshold, number queries, the order of hits and stepping through
// them with the same query again.
#include "player/list_find.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/player.h"
#include "playlists/play_list.h"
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
std::vector<std::pair<int32_t, int32_t>> Hits(const CPlayer::SListFind::PlayListHits& hits) {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const auto& [score, at] : hits) out.emplace_back((*at.entry)->ordinal, score);
    return out;
}

using HitList = std::vector<std::pair<int32_t, int32_t>>;

TEST(ListFind, ScoresAndThresholdPickTheHits) {
    CPlayList list;
    Fill(list, {u"Blue in green", u"Green onions", u"Sea of Greenery", u"Red", u"Grey", u"Green",
                u"λόγος", u"The Road"});
    struct SCase {
        std::u16string query;
        HitList hits;
    };
    const SCase cases[] = {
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
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.query.begin(), c.query.end()));
        CPlayer::SListFind::PlayListHits hits;
        SearchEntries(list, W(c.query), hits);
        EXPECT_EQ(c.hits, Hits(hits));
    }
}

TEST(ListFind, ANumberFindsItsEntryAndNothingElse) {
    CPlayList list;
    std::vector<std::u16string> titles;
    for (int i = 0; i < 30; ++i) titles.push_back(i == 3 ? u"12" : u"Song");
    Fill(list, titles);
    struct SCase {
        std::u16string query;
        HitList hits;
    };
    const SCase cases[] = {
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
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.query.begin(), c.query.end()));
        CPlayer::SListFind::PlayListHits hits;
        SearchEntries(list, W(c.query), hits);
        EXPECT_EQ(c.hits, Hits(hits));
    }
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
    EXPECT_TRUE(player.ListFind().lastQuery.empty());
    EXPECT_TRUE(player.ListFind().playListHits.empty());
}

}  // namespace
}  // namespace ovix::mp
