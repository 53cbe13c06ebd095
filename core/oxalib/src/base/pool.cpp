// Per-thread pools and the registry that outlives their threads.
//
// A pool block is an element of the owning pool's page allocator: an 8-byte
// owner word (the pool's address) followed by the caller's bytes.
//
// Lifetime: a pool belongs to its thread until the thread ends; then it is
// destroyed at once when none of its blocks is held, else marked orphaned and
// destroyed by a later pass (another thread's end or the exit clean-up) once
// its last block has come back. A free from another thread touches the owning
// pool last when it takes its bytes off `in_use`, so a pass that sees `in_use`
// at 0 may destroy the pool without racing any free.
//
// The owning thread's own traffic stays off the pool's mutex and off shared
// atomics as far as it can:
// - blocks of up to 256 KB that it frees go to a short per-class cache of its
//   own (last in, first out) and are handed out again from there; the cache
//   fills and drains in batches, one mutex hold per batch (for the four
//   largest cached classes the cache starts at a single block and grows with
//   the thread's working set; see below);
// - its changes to the byte count gather in a thread-local delta that is
//   folded into `in_use` when the thread lets go of the pool.
// - small blocks that other threads free go onto the pool's lock-free list of
//   remote frees, which the owner returns to its pages when it next fetches a
//   batch, and when it lets go of the pool.
// Cached and remotely freed blocks still count as taken for the page
// allocator, and not at all in `in_use`; both are returned to the pages before
// the pool is released. An orphaned pool's remote list is never drained: the
// pool goes as a whole once `in_use` is 0.

#include <pthread.h>

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <set>

#include "base/asan_poison.h"
#include "base/pfixed_access.h"
#include "base/pool_diag.h"
#include "oxalib/memory.h"

namespace oxa {
namespace {

constexpr uint64_t kOwnerWord = 8;

// Classes 5 (32-byte elements) to 14 (16 KB) keep a cache of up to 16 KB
// each. Classes 15 to 18 (blocks up to 256 KB) have pages of three elements or
// one, so every block that goes back to its page may take the page back to
// malloc, and every block fetched may malloc a page again: glibc then gives
// the top of its heap back to the system and faults it in again, a system call
// and a page fault per block. Their caches start at one block (a loop that
// reuses one buffer) and double, up to kLargeCacheMaxBlocks, each time the
// thread misses a block after one of that class went back for want of room: a
// thread that frees and allocates batches of such blocks soon keeps its whole
// batch. What a cache has held unused for a while goes back (see
// kLargeTrimPeriod), and all of it when the thread lets go of its pool. Bigger
// blocks go straight back.
constexpr unsigned kMinClass = 5;
constexpr unsigned kMaxSmallCachedClass = 14;
constexpr unsigned kMaxCachedClass = 18;
// Blocks that other threads free wait on the owner's remote list up to this
// class; bigger ones go back to the owner's pages at once, so a thread that
// stops allocating does not keep other threads' large frees.
constexpr unsigned kMaxRemoteListClass = 14;
constexpr uint32_t kCacheBytesPerClass = 16384;
constexpr uint32_t kCacheMaxBlocks = 128;
constexpr uint32_t kLargeCacheMaxBlocks = 256;
// Every this many frees of large blocks by their owner, each large class gives
// back half of the blocks that stayed in its cache all the while, and halves
// its limit if it had such blocks.
constexpr uint32_t kLargeTrimPeriod = 1024;

// The fixed limit of a small class.
constexpr uint32_t cache_limit(unsigned k) {
    const uint32_t by_bytes = kCacheBytesPerClass >> k;
    return by_bytes < 1 ? 1 : (by_bytes > kCacheMaxBlocks ? kCacheMaxBlocks : by_bytes);
}

struct class_cache {
    unsigned char* head;  // first cached element; each links to the next by its first word
    uint32_t count;
};

// What a large class's cache adds. Zero at thread start: a limit of one block.
struct large_cache {
    uint32_t limit_less_one;  // how many blocks the cache may hold, less one
    // The fewest blocks it held since the last trim, as seen before each free (the count
    // only drops between frees); the trim takes the present count into account too.
    uint32_t low;
    bool overflowed;  // a block went back for want of room since the last miss
};

inline uint32_t large_limit(const large_cache& l) { return l.limit_less_one + 1; }

// Everything the calling thread keeps about its pool. Plain data, zero at thread start.
struct thread_state {
    mempool* pool;
    // The owner's changes to its pool's byte count not yet added to `in_use`.
    uint64_t in_use_delta;
    class_cache cache[kMaxCachedClass + 1];
    // The large classes' own state, behind what the small classes use.
    large_cache large[kMaxCachedClass - kMaxSmallCachedClass];
    // Frees of large cached blocks since the last trim.
    uint32_t large_frees;
};

inline large_cache& large_of(thread_state& ts, unsigned k) {
    return ts.large[k - kMaxSmallCachedClass - 1];
}

__attribute__((tls_model("initial-exec"))) thread_local thread_state t_state;

using registry_set = std::set<mempool*, std::less<mempool*>, memory::allocator_s<mempool*>>;

// Guards g_registry, g_key, g_key_made and every pool's `orphaned` field. Taken
// only when a pool is created, when a thread ends and at process exit. A
// std::mutex because it is initialised at compile time: static constructors
// of other files may allocate before this file's own constructors have run.
std::mutex g_registry_mutex;
registry_set* g_registry = nullptr;
pthread_key_t g_key;
bool g_key_made = false;

std::atomic<bool> g_shutting_down{false};
// Set while an exit clean-up pass is registered and has not run yet, so that
// frees during exit register at most one further pass.
std::atomic<bool> g_exit_pass_pending{false};

void exit_cleanup();
void on_thread_exit(void* pool);

void register_exit_pass() {
    if (!g_exit_pass_pending.exchange(true)) {
        if (std::atexit(exit_cleanup) != 0) g_exit_pass_pending.store(false);
    }
}

// Under g_registry_mutex. Answers false when the registry could not be made.
bool ensure_registry_locked() {
    if (g_registry != nullptr) return true;
    void* mem = std::malloc(sizeof(registry_set));
    if (mem == nullptr) return false;
    if (pthread_key_create(&g_key, on_thread_exit) != 0) {
        std::free(mem);
        return false;
    }
    g_key_made = true;
    g_registry = new (mem) registry_set();
    register_exit_pass();
    return true;
}

// Under g_registry_mutex.
void destroy_registry_locked() {
    g_registry->~registry_set();
    std::free(g_registry);
    g_registry = nullptr;
    if (g_key_made) pthread_key_delete(g_key);
    g_key_made = false;
}

// Under g_registry_mutex: destroys every orphaned pool none of whose blocks is held.
void sweep_orphans_locked() {
    for (auto it = g_registry->begin(); it != g_registry->end();) {
        mempool* p = *it;
        if (p->orphaned != 0 && p->in_use.load(std::memory_order_acquire) == 0) {
            it = g_registry->erase(it);
            mempool::destroy(p);
        } else {
            ++it;
        }
    }
}

mempool* create_thread_pool() {
    mempool* pool = mempool::create();
    if (pool == nullptr) return nullptr;
    {
        std::lock_guard<std::mutex> lock(g_registry_mutex);
        bool inserted = false;
        if (ensure_registry_locked()) {
            try {
                inserted = g_registry->insert(pool).second;
            } catch (...) {
                inserted = false;
            }
        }
        if (!inserted) {
            mempool::destroy(pool);
            return nullptr;
        }
        pthread_setspecific(g_key, pool);
    }
    t_state.pool = pool;
    t_state.in_use_delta = 0;
    return pool;
}

inline unsigned char* element_of_block(void* block) {
    return static_cast<unsigned char*>(block) - kOwnerWord;
}

inline mempool* owner_of(unsigned char* element) {
    OXA_POOL_UNPOISON(element, kOwnerWord);
    mempool* owner;
    std::memcpy(&owner, element, sizeof owner);
    return owner;
}

inline void set_owner(unsigned char* element, mempool* owner) {
    std::memcpy(element, &owner, sizeof owner);
    // The owner word is not the caller's: writing below the block is an overflow.
    OXA_POOL_POISON(element, kOwnerWord);
}

// The recorded size of a held element, read without the allocator's mutex:
// only the holder of the block changes it.
inline uint64_t recorded_size(const unsigned char* element) {
    uint64_t size;
    std::memcpy(&size, element - 8, sizeof size);
    return size;
}

inline void set_recorded_size(unsigned char* element, uint64_t size) {
    std::memcpy(element - 8, &size, sizeof size);
}

// Adds delta (two's complement for a decrease) to owner's byte count.
inline void adjust_in_use(mempool* owner, uint64_t delta) {
    if (owner == t_state.pool) {
        t_state.in_use_delta += delta;
    } else {
        owner->in_use.fetch_add(delta, std::memory_order_acq_rel);
    }
}

// The recorded size of a cached element: the page allocator still counts it
// as taken, and a second free of the same block can be told and ignored.
constexpr uint64_t kCachedMark = ~uint64_t{0};

inline void cache_push(class_cache& c, unsigned char* element, unsigned k) {
    set_recorded_size(element, kCachedMark);
    std::memcpy(element, &c.head, sizeof c.head);
    OXA_POOL_POISON(element, uint64_t{1} << k);
    c.head = element;
    ++c.count;
}

inline unsigned char* cache_pop(class_cache& c, unsigned k) {
    unsigned char* element = c.head;
    OXA_POOL_UNPOISON(element, uint64_t{1} << k);
    std::memcpy(&c.head, element, sizeof c.head);
    --c.count;
    return element;
}

// Returns class k's cached blocks to the pool until `keep` remain.
void cache_drain(thread_state& ts, unsigned k, uint32_t keep) {
    class_cache& c = ts.cache[k];
    constexpr size_t kChunk = 64;
    unsigned char* batch[kChunk];
    while (c.count > keep) {
        size_t n = 0;
        while (c.count > keep && n < kChunk) batch[n++] = cache_pop(c, k);
        pfixed_access::free_batch(*ts.pool->allocator, reinterpret_cast<void* const*>(batch), n);
    }
}

// Gives back what the large caches held unused since the last trim.
__attribute__((noinline)) void trim_large_caches(thread_state& ts) {
    ts.large_frees = 0;
    for (unsigned k = kMaxSmallCachedClass + 1; k <= kMaxCachedClass; ++k) {
        class_cache& c = ts.cache[k];
        large_cache& l = large_of(ts, k);
        const uint32_t idle = l.low < c.count ? l.low : c.count;
        if (idle > 0) {
            cache_drain(ts, k, c.count - (idle + 1) / 2);
            const uint32_t halved = large_limit(l) / 2;
            l.limit_less_one = halved > 1 ? halved - 1 : 0;
        }
        l.low = c.count;
    }
}

// The owner frees a large block of class k into its cache, making room first
// when the cache is full, and trims the large caches when their time is due.
__attribute__((noinline)) void large_cache_free_slow(thread_state& ts, unsigned char* e,
                                                     unsigned k) {
    class_cache& c = ts.cache[k];
    large_cache& l = large_of(ts, k);
    if (c.count > l.limit_less_one) {
        cache_drain(ts, k, large_limit(l) / 2);
        l.overflowed = true;
    }
    if (c.count < l.low) l.low = c.count;
    cache_push(c, e, k);
    if (++ts.large_frees >= kLargeTrimPeriod) trim_large_caches(ts);
}

// The same; the common case here, the rest out of line.
__attribute__((noinline)) void large_cache_free(thread_state& ts, unsigned char* e, unsigned k) {
    class_cache& c = ts.cache[k];
    large_cache& l = large_of(ts, k);
    if (c.count > l.limit_less_one || ts.large_frees + 1 >= kLargeTrimPeriod) [[unlikely]] {
        large_cache_free_slow(ts, e, k);
        return;
    }
    if (c.count < l.low) l.low = c.count;
    cache_push(c, e, k);
    ++ts.large_frees;
}

// Returns the blocks other threads gave back to pool to its page allocator.
// Only the owning thread drains.
void drain_remote_frees(mempool* pool) {
    if (pool->remote_frees.load(std::memory_order_relaxed) == nullptr) return;
    auto* e = static_cast<unsigned char*>(
        pool->remote_frees.exchange(nullptr, std::memory_order_acquire));
    constexpr size_t kChunk = 64;
    void* batch[kChunk];
    while (e != nullptr) {
        size_t n = 0;
        while (e != nullptr && n < kChunk) {
            batch[n++] = e;
            // Each waiting block starts with the address of the next.
            std::memcpy(&e, static_cast<const void*>(e), sizeof(unsigned char*));
        }
        pfixed_access::free_batch(*pool->allocator, batch, n);
    }
}

// Hands the calling thread's pool back: drains its cache and folds its byte
// count into `in_use`. Answers the pool, or null when it had none.
mempool* detach_thread_state() {
    thread_state& ts = t_state;
    mempool* pool = ts.pool;
    if (pool == nullptr) return nullptr;
    for (unsigned k = kMinClass; k <= kMaxCachedClass; ++k) {
        cache_drain(ts, k, 0);
        ts.cache[k] = class_cache{};
    }
    for (large_cache& l : ts.large) l = large_cache{};
    ts.large_frees = 0;
    drain_remote_frees(pool);
    pool->in_use.fetch_add(ts.in_use_delta, std::memory_order_acq_rel);
    ts.in_use_delta = 0;
    ts.pool = nullptr;
    return pool;
}

// Detaches the calling thread's pool at the thread's end.
void release_own_pool() {
    mempool* pool = detach_thread_state();
    std::lock_guard<std::mutex> lock(g_registry_mutex);
    if (g_registry != nullptr) {
        if (pool != nullptr) {
            if (pool->in_use.load(std::memory_order_acquire) == 0) {
                g_registry->erase(pool);
                mempool::destroy(pool);
            } else {
                pool->orphaned = 1;
            }
        }
        sweep_orphans_locked();
    }
    if (g_key_made) pthread_setspecific(g_key, nullptr);
}

void on_thread_exit(void*) { release_own_pool(); }

// Runs at process exit, and again whenever a block came back during exit.
// Destroys the idle pools of ended threads and the calling thread's own pool;
// the calling thread's pool still in use is orphaned. Pools of threads still
// running are left to them: such a thread may go on allocating from its pool.
void exit_cleanup() {
    g_exit_pass_pending.store(false);
    g_shutting_down.store(true);
    mempool* own = detach_thread_state();
    std::lock_guard<std::mutex> lock(g_registry_mutex);
    if (g_registry == nullptr) return;
    if (own != nullptr) {
        own->orphaned = 1;
        if (g_key_made) pthread_setspecific(g_key, nullptr);
    }
    sweep_orphans_locked();
    if (g_registry->empty()) destroy_registry_locked();
}

}  // namespace

// ---- oxa::mempool ----------------------------------------------------------

mempool* mempool::create() {
    void* mem = memory::sys_aligned_allocate(sizeof(mempool), 16);
    if (mem == nullptr) return nullptr;
    void* amem = memory::sys_aligned_allocate(sizeof(PFixedAllocator), 16);
    if (amem == nullptr) {
        memory::sys_aligned_free(mem);
        return nullptr;
    }
    auto* allocator = new (amem) PFixedAllocator();
    if (!allocator->valid()) {
        allocator->~PFixedAllocator();
        memory::sys_aligned_free(amem);
        memory::sys_aligned_free(mem);
        return nullptr;
    }
    auto* pool = new (mem) mempool();
    pool->allocator = allocator;
    return pool;
}

void mempool::destroy(mempool* pool) {
    if (pool == nullptr) return;
    if (pool->allocator != nullptr) {
        pool->allocator->~PFixedAllocator();
        memory::sys_aligned_free(pool->allocator);
    }
    pool->~mempool();
    memory::sys_aligned_free(pool);
}

void* mempool::allocate(uint64_t n) {
    void* e = allocator->Allocate(n);
    if (e != nullptr) in_use.fetch_add(n, std::memory_order_relaxed);
    return e;
}

void mempool::free(void* element) {
    if (element == nullptr) return;
    const uint64_t size = recorded_size(static_cast<unsigned char*>(element));
    if (size == 0) return;  // already free
    allocator->Free(element);
    in_use.fetch_sub(size, std::memory_order_acq_rel);
}

void* mempool::reallocate(void* element, uint64_t n) {
    if (element == nullptr) return allocate(n);
    if (n == 0) {
        free(element);
        return nullptr;
    }
    const uint64_t old = recorded_size(static_cast<unsigned char*>(element));
    if (old == 0) return nullptr;
    void* e = allocator->Reallocate(element, n);
    if (e != nullptr) in_use.fetch_add(n - old, std::memory_order_acq_rel);
    return e;
}

void* mempool::resize_in_place(void* element, uint64_t n) {
    if (element == nullptr) return nullptr;
    const uint64_t old = recorded_size(static_cast<unsigned char*>(element));
    void* e = allocator->ResizeInPlace(element, n);
    if (e != nullptr) in_use.fetch_add(n - old, std::memory_order_acq_rel);
    return e;
}

uint64_t mempool::block_size(const void* element) {
    return element == nullptr ? 0 : allocator->BlockSize(element);
}

uint64_t mempool::bytes_in_use() const {
    uint64_t n = in_use.load(std::memory_order_acquire);
    if (this == t_state.pool) n += t_state.in_use_delta;
    return n;
}

// ---- oxa::memory -----------------------------------------------------------

namespace memory {

void* allocate(size_t size) {
    if (size > SIZE_MAX - kOwnerWord) return nullptr;
    const uint64_t n = size + kOwnerWord;
    const unsigned k = PFixedAllocator::select_class(n);
    thread_state& ts = t_state;
    if (k <= kMaxCachedClass && ts.cache[k].head != nullptr) {
        unsigned char* e = cache_pop(ts.cache[k], k);
        set_recorded_size(e, n);
        OXA_POOL_POISON(e + n, (uint64_t{1} << k) - n);
        ts.in_use_delta += n;
        set_owner(e, ts.pool);
        return e + kOwnerWord;
    }
    mempool* pool = ts.pool;
    if (pool == nullptr && (pool = create_thread_pool()) == nullptr) return nullptr;
    unsigned char* e;
    if (k > kMaxSmallCachedClass && k <= kMaxCachedClass) {
        // A miss right after a block of this class went back for want of
        // room: the thread's working set is bigger than the cache.
        large_cache& l = large_of(ts, k);
        if (l.overflowed) {
            l.overflowed = false;
            const uint32_t limit = large_limit(l);
            l.limit_less_one =
                (limit < kLargeCacheMaxBlocks ? limit * 2 : kLargeCacheMaxBlocks) - 1;
        }
        drain_remote_frees(pool);
        e = static_cast<unsigned char*>(pool->allocator->Allocate(n));
        if (e == nullptr) return nullptr;
    } else if (k <= kMaxCachedClass) {
        drain_remote_frees(pool);
        // Take half a cache's worth at once; the rest waits in the cache.
        unsigned char* batch[kCacheMaxBlocks / 2 + 1];
        const size_t want = cache_limit(k) / 2 + 1;
        const size_t got = pfixed_access::allocate_batch(*pool->allocator, n,
                                                         reinterpret_cast<void**>(batch), want);
        if (got == 0) return nullptr;
        e = batch[0];
        for (size_t i = got; i-- > 1;) cache_push(ts.cache[k], batch[i], k);
    } else {
        e = static_cast<unsigned char*>(pool->allocator->Allocate(n));
        if (e == nullptr) return nullptr;
    }
    ts.in_use_delta += n;
    set_owner(e, pool);
    return e + kOwnerWord;
}

void free(void* block) {
    if (block == nullptr) return;
    unsigned char* e = element_of_block(block);
    mempool* owner = owner_of(e);
    const uint64_t size = recorded_size(e);
    if (size == kCachedMark) return;  // freed already
    thread_state& ts = t_state;
    if (owner == ts.pool) {
        ts.in_use_delta -= size;
        const unsigned k = PFixedAllocator::select_class(size);
        if (k <= kMaxSmallCachedClass) {
            class_cache& c = ts.cache[k];
            if (c.count >= cache_limit(k)) cache_drain(ts, k, cache_limit(k) / 2);
            cache_push(c, e, k);
        } else if (k <= kMaxCachedClass) {
            large_cache_free(ts, e, k);
        } else {
            owner->allocator->Free(e);
        }
        return;
    }
    if (PFixedAllocator::select_class(size) <= kMaxRemoteListClass) {
        // Small blocks wait on the owner's list instead of taking its mutex.
        // Poisoned before they are published: the owner may take them at once.
        set_recorded_size(e, kCachedMark);
        OXA_POOL_POISON(e + kOwnerWord, size - kOwnerWord);
        void* head = owner->remote_frees.load(std::memory_order_relaxed);
        do {
            std::memcpy(e, &head, sizeof head);
        } while (!owner->remote_frees.compare_exchange_weak(head, e, std::memory_order_release,
                                                            std::memory_order_relaxed));
    } else {
        owner->allocator->Free(e);
    }
    // Last touch of the owner: once its count is 0 an orphaned owner may go.
    owner->in_use.fetch_sub(size, std::memory_order_acq_rel);
    if (g_shutting_down.load(std::memory_order_relaxed)) register_exit_pass();
}

void* reallocate(void* block, size_t size) {
    if (block == nullptr) return allocate(size);
    if (size == 0) {
        free(block);
        return nullptr;
    }
    if (size > SIZE_MAX - kOwnerWord) return nullptr;
    unsigned char* e = element_of_block(block);
    mempool* owner = owner_of(e);
    const uint64_t old = recorded_size(e);
    const uint64_t n = size + kOwnerWord;
    if (old == n) {
        OXA_POOL_POISON(e, kOwnerWord);
        return block;
    }
    if (owner == t_state.pool) {
        auto* moved = static_cast<unsigned char*>(owner->allocator->Reallocate(e, n));
        if (moved == nullptr) {
            OXA_POOL_POISON(e, kOwnerWord);
            return nullptr;
        }
        t_state.in_use_delta += n - old;
        set_owner(moved, owner);
        return moved + kOwnerWord;
    }
    OXA_POOL_POISON(e, kOwnerWord);
    // Another pool's block moves to the calling thread's pool.
    void* fresh = allocate(size);
    if (fresh == nullptr) return nullptr;
    const uint64_t keep = old - kOwnerWord;
    std::memcpy(fresh, block, keep < size ? keep : size);
    free(block);
    return fresh;
}

void* resize_in_place(void* block, size_t size) {
    if (block == nullptr || size > SIZE_MAX - kOwnerWord) return nullptr;
    unsigned char* e = element_of_block(block);
    mempool* owner = owner_of(e);
    const uint64_t old = recorded_size(e);
    const uint64_t n = size + kOwnerWord;
    void* same = owner->allocator->ResizeInPlace(e, n);
    OXA_POOL_POISON(e, kOwnerWord);
    if (same == nullptr) return nullptr;
    adjust_in_use(owner, n - old);
    return block;
}

size_t block_size(const void* block) {
    if (block == nullptr) return 0;
    return recorded_size(static_cast<const unsigned char*>(block) - kOwnerWord) - kOwnerWord;
}

void release_thread_pool() {
    // A thread without a pool still reclaims what other threads left behind.
    release_own_pool();
}

}  // namespace memory
}  // namespace oxa

// ---- diagnostics -----------------------------------------------------------

namespace oxa::memory::detail {

mempool* owner_of_block(const void* block) {
    auto* e = const_cast<unsigned char*>(static_cast<const unsigned char*>(block)) - kOwnerWord;
    mempool* owner = owner_of(e);
    OXA_POOL_POISON(e, kOwnerWord);
    return owner;
}

mempool* current_pool() { return t_state.pool; }

bool pool_registered(const mempool* pool) {
    std::lock_guard<std::mutex> lock(g_registry_mutex);
    return g_registry != nullptr && g_registry->count(const_cast<mempool*>(pool)) != 0;
}

bool registry_exists() {
    std::lock_guard<std::mutex> lock(g_registry_mutex);
    return g_registry != nullptr;
}

}  // namespace oxa::memory::detail
