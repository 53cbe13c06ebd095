// The core module's create entry and the three IMemory allocators.

#include "oxalib/module.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#if defined(OXALIB_TEST_FILE_CLASSES)
#include "oxalib/file.h"
#endif

namespace {

using ovix::IMemory;
using ovix::SIdRecord;
using ovix::ovixcore::CreateInstance;
using ovix::ovixcore::kModuleId;

TEST(CreateInstance, Refusals) {
    void* out = reinterpret_cast<void*>(0x1234);
    struct row {
        SIdRecord id;
        uint32_t code;
    };
    const row rows[] = {
        {{ovix::ovixcore::kClassMemorySingle, 2, kModuleId}, 8},   // version
        {{ovix::ovixcore::kClassMemorySingle, 0, kModuleId}, 8},   // version
        {{ovix::ovixcore::kClassMemorySingle, 1, 0x79c79382}, 8},  // another module
        {{0x6884ff9f, 1, kModuleId}, 8},                           // unknown class
        {{0, 1, kModuleId}, 8},                                    // unknown class
    };
    for (const row& r : rows) {
        EXPECT_EQ(CreateInstance(&r.id, &out), r.code) << std::hex << r.id.class_id;
        EXPECT_EQ(out, reinterpret_cast<void*>(0x1234));
    }
    // A missing out pointer answers 4 whatever the record holds.
    const SIdRecord good{ovix::ovixcore::kClassMemorySingle, 1, kModuleId};
    const SIdRecord bad{0xdeadbeef, 7, 0};
    EXPECT_EQ(CreateInstance(&good, nullptr), 4u);
    EXPECT_EQ(CreateInstance(&bad, nullptr), 4u);
    EXPECT_EQ(CreateInstance(nullptr, nullptr), 4u);
    EXPECT_EQ(CreateInstance(nullptr, &out), 3u);
}

#if defined(OXALIB_TEST_FILE_CLASSES)
TEST(CreateInstance, StreamFile) {
    const SIdRecord id{ovix::ovixcore::kClassFile, 1, kModuleId};
    void* out = nullptr;
    ASSERT_EQ(CreateInstance(&id, &out), 0u);
    auto* file = static_cast<ovix::IFile*>(out);
    EXPECT_FALSE(file->IsOpen());
    EXPECT_EQ(file->Release(), 0u);
    const SIdRecord v2{ovix::ovixcore::kClassFile, 2, kModuleId};
    EXPECT_EQ(CreateInstance(&v2, &out), 8u);
}
#endif

struct allocator_case {
    const char* name;
    uint32_t class_id;
    uint32_t info_code;
};

class Allocators : public ::testing::TestWithParam<allocator_case> {
protected:
    void SetUp() override {
        const SIdRecord id{GetParam().class_id, 1, kModuleId};
        void* out = nullptr;
        ASSERT_EQ(CreateInstance(&id, &out), 0u);
        mem_ = static_cast<IMemory*>(out);
    }
    void TearDown() override {
        if (mem_ != nullptr) mem_->Destroy();
    }
    IMemory* mem_ = nullptr;
};

TEST_P(Allocators, InfoRecord) {
    unsigned char buf[20];
    std::memset(buf, 0xee, sizeof buf);
    EXPECT_EQ(mem_->GetInfo(buf, 4), GetParam().info_code);
    if (GetParam().info_code == 0) {
        for (int i = 0; i < 4; ++i) EXPECT_EQ(buf[i], 0);
        EXPECT_EQ(buf[4], 0xee);
        EXPECT_EQ(mem_->GetInfo(buf, 20), 0u);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(buf[i], 0);
        EXPECT_EQ(buf[16], 0xee);
        EXPECT_EQ(mem_->GetInfo(nullptr, 4), 3u);
    } else {
        EXPECT_EQ(buf[0], 0xee);
    }
}

TEST_P(Allocators, BasicBlocks) {
    auto* p = static_cast<unsigned char*>(mem_->Alloc(100));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(mem_->GetSize(p), 100u);
    for (int i = 0; i < 100; ++i) p[i] = static_cast<unsigned char>(i);
    EXPECT_EQ(mem_->ResizeInPlace(p, 110), p);
    EXPECT_EQ(mem_->GetSize(p), 110u);
    EXPECT_EQ(mem_->ResizeInPlace(p, 5000), nullptr);
    auto* q = static_cast<unsigned char*>(mem_->Realloc(p, 5000));
    ASSERT_NE(q, nullptr);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(q[i], i);
    EXPECT_EQ(mem_->Realloc(q, 0), nullptr);
    mem_->Free(nullptr);
    mem_->FreeAligned(nullptr);
    EXPECT_EQ(mem_->GetAlignedSize(nullptr, 16), 0u);
}

TEST_P(Allocators, AlignedBlocks) {
    void* p = mem_->AllocAligned(100, 64);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
    EXPECT_GE(mem_->GetAlignedSize(p, 64), 100u);
    std::memset(p, 1, 100);
    mem_->FreeAligned(p);

    EXPECT_EQ(mem_->AllocAligned(100, 24), nullptr);
    // Only the low 32 bits of the alignment are checked for a power of two.
    EXPECT_EQ(mem_->AllocAligned(100, (uint64_t{3} << 32) | 24), nullptr);
    void* z = mem_->AllocAligned(10, 0);  // becomes 8
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(z) % 8, 0u);
    mem_->FreeAligned(z);
}

TEST_P(Allocators, ReallocAlignedWithOffset) {
    // The member at `offset` is the aligned one.
    auto* a = static_cast<unsigned char*>(mem_->ReallocAligned(nullptr, 100, 32, 8));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ((reinterpret_cast<uintptr_t>(a) + 8) % 32, 0u);
    for (int i = 0; i < 100; ++i) a[i] = static_cast<unsigned char>(i * 3);

    struct step {
        uint64_t size, alignment, offset;
    };
    const step steps[] = {{120, 32, 8}, {4000, 64, 12}, {90, 16, 3}, {3000, 128, 0}};
    uint64_t kept = 100;
    for (const step& s : steps) {
        a = static_cast<unsigned char*>(mem_->ReallocAligned(a, s.size, s.alignment, s.offset));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ((reinterpret_cast<uintptr_t>(a) + s.offset) % s.alignment, 0u);
        kept = kept < s.size ? kept : s.size;
        for (uint64_t i = 0; i < kept; ++i) {
            ASSERT_EQ(a[i], static_cast<unsigned char>(i * 3)) << s.size << " " << i;
        }
        for (uint64_t i = 0; i < s.size; ++i) a[i] = static_cast<unsigned char>(i * 3);
        kept = s.size;
    }
    // Refusals leave the block as it was.
    EXPECT_EQ(mem_->ReallocAligned(a, 200, 48, 0), nullptr);    // two bits set
    EXPECT_EQ(mem_->ReallocAligned(a, 200, 16, 200), nullptr);  // offset beyond the size
    EXPECT_EQ(a[2999], static_cast<unsigned char>(2999 * 3));
    EXPECT_EQ(mem_->ReallocAligned(a, 0, 16, 0), nullptr);  // size 0 frees

    EXPECT_EQ(mem_->ReallocAligned(nullptr, 100, 24, 0), nullptr);
    EXPECT_EQ(mem_->ReallocAligned(nullptr, 10, 16, 10), nullptr);
    void* b = mem_->ReallocAligned(nullptr, 100, 32, 8);
    mem_->FreeAligned(b);
}

INSTANTIATE_TEST_SUITE_P(
    Core, Allocators,
    ::testing::Values(allocator_case{"ThreadLocal", ovix::ovixcore::kClassMemoryThreadLocal, 0},
                      allocator_case{"Single", ovix::ovixcore::kClassMemorySingle, 0},
                      allocator_case{"SingleRaw", ovix::ovixcore::kClassMemorySingleRaw, 7}),
    [](const ::testing::TestParamInfo<allocator_case>& info) { return info.param.name; });

// Blocks still held when a private allocator is destroyed go with it (the
// leak checker of the sanitizer build would report them otherwise).
TEST(PrivateAllocators, DestroyReleasesHeldBlocks) {
    for (uint32_t class_id :
         {ovix::ovixcore::kClassMemorySingle, ovix::ovixcore::kClassMemorySingleRaw}) {
        const SIdRecord id{class_id, 1, kModuleId};
        void* out = nullptr;
        ASSERT_EQ(CreateInstance(&id, &out), 0u);
        auto* mem = static_cast<IMemory*>(out);
        for (int i = 0; i < 200; ++i) {
            ASSERT_NE(mem->Alloc(static_cast<uint64_t>(i) * 97 + 1), nullptr);
            ASSERT_NE(mem->AllocAligned(static_cast<uint64_t>(i) * 13 + 1, 32), nullptr);
        }
        ASSERT_NE(mem->Alloc(100000), nullptr);
        if (class_id == ovix::ovixcore::kClassMemorySingle) {
            EXPECT_GT(static_cast<ovix::ovixcore::CMemorySingle*>(mem)->bytes_in_use(), 100000u);
        }
        mem->Destroy();
    }
}

}  // namespace
