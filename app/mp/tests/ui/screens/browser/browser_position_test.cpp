// The browser position text: written with all three head keys and a ";"
// after every element, read back field by field, unknown keys ignored, and
// refused without a "TOP" item.
#include <gtest/gtest.h>

#include <string>

#include "player/host/screens_part.h"

namespace ovix::mp {
namespace {

using Position = CPlayerState::BrowserPosition;

// Records are formatted to text and parsed back for a field-by-field comparison, then handwritten
// texts go through the parser alone. The parser reports success by its return value but can fill
// part of the record even when it refuses a text, so the fields are checked in both cases.
bool Same(const Position& a, const Position& b) {
    if (a.top != b.top || a.iterator != b.iterator || a.position != b.position) return false;
    // The sizes have to match first, since the loop indexes b.path up to the length of a.path.
    if (a.path.size() != b.path.size()) return false;
    for (std::size_t i = 0; i < a.path.size(); ++i) {
        if (a.path[i].guid != b.path[i].guid || a.path[i].type != b.path[i].type ||
            a.path[i].listPosition != b.path[i].listPosition)
            return false;
    }
    return true;
}

TEST(BrowserPosition, RecordsWriteAndReadBack) {
    struct Case {
        const char* name;
        Position record;
        const char* text;
    };
    Position one;
    one.top = 3;
    one.iterator = 2;
    one.position = 10;
    one.path = {{12345, 5, 7}};
    Position empty;
    // Set explicitly because a fresh record's top is 14, the value the refused texts in the next
    // test leave behind.
    empty.top = 0;
    Position wide;
    wide.top = 12;
    wide.iterator = 1;
    // One guid is negative and the other is the largest signed 64-bit value, so both the sign and
    // the full width must survive the round trip.
    wide.path = {{-0x123456789ABCDLL, 12, 0}, {0x7FFFFFFFFFFFFFFFLL, 5, 3}};
    const Case cases[] = {
        {"one element", one, "TOP:3,ITR:2,POS:10|TYPE:5,GUID:12345,LPOS:7;"},
        {"empty path", empty, "TOP:0,ITR:0,POS:0|"},
        {"guids beyond 32 bits", wide,
         "TOP:12,ITR:1,POS:0|TYPE:12,GUID:-320255973501901,LPOS:0;"
         "TYPE:5,GUID:9223372036854775807,LPOS:3;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting with text in the string shows that formatting replaces it instead of appending.
        std::string text = "left over";
        CPlayerScreens::FormatBrowserPosition(c.record, text);
        EXPECT_EQ(text, c.text);
        Position back;
        ASSERT_TRUE(CPlayerScreens::ParseBrowserPosition(back, text.c_str()));
        EXPECT_TRUE(Same(back, c.record));
    }
}

TEST(BrowserPosition, ReadingTakesWhatItKnows) {
    struct Case {
        const char* name;
        const char* text;
        bool parses;
        int32_t top;
        std::size_t elements;
    };
    // A ";" ends an element, so a trailing one adds nothing while ";;" encloses an empty element:
    // "TYPE:5;;TYPE:4;" counts three. The row without TOP is refused, yet its one path element is
    // still read.
    const Case cases[] = {
        {"empty text", "", false, 14, 0},
        {"no TOP item", "ITR:2,POS:1|TYPE:5,GUID:1,LPOS:0;", false, 14, 1},
        {"unknown key ignored", "X:9,TOP:4,Y|TYPE:5,Z:1,GUID:8;", true, 4, 1},
        {"missing value reads 0", "TOP:,ITR:3", true, 0, 0},
        {"value ends at the next colon", "TOP:6:9", true, 6, 0},
        {"empty middle element kept", "TOP:1|TYPE:5;;TYPE:4;", true, 1, 3},
        {"pieces after the second ignored", "TOP:2|TYPE:5;|TYPE:9;TYPE:9;", true, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Position record;
        EXPECT_EQ(CPlayerScreens::ParseBrowserPosition(record, c.text), c.parses);
        EXPECT_EQ(record.top, c.top);
        EXPECT_EQ(record.path.size(), c.elements);
    }
    // The table only counts elements. This shows that the empty one reads as zeros and that the
    // next keeps its place at index 2.
    Position middle;
    ASSERT_TRUE(CPlayerScreens::ParseBrowserPosition(middle, "TOP:1|TYPE:5,GUID:2;;TYPE:4;"));
    EXPECT_EQ(middle.path[1].type, 0);
    EXPECT_EQ(middle.path[1].guid, 0);
    EXPECT_EQ(middle.path[2].type, 4);
    EXPECT_FALSE(CPlayerScreens::ParseBrowserPosition(middle, nullptr));
}

}  // namespace
}  // namespace ovix::mp
