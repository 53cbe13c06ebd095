// Aligned blocks on the pool and on the system heap.
//
// An aligned block lives inside a raw block of size + alignment + 7 bytes; the
// returned address is (raw + alignment + 7) rounded down to the alignment, and
// the raw block's address is stored in the 8 bytes just below it. The raw
// address is found again from the returned address with its three low bits
// cleared, minus 8.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "oxalib/memory.h"

namespace oxa::memory {
namespace {

constexpr uint64_t kSysHeader = 8;

// System block: malloc of size + 8, the size in the first 8 bytes.
void* sys_allocate(uint64_t size) {
    if (size > SIZE_MAX - kSysHeader) return nullptr;
    auto* p = static_cast<unsigned char*>(std::malloc(size + kSysHeader));
    if (p == nullptr) return nullptr;
    std::memcpy(p, &size, sizeof size);
    return p + kSysHeader;
}

void sys_free(void* block) {
    if (block != nullptr) std::free(static_cast<unsigned char*>(block) - kSysHeader);
}

uint64_t sys_size(const void* block) {
    uint64_t size;
    std::memcpy(&size, static_cast<const unsigned char*>(block) - kSysHeader, sizeof size);
    return size;
}

struct raw_ops {
    void* (*allocate)(uint64_t);
    void (*free)(void*);
    void* (*resize_in_place)(void*, uint64_t);  // null: never resizes in place
    uint64_t (*size)(const void*);
};

static_assert(sizeof(size_t) == sizeof(uint64_t), "64-bit targets only");

const raw_ops kPoolOps = {
    [](uint64_t n) -> void* { return allocate(n); },
    [](void* p) { memory::free(p); },
    [](void* p, uint64_t n) -> void* { return memory::resize_in_place(p, n); },
    [](const void* p) -> uint64_t { return block_size(p); },
};

const raw_ops kSysOps = {sys_allocate, sys_free, nullptr, sys_size};

bool is_power_of_two(uint64_t a) { return a != 0 && (a & (a - 1)) == 0; }

unsigned char* raw_of(const void* block) {
    const uintptr_t slot = (reinterpret_cast<uintptr_t>(block) & ~uintptr_t{7}) - 8;
    unsigned char* raw;
    std::memcpy(&raw, reinterpret_cast<const void*>(slot), sizeof raw);
    return raw;
}

unsigned char* place(unsigned char* raw, uint64_t alignment) {
    const uintptr_t a = (reinterpret_cast<uintptr_t>(raw) + alignment + 7) & ~(alignment - 1);
    auto* aligned = reinterpret_cast<unsigned char*>(a);
    std::memcpy(aligned - 8, &raw, sizeof raw);
    return aligned;
}

void* aligned_allocate_with(const raw_ops& ops, uint64_t size, uint64_t alignment) {
    if (!is_power_of_two(alignment)) return nullptr;
    if (alignment < 8) alignment = 8;
    if (size > UINT64_MAX - alignment - 7) return nullptr;
    auto* raw = static_cast<unsigned char*>(ops.allocate(size + alignment + 7));
    if (raw == nullptr) return nullptr;
    return place(raw, alignment);
}

void aligned_free_with(const raw_ops& ops, void* block) {
    if (block != nullptr) ops.free(raw_of(block));
}

void* aligned_reallocate_with(const raw_ops& ops, void* block, uint64_t size, uint64_t alignment) {
    if (block == nullptr) return aligned_allocate_with(ops, size, alignment);
    if (size == 0) {
        aligned_free_with(ops, block);
        return nullptr;
    }
    if (!is_power_of_two(alignment)) return nullptr;
    if (alignment < 8) alignment = 8;
    if (size > UINT64_MAX - alignment - 7) return nullptr;
    const uint64_t raw_size = size + alignment + 7;
    auto* old_aligned = static_cast<unsigned char*>(block);
    unsigned char* old_raw = raw_of(block);
    const uint64_t old_raw_size = ops.size(old_raw);
    const uint64_t offset = static_cast<uint64_t>(old_aligned - old_raw);

    unsigned char* raw = nullptr;
    if (ops.resize_in_place != nullptr && offset < alignment + 7) {
        raw = static_cast<unsigned char*>(ops.resize_in_place(old_raw, raw_size));
    }
    const bool moved = raw == nullptr;
    if (moved) {
        raw = static_cast<unsigned char*>(ops.allocate(raw_size));
        if (raw == nullptr) return nullptr;
    }
    const uintptr_t a = (reinterpret_cast<uintptr_t>(raw) + alignment + 7) & ~(alignment - 1);
    auto* aligned = reinterpret_cast<unsigned char*>(a);
    const uint64_t tail = old_raw_size - offset;
    const uint64_t keep = tail < size ? tail : size;
    if (aligned != old_aligned) std::memmove(aligned, old_aligned, keep);
    if (moved) ops.free(old_raw);
    std::memcpy(aligned - 8, &raw, sizeof raw);
    return aligned;
}

uint64_t aligned_size_with(const raw_ops& ops, const void* block, uint64_t alignment) {
    if (block == nullptr) return 0;
    const uint64_t w = alignment < 8 ? 8 : alignment;
    const uint64_t raw = ops.size(raw_of(block));
    return raw > w + 7 ? raw - w - 7 : 0;
}

}  // namespace

void* aligned_allocate(size_t size, size_t alignment) {
    return aligned_allocate_with(kPoolOps, size, alignment);
}

void* aligned_reallocate(void* block, size_t size, size_t alignment) {
    return aligned_reallocate_with(kPoolOps, block, size, alignment);
}

void aligned_free(void* block) { aligned_free_with(kPoolOps, block); }

size_t aligned_size(const void* block, size_t alignment) {
    return aligned_size_with(kPoolOps, block, alignment);
}

void* sys_aligned_allocate(size_t size, size_t alignment) {
    return aligned_allocate_with(kSysOps, size, alignment);
}

void* sys_aligned_reallocate(void* block, size_t size, size_t alignment) {
    return aligned_reallocate_with(kSysOps, block, size, alignment);
}

void sys_aligned_free(void* block) { aligned_free_with(kSysOps, block); }

}  // namespace oxa::memory
