// The APEv2 tag: its footer (or header) block and its items. Every value size
// is checked in 64-bit arithmetic against the bytes left in the tag and in the
// stream before it sizes a read.

#include <cstring>

#include "oxalib/byte_order.h"
#include "oxalib/fstring.h"
#include "oxalib/module.h"
#include "sfx/tag_keys.h"
#include "sfx/tag_reader.h"
#include "tags/tag_buffer.h"
#include "tags/tag_helpers.h"

namespace ovix::OVIX_SFX_NS {
namespace {

namespace tags = ::ovix::sfx::tags;

using tag_detail::TagBuffer;

// Zero can mean stop because a parsed item accounts for at least its 8 leading bytes.
constexpr uint32_t kStop = 0;
constexpr uint32_t kBlockSize = 32;
constexpr uint32_t kMinVersion = 2000;
constexpr uint32_t kHeaderFlag = 1u << 29;
constexpr uint32_t kMaxKeyLength = 1022;
constexpr uint32_t kMaxFileName = 4095;

// These four read the block at fixed offsets behind its 8-byte preamble, so the block must have
// been filled first. load_le32 makes the result independent of the host's byte order.
uint32_t BlockVersion(const SAPEv2ReaderState& s) { return oxa::os::load_le32(s.block + 8); }
uint32_t BlockTagSize(const SAPEv2ReaderState& s) { return oxa::os::load_le32(s.block + 12); }
uint32_t BlockItemCount(const SAPEv2ReaderState& s) { return oxa::os::load_le32(s.block + 16); }
uint32_t BlockFlags(const SAPEv2ReaderState& s) { return oxa::os::load_le32(s.block + 20); }

// The block of 32 bytes at `at` into the state, when it starts with "APETAGEX".
bool TryBlock(SAPEv2ReaderState* state, ovix::IFile* file, int64_t at) {
    // The test for a negative offset matters for short files: with 20 bytes, the block before the
    // end would start at -12.
    if (at < 0 || !file->Seek(at, ovix::kSeekBegin)) return false;
    // A full read leaves the stream just behind the block, and ParseAPEv2Tag takes that position
    // as the footer's end. A failed try may still have overwritten state->block.
    if (file->Read(state->block, kBlockSize) != kBlockSize) return false;
    return std::memcmp(state->block, "APETAGEX", 8) == 0;
}

// The result is always a string literal, so the picture can point at it without owning it.
const char* MimeOfFileName(const char* name) {
    const char* extension = tags::FindFileExtension(name, 0);
    if (extension == nullptr) return "image/*";
    if (tags::StartsWithNoCase(extension, std::strlen(extension), "png")) return "image/png";
    // Three letters are enough because only the start of the extension is compared: "jpe" also
    // covers "jpeg", and "jfi" covers "jfif".
    for (const char* jpeg : {"jpg", "jpe", "jfi", "jif"})
        if (tags::StartsWithNoCase(extension, std::strlen(extension), jpeg)) return "image/jpeg";
    if (tags::StartsWithNoCase(extension, std::strlen(extension), "bmp")) return "image/bmp";
    return "image/*";
}

// A binary item: a cover-art picture, or skipped. `value_size` fits the tag.
// Returns false when reading must stop.
bool ReadCoverArt(SAPEv2ReaderState* state, ITagCollection* collection, ovix::IFile* file,
                  const char* key, uint32_t value_size) {
    int32_t type = tags::APEv2CoverArtType(key);
    if (state->no_pictures || type < 0) return tags::SkipForward(file, value_size);
    // Only the first picture of a tag keeps type 3; later ones of that type are passed on as type
    // 4.
    if (type == 3 && state->front_cover_taken) type = 4;
    char name[kMaxFileName + 1];
    const uint32_t limit = value_size < kMaxFileName ? value_size : kMaxFileName;
    const uint32_t name_length = tags::ReadCString(name, limit, file);
    if (name_length == limit) return false;  // no zero byte inside the value
    // The value is a file name, a zero byte, then the picture. With 1000 bytes and the name
    // "cover.jpg", 1000 - 9 - 1 leaves 990 for the picture.
    const uint64_t rest = uint64_t{value_size} - name_length - 1;
    if (rest == 0 || rest >= tags::kMaxPictureBytes) return false;
    TagBuffer buffer(collection);
    if (!buffer.ReadFrom(file, rest, 0)) return false;
    const STagPicture picture{static_cast<uint32_t>(type),
                              0,
                              MimeOfFileName(name),
                              nullptr,
                              0,
                              0,
                              0,
                              static_cast<uint32_t>(rest),
                              buffer.data()};
    const STagItem item{
        ::ovix::sfx::tag_key::kPicture,          kTagKindPicture, 0, &picture, sizeof picture,
        kTagNameBorrowed | kTagPictureHandedOver};
    // The buffer gives up the bytes only once the collection has accepted the item; before that,
    // they still belong to the buffer.
    if (collection != nullptr && collection->Add(&item) == ovix::result::ok) buffer.Release();
    if (type == 3) state->front_cover_taken = true;
    return true;
}

}  // namespace

// Parses the item at the stream position and returns the bytes to take off the tag's remainder, or
// kStop. Skipped and ignored items return their size too, so the caller can go on to the next one.
uint32_t ParseAPEv2Item(SAPEv2ReaderState* state, ITagCollection* collection, ovix::IFile* file,
                        uint32_t bytes_left) {
    if (bytes_left <= 8) return kStop;
    uint8_t head[8];
    if (file->Read(head, sizeof head) != sizeof head) return kStop;
    const uint32_t value_size = oxa::os::load_le32(head);
    // The type is held in bits 1 and 2 of the item flags: flags of 2 give 1, the binary type
    // handled by ReadCoverArt.
    const uint32_t item_type = (oxa::os::load_le32(head + 4) >> 1) & 3;
    // In 32 bits, a value size of 0xFFFFFFFF plus 8 would wrap to 7 and pass this test.
    if (8 + uint64_t{value_size} > bytes_left) return kStop;

    char key[kMaxKeyLength + 1];
    uint32_t key_length = 0;
    for (;;) {
        char c;
        if (file->Read(&c, 1) != 1) return kStop;
        if (c == 0) break;
        if (static_cast<uint8_t>(c) < 0x20 || static_cast<uint8_t>(c) > 0x7E) return kStop;
        // Tested before the store, so a key of 1022 characters still has room for its closing
        // zero.
        if (key_length == kMaxKeyLength) return kStop;
        key[key_length++] = c;
    }
    key[key_length] = 0;
    const uint64_t accounted = 8 + uint64_t{key_length} + value_size;
    // The key's length is known only now, hence the second test. It also keeps the caller's
    // subtraction from going below zero.
    if (accounted > bytes_left) return kStop;

    if (item_type == 1) {
        if (!ReadCoverArt(state, collection, file, key, value_size)) return kStop;
        return static_cast<uint32_t>(accounted);
    }
    const uint32_t key_class = tags::ClassifyAPEv2Key(state->gains_only, key);
    if (key_class == tags::kApeKeyNone || item_type == 3) {
        return tags::SkipForward(file, value_size) ? static_cast<uint32_t>(accounted) : kStop;
    }
    TagBuffer buffer(collection);
    if (!buffer.ReadFrom(file, value_size, 1)) return kStop;
    auto* value = reinterpret_cast<char*>(buffer.data());
    if (key_class == tags::kApeKeyTrackGain || key_class == tags::kApeKeyAlbumGain) {
        const float gain = oxa::strings::to_float(value);
        // A gain above 64 is dropped, as is a NaN, which fails the comparison, but reading goes
        // on. Gains go into the state and are not added to the collection.
        if (gain <= 64.0f) {
            if (key_class == tags::kApeKeyAlbumGain) {
                state->gain.album_gain = gain;
                state->gain.flags |= kGainAlbum;
            } else {
                state->gain.track_gain = gain;
                state->gain.flags |= kGainTrack;
            }
        }
        return static_cast<uint32_t>(accounted);
    }
    if (TagAddStringC(collection, tags::APEv2ItemName(key_class), value, value_size,
                      kTagNameBorrowed | kTagDataHandedOver))
        buffer.Release();
    return static_cast<uint32_t>(accounted);
}

bool ParseAPEv2Tag(SAPEv2ReaderState* state, ITagCollection* collection, ovix::IFile* file,
                   int64_t position, bool headerless) {
    if (state == nullptr || file == nullptr || !file->IsSeekable()) return false;
    // Writing the preamble in keeps the block's offsets valid. The items are then read straight
    // from the stream position, with no seek.
    if (headerless) {
        // The block without its preamble stands at the stream position.
        std::memcpy(state->block, "APETAGEX", 8);
        if (file->Read(state->block + 8, kBlockSize - 8) != kBlockSize - 8) return false;
        if (BlockVersion(*state) < kMinVersion) return false;
    } else {
        int64_t search = position;
        if (position == 0) {
            if (!file->Seek(0, ovix::kSeekEnd)) return false;
            search = file->Tell();
            if (search <= 0) return false;
        }
        // The tries run in order: a block starting at the given position, one ending there, and
        // one ending 128 bytes earlier (160 - 32). With position 0 the search starts from the
        // file's end, where no block can start, so the first try is left out.
        const bool found = (position > 0 && TryBlock(state, file, search)) ||
                           TryBlock(state, file, search - kBlockSize) ||
                           TryBlock(state, file, search - 160);
        if (!found || BlockVersion(*state) < kMinVersion) return false;
        // A header: the tag counts as found; its items are not read.
        if ((BlockFlags(*state) & kHeaderFlag) != 0) return true;
        // Back from the footer's end by the tag size, to the first item.
        const int64_t footer_end = file->Tell();
        // The tag size includes the footer: with the footer ending at 5000 and a size of 532, the
        // first item is at 4468, 500 bytes before the footer.
        const int64_t first_item = footer_end - static_cast<int64_t>(BlockTagSize(*state));
        if (footer_end < 0 || first_item < 0 || !file->Seek(first_item, ovix::kSeekBegin))
            return false;
    }

    // The count comes from the file, but a huge one cannot keep the loop running: each item takes
    // at least 8 bytes off the remainder, and 8 or fewer left stops it.
    const uint32_t count = BlockItemCount(*state);
    uint32_t left = BlockTagSize(*state);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t used = ParseAPEv2Item(state, collection, file, left);
        // Items added before the stop stay in the collection although the tag is reported as
        // failed.
        if (used == kStop) return false;
        left -= used;
    }
    return true;
}

bool ReadAPEv2Tag(ITagCollection* collection, ovix::IFile* file, int64_t position, bool no_pictures,
                  STagGainInfo* gain, bool headerless) {
    SAPEv2ReaderState state{};
    state.no_pictures = no_pictures;
    if (!ParseAPEv2Tag(&state, collection, file, position, headerless)) return false;
    // The caller's gain info is left untouched when the tag fails or yields no usable gain, so
    // values set earlier survive.
    if (gain != nullptr && state.gain.flags != 0) *gain = state.gain;
    return true;
}

}  // namespace ovix::OVIX_SFX_NS
