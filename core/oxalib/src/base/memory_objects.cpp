// The three allocators behind ovix::IMemory.
//
// The aligned operations are built only on Alloc, Free, ResizeInPlace and
// GetSize of one allocator (the object itself), so CMemoryBase holds them once
// for all three. An aligned block lives inside a raw block; the raw address is stored
// in the 8 bytes at (aligned address with its low three bits cleared) - 8.

#include <bit>
#include <cstdint>
#include <cstring>
#include <new>

#include "oxalib/module.h"

namespace ovix::ovixcore {
namespace {

// Zero passes here, and callers then raise it to 8. For 16, 16 & 15 is 0, so it passes; for 12, 12
// & 11 is 8, so it is refused.
bool low_bits_bad(uint64_t alignment) {
    const auto a = static_cast<uint32_t>(alignment);
    return a != 0 && (a & (a - 1)) != 0;
}

// Works without knowing the alignment or offset, because place keeps the slot at a fixed spot
// below the block. The block must come from the aligned operations; for any other pointer the 8
// bytes read are not a raw address.
unsigned char* raw_of(const void* block) {
    const uintptr_t slot = (reinterpret_cast<uintptr_t>(block) & ~uintptr_t{7}) - 8;
    unsigned char* raw;
    std::memcpy(&raw, reinterpret_cast<const void*>(slot), sizeof raw);
    return raw;
}

// The address a in a raw block with a + offset a multiple of w; the raw
// address is stored just below a rounded down to 8.
unsigned char* place(unsigned char* raw, uint64_t offset, uint64_t v, uint64_t w) {
    // Rounding down after adding w + 7 leaves a at least v + 8 bytes above raw, so the slot fits,
    // and at most v + w + 7, so size bytes still fit behind it. With raw 0x1000, offset 4, v 4 and
    // w 16, x is 0x1010, a is 0x100C and the slot is 0x1000.
    const uintptr_t x = (reinterpret_cast<uintptr_t>(raw) + offset + v + w + 7) & ~(w - 1);
    auto* a = reinterpret_cast<unsigned char*>(x - offset);
    std::memcpy(a - v - 8, &raw, sizeof raw);
    return a;
}

// size + v + w + 7, false when it does not fit in 64 bits.
bool raw_size_of(uint64_t size, uint64_t v, uint64_t w, uint64_t* out) {
    uint64_t t;
    return !__builtin_add_overflow(size, v + 7, &t) && !__builtin_add_overflow(t, w, out);
}

void* alloc_aligned(IMemory* m, uint64_t size, uint64_t alignment) {
    if (low_bits_bad(alignment)) return nullptr;
    const uint64_t w = alignment < 8 ? 8 : alignment;
    uint64_t raw_size;
    if (!raw_size_of(size, 0, w, &raw_size)) return nullptr;
    auto* raw = static_cast<unsigned char*>(m->Alloc(raw_size));
    if (raw == nullptr) return nullptr;
    return place(raw, 0, 0, w);
}

void free_aligned(IMemory* m, void* block) {
    if (block != nullptr) m->Free(raw_of(block));
}

// Undoes the sum of alloc_aligned: 100 bytes at alignment 16 take a raw block of 123, and 123 - 16
// - 7 gives 100 again. The alignment is not stored, so the caller must pass the one used for the
// allocation.
uint64_t aligned_size(IMemory* m, void* block, uint64_t alignment) {
    if (block == nullptr) return 0;
    const uint64_t w = alignment < 8 ? 8 : alignment;
    const uint64_t raw = m->GetSize(raw_of(block));
    return raw > w + 7 ? raw - w - 7 : 0;
}

void* realloc_aligned(IMemory* m, void* block, uint64_t size, uint64_t alignment, uint64_t offset) {
    const uint64_t w = alignment < 8 ? 8 : alignment;
    // Distance from a down to a multiple of 8: offset 4 gives 4, offset 8 gives 0. It keeps the
    // slot where raw_of looks for it.
    const uint64_t v = (8 - (offset & 7)) & 7;
    if (block == nullptr) {
        if (low_bits_bad(alignment) || (offset >= size && offset != 0)) return nullptr;
        uint64_t raw_size;
        if (!raw_size_of(size, v, w, &raw_size)) return nullptr;
        auto* raw = static_cast<unsigned char*>(m->Alloc(raw_size));
        if (raw == nullptr) return nullptr;
        return place(raw, offset, v, w);
    }
    if (size == 0) {
        m->Free(raw_of(block));
        return nullptr;
    }
    // From here on a null answer leaves the old block valid and still owned by the caller.
    if (std::popcount(alignment) > 1 || offset >= size) return nullptr;
    uint64_t raw_size;
    if (!raw_size_of(size, v, w, &raw_size)) return nullptr;
    auto* old_addr = static_cast<unsigned char*>(block);
    unsigned char* old_raw = raw_of(block);
    const uint64_t old_raw_size = m->GetSize(old_raw);
    const uint64_t distance = static_cast<uint64_t>(old_addr - old_raw);

    unsigned char* raw = nullptr;
    // A block made with a larger alignment or padding may start further into its raw block than
    // the new sizes allow for. Resizing that in place could cut off bytes still to be copied, so
    // it moves to a new raw block instead.
    if (distance < w + v + 7)
        raw = static_cast<unsigned char*>(m->ResizeInPlace(old_raw, raw_size));
    const bool moved = raw == nullptr;
    if (moved) {
        raw = static_cast<unsigned char*>(m->Alloc(raw_size));
        if (raw == nullptr) return nullptr;
    }
    // Computed afresh even when the raw block stayed, since the alignment or offset may differ
    // from the earlier call.
    const uintptr_t x = (reinterpret_cast<uintptr_t>(raw) + offset + v + w + 7) & ~(w - 1);
    auto* a = reinterpret_cast<unsigned char*>(x - offset);
    // Counts what lies between the old address and the end of the old raw block, so the copy reads
    // no further than that.
    const uint64_t tail = old_raw_size > distance ? old_raw_size - distance : 0;
    const uint64_t keep = tail < size ? tail : size;
    // Old and new places may overlap within one raw block, hence memmove.
    if (a != old_addr) std::memmove(a, old_addr, keep);
    if (moved) m->Free(old_raw);
    // Written only after the move: in place, the new slot may lie over old contents that had to be
    // copied first.
    std::memcpy(a - v - 8, &raw, sizeof raw);
    return a;
}

// Writes at most 16 zero bytes: a size of 4 clears 4, and a size of 64 clears 16 and leaves the
// rest as it was.
uint32_t zero_info(void* destination, uint64_t size) {
    if (destination == nullptr) return result::bad_argument;
    const uint64_t info[2] = {0, 0};
    std::memcpy(destination, info, size < sizeof info ? size : sizeof info);
    return result::ok;
}

}  // namespace

// ---- CMemoryBase -----------------------------------------------------------

void CMemoryBase::Destroy() { delete this; }
uint32_t CMemoryBase::GetInfo(void* destination, uint64_t size) {
    return zero_info(destination, size);
}
void* CMemoryBase::AllocAligned(uint64_t size, uint64_t alignment) {
    return alloc_aligned(this, size, alignment);
}
void* CMemoryBase::ReallocAligned(void* block, uint64_t size, uint64_t alignment, uint64_t offset) {
    return realloc_aligned(this, block, size, alignment, offset);
}
void CMemoryBase::FreeAligned(void* block) { free_aligned(this, block); }
uint64_t CMemoryBase::GetAlignedSize(void* block, uint64_t alignment) {
    return aligned_size(this, block, alignment);
}

// ---- CMemoryThreadLocal ----------------------------------------------------

void* CMemoryThreadLocal::Alloc(uint64_t size) { return oxa::memory::allocate(size); }
// A block owned by another thread's pool is copied into the calling thread's pool, unless its size
// stays the same.
void* CMemoryThreadLocal::Realloc(void* block, uint64_t size) {
    return oxa::memory::reallocate(block, size);
}
// May run on a thread other than the allocating one, because the owner word in front of the block
// leads back to its pool.
void CMemoryThreadLocal::Free(void* block) { oxa::memory::free(block); }
void* CMemoryThreadLocal::ResizeInPlace(void* block, uint64_t size) {
    return oxa::memory::resize_in_place(block, size);
}
uint64_t CMemoryThreadLocal::GetSize(void* block) { return oxa::memory::block_size(block); }

// ---- CMemorySingle ---------------------------------------------------------

CMemorySingle::CMemorySingle() : pool_(oxa::mempool::create()) {}
CMemorySingle::~CMemorySingle() { oxa::mempool::destroy(pool_); }
// Without a pool, when create failed, this and the methods below answer 0 or null, and Free does
// nothing.
uint64_t CMemorySingle::bytes_in_use() const { return pool_ ? pool_->bytes_in_use() : 0; }

void* CMemorySingle::Alloc(uint64_t size) { return pool_ ? pool_->allocate(size) : nullptr; }
void* CMemorySingle::Realloc(void* block, uint64_t size) {
    return pool_ ? pool_->reallocate(block, size) : nullptr;
}
// Blocks here carry no owner word, so they must come back to the same object and not to
// oxa::memory::free.
void CMemorySingle::Free(void* block) {
    if (pool_) pool_->free(block);
}
void* CMemorySingle::ResizeInPlace(void* block, uint64_t size) {
    return pool_ ? pool_->resize_in_place(block, size) : nullptr;
}
uint64_t CMemorySingle::GetSize(void* block) { return pool_ ? pool_->block_size(block) : 0; }

// ---- CMemorySingleRaw ------------------------------------------------------

CMemorySingleRaw::CMemorySingleRaw() {
    void* mem = oxa::memory::sys_aligned_allocate(sizeof(PFixedAllocator), 16);
    // Set only once memory was obtained; the other methods test it for null before use.
    if (mem != nullptr) allocator_ = new (mem) PFixedAllocator();
}
CMemorySingleRaw::~CMemorySingleRaw() {
    if (allocator_ != nullptr) {
        // Placement new needs the explicit destructor call, and it must come before the memory is
        // given back.
        allocator_->~PFixedAllocator();
        oxa::memory::sys_aligned_free(allocator_);
    }
}

uint32_t CMemorySingleRaw::GetInfo(void*, uint64_t) { return result::not_supported; }
// Goes straight to the page allocator, without the byte count that mempool keeps for
// CMemorySingle.
void* CMemorySingleRaw::Alloc(uint64_t size) {
    return allocator_ ? allocator_->Allocate(size) : nullptr;
}
void* CMemorySingleRaw::Realloc(void* block, uint64_t size) {
    return allocator_ ? allocator_->Reallocate(block, size) : nullptr;
}
void CMemorySingleRaw::Free(void* block) {
    if (allocator_) allocator_->Free(block);
}
void* CMemorySingleRaw::ResizeInPlace(void* block, uint64_t size) {
    return allocator_ ? allocator_->ResizeInPlace(block, size) : nullptr;
}
uint64_t CMemorySingleRaw::GetSize(void* block) {
    return allocator_ ? allocator_->BlockSize(block) : 0;
}

}  // namespace ovix::ovixcore
