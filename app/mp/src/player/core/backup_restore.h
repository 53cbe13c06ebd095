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
#include <string_view>

namespace ovix::mp {

// The archive's name for an id and a local time:
// "backup_<ID as 16 hex digits>_DD_MM_YYYY-HH_MM_SS.zip".
std::string BackupArchiveName(uint64_t id, const std::tm& local);
// The restore folder of a library folder: "<folder>/restore" ("restore"
// alone for an empty folder).
std::string RestoreFolder(const std::string& libraryFolder);

// What a backup holds, by an entry's name in the archive (a folder's with or
// without its trailing '/'): the library database and its safety copy, the
// XML files at the top, the build stamp, the playlists folder with all in
// it, and the plug-in folder, which a restore passes over. Anything else no
// backup writes, and a restore refuses the archive that holds it.
enum class EBackupEntry {
    kRestored,  // written by a backup, taken by a restore
    kSkipped,   // written by a backup, passed over by a restore (fs::IsPluginFolderEntry)
    kForeign,   // never written by a backup
};
EBackupEntry ClassifyBackupEntry(std::string_view name);

// The most bytes an entry a restore takes may unpack to, by what it holds:
// a settings file or the build stamp is small, a saved play list a list of
// paths, the library database and its copy as large as a library grows (the
// archive's limit alone bounds them). Kind texts are static.
struct SBackupEntryBound {
    uint64_t bytes;
    const char* kind;
};
SBackupEntryBound BackupEntryBound(std::string_view name);

// Writes the archive in the temporary folder and answers its path; empty
// when it could not be written. The global player lock is held from the
// settings save to the database's re-open, so no frame or task reaches the
// closed database.
std::string BackupUserData();
// Unpacks the archive into the restore folder and schedules the restore;
// false (logged with the entry and the reason, the restore folder removed)
// when the archive is refused: an entry no backup writes (entries under
// "plugins" are skipped), an entry declaring more than its kind holds
// (BackupEntryBound), declared sizes past the limit or the free space,
// damaged data, or a database that is no whole library database
// (db::CheckLibraryDatabaseFile). Nothing of the library is touched then.
bool ReceiveRestoreArchive(const std::string& archive);
// Applies a prepared restore folder. The library's files it replaces are
// kept beside them until the restored database has opened; when the open
// fails or has to set the restored file aside, they are put back and opened
// again, and no "SETTINGS_RESTORED" goes out. False only when another
// backup or restore is running, so the caller tries again later.
bool ApplyRestore(const std::string& restoreFolder);

}  // namespace ovix::mp
