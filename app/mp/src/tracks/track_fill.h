// Filling a track text record with fallbacks: the texts of a CUE-sheet entry,
// guesses from the file and folder names when the file has no title tag, the
// folder name as album, "-/-" for missing names, the disc suffix, the ids and
// a track number from the file name.
//
// Threads: the caller's collection and record are used by one thread at a
// time; the guess reads the player's "GuessMetadata" option.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tracks/stream_source.h"
#include "tracks/track_text.h"

namespace ovix::mp::util {

// Completes the collection and reads it into the record (see the source for
// the order of the steps). The track number is set to 0 first; with a null
// collection nothing else happens.
void FillTrackFromTags(STrackText* record, uint16_t* track_number, STrackIds* ids,
                       const std::string& folder, const std::string& file_name,
                       ITagCollection* tags, CPlaylistFile* cue, uint32_t library_flags,
                       uint32_t norm_flags);
// Adds the items guessed from the names for keys the collection lacks. False
// for a null collection or a device-library folder.
bool GuessTagsFromPath(const std::string& folder, const std::string& file_name,
                       ITagCollection* tags);

// The leading decimal number of a name, saturated above 0xFFFFFFFF; 0 when
// the name does not start with a digit.
uint64_t LeadingNumber(std::string_view name);
// The largest leading number of a file name that is taken as a track number:
// larger ones are years or catalogue numbers, or would wrap.
inline constexpr uint64_t kMaxFileNameTrackNumber = 255;
// The track number a file name gives a track that has none: its leading
// number when that is at most kMaxFileNameTrackNumber, else 0. The scan and
// the library caches both read it here, so they agree.
uint16_t TrackNumberFromFileName(std::string_view file_name);

// The parts between hyphens (a hyphen at the end adds no empty part).
void SplitUtf8AtHyphen(const char* text, std::vector<WString>& out);
// Removes the parts that the item's text also holds (its own hyphen parts).
void RemoveTagParts(std::vector<WString>& parts, const ovix::sfx::STagItem* item);
void FreeTextVector(std::vector<WString>& parts);
// Index of the last occurrence, or -1.
int FindLastChar(const std::string& text, char c);

}  // namespace ovix::mp::util
