// Backup and restore of the user's data: the product-data folder packed into
// a ZIP archive while the library database is closed, a received archive
// unpacked into the restore folder, and that folder applied on the main
// thread in place of the library's files, with the settings loaded again.
//
// Threads: BackupUserData and ReceiveRestoreArchive on the remote console's
// thread (never the main thread); ApplyRestore on the main thread, from the
// restore task. One backup or restore runs at a time.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace ovix::mp {

// The archive's name for an id and a local time:
// "backup_<ID as 16 hex digits>_DD_MM_YYYY-HH_MM_SS.zip".
std::string BackupArchiveName(uint64_t id, const std::tm& local);
// The restore folder of a library folder: "<folder>/restore" ("restore"
// alone for an empty folder).
std::string RestoreFolder(const std::string& libraryFolder);

// Writes the archive in the temporary folder and answers its path; empty
// when it could not be written. The global player lock is held from the
// settings save to the database's re-open, so no frame or task reaches the
// closed database.
std::string BackupUserData();
// Unpacks the archive into the restore folder and schedules the restore;
// false (logged with the entry and the reason, the restore folder removed)
// when the archive is refused. Entries under "plugins" are skipped.
bool ReceiveRestoreArchive(const std::string& archive);
// Applies a prepared restore folder. False only when another backup or
// restore is running, so the caller tries again later.
bool ApplyRestore(const std::string& restoreFolder);

}  // namespace ovix::mp
