// The device-library item format where the device's library does not exist:
// it registers, reads the persistent id from the stream file's name and
// answers that the item cannot be reached; what it makes of the library's
// answers (decoded format, length, bit rate, tags, ReplayGain keys, read
// formats) follows the rules the platform build relies on.
#include "formats/devlib/devlib_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../base/format_test_support.h"
#include "../flac/stream_test_util.h"
#include "sfx/tag_collection.h"
#include "sfx/tag_item.h"

namespace format_test {
namespace {

using plugin::CStreamFormat_ITUNES;

// Checks how a device library's answers become ids, formats, lengths and tags by calling the
// plugin functions with hand-made values, then drives CStreamFormat_ITUNES itself. The
// table-driven tests name the failing row through SCOPED_TRACE. The stream format is created with
// new and given up through Release; it is opened on small temporary files whose bytes do not
// matter, as the id comes from the file name. Tags are added only while a ScopedLibrary is alive.
TEST(DeviceLibraryItem, PersistentIdFromTheName) {
    struct Case {
        const char* name;
        uint64_t id;
    };
    // The id is the text between the last slash and the last dot, read as decimal, or as
    // hexadecimal after "0x", "#" or "$": "#ff" is 255 and "$10" is 16. The long number is the
    // largest a uint64_t can hold. Zero stands for no id.
    const Case cases[] = {
        {"/x/12345.itrk", 12345},
        {"12345.itrk", 12345},
        {"12345", 0},  // no dot
        {"/media/library/18446744073709551615.itrk", 18446744073709551615ull},
        {"/a/0x1F.itrk", 31},
        {"/a/#ff.itrk", 255},
        {"/a/$10.itrk", 16},
        {"/x/.itrk", 0},     // the dot right after the slash: the text before it, "/x/"
        {"/x.y/abc", 0},     // the dot before the last slash: "/x"
        {"/x/abc.itrk", 0},  // not a number
        {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Length 0 means that the name runs to its zero byte. With a length of 10,
        // "/x/77.itrk/99.itrk" ends after the first ".itrk", so the id is 77 and not 99.
        EXPECT_EQ(plugin::PersistentIdFromName(c.name, 0), c.id);
    }
    // A counted name ends at its length.
    EXPECT_EQ(plugin::PersistentIdFromName("/x/77.itrk/99.itrk", 10), 77u);
    EXPECT_EQ(plugin::PersistentIdFromName(nullptr, 0), 0u);
}

TEST(DeviceLibraryItem, DecodedFormatFromTheDescription) {
    struct Case {
        const char* what;
        double rate;
        uint32_t flags, channels, bits, outputIndex;
        int32_t kind;
        uint16_t decodedBits;
        uint32_t decodedRate;
    };
    // Bit 4 of the flags marks integer samples and bit 1 float samples. Integers of 16 bits stay
    // as they are, while 24-bit integers and compressed sources (0 bits) become 32-bit float. The
    // output index matters only when neither bit is set and the bits are known: index 1 keeps
    // 8-bit integers, index 0 gives float.
    const Case cases[] = {
        {"compressed (AAC, MP3)", 44100, 0, 2, 0, 0, kSampleKindFloat, 32, 44100},
        {"compressed, integer output", 48000, 0, 2, 0, 1, kSampleKindFloat, 32, 48000},
        {"16-bit integer", 44100, 0xC, 2, 16, 0, kSampleKindSigned, 16, 44100},
        {"24-bit integer", 96000, 0xC, 2, 24, 0, kSampleKindFloat, 32, 96000},
        {"32-bit float", 88200, 0x9, 1, 32, 1, kSampleKindFloat, 32, 88200},
        {"neither flag, integer output", 22050, 0x8, 1, 8, 1, kSampleKindSigned, 8, 22050},
        {"neither flag, float output", 22050, 0x8, 1, 8, 0, kSampleKindFloat, 32, 22050},
        {"rate rounded half away from zero", 44099.5, 0xC, 6, 16, 0, kSampleKindSigned, 16, 44100},
        {"rate rounded down", 22050.4, 0xC, 2, 16, 0, kSampleKindSigned, 16, 22050},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts from zeros, so the fields that a case does not name are the same in every row.
        plugin::SAudioStreamDescription d = {};
        d.sampleRate = c.rate;
        d.formatFlags = c.flags;
        d.channelsPerFrame = c.channels;
        d.bitsPerChannel = c.bits;
        SAudioFormat f = {};
        plugin::DecodedFormatFromDescription(d, c.outputIndex, &f);
        EXPECT_EQ(f.sampleKind, c.kind);
        EXPECT_EQ(f.bitsPerSample, c.decodedBits);
        EXPECT_EQ(f.sampleRate, c.decodedRate);
        EXPECT_EQ(f.channels, c.channels);
        EXPECT_EQ(f.channelMask, DefaultChannelMask(c.channels));
        // The block size follows the decoded width, not the source's: 24-bit stereo becomes 2 * 32
        // / 8 = 8 bytes, and six channels of 16 bits take 12.
        EXPECT_EQ(f.blockAlign, c.channels * c.decodedBits / 8);
        EXPECT_EQ(f.validBits, 0);
    }
}

TEST(DeviceLibraryItem, LengthAndBitRate) {
    struct Case {
        double asset, item;
        int64_t frames;
    };
    // The asset's duration is used while it lies within 0.8 to 1.2 times the library's, bounds
    // included. So 80 against 100 keeps 80, but 79.9 falls outside and gives 100 s, or 4410000
    // frames. Without a library duration there is nothing to compare, and the asset's stands.
    const Case cases[] = {
        {100, 200, 200 * 44100},  // the library's duration wins when they disagree
        {100, 110, 100 * 44100},  // within 0.8 to 1.2: the asset's
        {110, 100, 110 * 44100},
        {80, 100, 80 * 44100},  // bounds kept
        {120, 100, 120 * 44100},
        {79.9, 100, 100 * 44100},
        {100, 0, 100 * 44100},  // no library duration
        {1.00001, 0, 44100},    // rounded to the nearest frame
        {0, 0, 0},              // unknown
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.asset << " s against " << c.item << " s");
        EXPECT_EQ(plugin::TrackLengthFrames(c.asset, c.item, 44100), c.frames);
    }
    SAudioFormat f = {};
    MakeAudioFormat(&f, 2, 16, 44100);
    // A known rate is rounded to the nearest whole number, not cut off.
    EXPECT_EQ(plugin::TrackBitRate(255999.6f, f), 256000u);
    // An unknown rate is replaced by that of the plain samples: 44100 * 2 * 16 = 1411200.
    EXPECT_EQ(plugin::TrackBitRate(0.0f, f), 44100u * 2 * 16);
    f.validBits = 12;
    // 0.2 rounds to 0 and so counts as unknown too. The valid bits, when set, take the place of
    // the sample width: 44100 * 2 * 12 = 1058400.
    EXPECT_EQ(plugin::TrackBitRate(0.2f, f), 44100u * 2 * 12);
}

TEST(DeviceLibraryItem, TagsOfTheItem) {
    struct Case {
        int32_t disc;
        bool hasCount;
        int32_t count;
        const char* partOfSet;
    };
    // The count is added only when it is present and above zero. Without a disc number above zero
    // there is no tag at all, even if the count is known.
    const Case cases[] = {{2, true, 3, "2/3"},
                          {2, false, 0, "2"},
                          {2, true, 0, "2"},
                          {0, true, 3, "<none>"},
                          {-1, false, 0, "<none>"}};
    // Declared outside the loop, so it outlives every collection made in it.
    const ScopedLibrary tagParts;  // the items' tags are added through the engine
    ASSERT_TRUE(tagParts.ok());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.partOfSet);
        CTagCollection* tags = new CTagCollection();
        // Starts from zeros, so an item has only what is set below. The checks in the loop are
        // EXPECTs, which go on after a failure and let the Release at its end run.
        plugin::SLibraryItemTags item = {};
        item.title = "Song";
        item.artist = "Singer";
        item.composer = "";  // empty: nothing
        item.album = "Record";
        item.albumArtist = "Band";
        item.hasTrackNumber = true;
        // The flag decides, not the value: track 0 gives the text "0", unlike a disc number or a
        // year of 0.
        item.trackNumber = 0;  // still added
        item.genre = nullptr;
        item.discNumber = c.disc;
        item.hasDiscCount = c.hasCount;
        item.discCount = c.count;
        // Disc 2 doubles as the switch for year, compilation and rating, so the same rows cover
        // both their presence and their absence.
        item.year = c.disc == 2 ? 1999 : 0;
        item.hasCompilation = true;
        // The flag says that the value is known, but a known false still adds no tag.
        item.compilation = c.disc == 2;
        item.hasRating = c.disc == 2;
        item.rating = 4;
        plugin::AddLibraryItemTags(tags, item);
        EXPECT_EQ(TagText(tags, "TNID__TITLE"), "Song");
        EXPECT_EQ(TagText(tags, "TNID__ARTIST"), "Singer");
        EXPECT_EQ(TagText(tags, "TNID__COMPOSER"), "<none>");
        EXPECT_EQ(TagText(tags, "TNID__ALBUM"), "Record");
        // The album artist is stored as the performer.
        EXPECT_EQ(TagText(tags, "TNID__PERFORMER"), "Band");
        EXPECT_EQ(TagText(tags, "TNID__TRACKNUMBER"), "0");
        EXPECT_EQ(TagText(tags, "TNID__GENRE"), "<none>");
        EXPECT_EQ(TagText(tags, "TNID__PARTOFSET"), c.partOfSet);
        EXPECT_EQ(TagText(tags, "TNID__DATE"), c.disc == 2 ? "1999" : "<none>");
        EXPECT_EQ(TagText(tags, "TNID__COMPILATION"), c.disc == 2 ? "1" : "<none>");
        // The rating is passed on as it is: 4 stays "4" and is not scaled to 80 as in a Vorbis
        // comment.
        EXPECT_EQ(TagText(tags, "TNID__RATING"), c.disc == 2 ? "4" : "<none>");
        tags->Release();
    }
}

TEST(DeviceLibraryItem, MetadataKeys) {
    EXPECT_EQ(plugin::ReplayGainOfIdentifier("replaygain_track_gain", false), kGainTrack);
    EXPECT_EQ(plugin::ReplayGainOfIdentifier("REPLAYGAIN_ALBUM_GAIN", false), kGainAlbum);
    EXPECT_EQ(plugin::ReplayGainOfIdentifier("REPLAYGAIN_TRACK_PEAK", false), 0u);
    // With true as the second argument the key must carry the "com.apple.itunes." prefix; the bare
    // key is then not recognised. With false the bare key is expected, in any case.
    EXPECT_EQ(plugin::ReplayGainOfIdentifier("com.apple.itunes.replaygain_album_gain", true),
              kGainAlbum);
    EXPECT_EQ(plugin::ReplayGainOfIdentifier("REPLAYGAIN_ALBUM_GAIN", true), 0u);
    EXPECT_EQ(plugin::ReplayGainOfIdentifier(nullptr, false), 0u);
    struct Frame {
        const char* frame;
        const char* tag;  // null: ignored
    };
    // The three-letter ids are those of ID3v2.2, the four-letter ones those of later versions, and
    // both lead to the same tags. The match is exact in case, so "tpe2" is ignored, as is the
    // title frame TIT2.
    const Frame frames[] = {
        {"TP2", "TNID__PERFORMER"},    {"TPE2", "TNID__PERFORMER"}, {"TPA", "TNID__PARTOFSET"},
        {"TPOS", "TNID__PARTOFSET"},   {"TYE", "TNID__DATE"},       {"TDR", "TNID__DATE"},
        {"TDRC", "TNID__DATE"},        {"TYER", "TNID__DATE"},      {"TRK", "TNID__TRACKNUMBER"},
        {"TRCK", "TNID__TRACKNUMBER"}, {"TIT2", nullptr},           {"tpe2", nullptr}};
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.frame);
        const char* tag = plugin::TagOfId3Frame(f.frame);
        if (f.tag == nullptr)
            EXPECT_EQ(tag, nullptr);
        else
            EXPECT_STREQ(tag, f.tag);
    }
}

TEST(DeviceLibraryItem, OpenCannotReachTheItem) {
    TempDir dir;
    FakeRegistry registry;
    // One name gives an id and the other none, and both opens end with the same code.
    for (const char* name : {"12345.itrk", "12345"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.File(name);
        ASSERT_TRUE(WriteBytes(path, {1, 2, 3, 4}));
        ovix::IFile* file = OpenPath(path);
        ASSERT_NE(file, nullptr);
        auto* f = new CStreamFormat_ITUNES(&registry);
        const SStreamFormatRequest r = MakeRequest(file, 0, 0);
        EXPECT_EQ(f->Open(&r, sizeof(r)), 8u);
        // The id is read from the name before the open fails, so it can still be asked for
        // afterwards.
        EXPECT_EQ(f->PersistentId(), std::string(name) == "12345" ? 0u : 12345u);
        // The caller keeps its file.
        EXPECT_EQ(f->GetFile(), nullptr);
        // A failed open must neither close nor keep the file, since the caller still uses it and
        // gives up its own reference below.
        EXPECT_TRUE(file->IsOpen());
        EXPECT_STREQ(f->GetName(), "FMT<itunes>");
        f->Release();
        file->Release();
    }
    auto* f = new CStreamFormat_ITUNES(&registry);
    SStreamFormatRequest bad = {};
    // The wrong size is answered with 3, apart from the 8 for an item that cannot be reached.
    EXPECT_EQ(f->Open(&bad, 71), 3u);
    ExpectReadOnlyRefusals(f);
    // Closing a format that was never opened succeeds.
    EXPECT_EQ(f->Close(), 0u);
    std::vector<uint8_t> buffer(64);
    // With no room in the buffer Read returns 0 and does not report the end; with 64 bytes of room
    // the same state gives 1 and the end flag.
    SStreamReadRequest req = {buffer.data(), 0, nullptr, 0, 0};
    EXPECT_EQ(f->Read(&req), 0u);  // no room
    req = {buffer.data(), 64, nullptr, 0, 0};
    EXPECT_EQ(f->Read(&req), 1u);  // no reader: the end
    EXPECT_EQ(req.delivered, 0u);
    EXPECT_EQ(req.flags, kReadEnd);
    // The failed seek does not show here but in the next Read, which now returns 0 where it
    // returned 1 before.
    f->SetPosition(100);  // the seek cannot be made
    // The request is filled in anew because Read writes its results into it.
    req = {buffer.data(), 64, nullptr, 0, 0};
    EXPECT_EQ(f->Read(&req), 0u);
    f->Release();
}

TEST(DeviceLibraryItem, ReadFormats) {
    // No registry is needed as long as nothing is opened.
    auto* f = new CStreamFormat_ITUNES(nullptr);
    // Each row gives the kind and bits asked for, the answer, and the kind and bits offered
    // instead. 0 accepts the format, so nothing is offered; 34 refuses it and names the closest
    // one. 13 bits are 3 away from 16 and 5 from 8, so 16 is offered, while 12 is equally far from
    // both.
    ExpectReadFormats(
        f, 2, 44100,
        {
            {kSampleKindSigned, 24, 34, kSampleKindSigned, 16},
            {kSampleKindFloat, 64, 34, kSampleKindFloat, 32},
            {kSampleKindFloat, 32, 0, 0, 0},
            {kSampleKindSigned, 16, 0, 0, 0},
            {kSampleKindSigned, 8, 0, 0, 0},
            {kSampleKindFloat, 16, 34, kSampleKindSigned, 16},
            {kSampleKindUnsigned, 8, 34, kSampleKindSigned, 8},
            {kSampleKindSigned, 32, 34, kSampleKindFloat, 32},
            {kSampleKindSigned, 12, 34, kSampleKindSigned, 8},  // a tie: the first stays
            {kSampleKindSigned, 13, 34, kSampleKindSigned, 16},
            {kSampleKindSigned, 11, 34, kSampleKindSigned, 8},
            {kSampleKindSigned, 0, 34, kSampleKindSigned, 8},
        });
    f->Release();
}

TEST(DeviceLibraryItem, Registers) {
    // The format key and the plain name must agree with what GetName returns in the open test,
    // "FMT<itunes>".
    ExpectPluginRegistration({&plugin::ITUNESPlugin_Init,
                              &plugin::ITUNESPlugin_Close,
                              {"extension:ITRK", "signature:6b727469", "format:FMT<itunes>"},
                              "  ++ audio format: ITUNES (multi)",
                              "   !! audio format: ITUNES (multi) failed",
                              "FMT<itunes>",
                              true});
}

}  // namespace
}  // namespace format_test
