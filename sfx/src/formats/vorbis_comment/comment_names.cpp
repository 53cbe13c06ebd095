// Vorbis comment names, tag keys, picture-type names and the Unicode space test.
#include "formats/vorbis_comment/comment_names.h"

#include <ovixcodec/picture_types.h>

#include <cstring>

#include "oxalib/fstring.h"
#include "oxalib/text.h"

namespace ovix::sfx {
namespace {

// Matches the name part of a NAME=value comment against fixed tables and cuts out its value.
// NameLength finds where the name ends, and SameIgnoringCase compares that stretch, which has no
// terminator of its own, with a table literal through Fold. FindTagKey turns a name into an index
// into kTagKeyNames, so the index table and the key list must change together. TagKeyToVorbisName
// goes the other way through a table of its own. Nothing here allocates or keeps state.
char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// `text` of `length` characters equals `literal` (ignoring ASCII case).
bool SameIgnoringCase(const char* text, size_t length, const char* literal) {
    // A zero in the literal ends the comparison, so a text longer than the literal never reads
    // past the literal's terminator.
    for (size_t i = 0; i < length; ++i)
        if (literal[i] == 0 || Fold(text[i]) != Fold(literal[i])) return false;
    // The literal must end here too: "ART" passes the loop against "ARTIST", but index 3 holds
    // 'I', so a mere prefix is no match.
    return literal[length] == 0;
}

struct SNameIndex {
    const char* name;
    int32_t index;
};

// The numbers are positions in kTagKeyNames, not in this table: DISCNUMBER gives 18, which is
// TNID__PARTOFSET there. Names may share an index, as DESCRIPTION and COMMENT do. No name leads to
// 15, the picture key, so FindTagKey never answers it.
constexpr SNameIndex kCommentNames[] = {
    {"TITLE", 0},           {"VERSION", 1},       {"ALBUM", 2},        {"TRACKNUMBER", 3},
    {"ARTIST", 4},          {"PERFORMER", 5},     {"ALBUMARTIST", 19}, {"COMPOSER", 6},
    {"COPYRIGHT", 7},       {"ORGANIZATION", 8},  {"DESCRIPTION", 9},  {"COMMENT", 9},
    {"GENRE", 10},          {"DATE", 11},         {"LOCATION", 12},    {"RATING", 13},
    {"COMPILATION", 14},    {"CUESHEET", 16},     {"DISCNUMBER", 18},  {"LYRICS", 17},
    {"UNSYNCEDLYRICS", 17}, {"SYNCEDLYRICS", 17},
};

struct SKeyName {
    const char* key;
    const char* name;
};

// Each key has one name here, so a tag read from COMMENT or UNSYNCEDLYRICS is named DESCRIPTION or
// LYRICS on the way back. TNID__PICTURE has no entry and comes back unchanged.
constexpr SKeyName kKeyToName[] = {
    {"TNID__TITLE", "TITLE"},
    {"TNID__VERSION", "VERSION"},
    {"TNID__ALBUM", "ALBUM"},
    {"TNID__TRACKNUMBER", "TRACKNUMBER"},
    {"TNID__ARTIST", "ARTIST"},
    {"TNID__PERFORMER", "PERFORMER"},
    {"TNID__ALBUMARTIST", "ALBUMARTIST"},
    {"TNID__COMPOSER", "COMPOSER"},
    {"TNID__COPYRIGHT", "COPYRIGHT"},
    {"TNID__ORGANIZATION", "ORGANIZATION"},
    {"TNID__DESCRIPTION", "DESCRIPTION"},
    {"TNID__GENRE", "GENRE"},
    {"TNID__DATE", "DATE"},
    {"TNID__LOCATION", "LOCATION"},
    {"TNID__RATING", "RATING"},
    {"TNID__COMPILATION", "COMPILATION"},
    {"TNID__CUESHEET", "CUESHEET"},
    {"TNID__PARTOFSET", "DISCNUMBER"},
    {"TNID__LYRICS", "LYRICS"},
};

// Length of the comment's name: up to the first "=" or the end.
size_t NameLength(const char* comment, size_t length) {
    const void* eq = std::memchr(comment, '=', length);
    return eq != nullptr ? static_cast<size_t>(static_cast<const char*>(eq) - comment) : length;
}

}  // namespace

// The order is fixed by the indices in kCommentNames and by kTagKeyPicture and kTagKeyRating;
// moving an entry would file comments under the wrong key.
const char* const kTagKeyNames[kTagKeyCount] = {
    "TNID__TITLE",        "TNID__VERSION",     "TNID__ALBUM",       "TNID__TRACKNUMBER",
    "TNID__ARTIST",       "TNID__PERFORMER",   "TNID__COMPOSER",    "TNID__COPYRIGHT",
    "TNID__ORGANIZATION", "TNID__DESCRIPTION", "TNID__GENRE",       "TNID__DATE",
    "TNID__LOCATION",     "TNID__RATING",      "TNID__COMPILATION", "TNID__PICTURE",
    "TNID__CUESHEET",     "TNID__LYRICS",      "TNID__PARTOFSET",   "TNID__ALBUMARTIST",
};

bool CommentNameIs(const char* comment, size_t length, const char* name) {
    if (comment == nullptr) return false;
    return SameIgnoringCase(comment, NameLength(comment, length), name);
}

int32_t FindTagKey(const char* comment) {
    if (comment == nullptr) return -1;
    const size_t length = NameLength(comment, std::strlen(comment));
    for (const SNameIndex& entry : kCommentNames)
        if (SameIgnoringCase(comment, length, entry.name)) return entry.index;
    return -1;
}

const char* TagKeyToVorbisName(const char* key) {
    if (key == nullptr) return nullptr;
    for (const SKeyName& entry : kKeyToName)
        if (oxa::strings::equals_nocase(key, entry.key)) return entry.name;
    return key;
}

const char* CommentValue(const char* comment, size_t length, size_t* valueLength) {
    if (valueLength != nullptr) *valueLength = 0;
    if (comment == nullptr) return nullptr;
    // With "TITLE=  Abc" and length 11 the "=" is at 5, the two spaces are skipped up to 8, and
    // the value has 3 characters.
    const void* eq = std::memchr(comment, '=', length);
    if (eq == nullptr) return nullptr;
    size_t at = static_cast<size_t>(static_cast<const char*>(eq) - comment) + 1;
    while (at < length && comment[at] == ' ') ++at;
    // A zero byte right after the spaces counts as an empty value even when `length` goes on
    // behind it.
    if (at >= length || comment[at] == 0) return nullptr;
    if (valueLength != nullptr) *valueLength = length - at;
    return comment + at;
}

uint32_t ParseGainValue(const char* comment, float* value) {
    if (comment == nullptr) return 0;
    const size_t length = std::strlen(comment);
    const size_t name = NameLength(comment, length);
    // Both gain names are 21 characters long, so most comments are turned away before any
    // comparison. A name as long as the whole text means there is no "=", and then there would be
    // nothing to read at name + 1.
    if (name != 21 || name == length) return 0;
    uint32_t which = 0;
    if (SameIgnoringCase(comment, name, "REPLAYGAIN_TRACK_GAIN"))
        which = 1;
    else if (SameIgnoringCase(comment, name, "REPLAYGAIN_ALBUM_GAIN"))
        which = 2;
    else
        return 0;
    if (value != nullptr) *value = oxa::strings::to_float(comment + name + 1);
    return which;
}

uint32_t PictureTypeFromName(const char* name) {
    if (name == nullptr) return 21;
    for (uint32_t i = 0; i < 21; ++i)
        if (oxa::strings::equals_nocase(name, ovix::codec::kPictureTypeTexts[i])) return i;
    return 21;
}

bool IsUnicodeSpace(uint32_t c) {
    // Wider than white space proper: U+200B to U+200F are zero-width characters and direction
    // marks.
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200F) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

}  // namespace ovix::sfx
