// The player's side of the library sources: which sources are being scanned
// (the scan-state map and the current-scan marker), the requests that queue
// scans and refresh batches on the background task processor or stop them,
// renaming, the Documents source, the folders a host adds as sources, and the
// player tasks the source jobs post.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "db/db.h"
#include "fs/mount_table.h"
#include "online/install.h"
#include "online/task_processor.h"
#include "oxalib/oxalcp/log.h"
#include "player/core/event_bus.h"
#include "player/core/player_instance.h"
#include "player/core/player_posts.h"
#include "player/lists/lists_part.h"
#include "player/lists/lists_part_data.h"
#include "player/ports/app_entry.h"
#include "player/ports/lists_ports.h"
#include "player/ports/player_hosts.h"
#include "player/state/settings_block.h"
#include "player/tasks/player_lock.h"
#include "player/tasks/task_queue.h"
#include "player/tasks/task_types.h"
#include "playlists/source_tasks.h"
#include "services/app_log.h"
#include "services/driver_session.h"
#include "settings/setting_areas.h"
#include "util/places/net_url.h"
#include "util/text.h"
#include "util/uni_string.h"

namespace ovix::mp {

namespace {

using ScanLock = oxa::threads::unique_lock<oxa::threads::mutex>;

// The browser's category of the library sources.
constexpr int32_t kSourcesCategory = 12;
// List kinds whose browser lists show source names.
constexpr int32_t kSourceListKind = 10;
constexpr int32_t kFolderListKind = 9;
// RefreshSources' batch waits this long for further requests.
constexpr uint32_t kRefreshAllDelayMs = 3000;
// The scheme text of the application's Documents folder.
constexpr const char* kDocumentsRoot = "idoc://";

// The arguments of player task 70 after its body.
struct SScanStateArgs {
    uint32_t sourceId;
    uint8_t state;
    uint8_t begin;
};
// Player task 65 (after its text).
struct SScanProgressArgs {
    int32_t sourceId;
    int32_t filesAdded;
    int32_t foldersDone;
};
// Player task 14.
struct SRatingArgs {
    uint64_t trackId;
    int32_t rating;
};

template <uint32_t Type, class Args>
void PutArgs(STaskPayload<Type>* payload, const Args& args) {
    static_assert(sizeof(Args) <= sizeof(payload->args));
    std::memcpy(payload->args, &args, sizeof(Args));
}

template <uint32_t Type, class Args>
Args GetArgs(const STaskPayload<Type>* payload) {
    Args args{};
    std::memcpy(&args, payload->args, sizeof(Args));
    return args;
}

// The last component of a folder path ("/m/Jazz/" gives "Jazz").
std::string LastComponent(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The source whose top folder is exactly the path, or 0.
uint32_t SourceOfTopFolder(CDb& db, const std::string& path) {
    const uint64_t folder = db.FindFolderByPath(path);
    return folder != 0 ? db.GetTopLevelFolderSource(folder) : 0;
}

}  // namespace

// ---- The scan-state map and the marker ----

void CPlayerLists::PostSourceScanState(uint32_t sourceId, bool refresh, bool on) {
    STaskPayload<kTaskSourceRefreshState>* payload = nullptr;
    oxautil::EventObject* task = MakeTaskOf<kTaskSourceRefreshState>(
        BodyOf<&CPlayerLists::SourceRefreshStateTask>, &payload);
    if (payload == nullptr) return;
    PutArgs(payload, SScanStateArgs{sourceId, static_cast<uint8_t>(refresh ? 1 : 0),
                                    static_cast<uint8_t>(on ? 1 : 0)});
    Ports().PostTask(task);
}

void CPlayerLists::SourceRefreshStateTask(oxautil::EventObject* task) {
    const auto* payload = TaskPayload<STaskPayload<kTaskSourceRefreshState>>(task);
    if (payload == nullptr) return;
    const auto args = GetArgs<kTaskSourceRefreshState, SScanStateArgs>(payload);
    Lists().ReportScanState(args.sourceId, args.state, args.begin != 0);
}

bool CPlayerLists::GetSourceScanState(uint32_t sourceId, uint8_t* state) {
    return Lists().ScanState(sourceId, state);
}

bool CPlayerLists::IsScanInProgress() const { return Lists().AnyScan(); }

// A restore or an engine restart waits while anything may still write the
// library or read the engine: a scan, a library-source task, a background
// load, a lyrics load or a capture.
bool CPlayerLists::IsIdleForRestart() const {
    if (IsScanInProgress() || Ports().PendingOpen() != 0 || util::IsCaptureRunning()) return false;
    if (CTaskProcessor* processor = online::GetTaskProcessor()) {
        for (uint32_t type = kBgNewSource; type <= kBgUpdateSource; ++type)
            if (processor->IsQueuedOrRunning(type)) return false;
        if (processor->IsQueuedOrRunning(kBgLoadLyrics)) return false;
    }
    return true;
}

bool CPlayerLists::IsSourceJobRunning() {
    return Lists().CurrentScanToken() != 0 || IsScanInProgress();
}

void CPlayerLists::StopSourceScan(uint32_t sourceId) {
    StopSourceScans(Lists().ScanToken(), sourceId);
}

// ---- Requests ----

void CPlayerLists::RefreshSources(bool all) {
    if (!all) {
        StopSourceScan(0);
        return;
    }
    Ports().PostNetStateCheck(true, false, false);
    ScheduleSourceRefreshBatch(false, 0, true, kRefreshAllDelayMs);
}

void CPlayerLists::SetSourceScan(uint32_t sourceId, bool start) {
    if (!GetSourceScanState(sourceId, nullptr)) ovix::mp::SetSourceAutoRefresh(sourceId, start);
    if (start)
        ScheduleSourceScan(sourceId, true, nullptr, false, 0);
    else
        StopSourceScan(sourceId);
}

void CPlayerLists::SetSourceAutoRefresh(int32_t sourceId, bool on) {
    SetSourceScan(static_cast<uint32_t>(sourceId), on);
}

// The browser's row of the source shows its scan through the rows; the
// request itself is queued here.
void CPlayerLists::RefreshSource(uint32_t sourceId) {
    ScheduleSourceScan(sourceId, false, nullptr, true, 0);
}

void CPlayerLists::RescanSource(int32_t sourceId) {
    RefreshSource(static_cast<uint32_t>(sourceId));
}

void CPlayerLists::ScanSource(int32_t sourceId) { RefreshSource(static_cast<uint32_t>(sourceId)); }

int32_t CPlayerLists::RefreshExternalStorageSources(bool option, int32_t delayMs) {
    CDb* db = GetPlayerDatabase();
    if (db == nullptr) return 0;
    int32_t requests = 0;
    for (const std::string& path : Lists().ExternalStoragePaths()) {
        const uint64_t folder = db->FindFolderByPath(path);
        const uint64_t top = folder != 0 ? db->GetTopLevelFolderOf(folder) : 0;
        const uint32_t source = top != 0 ? db->GetTopLevelFolderSource(top) : 0;
        if (source == 0) continue;
        ScheduleSourceRefreshBatch(false, source, option,
                                   delayMs > 0 ? static_cast<uint32_t>(delayMs) : 0);
        ++requests;
    }
    return requests;
}

void CPlayerLists::RenameSource(int32_t sourceId, const char16_t* name) {
    if (CDb* db = GetPlayerDatabase()) {
        WString text;
        if (name != nullptr) {
            size_t length = 0;
            while (name[length] != 0) ++length;
            text.assign(reinterpret_cast<const unsigned short*>(name), length);
        }
        db->RenamePlaylist(static_cast<uint32_t>(sourceId), text);
    }
    Ports().PostListRefresh(kSourceListKind, 0);
    Ports().PostListRefresh(kFolderListKind, 0);
    const SEventArg argument{kEventArgId, static_cast<int64_t>(sourceId)};
    Ports().DispatchOnBus("DEVENT_TYPE__SRC_RENAME", &argument);
}

void CPlayerLists::PostSourceRefreshState(int32_t sourceId, float value, bool add) {
    PostSourceScanState(static_cast<uint32_t>(sourceId), value != 0.0f, add);
}

void CPlayerLists::SetNetSourceUpdateDelay(int32_t ms) {
    Ports().StoreNetSourceUpdateDelay(ms);
    Ports().SetDirtyFlag(settings::kAreaMisc);
    if (ms != 0) Ports().PostNetStateCheck(false, false, false);
}

// ---- Storage paths ----

namespace {

// Drops the empty entries and those the library holds as a sub-folder of
// another folder: a library folder stays only as a root, its sub-folders are
// reached through it.
void KeepLibraryRootsOnly(CDb* db, std::vector<std::string>& paths) {
    std::vector<std::string> kept;
    for (std::string& path : paths) {
        if (path.empty()) continue;
        const uint64_t folder = db != nullptr ? db->FindFolderByPath(path) : 0;
        if (folder == 0 || db->GetFolderParent(folder) == folder) kept.push_back(std::move(path));
    }
    paths = std::move(kept);
}

}  // namespace

void CPlayerLists::SetExternalStoragePaths(const char* text) {
    std::vector<std::string> paths;
    if (text != nullptr && *text != 0) {
        paths = lists::SplitPathList(text);
        std::sort(paths.begin(), paths.end());
        // A mount's prefix becomes its mounted folder.
        for (std::string& path : paths) {
            std::string real;
            CUniString<std::string> view(real);
            if (fs::ResolveUsdPath(view, path.c_str())) path = real;
        }
    }
    Lists().SetExternalStoragePaths(std::move(paths));
    RebuildSourceRoots();
    Ports().PostCommand(kCommandLibraryRescan, kCommandPlatform, 1, kRescanSourcePaths, 1);
}

void CPlayerLists::SetExternalStorageFolders(const char* text) {
    std::vector<std::string>& folders = fs::ExternalStorageFolders();
    folders.clear();
    if (text != nullptr && *text != 0) {
        // Every piece is kept, empty ones too: the assignment skips them and
        // the roots' rebuild below drops them.
        const std::string_view list(text);
        size_t begin = 0;
        for (;;) {
            const size_t end = list.find(';', begin);
            folders.emplace_back(list.substr(begin, end - begin));
            if (end == std::string_view::npos) break;
            begin = end + 1;
        }
    }
    fs::CMountTable::Remap();
    RebuildSourceRoots();
}

void CPlayerLists::RebuildSourceRoots() {
    Lists().RebuildRoots();
    FilterExternalStoragePaths();
}

void CPlayerLists::FilterExternalStoragePaths() {
    CDb* db = GetPlayerDatabase();
    std::vector<std::string> paths = Lists().ExternalStoragePaths();
    KeepLibraryRootsOnly(db, paths);
    Lists().SetExternalStoragePaths(std::move(paths));
    KeepLibraryRootsOnly(db, fs::ExternalStorageFolders());
}

// ---- New sources ----

void CPlayerLists::AddFolderSources(const std::vector<std::string>& folderUrls) {
    for (const std::string& folder : folderUrls) {
        if (folder.empty()) continue;
        const std::string name = LastComponent(folder);
        ScheduleNewSource(new SourceFolderList{folder}, true,
                          name.empty() ? nullptr : name.c_str());
    }
}

void CPlayerLists::AutoAddSources() {
    oxalcp::CLog* log = util::GetLogger();
    if (IsSourceJobRunning() || Ports().IsBusy()) {
        if (log != nullptr)
            log->print(oxalcp::level_information, "MP",
                       "default sources: not now, the player is busy");
        return;
    }
    CDb* db = GetPlayerDatabase();
    if (db == nullptr || SourceOfTopFolder(*db, kDocumentsRoot) != 0) return;
    if (log != nullptr)
        log->print(oxalcp::level_information, "MP", "default sources: the Documents folder");
    // Once the scan is done, a library still without songs is told.
    Lists().NoteNewMusicSources(1);
    ScheduleNewSource(new SourceFolderList{kDocumentsRoot}, true, "Documents");
}

void CPlayerLists::RescanDocumentsSource(int32_t, int32_t) {
    CDb* db = GetPlayerDatabase();
    if (db == nullptr) return;
    if (const uint32_t source = SourceOfTopFolder(*db, kDocumentsRoot)) {
        ScheduleSourceScan(source, true, nullptr, false, 0);
        return;
    }
    ScheduleNewSource(new SourceFolderList{kDocumentsRoot}, true, "Documents");
}

void CPlayerLists::AddMusicFolders(const std::vector<std::string>& given) {
    CDb* db = GetPlayerDatabase();
    if (db == nullptr) return;
    // A network folder given with a login ("ftp://user:pass@nas/music"):
    // the login is its server's for this run, as an opened URL's is, and
    // the source is the folder's URL without it, so that neither the
    // library nor the log holds the password.
    std::vector<std::string> folders;
    for (const std::string& folder : given) folders.push_back(util::TakeUrlLoginForRun(folder));
    std::vector<std::string> added;
    for (const std::string& folder : folders) {
        if (folder.empty()) continue;
        if (const uint32_t source = SourceOfTopFolder(*db, folder))
            ScheduleSourceRefreshBatch(false, source, true, 0);
        else
            added.push_back(folder);
    }
    // A first start: once these scans are done, an empty library is told.
    if (!added.empty()) {
        Lists().NoteNewMusicSources(static_cast<uint32_t>(added.size()));
    }
    AddFolderSources(added);
}

// ---- Tasks the source jobs post ----

void CPlayerLists::ReportScanProgress(int32_t sourceId, int32_t filesAdded, int32_t foldersDone,
                                      const char* path) {
    const SScanProgressArgs args{sourceId, filesAdded, foldersDone};
    {
        oxautil::EventQueue& queue = Ports().TaskQueue().GetTaskQueue();
        ScanLock lock(queue.mutex());
        if (oxautil::EventObject* queued = queue.find(kTaskProgressUpdate)) {
            if (auto* payload = TaskPayload<STaskPayload<kTaskProgressUpdate>>(queued)) {
                PutArgs(payload, args);
                if (path != nullptr) {
                    if (payload->text == nullptr)
                        payload->text = new std::string(path);
                    else
                        *payload->text = path;
                }
                return;
            }
        }
    }
    STaskPayload<kTaskProgressUpdate>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskProgressUpdate>(RegisteredTaskBody(kTaskProgressUpdate), &payload);
    if (payload == nullptr) return;
    PutArgs(payload, args);
    if (path != nullptr) payload->text = new std::string(path);
    Ports().PostTask(task);
}

void CPlayerLists::PostSourceModified(uint32_t sourceId, bool added, bool deleted) {
    STaskPayload<kTaskSourceModified>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskSourceModified>(BodyOf<&CPlayerLists::SourceModifiedTask>, &payload);
    if (payload == nullptr) return;
    PutArgs(payload, SSourceModifiedArgs{sourceId, static_cast<uint8_t>(added ? 1 : 0),
                                         static_cast<uint8_t>(deleted ? 1 : 0)});
    Ports().PostTask(task);
}

void CPlayerLists::PostRatingStored(uint64_t trackId, int32_t rating) {
    STaskPayload<kTaskRatingChanged>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskRatingChanged>(BodyOf<&CPlayerLists::RatingChangedTask>, &payload);
    if (payload == nullptr) return;
    PutArgs(payload, SRatingArgs{trackId, rating});
    Ports().PostTask(task);
}

void CPlayerLists::PostLibraryJobDone() {
    Ports().PostTaskReplace(
        MakeTaskOf<kTaskLibraryJobDone>(BodyOf<&CPlayerLists::LibraryJobDoneTask>));
}

}  // namespace ovix::mp

extern "C" void APP_AddMusicFolders(const char* const* folders, int32_t count) {
    ovix::mp::CPlayerLists* player = ovix::mp::GetPlayerPart<ovix::mp::CPlayerLists>();
    if (player == nullptr || folders == nullptr || count <= 0) return;
    std::vector<std::string> list;
    for (int32_t i = 0; i < count; ++i) {
        if (folders[i] != nullptr) list.emplace_back(folders[i]);
    }
    ovix::mp::PlayerLockScope lock;
    player->AddMusicFolders(list);
}

extern "C" int32_t APP_VisitSourceFolders(ovix::mp::SourceFolderVisitor visitor, void* user) {
    if (visitor == nullptr || ovix::mp::GetPlayerPart<ovix::mp::CPlayerLists>() == nullptr)
        return 0;
    ovix::mp::PlayerLockScope lock;
    ovix::mp::CDb* db = ovix::mp::GetPlayerDatabase();
    std::vector<uint32_t> ids;
    if (db == nullptr || !db->GetPlaylistIds(ids)) return 0;
    int32_t handed = 0;
    for (const uint32_t id : ids) {
        ovix::mp::SSourceRecord record;
        if (!db->GetPlaylistOptions(id, record, false) || record.Ignore) continue;
        // A scan that has not finished keeps the source's own choice aside.
        if (!record.AutoRefreshAfterScan.value_or(record.AutoRefresh)) continue;
        std::vector<std::string> folders;
        if (!db->GetTopLevelFolders(id, folders)) continue;
        for (const std::string& folder : folders) {
            // Places ("idoc://", "uwps://") and servers are watched, where
            // they are, by what grants or serves them.
            if (folder.empty() || folder.front() != '/') continue;
            visitor(user, folder.c_str());
            ++handed;
        }
    }
    return handed;
}
