// Track texts with fallbacks: guesses from file and folder names, CUE-sheet
// entries, the disc suffix and track numbers from names.
#include "tracks/track_fill.h"

#include <gtest/gtest.h>

#include "test_engine.h"
#include "util/player_context.h"

namespace ovix::mp::util {
namespace {

using testing::AddText;
using testing::NewTags;

// Exercises how a track's texts, number and ids are filled from its tags, with file names, folder
// names, a server or a CUE entry supplying what is missing. The fixture installs a player context
// with a switch for guessing and gives each test an empty engine collection. A test puts tags in
// it, calls GuessTagsFromPath or FillTrackFromTags, and checks the collection, the record or the
// CUE entry afterwards. The context, the collection and any media sources are taken away after
// each test, as the first and last are global. The text-splitting helpers are checked on their own
// at the end.
class GuessOption : public IPlayerContext {
public:
    bool guess = true;
    // Every other option reads as false, so guessing is the one setting these tests vary.
    bool GetOption(EPlayerOption o) override { return o == EPlayerOption::GuessMetadata && guess; }
};

class UpnpSources : public IMediaSources {
public:
    std::string asked;
    bool answer = false;
    // The address is recorded even when the answer is no, so a test can check how folder and file
    // were joined. On success the title goes straight into the caller's collection, passed as an
    // untyped pointer.
    bool ReadUpnpItemMetadata(const std::string& url, void* tags) override {
        asked = url;
        if (answer) AddText(static_cast<ITagCollection*>(tags), "TNID__TITLE", "From Server");
        return answer;
    }
};

class TrackFill : public ::testing::Test {
protected:
    void SetUp() override {
        SetPlayerContext(&player);
        // NewTags binds the engine if needed and hands over one reference, which TearDown
        // releases.
        tags = NewTags();
    }
    void TearDown() override {
        tags->Release();
        SetPlayerContext(nullptr);
        // A test's sources are locals of its body and are gone by now, so the global pointer must
        // not survive into the next test.
        SetMediaSources(nullptr);
    }
    std::string Item(const char* key) {
        WString w;
        for (uint32_t k = 0; k < kTagKindCount; ++k) {
            if (std::string(GetTagKey(k)) == key) {
                return GetTagTextW(tags, k, w) ? ToUtf8(w) : "<none>";
            }
        }
        return "?";
    }
    // Guesses from a fresh collection.
    void Guess(const std::string& folder, const std::string& file) {
        // Tags left from the previous case would otherwise mix with the new guesses.
        tags->Clear();
        EXPECT_TRUE(GuessTagsFromPath(folder, file, tags));
    }
    GuessOption player;
    ITagCollection* tags = nullptr;
};

// Names are split at the hyphens, and a part that is a number becomes the track, kept as text: "07
// - Artist - Title" gives "07". With four parts the second is the artist and the last the title.
// Underscores turn into spaces, and the album comes from the folder throughout.
TEST_F(TrackFill, GuessesFromFileNames) {
    struct Case {
        const char* file;
        const char* artist;
        const char* title;
        const char* track;
        const char* album;
    };
    const Case cases[] = {
        {"07 - Artist - Title.mp3", "Artist", "Title", "07", "Folder"},
        {"Artist - 03 - Title.flac", "Artist", "Title", "03", "Folder"},
        {"[Artist] Title.mp3", "Artist", "Title", "<none>", "Folder"},
        {"Artist - Title.ogg", "Artist", "Title", "<none>", "Folder"},
        {"Just_A_Title.mp3", "<none>", "Just A Title", "<none>", "Folder"},
        {"(05) Song.flac", "<none>", "Song", "05", "Folder"},
        {"Artist - Track 2 - Title.mp3", "Artist", "Title", "Track 2", "Folder"},
        {"A - B - C - D.mp3", "B", "D", "<none>", "Folder"},
        {"Al - Ar - 5 - Ti.mp3", "Ar", "Ti", "5", "Folder"},
        {"01.mp3", "-/-", "<none>", "01", "Folder"},
        {"- Only Title.mp3", "<none>", "Only Title", "<none>", "Folder"},
        // The part for the title is empty: the whole name is the title.
        {"Artist - .mp3", "Artist", "Artist - ", "<none>", "Folder"},
        {"- .mp3", "<none>", "- ", "<none>", "Folder"},
        {"Al - Ar - 5 - .mp3", "Ar", "Al - Ar - 5 - ", "5", "Folder"},
        {"Folder - Artist - Title.mp3", "Artist", "Title", "<none>", "Folder"},
    };
    for (const auto& c : cases) {
        Guess("/music/Folder", c.file);
        EXPECT_EQ(Item("TNID__ARTIST"), c.artist) << c.file;
        EXPECT_EQ(Item("TNID__TITLE"), c.title) << c.file;
        EXPECT_EQ(Item("TNID__TRACKNUMBER"), c.track) << c.file;
        EXPECT_EQ(Item("TNID__ALBUM"), c.album) << c.file;
    }
}

TEST_F(TrackFill, GuessesFromFolderNames) {
    Guess("/music/Artist - Album", "Song.mp3");
    EXPECT_EQ(Item("TNID__ARTIST"), "Artist");
    EXPECT_EQ(Item("TNID__ALBUM"), "Album");
    // Only a folder name of two parts is split into artist and album; with three it stays whole as
    // the album.
    Guess("/music/A - B - C", "Song.mp3");
    EXPECT_EQ(Item("TNID__ALBUM"), "A - B - C");
    // Both kinds of slash separate folders, so the last component here is "Band - Record", not
    // "share\Band - Record".
    Guess("smb://nas/share\\Band - Record", "x.mp3");
    EXPECT_EQ(Item("TNID__ALBUM"), "Record");
    tags->Clear();
    // Called directly because Guess expects success: the device library root is no real folder and
    // gives nothing to guess from.
    EXPECT_FALSE(GuessTagsFromPath("itunes://all", "x.mp3", tags));
    EXPECT_FALSE(GuessTagsFromPath("/m", "x.mp3", nullptr));
}

TEST_F(TrackFill, WithoutGuessingTheFileNameIsTheTitle) {
    player.guess = false;
    Guess("/music/Folder", "07 - Artist - Title.mp3");
    // Without guessing the title keeps the whole name, extension included, while the album still
    // comes from the folder.
    EXPECT_EQ(Item("TNID__TITLE"), "07 - Artist - Title.mp3");
    EXPECT_EQ(Item("TNID__ALBUM"), "Folder");
    EXPECT_EQ(Item("TNID__ARTIST"), "<none>");
}

TEST_F(TrackFill, UpnpItemsAskTheServerFirst) {
    UpnpSources sources;
    SetMediaSources(&sources);
    sources.answer = true;
    // Folder and file are joined with exactly one '/', whether the slash is at the start of the
    // file name, as here, or on both sides, as in the second call, where a backslash is dropped
    // too.
    Guess("upnp://server/dir", "/item.flac");
    EXPECT_EQ(sources.asked, "upnp://server/dir/item.flac");
    EXPECT_EQ(Item("TNID__TITLE"), "From Server");
    sources.answer = false;
    Guess("upnp://server/dir/", "\\07 - A - T.flac");
    EXPECT_EQ(sources.asked, "upnp://server/dir/07 - A - T.flac");
    // When the server has no answer, guessing goes on from the file name.
    EXPECT_EQ(Item("TNID__TITLE"), "T");
}

TEST_F(TrackFill, TaggedFilesKeepTheirTitleAndGetTheFolderAlbum) {
    AddText(tags, "TNID__TITLE", "Tagged");
    STrackText record;
    // A value other than the expected 3 shows that the number really is taken from "03 Other -
    // Name.mp3".
    uint16_t track = 9;
    STrackIds ids;
    FillTrackFromTags(&record, &track, &ids, "/music/Some Album", "03 Other - Name.mp3", tags,
                      nullptr, 0, 0);
    EXPECT_EQ(ToUtf8(record.text[kTagTitle]), "Tagged");
    EXPECT_EQ(ToUtf8(record.text[kTagAlbum]), "Some Album");
    // As the title is already tagged, no artist is guessed from the file name, and the empty
    // fields get the "-/-" placeholder.
    EXPECT_EQ(ToUtf8(record.text[kTagArtist]), "-/-");
    EXPECT_EQ(ToUtf8(record.text[kTagComposer]), "-/-");
    EXPECT_EQ(track, 3);
    EXPECT_NE(ids.album, 0u);
}

TEST_F(TrackFill, DiscSuffixAndDiscriminators) {
    AddText(tags, "TNID__TITLE", "T");
    AddText(tags, "TNID__ALBUM", "Live");
    AddText(tags, "TNID__PARTOFSET", "2");
    AddText(tags, "TNID__PERFORMER", "Band");
    STrackText record;
    uint16_t track = 0;
    STrackIds plain, discriminated;
    FillTrackFromTags(&record, &track, &plain, "/m/x", "t.mp3", tags, nullptr, 0, 0);
    EXPECT_EQ(ToUtf8(record.text[kTagAlbum]), "Live (Disc 2)");
    FillTrackFromTags(&record, &track, &discriminated, "/m/x", "t.mp3", tags, nullptr,
                      kLibNoDiscSuffix | kLibFolder | kLibPerformer, 0);
    EXPECT_EQ(ToUtf8(record.text[kTagAlbum]), "Live");
    EXPECT_EQ(ToUtf8(record.text[kTagLocation]), "/m/x");
    EXPECT_EQ(ToUtf8(record.text[kTagCopyright]), "Band");
    EXPECT_NE(plain.album, discriminated.album);
    // AddText switches replacing off, so the old item has to be removed first. "1/1" then means a
    // single disc, which gets no suffix.
    tags->Remove("TNID__PARTOFSET");
    AddText(tags, "TNID__PARTOFSET", "1/1");
    FillTrackFromTags(&record, &track, &plain, "/m/x", "t.mp3", tags, nullptr, 0, 0);
    EXPECT_EQ(ToUtf8(record.text[kTagAlbum]), "Live");
}

TEST_F(TrackFill, TrackNumbersFromFileNames) {
    // 255 is accepted and 300 is not. 65537 would wrap to 1 in 16 bits, and the twenty-digit
    // number exceeds even 64 bits; both must give 0.
    const std::pair<const char*, uint16_t> cases[] = {
        {"12 Song.mp3", 12}, {"300 Song.mp3", 0}, {"65537 Song.mp3", 0},
        {"255.mp3", 255},    {"Song.mp3", 0},     {"99999999999999999999 x.mp3", 0}};
    player.guess = false;  // the title is the file name: no track tag is guessed
    for (auto [name, number] : cases) {
        tags->Clear();
        STrackText record;
        // Neither 0 nor any expected number, so a track left untouched is told apart from one
        // reset to 0.
        uint16_t track = 77;
        FillTrackFromTags(&record, &track, nullptr, "/m", name, tags, nullptr, 0, 0);
        EXPECT_EQ(track, number) << name;
    }
    tags->Clear();
    STrackText record;
    uint16_t track = 77;
    FillTrackFromTags(&record, &track, nullptr, "/m", "12.mp3", nullptr, nullptr, 0, 0);
    EXPECT_EQ(track, 0);  // no collection: nothing but the reset
    EXPECT_TRUE(record.text[kTagTitle].empty());
}

TEST_F(TrackFill, CueEntriesAndTheRecordStayInStep) {
    CPlaylistFile cue;
    cue.kind = 3;
    cue.title = "Concert";
    cue.performer = "Cue Band";
    cue.discNumber = 2;
    cue.discTotal = 2;
    STrackText record;
    uint16_t track = 0;
    STrackIds ids;
    AddText(tags, "TNID__TITLE", "One");
    AddText(tags, "TNID__GENRE", "Jazz");
    // The CUE entry is both input and output: its title, performer and disc number fill what the
    // tags lack, and the suffixed title and the genre are written back to it.
    FillTrackFromTags(&record, &track, &ids, "/m/c", "c.flac", tags, &cue, 0, 0);
    EXPECT_EQ(ToUtf8(record.text[kTagAlbum]), "Concert (Disc 2)");
    EXPECT_EQ(cue.title, "Concert (Disc 2)");
    EXPECT_EQ(ToUtf8(record.text[kTagArtist]), "Cue Band");
    EXPECT_EQ(cue.genre, "Jazz");  // the entry takes the record's genre
    EXPECT_EQ(ToUtf8(record.text[kTagPartOfSet]), "2");
    // The next track of the same sheet: the suffix is not added twice.
    tags->Clear();
    AddText(tags, "TNID__TITLE", "Two");
    // The entry is not reset between the calls, so its title already reads "Concert (Disc 2)" on
    // the way in.
    FillTrackFromTags(&record, &track, &ids, "/m/c", "c.flac", tags, &cue, 0, 0);
    EXPECT_EQ(ToUtf8(record.text[kTagAlbum]), "Concert (Disc 2)");
    EXPECT_EQ(cue.title, "Concert (Disc 2)");
}

TEST(TextParts, Splitting) {
    std::vector<WString> parts;
    SplitUtf8AtHyphen("a-b--c-", parts);
    // The empty part between the two hyphens is kept, but the one after the last hyphen is not:
    // "a", "b", "" and "c". The check must stop the test on failure, since the lines below index
    // up to 3.
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(ToUtf8(parts[2]), "");
    EXPECT_EQ(ToUtf8(parts[3]), "c");
    // The vector still holds four parts here, so an empty result shows that the call clears it.
    SplitUtf8AtHyphen("", parts);
    EXPECT_TRUE(parts.empty());
    SplitUtf8AtHyphen(nullptr, parts);
    EXPECT_TRUE(parts.empty());
    // Positions count from 0, and -1 stands for a character that is not found.
    EXPECT_EQ(FindLastChar("a/b/c", '/'), 3);
    EXPECT_EQ(FindLastChar("abc", '/'), -1);
}

}  // namespace
}  // namespace ovix::mp::util
