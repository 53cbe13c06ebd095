// The track text record: the descriptive texts of one track, indexed by tag
// kind, read from an engine tag collection with the player's normalisation
// rules, and the ids the library derives from its names.
//
// Threads: a record is a plain value used by one thread at a time. Reading
// tags asks the player for an option and the localisation table for "VA".
#pragma once

#include <cstdint>
#include <string>

#include "sfx/tag_collection.h"
#include "util/text.h"

namespace ovix::mp::util {

using ovix::sfx::ITagCollection;

// Tag kinds: the field indexes of the record.
enum ETagKind : uint32_t {
    kTagTitle = 0,
    kTagVersion = 1,
    kTagAlbum = 2,
    kTagTrackNumber = 3,
    kTagArtist = 4,
    kTagPerformer = 5,  // after reading: the album artist
    kTagComposer = 6,
    kTagCopyright = 7,  // also the album-id discriminator of the album artist
    kTagOrganization = 8,
    kTagDescription = 9,
    kTagGenre = 10,
    kTagDate = 11,
    kTagLocation = 12,  // also the album-id discriminator of the folder
    kTagRating = 13,
    kTagCompilation = 14,
    kTagPicture = 15,
    kTagCueSheet = 16,
    kTagLyrics = 17,
    kTagPartOfSet = 18,
    kTagAlbumArtist = 19,
    kTagKindCount = 20
};

// The engine key of a tag kind ("TNID__TITLE" ...), null above 19.
const char* GetTagKey(uint32_t kind);

// Normalisation flags (the "TagNrm..." settings).
inline constexpr uint32_t kNormCapArtist = 0x1;
inline constexpr uint32_t kNormCapAlbum = 0x2;
inline constexpr uint32_t kNormCapTitle = 0x4;
inline constexpr uint32_t kNormLowerCase = 0x8;
// Library flags (the "Db..." settings).
inline constexpr uint32_t kLibAlbumArtist = 0x4;    // "DbAArt"
inline constexpr uint32_t kLibFolder = 0x8;         // "DbAFolder"
inline constexpr uint32_t kLibPerformer = 0x10;     // "DbAPerformer"
inline constexpr uint32_t kLibNoDiscSuffix = 0x40;  // "DbNoMetaDISC"
inline constexpr uint32_t kLibNoPrefix = 0x100;     // "DbNoPrefix"

struct STrackText {
    WString text[kTagKindCount];
};

struct STrackIds {
    uint64_t artist = 0;
    uint64_t album_artist = 0;
    uint64_t composer = 0;
    uint64_t album = 0;
    uint32_t genre = 0;
};

// Reads the collection into the record (cleared first); with a key only the
// first item of that key. The number of items taken; 0 for a null collection
// (the record then stays as it was).
int ReadTagsIntoTrack(ITagCollection* tags, STrackText* record, uint32_t norm_flags,
                      const char* key, uint32_t library_flags);
void ClearTrackText(STrackText* record);
void FreeTrackText(STrackText* record);
void ComputeTrackIds(const STrackText* record, STrackIds* ids);
// The ids of the unknown texts ("-/-" as album, artist, performer, composer
// and genre), computed on first use.
const STrackIds& GetUnknownTextIds();

// The text of a kind's item; false without collection, item or data, or for
// an item that is no text.
bool GetTagTextW(ITagCollection* tags, uint32_t kind, WString& out);
bool GetTagText(ITagCollection* tags, uint32_t kind, oxa::strings::fstring<char>& out);

// Appends " (Disc " + disc + ")".
void AppendDiscSuffix(WString& text, const WString& disc);
// The localised column label of kinds 0, 2, 4 and 6; false for others.
bool GetTrackFieldLabel(uint32_t kind, WString& out);

// Word capitalisation: "o'neil" -> "O'Neil", "AC/DC" -> "Ac/Dc".
void CapitalizeWords(WString& text);
// The year in "Title (1999)" (also "(1999))"); 0 when there is none.
uint32_t YearFromAlbumTitle(const WString& album);

bool WideEquals(const WString& a, const WString& b);
// Whole-text equality after lower-casing both sides.
bool WideEqualsNoCase(const WString& a, const char* ascii);
// The same over at most n characters, stopping at the end of the wide text.
bool WideEqualsNoCaseN(const WString& a, const char* ascii, std::size_t n);
// Replaces the text by the bytes [first, last), one unit per byte.
void AssignBytesWidened(WString& text, const char* first, const char* last);

}  // namespace ovix::mp::util
