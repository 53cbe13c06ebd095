#pragma once
// The foundation's locks: a plain mutex, a recursive mutex, the spin lock (as a type and as
// free operations on a bare 32-bit word) and a reader/writer lock, plus their scoped guards.
//
// Every lock here may be used from any thread. None of them is recursive except
// recursive_mutex: a thread must not ask again for a lock it already holds.

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>  // std::try_to_lock_t, std::defer_lock_t, std::adopt_lock_t

#include "oxalib/interfaces.h"

namespace oxa::threads {

// ---------------------------------------------------------------------------------------------
// Spin lock
//
// A spin lock is one 32-bit word, 0 free, 1 taken. It is held only for a few instructions;
// the back-off below keeps a preempted holder from being starved by spinners: after 100 busy
// reads the acquirer sleeps, alternately for 0 ns (a plain reschedule) and for 1 ms. The same
// schedule is used everywhere a spin word guards something, so keep these constants.

inline constexpr int kSpinTries = 100;
inline constexpr long kSpinSleepLongNs = 1000000;  // the 1 ms half of the alternating sleep

// The processor's hint that the caller is in a busy-wait loop.
inline void cpu_relax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
    asm volatile("yield" ::: "memory");
#else
    std::atomic_signal_fence(std::memory_order_seq_cst);
#endif
}

namespace detail {

// The real pauses of the spin schedule. Tests substitute a recorder with the same shape.
struct spin_backoff {
    static void relax() noexcept { cpu_relax(); }
    static void sleep_ns(long ns) noexcept {
        timespec ts{0, ns};
        nanosleep(&ts, nullptr);
    }
};

template <class Word>
inline bool spin_cas(Word& word) noexcept {
    std::uint32_t expected = 0;
    return word.compare_exchange_strong(expected, 1u, std::memory_order_acquire,
                                        std::memory_order_relaxed);
}

// The acquire schedule over anything with atomic load / compare_exchange_strong
// (std::atomic<uint32_t> or std::atomic_ref<uint32_t>).
template <class Word, class Backoff>
void spin_acquire_with(Word& word, Backoff& backoff) {
    if (spin_cas(word)) return;
    int countdown = kSpinTries;
    bool long_sleep = false;  // the first sleep is the 0 ns one
    for (;;) {
        backoff.relax();
        if (word.load(std::memory_order_relaxed) == 0) {
            if (spin_cas(word)) return;
            countdown = kSpinTries;
            continue;
        }
        if (--countdown > 0) continue;
        backoff.sleep_ns(long_sleep ? kSpinSleepLongNs : 0);
        long_sleep = !long_sleep;
        if (spin_cas(word)) return;
        countdown = kSpinTries;
    }
}

}  // namespace detail

// Free operations on a spin word, for records that embed the word itself.
inline void spin_acquire(std::atomic<std::uint32_t>& word) noexcept {
    detail::spin_backoff b;
    detail::spin_acquire_with(word, b);
}
inline bool spin_try_acquire(std::atomic<std::uint32_t>& word) noexcept {
    return detail::spin_cas(word);
}
inline void spin_release(std::atomic<std::uint32_t>& word) noexcept {
    word.store(0, std::memory_order_release);
}

// The same on a plain 32-bit field (for records whose layout keeps a bare u32 word).
// The word must only ever be touched through these operations while shared.
inline void spin_acquire(std::uint32_t& word) noexcept {
    std::atomic_ref<std::uint32_t> ref(word);
    detail::spin_backoff b;
    detail::spin_acquire_with(ref, b);
}
inline bool spin_try_acquire(std::uint32_t& word) noexcept {
    std::atomic_ref<std::uint32_t> ref(word);
    return detail::spin_cas(ref);
}
inline void spin_release(std::uint32_t& word) noexcept {
    std::atomic_ref<std::uint32_t>(word).store(0, std::memory_order_release);
}

// Scoped hold of a spin word.
template <class Word>
class spin_guard {
public:
    explicit spin_guard(Word& word) noexcept : word_(word) { spin_acquire(word_); }
    ~spin_guard() { spin_release(word_); }
    spin_guard(const spin_guard&) = delete;
    spin_guard& operator=(const spin_guard&) = delete;

private:
    Word& word_;
};

// The spin lock as a type.
class spin_lock {
public:
    spin_lock() noexcept = default;
    spin_lock(const spin_lock&) = delete;
    spin_lock& operator=(const spin_lock&) = delete;

    void lock() noexcept { spin_acquire(word_); }
    bool try_lock() noexcept { return spin_try_acquire(word_); }
    void unlock() noexcept { spin_release(word_); }

private:
    std::atomic<std::uint32_t> word_{0};
};

// ---------------------------------------------------------------------------------------------
// Condition destruction

namespace detail {

// Destroys a condition variable that threads may still be leaving: while the system answers
// that it is busy, wake everyone on it, give up the processor and try again.
inline void destroy_cond(pthread_cond_t* cond) noexcept {
    while (pthread_cond_destroy(cond) == EBUSY) {
        pthread_cond_broadcast(cond);
        sched_yield();
    }
}

}  // namespace detail

// ---------------------------------------------------------------------------------------------
// POSIX mutexes

namespace detail {

// The body of both mutex kinds below; only how it is initialised differs.
class posix_mutex {
public:
    ~posix_mutex() { pthread_mutex_destroy(&m_); }
    posix_mutex(const posix_mutex&) = delete;
    posix_mutex& operator=(const posix_mutex&) = delete;

    void lock() noexcept { pthread_mutex_lock(&m_); }
    bool try_lock() noexcept { return pthread_mutex_trylock(&m_) == 0; }
    void unlock() noexcept { pthread_mutex_unlock(&m_); }
    pthread_mutex_t* native_handle() noexcept { return &m_; }

protected:
    posix_mutex() noexcept = default;
    pthread_mutex_t m_;
};

}  // namespace detail

// One plain POSIX mutex with default attributes (not recursive).
class mutex : public detail::posix_mutex {
public:
    mutex() noexcept { pthread_mutex_init(&m_, nullptr); }
};

// One POSIX mutex of the recursive type: the holder may lock it again, and releases it as
// often as it took it.
class recursive_mutex : public detail::posix_mutex {
public:
    recursive_mutex() noexcept {
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
        pthread_mutex_init(&m_, &attr);
        pthread_mutexattr_destroy(&attr);
    }
};

// Scoped guard {mutex pointer, owns}: unlocks in its destructor when it owns the lock.
// Works for mutex, recursive_mutex and spin_lock.
template <class L>
class unique_lock {
public:
    explicit unique_lock(L& m) noexcept : m_(&m), owns_(false) {
        m_->lock();
        owns_ = true;
    }
    unique_lock(L& m, std::try_to_lock_t) noexcept : m_(&m), owns_(m.try_lock()) {}
    unique_lock(L& m, std::defer_lock_t) noexcept : m_(&m), owns_(false) {}
    unique_lock(L& m, std::adopt_lock_t) noexcept : m_(&m), owns_(true) {}
    ~unique_lock() {
        if (owns_) m_->unlock();
    }
    unique_lock(const unique_lock&) = delete;
    unique_lock& operator=(const unique_lock&) = delete;

    void lock() noexcept {
        if (!owns_) {
            m_->lock();
            owns_ = true;
        }
    }
    void unlock() noexcept {
        if (owns_) {
            owns_ = false;
            m_->unlock();
        }
    }
    bool owns_lock() const noexcept { return owns_; }
    L* mutex() const noexcept { return m_; }

private:
    L* m_;
    bool owns_;
};

// ---------------------------------------------------------------------------------------------
// Reader/writer lock
//
// With writer preference (what the system always uses) a waiting writer blocks new readers
// and waits only for the active readers to leave. Without it waiting readers go first: a
// writer waits until no reader holds or awaits the lock. Not recursive in either mode.

struct rw_mutex_probe;  // test access to the counts

class rw_mutex {
public:
    explicit rw_mutex(bool prefer_writers = true) noexcept : prefer_writers_(prefer_writers) {
        pthread_mutex_init(&m_, nullptr);
        pthread_cond_init(&readers_cond_, nullptr);
        pthread_cond_init(&writers_cond_, nullptr);
    }
    ~rw_mutex() {
        detail::destroy_cond(&writers_cond_);
        detail::destroy_cond(&readers_cond_);
        pthread_mutex_destroy(&m_);
    }
    rw_mutex(const rw_mutex&) = delete;
    rw_mutex& operator=(const rw_mutex&) = delete;

    // Exclusive lock.
    void lock() noexcept {
        pthread_mutex_lock(&m_);
        ++waiting_writers_;
        for (;;) {
            while (active_readers_ > 0 || (!prefer_writers_ && waiting_readers_ > 0))
                pthread_cond_wait(&writers_cond_, &m_);
            if (!writer_active_) break;
            while (writer_active_) pthread_cond_wait(&readers_cond_, &m_);
            // Without writer preference readers may have entered while this writer waited for
            // the previous one to leave: check the readers again before entering.
        }
        --waiting_writers_;
        writer_active_ = true;
        pthread_mutex_unlock(&m_);
    }

    void unlock() noexcept {
        pthread_mutex_lock(&m_);
        writer_active_ = false;
        pthread_cond_broadcast(&readers_cond_);
        pthread_mutex_unlock(&m_);
    }

    // Shared lock.
    void lock_shared() noexcept {
        pthread_mutex_lock(&m_);
        ++waiting_readers_;
        while (writer_active_ || (prefer_writers_ && waiting_writers_ > 0))
            pthread_cond_wait(&readers_cond_, &m_);
        ++active_readers_;
        --waiting_readers_;
        pthread_mutex_unlock(&m_);
    }

    void unlock_shared() noexcept {
        pthread_mutex_lock(&m_);
        if (--active_readers_ == 0) pthread_cond_broadcast(&writers_cond_);
        pthread_mutex_unlock(&m_);
    }

    bool prefers_writers() const noexcept { return prefer_writers_; }

private:
    friend struct rw_mutex_probe;

    pthread_mutex_t m_;            // guards every field below
    pthread_cond_t readers_cond_;  // readers, and writers waiting for another writer
    pthread_cond_t writers_cond_;  // writers waiting for the readers
    std::uint32_t active_readers_ = 0;
    std::uint32_t waiting_readers_ = 0;
    std::uint32_t waiting_writers_ = 0;
    const bool prefer_writers_;
    bool writer_active_ = false;
};

// Holds the shared side of an rw_mutex for its lifetime.
class shared_lock_guard {
public:
    explicit shared_lock_guard(rw_mutex& m) noexcept : m_(&m) { m_->lock_shared(); }
    ~shared_lock_guard() { m_->unlock_shared(); }
    shared_lock_guard(const shared_lock_guard&) = delete;
    shared_lock_guard& operator=(const shared_lock_guard&) = delete;

private:
    rw_mutex* m_;
};

}  // namespace oxa::threads

namespace ovix::common {

// The lock interface over one foundation mutex (L is oxa::threads::mutex or
// oxa::threads::recursive_mutex). It either creates its own mutex on the heap (and destroys it
// with itself) or adopts one that the caller keeps alive longer than the adapter.
// While the mutex is held, `owner` names the holding thread, so any thread may ask whether it
// holds the lock.
template <class L>
class ISyncLockT : public ovix::ISyncLock {
public:
    ISyncLockT() : lock_(new L), owned_(true) {}
    explicit ISyncLockT(L& existing) noexcept : lock_(&existing), owned_(false) {}
    ~ISyncLockT() override {
        if (owned_) delete lock_;
    }
    ISyncLockT(const ISyncLockT&) = delete;
    ISyncLockT& operator=(const ISyncLockT&) = delete;

    void Lock() override {
        lock_->lock();
        entered();
    }
    bool TryLock() override {
        if (!lock_->try_lock()) return false;
        entered();
        return true;
    }
    void Unlock() override {
        if (depth_.fetch_sub(1) == 1) owner_.store(0);
        lock_->unlock();
    }

    // The holding thread (as current_id() gives it), 0 while free.
    std::uint64_t owner() const noexcept { return owner_.load(); }
    bool held_by_current_thread() const noexcept { return owner_.load() == current_id(); }
    std::int32_t depth() const noexcept { return depth_.load(); }
    L& native() noexcept { return *lock_; }

    static std::uint64_t current_id() noexcept {
        return static_cast<std::uint64_t>(pthread_self());
    }

private:
    void entered() noexcept {
        if (depth_.fetch_add(1) == 0) owner_.store(current_id());
    }

    L* lock_;
    bool owned_;
    std::atomic<std::int32_t> depth_{0};
    std::atomic<std::uint64_t> owner_{0};
};

}  // namespace ovix::common
