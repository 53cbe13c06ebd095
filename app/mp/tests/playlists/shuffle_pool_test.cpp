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
#include <vector>

#include "playlists/play_list.h"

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
            switch (rng() % 4) {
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

}  // namespace
}  // namespace ovix::mp
