// Bounded stream access of the tag readers and the ID3v2 size and
// unsynchronisation rules.

#include <algorithm>
#include <cstring>

#include "oxalib/byte_order.h"
#include "tags/tag_helpers.h"

namespace ovix::sfx::tags {

// A set top bit means the bytes are not seven-bit groups, so they are read as a plain big-endian
// number. Otherwise each byte gives seven bits: 00 00 02 01 is 2 * 128 + 1 = 257.
uint32_t DecodeID3v2Size(const uint8_t* b) {
    if (((b[0] | b[1] | b[2] | b[3]) & 0x80) != 0) return oxa::os::load_be32(b);
    return (uint32_t{b[0]} << 21) | (uint32_t{b[1]} << 14) | (uint32_t{b[2]} << 7) | b[3];
}

// Overwrites header bytes 6 to 9 with the decoded size in host byte order, so a second call on the
// same header would decode the wrong bytes.
bool DecodeID3v2TagSize(uint8_t* header) {
    const uint32_t size = DecodeID3v2Size(header + 6);
    std::memcpy(header + 6, &size, sizeof size);
    return true;
}

// Works in place, since out never passes i: FF 00 E0 becomes FF E0 and the result is 2.
uint32_t RemoveUnsynchronisation(uint8_t* data, uint32_t length) {
    uint32_t out = 0;
    for (uint32_t i = 0; i < length; ++i) {
        data[out++] = data[i];
        if (data[i] == 0xFF && i + 1 < length && data[i + 1] == 0x00) ++i;
    }
    return out;
}

// buffer->length is the byte count to read on entry and the count after removal on return; a
// failed read leaves 0.
uint32_t ReadUnsyncFrameData(ovix::IFile* file, SFrameBuffer* buffer) {
    if (!ReadExact(file, buffer->data, buffer->length)) {
        buffer->length = 0;
        return 0;
    }
    buffer->length = RemoveUnsynchronisation(buffer->data, buffer->length);
    return buffer->length;
}

int64_t BytesLeft(ovix::IFile* file) {
    const int64_t size = file->GetSize();
    const int64_t position = file->Tell();
    if (size < 0 || position < 0) return -1;
    return size > position ? size - position : 0;
}

bool ReadExact(ovix::IFile* file, void* buffer, uint64_t n) {
    auto* p = static_cast<uint8_t*>(buffer);
    while (n > 0) {
        // Read gets a 32-bit count, so a 64-bit request goes out in pieces of at most 1 GiB.
        const uint32_t chunk = static_cast<uint32_t>(std::min<uint64_t>(n, 1u << 30));
        if (file->Read(p, chunk) != chunk) return false;
        p += chunk;
        n -= chunk;
    }
    return true;
}

bool SkipForward(ovix::IFile* file, uint64_t n) {
    if (n == 0) return true;
    const int64_t left = BytesLeft(file);
    // With an unknown size left is -1, and Seek alone decides.
    if (left >= 0 && n > static_cast<uint64_t>(left)) return false;
    if (n > static_cast<uint64_t>(INT64_MAX)) return false;
    return file->Seek(static_cast<int64_t>(n), ovix::kSeekCurrent);
}

}  // namespace ovix::sfx::tags
