#include "player/core/backup_restore.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>

#include "db/database_check.h"
#include "db/db.h"
#include "db/install.h"
#include "fs/file_replacement.h"
#include "fs/zip_archive.h"
#include "online/install.h"
#include "oxalib/fs.h"
#include "oxalib/oxalcp/log.h"
#include "player/core/core_part.h"
#include "player/core/player_instance.h"
#include "player/ports/core_ports.h"
#include "player/ports/player_hosts.h"
#include "player/tasks/player_lock.h"
#include "player/tasks/task_types.h"
#include "services/app_log.h"
#include "util/files/file_replace.h"
#include "util/ids.h"
#include "util/places/url_schemes.h"

namespace ovix::mp {

namespace {

constexpr const char* kLog = "MP";
constexpr const char* kRestoreName = "restore";
constexpr const char* kRestoredMessage = "SETTINGS_RESTORED";
// The restore waits a second so the remote console's answer goes out first.
constexpr int32_t kRestoreDelayMs = 1000;
// Lets the database layer's last file writes settle before the folder is read.
constexpr auto kCloseSettle = std::chrono::milliseconds(250);
// Folders of the product data that belong to this device only.
constexpr const char* kExcludedFolders[] = {"cache", "errors", "logs"};
// Names a backup holds besides the databases: the saved play lists' folder,
// the build stamp the start writes beside the library (kAssetStampFile), and
// the ending of the XML files at the top.
constexpr std::string_view kPlaylistsFolder = "playlists";
constexpr std::string_view kBuildStamp = "asset_version.ndt";
constexpr std::string_view kXmlEnding = ".xml";
constexpr const char* kForeignEntry = "no backup holds such an entry";

// Restores unpacked and not yet applied, guarded by the backup service's run
// mutex: the restore folder is theirs until they apply, so another archive
// handed over meanwhile is refused before it touches the folder.
int g_waitingRestores = 0;

// Level 0 an information, any other a warning.
void Log(int level, const char* format, ...) OXA_PRINTF_FORMAT(2, 3);
void Log(int level, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    util::LogFormatLine(level == 0 ? oxalcp::level_information : oxalcp::level_warning, kLog,
                        format, args);
    va_end(args);
}

bool IsFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Which file a path names now: a file moved aside and replaced by another
// under the same name is another file.
struct SFileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const SFileIdentity&) const = default;
};
SFileIdentity IdentityOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return {};
    return {info.st_dev, info.st_ino};
}

// Each database of a received restore folder, before the restore is
// scheduled: a file that is no whole library database would make the open
// set it aside and start an empty library in place of the user's. False
// (logged, naming the entry) when one is refused.
bool CheckRestoredDatabases(const std::string& archive, const std::string& folder) {
    const std::string database = CDb::DatabasePath(folder);
    const std::string entry = CDb::DatabasePath("");
    if (!IsFile(database)) {
        Log(1,
            "restore: archive \"%s\" refused: entry \"%s\": the archive holds no library database",
            archive.c_str(), entry.c_str());
        return false;
    }
    const std::string copy = CDb::CopyPath(folder);
    const std::pair<std::string, std::string> files[] = {{database, entry},
                                                         {copy, CDb::CopyPath("")}};
    for (const auto& [path, name] : files) {
        if (path == copy && !IsFile(copy)) continue;
        std::string why;
        if (db::CheckLibraryDatabaseFile(path, why)) continue;
        Log(1, "restore: archive \"%s\" refused: entry \"%s\": %s", archive.c_str(), name.c_str(),
            why.c_str());
        return false;
    }
    return true;
}

// Restarts the task processor when it leaves its scope.
struct STaskProcessorPause {
    STaskProcessorPause() { online::StopTaskProcessor(); }
    ~STaskProcessorPause() { online::StartTaskProcessor(); }
    STaskProcessorPause(const STaskProcessorPause&) = delete;
    STaskProcessorPause& operator=(const STaskProcessorPause&) = delete;
};

}  // namespace

EBackupEntry ClassifyBackupEntry(std::string_view name) {
    if (fs::IsPluginFolderEntry(name)) return EBackupEntry::kSkipped;
    const bool folder = !name.empty() && name.back() == '/';
    if (folder) name.remove_suffix(1);
    if (name == kPlaylistsFolder) return EBackupEntry::kRestored;
    if (name.size() > kPlaylistsFolder.size() + 1 &&
        name.substr(0, kPlaylistsFolder.size()) == kPlaylistsFolder &&
        name[kPlaylistsFolder.size()] == '/') {
        return EBackupEntry::kRestored;
    }
    if (folder || name.find('/') != std::string_view::npos) return EBackupEntry::kForeign;
    if (name == CDb::DatabasePath("") || name == CDb::CopyPath("") || name == kBuildStamp)
        return EBackupEntry::kRestored;
    if (name.size() > kXmlEnding.size() &&
        name.substr(name.size() - kXmlEnding.size()) == kXmlEnding)
        return EBackupEntry::kRestored;
    return EBackupEntry::kForeign;
}

SBackupEntryBound BackupEntryBound(std::string_view name) {
    // The settings files hold kilobytes (the largest, the shipped preset
    // lists, a few hundred); a saved play list a line or a record per track.
    constexpr uint64_t kSettingsFileBytes = uint64_t{16} << 20;
    constexpr uint64_t kBuildStampBytes = uint64_t{4} << 10;
    constexpr uint64_t kPlayListBytes = uint64_t{64} << 20;
    if (name == CDb::DatabasePath("") || name == CDb::CopyPath(""))
        return {UINT64_MAX, "a library database"};
    if (name == kBuildStamp) return {kBuildStampBytes, "the build stamp"};
    if (name.size() > kPlaylistsFolder.size() &&
        name.substr(0, kPlaylistsFolder.size()) == kPlaylistsFolder)
        return {kPlayListBytes, "a saved play list"};
    return {kSettingsFileBytes, "a settings file"};
}

std::string BackupArchiveName(uint64_t id, const std::tm& local) {
    char text[96];
    std::snprintf(text, sizeof text, "%016llX_%02d_%02d_%04d-%02d_%02d_%02d.zip",
                  static_cast<unsigned long long>(id), local.tm_mday, local.tm_mon + 1,
                  local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
    return std::string("backup_") + text;
}

std::string RestoreFolder(const std::string& libraryFolder) {
    if (libraryFolder.empty()) return kRestoreName;
    std::string path = libraryFolder;
    const char separator = fs::GetPathSeparator(libraryFolder.c_str());
    if (path.back() != separator) path += separator;
    return path + kRestoreName;
}

std::string BackupUserData() {
    CPlayerCore* player = GetPlayerPart<CPlayerCore>();
    CDb* db = GetPlayerDatabase();
    CDb::BackupRestore* service = db::GetBackupRestore();
    if (player == nullptr || db == nullptr || service == nullptr) return {};
    std::lock_guard<std::mutex> run(service->RunMutex());
    // The archive holds the files the background writer still writes.
    util::WaitForBackgroundReplacements();

    // The name.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const int64_t seconds = static_cast<int64_t>(now);
    const auto& udn = db->GetDeviceUdnRaw();
    const uint64_t id = util::Crc64Hash(udn.data(), udn.size(), &seconds, sizeof seconds);
    std::string name = BackupArchiveName(id, local);

    // The path in the temporary folder.
    const std::string& folder = player->CorePorts().StartTempFolder();
    std::string path;
    if (folder.empty()) {
        path = name;
    } else {
        path = folder;
        const char separator = fs::GetPathSeparator(folder.c_str());
        const bool endsWithSlash = path.back() == '/';
        if (path.back() != separator) path += separator;
        size_t skip = 0;
        if (endsWithSlash)
            while (skip < name.size() && (name[skip] == '/' || name[skip] == '\\')) ++skip;
        path += name.substr(skip);
    }

    const std::string library = db->GetLibraryFolder();
    std::set<std::string> excluded;
    for (const char* sub : kExcludedFolders) excluded.insert(library + "/" + sub);

    // 4.-6. The processor stops before the lock is taken: its jobs may wait
    // for the lock themselves.
    bool written = false;
    {
        STaskProcessorPause pause;
        PlayerLockScope lock;
        // A preset file picked before the backup was asked for is in it,
        // even when no frame has run the import yet.
        player->RunQueuedTasksNow(kTaskPresetFilePicked);
        player->CorePorts().SaveAllSettings();
        db->Close();
        std::this_thread::sleep_for(kCloseSettle);
        // Only what a restore takes: a stray file would make the archive
        // one that no restore accepts.
        written =
            fs::CreateZipArchive(path, library, &excluded, [](std::string_view entry, bool folder) {
                const std::string name = folder ? std::string(entry) + "/" : std::string(entry);
                return ClassifyBackupEntry(name) != EBackupEntry::kForeign;
            });
        if (!written) Log(1, "backup: the archive \"%s\" could not be written", path.c_str());
        if (!db->Open()) Log(1, "backup: the library database did not open again");
    }
    if (written) Log(0, "backup written to \"%s\"", path.c_str());
    return written ? path : std::string();
}

bool ReceiveRestoreArchive(const std::string& archive) {
    CPlayerCore* player = GetPlayerPart<CPlayerCore>();
    CDb* db = GetPlayerDatabase();
    CDb::BackupRestore* service = db::GetBackupRestore();
    if (player == nullptr || db == nullptr || service == nullptr) return false;
    std::lock_guard<std::mutex> run(service->RunMutex());

    if (g_waitingRestores > 0) {
        Log(1,
            "restore: archive \"%s\" refused: entry \"\": an earlier restore waits to be applied",
            archive.c_str());
        return false;
    }
    const std::string library = db->GetLibraryFolder();
    const std::string folder = RestoreFolder(library);
    oxa::fs::remove_dir_tree(folder.c_str(), true);

    fs::SZipExtractOptions options;
    options.limit = service->ExtractLimit(library);
    options.skip = [](std::string_view entry) {
        if (ClassifyBackupEntry(entry) != EBackupEntry::kSkipped) return false;
        Log(1, "restore: entry \"%.*s\" skipped: plug-ins are never restored",
            static_cast<int>(entry.size()), entry.data());
        return true;
    };
    options.refuse = [](std::string_view entry) -> const char* {
        return ClassifyBackupEntry(entry) == EBackupEntry::kForeign ? kForeignEntry : nullptr;
    };
    options.entryBound = [](std::string_view entry) {
        const SBackupEntryBound bound = BackupEntryBound(entry);
        return fs::SZipEntryBound{bound.bytes, bound.kind};
    };
    fs::SZipExtractResult result;
    if (!fs::ExtractZipArchive(archive, folder, options, result)) {
        Log(1, "restore: archive \"%s\" refused: entry \"%s\": %s", archive.c_str(),
            result.entry.c_str(), result.reason.c_str());
        oxa::fs::remove_dir_tree(folder.c_str(), true);
        return false;
    }
    if (!CheckRestoredDatabases(archive, folder)) {
        oxa::fs::remove_dir_tree(folder.c_str(), true);
        return false;
    }

    STaskPayload<kTaskRestoreBackup>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskRestoreBackup>(RegisteredTaskBody(kTaskRestoreBackup), &payload);
    payload->text = new std::string(folder);
    ++g_waitingRestores;
    player->PostTaskDelayed(task, kRestoreDelayMs);
    Log(0, "restore: archive \"%s\" unpacked; the restore follows", archive.c_str());
    return true;
}

bool ApplyRestore(const std::string& restoreFolder) {
    CPlayerCore* player = GetPlayerPart<CPlayerCore>();
    CDb* db = GetPlayerDatabase();
    CDb::BackupRestore* service = db::GetBackupRestore();
    if (player == nullptr || db == nullptr || service == nullptr) return true;
    // A backup holding the lock would wait for this thread: try again later.
    std::unique_lock<std::mutex> run(service->RunMutex(), std::try_to_lock);
    if (!run.owns_lock()) return false;
    // From here the restore is done with, applied or not.
    if (g_waitingRestores > 0) --g_waitingRestores;
    // No file the background writer still writes lands over the restored ones.
    util::WaitForBackgroundReplacements();

    if (!IsFile(CDb::DatabasePath(restoreFolder))) {
        Log(1, "restore: \"%s\" holds no library database; nothing restored",
            restoreFolder.c_str());
        oxa::fs::remove_dir_tree(restoreFolder.c_str(), true);
        return true;
    }

    bool applied = false;
    {
        STaskProcessorPause pause;
        PlayerLockScope lock;
        player->CorePorts().SaveAllSettings();
        db->Close();
        const std::string library = db->GetLibraryFolder();
        const std::string database = CDb::DatabasePath(library);
        // The library's database files wait beside their places until the
        // restored database has opened: its copy, which the close after a
        // failed open would overwrite, and write-ahead files, which would be
        // read as part of the restored file.
        fs::SSetAsideFiles previous;
        std::string failed;
        bool copied = true;
        for (const std::string& path :
             {database, CDb::CopyPath(library), database + "-wal", database + "-shm"}) {
            if (copied && !fs::SetFileAside(path, previous)) {
                copied = false;
                failed = path;
            }
        }
        if (copied) {
            copied = fs::ReplaceFilesFrom(
                restoreFolder, library,
                [](std::string_view name) { return fs::IsPluginFolderEntry(name); }, failed,
                &previous);
        }
        oxa::fs::remove_dir_tree(restoreFolder.c_str(), true);
        if (copied) {
            // The open recovers a file it cannot use by setting it aside and
            // starting from the copy or from nothing: only the restored file
            // itself counts as opened.
            const SFileIdentity restored = IdentityOf(database);
            applied = restored.inode != 0 && db->Open() && IdentityOf(database) == restored;
            if (applied) {
                fs::DropSetAsideFiles(previous);
            } else {
                Log(1,
                    "restore: the restored library database did not open; the library's "
                    "own files are put back");
                db->Close();
            }
        } else {
            Log(1, "restore: copying \"%s\" failed; the library keeps its files", failed.c_str());
        }
        if (!applied) {
            if (!fs::PutBackFiles(previous, failed))
                Log(1, "restore: \"%s\" could not be put back", failed.c_str());
            if (!db->Open()) Log(1, "restore: the library database did not open again");
        }
        player->CorePorts().RunStartupPass(false, false);
    }
    player->PostEngineRestart(true, 0);

    if (applied) {
        Log(0, "restore applied; the settings were loaded again");
        player->CorePorts().PostPlatformMessage(kRestoredMessage, true);
    }
    return true;
}

}  // namespace ovix::mp
