// The core's start and stop: the 29 steps of the start in their order, the
// stop that releases whatever exists, and the shut-down that runs the stop on
// a worker while the host's run loop keeps turning.
#include <openssl/crypto.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "db/db.h"
#include "fs/file_utils.h"
#include "fs/fs_watch.h"
#include "fs/install.h"
#include "kinds/file_kinds.h"
#include "online/install.h"
#include "ovixgfx/module.h"
#include "ovixsql/sql.h"
#include "oxalib/fs.h"
#include "oxalib/oxacrypt/digests.h"
#include "oxalib/oxalcp/log.h"
#include "oxalib/thread.h"
#include "player/core/process_services.h"
#include "player/host/player_object.h"
#include "player/host/rows/settings_rows.h"
#include "player/playback/engine_option_writes.h"
#include "player/playback/engine_outputs.h"
#include "player/playback/own_transport.h"
#include "player/playback/station_info.h"
#include "player/ports/app_entry.h"
#include "player/ports/gui_build.h"
#include "player/ports/platform_callbacks.h"
#include "player/ports/player_hosts.h"
#include "player/start/asset_stamp.h"
#include "player/start/start_folders.h"
#include "player/start/start_services.h"
#include "player/state/app_state.h"
#include "player/tasks/player_lock.h"
#include "playlists/list_export.h"
#include "playlists/source_tasks.h"
#include "services/app_log.h"
#include "services/global_services.h"
#include "util/files/file_replace.h"
#include "util/places/net_url.h"

namespace ovix::mp {

namespace {

constexpr int32_t kStartFailed = 0;
constexpr int32_t kStartSucceeded = 1;
// Bit 2 of the route mask goes to the engine start and the output set-up.
constexpr uint32_t kRouteStartBit = 4;
constexpr int32_t kStartOutputMode = 2;
constexpr uint32_t kFolderMode = 0777;
constexpr uint32_t kPumpIntervalMs = 100;
constexpr const char* kObsoleteTableDrop = "DROP TABLE IF EXISTS audio_hw_settings";
constexpr const char* kStopWorkerName = "TaskWorker: APP_Stop";
// The value-cipher key and its vector, as the database object takes them.
constexpr size_t kCipherKeySize = 32;

// The key lives here from the host's hand-over to the database's open; the
// bytes are wiped when replaced and never logged.
struct SCipherKey {
    std::array<uint8_t, kCipherKeySize> bytes{};
    size_t size = 0;
    ~SCipherKey() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

// Guards g_cipherKey (the host hands it over on its own thread).
std::mutex g_cipherKeyMutex;
SCipherKey g_cipherKey;

// The objects of a start, owned here until the stop; touched only under the
// global player lock.
std::unique_ptr<CPlayer> g_ownedPlayer;
std::unique_ptr<CDb> g_db;
// Whether everything the last stop saved was written; APP_Shutdown answers it.
std::atomic<bool> g_stopSaved{true};
std::atomic<int32_t> g_platformKind{0};
bool g_gfxInitialised = false;
// Where the host wants the core's output; nothing reads it.
std::atomic<FILE*> g_logStream{stdout};

std::string Text(const char* text) { return text != nullptr ? text : ""; }

void IgnoreFloatingPointSignal(int) {}

void GfxLogOutput(int32_t kind, const char* text, void*) {
    util::LogGfxText(static_cast<uint32_t>(kind), text != nullptr ? text : "");
}
void GfxErrorOutput(int32_t id, const char* what) {
    util::LogGfxError(id, what != nullptr ? what : "");
}

void LogError(const char* text) {
    if (oxalcp::CLog* log = util::GetLogger()) log->error("CORE", "%s", text);
}

void MakeFolder(const std::string& folder) {
    const uint32_t mode = kFolderMode;
    oxa::fs::make_dir(folder.c_str(), &mode);
}

// Creates the folder with the never-index marker when it is missing; `mark`
// gives an existing folder the marker too.
void MakeUnindexedFolder(const std::string& folder, bool markExisting) {
    const bool existed = oxa::fs::dir_exists(folder.c_str());
    if (!existed) MakeFolder(folder);
    if (existed && !markExisting) return;
    fs::MarkNoIndex(folder);
}

std::vector<std::string> SortedSources(const std::string& list) {
    std::vector<std::string> sources;
    size_t begin = 0;
    while (begin <= list.size()) {
        const size_t end = std::min(list.find(';', begin), list.size());
        // A network folder's login is its server's for the run; the source
        // is the URL without it.
        if (end > begin)
            sources.push_back(util::TakeUrlLoginForRun(list.substr(begin, end - begin)));
        begin = end + 1;
    }
    std::sort(sources.begin(), sources.end());
    return sources;
}

// Step 19: the caches survive only a start that finds this build's stamp.
void CheckCaches(const std::string& resources, const std::string& productData,
                 const std::string& caches) {
    if (!AssetsChanged()) {
        bool changed = true;
        if (!CheckAssetStamp(resources.c_str(), changed))
            CheckAssetStamp(productData.c_str(), changed);
        SetAssetsChanged(changed);
        if (!changed) return;
    }
    oxa::fs::remove_dir_tree(caches.c_str(), true);
}

}  // namespace

void SetValueCipherKey(const uint8_t* key, size_t size) {
    std::lock_guard<std::mutex> lock(g_cipherKeyMutex);
    OPENSSL_cleanse(g_cipherKey.bytes.data(), g_cipherKey.bytes.size());
    g_cipherKey.size = 0;
    if (key == nullptr || size != kCipherKeySize) {
        LogError("value-cipher key refused: not 32 bytes");
        return;
    }
    std::copy(key, key + size, g_cipherKey.bytes.begin());
    g_cipherKey.size = size;
}

int32_t GetPlatformKind() { return g_platformKind.load(); }

std::string HashDeviceId(std::string_view id) {
    oxacrypt::SHA1 sha;
    sha.update(id.data(), static_cast<uint32_t>(id.size()));
    uint8_t digest[20];
    sha.finalize(digest);
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(2 * sizeof digest);
    for (uint8_t byte : digest) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0xF];
    }
    return hex;
}

// The worker of a shut-down with a pump: runs the stop on its own thread and
// counts its completion under its mutex, so that the caller can wait in
// slices of 100 ms and call the pump in between.
class APP_StopAsyncWorker final : public oxa::threads::thread_func {
public:
    void on_start() override {}
    void on_stop() override {}
    void dispose() override {}
    uint32_t run() override {
        MarkMainThread();
        APP_Stop(1);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++completed_;
        }
        done_.notify_all();
        return 0;
    }

    // Waits up to one pump interval; true when the stop completed.
    bool WaitSlice() {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait_for(lock, std::chrono::milliseconds(kPumpIntervalMs),
                       [this] { return completed_ != 0; });
        if (completed_ == 0) return false;
        --completed_;
        return true;
    }

private:
    std::mutex mutex_;  // guards completed_
    std::condition_variable done_;
    uint32_t completed_ = 0;
};

}  // namespace ovix::mp

using namespace ovix::mp;

extern "C" {

void APP_SetLogStream(FILE* stream) { g_logStream.store(stream); }

int32_t APP_Start(int32_t interface_version, uint32_t platform_flags, int32_t route_mask,
                  int32_t platform_kind, const char* documents_text, const char* resources_text,
                  const char* product_data_text, const char* caches_text,
                  const char* granted_folders_text, const char* sources_text,
                  const char* device_id_text, const char* reserved_text,
                  const char* device_description_text, const char* locale_text) {
    // 1. The texts, null read as empty.
    const std::string documents = Text(documents_text);
    const std::string resources = Text(resources_text);
    const std::string productData = Text(product_data_text);
    const std::string caches = Text(caches_text);
    const std::string grantedFolders = Text(granted_folders_text);
    const std::string sources = Text(sources_text);
    const std::string deviceId = Text(device_id_text);
    [[maybe_unused]] const std::string reserved = Text(reserved_text);
    const std::string deviceDescription = Text(device_description_text);
    const std::string locale = Text(locale_text);

    // 2. Held until the start returns.
    PlayerLockScope lock;

    // 3. The engine library folder and plug-in path are the player's folders
    // (StoreStartFolders); 4. the platform kind.
    g_platformKind.store(platform_kind);
    if (platform_kind > kAppPlatformKindLimit) return kStartFailed;

    // 5.
    const std::string hashedDeviceId = HashDeviceId(deviceId);

    // 6. The version, and folders the start's deletions must not reach past.
    if (interface_version != kAppInterfaceVersion) return kStartFailed;
    if (!AreStartFoldersSafe(documents, resources, productData, caches)) {
        LogError("start refused: the caches or product-data folder is unsafe to delete from");
        return kStartFailed;
    }

    // 7.
    util::ClearShuttingDown();

    // 8.
    util::InstallGlobalServiceFactories();
    // The own renderer's transport reaches the lists and the playback: its
    // calls are lent here, beside the network output's host the core lends.
    InstallOwnTransportHooks();
    if (!util::CreateGlobalServices()) return kStartFailed;

    // 9.
    util::InitPlatformFeatures(static_cast<uint16_t>(platform_flags & 0xFFFFu),
                               static_cast<uint16_t>(platform_flags >> 16));

    // 10.
    oxa::fs::remove_dir_tree((productData + "/logs").c_str(), true);

    // 11.
    std::signal(SIGFPE, &IgnoreFloatingPointSignal);
    oxa::fs::remove_temp_files();

    // 12.
    if (!g_gfxInitialised) {
        const ovix::gfx::SInitParams params = {&GfxLogOutput, &GfxErrorOutput, nullptr, nullptr,
                                               nullptr};
        if (ovix::gfx::Initialize(&params, sizeof params) != 0) return kStartFailed;
        g_gfxInitialised = true;
    }

    // 13. The constructor publishes the player.
    try {
        g_ownedPlayer = std::make_unique<CPlayer>();
    } catch (...) {
        LogError("the player could not be made");
    }
    CPlayer* player = GetPlayer();
    if (player == nullptr) return kStartFailed;

    // 14.
    CreateRecorder();

    // 15.
    player->StartValues().startFlags = static_cast<uint16_t>(platform_flags & 0xFFFFu);
    player->StartValues().startLocale = locale;
    player->SetLanguage(locale.c_str(), false);

    // 16.
    player->StartValues().deviceId = hashedDeviceId;
    player->StartValues().deviceDescription = deviceDescription;

    // 17.
    player->StoreStartFolders(documents, resources, productData, caches);
    // The engine loads plug-in libraries from these folders only.
    MutableEngineOptions(*player).pluginPath = player->StartValues().pluginPath;
    player->StartValues().sourcePaths = SortedSources(sources);

    // 18.
    const SStartValues& folders = player->StartValues();
    if (!oxa::fs::dir_exists(folders.playlistsFolder.c_str())) MakeFolder(folders.playlistsFolder);
    // A play list saved while the last player was killed left its temporary
    // file beside it; no export runs yet, so each such file is a leftover.
    if (const std::size_t removed = RemoveExportLeftovers(folders.playlistsFolder)) {
        if (oxalcp::CLog* log = util::GetLogger())
            log->information("CORE", "removed %zu unfinished play list file(s)", removed);
    }

    // 19.
    CheckCaches(resources, productData, caches);

    // 20.
    MakeUnindexedFolder(caches, false);
    MakeUnindexedFolder(folders.textureFolder, false);
    MakeUnindexedFolder(folders.textureAbsoluteFolder, false);
    MakeUnindexedFolder(folders.tempFolder, true);
    oxa::fs::set_temp_dir(folders.tempFolder.c_str());

    // 21.
    SetGrantedFolders(grantedFolders.c_str());

    // 22. The database takes its hosts (folders, identity, strings) from the
    // player when it is made, and reads settings through the player's
    // pointer to it while it opens.
    InstallPlayerHosts(*player);
    g_db = std::make_unique<CDb>();
    SetPlayerDatabase(g_db.get());
    {
        std::lock_guard<std::mutex> keyLock(g_cipherKeyMutex);
        if (g_cipherKey.size != 0)
            g_db->SetValueCipherKey(g_cipherKey.bytes.data(), g_cipherKey.size);
    }
    if (!g_db->Open()) return kStartFailed;
    // The host's engine items are the stored row's before the engine start
    // reads it (the row's other items come in over the loaded row later).
    // What is marked for saving goes first, as the engine start would save
    // it: after the items it would write its fields over them (a new
    // library's defaults, which make its row).
    player->SaveSettings(true);
    StoreEngineMiscSeeds(*g_db);
    // The saved network entries into the share layer's store, before any
    // connection may look for its credentials.
    g_db->LoadNetworkEntries();

    // 23.
    util::StartNetServices();

    // 24.
    ReloadLibraryCaches(*g_db, player->StartPart());
    ovix::sql::Execute(g_db->GetConnection(), kObsoleteTableDrop, true);
    if (ovix::mp::fs::CFSWatchManager* watch = ovix::mp::fs::GetFSWatchManager())
        watch->ClearStopped();

    // 25.
    const uint32_t engineRoute = static_cast<uint32_t>(route_mask) | kRouteStartBit;
    if (player->StartEngine(true, engineRoute) != 0) return kStartFailed;

    // 26.
    if (!player->RunStartupPass(false, false)) return kStartFailed;

    // 27.
    FinishRecorderSetup();
    StartMdnsBrowse(player->StartPart());
    ApplyOutputConfiguration(player->StartPart(), engineRoute, kStartOutputMode, 0);
    WriteAssetStamp(player->StartValues().dataFolder);

    // 28.
    if (!online::StartTaskProcessor()) return kStartFailed;
    ScheduleFirstRunCheck();

    // 29.
    ArmBoostHook();
    return kStartSucceeded;
}

void APP_Stop(int32_t asynchronous) {
    // What played up to the quit reaches the file before anything stops.
    playback::RenderFileOutputToNow();
    // 1. Threads that may wait for the lock finish first.
    if (CPlayer* player = GetPlayer()) {
        CancelSourceRefresh(player->StartPart());
        playback::StopArtDownloads();
        player->StopPassiveUpdater();
        MarkMainThread();
    }
    // 2.
    util::MarkShuttingDown();
    // 3.
    if (ovix::mp::fs::CFSWatchManager* watch = ovix::mp::fs::GetFSWatchManager()) watch->Shutdown();
    online::StopTaskProcessor();

    // 4.
    PlayerLockScope lock;
    EndRecordingAtStop();
    // 5.
    ui::ReleaseGui(false);
    // 6.
    StopMdnsBrowse();
    // 7.
    bool saved = true;
    if (g_ownedPlayer) {
        saved = g_ownedPlayer->Shutdown();
        g_ownedPlayer.reset();
    }
    // The files the background writer took are on disk before the
    // library's safety copy and before the stop answers.
    util::WaitForBackgroundReplacements();
    // 8. The hosts go with the database they served.
    DestroyRecorder();
    SetPlayerDatabase(nullptr);
    if (g_db && !g_db->Close()) saved = false;
    g_db.reset();
    g_stopSaved.store(saved);
    UninstallPlayerHosts();
    // 9.
    util::StopUpnp();
    CPlayer::StopEngine();
    if (g_gfxInitialised) {
        ovix::gfx::Shutdown();
        g_gfxInitialised = false;
    }
    // 10. An asynchronous stop leaves the web files to the caller's thread.
    util::StopNetServices(asynchronous != 0 ? 1u : 0u);
    // 11.
    oxa::fs::remove_temp_files();
    std::signal(SIGFPE, SIG_DFL);
    util::DestroyGlobalServices();
    FreeFileKindTables();
    util::ClearShuttingDown();
}

int32_t APP_Shutdown(void (*pump)()) {
    g_stopSaved.store(true);
    if (pump == nullptr) {
        APP_Stop(0);
    } else {
        ClearMainThreadMark();
        APP_StopAsyncWorker worker;
        oxa::threads::thread thread(nullptr, kStopWorkerName);
        thread.set_func(&worker);
        if (!thread.start()) {
            // Without a worker the stop runs here; the pump waits meanwhile.
            thread.set_func(nullptr);
            APP_Stop(0);
        } else {
            while (!worker.WaitSlice()) pump();
            thread.join();
            thread.set_func(nullptr);
            oxa::threads::sleep(kPumpIntervalMs);
            pump();
            const util::SNetServiceHooks hooks = util::GetNetServiceHooks();
            if (hooks.set_web_files_running != nullptr) hooks.set_web_files_running(false);
        }
    }
    ClearBoostHook();
    return g_stopSaved.load() ? 1 : 0;
}

}  // extern "C"
