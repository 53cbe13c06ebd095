// The library database operations of the radio station list, group sort set-up, equaliser bindings,
// playback progress, library search and category items, declared for their callers and answering
// "not available" until those parts are built: each keeps its defaults, changes nothing and is
// logged once.
#include "db/db.h"
#include "db/seam_log.h"

namespace ovix::mp {

// SEAM: CreateDefaultRadioList
bool CDb::CreateDefaultRadioList() {
    db::LogSeamOnce("CDb::CreateDefaultRadioList");
    return false;
}

// SEAM: LoadRadioStations
const RecordList<SRadioStation>* CDb::LoadRadioStations() {
    db::LogSeamOnce("CDb::LoadRadioStations");
    return nullptr;
}

// SEAM: ReloadRadioStations
void CDb::ReloadRadioStations() { db::LogSeamOnce("CDb::ReloadRadioStations"); }

// SEAM: DropRadioStationCache
void CDb::DropRadioStationCache() { db::LogSeamOnce("CDb::DropRadioStationCache"); }

// SEAM: GetRadioStationCount
std::uint32_t CDb::GetRadioStationCount() {
    db::LogSeamOnce("CDb::GetRadioStationCount");
    return 0;
}

// SEAM: FindRadioStation
const SRadioStation* CDb::FindRadioStation(std::uint64_t) {
    db::LogSeamOnce("CDb::FindRadioStation");
    return nullptr;
}

// SEAM: FindRadioStation
bool CDb::FindRadioStation(std::uint64_t, SRadioStation&) {
    db::LogSeamOnce("CDb::FindRadioStation");
    return false;
}

// SEAM: UpdateRadioStation
bool CDb::UpdateRadioStation(const SRadioStation&, std::uint64_t) {
    db::LogSeamOnce("CDb::UpdateRadioStation");
    return false;
}

// SEAM: DeleteRadioStation
bool CDb::DeleteRadioStation(std::uint64_t) {
    db::LogSeamOnce("CDb::DeleteRadioStation");
    return false;
}

// SEAM: GetGroupSortOrder
bool CDb::GetGroupSortOrder(std::uint32_t, std::uint64_t, SGroupSort*) {
    db::LogSeamOnce("CDb::GetGroupSortOrder");
    return false;
}

// SEAM: SetGroupSortOrder
bool CDb::SetGroupSortOrder(std::uint32_t, std::uint64_t, const SGroupSort&) {
    db::LogSeamOnce("CDb::SetGroupSortOrder");
    return false;
}

// SEAM: QueryGroupSetup
bool CDb::QueryGroupSetup(std::uint32_t, std::uint64_t, SGroupSort&) {
    db::LogSeamOnce("CDb::QueryGroupSetup");
    return false;
}

// SEAM: FindEqPresetBinding
bool CDb::FindEqPresetBinding(std::uint32_t, std::uint64_t, SEqBinding&) {
    db::LogSeamOnce("CDb::FindEqPresetBinding");
    return false;
}

// SEAM: RemoveEqPresetBinding
bool CDb::RemoveEqPresetBinding(SEqBinding&) {
    db::LogSeamOnce("CDb::RemoveEqPresetBinding");
    return false;
}

// SEAM: FindTrackEqBinding
bool CDb::FindTrackEqBinding(std::uint64_t, std::uint32_t, std::uint64_t, SEqBinding&) {
    db::LogSeamOnce("CDb::FindTrackEqBinding");
    return false;
}

// SEAM: GetAlbumsOfEqPreset
bool CDb::GetAlbumsOfEqPreset(std::int32_t, std::vector<std::uint64_t>&) {
    db::LogSeamOnce("CDb::GetAlbumsOfEqPreset");
    return false;
}

// SEAM: GetFoldersOfEqPreset
bool CDb::GetFoldersOfEqPreset(std::int32_t, std::vector<std::uint64_t>&) {
    db::LogSeamOnce("CDb::GetFoldersOfEqPreset");
    return false;
}

// SEAM: SavePlayListProgress
bool CDb::SavePlayListProgress(const SPlayList&, std::uint32_t) {
    db::LogSeamOnce("CDb::SavePlayListProgress");
    return false;
}

// SEAM: LoadPlayListProgress
bool CDb::LoadPlayListProgress(SPlayList&, SResumeReference&) {
    db::LogSeamOnce("CDb::LoadPlayListProgress");
    return false;
}

// SEAM: DeletePlaybackProgress
bool CDb::DeletePlaybackProgress(const SPlayList&) {
    db::LogSeamOnce("CDb::DeletePlaybackProgress");
    return false;
}

// SEAM: Search
bool CDb::Search(const WString&, std::uint32_t) {
    db::LogSeamOnce("CDb::Search");
    return false;
}

// SEAM: ClearSearch
void CDb::ClearSearch(SSearchState&, bool) { db::LogSeamOnce("CDb::ClearSearch"); }

// SEAM: ResetSearch
void CDb::ResetSearch(bool) { db::LogSeamOnce("CDb::ResetSearch"); }

// SEAM: WriteLibraryJson
bool CDb::WriteLibraryJson(const std::vector<std::uint64_t>&, std::string&) {
    db::LogSeamOnce("CDb::WriteLibraryJson");
    return false;
}

// SEAM: GetCategoryItem
bool CDb::GetCategoryItem(std::uint32_t, std::uint64_t, std::vector<SAlbumItem>&) {
    db::LogSeamOnce("CDb::GetCategoryItem");
    return false;
}

// SEAM: GetCategoryItemName
bool CDb::GetCategoryItemName(const SCategoryItem&, WString&) {
    db::LogSeamOnce("CDb::GetCategoryItemName");
    return false;
}

}  // namespace ovix::mp
