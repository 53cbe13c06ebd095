// The one rule for a stored file of the player's own (settings, presets,
// themes, the station list, the mounts) that is there but cannot be used:
// the file is kept beside as "<name>.bad", never deleted, the reader goes on
// with its default, and one log line names the file and where it went.
// Every reader of such a file comes here; none sets a file aside by itself.
//
// Of two damages of the same file the newest is kept: "<name>.bad" then
// holds what the user had last, and the older damage was already told of
// (its file already replaced by the default) at the start that found it.
//
// Threads: stateless; any thread. The callers keep other users of the file
// away while they read it.
#pragma once

#include <string>

namespace ovix::mp::fs {

// The name a damaged `path` is kept under: `path` + ".bad".
std::string DamagedFilePath(const std::string& path);

// Whether `path` names an existing file (a file that is not there is not
// damaged: the reader uses its default and keeps nothing).
bool StoredFileExists(const std::string& path);

// Renames `path` to DamagedFilePath(path), over an older kept copy, and logs
// "stored file PATH is damaged (WHY): kept as PATH.bad, the default is used".
// False when the rename failed (logged in the same line with the system's
// reason): the file then stays where it is, and the caller uses its default
// without writing over it.
bool KeepDamagedFile(const std::string& path, const char* why);

}  // namespace ovix::mp::fs
