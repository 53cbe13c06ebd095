// The ID3v1 and ID3v2 readers, on tags written by mutagen and on hand-made
// blocks for the byte-level cases.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "sfx/tag_reader.h"
#include "tag_test_support.h"

namespace {

namespace sfxns = ovix::OVIX_SFX_NS;
using tag_test::Collection;
using tag_test::ItemText;
using tag_test::LoadFixture;
using tag_test::MemoryFile;
using tag_test::Sorted;
using Items = std::vector<ItemText>;
using Bytes = std::vector<uint8_t>;
using tag_test::Fixture;

struct Id3Read {
    bool read = false;
    sfxns::SID3v2ReaderState state{};
    Items items;  // sorted
    std::vector<Bytes> pictures;
};

// Reads a tag at the start of the stream into a fresh collection. The state carries input as well
// as output: no_pictures must be set before the call, while gain, gapless data and length start at
// zero. `items` comes back sorted but `pictures` in collection order, so the two cannot be matched
// by index.
Id3Read ReadId3(Bytes bytes, bool no_pictures = false) {
    Id3Read r;
    Collection c;
    MemoryFile file(bytes);
    r.state.no_pictures = no_pictures;
    r.read = sfxns::ReadID3v2Tag(&r.state, c.get(), file.get(), 0);
    r.items = tag_test::SortedDump(c.get());
    for (bool more = c->First(); more; more = c->Next()) {
        if (c->Current()->kind != 4) continue;
        const auto* p = static_cast<const sfxns::STagPicture*>(c->Current()->data);
        r.pictures.emplace_back(p->bytes, p->bytes + p->byte_count);
    }
    return r;
}

// ---- ID3v1 -----------------------------------------------------------------------------------

TEST(ID3v1Reader, MutagenBlock) {
    Bytes bytes = Fixture("v1.bin");
    Collection c;
    MemoryFile file(bytes);
    ASSERT_TRUE(sfxns::ReadID3v1Tag(c.get(), file.get()));
    EXPECT_EQ(tag_test::SortedDump(c.get()), Sorted({{"TNID__TRACKNUMBER", 1, "7"},
                                                     {"TNID__DATE", 1, "1999"},
                                                     {"TNID__TITLE", 1, "Title One"},
                                                     {"TNID__ARTIST", 1, "Artist One"},
                                                     {"TNID__ALBUM", 1, "Album One"},
                                                     {"TNID__GENRE", 1, "Rock"},
                                                     {"TNID__DESCRIPTION", 1, "A comment"}}));
}

// A 128-byte block with the given fields (space padded) and bytes.
Bytes V1Block(const std::string& title, const std::string& year, const std::string& comment,
              uint8_t b125, uint8_t b126, uint8_t genre) {
    // Title at 3, artist at 33, album at 63, year at 93, comment at 97, genre at 127. Bytes 125
    // and 126 are either the comment's end or a zero byte and a track number.
    Bytes block(128, 0);
    std::memcpy(block.data(), "TAG", 3);
    // The spaces stop at the year's end. Artist and album stay blank, and blank fields yield no
    // item, while the comment area stays zero so that a comment ends where its text does.
    std::fill(block.begin() + 3, block.begin() + 97, ' ');
    std::memcpy(block.data() + 3, title.data(), std::min<size_t>(title.size(), 30));
    std::memcpy(block.data() + 93, year.data(), std::min<size_t>(year.size(), 4));
    std::memcpy(block.data() + 97, comment.data(), std::min<size_t>(comment.size(), 28));
    block[125] = b125;
    block[126] = b126;
    block[127] = genre;
    return block;
}

TEST(ID3v1Reader, FieldRules) {
    const std::string thirty = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcd";
    // The title loses its trailing spaces but the comment keeps them. The year "x999" gives no
    // date, and genres 148 and 255 become "None". Byte 126 counts as a track even after a non-zero
    // byte 125 ('y' is 121), but two spaces do not.
    const struct {
        const char* what;
        Bytes block;
        Items items;
    } cases[] = {
        {"spaces in 125 and 126: no track",
         V1Block("Song   ", "2004", "hi  ", ' ', ' ', 255),
         {{"TNID__TITLE", 1, "Song"},
          {"TNID__DATE", 1, "2004"},
          {"TNID__GENRE", 1, "None"},
          {"TNID__DESCRIPTION", 1, "hi  "}}},
        {"ID3v1.1 track",
         V1Block(thirty, "x999", "", 0, 7, 0),
         {{"TNID__TITLE", 1, thirty}, {"TNID__TRACKNUMBER", 1, "7"}, {"TNID__GENRE", 1, "Blues"}}},
        {"letters in 125 and 126",
         V1Block("", "", "", 'x', 'y', 148),
         {{"TNID__TRACKNUMBER", 1, "121"}, {"TNID__GENRE", 1, "None"}}},
    };
    for (const auto& k : cases) {
        Bytes bytes(40, 0x55);
        bytes.insert(bytes.end(), k.block.begin(), k.block.end());
        Collection c;
        MemoryFile file(bytes);
        ASSERT_TRUE(sfxns::ReadID3v1Tag(c.get(), file.get())) << k.what;
        EXPECT_EQ(tag_test::SortedDump(c.get()), Sorted(k.items)) << k.what;
    }
    Bytes none(300, 0x55);
    Collection c;
    MemoryFile file(none);
    EXPECT_FALSE(sfxns::ReadID3v1Tag(c.get(), file.get()));
    Bytes short_stream = {'T', 'A', 'G'};
    MemoryFile tiny(short_stream);
    EXPECT_FALSE(sfxns::ReadID3v1Tag(c.get(), tiny.get()));
    // Both failed reads share this collection, and neither may leave an item in it.
    EXPECT_EQ(c->GetCount(), 0u);
}

// ---- ID3v2 written by mutagen ----------------------------------------------------------------

TEST(ID3v2Reader, Version23) {
    // Text is not brought to one encoding: the artist keeps the single Latin-1 byte E9, which is
    // not valid UTF-8 there. The two comments stay two items.
    const Id3Read r = ReadId3(Fixture("v23.bin"));
    ASSERT_TRUE(r.read);
    EXPECT_EQ(r.items, Sorted({{"TNID__TITLE", 2, "T\xC3\xADtulo \xE2\x98\x83"},
                               {"TNID__ARTIST", 1, "Artist Latin \xE9"},
                               {"TNID__PERFORMER", 2, "Band"},
                               {"TNID__ALBUM", 1, "Album"},
                               {"TNID__COMPOSER", 2, "Composer"},
                               {"TNID__TRACKNUMBER", 1, "3/12"},
                               {"TNID__PARTOFSET", 1, "1/2"},
                               {"TNID__GENRE", 1, "(17)"},
                               {"TNID__DATE", 1, "2001"},
                               {"TNID__COMPILATION", 1, "1"},
                               {"TNID__DESCRIPTION", 1, "Plain comment"},
                               {"TNID__DESCRIPTION", 2, "Second \xE2\x98\x83"},
                               {"TNID__LYRICS", 1, "Line one\nLine two \xE2\x98\x83"},
                               {"TNID__RATING", 1, "196"},
                               {"TNID__PICTURE", 4, "3 image/png 308"}}));
    EXPECT_EQ(r.state.length_ms, 215000u);
    EXPECT_EQ(r.state.gain.flags, sfxns::kGainTrack);  // the album gain of 70 dB is ignored
    EXPECT_FLOAT_EQ(r.state.gain.track_gain, -6.5f);
    EXPECT_EQ(r.state.gapless.gapless, 1u);
    EXPECT_EQ(r.state.gapless.encoder_delay, 2112u);
    EXPECT_EQ(r.state.gapless.encoder_padding, 458u);
    EXPECT_EQ(r.state.gapless.sample_count, 0x3F31F6u);
    ASSERT_EQ(r.pictures.size(), 1u);
    EXPECT_EQ(r.pictures[0], LoadFixture("png.raw"));
}

TEST(ID3v2Reader, Version24) {
    // The picture is kept apart so that the same list serves the second read, in which no_pictures
    // must drop the picture and nothing else.
    const Items without_picture = {
        {"TNID__TITLE", 1, "Titel \xC3\xBC \xF0\x9D\x84\x9E"},
        {"TNID__ARTIST", 1, "Art"},
        {"TNID__DATE", 1, "2010-05-01"},
        {"TNID__GENRE", 1, "Jazz"},
        {"TNID__LYRICS", 1, "Lyrics \xC3\xBC"},
        {"TNID__LYRICS", 1, "[02.03.45]Firstline\n[00.01.00]Second\n"},
        {"TNID__RATING", 1, "80"},
    };
    Items with_picture = without_picture;
    // The fish is not kept; type 25 becomes 0 and the leading zeros go.
    with_picture.push_back({"TNID__PICTURE", 4, "0 image/jpeg 412"});

    const Id3Read r = ReadId3(Fixture("v24.bin"));
    ASSERT_TRUE(r.read);
    EXPECT_EQ(r.items, Sorted(with_picture));
    EXPECT_EQ(r.state.gain.flags, sfxns::kGainTrack | sfxns::kGainAlbum);
    EXPECT_FLOAT_EQ(r.state.gain.track_gain, -6.0f);  // RVA2 "RADIO", -3072 / 512
    EXPECT_FLOAT_EQ(r.state.gain.album_gain, -3.2f);
    EXPECT_EQ(r.state.gapless.sample_count, 0u);
    EXPECT_EQ(r.state.length_ms, 0u);
    ASSERT_EQ(r.pictures.size(), 1u);
    EXPECT_EQ(r.pictures[0], LoadFixture("jpeg.raw"));

    const Id3Read np = ReadId3(Fixture("v24.bin"), true);
    ASSERT_TRUE(np.read);
    EXPECT_EQ(np.items, Sorted(without_picture));
}

// Several values in one frame are an item each, in the frame's order; a
// UTF-16 value's own byte-order mark is not part of its text.
TEST(ID3v2Reader, AListOfValuesIsAnItemPerValue) {
    // ReadId3 sorts its items, which would hide the frame's order, so this test reads by itself
    // and takes the values as stored.
    Collection c;
    Bytes bytes = Fixture("v24_lists.bin");
    MemoryFile file(bytes);
    sfxns::SID3v2ReaderState state{};
    ASSERT_TRUE(sfxns::ReadID3v2Tag(&state, c.get(), file.get(), 0));
    EXPECT_EQ(tag_test::ValuesOf(c.get(), "TNID__ARTIST"),
              (std::vector<std::string>{"First Artist", "Second Artist"}));
    EXPECT_EQ(tag_test::ValuesOf(c.get(), "TNID__COMPOSER"),
              (std::vector<std::string>{"Kom \xC3\xB6", "Pos"}));
    EXPECT_EQ(tag_test::ValuesOf(c.get(), "TNID__ALBUM"), std::vector<std::string>{"One Album"});
    ASSERT_NE(c->Find("TNID__ARTIST"), nullptr);
    // Find gives the first of several items with one key, so a caller that wants a single artist
    // gets the frame's first value.
    EXPECT_STREQ(static_cast<const char*>(c->Find("TNID__ARTIST")->data), "First Artist");
}

TEST(ID3v2Reader, Version22) {
    const Id3Read r = ReadId3(Fixture("v22.bin"));
    ASSERT_TRUE(r.read);
    EXPECT_EQ(r.items, Sorted({{"TNID__TITLE", 2, "Two Two"},
                               {"TNID__ARTIST", 1, "Artist22"},
                               {"TNID__ALBUM", 1, "Album22"},
                               {"TNID__TRACKNUMBER", 1, "5"},
                               {"TNID__GENRE", 1, "(17)Rock"},
                               {"TNID__DATE", 1, "1990"},
                               {"TNID__LYRICS", 1, "Lyric 22"},
                               {"TNID__LYRICS", 1, "A\nB\n"},
                               {"TNID__PICTURE", 4, "4 image/png 308"}}));
    // iTunNORM with the values 0xA00 and 0x500: -10 log10(2.56) dB.
    EXPECT_EQ(r.state.gain.flags, sfxns::kGainTrack);
    // The larger of the two values counts, relative to 1000: 0xA00 is 2560, so the ratio is 2.56.
    // The expected number is rounded to four decimals, hence the tolerance.
    EXPECT_NEAR(r.state.gain.track_gain, -4.0824, 1e-4);
    EXPECT_EQ(r.pictures.at(0), LoadFixture("png.raw"));

    // RVA: +1000 on the right, -2000 on the left, 16 bits each.
    const Id3Read rva = ReadId3(Fixture("v22_rva.bin"));
    ASSERT_TRUE(rva.read);
    const double step = 1.0 / 65280;
    // A negative change mirrors a positive one: -2000 lowers by 20 log10(1 + 2000 / 65280) and
    // does not use the logarithm of 1 - 2000 / 65280. The two channels are then averaged: about
    // (0.132 - 0.262) / 2 = -0.065 dB.
    const double expected =
        (20 * std::log10(1 + 1000 * step) - 20 * std::log10(1 + 2000 * step)) / 2;
    EXPECT_EQ(rva.state.gain.flags, sfxns::kGainTrack);
    EXPECT_NEAR(rva.state.gain.track_gain, expected, 1e-5);
}

TEST(ID3v2Reader, FrameLayouts) {
    // FF E0 in the first title is what is left once the zero byte that unsynchronisation puts
    // between them is removed. The artist behind the picture shows that the reader stays in step
    // with the longer stored data.
    const struct {
        const char* fixture;
        Items items;
    } cases[] = {
        {"v24_unsync.bin",
         {{"TNID__TITLE", 1, "\xFF\xE0Z"},
          {"TNID__PICTURE", 4, "3 image/jpeg 412"},
          {"TNID__ARTIST", 1, "After"}}},
        {"v24_compressed.bin", {{"TNID__ARTIST", 1, "Plain artist"}}},
        {"v23_ext.bin", {{"TNID__TITLE", 1, "Ext 23"}}},
        {"v24_ext.bin", {{"TNID__TITLE", 1, "Ext 24"}}},
        {"v23_tt2.bin", {{"TNID__TITLE", 1, "Old Title"}}},
    };
    for (const auto& k : cases) {
        const Id3Read r = ReadId3(Fixture(k.fixture));
        EXPECT_TRUE(r.read) << k.fixture;
        EXPECT_EQ(r.items, Sorted(k.items)) << k.fixture;
    }
    const Id3Read unsync = ReadId3(Fixture("v24_unsync.bin"));
    ASSERT_EQ(unsync.pictures.size(), 1u);
    EXPECT_EQ(unsync.pictures[0], LoadFixture("jpeg.raw"));
}

TEST(ID3v2Reader, CutInsideAFrameHeader) {
    const Id3Read r = ReadId3(Fixture("broken.bin"));
    // A cut header makes the read fail, unlike an oversized frame, which ends the loop with
    // success in DamagedSizesEndTheLoop. Either way the earlier items stay.
    EXPECT_FALSE(r.read);
    EXPECT_EQ(r.items, (Items{{"TNID__TITLE", 1, "Kept Title"}}));
}

// ---- hand-made ID3v2 tags for the byte-level rules -------------------------------------------

Bytes Str(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Seven bits per byte, highest first, so no byte has its top bit set: 257 gives 00 00 02 01, since
// 2 * 128 + 1 = 257. Bits from 28 up are lost.
Bytes Synchsafe(uint32_t n) {
    return {static_cast<uint8_t>((n >> 21) & 0x7F), static_cast<uint8_t>((n >> 14) & 0x7F),
            static_cast<uint8_t>((n >> 7) & 0x7F), static_cast<uint8_t>(n & 0x7F)};
}

// ID, size, two flag bytes, body. The size leaves out the 10 bytes before the body, and `id` must
// have at least four characters.
Bytes Frame24(const char* id, const Bytes& body, uint16_t flags = 0) {
    return Cat({Str(std::string(id, 4)),
                Synchsafe(static_cast<uint32_t>(body.size())),
                {static_cast<uint8_t>(flags >> 8), static_cast<uint8_t>(flags)},
                body});
}

// The tag size counts the frames and the 8 padding bytes, but not the 10-byte header. The zero
// padding ends the frame list, and the 0x55 bytes behind it lie outside the tag.
Bytes Tag24(const Bytes& frames) {
    const Bytes padding(8, 0);
    return Cat({Str("ID3"),
                {4, 0, 0},
                Synchsafe(static_cast<uint32_t>(frames.size() + 8)),
                frames,
                padding,
                Bytes(64, 0x55)});
}

// Descriptions and owner names need the terminator to part them from what follows; text at the end
// of a frame is bounded by the frame size and goes without.
Bytes Latin1(const std::string& s, bool terminator = false) {
    Bytes b = Str(s);
    if (terminator) b.push_back(0);
    return b;
}

TEST(ID3v2Reader, HeaderSizeAndVersion) {
    // Size bytes 00 00 02 01 give 257; 00 00 01 80 (top bit set) give 384.
    for (const auto& [size_bytes, size] :
         {std::pair<Bytes, uint32_t>{{0, 0, 2, 1}, 257}, {{0, 0, 1, 0x80}, 384}}) {
        // Without a top bit the bytes are seven-bit groups: 2 * 128 + 1 = 257. With one, the whole
        // field is read as a plain big-endian number: 0x180 = 384.
        Bytes tag = Cat({Str("ID3"), {4, 0, 0}, size_bytes});
        // The 10 is for the header, which the reported size leaves out. The frame space is all
        // zero, so the tag is read without giving a frame.
        tag.resize(10 + size + 64, 0);
        const Id3Read r = ReadId3(tag);
        EXPECT_TRUE(r.read);
        EXPECT_EQ(sfxns::ID3v2TagSize(r.state), size);
    }
    for (uint8_t version : {0, 1}) {
        Bytes tag = Cat({Str("ID3"), {version, 0, 0}, Synchsafe(20)});
        tag.resize(100, 0);
        EXPECT_FALSE(ReadId3(tag).read) << int(version);
    }
    EXPECT_FALSE(ReadId3(Str("ID2\x04\x00\x00\x00\x00\x00\x10")).read);
    EXPECT_FALSE(ReadId3(Str("ID3\x04")).read);  // header cut short
}

TEST(ID3v2Reader, CommentsAndGains) {
    // The first value is 0x3E8 = 1000, the neutral level, so the gain works out as -10 log10(1) =
    // 0 dB.
    const std::string norm_neutral =
        " 000003E8 00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000 "
        "00000000";
    // An encoding byte, then 3 + 1 + 65532 = 65536 bytes of language, empty description and text.
    const Bytes big_comment = Cat({{0}, Str("eng"), {0}, Bytes(65536 - 4, 'x')});
    // The order matters: RVA2 follows the TXXX album gain of -1.25 dB and replaces it. F4 00 is
    // -3072 as a signed 16-bit number, and 512 units make 1 dB. The owner matters too: a rating of
    // 0 is dropped for "someone" but kept for "MusicBee".
    const Bytes frames = Cat({
        // A comment of 65536 payload bytes is skipped; the frame after it still counts.
        Frame24("COMM", big_comment),
        Frame24("COMM", Cat({{0}, Str("eng"), Latin1("iTunNORM", true), Latin1(norm_neutral)})),
        Frame24("COMM",
                Cat({{0}, Str("eng"), Latin1("ITUNSMPB", true), Latin1(" 0 840 1CA 3F31F6")})),
        Frame24("COMM", Cat({{0}, Str("eng"), Latin1("iTunes_X", true), Latin1("dropped")})),
        Frame24("COMM", Cat({{0}, Str("eng"), Latin1("Label", true), Latin1("kept")})),
        Frame24("TXXX", Cat({{0}, Latin1("REPLAYGAIN_TRACK_GAIN", true), Latin1("70 dB")})),
        Frame24("TXXX", Cat({{3}, Latin1("replaygain_album_gain", true), Latin1("-1.25 dB")})),
        Frame24("RVA2", Cat({Latin1("ALBUM", true), {1, 0xF4, 0x00, 0}})),  // -3072: -6 dB
        Frame24("POPM", Cat({Latin1("someone", true), {0}})),               // 0: no rating
        Frame24("POPM", Cat({Latin1("MusicBee", true), {0, 0, 0, 0, 1}})),  // MusicBee: "0"
        Frame24("TLEN", Cat({{0}, Latin1("#1F4")})),
        Frame24("TIT2", Cat({{0}, Latin1("Last")})),
    });
    const Id3Read r = ReadId3(Tag24(frames));
    ASSERT_TRUE(r.read);
    EXPECT_EQ(r.items, Sorted({{"TNID__DESCRIPTION", 1, "kept"},
                               {"TNID__RATING", 1, "0"},
                               {"TNID__TITLE", 1, "Last"}}));
    EXPECT_EQ(r.state.gain.flags, sfxns::kGainAlbum);  // the neutral iTunNORM changes nothing
    EXPECT_FLOAT_EQ(r.state.gain.album_gain, -6.0f);   // RVA2 came after the TXXX frame
    EXPECT_EQ(r.state.gapless.encoder_delay, 0x840u);
    EXPECT_EQ(r.state.gapless.encoder_padding, 0x1CAu);
    EXPECT_EQ(r.state.gapless.sample_count, 0x3F31F6u);
    // The leading # marks hexadecimal: 0x1F4 = 500.
    EXPECT_EQ(r.state.length_ms, 500u);
}

TEST(ID3v2Reader, RatingsAndPictureTypes) {
    // The values lie on both sides of each step: 224 and up give 100, 160 to 223 give 80, 96 to
    // 159 give 60, 32 to 95 give 40, and 1 to 31 give 20.
    const struct {
        uint8_t rating;
        const char* text;  // null: no item
    } ratings[] = {{255, "100"}, {224, "100"}, {223, "80"}, {196, "80"}, {160, "80"}, {159, "60"},
                   {96, "60"},   {95, "40"},   {32, "40"},  {31, "20"},  {1, "20"},   {0, nullptr}};
    for (const auto& k : ratings) {
        const Id3Read r = ReadId3(Tag24(Frame24("POPM", Cat({Latin1("a@b", true), {k.rating}}))));
        ASSERT_TRUE(r.read);
        if (k.text == nullptr)
            EXPECT_TRUE(r.items.empty());
        else
            EXPECT_EQ(r.items, (Items{{"TNID__RATING", 1, k.text}})) << int(k.rating);
    }
    const Bytes data = {0, 0, 1, 2, 3};
    for (const auto& [type, expected] : {std::pair<uint8_t, const char*>{1, nullptr},
                                         {2, nullptr},
                                         {17, nullptr},
                                         {20, "20 image/* 3"},
                                         {21, "0 image/* 3"}}) {
        const Id3Read r =
            ReadId3(Tag24(Frame24("APIC", Cat({{0}, {0}, {type}, Latin1("d", true), data}))));
        ASSERT_TRUE(r.read);
        if (expected == nullptr)
            EXPECT_TRUE(r.items.empty()) << int(type);
        else
            EXPECT_EQ(r.items, (Items{{"TNID__PICTURE", 4, expected}})) << int(type);
    }
    // All-zero picture data keeps its zeros.
    const Id3Read zeros =
        ReadId3(Tag24(Frame24("APIC", Cat({{0}, Latin1("image/x", true), {3}, {0}, {0, 0}}))));
    EXPECT_EQ(zeros.items, (Items{{"TNID__PICTURE", 4, "3 image/x 2"}}));
}

TEST(ID3v2Reader, SynchronisedLyricsTimeStamps) {
    // 1 h 2 min 3.456 s in milliseconds, then a line with the format 1.
    const uint32_t t = 3723456;
    const Bytes stamp = {uint8_t(t >> 24), uint8_t(t >> 16), uint8_t(t >> 8), uint8_t(t)};
    // Format 2 counts milliseconds. Format 1 counts MPEG frames, which give no time without the
    // frame length, so the line is stored without a stamp.
    for (const auto& [format, line] :
         {std::pair<uint8_t, const char*>{2, "[02.03.45]la\n"}, {1, "la\n"}}) {
        // Encoding, language, stamp format, content type, empty description, then entries of text
        // and a four-byte stamp. "cut" has only two bytes left for its stamp, so it is dropped and
        // the line before it stays.
        const Bytes body = Cat({{0},
                                Str("eng"),
                                {format, 1},
                                {0},
                                Latin1("la", true),
                                stamp,
                                Latin1("cut", true),
                                {0, 0}});  // the last entry lacks its stamp
        const Id3Read r = ReadId3(Tag24(Frame24("SYLT", body)));
        ASSERT_TRUE(r.read);
        EXPECT_EQ(r.items, (Items{{"TNID__LYRICS", 1, line}}));
    }
}

TEST(ID3v2Reader, DamagedSizesEndTheLoop) {
    // A frame that claims more than the tag holds ends the loop (tag read);
    // frames before it stay.
    const Bytes good = Frame24("TIT2", Cat({{0}, Latin1("Before")}));
    Bytes bad = Frame24("TPE1", Cat({{0}, Latin1("After")}));
    const Bytes huge = Synchsafe(0x0FFFFFF0);
    // Bytes 4 to 7 of the frame are its size. Changing them after the frame is built leaves the
    // body and the tag size correct, so only this one field is wrong.
    std::copy(huge.begin(), huge.end(), bad.begin() + 4);
    const Id3Read r = ReadId3(Tag24(Cat({good, bad})));
    EXPECT_TRUE(r.read);
    EXPECT_EQ(r.items, (Items{{"TNID__TITLE", 1, "Before"}}));

    // A frame with the compression flag is passed over.
    const Id3Read packed = ReadId3(Tag24(Cat({Frame24("TIT2", Cat({{0}, Latin1("zz")}), 0x0008),
                                              Frame24("TPE1", Cat({{0}, Latin1("Next")}))})));
    // The flagged body is in fact plain text, so the missing title shows that the flag alone
    // decides. The artist behind it is still reached.
    EXPECT_EQ(packed.items, (Items{{"TNID__ARTIST", 1, "Next"}}));
}

}  // namespace
