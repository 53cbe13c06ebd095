// Names of the tag items the engine's readers add. The texts are static, so a
// reader adds them as borrowed names (kTagNameBorrowed).
#pragma once

namespace ovix::sfx::tag_key {

inline constexpr char kTitle[] = "TNID__TITLE";
inline constexpr char kArtist[] = "TNID__ARTIST";
inline constexpr char kPerformer[] = "TNID__PERFORMER";
inline constexpr char kAlbum[] = "TNID__ALBUM";
inline constexpr char kComposer[] = "TNID__COMPOSER";
inline constexpr char kTrackNumber[] = "TNID__TRACKNUMBER";
inline constexpr char kPartOfSet[] = "TNID__PARTOFSET";
inline constexpr char kGenre[] = "TNID__GENRE";
inline constexpr char kDate[] = "TNID__DATE";
inline constexpr char kCompilation[] = "TNID__COMPILATION";
inline constexpr char kDescription[] = "TNID__DESCRIPTION";
inline constexpr char kLyrics[] = "TNID__LYRICS";
inline constexpr char kRating[] = "TNID__RATING";
inline constexpr char kPicture[] = "TNID__PICTURE";
inline constexpr char kCuesheet[] = "TNID__CUESHEET";

}  // namespace ovix::sfx::tag_key
