// The chunk sizes of an AIFF file against its FORM and its sound.
#include "formats/multi/aiff_header.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "formats/base/file_adapter.h"
#include "oxalib/byte_order.h"

namespace ovix::OVIX_SFX_NS::plugin {
namespace {

constexpr uint32_t kCommonBytes = 18;
constexpr uint32_t kSoundHeaderBytes = 8;
// Chunks walked before the check gives up (a walk through damaged sizes may
// take many small steps).
constexpr int kMaxChunks = 1024;

// Seeks to an absolute offset on each call, so the walk never depends on where an earlier read
// left the file. A short read counts as failure, and the bytes in `out` must then not be used.
bool ReadAt(ovix::IFile* file, int64_t at, uint8_t* out, uint32_t count) {
    return at >= 0 && file->Seek(at, ovix::kSeekBegin) && file->Read(out, count) == count;
}

// Accepts the printable ASCII range, space included. A walk led into sample data or zero bytes
// usually fails here, which is how Damage notices a wrong size.
bool IsChunkId(const uint8_t* id) {
    for (int i = 0; i < 4; ++i)
        if (id[i] < 0x20 || id[i] > 0x7E) return false;
    return true;
}

std::string Damage(ovix::IFile* file) {
    const int64_t size = file->GetSize();
    uint8_t form[12];
    if (size < 12 || !ReadAt(file, 0, form, 12) || std::memcmp(form, "FORM", 4) != 0 ||
        (std::memcmp(form + 8, "AIFF", 4) != 0 && std::memcmp(form + 8, "AIFC", 4) != 0))
        return {};
    const uint32_t formSize = oxa::os::load_be32(form + 4);
    // The FORM size leaves out its own 8-byte header but counts the 4-byte form type, hence the
    // minimum of 4. The sum is taken in 64 bits, since a size near 0xFFFFFFFF would wrap in 32 and
    // seem to fit.
    const bool whole = formSize >= 4 && int64_t{formSize} + 8 <= size;
    char text[192];
    bool common = false, sound = false;
    uint32_t frames = 0;
    // The first chunk whose size took the walk off the chunks (past the
    // file's end, or to bytes that are no chunk id): named in the refusal.
    char strayId[5] = {};
    int64_t strayAt = -1;
    uint32_t straySize = 0;
    char lastId[4] = {};  // the chunk walked last with a chunk's id
    int64_t lastAt = -1;
    uint32_t lastSize = 0;
    int64_t at = 12;
    uint8_t chunk[8 + kCommonBytes];
    // Stops as soon as both chunks are found, so sizes after them are not judged. A repeated COMM
    // or SSND met before that is stepped over like any other chunk.
    for (int count = 0; count < kMaxChunks && !(common && sound); ++count) {
        if (at + 8 > size || !ReadAt(file, at, chunk, 8)) break;
        const uint32_t chunkSize = oxa::os::load_be32(chunk + 4);
        // The pad byte is not counted in the size: a chunk at 12 with size 5 leads to 12 + 8 + 5 +
        // 1 = 26.
        const int64_t next = at + 8 + chunkSize + (chunkSize & 1);
        const bool named = IsChunkId(chunk);
        if (named && std::memcmp(chunk, "COMM", 4) == 0 && !common) {
            if (chunkSize < kCommonBytes) {
                std::snprintf(text, sizeof(text),
                              "the COMM chunk gives a size of %u bytes, less than its %u",
                              chunkSize, kCommonBytes);
                return text;
            }
            if (!ReadAt(file, at + 8, chunk + 8, kCommonBytes)) break;
            common = true;
            // The frame count follows the 2-byte channel count: 8 header bytes + 2 = offset 10.
            frames = oxa::os::load_be32(chunk + 10);
        } else if (named && std::memcmp(chunk, "SSND", 4) == 0 && !sound) {
            uint8_t head[kSoundHeaderBytes];
            if (chunkSize < kSoundHeaderBytes) {
                std::snprintf(text, sizeof(text),
                              "the SSND chunk gives a size of %u bytes, less than its %u",
                              chunkSize, kSoundHeaderBytes);
                return text;
            }
            if (!ReadAt(file, at + 8, head, kSoundHeaderBytes)) break;
            const uint32_t offset = oxa::os::load_be32(head);
            // The subtraction cannot wrap, as sizes under 8 have returned above. With a size of
            // 108, an offset of 101 is refused here, while 100 passes and leaves no sample bytes
            // for the test below.
            if (offset > chunkSize - kSoundHeaderBytes) {
                std::snprintf(text, sizeof(text),
                              "the SSND chunk's data offset of %u bytes lies past its %u bytes",
                              offset, chunkSize);
                return text;
            }
            sound = true;
            if (offset == chunkSize - kSoundHeaderBytes && common && frames != 0) {
                std::snprintf(text, sizeof(text),
                              "the SSND chunk of %u bytes holds no samples of the %u frames the "
                              "COMM chunk gives",
                              chunkSize, frames);
                return text;
            }
        }
        // An unprintable id puts the blame on the chunk before it, whose size led here. Only the
        // first stray is kept, because later steps merely follow from it.
        if (strayAt < 0 && !named && lastAt >= 0) {
            std::memcpy(strayId, lastId, 4);
            strayAt = lastAt;
            straySize = lastSize;
        } else if (strayAt < 0 && named && next > size) {
            std::memcpy(strayId, chunk, 4);
            strayAt = at;
            straySize = chunkSize;
        }
        if (named) {
            std::memcpy(lastId, chunk, 4);
            lastAt = at;
            lastSize = chunkSize;
        }
        at = next;
    }
    // A COMM chunk with zero frames needs no SSND. If the walk met neither chunk in a whole FORM,
    // the file is still refused.
    if (sound || !whole || (common && frames == 0)) return {};
    if (strayAt >= 0)
        std::snprintf(text, sizeof(text),
                      "no SSND chunk where the chunk sizes lead: the %s chunk at byte %lld gives "
                      "a size of %u bytes",
                      strayId, static_cast<long long>(strayAt), straySize);
    else
        std::snprintf(text, sizeof(text), "no SSND chunk where the chunk sizes lead");
    return text;
}

}  // namespace

std::string AiffHeaderDamage(ovix::IFile* file) {
    return file_adapter::LookKeepingPosition(file, Damage);
}

}  // namespace ovix::OVIX_SFX_NS::plugin
