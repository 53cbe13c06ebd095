#pragma once
// The foundation allocator.
//
// Each thread allocates from its own pool (created on its first allocation);
// any thread may free, reallocate or resize any block, and the block goes back
// to the pool that produced it. A pool whose thread has ended while blocks of
// it were still held lives on, orphaned, until its last block comes back.
//
// Pool blocks carry an 8-byte owner word in front of the caller's bytes, so
// they are 8-byte aligned; use the aligned_ operations for more. The sys_
// variants take their blocks from the system heap instead (for bookkeeping and
// for classes that must not live in a pool); their blocks must be freed with the
// matching sys_ operation.
//
// Every operation may be called from any thread. None throws.

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>

namespace oxa {
class mempool;
}

// Page allocator with one size class per power of two (elements of 2^k bytes,
// k = 5 .. 31), pages from the system heap. Every operation takes the
// allocator's own mutex, so any thread may call any operation. An allocator
// whose internal state could not be created answers null and 0.
class PFixedAllocator {
public:
    PFixedAllocator();
    ~PFixedAllocator();  // returns every page of every class to the system
    PFixedAllocator(const PFixedAllocator&) = delete;
    PFixedAllocator& operator=(const PFixedAllocator&) = delete;

    // An element of at least n bytes (n is recorded as the element's size), or null.
    void* Allocate(uint64_t n);
    // n = 0 frees and answers null. Same class: the same element with size n.
    // Otherwise a new element holding the first min(old, n) bytes, the old one
    // freed; null with the old element untouched when that fails.
    void* Reallocate(void* element, uint64_t n);
    // The same element with recorded size n when n stays in its class, else null.
    void* ResizeInPlace(void* element, uint64_t n);
    // Null is ignored; so is an element that is already free.
    void Free(void* element);
    // The recorded size; 0 for null or a free element.
    uint64_t BlockSize(const void* element);

    bool valid() const { return core_ != nullptr; }

    // Geometry of a size class (for diagnostics and tests).
    struct class_geometry {
        uint64_t capacity;      // elements per page
        uint64_t element_size;  // 2^class
        uint64_t page_bytes;    // bytes of one page
    };
    static class_geometry geometry(unsigned size_class);
    // The class a request of n bytes lands in: ceil(log2 n) taken from the
    // exponent of n - 1 as a 32-bit float (so values that the conversion rounds
    // up to a power of two land one class higher), at least 5. A value above 31
    // means the request is too large to be served.
    static unsigned select_class(uint64_t n) {
        if (n <= 32) return 5;
        const uint64_t m = n - 1;
        unsigned k;
        if (m < (uint64_t{1} << 24)) {
            k = static_cast<unsigned>(std::bit_width(m));  // exact in a float
        } else {
            const float f = static_cast<float>(m);
            k = ((std::bit_cast<uint32_t>(f) >> 23) & 0xffu) - 127u + 1u;
        }
        return k;
    }
    // Pages currently held by one class (available and full), for diagnostics.
    uint32_t page_count(unsigned size_class);

    struct core;

private:
    friend struct pfixed_access;  // batched transfers of the per-thread block cache
    core* core_ = nullptr;
};

namespace oxa {

// One pool: a page allocator and the count of bytes handed out from it. One
// belongs to each thread that allocates; CMemorySingle keeps a private one.
// Its operations add no owner word: the caller knows which pool a block is from.
class mempool {
public:
    // Creates a pool on the system heap, or null. Destroy with destroy().
    static mempool* create();
    // Destroys the allocator and every page it holds, and frees the pool.
    static void destroy(mempool* pool);

    void* allocate(uint64_t n);
    // Null element allocates; size 0 frees and answers null.
    void* reallocate(void* element, uint64_t n);
    void free(void* element);
    void* resize_in_place(void* element, uint64_t n);
    // The recorded size (the size last asked for); 0 for null.
    uint64_t block_size(const void* element);

    // Bytes handed out and not yet returned.
    uint64_t bytes_in_use() const;
    bool is_orphaned() const { return orphaned != 0; }
    PFixedAllocator* page_allocator() const { return allocator; }

    // Fields, in this order. in_use is updated atomically; orphaned only under
    // the pool registry's mutex.
    std::atomic<uint64_t> in_use{0};
    int32_t orphaned = 0;
    PFixedAllocator* allocator = nullptr;
    // Small blocks that other threads gave back, not yet returned to the page
    // allocator: the owning thread takes the whole list when it next needs
    // pages. Linked through their first word.
    std::atomic<void*> remote_frees{nullptr};
};

namespace memory {

// Block of at least size bytes from the calling thread's pool, or null.
void* allocate(size_t size);
// Null block: as allocate. Size 0: frees, answers null. Otherwise a block with
// the first min(old, size) bytes; a block of another thread's pool moves to the
// calling thread's pool. Null with the block untouched when that fails.
void* reallocate(void* block, size_t size);
// Returns the block to the pool that produced it; null is ignored.
void free(void* block);
// The same block when size stays within its size class, else null.
void* resize_in_place(void* block, size_t size);
// Usable size of a block (the size last asked for); 0 for null.
size_t block_size(const void* block);
// Detaches the calling thread's pool. Called when a thread ends: the pool is
// destroyed when none of its blocks is held, else left orphaned until its last
// block comes back. Threads started by any means release their pool on their
// own at exit; calling it earlier is harmless (a later allocation makes a new
// pool).
void release_thread_pool();

// Block aligned to alignment (a power of two; below 8 it becomes 8) from the
// calling thread's pool; null for a bad alignment.
void* aligned_allocate(size_t size, size_t alignment);
// Null block: as aligned_allocate. Size 0: frees, answers null. Bad alignment
// with a block: null, block untouched. Keeps the first min(old, size) bytes.
void* aligned_reallocate(void* block, size_t size, size_t alignment);
void aligned_free(void* block);
// The deleter of a std::unique_ptr that holds an aligned block.
struct aligned_deleter {
    void operator()(void* block) const noexcept { aligned_free(block); }
};
// The size asked for when the block was made (alignment as given then); 0 for null.
size_t aligned_size(const void* block, size_t alignment);

// The same three on the system heap.
void* sys_aligned_allocate(size_t size, size_t alignment);
void* sys_aligned_reallocate(void* block, size_t size, size_t alignment);
void sys_aligned_free(void* block);

// Gives a class its own allocation operators on the calling thread's pool,
// aligned to A bytes (16 by default). No data, no virtual operations.
template <unsigned A>
struct class_linker_a {
    static void* operator new(size_t n) {
        void* p = aligned_allocate(n, A);
        if (p == nullptr) throw std::bad_alloc();
        return p;
    }
    static void* operator new(size_t n, const std::nothrow_t&) noexcept {
        return aligned_allocate(n, A);
    }
    static void* operator new(size_t n, std::align_val_t al) {
        void* p = aligned_allocate(n, static_cast<size_t>(al) > A ? static_cast<size_t>(al) : A);
        if (p == nullptr) throw std::bad_alloc();
        return p;
    }
    static void* operator new(size_t n, std::align_val_t al, const std::nothrow_t&) noexcept {
        return aligned_allocate(n, static_cast<size_t>(al) > A ? static_cast<size_t>(al) : A);
    }
    static void* operator new(size_t, void* where) noexcept { return where; }
    static void operator delete(void* p) noexcept { aligned_free(p); }
    static void operator delete(void* p, std::align_val_t) noexcept { aligned_free(p); }
    static void operator delete(void* p, const std::nothrow_t&) noexcept { aligned_free(p); }
    static void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
        aligned_free(p);
    }
    static void operator delete(void*, void*) noexcept {}
};
struct class_linker : class_linker_a<16u> {};

// The same on the system heap.
template <unsigned A>
struct class_linker_sys_a {
    static void* operator new(size_t n) {
        void* p = sys_aligned_allocate(n, A);
        if (p == nullptr) throw std::bad_alloc();
        return p;
    }
    static void* operator new(size_t n, const std::nothrow_t&) noexcept {
        return sys_aligned_allocate(n, A);
    }
    static void* operator new(size_t n, std::align_val_t al) {
        void* p =
            sys_aligned_allocate(n, static_cast<size_t>(al) > A ? static_cast<size_t>(al) : A);
        if (p == nullptr) throw std::bad_alloc();
        return p;
    }
    static void* operator new(size_t n, std::align_val_t al, const std::nothrow_t&) noexcept {
        return sys_aligned_allocate(n, static_cast<size_t>(al) > A ? static_cast<size_t>(al) : A);
    }
    static void* operator new(size_t, void* where) noexcept { return where; }
    static void operator delete(void* p) noexcept { sys_aligned_free(p); }
    static void operator delete(void* p, std::align_val_t) noexcept { sys_aligned_free(p); }
    static void operator delete(void* p, const std::nothrow_t&) noexcept { sys_aligned_free(p); }
    static void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
        sys_aligned_free(p);
    }
    static void operator delete(void*, void*) noexcept {}
};
struct class_linker_sys : class_linker_sys_a<16u> {};

// Standard-library allocator on the system heap (for the allocator's own
// bookkeeping and containers that must not live in a pool).
template <class T>
struct allocator_s {
    using value_type = T;
    allocator_s() noexcept = default;
    template <class U>
    allocator_s(const allocator_s<U>&) noexcept {}
    T* allocate(size_t n) {
        if (n > std::numeric_limits<size_t>::max() / sizeof(T)) throw std::bad_alloc();
        void* p = sys_aligned_allocate(n * sizeof(T), alignof(T) > 8 ? alignof(T) : 8);
        if (p == nullptr) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) noexcept { sys_aligned_free(p); }
    template <class U>
    bool operator==(const allocator_s<U>&) const noexcept {
        return true;
    }
};

}  // namespace memory
}  // namespace oxa
