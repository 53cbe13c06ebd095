// Search-play links: what each link asks for, and the scores library names
// get against its words.
#include "util/search/search_link.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ovix::mp::util {
namespace {

// Runs links and library names through the search helpers and compares the results with tables. A
// link is parsed to an action, a kind and words; words are split and scored against a name, and
// the score is judged against the length of the words; a kind is turned into the list of kinds to
// search in turn. Each test feeds its own step directly and does not depend on the others.
struct SLinkCase {
    const char* link;
    SSearchLink::EAction action;
    int32_t kind;
    const char* words;
};

TEST(SearchLink, ReadsWhatEachLinkAsksFor) {
    // Items are parted by '|' and their two fields by ':'. Once the items that do not split are
    // dropped, the first must be raw and the next names the kind and words: in the last row junk,
    // the empty item and artist:a:b fall away, which leaves genre:pop, kind 3. Dropping raw:x:y
    // leaves no raw in front, so that link asks for nothing.
    const std::vector<SLinkCase> cases = {
        {"search-play://", SSearchLink::kNothing, 0, ""},
        {"search-play:/", SSearchLink::kNothing, 0, ""},
        {"search-play://x:last", SSearchLink::kResume, 0, ""},
        {"search-play://anything:last|", SSearchLink::kResume, 0, ""},
        {"search-play://raw:x", SSearchLink::kNothing, 0, ""},
        {"search-play://last", SSearchLink::kNothing, 0, ""},
        {"search-play://raw:x|artist:river", SSearchLink::kSearch, 4, "river"},
        {"search-play://raw:x|album:Blue Train|genre:jazz", SSearchLink::kSearch, 5, "Blue Train"},
        // "raw:" ends in its separator, so it is one field and no item.
        {"search-play://raw:|album:Blue Train|genre:jazz", SSearchLink::kNothing, 0, ""},
        {"search-play://raw:x|title:Ånge", SSearchLink::kSearch, 6, "Ånge"},
        {"search-play://raw:x|year:1999", SSearchLink::kSearch, 12, "1999"},
        {"search-play://raw:x|folder:a", SSearchLink::kSearch, 9, "a"},
        {"search-play://query:x|artist:river", SSearchLink::kNothing, 0, ""},
        {"search-play://raw:x|band:river", SSearchLink::kNothing, 0, ""},
        // Items that do not split into two fields are left out.
        {"search-play://raw:x:y|artist:river|genre:pop", SSearchLink::kNothing, 0, ""},
        {"search-play://junk|raw:x||artist:a:b|genre:pop", SSearchLink::kSearch, 3, "pop"},
    };
    for (const SLinkCase& c : cases) {
        const SSearchLink link = ParseSearchLink(c.link);
        EXPECT_EQ(link.action, c.action) << c.link;
        EXPECT_EQ(link.kind, c.kind) << c.link;
        EXPECT_EQ(ToUtf8(link.words), c.words) << c.link;
    }
}

struct SScoreCase {
    const char* words;
    const char* name;
    int32_t score;
    bool passes;
};

TEST(SearchLink, ScoresNamesAgainstTheWords) {
    // A word earns a point for each letter matched in a row, and one more when it is the whole
    // name: "river" gets 5 in "NIGHT RIVER" and 6 against "River". Four of its five letters are
    // enough to pass, three are not. In "RRIVER" the second R breaks the match and the scan goes
    // on at I, so 1 stays the best.
    const std::vector<SScoreCase> cases = {
        {"river", "NIGHT RIVER", 5, true},
        {"river", "Rive", 4, true},
        {"river", "River", 6, true},
        {"river", "Riv", 3, false},
        {"river", "Sea", 0, false},
        {"  night   river ", "Night River", 10, true},
        {"blue train", "Blue", 5, false},
        // A match cut short resumes after the character that failed.
        {"river", "RRIVER", 1, false},
        {"σοφος", "ΣΟΦΟΣ", 6, true},
        {"", "anything", 0, false},
    };
    for (const SScoreCase& c : cases) {
        const std::vector<WString> words = SearchWords(WideFromUtf8(c.words));
        EXPECT_EQ(SearchScore(words, WideFromUtf8(c.name)), c.score) << c.words << " / " << c.name;
        // The bar comes from the split words, so the extra blanks in "  night   river " do not
        // raise it. With no words at all, a score of 0 must still fail.
        EXPECT_EQ(
            SearchScorePasses(SearchScore(words, WideFromUtf8(c.name)), SearchWordsLength(words)),
            c.passes)
            << c.words << " / " << c.name;
    }
}

TEST(SearchLink, FallsBackFromAlbumsAndArtistsToTracks) {
    EXPECT_EQ(SearchRounds(kSearchKindAlbum),
              (std::vector<int32_t>{kSearchKindAlbum, kSearchKindArtist, kSearchKindTrack}));
    EXPECT_EQ(SearchRounds(kSearchKindArtist),
              (std::vector<int32_t>{kSearchKindArtist, kSearchKindAlbum, kSearchKindTrack}));
    EXPECT_EQ(SearchRounds(kSearchKindGenre), std::vector<int32_t>{kSearchKindGenre});
    EXPECT_EQ(SearchRounds(kSearchKindTrack), std::vector<int32_t>{kSearchKindTrack});
    // Kinds 9 and 12 are what folder and year links parse to, so such a link is a search with no
    // rounds to run.
    for (const int32_t unsearched : {2, 7, 9, 10, 12, 13})
        EXPECT_TRUE(SearchRounds(unsearched).empty()) << unsearched;
}

}  // namespace
}  // namespace ovix::mp::util
