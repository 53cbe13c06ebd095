// Which library content the removal dialog may delete from storage. A path
// the player cannot delete (UPnP items, the device library, streams), "/",
// a bare place prefix ("idoc://", "usd0://", ...) and every folder that is
// or holds one of the kept folders (the Documents folder, the player's own
// folders) are only ever removed as with Ignore.
//
// Threads: any; the rules read the file system only to follow links.
#pragma once

#include <string>
#include <vector>

namespace ovix::mp::removal {

struct SKeptFolders {
    // Real local paths; an empty one is skipped.
    std::vector<std::string> folders;
};

// `path` as the library stores it; `real` its local path when the media-
// source layer can tell (empty otherwise: only the path's own form counts).
bool MayDeleteFromStorage(const std::string& path, const std::string& real,
                          const SKeptFolders& kept);

// The path with "." and empty components dropped and ".." taken back
// lexically (never above the root), no separator at the end but for "/"
// itself. A relative path stays relative; empty stays empty.
std::string NormalFolderPath(const std::string& path);

}  // namespace ovix::mp::removal
