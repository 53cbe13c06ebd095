// The lists' tower class around its part: the part is made with it, and the
// other parts' reads of the lists' data go through the calls below.
#include "player/lists/lists_part.h"

#include "player/lists/lists_part_data.h"
#include "player/ports/lists_ports.h"

namespace ovix::mp {

// Joins the player to its lists part: CPlayerLists owns the part and the port it works through,
// and the calls below hand their arguments on and return the part's answer. InstallListsPart has
// to run before any of them, because until then lists_ is null and the forwards dereference it
// unchecked. Getters that return references give no copies, so a reference must not be kept across
// another install.
CPlayerLists::CPlayerLists() = default;

// Defined here, where the headers above complete both types: lists_part.h only forward-declares
// them, and unique_ptr needs the full type to delete. Members go in reverse order of declaration,
// lists_ before ports_, so the part can still use its calls while it is destroyed.
CPlayerLists::~CPlayerLists() = default;

void CPlayerLists::InstallListsPart(std::unique_ptr<lists::IListsPorts> ports) {
    // The old part goes first, as it still refers to the old port; replacing ports_ before that
    // would leave it with a dangling reference. The new part is then built on the new port, whose
    // ownership stays with this class.
    lists_.reset();
    ports_ = std::move(ports);
    lists_ = std::make_unique<lists::CListsPart>(*ports_);
}

const CPlayerState::OpenListMap& CPlayerLists::OpenLists() const { return lists_->OpenLists(); }
void CPlayerLists::DeleteOpenLists() { lists_->DeleteOpenLists(); }
CPlayList* CPlayerLists::ActiveList() const { return lists_->ActiveList(); }
void CPlayerLists::SetActiveList(CPlayList* list) { lists_->SetActiveList(list); }

uint32_t CPlayerLists::GetScanToken() const { return lists_->CurrentScanToken(); }
uint32_t CPlayerLists::ExchangeScanToken(uint32_t sourceId) {
    // Sets the new marker and fetches the old one in a single step: with 3 as the marker, a call
    // with 7 returns 3 and leaves 7, and a call with 0 clears it.
    return lists_->ScanToken().exchange(sourceId);
}
bool CPlayerLists::MarkSourceScan(uint32_t sourceId, uint8_t state) {
    return lists_->MarkScan(sourceId, state);
}
bool CPlayerLists::UnmarkSourceScan(uint32_t sourceId) { return lists_->UnmarkScan(sourceId); }

void CPlayerLists::SetStorageRootsText(std::string text) {
    // Taken by value and moved on, so a caller that moves its text in pays for no copy.
    lists_->SetStorageRootsText(std::move(text));
}
void CPlayerLists::SetGrantedFolders(std::vector<std::string> folders) {
    lists_->SetGrantedFolders(std::move(folders));
}
const std::vector<std::string>& CPlayerLists::StorageRoots() const {
    return lists_->StorageRoots();
}
const std::string& CPlayerLists::StorageRootsJoined() const { return lists_->StorageRootsJoined(); }
const std::vector<std::string>& CPlayerLists::GrantedFolders() const {
    return lists_->GrantedFolders();
}
const std::vector<std::string>& CPlayerLists::BrowseRoots() const { return lists_->BrowseRoots(); }
const std::vector<std::string>& CPlayerLists::ExternalStoragePaths() const {
    return lists_->ExternalStoragePaths();
}

uint32_t CPlayerLists::NewMusicSourcesPending() const { return lists_->NewMusicSourcesPending(); }
void CPlayerLists::NoteNewMusicSources(uint32_t count) { lists_->NoteNewMusicSources(count); }
void CPlayerLists::NewMusicSourceReported() { lists_->NewMusicSourceReported(); }
bool CPlayerLists::FirstScanCheckDue() const { return lists_->FirstScanCheckDue(); }
uint32_t CPlayerLists::DeferredDbUpdates() const { return lists_->DeferredDbUpdates(); }
void CPlayerLists::DeferDbUpdate() { lists_->DeferDbUpdate(); }
void CPlayerLists::ClearDeferredDbUpdates() { lists_->ClearDeferredDbUpdates(); }
bool CPlayerLists::BrowserRebuildPending() const { return lists_->BrowserRebuildPending(); }
void CPlayerLists::ClearFirstScanCheck() { lists_->ClearFirstScanCheck(); }
uint32_t CPlayerLists::LibraryFlags() const { return lists_->LibraryFlags(); }
uint32_t CPlayerLists::TagNormFlags() const { return lists_->TagNormFlags(); }
void CPlayerLists::SetLibraryFlag(uint32_t bit, bool on) { lists_->SetLibraryFlag(bit, on); }
void CPlayerLists::SetTagNormFlag(uint32_t bit, bool on) { lists_->SetTagNormFlag(bit, on); }
void CPlayerLists::SetLibraryFlags(uint32_t flags) { lists_->SetLibraryFlags(flags); }
void CPlayerLists::SetTagNormFlags(uint32_t flags) { lists_->SetTagNormFlags(flags); }
bool CPlayerLists::SequentialRewind() const { return lists_->SequentialRewind(); }
void CPlayerLists::SetSequentialRewind(bool on) { lists_->SetSequentialRewind(on); }
bool CPlayerLists::StateRestoring() const { return lists_->StateRestoring(); }
void CPlayerLists::SetStateRestoring(bool on) { lists_->SetStateRestoring(on); }
CPlayList* CPlayerLists::SongList() const { return lists_->SongList(); }
void CPlayerLists::BindSongList(CPlayList* list) { lists_->BindSongList(list); }
bool CPlayerLists::RefreshesSongList(const CPlayList* list) const {
    return lists_->RefreshesSongList(list);
}
void CPlayerLists::UnbindSongList(const CPlayList* list) { lists_->UnbindSongList(list); }
const std::vector<uint32_t>& CPlayerLists::SourceOrder() const { return lists_->SourceOrder(); }
void CPlayerLists::SetSourceOrder(std::vector<uint32_t> order) {
    lists_->SetSourceOrder(std::move(order));
}
// A true answer is a claim that has to be given back with LeavePlayFromList, on early returns too.
// A caller that got false must not leave, or it would end the claim of the play still running.
bool CPlayerLists::EnterPlayFromList() { return lists_->EnterPlayFromList(); }
void CPlayerLists::LeavePlayFromList() { lists_->LeavePlayFromList(); }

void CPlayerLists::HoldOpenedShare(ovix::IFile* file, std::string url) {
    lists_->HoldOpenedShare(file, std::move(url));
}
void CPlayerLists::ReleaseCurrentLyrics() { lists_->ReleaseLyrics(); }
void CPlayerLists::ForgetRatingRecord() { lists_->ForgetRating(); }

bool CPlayerLists::IsLibraryReloading() const { return lists_->IsReloading(); }
bool CPlayerLists::IsReloadIdle() const { return lists_->ReloadIdle(); }
void CPlayerLists::SetReloadIdle(bool on) { lists_->SetReloadIdle(on); }
void CPlayerLists::SetPendingPlaylistAdd(uint64_t id) { lists_->SetPendingPlaylistAdd(id); }

const std::string& CPlayerLists::UnresolvedListRef() const { return lists_->UnresolvedListRef(); }
void CPlayerLists::SetUnresolvedListRef(std::string text) {
    lists_->SetUnresolvedListRef(std::move(text));
}

}  // namespace ovix::mp
