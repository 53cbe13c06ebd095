// CUE sheets: the text helpers of the sheet reader, and the rule by which a
// cue track's length comes from where the next track starts, shared by every
// place that completes cue-track lengths (the sheet reader, the library's cue
// expansion, a sheet opened as a play list). The reader itself is a part of
// CPlaylistFile (tracks/playlist_record.h); its code is cue_sheet.cpp.
//
// Threads: stateless; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/text.h"

namespace ovix::mp {

class CPlaylistFile;

// Removes the leading and trailing runs of `c`.
void TrimChar(std::string& text, char c);
// Equal without regard to case (the foundation's simple case mapping).
bool EqualsNoCase16(const WString& a, const WString& b);

// Whether two cue tracks play one file: always in a sheet of one FILE
// section, else when their file names are equal; an empty name stands for
// `own_file`, the file that carries or sits beside the sheet.
bool CueTracksShareFile(int32_t file_sections, std::string_view a, std::string_view b,
                        std::string_view own_file);
// The length of a track that starts at `start` and is followed at
// `next_start` by a track of the same file; 0 when they play different files
// or the difference is not above 0.
int64_t CueLengthUntil(int64_t start, int64_t next_start, bool same_file);

// The tracks of a sheet that play: the indexes of its entries, in the
// sheet's order. A track that starts past the end of its file is left out
// (kept, it would play its file from the start in its place): `length_ms`,
// when above 0, is the length of `file_name`, the file of every entry in a
// sheet of fewer than two FILE sections (`file_sections`) and of the entries
// that name it or none in another. So is a track that starts before the one
// kept before it in the same file (a damaged sheet: its range would run
// backwards, and the track before would run to the file's end over it).
// Each is named in the log: "STEP: cue track N of FILE_NAME starts ...;
// left out".
std::vector<std::size_t> CueTracksThatPlay(const CPlaylistFile& sheet, uint32_t file_sections,
                                           int64_t length_ms, const std::string& file_name,
                                           const char* step);

// The file beside a sheet (in the local `folder`) that stands for `named`,
// the missing file of its one FILE section: a sheet made for a WAV image
// that was encoded since names "CD1.wav" beside "CD1.flac". The first file
// of the same base name that is no play list and that the engine opens, in
// `found`, with its length; false when there is none.
bool FindEncodedCueImage(const std::string& folder, const std::string& named, std::string& found,
                         int64_t& length_ms);

// True when `name` begins with `base` followed by ".", comparing the base
// without regard to ASCII case: "CD1.flac" belongs to "CD1", "CD10.flac" does
// not.
bool HasBaseName(std::string_view name, std::string_view base);

}  // namespace ovix::mp
