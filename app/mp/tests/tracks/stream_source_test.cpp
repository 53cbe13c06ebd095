// Opening files through the engine: files made by sox, flac and lame, tagged
// by metaflac and python3-mutagen, read back as the library scanner reads
// them.
#include "tracks/stream_source.h"

#include <gtest/gtest.h>

#include "test_engine.h"
#include "tracks/track_text.h"
#include "util/player_context.h"

namespace ovix::mp::util {
namespace {

using testing::Shell;

// Opens streams and reads tags from real audio files, which command-line tools make once for the
// whole suite in a temporary folder. The suite's setup binds the engine first, then makes a tone,
// tags its FLAC and MP3 forms and copies some files under misleading names. The tests only read
// these files, so they do not depend on each other's order. Each one releases the formats and
// collections it obtains, and the server test swaps in its own media sources for a single call.
class StreamSources : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        testing::BindEngine();
        // The suite's setup is static and runs before any fixture object exists, so the path is
        // kept in a static pointer and freed in the suite's teardown.
        folder_ = new std::string(testing::MakeTempFolder());
        const std::string& d = *folder_;
        testing::MakeToneWithCueSheet(d);
        // The values need work when read back: lower-case names, a year inside the album, a genre
        // given by number, and totals after a slash.
        Shell("cd " + d +
              " && metaflac --set-tag='TITLE=the end' --set-tag=ARTIST=madonna"
              " --set-tag='ALBUM=Greatest Hits (1995)' --set-tag='GENRE=(17)'"
              " --set-tag=DISCNUMBER=2/3 --set-tag=TRACKNUMBER=03/12"
              " --set-tag-from-file=CUESHEET=sheet.txt tagged.flac");
        Shell("cd " + d + " && lame --silent tone.wav tagged.mp3");
        // This runs after lame, since it adds the tag to the finished MP3. The album alone uses
        // encoding 1, UTF-16; the other frames use 3, UTF-8.
        Shell("cd " + d +
              " && /usr/bin/python3 -c \"import mutagen.id3 as i; t = i.ID3(); "
              "t.add(i.TIT2(encoding=3, text='Title Ω')); t.add(i.TPE1(encoding=3, text='v.a.')); "
              "t.add(i.TALB(encoding=1, text='Album')); t.add(i.TCON(encoding=3, text='(17)')); "
              "t.add(i.TRCK(encoding=3, text='5/9')); t.add(i.TPOS(encoding=3, text='1/1')); "
              "t.add(i.TDRC(encoding=3, text='1999')); t.save('tagged.mp3')\"");
        // Names and contents disagree here: "noext" is a good FLAC file, while "broken.flac" and
        // "x.wvc" hold WAV data. The copies come last because "noext" needs the finished
        // "tagged.flac".
        Shell("cd " + d +
              " && cp tagged.flac noext && cp tone.wav broken.flac && cp tone.wav x.wvc");
    }
    static void TearDownTestSuite() {
        Shell("rm -rf " + *folder_);
        delete folder_;
    }
    static std::string Path(const char* name) { return *folder_ + "/" + name; }
    static std::string* folder_;
};

std::string* StreamSources::folder_ = nullptr;

TEST_F(StreamSources, OpensByExtensionAndReportsTheLength) {
    IStreamFormat* flac = OpenStreamSource(Path("tagged.flac"), 0);
    ASSERT_NE(flac, nullptr);
    EXPECT_STREQ(flac->GetName(), "FMT<flac>");
    // The tone is 1.5 s at 44100 Hz, so 66150 samples give exactly 1500 ms.
    EXPECT_EQ(GetStreamTimeMs(flac), 1500);
    flac->Release();
    // The content is valid FLAC, so it is the missing extension that makes this fail.
    EXPECT_EQ(OpenStreamSource(Path("noext"), 0), nullptr);
    EXPECT_EQ(OpenStreamSource(Path("missing.flac"), 0), nullptr);
    EXPECT_EQ(GetStreamTimeMs(nullptr), 0);
}

TEST_F(StreamSources, RefusedFormatFallsBackToTheGenericReaderOnce) {
    IStreamFormat* f = OpenStreamSource(Path("broken.flac"), 0);
    ASSERT_NE(f, nullptr);  // a WAV file named .flac
    EXPECT_STRNE(f->GetName(), "FMT<flac>");
    EXPECT_EQ(GetStreamTimeMs(f), 1500);
    f->Release();
    // The same WAV data under this extension gets no second try with the generic reader.
    EXPECT_EQ(OpenStreamSource(Path("x.wvc"), 0), nullptr);
}

TEST_F(StreamSources, TagsOfFilesTaggedByMetaflacAndMutagen) {
    ITagCollection* flac = ReadTagsOfFile(*folder_, "tagged.flac");
    ASSERT_NE(flac, nullptr);
    STrackText record;
    ReadTagsIntoTrack(flac, &record, kNormCapTitle | kNormCapArtist, nullptr, 0);
    EXPECT_EQ(ToUtf8(record.text[kTagTitle]), "The End");
    EXPECT_EQ(ToUtf8(record.text[kTagArtist]), "Madonna");
    EXPECT_EQ(ToUtf8(record.text[kTagAlbum]), "Greatest Hits (1995)");
    // The file has no date tag: the year comes from "(1995)" in the album, not from the 2001 in
    // the embedded CUE sheet.
    EXPECT_EQ(ToUtf8(record.text[kTagDate]), "1995");
    EXPECT_EQ(ToUtf8(record.text[kTagGenre]), "Rock");
    // Totals are cut off, "2/3" to "2" and "03/12" to "03", and the leading zero stays.
    EXPECT_EQ(ToUtf8(record.text[kTagPartOfSet]), "2");
    EXPECT_EQ(ToUtf8(record.text[kTagTrackNumber]), "03");
    flac->Release();

    ITagCollection* mp3 = ReadTagsOfFile(*folder_, "tagged.mp3");
    ASSERT_NE(mp3, nullptr);
    ReadTagsIntoTrack(mp3, &record, 0, nullptr, kLibAlbumArtist);
    EXPECT_EQ(ToUtf8(record.text[kTagTitle]), "Title Ω");
    EXPECT_EQ(ToUtf8(record.text[kTagAlbum]), "Album");  // from UTF-16
    EXPECT_EQ(ToUtf8(record.text[kTagGenre]), "Rock");
    EXPECT_EQ(ToUtf8(record.text[kTagTrackNumber]), "5");
    // "1/1" is the only disc of its set, so the field is left empty. The record is reused, so this
    // also shows that the "2" from the FLAC file was cleared.
    EXPECT_EQ(ToUtf8(record.text[kTagPartOfSet]), "");
    EXPECT_EQ(ToUtf8(record.text[kTagDate]), "1999");
    mp3->Release();
    EXPECT_EQ(OpenTagReader(Path("tone.wav"), 0), nullptr);  // no ID3 or APE tags
}

// A media server's item has no extension: the generic reader opens it.
class ServerItems : public IMediaSources {
public:
    std::string local;
    ovix::IFile* OpenFile(const char* path, const char* mode) override {
        if (std::string(path) == "upnp://server/item/17") {
            // The base class does the real opening, so the engine reads an ordinary file behind a
            // server address.
            return IMediaSources::OpenFile(local.c_str(), mode);
        }
        return IMediaSources::OpenFile(path, mode);
    }
};

TEST_F(StreamSources, UpnpItemsWithoutExtensionUseTheGenericReader) {
    ServerItems sources;
    sources.local = Path("tagged.flac");
    SetMediaSources(&sources);
    IStreamFormat* f = OpenStreamSource("upnp://server/item/17", 0);
    // The sources are reset before the assertion, because a failed ASSERT_NE leaves the test at
    // once and the global pointer would outlive the local object.
    SetMediaSources(nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(GetStreamTimeMs(f), 1500);
    f->Release();
}

TEST(NameClasses, Suffixes) {
    EXPECT_TRUE(IsWaveOrAuName("Song.Wave"));
    EXPECT_TRUE(IsWaveOrAuName("a.WAV"));
    // The suffix counts without a dot, so any name ending in "au" passes; "u" is shorter than the
    // suffix and must be refused.
    EXPECT_TRUE(IsAuName("plateau"));
    EXPECT_FALSE(IsAuName("u"));
    EXPECT_TRUE(HasApeStyleTags("x.MPC8"));
    EXPECT_TRUE(HasApeStyleTags("x.mp+"));
    EXPECT_FALSE(HasApeStyleTags("x.flac"));
    EXPECT_FALSE(HasApeStyleTags(""));
}

}  // namespace
}  // namespace ovix::mp::util
