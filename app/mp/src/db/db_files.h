// File moves and copies of the database's recovery: a damaged file is moved
// aside to a backup name that nothing uses yet, never deleted, and a copy is
// written to a fresh temporary file that replaces its target only when whole.
//
// Threads: stateless; the callers keep other users of the files away.
#pragma once

#include <cstdint>
#include <string>

namespace ovix::mp::db {

bool FileExists(const std::string& path);

// The first name B of "<path>.<secs>.bak", "<path>.<secs>.1.bak", ... such
// that neither B nor B + "-wal" nor B + "-shm" exists.
std::string UnusedBackupName(const std::string& path, std::int64_t seconds);

// Moves the database file (when `with_file`) and its "-wal" and "-shm" files,
// those that exist, to an unused backup name B, B + "-wal" and B + "-shm".
// Answers B, or empty when a move failed (what was moved stays moved).
std::string MoveAside(const std::string& path, bool with_file, std::int64_t seconds);

// Copies `from` (a regular file) to a new file beside `target`, of this
// copy's own, syncs it and renames it over `target` (util::
// ReplaceFileContentsFrom); on any failure the new file is removed and
// `target` is untouched. Copies over one target at once (two players on one
// home closing together) each land whole.
bool CopyFileWhole(const std::string& from, const std::string& target);

}  // namespace ovix::mp::db
