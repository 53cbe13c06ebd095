// The APEv2 reader, on tags written by mutagen and on hand-made tags.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sfx/tag_reader.h"
#include "tag_test_support.h"

namespace {

namespace sfxns = ovix::OVIX_SFX_NS;
using tag_test::Collection;
using tag_test::ItemText;
using tag_test::MemoryFile;
using tag_test::PutLE32;
using tag_test::PutText;
using tag_test::Sorted;
using Items = std::vector<ItemText>;
using Bytes = std::vector<uint8_t>;
using tag_test::Fixture;

// `gain` starts zeroed, so flags still at 0 mean that no gain item was accepted. `items` is
// sorted, so tests compare it with a Sorted() list and not with the order in the file.
struct ApeRead {
    bool found = false;
    sfxns::STagGainInfo gain{};
    Items items;
};

// Uses a fresh collection, so no items carry over between calls. Position 0 makes the reader look
// for a tag at the end of the stream; the other positions used below are where a header starts or
// a footer ends. The items are dumped even after a failed read, because some tests check what such
// a read leaves behind.
ApeRead ReadApe(Bytes bytes, bool no_pictures = false, int64_t position = 0,
                bool headerless = false) {
    ApeRead r;
    Collection c;
    MemoryFile file(bytes);
    // The reader takes header-less fields from the current file position, so the eight preamble
    // bytes have to be passed first.
    if (headerless) file.get()->Seek(8, ovix::kSeekBegin);
    r.found = sfxns::ReadAPEv2Tag(c.get(), file.get(), position, no_pictures, &r.gain, headerless);
    r.items = tag_test::SortedDump(c.get());
    return r;
}

TEST(APEv2Reader, MutagenTag) {
    const Items texts = {
        {"TNID__TITLE", 1, "Ape Title"},
        {"TNID__ARTIST", 1, "http://example.org/a"},  // an external locator
        {"TNID__PERFORMER", 1, "AA"},
        {"TNID__ALBUM", 1, "Ape Album"},
        {"TNID__DATE", 1, "2003"},
        {"TNID__TRACKNUMBER", 1, "4"},
        {"TNID__GENRE", 1, "Pop"},
        {"TNID__PARTOFSET", 1, "2"},
        {"TNID__CUESHEET", 1, "FILE x"},
        {"TNID__COMPILATION", 1, "1"},
        {"TNID__DESCRIPTION", 1, "Ape comment"},
        {"TNID__LYRICS", 1, "la la"},
        {"TNID__COMPOSER", 1, std::string("A\0B", 3)},  // a value list stays one item
    };
    Items all = texts;
    all.push_back({"TNID__PICTURE", 4, "3 image/jpeg 412"});
    all.push_back({"TNID__PICTURE", 4, "4 image/* 200"});

    const ApeRead r = ReadApe(Fixture("ape.bin"));
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.items, Sorted(all));
    EXPECT_EQ(r.gain.flags, sfxns::kGainTrack);  // the album gain of 80 dB is ignored
    EXPECT_FLOAT_EQ(r.gain.track_gain, -7.2f);

    const ApeRead np = ReadApe(Fixture("ape.bin"), true);
    ASSERT_TRUE(np.found);
    EXPECT_EQ(np.items, Sorted(texts));

    // Followed by an ID3v1 block.
    const ApeRead v1 = ReadApe(Fixture("ape_v1.bin"));
    ASSERT_TRUE(v1.found);
    EXPECT_EQ(v1.items, (Items{{"TNID__TITLE", 1, "Before v1"}}));
    EXPECT_EQ(v1.gain.flags, sfxns::kGainAlbum);
    EXPECT_FLOAT_EQ(v1.gain.album_gain, -1.5f);
}

TEST(APEv2Reader, PictureBytesAreTheOnesWritten) {
    Bytes bytes = Fixture("ape.bin");
    Collection c;
    MemoryFile file(bytes);
    // ape.bin does hold a gain item, so this call also covers a null gain pointer.
    ASSERT_TRUE(sfxns::ReadAPEv2Tag(c.get(), file.get(), 0, false, nullptr, false));
    std::vector<Bytes> pictures;
    for (bool more = c->First(); more; more = c->Next()) {
        if (c->Current()->kind != 4) continue;
        const auto* p = static_cast<const sfxns::STagPicture*>(c->Current()->data);
        pictures.emplace_back(p->bytes, p->bytes + p->byte_count);
    }
    std::sort(pictures.begin(), pictures.end());
    std::vector<Bytes> expected = {tag_test::LoadFixture("jpeg.raw"),
                                   tag_test::LoadFixture("back.raw")};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(pictures, expected);
}

// ---- hand-made tags ----------------------------------------------------------------------------

struct ApeItem {
    std::string key;
    // May hold zero bytes, as one divides a cover's file name from its picture data. Build such
    // values with an explicit length, or the literal ends at its first zero.
    std::string value;
    uint32_t type = 0;  // 0 text, 1 binary, 2 external, 3 reserved
};

// One item as stored: value size, flags, zero-ended key, value. The size counts the value alone,
// so {"Title", "T"} has size 1 and takes 4 + 4 + 6 + 1 = 15 bytes.
Bytes Item(const ApeItem& item) {
    Bytes out;
    PutLE32(out, static_cast<uint32_t>(item.value.size()));
    // The type sits in bits 1 and 2 of the flags, so external (2) is written as 4 and reserved (3)
    // as 6.
    PutLE32(out, item.type << 1);
    PutText(out, item.key, true);
    PutText(out, item.value);
    return out;
}

// A header or footer of 32 bytes: 8 of preamble, four 32-bit fields and 8 zero bytes.
Bytes Block(uint32_t version, uint32_t tag_size, uint32_t count, bool header) {
    Bytes out;
    PutText(out, "APETAGEX");
    PutLE32(out, version);
    PutLE32(out, tag_size);
    PutLE32(out, count);
    // Bit 31 says that the tag has a header, and bit 29 marks this block as that header.
    PutLE32(out, header ? 0xA0000000u : 0x80000000u);
    out.resize(out.size() + 8, 0);
    return out;
}

// Audio, a header, the items, a footer.
Bytes Tag(const std::vector<ApeItem>& items, uint32_t version = 2000) {
    Bytes body;
    for (const ApeItem& i : items) {
        const Bytes b = Item(i);
        body.insert(body.end(), b.begin(), b.end());
    }
    // The size counts the items and the footer but not the header: one 15-byte item gives 47.
    const auto size = static_cast<uint32_t>(body.size() + 32);
    const auto count = static_cast<uint32_t>(items.size());
    Bytes out(100, 0x55);
    const Bytes header = Block(version, size, count, true);
    const Bytes footer = Block(version, size, count, false);
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), body.begin(), body.end());
    out.insert(out.end(), footer.begin(), footer.end());
    return out;
}

TEST(APEv2Reader, ItemRules) {
    // `found` and the items are checked apart, since a damaged item makes the read fail while the
    // items before it stay. A skipped item leaves the read successful.
    const struct {
        const char* what;
        std::vector<ApeItem> items;
        bool found;
        Items expected;
    } cases[] = {
        {"reserved type skipped, next item read",
         {{"Title", "reserved", 3}, {"Album", "next"}},
         true,
         {{"TNID__ALBUM", 1, "next"}}},
        {"external locator stored",
         {{"TITLE", "http://x", 2}},
         true,
         {{"TNID__TITLE", 1, "http://x"}}},
        {"front covers: the second one is type 4",
         {{"Cover Art (front)", std::string("a.jpg\0xy", 8), 1},
          {"COVER ART (FRONT)", std::string("b.png\0z", 7), 1},
          {"Cover Art (media)", std::string("noext\0w", 7), 1}},
         true,
         {{"TNID__PICTURE", 4, "3 image/jpeg 2"},
          {"TNID__PICTURE", 4, "4 image/png 1"},
          {"TNID__PICTURE", 4, "6 image/* 1"}}},
        {"a file name without its zero byte stops",
         {{"Artist", "kept"}, {"Cover Art (back)", "nozero", 1}, {"Album", "lost"}},
         false,
         {{"TNID__ARTIST", 1, "kept"}}},
        {"a key byte above 0x7E stops; earlier items stay",
         {{"Title", "kept"}, {"Gen\x80re", "x"}, {"Album", "lost"}},
         false,
         {{"TNID__TITLE", 1, "kept"}}},
        {"unknown keys and empty values add nothing",
         {{"Mood", "x"}, {"Genre", ""}, {"Year", std::string("\0\0", 2)}},
         true,
         {}},
        {"no items", {}, true, {}},
    };
    for (const auto& k : cases) {
        const ApeRead r = ReadApe(Tag(k.items));
        EXPECT_EQ(r.found, k.found) << k.what;
        EXPECT_EQ(r.items, Sorted(k.expected)) << k.what;
    }
    EXPECT_FALSE(ReadApe(Tag({{"Title", "v1"}}, 1000)).found);  // APEv1 is not read
}

TEST(APEv2Reader, GainItems) {
    // The 80 dB value is ignored, as in ape.bin, so the album gain comes from the third item,
    // which has a plus sign and no unit.
    const ApeRead r = ReadApe(Tag({{"REPLAYGAIN_TRACK_GAIN", "-7.2 dB"},
                                   {"replaygain_album_gain", "80 dB"},
                                   {"Replay Gain (album)", "+1.5"}}));
    ASSERT_TRUE(r.found);
    EXPECT_TRUE(r.items.empty());
    EXPECT_EQ(r.gain.flags, sfxns::kGainTrack | sfxns::kGainAlbum);
    EXPECT_FLOAT_EQ(r.gain.track_gain, -7.2f);
    EXPECT_FLOAT_EQ(r.gain.album_gain, 1.5f);
}

TEST(APEv2Reader, PositionsAndHeaders) {
    // The item takes 15 bytes, so the header is at 100, the item at 132 and the footer at 147,
    // ending at 179, the stream's length.
    Bytes tag = Tag({{"Title", "T"}});
    // At a position: the header found there counts, without items.
    const ApeRead at_header = ReadApe(tag, false, 100);
    EXPECT_TRUE(at_header.found);
    EXPECT_TRUE(at_header.items.empty());
    // A position at the footer's end reads the items.
    const ApeRead at_end = ReadApe(tag, false, static_cast<int64_t>(tag.size()));
    EXPECT_TRUE(at_end.found);
    EXPECT_EQ(at_end.items, (Items{{"TNID__TITLE", 1, "T"}}));
    // Nothing to find in an empty stream or one without a tag.
    EXPECT_FALSE(ReadApe({}).found);
    EXPECT_FALSE(ReadApe(Bytes(500, 0x55)).found);

    // Header-less: the fields after the preamble, then the items.
    Bytes headerless;
    PutText(headerless, "12345678");  // skipped by the test's start position
    const Bytes item = Item({"Album", "Chapter"});
    const Bytes block = Block(2000, static_cast<uint32_t>(item.size() + 32), 1, false);
    // Dropping the preamble leaves 24 bytes of fields, directly followed by the item. No footer is
    // written, so the reader has to go forward from the fields.
    headerless.insert(headerless.end(), block.begin() + 8, block.end());
    headerless.insert(headerless.end(), item.begin(), item.end());
    const ApeRead chapter = ReadApe(headerless, false, 0, true);
    EXPECT_TRUE(chapter.found);
    EXPECT_EQ(chapter.items, (Items{{"TNID__ALBUM", 1, "Chapter"}}));
}

TEST(APEv2Reader, SizesThatDoNotFitAreShortReads) {
    // Value sizes near 2^32 (which wrap in 32-bit arithmetic) and sizes past
    // the stream: reading stops before any block of that size is made.
    for (uint32_t value_size : {0xFFFFFFF8u, 0xFFFFFFFFu, 0x7FFFFFFFu, 4000u}) {
        for (uint32_t type : {0u, 1u}) {
            Bytes item;
            PutLE32(item, value_size);
            PutLE32(item, type << 1);
            PutText(item, type == 1 ? "Cover Art (front)" : "Title", true);
            PutText(item, std::string("a.png\0abc", 9));
            Bytes file(50, 0x55);
            file.insert(file.end(), item.begin(), item.end());
            const Bytes footer = Block(2000, static_cast<uint32_t>(item.size() + 32), 1, false);
            file.insert(file.end(), footer.begin(), footer.end());
            tag_test::CountingCollection c;
            MemoryFile f(file);
            EXPECT_FALSE(sfxns::ReadAPEv2Tag(&c, f.get(), 0, false, nullptr, false));
            // The bound is the stream's length: a block made from any of the declared sizes would
            // be larger.
            EXPECT_LE(c.largest_block, file.size());
            EXPECT_EQ(c.GetCount(), 0u);
        }
    }
}

}  // namespace
