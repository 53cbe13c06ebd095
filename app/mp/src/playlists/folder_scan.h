// The library folder scan: a library source's record, and the walk of each of
// its folders, recursively, into the library database. Every audio file
// becomes a track with its tags (and its cue sheet, from a sheet beside it or
// from its tags), every playlist file an external playlist of the source,
// every lyrics file a lyrics row, and the pictures of a folder the art of the
// albums found in it (or of its parent's albums when the folder is named like
// an art folder). Writes collect in one transaction per top folder, committed
// every kScanBatchSize added files.
//
// A scan goes on only while the player's scan token (IListsHost) equals its
// source id: the token is read before every folder, every listing entry and
// after every added file, so withdrawing it stops the walk within one file.
// On Linux a name that begins with "." is hidden ("._" files excepted, which
// the scan tries as audio), and a linked folder is entered unless the same
// folder (device and inode) is already on the walk's path, so link cycles end,
// or lies above the top folder, which would lead the walk out of the source.
// A file named as a song that cannot be read and a local folder that cannot
// be listed are named in the log.
//
// Threads: a source job's thread ("mp:task-new_src", "mp:task-ref_src"); the
// database through SQL only. Progress reaches the main thread through the
// host's ReportScanProgress.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "db/db.h"
#include "db/db_records.h"
#include "db/track_records.h"
#include "tracks/playlist_record.h"
#include "tracks/track_text.h"
#include "util/places/source_kinds.h"

namespace ovix::sfx {
class ITagCollection;
}

namespace ovix::mp {

class CDb;
class CPlayList;
struct SSourceRecord;

// The library switches of "SETTING__MLIBRARY" in a scan context's flags.
inline constexpr std::uint32_t kScanNoTagWav = 0x01;  // "DbNoTagWAV": WAV files named by file
inline constexpr std::uint32_t kScanNoMedia = 0x02;   // "DbNomedia": honour the marker file
// Files added between two commits of the collecting transaction.
inline constexpr std::uint32_t kScanBatchSize = 500;
// The deepest folder level scanned below a top folder (the top is level 0).
inline constexpr std::int32_t kScanMaxDepth = 256;
// The marker file that keeps a folder out of the library under "DbNomedia".
inline constexpr char kNoIndexMarker[] = ".metadata_never_index";

struct SScanShared;

// One folder level's state. The track writer's part (flags: the library
// switches; tagOptions: the "TagNrmCap*" bits; sourceId; knownTracks: the
// songs and cue tracks the source held before a refresh) is the base. A
// sub-folder starts with a copy of its parent's context, counters included,
// and hands the counters back when it ends.
struct SFolderScanContext : SScanContext {
    SFolderScanContext* parent = nullptr;
    std::uint64_t parentFolderId = 0;
    std::string folderName;  // sub-folders only
    bool notify = false;
    // A folder's pictures go to the album of a song already in the library
    // when the folder added none.
    bool artForExistingSongs = false;
    // Read a UPnP item's file when its metadata lacks title, album or artist.
    bool upnpFileFallback = false;
    // The source's "MetaFilename" option: tracks are named by their files.
    bool metaFromFileName = false;
    // Pictures not to store (null when none); owned by the source job.
    const std::unordered_set<std::string>* ignoredArt = nullptr;
    // The library's ignore lists, read once per top folder and shared by
    // every level's copy.
    std::shared_ptr<const std::unordered_set<std::string>> ignoredMusic;
    std::shared_ptr<const std::unordered_set<std::string>> ignoredPlaylists;
    std::shared_ptr<const std::unordered_set<std::uint64_t>> ignoredFolders;
    // The folder rows stored before a refresh (null when none): such a folder
    // does not count as done when nothing changed in it, and its row is not
    // written again when it holds what the walk would write. Owned by the
    // source job.
    const std::unordered_map<std::uint64_t, SStoredFolder>* quietFolders = nullptr;
    // The listings a refresh's file check read (null when none): the walk
    // takes a local folder's listing from here instead of reading the folder
    // again. Owned by the source job.
    CDb::DirListCache* checkedListings = nullptr;
    std::set<std::uint32_t> upnpItems;
    std::int32_t filesAdded = 0;
    std::int32_t playlistsAdded = 0;
    std::int32_t artLinked = 0;
    std::int32_t foldersDone = 0;
    std::uint32_t batchCount = 0;
    // Picture ids handed up to the parent folder.
    std::vector<std::uint64_t> artList;
    // The folder this level scans, as the walk met it (device and inode; 0
    // and 0 when it could not be read).
    dev_t device = 0;
    ino_t inode = 0;
    // The database and the open transaction, shared by every level of one
    // top folder's walk (set by ScanSourceFolder or AddSingleFile).
    SScanShared* shared = nullptr;
};

// One more than the largest stored source id (1 when none is stored).
std::uint32_t NextLibrarySourceId();
inline std::uint32_t NextSourceId() { return NextLibrarySourceId(); }

// The list's id becomes `id`, or NextLibrarySourceId for 0; the source row
// (id, name) is stored. The name is taken as UTF-8 when valid, else through
// the legacy code page, and percent-decoded; without one it is "#" and the id.
bool CreateSourceRecord(CPlayList* list, std::uint32_t id, const char* name);

// An empty context with the player's library switches, tag options and UPnP
// fall-back.
void InitScanContext(SFolderScanContext& context);
// Scans one top folder of the source `list` names; true on success.
bool ScanSourceFolder(CPlayList* list, SFolderScanContext& context, const std::string& path,
                      bool notify, const SSourceRecord* options);
// Scans one folder and its sub-folders; true on success. `kind` is the
// folder's where the caller knows it (a sub-folder is of its parent's kind,
// the scheme being the start of the path), classified here when none.
bool ScanFolder(SFolderScanContext& context, const std::string& path, std::int32_t depth,
                ovix::mp::fs::ESourceKind kind = ovix::mp::fs::kSourceNone);
// Adds one opened audio file to the source and the library; true when its
// track row was written. `cue` may be null; the album id written goes to
// `ids`.
bool AddAudioFile(util::STrackIds& ids, SFolderScanContext& context, const char* format_name,
                  ovix::sfx::ITagCollection* tags, std::int64_t duration_ms,
                  const SFormatRecord& format, const std::string& full_path,
                  const std::string& folder_path, std::uint64_t folder_id, CPlaylistFile* cue,
                  const std::string& file_name, std::uint64_t file_time);
// Records one playlist file as an external playlist of the source.
bool ImportPlaylistFile(CPlaylistFile& reader, std::uint32_t source_id, std::uint64_t folder_id,
                        const std::string& full_path, const std::string& folder_path,
                        const std::string& file_name);
// Opens one audio file and adds it (the recorder's and the song dialogs' way
// into the library); true when added.
bool AddSingleFile(SFolderScanContext& context, const std::string& folder_path,
                   const std::string& file_name);
inline bool ImportTrackFile(SFolderScanContext& context, const std::string& folder_path,
                            const std::string& file_name) {
    return AddSingleFile(context, folder_path, file_name);
}
// Hands the counters to the parent context and frees the picture list.
void FinishScanContext(SFolderScanContext& context);
// The file name without folder and extension (see the definition).
std::string FileTitleOfPath(const std::string& path);

}  // namespace ovix::mp
