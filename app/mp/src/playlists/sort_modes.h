// The sort modes of a play list and the two text orders they use: natural
// order after a leading article, or a plain comparison that folds case. Which
// order the text modes use is the library option the lists host reports.
//
// Threads: stateless; the sort itself runs where the list is used (the main
// thread or under the global player lock).
#pragma once

#include <cstdint>

#include "util/text.h"

namespace ovix::mp {

// The sort modes, by the number the library stores under its name.
enum PLSortMode : uint32_t {
    kSortDefault = 0,          // the list kind's own order
    kSortTitle = 1,            // title
    kSortArtist = 2,           // artist, album, disc and track
    kSortComposer = 3,         // composer, album, disc and track
    kSortAlbum = 4,            // album, disc and track
    kSortYearAlbum = 5,        // album year, album, disc and track
    kSortArtistYearAlbum = 6,  // artist, album year, album, disc and track
    kSortArtistAlbum = 7,      // artist, album, disc and track
    kSortRating = 8,           // rating (highest first), album, disc and track
    kSortTempo = 9,            // tempo (slowest first), album, disc and track
    kSortTrackNr = 10,         // disc and track
    kSortFileName = 11,        // path text
    kSortFilePath = 12,        // folder, path text
    kSortFileTime = 13,        // file time (oldest first), path text
};
// Modes above this one leave a list as it is.
inline constexpr uint32_t kLastSortMode = kSortFileTime;

// The bits of a list's sort flags. Descending belongs to the sort; the two
// text bits to the entry texts, which the group setup sets as alternatives.
inline constexpr uint32_t kSortFlagNamesAsMetadata = 1;  // texts guessed from folder and file
inline constexpr uint32_t kSortFlagDescending = 2;
inline constexpr uint32_t kSortFlagFileNameTexts = 8;  // file name as title, extension as artist

// The text after the leading articles ("a ", then "an "/"le "/"la "/"un ", then
// "der "/"die "/"das "/"ein "/"les "/"the "/"une ", then "eine ", ASCII case
// ignored, each step at most once); `length` counts the whole text.
using util::SkipLeadingArticle;

// Plain order of two 16-bit texts after folding case: negative, 0 or
// positive; a null text is less than any other, two null texts are equal.
inline int CompareNoCaseW(const unsigned short* a, const unsigned short* b) {
    return util::CompareFoldedW(a, b);
}

}  // namespace ovix::mp
