// Player operations not built yet (play lists, the queue, the browser and library sources):
// each keeps its defaults, does nothing and logs its name once.
#include <cstdint>
#include <string>

#include "player/player.h"
#include "services/seam_log.h"

namespace ovix::mp {

// SEAM: AppendToQueue waits for its subsystem; nothing happens yet.
void CPlayer::AppendToQueue(CPlayList*, bool) { MP_SEAM("CPlayer::AppendToQueue"); }

// SEAM: AutoAddSources waits for its subsystem; nothing happens yet.
void CPlayer::AutoAddSources() { MP_SEAM("CPlayer::AutoAddSources"); }

// SEAM: BuildLibraryJson waits for its subsystem; nothing happens yet.
bool CPlayer::BuildLibraryJson(Json::Value&, Json::Value&, TrackIdMap&) {
    MP_SEAM("CPlayer::BuildLibraryJson");
    return {};
}

// SEAM: EditSourceFolders waits for its subsystem; nothing happens yet.
void CPlayer::EditSourceFolders(int32_t) { MP_SEAM("CPlayer::EditSourceFolders"); }

// SEAM: EnqueueSelection waits for its subsystem; nothing happens yet.
void CPlayer::EnqueueSelection(CPlayList*, bool) { MP_SEAM("CPlayer::EnqueueSelection"); }

// SEAM: FillRadioDirectoryLayer waits for its subsystem; nothing happens yet.
bool CPlayer::FillRadioDirectoryLayer(ListView*, int32_t) {
    MP_SEAM("CPlayer::FillRadioDirectoryLayer");
    return {};
}

// SEAM: GetMultiSelectCount waits for its subsystem; nothing happens yet.
uint32_t CPlayer::GetMultiSelectCount() const {
    MP_SEAM("CPlayer::GetMultiSelectCount");
    return {};
}

// SEAM: GetScanIndicatorColours waits for its subsystem; nothing happens yet.
void CPlayer::GetScanIndicatorColours(bool) { MP_SEAM("CPlayer::GetScanIndicatorColours"); }

// SEAM: OnPlaylistFileRemoved waits for its subsystem; nothing happens yet.
void CPlayer::OnPlaylistFileRemoved(int32_t) { MP_SEAM("CPlayer::OnPlaylistFileRemoved"); }

// SEAM: PostFollowSourceRate waits for its subsystem; nothing happens yet.
void CPlayer::PostFollowSourceRate() { MP_SEAM("CPlayer::PostFollowSourceRate"); }

// SEAM: PostPlaylistFolderScan waits for its subsystem; nothing happens yet.
void CPlayer::PostPlaylistFolderScan() { MP_SEAM("CPlayer::PostPlaylistFolderScan"); }

// SEAM: PostResumeCheck waits for its subsystem; nothing happens yet.
void CPlayer::PostResumeCheck() { MP_SEAM("CPlayer::PostResumeCheck"); }

// SEAM: RebuildSourceRoots waits for its subsystem; nothing happens yet.
void CPlayer::RebuildSourceRoots() { MP_SEAM("CPlayer::RebuildSourceRoots"); }

// SEAM: RefreshBrowserRow waits for its subsystem; nothing happens yet.
void CPlayer::RefreshBrowserRow() { MP_SEAM("CPlayer::RefreshBrowserRow"); }

// SEAM: RefreshCategoryById waits for its subsystem; nothing happens yet.
void CPlayer::RefreshCategoryById(int32_t, bool) { MP_SEAM("CPlayer::RefreshCategoryById"); }

// SEAM: RefreshMainList waits for its subsystem; nothing happens yet.
void CPlayer::RefreshMainList() { MP_SEAM("CPlayer::RefreshMainList"); }

// SEAM: RenamePlaylist waits for its subsystem; nothing happens yet.
void CPlayer::RenamePlaylist(int32_t, const char*) { MP_SEAM("CPlayer::RenamePlaylist"); }

// SEAM: ResetLibraryCategoryOrder waits for its subsystem; nothing happens yet.
void CPlayer::ResetLibraryCategoryOrder(const std::vector<int32_t>&) {
    MP_SEAM("CPlayer::ResetLibraryCategoryOrder");
}

// SEAM: ResortPlayList waits for its subsystem; nothing happens yet.
void CPlayer::ResortPlayList(CPlayList*) { MP_SEAM("CPlayer::ResortPlayList"); }

// SEAM: RestartCurrentEntry waits for its subsystem; nothing happens yet.
int32_t CPlayer::RestartCurrentEntry() {
    MP_SEAM("CPlayer::RestartCurrentEntry");
    return {};
}

// SEAM: ResumePlaybackState waits for its subsystem; nothing happens yet.
void CPlayer::ResumePlaybackState() { MP_SEAM("CPlayer::ResumePlaybackState"); }

// SEAM: SetExternalStorageFolders waits for its subsystem; nothing happens yet.
void CPlayer::SetExternalStorageFolders(const char*) {
    MP_SEAM("CPlayer::SetExternalStorageFolders");
}

// SEAM: SetMultiSelect waits for its subsystem; nothing happens yet.
void CPlayer::SetMultiSelect(bool) { MP_SEAM("CPlayer::SetMultiSelect"); }

// SEAM: SetMultiSelectMode waits for its subsystem; nothing happens yet.
void CPlayer::SetMultiSelectMode(bool) { MP_SEAM("CPlayer::SetMultiSelectMode"); }

// SEAM: ShowAddToPlaylist waits for its subsystem; nothing happens yet.
void CPlayer::ShowAddToPlaylist(SListRef, uint64_t) { MP_SEAM("CPlayer::ShowAddToPlaylist"); }

// SEAM: ShowGlobalSearch waits for its subsystem; nothing happens yet.
void CPlayer::ShowGlobalSearch(bool) { MP_SEAM("CPlayer::ShowGlobalSearch"); }

// SEAM: ShowPlayList waits for its subsystem; nothing happens yet.
void CPlayer::ShowPlayList(int32_t, int32_t, bool) { MP_SEAM("CPlayer::ShowPlayList"); }

// SEAM: ShowScanNotice waits for its subsystem; nothing happens yet.
void CPlayer::ShowScanNotice() { MP_SEAM("CPlayer::ShowScanNotice"); }

// SEAM: ShowSongActions waits for its subsystem; nothing happens yet.
void CPlayer::ShowSongActions() { MP_SEAM("CPlayer::ShowSongActions"); }

// SEAM: ShowSourceSelection waits for its subsystem; nothing happens yet.
void CPlayer::ShowSourceSelection() { MP_SEAM("CPlayer::ShowSourceSelection"); }

// SEAM: TrimBrowserCategory waits for its subsystem; nothing happens yet.
void CPlayer::TrimBrowserCategory(IUIPListEntry*, int32_t) {
    MP_SEAM("CPlayer::TrimBrowserCategory");
}

// SEAM: UpdateScanIndicator waits for its subsystem; nothing happens yet.
void CPlayer::UpdateScanIndicator(int32_t) { MP_SEAM("CPlayer::UpdateScanIndicator"); }

}  // namespace ovix::mp
