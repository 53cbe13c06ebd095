// The sizes of a Monkey's Audio descriptor against its seek table and file.
#include "formats/ape/ape_header.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "formats/base/file_adapter.h"
#include "formats/base/stream_end.h"
#include "oxalib/byte_order.h"

namespace ovix::OVIX_SFX_NS::plugin {
namespace {

// The first version whose files open with a descriptor.
constexpr uint32_t kDescriptorVersion = 3980;
constexpr uint32_t kDescriptorBytes = 52;
constexpr uint32_t kHeaderBytes = 24;

bool ReadAt(ovix::IFile* file, int64_t at, uint8_t* out, uint32_t count) {
    return at >= 0 && file->Seek(at, ovix::kSeekBegin) && file->Read(out, count) == count;
}

// Where the stream starts: after an ID3v2 tag (and its footer), as the
// decoder skips it.
int64_t StreamStart(ovix::IFile* file) {
    uint8_t head[10];
    if (!ReadAt(file, 0, head, 10) || std::memcmp(head, "ID3", 3) != 0) return 0;
    return 10 +
           (int64_t{head[6] & 0x7F} << 21 | int64_t{head[7] & 0x7F} << 14 |
            int64_t{head[8] & 0x7F} << 7 | int64_t{head[9] & 0x7F}) +
           ((head[5] & 0x10) != 0 ? 10 : 0);
}

// The fields the check compares.
struct SDescriptor {
    uint32_t descriptor = 0, header = 0, seekTable = 0, wavHeader = 0, wavTail = 0;
    uint64_t frameData = 0;
    uint32_t totalFrames = 0;
    uint32_t seek[2] = {};  // the first two frames' starts
    uint32_t seekRead = 0;  // how many of them the file holds
};

// The descriptor, header and first seek entries of the stream at `start`;
// false when it is no checked Monkey's Audio stream or its header is cut.
bool ReadDescriptor(ovix::IFile* file, int64_t start, SDescriptor* d) {
    uint8_t b[kDescriptorBytes];
    if (!ReadAt(file, start, b, kDescriptorBytes) || std::memcmp(b, "MAC ", 4) != 0 ||
        oxa::os::load_le16(b + 4) < kDescriptorVersion)
        return false;
    d->descriptor = oxa::os::load_le32(b + 8);
    d->header = oxa::os::load_le32(b + 12);
    d->seekTable = oxa::os::load_le32(b + 16);
    d->wavHeader = oxa::os::load_le32(b + 20);
    d->frameData = oxa::os::load_le32(b + 24) | uint64_t{oxa::os::load_le32(b + 28)} << 32;
    d->wavTail = oxa::os::load_le32(b + 32);
    // The decoder reads the header after the descriptor's own bytes, and the
    // seek table right after the header's fixed fields.
    const int64_t header =
        start + (d->descriptor > kDescriptorBytes ? d->descriptor : kDescriptorBytes);
    uint8_t h[kHeaderBytes];
    if (!ReadAt(file, header, h, kHeaderBytes)) return false;
    d->totalFrames = oxa::os::load_le32(h + 12);
    uint8_t entry[4];
    const uint32_t entries = d->seekTable / 4;
    for (uint32_t i = 0; i < 2 && i < entries && i < d->totalFrames; ++i) {
        if (!ReadAt(file, header + kHeaderBytes + 4 * i, entry, 4)) break;
        d->seek[i] = oxa::os::load_le32(entry);
        d->seekRead = i + 1;
    }
    return true;
}

std::string Damage(ovix::IFile* file) {
    const int64_t start = StreamStart(file);
    SDescriptor d;
    if (!ReadDescriptor(file, start, &d) || d.seekRead == 0) return {};
    const uint64_t first = uint64_t{d.descriptor} + d.header + d.seekTable + d.wavHeader;
    char sizes[160];
    std::snprintf(sizes, sizeof(sizes),
                  "descriptor, header, seek table and WAV header sizes of %u, %u, %u and %u "
                  "bytes put the first frame at byte %llu",
                  d.descriptor, d.header, d.seekTable, d.wavHeader,
                  static_cast<unsigned long long>(first));
    char text[320];
    if (d.seekRead == 2 && first >= d.seek[1]) {
        std::snprintf(text, sizeof(text), "%s, not before the second frame at byte %u", sizes,
                      d.seek[1]);
        return text;
    }
    if (first == d.seek[0]) return {};
    // The sizes and the seek table disagree: the sizes are damaged when the
    // seek table's start is the one the frame data ends the file's data from
    // (a damaged seek entry alone leaves the sizes right, and plays).
    const int64_t end = StreamDataEnd(file);
    if (end < 0 || static_cast<uint64_t>(start) + d.seek[0] + d.frameData + d.wavTail !=
                       static_cast<uint64_t>(end))
        return {};
    std::snprintf(text, sizeof(text), "%s; the seek table and the file's length put it at byte %u",
                  sizes, d.seek[0]);
    return text;
}

}  // namespace

std::string ApeHeaderDamage(ovix::IFile* file) {
    return file_adapter::LookKeepingPosition(file, Damage);
}

}  // namespace ovix::OVIX_SFX_NS::plugin
