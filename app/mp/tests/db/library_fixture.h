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
#include <string>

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

// Writes a library of the size into `folder`/kestrovpx.db (special rows
// only when `special`), committing every `batch` tracks. False when the
// database could not be opened.
bool WriteFixtureLibrary(const std::string& folder, SFixtureSize size, std::uint32_t seed,
                         bool special, std::uint32_t batch = 500);

// The shared sets: the folder holding "kestrovpx.db"; empty when it could not
// be made.
std::string SmallFixtureLibrary();
std::string LargeFixtureLibrary();

}  // namespace ovix::mp::testing
