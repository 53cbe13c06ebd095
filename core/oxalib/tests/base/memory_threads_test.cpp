// Pools across threads: freeing into other threads' pools, orphaned pools and
// their reclamation, shared private allocators.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "base/pool_diag.h"
#include "oxalib/memory.h"
#include "oxalib/module.h"

namespace {

using oxa::mempool;
using oxa::memory::detail::current_pool;
using oxa::memory::detail::owner_of_block;
using oxa::memory::detail::pool_registered;

struct block {
    void* p;
    size_t n;
    uint32_t seed;
};

void fill_pattern(void* p, size_t n, uint32_t seed) {
    auto* b = static_cast<unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(seed ^ (i * 7));
}

bool check_pattern(const void* p, size_t n, uint32_t seed) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) {
        if (b[i] != static_cast<unsigned char>(seed ^ (i * 7))) return false;
    }
    return true;
}

// Blocks handed from producer threads to consumer threads.
class handoff {
public:
    void push(block b) {
        {
            std::lock_guard<std::mutex> lock(m_);
            q_.push_back(b);
        }
        cv_.notify_one();
    }
    void producer_done() {
        std::lock_guard<std::mutex> lock(m_);
        --producers_;
        cv_.notify_all();
    }
    bool pop(block& b) {
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [&] { return !q_.empty() || producers_ == 0; });
        if (q_.empty()) return false;
        b = q_.front();
        q_.pop_front();
        return true;
    }
    explicit handoff(int producers) : producers_(producers) {}

private:
    std::mutex m_;  // guards q_ and producers_
    std::condition_variable cv_;
    std::deque<block> q_;
    int producers_;
};

TEST(PoolThreads, BlocksFreedOnOtherThreads) {
    void* warm = oxa::memory::allocate(8);  // the main pool exists before any other
    constexpr int kProducers = 4;
    constexpr int kConsumers = 3;
    constexpr int kBlocks = 20000;
    handoff queue(kProducers);
    std::vector<mempool*> producer_pools(kProducers, nullptr);
    std::atomic<int> bad{0};

    std::vector<std::thread> threads;
    for (int t = 0; t < kProducers; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 rng(1234 + t);
            // Some blocks stay with the producer for a while and are freed here.
            std::vector<block> kept;
            for (int i = 0; i < kBlocks; ++i) {
                const size_t n = 1 + rng() % (i % 50 == 0 ? 70000 : 600);
                void* p = oxa::memory::allocate(n);
                if (p == nullptr) {
                    ++bad;
                    continue;
                }
                const uint32_t seed = rng();
                fill_pattern(p, n, seed);
                if (rng() % 4 == 0) {
                    kept.push_back({p, n, seed});
                } else {
                    queue.push({p, n, seed});
                }
                if (kept.size() > 64) {
                    if (!check_pattern(kept.front().p, kept.front().n, kept.front().seed)) ++bad;
                    oxa::memory::free(kept.front().p);
                    kept.erase(kept.begin());
                }
            }
            for (const block& b : kept) {
                if (!check_pattern(b.p, b.n, b.seed)) ++bad;
                oxa::memory::free(b.p);
            }
            producer_pools[t] = current_pool();
            queue.producer_done();
        });
    }
    for (int t = 0; t < kConsumers; ++t) {
        threads.emplace_back([&, t] {
            block b;
            int i = 0;
            while (queue.pop(b)) {
                if (!check_pattern(b.p, b.n, b.seed)) ++bad;
                if (++i % 3 == 0) {
                    // Reallocating moves the block into this thread's pool.
                    // (A new size, so the block cannot stay where it is.)
                    const size_t n = b.n == 1 ? 2 : (b.n + 1) / 2;
                    void* q = oxa::memory::reallocate(b.p, n);
                    if (q == nullptr || !check_pattern(q, n < b.n ? n : b.n, b.seed)) ++bad;
                    if (q != nullptr && owner_of_block(q) != current_pool()) ++bad;
                    oxa::memory::free(q);
                } else {
                    oxa::memory::free(b.p);
                }
            }
        });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(bad.load(), 0);
    // Every producer's pool was reclaimed: by its own thread's end, or as an
    // orphan at the end of the last thread.
    for (mempool* p : producer_pools) {
        ASSERT_NE(p, nullptr);
        EXPECT_FALSE(pool_registered(p));
    }
    oxa::memory::free(warm);
}

TEST(PoolThreads, OrphanedPoolLivesUntilItsLastBlock) {
    void* warm = oxa::memory::allocate(8);
    void* held = nullptr;
    mempool* pool = nullptr;
    std::thread([&] {
        held = oxa::memory::allocate(1000);
        fill_pattern(held, 1000, 42);
        pool = current_pool();
        oxa::memory::release_thread_pool();  // what the foundation's thread entry does
    }).join();
    ASSERT_NE(pool, nullptr);
    EXPECT_TRUE(pool_registered(pool));
    EXPECT_TRUE(pool->is_orphaned());
    EXPECT_EQ(pool->bytes_in_use(), 1008u);

    // The block is still usable and can be freed from any thread.
    EXPECT_TRUE(check_pattern(held, 1000, 42));
    std::thread([&] { oxa::memory::free(held); }).join();
    EXPECT_EQ(pool->bytes_in_use(), 0u);
    EXPECT_TRUE(pool_registered(pool));

    // The next thread end reclaims it, even for a thread that never allocated.
    std::thread([] { oxa::memory::release_thread_pool(); }).join();
    EXPECT_FALSE(pool_registered(pool));
    oxa::memory::free(warm);
}

TEST(PoolThreads, PlainThreadsReleaseTheirPool) {
    void* warm = oxa::memory::allocate(8);
    mempool* pool = nullptr;
    std::thread([&] {
        void* p = oxa::memory::allocate(64);
        pool = current_pool();
        oxa::memory::free(p);
    }).join();
    ASSERT_NE(pool, nullptr);
    EXPECT_FALSE(pool_registered(pool));

    // An orphan of a plain thread is reclaimed by the next thread end.
    void* held = nullptr;
    std::thread([&] {
        held = oxa::memory::allocate(64);
        pool = current_pool();
    }).join();
    EXPECT_TRUE(pool_registered(pool));
    EXPECT_TRUE(pool->is_orphaned());
    oxa::memory::free(held);
    std::thread([] { oxa::memory::free(oxa::memory::allocate(1)); }).join();
    EXPECT_FALSE(pool_registered(pool));
    oxa::memory::free(warm);
}

TEST(PoolThreads, ReallocateFromAnotherThreadMovesTheBlock) {
    std::mutex m;
    std::condition_variable cv;
    int stage = 0;  // guarded by m
    void* block = nullptr;
    mempool* owner = nullptr;
    std::thread t([&] {
        block = oxa::memory::allocate(300);
        fill_pattern(block, 300, 5);
        owner = current_pool();
        std::unique_lock<std::mutex> lock(m);
        stage = 1;
        cv.notify_all();
        cv.wait(lock, [&] { return stage == 2; });
    });
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return stage == 1; });
    }
    // Even a size in the same class moves it: the block is not in this thread's pool.
    void* moved = oxa::memory::reallocate(block, 290);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(owner_of_block(moved), current_pool());
    EXPECT_NE(current_pool(), owner);
    EXPECT_TRUE(check_pattern(moved, 290, 5));
    void* grown = oxa::memory::reallocate(moved, 5000);
    EXPECT_TRUE(check_pattern(grown, 290, 5));
    oxa::memory::free(grown);
    {
        std::lock_guard<std::mutex> lock(m);
        stage = 2;
    }
    cv.notify_all();
    t.join();
}

// A thread that frees and allocates blocks of up to 128 KB again and again gets
// its last block back without the page allocator; the block still counts as
// free, a second one goes back to its page, a free from another thread goes
// straight back, and the kept block leaves with the thread.
TEST(PoolThreads, LargeBlocksKeptOnePerClass) {
    struct size_case {
        size_t size;
        unsigned size_class;
    };
    const size_case cases[] = {{20000, 15}, {40000, 16}, {100000, 17}};
    for (const size_case& c : cases) {
        SCOPED_TRACE(c.size);
        mempool* pool = nullptr;
        void* from_thread = nullptr;
        std::thread([&] {
            void* warm = oxa::memory::allocate(8);
            pool = current_pool();
            PFixedAllocator* pages = pool->page_allocator();
            const uint64_t base = pool->bytes_in_use();

            void* a = oxa::memory::allocate(c.size);
            fill_pattern(a, c.size, 1);
            oxa::memory::free(a);
            EXPECT_EQ(pool->bytes_in_use(), base);
            void* again = oxa::memory::allocate(c.size - 100);
            EXPECT_EQ(again, a);
            EXPECT_EQ(oxa::memory::block_size(again), c.size - 100);
            EXPECT_EQ(pool->bytes_in_use(), base + c.size - 100 + 8);

            // Two freed blocks: one is kept, the other goes back to its page.
            void* b = oxa::memory::allocate(c.size);
            oxa::memory::free(again);
            oxa::memory::free(b);
            oxa::memory::free(b);  // a second free of a kept block is ignored
            EXPECT_EQ(pool->bytes_in_use(), base);
            EXPECT_EQ(pages->page_count(c.size_class), 1u);

            from_thread = oxa::memory::allocate(c.size);
            fill_pattern(from_thread, c.size, 2);
            oxa::memory::free(warm);
            std::thread([&] {
                EXPECT_TRUE(check_pattern(from_thread, c.size, 2));
                oxa::memory::free(from_thread);
            }).join();
            // Nothing waits for the owner: a single-element page is gone at once.
            const bool own_page = PFixedAllocator::geometry(c.size_class).capacity == 1;
            EXPECT_EQ(pages->page_count(c.size_class), own_page ? 0u : 1u);
            EXPECT_EQ(pool->bytes_in_use(), 0u);
        }).join();
        EXPECT_FALSE(pool_registered(pool));
    }
}

// A thread that allocates and frees batches of large blocks, over and over,
// soon keeps every page its batch needs: the pages stop going back to malloc
// between batches. Once the thread goes on with one block at a time, what its
// cache held unused goes back, page by page, and all of it with the thread.
TEST(PoolThreads, LargeBatchesKeepTheirPages) {
    struct size_case {
        size_t size;
        unsigned size_class;
    };
    const size_case cases[] = {{20000, 15}, {40000, 16}, {100000, 17}, {200000, 18}};
    constexpr size_t kBatch = 64;
    for (const size_case& c : cases) {
        SCOPED_TRACE(c.size);
        mempool* pool = nullptr;
        std::thread([&] {
            void* warm = oxa::memory::allocate(8);
            pool = current_pool();
            PFixedAllocator* pages = pool->page_allocator();
            const uint64_t base = pool->bytes_in_use();
            std::vector<void*> blocks(kBatch);
            uint32_t peak_pages = 0;
            for (int round = 0; round < 12; ++round) {
                for (size_t i = 0; i < kBatch; ++i) {
                    blocks[i] = oxa::memory::allocate(c.size - i);
                    fill_pattern(blocks[i], 64, static_cast<uint32_t>(i));
                }
                peak_pages = pages->page_count(c.size_class);
                for (size_t i = 0; i < kBatch; ++i) {
                    void* b = blocks[(i * 37) % kBatch];
                    EXPECT_TRUE(check_pattern(b, 64, static_cast<uint32_t>((i * 37) % kBatch)));
                    oxa::memory::free(b);
                }
            }
            // Freed, not in use, and still on their pages for the next batch.
            EXPECT_EQ(pool->bytes_in_use(), base);
            EXPECT_GE(peak_pages, kBatch / PFixedAllocator::geometry(c.size_class).capacity);
            EXPECT_EQ(pages->page_count(c.size_class), peak_pages) << c.size;

            // One block at a time from now on: the idle ones go back. The kept
            // block's page stays, and where pages hold several elements the
            // page allocator may keep one more, not yet fully carved.
            for (int i = 0; i < 20000; ++i) oxa::memory::free(oxa::memory::allocate(c.size));
            const bool own_page = PFixedAllocator::geometry(c.size_class).capacity == 1;
            EXPECT_LE(pages->page_count(c.size_class), own_page ? 1u : 2u) << c.size;
            EXPECT_GE(pages->page_count(c.size_class), 1u) << c.size;
            EXPECT_EQ(pool->bytes_in_use(), base);
            oxa::memory::free(warm);
        }).join();
        EXPECT_FALSE(pool_registered(pool));
    }
}

TEST(PoolThreads, SharedPrivateAllocators) {
    for (uint32_t class_id :
         {ovix::ovixcore::kClassMemorySingle, ovix::ovixcore::kClassMemorySingleRaw,
          ovix::ovixcore::kClassMemoryThreadLocal}) {
        const ovix::SIdRecord id{class_id, 1, ovix::ovixcore::kModuleId};
        void* out = nullptr;
        ASSERT_EQ(ovix::ovixcore::CreateInstance(&id, &out), 0u);
        auto* mem = static_cast<ovix::IMemory*>(out);
        std::atomic<int> bad{0};
        std::vector<std::thread> threads;
        // Blocks travel between the threads through one shared slot array.
        constexpr int kSlots = 64;
        std::vector<std::atomic<void*>> slots(kSlots);
        for (auto& s : slots) s.store(nullptr);
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                std::mt19937 rng(77 + t);
                for (int i = 0; i < 20000; ++i) {
                    const int k = static_cast<int>(rng() % kSlots);
                    void* old = slots[k].exchange(nullptr);
                    if (old != nullptr) {
                        const auto* b = static_cast<const unsigned char*>(old);
                        if (b[0] != b[1]) ++bad;
                        if (rng() % 2) {
                            mem->FreeAligned(old);
                        } else {
                            old = mem->ReallocAligned(old, 40 + rng() % 3000, 16, 0);
                            if (old == nullptr || reinterpret_cast<uintptr_t>(old) % 16 != 0) {
                                ++bad;
                            }
                            mem->FreeAligned(old);
                        }
                    }
                    void* p = mem->AllocAligned(2 + rng() % 2000, 16);
                    if (p == nullptr) {
                        ++bad;
                        continue;
                    }
                    std::memset(p, static_cast<int>(rng() & 0xff), 2);
                    void* prev = slots[k].exchange(p);
                    if (prev != nullptr) mem->FreeAligned(prev);
                }
            });
        }
        for (std::thread& th : threads) th.join();
        for (auto& s : slots) mem->FreeAligned(s.exchange(nullptr));
        EXPECT_EQ(bad.load(), 0) << std::hex << class_id;
        if (class_id == ovix::ovixcore::kClassMemorySingle) {
            EXPECT_EQ(static_cast<ovix::ovixcore::CMemorySingle*>(mem)->bytes_in_use(), 0u);
        }
        mem->Destroy();
    }
}

}  // namespace
