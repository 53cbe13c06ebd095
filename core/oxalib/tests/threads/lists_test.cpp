// Lock-carrying containers under concurrent use and the record recyclers' limits.

#include "oxalib/lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

using namespace oxa::threads;

// Each producer p pushes the values p * 20000 + i, so the 80000 values are distinct and each one
// indexes its own counter in seen. After the joins a lost value would leave its counter at 0 and a
// value delivered twice would leave it at 2.
TEST(ThreadQueue, ProducersAndConsumersDeliverEveryValueOnce) {
    constexpr int kProducers = 4, kConsumers = 4, kPerProducer = 20000;
    thread_queue<int> q;
    std::vector<std::atomic<int>> seen(kProducers * kPerProducer);
    std::atomic<int> received{0};
    std::vector<std::thread> threads;
    for (int p = 0; p < kProducers; ++p) {
        threads.emplace_back([&, p] {
            for (int i = 0; i < kPerProducer; ++i) {
                unique_lock g(q.mutex());
                q.container().push(p * kPerProducer + i);
            }
        });
    }
    for (int c = 0; c < kConsumers; ++c) {
        threads.emplace_back([&] {
            // Consumers stop on the shared count and not on an empty queue, which may only mean
            // that the producers are behind.
            while (received.load() < kProducers * kPerProducer) {
                int v = -1;
                {
                    unique_lock g(q.mutex());
                    // The empty test, the read and the pop share one hold of the lock, so no other
                    // consumer can take the value in between. The continue leaves the block, which
                    // frees the lock for the producers before the next try.
                    if (q.container().empty()) continue;
                    v = q.container().front();
                    q.container().pop();
                }
                seen[v].fetch_add(1);
                received.fetch_add(1);
            }
        });
    }
    for (auto& t : threads) t.join();
    for (auto& s : seen) ASSERT_EQ(s.load(), 1);
}

// With a single producer and a single consumer, the values must come out as exactly 0, 1, 2 and so
// on. A swapped, lost or repeated value fails at the first front that differs from expected.
TEST(ThreadQueue, KeepsFirstInFirstOutPerProducer) {
    thread_queue<int> q;
    std::thread producer([&] {
        for (int i = 0; i < 50000; ++i) {
            unique_lock g(q.mutex());
            q.container().push(i);
        }
    });
    int expected = 0;
    while (expected < 50000) {
        unique_lock g(q.mutex());
        // The guard belongs to the loop body, so continue unlocks the queue and gives the producer
        // a chance to push.
        if (q.container().empty()) continue;
        ASSERT_EQ(q.container().front(), expected);
        q.container().pop();
        ++expected;
    }
    producer.join();
}

// Four writers fill disjoint key ranges (writer 1 takes 5000 to 9999), so both maps must end with
// 4 * 5000 = 20000 entries. Four readers check meanwhile that what they find in the shared map is
// complete.
TEST(ThreadMap, ConcurrentWritersAndSharedReaders) {
    thread_map<int, int, std::unordered_map> plain;
    thread_map_rw<int, int> shared;
    std::atomic<bool> bad_read{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5000; ++i) {
                const int key = t * 5000 + i;
                {
                    // The inner block drops the first map's lock before the second is taken, so a
                    // writer never holds both.
                    unique_lock g(plain.mutex());
                    plain.container()[key] = key * 2;
                }
                unique_lock g(shared.mutex());
                // The subscript first inserts a 0 and then the product is assigned. Both steps
                // happen under the exclusive lock, so a reader can't see the 0 in between.
                shared.container()[key] = key * 3;
            }
        });
        threads.emplace_back([&] {
            for (int i = 0; i < 5000; ++i) {
                // The shared hold covers the walk and the lookup, so no writer can insert while an
                // iterator is in use.
                shared_lock_guard g(shared.mutex());
                // The test on i sits in the loop condition, so the whole map is walked only when i
                // is 0, 500, 1000 up to 4500, ten times per reader. In the other rounds the loop
                // ends at once.
                for (auto it = shared.container().begin();
                     it != shared.container().end() && i % 500 == 0; ++it)
                    if (it->second != it->first * 3) bad_read = true;
                // Keys 0 to 4999 come from the first writer. One that isn't there yet is fine, but
                // one that is found must already hold its triple.
                auto it = shared.container().find(i);
                if (it != shared.container().end() && it->second != i * 3) bad_read = true;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_FALSE(bad_read.load());
    EXPECT_EQ(plain.container().size(), 20000u);
    EXPECT_EQ(shared.container().size(), 20000u);
    for (const auto& [k, v] : plain.container()) ASSERT_EQ(v, k * 2);
}

// The set decides whether a value is new and the list keeps the arrival order. The container
// doesn't tie the two together: the caller changes both under the one mutex.
TEST(ThreadUniqueQueue, HoldsEachValueOnceInArrivalOrder) {
    thread_unique_queue<unsigned> q;
    auto push = [&](unsigned v) {
        unique_lock g(q.mutex());
        // The second member of insert's result is true only for a value the set didn't hold. Of
        // the 4 * 1000 pushes below, 250 get through to the list.
        if (q.set().insert(v).second) q.list().push_back(v);
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (unsigned v = 0; v < 1000; ++v) push(v % 250);
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(q.set().size(), 250u);
    EXPECT_EQ(q.list().size(), 250u);

    thread_unique_queue<unsigned> order;
    // The second 5 and the second 3 are refused by the set and don't move the earlier entries,
    // which leaves 5, 3, 9.
    for (unsigned v : {5u, 3u, 5u, 9u, 3u}) {
        unique_lock g(order.mutex());
        if (order.set().insert(v).second) order.list().push_back(v);
    }
    EXPECT_EQ(std::vector<unsigned>(order.list().begin(), order.list().end()),
              (std::vector<unsigned>{5, 3, 9}));
}

// A record that counts how many exist.
std::atomic<int> g_live{0};
// Counts constructions and is not lowered by a destructor, so an unchanged value after an acquire
// proves that a record was reused.
std::atomic<int> g_made{0};
struct record : oxa::object_pool::cache_links {
    record() {
        g_live.fetch_add(1);
        g_made.fetch_add(1);
    }
    ~record() { g_live.fetch_sub(1); }
    int payload = 0;
};
// Counts as record does but has no links base, which shows that the accumulator works with a type
// that doesn't carry one.
struct plain_record {
    plain_record() {
        g_live.fetch_add(1);
        g_made.fetch_add(1);
    }
    ~plain_record() { g_live.fetch_sub(1); }
};

// Runs one single-threaded scenario on either recycler: overfill it, take records back, clear it,
// use it again and destroy it. Pointers in held may outlive their records, so those of freed
// records are not used again.
template <class Recycler, class T>
void check_limit_and_order() {
    g_live = 0;
    g_made = 0;
    {
        Recycler c(25);
        std::vector<T*> held;
        for (int i = 0; i < 30; ++i) held.push_back(c.acquire());  // empty cache: all new
        EXPECT_EQ(g_made.load(), 30);
        for (T* r : held) c.release(r);
        EXPECT_EQ(c.size(), 26u);      // at most limit + 1 kept
        EXPECT_EQ(g_live.load(), 26);  // the other 4 were freed
        // First in, first out: the first record released is the first handed out again.
        EXPECT_EQ(c.acquire(), held[0]);
        EXPECT_EQ(c.acquire(), held[1]);
        EXPECT_EQ(g_made.load(), 30);
        // Both records must go back before clear. It frees only what the recycler holds, so a
        // record still out would keep g_live above 0.
        c.release(held[0]);
        c.release(held[1]);
        c.clear();
        EXPECT_EQ(c.size(), 0u);
        EXPECT_EQ(g_live.load(), 0);
        // A cleared recycler stays usable: it is empty, so this acquire has to construct the 31st
        // record.
        T* fresh = c.acquire();
        EXPECT_EQ(g_made.load(), 31);
        c.release(fresh);
    }
    EXPECT_EQ(g_live.load(), 0);  // the destructor frees what is held
}

TEST(ObjectPool, CacheAndAccumulatorKeepAtMostLimitPlusOne) {
    check_limit_and_order<oxa::object_pool::cache<record>, record>();
    check_limit_and_order<oxa::object_pool::accumulator<plain_record>, plain_record>();
}

// The limit + 1 places are spread over the cache's stripes: threads that each release more
// than a stripe holds still fill every place and no more, and one thread then gets every
// held record back, wherever it was kept, before a new one is made.
TEST(ObjectPool, CachePlacesAreSharedByAllThreads) {
    // A thread holds 12 records at once before it releases any, so at least 12 are made, and at
    // most 6 * 12 = 72. With limits 0, 3 and 9 the cache must therefore overflow, while limit 40
    // may leave places free.
    constexpr unsigned kThreads = 6;
    constexpr int kEach = 12;
    for (std::uint32_t limit : {0u, 3u, 9u, 40u}) {
        SCOPED_TRACE(limit);
        g_live = 0;
        g_made = 0;
        {
            oxa::object_pool::cache<record> c(limit);
            std::vector<std::thread> threads;
            for (unsigned t = 0; t < kThreads; ++t) {
                threads.emplace_back([&] {
                    std::vector<record*> mine;
                    for (int i = 0; i < kEach; ++i) mine.push_back(c.acquire());
                    for (record* r : mine) c.release(r);
                });
            }
            for (auto& t : threads) t.join();
            // How many records were made depends on how the threads overlapped, so the count is
            // read after the joins and serves as the base for the checks below.
            const int made = g_made.load();
            const std::uint32_t held = std::min<std::uint32_t>(limit + 1, made);
            EXPECT_EQ(c.size(), held);
            EXPECT_EQ(g_live.load(), static_cast<int>(held));

            std::vector<record*> back;
            for (std::uint32_t i = 0; i < held; ++i) back.push_back(c.acquire());
            EXPECT_EQ(g_made.load(), made);  // all reused
            EXPECT_EQ(c.size(), 0u);
            back.push_back(c.acquire());
            EXPECT_EQ(g_made.load(), made + 1);
            std::sort(back.begin(), back.end());
            // Sorting brings equal pointers together, so finding no equal neighbours means that no
            // record was handed out twice.
            EXPECT_EQ(std::adjacent_find(back.begin(), back.end()), back.end());
            for (record* r : back) c.release(r);
            // With limit 3, four records were held and one was made, so five go back and four are
            // kept.
            EXPECT_EQ(c.size(), std::min<std::uint32_t>(limit + 1, made + 1));
        }
        EXPECT_EQ(g_live.load(), 0);
    }
}

// One thread releasing a run longer than its stripe, then taking the records back: first
// in, first out across the stripes it spilled into.
TEST(ObjectPool, CacheKeepsOrderAcrossStripes) {
    g_live = 0;
    // The limit lies above the 60 records in use, so none is freed on release and each pointer can
    // be expected back.
    oxa::object_pool::cache<record> c(100);
    std::vector<record*> held;
    for (int i = 0; i < 60; ++i) held.push_back(c.acquire());
    for (record* r : held) c.release(r);
    for (int i = 0; i < 60; ++i) EXPECT_EQ(c.acquire(), held[i]) << i;
    for (record* r : held) c.release(r);
    // The count is checked while the cache still exists, so clear itself must have emptied all the
    // stripes.
    c.clear();
    EXPECT_EQ(g_live.load(), 0);
}

TEST(ObjectPool, ConcurrentAcquireAndReleaseLosesNoRecord) {
    g_live = 0;
    {
        oxa::object_pool::cache<record> c(16);
        std::vector<std::thread> threads;
        for (int t = 0; t < 6; ++t) {
            threads.emplace_back([&] {
                std::vector<record*> mine;
                for (int i = 0; i < 20000; ++i) {
                    record* r = c.acquire();
                    ASSERT_NE(r, nullptr);
                    r->payload = i;  // a record in use belongs to one thread only
                    mine.push_back(r);
                    // Six threads with up to 4 records each can have 24 in use, more than the 17
                    // places, so the run can exercise reuse as well as freeing on overflow.
                    if (mine.size() == 4) {
                        for (record* m : mine) c.release(m);
                        mine.clear();
                    }
                }
                for (record* m : mine) c.release(m);
            });
        }
        for (auto& t : threads) t.join();
        EXPECT_LE(c.size(), 17u);
        // With nothing in use any more, the live records must be exactly the cached ones. A higher
        // count would mean a record that was neither kept nor freed.
        EXPECT_EQ(static_cast<std::uint32_t>(g_live.load()), c.size());
    }
    EXPECT_EQ(g_live.load(), 0);
}

}  // namespace
