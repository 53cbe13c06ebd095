// Names of Vorbis comments and their tag keys, picture-type names and the
// Unicode space test. Pure text operations with no sample type: one body
// serves both engine builds. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ovix::sfx {

// The tag keys in index order (FindTagKey answers an index into this list).
inline constexpr uint32_t kTagKeyCount = 20;
extern const char* const kTagKeyNames[kTagKeyCount];
inline constexpr int32_t kTagKeyPicture = 15;
inline constexpr int32_t kTagKeyRating = 13;

// The index of the tag key for the comment's name (the text before "=",
// compared ignoring ASCII case), or -1 for another name or no text.
int32_t FindTagKey(const char* comment);

// The Vorbis comment name of a "TNID__" key (ignoring case); another key is
// answered as it is (null stays null).
const char* TagKeyToVorbisName(const char* key);

// The value of a comment: the text after the first "=" within `length`,
// leading spaces skipped. Null (and *valueLength 0) when there is no "=" or
// only spaces follow it.
const char* CommentValue(const char* comment, size_t length, size_t* valueLength);

// Which gain a comment names: 1 REPLAYGAIN_TRACK_GAIN, 2 REPLAYGAIN_ALBUM_GAIN
// (the name before "=", ignoring case), with the value in dB; 0 for any other
// comment (value untouched).
uint32_t ParseGainValue(const char* comment, float* value);

// The ID3v2 picture type of a picture-type name (ignoring ASCII case); 21 for
// another text or none.
uint32_t PictureTypeFromName(const char* name);

// U+0009 to U+000D, U+0020, U+00A0, U+1680, U+2000 to U+200F, U+2028,
// U+2029, U+202F, U+205F, U+3000 and U+FEFF.
bool IsUnicodeSpace(uint32_t codePoint);

// True when the comment's name (before "=") is exactly `name`, ignoring ASCII case.
bool CommentNameIs(const char* comment, size_t length, const char* name);

}  // namespace ovix::sfx
