/*
 * Links audio buffers into doubly linked lists and manages two process-wide tables, from id to
 * live buffer and from id to shared PCM copy. The tables hold plain pointers and add no reference
 * of their own, so an object lives exactly as long as its holders and takes itself out of the
 * table on its last release. A registered object goes from creation with one reference, through
 * registration, to lookups that add references and releases that drop them, the last release
 * erasing and deleting under the table's mutex. Without a table the objects still work, counted by
 * themselves but not findable.
 */
#include "sound/audio_buffer.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

#include "oxalib/lists.h"
#include "oxalib/mutex.h"
#include "oxalib/oxacrypt/crc.h"
#include "sfx/result.h"

namespace ovix::OVIX_SFX_NS {

namespace {

// The mutex has to be recursive: destroying a registered container buffer under the lock releases
// its chunks, and a registered chunk takes the same lock again on the same thread.
template <class V>
struct Registry : public oxa::memory::class_linker {
    Registry() { table.container().max_load_factor(1.0f); }
    oxa::threads::thread_map<uint64_t, V*, std::unordered_map, oxa::threads::recursive_mutex> table;
};

using BufferRegistry = Registry<SAudioBuffer>;
using MemRegistry = Registry<SMemData>;

// Made and deleted by the library's start and last stop, which are serialised.
std::atomic<BufferRegistry*> g_buffers{nullptr};
std::atomic<MemRegistry*> g_memory{nullptr};

void DestroyBuffer(SAudioBuffer* buffer) {
    // The count is 0: the base's release path has been bypassed on purpose
    // so that the registry mutex can cover the destruction.
    delete buffer;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Lists

void SBufferList::PushBack(SAudioBuffer* buffer) {
    // The buffer must be in no list at this point: the old links are overwritten without
    // unlinking, which would leave a previous list pointing at it. No reference is taken.
    buffer->owner = this;
    buffer->next = nullptr;
    buffer->prev = tail;
    if (tail != nullptr) {
        tail->next = buffer;
    } else {
        head = buffer;
    }
    tail = buffer;
    ++count;
}

SAudioBuffer* SBufferList::PopFront() {
    SAudioBuffer* buffer = head;
    if (buffer != nullptr) Remove(buffer);
    return buffer;
}

void SBufferList::Remove(SAudioBuffer* buffer) {
    // A buffer held by another list, or by none, is left alone, so a repeated removal is harmless
    // to the count and the links.
    if (buffer->owner != this) return;
    if (buffer->prev != nullptr) {
        buffer->prev->next = buffer->next;
    } else {
        head = buffer->next;
    }
    if (buffer->next != nullptr) {
        buffer->next->prev = buffer->prev;
    } else {
        tail = buffer->prev;
    }
    buffer->owner = nullptr;
    buffer->prev = buffer->next = nullptr;
    --count;
}

void SBufferList::Clear() {
    while (head != nullptr) Remove(head);
}

// ---------------------------------------------------------------------------------------------
// Buffers

SAudioBuffer::~SAudioBuffer() {
    // The container holds one reference per chunk. A chunk that others also hold outlives the
    // container.
    for (SAudioBuffer* chunk : chunks) ReleaseBuffer(chunk);
    oxa::memory::aligned_free(data);
}

// Grows to exactly the requested size, with no headroom, and never shrinks. Only the block and
// allocSize change; filled, capacity and allocUsed remain the caller's to update.
bool SAudioBuffer::Reserve(uint32_t bytes) {
    if (bytes <= allocSize && data != nullptr) return true;
    void* grown = oxa::memory::aligned_reallocate(data, bytes, 16);
    if (grown == nullptr) return false;
    data = static_cast<uint8_t*>(grown);
    allocSize = bytes;
    return true;
}

uint32_t CreateBuffer(const SAudioFormat* format, uint32_t size, SAudioBuffer** out) {
    if (out == nullptr) return result::kInvalidHandle;
    *out = nullptr;
    auto* buffer = new (std::nothrow) SAudioBuffer;
    if (buffer == nullptr) return result::kNoMemory;
    if (format != nullptr) buffer->format = *format;
    // The whole size counts as filled from the start, although no samples have been written here;
    // the caller has to fill the block or lower the value.
    buffer->filled = size;
    buffer->capacity = size;
    if (size > 0) {
        if (!buffer->Reserve(size)) {
            buffer->release();
            return result::kNoMemory;
        }
        buffer->allocUsed = size;
    }
    *out = buffer;
    return result::kOk;
}

uint32_t RegisterBuffer(SAudioBuffer* buffer) {
    if (buffer == nullptr || buffer->id == 0) return result::kBadArgument;
    BufferRegistry* registry = g_buffers.load(std::memory_order_acquire);
    // Success here leaves registered at 0, so the later release goes straight to the reference
    // count and skips the table.
    if (registry == nullptr) return result::kOk;
    std::lock_guard<oxa::threads::recursive_mutex> lock(registry->table.mutex());
    auto& map = registry->table.container();
    if (map.find(buffer->id) != map.end()) return result::kAlreadyRegistered;
    buffer->registered = 1;
    map.emplace(buffer->id, buffer);
    return result::kOk;
}

SAudioBuffer* FindBuffer(uint64_t id) {
    BufferRegistry* registry = g_buffers.load(std::memory_order_acquire);
    if (registry == nullptr || id == 0) return nullptr;
    std::lock_guard<oxa::threads::recursive_mutex> lock(registry->table.mutex());
    auto& map = registry->table.container();
    auto it = map.find(id);
    if (it == map.end()) return nullptr;
    // Adding the reference before the mutex is let go matters: the last release erases under the
    // same mutex, so an entry still found here cannot reach its destruction in between.
    it->second->add_ref();
    return it->second;
}

void ReleaseBuffer(SAudioBuffer* buffer) {
    if (buffer == nullptr) return;
    BufferRegistry* registry = g_buffers.load(std::memory_order_acquire);
    if (buffer->id == 0 || registry == nullptr || buffer->registered == 0) {
        buffer->release();
        return;
    }
    SAudioBuffer* dying = nullptr;
    {
        std::lock_guard<oxa::threads::recursive_mutex> lock(registry->table.mutex());
        auto& map = registry->table.container();
        auto it = map.find(buffer->id);
        // The pointer is compared as well as the id, so a buffer never erases an entry that
        // belongs to a different buffer with the same id.
        if (it != map.end() && it->second == buffer) {
            // Decrement by hand so that the entry leaves the map before anyone
            // can find the buffer again; destruction follows under the mutex.
            if (buffer->ref_count() == 1) {
                map.erase(it);
                buffer->registered = 0;
                dying = buffer;
            } else {
                buffer->release();
            }
        } else {
            buffer->release();
        }
        if (dying != nullptr) DestroyBuffer(dying);
    }
}

void CreateAudioBufferRegistry() {
    if (g_buffers.load(std::memory_order_acquire) != nullptr) return;
    auto* registry = new (std::nothrow) BufferRegistry;
    BufferRegistry* expected = nullptr;
    if (registry != nullptr &&
        !g_buffers.compare_exchange_strong(expected, registry, std::memory_order_acq_rel)) {
        delete registry;
    }
}

void DestroyAudioBufferRegistry() {
    // Swapping in null first makes later callers see no table; only then are the entries marked
    // unregistered.
    BufferRegistry* registry = g_buffers.exchange(nullptr, std::memory_order_acq_rel);
    if (registry == nullptr) return;
    {
        // Buffers still alive become unregistered: their holders release them
        // on their own.
        std::lock_guard<oxa::threads::recursive_mutex> lock(registry->table.mutex());
        for (auto& entry : registry->table.container()) entry.second->registered = 0;
        registry->table.container().clear();
    }
    // Deleted outside the block above, because the lock guard must unlock the mutex before the
    // registry containing it goes away.
    delete registry;
}

// ---------------------------------------------------------------------------------------------
// Memory copies

SMemData::~SMemData() { oxa::memory::aligned_free(data); }

bool SMemData::Append(const void* bytes, uint32_t count) {
    if (count == 0) return true;
    // Summed in 64 bits, since two 32-bit sizes could wrap and pass the capacity test.
    const uint64_t need = static_cast<uint64_t>(used) + count;
    if (need > 0xFFFFFFFFull) {
        used = 0;
        return false;
    }
    if (need > allocated) {
        // Doubling keeps repeated small appends cheap. With 65536 allocated and 60000 used, adding
        // 10000 needs 70000 and grows the block to 131072. Where doubling would pass the 32-bit
        // limit, as from 3000000000, the exact need is taken instead.
        uint64_t grow = allocated < 65536 ? 65536 : static_cast<uint64_t>(allocated) * 2;
        if (grow < need) grow = need;
        if (grow > 0xFFFFFFFFull) grow = need;
        void* grown = oxa::memory::aligned_reallocate(data, static_cast<size_t>(grow), 16);
        if (grown == nullptr) {
            // Only the used length is dropped; the old block and its allocated size stay, so a
            // later append starts again at offset 0.
            used = 0;
            return false;
        }
        data = static_cast<uint8_t*>(grown);
        allocated = static_cast<uint32_t>(grow);
    }
    std::memcpy(data + used, bytes, count);
    used = static_cast<uint32_t>(need);
    return true;
}

SMemData* CreateMemData(uint64_t id) {
    auto* data = new (std::nothrow) SMemData;
    if (data != nullptr) data->id = id;
    return data;
}

void AddRefMemData(SMemData* data) {
    if (data != nullptr) data->refs.fetch_add(1, std::memory_order_relaxed);
}

void ReleaseMemData(SMemData* data) {
    if (data == nullptr) return;
    MemRegistry* registry = g_memory.load(std::memory_order_acquire);
    if (registry == nullptr || data->registered == 0) {
        // fetch_sub returns the value before the subtraction, so 1 means this was the last
        // reference.
        if (data->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete data;
        return;
    }
    std::lock_guard<oxa::threads::recursive_mutex> lock(registry->table.mutex());
    // For a registered copy the count drops under the mutex, so no lookup can raise it from 0
    // again.
    if (data->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    auto& map = registry->table.container();
    auto it = map.find(data->id);
    if (it != map.end() && it->second == data) map.erase(it);
    data->registered = 0;
    delete data;
}

SMemData* FindMemData(uint64_t id) {
    MemRegistry* registry = g_memory.load(std::memory_order_acquire);
    if (registry == nullptr || id == 0) return nullptr;
    std::lock_guard<oxa::threads::recursive_mutex> lock(registry->table.mutex());
    auto& map = registry->table.container();
    auto it = map.find(id);
    if (it == map.end()) return nullptr;
    it->second->refs.fetch_add(1, std::memory_order_relaxed);
    return it->second;
}

// Takes no reference: on success and on failure alike the caller still holds its own and must
// release it.
bool InsertMemData(SMemData* data) {
    MemRegistry* registry = g_memory.load(std::memory_order_acquire);
    if (registry == nullptr || data == nullptr || data->id == 0) return false;
    std::lock_guard<oxa::threads::recursive_mutex> lock(registry->table.mutex());
    auto& map = registry->table.container();
    if (map.find(data->id) != map.end()) return false;
    map.emplace(data->id, data);
    data->registered = 1;
    return true;
}

void CreateMemoryDataRegistry() {
    if (g_memory.load(std::memory_order_acquire) != nullptr) return;
    auto* registry = new (std::nothrow) MemRegistry;
    MemRegistry* expected = nullptr;
    if (registry != nullptr &&
        !g_memory.compare_exchange_strong(expected, registry, std::memory_order_acq_rel)) {
        delete registry;
    }
}

void DestroyMemoryDataRegistry() {
    MemRegistry* registry = g_memory.exchange(nullptr, std::memory_order_acq_rel);
    if (registry == nullptr) return;
    {
        std::lock_guard<oxa::threads::recursive_mutex> lock(registry->table.mutex());
        for (auto& entry : registry->table.container()) entry.second->registered = 0;
        registry->table.container().clear();
    }
    delete registry;
}

uint64_t SharedDataId(const char* path, const SAudioFormat& format) {
    oxacrypt::CRC64 crc(~0ull);
    if (path != nullptr) crc.update(path, static_cast<uint32_t>(std::strlen(path)));
    // The format is hashed as raw bytes, so two formats share an id only if they match byte for
    // byte, unused fields included.
    crc.update(&format, sizeof(format));
    uint8_t out[8];
    crc.finalize(out);
    uint64_t id = 0;
    // Assembles the id with out[0] as the lowest byte on any host: bytes 01 02 followed by zeros
    // give 0x0201.
    for (int i = 7; i >= 0; --i) id = (id << 8) | out[i];
    return id;
}

}  // namespace ovix::OVIX_SFX_NS
