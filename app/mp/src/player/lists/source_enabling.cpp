// Switching library sources on and off: the change itself and what follows
// from it (the stored flags, scans, the database-updated task, the
// announcement), the periodic check of the local sources against the folders
// that exist, the switch-off of the network sources when the network goes,
// and the sources the built-in FTP server may serve.
//
// Threads: everything runs on the main thread except IsSourceCheckPending,
// which the network-source check calls on the task processor's thread; the
// pending set is therefore only touched under its own mutex.
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/recorder/recorder.h"
#include "db/db.h"
#include "db/db_records.h"
#include "fs/file_dispatch.h"
#include "fs/mount_table.h"
#include "fs/platform_places.h"
#include "oxalib/oxalcp/log.h"
#include "player/core/event_bus.h"
#include "player/core/process_services.h"
#include "player/lists/lists_part.h"
#include "player/lists/lists_part_data.h"
#include "player/ports/folder_browser.h"
#include "player/ports/lists_ports.h"
#include "player/ports/player_hosts.h"
#include "player/state/engine_options.h"
#include "playlists/source_tasks.h"
#include "services/app_log.h"
#include "util/places/source_path.h"
#include "util/places/url_schemes.h"

namespace ovix::mp {

namespace {

// A source that comes back is refreshed this long after it was enabled, so
// that a burst of enables makes one batch.
constexpr uint32_t kEnableRefreshDelayMs = 3000;
// Platform feature 9: the platform lets the user browse the device's root.
constexpr uint32_t kFeatureDeviceRoot = 9;

// The source's first top folder, classified: the kind of a source is the
// kind of that folder.
bool FirstTopFolder(CDb& db, uint32_t sourceId, fs::SSourcePath& out) {
    std::vector<std::string> folders;
    return db.GetTopLevelFolders(sourceId, folders, out);
}

// Recordings go to an enabled source: enabling one while the target is
// switched off makes it the target; switching the target off moves it to the
// first source that is on (it stays when none is).
void FollowRecorderTarget(CDb& db, uint32_t sourceId, bool enabled) {
    CRecorder* recorder = CRecorder::Instance();
    if (recorder == nullptr) return;
    const uint32_t target = recorder->TargetSource();
    SSourceRecord record;
    if (enabled) {
        if (target != sourceId && target != 0 && GetSourceInfo(target, record, false) &&
            record.Ignore)
            recorder->SetTargetSource(sourceId);
        return;
    }
    if (target != sourceId) return;
    std::vector<uint32_t> ids;
    if (!db.GetPlaylistIds(ids)) return;
    for (uint32_t id : ids) {
        if (GetSourceInfo(id, record, false) && !record.Ignore) {
            recorder->SetTargetSource(id);
            return;
        }
    }
}

// The browser follows the places as they are now: a root that went takes
// the selections under it along.
void RefreshFolderBrowserRoots(IDialogWindow* dialog, const std::string& roots) {
    ui::UpdateFolderBrowserRoots(dialog, roots);
}

}  // namespace

bool CPlayerLists::IsSourceCheckPending(uint32_t sourceId) {
    return Lists().IsCheckPending(sourceId);
}

void CPlayerLists::SetSourceEnabled(uint32_t sourceId, bool enable, bool user, bool postDbUpdate) {
    CDb* db = GetPlayerDatabase();
    SSourceRecord record;
    if (db == nullptr || !GetSourceInfo(sourceId, record, false)) return;

    const bool wasPending = Lists().TakePendingCheck(sourceId);
    // Already in the wanted state, and no check came back for it.
    if (record.Ignore == !enable && !wasPending) return;

    if (enable) {
        if (record.AutoRefresh)
            ScheduleSourceRefreshBatch(false, sourceId, true, kEnableRefreshDelayMs);
        fs::SSourcePath first;
        if (user && !wasPending && FirstTopFolder(*db, sourceId, first)) {
            if (first.IsNetwork()) {
                // The user's wish is stored at once; whether the source is
                // reachable decides later, when the check brings it back here.
                Ports().PostNetStateCheck(true, !first.Is(fs::kSourceSmb), false);
                SetSourceIgnore(sourceId, false, false);
                Lists().AddPendingCheck(sourceId);
                return;
            }
        }
    } else {
        StopSourceScan(sourceId);
    }

    SetSourceIgnore(sourceId, !enable, user);
    if (oxalcp::CLog* log = util::GetLogger())
        log->information("MP", "library source %u switched %s%s", sourceId, enable ? "on" : "off",
                         user ? " by the user" : "");
    if (CDb* db = GetPlayerDatabase()) FollowRecorderTarget(*db, sourceId, enable);
    if (postDbUpdate) Ports().PostDbUpdated(static_cast<int32_t>(sourceId), false, false, false);
    // The analysis jobs held back for this source run now.
    if (enable) Ports().ReleaseAnalysisJobs(sourceId);
    const SEventArg state{kEventArgId, static_cast<int64_t>(sourceId)};
    Ports().DispatchOnBus("DEVENT_TYPE__SRC_STATE", &state);
}

void CPlayerLists::UpdateSourceAvailability(bool postDbUpdate) {
    CDb* db = GetPlayerDatabase();
    if (db == nullptr) return;
    std::vector<uint32_t> ids;
    if (!db->GetPlaylistIds(ids) || ids.empty()) return;
    // One transaction for the whole pass: every flag write of it is
    // committed together.
    CDb::TransactionScope scope(db->GetConnection());
    for (const uint32_t id : ids) {
        std::vector<std::string> folders;
        fs::SSourcePath first;
        if (!db->GetTopLevelFolders(id, folders, first) || !fs::IsLocalKind(first.kind)) continue;
        // The storage of a library folder always answers "available" here, so
        // only the folders themselves count.
        uint32_t present = 0;
        for (const std::string& folder : folders)
            if (fs::DirectoryExists(folder.c_str(), static_cast<uint32_t>(folder.size())))
                ++present;
        SSourceRecord record;
        if (!GetSourceInfo(id, record, false)) continue;
        if (present > 0) {
            // A source the user switched off stays off.
            if (record.Ignore && !record.IgnoreUser)
                SetSourceEnabled(id, true, false, postDbUpdate);
        } else if (!record.Ignore) {
            SetSourceEnabled(id, false, false, postDbUpdate);
        }
    }
    if (postDbUpdate) {
        if (IDialogWindow* dialog = Ports().FindFolderListDialog()) {
            RefreshFolderBrowserRoots(dialog, GetLocalRoots());
            Ports().OnUserActivity();
        }
    }
}

std::string CPlayerLists::GetLocalRoots() const {
    std::string roots = util::GetPlatformFeature(kFeatureDeviceRoot) != 0 ? "/;" : "";
    roots += "idoc://;";
    if (!fs::MusicPlaceFolder().empty()) roots += "uwpm://;";
    for (const std::string& folder : fs::ExternalStorageFolders())
        if (!folder.empty()) roots += folder + ";";
    return roots;
}

void CPlayerLists::DisableNetworkSources(bool postDbUpdate) {
    CDb* db = GetPlayerDatabase();
    if (db == nullptr) return;
    std::vector<uint32_t> ids;
    if (!db->GetPlaylistIds(ids)) return;
    for (const uint32_t id : ids) {
        fs::SSourcePath first;
        if (!FirstTopFolder(*db, id, first)) continue;
        SSourceRecord record;
        if (!GetSourceInfo(id, record, false) || record.Ignore) continue;
        if (fs::IsShareOrUpnpKind(first.kind)) SetSourceEnabled(id, false, false, postDbUpdate);
    }
}

bool CPlayerLists::IsFtpSourceCandidate(int32_t sourceId) const {
    if (sourceId <= 0 || util::GetPlatformFeature(kFeatureFtpServer) == 0) return false;
    CDb* db = GetPlayerDatabase();
    SSourceRecord record;
    if (db == nullptr || !GetSourceInfo(static_cast<uint32_t>(sourceId), record, false) ||
        record.Ignore)
        return false;
    fs::SSourcePath first;
    if (!FirstTopFolder(*db, static_cast<uint32_t>(sourceId), first)) return false;
    return first.Is(fs::kSourceLocal) || fs::IsDocumentsOrMountKind(first.kind);
}

bool CPlayerLists::CanServeSourceOverFtp(int32_t sourceId) const {
    return IsFtpSourceCandidate(sourceId);
}

}  // namespace ovix::mp
