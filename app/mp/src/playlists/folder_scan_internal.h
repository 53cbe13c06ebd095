// What the folder scan's files share: the state of one top folder's walk, the
// token test, the cue-sheet questions the walk and the track writer ask, and
// the lyrics file's header read.
//
// Threads: the scanning thread.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "db/db.h"
#include "db/track_records.h"
#include "playlists/folder_scan.h"
#include "tracks/playlist_record.h"

namespace ovix::mp {

// Shared by every level of one walk: the database and its open collecting
// transaction, closed and opened again every kScanBatchSize added files.
struct SScanShared {
    CDb* db = nullptr;
    std::unique_ptr<CDb::TransactionScope> transaction;
    bool commitFailed = false;
    // A share or server folder of the walk could not be listed: its server
    // may have gone away, so the walk stops and counts as not done.
    bool listingFailed = false;
    // The folders above the top folder (device and inode, its parent first):
    // a link to one of them would lead the walk out of the source and, through
    // the top folder, into itself.
    std::vector<std::pair<dev_t, ino_t>> aboveTop;

    // Closes the open transaction and opens the next one.
    void Commit();
    // Closes the open transaction; false when it or an earlier commit failed.
    bool Close();
};

namespace folder_scan {

// The CRC-64 id of a path's bytes.
std::uint64_t PathId(const std::string& path);
// Whether the name's extension is one of a song's (what the walk names when
// it cannot read it; a file of another name it only tries).
bool NamedAsAudio(const std::string& name);
// Logs that the walk passes over `path` (a file or folder of this device),
// and `why`.
void LogScanSkipped(const std::string& path, const char* why);
// Logs that the share or server folder cannot be listed (its server not
// reachable or the login refused), named without its login: the scan of a
// new folder and the rescan or refresh of a source say it alike, so that a
// source that stays as it was is not left unexplained.
void LogFolderNotListed(const std::string& path);
// Whether the folder holding the share or server folder `path` still lists:
// then that folder alone is closed, not its server away.
bool ParentStillAnswers(const std::string& path, ::ovix::mp::fs::ESourceKind kind);
// The system's reason when this process may not reach the local `path` with
// `access_mode` (its mode or its folder's), asked with the credentials the
// listing and the open use, or null.
const char* RefusalOf(const std::string& path, int access_mode);
// Whether a local folder or file is closed to this user; when it is, logs it
// once as skipped, with the system's reason ("file cannot be read
// (Permission denied)").
// A scan that passed it over without a word would leave the user looking for
// songs that are on the disk.
bool SkippedUnreadable(const char* what, const std::string& path, int access_mode);
// True while the player's scan token names the context's source.
bool TokenHolds(const SFolderScanContext& context);
// The number of FILE sections a read sheet has: runs of entries naming the
// same file. An entry without a path plays the file before it (a one-file
// sheet names its file only on its first entry).
std::uint32_t CueFileSections(const CPlaylistFile& sheet);
// The sheet as the track writer stores it over a file of `duration_ms`
// (0: not known), without the tracks that start past that file's end and
// with no track running past it; false when no track is left.
bool ToStoredCueSheet(const CPlaylistFile& sheet, const std::string& folder_path,
                      const std::string& file_name, std::int64_t duration_ms, SCueSheet& out);
// Opens the file as audio (without its tags when `by_file_name`: the track
// is then named by its file) and adds it with the covering sheet, which may
// be null; true when its track row was written.
bool AddOpenedFile(SFolderScanContext& context, util::STrackIds& ids, const std::string& full_path,
                   const std::string& folder_path, std::uint64_t folder_id,
                   const std::string& file_name, CPlaylistFile* sheet, bool by_file_name);
// Adds a media server's track from its container's listing (tags, duration,
// the resource checksum as its item id); opens the track itself for what the
// listing lacks (see the scan context's upnpFileFallback). A track whose item
// id this scan added already is skipped. True when its row was written.
bool AddUpnpItem(SFolderScanContext& context, util::STrackIds& ids, const std::string& full_path,
                 const std::string& folder_path, std::uint64_t folder_id,
                 const std::string& file_name, bool by_file_name);
// Reads the header of a lyrics file (title, artist, album, offset) and the
// ids the library finds it by; false when fewer than 4 bytes can be read.
bool ReadLyricsFile(const std::string& full_path, const std::string& file_name, SLyrics& out);
// The id a lyrics file and a track are matched by: the lower-cased name
// without folder and extension; 0 for an empty name.
std::uint64_t LyricsNameId(const std::string& name);

}  // namespace folder_scan
}  // namespace ovix::mp
