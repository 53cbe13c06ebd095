// The checks a song's typed edits pass before anything is written: the track
// and year numbers, the new file name and the file a rename would land on.
// Kept apart from the dialog so that the rules are tested without a screen.
//
// Threads: any; no state.
#pragma once

#include <cstdint>
#include <string>

#include "db/radio_stations.h"

namespace ovix::mp::songedit {

// The text without white space (and other characters below 0x21) at either
// end.
std::string Trim(const std::string& text);

// A confirmed track or year text: true with the value for a trimmed text that
// is empty (0, which clears the tag) or a decimal 0 to 4294967295; false for
// anything else ("-5", "abc", 20 digits), and `out` stays as it was.
bool ParseTagNumber(const std::string& text, uint32_t& out);

// A typed file name made safe to rename to: trimmed, each of " / : < > ? \ |
// and each character below 0x20 (a line break splits playlist entries)
// replaced by '_'. Empty when nothing is left, or for "." and "..", which
// name no file of their own.
std::string CleanFileName(const std::string& typed);

// Whether a rename from one local file to another may go ahead.
enum class ERenameCheck {
    kAllowed,     // the target does not exist
    kSameFile,    // nothing to do: the same path
    kCaseOnly,    // the target is the file itself under another letter case
    kTargetTaken  // another file (or one the check cannot tell) holds the name
};
// `exists` is the media-source layer's answer for `to`; `from_local` and
// `to_local` are real local paths when the layer has them (empty when it
// cannot tell), compared by device and inode.
ERenameCheck CheckRename(const std::string& from, const std::string& to, bool exists,
                         const std::string& from_local, const std::string& to_local);

// A stream's artist text as its list stores it: the stream's format, a
// slash, its bit rate, maybe a slash and more. The two parts, trimmed; empty
// when missing.
void SplitStreamText(const std::string& text, std::string& format, std::string& bitrate);

// The station a stream entry makes: the entry's address and title, its album
// text as genre and description, the artist text's format (lower-cased) and
// bit rate (its leading decimal digits; 0 without), and the address's scheme
// and host as web site (the address itself when it has no "://" and host).
struct SStationTexts {
    std::string address, title, album, artist;
};
SRadioStation StationOfEntry(uint64_t id, const SStationTexts& entry);

}  // namespace ovix::mp::songedit
