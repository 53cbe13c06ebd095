// Decoded sample blocks of the sounds, and the two process-wide tables
// through which sounds of the same path and format share decoded data:
// the audio-buffer registry (whole streams held as one-second chunks) and
// the memory-data registry (memory PCM copies).
//
// Threads: any thread may use the registries. Each keeps its map mutex
// across find-and-add-reference and across the last release, so a find
// never hands out an entry that is being destroyed. Reference counts are
// atomic; everything else in a buffer belongs to the sound that holds it
// (under that sound's lock).
#pragma once

#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "oxalib/memory.h"
#include "oxalib/mutex.h"
#include "oxalib/reference_counted.h"
#include "sfx/audio_format.h"
#include "sfx/build.h"
#include "sfx/driver.h"

namespace ovix::OVIX_SFX_NS {

struct SAudioBuffer;

// An intrusive list of buffers (a buffer is in at most one list at a time).
struct SBufferList {
    uint32_t count = 0;
    SAudioBuffer* head = nullptr;
    SAudioBuffer* tail = nullptr;

    void PushBack(SAudioBuffer* buffer);
    SAudioBuffer* PopFront();
    void Remove(SAudioBuffer* buffer);
    // Unlinks every buffer (the buffers stay owned by their sound).
    void Clear();
    bool Empty() const { return count == 0; }
};

struct SAudioBuffer : public oxa::pointers::reference_counted, public oxa::memory::class_linker {
    // List membership: the list holding the buffer, null when in none.
    SBufferList* owner = nullptr;
    SAudioBuffer* prev = nullptr;
    SAudioBuffer* next = nullptr;
    uint64_t id = 0;  // registry id; 0 when not shared
    int64_t streamPosition = -1;
    SAudioFormat format = kUnsetAudioFormat;
    uint32_t filled = 0;    // valid sample bytes
    uint32_t capacity = 0;  // bytes the buffer is meant to hold
    uint8_t registered = 0;
    // The chunks of a whole-stream container, one reference each.
    std::vector<SAudioBuffer*> chunks;
    uint32_t allocSize = 0;
    uint32_t allocUsed = 0;
    uint8_t* data = nullptr;  // 16-byte aligned, owned

    SAudioBuffer() = default;
    ~SAudioBuffer() override;

    // Makes the data block at least `bytes` long (contents kept); false when
    // memory runs out (the block is then unchanged).
    bool Reserve(uint32_t bytes);
};

// A new buffer with count 1, no id, the format copied (unset when null),
// filled bytes and capacity = size and a data block of `size` bytes when
// size > 0. 0, or 2 when memory runs out (nothing made).
uint32_t CreateBuffer(const SAudioFormat* format, uint32_t size, SAudioBuffer** out);
// Enters a buffer with an id: 3 for id 0, 5 when the id is present already;
// 0 and nothing entered when the registry does not exist.
uint32_t RegisterBuffer(SAudioBuffer* buffer);
// The registered buffer of an id with a reference added, or null.
SAudioBuffer* FindBuffer(uint64_t id);
// Drops one reference; the last one of a registered buffer takes it out of
// the registry before the buffer is destroyed, under the registry's mutex.
void ReleaseBuffer(SAudioBuffer* buffer);
// Made at library start when absent, deleted at the last stop.
void CreateAudioBufferRegistry();
void DestroyAudioBufferRegistry();

// A memory PCM copy shared between sounds. Counted: each sound that reads it
// holds one reference; the last release takes it out of the memory registry
// (under the registry's mutex) and frees the block.
struct SMemData : public oxa::memory::class_linker {
    std::atomic<int32_t> refs{1};
    uint64_t id = 0;
    uint8_t registered = 0;
    // The sample block, 16-byte aligned, grown by Append.
    uint32_t allocated = 0;
    uint32_t used = 0;
    uint8_t* data = nullptr;

    SMemData() = default;
    SMemData(const SMemData&) = delete;
    SMemData& operator=(const SMemData&) = delete;
    ~SMemData();

    // Appends bytes, growing the block; false when it cannot grow (the block
    // is then emptied).
    bool Append(const void* bytes, uint32_t count);
};

// An IRWCallback over the block of a memory copy. Reads go from the
// callback's own position; writes append to the block. The block belongs
// to the SMemData, which outlives every callback over it (the sound holds
// its reference until after its stream is released).
//
// Threads: Read, Write and SetPosition may come from any thread; the
// callback's mutex serialises them.
class CStaticSndCallback final : public IRWCallback, public oxa::memory::class_linker {
public:
    explicit CStaticSndCallback(SMemData* data) : data_(data) {}
    void Destroy() override { delete this; }
    uint32_t Read(void* destination, uint32_t bytes) override {
        std::lock_guard<oxa::threads::mutex> g(lock_);
        const uint32_t left = data_->used > position_ ? data_->used - position_ : 0;
        const uint32_t n = bytes < left ? bytes : left;
        if (n != 0) std::memcpy(destination, data_->data + position_, n);
        position_ += n;
        return n;
    }
    uint32_t Write(const void* source, uint32_t bytes) override {
        std::lock_guard<oxa::threads::mutex> g(lock_);
        // A block that cannot grow is emptied; answering the length then would
        // report lost data as stored, so the decoding would go on and play a
        // copy with a hole. Nothing taken ends it with "no memory" instead.
        if (!data_->Append(source, bytes)) return 0;
        return bytes;
    }
    bool SetPosition(uint64_t position) override {
        std::lock_guard<oxa::threads::mutex> g(lock_);
        if (position >= data_->used) return false;
        position_ = static_cast<uint32_t>(position);
        return true;
    }

private:
    SMemData* data_;
    oxa::threads::mutex lock_;  // guards position_ and the block's growth
    uint32_t position_ = 0;
};

// A new copy with count 1 and the id, or null.
SMemData* CreateMemData(uint64_t id);
void AddRefMemData(SMemData* data);
// Drops one reference (null ignored); see SMemData.
void ReleaseMemData(SMemData* data);
// The registered copy of an id with a reference added, or null.
SMemData* FindMemData(uint64_t id);
// Enters a copy under its id: nothing for id 0, an id already present or
// without a registry (answers false then).
bool InsertMemData(SMemData* data);
void CreateMemoryDataRegistry();
void DestroyMemoryDataRegistry();

// The sharing id of decoded data: CRC-64/XZ over the path text (without its
// terminating zero) followed by the 32 bytes of the format.
uint64_t SharedDataId(const char* path, const SAudioFormat& format);

}  // namespace ovix::OVIX_SFX_NS
