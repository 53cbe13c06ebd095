// The bodies of the tasks that keep the library views, play lists, ratings
// and library sources in step with the library database: the database's
// updates, the list refreshes, the sources' enabling, changes and rescans,
// the granted folders, the ratings, the analysis results and the restore of
// a backup. The core posts them (core/library_task_posts.cpp) and its queue
// runs them; what they need of the parts above the lists (the playback, the
// DSP, the host and the screens) they ask through the lists' port.
//
// Every body first checks that the node's type and payload size are its own
// and does nothing otherwise. Main thread, under the global player lock.
#include <array>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "fs/platform_places.h"
#include "oxalib/oxalcp/log.h"
#include "player/core/backup_restore.h"
#include "player/core/event_bus.h"
#include "player/core/player_posts.h"
#include "player/core/task_body_helpers.h"
#include "player/lists/lists_part.h"
#include "player/lists/lists_part_data.h"
#include "player/ports/folder_browser.h"
#include "player/ports/lists_ports.h"
#include "player/tasks/library_task_args.h"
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

// Delays of the bodies' own posts.
constexpr uint32_t kSourcesChangedDelayMs = 2000;
constexpr uint32_t kRetryDelayMs = 1000;
// The rating lists (one per rating 0 to 5) and their browser category.
constexpr int32_t kRatingListKind = 11;
constexpr uint64_t kHighestRating = 5;
constexpr int32_t kRatingCategoryIndex = 10;
constexpr int32_t kTempoCategoryIndex = 11;

// A list's entries changed: their texts and order, then the id index.
void RefreshListEntries(CPlayList& list) {
    list.UpdateEntryTitles();
    list.RebuildIndex();
}
// A track whose rating changed leaves the open list of its old rating for
// the list of the new one, so that the ratings category shows it where the
// library now files it. Lists that are not open are read anew when opened.
void MoveBetweenRatingLists(CPlayerLists& player, lists::IListsPorts& ports, uint64_t trackId,
                            int32_t rating) {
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
            if (old == player.ActiveList() && target != nullptr)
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
    if (ports.HasBrowserLayer()) ports.RefreshCategoryCount(kRatingCategoryIndex, true);
    if (oxalcp::CLog* log = util::GetLogger())
        log->information("MP", "rating %d of track %llu filed in the rating lists", rating,
                         static_cast<unsigned long long>(trackId));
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
// The open tempo lists a tempo belongs to: its range's list (the range word
// is the list's id) and the list of that exact tempo (the tempo in both
// halves of the id), as the tempo category names them.
std::array<CPlayList*, 2> OpenTempoLists(CPlayerLists& player, int32_t bpm) {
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
void FileTempoResult(CPlayerLists& player, uint64_t trackId, bool added, int32_t bpm) {
    // The first tempo of a library brings its category in.
    if (added && !player.Ports().CategoryShown(kTempoCategoryIndex))
        player.Ports().PostListsRefresh(false, true, true);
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
}  // namespace

void CPlayerLists::DbUpdatedTask(oxautil::EventObject* task) {
    const auto* payload = TaskPayload<STaskPayload<kTaskDbUpdated>>(task);
    if (payload == nullptr) return;
    const auto args = ReadArgs<kTaskDbUpdated, SDbUpdatedArgs>(payload);
    // A new source's job reports with the all-songs flag.
    if (args.openAllSongs != 0) NewMusicSourceReported();
    if (IsScanInProgress() || Ports().IsBusy()) {
        if (args.quiet == 0) Lists().DeferDbUpdate();
        return;
    }
    bool posted = false;
    if (args.quiet == 0 || Lists().DeferredDbUpdates() != 0) {
        if (Ports().InterfaceSuspended() || !Lists().BrowserRebuildPending()) {
            STaskPayload<kTaskSourcesChanged>* changed = nullptr;
            oxautil::EventObject* next = MakeTaskOf<kTaskSourcesChanged>(
                BodyOf<&CPlayerLists::SourcesChangedTask>, &changed);
            changed->ids = new std::set<uint32_t>{static_cast<uint32_t>(args.sourceId)};
            next->delay = kSourcesChangedDelayMs;
            const auto id = static_cast<uint32_t>(args.sourceId);
            Ports().TaskQueue().PostTaskMerge(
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
    if (posted && args.openAllSongs != 0 && ActiveList() == nullptr &&
        Ports().CurrentSound() == 0) {
        Ports().OpenAllSongs();
        opened = true;
    }
    if (Ports().InterfaceSuspended()) {
        Lists().SetBrowserRebuildPending(true);
    } else {
        if (posted) Ports().PostListsRefresh(false, opened, true);
        Ports().UpdateScanIndicator(0);
    }
    Lists().ClearDeferredDbUpdates();
    Ports().NoticeIfFirstScanLeftNoSong();
    // Sent in this frame: what it tells of is done, and waiting for the next
    // frame (20 ms in the background) would only make the notice late.
    Ports().SendPlatformMessageNow("DB_UPDATED");
}

void CPlayerLists::SourcesChangedTask(oxautil::EventObject* task) {
    const auto* payload = TaskPayload<STaskPayload<kTaskSourcesChanged>>(task);
    if (payload == nullptr || payload->ids == nullptr) return;
    ReloadAfterSourcesChanged(*payload->ids);
}

void CPlayerLists::ListsRefreshTask(oxautil::EventObject* task) {
    const auto* payload = TaskPayload<STaskPayload<kTaskListsRefresh>>(task);
    if (payload == nullptr) return;
    const auto args = ReadArgs<kTaskListsRefresh, SListsRefreshArgs>(payload);
    // Nothing changed since the browser was built after the last ask: a
    // rebuild would only drop what the user opened meanwhile.
    const bool builtSinceAsk = Ports().BrowserBuiltSinceRefreshAsk();
    if (!builtSinceAsk || Ports().InterfaceSuspended() || Lists().BrowserRebuildPending())
        RebuildLibraryViews();
    if (args.rebuildMainList != 0) RefreshMainList();
    if (args.resetArt != 0) {
        // The art goes, and with it the track's candidates: the library may
        // hold other art now, so the next refresh looks again.
        Ports().FadeOutAlbumArt();
        Ports().ForgetArtCandidates();
        Ports().PostAlbumArtRefresh();
    }
}

void CPlayerLists::ListRefreshTask(oxautil::EventObject* task) {
    const auto* payload = TaskPayload<STaskPayload<kTaskListRefresh>>(task);
    if (payload == nullptr) return;
    const auto args = ReadArgs<kTaskListRefresh, SListKindArgs>(payload);
    if (Ports().InterfaceSuspended()) {
        Ports().PostListRefresh(args.kind, static_cast<int32_t>(kRetryDelayMs));
        return;
    }
    Ports().RefreshBrowserList(args.kind);
    Ports().RearmFrameTimer();
}

void CPlayerLists::SourceEnableTask(oxautil::EventObject* task) {
    const auto* payload = TaskPayload<STaskPayload<kTaskSourceEnable>>(task);
    if (payload == nullptr) return;
    const auto args = ReadArgs<kTaskSourceEnable, SSourceEnableArgs>(payload);
    SetSourceEnabled(static_cast<uint32_t>(args.sourceId), args.enable == 1, args.immediate != 0,
                     true);
}

void CPlayerLists::DocumentsRescanTask(oxautil::EventObject* task) {
    if (TaskPayload<STaskPayload<kTaskDocumentsRescan>>(task) == nullptr) return;
    if (IsScanInProgress()) {
        oxautil::EventObject* again =
            MakeTaskOf<kTaskDocumentsRescan>(BodyOf<&CPlayerLists::DocumentsRescanTask>);
        again->delay = kRetryDelayMs;
        Ports().PostTaskReplace(again);
        return;
    }
    RescanDocumentsSource(1, 1);
}

void CPlayerLists::EqBindingRemovedTask(oxautil::EventObject* task) {
    const auto* payload = TaskPayload<STaskPayload<kTaskEqBindingRemoved>>(task);
    if (payload == nullptr) return;
    const auto args = ReadArgs<kTaskEqBindingRemoved, SEqBindingArgs>(payload);
    Ports().ForgetEqBinding(args.category, args.key);
}

void CPlayerLists::SourceModifiedTask(oxautil::EventObject* task) {
    const auto* payload = TaskPayload<STaskPayload<kTaskSourceModified>>(task);
    if (payload == nullptr) return;
    const auto args = ReadArgs<kTaskSourceModified, SSourceModifiedArgs>(payload);
    const SEventArg source{kEventArgId, static_cast<int64_t>(args.sourceId)};
    if (args.added != 0) {
        Ports().DispatchOnBus("DEVENT_TYPE__SRC_ADD", &source);
    } else if (args.deleted != 0) {
        if (Ports().FtpServerSource() == static_cast<int32_t>(args.sourceId))
            Ports().SetFtpServerSource(0);
        Ports().PostDbUpdated(static_cast<int32_t>(args.sourceId), false, false, false);
        Ports().DispatchOnBus("DEVENT_TYPE__SRC_DEL", &source);
    }
    Ports().PostPlatformMessage("DB_SOURCE_MODIFIED", false);
}

void CPlayerLists::FolderAccessTask(oxautil::EventObject* task) {
    const auto* payload = TaskPayload<STaskPayload<kTaskFolderAccess>>(task);
    if (payload == nullptr || payload->text == nullptr) return;
    const auto args = ReadArgs<kTaskFolderAccess, SFolderAccessArgs>(payload);
    const std::string url = GrantFolder(*payload->text, args.granted != 0);
    if (IDialogWindow* dialog = Ports().FindFolderListDialog())
        UpdateFolderRow(dialog, url, args.granted != 0);
    if (args.addAsSource != 0)
        AddFolderSources({url});
    else
        Ports().QueueCommand(kCommandLibraryRescan, 1, kRescanSourcePaths);
    Ports().OnUserActivity();
}

void CPlayerLists::LibraryJobDoneTask(oxautil::EventObject* task) {
    if (TaskPayload<STaskPayload<kTaskLibraryJobDone>>(task) == nullptr) return;
    Ports().PostDbUpdated(-1, false, false, false);
    Ports().UpdateBusyIndicator(0);
}

void CPlayerLists::ClearListTask(oxautil::EventObject* task) {
    const auto* payload = TaskPayload<STaskPayload<kTaskClearList>>(task);
    if (payload == nullptr) return;
    const auto args = ReadArgs<kTaskClearList, SClearListArgs>(payload);
    Ports().ClearPlayList(args.kind, args.id);
}

void CPlayerLists::MediaServerUpdateTask(oxautil::EventObject* task) {
    if (TaskPayload<STaskPayload<kTaskMediaServerUpdate>>(task) == nullptr) return;
    upnp::srv::NotifyContentChanged();
}

void CPlayerLists::RestoreBackupTask(oxautil::EventObject* task) {
    auto* payload = TaskPayload<STaskPayload<kTaskRestoreBackup>>(task);
    if (payload == nullptr || payload->text == nullptr) return;
    // Another backup or restore running counts as busy.
    if (IsIdleForRestart() && ApplyRestore(*payload->text)) return;
    // Again in a second; the path moves into the new task.
    STaskPayload<kTaskRestoreBackup>* again = nullptr;
    oxautil::EventObject* next =
        MakeTaskOf<kTaskRestoreBackup>(BodyOf<&CPlayerLists::RestoreBackupTask>, &again);
    again->text = std::exchange(payload->text, nullptr);
    Ports().PostTaskDelayed(next, static_cast<int32_t>(kRetryDelayMs));
}

void CPlayerLists::SetRatingTask(oxautil::EventObject* task) {
    const auto* payload = TaskPayload<STaskPayload<kTaskSetRating>>(task);
    if (payload == nullptr || !Ports().RowValues().Rating) return;
    const auto args = ReadArgs<kTaskSetRating, STrackRatingArgs>(payload);
    SetTrackRating(args.trackId, args.rating, true);
}

void CPlayerLists::RatingChangedTask(oxautil::EventObject* task) {
    const auto* payload = TaskPayload<STaskPayload<kTaskRatingChanged>>(task);
    if (payload == nullptr || !Ports().RowValues().Rating) return;
    const auto args = ReadArgs<kTaskRatingChanged, STrackRatingArgs>(payload);
    MoveBetweenRatingLists(*this, Ports(), args.trackId, args.rating);
    if (static_cast<int64_t>(args.trackId) == GetCurrentTrackId()) Ports().PostRatingRefresh();
    Ports().RearmFrameTimer();
}

void CPlayerLists::TrackGainStateTask(oxautil::EventObject* task) {
    const auto* payload = TaskPayload<STaskPayload<kTaskTrackGainState>>(task);
    if (payload == nullptr || Ports().InterfaceSuspended()) return;
    uint8_t bytes[2] = {};
    std::memcpy(bytes, payload->args, sizeof bytes);
    Ports().UpdateReplayGainState();
    ShowGainWarning(bytes[0] == 0 || bytes[1] != 0);
    Ports().UpdateEqWidgets();
}

void CPlayerLists::AnalysisResultTask(oxautil::EventObject* task) {
    const auto* payload = TaskPayload<STaskPayload<kTaskAnalysisResult>>(task);
    if (payload == nullptr) return;
    const auto args = ReadArgs<kTaskAnalysisResult, SAnalysisResultArgs>(payload);
    if (args.gainResult == 0) {
        if (args.trackId != 0 || args.added != 0) {
            FileTempoResult(*this, args.trackId, args.added != 0, args.tempoBpm);
            Ports().PostListRefreshByIndex(kTempoCategoryIndex, false);
        } else {
            // Every tempo result was cleared: no tempo list stays open.
            if (ActiveList() != nullptr && ActiveList()->type == kListTempo)
                ActivatePlayList(nullptr, true, true);
            ReleasePlayListsOfKind(kListTempo);
            Ports().PostListsRefresh(false, true, true);
        }
    } else if (static_cast<int64_t>(args.trackId) == GetCurrentTrackId()) {
        Ports().ApplyTrackGain();
    }
    if (args.trackId != 0 && !Ports().InterfaceSuspended())
        Ports().ShowAnalysisResult(args.trackId);
}

}  // namespace ovix::mp
