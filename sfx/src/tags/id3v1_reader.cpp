// The ID3v1 block: the last 128 bytes of a stream, beginning with "TAG".

#include <cstring>

#include "oxalib/format.h"
#include "sfx/tag_keys.h"
#include "sfx/tag_reader.h"

namespace ovix::OVIX_SFX_NS {
namespace {

namespace tag_key = ::ovix::sfx::tag_key;

constexpr uint32_t kFlags = kTagNameBorrowed;  // static names; texts copied

// Trailing spaces of a fixed field become zero bytes (a field of spaces only
// becomes empty).
void ClearTrailingSpaces(uint8_t* field, size_t size) {
    for (size_t i = size; i > 0 && (field[i - 1] == ' ' || field[i - 1] == 0); --i)
        field[i - 1] = 0;
}

// Up to `max` bytes of a field, up to its first zero byte, as a terminated text.
template <size_t N>
void TakeText(char (&out)[N], const uint8_t* field, size_t max) {
    size_t n = 0;
    while (n < max && n + 1 < N && field[n] != 0) {
        out[n] = static_cast<char>(field[n]);
        ++n;
    }
    out[n] = 0;
}

void AddIfPresent(ITagCollection* collection, const char* name, const char* text) {
    if (text[0] != 0) TagAddStringC(collection, name, text, 0, kFlags);
}

}  // namespace

bool ReadID3v1Tag(ITagCollection* collection, ovix::IFile* file) {
    if (file == nullptr || !file->IsSeekable() || !file->Seek(-128, ovix::kSeekEnd)) return false;
    uint8_t block[128];
    if (file->Read(block, sizeof block) != sizeof block || std::memcmp(block, "TAG", 3) != 0)
        return false;

    ClearTrailingSpaces(block + 3, 30);   // title
    ClearTrailingSpaces(block + 33, 30);  // artist
    ClearTrailingSpaces(block + 63, 30);  // album
    ClearTrailingSpaces(block + 93, 4);   // year

    char track[32] = {};
    if (!(block[125] == ' ' && block[126] == ' ') && block[126] != 0)
        oxa::strings::format_fixed32(track, "%d", static_cast<int>(block[126]));

    char title[31], artist[31], album[31], comment[29], year[5] = {};
    TakeText(title, block + 3, 30);
    TakeText(artist, block + 33, 30);
    TakeText(album, block + 63, 30);
    TakeText(comment, block + 97, 28);
    if (block[93] >= '0' && block[93] <= '9') TakeText(year, block + 93, 4);

    AddIfPresent(collection, tag_key::kTrackNumber, track);
    AddIfPresent(collection, tag_key::kDate, year);
    AddIfPresent(collection, tag_key::kTitle, title);
    AddIfPresent(collection, tag_key::kArtist, artist);
    AddIfPresent(collection, tag_key::kAlbum, album);
    TagAddStringC(collection, tag_key::kGenre, GetID3GenreName(block[127]), 0, kFlags);
    AddIfPresent(collection, tag_key::kDescription, comment);
    return true;
}

}  // namespace ovix::OVIX_SFX_NS
