// Cutting written bytes into whole blocks.
#include "formats/base/block_writer.h"

#include <cstring>

#include "oxalib/memory.h"

namespace ovix::sfx {

// Gathers written bytes in a growing buffer until they fill whole blocks, then hands those to the
// callback. Write completes a waiting block first, passes further whole blocks straight from the
// caller's memory, and keeps the remainder through Append for the next call.
BlockWriter::~BlockWriter() { oxa::memory::aligned_free(buffer_); }

bool BlockWriter::Append(const uint8_t* bytes, uint32_t count) {
    const uint64_t needed = uint64_t{used_} + count;
    if (needed > UINT32_MAX) {
        used_ = 0;
        return false;
    }
    if (needed > capacity_) {
        uint64_t grown = capacity_ != 0 ? capacity_ : 256;
        while (grown < needed) grown *= 2;
        // Doubling may pass the 32-bit limit; the exact need, checked above, still fits.
        if (grown > UINT32_MAX) grown = needed;
        void* block = oxa::memory::aligned_reallocate(buffer_, static_cast<size_t>(grown), 16);
        if (block == nullptr) {
            used_ = 0;
            return false;
        }
        buffer_ = static_cast<uint8_t*>(block);
        capacity_ = static_cast<uint32_t>(grown);
    }
    std::memcpy(buffer_ + used_, bytes, count);
    used_ += count;
    return true;
}

uint32_t BlockWriter::Write(const void* bytes, uint32_t count) {
    if (callback == nullptr || blockSize == 0 || (bytes == nullptr && count != 0)) return 0;
    const auto* in = static_cast<const uint8_t*>(bytes);
    uint32_t left = count;

    if (used_ != 0) {
        if (run) {
            // All whole blocks in one call: they must lie together in the buffer.
            if (!Append(in, left)) return 0;
            const uint32_t whole = used_ / blockSize * blockSize;
            if (whole != 0) {
                if (!callback(this, buffer_, whole)) {
                    used_ = 0;
                    return 0;
                }
                // The remainder moves to the front, where the next Append continues. With blocks
                // of 100, 30 waiting and 250 written, 200 go out and 80 stay.
                std::memmove(buffer_, buffer_ + whole, used_ - whole);
                used_ -= whole;
            }
            return count;
        }
        const uint32_t fill = blockSize - used_ < left ? blockSize - used_ : left;
        if (!Append(in, fill)) return 0;
        in += fill;
        left -= fill;
        if (used_ < blockSize) return count;
        // Cleared before the call, so a refused block is not offered again.
        used_ = 0;
        if (!callback(this, buffer_, blockSize)) return 0;
    }

    // Nothing is waiting any more at this point, so blocks can bypass the buffer and the remainder
    // starts at its beginning.
    const uint32_t whole = left / blockSize * blockSize;
    if (whole != 0) {
        if (run) {
            if (!callback(this, in, whole)) return 0;
        } else {
            for (uint32_t at = 0; at < whole; at += blockSize)
                if (!callback(this, in + at, blockSize)) return 0;
        }
        in += whole;
        left -= whole;
    }
    if (left != 0 && !Append(in, left)) return 0;
    return count;
}

}  // namespace ovix::sfx
