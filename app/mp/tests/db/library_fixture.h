// Fixture libraries for the library database's tests and benchmarks: tag
// collections made here, written through the library writers (the track
// details writer and the folder, list and entity records) into a
// "kestrovpx.db", deterministic from a seed.
//
// The small library holds tens of tracks with the special rows the tests
// read back (an album artist equal to the artist, one that differs, a tracker
// module, rating tags 9, 10 and 100, a blank title, a three-track cue sheet);
// the large one 100k tracks in 10k folders. Both are made once per build and
// shared (kestrov::testing::SharedFixtures): tests only read them, or copy
// them first.
//
// Threads: one thread at a time; it installs its own database host while it
// writes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ovix::sfx {
class ITagCollection;
}
namespace ovix::mp {
class CDb;
namespace db {
class IDbHost;
}
}  // namespace ovix::mp

namespace ovix::mp::testing {

struct SFixtureSize {
    std::uint32_t folders = 0;
    std::uint32_t tracksPerFolder = 0;
};
inline constexpr SFixtureSize kSmallLibrary{4, 8};
inline constexpr SFixtureSize kLargeLibrary{10000, 10};
inline constexpr std::uint32_t kFixtureSeed = 20261218;

// The library's one source and its top-level folder.
inline constexpr std::uint32_t kFixtureSourceId = 1;
inline constexpr char kFixtureSourceName[] = "Music";
inline constexpr char kFixtureTopFolder[] = "/music";
// The folder of the special tracks (small library only) and their files.
inline constexpr char kSpecialFolder[] = "/music/special";
inline constexpr char kSameArtistFile[] = "same artist.flac";    // artist = album artist
inline constexpr char kAlbumArtistFile[] = "album artist.flac";  // album artist A, artist B
inline constexpr char kModuleFile[] = "tune.mod";                // "FMT<mod>" in mixed case
inline constexpr char kRating9File[] = "rating 9.flac";
inline constexpr char kRating10File[] = "rating 10.flac";
inline constexpr char kRating100File[] = "rating 100.flac";
inline constexpr char kBlankTitleFile[] = "blank title.flac";
inline constexpr char kCueFile[] = "sheet.flac";  // carries the three-track cue sheet
inline constexpr char kAlbumArtistName[] = "Album Artist A";
inline constexpr char kGuestArtistName[] = "Guest Artist B";
inline constexpr char kSameArtistName[] = "Solo Artist";
// The cue sheet: its performer, album, and the second track's performer,
// which holds a bar.
inline constexpr char kCuePerformer[] = "Cue Performer";
inline constexpr char kCueAlbum[] = "Cue Album";
inline constexpr char kCueBarPerformer[] = "Left|Right";
// Track durations are in ms; the cue tracks start at 0, 60000 and 150000 of a
// 240000 ms file.
inline constexpr std::int64_t kCueFileLength = 240000;

// A library database in a folder, opened with a host of the fixtures' own
// (installed while the object lives, the earlier one restored after), with the library's source and
// top-level folder written.
class CFixtureDatabase {
public:
    explicit CFixtureDatabase(const std::string& folder);
    ~CFixtureDatabase();
    CFixtureDatabase(const CFixtureDatabase&) = delete;
    CFixtureDatabase& operator=(const CFixtureDatabase&) = delete;
    bool IsOpen() const { return open_; }
    CDb& Db() { return *db_; }

private:
    std::string folder_;
    std::string media_;
    std::unique_ptr<db::IDbHost> host_;
    db::IDbHost* previousHost_ = nullptr;
    std::unique_ptr<CDb> db_;
    bool open_ = false;
};

// A track of the generated library: its file and its tags (one reference,
// released by ReleaseFixtureTracks).
struct SFixtureTrack {
    std::string folder;
    std::string file;
    std::int64_t duration = 0;
    sfx::ITagCollection* tags = nullptr;
};
// The tracks of folders [first, first + folders) of the generated library;
// each folder's tracks depend only on the seed and the folder's number.
std::vector<SFixtureTrack> MakeFixtureTracks(std::uint32_t first_folder, std::uint32_t folders,
                                             std::uint32_t tracks_per_folder, std::uint32_t seed);
void ReleaseFixtureTracks(std::vector<SFixtureTrack>& tracks);
// Links the track to the library's source and writes its details, as the
// scan does; the album id it got goes to `album_id` when given.
bool WriteFixtureTrack(CDb& db, const SFixtureTrack& track, std::uint64_t* album_id = nullptr);

// Writes a library of the size into `folder`/kestrovpx.db (special rows
// only when `special`), committing every `batch` tracks. False when the
// database could not be opened. Ids spread the rows of a batch over every
// page of the tables, so each commit writes most pages again: few large
// batches write them few times.
bool WriteFixtureLibrary(const std::string& folder, SFixtureSize size, std::uint32_t seed,
                         bool special, std::uint32_t batch = 10000);

// The shared sets: the folder holding "kestrovpx.db"; empty when it could not
// be made.
std::string SmallFixtureLibrary();
std::string LargeFixtureLibrary();

// For tests that run the player on a fixture library: at every reload of the
// caches the player switches off a source whose folders are all gone, and
// kFixtureTopFolder never exists. This makes `root` + kFixtureTopFolder on
// disk and makes it the fixture source's top-level folder in `db` (under the
// same folder id); the tracks and sub-folders keep the fixture's paths,
// which nothing reads from the disk. Returns the folder, empty on failure.
std::string PlaceFixtureTopFolder(CDb& db, const std::string& root);

}  // namespace ovix::mp::testing
