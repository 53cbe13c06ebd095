// The fuzzy word score of the library search, case by case: the whole-text
// bonus, the single pass that never restarts inside a failed run, the 0.8
// threshold, empty queries and the final sigma.
#include <gtest/gtest.h>

#include <string>

#include "db/library_search.h"
#include "util/text.h"

namespace ovix::mp {
namespace {

WString Wide(const char* utf8) { return util::WideFromUtf8(utf8); }

// The score of a candidate as the search sees it: upper-cased first.
std::int32_t Score(const char* query, const char* text) {
    const db::CSearchWords words(Wide(query));
    WString upper = Wide(text);
    util::MakeUpperWide(upper);
    return words.Score(upper.data, upper.length());
}

TEST(SearchWords, ScoresFollowTheWordRuns) {
    struct Case {
        const char* query;
        const char* text;
        std::int32_t score;  // -1: no match
    };
    const Case cases[] = {
        // 4 matched units and 1 for the whole text, over 4 units.
        {"love", "Love", 125},
        {"LOVE", "Lovely Day", 100},
        // The scan does not restart inside a failed run: h = 2 of 3.
        {"aab", "AAAB", -1},
        {"aab", "xAABy", 100},
        // One of two three-letter words inside a six-letter text: q = 0.5.
        {"abc xyz", "ABCDEF", -1},
        {"abc def", "abcdef", 100},
        // 4 of 5 units: exactly the threshold.
        {"abcde", "abcdX", 80},
        {"abcde", "abcXe", -1},
        // Words are trimmed; consecutive spaces give empty words that count nothing.
        {"  blue   moon ", "Blue Moon", 100},
        {"\xe2\x80\x83jazz\xc2\xa0", "Jazz", 125},
        // The unit after a full match is skipped: "AA" in "AAAA" still matches whole.
        {"aa", "AAAA", 100},
        {"zz", "Love", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Score(c.query, c.text), c.score) << c.query << " / " << c.text;
}

TEST(SearchWords, AQueryOfSpacesHasNoWords) {
    EXPECT_TRUE(db::CSearchWords(Wide("   ")).IsEmpty());
    EXPECT_TRUE(db::CSearchWords(Wide("")).IsEmpty());
    EXPECT_FALSE(db::CSearchWords(Wide(" a ")).IsEmpty());
}

TEST(SearchWords, AFinalSmallSigmaMatchesTheCapitalSigma) {
    // "λόγος" typed with the final sigma, stored in capitals.
    EXPECT_EQ(Score("\xce\xbb\xcf\x8c\xce\xb3\xce\xbf\xcf\x82",
                    "\xce\x9b\xce\x8c\xce\x93\xce\x9f\xce\xa3"),
              120);
}

TEST(SearchWords, TrimRemovesTheUnicodeSpacesAtBothEnds) {
    WString text = Wide("\xe3\x80\x80\t a b \xef\xbb\xbf");
    util::TrimW(text);
    EXPECT_EQ(util::ToUtf8(text), "a b");
    WString blank = Wide(" \xe2\x80\xa8 ");
    util::TrimW(blank);
    EXPECT_EQ(blank.length(), 0u);
}

}  // namespace
}  // namespace ovix::mp
