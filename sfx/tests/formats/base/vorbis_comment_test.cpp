// Vorbis comments into tags: names to keys, values, ratings and gains, and
// pictures built by python3-mutagen; damaged picture blocks add nothing and
// never read outside what was decoded.
#include "formats/vorbis_comment/vorbis_comment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "format_test_support.h"
#include "oxalib/oxacrypt/codecs.h"

namespace format_test {
namespace {

// Feeds Vorbis comment strings to the parser and checks what lands in a tag collection. Tags owns
// one collection for a scope, Add hands over a comment with its byte length, and Items or Picture
// read the result back. Pictures arrive by two routes: MutagenPictures loads fixtures written by a
// Python script, while BlockBuilder assembles raw blocks that Encode turns into Base64 and
// AddsPicture submits. The tests near the end call the name, value and export table lookups
// directly, without going through a whole comment.
class Tags {
public:
    Tags() : tags_(new CTagCollection()) {}
    ~Tags() { tags_->Release(); }
    // A copy would hold the same pointer, and the two destructors would release one reference
    // twice.
    Tags(const Tags&) = delete;
    Tags& operator=(const Tags&) = delete;
    ITagCollection* get() const { return tags_; }

    // Every item as "key=value" (texts) or "key=<picture>".
    std::vector<std::string> Items() const {
        std::vector<std::string> items;
        // The walk moves the collection's own position, so an item obtained from Current belongs
        // to the step that is running; the text is copied out before Next.
        for (bool more = tags_->First(); more; more = tags_->Next()) {
            const STagItem* item = tags_->Current();
            // Text data is read up to its zero byte. Any other kind is shown by its number, so a
            // picture reads as its key, "=" and "<kind N>".
            std::string value = item->kind == kTagKindText
                                    ? std::string(static_cast<const char*>(item->data))
                                    : "<kind " + std::to_string(item->kind) + ">";
            items.push_back(std::string(item->name) + "=" + value);
        }
        return items;
    }
    // Looks the picture up by key and gives null unless the item is of the picture kind and holds
    // a record of exactly 48 bytes, because the cast below relies on that layout. The record stays
    // with the collection, so the pointer must not outlive this object.
    const STagPicture* Picture() const {
        const STagItem* item = tags_->Find("TNID__PICTURE");
        if (item == nullptr || item->kind != kTagKindPicture || item->size != 48) return nullptr;
        return static_cast<const STagPicture*>(item->data);
    }

private:
    ITagCollection* tags_;
};

// The length excludes the terminating zero. By default there is no gain record and pictures are
// wanted, so a test names these arguments only when it is about them.
void Add(Tags& tags, const std::string& comment, SGainInfo* gain = nullptr, bool skip = false) {
    AddVorbisComment(tags.get(), gain, comment.c_str(), comment.size(), skip);
}

TEST(VorbisComment, NamesBecomeKeysAndValuesTexts) {
    // Names match whole and in any case, and leading spaces of a value are dropped: "Comment=  x"
    // gives "x". In "=v" the first character is taken as the name, so the key is "=" and Items
    // prints key, "=" and value as "==v". "TITLE X" is not TITLE and stays an unknown name.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"title=Song", {"TNID__TITLE=Song"}},
        {"TiTlE=Song", {"TNID__TITLE=Song"}},
        {"Comment=  x", {"TNID__DESCRIPTION=x"}},
        {"DESCRIPTION=d e", {"TNID__DESCRIPTION=d e"}},
        {"version=2", {"TNID__VERSION=2"}},
        {"albumartist=A", {"TNID__ALBUMARTIST=A"}},
        {"DISCNUMBER=1/2", {"TNID__PARTOFSET=1/2"}},
        {"tracknumber=3", {"TNID__TRACKNUMBER=3"}},
        {"UNSYNCEDLYRICS=la", {"TNID__LYRICS=la"}},
        {"SyncedLyrics=la", {"TNID__LYRICS=la"}},
        {"CUESHEET=FILE x", {"TNID__CUESHEET=FILE x"}},
        {"ORGANIZATION=Label", {"TNID__ORGANIZATION=Label"}},
        {"compilation=1", {"TNID__COMPILATION=1"}},
        // Unknown names are kept as written, up to the "=".
        {"MyKey =v", {"MyKey =v"}},
        {"X=  v", {"X=v"}},
        {"REPLAYGAIN_TRACK_PEAK=0.9", {"REPLAYGAIN_TRACK_PEAK=0.9"}},
        {"\xC3\x84rtist=\xC3\xA4", {"\xC3\x84rtist=\xC3\xA4"}},
        {"=v", {"==v"}},  // at least one character of name is kept
        {"TITLE X=v", {"TITLE X=v"}},
        // Nothing to add.
        {"TITLE=", {}},
        {"TITLE=   ", {}},
        {"NoEquals", {}},
        {"", {}},
    };
    for (const auto& [comment, want] : cases) {
        // A fresh collection for each case keeps an item of one comment out of the next
        // comparison.
        Tags tags;
        Add(tags, comment);
        EXPECT_EQ(tags.Items(), want) << comment;
    }
    Tags tags;
    // A null comment with a length of 5 and a null collection must both return before any pointer
    // is followed.
    AddVorbisComment(tags.get(), nullptr, nullptr, 5, false);
    AddVorbisComment(nullptr, nullptr, "TITLE=x", 7, false);
    EXPECT_TRUE(tags.Items().empty());
}

TEST(VorbisComment, ValuesEndAtTheCommentLength) {
    Tags tags;
    const char* text = "TITLE=Songextra";
    // Length 10 covers "TITLE=" (6) and "Song" (4), so "extra" stays out although it follows
    // without a break.
    AddVorbisComment(tags.get(), nullptr, text, 10, false);
    EXPECT_EQ(tags.Items(), std::vector<std::string>{"TNID__TITLE=Song"});
    // A comment that is not followed by a zero byte is not read beyond its length.
    std::vector<char> exact = {'A', 'L', 'B', 'U', 'M', '=', 'a', 'b'};
    Tags other;
    // The vector holds eight bytes and no terminator, so the value "ab" has to be cut by length; a
    // search for a zero byte would leave the buffer.
    AddVorbisComment(other.get(), nullptr, exact.data(), exact.size(), false);
    EXPECT_EQ(other.Items(), std::vector<std::string>{"TNID__ALBUM=ab"});
}

TEST(VorbisComment, SameLinkTagsAreThoseWithTheCollectionsTitle) {
    Tags tags;
    Add(tags, "TITLE=Tone");
    struct Case {
        std::vector<std::string> comments;
        bool lengths;  // false: libogg's arrays without lengths
        bool same;
    };
    // Only the title decides. "Tone2" and "Ton" differ from "Tone" by one character at the end, so
    // a prefix comparison in either direction would fail here, and an ARTIST with the same text
    // does not count.
    const Case cases[] = {
        {{"ARTIST=X", "title=  Tone"}, true, true},  // any case, leading spaces
        {{"TITLE=Tone2"}, true, false},
        {{"TITLE=Ton"}, true, false},
        {{"ARTIST=Tone"}, true, false},
        {{"TITLE=Tone"}, false, false},  // no lengths: empty comments
        {{}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.comments.empty() ? "none" : c.comments.back());
        // The pointers borrow the strings of the case, which outlive the call. The cast is there
        // because the function takes an array of char*, as libvorbis keeps its comments.
        std::vector<char*> texts;
        std::vector<int> lengths;
        for (const std::string& s : c.comments) {
            texts.push_back(const_cast<char*>(s.c_str()));
            lengths.push_back(static_cast<int>(s.size()));
        }
        // Without lengths each comment counts as empty, so even a matching title is not found.
        EXPECT_EQ(IsSameLinkTags(tags.get(), texts.data(), c.lengths ? lengths.data() : nullptr,
                                 static_cast<int>(texts.size())),
                  c.same);
    }
    // A collection without a title holds no link's tags.
    Tags untitled;
    Add(untitled, "ARTIST=Tone");
    char tone[] = "TITLE=Tone";
    char* one[] = {tone};
    // Ten is the full length of "TITLE=Tone", so the two refusals below come from the untitled and
    // the null collection, not from a cut comment.
    const int length[] = {10};
    EXPECT_FALSE(IsSameLinkTags(untitled.get(), one, length, 1));
    EXPECT_FALSE(IsSameLinkTags(nullptr, one, length, 1));
}

TEST(VorbisComment, RatingsAreScaledTo100) {
    // Values 1 to 5 count as stars and are multiplied by 20: 4 gives 80 and "#3", hexadecimal 3,
    // gives 60. From 6 on the number is kept, up to a limit of 100, so 250 becomes 100. Zero and
    // -1 pass unchanged, and text that is no number counts as 0.
    const std::pair<const char*, const char*> cases[] = {
        {"RATING=4", "80"},    {"rating=60", "60"}, {"RATING=250", "100"}, {"RATING=-1", "-1"},
        {"RATING=0", "0"},     {"RATING=5", "100"}, {"RATING=6", "6"},     {"RATING=#3", "60"},
        {"RATING=0x10", "16"}, {"RATING=abc", "0"},
    };
    for (const auto& [comment, value] : cases) {
        Tags tags;
        Add(tags, comment);
        EXPECT_EQ(tags.Items(), std::vector<std::string>{std::string("TNID__RATING=") + value})
            << comment;
    }
}

TEST(VorbisComment, GainCommentsFillTheGainRecord) {
    Tags tags;
    SGainInfo gain = {};
    Add(tags, "replaygain_track_gain=-6.5 dB", &gain);
    // Bit 1 marks the track gain and bit 2 the album gain. The second comment adds its bit to the
    // first, which makes 3, so one record can gather both values from separate comments.
    EXPECT_EQ(gain.flags, 1u);
    EXPECT_FLOAT_EQ(gain.track_gain, -6.5f);
    Add(tags, "REPLAYGAIN_ALBUM_GAIN=+2.25 dB", &gain);
    EXPECT_EQ(gain.flags, 3u);
    EXPECT_FLOAT_EQ(gain.album_gain, 2.25f);
    EXPECT_TRUE(tags.Items().empty());  // handled, not kept as texts
    // Without a record the comment is still handled.
    Add(tags, "REPLAYGAIN_TRACK_GAIN=1 dB", nullptr);
    EXPECT_TRUE(tags.Items().empty());
    // The name must end right at the "=": one letter more, or no "=" at all, returns 0.
    EXPECT_EQ(ParseGainComment(&gain, "REPLAYGAIN_TRACK_GAINS=1"), 0u);
    EXPECT_EQ(ParseGainComment(&gain, "REPLAYGAIN_TRACK_GAIN"), 0u);
    EXPECT_EQ(ParseGainComment(&gain, nullptr), 0u);
    // The refused calls, and the 1 dB comment given without a record, leave the earlier value in
    // place.
    EXPECT_FLOAT_EQ(gain.track_gain, -6.5f);
}

// ---- pictures --------------------------------------------------------------------------------

struct MutagenPicture {
    // The numeric fields and the MIME text are what the block should decode to, data is the raw
    // image, and base64 is the text that goes into the comment.
    uint32_t type, width, height, depth;
    std::string mime;
    std::vector<uint8_t> data;
    std::string base64;
};

std::vector<uint8_t> FromHex(const std::string& hex) {
    std::vector<uint8_t> bytes;
    // Two digits make one byte, so "0aff" gives 0x0A and 0xFF. The bound i + 1 leaves out a single
    // digit at the end instead of reading a half pair.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

class MutagenPictures : public ::testing::Test {
protected:
    // Runs before each test of this fixture, so the script is run anew every time. A failed ASSERT
    // here makes GoogleTest skip the test body, which may therefore rely on the loaded pictures.
    void SetUp() override {
        const std::string path = dir_.File("pictures.txt");
        ASSERT_TRUE(RunTool(
            {"/usr/bin/python3",
             std::string(KESTROV_SOURCE_DIR) + "/sfx/tests/formats/base/make_picture_fixtures.py",
             path}))
            << "python3-mutagen is needed";
        std::ifstream in(path);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        ASSERT_EQ(lines.size(), 4u * 3 + 2);
        for (size_t i = 0; i < 12; i += 3) {
            MutagenPicture p;
            char mime[512] = {};
            // The width of 511 leaves room for the zero byte in mime. %s needs at least one
            // character to match, so the script writes an empty MIME type as "-", turned back into
            // an empty string below.
            ASSERT_EQ(std::sscanf(lines[i].c_str(), "%u %u %u %u %511s", &p.type, &p.width,
                                  &p.height, &p.depth, mime),
                      5);
            p.mime = std::strcmp(mime, "-") == 0 ? "" : mime;
            p.data = FromHex(lines[i + 1]);
            p.base64 = lines[i + 2];
            pictures_.push_back(std::move(p));
        }
        cover_ = FromHex(lines[12]);
        coverBase64_ = lines[13];
    }

    TempDir dir_;
    std::vector<MutagenPicture> pictures_;
    std::vector<uint8_t> cover_;
    std::string coverBase64_;
};

TEST_F(MutagenPictures, PictureBlocksBecomePictureTags) {
    for (const MutagenPicture& p : pictures_) {
        for (const char* name : {"METADATA_BLOCK_PICTURE=", "metadata_block_picture="}) {
            Tags tags;
            Add(tags, name + p.base64);
            const STagPicture* picture = tags.Picture();
            ASSERT_NE(picture, nullptr) << p.mime;
            EXPECT_EQ(picture->type, p.type);
            // A picture without a MIME type may carry null, which std::string must not be given,
            // so null is compared as an empty text.
            EXPECT_EQ(std::string(picture->mime != nullptr ? picture->mime : ""), p.mime);
            EXPECT_EQ(picture->description, nullptr);
            EXPECT_EQ(picture->width, p.width);
            EXPECT_EQ(picture->height, p.height);
            EXPECT_EQ(picture->depth, p.depth);
            ASSERT_EQ(picture->byte_count, p.data.size());
            EXPECT_EQ(std::memcmp(picture->bytes, p.data.data(), p.data.size()), 0);
            // One item in all: the comment is not kept as a text beside the picture.
            EXPECT_EQ(tags.Items().size(), 1u);
        }
        // Skipped pictures are dropped, not kept as texts.
        Tags skipped;
        Add(skipped, "METADATA_BLOCK_PICTURE=" + p.base64, nullptr, true);
        EXPECT_TRUE(skipped.Items().empty());
        // True means here that the comment was recognised, not that a picture was added; the
        // collection stays empty.
        EXPECT_TRUE(
            AddPictureComment(skipped.get(), ("METADATA_BLOCK_PICTURE=" + p.base64).c_str(), true));
    }
}

TEST_F(MutagenPictures, CoverArtIsAFrontCoverWithoutMime) {
    Tags tags;
    Add(tags, "COVERART=" + coverBase64_);
    const STagPicture* picture = tags.Picture();
    ASSERT_NE(picture, nullptr);
    // COVERART carries the bare image without a block header, so there is no type, MIME type or
    // size to read: the type is always 3, front cover, and the rest stays null or zero.
    EXPECT_EQ(picture->type, 3u);
    EXPECT_EQ(picture->mime, nullptr);
    EXPECT_EQ(picture->width, 0u);
    ASSERT_EQ(picture->byte_count, cover_.size());
    EXPECT_EQ(std::memcmp(picture->bytes, cover_.data(), cover_.size()), 0);
    Tags skipped;
    Add(skipped, "coverart=" + coverBase64_, nullptr, true);
    EXPECT_TRUE(skipped.Items().empty());
    // False tells that the comment is not a COVERART one, because the name goes on after those
    // eight letters.
    EXPECT_FALSE(AddCoverArtComment(skipped.get(), "COVERARTX=abcd", false));
    Tags bad;
    // "@" is not in the Base64 alphabet. The comment is dropped, not kept as a text under its own
    // name.
    Add(bad, "COVERART=@@@@");
    EXPECT_TRUE(bad.Items().empty());
}

// A FLAC picture block built field by field, big-endian.
struct BlockBuilder {
    std::vector<uint8_t> bytes;
    BlockBuilder& U32(uint32_t v) {
        // The shifts 24, 16, 8 and 0 put the highest byte first, so 9 becomes 00 00 00 09.
        for (int s = 24; s >= 0; s -= 8) bytes.push_back(static_cast<uint8_t>(v >> s));
        return *this;
    }
    BlockBuilder& Bytes(const std::string& s) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    BlockBuilder& Fill(size_t n, uint8_t v) {
        bytes.insert(bytes.end(), n, v);
        return *this;
    }
};

std::string Encode(const std::vector<uint8_t>& bytes) {
    oxacrypt::Base64 codec;
    // Four characters for each full group of three bytes, and 8 more for a last partial group. For
    // the 50 bytes of ValidBlock this gives 16 * 4 + 8 = 72, while the text needs 68; the resize
    // below trims to the length that encode leaves in size.
    int32_t size = static_cast<int32_t>(bytes.size() / 3 * 4 + 8);
    std::string text(static_cast<size_t>(size), '\0');
    EXPECT_EQ(codec.encode(text.data(), size, bytes.data(), static_cast<int32_t>(bytes.size())), 0);
    text.resize(static_cast<size_t>(size));
    return text;
}

// Judges by the collection and not by the return value, so a block counts only when a well-formed
// picture item can be found afterwards.
bool AddsPicture(const std::vector<uint8_t>& block) {
    Tags tags;
    AddPictureBlockTag(tags.get(), Encode(block).c_str());
    return tags.Picture() != nullptr;
}

BlockBuilder ValidBlock() {
    BlockBuilder b;
    // Field order of a FLAC picture block: type, MIME length and text, description length and
    // text, width, height, depth, colour count, then data length and data. The lengths are true,
    // and the whole takes 50 bytes with the data length at offset 41.
    b.U32(3).U32(9).Bytes("image/png").U32(4).Bytes("desc").U32(1).U32(2).U32(24).U32(0);
    b.U32(5).Bytes("PIXEL");
    return b;
}

TEST(PictureBlock, LengthsAreCheckedAgainstTheDecodedBytes) {
    const std::vector<uint8_t> valid = ValidBlock().bytes;
    ASSERT_TRUE(AddsPicture(valid));
    // Every shorter block lacks a field or bytes of one.
    for (size_t n = 0; n < valid.size(); ++n)
        EXPECT_FALSE(AddsPicture(std::vector<uint8_t>(valid.begin(), valid.begin() + n))) << n;

    // The wrapping cases aim at 32-bit sums: the MIME text starts at offset 8, and 8 + 0xFFFFFFFC
    // wraps to 4, which would look like a position inside the block. "Data beyond the end" states
    // 100 bytes and has 99, one too few. A data length of zero is well formed but gives no
    // picture.
    const std::pair<const char*, BlockBuilder> cases[] = {
        {"MIME beyond the end", BlockBuilder().U32(3).U32(1000).Bytes("image/png")},
        {"MIME length wraps", BlockBuilder().U32(3).U32(0xFFFFFFFC).Fill(32, 0)},
        {"description beyond the end", BlockBuilder().U32(3).U32(0).U32(0xFFFFFFFF).Fill(40, 1)},
        {"data beyond the end",
         BlockBuilder().U32(3).U32(0).U32(0).U32(1).U32(1).U32(1).U32(0).U32(100).Fill(99, 1)},
        {"no data", BlockBuilder().U32(3).U32(0).U32(0).U32(1).U32(1).U32(1).U32(0).U32(0)},
    };
    for (const auto& [what, block] : cases) EXPECT_FALSE(AddsPicture(block.bytes)) << what;

    // Text that is not Base64 adds nothing.
    Tags tags;
    EXPECT_FALSE(AddPictureBlockTag(tags.get(), "not base64!"));
    EXPECT_FALSE(AddPictureBlockTag(tags.get(), ""));
    // The block itself is valid, so the null collection alone is the reason for the refusal.
    EXPECT_FALSE(AddPictureBlockTag(nullptr, Encode(valid).c_str()));
    EXPECT_TRUE(tags.Items().empty());
}

TEST(PictureBlock, RandomBlocksNeverReadOutside) {
    // The fixed seed gives the same 400 blocks on every run, so a failure can be repeated.
    std::mt19937 rng(99);
    int added = 0;
    for (int i = 0; i < 400; ++i) {
        BlockBuilder b = ValidBlock();
        // Damage a few bytes of the length fields' region or append noise.
        const int edits = 1 + static_cast<int>(rng() % 3);
        // The position is drawn from the whole block, so an edit can hit a length, a text or the
        // image bytes.
        for (int e = 0; e < edits; ++e)
            b.bytes[rng() % b.bytes.size()] = static_cast<uint8_t>(rng());
        // About half of the blocks are also resized to between 0 and their full 50 bytes, so the
        // end can fall inside any field.
        if (rng() % 2) b.bytes.resize(rng() % (b.bytes.size() + 1));
        added += AddsPicture(b.bytes) ? 1 : 0;
    }
    // Without this check the test would also pass if every block were refused. An edit in the type
    // or the image bytes, for instance, leaves all lengths true.
    EXPECT_GT(added, 0);  // some damage leaves a readable block
}

TEST(PictureBlock, MimeEndsAtItsStatedLength) {
    // A description of 16 MiB: the byte after the MIME text is not zero.
    BlockBuilder b;
    // The length 16 << 20 is 0x01000000, whose first byte is 1. It directly follows the MIME text,
    // where a shorter description would put a zero that ends the string by chance.
    b.U32(3).U32(9).Bytes("image/png").U32(16u << 20).Fill(16u << 20, 'd');
    b.U32(1).U32(1).U32(8).U32(0).U32(3).Bytes("abc");
    // Makes sure the test still tests something: offset 8 + 9 is the first byte after "image/png".
    ASSERT_EQ(b.bytes[8 + 9], 1);
    Tags tags;
    ASSERT_TRUE(AddPictureBlockTag(tags.get(), Encode(b.bytes).c_str()));
    const STagPicture* picture = tags.Picture();
    ASSERT_NE(picture, nullptr);
    EXPECT_STREQ(picture->mime, "image/png");
    EXPECT_EQ(picture->byte_count, 3u);
}

TEST(PictureBlock, PicturesOf32MiBOrMoreAreNotAdded) {
    BlockBuilder b;
    // All lengths are true and the data is complete, so the size of exactly 32 MiB is the only
    // reason to refuse.
    b.U32(3).U32(0).U32(0).U32(1).U32(1).U32(1).U32(0).U32(32u << 20).Fill(32u << 20, 7);
    EXPECT_FALSE(AddsPicture(b.bytes));
}

// ---- names, tables and lookups ---------------------------------------------------------------

TEST(CommentNames, KeysNamesAndPictureTypes) {
    // The number is an index into kTagKeyNames. A name is accepted with or without "=", but must
    // match whole: TITL and TITLEX give -1. Several names share an index, such as the three lyrics
    // names with 17, and PICTURE is no comment name.
    const std::pair<const char*, int32_t> keys[] = {
        {"TITLE=x", 0},
        {"version", 1},
        {"ALBUM=", 2},
        {"TRACKNUMBER=1", 3},
        {"ARTIST=a", 4},
        {"PERFORMER=p", 5},
        {"COMPOSER=c", 6},
        {"COPYRIGHT=c", 7},
        {"ORGANIZATION=o", 8},
        {"DESCRIPTION=d", 9},
        {"comment=c", 9},
        {"GENRE=g", 10},
        {"DATE=2000", 11},
        {"LOCATION=l", 12},
        {"RATING=1", 13},
        {"COMPILATION=1", 14},
        {"CUESHEET=c", 16},
        {"LYRICS=l", 17},
        {"UNSYNCEDLYRICS=l", 17},
        {"SYNCEDLYRICS=l", 17},
        {"DISCNUMBER=1", 18},
        {"ALBUMARTIST=a", 19},
        {"PICTURE=x", -1},
        {"TITLEX=x", -1},
        {"TITL=x", -1},
        {"", -1},
    };
    for (const auto& [comment, index] : keys) EXPECT_EQ(FindTagKey(comment), index) << comment;
    EXPECT_EQ(FindTagKey(nullptr), -1);
    EXPECT_STREQ(kTagKeyNames[19], "TNID__ALBUMARTIST");

    // The way back is not a mirror of the lookup above: names that share a key return as one, so
    // lyrics come back as LYRICS whichever name they had. Keys match in any case, and a key
    // without a Vorbis name is returned as it is.
    const std::pair<const char*, const char*> names[] = {
        {"TNID__TITLE", "TITLE"},
        {"tnid__partofset", "DISCNUMBER"},
        {"TNID__DESCRIPTION", "DESCRIPTION"},
        {"TNID__LYRICS", "LYRICS"},
        {"TNID__ALBUMARTIST", "ALBUMARTIST"},
        {"TNID__PICTURE", "TNID__PICTURE"},
        {"MyKey", "MyKey"},
    };
    for (const auto& [key, name] : names) EXPECT_STREQ(TagKeyToVorbisName(key), name);
    EXPECT_EQ(TagKeyToVorbisName(nullptr), nullptr);

    // The position in this array is the picture type number, 0 to 20, so the order must not
    // change. The value 21, one past the last, means that no name matched.
    const char* types[] = {"Other",
                           "32x32 pixels 'file icon' (PNG only)",
                           "Other file icon",
                           "Cover (front)",
                           "Cover (back)",
                           "Leaflet page",
                           "Media",
                           "Lead artist/lead performer/soloist",
                           "Artist/performer",
                           "Conductor",
                           "Band/Orchestra",
                           "Composer",
                           "Lyricist/text writer",
                           "Recording Location",
                           "During recording",
                           "During performance",
                           "Movie/video screen capture",
                           "A bright coloured fish",
                           "Illustration",
                           "Band/artist logotype",
                           "Publisher/Studio logotype"};
    for (uint32_t i = 0; i < 21; ++i) EXPECT_EQ(PictureTypeFromName(types[i]), i) << types[i];
    EXPECT_EQ(PictureTypeFromName("COVER (FRONT)"), 3u);
    EXPECT_EQ(PictureTypeFromName("Cover"), 21u);
    EXPECT_EQ(PictureTypeFromName(nullptr), 21u);

    size_t length = 0;
    // Of the 7 bytes, "A=" and two spaces are passed over and 3 remain. The length is that of the
    // value, not of the comment.
    EXPECT_STREQ(CommentValue("A=  b c", 7, &length), "b c");
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(CommentValue("A=  ", 4, &length), nullptr);
    EXPECT_EQ(CommentValue("A b", 3, &length), nullptr);
    EXPECT_EQ(CommentValue("A=b", 2, &length), nullptr);  // the value lies beyond the length

    // The values sit on the ends of ranges: 0x09 and 0x0D are spaces while 0x08 and 0x0E are not,
    // and 0x200F is the last before 0x2010. 0x85 is not counted, though Unicode lists it as white
    // space.
    for (uint32_t c : {0x09u, 0x0Du, 0x20u, 0xA0u, 0x1680u, 0x2000u, 0x200Fu, 0x2028u, 0x2029u,
                       0x202Fu, 0x205Fu, 0x3000u, 0xFEFFu})
        EXPECT_TRUE(IsUnicodeSpace(c)) << c;
    for (uint32_t c : {0x08u, 0x0Eu, 0x1Cu, 0x85u, 0x2010u, 0x2030u, 0x41u})
        EXPECT_FALSE(IsUnicodeSpace(c)) << c;
}

TEST(PictureTag, AddsACopyWithTypeAndMime) {
    Tags tags;
    std::vector<uint8_t> data = {1, 2, 3};
    // Null data and a size of zero are each refused on their own, and neither leaves an item
    // behind.
    EXPECT_FALSE(AddPictureTag(tags.get(), 3, "image/png", nullptr, 3));
    EXPECT_FALSE(AddPictureTag(tags.get(), 3, "image/png", data.data(), 0));
    EXPECT_TRUE(tags.Items().empty());
    ASSERT_TRUE(AddPictureTag(tags.get(), 4, "image/png", data.data(), 3));
    data[0] = 9;  // the collection holds its own copy
    const STagPicture* picture = tags.Picture();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->type, 4u);
    EXPECT_STREQ(picture->mime, "image/png");
    EXPECT_EQ(picture->description, nullptr);
    EXPECT_EQ(picture->bytes[0], 1);
}

// Lends the wrong table entries an address that differs from ReadTags, so a false match shows up
// as a wrong pointer.
uint32_t OtherEntry() { return 0; }

TEST(ReadTagsLookup, FindsTheExactNameInTheExportTable) {
    FakeRegistry registry;
    EXPECT_EQ(plugin::FindReadTags(&registry), nullptr);  // no table
    EXPECT_EQ(plugin::FindReadTags(nullptr), nullptr);
    auto* readTags = reinterpret_cast<void*>(&IUtil::ReadTags);
    auto* other = reinterpret_cast<void*>(&OtherEntry);
    // The entry in lower case stands before the right one, so a lookup that ignored case would
    // return other.
    const SLibraryEntry table[] = {{"IUtil::Other", other},
                                   {"iutil::readtags", other},
                                   {"IUtil::ReadTags", readTags},
                                   {nullptr, nullptr}};
    registry.exportTable = table;
    EXPECT_EQ(reinterpret_cast<void*>(plugin::FindReadTags(&registry)), readTags);
    // The right name stands behind the empty pair; finding it would mean that the search ran past
    // the end of the table.
    const SLibraryEntry missing[] = {{"IUtil::Other", other},
                                     {nullptr, nullptr},
                                     {"IUtil::ReadTags", readTags},
                                     {nullptr, nullptr}};
    registry.exportTable = missing;  // the table ends at its first empty pair
    EXPECT_EQ(plugin::FindReadTags(&registry), nullptr);
}

}  // namespace
}  // namespace format_test
