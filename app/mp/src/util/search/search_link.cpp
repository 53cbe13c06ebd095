/*
 * Reads a search link into an action, a category and words, and rates names against such words.
 * The words pass through SearchWords first; SearchScore then rates a name with them, and
 * SearchScorePasses weighs that score against their SearchWordsLength. SearchRounds lists the
 * kinds to search for a category, in order. No state is kept between calls.
 */
#include "util/search/search_link.h"

#include <cstring>

namespace ovix::mp::util {

namespace {

constexpr unsigned short kItemSeparator = '|';
constexpr unsigned short kPairSeparator = ':';
constexpr unsigned short kWordSeparator = ' ';

// Compares exactly, case included, so a link's "Album" is not the category "album".
bool Equals(const WString& text, const char* ascii) {
    const size_t n = std::strlen(ascii);
    if (text.length() != n) return false;
    const unsigned short* units = text.c_str();
    for (size_t i = 0; i < n; ++i)
        if (units[i] != static_cast<unsigned char>(ascii[i])) return false;
    return true;
}

// The longest run of the word's characters that the name holds, scanning on
// one character after the last one compared; plus 1 when the name is the
// whole word.
int32_t WordScore(const WString& word, const WString& name) {
    const size_t m = word.length(), n = name.length();
    if (m == 0) return 0;
    const unsigned short* w = word.c_str();
    const unsigned short* s = name.c_str();
    size_t best = 0;
    size_t i = 0;
    while (i < n) {
        if (s[i] != w[0]) {
            ++i;
            continue;
        }
        size_t k = 0;
        while (k < m && i + k < n && s[i + k] == w[k]) ++k;
        if (k > best) best = k;
        // The last character compared: the mismatch, or the run's last one.
        const size_t last = (k < m && i + k < n) ? i + k : i + k - 1;
        // The run is at least one long here, so the scan moves forward each time. For "AB" in
        // "AAB" the run from 0 breaks at 1 and the scan goes on at 2, giving 1; in "ABAB" the
        // first run ends at 1 and the next starts at 2.
        i = last + 1;
    }
    int32_t score = static_cast<int32_t>(best);
    // Puts an exact name first: "ABBA" scores 5 for the word "ABBA", while "ABBA GOLD" scores 4.
    if (n == m && best == m) ++score;
    return score;
}

}  // namespace

// 0 means an unknown key, which ParseSearchLink takes as no search, so no entry may use it as its
// kind.
int32_t SearchCategoryKind(const WString& key) {
    static constexpr struct {
        const char* key;
        int32_t kind;
    } kKinds[] = {{"plist", 2},
                  {"album", kSearchKindAlbum},
                  {"artist", kSearchKindArtist},
                  {"composer", 13},
                  {"genre", kSearchKindGenre},
                  {"title", kSearchKindTrack},
                  {"queue", 7},
                  {"year", 12},
                  {"folder", 9},
                  {"source", 10}};
    for (const auto& k : kKinds)
        if (Equals(key, k.key)) return k.kind;
    return 0;
}

// Expects a link that begins with kSearchLinkPrefix, since only the prefix's length is used here.
// After it, "raw:x|album:dark side" gives a search of the album kind for "dark side". Whatever
// does not fit returns the default result.
SSearchLink ParseSearchLink(const std::string& link) {
    SSearchLink out;
    // sizeof counts the terminator, hence the 1 taken off; this needs the prefix to be an array,
    // not a pointer.
    const size_t prefix = sizeof kSearchLinkPrefix - 1;
    if (link.size() <= prefix) return out;
    const WString text = WideFromUtf8(link.c_str() + prefix);
    std::vector<WString> items;
    if (!text.empty()) SplitWideAt(text, kItemSeparator, items);
    std::vector<std::pair<WString, WString>> pairs;
    for (const WString& item : items) {
        std::vector<WString> fields;
        if (!item.empty()) SplitWideAt(item, kPairSeparator, fields);
        // Items without exactly two fields are dropped, so the positions tested below count only
        // complete pairs.
        if (fields.size() == 2) pairs.emplace_back(fields[0], fields[1]);
    }
    if (pairs.empty()) return out;
    if (pairs.size() == 1) {
        // With a single pair only the value decides; its key is not looked at.
        if (Equals(pairs[0].second, "last")) out.action = SSearchLink::kResume;
        return out;
    }
    // The value beside "raw" is not used, and pairs after the second are ignored.
    if (!Equals(pairs[0].first, "raw")) return out;
    const int32_t kind = SearchCategoryKind(pairs[1].first);
    if (kind == 0) return out;
    out.action = SSearchLink::kSearch;
    out.kind = kind;
    out.words = pairs[1].second;
    return out;
}

std::vector<WString> SearchWords(const WString& text) {
    std::vector<WString> parts, words;
    if (!text.empty()) SplitWideAt(text, kWordSeparator, parts);
    for (WString& word : parts) {
        TrimW(word);
        // Repeated spaces leave empty parts, which are no words: "dark  side" gives "DARK" and
        // "SIDE".
        if (word.empty()) continue;
        MakeUpperWide(word);
        words.push_back(word);
    }
    return words;
}

size_t SearchWordsLength(const std::vector<WString>& words) {
    size_t length = 0;
    for (const WString& word : words) length += word.length();
    return length;
}

// Only the name is upper-cased here, on a copy, so the words must already be in upper case, as
// SearchWords returns them.
int32_t SearchScore(const std::vector<WString>& words, const WString& name) {
    WString upper = name;
    MakeUpperWide(upper);
    int32_t score = 0;
    for (const WString& word : words) score += WordScore(word, upper);
    return score;
}

bool SearchScorePasses(int32_t score, size_t length) {
    if (score <= 0 || length == 0) return false;
    const float scale = 1.0f / static_cast<float>(length);
    // Of 8 characters a score of 7 is 0.875 and passes, while 6 is 0.75 and does not; 4 of 5 lands
    // exactly on 0.8f and passes.
    return static_cast<float>(score) * scale >= 0.8f;
}

std::vector<int32_t> SearchRounds(int32_t kind) {
    switch (kind) {
        case kSearchKindAlbum:
            return {kSearchKindAlbum, kSearchKindArtist, kSearchKindTrack};
        case kSearchKindArtist:
            return {kSearchKindArtist, kSearchKindAlbum, kSearchKindTrack};
        case kSearchKindGenre:
        case kSearchKindTrack:
            return {kind};
        // Other kinds have no rounds, so a caller must be ready for an empty list even after a
        // link that parsed.
        default:
            return {};
    }
}

}  // namespace ovix::mp::util
