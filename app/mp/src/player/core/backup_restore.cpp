#include "player/core/backup_restore.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>

#include "db/db.h"
#include "db/install.h"
#include "fs/file_replacement.h"
#include "fs/zip_archive.h"
#include "online/install.h"
#include "oxalib/fs.h"
#include "oxalib/oxalcp/log.h"
#include "player/core/player_lock.h"
#include "player/core/task_types.h"
#include "player/player.h"
#include "player/ports/player_hosts.h"
#include "services/app_log.h"
#include "util/ids.h"
#include "util/url_schemes.h"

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

template <class... Args>
void Log(int level, const char* format, Args... args) {
    oxalcp::CLog* log = util::GetLogger();
    if (log == nullptr) return;
    if (level == 0) {
        log->information(kLog, format, args...);
    } else {
        log->warning(kLog, format, args...);
    }
}

bool IsFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Restarts the task processor when it leaves its scope.
struct STaskProcessorPause {
    STaskProcessorPause() { online::StopTaskProcessor(); }
    ~STaskProcessorPause() { online::StartTaskProcessor(); }
    STaskProcessorPause(const STaskProcessorPause&) = delete;
    STaskProcessorPause& operator=(const STaskProcessorPause&) = delete;
};

}  // namespace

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
    CPlayer* player = GetPlayer();
    CDb* db = GetPlayerDatabase();
    CDb::BackupRestore* service = db::GetBackupRestore();
    if (player == nullptr || db == nullptr || service == nullptr) return {};
    std::lock_guard<std::mutex> run(service->RunMutex());

    // The name.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const int64_t seconds = static_cast<int64_t>(now);
    const auto& udn = db->GetDeviceUdnRaw();
    const uint64_t id = util::Crc64Hash(udn.data(), udn.size(), &seconds, sizeof seconds);
    std::string name = BackupArchiveName(id, local);

    // The path in the temporary folder.
    const std::string& folder = player->startValues.tempFolder;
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
        player->SaveAllSettings();
        db->Close();
        std::this_thread::sleep_for(kCloseSettle);
        written = fs::CreateZipArchive(path, library, &excluded);
        if (!written) Log(1, "backup: the archive \"%s\" could not be written", path.c_str());
        if (!db->Open()) Log(1, "backup: the library database did not open again");
    }
    if (written) Log(0, "backup written to \"%s\"", path.c_str());
    return written ? path : std::string();
}

bool ReceiveRestoreArchive(const std::string& archive) {
    CPlayer* player = GetPlayer();
    CDb* db = GetPlayerDatabase();
    CDb::BackupRestore* service = db::GetBackupRestore();
    if (player == nullptr || db == nullptr || service == nullptr) return false;
    std::lock_guard<std::mutex> run(service->RunMutex());

    const std::string library = db->GetLibraryFolder();
    const std::string folder = RestoreFolder(library);
    oxa::fs::remove_dir_tree(folder.c_str(), true);

    fs::SZipExtractOptions options;
    options.limit = service->ExtractLimit(library);
    options.skip = [](std::string_view entry) {
        if (!fs::IsPluginFolderEntry(entry)) return false;
        Log(1, "restore: entry \"%.*s\" skipped: plug-ins are never restored",
            static_cast<int>(entry.size()), entry.data());
        return true;
    };
    fs::SZipExtractResult result;
    if (!fs::ExtractZipArchive(archive, folder, options, result)) {
        Log(1, "restore: archive \"%s\" refused: entry \"%s\": %s", archive.c_str(),
            result.entry.c_str(), result.reason.c_str());
        oxa::fs::remove_dir_tree(folder.c_str(), true);
        return false;
    }

    STaskPayload<kTaskRestoreBackup>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskRestoreBackup>(&CPlayer::RestoreBackupTask, &payload);
    payload->text = new std::string(folder);
    player->PostTaskDelayed(task, kRestoreDelayMs);
    Log(0, "restore: archive \"%s\" unpacked; the restore follows", archive.c_str());
    return true;
}

bool ApplyRestore(const std::string& restoreFolder) {
    CPlayer* player = GetPlayer();
    CDb* db = GetPlayerDatabase();
    CDb::BackupRestore* service = db::GetBackupRestore();
    if (player == nullptr || db == nullptr || service == nullptr) return true;
    // A backup holding the lock would wait for this thread: try again later.
    std::unique_lock<std::mutex> run(service->RunMutex(), std::try_to_lock);
    if (!run.owns_lock()) return false;

    if (!IsFile(CDb::DatabasePath(restoreFolder))) {
        Log(1, "restore: \"%s\" holds no library database; nothing restored",
            restoreFolder.c_str());
        oxa::fs::remove_dir_tree(restoreFolder.c_str(), true);
        return true;
    }

    // 2.-5.
    bool copied = false;
    {
        STaskProcessorPause pause;
        PlayerLockScope lock;
        player->SaveAllSettings();
        db->Close();
        std::string failed;
        const std::string library = db->GetLibraryFolder();
        copied = fs::ReplaceFilesFrom(
            restoreFolder, library,
            [](std::string_view name) { return fs::IsPluginFolderEntry(name); }, failed);
        if (!copied)
            Log(1, "restore: copying \"%s\" failed; the library keeps its files", failed.c_str());
        oxa::fs::remove_dir_tree(restoreFolder.c_str(), true);
        if (!db->Open()) Log(1, "restore: the library database did not open again");
        player->RunStartupPass(false, false);
    }
    player->PostEngineRestart(true, 0);

    if (copied) {
        Log(0, "restore applied; the settings were loaded again");
        player->PostPlatformMessage(kRestoredMessage, true);
    }
    return true;
}

}  // namespace ovix::mp
