// Pool allocator, page allocator and aligned blocks, on one thread.

#include "oxalib/memory.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/pool_diag.h"
#include "kestrov/testing.h"

namespace {

using oxa::memory::aligned_allocate;
using oxa::memory::aligned_free;
using oxa::memory::aligned_reallocate;
using oxa::memory::aligned_size;

void fill(void* p, size_t n, unsigned seed) {
    auto* b = static_cast<unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(seed + i * 131);
}

bool check(const void* p, size_t n, unsigned seed) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) {
        if (b[i] != static_cast<unsigned char>(seed + i * 131)) return false;
    }
    return true;
}

TEST(PageAllocator, SizeClassGeometry) {
    struct row {
        unsigned cls;
        uint64_t element, capacity, page_bytes;
    };
    const row rows[] = {
        {5, 32, 83, 4064},
        {6, 64, 50, 4080},
        {7, 128, 27, 3968},
        {8, 256, 29, 7968},
        {9, 512, 15, 8000},
        {10, 1024, 15, 15680},
        {11, 2048, 15, 31040},
        {12, 4096, 15, 61760},
        {13, 8192, 7, 57536},
        {14, 16384, 3, 49280},
        {15, 32768, 3, 98432},
        {16, 65536, 1, 65536 + 96},
        {20, 1u << 20, 1, (1u << 20) + 96},
        {31, 1ull << 31, 1, (1ull << 31) + 96},
    };
    for (const row& r : rows) {
        const auto g = PFixedAllocator::geometry(r.cls);
        EXPECT_EQ(g.element_size, r.element) << "class " << r.cls;
        EXPECT_EQ(g.capacity, r.capacity) << "class " << r.cls;
        EXPECT_EQ(g.page_bytes, r.page_bytes) << "class " << r.cls;
    }
}

TEST(PageAllocator, ClassSelection) {
    struct row {
        uint64_t n;
        unsigned cls;
    };
    const row rows[] = {
        {0, 5},
        {1, 5},
        {2, 5},
        {32, 5},
        {33, 6},
        {64, 6},
        {65, 7},
        {4096, 12},
        {4097, 13},
        {65536, 16},
        {65537, 17},
        {(1u << 24), 24},
        {(1u << 24) + 1, 25},
        // 2^25 - 1 becomes 2^25 as a float, so a request of exactly 2^25 lands a class higher.
        {(1u << 25), 26},
        {(1ull << 30) + 1, 31},
        {(1ull << 31) + 1, 32},
        {UINT64_MAX, 65},
    };
    for (const row& r : rows) EXPECT_EQ(PFixedAllocator::select_class(r.n), r.cls) << r.n;
}

TEST(PageAllocator, PagesComeAndGo) {
    PFixedAllocator a;
    ASSERT_TRUE(a.valid());
    // Fill one page of class 5 exactly, then one element more.
    std::vector<void*> blocks;
    for (int i = 0; i < 83; ++i) blocks.push_back(a.Allocate(20));
    EXPECT_EQ(a.page_count(5), 1u);
    blocks.push_back(a.Allocate(20));
    EXPECT_EQ(a.page_count(5), 2u);
    for (void* b : blocks) {
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(a.BlockSize(b), 20u);
    }
    // The full page goes back to the system once all its slots are free; the
    // second page, never fully carved, stays.
    for (void* b : blocks) a.Free(b);
    EXPECT_EQ(a.page_count(5), 1u);

    // A 64 KB element is alone on its page, which goes back at once.
    void* big = a.Allocate(65536);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(a.page_count(16), 1u);
    std::memset(big, 0x5a, 65536);
    a.Free(big);
    EXPECT_EQ(a.page_count(16), 0u);
}

TEST(PageAllocator, FreeSlotsReusedLastInFirstOut) {
    PFixedAllocator a;
    void* x = a.Allocate(40);
    void* y = a.Allocate(40);
    void* z = a.Allocate(40);
    a.Free(x);
    a.Free(z);
    EXPECT_EQ(a.Allocate(50), z);
    EXPECT_EQ(a.Allocate(50), x);
    a.Free(y);
}

TEST(PageAllocator, ReallocateAndResize) {
    PFixedAllocator a;
    auto* p = static_cast<unsigned char*>(a.Allocate(100));  // class 7
    fill(p, 100, 3);
    EXPECT_EQ(a.Reallocate(p, 128), p);  // same class: same element
    EXPECT_EQ(a.BlockSize(p), 128u);
    EXPECT_EQ(a.ResizeInPlace(p, 65), p);
    EXPECT_EQ(a.ResizeInPlace(p, 64), nullptr);  // class 6
    EXPECT_EQ(a.BlockSize(p), 65u);
    void* q = a.Reallocate(p, 1000);
    ASSERT_NE(q, nullptr);
    EXPECT_NE(q, p);
    EXPECT_TRUE(check(q, 65, 3));
    EXPECT_EQ(a.Reallocate(q, 0), nullptr);
    // Requests that select no class, and empty ones, are refused.
    EXPECT_EQ(a.Allocate(0), nullptr);
    EXPECT_EQ(a.Allocate((1ull << 31) + 1), nullptr);
    a.Free(nullptr);
    EXPECT_EQ(a.BlockSize(nullptr), 0u);
}

TEST(PoolAllocator, SizeClassOfBlocks) {
    // The pool asks its allocator for the size plus the 8-byte owner word.
    void* b24 = oxa::memory::allocate(24);  // 32 bytes: class 5
    void* b25 = oxa::memory::allocate(25);  // 33 bytes: class 6
    ASSERT_NE(b24, nullptr);
    ASSERT_NE(b25, nullptr);
    EXPECT_EQ(oxa::memory::block_size(b24), 24u);
    EXPECT_EQ(oxa::memory::block_size(b25), 25u);
    EXPECT_EQ(oxa::memory::resize_in_place(b24, 1), b24);
    EXPECT_EQ(oxa::memory::resize_in_place(b24, 25), nullptr);
    EXPECT_EQ(oxa::memory::block_size(b24), 1u);
    EXPECT_EQ(oxa::memory::resize_in_place(b25, 56), b25);
    EXPECT_EQ(oxa::memory::resize_in_place(b25, 24), nullptr);
    EXPECT_EQ(oxa::memory::block_size(b25), 56u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b24) % 8, 0u);
    oxa::memory::free(b24);
    oxa::memory::free(b25);
}

TEST(PoolAllocator, ReallocateKeepsContents) {
    void* p = oxa::memory::reallocate(nullptr, 40);  // null allocates
    ASSERT_NE(p, nullptr);
    fill(p, 40, 7);
    EXPECT_EQ(oxa::memory::reallocate(p, 50), p);  // still within 64 bytes
    EXPECT_EQ(oxa::memory::reallocate(p, 50), p);  // same size
    void* q = oxa::memory::reallocate(p, 5000);
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(check(q, 40, 7));
    void* r = oxa::memory::reallocate(q, 10);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(check(r, 10, 7));
    EXPECT_EQ(oxa::memory::block_size(r), 10u);
    EXPECT_EQ(oxa::memory::reallocate(r, 0), nullptr);  // size 0 frees

    oxa::memory::free(nullptr);
    EXPECT_EQ(oxa::memory::block_size(nullptr), 0u);
    EXPECT_EQ(oxa::memory::resize_in_place(nullptr, 8), nullptr);
    EXPECT_EQ(oxa::memory::allocate(SIZE_MAX), nullptr);
    EXPECT_EQ(oxa::memory::allocate(size_t{1} << 31), nullptr);  // beyond the largest class
}

TEST(PoolAllocator, InUseCountsRecordedSizes) {
    void* warm = oxa::memory::allocate(1);
    oxa::mempool* pool = oxa::memory::detail::current_pool();
    ASSERT_NE(pool, nullptr);
    const uint64_t before = pool->bytes_in_use();
    void* p = oxa::memory::allocate(100);
    EXPECT_EQ(pool->bytes_in_use(), before + 108);
    p = oxa::memory::reallocate(p, 1000);
    EXPECT_EQ(pool->bytes_in_use(), before + 1008);
    EXPECT_EQ(oxa::memory::resize_in_place(p, 600), p);
    EXPECT_EQ(pool->bytes_in_use(), before + 608);
    oxa::memory::free(p);
    EXPECT_EQ(pool->bytes_in_use(), before);
    oxa::memory::free(warm);
}

// The same aligned-block checks on the pool and on the system heap.
struct aligned_ops {
    const char* name;
    void* (*allocate)(size_t, size_t);
    void* (*reallocate)(void*, size_t, size_t);
    void (*free)(void*);
};

class AlignedBlocks : public ::testing::TestWithParam<aligned_ops> {};

TEST_P(AlignedBlocks, Alignments) {
    const aligned_ops& ops = GetParam();
    struct row {
        size_t alignment;
        size_t expected;  // 0: refused
    };
    const row rows[] = {{0, 0}, {3, 0},   {24, 0},  {1, 8},      {4, 8},
                        {8, 8}, {16, 16}, {64, 64}, {4096, 4096}};
    for (const row& r : rows) {
        void* p = ops.allocate(100, r.alignment);
        if (r.expected == 0) {
            EXPECT_EQ(p, nullptr) << r.alignment;
            continue;
        }
        ASSERT_NE(p, nullptr) << r.alignment;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % r.expected, 0u) << r.alignment;
        fill(p, 100, 1);
        ops.free(p);
    }
    ops.free(nullptr);
}

TEST_P(AlignedBlocks, ReallocateKeepsContents) {
    const aligned_ops& ops = GetParam();
    void* p = ops.reallocate(nullptr, 300, 16);
    ASSERT_NE(p, nullptr);
    fill(p, 300, 9);
    EXPECT_EQ(ops.reallocate(p, 400, 24), nullptr);  // bad alignment: block kept
    EXPECT_TRUE(check(p, 300, 9));
    const size_t sizes[] = {310, 2000, 50, 9000};
    const size_t alignments[] = {16, 256, 8, 64};
    size_t kept = 300;
    for (int i = 0; i < 4; ++i) {
        p = ops.reallocate(p, sizes[i], alignments[i]);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignments[i], 0u);
        kept = kept < sizes[i] ? kept : sizes[i];
        EXPECT_TRUE(check(p, kept, 9)) << "step " << i;
        fill(p, sizes[i], 9);
        kept = sizes[i];
    }
    EXPECT_EQ(ops.reallocate(p, 0, 64), nullptr);  // size 0 frees
    EXPECT_EQ(ops.reallocate(nullptr, 10, 12), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Heaps, AlignedBlocks,
    ::testing::Values(aligned_ops{"pool", oxa::memory::aligned_allocate,
                                  oxa::memory::aligned_reallocate, oxa::memory::aligned_free},
                      aligned_ops{"system", oxa::memory::sys_aligned_allocate,
                                  oxa::memory::sys_aligned_reallocate,
                                  oxa::memory::sys_aligned_free}),
    [](const ::testing::TestParamInfo<aligned_ops>& info) { return info.param.name; });

TEST(PoolAllocator, AlignedSizeIsTheAskedSize) {
    for (size_t alignment : {size_t{8}, size_t{16}, size_t{64}}) {
        for (size_t n : {size_t{1}, size_t{100}, size_t{4000}}) {
            void* p = aligned_allocate(n, alignment);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(aligned_size(p, alignment), n);
            aligned_free(p);
        }
    }
    EXPECT_EQ(aligned_size(nullptr, 16), 0u);
    // An in-place resize keeps an aligned block where it is.
    void* p = aligned_allocate(100, 16);
    EXPECT_EQ(aligned_reallocate(p, 110, 16), p);
    EXPECT_EQ(aligned_size(p, 16), 110u);
    aligned_free(p);
}

TEST(ClassLinker, ObjectsAreSixteenByteAligned) {
    struct pooled : oxa::memory::class_linker {
        char c[3];
    };
    struct wide : oxa::memory::class_linker_a<64u> {
        char c[3];
    };
    struct system : oxa::memory::class_linker_sys {
        double d;
    };
    auto* a = new pooled;
    auto* b = new wide;
    auto* c = new system;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 64, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(c) % 16, 0u);
    // Pool objects carry the calling thread's pool as their owner.
    EXPECT_EQ(oxa::memory::detail::owner_of_block(
                  *reinterpret_cast<void**>(reinterpret_cast<uintptr_t>(a) - 8)),
              oxa::memory::detail::current_pool());
    delete a;
    delete b;
    delete c;
}

// At exit the pools' clean-up runs before handlers registered earlier; a block
// freed by such a handler brings its pool back, and one more pass reclaims it
// and the registry.
void* g_held_at_exit = nullptr;

void exit_with_block_held() {
    if (oxa::memory::detail::registry_exists()) std::_Exit(4);  // the order below needs this
    std::atexit([] { std::_Exit(oxa::memory::detail::registry_exists() ? 3 : 0); });
    std::atexit([] {
        // The main thread's pool is orphaned by now: the block is still usable.
        if (static_cast<unsigned char*>(g_held_at_exit)[99] != 0x77) std::_Exit(2);
        oxa::memory::free(g_held_at_exit);
    });
    g_held_at_exit = oxa::memory::allocate(100);
    std::memset(g_held_at_exit, 0x77, 100);
    std::exit(1);
}

TEST(PoolAllocatorDeathTest, ExitReclaimsPoolsFreedLate) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exit_with_block_held(), ::testing::ExitedWithCode(0), "");
}

#if !defined(__SANITIZE_THREAD__)
// A page the system refuses gives null and one error line on standard output.
void allocate_beyond_address_limit() {
    dup2(STDERR_FILENO, STDOUT_FILENO);  // the death test watches standard error
    rlimit lim{};
    lim.rlim_cur = lim.rlim_max = size_t{256} << 20;
    setrlimit(RLIMIT_AS, &lim);
    void* p = oxa::memory::allocate(size_t{512} << 20);
    std::fflush(stdout);
    std::_Exit(p == nullptr ? 0 : 1);
}

TEST(PoolAllocatorDeathTest, ExhaustedMemoryIsReported) {
    // The address sanitizer's shadow memory alone is past such a limit.
    KESTROV_SKIP_UNDER_SANITIZERS("an address-space limit");
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(allocate_beyond_address_limit(), ::testing::ExitedWithCode(0),
                "<oxamem> \\|E\\| could not allocate memory page: err\\[12\\]");
}
#endif

// The sanitizer still sees overflows and use after free inside pool pages.
// The stores go through the C library's memset, which the sanitizer checks
// even where the test's own code is not instrumented.
void StoreByte(void* at) {
    void* (*volatile set)(void*, int, size_t) = std::memset;
    set(at, 1, 1);
}

TEST(PoolAllocatorDeathTest, SanitizerSeesPoolBlocks) {
    if (!kestrov::testing::UnderSanitizers())
        KESTROV_SKIP_NOT_IN_THIS_BUILD() << "built without the sanitizers";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            auto* p = static_cast<char*>(oxa::memory::allocate(20));
            StoreByte(p + 20);
        },
        "use-after-poison|unknown-crash");
    EXPECT_DEATH(
        {
            auto* p = static_cast<char*>(oxa::memory::allocate(20));
            StoreByte(p - 1);
        },
        "use-after-poison");
    EXPECT_DEATH(
        {
            auto* p = static_cast<char*>(oxa::memory::allocate(100));
            oxa::memory::free(p);
            StoreByte(p);
        },
        "use-after-poison");
}

}  // namespace
