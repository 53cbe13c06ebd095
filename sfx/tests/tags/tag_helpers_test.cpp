// The helpers both builds' readers share: sizes, byte order, unsynchronisation,
// splitting, extensions, key tables.

#include "tags/tag_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tag_test_support.h"

namespace {

namespace tags = ovix::sfx::tags;

// The first two rows show how the top bits decide. With all of them clear, 00 00 02 01 gives seven
// bits per byte: 2 * 128 + 1 = 257. With one set, as in 00 00 01 80, the bytes count in base 256:
// 1 * 256 + 128 = 384.
TEST(TagHelpers, ID3v2SizeRule) {
    const struct {
        uint8_t bytes[4];
        uint32_t size;
    } cases[] = {
        {{0x00, 0x00, 0x02, 0x01}, 257},         // synchsafe
        {{0x00, 0x00, 0x01, 0x80}, 384},         // a top bit set: plain big-endian
        {{0x7F, 0x7F, 0x7F, 0x7F}, 0x0FFFFFFF},  // largest synchsafe value
        {{0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFF}, {{0x00, 0x00, 0x00, 0x00}, 0},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(tags::DecodeID3v2Size(k.bytes), k.size);
        // The size field sits at offset 6, behind the mark, two version bytes and the flags. The
        // four bytes not listed here start as zero and are filled by the copy below.
        uint8_t header[10] = {'I', 'D', '3', 4, 0, 0};
        std::memcpy(header + 6, k.bytes, 4);
        EXPECT_TRUE(tags::DecodeID3v2TagSize(header));
        // The decoder rewrites the size field inside the header in the host's own byte order, so
        // it is read back with memcpy, which needs no alignment.
        uint32_t stored;
        std::memcpy(&stored, header + 6, 4);
        EXPECT_EQ(stored, k.size);
    }
}

// The units are what a little-endian host loads, so 0xFEFF stands for the bytes FF FE. Under
// encoding 1 a mark is dropped, the text moves down one place and the freed last unit becomes
// zero; without a mark nothing moves. Encoding 2 swaps the bytes of a unit, 0x0326 to 0x2603,
// while 0 and 3 leave the array as it is, mark included.
TEST(TagHelpers, Utf16ByteOrder) {
    const struct {
        uint8_t encoding;
        std::vector<uint16_t> in;
        std::vector<uint16_t> out;  // the whole array afterwards
        uint32_t count;
    } cases[] = {
        {1, {0xFEFF, 'a', 'b'}, {'a', 'b', 0}, 2},        // FF FE: little-endian
        {1, {0xFFFE, 0x6100, 0x6200}, {'a', 'b', 0}, 2},  // FE FF: swapped
        {1, {'a', 'b'}, {'a', 'b'}, 2},                   // no mark: little-endian
        {2, {0x6100, 0x0326}, {'a', 0x2603}, 2},          // big-endian
        {0, {0x6100}, {0x6100}, 1},
        {3, {0xFEFF}, {0xFEFF}, 1},
        {1, {0xFEFF}, {0}, 0},
    };
    for (const auto& k : cases) {
        std::vector<uint16_t> units = k.in;
        EXPECT_EQ(tags::ApplyUtf16ByteOrder(k.encoding, units.data(),
                                            static_cast<uint32_t>(units.size())),
                  k.count);
        EXPECT_EQ(units, k.out);
    }
    // An empty text may come with a null pointer.
    EXPECT_EQ(tags::ApplyUtf16ByteOrder(1, nullptr, 0), 0u);
}

TEST(TagHelpers, UnsynchronisationIsRemoved) {
    const struct {
        std::vector<uint8_t> in, out;
    } cases[] = {
        {{0xFF, 0x00, 0xE0, 0x41}, {0xFF, 0xE0, 0x41}},
        {{0xFF, 0x00, 0x00, 0xFF, 0x00}, {0xFF, 0x00, 0xFF}},  // only the zero after FF goes
        {{0x00, 0xFF, 0xFF, 0x00}, {0x00, 0xFF, 0xFF}},
        {{0xFF}, {0xFF}},
    };
    for (const auto& k : cases) {
        std::vector<uint8_t> bytes = k.in;
        // The stream reads straight from the vector, which is therefore declared first and
        // destroyed last.
        tag_test::MemoryFile file(bytes);
        std::vector<uint8_t> buffer(bytes.size());
        tags::SFrameBuffer frame{static_cast<uint32_t>(buffer.size()), buffer.data()};
        // The length goes in as the number of stored bytes to read and comes out as the number
        // left after removal: FF 00 E0 41 goes in as 4 and comes out as 3.
        EXPECT_EQ(tags::ReadUnsyncFrameData(file.get(), &frame), k.out.size());
        EXPECT_EQ(frame.length, k.out.size());
        buffer.resize(frame.length);
        EXPECT_EQ(buffer, k.out);
    }
    std::vector<uint8_t> two = {1, 2};
    tag_test::MemoryFile file(two);
    uint8_t buffer[3];
    tags::SFrameBuffer frame{3, buffer};
    EXPECT_EQ(tags::ReadUnsyncFrameData(file.get(), &frame), 0u);  // fewer bytes than asked
}

// A length of 0 means that the name ends at its terminating zero. With 4, "ab.cdef" is seen as
// "ab.c", so the extension is "c". A dot that starts the name, ends it or lies in a folder part
// does not count.
TEST(TagHelpers, FileExtensions) {
    const struct {
        const char* name;
        uint32_t length;
        const char* extension;  // null: none
    } cases[] = {
        {"cover.JPEG", 0, "JPEG"}, {"dir/front.png", 0, "png"},
        {"a.b.c", 0, "c"},         {".jpg", 0, nullptr},
        {"name.", 0, nullptr},     {"dir.x/file", 0, nullptr},
        {"x", 0, nullptr},         {"", 0, nullptr},
        {"ab.cdef", 4, "c"},       {"noext", 0, nullptr},
    };
    for (const auto& k : cases) {
        const char* got = tags::FindFileExtension(k.name, k.length);
        if (k.extension == nullptr) {
            EXPECT_EQ(got, nullptr) << k.name;
        } else {
            ASSERT_NE(got, nullptr) << k.name;
            // The result points into the name and is not cut at the given length, so the
            // comparison takes just as many characters as are expected.
            EXPECT_EQ(std::string(got, std::strlen(k.extension)), k.extension);
        }
    }
}

TEST(TagHelpers, APEv2Keys) {
    EXPECT_EQ(tags::ClassifyAPEv2Key(false, "tItLe"), tags::kApeKeyTitle);
    EXPECT_EQ(tags::ClassifyAPEv2Key(false, "ALBUM ARTIST"), tags::kApeKeyAlbumArtist);
    EXPECT_EQ(tags::ClassifyAPEv2Key(false, "replay gain (radio)"), tags::kApeKeyTrackGain);
    EXPECT_EQ(tags::ClassifyAPEv2Key(false, "REPLAYGAIN_ALBUM_GAIN"), tags::kApeKeyAlbumGain);
    EXPECT_EQ(tags::ClassifyAPEv2Key(false, "Titles"), tags::kApeKeyNone);
    // With the first argument true the title key is ignored, while a gain key is still recognised.
    EXPECT_EQ(tags::ClassifyAPEv2Key(true, "Title"), tags::kApeKeyNone);
    EXPECT_EQ(tags::ClassifyAPEv2Key(true, "Replay Gain (track)"), tags::kApeKeyTrackGain);
    EXPECT_STREQ(tags::APEv2ItemName(tags::kApeKeyYear), "TNID__DATE");
    EXPECT_EQ(tags::APEv2ItemName(tags::kApeKeyTrackGain), nullptr);
    EXPECT_EQ(tags::APEv2CoverArtType("COVER ART (FRONT)"), 3);
    EXPECT_EQ(tags::APEv2CoverArtType("Cover Art (disc)"), 6);
    EXPECT_EQ(tags::APEv2CoverArtType("Artist Picture"), 8);
    EXPECT_EQ(tags::APEv2CoverArtType("Cover Art (publisher logo)"), 20);
    EXPECT_EQ(tags::APEv2CoverArtType("Cover Art"), -1);
}

TEST(TagHelpers, ComparisonsWithoutCase) {
    EXPECT_TRUE(tags::StartsWithNoCase("ItUnSmPb more", 13, "iTunSMPB"));
    EXPECT_FALSE(tags::StartsWithNoCase("iTun", 4, "iTunSMPB"));
    // 16-bit text folds every character above "Z"; 8-bit bytes above 127 stay.
    const uint16_t kelvin[] = {0x212A, 'E', 'Y'};
    // U+212A, the Kelvin sign, has k as its lower case form and so matches plain ASCII.
    EXPECT_TRUE(tags::StartsWithNoCase(kelvin, 3, "key"));
    const char latin[] = "\xC4x";
    // C4 and E4 are the two cases of one letter in ISO-8859-1, yet they count as different here.
    EXPECT_FALSE(tags::StartsWithNoCase(latin, 2, "\xE4x"));
    EXPECT_TRUE(tags::EqualsNoCase("RaDiO", 5, "radio"));
    EXPECT_FALSE(tags::EqualsNoCase("radios", 6, "radio"));
}

TEST(TagHelpers, ReadCString) {
    std::vector<uint8_t> bytes = {'a', 'b', 'c', 0, 'd'};
    tag_test::MemoryFile file(bytes);
    char buffer[8];
    EXPECT_EQ(tags::ReadCString(buffer, 8, file.get()), 3u);
    EXPECT_STREQ(buffer, "abc");
    // The count leaves out the terminator, but the first read consumed it, so this one starts at
    // "d".
    EXPECT_EQ(tags::ReadCString(buffer, 8, file.get()), 1u);  // "d", then the end
    EXPECT_STREQ(buffer, "d");
    ASSERT_TRUE(file.get()->Seek(0, ovix::kSeekBegin));
    EXPECT_EQ(tags::ReadCString(buffer, 2, file.get()), 2u);  // no zero within the maximum
}

TEST(TagHelpers, Utf8Validity) {
    // The 13 bytes are six of ASCII, a two-byte character, a blank and a four-byte character.
    EXPECT_TRUE(tags::IsValidUtf8("plain \xC3\xA9 \xF0\x9D\x84\x9E", 13));
    EXPECT_FALSE(tags::IsValidUtf8("\xC3", 1));              // cut short
    EXPECT_FALSE(tags::IsValidUtf8("\xC0\xAF", 2));          // overlong
    EXPECT_FALSE(tags::IsValidUtf8("\xED\xA0\x80", 3));      // a surrogate
    EXPECT_FALSE(tags::IsValidUtf8("\xF4\x90\x80\x80", 4));  // past U+10FFFF
    // E9 announces a three-byte sequence, and "t" cannot continue one.
    EXPECT_FALSE(tags::IsValidUtf8("\xE9t\xE9", 3));         // ISO-8859-1
}

}  // namespace
