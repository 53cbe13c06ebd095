// Helpers of the tag readers that both engine builds share (compiled once):
// ID3v2 sizes and frame tables, unsynchronisation, UTF-16 byte order and text
// comparisons, the APEv2 key tables and the bounded stream reads
// every reader goes through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "oxalib/file.h"

namespace ovix::sfx::tags {

// ---- byte helpers ----------------------------------------------------------------------------

// A frame id as the readers carry it: the first character in the lowest byte;
// a three-character id has a zero top byte.
constexpr uint32_t FrameId(const char* id) {
    uint32_t v = 0;
    for (int i = 0; i < 4 && id[i] != 0; ++i) v |= uint32_t{static_cast<uint8_t>(id[i])} << (8 * i);
    return v;
}

// ---- ID3v2 -----------------------------------------------------------------------------------

// The size rule of ID3v2 headers: four bytes are one big-endian number when
// any of them has its top bit set, else the 28-bit synchsafe number.
uint32_t DecodeID3v2Size(const uint8_t* bytes);
// Replaces the size bytes (6 to 9) of a 10-byte tag header by their decoded
// value in machine order; true.
bool DecodeID3v2TagSize(uint8_t* header);

// Frames of versions 2.3/2.4 the readers decode (APIC only with pictures);
// has_encoding tells whether the payload starts with an encoding byte.
bool IsWantedID3v2Frame(uint32_t id, bool no_pictures, bool* has_encoding);
// The same for the three-character ids of version 2.2.
bool IsWantedID3v22Frame(uint32_t id, bool no_pictures, bool* has_encoding);

// Removes ID3v2 unsynchronisation in place (every FF 00 becomes FF, all
// other bytes kept); the new length.
uint32_t RemoveUnsynchronisation(uint8_t* data, uint32_t length);

struct SFrameBuffer {
    uint32_t length;  // in: bytes to read; out: bytes after unsynchronisation
    uint8_t* data;    // at least `length` bytes
};
// Reads length bytes into the buffer (0 when fewer arrive) and removes the
// unsynchronisation in place (every FF 00 becomes FF); stores and returns the
// new length.
uint32_t ReadUnsyncFrameData(ovix::IFile* file, SFrameBuffer* buffer);

// ---- texts -----------------------------------------------------------------------------------

// Reads single bytes until a zero byte (stored), a failed read (a zero stored
// there) or `maximum` bytes without a zero; the count before the zero, or
// `maximum` in the last case. The buffer holds at least `maximum` bytes.
uint32_t ReadCString(char* buffer, uint32_t maximum, ovix::IFile* file);

// Byte order of ID3v2 UTF-16 text, in place. Encoding 1: a leading FF FE mark
// is removed; a leading FE FF mark is removed and the rest byte-swapped; no
// mark: unchanged (little-endian). Encoding 2: every unit is byte-swapped.
// Removing a mark moves the units down and writes a zero unit at the old last
// place. Returns the unit count.
uint32_t ApplyUtf16ByteOrder(uint8_t encoding, uint16_t* units, uint32_t count);

// True when the first strlen(literal) characters of the text equal the ASCII
// literal without regard to case (false when the text is shorter or null):
// 8-bit text folds ASCII letters only, 16-bit text every character (the
// foundation's starts_with_nocase and starts_with_nocase_utf16).
bool StartsWithNoCase(const char* text, size_t length, const char* literal);
bool StartsWithNoCase(const uint16_t* text, size_t length, const char* literal);
// True when the whole text equals the literal without regard to case.
bool EqualsNoCase(const char* text, size_t length, const char* literal);

bool IsValidUtf8(const char* text, size_t length);

// The text after the name's last dot when that dot is not the first
// character, comes after the last slash and is not the last character; else
// null (and for names shorter than 2). Length 0: up to the terminator.
const char* FindFileExtension(const char* name, uint32_t length);

// ---- APEv2 keys ------------------------------------------------------------------------------

enum APEv2KeyClass : uint32_t {
    kApeKeyNone = 0,
    kApeKeyTitle,
    kApeKeyArtist,
    kApeKeyComposer,
    kApeKeyAlbumArtist,
    kApeKeyAlbum,
    kApeKeyYear,
    kApeKeyTrack,
    kApeKeyGenre,
    kApeKeyDiscnumber,
    kApeKeyCuesheet,
    kApeKeyCompilation,
    kApeKeyComment,
    kApeKeyLyrics,
    kApeKeyTrackGain,
    kApeKeyAlbumGain,
};
// The class of a text item's key; with gains_only only the gain classes.
uint32_t ClassifyAPEv2Key(bool gains_only, const char* key);
// The "TNID__" name of a text class, null for none and the gain classes.
const char* APEv2ItemName(uint32_t key_class);
// The picture type a binary item's key gives, or -1 for any other key.
int32_t APEv2CoverArtType(const char* key);

// ---- ID3v1 genres ----------------------------------------------------------------------------

inline constexpr uint32_t kGenreCount = 149;
extern const char* const kID3v1Genres[kGenreCount];

// ---- bounded stream access -------------------------------------------------------------------

// Bytes from the position to the end, or -1 when the stream cannot tell.
int64_t BytesLeft(ovix::IFile* file);
// Reads exactly n bytes (n of 0 reads nothing and succeeds).
bool ReadExact(ovix::IFile* file, void* buffer, uint64_t n);
// Moves forward by n bytes; false when that leaves the stream or the seek fails.
bool SkipForward(ovix::IFile* file, uint64_t n);

// Largest picture the readers accept.
inline constexpr uint64_t kMaxPictureBytes = 32ull << 20;

}  // namespace ovix::sfx::tags
