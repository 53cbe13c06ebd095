/*
 * Carries out removals from the library on behalf of the installed file removal host: single
 * tracks, playlist files and whole folders, each either deleted from storage or only ignored.
 * Lookups turn ids into a stored path and a real path, which is left empty when there is no local
 * file. Track removals gather in one shared batch until the call that finishes it, while a
 * playlist or folder removal runs its own database transaction and touches storage only
 * afterwards. The caller asks for the refreshes and the notice separately once the items are done.
 */
#include "ui/screens/browser/file_removal.h"

#include <memory>
#include <string>
#include <vector>

#include "db/db.h"
#include "fs/documents.h"
#include "fs/file_dispatch.h"
#include "fs/fs_watch.h"
#include "fs/install.h"
#include "fs/source_paths.h"
#include "ovixsql/sql.h"
#include "oxalib/oxalcp/log.h"
#include "player/host/screens_part.h"
#include "player/host/screens_part_data.h"
#include "player/ports/player_hosts.h"
#include "playlists/list_kinds.h"
#include "playlists/lists_host.h"
#include "playlists/play_list.h"
#include "playlists/song_removal.h"
#include "playlists/source_tasks.h"
#include "services/app_log.h"
#include "settings/setting_areas.h"
#include "ui/library/file_removal_host.h"
#include "ui/screens/browser/host_install.h"
#include "ui/screens/browser/list_find.h"
#include "util/uni_string.h"

namespace ovix::mp {

namespace {

// The removal notice.
constexpr int32_t kRemovalNotice = 8;

// The real path of a stored path: the resolved place, a local path itself,
// else empty.
std::string RemovalLocalPath(const std::string& path) {
    // The resolver writes into `real` through the wrapping view, so `real` counts only when the
    // call succeeds. A local path that does not resolve comes back unchanged, and a path of
    // another source gives an empty string.
    std::string real;
    CUniString<std::string> view(real);
    if (fs::ResolveVirtualPath(view, path.c_str())) return real;
    return fs::ClassifyUrl(path.c_str()) == fs::kSourceLocal ? path : std::string();
}

// The line goes in as an argument of "%s", not as the format, because it holds file paths: a name
// such as "100%s.mp3" would otherwise be read as a format. Without a logger the line is dropped.
void RemovalLog(const std::string& line) {
    if (oxalcp::CLog* log = util::GetLogger())
        log->print(oxalcp::level_information, "MP", "%s", line.c_str());
}

// Whether the file or folder to delete cannot go (NotDeletableWhy); the
// listener is then told, and the library keeps its rows.
bool RefusedDelete(const std::string& path, bool folder) {
    // The check gets the real path, while the report below names the stored one. An empty reason
    // means that the delete may go ahead.
    const std::string why = NotDeletableWhy(RemovalLocalPath(path), folder);
    if (why.empty()) return false;
    ListsHost().ReportNotDeleted(path, why);
    return true;
}

// One library transaction on the calling thread, ended when it goes.
class CRemovalTransaction {
public:
    explicit CRemovalTransaction(CDb& db)
        : connection_(db.GetConnection()),
          begun_(sql::BeginStaticTransaction(connection_) == sql::result::ok) {}
    // Ends only what was begun: if the start failed, there is no transaction of this object to
    // close.
    ~CRemovalTransaction() {
        if (begun_) sql::EndStaticTransaction(connection_, false);
    }
    // A copy would end the same transaction a second time.
    CRemovalTransaction(const CRemovalTransaction&) = delete;
    CRemovalTransaction& operator=(const CRemovalTransaction&) = delete;

private:
    // Must stay declared before `begun_`: members are initialised in declaration order, and the
    // initialiser of `begun_` uses this connection.
    sql::IDevice* connection_;
    bool begun_;
};

class CPlayerFileRemovalHost final : public IFileRemovalHost {
public:
    explicit CPlayerFileRemovalHost(CPlayerScreens& player) : player_(player) {}

    bool IgnoreByDefault() override {
        return player_.ScreensLayerPorts().PlayerHost().RowValues().IgnoreDefChoice;
    }
    void SetIgnoreByDefault(bool ignore) override {
        player_.ScreensLayerPorts().PlayerHost().MutableRowValues().IgnoreDefChoice = ignore;
        player_.ScreensLayerPorts().SetDirtyFlag(settings::kAreaUi);
    }

    bool FindEntry(int32_t list_kind, uint64_t list_id, uint64_t entry_id,
                   SRemovalEntry& out) override {
        const PLEntry* e = FindOrLoadListEntry(player_.ScreensLayerPorts().PlayerLists(), list_kind,
                                               list_id, entry_id);
        if (e == nullptr) return false;
        out.path = e->FullPath();
        // An entry whose path is a URL has no file on storage, so its real path stays empty
        // without asking the resolver.
        out.real = e->pathIsUrl != 0 ? std::string() : RemovalLocalPath(out.path);
        out.cueId = e->cueId;
        return true;
    }

    std::vector<uint64_t> ListEntryIds(int32_t list_kind, uint64_t list_id) override {
        std::vector<uint64_t> ids;
        CPlayList* loaded = nullptr;
        CPlayList* list =
            list_kind == kListQueue
                ? player_.ScreensLayerPorts().PlayerLists().FindQueuePlayList(list_id, true)
                : player_.ScreensLayerPorts().PlayerLists().FindOrLoadPlayList(list_kind, list_id,
                                                                               &loaded);
        // The test for empty groups protects the front() below, which is undefined on an empty
        // vector. Ids come from the first group alone.
        if (list == nullptr || list->groups.empty()) return ids;
        for (const PLEntry* entry : list->groups.front()->entries)
            if (entry != nullptr) ids.push_back(entry->id);
        return ids;
    }

    bool FolderPath(uint64_t folder_id, SRemovalEntry& out) override {
        CDb* db = GetPlayerDatabase();
        // The path is written straight into `out`, so `out` is meaningful only after a true
        // result; an empty path counts as not found.
        if (db == nullptr || !db->GetFolderPath(folder_id, out.path) || out.path.empty())
            return false;
        out.real = RemovalLocalPath(out.path);
        return true;
    }

    bool PlaylistFilePath(uint64_t id, SRemovalEntry& out) override {
        CDb* db = GetPlayerDatabase();
        if (db == nullptr || !db->GetExtPlaylistPath(id, out.path) || out.path.empty())
            return false;
        out.real = RemovalLocalPath(out.path);
        return true;
    }

    removal::SKeptFolders KeptFolders() override {
        const auto& v = player_.ScreensLayerPorts().PlayerHost().StartValues();
        removal::SKeptFolders kept;
        // The playlist folder is the one given as a stored path constant, hence its resolving
        // here; the other entries are used as they are.
        kept.folders = {fs::DocumentsFolder(),
                        v.resourcesFolder,
                        v.libraryFolder,
                        v.dataFolder,
                        v.cachesFolder,
                        v.tempFolder,
                        v.textureFolder,
                        v.playlistsFolder,
                        RemovalLocalPath(fs::kDocumentsPlaylistFolder)};
        return kept;
    }

    bool IsMultiSelectOn() override { return player_.ScreensPart().MultiSelectOn(); }
    std::vector<SRemovalItem> Selection() override {
        if (!player_.ScreensPart().MultiSelectOn()) return {};
        const auto& selected = player_.ScreensPart().SelectedItems();
        // A copy, so the caller can go on walking the items after the selection changes or
        // multi-select ends.
        return std::vector<SRemovalItem>(selected.begin(), selected.end());
    }
    void EndMultiSelect() override { player_.SetMultiSelect(false); }

    void PostponeWatches(uint64_t ms) override {
        if (fs::CFSWatchManager* watches = fs::GetFSWatchManager()) watches->Postpone(0, ms);
    }

    void RemoveTrack(int32_t list_kind, uint64_t list_id, uint64_t entry_id,
                     bool delete_file) override {
        // A sound closed before keeps its file open until its release runs.
        if (delete_file) player_.ScreensLayerPorts().FlushSoundReleases();
        SRemovalEntry entry;
        // Looked up before the deletion, while the entry can still give its path for the log. An
        // unknown entry is still passed to DeleteSong, which stands first in the condition, and
        // merely goes unlogged.
        const bool known = FindEntry(list_kind, list_id, entry_id, entry);
        if (DeleteSong(*batch_, static_cast<uint32_t>(list_kind), list_id, entry_id, !delete_file,
                       false) &&
            known)
            RemovalLog("removal: " + entry.path + (delete_file ? " deleted" : " ignored"));
    }

    // Call this after the last RemoveTrack of a run. The fresh batch keeps finished tracks out of
    // the next run and keeps `batch_` non-null, as RemoveTrack dereferences it unchecked.
    void FinishTracks() override {
        FinishSongDeletion(*batch_);
        batch_ = std::make_unique<SSongDeletion>();
    }

    void RemovePlaylistFile(uint64_t id, bool delete_file) override {
        CDb* db = GetPlayerDatabase();
        std::string path;
        // The path is read first because the row that holds it is deleted below, and the refusal
        // check, the ignore mark, the storage delete and the log all need it.
        if (db == nullptr || !db->GetExtPlaylistPath(id, path)) return;
        if (delete_file && RefusedDelete(path, false)) return;
        CPlayList* open =
            player_.ScreensLayerPorts().PlayerLists().FindPlayList(kListPlaylistFile, id);
        {
            // The inner block ends the transaction before the file is deleted and the open list is
            // released.
            CRemovalTransaction transaction(*db);
            if (!delete_file) db->IgnoreExtPlaylist(id, path);
            db->DeleteExtPlaylist(id, true, true);
        }
        if (delete_file && !path.empty())
            player_.ScreensLayerPorts().PlayerHost().DeleteFileFromStorage(path.c_str());
        RemovalLog("removal: playlist " + path + (delete_file ? " deleted" : " ignored"));
        if (open != nullptr)
            player_.ScreensLayerPorts().PlayerLists().ReleasePlayList(open, nullptr);
        player_.OnPlaylistDeleted(id);
    }

    void RemoveFolder(uint64_t folder_id, bool delete_folder) override {
        CDb* db = GetPlayerDatabase();
        if (db == nullptr) return;
        // A top-level folder is its own parent: folder 7 with parent 7 is top, folder 9 with
        // parent 7 is not and keeps source 0. Both values are read now because the folder's row is
        // gone by the time they are used at the end.
        const bool top = db->GetFolderParent(folder_id) == folder_id;
        const uint32_t source = top ? db->GetTopLevelFolderSource(folder_id) : 0;
        std::string path;
        if (!db->GetFolderPath(folder_id, path) || path.empty()) return;
        if (delete_folder && RefusedDelete(path, true)) return;
        CPlayList* list = player_.ScreensLayerPorts().PlayerLists().OpenPlayList(
            kListFolderTree, folder_id, false, nullptr);
        if (list == nullptr) return;
        CPlayList* active = player_.ScreensLayerPorts().PlayerLists().ActiveList();
        player_.ScreensLayerPorts().PlayerLists().ReleaseOtherPlayLists(active);
        if (active != nullptr && active != list) {
            active->RemoveEntriesOf(list);
            active->UpdateEntryTitles();
            active->RebuildIndex();
        }
        PLPosition at;
        const int64_t current = player_.ScreensLayerPorts().PlayerLists().GetCurrentTrackId();
        // Id 0 means no current track. Playback stops only when the current track belongs to this
        // folder, and before a storage delete the pending sound releases are run so that its file
        // is no longer held open.
        if (current != 0 && list->FindEntryPos(at, static_cast<uint64_t>(current))) {
            player_.ScreensLayerPorts().CloseCurrentSound(true, true, false);
            if (delete_folder) player_.ScreensLayerPorts().FlushSoundReleases();
        }
        // The folder's sub-folders go with it: storage loses them too, and
        // a scan skips what lies under an ignored folder.
        std::vector<uint64_t> below;
        db->GetSubfolderIds(folder_id, below, true);
        // The folder itself comes first, then everything below it: folder 5 with sub-folders 6 and
        // 7 gives {5, 6, 7}.
        std::vector<uint64_t> folders{folder_id};
        folders.insert(folders.end(), below.begin(), below.end());
        {
            CRemovalTransaction transaction(*db);
            if (!delete_folder) db->IgnoreFolder(folder_id, path);
            std::vector<uint64_t> tracks;
            // Track ids are gathered for the whole set before any folder row is deleted, since the
            // lookup goes by folder.
            for (uint64_t folder : folders) db->GetFolderTrackIds(folder, tracks, false);
            for (uint64_t track : tracks) db->RemoveTrackFromAllSources(track);
            db->DeleteTrackDetails(tracks, true, false);
            // The last argument is true just for the folder asked for: with {5, 6, 7} it is true
            // for 5 and false for 6 and 7.
            for (uint64_t folder : folders) db->DeleteFolder(folder, true, folder == folder_id);
        }
        db->ClearLibraryCache();
        if (delete_folder)
            player_.ScreensLayerPorts().PlayerHost().DeleteFolderFromStorage(path.c_str(), true);
        RemovalLog("removal: folder " + path + (delete_folder ? " deleted" : " ignored"));
        player_.ScreensLayerPorts().PlayerLists().ReleasePlayList(list, nullptr);
        // A top-level folder with a known source hands over to the source's delete task; a
        // sub-folder, or a top folder whose source is 0, asks for a plain library refresh instead.
        if (top && source != 0)
            ScheduleSourceDelete(source, true, false);
        else
            player_.ScreensLayerPorts().PlayerHost().PostLibraryRefresh(false, false);
    }

    void PostLibraryRefresh() override {
        player_.ScreensLayerPorts().PlayerHost().PostLibraryRefresh(false, false);
    }
    void RefreshPlaylists() override {
        player_.PostListRefreshByIndex(0, false);
        if (CDb* db = GetPlayerDatabase()) db->ResetExtPlaylists();
    }
    void ShowRemovalNotice() override {
        player_.ScreensLayerPorts().PostToast(kRemovalNotice, "icon_cancel.png");
        RemovalLog("removal: done");
    }

private:
    // A plain reference, not ownership: the player has to outlive this host.
    CPlayerScreens& player_;
    // The batch of one Done; a new one after each end.
    std::unique_ptr<SSongDeletion> batch_ = std::make_unique<SSongDeletion>();
};

// Owns the installed host; the reinstall below replaces it through this pointer.
std::unique_ptr<CPlayerFileRemovalHost> g_fileRemovalHost;

}  // namespace

void InstallFileRemovalHost(CPlayerScreens* player) {
    ReinstallHost(g_fileRemovalHost, &SetFileRemovalHost, player);
}

}  // namespace ovix::mp
