// Replacing a local folder's files by another folder's, all or nothing, with
// the files replaced kept beside their places until the caller knows the
// new ones serve: a restore puts the library's own files back when the
// restored database does not open.
//
// Every move is a rename inside the destination's folders, so keeping and
// putting back never copy and never need room on the disk.
//
// Threads: the caller's; the caller keeps other writers of the folders away.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ovix::mp::fs {

// The name beside a target under which its previous file waits.
inline constexpr const char* kSetAsideSuffix = ".replaced";

// The files a replacement set aside and the files it added, so that
// PutBackFiles can undo it or DropSetAsideFiles make it final.
struct SSetAsideFiles {
    std::vector<std::string> kept;   // targets whose previous file waits at target + suffix
    std::vector<std::string> added;  // targets that had no file before
};

// Puts every file below the local folder `source` at the same place below
// `destination`, replacing files there, all or nothing: each file is first
// copied to "<target>.restoring" beside its target, and only when every copy
// is whole are they renamed over their targets. When a copy or a rename
// fails, the temporaries go, `destination` keeps its files (those already
// replaced are put back), and `failed` names the file. Files for which
// `skip` answers true (their path relative to `source`) are left out.
// Symbolic links and other special files are never followed or copied.
//
// With `setAside`, each file replaced is kept at "<target>.replaced" and
// recorded there (and each file added too) for the caller to put back or
// drop; without it the replaced files go once all is done.
bool ReplaceFilesFrom(const std::string& source, const std::string& destination,
                      const std::function<bool(std::string_view relative)>& skip,
                      std::string& failed, SSetAsideFiles* setAside = nullptr);

// Moves the file at `path`, when there is one, to "<path>.replaced" and
// records it as kept; true when there was none or it moved.
bool SetFileAside(const std::string& path, SSetAsideFiles& setAside);

// Undoes what was recorded: the files added go first, then every kept file
// is renamed back over its target. False when a kept file could not go back
// (named in `failed`; its ".replaced" file stays). The record is emptied.
bool PutBackFiles(SSetAsideFiles& setAside, std::string& failed);

// Makes the replacement final: the kept files are removed and the record
// emptied.
void DropSetAsideFiles(SSetAsideFiles& setAside);

}  // namespace ovix::mp::fs
