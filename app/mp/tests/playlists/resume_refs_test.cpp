// Resume references read back as the examples of their format say: field
// order, missing progress, the browser text after "!" with its "root"
// prefix, the rejected forms, and the pieces of the splitter.
#include "playlists/resume_refs.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace ovix::mp {
namespace {

TEST(ResumeReferences, ParsesTheFormatsExamples) {
    struct Case {
        std::string text;
        int32_t kind;
        int64_t list;
        int64_t entry;
        int64_t progress;
        const char* browser;
    };
    const std::string base = "PGUID:1;PTYPE:10;EGUID:2;EPRGR:5000";
    // The numbers show how fields are read: "0x10" gives 16, " 5:junk" gives 5 and "12abc" gives
    // 12. A repeated key takes its last value (PGUID 1, then 7, gives 7), while empty pieces,
    // unknown keys and a key without a colon are passed over. In the browser text, "root" goes
    // together with the one character after it, whatever that is, so "rootXabc" leaves "abc"; a
    // second "!" ends the text.
    const Case cases[] = {
        {base, 10, 1, 2, 5000, ""},
        {base + "!TOP:0", 10, 1, 2, 5000, "TOP:0"},
        {base + "!root/x", 10, 1, 2, 5000, "x"},
        {base + "!root", 10, 1, 2, 5000, ""},
        {base + "!rootXabc", 10, 1, 2, 5000, "abc"},
        {base + "!", 10, 1, 2, 5000, ""},
        {base + "!TOP:0!ignored", 10, 1, 2, 5000, "TOP:0"},
        {"PTYPE:10;PGUID:1;EGUID:2", 10, 1, 2, 0, ""},
        {"PGUID:0x10;PTYPE:10;EGUID:2", 10, 16, 2, 0, ""},
        {"PGUID:12;PTYPE:5;EGUID:-3;EPRGR:0", 5, 12, -3, 0, ""},
        {"PGUID:1;PTYPE:10;EGUID:2;PGUID:7;;X:9;EPRGR", 10, 7, 2, 0, ""},
        {"PGUID: 5:junk;PTYPE:+3;EGUID:-9223372036854775808;EPRGR:12abc", 3, 5, INT64_MIN, 12, ""},
    };
    for (const Case& c : cases) {
        SResumeReference ref;
        // Set beforehand so that the 0 expected below proves a successful parse resets it.
        ref.positionRestored = 1;
        ASSERT_TRUE(ParseResumeReference(ref, c.text)) << c.text;
        EXPECT_EQ(ref.listKind, c.kind) << c.text;
        EXPECT_EQ(ref.listId, c.list) << c.text;
        EXPECT_EQ(ref.entryId, c.entry) << c.text;
        EXPECT_EQ(ref.progress, c.progress) << c.text;
        EXPECT_STREQ(ref.browserText.c_str(), c.browser) << c.text;
        EXPECT_EQ(ref.positionRestored, 0) << c.text;
    }
}

// Every field is filled with a recognisable value first, so a parser that stored fields as it went
// and refused only at the end would be caught.
TEST(ResumeReferences, RejectedTextsLeaveTheRecordAlone) {
    const char* rejected[] = {
        "",
        "PGUID:1;PTYPE:0;EGUID:2",    // kind 0
        "PGUID:1;PTYPE:10",           // no entry id
        "pguid:1;PTYPE:10;EGUID:2",   // keys are case-sensitive
        "PGUID:-1;PTYPE:10;EGUID:2",  // -1 is the missing value
        "!PGUID:1;PTYPE:10;EGUID:2",  // the fields stand before the first "!"
        "PGUID;PTYPE;EGUID",
    };
    for (const char* text : rejected) {
        SResumeReference ref;
        ref.listKind = 77;
        ref.listId = 88;
        ref.entryId = 99;
        ref.progress = 5;
        ref.browserText.assign("keep", 4);
        ref.positionRestored = 1;
        EXPECT_FALSE(ParseResumeReference(ref, text)) << text;
        EXPECT_EQ(ref.listKind, 77) << text;
        EXPECT_EQ(ref.listId, 88) << text;
        EXPECT_EQ(ref.entryId, 99) << text;
        EXPECT_EQ(ref.progress, 5) << text;
        EXPECT_STREQ(ref.browserText.c_str(), "keep") << text;
        EXPECT_EQ(ref.positionRestored, 1) << text;
    }
}

TEST(ResumeReferences, SplitKeepsInnerEmptyPiecesAndStopsAtAZero) {
    struct Case {
        std::string text;
        std::vector<std::string> pieces;
    };
    // A separator at the very end adds no empty piece, so "a;" gives one piece and ";" gives a
    // single empty one. The two texts with a zero byte need explicit lengths, because building
    // them from a plain literal would already stop at the zero.
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {";a", {"", "a"}},
        {"a;;b", {"a", "", "b"}},
        {"a;", {"a"}},
        {"a;b;", {"a", "b"}},
        {";", {""}},
        {std::string("a;b\0;c", 6), {"a", "b"}},
        {std::string("a;\0b", 4), {"a"}},
    };
    for (const Case& c : cases) {
        // Starts with three empty strings, so the case that expects no pieces also proves that old
        // content is dropped.
        std::vector<oxa::strings::fstring<char>> out(3);
        SplitText(c.text, ';', out);
        std::vector<std::string> got;
        for (const auto& piece : out) got.emplace_back(piece.c_str());
        EXPECT_EQ(got, c.pieces) << c.text;
    }
}

// The arguments go list id, kind, entry id, progress, the same order as the written fields.
// INT64_MIN is the edge case for the digits, as its magnitude does not fit a positive int64_t.
TEST(ResumeReferences, WrittenReferencesReadBack) {
    const std::string text = MakeResumeReference(-4, 19, INT64_MIN, 10000);
    EXPECT_EQ(text, "PGUID:-4;PTYPE:19;EGUID:-9223372036854775808;EPRGR:10000");
    SResumeReference ref;
    // The writer takes no browser text, so it is appended by hand to show that a written reference
    // still parses with one behind it.
    ASSERT_TRUE(ParseResumeReference(ref, text + "!TOP:3"));
    EXPECT_EQ(ref.listId, -4);
    EXPECT_EQ(ref.listKind, 19);
    EXPECT_EQ(ref.entryId, INT64_MIN);
    EXPECT_EQ(ref.progress, 10000);
    EXPECT_STREQ(ref.browserText.c_str(), "TOP:3");
}

// Stored references may be damaged: mutated texts parse to an answer that
// keeps the rules, never a crash. Fixed seed; the sanitizer build runs it too.
TEST(ResumeReferences, DamagedTextsKeepTheRules) {
    std::mt19937 rng(14);
    // Covers a negative id, a hexadecimal id, the "root" prefix and a separator behind the "!", so
    // small edits can reach each of these forms.
    const std::string good = "PGUID:-12;PTYPE:5;EGUID:0x7FF;EPRGR:9999!root/TOP:0;GUID:3";
    // Key letters, separators, number forms and a zero byte, which ends a text.
    const std::string pool("PGUIDTYEPR:;!0x-#$ 9\0", 21);
    for (int round = 0; round < 2000; ++round) {
        std::string text = good;
        // The limit is redrawn before each pass, which gives at least one edit and at most six.
        for (int k = 0; k < 1 + static_cast<int>(rng() % 6); ++k) {
            // The position may equal the length, which insert and erase both accept; the added one
            // also keeps the remainder defined once the text is empty. Only the overwrite has to
            // check for a real character.
            const size_t at = rng() % (text.size() + 1);
            switch (rng() % 3) {
                case 0:
                    if (at < text.size()) text[at] = pool[rng() % pool.size()];
                    break;
                case 1:
                    text.erase(at, rng() % 8);
                    break;
                default:
                    text.insert(at, 1 + rng() % 3, pool[rng() % pool.size()]);
                    break;
            }
        }
        SResumeReference ref;
        // Differs from the 0 that an accepted record may not hold, so a refused parse that touched
        // the kind shows up.
        ref.listKind = 77;
        if (ParseResumeReference(ref, text)) {
            // These are the missing values from the rejected table: an accepted text must have
            // supplied a kind and both ids.
            ASSERT_NE(ref.listKind, 0) << text;
            ASSERT_NE(ref.listId, -1) << text;
            ASSERT_NE(ref.entryId, -1) << text;
            // Strictly shorter, because the required fields always take up part of an accepted
            // text.
            ASSERT_LT(ref.browserText.length(), text.size()) << text;
        } else {
            ASSERT_EQ(ref.listKind, 77) << text;
            // Never assigned in this test, so it also pins -1 as the list id of a fresh record.
            ASSERT_EQ(ref.listId, -1) << text;
        }
    }
}

}  // namespace
}  // namespace ovix::mp
