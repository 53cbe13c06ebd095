// Cuts a stream of written bytes into blocks of one fixed size for an
// encoder or writer that takes whole blocks only. The bytes of an incomplete
// block wait in the writer's buffer for the next write.
//
// One thread at a time; the record belongs to its owner (an encoding format).
// Shared by both engine builds: it holds no samples of either.
#pragma once

#include <cstdint>

namespace ovix::sfx {

struct BlockWriter {
    // Receives whole blocks in order; false stops the write.
    using Callback = bool (*)(BlockWriter* writer, const uint8_t* block, uint32_t bytes);

    Callback callback = nullptr;
    uint32_t blockSize = 0;  // bytes
    void* owner = nullptr;   // for the callback
    // Set: one call for all whole blocks of a write; clear: one call per block.
    bool run = false;

    BlockWriter() = default;
    BlockWriter(const BlockWriter&) = delete;
    BlockWriter& operator=(const BlockWriter&) = delete;
    ~BlockWriter();

    // Answers `count`, or 0 when the callback refused a block (the bytes of
    // this write not yet handed over are dropped, and so is what waited) or
    // the buffer could not grow (it is emptied), or there is no callback or
    // block size.
    uint32_t Write(const void* bytes, uint32_t count);

    // Bytes waiting for the next write.
    uint32_t Pending() const { return used_; }

private:
    bool Append(const uint8_t* bytes, uint32_t count);

    uint8_t* buffer_ = nullptr;  // foundation allocator
    uint32_t capacity_ = 0;
    uint32_t used_ = 0;
};

}  // namespace ovix::sfx
