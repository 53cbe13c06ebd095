/*
 * Fills a music database with a synthetic library of a chosen size through one SQL script, and
 * works out by arithmetic how many folders its '/big' tree has. The two functions share only the
 * layout, two tracks to a leaf and a hundred leaves to a group, so a change to either number must
 * be made in both.
 */
#include "big_library.h"

#include "db_test_support.h"

namespace ovix::mp::test_support {

// Counts the root, the groups and the leaves, both divisions rounding up; '/other' is left out.
// For 401 tracks: 201 leaves, 3 groups, 205 folders.
int BigLibraryFolders(int tracks) {
    const int leaves = (tracks + 1) / 2;
    return 1 + (leaves + 99) / 100 + leaves;
}

// The tables must already exist, and `tracks` must be at least 1, since the recursion yields track
// 0 before it tests the bound. Track 401, for example, gets loc 20000200, parent 1002 and path
// '/big/2/200'.
void WriteBigLibrary(const std::string& dir, const std::string& path, int tracks) {
    // Order matters: later inserts select from plist_music_details, so track 7 of '/other' goes in
    // last, or it would also join list 1. Its artist, album, genre and composer ids reuse those of
    // track 0.
    const std::string n = std::to_string(tracks);
    // Leaf k holds tracks 2k and 2k+1 and sits in group k / 100.
    RunSqlite(dir, path,
              "BEGIN;"
              "INSERT INTO plist (guid, name, data) VALUES (1, 'big', ''), (2, 'other', '');"
              "INSERT INTO plist_directory_top_level VALUES (1, 1, '/big'), (2, 2, '/other');"
              "INSERT INTO plist_directory VALUES (1, 1, '/big'), (2, 2, '/other');"
              "WITH RECURSIVE t(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM t WHERE i + 1 < " +
                  n +
                  ") INSERT INTO plist_music_details (guid, loc, filename, artist, album, genre, "
                  "composer, cue) SELECT 1000000000 + i, 20000000 + i / 2, 't' || i || '.flac', "
                  "10 + i % 5000, 100000 + i % 20000, i % 100, 50000 + i % 1000, 0 FROM t;"
                  "INSERT INTO plist_directory SELECT DISTINCT loc, 1000 + (loc - 20000000) / 100,"
                  " '/big/' || ((loc - 20000000) / 100) || '/' || (loc - 20000000) FROM "
                  "plist_music_details;"
                  "INSERT INTO plist_directory SELECT DISTINCT parent, 1, '/big/' || (parent - "
                  "1000) FROM plist_directory WHERE guid >= 20000000;"
                  "INSERT INTO plist_music SELECT guid, 1, 0, '' FROM plist_music_details;"
                  "INSERT INTO rating_music (guid, user) SELECT guid, 1 + guid % 5 FROM "
                  "plist_music_details WHERE guid % 10 = 0;"
                  "INSERT INTO plist_most_played SELECT guid, 3 FROM plist_music_details WHERE "
                  "guid % 10 = 1;"
                  "INSERT INTO plist_artist (guid, name) SELECT DISTINCT artist, 'a' || artist "
                  "FROM plist_music_details;"
                  "INSERT INTO plist_album (guid, name, artist) SELECT DISTINCT album, 'b' || "
                  "album, 10 FROM plist_music_details;"
                  "INSERT INTO plist_genre (guid, name) SELECT DISTINCT genre, 'g' || genre FROM "
                  "plist_music_details;"
                  "INSERT INTO plist_composer (guid, name) SELECT DISTINCT composer, 'c' || "
                  "composer FROM plist_music_details;"
                  "INSERT INTO plist_music_details (guid, loc, filename, artist, album, genre, "
                  "composer, cue) VALUES (7, 2, 'o.flac', 10, 100000, 0, 50000, 0);"
                  "INSERT INTO plist_music (guid, plist) VALUES (7, 2);"
                  "INSERT INTO rating_music (guid, user) VALUES (7, 5);"
                  "COMMIT;");
}

}  // namespace ovix::mp::test_support
