// The player's answers to the play lists, the folder scan and the source
// jobs (player/lists/player_lists_host.h), built here because most of them
// act on the song list's rows and its roller.
#include <atomic>
#include <cstdint>
#include <iterator>
#include <set>

#include "db/cache/library_cache.h"
#include "db/db.h"
#include "db/db_host.h"
#include "gfx/image/rtl_text.h"
#include "oxalib/oxalcp/log.h"
#include "player/core/player_instance.h"
#include "player/host/interface_screens.h"
#include "player/lists/player_lists_host.h"
#include "player/ports/player_hosts.h"
#include "player/state/frame_timers.h"
#include "player/state/settings_block.h"
#include "player/tasks/player_lock.h"
#include "playlists/list_export.h"
#include "playlists/lists_host.h"
#include "playlists/play_list.h"
#include "services/app_log.h"
#include "tracks/track_text.h"
#include "ui/dialogs/song_list_fill.h"
#include "ui/dialogs/song_rows.h"
#include "ui/screens/main/main_screen.h"
#include "ui/widgets/controls/bottom_ctrls.h"
#include "ui/widgets/widget_host.h"
#include "util/update_target.h"

namespace ovix::mp {

namespace {

// The library switches the scan takes: "DbNoTagWAV" (bit 0) to "DbNoPrefix"
// (bit 8) of the library flags.
constexpr std::uint32_t kScanSwitchBits = 0x1FF;

// The track list as the removal refreshes it: the roller's rows, top first.
class CTrackListView final : public IRemovalListView {
public:
    explicit CTrackListView(CPlayerInterface& player) : player_(player) {}
    uint32_t RowCount() override {
        ListRoller* roller = ui::MainScreen().listRoller;
        return roller != nullptr ? static_cast<uint32_t>(roller->Rows().size()) : 0;
    }
    PLEntry* RowEntry(uint32_t index, bool& entry_row, PLPosition& at) override {
        entry_row = false;
        ListRoller* roller = ui::MainScreen().listRoller;
        if (roller == nullptr || index >= roller->Rows().size()) return nullptr;
        UIPListFileEntry* row = UIPListFileEntry::FromLayer(roller->Rows()[index]);
        if (row == nullptr || row->GetEntry() == nullptr || !row->HasPosition()) return nullptr;
        entry_row = !row->ShowsHeader();
        at = row->GetPosition();
        return row->GetEntry();
    }
    void RefillFromCurrent(CPlayList& list) override {
        if (player_.InterfacePorts().PlayerLists().RefreshesSongList(&list)) ShowInListView(list);
    }
    void RefreshRowsFrom(CPlayList& list, const PLPosition* at) override {
        ListRoller* roller = ui::MainScreen().listRoller;
        if (at != nullptr)
            RefreshListView(list, *at, roller, true, true, false);
        else
            RefreshListViewAtCurrent(list, roller, true);
    }
    bool Coasting() override {
        const ListRoller* roller = ui::MainScreen().listRoller;
        return roller != nullptr && !roller->held() && roller->IsCoasting();
    }

private:
    CPlayerInterface& player_;
};

// Reads the tags of the entries a large playlist file's load left to be
// described, a slice a frame, while the interface draws; it leaves the
// frames once no open list has any left. Lists are found again by their keys
// at each frame: one released meanwhile is simply gone. Each slice reads the
// entries the song list's rows show first, wherever the listener scrolled or
// jumped to, and those rows show their texts at once.
class CListDescriber final : public IUpdateTarget {
public:
    explicit CListDescriber(CPlayerInterface& player) : player_(player) {
        wantedFrameIntervalMs = kFrameMs;
    }

    void Add(uint64_t key) {
        keys_.insert(key);
        if (!registered) player_.InterfacePorts().AddUpdateTargetWithInterval(this);
    }

    void Update(uint32_t /*deltaMs*/) override {
        // One list's slice a frame, the lowest key first.
        for (auto key = keys_.begin(); key != keys_.end();) {
            CPlayList* list = player_.InterfacePorts().PlayerLists().FindPlayListByKey(*key);
            if (list == nullptr) {
                key = keys_.erase(key);
                continue;
            }
            if (list->entriesToDescribe == 0) {
                // Read whole: its rows are shown again once they stand (its
                // last slice ended while they coasted).
                key = list->ShowRowsAgain() ? keys_.erase(key) : std::next(key);
                continue;
            }
            ListRoller* roller = ui::MainScreen().listRoller;
            const bool shown_read =
                list->DescribeSomeEntries(kSliceMs, ShownEntries(*list, roller));
            // Also after the last slice: the rows it read show their texts
            // where they stand, while the list coasts too.
            if (shown_read) RebindShownRows(*list, roller);
            if (list->entriesToDescribe == 0 && list->rowsToShowAgain == 0) keys_.erase(key);
            break;
        }
        if (keys_.empty()) player_.InterfacePorts().RemoveUpdateTargetWithInterval(this);
    }

private:
    // Half of a frame of 60 a second is the files'; the rest draws.
    static constexpr int32_t kFrameMs = 16;
    static constexpr uint32_t kSliceMs = 8;

    CPlayerInterface& player_;
    std::set<uint64_t> keys_;
};

class CPlayerListsHost final : public IListsHost {
public:
    explicit CPlayerListsHost(CPlayerInterface& player) : player_(player) {}
    // The player goes before its hosts at the stop (its frames with it); a
    // host replaced under a living player takes its describer off its frames.
    ~CPlayerListsHost() override {
        if (describer_.registered && GetPlayer() != nullptr)
            player_.InterfacePorts().RemoveUpdateTargetWithInterval(&describer_);
    }
    CPlayerListsHost(const CPlayerListsHost&) = delete;
    CPlayerListsHost& operator=(const CPlayerListsHost&) = delete;

    // ---- The model.
    bool ReleasePlayList(CPlayList* list) override {
        player_.InterfacePorts().PlayerLists().ReleasePlayList(list, nullptr);
        return true;
    }
    bool GetCategoryItemName(uint32_t kind, uint64_t id, WString& out) override {
        CDb* db = GetPlayerDatabase();
        return db != nullptr && db->GetCategoryItemName({static_cast<int32_t>(kind), id}, out);
    }
    void ReorderToVisual(WString& text) override {
        if (!text.empty()) gfx::ReorderBidiText(text.data, text.length());
    }

    // ---- Shuffle and navigation.

    // ---- Entry texts and sort.
    // "FNameAsMeta" and the library flag words keep the defaults until the
    // player's options are read from the settings.
    // "DbNoPrefix": a loader's thread asks too, so the word is loaded whole,
    // as the library row writes it.
    bool SortsAfterArticles() override {
        return (player_.InterfacePorts().PlayerLists().LibraryFlags() & util::kLibNoPrefix) != 0;
    }
    bool GetGroupSortOrder(uint32_t kind, uint64_t list_id, uint32_t& mode,
                           uint32_t& flags) override {
        CDb* db = GetPlayerDatabase();
        if (db == nullptr) return IListsHost::GetGroupSortOrder(kind, list_id, mode, flags);
        SGroupSort setup;
        if (!db->GetGroupSortOrder(kind, list_id, &setup)) return false;
        mode = setup.sortMode;
        flags = setup.flags;
        return true;
    }
    bool FindAlbumYear(uint64_t album_id, const unsigned short*& year) override {
        CDb* db = CachesOnThisThread();
        const CDb::SAlbumProto* album = db != nullptr ? db->FindAlbum(album_id) : nullptr;
        if (album == nullptr) return false;
        year = album->date.c_str();
        return true;
    }
    bool FindComposerName(uint64_t composer_id, const unsigned short*& name) override {
        CDb* db = CachesOnThisThread();
        const CDb::SArtistProto* composer = db != nullptr ? db->FindComposer(composer_id) : nullptr;
        if (composer == nullptr) return false;
        name = composer->name.c_str();
        return true;
    }
    bool FindTrackTempo(uint64_t track_id, int32_t& bpm) override {
        CDb* db = GetPlayerDatabase();
        const auto record = db != nullptr ? db->FindTrackBpm(track_id) : std::nullopt;
        if (!record) return false;
        bpm = record->bpm;
        return true;
    }
    int32_t GetTrackRating(uint64_t track_id) override {
        CDb* db = GetPlayerDatabase();
        return db != nullptr ? db->GetRating(track_id) : 0;
    }

    // ---- Loading by list kind.
    CDb* LibraryDatabase() override { return GetPlayerDatabase(); }
    // The sources' sort and custom order keep the defaults until the
    // browser's options are read.
    bool PlayerRunning() override { return true; }
    void LockPlayer() override { AcquirePlayerLock(); }
    void UnlockPlayer() override { ReleasePlayerLock(); }
    std::vector<uint32_t> BrowserCategories() override {
        const auto& order = player_.InterfacePorts().Screens().CategoryOrder();
        return {order.begin(), order.end()};
    }
    std::string MediaFolder() override {
        return player_.InterfacePorts().PlayerHost().StartValues().mediaFolder;
    }
    STreeOptions TreeOptions() override {
        const SSettingsBlock& s = player_.InterfacePorts().PlayerHost().Settings();
        STreeOptions options;
        options.trackNumbers = s.TrListTrackNr;
        options.albumInAlbum = s.TrListAlbumInAlbum;
        options.playlists = s.OptPlaylist;
        options.recentlyAdded = s.OptRecentlyAdded;
        options.recentlyPlayed = s.OptRecentlyPlayed;
        options.mostPlayed = s.OptMostPlayed;
        options.sourceOrder = player_.InterfacePorts().PlayerLists().SourceOrder();
        return options;
    }

    // ---- The folder scan and the source jobs.
    // The scan asks from its own thread: each word is loaded whole, as the
    // library row writes it.
    SScanSettings GetScanSettings() override {
        SScanSettings settings;
        settings.scanFlags =
            player_.InterfacePorts().PlayerLists().LibraryFlags() & kScanSwitchBits;
        settings.capFlags = player_.InterfacePorts().PlayerLists().TagNormFlags();
        settings.upnpFileFallback =
            std::atomic_ref(player_.InterfacePorts().PlayerHost().Settings().UPnPMetaFileFallback)
                .load(std::memory_order_relaxed);
        return settings;
    }
    std::uint32_t GetScanToken() override {
        return player_.InterfacePorts().PlayerLists().GetScanToken();
    }
    std::uint32_t ExchangeScanToken(std::uint32_t sourceId) override {
        return player_.InterfacePorts().PlayerLists().ExchangeScanToken(sourceId);
    }
    void PostSourceScanState(std::uint32_t sourceId, bool refresh, bool on) override {
        player_.InterfacePorts().PlayerLists().PostSourceScanState(sourceId, refresh, on);
    }
    void ReportScanProgress(std::int32_t sourceId, std::int32_t filesAdded,
                            std::int32_t foldersDone, const char* path) override {
        player_.InterfacePorts().PlayerLists().ReportScanProgress(sourceId, filesAdded, foldersDone,
                                                                  path);
    }
    bool GetSourceScanState(uint32_t sourceId, uint8_t* state) override {
        return player_.InterfacePorts().PlayerLists().GetSourceScanState(sourceId, state);
    }
    void StopSourceScan(uint32_t sourceId) override {
        player_.InterfacePorts().PlayerLists().StopSourceScan(sourceId);
    }
    void PostSourceModified(uint32_t sourceId, bool added, bool deleted) override {
        player_.InterfacePorts().PlayerLists().PostSourceModified(sourceId, added, deleted);
    }
    void PostDbUpdated(int32_t sourceId, bool unchanged, bool newSource, bool third) override {
        player_.InterfacePorts().PostDbUpdated(sourceId, unchanged, newSource, third);
    }
    void PostPlatformMessage(const char* name) override {
        player_.InterfacePorts().PlayerHost().PostPlatformMessage(name, false);
    }
    void PostNetStateCheck(bool forced, bool second, bool third) override {
        player_.InterfacePorts().PostNetStateCheck(forced, second, third);
    }
    void ShowProgressNotice(int32_t kind, const char* text) override {
        player_.ShowProgressNotice(kind, text, 0.0f);
    }
    void HideProgressNotice(int32_t kind) override { player_.HideProgressNotice(kind); }
    void PostRatingStored(uint64_t trackId, int32_t rating) override {
        player_.InterfacePorts().PlayerLists().PostRatingStored(trackId, rating);
    }
    void NotifyMediaServerContent() override { player_.InterfacePorts().PostMediaServerUpdate(); }
    void RecountExternalPlaylists() override {
        player_.InterfacePorts().PlayerLists().RecountExternalPlaylists();
        player_.InterfacePorts().PlayerLists().PostLibraryJobDone();
    }

    // ---- Removing songs and entries.
    // The recorder, the bottom controls, the main list view and the queue
    // settings' reload keep the defaults until they answer here.
    CPlayList* FindOpenList(uint32_t kind, uint64_t list_id) override {
        return player_.InterfacePorts().PlayerLists().FindPlayList(static_cast<int32_t>(kind),
                                                                   list_id);
    }
    CPlayList* LoadList(uint32_t kind, uint64_t list_id, bool register_list) override {
        return player_.InterfacePorts().PlayerLists().OpenPlayList(static_cast<int32_t>(kind),
                                                                   list_id, register_list, nullptr);
    }
    CPlayList* OpenQueue() override {
        return player_.InterfacePorts().PlayerLists().FindQueuePlayList(
            GetFixedList(kListQueue).second, false);
    }
    bool RemoveListEntry(CPlayList* list, uint64_t entry_id, bool no_view_refresh) override {
        if (list == nullptr) return false;
        const uint32_t before = list->GetEntryCount();
        player_.InterfacePorts().Screens().RemoveListEntry(list, entry_id, no_view_refresh);
        return list->GetEntryCount() < before;
    }
    void OnEntryRemoved(uint64_t entry_id) override {
        player_.InterfacePorts().Screens().OnEntryRemoved(entry_id);
    }
    void RequestFileDeletion(const std::string& path) override {
        player_.InterfacePorts().PlayerHost().RequestFileDeletion(path.c_str());
    }
    void BrowserBack() override { player_.InterfacePorts().Screens().BrowserBack(); }
    void ReleaseOpenListsExcept(const std::set<uint64_t>* keep_keys) override {
        player_.InterfacePorts().PlayerLists().ReleaseOpenListsExcept(keep_keys);
    }
    void RefreshCategoryCount(int32_t category) override {
        player_.InterfacePorts().Screens().RefreshCategoryCount(category, true);
    }
    void RefreshAllCategoryCounts() override {
        player_.InterfacePorts().Screens().RefreshAllCategoryCounts(true);
    }
    void SetDirtyFlag(uint32_t bit) override { player_.InterfacePorts().SetDirtyFlag(bit); }
    void SelectPlayList(CPlayList* list) override {
        player_.InterfacePorts().PlayerLists().SelectPlayList(list, true, false);
    }
    void ShowCategory(uint32_t list_kind) override {
        player_.InterfacePorts().PlayerLists().ShowCategory(static_cast<int32_t>(list_kind), true);
    }
    void PostListRefresh(uint32_t list_kind, int32_t delay_ms) override {
        player_.InterfacePorts().PostListRefresh(static_cast<int32_t>(list_kind), delay_ms);
    }
    // ---- The track list.
    void CloseBottomControls() override {
        if (ui::IBottomCtrlsWidget* bar = ui::WidgetHost().GetBottomCtrlsWidget()) bar->Close(true);
    }
    void ReportPlaylistNotSaved(const CPlayList& list) override {
        player_.InterfacePorts().ShowFailedNotice();
        if (oxalcp::CLog* log = util::GetLogger())
            log->information("MP", "notice NOTIFY__FAILED: playlist %s not saved",
                             WithoutUrlLogin(list.filePath).c_str());
    }
    void ReportNotDeleted(const std::string& path, const std::string& why) override {
        player_.InterfacePorts().ShowFailedNotice();
        if (oxalcp::CLog* log = util::GetLogger())
            log->information("MP", "notice NOTIFY__FAILED: %s not deleted: %s", path.c_str(),
                             why.c_str());
    }
    IRemovalListView* MainListView() override {
        return ui::MainScreen().listRoller != nullptr ? &trackListView_ : nullptr;
    }
    bool DescribeEntriesLater(CPlayList& list) override {
        if (!db::Host().IsMainThread() ||
            player_.InterfacePorts().InterfaceVisibility() != frame::kUiVisible ||
            player_.InterfacePorts().PlayerLists().FindPlayListByKey(list.key) != &list)
            return false;
        describer_.Add(list.key);
        return true;
    }

private:
    // The library's caches belong to the main thread (or a holder of the
    // global lock); elsewhere their records count as missing.
    static CDb* CachesOnThisThread() {
        CDb* db = GetPlayerDatabase();
        return db != nullptr && db::Host().IsMainThread() ? db : nullptr;
    }

    CPlayerInterface& player_;
    CTrackListView trackListView_{player_};
    CListDescriber describer_{player_};
};

}  // namespace

std::unique_ptr<IListsHost> MakePlayerListsHost(CPlayerInterface& player) {
    return std::make_unique<CPlayerListsHost>(player);
}

}  // namespace ovix::mp
