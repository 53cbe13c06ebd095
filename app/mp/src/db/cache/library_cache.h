// The records of the library caches: one per row of the tables the library
// browser reads, linked to each other (tracks to albums and folders, albums to
// artists, composers, genres and years) and owned by the caches of the one
// library database object.
//
// Threads: the records of the track, album, artist, composer, genre, year,
// folder, art, cue-sheet, external-playlist and play-statistics caches belong
// to the main thread; other threads read the tables through SQL instead. The
// analysis records (normalisation values and tempo) are shared and guarded by
// their caches' own locks; they are handed out as copies.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "db/db.h"
#include "oxalib/fstring.h"

namespace ovix::mp {

// 8-bit (UTF-8) and 16-bit (UTF-16) texts of the cache records.
using CacheText = oxa::strings::ow_string<char>;
using CacheTextW = oxa::strings::ow_string<unsigned short>;

// One row of plist_music_details.
struct CDb::SMusicProto {
    std::uint64_t guid = 0;
    std::uint64_t album = 0;
    std::uint64_t artist = 0;
    std::uint64_t composer = 0;
    std::uint32_t genre = 0;
    std::uint64_t folder = 0;  // column loc
    std::uint64_t cue = 0;     // cue sheet id, 0 for none
    // For a track that carries a cue sheet, the sum of the cue tracks'
    // durations once the tracks were attached to their albums.
    std::int64_t duration = 0;
    std::int64_t fileTime = 0;
    std::uint16_t trackNumber = 0;
    std::uint16_t discNumber = 0;
    CacheText title;
    CacheText fileName;
    CacheText formatId;        // column format_uid
    std::uint32_t hidden = 0;  // 1: the track belongs to a hidden source only
};

// One row of plist_album, with the tracks attached to it.
struct CDb::SAlbumProto {
    std::uint64_t guid = 0;
    std::uint64_t artist = 0;  // album artist
    CacheTextW name;
    CacheTextW date;  // column data
    std::int64_t totalDuration = 0;
    std::vector<SMusicProto*> tracks;  // in the order of attachment
    // A track with a cue sheet counts as the sheet's number of tracks.
    std::uint32_t trackCount = 0;
};

// One row of plist_artist, plist_artist_va or plist_composer.
struct CDb::SArtistProto {
    std::uint64_t guid = 0;
    CacheTextW name;
    std::vector<SAlbumProto*> albums;
    std::int64_t totalDuration = 0;
    std::uint32_t trackCount = 0;
};

// A genre (plist_genre) or a year item built from the albums' dates.
struct CDb::SCategoryProto {
    std::uint32_t id = 0;  // genre guid or year key
    CacheTextW name;
    std::vector<SAlbumProto*> albums;
    std::int32_t trackCount = -1;  // memo, -1 until counted
};

// One row of plist_directory with its own visible tracks and its children.
struct CDb::SFolderProto {
    std::uint64_t guid = 0;
    std::uint64_t parent = 0;  // a root folder is its own parent
    CacheText path;
    std::vector<SMusicProto*> tracks;
    std::vector<SFolderProto*> subfolders;
    // Memos the folder counting functions fill.
    std::int32_t trackCount = -1;
    std::int64_t totalDuration = 0;
    std::int32_t subtreeCount = -1;
    // The folder's art ids (at most 64, hidden art left out when read) and
    // their number; -1 until read.
    std::vector<std::uint64_t> artIds;
    std::int32_t artCount = -1;
};

// An item of the folder display lists.
struct CDb::SFolderEntry {
    SFolderProto* folder = nullptr;
    CacheTextW name;        // last component of the path; "/" when empty
    CacheTextW parentName;  // the component before it, empty when none
};

// One row of plist_art.
struct CDb::SArtProto {
    std::uint64_t guid = 0;
    std::uint64_t folder = 0;  // column loc
    CacheText path;
};

// One track of a cue sheet, from the fields of the sheet's data text.
struct CDb::SCueTrack {
    std::uint64_t id = 0;
    std::uint32_t trackNumber = 0;  // field 1
    std::int64_t position1 = 0;     // field 2
    std::int64_t position2 = 0;     // field 3
    std::int64_t duration = 0;      // field 7
    CacheTextW performer;           // field 4
    CacheTextW text8;               // field 8
    CacheTextW title;               // field 5
    CacheText text6;                // field 6
};

// One row of plist_music_cue.
struct CDb::SCueProto {
    std::uint64_t guid = 0;
    std::uint64_t artist = 0;
    std::uint64_t album = 0;
    std::uint32_t genre = 0;
    // Bits 0-15: number of tracks; when bits 56-63 are not all zero, bits
    // 48-55 give the fields per track of the data text, else it has 5.
    std::uint64_t tracksValue = 0;
    std::vector<SCueTrack> tracks;
    std::vector<float> replayGain;  // album gain, then one gain per track
};

// What the cue-track map holds for a cue-track id.
struct CDb::SCueTrackRef {
    std::uint64_t cueSheet = 0;
    std::uint64_t audioTrack = 0;  // column music
    std::uint32_t trackNumber = 0;
};

// The ReplayGain store's entry of a cue sheet.
struct CDb::SReplayGainProto {
    float albumGain = 0.0f;
    std::map<std::uint64_t, float> trackGains;  // by cue-track id
};

// One row of plist_ext_details_v2.
struct CDb::SExtPlaylistProto {
    std::uint64_t guid = 0;
    std::uint64_t folder = 0;  // column loc
    CacheTextW name;
    CacheText fileName;
    std::int32_t trackCount = 0;
};

// One row of plist_recently_played_v2.
struct CDb::SRecentProto {
    std::uint64_t track = 0;
    std::int64_t timestamp = 0;
};

// One row of plist_most_played.
struct CDb::SMostPlayedProto {
    std::uint64_t track = 0;
    std::uint32_t playCount = 0;  // column times_play
};

// What the disabled sources hide: the sources whose Ignore option is set and
// everything only they hold. Rebuilt on the main thread; read by the counts,
// lookups and search of any thread.
struct CDb::SHiddenContent {
    std::mutex lock;  // guards every collection below
    std::set<std::uint32_t> sources;
    std::unordered_map<std::uint64_t, SMusicProto*> tracks;
    std::unordered_set<std::uint64_t> albums;
    std::unordered_set<std::uint64_t> artists;
    std::unordered_set<std::uint64_t> composers;
    std::unordered_set<std::uint32_t> genres;
    std::unordered_set<std::uint64_t> folders;
    std::unordered_set<std::uint64_t> extPlaylists;
    std::unordered_set<std::uint64_t> art;
};

// The year item's key of an album date, as the year list groups albums: the
// low bytes of its first four units, the first in the lowest byte;
// 0xFFFFFFFF for an empty date or a key of 0.
std::uint32_t AlbumYearKey(const CacheTextW& date);

}  // namespace ovix::mp
