// A three-word library search over 100,000 tracks (aim: below 50 ms), beside
// what one would write instead: the same words as three LIKE patterns on the
// titles in SQL. The library is written once by Python's sqlite3 into a
// private folder: titles of three to five words from a fixed list, a fixed
// seed, 2,000 albums and 500 artists.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "db/db.h"
#include "db/db_host.h"
#include "db/library_search.h"
#include "db/localization.h"
#include "util/text.h"

namespace ovix::mp {
namespace {

constexpr int kTracks = 100000;
// The fill script's word list holds these three words and BM_SqlLikeThreeWords repeats them as
// patterns, so a change here has to be made in all three places.
constexpr const char* kQuery = "blue moon rising";

// Fills tables that must already exist, as it creates none. The ids fit together: track 2501 gets
// artist 10001 and album 20501, and that album's row names artist 10000 + 501 % 500 = 10001 as
// well. This holds because 500 divides 2000, so keep that when changing the counts. Folder ids run
// from 1 to 100, the same range as the plist_directory rows.
const char* const kFillScript = R"PY(
import random, sqlite3, sys
words = ("blue moon rising love night song dance river light heart fire rain city road "
         "dream star sun time home summer winter golden silver blues waltz nocturne "
         "prelude suite part live remix edit version theme").split()
random.seed(20251218)
db = sqlite3.connect(sys.argv[1])
n = int(sys.argv[2])
rows = []
for i in range(1, n + 1):
    title = " ".join(random.choice(words) for _ in range(random.randint(3, 5))).title()
    rows.append((i, 1 + i % 100, "track%06d.flac" % i, "FMT<flac>", 180000,
                 10000 + i % 500, 20000 + i % 2000, 30000 + i % 40, 0, i % 20, title, 0, 0, 0))
db.executemany("INSERT INTO plist_music_details (guid, loc, filename, format_uid, duration, "
               "artist, album, genre, cue, track_nr, title, disc_nr, composer, filetime) "
               "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)", rows)
db.executemany("INSERT INTO plist_music (guid, plist) VALUES (?, 1)", [(i,) for i in range(1, n + 1)])
db.executemany("INSERT INTO plist_directory (guid, parent, path) VALUES (?, ?, ?)",
               [(i, i, "/music/%03d" % i) for i in range(1, 101)])
db.executemany("INSERT INTO plist_album (guid, name, artist, data) VALUES (?, ?, ?, '')",
               [(20000 + a, "Album %d" % a, 10000 + a % 500) for a in range(2000)])
db.executemany("INSERT INTO plist_artist (guid, name) VALUES (?, ?)",
               [(10000 + a, "Artist %d" % a) for a in range(500)])
db.execute("INSERT INTO plist (guid, name, data) VALUES "
           "(1, 'Music', 'AutoRefresh:0;Ignore:0;IgnoreUser:0;MetaFilename:0')")
db.commit()
)PY";

// The temporary stream closes at the end of the statement, so the text is written out before
// python or the database reads it.
void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The database object's host: a private library folder and English texts.
class BenchHost : public db::IDbHost, public ILocalizationHost {
public:
    std::string folder;
    std::string GetLibraryFolder() override { return folder; }
    ILocalizationHost* GetLocalizationHost() override { return this; }
    bool IsMainThread() override { return true; }
    SFolders GetFolders() override { return {folder + "/media", {}, "en_US"}; }
};

// The 100k-track library, made on first use and opened with its caches loaded.
class Library {
public:
    // Both benchmarks share this one library, and Google Benchmark may call a benchmark function
    // several times to settle its iteration count. The static keeps the slow fill to one run,
    // outside the timed loops.
    static Library& Get() {
        static Library library;
        return library;
    }
    CDb* db() { return db_.get(); }

private:
    // Any early return leaves db_ null, which the benchmarks report as "no library".
    Library() {
        char pattern[] = "/tmp/kestrov-search-bench-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) return;
        host_.folder = pattern;
        std::filesystem::create_directory(host_.folder + "/media");
        WriteText(host_.folder + "/media/strings.xml",
                  "<locale><file locale=\"en_US\" name=\"en.xml\">English</file></locale>");
        WriteText(host_.folder + "/media/en.xml",
                  "<resources><string name=\"LBL__OK\">OK</string></resources>");
        // The host has to be set before the first Open(), which needs its folder and language.
        db::SetHost(&host_);
        {
            // This first database object only creates the tables and is gone before python writes
            // to the file.
            CDb schema;
            schema.Open();
        }
        WriteText(host_.folder + "/fill.py", kFillScript);
        // The file name must be the one CDb uses in its folder. With another name sqlite3.connect
        // would make a new empty file, and the first INSERT would fail for want of a table.
        const std::string command = "python3 '" + host_.folder + "/fill.py' '" + host_.folder +
                                    "/kestrovpx.db' " + std::to_string(kTracks);
        if (std::system(command.c_str()) != 0) return;
        db_ = std::make_unique<CDb>();
        if (!db_->Open()) {
            db_.reset();
            return;
        }
        db_->ReloadLibraryCaches(false);
    }
    ~Library() {
        // The database goes first, while its host is still set, then the host pointer is cleared
        // before host_ itself dies, and the folder is removed last.
        db_.reset();
        db::SetHost(nullptr);
        std::filesystem::remove_all(host_.folder);
    }

    BenchHost host_;
    std::unique_ptr<CDb> db_;
};

void BM_SearchThreeWords(benchmark::State& state) {
    CDb* db = Library::Get().db();
    if (db == nullptr) {
        state.SkipWithError("no library");
        return;
    }
    const WString query = util::WideFromUtf8(kQuery);
    for (auto _ : state) {
        // The reset is timed with the search, so every iteration starts the query afresh instead
        // of continuing from the last one's state.
        db->ResetSearch(false);
        db->Search(query, 0);
        benchmark::DoNotOptimize(db->GetSearchState().tracks.size());
    }
    // Reads what the last iteration's search left behind, so nothing may reset the search after
    // the loop.
    state.counters["results"] = static_cast<double>(db->GetSearchState().tracks.size());
}
BENCHMARK(BM_SearchThreeWords)->Unit(benchmark::kMillisecond);

void BM_SqlLikeThreeWords(benchmark::State& state) {
    CDb* db = Library::Get().db();
    if (db == nullptr) {
        state.SkipWithError("no library");
        return;
    }
    std::size_t rows = 0;
    for (auto _ : state) {
        sql::Query select;
        // A pattern that starts with % cannot use an index, so SQLite tests the titles row by row.
        // LIKE ignores ASCII case by default, so the lower-case patterns match the script's
        // capitalised titles. They match inside words too: %blue% also finds "Blues", so this
        // count can include titles that lack the word "Blue".
        select
            .Set(
                "SELECT guid FROM plist_music_details WHERE title LIKE ? AND title LIKE ? AND "
                "title LIKE ?")
            .Bind("%blue%")
            .Bind("%moon%")
            .Bind("%rising%");
        auto result = sql::SelectQuery(db->GetConnection(), select);
        // A null result counts as 0 rows.
        rows = result ? result->GetRowCount() : 0;
        benchmark::DoNotOptimize(rows);
    }
    state.counters["results"] = static_cast<double>(rows);
}
BENCHMARK(BM_SqlLikeThreeWords)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ovix::mp
