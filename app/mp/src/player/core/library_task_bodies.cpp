// The task bodies that keep the library views, play lists, ratings and
// library sources in step with the library database, and the posts that
// queue them. Work of other threads (the source jobs, the rating writer),
// dialogs and the platform reaches the main thread this way.
//
// Every body first checks that the node's type and payload size are its own
// and does nothing otherwise. Posts run on any thread (under the queue's
// mutex); bodies on the main thread under the global player lock.
#include <array>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "db/db.h"
#include "fs/platform_places.h"
#include "online/install.h"
#include "online/radio_directory.h"
#include "ovixgfx/gui.h"
#include "oxalib/oxalcp/log.h"
#include "player/core/backup_restore.h"
#include "player/core/event_bus.h"
#include "player/core/player_posts.h"
#include "player/core/task_body_helpers.h"
#include "player/player.h"
#include "player/ports/folder_browser.h"
#include "player/ports/player_hosts.h"
#include "player/tasks/task_queue.h"
#include "player/tasks/task_types.h"
#include "playlists/library_tree.h"
#include "playlists/list_kinds.h"
#include "playlists/play_list.h"
#include "services/app_log.h"
#include "upnp/srv/device_host.h"

namespace ovix::mp {

namespace {

using task_bodies::ReadArgs;
using task_bodies::WriteArgs;
using QueueLock = oxa::threads::unique_lock<oxa::threads::mutex>;

// Delays of the posts.
constexpr uint32_t kSourcesChangedDelayMs = 2000;
constexpr uint32_t kListsRefreshDelayMs = 2000;
constexpr uint32_t kSourceEnableDelayMs = 1000;
constexpr uint32_t kRetryDelayMs = 1000;
constexpr uint32_t kMediaServerDelayMs = 1000;
// The rating lists (one per rating 0 to 5) and their browser category.
constexpr int32_t kRatingListKind = 11;
constexpr uint64_t kHighestRating = 5;
constexpr int32_t kRatingCategoryIndex = 10;
constexpr int32_t kTempoCategoryIndex = 11;

// The arguments of the bodies, after the body pointer.
struct SDbUpdatedArgs {  // 40
    int32_t sourceId;
    uint8_t quiet;
    uint8_t openAllSongs;
    uint8_t third;
};
struct SListKindArgs {  // 42
    int32_t kind;
};
struct SSourceEnableArgs {  // 43
    int32_t sourceId;
    int32_t enable;
    uint8_t immediate;
};
struct SEqBindingArgs {  // 69
    int32_t category;
    uint64_t key;
    uint8_t flag;
};
struct SFolderAccessArgs {  // 105, after its path
    uint8_t granted;
    uint8_t addAsSource;
};
struct SClearListArgs {  // 116
    int32_t kind;
    uint64_t id;
};
struct SAnalysisResultArgs {  // 44
    uint64_t trackId;
    uint8_t gainResult;  // 1 a normaliser result, 0 a tempo result
    uint8_t added;
    int32_t tempoBpm;
};
struct STrackRatingArgs {  // 13, 14
    uint64_t trackId;
    int32_t rating;
};

// Moves a queued task to a new delay (the queue keeps ready and delayed
// tasks apart). The caller holds the queue's mutex.
void Redelay(oxautil::EventQueue& queue, oxautil::EventObject* task, uint32_t delayMs) {
    queue.unlink(task);
    task->delay = delayMs;
    queue.add(task);
}

// A list's entries changed: their texts and order, then the id index.
void RefreshListEntries(CPlayList& list) {
    list.UpdateEntryTitles();
    list.RebuildIndex();
}
// A track whose rating changed leaves the open list of its old rating for
// the list of the new one, so that the ratings category shows it where the
// library now files it. Lists that are not open are read anew when opened.
void MoveBetweenRatingLists(CPlayer& player, uint64_t trackId, int32_t rating) {
    if (rating < 0 || static_cast<uint64_t>(rating) > kHighestRating) return;
    const auto ratingId = static_cast<uint64_t>(rating);
    CPlayList* old = nullptr;
    PLEntry* entry = nullptr;
    for (uint64_t id = 0; id <= kHighestRating && old == nullptr; ++id) {
        if (id == ratingId) continue;
        CPlayList* list = player.FindPlayList(kRatingListKind, id);
        PLPosition at;
        if (list != nullptr && list->FindEntryPos(at, trackId)) {
            old = list;
            entry = list->EntryAt(at);
        }
    }
    if (old != nullptr && entry != nullptr) {
        CPlayList* target = player.FindOrLoadPlayList(kRatingListKind, ratingId, nullptr);
        // The target shares the entry before the old list lets go of it.
        if (target != nullptr && target->AddEntry(entry, false)) RefreshListEntries(*target);
        old->RemoveEntry(entry);
        if (old->GetEntryCount() != 0) {
            RefreshListEntries(*old);
        } else {
            // An emptied list goes; playing on in it goes on in the new one.
            if (old == player.activeList && target != nullptr)
                player.ActivatePlayList(target, false, true);
            player.ReleasePlayList(old, nullptr);
        }
    } else if (CPlayList* open = player.FindPlayList(kRatingListKind, ratingId)) {
        // No open list held it: the new rating's list takes the track's entry
        // as the library files it now.
        std::unique_ptr<CPlayList> fresh(
            player.OpenPlayList(kRatingListKind, ratingId, false, nullptr));
        PLPosition at;
        if (fresh != nullptr && fresh->FindEntryPos(at, trackId) &&
            open->AddEntry(fresh->EntryAt(at), false))
            RefreshListEntries(*open);
    }
    if (player.GetCurrentBrowserLayer() != nullptr)
        player.RefreshCategoryCount(kRatingCategoryIndex, true);
    if (oxalcp::CLog* log = util::GetLogger())
        log->information("MP", "rating %d of track %lld filed in the rating lists", rating,
                         static_cast<long long>(trackId));
}
// The gain control shows the gain as it is: how it would mark a track
// whose ReplayGain was not found is settled nowhere, so it marks nothing;
// the equaliser and gain refresh after this shows the gain in force.
void ShowGainWarning(bool warn) { (void)warn; }
// The granted folder joins the platform places' roots, or a withdrawn one
// leaves them; either way its folder URL ("uwps://" + path).
std::string GrantFolder(const std::string& path, bool granted) {
    return granted ? fs::AddGrantedPlace(path) : fs::RemoveGrantedPlace(path);
}
// A granted folder joins the open browser's roots; a withdrawn one leaves.
void UpdateFolderRow(IDialogWindow* dialog, const std::string& url, bool granted) {
    ui::SetFolderBrowserExtraRoot(dialog, url, granted);
}
// The art goes, and with it the track's candidates: the library may hold
// other art now, so the next refresh looks again.
void ResetArtWithFade(CPlayer& player) {
    player.StartAlbumArtFade(nullptr);
    player.artCandidates.Clear();
    player.PostAlbumArtRefresh();
}
// The open tempo lists a tempo belongs to: its range's list (the range word
// is the list's id) and the list of that exact tempo (the tempo in both
// halves of the id), as the tempo category names them.
std::array<CPlayList*, 2> OpenTempoLists(CPlayer& player, int32_t bpm) {
    const uint64_t range = libtree::GetTempoRangeBounds(bpm);
    const uint64_t exact =
        (static_cast<uint64_t>(static_cast<uint32_t>(bpm)) << 32) | static_cast<uint32_t>(bpm);
    return {range != 0 ? player.FindPlayList(kListTempo, range) : nullptr,
            player.FindPlayList(kListTempo, exact)};
}
// A stored tempo files its track into the open lists of that tempo, a
// cleared one takes it out of them, so the tempo category shows the track
// where the library now files it. Lists that are not open read the library
// anew when they open.
void FileTempoResult(CPlayer& player, uint64_t trackId, bool added, int32_t bpm) {
    // The first tempo of a library brings its category in.
    if (added && player.categoryShown[kTempoCategoryIndex] == 0)
        player.PostListsRefresh(false, true, true);
    const std::array<CPlayList*, 2> lists = OpenTempoLists(player, bpm);
    if (lists[0] == nullptr && lists[1] == nullptr) return;
    CPlayList* loaded = nullptr;
    PLEntry* entry = nullptr;
    if (added) {
        CPlayList* songs = player.FindOrLoadPlayList(kListAllSongs, kAllSongsListId, &loaded);
        PLPosition at;
        if (songs != nullptr && songs->FindEntryPos(at, trackId)) entry = songs->EntryAt(at);
    }
    for (CPlayList* list : lists) {
        if (list == nullptr) continue;
        PLPosition at;
        const bool holds = list->FindEntryPos(at, trackId);
        if (added ? (entry == nullptr || holds || !list->AddEntry(entry, false)) : !holds) continue;
        if (!added) list->RemoveEntry(list->EntryAt(at));
        RefreshListEntries(*list);
        player.SelectPlayList(list, true, false);
    }
    // The all-songs list loaded for the entry goes again; the tempo lists
    // share the entry.
    if (loaded != nullptr) player.ReleasePlayList(loaded, nullptr);
}
// The open analysis results screen rereads the track's row: its window hears
// event 7 with the track id in the 64-bit parameter (the screen's own
// constant names the same event).
constexpr const char* kNormalizeWindowId = "NORMALIZE";
constexpr int32_t kNormalizeResultEvent = 7;
void PassToNormalizeWindow(CPlayer& player, uint64_t trackId) {
    if (player.guiRoot == nullptr) return;
    gfx::IGUIWindow* window = player.guiRoot->FindWindow(kNormalizeWindowId);
    if (window == nullptr || window->IsClosing()) return;
    const gfx::SGUIWindowParams params{0, trackId, 0};
    window->PostEvent(kNormalizeResultEvent, &params);
}
}  // namespace

// ---- Posts ----

void CPlayerTasks::PostDbUpdated(int32_t sourceId, bool quiet, bool openAllSongs, bool thirdFlag) {
    STaskPayload<kTaskDbUpdated>* payload = nullptr;
    oxautil::EventObject* task = MakeTaskOf<kTaskDbUpdated>(&CPlayer::DbUpdatedTask, &payload);
    WriteArgs(payload, SDbUpdatedArgs{sourceId, static_cast<uint8_t>(quiet ? 1 : 0),
                                      static_cast<uint8_t>(openAllSongs ? 1 : 0),
                                      static_cast<uint8_t>(thirdFlag ? 1 : 0)});
    PostTask(task);
}

void CPlayerTasks::PostListsRefresh(bool, bool rebuildMainList, bool resetArt) {
    STaskPayload<kTaskListsRefresh>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskListsRefresh>(&CPlayer::ListsRefreshTask, &payload);
    WriteArgs(payload, SListsRefreshArgs{static_cast<uint8_t>(rebuildMainList ? 1 : 0),
                                         static_cast<uint8_t>(resetArt ? 1 : 0)});
    task->delay = kListsRefreshDelayMs;
    browserBuildsAtRefreshAsk.store(browserBuilds.load());
    taskQueue->PostTaskMerge(task, [](oxautil::EventObject* queued, oxautil::EventObject* fresh) {
        auto* into = TaskPayload<STaskPayload<kTaskListsRefresh>>(queued);
        const auto* from = TaskPayload<STaskPayload<kTaskListsRefresh>>(fresh);
        if (into == nullptr || from == nullptr) return;
        auto merged = ReadArgs<kTaskListsRefresh, SListsRefreshArgs>(into);
        const auto added = ReadArgs<kTaskListsRefresh, SListsRefreshArgs>(from);
        merged.rebuildMainList |= added.rebuildMainList;
        merged.resetArt |= added.resetArt;
        WriteArgs(into, merged);
    });
}

void CPlayerTasks::PostListRefresh(int32_t listKind, int32_t delayMs) {
    STaskPayload<kTaskListRefresh>* payload = nullptr;
    oxautil::EventObject* task = MakeTaskOf<kTaskListRefresh>(&CPlayer::ListRefreshTask, &payload);
    WriteArgs(payload, SListKindArgs{listKind});
    task->delay = delayMs > 0 ? static_cast<uint32_t>(delayMs) : 0;
    taskQueue->PostTaskReplaceMatching(task, [listKind](oxautil::EventObject* queued) {
        const auto* p = TaskPayload<STaskPayload<kTaskListRefresh>>(queued);
        return p != nullptr && ReadArgs<kTaskListRefresh, SListKindArgs>(p).kind == listKind;
    });
}

void CPlayerTasks::PostSourceEnable(uint32_t source, bool disable, bool immediate) {
    const SSourceEnableArgs args{static_cast<int32_t>(source), disable ? 0 : 1,
                                 static_cast<uint8_t>(immediate ? 1 : 0)};
    {
        oxautil::EventQueue& queue = GetTaskQueue();
        QueueLock lock(queue.mutex());
        oxautil::EventQueue::event_list queued;
        queue.collect(kTaskSourceEnable, queued);
        for (oxautil::EventObject* task : queued) {
            auto* p = TaskPayload<STaskPayload<kTaskSourceEnable>>(task);
            if (p == nullptr ||
                ReadArgs<kTaskSourceEnable, SSourceEnableArgs>(p).sourceId != args.sourceId)
                continue;
            WriteArgs(p, args);
            if (immediate) Redelay(queue, task, 0);
            return;
        }
    }
    STaskPayload<kTaskSourceEnable>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskSourceEnable>(&CPlayer::SourceEnableTask, &payload);
    WriteArgs(payload, args);
    PostTaskDelayed(task, immediate ? 0 : static_cast<int32_t>(kSourceEnableDelayMs));
}

void CPlayerTasks::PostSetRating(uint64_t trackId, int32_t rating) {
    STaskPayload<kTaskSetRating>* payload = nullptr;
    oxautil::EventObject* task = MakeTaskOf<kTaskSetRating>(&CPlayer::SetRatingTask, &payload);
    WriteArgs(payload, STrackRatingArgs{trackId, rating});
    PostTask(task);
}

void CPlayerTasks::PostClearList(SListRef list) {
    const SClearListArgs args{list.kind, list.id};
    STaskPayload<kTaskClearList>* payload = nullptr;
    oxautil::EventObject* task = MakeTaskOf<kTaskClearList>(&CPlayer::ClearListTask, &payload);
    WriteArgs(payload, args);
    {
        oxautil::EventQueue& queue = GetTaskQueue();
        QueueLock lock(queue.mutex());
        oxautil::EventQueue::event_list queued;
        queue.collect(kTaskClearList, queued);
        bool same = false;
        for (oxautil::EventObject* other : queued) {
            const auto* p = TaskPayload<STaskPayload<kTaskClearList>>(other);
            if (p == nullptr) continue;
            const auto waiting = ReadArgs<kTaskClearList, SClearListArgs>(p);
            same = same || (waiting.kind == args.kind && waiting.id == args.id);
        }
        if (!same) {
            queue.add(task);
            return;
        }
    }
    // One for the same list waits already.
    ovix::mp::ReleaseTask(task);
}

void CPlayerTasks::PostFolderAccess(const char* path, bool granted, bool addAsSource) {
    if (path == nullptr || *path == 0) return;
    STaskPayload<kTaskFolderAccess>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskFolderAccess>(&CPlayer::FolderAccessTask, &payload);
    payload->text = new std::string(path);
    WriteArgs(payload, SFolderAccessArgs{static_cast<uint8_t>(granted ? 1 : 0),
                                         static_cast<uint8_t>(addAsSource ? 1 : 0)});
    PostTask(task);
}

void CPlayerTasks::PostBpmListUpdate(uint64_t trackId, bool removed, bool added, int32_t tempoBpm) {
    STaskPayload<kTaskAnalysisResult>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskAnalysisResult>(&CPlayer::AnalysisResultTask, &payload);
    // Always a tempo result: a removal is one that is not added (the body
    // would take any other first byte for a normaliser result).
    WriteArgs(payload, SAnalysisResultArgs{
                           trackId, 0, static_cast<uint8_t>(added && !removed ? 1 : 0), tempoBpm});
    PostTask(task);
}

void CPlayerTasks::PostAnalysisTask(uint64_t trackId, uint8_t gain, uint8_t added,
                                    int32_t tempoBpm) {
    STaskPayload<kTaskAnalysisResult>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskAnalysisResult>(&CPlayer::AnalysisResultTask, &payload);
    WriteArgs(payload, SAnalysisResultArgs{trackId, gain, added, tempoBpm});
    PostTask(task);
}

void CPlayerTasks::PostMediaServerUpdate() {
    oxautil::EventObject* task =
        MakeTaskOf<kTaskMediaServerUpdate>(&CPlayer::MediaServerUpdateTask);
    task->delay = kMediaServerDelayMs;
    PostTaskReplace(task);
}

// ---- Bodies ----

void CPlayerTasks::DbUpdatedTask(oxautil::EventObject* task) {
    const auto* payload = TaskPayload<STaskPayload<kTaskDbUpdated>>(task);
    if (payload == nullptr) return;
    const auto args = ReadArgs<kTaskDbUpdated, SDbUpdatedArgs>(payload);
    // A new source's job reports with the all-songs flag.
    if (args.openAllSongs != 0) Self().NewMusicSourceReported();
    if (Self().IsScanInProgress() || Self().IsBusy()) {
        if (args.quiet == 0) ++deferredDbUpdates;
        return;
    }
    bool posted = false;
    if (args.quiet == 0 || deferredDbUpdates != 0) {
        if (uiSuspended || !browserRebuildPending) {
            STaskPayload<kTaskSourcesChanged>* changed = nullptr;
            oxautil::EventObject* next =
                MakeTaskOf<kTaskSourcesChanged>(&CPlayer::SourcesChangedTask, &changed);
            changed->ids = new std::set<uint32_t>{static_cast<uint32_t>(args.sourceId)};
            next->delay = kSourcesChangedDelayMs;
            const auto id = static_cast<uint32_t>(args.sourceId);
            taskQueue->PostTaskMerge(
                next, [id](oxautil::EventObject* queued, oxautil::EventObject*) {
                    auto* p = TaskPayload<STaskPayload<kTaskSourcesChanged>>(queued);
                    if (p == nullptr) return;
                    if (p->ids == nullptr) p->ids = new std::set<uint32_t>;
                    p->ids->insert(id);
                });
            posted = true;
        }
    }
    bool opened = false;
    if (posted && args.openAllSongs != 0 && activeList == nullptr && CurrentSound() == 0) {
        Self().OpenAllSongs(false, false);
        opened = true;
    }
    if (uiSuspended) {
        browserRebuildPending = true;
    } else {
        if (posted) PostListsRefresh(false, opened, true);
        Self().UpdateScanIndicator(0);
    }
    deferredDbUpdates = 0;
    Self().NoticeIfFirstScanLeftNoSong();
    // Sent in this frame: what it tells of is done, and waiting for the next
    // frame (20 ms in the background) would only make the notice late.
    Self().SendPlatformMessageNow("DB_UPDATED");
}

void CPlayerTasks::SourcesChangedTask(oxautil::EventObject* task) {
    const auto* payload = TaskPayload<STaskPayload<kTaskSourcesChanged>>(task);
    if (payload == nullptr || payload->ids == nullptr) return;
    Self().ReloadAfterSourcesChanged(*payload->ids);
}

void CPlayerTasks::ListsRefreshTask(oxautil::EventObject* task) {
    const auto* payload = TaskPayload<STaskPayload<kTaskListsRefresh>>(task);
    if (payload == nullptr) return;
    const auto args = ReadArgs<kTaskListsRefresh, SListsRefreshArgs>(payload);
    // Nothing changed since the browser was built after the last ask: a
    // rebuild would only drop what the user opened meanwhile.
    const bool builtSinceAsk = browserBuilds.load() != browserBuildsAtRefreshAsk.load();
    if (!builtSinceAsk || uiSuspended || browserRebuildPending) Self().RebuildLibraryViews();
    if (args.rebuildMainList != 0) Self().RefreshMainList();
    if (args.resetArt != 0) ResetArtWithFade(Self());
}

void CPlayerTasks::ListRefreshTask(oxautil::EventObject* task) {
    const auto* payload = TaskPayload<STaskPayload<kTaskListRefresh>>(task);
    if (payload == nullptr) return;
    const auto args = ReadArgs<kTaskListRefresh, SListKindArgs>(payload);
    if (uiSuspended) {
        PostListRefresh(args.kind, static_cast<int32_t>(kRetryDelayMs));
        return;
    }
    Self().RefreshBrowserList(args.kind);
    Self().RearmFrameTimer();
}

void CPlayerTasks::SourceEnableTask(oxautil::EventObject* task) {
    const auto* payload = TaskPayload<STaskPayload<kTaskSourceEnable>>(task);
    if (payload == nullptr) return;
    const auto args = ReadArgs<kTaskSourceEnable, SSourceEnableArgs>(payload);
    Self().SetSourceEnabled(static_cast<uint32_t>(args.sourceId), args.enable == 1,
                            args.immediate != 0, true);
}

void CPlayerTasks::DocumentsRescanTask(oxautil::EventObject* task) {
    if (TaskPayload<STaskPayload<kTaskDocumentsRescan>>(task) == nullptr) return;
    if (Self().IsScanInProgress()) {
        oxautil::EventObject* again =
            MakeTaskOf<kTaskDocumentsRescan>(&CPlayer::DocumentsRescanTask);
        again->delay = kRetryDelayMs;
        PostTaskReplace(again);
        return;
    }
    Self().RescanDocumentsSource(1, 1);
}

bool CPlayerTasks::PostEqBindingRemoved(uint32_t category, uint64_t id) {
    STaskPayload<kTaskEqBindingRemoved>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskEqBindingRemoved>(&CPlayer::EqBindingRemovedTask, &payload);
    if (task == nullptr) return false;
    WriteArgs(payload, SEqBindingArgs{static_cast<int32_t>(category), id, 1});
    return PostTask(task);
}

void CPlayerTasks::EqBindingRemovedTask(oxautil::EventObject* task) {
    const auto* payload = TaskPayload<STaskPayload<kTaskEqBindingRemoved>>(task);
    if (payload == nullptr) return;
    const auto args = ReadArgs<kTaskEqBindingRemoved, SEqBindingArgs>(payload);
    Self().ForgetEqBinding(args.category, args.key);
}

void CPlayerTasks::SourceModifiedTask(oxautil::EventObject* task) {
    const auto* payload = TaskPayload<STaskPayload<kTaskSourceModified>>(task);
    if (payload == nullptr) return;
    const auto args = ReadArgs<kTaskSourceModified, SSourceModifiedArgs>(payload);
    const SEventArg source{kEventArgId, static_cast<int64_t>(args.sourceId)};
    if (args.added != 0) {
        DispatchOnBus("DEVENT_TYPE__SRC_ADD", &source);
    } else if (args.deleted != 0) {
        if (services.ftpServerSource == static_cast<int32_t>(args.sourceId))
            Self().SetFtpServerSource(0);
        PostDbUpdated(static_cast<int32_t>(args.sourceId), false, false, false);
        DispatchOnBus("DEVENT_TYPE__SRC_DEL", &source);
    }
    Self().PostPlatformMessage("DB_SOURCE_MODIFIED", false);
}

void CPlayerTasks::FolderAccessTask(oxautil::EventObject* task) {
    const auto* payload = TaskPayload<STaskPayload<kTaskFolderAccess>>(task);
    if (payload == nullptr || payload->text == nullptr) return;
    const auto args = ReadArgs<kTaskFolderAccess, SFolderAccessArgs>(payload);
    const std::string url = GrantFolder(*payload->text, args.granted != 0);
    if (IDialogWindow* dialog = Self().FindFolderListDialog())
        UpdateFolderRow(dialog, url, args.granted != 0);
    if (args.addAsSource != 0)
        Self().AddFolderSources({url});
    else
        QueueCommand(kCommandLibraryRescan, 1, kRescanSourcePaths);
    Self().OnUserActivity();
}

void CPlayerTasks::LibraryJobDoneTask(oxautil::EventObject* task) {
    if (TaskPayload<STaskPayload<kTaskLibraryJobDone>>(task) == nullptr) return;
    PostDbUpdated(-1, false, false, false);
    Self().UpdateBusyIndicator(0);
}

void CPlayerTasks::ClearListTask(oxautil::EventObject* task) {
    const auto* payload = TaskPayload<STaskPayload<kTaskClearList>>(task);
    if (payload == nullptr) return;
    const auto args = ReadArgs<kTaskClearList, SClearListArgs>(payload);
    Self().ClearPlayList(args.kind, args.id);
}

void CPlayerTasks::MediaServerUpdateTask(oxautil::EventObject* task) {
    if (TaskPayload<STaskPayload<kTaskMediaServerUpdate>>(task) == nullptr) return;
    upnp::srv::NotifyContentChanged();
}

void CPlayerTasks::RestoreBackupTask(oxautil::EventObject* task) {
    auto* payload = TaskPayload<STaskPayload<kTaskRestoreBackup>>(task);
    if (payload == nullptr || payload->text == nullptr) return;
    // Another backup or restore running counts as busy.
    if (Self().IsIdleForRestart() && ApplyRestore(*payload->text)) return;
    // Again in a second; the path moves into the new task.
    STaskPayload<kTaskRestoreBackup>* again = nullptr;
    oxautil::EventObject* next =
        MakeTaskOf<kTaskRestoreBackup>(&CPlayer::RestoreBackupTask, &again);
    again->text = std::exchange(payload->text, nullptr);
    PostTaskDelayed(next, static_cast<int32_t>(kRetryDelayMs));
}

void CPlayerTasks::SetRatingTask(oxautil::EventObject* task) {
    const auto* payload = TaskPayload<STaskPayload<kTaskSetRating>>(task);
    if (payload == nullptr || !rowValues.Rating) return;
    const auto args = ReadArgs<kTaskSetRating, STrackRatingArgs>(payload);
    Self().SetTrackRating(args.trackId, args.rating, true);
}

void CPlayerTasks::RatingChangedTask(oxautil::EventObject* task) {
    const auto* payload = TaskPayload<STaskPayload<kTaskRatingChanged>>(task);
    if (payload == nullptr || !rowValues.Rating) return;
    const auto args = ReadArgs<kTaskRatingChanged, STrackRatingArgs>(payload);
    MoveBetweenRatingLists(Self(), args.trackId, args.rating);
    if (static_cast<int64_t>(args.trackId) == Self().GetCurrentTrackId()) PostRatingRefresh();
    Self().RearmFrameTimer();
}

void CPlayerTasks::TrackGainStateTask(oxautil::EventObject* task) {
    const auto* payload = TaskPayload<STaskPayload<kTaskTrackGainState>>(task);
    if (payload == nullptr || uiSuspended) return;
    uint8_t bytes[2] = {};
    std::memcpy(bytes, payload->args, sizeof bytes);
    Self().UpdateReplayGainState();
    ShowGainWarning(bytes[0] == 0 || bytes[1] != 0);
    Self().UpdateEqWidgets();
}

void CPlayerTasks::AnalysisResultTask(oxautil::EventObject* task) {
    const auto* payload = TaskPayload<STaskPayload<kTaskAnalysisResult>>(task);
    if (payload == nullptr) return;
    const auto args = ReadArgs<kTaskAnalysisResult, SAnalysisResultArgs>(payload);
    if (args.gainResult == 0) {
        if (args.trackId != 0 || args.added != 0) {
            FileTempoResult(Self(), args.trackId, args.added != 0, args.tempoBpm);
            Self().PostListRefreshByIndex(kTempoCategoryIndex, false);
        } else {
            // Every tempo result was cleared: no tempo list stays open.
            if (activeList != nullptr && activeList->type == kListTempo)
                Self().ActivatePlayList(nullptr, true, true);
            Self().ReleasePlayListsOfKind(kListTempo);
            PostListsRefresh(false, true, true);
        }
    } else if (static_cast<int64_t>(args.trackId) == Self().GetCurrentTrackId()) {
        Self().ApplyTrackGain(true);
    }
    if (args.trackId != 0 && !uiSuspended) PassToNormalizeWindow(Self(), args.trackId);
}

}  // namespace ovix::mp
