#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "oxalib/random.h"
#include "play_list_builder.h"
#include "playlists/play_list.h"

namespace ovix::mp::list_editing_test {
namespace {

using namespace ovix::mp::testing;

// What every edit must leave behind: `current` is the entry at `position` or
// null, no index mapping or shuffle pointer names a freed or foreign entry,
// and the list holds every folder group its entries point at.
void ExpectConsistent(CPlayList& list, const std::string& label) {
    if (list.current != nullptr) {
        EXPECT_EQ(list.current, list.GetCurrentEntry()) << label;
    }
    std::set<const PLEntry*> entries;
    for (const PLGroup* group : list.groups)
        for (const PLEntry* entry : group->entries) entries.insert(entry);
    for (const auto& [id, at] : list.index) {
        ASSERT_TRUE(list.IsEntryPosition(at)) << label;
        EXPECT_EQ((*at.entry)->id, id) << label;
    }
    for (const PLEntry* entry : list.shufflePool) EXPECT_EQ(entries.count(entry), 1u) << label;
    for (const PLEntry* entry : list.shuffleHistory) EXPECT_EQ(entries.count(entry), 1u) << label;
    std::set<const PLGroup*> held;
    for (const auto& [folder, group] : list.folderGroups) held.insert(group);
    for (const PLEntry* entry : entries)
        if (entry->group != nullptr) {
            EXPECT_EQ(held.count(entry->group), 1u) << label;
        }
}

// After a rebuild: ordinals count from 0 in list order, the index names the
// last entry of each id.
void ExpectIndexed(CPlayList& list, const std::string& label) {
    int32_t ordinal = 0;
    std::map<uint64_t, const PLEntry*> last;
    for (const PLGroup* group : list.groups) {
        for (const PLEntry* entry : group->entries) {
            EXPECT_EQ(entry->ordinal, ordinal++) << label;
            last[entry->id] = entry;
        }
    }
    EXPECT_EQ(list.index.size(), last.size()) << label;
    for (const auto& [id, entry] : last) {
        PLPosition at;
        if (list.current == nullptr || list.current->id != id) {
            ASSERT_TRUE(list.FindEntryPos(at, id)) << label;
            EXPECT_EQ(*at.entry, entry) << label;
        }
    }
}

// Adds a fresh entry and drops the test's reference: the list's then keeps it.
bool AddNew(CPlayList& list, uint64_t id) {
    PLEntry* entry = NewEntry(id);
    const bool added = list.AddEntry(entry, false);
    entry->release();
    return added;
}

bool InsertNewAfter(CPlayList& list, PLPosition& at, uint64_t id) {
    PLEntry* entry = NewEntry(id);
    const bool added = list.InsertEntryAfter(at, entry, false);
    entry->release();
    return added;
}

struct EditCase {
    const char* name;
    Ids start;
    int32_t current;  // index of the current entry; -1: none
    std::function<int64_t(CPlayList&)> edit;
    int64_t result;
    Ids after;
    uint64_t currentAfter;   // 0: null
    uint64_t positionAfter;  // the entry at `position`; 0: none
    bool rebuilds;           // the edit rebuilt the index
};

TEST(ListEditing, EditsKeepPositionCurrentAndIndex) {
    CPlayList other;
    FillList(other, {7, 8});
    CPlayList removals;
    FillList(removals, {2, 4, 9});

    const EditCase cases[] = {
        {"add to an empty list",
         {},
         -1,
         [](CPlayList& l) { return AddNew(l, 7); },
         1,
         {7},
         0,
         7,
         false},
        {"add appends",
         {1, 2},
         0,
         [](CPlayList& l) { return AddNew(l, 3); },
         1,
         {1, 2, 3},
         1,
         1,
         false},
        {"play next twice",
         {1, 2, 3},
         0,
         [](CPlayList& l) {
             PLPosition at = l.position;
             return InsertNewAfter(l, at, 8) && InsertNewAfter(l, at, 9);
         },
         1,
         {1, 8, 9, 2, 3},
         1,
         1,
         false},
        {"insert before",
         {1, 2, 3},
         2,
         [](CPlayList& l) {
             PLPosition at = At(l, 1);
             PLEntry* e = NewEntry(8);
             const bool done = l.InsertEntry(false, at, e, true);
             e->release();
             EXPECT_EQ(IdOf(*at.entry), 8u);
             return done;
         },
         1,
         {1, 8, 2, 3},
         3,
         3,
         false},
        {"insert at the end of the section",
         {1, 2},
         0,
         [](CPlayList& l) {
             PLPosition at{l.groups.begin(), l.groups.front()->entries.end()};
             return InsertNewAfter(l, at, 8);
         },
         1,
         {1, 2, 8},
         1,
         1,
         false},
        {"insert into a list without sections",
         {},
         -1,
         [](CPlayList& l) {
             PLPosition at = l.position;
             return InsertNewAfter(l, at, 8);
         },
         1,
         {8},
         0,
         8,
         false},
        {"insert a list after the current entry",
         {1, 2, 3},
         1,
         [&other](CPlayList& l) {
             PLPosition at = l.position;
             const bool done = l.InsertListAfter(at, &other, false);
             EXPECT_EQ(IdOf(*at.entry), 8u);
             return done;
         },
         1,
         {1, 2, 7, 8, 3},
         2,
         2,
         false},
        {"append a list",
         {1},
         0,
         [&other](CPlayList& l) { return l.AppendList(&other, true); },
         1,
         {1, 7, 8},
         1,
         1,
         false},
        {"append the list to itself",
         {1},
         0,
         [](CPlayList& l) { return l.AppendList(&l, true); },
         0,
         {1},
         1,
         1,
         false},
        {"remove the current last entry",
         {1, 2, 3},
         2,
         [](CPlayList& l) { return l.RemoveEntryById(3); },
         1,
         {1, 2},
         2,
         2,
         true},
        {"remove the current middle entry",
         {1, 2, 3},
         1,
         [](CPlayList& l) { return l.RemoveEntryById(2); },
         1,
         {1, 3},
         3,
         3,
         true},
        {"remove the only entry",
         {1},
         0,
         [](CPlayList& l) { return l.RemoveEntryById(1); },
         1,
         {},
         0,
         0,
         true},
        {"remove an absent id",
         {1, 2},
         0,
         [](CPlayList& l) { return l.RemoveEntryById(9); },
         0,
         {1, 2},
         1,
         1,
         false},
        {"remove another entry",
         {1, 2, 3},
         2,
         [](CPlayList& l) { return l.RemoveEntry(Find(l, 1)); },
         1,
         {2, 3},
         3,
         3,
         true},
        {"remove the entries of another list",
         {1, 2, 3, 4},
         0,
         [&removals](CPlayList& l) { return l.RemoveEntriesOf(&removals); },
         1,
         {1, 3},
         1,
         1,
         true},
        {"remove at a node",
         {1, 2, 3},
         0,
         [](CPlayList& l) { return l.RemoveAt(std::next(l.groups.front()->entries.begin())); },
         1,
         {1, 3},
         1,
         1,
         false},
        {"remove duplicates keeps the first of each id",
         {1, 2, 1, 3, 2},
         0,
         [](CPlayList& l) { return l.RemoveDuplicates(); },
         2,
         {1, 2, 3},
         1,
         1,
         true},
        {"remove duplicates when the current one is a later copy",
         {1, 2, 1, 3},
         2,
         [](CPlayList& l) { return l.RemoveDuplicates(); },
         1,
         {1, 2, 3},
         3,
         3,
         true},
        {"remove duplicates of none",
         {1, 2},
         1,
         [](CPlayList& l) { return l.RemoveDuplicates(); },
         0,
         {1, 2},
         2,
         2,
         false},
        {"drag the third onto the first",
         {1, 2, 3},
         2,
         [](CPlayList& l) { return IdOf(*l.MoveEntryTo(At(l, 0), At(l, 2)).entry); },
         3,
         {3, 1, 2},
         3,
         3,
         true},
        {"drag the first onto the third",
         {1, 2, 3},
         0,
         [](CPlayList& l) { return IdOf(*l.MoveEntryTo(At(l, 2), At(l, 0)).entry); },
         1,
         {2, 3, 1},
         1,
         1,
         true},
        {"drag keeps another current entry",
         {1, 2, 3, 4},
         1,
         [](CPlayList& l) { return IdOf(*l.MoveEntryTo(At(l, 3), At(l, 0)).entry); },
         1,
         {2, 3, 4, 1},
         2,
         2,
         true},
        {"move before a target",
         {1, 2, 3},
         2,
         [](CPlayList& l) { return l.MoveEntry(false, At(l, 0), At(l, 2)); },
         1,
         {3, 1, 2},
         3,
         3,
         true},
        {"move after a target",
         {1, 2, 3},
         0,
         [](CPlayList& l) { return l.MoveEntry(true, At(l, 1), At(l, 0)); },
         1,
         {2, 1, 3},
         1,
         1,
         true},
        {"set the current entry",
         {1, 2, 3},
         0,
         [](CPlayList& l) { return l.SetCurrent(Find(l, 3)); },
         1,
         {1, 2, 3},
         3,
         3,
         false},
        {"set an entry of no list current",
         {1, 2},
         0,
         [](CPlayList& l) {
             PLEntry* stranger = NewEntry(2);
             const bool done = l.SetCurrent(stranger);
             stranger->release();
             return done;
         },
         0,
         {1, 2},
         1,
         1,
         false},
        {"set the end of the section current",
         {1, 2},
         0,
         [](CPlayList& l) {
             return l.SetCurrentPos({l.groups.begin(), l.groups.front()->entries.end()});
         },
         1,
         {1, 2},
         0,
         0,
         false},
    };
    for (const EditCase& c : cases) {
        CPlayList list;
        if (!c.start.empty()) FillList(list, c.start);
        if (c.current >= 0) list.SetCurrentPos(At(list, c.current));
        EXPECT_EQ(c.edit(list), c.result) << c.name;
        EXPECT_EQ(ListIds(list), c.after) << c.name;
        EXPECT_EQ(IdOf(list.current), c.currentAfter) << c.name;
        EXPECT_EQ(IdOf(list.GetCurrentEntry()), c.positionAfter) << c.name;
        ExpectConsistent(list, c.name);
        if (c.rebuilds) ExpectIndexed(list, c.name);
        list.RebuildIndex();
        ExpectIndexed(list, c.name);
    }
}

TEST(ListEditing, UniqueRefusesTheCurrentIdAndIndexedIdsOnly) {
    CPlayList list;
    list.unique = 1;
    EXPECT_TRUE(AddNew(list, 5));
    EXPECT_EQ(list.current, nullptr);
    list.SetCurrentPos(list.position);
    EXPECT_FALSE(AddNew(list, 5));  // the current id, though nothing is indexed yet
    EXPECT_TRUE(AddNew(list, 6));
    EXPECT_TRUE(AddNew(list, 6));  // the index is stale until rebuilt
    list.RebuildIndex();
    EXPECT_FALSE(AddNew(list, 6));

    CPlayList twice;
    FillList(twice, {3, 3});
    CPlayList target;
    target.unique = 1;
    EXPECT_TRUE(target.AppendList(&twice, true));
    EXPECT_EQ(ListIds(target), (Ids{3, 3}));
    EXPECT_EQ(target.groups.front()->entries.back()->ordinal, 1);
}

TEST(ListEditing, TheSameIdTwiceIsFoundAtItsLaterEntry) {
    CPlayList list;
    FillList(list, {4, 5, 4});
    PLPosition at;
    ASSERT_TRUE(list.FindEntryPos(at, 4));
    EXPECT_TRUE(at.entry == std::prev(list.groups.front()->entries.end()));
    EXPECT_FALSE(list.SetCurrent(list.groups.front()->entries.front()));
    EXPECT_TRUE(list.SetCurrent(list.groups.front()->entries.back()));
    EXPECT_FALSE(list.FindEntryPos(at, 99));
}

TEST(ListEditing, DurationsCountAndPositionsWalk) {
    CPlayList list;
    AddSections(list, {{1, 2}, {3}});
    Find(list, 1)->duration = 1000;
    Find(list, 2)->duration = -1;
    Find(list, 3)->duration = 500;
    EXPECT_EQ(list.GetEntryCount(), 3u);
    EXPECT_EQ(list.GetTotalDuration(), 1500);
    list.RebuildIndex();
    EXPECT_EQ(list.totalDuration, 1499);

    PLPosition at;
    EXPECT_TRUE(list.PositionAt(at, 2));
    EXPECT_EQ(IdOf(list.EntryAt(at)), 3u);
    EXPECT_FALSE(list.PositionAt(at, 3));
    EXPECT_FALSE(list.PositionAt(at, -1));
    ASSERT_TRUE(list.LastPosition(at));
    EXPECT_EQ(IdOf(list.EntryAt(at)), 2u);  // last of the first section
    PLPosition step;
    EXPECT_TRUE(list.PrevPosition(step, at));
    EXPECT_EQ(IdOf(list.EntryAt(step)), 1u);
    EXPECT_FALSE(list.NextPosition(step, at));
    ASSERT_TRUE(list.FirstPosition(at));
    EXPECT_FALSE(list.PrevPosition(step, at));
    EXPECT_TRUE(list.NextPosition(step, at));
    EXPECT_EQ(IdOf(list.EntryAt(step)), 2u);
    EXPECT_FALSE(list.PrevPosition(step, At(list, 2)));  // a one-entry section
    EXPECT_EQ(list.EntryAt(PLPosition{}), nullptr);

    CPlayList empty;
    EXPECT_EQ(empty.GetEntryCount(), 0u);
    EXPECT_FALSE(empty.FirstPosition(at));
    EXPECT_FALSE(empty.LastPosition(at));
}

// A seed whose next draw `oxa::random::below(n)` gives `wanted`.
uint32_t SeedDrawing(uint32_t n, uint32_t wanted) {
    for (uint32_t seed = 1;; ++seed) {
        oxa::random::testing::reseed(seed);
        if (oxa::random::below(n) == wanted) return seed;
    }
}

TEST(ListEditing, RandomInsertLandsAfterTheCurrentEntry) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        oxa::random::testing::reseed(seed);
        CPlayList list;
        list.randomInsert = 1;
        FillList(list, {1, 2, 3, 4, 5});
        list.SetCurrentPos(At(list, 2));
        PLEntry* entry = NewEntry(9);
        EXPECT_TRUE(list.AddEntryRandom(entry, false));
        entry->release();
        const Ids ids = ListIds(list);
        const auto placed = std::find(ids.begin(), ids.end(), 9u) - ids.begin();
        EXPECT_GT(placed, 2) << seed;
        EXPECT_EQ(IdOf(list.current), 3u);
        ExpectConsistent(list, "random insert");
    }

    // On the last entry: either draw puts the new entry at the end.
    for (uint32_t draw : {0u, 1u}) {
        CPlayList list;
        list.randomInsert = 1;
        FillList(list, {1, 2, 3});
        list.SetCurrentPos(At(list, 2));
        oxa::random::testing::reseed(SeedDrawing(1, draw));
        PLEntry* entry = NewEntry(9);
        EXPECT_TRUE(list.AddEntryRandom(entry, true));
        entry->release();
        EXPECT_EQ(ListIds(list), (Ids{1, 2, 3, 9})) << draw;
    }

    // On the first entry with a draw of 0: the new entry comes first and the
    // position moves onto it.
    CPlayList list;
    list.randomInsert = 1;
    FillList(list, {1, 2, 3});
    oxa::random::testing::reseed(SeedDrawing(3, 0));
    PLEntry* entry = NewEntry(9);
    EXPECT_TRUE(list.AddEntryRandom(entry, true));
    entry->release();
    EXPECT_EQ(ListIds(list), (Ids{9, 1, 2, 3}));
    EXPECT_EQ(IdOf(list.GetCurrentEntry()), 9u);
    ExpectConsistent(list, "random insert at the start");
}

TEST(ListEditing, AddingAListAtRandomSkipsWhatIsThere) {
    CPlayList queue;
    queue.randomInsert = 1;
    queue.unique = 1;
    FillList(queue, {3, 20});
    queue.SetCurrentPos(At(queue, 0));
    CPlayList five;
    FillList(five, {1, 2, 3, 4, 5});
    oxa::random::testing::reseed(17);
    EXPECT_TRUE(queue.AddList(&five, true));
    Ids ids = ListIds(queue);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (Ids{1, 2, 3, 4, 5, 20}));

    CPlayList empty;
    EXPECT_TRUE(queue.AddList(&empty, true));
    EXPECT_FALSE(queue.AddList(nullptr, true));
    queue.randomInsert = 0;
    EXPECT_FALSE(queue.AddList(&empty, true));
}

TEST(ListEditing, ShuffleKeepsAddedEntriesInThePool) {
    oxa::random::testing::reseed(2);
    CPlayList list;
    FillList(list, {1, 2, 3});
    list.SetShuffle(true, true);
    const size_t pool = list.shufflePool.size();
    AddNew(list, 4);
    EXPECT_EQ(list.shufflePool.size(), pool + 1);
    EXPECT_EQ(list.shufflePool.back()->id, 4u);
    PLPosition at = list.position;
    InsertNewAfter(list, at, 5);
    EXPECT_EQ(list.shufflePool.size(), pool + 2);
    ExpectConsistent(list, "shuffle pool");
}

TEST(ListEditing, RemovingTheHistoryCursorsEntryMovesTheCursor) {
    oxa::random::testing::reseed(4);
    CPlayList list;
    FillList(list, {1, 2, 3, 4});
    list.SetShuffle(true, true);
    list.MoveNext(kPlaybackOrder);
    list.MoveNext(kPlaybackOrder);
    const Ids history = EntryIds(list.shuffleHistory);
    ASSERT_EQ(history.size(), 3u);

    EXPECT_TRUE(list.RemoveEntryById(history[2]));  // the cursor's (and current) entry
    EXPECT_EQ(EntryIds(list.shuffleHistory), (Ids{history[0], history[1]}));
    EXPECT_EQ((*list.historyCursor)->id, history[1]);
    ExpectConsistent(list, "cursor on the last");

    list.historyCursor = list.shuffleHistory.begin();
    EXPECT_TRUE(list.RemoveEntryById(history[0]));
    EXPECT_EQ((*list.historyCursor)->id, history[1]);  // the next one: it was the first
    EXPECT_TRUE(list.shuffleCurrent == nullptr || list.shuffleCurrent->id != history[0]);
    ExpectConsistent(list, "cursor on the first");
}

TEST(ListEditing, FolderGroupsLiveWhileEntriesPointAtThem) {
    auto* source = new CPlayList;
    auto* folder = new PLGroup(12, "/music/a");
    source->RegisterGroup(folder);
    source->RegisterGroup(folder);  // once only
    EXPECT_EQ(folder->ref_count(), 2);
    folder->release();
    PLEntry* entry = NewEntry(1);
    entry->group = folder;
    entry->path = "x.flac";
    source->AddEntry(entry, false);
    entry->release();

    CPlayList queue;
    auto* same_folder = new PLGroup(12, "/music/b");  // another group, the same id
    queue.RegisterGroup(same_folder);
    same_folder->release();
    EXPECT_TRUE(queue.AppendList(source, true));
    EXPECT_EQ(queue.folderGroups.size(), 2u);
    ReleasePlayList(source);
    EXPECT_EQ(queue.groups.front()->entries.front()->FullPath(), "/music/a/x.flac");

    queue.PurgeGroups();  // nothing points at /music/b
    ASSERT_EQ(queue.folderGroups.size(), 1u);
    EXPECT_EQ(queue.folderGroups.begin()->second->name, "/music/a");
    EXPECT_TRUE(queue.RemoveEntryById(1));
    EXPECT_TRUE(queue.folderGroups.empty());
}

// Every way of adding holds each group its entries point at once, whatever
// key holds it already (a playlist file's group is keyed by its folder's
// hash, not its id) and however the groups' entries interleave; the list
// keeps one reference a group and gives each back when the group is purged
// or the list cleared.
TEST(ListEditing, EachFolderGroupIsHeldOnceWhateverItsKey) {
    constexpr int kGroups = 40;
    std::vector<PLGroup*> folders;
    for (int i = 0; i < kGroups; ++i)
        folders.push_back(new PLGroup(100 + i % 7, "/music/f" + std::to_string(i)));
    auto* source = new CPlayList;
    uint64_t id = 1;
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < kGroups; ++i) {
            PLEntry* entry = NewEntry(id++);
            entry->group = folders[(i * 17 + round) % kGroups];
            entry->path = "s.flac";
            source->AddEntry(entry, false);
            entry->release();
        }
    const auto expect_held_once = [&](const CPlayList& list, int list_refs,
                                      const std::string& label) {
        std::map<const PLGroup*, int> seen;
        for (const auto& [key, group] : list.folderGroups) ++seen[group];
        EXPECT_EQ(seen.size(), folders.size()) << label;
        for (const PLGroup* group : folders) {
            EXPECT_EQ(seen[group], 1) << label << " " << group->name;
            EXPECT_EQ(group->ref_count(), 1 + list_refs) << label << " " << group->name;
        }
    };
    expect_held_once(*source, 1, "added one by one");

    const struct {
        const char* name;
        std::function<bool(CPlayList&)> fill;
    } fills[] = {
        {"appended", [&](CPlayList& l) { return l.AppendList(source, true); }},
        {"inserted",
         [&](CPlayList& l) {
             PLPosition at{l.groups.end(), {}};
             return l.InsertListAfter(at, source, true);
         }},
        {"added at random",
         [&](CPlayList& l) {
             l.randomInsert = 1;
             return l.AddList(source, true);
         }},
    };
    for (const auto& fill : fills) {
        auto* target = new CPlayList;
        // One group already held under a key that is not its id.
        folders[3]->add_ref();
        target->folderGroups.emplace(987654321, folders[3]);
        ASSERT_TRUE(fill.fill(*target)) << fill.name;
        expect_held_once(*target, 2, fill.name);
        ExpectConsistent(*target, fill.name);
        // The copies in the target point at the same groups; the entries of
        // half of the groups dropped, those groups go.
        std::vector<uint64_t> gone;
        for (const PLEntry* entry : target->groups.front()->entries)
            if (entry->group->name < "/music/f2") gone.push_back(entry->id);
        ASSERT_FALSE(gone.empty()) << fill.name;
        for (uint64_t drop : gone) EXPECT_TRUE(target->RemoveEntryById(drop)) << fill.name;
        target->PurgeGroups();
        std::set<const PLGroup*> used;
        for (const PLEntry* entry : target->groups.front()->entries) used.insert(entry->group);
        EXPECT_EQ(target->folderGroups.size(), used.size()) << fill.name;
        EXPECT_LT(used.size(), folders.size()) << fill.name;
        // The purged groups come back with the source's entries.
        ASSERT_TRUE(target->AppendList(source, true)) << fill.name;
        expect_held_once(*target, 2, std::string(fill.name) + ", purged and appended");
        ReleasePlayList(target);
        for (const PLGroup* group : folders) EXPECT_EQ(group->ref_count(), 2) << fill.name;
    }
    ReleasePlayList(source);
    for (PLGroup* group : folders) {
        EXPECT_EQ(group->ref_count(), 1);
        group->release();
    }
}

TEST(ListEditing, ShuffleEntriesPermutesUniformly) {
    CPlayList single;
    FillList(single, {1});
    EXPECT_FALSE(single.ShuffleEntries());

    oxa::random::testing::reseed(1234);
    std::map<Ids, int> seen;
    const int runs = 60000;
    for (int run = 0; run < runs; ++run) {
        CPlayList list;
        FillList(list, {1, 2, 3});
        ASSERT_TRUE(list.ShuffleEntries());
        EXPECT_EQ(list.GetCurrentEntry(), list.groups.front()->entries.front());
        EXPECT_EQ(list.current, list.GetCurrentEntry());
        ++seen[ListIds(list)];
    }
    EXPECT_EQ(seen.size(), 6u);
    // Each of the 6 orders about 10,000 times, within 5 standard deviations
    // (a swap with any place, not only later ones, is off by about 1,100).
    for (const auto& [order, count] : seen) EXPECT_NEAR(count, runs / 6, 460);
}

}  // namespace
}  // namespace ovix::mp::list_editing_test
