// Full paths of stored files, the track file and art that stand for an album
// or a folder, cue-track ids and play-list entries, on a library the sqlite3
// program wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "library_rows.h"
#include "util/ids.h"
#include "util/places/paths.h"

namespace ovix::mp::test_support {
namespace {

using Ids = std::vector<std::uint64_t>;

TEST(AppendPath, JoinsWithTheBasesSeparator) {
    const struct {
        const char* base;
        const char* tail;
        const char* joined;
    } cases[] = {
        {"a/", "/b", "a/b"},
        {"a", "b", "a/b"},
        {"a", "/b", "a//b"},
        {"", "b", "b"},
        {"a", "", "a"},
        {"a/", "//\\b", "a/b"},
        {"a/", "/", "a/"},
        {"smb://s/share\\", "\\b", "smb://s/share\\\\b"},
        {"smb://s/share\\", "b", "smb://s/share\\b"},
        {"smb://s/share", "b", "smb://s/share\\b"},
    };
    for (const auto& c : cases) {
        // The old text must be gone afterwards: the joined path replaces the output and is not
        // appended to it.
        std::string out = "stale";
        mp::fs::AppendPath(out, c.base, c.tail);
        EXPECT_EQ(out, c.joined) << c.base << " + " << c.tail;
    }
    // Output and base may be the same string. Emptying the output before the base has been read
    // could give "b", the result for an empty base.
    std::string same = "a";
    mp::fs::AppendPath(same, same, "b");
    EXPECT_EQ(same, "a/b");
}

// Adds a small library before each test, with gaps the tests rely on: albums 502 and 503 have
// tracks but no album row, folder 99 has a track and art but no folder row, and folder 30 holds
// nothing. Album 501 and folder 20 have a single track each, so hiding that one must leave them
// without a track file. Album 500 is linked to 70 art ids, 1001 to 1070, more than the 64 one
// query returns.
class FilePaths : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        // Folders 10 "/music/album" and 20 "smb://s/share"; album 500 holds
        // "Track 10" and "Track 9" in folder 10; cue sheets 900 and 901 over
        // track 3 in folder 20; track 5 lies in a folder that is not stored.
        Write(
            "INSERT INTO plist_directory (guid, parent, path) VALUES (10, 10, '/music/album'),"
            " (20, 20, 'smb://s/share'), (30, 30, '/empty');"
            "INSERT INTO plist_album (guid, name, artist) VALUES (500, 'Blue Train', 7),"
            " (501, 'Hidden', 7);"
            "INSERT INTO plist_music_details (guid, loc, filename, album, duration, cue) VALUES"
            " (1, 10, 'Track 10.flac', 500, 61000, 0), (2, 10, 'Track 9.flac', 500, 62000, 0),"
            " (3, 20, 'side.flac', 502, 63000, 900), (4, 10, 'gone.flac', 501, 1000, 0),"
            " (5, 99, 'nofolder.flac', 503, 1000, 0);"
            "INSERT INTO plist_music_cue (guid, music, tracks, data, track_guids) VALUES"
            " (900, 3, 3, '', '31|32|33|'), (901, 3, 3, '', '41||43|');"
            "INSERT INTO plist_ext_details_v2 (guid, name, loc, filename, tracks) VALUES"
            " (70, 'List', 20, 'list.m3u', 2);"
            "INSERT INTO plist_art (guid, loc, path) VALUES (80, 10, 'cover.jpg'),"
            " (81, 10, 'back.jpg'), (82, 99, 'lost.jpg');"
            "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 70)"
            " INSERT INTO plist_album_art (album, art) SELECT 500, 1000 + i FROM c;");
    }
};

// The media server's check: only the exact path of a stored track's file,
// by its folder's stored path and its file name; the folder id is the
// path's CRC-64 (held against liblzma by the util tests), and a folder row
// whose path is not the one the id stands for is no match.
TEST_F(FilePaths, TrackFilesByTheirExactPath) {
    const std::string folder = "/music/lib";
    // SQLite's integers are signed 64-bit, so the CRC is cast before it becomes SQL text. Written
    // unsigned, a value above 2^63 - 1 would be read as a floating-point number and lose its low
    // digits.
    const auto id = static_cast<std::int64_t>(util::Crc64Hash(folder.data(), folder.size()));
    // This row's id is the hash of "/music/other" while its stored path is "/music/elsewhere".
    // Asking by the first path finds the row but not the same path, asking by the second hashes to
    // an id without a row, so x.flac must be refused both ways.
    const std::string other = "/music/other";
    const auto wrong = static_cast<std::int64_t>(util::Crc64Hash(other.data(), other.size()));
    const std::string share = "smb://10.0.0.3/music/Net";
    const auto shared = static_cast<std::int64_t>(util::Crc64Hash(share.data(), share.size()));
    Write("INSERT INTO plist_directory (guid, parent, path) VALUES (" + std::to_string(id) + ", " +
          std::to_string(id) + ", '/music/lib'), (" + std::to_string(wrong) + ", " +
          std::to_string(wrong) + ", '/music/elsewhere'), (" + std::to_string(shared) + ", " +
          std::to_string(shared) + ", '" + share +
          "');"
          "INSERT INTO plist_music_details (guid, loc, filename, album, duration, cue) VALUES"
          " (600, " +
          std::to_string(id) + ", 'a b.flac', 500, 1000, 0), (601, " + std::to_string(wrong) +
          ", 'x.flac', 500, 1000, 0), (602, " + std::to_string(shared) +
          ", 'c.flac', 500, 1000, 0);");
    // A path counts only if its folder part equals the stored path byte for byte: letter case, a
    // doubled slash, ".." or a changed separator inside a share's path all fail. A quote in the
    // path is just another character of the file name. With a backslash last in "/music/lib\a
    // b.flac", the folder part is "/music" and the name "lib\a b.flac", which no row holds.
    const struct {
        const char* path;
        bool track;
    } cases[] = {
        {"/music/lib/a b.flac", true},
        {"/music/lib/A B.flac", false},
        {"/music/lib/a b.fla", false},
        {"/music/lib/a", false},
        {"/music/lib", false},
        {"/music/lib/", false},
        {"/music/lib//a b.flac", false},
        {"/music/lib/../lib/a b.flac", false},
        {"/music/lib/a b.flac' OR '1'='1", false},
        {"/music/other/x.flac", false},
        {"/music/elsewhere/x.flac", false},
        {"/music/album/Track 9.flac", false},  // folder 10's id is no hash of its path
        // A share's file by either join; elsewhere a backslash is the name's.
        {"smb://10.0.0.3/music/Net\\c.flac", true},
        {"smb://10.0.0.3/music/Net/c.flac", true},
        {"smb://10.0.0.3/music\\Net\\c.flac", false},
        {"/music/lib\\a b.flac", false},
        {"", false},
    };
    OffMainThread([&] {
        for (const auto& c : cases) EXPECT_EQ(Db().IsTrackFile(c.path), c.track) << c.path;
    });
}

// Each lookup joins the stored folder path and the file name, with a backslash for share folder
// 20. Track 6 has no row at all, track 5 has one but its folder 99 does not, and both are reported
// as not found.
TEST_F(FilePaths, FullPathsOfStoredFiles) {
    OffMainThread([&] {
        std::string path;
        EXPECT_TRUE(Db().GetTrackFilePath(2, path));
        EXPECT_EQ(path, "/music/album/Track 9.flac");
        EXPECT_TRUE(Db().GetTrackFilePath(3, path));
        EXPECT_EQ(path, "smb://s/share\\side.flac");
        EXPECT_FALSE(Db().GetTrackFilePath(5, path));
        EXPECT_FALSE(Db().GetTrackFilePath(6, path));
        EXPECT_TRUE(Db().GetExtPlaylistPath(70, path));
        EXPECT_EQ(path, "smb://s/share\\list.m3u");
        EXPECT_FALSE(Db().GetExtPlaylistPath(71, path));
        EXPECT_TRUE(Db().GetArtFilePath(80, path));
        EXPECT_EQ(path, "/music/album/cover.jpg");
        // Art whose folder is not stored: the name alone after the separator.
        EXPECT_FALSE(Db().GetArtFilePath(82, path));
        // AppendPath gives the bare tail for an empty base, but here the separator stays in front,
        // so a caller has to go by the return value and not by whether the path is empty.
        EXPECT_EQ(path, "/lost.jpg");

        WString name;
        EXPECT_TRUE(Db().GetAlbumName(500, name));
        EXPECT_EQ(util::ToUtf8(name), "Blue Train");
        // The name still holds "Blue Train" from the call before, so this shows that a failed
        // lookup empties it. Album 502 is named by track 3 but has no row of its own, which is why
        // GetTrackAlbum below still answers 502: it reports the track's field without asking for
        // the album.
        EXPECT_FALSE(Db().GetAlbumName(502, name));
        EXPECT_TRUE(name.empty());
        EXPECT_EQ(Db().GetTrackAlbum(3), 502u);
        EXPECT_EQ(Db().GetTrackAlbum(6), 0u);
    });
}

TEST_F(FilePaths, TheTrackFileOfAnAlbumOrFolderLeavesHiddenTracksOut) {
    // Marks a track as hidden under the lock that guards the hidden sets, and releases it before
    // the next query runs. The record pointer may be null here, because for these lookups the key
    // alone hides the track.
    auto hide = [&](std::uint64_t track) {
        std::lock_guard<std::mutex> hold(Db().HiddenContent().lock);
        Db().HiddenContent().tracks[track] = nullptr;
    };
    std::string folder, file;
    // Natural order: "Track 9" before "Track 10".
    EXPECT_TRUE(Db().GetAlbumTrackPath(500, folder, file));
    EXPECT_EQ(folder, "/music/album");
    // Neither id order nor plain text order would pick this file: "Track 10" has the lower id, 1,
    // and its '1' sorts before '9'.
    EXPECT_EQ(file, "/music/album/Track 9.flac");
    EXPECT_TRUE(Db().GetFolderTrackPath(20, folder, file));
    EXPECT_EQ(file, "smb://s/share\\side.flac");
    EXPECT_FALSE(Db().GetFolderTrackPath(30, folder, file));
    // Album 500 now has to fall back to its other track, while album 501 loses its only one and
    // must fail although its row is still there.
    hide(2);
    hide(4);
    OffMainThread([&] {
        // These hide the outer strings on purpose of the check: a path left over from the main
        // thread's calls can't pass for the worker's answer.
        std::string folder, file;
        EXPECT_TRUE(Db().GetAlbumTrackPath(500, folder, file));
        EXPECT_EQ(file, "/music/album/Track 10.flac");
        EXPECT_FALSE(Db().GetAlbumTrackPath(501, folder, file));
    });
    hide(1);
    hide(3);
    hide(5);
    EXPECT_FALSE(Db().GetAlbumTrackPath(500, folder, file));
    EXPECT_FALSE(Db().GetFolderTrackPath(20, folder, file));
}

// Id 0 stands for no album and no folder here, so both lookups return false for it.
TEST_F(FilePaths, ArtIdsStopAt64AndLeaveHiddenArtOut) {
    Ids ids;
    EXPECT_TRUE(Db().GetAlbumArtIds(500, ids));
    EXPECT_EQ(ids.size(), 64u);
    ids.clear();
    EXPECT_FALSE(Db().GetAlbumArtIds(0, ids));
    OffMainThread([&] {
        Ids folder;
        EXPECT_TRUE(Db().GetFolderArtIds(10, folder));
        EXPECT_EQ(folder, (Ids{80, 81}));
    });
    {
        std::lock_guard<std::mutex> hold(Db().HiddenContent().lock);
        Db().HiddenContent().art.insert({80, 1001});
    }
    Ids folder;
    EXPECT_TRUE(Db().GetFolderArtIds(10, folder));
    EXPECT_EQ(folder, (Ids{81}));
    EXPECT_TRUE(Db().GetAlbumArtIds(500, ids));
    // The limit applies before hidden art is taken out. Of 70 linked ids the first 64 are read,
    // 1001 among them, and dropping it leaves 63; filtering first would have left 69 and filled
    // all 64 places.
    EXPECT_EQ(ids.size(), 63u);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 1001u), 0);
    EXPECT_FALSE(Db().GetFolderArtIds(0, folder));
}

// The returned number is the size of the list after the call, not a sign that the sheet was found:
// for the unknown sheet 902 it is 3, the ids left from sheet 901. An empty piece keeps its place
// as 0 so that the ids after it don't move up.
TEST_F(FilePaths, CueTrackIdsFromTheStoredText) {
    OffMainThread([&] {
        Ids ids{5};
        // Each id followed by the separator: three ids, the old list replaced.
        EXPECT_EQ(Db().GetCueTrackIds(900, ids), 3u);
        EXPECT_EQ(ids, (Ids{31, 32, 33}));
        // An empty piece in the middle reads as 0.
        EXPECT_EQ(Db().GetCueTrackIds(901, ids), 3u);
        EXPECT_EQ(ids, (Ids{41, 0, 43}));
        // No row: the list stays.
        EXPECT_EQ(Db().GetCueTrackIds(902, ids), 3u);
        std::uint64_t track = 9;
        std::uint32_t index = 9;
        // On a worker the cue lookups give nothing, even for sheet 900, whose row exists and lists
        // id 31. The outputs are set to 0 and don't keep the 9 they came with.
        EXPECT_EQ(Db().GetCueTrackInfo(31, track, index), 0u);
        EXPECT_EQ(track, 0u);
        EXPECT_EQ(index, 0u);
        EXPECT_EQ(Db().GetCueTrackCount(900), 0u);
    });
}

// The folder is put in front of the name only if there is one and the entry is neither a stream
// nor marked as a full path. A null folder is allowed and leaves the name as it is.
TEST_F(FilePaths, EntryPaths) {
    const struct {
        const char* folder;
        const char* name;
        bool full, stream;
        const char* path;
    } cases[] = {
        {"/music/album", "a.flac", false, false, "/music/album/a.flac"},
        {"smb://s/share", "a.flac", false, false, "smb://s/share\\a.flac"},
        {nullptr, "/x/a.flac", false, false, "/x/a.flac"},
        {"/music", "/x/a.flac", true, false, "/x/a.flac"},
        {"/music", "http://radio/x", false, true, "http://radio/x"},
    };
    for (const auto& c : cases) {
        CDb::SEntryFile entry;
        entry.folderPath = c.folder;
        entry.name = c.name;
        entry.nameIsFullPath = c.full;
        entry.isStream = c.stream;
        std::string path;
        Db().GetEntryFilePath(entry, path);
        EXPECT_EQ(path, c.path);
    }
    OffMainThread([&] {
        // Track 1 is stored with 61000 ms, yet a worker gets a zero span. A zero length therefore
        // doesn't mean that the track is empty or unknown.
        CDb::SEntryFile entry;
        entry.trackId = 1;
        const CDb::SEntrySpan span = Db().GetEntryTimeSpan(&entry);
        EXPECT_EQ(span.startMs, 0);
        EXPECT_EQ(span.lengthMs, 0);
    });
    // A null entry is accepted and gives a zero span too.
    const CDb::SEntrySpan none = Db().GetEntryTimeSpan(nullptr);
    EXPECT_EQ(none.lengthMs, 0);
}

}  // namespace
}  // namespace ovix::mp::test_support
