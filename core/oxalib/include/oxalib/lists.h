#pragma once
// Lock-carrying containers and spin-locked record recyclers.
//
// A lock-carrying container is a standard container paired with the lock that guards it. The
// owner takes the lock, works on the held container with its standard operations and releases
// the lock; readers of an rw container take the shared side, writers the exclusive one. The
// templates add nothing beyond construction, destruction and access to the lock and the
// container: which lock guards which state stays visible at each call site.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <new>
#include <queue>
#include <set>

#include "oxalib/mutex.h"
#include "oxalib/reference_counted.h"

namespace oxa::threads {

// Holds the lock. Lock is mutex, recursive_mutex, spin_lock or rw_mutex.
template <class T, class Lock>
class thread_container : public oxa::noncopyable {
public:
    using value_type = T;
    using lock_type = Lock;

    thread_container() = default;
    virtual ~thread_container() = default;

    Lock& mutex() noexcept { return lock_; }

private:
    Lock lock_;
};

// Keyed table: Map<K, V> (std::map, std::unordered_map or any map of the same shape).
template <class K, class V, template <class...> class Map = std::map, class Lock = mutex>
class thread_map : public thread_container<V, Lock> {
public:
    using map_type = Map<K, V>;
    map_type& container() noexcept { return map_; }

private:
    map_type map_;
};

// Set of T: Set<T> (std::set, or an alias of it with another allocator).
template <class T, template <class...> class Set = std::set, class Lock = mutex>
class thread_set : public thread_container<T, Lock> {
public:
    using set_type = Set<T>;
    set_type& container() noexcept { return set_; }

private:
    set_type set_;
};

// FIFO under a spin lock: held only for a push or a pop.
template <class T, class Lock = spin_lock, class Queue = std::queue<T, std::deque<T>>>
class thread_queue : public thread_container<T, Lock> {
public:
    using queue_type = Queue;
    queue_type& container() noexcept { return queue_; }

private:
    queue_type queue_;
};

// FIFO that holds each value at most once: the set says which values are queued, the list
// keeps their order. The owner keeps both in step under the lock.
template <class T, class Lock = mutex>
class thread_unique_queue : public thread_container<T, Lock> {
public:
    std::set<T>& set() noexcept { return set_; }
    std::list<T>& list() noexcept { return list_; }

private:
    std::set<T> set_;
    std::list<T> list_;
};

// Base of the containers read under the shared side of a reader/writer lock.
template <class T, class RwLock = rw_mutex>
class thread_container_rw : public thread_container<T, RwLock> {};

// Keyed table read under the shared lock and changed under the exclusive one.
template <class K, class V, template <class...> class Map = std::map, class RwLock = rw_mutex>
class thread_map_rw : public thread_container_rw<V, RwLock> {
public:
    using map_type = Map<K, V>;
    map_type& container() noexcept { return map_; }

private:
    map_type map_;
};

}  // namespace oxa::threads

namespace oxa::object_pool {

// The list links every cached record begins with: a record type derives from this first.
struct cache_links {
    void* list = nullptr;  // the cache holding the record, null while it is in use
    cache_links* prev = nullptr;
    cache_links* next = nullptr;
};

namespace detail {

constexpr unsigned kCacheStripes = 8;

// How many running threads work on each stripe number first.
inline std::atomic<unsigned> g_stripe_users[kCacheStripes];

// A thread's stripe number, claimed on its first use of a cache and given back when the
// thread ends.
struct stripe_claim {
    static constexpr unsigned kNone = ~0u;
    unsigned index = kNone;
    stripe_claim() = default;
    stripe_claim(const stripe_claim&) = delete;
    stripe_claim& operator=(const stripe_claim&) = delete;
    ~stripe_claim() {
        if (index != kNone) g_stripe_users[index].fetch_sub(1, std::memory_order_relaxed);
    }
};

// The calling thread's stripe number: the least used one when the thread first asks, so
// up to kCacheStripes threads running together each have a stripe of their own.
inline unsigned this_thread_stripe() noexcept {
    thread_local stripe_claim claim;
    if (claim.index == stripe_claim::kNone) {
        unsigned best = 0;
        unsigned fewest = g_stripe_users[0].load(std::memory_order_relaxed);
        for (unsigned j = 1; j < kCacheStripes && fewest != 0; ++j) {
            const unsigned n = g_stripe_users[j].load(std::memory_order_relaxed);
            if (n < fewest) {
                fewest = n;
                best = j;
            }
        }
        g_stripe_users[best].fetch_add(1, std::memory_order_relaxed);
        claim.index = best;
    }
    return claim.index;
}

}  // namespace detail

// Recycler of fixed-size records of type T (T derives from cache_links). Released records are
// kept for reuse, first in first out, while at most `limit` + 1 are held; further ones are
// freed. New records are value-initialised T; a reused record comes back as it was released,
// and the user decides its initial state.
//
// Any thread may acquire and release. The free records are spread over kStripes lists, each
// under its own spin lock held only for one splice, and each allowed its share of the
// limit + 1 places. A thread works on its own stripe first and goes on to the following ones
// (in the same order for acquire and release) only when its stripe is empty or full, so
// threads running together rarely meet on a lock or a cache line. One thread alone sees
// records handed back in the order it released them as long as it does not mix acquires
// into a run of releases that fills its stripe; with several threads the order holds per
// stripe.
template <class T>
class cache : public oxa::noncopyable {
public:
    static constexpr unsigned kStripes = detail::kCacheStripes;

    explicit cache(std::uint32_t limit) noexcept : limit_(limit) {
        const std::uint64_t places = std::uint64_t{limit} + 1;
        for (unsigned j = 0; j < kStripes; ++j) {
            stripes_[j].room =
                static_cast<std::uint32_t>(places / kStripes + (j < places % kStripes ? 1 : 0));
        }
    }
    ~cache() { clear(); }

    // A record owned by the caller until it hands it back to release; null only when
    // allocation of a new record fails.
    T* acquire() {
        const unsigned own = detail::this_thread_stripe();
        for (unsigned i = 0; i < kStripes; ++i) {
            stripe& s = stripes_[(own + i) % kStripes];
            if (s.count.load(std::memory_order_relaxed) == 0) continue;
            threads::spin_guard g(s.lock);
            if (cache_links* r = s.pop_front()) return static_cast<T*>(r);
        }
        return new (std::nothrow) T();
    }

    // Takes the record back; null is ignored.
    void release(T* record) {
        if (!record) return;
        const unsigned own = detail::this_thread_stripe();
        for (unsigned i = 0; i < kStripes; ++i) {
            stripe& s = stripes_[(own + i) % kStripes];
            if (s.count.load(std::memory_order_relaxed) >= s.room) continue;
            threads::spin_guard g(s.lock);
            if (s.count.load(std::memory_order_relaxed) < s.room) {
                s.push_back(record, this);
                return;
            }
        }
        delete record;
    }

    // Frees every held record.
    void clear() {
        for (stripe& s : stripes_) {
            threads::spin_guard g(s.lock);
            while (cache_links* r = s.pop_front()) delete static_cast<T*>(r);
        }
    }

    std::uint32_t size() noexcept {
        std::uint32_t n = 0;
        for (stripe& s : stripes_) {
            threads::spin_guard g(s.lock);
            n += s.count.load(std::memory_order_relaxed);
        }
        return n;
    }
    std::uint32_t limit() const noexcept { return limit_; }

private:
    // One list of free records, on a cache line of its own.
    struct alignas(64) stripe {
        std::atomic<std::uint32_t> lock{0};  // guards count (its changes), first, last
        // Read without the lock only as a hint of whether the stripe is worth locking.
        std::atomic<std::uint32_t> count{0};
        std::uint32_t room = 0;  // this stripe's share of the limit + 1 places; fixed
        cache_links* first = nullptr;
        cache_links* last = nullptr;

        cache_links* pop_front() noexcept {
            cache_links* r = first;
            if (!r) return nullptr;
            first = r->next;
            if (first)
                first->prev = nullptr;
            else
                last = nullptr;
            count.store(count.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
            r->list = nullptr;
            r->prev = r->next = nullptr;
            return r;
        }
        void push_back(cache_links* r, void* owner) noexcept {
            r->list = owner;
            r->next = nullptr;
            r->prev = last;
            if (last)
                last->next = r;
            else
                first = r;
            last = r;
            count.store(count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        }
    };

    stripe stripes_[kStripes];
    const std::uint32_t limit_;
};

// The same kind of recycler over a spin-locked queue of record pointers; T needs no links.
template <class T, class Queue = threads::thread_queue<T*, threads::spin_lock>>
class accumulator : public oxa::noncopyable {
public:
    explicit accumulator(std::uint32_t limit) noexcept : limit_(limit) {}
    ~accumulator() { clear(); }

    T* acquire() {
        {
            threads::unique_lock g(free_.mutex());
            auto& q = free_.container();
            if (!q.empty()) {
                T* r = q.front();
                q.pop();
                return r;
            }
        }
        return new (std::nothrow) T();
    }

    void release(T* record) {
        if (!record) return;
        {
            threads::unique_lock g(free_.mutex());
            auto& q = free_.container();
            if (q.size() <= limit_) {
                try {
                    q.push(record);
                    return;
                } catch (...) {
                    // no room to keep it: free it below
                }
            }
        }
        delete record;
    }

    void clear() {
        threads::unique_lock g(free_.mutex());
        auto& q = free_.container();
        while (!q.empty()) {
            delete q.front();
            q.pop();
        }
    }

    std::size_t size() {
        threads::unique_lock g(free_.mutex());
        return free_.container().size();
    }

private:
    Queue free_;
    const std::uint32_t limit_;
};

}  // namespace oxa::object_pool
