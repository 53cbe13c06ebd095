// Loading the library caches of a library of 100,000 tracks in 10,000
// folders (10,000 albums, 2,000 artists, 500 composers), beside the sqlite3
// program running the same SELECT statements with its output thrown away:
// what a user would time instead of the player's caches.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "db/cache/library_cache.h"
#include "db/db.h"
#include "db/db_host.h"
#include "db/localization.h"

namespace ovix::mp {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTrackSelect =
    "SELECT guid, artist, composer, album, genre, loc, duration, track_nr, cue, disc_nr, "
    "filetime, title, filename, format_uid FROM plist_music_details;";
// What the album cache reads besides the tracks: albums, artists (with the
// various artists), composers and the album links; no cue sheets here.
constexpr const char* kAlbumSelects =
    "SELECT guid, artist, name, data FROM plist_album;"
    "SELECT guid, name FROM plist_artist;"
    "SELECT guid, artist FROM plist_album_artist;"
    "SELECT guid, name FROM plist_artist_va;"
    "SELECT guid, name FROM plist_composer;"
    "SELECT guid, composer FROM plist_album_composer;"
    "SELECT guid, artist, album, genre, tracks, data, rg, music, track_guids FROM "
    "plist_music_cue;";
constexpr const char* kFolderSelect = "SELECT guid, parent, path FROM plist_directory;";

const char* const kCacheBenchRows = R"SQL(
BEGIN;
WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < 9999)
INSERT INTO plist_directory (guid, parent, path)
  SELECT i + 1, CASE WHEN i < 100 THEN i + 1 ELSE i % 100 + 1 END,
         CASE WHEN i < 100 THEN printf('/music/d%03d', i)
              ELSE printf('/music/d%03d/sub %05d', i % 100, i) END FROM c;
WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < 99999)
INSERT INTO plist_music_details (guid, loc, filename, format_uid, duration, artist, album,
    genre, cue, track_nr, title, disc_nr, composer, filetime)
  SELECT i + 1, i % 10000 + 1, printf('%02d - Track %d.flac', i % 20 + 1, i), 'flac',
         180000 + i, (i / 50) % 2000 + 1, i / 10 + 1, i % 40 + 1, 0,
         CASE WHEN i % 2 = 0 THEN i % 20 + 1 ELSE 0 END, printf('Title %d Ünïcödé', i), 1,
         i % 500 + 1, 1700000000 + i FROM c;
WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < 9999)
INSERT INTO plist_album (guid, name, artist, data)
  SELECT i + 1, printf('The Album %d', i), (i / 5) % 2000 + 1, printf('%d-01-01', 1950 + i % 70)
  FROM c;
WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < 9999)
INSERT INTO plist_album_artist (guid, artist) SELECT i + 1, (i / 5) % 2000 + 1 FROM c;
WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < 9999)
INSERT INTO plist_album_composer (guid, composer) SELECT i + 1, i % 500 + 1 FROM c;
WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < 1999)
INSERT INTO plist_artist (guid, name) SELECT i + 1, printf('Artist %d', i) FROM c;
WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < 499)
INSERT INTO plist_composer (guid, name) SELECT i + 1, printf('Composer %d', i) FROM c;
COMMIT;
)SQL";

// Hands the database its folder and an English-only string folder (the open
// loads a language or fails).
class CacheBenchHost final : public db::IDbHost {
public:
    std::string folder;
    std::string GetLibraryFolder() override { return folder; }
    std::string ResetLibraryFolder() override { return folder; }
    bool IsMainThread() override { return true; }
    ILocalizationHost* GetLocalizationHost() override { return &strings; }
    struct Strings : ILocalizationHost {
        std::string media;
        SFolders GetFolders() override { return {media, {}, "en_US"}; }
    } strings;
};

void WriteCacheBenchText(const std::string& path, const char* text) {
    if (FILE* f = std::fopen(path.c_str(), "w")) {
        std::fputs(text, f);
        std::fclose(f);
    }
}

// Runs statements through the sqlite3 program; false when it failed.
bool RunSqliteScript(const std::string& db, const std::string& statements, bool discard) {
    const std::string script = db + ".sql";
    if (FILE* f = std::fopen(script.c_str(), "w")) {
        std::fputs(statements.c_str(), f);
        std::fclose(f);
    } else {
        return false;
    }
    const std::string command =
        "sqlite3 -batch '" + db + "' < '" + script + "'" + (discard ? " > /dev/null" : "");
    return std::system(command.c_str()) == 0;
}

// The library, made once per process in a private folder (with no tracks
// for the empty one).
struct SCacheBenchLibrary {
    CacheBenchHost host;
    std::string dir;
    std::unique_ptr<CDb> db;
    explicit SCacheBenchLibrary(bool filled = true) {
        char pattern[] = "/tmp/kestrov-cache-bench-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) return;
        dir = pattern;
        host.folder = dir;
        host.strings.media = dir + "/media";
        fs::create_directory(host.strings.media);
        WriteCacheBenchText(
            host.strings.media + "/strings.xml",
            "<locale><file locale=\"en_US\" name=\"en.xml\">English</file></locale>");
        WriteCacheBenchText(host.strings.media + "/en.xml",
                            "<resources><string name=\"LBL__OK\">OK</string></resources>");
        db::SetHost(&host);
        db = std::make_unique<CDb>();
        if (!db->Open() ||
            (filled && !RunSqliteScript(CDb::DatabasePath(dir), kCacheBenchRows, true)))
            db.reset();
    }
    ~SCacheBenchLibrary() {
        // The other library's end may have taken the host away.
        db::SetHost(&host);
        db.reset();
        db::SetHost(nullptr);
        if (!dir.empty()) fs::remove_all(dir);
    }
    std::string Path() const { return CDb::DatabasePath(dir); }
};

SCacheBenchLibrary& CacheBenchLibrary() {
    static SCacheBenchLibrary library;
    return library;
}

void BM_TrackCache(benchmark::State& state) {
    CDb* db = CacheBenchLibrary().db.get();
    if (db == nullptr) return state.SkipWithError("no library");
    for (auto _ : state) {
        db->ClearLibraryCache();
        benchmark::DoNotOptimize(db->LoadTrackDetails()->size());
    }
}
BENCHMARK(BM_TrackCache)->Unit(benchmark::kMillisecond);

// An empty library asked for its tracks again, as each list opened and each
// look-up asks it, with nothing changed in between.
void BM_EmptyTrackCache(benchmark::State& state) {
    static SCacheBenchLibrary empty(false);
    CDb* db = empty.db.get();
    if (db == nullptr) return state.SkipWithError("no library");
    for (auto _ : state) benchmark::DoNotOptimize(db->LoadTrackDetails()->size());
}
BENCHMARK(BM_EmptyTrackCache)->Unit(benchmark::kMicrosecond);

void BM_TrackSelectSqlite3(benchmark::State& state) {
    if (CacheBenchLibrary().db == nullptr) return state.SkipWithError("no library");
    for (auto _ : state) RunSqliteScript(CacheBenchLibrary().Path(), kTrackSelect, true);
}
BENCHMARK(BM_TrackSelectSqlite3)->Unit(benchmark::kMillisecond);

// The album cache with all it reads: tracks, artists, composers, links.
void BM_AlbumCache(benchmark::State& state) {
    CDb* db = CacheBenchLibrary().db.get();
    if (db == nullptr) return state.SkipWithError("no library");
    for (auto _ : state) {
        db->ClearLibraryCache();
        benchmark::DoNotOptimize(db->GetAlbums()->size());
        benchmark::DoNotOptimize(db->GetComposers()->size());
    }
}
BENCHMARK(BM_AlbumCache)->Unit(benchmark::kMillisecond);

void BM_AlbumSelectsSqlite3(benchmark::State& state) {
    if (CacheBenchLibrary().db == nullptr) return state.SkipWithError("no library");
    const std::string selects = std::string(kTrackSelect) + kAlbumSelects;
    for (auto _ : state) RunSqliteScript(CacheBenchLibrary().Path(), selects, true);
}
BENCHMARK(BM_AlbumSelectsSqlite3)->Unit(benchmark::kMillisecond);

// The folder cache with the tracks it attaches.
void BM_FolderCache(benchmark::State& state) {
    CDb* db = CacheBenchLibrary().db.get();
    if (db == nullptr) return state.SkipWithError("no library");
    for (auto _ : state) {
        db->ClearLibraryCache();
        benchmark::DoNotOptimize(db->GetFolderMap()->size());
        benchmark::DoNotOptimize(db->GetFolders(true)->size());
    }
}
BENCHMARK(BM_FolderCache)->Unit(benchmark::kMillisecond);

void BM_FolderSelectsSqlite3(benchmark::State& state) {
    if (CacheBenchLibrary().db == nullptr) return state.SkipWithError("no library");
    const std::string selects = std::string(kTrackSelect) + kFolderSelect;
    for (auto _ : state) RunSqliteScript(CacheBenchLibrary().Path(), selects, true);
}
BENCHMARK(BM_FolderSelectsSqlite3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ovix::mp
