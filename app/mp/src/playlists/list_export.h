// Play lists and playlist files: the path forms an exported list writes (its
// entries relative to the list's folder, its SMB share, the documents folder
// or a granted folder), and the path a playlist-file record gives an entry.
// The writers themselves are members of CPlayList (play_list.h).
//
// Threads: stateless except for the granted folders read from the media
// sources; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ovix::mp {

class CPlaylistFile;

// The `cueId` of the entries of playlist files other than CUE sheets.
inline constexpr uint64_t kOtherFileCueId = ~uint64_t{0};

// The folder of a playlist path, and for an SMB path its share prefix
// ("smb://server/share/") with the folder made relative to the share.
void GetExportFolders(const std::string& playlist_path, std::string& folder,
                      std::string& share_prefix);
// The form of `path` an exported list writes, in place: the share prefix,
// then the folder cut from its front; then a local path is made relative to
// the documents folder or the granted folder holding it. A folder is cut only
// when a separator follows it.
void MakeExportEntryPath(std::string& path, const std::string& share_prefix,
                         const std::string& folder);
// `path` without the login ("user:password@") a URL may carry.
std::string WithoutUrlLogin(const std::string& path);

// The name a local export of `path` writes before it renames over it, for a
// random word: "PATH.XXXXXXXX.tmp".
std::string ExportTempName(const std::string& path, unsigned random);
// Whether `name` (a file name, no folder) is what a local export writes
// before it renames: "NAME.XXXXXXXX.tmp", eight small hexadecimal digits,
// NAME ending in ".m3u", ".m3u8" or ".pls" (any case).
bool IsExportLeftoverName(const std::string& name);
// Removes the plain files of `folder` (not below it, no link or folder) whose
// names IsExportLeftoverName takes: an export's leftovers from a player
// stopped while it wrote. Call it only while no export runs. Answers how many.
std::size_t RemoveExportLeftovers(const std::string& folder);

// The path of record `index` of `file`: its folder joined with its path
// (standalone), or its path, or the sheet's audio file for the tracks of a
// one-file CUE sheet. Nothing for an index past the last record.
void GetPlaylistEntryPath(const CPlaylistFile& file, std::size_t index, std::string& path,
                          uint8_t& standalone);

}  // namespace ovix::mp
