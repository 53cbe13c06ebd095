#pragma once
// Lock-carrying containers and spin-locked record recyclers.
//
// A lock-carrying container is a standard container paired with the lock that guards it. The
// owner takes the lock, works on the held container with its standard operations and releases
// the lock; readers of an rw container take the shared side, writers the exclusive one. The
// templates add nothing beyond construction, destruction and access to the lock and the
// container: which lock guards which state stays visible at each call site.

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

// Recycler of fixed-size records of type T (T derives from cache_links). Released records are
// kept for reuse, first in first out, while at most `limit` are held; further ones are freed,
// so the cache holds at most limit + 1 records. New records are value-initialised T; a reused
// record comes back as it was released, and the user decides its initial state.
// Any thread may acquire and release; the spin lock is held only for the list splice.
template <class T>
class cache : public oxa::noncopyable {
public:
    explicit cache(std::uint32_t limit) noexcept : limit_(limit) {}
    ~cache() { clear(); }

    // A record owned by the caller until it hands it back to release; null only when
    // allocation of a new record fails.
    T* acquire() {
        {
            threads::spin_guard g(lock_);
            if (cache_links* r = first_) {
                first_ = r->next;
                if (first_)
                    first_->prev = nullptr;
                else
                    last_ = nullptr;
                --count_;
                r->list = nullptr;
                r->prev = r->next = nullptr;
                return static_cast<T*>(r);
            }
        }
        return new (std::nothrow) T();
    }

    // Takes the record back; null is ignored.
    void release(T* record) {
        if (!record) return;
        cache_links* r = record;
        {
            threads::spin_guard g(lock_);
            if (count_ <= limit_) {
                r->list = this;
                r->next = nullptr;
                r->prev = last_;
                if (last_)
                    last_->next = r;
                else
                    first_ = r;
                last_ = r;
                ++count_;
                return;
            }
        }
        delete record;
    }

    // Frees every held record.
    void clear() {
        threads::spin_guard g(lock_);
        while (cache_links* r = first_) {
            first_ = r->next;
            delete static_cast<T*>(r);
        }
        last_ = nullptr;
        count_ = 0;
    }

    std::uint32_t size() noexcept {
        threads::spin_guard g(lock_);
        return count_;
    }
    std::uint32_t limit() const noexcept { return limit_; }

private:
    std::atomic<std::uint32_t> lock_{0};  // guards count_, first_, last_
    std::uint32_t count_ = 0;
    cache_links* first_ = nullptr;
    cache_links* last_ = nullptr;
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
