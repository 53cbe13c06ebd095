// The track text record read from the engine's own tag collections, and the
// ids computed from it (checked against liblzma and zlib on the same bytes).
#include "tracks/track_text.h"

#include <gtest/gtest.h>
#include <lzma.h>
#include <zlib.h>

#include <string>
#include <utility>
#include <vector>

#include "test_engine.h"
#include "util/player_context.h"

namespace ovix::mp::util {
namespace {

using testing::AddText;
using testing::AddText16;
using testing::NewTags;

// Answers one label key with a fixed text and passes the rest to the base class, so the tests can
// expect "Various Artists" whatever the base gives for that key.
class LocalisedUnits : public ITextProvider {
public:
    std::string GetLocalizedText(const char* key) override {
        return std::string(key) == "LBL__VA" ? "Various Artists"
                                             : ITextProvider::GetLocalizedText(key);
    }
};

// Reports the rating option as on only while ignore is set; for other options the answer is false.
class RatingOption : public IPlayerContext {
public:
    bool ignore = false;
    bool GetOption(EPlayerOption o) override {
        return o == EPlayerOption::RatingIgnoreTags && ignore;
    }
};

class TrackText : public ::testing::Test {
protected:
    // The text provider and the player context are set as plain pointers to members of this
    // fixture, so they are valid only until the fixture is destroyed.
    void SetUp() override {
        SetTextProvider(&texts);
        SetPlayerContext(&player);
        tags = NewTags();
        ASSERT_NE(tags, nullptr);
    }
    // Both pointers are set back to null here because the objects behind them go with the fixture,
    // and later tests in the same process would otherwise reach them.
    void TearDown() override {
        tags->Release();
        FreeTrackText(&record);
        SetTextProvider(nullptr);
        SetPlayerContext(nullptr);
    }
    // Reads one item of a key alone into a fresh record, as the whole
    // collection would.
    std::string ReadOne(const char* key, const std::string& value, uint32_t norm = 0,
                        uint32_t lib = kLibAlbumArtist) {
        tags->Clear();
        AddText(tags, key, value);
        // The record is reused between calls. An expected "" after a call that filled the field,
        // as "A2" after "02/03" in the disc cases, therefore also shows that a read drops the
        // older text.
        ReadTagsIntoTrack(tags, &record, norm, nullptr, lib);
        for (uint32_t k = 0; k < kTagKindCount; ++k) {
            if (std::string(GetTagKey(k)) == key) return ToUtf8(record.text[k]);
        }
        // No test expects "?", so a key that GetTagKey does not know fails the comparison instead
        // of passing as an empty field.
        return "?";
    }
    std::string Field(uint32_t kind) { return ToUtf8(record.text[kind]); }

    LocalisedUnits texts;
    RatingOption player;
    ovix::sfx::ITagCollection* tags = nullptr;
    STrackText record;
};

TEST_F(TrackText, FirstValueWinsAndCountsItems) {
    AddText(tags, "TNID__COMPOSER", "");
    AddText(tags, "TNID__COMPOSER", "First");
    AddText16(tags, "TNID__COMPOSER", "Second");
    AddText16(tags, "TNID__TITLE", "Ünïcode Title");
    AddText(tags, "TNID__VERSION", "ignored");
    // The count is 2, for composer and title. The empty composer is passed over, "Second" finds
    // the field already filled, and the version is not taken with these arguments. The genre's
    // "None" is a default and is not counted.
    EXPECT_EQ(ReadTagsIntoTrack(tags, &record, 0, nullptr, 0), 2);
    EXPECT_EQ(Field(kTagComposer), "First");
    EXPECT_EQ(Field(kTagTitle), "Ünïcode Title");
    EXPECT_EQ(Field(kTagGenre), "None");
    EXPECT_TRUE(record.text[kTagVersion].empty());
}

// A track's artists are one text: every value in order, each once (an
// empty one left out), each normalised as a single artist is.
TEST_F(TrackText, SeveralArtistsAreJoinedInTheirOrder) {
    // In the last case one value already holds the separator. "Bo" is then found as an entry of
    // the joined text and is not added again.
    const struct {
        std::vector<std::pair<bool, std::string>> values;  // UTF-16?, text
        uint32_t norm;
        std::string artist;
    } cases[] = {
        {{{false, "Anna Berg"}, {false, "Bo Lind"}}, 0, "Anna Berg; Bo Lind"},
        {{{false, ""}, {false, "Anna Berg"}, {true, "Bö Lind"}, {false, " Cleo "}},
         0,
         "Anna Berg; Bö Lind; Cleo"},
        {{{false, "Anna Berg"}, {false, "Anna Berg"}, {false, "Bo"}}, 0, "Anna Berg; Bo"},
        {{{false, "anna berg"}, {false, "bo lind"}}, kNormCapArtist, "Anna Berg; Bo Lind"},
        {{{false, "Anna Berg; Bo"}, {false, "Bo"}}, 0, "Anna Berg; Bo"},
    };
    for (const auto& c : cases) {
        tags->Clear();
        for (const auto& [wide, text] : c.values)
            wide ? AddText16(tags, "TNID__ARTIST", text) : AddText(tags, "TNID__ARTIST", text);
        // Nothing frees the record between the cases, so a read that appended to the text it found
        // would carry artists over from the case before.
        ReadTagsIntoTrack(tags, &record, c.norm, nullptr, 0);
        EXPECT_EQ(Field(kTagArtist), c.artist);
    }
}

TEST_F(TrackText, NullCollectionLeavesTheRecord) {
    record.text[kTagTitle] = WideFromUtf8("keep");
    // With no collection the read returns 0 before it clears anything, unlike a read of an empty
    // collection, which starts the record anew.
    EXPECT_EQ(ReadTagsIntoTrack(nullptr, &record, 0, nullptr, 0), 0);
    EXPECT_EQ(Field(kTagTitle), "keep");
}

TEST_F(TrackText, SingleKeyStopsWithoutClosingFixUps) {
    AddText(tags, "TNID__TITLE", "T");
    AddText(tags, "TNID__ALBUM", "Best (1999)");
    // Only the named key is read, so the count is 1 although the title is in the collection too.
    EXPECT_EQ(ReadTagsIntoTrack(tags, &record, 0, "TNID__ALBUM", 0), 1);
    EXPECT_EQ(Field(kTagAlbum), "Best (1999)");
    EXPECT_TRUE(record.text[kTagTitle].empty());
    // The collection orders items by key hash, so whether the read stopped
    // early depends on what follows; a stop never fills the genre.
    if (record.text[kTagGenre].empty()) {
        // A read that ran to the end has its genre filled and may also have taken 1999 from the
        // album as the date, so the date is checked only when the genre is empty.
        EXPECT_TRUE(record.text[kTagDate].empty());
    }
}

TEST_F(TrackText, GenreRules) {
    // Numbers are turned into genre names by the engine, which has to be bound before the first
    // read.
    testing::BindEngine();
    struct Case {
        const char* in;
        const char* out;
    };
    // A number alone or in brackets is looked up, and text after the brackets is dropped; "17
    // Rock" has no brackets and stays text. Genre text is capitalised even with no norm flags,
    // also after a hyphen or an opening bracket. The low 16 bits of 99999 are 34463.
    const Case cases[] = {
        {"(17)", "Rock"},           {"17", "Rock"},         {"[17] Rock", "Rock"},
        {"17 Rock", "17 Rock"},     {"x", "None"},          {"chillwave", "Chillout"},
        {"CHILL OUT", "Chill Out"}, {"hip-hop", "Hip-Hop"}, {"(abc)", "(Abc)"},
        {"(99999)", "None"},  // 99999 keeps its low 16 bits; the engine names no such genre "None"
    };
    for (const auto& c : cases) EXPECT_EQ(ReadOne("TNID__GENRE", c.in), c.out) << c.in;
}

TEST_F(TrackText, NumberFields) {
    // The track number is cut at the slash but keeps its leading zero, unlike the disc number
    // below.
    const std::pair<const char*, const char*> tracks[] = {{"01/12", "01"}, {"7", "7"}};
    for (auto [in, out] : tracks) EXPECT_EQ(ReadOne("TNID__TRACKNUMBER", in), out);
    // "1/1" names the only disc of a set and gives nothing, while a plain "1" is kept. Leading
    // zeros go, a zero disc is none, and the limit is eight digits: nine give an empty field.
    const std::pair<const char*, const char*> discs[] = {
        {"1/1", ""}, {"01/01", ""}, {"1", "1"},        {"02/03", "2"},
        {"A2", ""},  {"000", ""},   {"123456789", ""}, {"12345678", "12345678"}};
    for (auto [in, out] : discs) EXPECT_EQ(ReadOne("TNID__PARTOFSET", in), out) << in;
    // With two separators the year is found at either end. With one or three, as in "7/12" and
    // "1.2.3.1999", the leading number is taken as it stands, and "0003" keeps its zeros.
    const std::pair<const char*, const char*> dates[] = {
        {"24.12.1999", "1999"}, {"12/24/1999", "1999"}, {"2001-05-03", "2001"}, {"7/12", "7"},
        {"0003", "0003"},       {"1.2.3.1999", "1"},    {"no date", ""}};
    for (auto [in, out] : dates) EXPECT_EQ(ReadOne("TNID__DATE", in), out) << in;
    EXPECT_EQ(ReadOne("TNID__RATING", "4 stars"), "4");
    // The option takes effect at the next read: the same "4" that was accepted before now leaves
    // the field empty.
    player.ignore = true;
    EXPECT_EQ(ReadOne("TNID__RATING", "4"), "");
}

TEST_F(TrackText, NamesAndCapitalisation) {
    EXPECT_EQ(ReadOne("TNID__TITLE", "the end", kNormCapTitle), "The End");
    EXPECT_EQ(ReadOne("TNID__TITLE", "the end", 0), "the end");
    EXPECT_EQ(ReadOne("TNID__ARTIST", "madonna", kNormCapArtist), "Madonna");
    // A name with a capital inside it is left alone, its small first letter included.
    EXPECT_EQ(ReadOne("TNID__ARTIST", "mAdonna", kNormCapArtist), "mAdonna");
    EXPECT_EQ(ReadOne("TNID__ARTIST", "élodie", kNormCapArtist), "Élodie");
    // An apostrophe and a slash start a new word just as a space does.
    EXPECT_EQ(ReadOne("TNID__ALBUM", "o'neil and ac/dc", kNormCapAlbum), "O'Neil And Ac/Dc");
    EXPECT_EQ(ReadOne("TNID__ARTIST", "ABBA", kNormLowerCase), "abba");
    // The spelling must match in full apart from case: "v.a." becomes the localised label, but
    // "V.A" without its last dot stays a name.
    EXPECT_EQ(ReadOne("TNID__PERFORMER", "v.a."), "Various Artists");
    EXPECT_EQ(ReadOne("TNID__PERFORMER", "V.A"), "V.A");
    EXPECT_EQ(ReadOne("TNID__PERFORMER", "various artist"), "Various Artists");
    // Without the library flags the performer is not taken.
    EXPECT_EQ(ReadOne("TNID__PERFORMER", "Someone", 0, 0), "");
}

TEST_F(TrackText, WhiteSpaceAndPrivateUse) {
    // The bytes at the end are U+2003, an em space, which is trimmed like an ordinary one.
    EXPECT_EQ(ReadOne("TNID__TITLE", "  Title \xE2\x80\x83"), "Title");
    // U+E000 and U+F8FF are the two ends of the private use area. They count as white space, so a
    // title made of them alone is empty.
    EXPECT_EQ(ReadOne("TNID__TITLE", "\xEE\x80\x80\xEF\xA3\xBF"), "");
    // The literal is split because B is a hex digit and would otherwise be read as part of the
    // escape before it.
    EXPECT_EQ(ReadOne("TNID__TITLE",
                      "A\xEE\x80\x80"
                      "B"),
              "A B");
}

TEST_F(TrackText, ClosingFixUps) {
    AddText(tags, "TNID__ALBUM", "Greatest Hits (1995)");
    AddText(tags, "TNID__COMPILATION", "1");
    ReadTagsIntoTrack(tags, &record, 0, nullptr, kLibAlbumArtist);
    EXPECT_EQ(Field(kTagDate), "1995");
    // The compilation mark supplies this name only because no performer was read.
    EXPECT_EQ(Field(kTagPerformer), "Various Artists");
    EXPECT_EQ(Field(kTagGenre), "None");

    tags->Clear();
    AddText(tags, "TNID__ALBUM", "Live (Disc 2)");
    AddText(tags, "TNID__PERFORMER", "Band");
    AddText(tags, "TNID__ALBUMARTIST", "Album Artist");
    ReadTagsIntoTrack(tags, &record, 0, nullptr, kLibPerformer);
    // The record still held 1995 from the read above, so the empty date shows both that it was
    // cleared and that "(Disc 2)" is not taken for a year.
    EXPECT_EQ(Field(kTagDate), "");
    // When both tags are present under this flag, the album artist replaces "Band".
    EXPECT_EQ(Field(kTagPerformer), "Album Artist");
}

TEST(YearFromAlbum, Cases) {
    // 0 stands for no year. The brackets must hold a number, of any length as "(12)" shows, and a
    // doubled closing bracket does no harm.
    const std::pair<const char*, uint32_t> cases[] = {{"Greatest Hits (1995)", 1995},
                                                      {"Live (Disc 2)", 0},
                                                      {"X (1999))", 1999},
                                                      {"", 0},
                                                      {"(12)", 12},
                                                      {"No year", 0}};
    for (auto [in, year] : cases) EXPECT_EQ(YearFromAlbumTitle(WideFromUtf8(in)), year) << in;
}

// The id is the CRC-64/XZ of the lower-cased UTF-16 units and the salt.
uint64_t ReferenceId(const std::u16string& lower, const char* salt, size_t salt_size) {
    std::string bytes(reinterpret_cast<const char*>(lower.data()), lower.size() * 2);
    // The salt's size includes its terminating zero: "TNID__ARTIST" has 12 characters and is
    // passed as 13.
    bytes.append(salt, salt_size);
    return lzma_crc64(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 0);
}

TEST(TrackIds, AgainstLzmaAndZlib) {
    STrackText r;
    r.text[kTagArtist] = WideFromUtf8("ΟΔΟΣ Band");
    r.text[kTagPerformer] = WideFromUtf8("odos band");
    r.text[kTagAlbum] = WideFromUtf8("Album");
    r.text[kTagLocation] = WideFromUtf8("/Music/A");
    r.text[kTagGenre] = WideFromUtf8("Rock");
    STrackIds ids;
    ComputeTrackIds(&r, &ids);
    // The capital sigma that ends the word is expected as the final form ς, so lower-casing has to
    // look at a letter's place in its word.
    EXPECT_EQ(ids.artist, ReferenceId(u"οδος band", "TNID__ARTIST", 13));
    // The performer is hashed with the artist's salt, so one name gets the same id in either role;
    // here the Latin letters make it a different name.
    EXPECT_EQ(ids.album_artist, ReferenceId(u"odos band", "TNID__ARTIST", 13));
    // An empty text has the id 0, not the checksum of the salt alone.
    EXPECT_EQ(ids.composer, 0u);
    // The folder follows the title with nothing between them, which keeps albums of the same title
    // in different folders apart.
    EXPECT_EQ(ids.album, ReferenceId(u"album/music/a", "TNID__ALBUM", 12));
    // The genre id is a 32-bit CRC over 8 bytes of little-endian UTF-16 and 12 of salt. The length
    // is given because the text holds zero bytes.
    std::string genre("r\0o\0c\0k\0TNID__GENRE\0", 20);
    EXPECT_EQ(ids.genre, crc32(0, reinterpret_cast<const Bytef*>(genre.data()), 20));
    // One id space for the three name roles.
    r.text[kTagComposer] = WideFromUtf8("ΟΔΟΣ BAND");
    ComputeTrackIds(&r, &ids);
    EXPECT_EQ(ids.composer, ids.artist);
}

TEST(WideTexts, ComparisonsAndAssignment) {
    EXPECT_TRUE(WideEquals(WString(), WString()));
    EXPECT_FALSE(WideEquals(WString(), WideFromUtf8("a")));
    EXPECT_TRUE(WideEqualsNoCase(WideFromUtf8("VaRiOuS"), "various"));
    // The whole lengths must agree here, whereas the counted form below compares only the first 7
    // characters.
    EXPECT_FALSE(WideEqualsNoCase(WideFromUtf8("Various!"), "various"));
    EXPECT_TRUE(WideEqualsNoCaseN(WideFromUtf8("Various Artists"), "VARIOUS", 7));
    WString w = WideFromUtf8("abcdef");
    AssignBytesWidened(w, "x\xE9y", "x\xE9y" + 3);
    // One byte becomes one unit, so 0xE9 gives U+00E9 with no UTF-8 decoding, and the length
    // shrinks from 6 to 3.
    EXPECT_EQ(std::u16string(w.data, w.data + w.length()), u"x\u00E9y");
    WString d = WideFromUtf8("Live");
    AppendDiscSuffix(d, WideFromUtf8("2"));
    EXPECT_EQ(ToUtf8(d), "Live (Disc 2)");
    WString label;
    // This test sets no text provider, and the label comes back as its key. Field 3 has no label,
    // which the false result below reports.
    EXPECT_TRUE(GetTrackFieldLabel(4, label));
    EXPECT_EQ(ToUtf8(label), "LBL__DESC_ARTIST");
    EXPECT_FALSE(GetTrackFieldLabel(3, label));
}

TEST(TagTexts, EightAndSixteenBit) {
    ovix::sfx::ITagCollection* tags = NewTags();
    AddText16(tags, "TNID__TITLE", "Ωmega");
    AddText(tags, "TNID__ALBUM", "Album");
    WString w;
    oxa::strings::fstring<char> s;
    EXPECT_TRUE(GetTagTextW(tags, kTagTitle, w));
    EXPECT_EQ(ToUtf8(w), "Ωmega");
    // The same 16-bit item can be read as bytes too, and is then converted to UTF-8.
    EXPECT_TRUE(GetTagText(tags, kTagTitle, s));
    EXPECT_STREQ(s.c_str(), "Ωmega");
    EXPECT_TRUE(GetTagText(tags, kTagAlbum, s));
    EXPECT_STREQ(s.c_str(), "Album");
    // A missing tag and a null collection both answer false.
    EXPECT_FALSE(GetTagTextW(tags, kTagArtist, w));
    EXPECT_FALSE(GetTagTextW(nullptr, kTagTitle, w));
    tags->Release();
}

}  // namespace
}  // namespace ovix::mp::util
