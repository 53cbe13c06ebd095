// Locks: mutual exclusion under real contention, the spin back-off schedule, reader/writer
// preference and the lock interface adapter.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "oxalib/mutex.h"

namespace oxa::threads {

// Reads the reader/writer lock's counts under its own mutex.
struct rw_mutex_probe {
    static std::uint32_t waiting_writers(rw_mutex& m) {
        return read(m, &rw_mutex::waiting_writers_);
    }
    static std::uint32_t waiting_readers(rw_mutex& m) {
        return read(m, &rw_mutex::waiting_readers_);
    }

    // The two halves of a writer's unlock, so a test can let a reader in between them.
    static void clear_writer_without_wakeup(rw_mutex& m) {
        pthread_mutex_lock(&m.m_);
        m.writer_active_ = false;
        pthread_mutex_unlock(&m.m_);
    }
    static void wake_readers(rw_mutex& m) {
        pthread_mutex_lock(&m.m_);
        pthread_cond_broadcast(&m.readers_cond_);
        pthread_mutex_unlock(&m.m_);
    }

private:
    static std::uint32_t read(rw_mutex& m, std::uint32_t rw_mutex::*field) {
        pthread_mutex_lock(&m.m_);
        const std::uint32_t v = m.*field;
        pthread_mutex_unlock(&m.m_);
        return v;
    }
};

}  // namespace oxa::threads

namespace {

using namespace oxa::threads;

constexpr int kThreads = 8;
constexpr int kIterations = 20000;

// Every lock type guards a plain (non-atomic) counter incremented in a read-modify-write that
// a lost update would show, plus an occupancy check.
template <class Lock>
void hammer(Lock& lock) {
    long counter = 0;
    std::atomic<int> inside{0};
    std::atomic<bool> overlap{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kIterations; ++i) {
                unique_lock g(lock);
                if (inside.fetch_add(1) != 0) overlap = true;
                long v = counter;
                counter = v + 1;
                inside.fetch_sub(1);
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_FALSE(overlap.load());
    EXPECT_EQ(counter, long{kThreads} * kIterations);
}

TEST(Locks, MutualExclusionOfEveryLockType) {
    mutex m;
    hammer(m);
    recursive_mutex rm;
    hammer(rm);
    spin_lock s;
    hammer(s);
}

TEST(Locks, SpinWordOperationsExcludeEachOther) {
    std::uint32_t word = 0;  // a bare field, as records embed it
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kIterations; ++i) {
                spin_guard<std::uint32_t> g(word);
                ++counter;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, long{kThreads} * kIterations);
    EXPECT_EQ(word, 0u);
}

TEST(Locks, RecursiveMutexNestsAndTryLockRespectsOwner) {
    recursive_mutex rm;
    rm.lock();
    EXPECT_TRUE(rm.try_lock());  // the holder may take it again
    bool other_got_it = true;
    std::thread([&] { other_got_it = rm.try_lock(); }).join();
    EXPECT_FALSE(other_got_it);
    rm.unlock();
    rm.unlock();
    std::thread([&] {
        other_got_it = rm.try_lock();
        if (other_got_it) rm.unlock();
    }).join();
    EXPECT_TRUE(other_got_it);
}

TEST(Locks, UniqueLockOwnershipModes) {
    mutex m;
    {
        unique_lock g(m, std::try_to_lock);
        EXPECT_TRUE(g.owns_lock());
        unique_lock h(m, std::try_to_lock);
        EXPECT_FALSE(h.owns_lock());  // must not unlock on exit
        g.unlock();
        EXPECT_FALSE(g.owns_lock());
        g.lock();
        EXPECT_TRUE(g.owns_lock());
    }
    EXPECT_TRUE(m.try_lock());  // released by the guard that owned it
    m.unlock();
}

// Records the pauses of the spin schedule instead of taking them. `free_after_sleeps` frees
// the word inside the given sleep; `free_after_relaxes` frees it inside the given relax.
struct recording_backoff {
    explicit recording_backoff(std::atomic<std::uint32_t>* w) : word(w) {}
    std::atomic<std::uint32_t>* word;
    int free_after_sleeps = -1;
    int free_after_relaxes = -1;
    int relaxes = 0;
    int relaxes_since_sleep = 0;
    std::vector<long> sleeps;
    std::vector<int> relaxes_before_sleep;

    void relax() {
        ++relaxes;
        ++relaxes_since_sleep;
        if (relaxes == free_after_relaxes) word->store(0);
    }
    void sleep_ns(long ns) {
        sleeps.push_back(ns);
        relaxes_before_sleep.push_back(relaxes_since_sleep);
        relaxes_since_sleep = 0;
        if (static_cast<int>(sleeps.size()) == free_after_sleeps) word->store(0);
    }
};

TEST(Locks, SpinScheduleSleepsEveryHundredReadsAlternatingZeroAndOneMillisecond) {
    std::atomic<std::uint32_t> word{1};
    recording_backoff b(&word);
    b.free_after_sleeps = 5;
    detail::spin_acquire_with(word, b);
    EXPECT_EQ(word.load(), 1u);  // held by us now
    const std::vector<long> expected_sleeps{0, 1000000, 0, 1000000, 0};
    EXPECT_EQ(b.sleeps, expected_sleeps);
    EXPECT_EQ(b.relaxes_before_sleep, std::vector<int>(5, 100));
    EXPECT_EQ(b.relaxes, 500);
}

TEST(Locks, SpinScheduleTakesAFreedWordWithoutSleeping) {
    std::atomic<std::uint32_t> word{1};
    recording_backoff b(&word);
    b.free_after_relaxes = 42;
    detail::spin_acquire_with(word, b);
    EXPECT_EQ(word.load(), 1u);
    EXPECT_TRUE(b.sleeps.empty());
    EXPECT_EQ(b.relaxes, 42);

    std::atomic<std::uint32_t> free_word{0};
    recording_backoff c(&free_word);
    detail::spin_acquire_with(free_word, c);
    EXPECT_EQ(c.relaxes, 0);  // the first compare-and-swap wins
}

// Readers and writers on one lock: a writer is always alone, readers never meet a writer.
void rw_stress(bool prefer_writers) {
    rw_mutex rw(prefer_writers);
    std::atomic<int> readers{0};
    std::atomic<int> writers{0};
    std::atomic<bool> violated{false};
    long shared_value = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 5000; ++i) {
                shared_lock_guard g(rw);
                readers.fetch_add(1);
                if (writers.load() != 0) violated = true;
                volatile long seen = shared_value;
                (void)seen;
                readers.fetch_sub(1);
            }
        });
    }
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 5000; ++i) {
                unique_lock g(rw);
                if (writers.fetch_add(1) != 0 || readers.load() != 0) violated = true;
                shared_value = shared_value + 1;
                writers.fetch_sub(1);
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_FALSE(violated.load()) << "prefer_writers=" << prefer_writers;
    EXPECT_EQ(shared_value, 3 * 5000);
}

TEST(RwMutex, ExclusionWithAndWithoutWriterPreference) {
    rw_stress(true);
    rw_stress(false);
}

void wait_for(const std::function<bool()>& condition) {
    while (!condition()) std::this_thread::yield();
}

TEST(RwMutex, WithoutPreferenceANewReaderPassesAWaitingWriter) {
    rw_mutex rw(false);
    rw.lock_shared();
    std::atomic<bool> writer_in{false};
    std::thread writer([&] {
        rw.lock();
        writer_in = true;
        rw.unlock();
    });
    wait_for([&] { return rw_mutex_probe::waiting_writers(rw) == 1; });
    std::atomic<bool> reader_in{false};
    std::thread reader([&] {
        rw.lock_shared();
        reader_in = true;
        rw.unlock_shared();
    });
    reader.join();  // enters and leaves although the writer waits
    EXPECT_TRUE(reader_in.load());
    EXPECT_FALSE(writer_in.load());
    rw.unlock_shared();  // the last reader wakes the writer
    writer.join();
    EXPECT_TRUE(writer_in.load());
}

// Without writer preference a reader may enter between a writer's release and the wake-up of
// the next writer; that writer must then wait for the reader instead of joining it.
TEST(RwMutex, WriterWokenAfterAReaderEnteredWaitsForIt) {
    rw_mutex rw(false);
    std::atomic<int> readers_inside{0};
    std::atomic<bool> overlap{false}, writer_in{false}, release_reader{false};
    rw.lock();  // the first writer
    std::thread writer([&] {
        rw.lock();
        if (readers_inside.load() != 0) overlap = true;
        writer_in = true;
        rw.unlock();
    });
    wait_for([&] { return rw_mutex_probe::waiting_writers(rw) == 1; });  // waits for us
    rw_mutex_probe::clear_writer_without_wakeup(rw);  // our release, before anyone wakes
    std::thread reader([&] {
        rw.lock_shared();
        readers_inside = 1;
        wait_for([&] { return release_reader.load(); });
        readers_inside = 0;
        rw.unlock_shared();
    });
    wait_for([&] { return readers_inside.load() == 1; });
    rw_mutex_probe::wake_readers(rw);  // the wake-up of our release
    for (int i = 0; i < 20000 && !writer_in.load(); ++i) std::this_thread::yield();
    EXPECT_FALSE(writer_in.load());
    release_reader = true;
    reader.join();
    writer.join();
    EXPECT_TRUE(writer_in.load());
    EXPECT_FALSE(overlap.load());
}

TEST(RwMutex, WithPreferenceANewReaderWaitsUntilTheWriterHasLeft) {
    rw_mutex rw(true);
    mutex order_lock;
    std::vector<std::string> order;
    auto note = [&](const char* what) {
        unique_lock g(order_lock);
        order.emplace_back(what);
    };
    rw.lock_shared();
    std::thread writer([&] {
        rw.lock();
        note("writer in");
        note("writer out");
        rw.unlock();  // wakes the waiting reader
    });
    wait_for([&] { return rw_mutex_probe::waiting_writers(rw) == 1; });
    std::thread reader([&] {
        rw.lock_shared();
        note("reader in");
        rw.unlock_shared();
    });
    wait_for([&] { return rw_mutex_probe::waiting_readers(rw) == 1; });
    {
        unique_lock g(order_lock);
        EXPECT_TRUE(order.empty());
    }
    rw.unlock_shared();
    writer.join();
    reader.join();
    EXPECT_EQ(order, (std::vector<std::string>{"writer in", "writer out", "reader in"}));
}

TEST(RwMutex, ALeavingWriterWakesTheWritersWaitingForIt) {
    rw_mutex rw(true);
    rw.lock();
    std::atomic<int> done{0};
    std::vector<std::thread> writers;
    for (int i = 0; i < 3; ++i) {
        writers.emplace_back([&] {
            rw.lock();
            done.fetch_add(1);
            rw.unlock();
        });
    }
    wait_for([&] { return rw_mutex_probe::waiting_writers(rw) == 3; });
    EXPECT_EQ(done.load(), 0);
    rw.unlock();
    for (auto& t : writers) t.join();
    EXPECT_EQ(done.load(), 3);
}

TEST(SyncLockAdapter, TracksOwnerAndDepth) {
    ovix::common::ISyncLockT<recursive_mutex> lock;
    ovix::ISyncLock& iface = lock;
    EXPECT_EQ(lock.owner(), 0u);
    iface.Lock();
    EXPECT_TRUE(iface.TryLock());
    EXPECT_EQ(lock.depth(), 2);
    EXPECT_TRUE(lock.held_by_current_thread());
    bool other_took = true;
    bool other_sees_holder = true;
    std::thread([&] {
        other_took = iface.TryLock();
        other_sees_holder = lock.held_by_current_thread();
    }).join();
    EXPECT_FALSE(other_took);
    EXPECT_FALSE(other_sees_holder);
    iface.Unlock();
    EXPECT_TRUE(lock.held_by_current_thread());  // still held once
    iface.Unlock();
    EXPECT_EQ(lock.owner(), 0u);
    EXPECT_EQ(lock.depth(), 0);
}

TEST(SyncLockAdapter, AdoptedPlainMutexExcludesThreads) {
    mutex m;
    ovix::common::ISyncLockT<mutex> lock(m);
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 5000; ++i) {
                lock.Lock();
                if (!lock.held_by_current_thread() || lock.depth() != 1) counter = -1000000000;
                ++counter;
                lock.Unlock();
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, long{kThreads} * 5000);
    EXPECT_TRUE(m.try_lock());  // the adapter left the adopted mutex free
    m.unlock();
}

}  // namespace
