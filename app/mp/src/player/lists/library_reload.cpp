// The library reload after the database changed underneath the player: the
// open lists of the changed sources are dropped, the caches cleared, the list
// that plays (or is paused) reopened at its entry while its sound goes on,
// the library views rebuilt where the user was, and the external playlists'
// stored track counts corrected.
//
// Threads: the main thread under the global player lock, except
// RecountExternalPlaylists, which runs on the task processor's thread, uses
// the database through its own transaction and reaches the player only by
// posting the list refresh.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "db/db.h"
#include "db/library_search.h"
#include "db/track_records.h"
#include "online/install.h"
#include "online/task_processor.h"
#include "online/task_records.h"
#include "ovixsql/sql.h"
#include "oxalib/oxalcp/log.h"
#include "player/core/event_bus.h"
#include "player/lists/lists_part.h"
#include "player/lists/lists_part_data.h"
#include "player/ports/lists_ports.h"
#include "player/ports/player_hosts.h"
#include "player/ports/screen_calls.h"
#include "playlists/list_kinds.h"
#include "playlists/play_list.h"
#include "playlists/resume_refs.h"
#include "playlists/source_tasks.h"
#include "services/app_log.h"
#include "settings/setting_areas.h"
#include "sfxmini/sfx_mini.h"

namespace ovix::mp {

namespace {

// The recount waits this long after its request, so that a burst of
// playlist changes is counted once.
constexpr uint32_t kRecountDelayMs = 1000;
// The list kind of external playlist files.
constexpr int32_t kPlaylistFileKind = 2;

// Raised for the whole reload or rebuild, lowered however it ends.
class CReloadScope {
public:
    explicit CReloadScope(lists::CListsPart& part) : part_(part) { part_.SetReloading(true); }
    ~CReloadScope() { part_.SetReloading(false); }
    CReloadScope(const CReloadScope&) = delete;
    CReloadScope& operator=(const CReloadScope&) = delete;

private:
    lists::CListsPart& part_;
};

// The reload let the queue go with the other lists: its settings row is
// read again, whose parser opens the queue it names from its stored tracks,
// so that the queue stands before the list reopens and the browser counts.
void ReloadQueueSettings() {
    CDb* db = GetPlayerDatabase();
    const settings::SSettingArea& area = settings::GetSettingArea(settings::kAreaQueue);
    if (db == nullptr || area.row == nullptr || area.parser == nullptr) return;
    sql::Query select;
    select.Set("SELECT version, data FROM settings WHERE name = ?").Bind(area.row);
    const auto result = sql::SelectQuery(db->GetConnection(), select);
    if (!result || result->IsEmpty()) return;
    const sql::Row& stored = result->GetRow(0);
    const char* text = stored[1].GetText();
    const std::string data = text != nullptr ? std::string(text, stored[1].GetLength()) : "";
    area.parser(stored[0].AsUInt32(), data.c_str());
}
// A list assembled from its origin (kind 21, the search results) refreshes
// from it: the reload dropped the caches the search pointed into and kept
// its query, so the search runs again on the caches as they are now and the
// list follows its results (a song a source took away leaves it, the one
// that plays stays). False when no search stands behind the list.
bool RefreshAssembledList(CPlayerLists& player, CPlayList& list) {
    CDb* db = GetPlayerDatabase();
    if (db == nullptr || db->GetSearchState().query.length() == 0) return false;
    const WString query = db->GetSearchState().query;
    const uint32_t flags = db->GetSearchState().flags;
    db->Search(query, flags);
    return player.FillSearchResultList(list);
}

// The queue's stored rows name library songs only: a queue holding an entry
// no library song stands behind (a play list or cue sheet opened by its URL
// or path) would come back from them without it, and its sound would stop.
bool HoldsEntriesOutsideLibrary(CPlayList& list) {
    CDb* db = GetPlayerDatabase();
    if (db == nullptr) return false;
    for (PLGroup* group : list.groups)
        for (PLEntry* entry : group->entries)
            if (entry != nullptr && db->FindTrackDetails(entry->id) == nullptr) return true;
    return false;
}

// The lists a recount could not read, each said once until it reads again:
// a media server's list stays unreadable for every recount while the control
// point is off, and a line each time tells nothing new.
struct SUnreadPlaylists {
    std::mutex mutex;
    std::set<uint64_t> ids;
};
SUnreadPlaylists& UnreadPlaylists() {
    static SUnreadPlaylists unread;
    return unread;
}

void WarnUnreadPlaylist(uint64_t id) {
    {
        SUnreadPlaylists& unread = UnreadPlaylists();
        std::lock_guard<std::mutex> lock(unread.mutex);
        if (!unread.ids.insert(id).second) return;
    }
    if (oxalcp::CLog* log = util::GetLogger())
        log->warning("MP", "playlist %llu could not be read; its stored track count stays",
                     static_cast<unsigned long long>(id));
}

void NoteReadPlaylist(uint64_t id) {
    SUnreadPlaylists& unread = UnreadPlaylists();
    std::lock_guard<std::mutex> lock(unread.mutex);
    unread.ids.erase(id);
}

}  // namespace

bool CPlayerLists::HoldCurrentSoundInfo() {
    // The part's own reference; one it held before is let go.
    ovix::sfx::ISound* sound = Ports().GetCurrentSoundSlot();
    if (sound != nullptr) sound->AddRef();
    Lists().SetReloadSound(sound);
    return sound != nullptr;
}

void CPlayerLists::ReloadAfterSourcesChanged(const std::set<uint32_t>& sourceIds) {
    const CReloadScope reloading(Lists());
    // A stop or pause fading out is the user's: the sound still plays until
    // the fade ends, but the reopened list must not start it again.
    const bool wasPlaying = Ports().IsPlaying() && !Ports().StopFadeRunning();
    // A failure notice (shown, nothing loading, no sound) stays until the
    // user plays something: a sound the reopen sets up at the list's place
    // is not what failed, and the reload is no dismissal.
    const bool failureShown =
        Ports().NoticeShown() && Ports().PendingOpen() == 0 && Ports().CurrentSound() == 0;
    // The current sound is held whether it plays or not: reopened, a paused
    // track would start again from the progress the resume reference keeps
    // (whole ten-thousandths of the track at best), not from the sample the
    // pause left it at, and the next play would not go on where it stopped.
    const bool held = HoldCurrentSoundInfo();
    // A sound opened alone (a URL or a file handed over) belongs to no list
    // of the library: the library's change does not end it.
    const bool alone = ActiveList() == nullptr && Ports().CurrentSound() != 0;

    std::string resume;
    BuildResumeReference(&resume);
    std::string browserPosition;
    Ports().BuildBrowserPositionString(Ports().CurrentBrowserCategory(), browserPosition);
    Lists().SetReloadBrowserPosition(std::move(browserPosition));

    // The queue is read back from its stored rows below, and what the user
    // queued since the last save lives only in the open queue: it is stored
    // first, as a save now would store it, or the reload dropped it and the
    // next save stored the loss.
    if (FindPlayList(kListQueue, kQueueListId) != nullptr) {
        Ports().SetDirtyFlag(settings::kAreaQueue);
        Ports().SaveSettings(true);
    }

    // The sound goes on while its list is released and opened again at its
    // track, playing or not: a paused one plays on from where it stopped.
    Lists().SetReloadKeepsSound(held);
    for (const uint32_t id : sourceIds) {
        if (CPlayList* list = FindPlayList(kListSource, id)) ReleasePlayList(list, nullptr);
    }
    // Such a queue stays open as it is, its entry and sound with it, as a
    // station's list does; the stored rows' parse leaves an open queue alone.
    CPlayList* const keptQueue = ActiveList() != nullptr && ActiveList()->type == kListQueue &&
                                         HoldsEntriesOutsideLibrary(*ActiveList())
                                     ? ActiveList()
                                     : nullptr;
    ReleasePlayListsExcept(keptQueue);
    // The caches come back with what the sources' switches hide now: a
    // source switched off takes its songs out of every list.
    if (CDb* db = GetPlayerDatabase()) db->ReloadLibraryCaches(false);
    // The browser was built from the caches just dropped: the views'
    // rebuild has to run even when the browser was built after it was asked.
    Ports().NoteListsRefreshAsk();
    ReloadQueueSettings();

    if (ActiveList() != nullptr && ActiveList()->type == kListAssembled &&
        RefreshAssembledList(*this, *ActiveList())) {
        ActiveList()->UpdateEntryTitles();
        ActiveList()->RebuildIndex();
        SelectPlayList(ActiveList(), true, false);
    }

    Lists().SetReloadIdle(!wasPlaying);
    // A URL or file the user opened is on its way: the list's track does not
    // take its place, or its arrival would be dropped as older than the list's.
    if (!resume.empty() && Ports().PendingOpen() == 0 && keptQueue == nullptr) {
        OpenPlayListByRef(resume.c_str(), false);
        // A list the browser opened is only registered by the reopen (its
        // layers show it later); the playback goes on in it all the same.
        SResumeReference reference;
        if (ActiveList() == nullptr && ParseResumeReference(reference, resume)) {
            if (CPlayList* list =
                    FindPlayList(reference.listKind, static_cast<uint64_t>(reference.listId)))
                ResumeAt(list, static_cast<uint64_t>(reference.entryId),
                         static_cast<float>(reference.progress) * 0.0001f, true);
        }
    }
    Lists().SetReloadIdle(false);
    Lists().SetReloadKeepsSound(false);

    ovix::auto_deref_ptr<ovix::sfx::ISound> heldSound = Lists().TakeReloadSound();
    if (ActiveList() == nullptr && Ports().CurrentSound() != 0 && !alone) {
        // Its list is gone from the library: the sound stops with it.
        Ports().StopSoundState(true);
        Ports().CloseCurrentSound(true, true, true);
    } else if (wasPlaying) {
        // The held sound played on through the reload, its play state with
        // it: only a sound the reload lost needs its track started again.
        if (held && Ports().GetCurrentSoundSlot() != heldSound.get() && ActiveList() != nullptr &&
            ActiveList()->GetCurrentEntry() != nullptr && Ports().PendingOpen() == 0) {
            // The reload lost the sound that played: its track starts again.
            if (Ports().ChangeTrack(0, 0, nullptr)) Ports().Play(0);
        }
    }
    if (oxalcp::CLog* log = util::GetLogger()) {
        const bool kept = heldSound && Ports().GetCurrentSoundSlot() == heldSound.get();
        log->information("MP", "library reload (sources changed: %u): the current sound %s",
                         static_cast<unsigned>(sourceIds.size()), kept ? "goes on" : "is not kept");
    }
    heldSound.reset();
    if (failureShown && !Ports().NoticeShown() && Ports().PendingOpen() == 0)
        Ports().ShowFailedNotice(util::EOpenFailure::kUnknown);

    ClearUiImageCache();
    Ports().ClearItemArtCache();
    Ports().PostMediaServerUpdate();
    if (const uint64_t playlist = Lists().TakePendingPlaylistAdd()) {
        const SEventArg added{kEventArgId, static_cast<int64_t>(playlist)};
        Ports().DispatchOnBus("DEVENT_TYPE__PLIST_ADD", &added);
    }
    // A source switched off or gone takes its songs out of the views now:
    // the refresh asked with the change merges into one already queued,
    // which may come due before this reload (the start's, asked two seconds
    // before it), and the browser would then keep the dropped songs. A
    // refresh still queued finds the browser built since and leaves it.
    const bool dropped = std::any_of(sourceIds.begin(), sourceIds.end(), [](uint32_t id) {
        SSourceRecord record;
        return !GetSourceInfo(id, record, false) || record.Ignore;
    });
    if (dropped) RebuildLibraryViews();
}

void CPlayerLists::RebuildLibraryViews() {
    // The surface's loss suspends the interface too, so one flag covers both.
    if (Ports().InterfaceSuspended()) {
        Lists().SetBrowserRebuildPending(true);
        return;
    }
    const bool wasPending = Lists().BrowserRebuildPending();
    {
        const CReloadScope reloading(Lists());
        // Drops every layer with its group rows and builds the TOP list and
        // the root layers anew.
        Ports().RebuildBrowser();
        // The song list stops where it is and starts again from its top.
        ui::RewindMainList();
        const SEventArg changed{kEventArgBool, 0};
        Ports().DispatchOnBus("DEVENT_TYPE__TRACK_LIST", &changed);
        Ports().RefreshCategoryCount(Ports().CurrentBrowserCategory(), true);
        if (!Lists().ReloadBrowserPosition().empty())
            Ports().ShowListByRef(Lists().ReloadBrowserPosition().c_str());
        if (wasPending && Ports().GetCurrentSoundSlot() == nullptr) Ports().ClearTrackDisplay(0);
    }
    Lists().SetBrowserRebuildPending(false);
}

void CPlayerLists::ClearUiImageCache() {
    const std::string& folder = Ports().UiImageCacheFolder();
    // Only a folder below the caches is emptied, never a root or a relative
    // path a broken start left behind.
    if (folder.empty() || folder.front() != '/' || folder == "/") return;
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
        std::error_code ignored;
        std::filesystem::remove_all(item.path(), ignored);
    }
}

void CPlayerLists::PostExtPlaylistRecount(bool on) {
    CTaskProcessor* processor = online::GetTaskProcessor();
    if (processor == nullptr) return;
    if (!on) {
        oxautil::EventQueue::event_list queued;
        {
            oxa::threads::unique_lock<oxa::threads::mutex> lock(processor->Queue().mutex());
            while (oxautil::EventObject* task = processor->Queue().remove(kBgRecountPlaylists))
                queued.push_back(task);
        }
        for (oxautil::EventObject* task : queued) CTaskProcessor::ReleaseTask(task);
        return;
    }
    SEmptyTask record;
    record.head.handler = &OnRecountPlaylists;
    if (oxautil::EventObject* task = NewTask(kBgRecountPlaylists, record))
        processor->PostReplaceDelayed(task, kRecountDelayMs);
}

void CPlayerLists::RecountExternalPlaylists() {
    CDb* db = GetPlayerDatabase();
    if (db == nullptr) return;
    std::vector<SExtPlaylistEntry> playlists;
    db->ListExtPlaylists(playlists, CDb::kListTrackCounts);
    {
        CDb::TransactionScope scope(db->GetConnection());
        for (const SExtPlaylistEntry& stored : playlists) {
            // A file that cannot be read now (an unplugged disk, a broken
            // file) says nothing about its length: its count stays.
            int32_t count = 0;
            if (!CountPlaylistFile(stored.id, count)) {
                WarnUnreadPlaylist(stored.id);
                continue;
            }
            NoteReadPlaylist(stored.id);
            if (count != stored.trackCount) db->SetExtPlaylistTrackCount(stored.id, count);
        }
    }
    Ports().PostListRefresh(kPlaylistFileKind, 0);
}

// The main screen's first page holds no library list of its own (its
// pages are the artwork, the display and the library page, whose list is
// the browser's and is refreshed with the browser), so there is none to
// refresh here.
void CPlayerLists::RefreshMainList() {}

}  // namespace ovix::mp
