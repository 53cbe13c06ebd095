// The library search: the words of a query scored against track titles (or
// file names), cue item titles and the names of artists, composers, albums,
// external playlists and folders, and the state that keeps the results. Also
// the entries a play list hands to the track export.
//
// Threads: the search and its state belong to the main thread (it reads the
// caches); ScoreText is stateless.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "db/cache/library_cache.h"

namespace ovix::mp {

// What a search looks at (its flags argument).
inline constexpr std::uint32_t kSearchArtists = 0x01;
inline constexpr std::uint32_t kSearchComposers = 0x02;
inline constexpr std::uint32_t kSearchAlbums = 0x04;
inline constexpr std::uint32_t kSearchExtPlaylists = 0x08;
inline constexpr std::uint32_t kSearchFolders = 0x10;
// Tracks by file name instead of title (and tracks even without the title bit
// of "SearchSongDetails").
inline constexpr std::uint32_t kSearchFileNames = 0x20;

// Bits of the player's "SearchSongDetails" mask, by track-field id.
inline constexpr std::uint32_t kSongDetailTitle = 1u << 0;     // "TNID__TITLE"
inline constexpr std::uint32_t kSongDetailAlbum = 1u << 2;     // "TNID__ALBUM"
inline constexpr std::uint32_t kSongDetailArtist = 1u << 4;    // "TNID__ARTIST"
inline constexpr std::uint32_t kSongDetailComposer = 1u << 6;  // "TNID__COMPOSER"

// One track result: a track, or one item of its cue sheet.
struct SSearchTrack {
    std::int32_t score = 0;  // 0 for tracks brought along by a matched name
    CDb::SMusicProto* track = nullptr;
    CDb::SCueProto* cue = nullptr;
    CDb::SCueTrack* item = nullptr;
};

// What the search window shows of the results: the kinds whose rows are
// open (a kind missing is closed) and the row to show first when it opens
// again. A new search keeps it; clearing the search drops it.
struct SSearchView {
    std::map<std::int32_t, bool> expanded;
    std::int32_t topRow = 0;
};

struct SSearchState {
    WString query;
    std::uint32_t flags = 0;
    // The caches were dropped: the next search runs even for the same query.
    bool dirty = false;
    std::vector<SSearchTrack> tracks;
    std::vector<CDb::SArtistProto*> artists;
    std::vector<CDb::SArtistProto*> composers;
    std::vector<CDb::SAlbumProto*> albums;
    std::vector<CDb::SExtPlaylistProto*> extPlaylists;
    std::vector<CDb::SFolderProto*> folders;
    SSearchView view;
};

// A play-list entry as the track export reads it.
struct SExportEntry {
    std::uint64_t trackId = 0;
    std::string title;   // UTF-8; empty when the entry has none
    std::string album;   // "-/-" when unknown
    std::string artist;  // "-/-" when unknown
    std::uint32_t genreId = 0;
    std::uint64_t composerId = 0;
    std::uint64_t albumId = 0;
    std::uint64_t artistId = 0;
};

namespace db {

// The last component of a folder's path ("/" for the root).
std::string FolderName(const std::string& path);

// The upper-cased words of a query and the reciprocal of their total length,
// ready to score candidate texts.
class CSearchWords {
public:
    // Splits at spaces, trims and upper-cases each word.
    explicit CSearchWords(const WString& query);
    // False when the words hold no unit: nothing can match.
    bool IsEmpty() const { return total_ == 0; }
    // The score (q x 100, rounded half away from zero) of an upper-cased text,
    // or -1 when it does not match (q below 0.8 or nothing matched).
    std::int32_t Score(const unsigned short* text, std::size_t length) const;

private:
    std::vector<std::vector<unsigned short>> words_;
    std::size_t total_ = 0;
    float reciprocal_ = 0.0f;
};

}  // namespace db

}  // namespace ovix::mp
