// The cue-sheet, ReplayGain, external-playlist and art caches on rows the
// sqlite3 program wrote, older 5-field sheets among them. Computed cue-track
// ids are checked against liblzma's CRC-64.
#include <gtest/gtest.h>
#include <lzma.h>

#include <string>
#include <vector>

#include "cache_test_support.h"

namespace ovix::mp {
namespace {

using test_support::CacheTest;
using test_support::Utf8;

// The id liblzma gives the UTF-16LE bytes of performer, album and title
// followed by the track number's four little-endian bytes.
std::uint64_t LzmaCueTrackId(const std::u16string& performer, const std::u16string& album,
                             const std::u16string& title, std::uint32_t number) {
    // The texts are joined without separators or terminators. For "A", "Live Ünï", "W" and track 1
    // that is 10 UTF-16 units, 20 bytes, plus 4 for the number: 24 bytes in all.
    std::string bytes;
    for (const std::u16string* text : {&performer, &album, &title})
        for (char16_t unit : *text) {
            // Shifting and masking fix the byte order as low byte first on any host, which copying
            // the string's memory would not.
            bytes += static_cast<char>(unit & 0xFF);
            bytes += static_cast<char>(unit >> 8);
        }
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>(number >> (8 * i));
    // The last argument is the CRC to continue from; 0 starts a new one.
    return lzma_crc64(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), 0);
}

// The data text of `count` tracks in the older layout (5 fields each).
std::string OldCueData(int count, const std::string& performer) {
    // Track 2 with performer "P" becomes "2|2000|2999|P|Song 2|". The last field also ends in a
    // bar, so tracks can be appended to one another directly.
    std::string data;
    for (int i = 1; i <= count; ++i)
        data += std::to_string(i) + "|" + std::to_string(i * 1000) + "|" +
                std::to_string(i * 1000 + 999) + "|" + performer + "|Song " + std::to_string(i) +
                "|";
    return data;
}

// The tracks value of the current layout: bits 56-63 1, bits 48-55 8.
std::string CurrentCueTracksValue(int count) {
    // The count stays in the low bits, where the song total test takes it out again with tracks &
    // 65535. The constants need the ull suffix because an int cannot be shifted by 56.
    return std::to_string((1ull << 56) | (8ull << 48) | static_cast<unsigned>(count));
}

// Album 10 and artist 1 feed the computed ids: the album name goes into each hash, and the artist
// stands in for a missing performer. The accented letters make an id come out wrong if the name is
// hashed as UTF-8 bytes.
class CueCacheTest : public CacheTest {
protected:
    void SetUp() override {
        CacheTest::SetUp();
        Sql("INSERT INTO plist_album (guid, name, artist) VALUES (10, 'Live Ünï', 1);"
            "INSERT INTO plist_artist (guid, name) VALUES (1, 'Sheet Artist');");
    }
};

// A plain 12 in the tracks column, with no high bits set, marks the older layout. No track_guids
// are stored, so each id has to be computed; twelve tracks also cover numbers of two digits.
TEST_F(CueCacheTest, AnOldFiveFieldSheetReadsTwelveTracksWithComputedIds) {
    Sql("INSERT INTO plist_music_cue (guid, music, artist, album, genre, tracks, data) VALUES "
        "(500, 7, 1, 10, 3, 12, '" +
        OldCueData(12, "Perf 😀") + "');");
    const CDb::SCueProto* sheet = db->FindCueSheet(500);
    ASSERT_NE(sheet, nullptr);
    // The size must hold before the loop indexes the tracks, hence ASSERT.
    ASSERT_EQ(sheet->tracks.size(), 12u);
    EXPECT_EQ(sheet->genre, 3u);
    EXPECT_TRUE(sheet->replayGain.empty());
    for (std::uint32_t i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        const CDb::SCueTrack& track = sheet->tracks[i];
        EXPECT_EQ(track.trackNumber, i + 1);
        EXPECT_EQ(track.position1, (i + 1) * 1000);
        EXPECT_EQ(track.position2, (i + 1) * 1000 + 999);
        EXPECT_EQ(track.duration, 0);  // the older layout has no field 7
        EXPECT_EQ(Utf8(track.performer), "Perf 😀");
        const std::string number = std::to_string(i + 1);
        // Digits are ASCII, so copying them char by char widens them correctly to UTF-16.
        const std::u16string title = u"Song " + std::u16string(number.begin(), number.end());
        EXPECT_EQ(track.id, LzmaCueTrackId(u"Perf 😀", u"Live Ünï", title, i + 1));
        // Loading a sheet also enters its tracks in an index by id; each entry leads back to the
        // sheet and to the audio file in the music column.
        const CDb::SCueTrackRef* ref = db->FindCueTrack(track.id);
        ASSERT_NE(ref, nullptr);
        EXPECT_EQ(ref->cueSheet, 500u);
        EXPECT_EQ(ref->audioTrack, 7u);
        EXPECT_EQ(ref->trackNumber, i + 1);
    }
}

// Each track has number, two positions, performer, title, a raw text, duration and a last text.
// The second track's sixth field is empty but still takes its place, otherwise 4000 would be read
// as text. Two stored ids for two tracks match, so 11 and 12 are used as they are.
TEST_F(CueCacheTest, ACurrentSheetTakesItsStoredIdsGainsAndEightFields) {
    Sql("INSERT INTO plist_music_cue (guid, music, artist, album, tracks, data, rg, track_guids) "
        "VALUES (501, 8, 1, 10, " +
        CurrentCueTracksValue(2) +
        ", '1|0|5000|P1|T1|raw one|5000|x1|2|5000|9000|P2|T2||4000|x2|', '-3.5|-1|', "
        "'11|12');");
    const CDb::SCueProto* sheet = db->FindCueSheet(501);
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->tracks.size(), 2u);
    EXPECT_EQ(sheet->tracks[0].id, 11u);
    EXPECT_EQ(sheet->tracks[1].id, 12u);
    EXPECT_EQ(std::string(sheet->tracks[0].text6), "raw one");
    EXPECT_EQ(std::string(sheet->tracks[1].text6), "");
    EXPECT_EQ(sheet->tracks[1].duration, 4000);
    EXPECT_EQ(Utf8(sheet->tracks[1].text8), "x2");
    EXPECT_EQ(Utf8(sheet->tracks[1].title), "T2");
    // The closing bar of '-3.5|-1|' does not add a third gain.
    EXPECT_EQ(sheet->replayGain, (std::vector<float>{-3.5f, -1.0f}));
    ASSERT_NE(db->FindCueTrack(11), nullptr);
    EXPECT_EQ(db->FindCueTrack(11)->audioTrack, 8u);
    EXPECT_EQ(db->FindCueTrack(11)->trackNumber, 1u);
}

TEST_F(CueCacheTest, IdsAreComputedWhenTheStoredOnesDoNotMatchTheTrackCount) {
    // Three stored ids for four tracks; track 2 has no performer (the sheet
    // artist stands in); sheet 503's artist is unknown, so its track without
    // performer gets no id.
    Sql("INSERT INTO plist_music_cue (guid, music, artist, album, tracks, data, track_guids) "
        "VALUES (502, 9, 1, 10, 4, '1|0|1|A|W|2|1|2||X|3|2|3|C|Y|4|3|4|D|Z|', '1|2|3'),"
        "(503, 9, 77, 99, 1, '1|0|1||Alone|', NULL);");
    const CDb::SCueProto* sheet = db->FindCueSheet(502);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->tracks[0].id, LzmaCueTrackId(u"A", u"Live Ünï", u"W", 1));
    // The performer field is empty, so the hash uses the name of artist 1, the sheet's artist.
    EXPECT_EQ(sheet->tracks[1].id, LzmaCueTrackId(u"Sheet Artist", u"Live Ünï", u"X", 2));
    EXPECT_EQ(sheet->tracks[3].id, LzmaCueTrackId(u"D", u"Live Ünï", u"Z", 4));
    // On a mismatch all stored ids are dropped, not just the missing fourth: id 1 leads nowhere.
    EXPECT_EQ(db->FindCueTrack(1), nullptr);
    const CDb::SCueProto* alone = db->FindCueSheet(503);
    ASSERT_NE(alone, nullptr);
    // Id 0 means that the track has none, and such a track is kept out of the index, so looking up
    // 0 finds nothing.
    EXPECT_EQ(alone->tracks[0].id, 0u);
    EXPECT_EQ(db->FindCueTrack(0), nullptr);
}

// Both sheets store id 77. The sheet read second does not replace the entry: it would show sheet
// 602 and track number 5.
TEST_F(CueCacheTest, OfTwoCueTracksWithOneIdTheFirstAddedIsFound) {
    Sql("INSERT INTO plist_music_cue (guid, music, tracks, data, track_guids) VALUES "
        "(601, 1, 1, '1|0|1|P|A|', '77'),(602, 2, 1, '5|0|1|P|B|', '77');");
    ASSERT_NE(db->FindCueTrack(77), nullptr);
    EXPECT_EQ(db->FindCueTrack(77)->cueSheet, 601u);
    EXPECT_EQ(db->FindCueTrack(77)->trackNumber, 1u);
}

TEST_F(CueCacheTest, ACueImageCountsItsSheetsTracksOnceInTheSongTotalAndItsAlbum) {
    // Two audio files carry sheet 500; a third track plays alone.
    Sql("INSERT INTO plist_music_cue (guid, music, artist, album, tracks, data) VALUES "
        "(500, 1, 1, 10, 12, '" +
        OldCueData(12, "P") +
        "');"
        "INSERT INTO plist_music_cue (guid, music, album, tracks, data) VALUES (504, 3, 10, " +
        CurrentCueTracksValue(2) +
        ", '1|0|1|P|A||300||2|1|2|P|B||400||');"
        "INSERT INTO plist_music_details (guid, album, artist, cue, duration) VALUES "
        "(1, 10, 1, 500, 70000),(2, 10, 1, 500, 70000),(3, 10, 1, 504, 99),(4, 10, 1, 0, 5);");
    // The song total is worked out while the albums load and is -1 before that, so this call has
    // to come first.
    db->GetAlbums();
    // DISTINCT counts sheet 500 once although two files carry it: 12 + 2 tracks from sheets and 1
    // plain track make 15.
    const long sheets = AskNumber(
        "SELECT sum(tracks & 65535) FROM plist_music_cue WHERE guid IN "
        "(SELECT DISTINCT cue FROM plist_music_details)");
    const long plain = AskNumber("SELECT count(*) FROM plist_music_details WHERE cue = 0");
    EXPECT_EQ(db->GetSongTotal(), sheets + plain);
    const CDb::SAlbumProto* album = db->FindAlbum(10);
    ASSERT_NE(album, nullptr);
    EXPECT_EQ(album->trackCount, static_cast<std::uint32_t>(sheets + plain));
    // Three entries stand for 15 songs: one file for sheet 500, track 3 with sheet 504, and track
    // 4.
    EXPECT_EQ(album->tracks.size(), 3u);
    // The sheet's durations replace the file's: 0 for the older layout.
    EXPECT_EQ(db->FindTrackDetails(1)->duration, 0);
    // 300 + 400 from the sheet's own tracks, not the 99 stored with the file.
    EXPECT_EQ(db->FindTrackDetails(3)->duration, 700);
    // 0 for sheet 500, 700 for sheet 504 and 5 for track 4; the 70000 of the image files does not
    // enter the sum.
    EXPECT_EQ(album->totalDuration, 705);
    EXPECT_EQ(db->FindArtist(1)->trackCount, album->trackCount);
}

// Find only looks, while Get creates the entry when it is absent and returns the same one
// afterwards. Both outputs start at 9, a value no entry holds, so an output left untouched can be
// told from one that was set.
TEST_F(CacheTest, CueReplayGainFollowsTheStoreEntry) {
    float album = 9.0f, track = 9.0f;
    EXPECT_FALSE(db->GetCueReplayGain(5, 1, album, track));
    EXPECT_EQ(db->FindReplayGainEntry(5), nullptr);
    CDb::SReplayGainProto* entry = db->GetReplayGainEntry(5);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(db->GetReplayGainEntry(5), entry);
    entry->albumGain = -4.0f;
    // An album gain without track gains leaves the track gain as it was.
    EXPECT_TRUE(db->GetCueReplayGain(5, 1, album, track));
    EXPECT_EQ(album, -4.0f);
    EXPECT_EQ(track, 9.0f);
    // Writing through the pointer changes the stored entry itself, so the next query sees the gain
    // without a further call.
    entry->trackGains[1] = -2.5f;
    EXPECT_TRUE(db->GetCueReplayGain(5, 1, album, track));
    EXPECT_EQ(track, -2.5f);
    EXPECT_TRUE(db->GetCueReplayGain(5, 2, album, track));
    // Once the entry has any track gain, a track without one gets 0; with no track gains at all,
    // the output was left alone.
    EXPECT_EQ(track, 0.0f);
    album = track = 9.0f;
    // The ids 0 and all ones give no gain even after an entry was asked for, and both outputs keep
    // their 9.
    db->GetReplayGainEntry(0);
    db->GetReplayGainEntry(~std::uint64_t{0});
    EXPECT_FALSE(db->GetCueReplayGain(0, 1, album, track));
    EXPECT_FALSE(db->GetCueReplayGain(~std::uint64_t{0}, 1, album, track));
    EXPECT_EQ(album, 9.0f);
    db->ClearLibraryCache();
    // The library reset empties this store as well, so entry is not used past that call.
    EXPECT_EQ(db->FindReplayGainEntry(5), nullptr);
}

// The names test the ordering: "List 9" against "List 10" for numbers, "The Mix" for the prefix
// option. Playlist 3 has a track count of -1, which must come through unchanged.
class ExtPlaylistTest : public CacheTest {
protected:
    void SetUp() override {
        CacheTest::SetUp();
        Sql("INSERT INTO plist_ext_details_v2 (guid, name, loc, filename, tracks) VALUES "
            "(1,'The Mix',5,'mix.m3u',12),(2,'List 10',5,'10.m3u',3),(3,'List 9',5,'9.m3u',-1),"
            "(4,'Kept Away',6,'away.m3u',1);"
            "INSERT INTO plist_art (guid, loc, path) VALUES (40, 5, '/m/cover.jpg');");
    }
    std::string Names() {
        std::string out;
        for (const CDb::SExtPlaylistProto* p : *db->GetExtPlaylists()) out += Utf8(p->name) + ";";
        return out;
    }
};

TEST_F(ExtPlaylistTest, PlaylistsListByNameAndAHiddenOneIsNotLoaded) {
    // The digits compare as numbers; plain text order would put "List 10" before "List 9".
    EXPECT_EQ(Names(), "Kept Away;List 9;List 10;The Mix;");
    const CDb::SExtPlaylistProto* mix = db->FindExtPlaylist(1);
    ASSERT_NE(mix, nullptr);
    EXPECT_EQ(mix->folder, 5u);
    EXPECT_EQ(std::string(mix->fileName), "mix.m3u");
    EXPECT_EQ(mix->trackCount, 12);
    EXPECT_EQ(db->FindExtPlaylist(3)->trackCount, -1);

    // The list is already loaded, so the hidden set and the option are put in place before the
    // reset and take effect when Names() loads it again. "The Mix" now sorts as "Mix", which still
    // follows "List".
    HideSourceOne().extPlaylists.insert(4);
    host.order.noPrefix = true;
    db->ResetExtPlaylists();
    EXPECT_EQ(Names(), "List 9;List 10;The Mix;");
    // A hidden playlist cannot be found by id either, unlike a hidden album, whose record
    // FindAlbum still returns.
    EXPECT_EQ(db->FindExtPlaylist(4), nullptr);
}

TEST_F(ExtPlaylistTest, TheResetAnnouncesItselfOnlyWhileThePlayerIsSettled) {
    db->GetExtPlaylists();
    // Cleared after loading, so that only events of the reset are counted.
    host.events.clear();
    db->ResetExtPlaylists();
    ASSERT_EQ(host.events.size(), 1u);
    EXPECT_EQ(host.events[0].type, "DEVENT_TYPE__DB_CLEAR_CACHE");
    EXPECT_EQ(host.events[0].kind, 3);
    EXPECT_EQ(host.events[0].value, 2);

    host.events.clear();
    db->ClearLibraryCache();
    // The library reset also resets the playlists: their event with value 2 comes first, then its
    // own with 15.
    ASSERT_EQ(host.events.size(), 2u);
    EXPECT_EQ(host.events[0].value, 2);
    EXPECT_EQ(host.events[1].value, 15);

    Sql("DELETE FROM plist_ext_details_v2 WHERE guid = 1;");
    host.playerSettled = false;
    host.events.clear();
    db->ResetExtPlaylists();
    EXPECT_TRUE(host.events.empty());
    // The deleted row is no longer found, so the cache was dropped even though nothing was
    // announced.
    EXPECT_EQ(db->FindExtPlaylist(1), nullptr);
}

TEST_F(ExtPlaylistTest, ArtIsFoundById) {
    const CDb::SArtProto* art = db->FindArt(40);
    ASSERT_NE(art, nullptr);
    EXPECT_EQ(art->folder, 5u);
    EXPECT_EQ(std::string(art->path), "/m/cover.jpg");
    EXPECT_EQ(db->FindArt(41), nullptr);
}

}  // namespace
}  // namespace ovix::mp
