// Vorbis comments (NAME=value) into a stream's tag collection: picture
// comments become picture items, gain comments fill the stream's gain record,
// known names become "TNID__" keys, ratings are scaled to 0-100, everything
// else is kept under its own name. Also the lookup of the engine's exported
// tag reader for formats that read other tag kinds.
//
// Threads: the caller's; the collection must not be used elsewhere meanwhile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "formats/base/format_plugin.h"
#include "formats/vorbis_comment/comment_names.h"
#include "sfx/build.h"
#include "sfx/factory.h"
#include "sfx/stream_format.h"
#include "sfx/tag_collection.h"
#include "sfx/tag_item.h"

namespace ovix::OVIX_SFX_NS {

using ::ovix::sfx::CommentValue;
using ::ovix::sfx::FindTagKey;
using ::ovix::sfx::IsUnicodeSpace;
using ::ovix::sfx::kTagKeyNames;
using ::ovix::sfx::PictureTypeFromName;
using ::ovix::sfx::TagKeyToVorbisName;

// Pictures whose data is this large or larger are not added.
inline constexpr uint32_t kMaxPictureBytes = 32u << 20;

// Sets the track or album gain (and its flag bit) from a REPLAYGAIN_TRACK_GAIN
// or REPLAYGAIN_ALBUM_GAIN comment and answers 1; 0 for any other comment.
uint32_t ParseGainComment(SGainInfo* gain, const char* comment);

// True when the collection's title is the value of the title comment among
// `count` comments (libogg's arrays: texts and their byte lengths; no length
// array, or a length below 1, counts as 0 bytes): the comments are those of
// the link whose tags the collection already holds, so reading them again
// would change nothing. False for a collection without a title.
bool IsSameLinkTags(ITagCollection* tags, char* const* comments, const int* lengths, int count);

// Adds one comment of `length` bytes. Null comment or collection: nothing.
// `skipPictures`: picture comments are dropped (and not kept as texts).
void AddVorbisComment(ITagCollection* tags, SGainInfo* gain, const char* comment, size_t length,
                      bool skipPictures);

// True when the comment is a METADATA_BLOCK_PICTURE (or COVERART) comment,
// whether or not its picture could be added.
bool AddPictureComment(ITagCollection* tags, const char* comment, bool skipPictures);
bool AddCoverArtComment(ITagCollection* tags, const char* comment, bool skipPictures);

// Decodes a Base64 FLAC picture block and adds it as "TNID__PICTURE"; true
// when added. Every length in the block is checked against the decoded bytes.
bool AddPictureBlockTag(ITagCollection* tags, const char* base64);
// Decodes Base64 picture data and adds it as a front cover without a MIME
// type; true when added.
bool AddCoverArtTag(ITagCollection* tags, const char* base64);

// Adds "TNID__PICTURE" with the type, MIME type and a copy of the data;
// nothing for null data or size 0. True when added.
bool AddPictureTag(ITagCollection* tags, uint32_t type, const char* mime, const void* data,
                   uint32_t size);

// The writers' walk over a collection: calls `visit(name, value)` for every text item that has
// a name, data and a value terminated within its size, in the collection's order, with the key
// mapped to its Vorbis comment name (TagKeyToVorbisName). Other items cannot be written as a
// comment and are passed over. Moves the collection's cursor; a null collection gives nothing.
template <typename Visit>
void ForEachVorbisComment(ITagCollection* tags, Visit&& visit) {
    if (tags == nullptr || !tags->First()) return;
    do {
        const STagItem* item = tags->Current();
        if (item == nullptr || item->name == nullptr || item->data == nullptr ||
            item->kind != ::ovix::sfx::kTagKindText || item->size == 0)
            continue;
        const char* value = static_cast<const char*>(item->data);
        if (::strnlen(value, item->size) == item->size) continue;  // not terminated
        visit(TagKeyToVorbisName(item->name), value);
    } while (tags->Next());
}

}  // namespace ovix::OVIX_SFX_NS
