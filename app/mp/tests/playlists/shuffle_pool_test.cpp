// The shuffle pool against a plain list doing the same: random rounds of
// appends, insertions before an id, removals and draws by index leave both
// with the same entries in the same order, and each draw takes the same
// entry; an entry put in twice stays once.
#include "playlists/shuffle_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <list>
#include <memory>
#include <random>
#include <unordered_map>
#include <vector>

#include "playlists/node_recycler.h"
#include "playlists/play_list.h"
#include "playlists/pointer_index.h"

namespace ovix::mp {
namespace {

std::vector<PLEntry*> Contents(const CShufflePool& pool) { return {pool.begin(), pool.end()}; }

TEST(ShufflePool, EveryStepMatchesAPlainList) {
    std::vector<std::unique_ptr<PLEntry>> entries;
    for (uint64_t id = 1; id <= 300; ++id) {
        entries.push_back(std::make_unique<PLEntry>());
        entries.back()->id = id;
    }
    std::mt19937 rng(7);
    for (int round = 0; round < 20; ++round) {
        CShufflePool pool;
        std::list<PLEntry*> model;
        auto inModel = [&](PLEntry* e) {
            return std::find(model.begin(), model.end(), e) != model.end();
        };
        for (int step = 0; step < 400; ++step) {
            PLEntry* entry = entries[rng() % entries.size()].get();
            switch (rng() % 5) {
                case 0:
                    pool.push_back(entry);
                    if (!inModel(entry)) model.push_back(entry);
                    break;
                case 1: {
                    const uint64_t id = entries[rng() % entries.size()]->id;
                    pool.InsertBeforeId(id, entry);
                    if (!inModel(entry))
                        model.insert(std::find_if(model.begin(), model.end(),
                                                  [id](const PLEntry* e) { return e->id == id; }),
                                     entry);
                    break;
                }
                case 3:
                    if (rng() % 20 != 0) break;
                    {
                        // A new order with repeats: each keeps its first place.
                        std::vector<PLEntry*> order;
                        for (int i = 0; i < 40; ++i)
                            order.push_back(entries[rng() % entries.size()].get());
                        pool.assign(order);
                        model.clear();
                        for (PLEntry* e : order)
                            if (!inModel(e)) model.push_back(e);
                    }
                    break;
                case 2:
                    EXPECT_EQ(pool.Remove(entry), inModel(entry));
                    model.remove(entry);
                    break;
                default:
                    if (model.empty()) break;
                    const size_t k = rng() % model.size();
                    const auto node = std::next(model.begin(), static_cast<long>(k));
                    EXPECT_EQ(pool.At(k), *node);
                    EXPECT_EQ(pool.Take(k), *node);
                    model.erase(node);
                    break;
            }
            ASSERT_EQ(pool.size(), model.size()) << round << " " << step;
            ASSERT_EQ(Contents(pool), std::vector<PLEntry*>(model.begin(), model.end()))
                << round << " " << step;
        }
        if (!model.empty()) {
            EXPECT_EQ(pool.front(), model.front());
            EXPECT_EQ(pool.back(), model.back());
        }
    }
}

// Pools past one node of word counts (1,024 slots) and past two levels
// (16,384): grown one entry at a time across those bounds and made in one
// go, then drawn from and taken out of at random places (the smaller ones
// down to empty, through every compaction), each draw the same entry as in
// a plain vector doing the same.
TEST(ShufflePool, LargePoolsDrawWhatAPlainVectorDraws) {
    struct SCase {
        size_t entries;
        bool grown;    // one push_back at a time, else one assign
        size_t steps;  // steps to take, 0 for all of them
    };
    const SCase cases[] = {{1000, true, 0},     {1100, true, 0},      {1100, false, 0},
                           {17000, true, 3000}, {17000, false, 3000}, {20000, false, 3000}};
    std::vector<std::unique_ptr<PLEntry>> entries;
    for (uint64_t id = 1; id <= 20000; ++id) {
        entries.push_back(std::make_unique<PLEntry>());
        entries.back()->id = id;
    }
    std::mt19937 rng(29);
    for (const SCase& c : cases) {
        CShufflePool pool;
        std::vector<PLEntry*> model;
        for (size_t i = 0; i < c.entries; ++i) model.push_back(entries[i].get());
        if (c.grown) {
            for (PLEntry* entry : model) pool.push_back(entry);
        } else {
            pool.assign(model);
        }
        ASSERT_EQ(Contents(pool), model) << c.entries;
        for (size_t step = 0; !model.empty() && (c.steps == 0 || step < c.steps); ++step) {
            const size_t k = rng() % model.size();
            if (rng() % 8 == 0) {
                // Taken out by entry, or put back at the end when it is there.
                PLEntry* entry = entries[rng() % c.entries].get();
                const auto at = std::find(model.begin(), model.end(), entry);
                if (rng() % 2 == 0) {
                    EXPECT_EQ(pool.Remove(entry), at != model.end());
                    if (at != model.end()) model.erase(at);
                } else if (at == model.end()) {
                    pool.push_back(entry);
                    model.push_back(entry);
                }
                ASSERT_EQ(pool.size(), model.size()) << c.entries << " " << step;
                continue;
            }
            ASSERT_EQ(pool.At(k), model[k]) << c.entries << " " << step;
            ASSERT_EQ(pool.Take(k), model[k]) << c.entries << " " << step;
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(k));
            ASSERT_EQ(pool.size(), model.size());
            if (step % 2003 == 0) {
                ASSERT_EQ(Contents(pool), model) << c.entries << " " << step;
            }
        }
        ASSERT_EQ(Contents(pool), model) << c.entries;
        if (c.steps == 0) {
            EXPECT_TRUE(pool.empty());
            EXPECT_EQ(pool.front(), nullptr);
        }
    }
}

// A new order keeps each entry object once, at its first place, whatever
// the entries' ordinals say: the pool skips its own look-up only where the
// ordinals show every object distinct, and a taken or removed entry is found
// again by entry afterwards.
TEST(ShufflePool, AnOrderKeepsEachObjectOnceWhateverItsOrdinals) {
    std::vector<std::unique_ptr<PLEntry>> entries;
    for (uint64_t id = 1; id <= 200; ++id) {
        entries.push_back(std::make_unique<PLEntry>());
        entries.back()->id = id;
    }
    struct SCase {
        const char* what;
        std::vector<size_t> order;     // entries by number
        std::vector<int32_t> ordinal;  // of entries 0, 1, ...
        std::vector<size_t> kept;
    };
    std::vector<size_t> many(200);
    std::vector<int32_t> places(200);
    for (size_t i = 0; i < 200; ++i) {
        many[i] = 199 - i;
        places[i] = static_cast<int32_t>(199 - i);
    }
    const SCase cases[] = {
        {"distinct, ordinals in place", {0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}},
        {"distinct, ordinals in another order", {3, 1, 0, 2}, {2, 1, 3, 0}, {3, 1, 0, 2}},
        {"distinct, stale ordinals shared", {0, 1, 2}, {0, 0, 1}, {0, 1, 2}},
        {"distinct, ordinals past the end", {0, 1, 2}, {0, 1, 7}, {0, 1, 2}},
        {"distinct, a negative ordinal", {0, 1}, {-1, 0}, {0, 1}},
        {"one object twice", {0, 1, 0, 2}, {0, 1, 2}, {0, 1, 2}},
        {"one object twice, ordinals that would fit", {1, 0, 1}, {0, 1}, {1, 0}},
        {"two hundred in reverse", many, places, many},
    };
    for (const SCase& c : cases) {
        for (size_t i = 0; i < entries.size(); ++i)
            entries[i]->ordinal = i < c.ordinal.size() ? c.ordinal[i] : 0;
        std::vector<CShufflePool::SDrawn> order;
        for (const size_t at : c.order)
            order.push_back({entries[at].get(), entries[at]->id, nullptr});
        std::vector<PLEntry*> kept;
        for (const size_t at : c.kept) kept.push_back(entries[at].get());
        CShufflePool pool;
        pool.assign(std::move(order));
        ASSERT_EQ(Contents(pool), kept) << c.what;
        // Taken by place, then removed and put back by entry.
        PLEntry* first = pool.Take(0);
        EXPECT_EQ(first, kept.front()) << c.what;
        EXPECT_FALSE(pool.Remove(first)) << c.what;
        pool.push_back(first);
        pool.push_back(kept.back());  // there already: stays where it is
        kept.erase(kept.begin());
        kept.push_back(first);
        EXPECT_EQ(Contents(pool), kept) << c.what;
        EXPECT_TRUE(pool.Remove(kept.front())) << c.what;
        kept.erase(kept.begin());
        EXPECT_EQ(Contents(pool), kept) << c.what;
    }
}

// One step of a churn: `key` erased (a third of the time) or given the
// step as its value, alike in the index and the standard map; then both
// hold as many keys.
template <typename Index, typename Model, typename Key>
void ChurnStep(std::mt19937& rng, Index& index, Model& model, Key key, int step) {
    if (rng() % 3 == 0) {
        EXPECT_EQ(index.erase(key), model.erase(key) == 1) << step;
    } else {
        index.assign(key, step);
        model[key] = step;
    }
    ASSERT_EQ(index.size(), model.size()) << step;
}

// The index and the standard map agree on whether `key` is there, and on
// its value.
template <typename Index, typename Model, typename Key>
void ExpectSameLookUp(const Index& index, const Model& model, Key key, int step) {
    const auto found = model.find(key);
    const int* value = index.find(key);
    ASSERT_EQ(value != nullptr, found != model.end()) << step << " " << key;
    if (value != nullptr) {
        EXPECT_EQ(*value, found->second);
    }
}

// Inserts, overwrites and erases in a churn that keeps the table small, so
// probe runs wrap around its end and erasing shifts keys back across it.
// A slot worked out ahead answers SlotAt only while the pool is as it was:
// after each kind of change, the slot SlotAt names holds the k-th entry of a
// plain vector changed the same way (sizes across the 64-slot words and a
// drop of taken slots).
TEST(ShufflePool, ASlotWorkedOutAheadIsForgottenAtEveryChange) {
    std::vector<std::unique_ptr<PLEntry>> entries;
    for (uint64_t id = 1; id <= 300; ++id) {
        entries.push_back(std::make_unique<PLEntry>());
        entries.back()->id = id;
    }
    enum class Change { Take, Remove, PushBack, InsertBeforeId, Assign, Clear };
    std::mt19937 rng(11);
    for (const Change change : {Change::Take, Change::Remove, Change::PushBack,
                                Change::InsertBeforeId, Change::Assign, Change::Clear}) {
        CShufflePool pool;
        std::vector<PLEntry*> plain;
        for (size_t i = 0; i < 200; ++i) plain.push_back(entries[i].get());
        pool.assign(plain);
        for (int step = 0; step < 150 && plain.size() > 1; ++step) {
            const size_t k = rng() % plain.size();
            pool.SlotAhead(k);
            switch (change) {
                case Change::Take: {
                    // Another pick than k, or k itself.
                    const size_t taken = step % 4 == 0 ? k : rng() % plain.size();
                    ASSERT_EQ(pool.Take(taken), plain[taken]);
                    plain.erase(plain.begin() + static_cast<std::ptrdiff_t>(taken));
                    break;
                }
                case Change::Remove: {
                    const size_t gone = rng() % plain.size();
                    ASSERT_TRUE(pool.Remove(plain[gone]));
                    plain.erase(plain.begin() + static_cast<std::ptrdiff_t>(gone));
                    break;
                }
                case Change::PushBack:
                case Change::InsertBeforeId: {
                    PLEntry* added = entries[200 + static_cast<size_t>(step) % 100].get();
                    if (std::find(plain.begin(), plain.end(), added) != plain.end()) {
                        // Already in: a take instead, so the pool keeps changing.
                        pool.Take(0);
                        plain.erase(plain.begin());
                    } else if (change == Change::PushBack) {
                        pool.push_back(added);
                        plain.push_back(added);
                    } else {
                        pool.InsertBeforeId(plain[0]->id, added);
                        plain.insert(plain.begin(), added);
                    }
                    break;
                }
                case Change::Assign:
                    std::shuffle(plain.begin(), plain.end(), rng);
                    plain.pop_back();
                    pool.assign(plain);
                    break;
                case Change::Clear:
                    pool.clear();
                    plain.clear();
                    for (size_t i = 0; i < 100 + static_cast<size_t>(step); ++i)
                        plain.push_back(entries[(i * 7 + static_cast<size_t>(step)) % 300].get());
                    std::sort(plain.begin(), plain.end());
                    plain.erase(std::unique(plain.begin(), plain.end()), plain.end());
                    for (PLEntry* entry : plain) pool.push_back(entry);
                    break;
            }
            ASSERT_EQ(pool.size(), plain.size());
            if (k < plain.size()) {
                ASSERT_EQ(pool.Drawn(pool.SlotAt(k)).entry, plain[k])
                    << "change " << static_cast<int>(change) << " step " << step;
            }
            // Unchanged since it was worked out, it is the k-th.
            const size_t again = rng() % plain.size();
            ASSERT_EQ(pool.Drawn(pool.SlotAhead(again)).entry, plain[again]);
            ASSERT_EQ(pool.Drawn(pool.SlotAt(again)).entry, plain[again]);
        }
    }
}

TEST(PointerIndex, AgreesWithAStandardMapThroughChurn) {
    std::vector<int> objects(64);
    std::mt19937 rng(11);
    CPointerIndex<int> index;
    std::unordered_map<const void*, int> model;
    for (int step = 0; step < 20000; ++step) {
        const void* key = &objects[rng() % objects.size()];
        ASSERT_NO_FATAL_FAILURE(ChurnStep(rng, index, model, key, step));
        if (step % 97 == 0) {
            for (const int& object : objects)
                ASSERT_NO_FATAL_FAILURE(ExpectSameLookUp(index, model, &object, step));
        }
        if (step % 5000 == 4999) {
            index.clear();
            model.clear();
        }
    }
}

// The same churn keyed by entry ids, 0 among them (kept beside the table):
// look-ups, overwrites, erases and clears agree with a standard map.
TEST(FlatIndex, IdKeysWithZeroAgreeWithAStandardMapThroughChurn) {
    std::mt19937 rng(13);
    CFlatIndex<uint64_t, int> index;
    std::unordered_map<uint64_t, int> model;
    for (int step = 0; step < 20000; ++step) {
        // Ids in runs (as a library's come) and spread ones, 0 included.
        const uint64_t key = rng() % 2 == 0 ? rng() % 48 : (uint64_t{rng()} << 32) | (rng() % 16);
        ASSERT_NO_FATAL_FAILURE(ChurnStep(rng, index, model, key, step));
        ASSERT_EQ(index.empty(), model.empty()) << step;
        if (step % 89 == 0) {
            for (uint64_t probe = 0; probe < 48; ++probe)
                ASSERT_NO_FATAL_FAILURE(ExpectSameLookUp(index, model, probe, step));
        }
        if (step % 1009 == 0 || step % 5000 == 4998) {
            for (const auto& [id, value] : model) {
                const int* found = index.find(id);
                ASSERT_NE(found, nullptr) << step << " " << id;
                EXPECT_EQ(*found, value);
            }
            // A walk visits every stored key once, with its value.
            std::unordered_map<uint64_t, int> walked;
            for (const auto& [id, value] : index) EXPECT_TRUE(walked.emplace(id, value).second);
            EXPECT_EQ(walked, model) << step;
        }
        if (step % 5000 == 4999) {
            index.clear();
            model.clear();
            EXPECT_FALSE(index.contains(0));
        }
    }
}

// FindOrAdd through a churn of id keys, 0 among them, from an empty table
// across its growth: it makes and stores a value exactly when the standard
// map's try_emplace adds one, and answers the value the map holds.
TEST(FlatIndex, FindOrAddMakesAValueOnlyForAKeyNotThere) {
    std::mt19937 rng(17);
    CFlatIndex<uint64_t, int> index;
    std::unordered_map<uint64_t, int> model;
    for (int step = 0; step < 20000; ++step) {
        const uint64_t key = rng() % 2 == 0 ? rng() % 300 : (uint64_t{rng()} << 32) | (rng() % 8);
        if (rng() % 4 == 0) {
            EXPECT_EQ(index.erase(key), model.erase(key) == 1) << step;
        } else {
            int made = 0;
            bool added = false;
            const int& value = index.FindOrAdd(
                key,
                [&] {
                    ++made;
                    return step;
                },
                added);
            const auto [at, modelAdded] = model.try_emplace(key, step);
            ASSERT_EQ(added, modelAdded) << step << " " << key;
            EXPECT_EQ(made, added ? 1 : 0) << step;
            EXPECT_EQ(value, at->second) << step;
        }
        ASSERT_EQ(index.size(), model.size()) << step;
        if (step % 1009 == 0) {
            for (const auto& [id, value] : model) {
                const int* found = index.find(id);
                ASSERT_NE(found, nullptr) << step << " " << id;
                EXPECT_EQ(*found, value);
            }
        }
    }
}

// A list on the recycler through inserts, erases and clears with a release
// after each clear holds what a plain list holds, and reuses freed nodes.
TEST(NodeRecycler, AListOnItMatchesAPlainListThroughChurnAndRelease) {
    CNodeRecycler memory;
    std::pmr::list<uint64_t> list(&memory);
    std::list<uint64_t> model;
    std::mt19937 rng(3);
    for (int step = 0; step < 20000; ++step) {
        const uint32_t what = rng() % 100;
        if (what < 60) {
            const uint64_t value = rng();
            list.push_back(value);
            model.push_back(value);
        } else if (what < 98) {
            if (model.empty()) continue;
            const size_t at = rng() % model.size();
            list.erase(std::next(list.begin(), static_cast<std::ptrdiff_t>(at)));
            model.erase(std::next(model.begin(), static_cast<std::ptrdiff_t>(at)));
        } else {
            list.clear();
            memory.release();
            model.clear();
        }
        ASSERT_EQ(list.size(), model.size());
    }
    EXPECT_TRUE(std::equal(list.begin(), list.end(), model.begin(), model.end()));
    // A node given back is the next one handed out.
    list.push_back(1);
    const uint64_t* freed = &list.back();
    list.pop_back();
    list.push_back(2);
    EXPECT_EQ(&list.back(), freed);
}

}  // namespace
}  // namespace ovix::mp
