// Vorbis comments and pictures into tag collections.
#include "formats/vorbis_comment/vorbis_comment.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "oxalib/byte_order.h"
#include "oxalib/fstring.h"
#include "oxalib/memory.h"
#include "oxalib/oxacrypt/codecs.h"
#include "sfx/library.h"
#include "sfx/result.h"

namespace ovix::OVIX_SFX_NS {
namespace {

using Block = std::unique_ptr<uint8_t, oxa::memory::aligned_deleter>;

// Decodes Base64 text into a block from the foundation allocator. The first
// try is sized for the usual 4:3 ratio; a short buffer is grown to the size
// the decoder asks for. False on invalid text or without memory.
bool DecodeBase64(const char* text, Block* out, uint32_t* length) {
    const size_t textLength = std::strlen(text);
    // The codec takes its lengths as int32_t, so a longer text would be cut by the casts below.
    if (textLength > INT32_MAX) return false;
    oxacrypt::Base64 codec;
    // The factor lies slightly above 3/4, which leaves some room: 1000 characters give 769 bytes,
    // while plain Base64 of that length decodes to at most 750.
    int32_t size = static_cast<int32_t>(std::lround(static_cast<float>(textLength) * 0.7692308f));
    for (int attempt = 0; attempt < 2; ++attempt) {
        // An empty text gives size 0; one byte is requested then, so that a null block can only
        // mean a lack of memory.
        Block block(static_cast<uint8_t*>(oxa::memory::aligned_allocate(size > 0 ? size : 1, 16)));
        if (block == nullptr) return false;
        // Goes in as the room in the block and comes back as the bytes decoded or, for a short
        // buffer, the size needed.
        int32_t written = size;
        const int answer =
            codec.decode(block.get(), written, text, static_cast<int32_t>(textLength));
        if (answer == oxacrypt::service::codec_done) {
            *out = std::move(block);
            *length = static_cast<uint32_t>(written);
            return true;
        }
        // Only a request for more room than was offered earns the second try; repeating with the
        // same size would fail the same way.
        if (answer != oxacrypt::service::codec_short_output || written <= size) return false;
        size = written;
    }
    return false;
}

// Big-endian reader over the decoded picture block that refuses to run past its end.
class BlockReader {
public:
    BlockReader(const uint8_t* data, uint32_t length) : data_(data), length_(length) {}
    bool U32(uint32_t* v) {
        // at_ never passes length_, so the difference cannot wrap below zero.
        if (length_ - at_ < 4) return false;
        const uint8_t* p = data_ + at_;
        *v = oxa::os::load_be32(p);
        at_ += 4;
        return true;
    }
    // Skips `n` bytes, answering where they start.
    bool Take(uint32_t n, uint32_t* start) {
        // Comparing with the bytes left avoids the sum at_ + n, which can wrap: with at_ 8 and n
        // 0xFFFFFFFF it would be 7 and look as if it fitted.
        if (length_ - at_ < n) return false;
        *start = at_;
        at_ += n;
        return true;
    }

private:
    const uint8_t* data_;
    uint32_t length_;
    uint32_t at_ = 0;
};

// The item only points at the caller's picture record, which lives on the stack of the calling
// function. The name may be flagged as borrowed because it comes from the static key list.
bool AddPicture(ITagCollection* tags, const STagPicture& picture, uint32_t flags) {
    STagItem item = {};
    item.name = kTagKeyNames[::ovix::sfx::kTagKeyPicture];
    item.kind = kTagKindPicture;
    item.data = &picture;
    item.size = sizeof(STagPicture);
    item.flags = flags;
    return tags->Add(&item) == result::kOk;
}

}  // namespace

uint32_t ParseGainComment(SGainInfo* gain, const char* comment) {
    float value = 0;
    const uint32_t which = ::ovix::sfx::ParseGainValue(comment, &value);
    if (which == 0) return 0;
    // Without a gain record the value is dropped, yet the answer is still 1, so AddVorbisComment
    // does not go on to keep the comment as a text.
    if (gain != nullptr) {
        if (which == 1) {
            gain->track_gain = value;
            gain->flags |= kGainTrack;
        } else {
            gain->album_gain = value;
            gain->flags |= kGainAlbum;
        }
    }
    return 1;
}

bool AddPictureTag(ITagCollection* tags, uint32_t type, const char* mime, const void* data,
                   uint32_t size) {
    if (tags == nullptr || data == nullptr || size == 0) return false;
    STagPicture picture = {};
    picture.type = type;
    picture.mime = mime;
    picture.byte_count = size;
    picture.bytes = static_cast<const uint8_t*>(data);
    // kTagPictureHandedOver is left out, so the data remains the caller's to free.
    return AddPicture(tags, picture, kTagNameBorrowed);
}

bool AddPictureBlockTag(ITagCollection* tags, const char* base64) {
    if (tags == nullptr || base64 == nullptr) return false;
    Block decoded;
    uint32_t length = 0;
    if (!DecodeBase64(base64, &decoded, &length)) return false;

    // The FLAC picture block: every length is checked against what was decoded.
    BlockReader reader(decoded.get(), length);
    uint32_t type = 0, mimeLength = 0, mimeAt = 0, descriptionLength = 0, descriptionAt = 0;
    uint32_t width = 0, height = 0, depth = 0, colours = 0, dataLength = 0, dataAt = 0;
    // Each read moves the reader on, so the order is the block's layout, and fields that are not
    // used must still be read. With a 9-character MIME type and an empty description, the MIME
    // text starts at 8, the description length at 17 and the picture data at 41.
    if (!reader.U32(&type) || !reader.U32(&mimeLength) || !reader.Take(mimeLength, &mimeAt) ||
        !reader.U32(&descriptionLength) || !reader.Take(descriptionLength, &descriptionAt) ||
        !reader.U32(&width) || !reader.U32(&height) || !reader.U32(&depth) ||
        !reader.U32(&colours) || !reader.U32(&dataLength) || dataLength >= kMaxPictureBytes ||
        !reader.Take(dataLength, &dataAt))
        return false;
    // A picture without data is refused here, as in AddPictureTag; Take accepts a length of 0.
    if (dataLength == 0) return false;

    // The MIME text ends at its stated length: the byte after it (the first
    // byte of the description length, already read) becomes its terminator.
    uint8_t* bytes = decoded.get();
    bytes[mimeAt + mimeLength] = 0;

    STagPicture picture = {};
    picture.type = type;
    picture.mime = reinterpret_cast<const char*>(bytes + mimeAt);
    picture.width = width;
    picture.height = height;
    picture.depth = depth;
    picture.byte_count = dataLength;
    picture.bytes = bytes + dataAt;
    // `decoded` frees the block on return, and both the MIME text and the picture bytes lie inside
    // it. The block is therefore not flagged as handed over.
    return AddPicture(tags, picture, kTagNameBorrowed);
}

bool AddCoverArtTag(ITagCollection* tags, const char* base64) {
    if (tags == nullptr || base64 == nullptr) return false;
    Block decoded;
    uint32_t length = 0;
    if (!DecodeBase64(base64, &decoded, &length) || length == 0) return false;
    STagPicture picture = {};
    picture.type = 3;  // front cover
    picture.byte_count = length;
    picture.bytes = decoded.get();
    // Ownership passes only when the add succeeds. On failure `decoded` still holds the block and
    // frees it, so release() must not come before this test.
    if (!AddPicture(tags, picture, kTagNameBorrowed | kTagPictureHandedOver)) return false;
    decoded.release();  // the collection frees it now
    return true;
}

bool AddPictureComment(ITagCollection* tags, const char* comment, bool skipPictures) {
    static constexpr char kName[] = "METADATA_BLOCK_PICTURE";
    static constexpr size_t kLength = sizeof(kName) - 1;
    // CommentNameIs also accepts a bare name without "=", hence the extra test. Reading
    // comment[kLength] is within the text because a match means at least kLength characters,
    // followed by "=" or the terminator.
    if (comment == nullptr || !::ovix::sfx::CommentNameIs(comment, std::strlen(comment), kName) ||
        comment[kLength] != '=')
        return false;
    // The result is ignored on purpose of the answer: true means the comment was recognised. Were
    // a picture that fails to decode answered with false, its Base64 text would end up in the
    // collection as an ordinary tag.
    if (!skipPictures) AddPictureBlockTag(tags, comment + kLength + 1);
    return true;
}

bool AddCoverArtComment(ITagCollection* tags, const char* comment, bool skipPictures) {
    static constexpr char kName[] = "COVERART";
    static constexpr size_t kLength = sizeof(kName) - 1;
    if (comment == nullptr || !::ovix::sfx::CommentNameIs(comment, std::strlen(comment), kName) ||
        comment[kLength] != '=')
        return false;
    // The Base64 text starts behind the 8 characters of the name and the "=", at index 9.
    if (!skipPictures) AddCoverArtTag(tags, comment + kLength + 1);
    return true;
}

bool IsSameLinkTags(ITagCollection* tags, char* const* comments, const int* lengths, int count) {
    if (tags == nullptr || comments == nullptr || count <= 0) return false;
    const STagItem* title = tags->Find("TNID__TITLE");
    if (title == nullptr || title->data == nullptr) return false;
    const char* current = static_cast<const char*>(title->data);
    // AddVorbisComment stores sizes that include the terminator, so the size cannot be compared
    // directly: "Abc" is held with size 4 but has length 3.
    const size_t currentLength = ::strnlen(current, title->size);
    for (int i = 0; i < count; ++i) {
        const char* c = comments[i];
        // Index 0 is TNID__TITLE; all other comments are passed over.
        if (c == nullptr || ::ovix::sfx::FindTagKey(c) != 0) continue;
        // A length of 0 makes CommentValue find no "=", so such a comment never matches.
        const size_t length =
            lengths != nullptr && lengths[i] > 0 ? static_cast<size_t>(lengths[i]) : 0;
        size_t valueLength = 0;
        const char* value = ::ovix::sfx::CommentValue(c, length, &valueLength);
        // One equal title is enough when there are several. The comparison is exact, including
        // case.
        if (value != nullptr && valueLength == currentLength &&
            std::memcmp(value, current, valueLength) == 0)
            return true;
    }
    return false;
}

void AddVorbisComment(ITagCollection* tags, SGainInfo* gain, const char* comment, size_t length,
                      bool skipPictures) {
    if (comment == nullptr || tags == nullptr) return;
    // The comment ends at its length or at an earlier zero byte. Without a
    // zero inside the length, work on a terminated copy rather than read on
    // past the length in search of one.
    const size_t within = strnlen(comment, length);
    std::unique_ptr<char[]> terminated;
    if (within == length) {
        terminated.reset(new (std::nothrow) char[length + 1]);
        if (terminated == nullptr) return;
        std::memcpy(terminated.get(), comment, length);
        terminated[length] = 0;
        comment = terminated.get();
    }
    // From here on the length stops at the first zero byte, so a value never counts bytes behind
    // it, and the text is terminated at comment[length].
    length = within;

    // These three tests must come before the general path: their names are not in kCommentNames,
    // so the comments would otherwise be stored as texts under their own names.
    if (AddPictureComment(tags, comment, skipPictures)) return;
    if (AddCoverArtComment(tags, comment, skipPictures)) return;
    if (ParseGainComment(gain, comment) != 0) return;

    size_t valueLength = 0;
    const char* value = CommentValue(comment, length, &valueLength);
    // Comments without "=" and those with an empty value add nothing.
    if (value == nullptr) return;

    STagItem item = {};
    // Declared outside the branch that fills it, because item.data may point into it until Add is
    // called; `name` below is out here for the same reason.
    char rating[16];
    const int32_t key = FindTagKey(comment);
    std::unique_ptr<char[]> name;
    if (key >= 0) {
        item.name = kTagKeyNames[key];
        item.flags = kTagNameBorrowed;
        if (key == ::ovix::sfx::kTagKeyRating) {
            int32_t n = oxa::strings::to_int32(value);
            // A negative number skips the scaling, and the rating is kept as it was written.
            if (n >= 0) {
                // Values up to 5 are taken as steps of 20, larger ones as already on the 0-100
                // scale: 4 becomes 80, 6 stays 6 and 250 is cut to 100.
                if (n <= 5) n *= 20;
                if (n > 100) n = 100;
                std::snprintf(rating, sizeof(rating), "%d", n);
                value = rating;
                valueLength = std::strlen(rating);
            }
        }
    } else {
        // The name as written: the text before the value without trailing
        // spaces and then trailing "=", keeping at least one character.
        size_t end = static_cast<size_t>(value - comment);
        while (end > 1 && IsUnicodeSpace(static_cast<unsigned char>(comment[end - 1]))) --end;
        while (end > 1 && comment[end - 1] == '=') --end;
        // For "MOOD= calm" the value starts at 6; dropping the space and then the "=" leaves 4
        // characters, "MOOD". For "=abc" the one character kept is the "=" itself.
        name.reset(new (std::nothrow) char[end + 1]);
        if (name == nullptr) return;
        std::memcpy(name.get(), comment, end);
        name[end] = 0;
        // Not flagged as borrowed, unlike the static key names above: this buffer is freed when
        // the function returns.
        item.name = name.get();
    }
    item.kind = kTagKindText;
    item.data = value;
    // The size counts the terminator, which ForEachVorbisComment needs to find within the size; it
    // passes over items without one.
    item.size = static_cast<uint32_t>(valueLength + 1);
    tags->Add(&item);
}

}  // namespace ovix::OVIX_SFX_NS
