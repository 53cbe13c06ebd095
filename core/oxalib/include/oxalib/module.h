#pragma once
// The core module: creation of the foundation's objects by id, the result codes
// of the foundation's interfaces, and the allocators behind ovix::IMemory.

#include <cstddef>
#include <cstdint>

#include "oxalib/interfaces.h"
#include "oxalib/memory.h"

namespace ovix {

// Result codes of the foundation's interfaces. Other modules keep these
// meanings and add codes of their own.
namespace result {
inline constexpr uint32_t ok = 0;
inline constexpr uint32_t out_of_memory = 2;  // object or copy could not be allocated
inline constexpr uint32_t bad_argument = 3;   // null, wrong record size
// Missing out pointer; for a window file, an inner file that is not open or has an error.
inline constexpr uint32_t missing_out = 4;
inline constexpr uint32_t not_supported = 7;
// Unknown class id, version or module id; a stream file that could not be opened.
inline constexpr uint32_t failed = 8;
}  // namespace result

// Allocator interface. Sizes and alignments are 64-bit; blocks are untyped.
// Blocks of one allocator go back to the same allocator.
class IMemory : public IDestroyable {
public:
    // Answers 3 when destination is null; otherwise copies min(size, 16) bytes
    // of a 16-byte information record and answers 0 (7 when not supported).
    virtual uint32_t GetInfo(void* destination, uint64_t size) = 0;
    virtual void* Alloc(uint64_t size) = 0;
    // Null when the low 32 bits of alignment are neither 0 nor a power of two;
    // alignment below 8 becomes 8.
    virtual void* AllocAligned(uint64_t size, uint64_t alignment) = 0;
    virtual void* Realloc(void* block, uint64_t size) = 0;
    // A block whose address plus offset is aligned (for records whose aligned
    // member does not sit at their start). Null block allocates, size 0 frees.
    virtual void* ReallocAligned(void* block, uint64_t size, uint64_t alignment,
                                 uint64_t offset) = 0;
    // Returns a block from Alloc or Realloc.
    virtual void Free(void* block) = 0;
    // Returns a block from AllocAligned or ReallocAligned; null is ignored.
    virtual void FreeAligned(void* block) = 0;
    // The same block when size stays within its size class, else null.
    virtual void* ResizeInPlace(void* block, uint64_t size) = 0;
    // Usable size of a block from Alloc.
    virtual uint64_t GetSize(void* block) = 0;
    // 0 for null; otherwise the usable size of an aligned block.
    virtual uint64_t GetAlignedSize(void* block, uint64_t alignment) = 0;
};

namespace ovixcore {

// The core module's id and the ids of the classes it creates.
inline constexpr uint32_t kModuleId = 0x35c2ab5b;
inline constexpr uint32_t kClassFileFactory = 0x733a37e5;
inline constexpr uint32_t kClassFileLowLevelFactory = 0x8b15dc95;
inline constexpr uint32_t kClassFileMemoryFactory = 0x5cf2f704;
inline constexpr uint32_t kClassFileWrapperFactory = 0x43f06b1c;
inline constexpr uint32_t kClassFile = 0x4b64a265;
inline constexpr uint32_t kClassFileLowLevel = 0x6b24c9b5;
inline constexpr uint32_t kClassFileMemoryStatic = 0x936810f4;
inline constexpr uint32_t kClassFileWrapper = 0xe3838eee;
inline constexpr uint32_t kClassMemoryThreadLocal = 0xe508ed17;
inline constexpr uint32_t kClassMemorySingle = 0xde12feb2;
inline constexpr uint32_t kClassMemorySingleRaw = 0x950ab676;

// Creates the object that id names and stores it in *out (the caller casts it
// to the interface the class id implies: ovix::IFileFactory, ovix::IFile or
// ovix::IMemory). Answers 0; 4 when out is null; 8 for an unknown class id, a
// version other than 1 or another module's id; 2 when the object could not be
// allocated (out untouched). Keeps no state; any thread may call it.
uint32_t CreateInstance(const SIdRecord* id, void** out);

// One class that the core module creates on behalf of another foundation area.
// create makes a new object, stores it in *out and answers 0, or answers 2
// when it could not be allocated.
struct SCoreClass {
    uint32_t class_id;
    uint32_t (*create)(void** out);
};

// The stream-file area lists its classes here, in a source of its own named
// src/files/core_classes.cpp; the create entry consults the list once that
// source is part of the build.
extern const SCoreClass kFileClasses[];
extern const size_t kFileClassCount;

// What every allocator below shares: Destroy, and the aligned slots, which are built only on
// the object's own Alloc, Free, ResizeInPlace and GetSize, so each allocator supplies just
// those basic slots and Realloc. GetInfo answers an all-zero record unless overridden. Not
// copyable: an allocator owns the blocks it handed out.
class CMemoryBase : public IMemory, public oxa::memory::class_linker_sys {
public:
    CMemoryBase() = default;
    CMemoryBase(const CMemoryBase&) = delete;
    CMemoryBase& operator=(const CMemoryBase&) = delete;

    void Destroy() override;
    uint32_t GetInfo(void* destination, uint64_t size) override;
    void* AllocAligned(uint64_t size, uint64_t alignment) override;
    void* ReallocAligned(void* block, uint64_t size, uint64_t alignment, uint64_t offset) override;
    void FreeAligned(void* block) override;
    uint64_t GetAlignedSize(void* block, uint64_t alignment) override;
};

// Allocator on the calling thread's pool; blocks carry their owner, so any
// thread may free them. Keeps nothing of its own. Any thread may use it.
class CMemoryThreadLocal : public CMemoryBase {
public:
    CMemoryThreadLocal() = default;
    void* Alloc(uint64_t size) override;
    void* Realloc(void* block, uint64_t size) override;
    void Free(void* block) override;
    void* ResizeInPlace(void* block, uint64_t size) override;
    uint64_t GetSize(void* block) override;
};

// Allocator on a private pool that counts its bytes. Destroy releases every
// block it handed out together with the pool. May be shared between threads.
class CMemorySingle : public CMemoryBase {
public:
    CMemorySingle();
    ~CMemorySingle() override;
    bool valid() const { return pool_ != nullptr; }
    // Bytes handed out and not yet returned.
    uint64_t bytes_in_use() const;

    void* Alloc(uint64_t size) override;
    void* Realloc(void* block, uint64_t size) override;
    void Free(void* block) override;
    void* ResizeInPlace(void* block, uint64_t size) override;
    uint64_t GetSize(void* block) override;

private:
    oxa::mempool* pool_ = nullptr;
};

// Allocator on a private page allocator, without a byte count. Destroy
// releases every block it handed out. May be shared between threads.
class CMemorySingleRaw : public CMemoryBase {
public:
    CMemorySingleRaw();
    ~CMemorySingleRaw() override;
    bool valid() const { return allocator_ != nullptr && allocator_->valid(); }

    uint32_t GetInfo(void* destination, uint64_t size) override;  // not supported
    void* Alloc(uint64_t size) override;
    void* Realloc(void* block, uint64_t size) override;
    void Free(void* block) override;
    void* ResizeInPlace(void* block, uint64_t size) override;
    uint64_t GetSize(void* block) override;

private:
    PFixedAllocator* allocator_ = nullptr;
};

}  // namespace ovixcore
}  // namespace ovix
