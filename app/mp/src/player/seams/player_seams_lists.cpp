// Player operations not built yet (play lists, the queue, the browser and library sources):
// each keeps its defaults, does nothing and logs its name once.
#include <cstdint>
#include <string>

#include "player/seams/seams_part.h"
#include "services/seam_log.h"

namespace ovix::mp {

// SEAM: AppendToQueue waits for its subsystem; nothing happens yet.
void CPlayerSeams::AppendToQueue(CPlayList*, bool) { MP_SEAM("CPlayer::AppendToQueue"); }

// SEAM: AutoAddSources waits for its subsystem; nothing happens yet.
void CPlayerSeams::AutoAddSources() { MP_SEAM("CPlayer::AutoAddSources"); }

// SEAM: BuildLibraryJson waits for its subsystem; nothing happens yet.
bool CPlayerSeams::BuildLibraryJson(Json::Value&, Json::Value&, TrackIdMap&) {
    MP_SEAM("CPlayer::BuildLibraryJson");
    return {};
}

// SEAM: EditSourceFolders waits for its subsystem; nothing happens yet.
void CPlayerSeams::EditSourceFolders(int32_t) { MP_SEAM("CPlayer::EditSourceFolders"); }

// SEAM: EnqueueSelection waits for its subsystem; nothing happens yet.
void CPlayerSeams::EnqueueSelection(CPlayList*, bool) { MP_SEAM("CPlayer::EnqueueSelection"); }

// SEAM: FillRadioDirectoryLayer waits for its subsystem; nothing happens yet.
bool CPlayerSeams::FillRadioDirectoryLayer(ListView*, int32_t) {
    MP_SEAM("CPlayer::FillRadioDirectoryLayer");
    return {};
}

// SEAM: GetMultiSelectCount waits for its subsystem; nothing happens yet.
uint32_t CPlayerSeams::GetMultiSelectCount() const {
    MP_SEAM("CPlayer::GetMultiSelectCount");
    return {};
}

// SEAM: GetScanIndicatorColours waits for its subsystem; nothing happens yet.
void CPlayerSeams::GetScanIndicatorColours(bool) { MP_SEAM("CPlayer::GetScanIndicatorColours"); }

// SEAM: OnPlaylistFileRemoved waits for its subsystem; nothing happens yet.
void CPlayerSeams::OnPlaylistFileRemoved(int32_t) { MP_SEAM("CPlayer::OnPlaylistFileRemoved"); }

// SEAM: PostFollowSourceRate waits for its subsystem; nothing happens yet.
void CPlayerSeams::PostFollowSourceRate() { MP_SEAM("CPlayer::PostFollowSourceRate"); }

// SEAM: PostPlaylistFolderScan waits for its subsystem; nothing happens yet.
void CPlayerSeams::PostPlaylistFolderScan() { MP_SEAM("CPlayer::PostPlaylistFolderScan"); }

// SEAM: PostResumeCheck waits for its subsystem; nothing happens yet.
void CPlayerSeams::PostResumeCheck() { MP_SEAM("CPlayer::PostResumeCheck"); }

// SEAM: RefreshBrowserRow waits for its subsystem; nothing happens yet.
void CPlayerSeams::RefreshBrowserRow() { MP_SEAM("CPlayer::RefreshBrowserRow"); }

// SEAM: RefreshCategoryById waits for its subsystem; nothing happens yet.
void CPlayerSeams::RefreshCategoryById(int32_t, bool) { MP_SEAM("CPlayer::RefreshCategoryById"); }

// SEAM: RefreshMainList waits for its subsystem; nothing happens yet.
void CPlayerSeams::RefreshMainList() { MP_SEAM("CPlayer::RefreshMainList"); }

// SEAM: RenamePlaylist waits for its subsystem; nothing happens yet.
void CPlayerSeams::RenamePlaylist(int32_t, const char*) { MP_SEAM("CPlayer::RenamePlaylist"); }

// SEAM: ResetLibraryCategoryOrder waits for its subsystem; nothing happens yet.
void CPlayerSeams::ResetLibraryCategoryOrder(const std::vector<int32_t>&) {
    MP_SEAM("CPlayer::ResetLibraryCategoryOrder");
}

// SEAM: ResortPlayList waits for its subsystem; nothing happens yet.
void CPlayerSeams::ResortPlayList(CPlayList*) { MP_SEAM("CPlayer::ResortPlayList"); }

// SEAM: RestartCurrentEntry waits for its subsystem; nothing happens yet.
int32_t CPlayerSeams::RestartCurrentEntry() {
    MP_SEAM("CPlayer::RestartCurrentEntry");
    return {};
}

// SEAM: ResumePlaybackState waits for its subsystem; nothing happens yet.
void CPlayerSeams::ResumePlaybackState() { MP_SEAM("CPlayer::ResumePlaybackState"); }

// SEAM: SetMultiSelect waits for its subsystem; nothing happens yet.
void CPlayerSeams::SetMultiSelect(bool) { MP_SEAM("CPlayer::SetMultiSelect"); }

// SEAM: SetMultiSelectMode waits for its subsystem; nothing happens yet.
void CPlayerSeams::SetMultiSelectMode(bool) { MP_SEAM("CPlayer::SetMultiSelectMode"); }

// SEAM: ShowAddToPlaylist waits for its subsystem; nothing happens yet.
void CPlayerSeams::ShowAddToPlaylist(SListRef, uint64_t) { MP_SEAM("CPlayer::ShowAddToPlaylist"); }

// SEAM: ShowGlobalSearch waits for its subsystem; nothing happens yet.
void CPlayerSeams::ShowGlobalSearch(bool) { MP_SEAM("CPlayer::ShowGlobalSearch"); }

// SEAM: ShowPlayList waits for its subsystem; nothing happens yet.
void CPlayerSeams::ShowPlayList(int32_t, int32_t, bool) { MP_SEAM("CPlayer::ShowPlayList"); }

// SEAM: ShowScanNotice waits for its subsystem; nothing happens yet.
void CPlayerSeams::ShowScanNotice() { MP_SEAM("CPlayer::ShowScanNotice"); }

// SEAM: ShowSongActions waits for its subsystem; nothing happens yet.
void CPlayerSeams::ShowSongActions() { MP_SEAM("CPlayer::ShowSongActions"); }

// SEAM: ShowSourceSelection waits for its subsystem; nothing happens yet.
void CPlayerSeams::ShowSourceSelection() { MP_SEAM("CPlayer::ShowSourceSelection"); }

// SEAM: TrimBrowserCategory waits for its subsystem; nothing happens yet.
void CPlayerSeams::TrimBrowserCategory(IUIPListEntry*, int32_t) {
    MP_SEAM("CPlayer::TrimBrowserCategory");
}

// SEAM: UpdateScanIndicator waits for its subsystem; nothing happens yet.
void CPlayerSeams::UpdateScanIndicator(int32_t) { MP_SEAM("CPlayer::UpdateScanIndicator"); }

}  // namespace ovix::mp
