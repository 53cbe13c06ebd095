// The records that the library database's readers and writers hand out or
// take. The caches, lists and scan records are defined with the code that
// builds them; callers of this header see them only by pointer or reference.
// The small value records that several areas fill are defined here.
//
// Threads: plain values; the cache records belong to the main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "oxalib/fstring.h"

namespace ovix::sfx {
struct SAudioDeviceInfo;
class IDriver;
class ITagCollection;
}  // namespace ovix::sfx

namespace ovix::sql {
class INamedTransaction;
}  // namespace ovix::sql

namespace ovix::mp::util {
struct STrackIds;
}  // namespace ovix::mp::util

namespace ovix::mp {

struct SRadioStation;
struct SRadioList;
struct SAudioDeviceEntry;
struct SAudioDeviceRow;
struct SLyrics;
struct SLyricsRow;
struct SSearchState;
struct SSearchView;
struct SExportEntry;
struct SScanContext;
struct SFormatRecord;
struct SCueSheet;
struct SExtPlaylistEntry;
struct SNetInfo;
struct PLEntry;
struct SPlayList;
struct SResumeTarget;
struct SResumeReference;

// A list of cached records in display order.
template <class T>
using RecordList = std::vector<T*>;

// A folder's track count and total duration.
struct SFolderStats {
    std::uint32_t trackCount = 0;
    std::int64_t totalMs = 0;
};

// A folder row: its parent and its path. `asWritten`: the path is stored as
// SetFolder stores it (text when it is valid UTF-8, else bytes).
struct SStoredFolder {
    std::uint64_t parent = 0;
    std::string path;
    bool asWritten = false;
};

// A list group's stored sort mode and flags.
struct SGroupSort {
    std::uint32_t sortMode = 0;
    std::uint32_t flags = 0;
};

// An equaliser preset bound to a genre (3), album (5) or folder (9).
struct SEqBinding {
    std::uint32_t category = 0;
    std::uint64_t id = 0;
    std::int32_t presetId = -1;  // -1: none
};

// An equaliser preset's bind: free, or the library list kind it belongs to;
// and the preset id of none.
inline constexpr std::int32_t kEqBindFree = 0;
inline constexpr std::int32_t kEqBindGenre = 3;
inline constexpr std::int32_t kEqBindAlbum = 5;
inline constexpr std::int32_t kEqBindFolder = 9;
inline constexpr std::int32_t kNoEqPreset = -1;

// What the bindings' clean-up reads of an equaliser preset: its id and its
// bind (0 free, 3 genre, 5 album, 9 folder).
struct SEqPresetKey {
    std::int32_t id = 0;
    std::int32_t bind = 0;
};

// An item of a library category: its kind (2 external playlists, 3 genres, 4
// artists, 5 albums, ..., 21 search results, 26 most played) and the id of
// what it shows.
struct SCategoryItem {
    std::int32_t kind = 0;
    std::uint64_t id = 0;
};

// A library source: its id and display name.
struct SSourceName {
    std::int64_t id = 0;
    oxa::strings::fstring<unsigned short> name;
};

// A top-level folder of a library source.
struct SSourceFolder {
    std::uint64_t guid = 0;
    std::string path;
};

// A library source's options, stored as the text
// "AutoRefresh:1;Ignore:0;IgnoreUser:0;MetaFilename:1", with
// ";AutoRefreshAfterScan:1" after it while a scan is open.
struct SSourceRecord {
    bool AutoRefresh = false;   // rescanned automatically
    bool MetaFilename = false;  // the scanner takes track data from file names
    bool Ignore = false;        // disabled: its content is hidden and not scanned
    bool IgnoreUser = false;    // the user disabled it: never re-enabled by the availability check
    // Present from the start of a scan until it finishes: the AutoRefresh the
    // finished scan gives back (the stored one is off meanwhile). A start that
    // finds it was preceded by a scan that did not finish (killed, crashed,
    // stopped). Rows of earlier versions have none: their scans finished.
    std::optional<bool> AutoRefreshAfterScan;
    // The password of the built-in FTP server's login while this source is
    // shared; made at its first share. Letters and digits only.
    std::string FtpPassword;
    std::string name;  // display name (UTF-8), read only on request
};

// A row of an ignore list.
struct SIgnoredItem {
    std::uint64_t guid = 0;
    std::string path;
};

}  // namespace ovix::mp
