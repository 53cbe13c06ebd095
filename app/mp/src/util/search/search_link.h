// "search-play://" links: what a voice assistant or a shortcut asks the
// player to play by name ("search-play://raw:…|artist:river"), and how well a
// library name matches the link's words.
//
// Threads: stateless; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "util/text.h"

namespace ovix::mp::util {

inline constexpr char kSearchLinkPrefix[] = "search-play://";

// List kinds a link's category names.
inline constexpr int32_t kSearchKindGenre = 3;
inline constexpr int32_t kSearchKindArtist = 4;
inline constexpr int32_t kSearchKindAlbum = 5;
inline constexpr int32_t kSearchKindTrack = 6;

struct SSearchLink {
    enum EAction { kNothing, kResume, kSearch };
    EAction action = kNothing;
    int32_t kind = 0;  // the list kind of a search
    WString words;     // the search text
};

// Reads a link: one item whose value is "last" resumes; two or more whose
// first key is "raw" search the second's category for its value; anything
// else does nothing.
SSearchLink ParseSearchLink(const std::string& link);

// The list kind of a category key ("album" 5, "artist" 4, "year" 12, ...); 0
// for an unknown key.
int32_t SearchCategoryKind(const WString& key);

// The search text's words, trimmed and upper-cased; empty words dropped.
std::vector<WString> SearchWords(const WString& text);
// The number of characters of all the words.
size_t SearchWordsLength(const std::vector<WString>& words);

// How well an item's name matches the words: per word the longest run of
// its characters found in the (upper-cased) name, plus 1 when the name is
// exactly the whole word; summed.
int32_t SearchScore(const std::vector<WString>& words, const WString& name);

// Whether a score is close enough to the words' length to count (at least
// 80 %, as the single-precision product does).
bool SearchScorePasses(int32_t score, size_t length);

// The kinds searched in turn for a search of `kind`: an album search falls
// back to artists, an artist search to albums, then both to track titles.
std::vector<int32_t> SearchRounds(int32_t kind);

}  // namespace ovix::mp::util
