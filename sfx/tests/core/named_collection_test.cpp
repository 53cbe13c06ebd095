// The named collection handed to hosts by interface id.
#include "sfx/named_collection.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core_test_support.h"

namespace sfx_core_test {
namespace {

// Runs the collection through its interface pointer, with one object per test: set-up asks the
// library for it by interface id, and tear-down gives back the single reference. The walks depend
// on a cursor kept inside the collection, moved by First and Next and read by Current, so each
// walk changes state that every user of the object shares. A name can be set once until it is
// removed, and a value is never 0. The answers met here are 0 for done, 3 for a bad argument, 8
// for not found and 10 for a name already present.
class NamedCollectionTest : public testing::Test {
protected:
    void SetUp() override {
        const ovix::SIdRecord id{engine::kIdNamedCollection, 1, engine::kEngineFamily};
        void* out = nullptr;
        ASSERT_EQ(engine::ILibrary::QueryInterface(&id, &out), 0u);
        c = static_cast<engine::INamedCollection*>(out);
    }
    // Release answers the count that remains, so 0 also shows that the test body left no extra
    // reference behind.
    void TearDown() override { EXPECT_EQ(c->Release(), 0u); }

    // The set drops order and repeats, so the size of a walk equals the entry count only while all
    // values differ.
    std::set<uint64_t> Walk() {
        std::set<uint64_t> seen;
        for (bool more = c->First(); more; more = c->Next()) seen.insert(c->Current());
        return seen;
    }

    engine::INamedCollection* c = nullptr;
};

TEST_F(NamedCollectionTest, SetGetRemove) {
    EXPECT_EQ(c->Set("a", 1), 0u);
    EXPECT_EQ(c->Set("a", 2), 10u);  // present: the first value stays
    EXPECT_EQ(c->Get("a"), 1u);
    EXPECT_EQ(c->Set("A", 3), 0u);  // letter case makes another name
    EXPECT_EQ(c->Get("A"), 3u);
    EXPECT_EQ(c->Set("b", 0), 3u);  // 0 always means absent
    EXPECT_EQ(c->Set(nullptr, 4), 3u);
    EXPECT_EQ(c->Get("b"), 0u);
    EXPECT_EQ(c->Get(nullptr), 0u);
    EXPECT_EQ(c->GetCount(), 2u);

    EXPECT_EQ(c->Remove("a"), 0u);
    EXPECT_EQ(c->Set("a", 5), 0u);  // remove, then set, replaces
    EXPECT_EQ(c->Get("a"), 5u);
    EXPECT_EQ(c->Remove("zz"), 8u);
    EXPECT_EQ(c->Remove(nullptr), 3u);

    c->Clear();
    EXPECT_EQ(c->GetCount(), 0u);
    EXPECT_EQ(c->Get("A"), 0u);
}

TEST_F(NamedCollectionTest, RemoveByValueTakesTheFirstInIterationOrder) {
    // The values run from 101 to 120, clear of the 7 and 9 used below.
    for (uint64_t v = 1; v <= 20; ++v)
        ASSERT_EQ(c->Set(("n" + std::to_string(v)).c_str(), v + 100), 0u);
    ASSERT_EQ(c->Set("x", 7), 0u);
    ASSERT_EQ(c->Set("y", 7), 0u);
    auto positions_of_7 = [&] {
        std::vector<int> at;
        int position = 0;
        for (bool more = c->First(); more; more = c->Next(), ++position)
            if (c->Current() == 7) at.push_back(position);
        return at;
    };
    // The order of a walk is not assumed, only compared. If the two 7s stand at positions 4 and 9,
    // removing the first moves the other to 8, which is before[1] - 1.
    const std::vector<int> before = positions_of_7();
    ASSERT_EQ(before.size(), 2u);
    EXPECT_EQ(c->RemoveByValue(0), 3u);
    EXPECT_EQ(c->RemoveByValue(9), 8u);
    ASSERT_EQ(c->RemoveByValue(7), 0u);
    EXPECT_EQ(c->GetCount(), 21u);
    EXPECT_NE(c->Get("x") == 7, c->Get("y") == 7);  // exactly one of them is left
    // Erasing keeps the order of the others: the one left is the later one.
    EXPECT_EQ(positions_of_7(), std::vector<int>{before[1] - 1});
    ASSERT_EQ(c->RemoveByValue(7), 0u);
    EXPECT_EQ(c->RemoveByValue(7), 8u);
}

TEST_F(NamedCollectionTest, Walks) {
    EXPECT_FALSE(c->Next());  // before any First
    EXPECT_FALSE(c->First());
    EXPECT_EQ(c->Current(), 0u);
    for (uint64_t v = 1; v <= 5; ++v) ASSERT_EQ(c->Set(("n" + std::to_string(v)).c_str(), v), 0u);
    EXPECT_EQ(Walk(), (std::set<uint64_t>{1, 2, 3, 4, 5}));
    // After the last entry the cursor stands on nothing.
    EXPECT_EQ(c->Current(), 0u);
    EXPECT_FALSE(c->Next());

    // Removing the entry under the cursor ends the walk; so does Clear.
    ASSERT_TRUE(c->First());
    // The five values differ, so removing by this value hits exactly the entry under the cursor.
    const uint64_t current = c->Current();
    ASSERT_EQ(c->RemoveByValue(current), 0u);
    EXPECT_EQ(c->Current(), 0u);
    EXPECT_FALSE(c->Next());
    ASSERT_TRUE(c->First());
    c->Clear();
    EXPECT_EQ(c->Current(), 0u);
    EXPECT_FALSE(c->Next());
}

TEST_F(NamedCollectionTest, CursorSurvivesGrowth) {
    // The value 1000 lies outside 1 to 500, so the cursor's entry can be told from the ones added
    // after it.
    ASSERT_EQ(c->Set("start", 1000), 0u);
    ASSERT_TRUE(c->First());
    for (uint64_t v = 1; v <= 500; ++v) ASSERT_EQ(c->Set(("k" + std::to_string(v)).c_str(), v), 0u);
    EXPECT_EQ(c->Current(), 1000u);
    int steps = 0;
    while (c->Next()) ++steps;
    // Only an upper bound holds: the new names may fall before or after "start" in the order.
    EXPECT_LE(steps, 500);
    EXPECT_EQ(Walk().size(), 501u);
}

TEST_F(NamedCollectionTest, LockObjectGuardsSharedUse) {
    ovix::ISyncLock* lock = c->GetSyncLock();
    ASSERT_NE(lock, nullptr);
    // The lock reached through the base interface must be the same object, or two users could each
    // hold a different one.
    EXPECT_EQ(static_cast<ovix::ISyncLockable*>(c)->GetSyncLock(), lock);
    constexpr int kThreads = 4, kEach = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                const std::string name = std::to_string(t) + ":" + std::to_string(i);
                // The lock covers the whole walk as well as Set, because a First from another
                // thread would move the shared cursor in the middle of it.
                lock->Lock();
                // Values are distinct and start at 1: thread 1 at step 0 stores 1 * 300 + 0 + 1 =
                // 301. That is what lets the size of the set be compared with the count.
                EXPECT_EQ(c->Set(name.c_str(), uint64_t(t) * kEach + i + 1), 0u);
                std::set<uint64_t> seen;
                for (bool more = c->First(); more; more = c->Next()) seen.insert(c->Current());
                EXPECT_EQ(seen.size(), c->GetCount());
                lock->Unlock();
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(c->GetCount(), uint32_t{kThreads * kEach});
}

TEST_F(NamedCollectionTest, ReferenceCount) {
    EXPECT_EQ(c->AddRef(), 2u);
    EXPECT_EQ(c->Release(), 1u);
}

}  // namespace
}  // namespace sfx_core_test
