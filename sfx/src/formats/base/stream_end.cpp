// The end of a stream's data before its appended tags.
#include "formats/base/stream_end.h"

#include <cstring>

#include "oxalib/byte_order.h"

namespace ovix::OVIX_SFX_NS::plugin {
namespace {

constexpr uint32_t kId3v1Bytes = 128;
constexpr uint32_t kApeBlockBytes = 32;
// The APEv2 footer's flag saying that a header of its size opens the tag.
constexpr uint32_t kApeHasHeader = 1u << 31;

bool ReadAt(ovix::IFile* file, int64_t at, uint8_t* out, uint32_t count) {
    return at >= 0 && file->Seek(at, ovix::kSeekBegin) && file->Read(out, count) == count;
}

}  // namespace

int64_t StreamDataEnd(ovix::IFile* file) {
    if (file == nullptr || !file->IsSeekable()) return -1;
    const int64_t size = file->GetSize();
    const int64_t position = file->Tell();
    if (size < 0 || position < 0) return -1;
    int64_t end = size;
    uint8_t block[kApeBlockBytes];
    if (ReadAt(file, end - kId3v1Bytes, block, 3) && std::memcmp(block, "TAG", 3) == 0)
        end -= kId3v1Bytes;
    if (ReadAt(file, end - kApeBlockBytes, block, kApeBlockBytes) &&
        std::memcmp(block, "APETAGEX", 8) == 0) {
        // The footer's size counts the items and the footer, not the header.
        const int64_t tag = int64_t{oxa::os::load_le32(block + 12)} +
                            ((oxa::os::load_le32(block + 20) & kApeHasHeader) != 0 ? 32 : 0);
        if (tag <= end) end -= tag;
    }
    file->Seek(position, ovix::kSeekBegin);
    return end;
}

}  // namespace ovix::OVIX_SFX_NS::plugin
