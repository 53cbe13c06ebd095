// The album, artist, composer, genre and year caches on a small library the
// sqlite3 program wrote: the counts and durations the program's own GROUP BY
// gives, the list orders of each option, hidden sources, and the reset.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "cache_test_support.h"

namespace ovix::mp {
namespace {

using test_support::CacheTest;
using test_support::Utf8;

// Artists 1 "The Who", 2 "ABBA", 3 "Metallica", 4 "Zed", 5 "Vangelis";
// various artist 100 with a name above U+FFFF. Album 16's artist (999) is
// unknown; album 17 belongs to the source the hidden cases hide; album 50 of
// track 11 is not in plist_album.
const char* const kAlbumLibraryRows = R"SQL(
INSERT INTO plist_artist (guid, name) VALUES
  (1,'The Who'),(2,'ABBA'),(3,'Metallica'),(4,'Zed'),(5,'Vangelis');
INSERT INTO plist_artist_va (guid, name) VALUES (100,'Various 😀 𝄞');
INSERT INTO plist_composer (guid, name) VALUES (200,'Bach'),(201,'The Composer');
INSERT INTO plist_album (guid, name, artist, data) VALUES
  (10,'Tommy',1,'1969'),(11,'Who''s Next',1,'1971-08-14'),(12,'Arrival',2,'1976'),
  (13,'The Album',2,'1977'),(14,'Album 10',3,''),(15,'Album 9',3,'1999-05-01'),
  (16,'Orphan',999,'1999'),(17,'Hidden',4,'2001'),(18,'Opera Sauvage',5,'1979');
INSERT INTO plist_album_artist (guid, artist) VALUES
  (10,1),(11,1),(12,2),(12,999),(13,2),(0,2),(14,3),(15,3),(16,100),(17,4),(18,5),(13,2000);
INSERT INTO plist_album_composer (guid, composer) VALUES (12,200),(13,200),(17,201);
INSERT INTO plist_genre (guid, name) VALUES (1,'Rock'),(2,'pop'),(3,'Ambient');
INSERT INTO plist_music_details (guid, loc, filename, duration, artist, album, genre, cue,
  track_nr, title, disc_nr, composer, filetime) VALUES
  (1,1,'1.flac',100,1,10,1,0,1,'a',1,0,0),(2,1,'2.flac',200,1,10,1,0,2,'b',1,0,0),
  (3,1,'3.flac',300,1,11,2,0,1,'c',1,0,0),(4,1,'4.flac',400,2,12,2,0,1,'d',1,200,0),
  (5,1,'5.flac',500,2,13,3,0,1,'e',1,200,0),(6,1,'6.flac',600,3,14,0,0,1,'f',1,0,0),
  (7,1,'7.flac',700,3,15,0,0,1,'g',1,0,0),(8,1,'8.flac',800,100,16,0,0,1,'h',1,0,0),
  (9,1,'9.flac',900,4,17,1,0,1,'i',1,201,0),(10,1,'10.flac',1000,5,18,0,0,1,'j',1,0,0),
  (11,1,'11.flac',1100,3,50,1,0,1,'k',1,0,0);
INSERT INTO plist_music_details_performer (guid, artist) VALUES (1,2),(3,999),(4,100);
)SQL";

class AlbumCacheTest : public CacheTest {
protected:
    void SetUp() override {
        CacheTest::SetUp();
        Sql(kAlbumLibraryRows);
    }
    // Hides album 17, artist 4, composer 201 and track 9.
    void HideZed() {
        CDb::SHiddenContent& hidden = HideSourceOne();
        hidden.albums.insert(17);
        hidden.artists.insert(4);
        hidden.composers.insert(201);
        hidden.tracks[9] = nullptr;
    }
    template <class T>
    static std::string Names(const std::vector<T*>& records) {
        std::string out;
        for (const T* r : records) out += Utf8(r->name) + ";";
        return out;
    }
};

TEST_F(AlbumCacheTest, CountsAndDurationsMatchTheTablesOwnSums) {
    db->GetAlbums();
    EXPECT_EQ(db->GetSongTotal(), AskNumber("SELECT count(*) FROM plist_music_details"));
    // Albums: the tracks attached to each.
    std::istringstream albums(
        Ask("SELECT album, count(*), sum(duration) FROM plist_music_details GROUP BY album"));
    for (std::string line; std::getline(albums, line);) {
        SCOPED_TRACE(line);
        unsigned long long id, count;
        long long total;
        ASSERT_EQ(std::sscanf(line.c_str(), "%llu|%llu|%lld", &id, &count, &total), 3);
        const CDb::SAlbumProto* album = db->FindAlbum(id);
        if (id == 50) {
            EXPECT_EQ(album, nullptr);
            continue;
        }
        ASSERT_NE(album, nullptr);
        EXPECT_EQ(album->trackCount, count);
        EXPECT_EQ(album->totalDuration, total);
        EXPECT_EQ(album->tracks.size(), count);
    }
    // Artists and composers: only tracks of a known album count.
    for (const char* column : {"artist", "composer"}) {
        std::istringstream rows(Ask(std::string("SELECT ") + column +
                                    ", count(*), sum(duration) FROM plist_music_details WHERE "
                                    "album IN (SELECT guid FROM plist_album) GROUP BY " +
                                    column));
        for (std::string line; std::getline(rows, line);) {
            SCOPED_TRACE(std::string(column) + " " + line);
            unsigned long long id, count;
            long long total;
            ASSERT_EQ(std::sscanf(line.c_str(), "%llu|%llu|%lld", &id, &count, &total), 3);
            const CDb::SArtistProto* record =
                std::string(column) == "artist" ? db->FindArtist(id) : db->FindComposer(id);
            if (id == 0) continue;
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->trackCount, count);
            EXPECT_EQ(record->totalDuration, total);
        }
    }
}

TEST_F(AlbumCacheTest, AlbumListFollowsSortAlbumsAndDbNoPrefix) {
    struct Case {
        int sortAlbums;
        bool noPrefix;
        const char* names;
    };
    const Case cases[] = {
        {0, false,
         "Album 9;Album 10;Arrival;Hidden;Opera Sauvage;Orphan;The Album;Tommy;Who's Next;"},
        {0, true,
         "The Album;Album 9;Album 10;Arrival;Hidden;Opera Sauvage;Orphan;Tommy;Who's Next;"},
        // By date as code units: an empty date first, "1999" before "1999-05-01".
        {5, false,
         "Album 10;Tommy;Who's Next;Arrival;The Album;Opera Sauvage;Orphan;Album 9;Hidden;"},
        // By album artist: the unknown artist first; "The Who" under T or as "Who".
        {2, false,
         "Orphan;Arrival;The Album;Album 10;Album 9;Tommy;Who's Next;Opera Sauvage;Hidden;"},
        {2, true,
         "Orphan;Arrival;The Album;Album 10;Album 9;Opera Sauvage;Tommy;Who's Next;Hidden;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names);
        host.order.sortAlbums = c.sortAlbums;
        host.order.noPrefix = c.noPrefix;
        db->ResortAlbums();
        EXPECT_EQ(Names(*db->GetAlbums()), c.names);
    }
}

TEST_F(AlbumCacheTest, ArtistsSortByNameAndLinkTheirAlbumsOnce) {
    EXPECT_EQ(Names(*db->GetArtists()), "ABBA;Metallica;The Who;Vangelis;Zed;");
    // Links to unknown artists (999, 2000) and to album 0 add nothing; date order.
    EXPECT_EQ(Names(db->FindArtist(1)->albums), "Tommy;Who's Next;");
    EXPECT_EQ(Names(db->FindArtist(3)->albums), "Album 10;Album 9;");
    EXPECT_EQ(Names(db->FindArtist(100)->albums), "Orphan;");
    EXPECT_EQ(Names(*db->GetComposers()), "Bach;The Composer;");
    EXPECT_EQ(Names(db->FindComposer(200)->albums), "Arrival;The Album;");

    db->ClearLibraryCache();
    host.order.noPrefix = true;
    host.order.sortArtistAlbums = 1;  // by title
    EXPECT_EQ(Names(*db->GetArtists()), "ABBA;Metallica;Vangelis;The Who;Zed;");
    EXPECT_EQ(Names(*db->GetComposers()), "Bach;The Composer;");
    EXPECT_EQ(Names(db->FindArtist(3)->albums), "Album 9;Album 10;");
}

TEST_F(AlbumCacheTest, VariousArtistsAndPerformersAreFoundWithWholeNames) {
    const CDb::SArtistProto* various = db->FindArtist(100);
    ASSERT_NE(various, nullptr);
    // Characters above U+FFFF stay whole, as surrogate pairs.
    EXPECT_EQ(Utf8(various->name), "Various 😀 𝄞");
    EXPECT_EQ(various->name.size(), 13u);
    EXPECT_EQ(db->FindArtist(12345), nullptr);
    EXPECT_EQ(db->FindArtist(100), various);
    EXPECT_EQ(db->FindPerformer(1), db->FindArtist(2));
    EXPECT_EQ(db->FindPerformer(4), various);
    EXPECT_EQ(db->FindPerformer(3), nullptr);  // its artist is unknown
    EXPECT_EQ(db->LoadPerformers()->size(), 2u);
    // The various artists are not in the artist list.
    EXPECT_EQ(Names(*db->GetArtists()).find("Various"), std::string::npos);
}

TEST_F(AlbumCacheTest, GenresListByNameWithTheAlbumsOfTheirTracks) {
    EXPECT_EQ(Names(*db->GetGenres()), "Ambient;pop;Rock;");
    EXPECT_EQ(Names(db->FindGenre(1)->albums), "Hidden;Tommy;");
    EXPECT_EQ(Names(db->FindGenre(2)->albums), "Arrival;Who's Next;");
    EXPECT_EQ(db->FindGenre(1)->trackCount, -1);
    EXPECT_EQ(db->FindGenre(9), nullptr);
}

TEST_F(AlbumCacheTest, YearsShareTheirFirstFourCharactersAndUndatedSortsLast) {
    EXPECT_EQ(Names(*db->GetYears()), "2001;1999-05-01;1979;1977;1976;1971-08-14;1969;-/-;");
    // '1999-05-01' came first in the table, so it names the item.
    const std::uint32_t key1999 = '1' | '9' << 8 | '9' << 16 | '9' << 24;
    ASSERT_NE(db->FindYear(key1999), nullptr);
    EXPECT_EQ(Names(db->FindYear(key1999)->albums), "Album 9;Orphan;");
    ASSERT_NE(db->FindYear(0xFFFFFFFF), nullptr);
    EXPECT_EQ(Names(db->FindYear(0xFFFFFFFF)->albums), "Album 10;");
}

TEST_F(AlbumCacheTest, AHiddenSourceLeavesItsAlbumsArtistsAndTracksOut) {
    HideZed();
    EXPECT_EQ(Names(*db->GetAlbums()).find("Hidden"), std::string::npos);
    EXPECT_EQ(db->GetSongTotal(), AskNumber("SELECT count(*) FROM plist_music_details") - 1);
    EXPECT_EQ(Names(*db->GetArtists()), "ABBA;Metallica;The Who;Vangelis;");
    // Zed is still found, but only through a hidden album: no albums.
    ASSERT_NE(db->FindArtist(4), nullptr);
    EXPECT_TRUE(db->FindArtist(4)->albums.empty());
    EXPECT_EQ(db->FindArtist(4)->trackCount, 0u);
    EXPECT_EQ(Names(*db->GetComposers()), "Bach;");
    EXPECT_EQ(Names(db->FindGenre(1)->albums), "Tommy;");
    EXPECT_EQ(Names(*db->GetYears()).find("2001"), std::string::npos);
    EXPECT_NE(db->FindAlbum(17), nullptr);  // the maps keep every record
}

TEST_F(CacheTest, AnEmptyAlbumTableIsReadAgainAndLeavesTheSongTotalUnknown) {
    Sql("INSERT INTO plist_music_details (guid, album) VALUES (1, 10);");
    EXPECT_TRUE(db->GetAlbums()->empty());
    EXPECT_EQ(db->GetSongTotal(), -1);
    Sql("INSERT INTO plist_album (guid, name) VALUES (10, 'Late');");
    ASSERT_EQ(db->GetAlbums()->size(), 1u);
    EXPECT_EQ(db->GetSongTotal(), 1);
    EXPECT_EQ(db->FindAlbum(10)->trackCount, 1u);
}

TEST_F(AlbumCacheTest, TheResetDropsEveryCacheAndAnnouncesItOnlyWhileThePlayerIsSettled) {
    db->GetAlbums();
    db->GetFolderMap();
    host.events.clear();
    db->ClearLibraryCache();
    ASSERT_FALSE(host.events.empty());
    EXPECT_EQ(host.events.back().type, "DEVENT_TYPE__DB_CLEAR_CACHE");
    EXPECT_EQ(host.events.back().kind, 3);
    EXPECT_EQ(host.events.back().value, 15);
    EXPECT_EQ(db->GetSongTotal(), -1);

    // While the player stops: dropped, but nothing dispatched.
    Sql("UPDATE plist_album SET name = 'Renamed' WHERE guid = 10;");
    host.playerSettled = false;
    host.events.clear();
    db->ClearLibraryCache();
    EXPECT_TRUE(host.events.empty());
    EXPECT_EQ(Utf8(db->FindAlbum(10)->name), "Renamed");
}

}  // namespace
}  // namespace ovix::mp
