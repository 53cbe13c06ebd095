// CUE sheets: the text helpers of the sheet reader, and the rule by which a
// cue track's length comes from where the next track starts, shared by every
// place that completes cue-track lengths (the sheet reader, the library's cue
// expansion, a sheet opened as a play list). The reader itself is a part of
// CPlaylistFile (tracks/playlist_record.h); its code is cue_sheet.cpp.
//
// Threads: stateless; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "util/text.h"

namespace ovix::mp {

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

// True when `name` begins with `base` followed by ".", comparing the base
// without regard to ASCII case: "CD1.flac" belongs to "CD1", "CD10.flac" does
// not.
bool HasBaseName(std::string_view name, std::string_view base);

}  // namespace ovix::mp
