// The user's playlists: M3U8 files in the playlists folder under the
// Documents folder, known to the library through a source that covers the
// Documents folder. New playlists get a name from the local time, created
// exclusively so that two in one second (or a clock's repeated hour) never
// share a file.
//
// Threads: the main thread, under the global player lock.
#include <string>
#include <utility>

#include "db/db.h"
#include "fs/documents.h"
#include "fs/file_dispatch.h"
#include "oxalib/oxalcp/log.h"
#include "player/core/event_bus.h"
#include "player/core/player_posts.h"
#include "player/host/screens_part.h"
#include "player/host/screens_part_data.h"
#include "player/lists/lists_part.h"
#include "player/ports/player_hosts.h"
#include "player/tasks/task_types.h"
#include "playlists/list_kinds.h"
#include "playlists/play_list.h"
#include "playlists/source_tasks.h"
#include "services/app_log.h"
#include "ui/dialogs/library_dialog_entries.h"
#include "util/ids.h"
#include "util/text.h"

namespace ovix::mp {

namespace {

constexpr const char* kDocumentsSourceRoot = "idoc://";
constexpr const char* kDocumentsSourceName = "Documents";
constexpr const char* kNewPlaylistPrefix = "plist";

uint64_t PlaylistPathId(const std::string& path) {
    return util::Crc64Hash(path.data(), path.size());
}

void LogPlaylists(const std::string& text) {
    if (oxalcp::CLog* log = util::GetLogger())
        log->print(oxalcp::level_information, "MP", "playlists: %s", text.c_str());
}

// The source owning the top-level folder of a known library folder, or 0.
uint32_t OwnerOfFolder(CDb& db, uint64_t folder) {
    if (folder == 0) return 0;
    const uint64_t top = db.GetTopLevelFolderOf(folder);
    return top != 0 ? db.GetTopLevelFolderSource(top) : 0;
}

}  // namespace

// The library source holding the playlists folder: {source id, folder id},
// {0, 0} when a known folder has no source, {-1, -1} while a new one is made
// in the background.
std::pair<int64_t, int64_t> CPlayerScreens::EnsurePlaylistsSource(bool inBackground, bool scan) {
    // Source jobs run on their own thread whatever is asked: a rescan or a
    // new source always goes through them.
    (void)inBackground;
    CDb* db = GetPlayerDatabase();
    if (db == nullptr) return {0, 0};
    const std::string folderPath = fs::kDocumentsPlaylistFolder;
    const uint64_t folder = db->FindFolderByPath(folderPath);
    uint32_t source = OwnerOfFolder(*db, folder);
    // A source of the Documents folder itself holds the playlists folder
    // even while that folder is not in the library yet (not scanned, or
    // ignored): it is the proof, not the playlists folder alone, so no second
    // Documents source is made.
    if (source == 0) source = OwnerOfFolder(*db, db->FindFolderByPath(kDocumentsSourceRoot));
    if (source != 0) {
        if (scan) ScheduleSourceScan(source, false, nullptr, true, 0);
        return {source, static_cast<int64_t>(folder != 0 ? folder : PlaylistPathId(folderPath))};
    }
    if (folder != 0) return {0, 0};
    // Sources are made by the source jobs only; the new source's first scan
    // brings the playlists folder in.
    ScheduleNewSource(new SourceFolderList{kDocumentsSourceRoot}, true, kDocumentsSourceName);
    return {-1, -1};
}

uint64_t CPlayerScreens::CreatePlaylist(bool show) {
    CDb* db = GetPlayerDatabase();
    if (db == nullptr) return 0;
    // The file first: on a fresh library the playlists' source is made, and
    // its first scan run, on the source jobs' thread, and a scan that reached
    // the folder before the file was written left the playlist out of the
    // library.
    const std::string libraryPath = CPlayList::ReserveExportPath(kNewPlaylistPrefix);
    if (libraryPath.empty()) {
        std::string why = "cannot create a playlist file in ";
        why += fs::kDocumentsPlaylistFolder;
        LogPlaylists(why);
        return 0;
    }
    const std::string fileName = libraryPath.substr(libraryPath.rfind('/') + 1);
    {
        CPlayList empty;
        if (!empty.WriteM3U8(libraryPath, 1)) {
            LogPlaylists("cannot write " + libraryPath);
            return 0;
        }
    }
    const auto [source, folder] = EnsurePlaylistsSource(false, false);
    if (source == 0) {
        fs::DeleteFile(libraryPath.c_str(), 0);
        LogPlaylists("no library source holds the playlists folder");
        return 0;
    }
    // The id the library's scan gives the file: the CRC-64 of its path.
    const uint64_t id = PlaylistPathId(libraryPath);
    if (source > 0) {
        const std::string title = fileName.substr(0, fileName.size() - 5);
        if (!db->SetExtPlaylist(id, util::WideFromUtf8(title.c_str()),
                                static_cast<uint64_t>(folder), fileName, 0) ||
            !db->AddExtPlaylistToSource(static_cast<uint32_t>(source), id)) {
            LogPlaylists("cannot register " + libraryPath);
            return 0;
        }
    }
    LogPlaylists("created " + libraryPath);
    if (!ScreensLayerPorts().PlayerHost().InterfaceSuspended()) {
        db->ResetExtPlaylists();
        if (ScreensPart().TopListView() != nullptr) RefreshBrowserList(kListPlaylistFile);
        if (show) GroupManageDialog::Show({kListPlaylistFile, id}, 0);
    }
    ScreensPart().MarkOnlyPlaylist(id);
    ScreensLayerPorts().PlayerLists().SetPendingPlaylistAdd(source < 0 ? id : 0);
    const SEventArg argument{kEventArgId, static_cast<int64_t>(id)};
    ScreensLayerPorts().DispatchOnBus("DEVENT_TYPE__PLIST_ADD", &argument);
    return id;
}

void CPlayerScreens::RenamePlaylist(uint64_t id, const char* newName) {
    CDb* db = GetPlayerDatabase();
    if (db == nullptr || newName == nullptr) return;
    const uint64_t playlist = id;
    db->RenameExtPlaylist(playlist, util::WideFromUtf8(newName));
    if (ScreensPart().TopListView() != nullptr) RefreshBrowserList(kListPlaylistFile);
    const SEventArg argument{kEventArgId, static_cast<int64_t>(playlist)};
    ScreensLayerPorts().DispatchOnBus("DEVENT_TYPE__PLIST_RENAME", &argument);
}

// Queues the rescan of the source holding the playlists folder (a new
// Documents source when none does), replacing one already queued.
void CPlayerScreens::PostPlaylistFolderScan() {
    oxautil::EventObject* task =
        MakeTaskOf<kTaskDocumentsRescan>(BodyOf<&CPlayerLists::DocumentsRescanTask>);
    if (task != nullptr) ScreensLayerPorts().PostTaskReplace(task);
}

// Announces "DEVENT_TYPE__PLIST_DEL" for the playlist file; the
// removal dialog knows it as OnPlaylistFileRemoved.
void CPlayerScreens::OnPlaylistDeleted(uint64_t id) {
    ScreensPart().UnmarkPlaylist(id);
    const SEventArg argument{kEventArgId, static_cast<int64_t>(id)};
    ScreensLayerPorts().DispatchOnBus("DEVENT_TYPE__PLIST_DEL", &argument);
}

}  // namespace ovix::mp
