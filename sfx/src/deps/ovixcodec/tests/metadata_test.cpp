// Tags, gains, gapless values and pictures: the mapping rules on hand-made dictionaries, and the
// whole path on files whose tags ffmpeg wrote and ffprobe reads back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavutil/dict.h>
}

#include "codec_internal.h"
#include "fixtures.h"
#include "test_support.h"

namespace codec_test {
namespace {

using ovix::codec::AddPicture;
using ovix::codec::MapMetadata;

// A dictionary with entries in the given order (repeated keys kept, as FFmpeg can hold them).
struct Dict {
    // Owned by the struct and freed in its destructor, so a Dict is passed by reference. It stays
    // null for an empty list until an entry is added.
    AVDictionary* dict = nullptr;
    Dict(std::initializer_list<std::pair<const char*, const char*>> entries) {
        // Without AV_DICT_MULTIKEY a repeated key would replace the entry before it.
        for (const auto& [key, value] : entries) av_dict_set(&dict, key, value, AV_DICT_MULTIKEY);
    }
    ~Dict() { av_dict_free(&dict); }
    const char* Value(int i) const {
        const AVDictionaryEntry* e = nullptr;
        // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, so each call steps to the
        // next one: Value(3) makes four calls. The index must lie within the dictionary, because
        // past the end the entry is null.
        for (int k = 0; k <= i; ++k) e = av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX);
        return e->value;
    }
};

// One mapping pass over a zeroed record. The text fields point into the dictionary, so d has to
// outlive the result.
xDecStreamInfo Map(const Dict& d, bool parse = false, double* duration = nullptr) {
    xDecStreamInfo info{};
    MapMetadata(&info, d.dict, parse, duration);
    return info;
}

TEST(MetadataMapping, TextFieldsByKeyWithoutRegardToCase) {
    struct Case {
        const char* key;
        // A pointer to member lets each row name the record field its key should fill.
        const char* const xDecStreamInfo::*field;
    };
    const Case cases[] = {
        {"title", &xDecStreamInfo::title},
        {"ARTIST", &xDecStreamInfo::artist},
        {"album_artist", &xDecStreamInfo::album_artist},
        {"Album Artist", &xDecStreamInfo::album_artist},
        {"Composer", &xDecStreamInfo::composer},
        {"album", &xDecStreamInfo::album},
        {"disc", &xDecStreamInfo::disc},
        {"DISCNUMBER", &xDecStreamInfo::disc},
        {"genre", &xDecStreamInfo::genre},
        {"track", &xDecStreamInfo::track},
        {"date", &xDecStreamInfo::year},
        {"year", &xDecStreamInfo::year},
        {"WM/Year", &xDecStreamInfo::year},
        {"comment", &xDecStreamInfo::comment},
        {"CUESHEET", &xDecStreamInfo::cuesheet},
        {"rating", &xDecStreamInfo::rating},
        {"rate", &xDecStreamInfo::rating},
        {"lyrics", &xDecStreamInfo::lyrics},
        {"wm/lyrics", &xDecStreamInfo::lyrics},
    };
    for (const Case& c : cases) {
        Dict d{{c.key, "value"}};
        xDecStreamInfo info = Map(d);
        // Compares addresses, not text: the mapping must store the dictionary's pointer and not a
        // copy.
        EXPECT_EQ(info.*c.field, d.Value(0)) << c.key;  // the dictionary's own text
    }
    // Unknown keys and near misses are ignored; a later entry replaces an earlier one.
    Dict d{{"titles", "a"}, {"album artist ", "b"}, {"title", "first"}, {"title", "second"}};
    // Entry 3 is the second "title". "titles" and "album artist " with its trailing blank must
    // match nothing.
    xDecStreamInfo info = Map(d);
    EXPECT_EQ(info.title, d.Value(3));
    EXPECT_EQ(info.album_artist, nullptr);
    EXPECT_EQ(info.artist, nullptr);
}

TEST(MetadataMapping, DateWinsOverWmYearInOnePass) {
    {
        Dict d{{"WM/Year", "2001"}, {"date", "2002-05-06"}};
        // The same pair is tried in both orders, so the result cannot come from the position of
        // the entries.
        EXPECT_STREQ(Map(d).year, "2002-05-06");
    }
    {
        Dict d{{"date", "2002-05-06"}, {"WM/Year", "2001"}};
        EXPECT_STREQ(Map(d).year, "2002-05-06");
    }
    {
        Dict d{{"Year", "1999"}, {"wm/year", "2001"}};
        EXPECT_STREQ(Map(d).year, "1999");
    }
    // The rule holds within a pass: a later pass's WM/Year replaces an earlier pass's date.
    Dict first{{"date", "2002"}};
    // Both dictionaries stay alive to the end of the test, since the record may point into either.
    Dict second{{"WM/Year", "2001"}};
    xDecStreamInfo info{};
    MapMetadata(&info, first.dict, false, nullptr);
    MapMetadata(&info, second.dict, false, nullptr);
    EXPECT_STREQ(info.year, "2001");
}

TEST(MetadataMapping, GainsAddUp) {
    struct Case {
        std::vector<std::pair<const char*, const char*>> entries;
        // Expected sums in dB. An R128 value counts 1/256 dB and goes to both gains: -1280 / 256 =
        // -5, and 512 / 256 = 2 turns a track gain of -3 into -1 and an album gain of 0 into 2.
        // Values outside -32768 to 32767, such as 40000, add nothing.
        float track, album;
    };
    const Case cases[] = {
        {{{"replaygain_track_gain", "-3.5 dB"}}, -3.5f, 0.0f},
        {{{"REPLAYGAIN_ALBUM_GAIN", "+1.25 dB"}}, 0.0f, 1.25f},
        {{{"Replay Gain (radio)", "-2"}, {"Replay Gain (track)", "-1"}}, -3.0f, 0.0f},
        {{{"Replay Gain (album)", "2.5"}}, 0.0f, 2.5f},
        {{{"R128_TRACK_GAIN", "-1280"}}, -5.0f, -5.0f},
        {{{"R128_TRACK_GAIN", "0"}}, 0.0f, 0.0f},
        {{{"R128_TRACK_GAIN", "40000"}}, 0.0f, 0.0f},
        {{{"R128_TRACK_GAIN", "-32768"}}, -128.0f, -128.0f},
        {{{"R128_TRACK_GAIN", "99999999999999999999"}}, 0.0f, 0.0f},
        {{{"replaygain_track_gain", "-3"}, {"R128_TRACK_GAIN", "512"}}, -1.0f, 2.0f},
        // Not numbers, or not finite: nothing is added.
        {{{"replaygain_track_gain", "loud"}}, 0.0f, 0.0f},
        {{{"replaygain_track_gain", "nan"}, {"replaygain_album_gain", "-inf"}}, 0.0f, 0.0f},
        {{{"replaygain_track_gain", "1e999"}}, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        xDecStreamInfo info{};
        // Each entry is mapped in a pass of its own onto the same record, so the sums must carry
        // over between passes. The dictionary may go after each pass because gains are stored as
        // numbers.
        for (const auto& [key, value] : c.entries) {
            Dict d{{key, value}};
            MapMetadata(&info, d.dict, false, nullptr);
        }
        // Exact comparison works as the expected values, such as -3.5 and 1.25, have exact binary
        // forms.
        EXPECT_EQ(info.track_gain, c.track) << c.entries[0].first << "=" << c.entries[0].second;
        EXPECT_EQ(info.album_gain, c.album) << c.entries[0].first << "=" << c.entries[0].second;
    }
}

TEST(MetadataMapping, GaplessNumbersTakeTheirBaseFromThePrefix) {
    Dict d{{"gapless_frames_enc_delay", "0x840"},
           {"gapless_frames_enc_padding", "0170"},
           {"gapless_frames_total", "123456789012"}};
    xDecStreamInfo info = Map(d);
    // "0x840" is read as hexadecimal, 2112, and "0170" as octal, 120. The total needs 64 bits:
    // 123456789012 is far above 4294967295.
    EXPECT_EQ(info.gapless_delay, 0x840u);
    EXPECT_EQ(info.gapless_padding, 0170u);
    EXPECT_EQ(info.gapless_total, 123456789012u);
    Dict wide{{"gapless_frames_enc_delay", "4294967297"}, {"gapless_frames_total", "0x10"}};
    info = Map(wide);
    // 4294967297 is 2^32 + 1, which leaves 1 in the low 32 bits.
    EXPECT_EQ(info.gapless_delay, 1u);  // truncated to 32 bits
    EXPECT_EQ(info.gapless_total, 16u);
}

TEST(MetadataMapping, PictureBlocksKeepTheFirst21) {
    std::vector<std::string> values;
    for (int i = 0; i < 25; ++i) values.push_back("block" + std::to_string(i));
    // Starts empty and is filled through the library call, as the constructor takes only a list
    // written out in the code. av_dict_set copies the text.
    Dict d{};
    for (const std::string& v : values) {
        av_dict_set(&d.dict, "METADATA_BLOCK_PICTURE", v.c_str(), AV_DICT_MULTIKEY);
    }
    xDecStreamInfo info = Map(d);
    ASSERT_EQ(info.picture_block_count, 21u);
    // The blocks keep their order, and blocks 21 to 24 are dropped without pushing out earlier
    // ones.
    for (int i = 0; i < 21; ++i) EXPECT_EQ(info.picture_blocks[i], d.Value(i)) << i;
}

TEST(MetadataMapping, DurationTagOnlyWhenAsked) {
    struct Case {
        // Hours, minutes and seconds are all required: "00:03:25.500000000" gives (3 * 60 + 25.5)
        // * 1000 = 205500 ms, while "3:25.5" has two parts and gives nothing. Negative hours are
        // refused.
        const char* value;
        double ms;
    };
    const Case cases[] = {
        {"00:03:25.500000000", 205500.0},
        {"1:00:00.000", 3600000.0},
        {"00:00:00.000000000", 0.0},
        {"3:25.5", 0.0},
        {"abc", 0.0},
        {"-01:00:00.0", 0.0},
        {"-00:00:01.5", 1500.0},  // "-00" reads as 0 hours
    };
    for (const Case& c : cases) {
        Dict d{{"DURATION", c.value}};
        double ms = 0.0;
        Map(d, true, &ms);
        EXPECT_EQ(ms, c.ms) << c.value;
        double untouched = 0.0;
        // With parsing switched off the output is left alone, though a pointer is given.
        Map(d, false, &untouched);
        EXPECT_EQ(untouched, 0.0);
    }
}

TEST(MetadataMapping, PicturesFileByDescription) {
    const uint8_t bytes[4] = {1, 2, 3, 4};
    struct Case {
        const char* description;
        // The slot is the picture type number that ID3v2 and FLAC share, such as 3 for the front
        // cover and 4 for the back. A description that matches no type falls back to 3.
        int slot;
    };
    const Case cases[] = {
        {"Cover (front)", 3},
        {"Cover Art (back)", 4},
        {"cover art (BACK)", 4},
        {"Leaflet page", 5},
        {"A bright coloured fish", 17},
        {"Cover Art (colored fish)", 17},
        {"Publisher/Studio logotype", 20},
        {"Other", 0},
        {"Cover Art (icon)", 1},
        // The two types FFmpeg names in words of its own.
        {"32x32 pixels 'file icon'", 1},
        {"Media (e.g. label side of CD)", 6},
        {"something else", 3},
    };
    for (const Case& c : cases) {
        xDecStreamInfo info{};
        EXPECT_EQ(AddPicture(&info, c.description, bytes, sizeof(bytes)), c.slot) << c.description;
        // The slot is also the bit in the mask: slot 17 sets 1 << 17 = 131072.
        EXPECT_EQ(info.picture_mask, 1u << c.slot);
        EXPECT_STREQ(info.pictures[c.slot].mime, "image/*");
        // The record keeps the caller's address, so the picture's bytes must live as long as the
        // record is used.
        EXPECT_EQ(info.pictures[c.slot].data, bytes);
        EXPECT_EQ(info.pictures[c.slot].size, 4u);
    }
    xDecStreamInfo info{};
    // Without a description, data or a size the picture is refused with -1 and the mask stays
    // clear.
    EXPECT_EQ(AddPicture(&info, nullptr, bytes, 4), -1);
    EXPECT_EQ(AddPicture(&info, "Other", nullptr, 4), -1);
    EXPECT_EQ(AddPicture(&info, "Other", bytes, 0), -1);
    EXPECT_EQ(info.picture_mask, 0u);
    const uint8_t later[2] = {9, 9};
    AddPicture(&info, "Cover (back)", bytes, 4);
    AddPicture(&info, "Cover Art (back)", later, 2);
    // "Cover (back)" and "Cover Art (back)" name the same slot, where the later picture replaces
    // the earlier.
    EXPECT_EQ(info.pictures[4].data, later);
    EXPECT_EQ(info.pictures[4].size, 2u);
}

// ---------------------------------------------------------------------------------------------
// Whole files

class TagFileTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureLibrary(); }
};

// A null field becomes the same "(null)" that the tag lookup below returns for a missing key, so a
// tag absent on both sides compares equal.
std::string Field(const char* text) { return text ? text : "(null)"; }

// Texts reach the record as ffprobe reads them, from container tags (FLAC, MP3, M4A) and from
// stream tags (Ogg); gains and gapless values by the rules above.
TEST_F(TagFileTest, TagsMatchFfprobe) {
    TempDir dir;
    const std::vector<std::string> tags = {
        "title=T\xc3\xaftle",
        "artist=Art",
        "album_artist=Band",
        "composer=Comp",
        "album=Alb",
        "disc=2/3",
        "genre=Jazz",
        "track=4/12",
        "date=2003-04-05",
        "comment=Note",
        "lyrics=La la",
        "REPLAYGAIN_TRACK_GAIN=-6.5 dB",
        "REPLAYGAIN_ALBUM_GAIN=-7.25 dB",
        "gapless_frames_enc_delay=0x10",
        "gapless_frames_enc_padding=20",
        "gapless_frames_total=30000",
    };
    struct Target {
        const char* file;
        const char* codec;
    };
    const Target targets[] = {
        {"t.flac", "flac"}, {"t.ogg", "libvorbis"}, {"t.mp3", "libmp3lame"}, {"t.m4a", "aac"}};
    std::vector<std::string> argv = {"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y", "-i",
                                     SourceWav()};
    for (const Target& t : targets) {
        // ffmpeg applies these options to the next output only, so codec and tags are repeated for
        // each of the four files made in this one run.
        argv.insert(argv.end(), {"-c:a", t.codec});
        for (const std::string& tag : tags) argv.insert(argv.end(), {"-metadata", tag});
        argv.push_back(dir.File(t.file));
    }
    ASSERT_TRUE(codec_test::Run(argv));
    std::vector<Command> probes;
    for (const Target& t : targets) {
        // Asks for both places, as the containers differ in whether tags sit on the stream or on
        // the file.
        probes.push_back(ProbeCommand(dir.File(t.file), "stream_tags:format_tags",
                                      dir.File(std::string(t.file) + ".probe")));
    }
    ASSERT_TRUE(RunAll(probes));

    for (const Target& t : targets) {
        SCOPED_TRACE(t.file);
        auto probe = ReadProbe(dir.File(std::string(t.file) + ".probe"));
        // ffprobe's flat keys: tags.<key> for the stream, format.tags.<key> for the container.
        auto tag = [&](const std::string& key) {
            for (const auto& [k, v] : probe) {
                // Takes the part after the last dot, so "format.tags.TITLE" gives "TITLE", which
                // matches "title" without regard to case. With no dot, rfind gives npos, and npos
                // + 1 wraps to 0, leaving the whole key.
                std::string bare = k.substr(k.rfind('.') + 1);
                if (k.find("tags.") != std::string::npos &&
                    strcasecmp(bare.c_str(), key.c_str()) == 0) {
                    return v;
                }
            }
            return std::string("(null)");
        };
        Decoder d;
        ASSERT_EQ(d.Open(const_cast<char*>(dir.File(t.file).c_str())), 1);
        xDecStreamInfo info = d.Info();
        EXPECT_EQ(Field(info.title), tag("title"));
        EXPECT_EQ(Field(info.artist), tag("artist"));
        EXPECT_EQ(Field(info.album), tag("album"));
        EXPECT_EQ(Field(info.composer), tag("composer"));
        EXPECT_EQ(Field(info.genre), tag("genre"));
        EXPECT_EQ(Field(info.track), tag("track"));
        EXPECT_EQ(Field(info.disc), tag("disc"));
        EXPECT_EQ(Field(info.year), tag("date"));
        EXPECT_EQ(Field(info.comment), tag("comment"));
        EXPECT_EQ(Field(info.album_artist), tag("album_artist"));
        // Checked against the literal text too: the comparisons above would also pass if both
        // sides lacked the tag. The title holds a letter of two UTF-8 bytes, which must arrive
        // unchanged.
        EXPECT_STREQ(info.title, "T\xc3\xaftle");
        if (std::string(t.file) != "t.m4a") {  // MP4 has no such free-form tags from ffmpeg
            EXPECT_EQ(Field(info.lyrics), tag("lyrics"));
            // Gains add up over passes, so the plain value also shows that the tag was counted
            // once; twice would give -13.
            EXPECT_FLOAT_EQ(info.track_gain, -6.5f);
            EXPECT_FLOAT_EQ(info.album_gain, -7.25f);
            EXPECT_EQ(info.gapless_delay, 16u);
            EXPECT_EQ(info.gapless_padding, 20u);
            EXPECT_EQ(info.gapless_total, 30000u);
        }
    }
}

// Attached pictures land in the slot of their picture type, with the picture's bytes; the
// addresses stay valid while the stream is open.
TEST_F(TagFileTest, AttachedPictures) {
    TempDir dir;
    const std::string png = dir.File("cover.png");
    // A single 8x8 frame from ffmpeg's own colour source, so the test needs no picture file.
    ASSERT_TRUE(codec_test::Run({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi",
                                 "-i", "color=c=red:s=8x8", "-frames:v", "1", png}));
    Bytes png_bytes;
    ASSERT_TRUE(ReadFile(png, png_bytes));
    struct Case {
        const char* file;
        std::vector<std::string> options;
        // Expected slot, the same numbering as in PicturesFileByDescription.
        int slot;
    };
    const Case cases[] = {
        // ID3v2 APIC: the comment names the picture type.
        {"p.mp3",
         {"-c:a", "libmp3lame", "-c:v", "copy", "-metadata:s:v", "comment=Cover (back)"},
         4},
        {"q.mp3",
         {"-c:a", "libmp3lame", "-c:v", "copy", "-metadata:s:v", "comment=Leaflet page"},
         5},
        // FLAC picture blocks: the comment gives the block's picture type.
        {"p.flac",
         {"-c:a", "flac", "-c:v", "copy", "-disposition:v", "attached_pic", "-metadata:s:v",
          "comment=Cover (front)"},
         3},
        {"q.flac",
         {"-c:a", "flac", "-c:v", "copy", "-disposition:v", "attached_pic", "-metadata:s:v",
          "comment=Illustration"},
         18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<std::string> argv = {"/usr/bin/ffmpeg",
                                         "-nostdin",
                                         "-v",
                                         "error",
                                         "-y",
                                         "-i",
                                         SourceWav(),
                                         "-i",
                                         png,
                                         "-map",
                                         "0:a",
                                         "-map",
                                         "1:v"};
        // The options copy the video stream instead of encoding it, so the file carries the PNG's
        // own bytes and they can be compared with the source picture.
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        argv.push_back(dir.File(c.file));
        ASSERT_TRUE(codec_test::Run(argv));
        Decoder d;
        ASSERT_EQ(d.Open(const_cast<char*>(dir.File(c.file).c_str())), 1);
        xDecStreamInfo info = d.Info();
        // Equality with a single bit also shows that no other slot was filled.
        EXPECT_EQ(info.picture_mask, 1u << c.slot);
        const xDecPicture& picture = info.pictures[c.slot];
        EXPECT_STREQ(picture.mime, "image/*");
        // Must hold before the comparison below, which reads that many bytes from the picture.
        ASSERT_EQ(picture.size, png_bytes.size());
        EXPECT_EQ(std::memcmp(picture.data, png_bytes.data(), png_bytes.size()), 0);
        // Decoding is not disturbed by the picture stream, and the bytes stay put.
        Bytes out;
        // Decodes to the end while d stays open, then compares through the address taken before
        // decoding.
        ASSERT_TRUE(DecodeAll(d.handle, 4096, out));
        EXPECT_GT(out.size(), 0u);
        EXPECT_EQ(std::memcmp(picture.data, png_bytes.data(), png_bytes.size()), 0);
    }
}

// An MP3 whose ID3v2 tag has no artist also reads a trailing ID3v1 tag, as FFmpeg reads one;
// only for a name ending in "mp3" and never for callback data.
TEST_F(TagFileTest, Id3v1CompletesAnMp3WithoutArtist) {
    TempDir dir;
    const std::string with_v2 = dir.File("v2.mp3");
    const std::string bare = dir.File("bare.mp3");
    // One run writes both files: the first with an ID3v2 title and album but no artist, the second
    // with version 0, which leaves the ID3v2 tag out.
    ASSERT_TRUE(codec_test::Run({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y", "-i",
                                 SourceWav(), "-c:a", "libmp3lame", "-metadata", "title=V2 Title",
                                 "-metadata", "album=V2 Album", with_v2, "-c:a", "libmp3lame",
                                 "-id3v2_version", "0", bare}));
    // A 128-byte ID3v1.1 tag: title, artist, album, year, comment, track 7, genre 17.
    Bytes tag(128, 0);
    // Copies without a terminator or a length check, so the text must fit its field; the zeros
    // already in the tag pad the rest.
    auto put = [&](size_t at, const std::string& text) {
        std::memcpy(tag.data() + at, text.data(), text.size());
    };
    put(0, "TAG");
    put(3, "V1 Title");
    put(33, "V1 Artist");
    // The album field, bytes 63 to 92, stays empty on purpose; the check on "V2 Album" below
    // depends on it.
    put(93, "1987");
    put(97, "V1 Comment");
    // Byte 125 is still 0, which in ID3v1.1 marks byte 126 as a track number.
    tag[126] = 7;
    tag[127] = 17;
    for (const std::string& path : {with_v2, bare}) {
        Bytes data;
        ASSERT_TRUE(ReadFile(path, data));
        // ID3v1 is found as the last 128 bytes of a file, so it has to be appended after
        // everything else.
        data.insert(data.end(), tag.begin(), tag.end());
        ASSERT_TRUE(WriteFile(path, data));
    }
    // Copied after the tag was added, so this file differs from v2.mp3 in the case of its name
    // alone.
    ASSERT_TRUE(codec_test::Run({"/usr/bin/cp", with_v2, dir.File("v2.MP3")}));
    auto probe = Probe(bare, "format_tags");  // ffprobe reads the ID3v1 of the bare file

    Decoder d;
    ASSERT_EQ(d.Open(const_cast<char*>(with_v2.c_str())), 1);
    xDecStreamInfo info = d.Info();
    EXPECT_EQ(Field(info.artist), probe["format.tags.artist"]);
    EXPECT_EQ(Field(info.genre), probe["format.tags.genre"]);
    EXPECT_EQ(Field(info.track), probe["format.tags.track"]);
    EXPECT_EQ(Field(info.year), probe["format.tags.date"]);
    EXPECT_EQ(Field(info.title), probe["format.tags.title"]);  // the ID3v1 tag replaces it
    // An empty ID3v1 field does not wipe the value from ID3v2.
    EXPECT_STREQ(info.album, "V2 Album");
    EXPECT_STREQ(info.artist, "V1 Artist");
    EXPECT_STREQ(info.genre, "Rock");

    Decoder upper;
    ASSERT_EQ(upper.Open(const_cast<char*>(dir.File("v2.MP3").c_str())), 1);
    // The ending is compared with regard to case: "MP3" does not lead to the ID3v1 tag.
    EXPECT_EQ(upper.Info().artist, nullptr);
    MemoryStream memory;
    ASSERT_TRUE(ReadFile(with_v2, memory.data));
    xCodecIO io = MemoryStream::Callbacks(true);
    Decoder callback(&io);
    ASSERT_EQ(callback.Open(&memory), 1);
    EXPECT_EQ(callback.Info().artist, nullptr);
    // The same bytes through callbacks keep the ID3v2 title, which shows that the trailing tag was
    // not applied.
    EXPECT_STREQ(callback.Info().title, "V2 Title");
}

}  // namespace
}  // namespace codec_test
