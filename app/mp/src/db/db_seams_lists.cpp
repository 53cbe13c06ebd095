// The library database operations of the radio station list and the
// equaliser bindings, declared for their callers and answering "not
// available" until those parts are built: each keeps its defaults, changes
// nothing and is logged once.
#include "db/db.h"
#include "services/seam_log.h"

namespace ovix::mp {

// SEAM: CreateDefaultRadioList
bool CDb::CreateDefaultRadioList() {
    util::LogSeamOnce("DB", "CDb::CreateDefaultRadioList");
    return false;
}

// SEAM: LoadRadioStations
const RecordList<SRadioStation>* CDb::LoadRadioStations() {
    util::LogSeamOnce("DB", "CDb::LoadRadioStations");
    return nullptr;
}

// SEAM: ReloadRadioStations
void CDb::ReloadRadioStations() { util::LogSeamOnce("DB", "CDb::ReloadRadioStations"); }

// SEAM: DropRadioStationCache
void CDb::DropRadioStationCache() { util::LogSeamOnce("DB", "CDb::DropRadioStationCache"); }

// SEAM: GetRadioStationCount
std::uint32_t CDb::GetRadioStationCount() {
    util::LogSeamOnce("DB", "CDb::GetRadioStationCount");
    return 0;
}

// SEAM: FindRadioStation
const SRadioStation* CDb::FindRadioStation(std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::FindRadioStation");
    return nullptr;
}

// SEAM: FindRadioStation
bool CDb::FindRadioStation(std::uint64_t, SRadioStation&) {
    util::LogSeamOnce("DB", "CDb::FindRadioStation");
    return false;
}

// SEAM: UpdateRadioStation
bool CDb::UpdateRadioStation(const SRadioStation&, std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::UpdateRadioStation");
    return false;
}

// SEAM: DeleteRadioStation
bool CDb::DeleteRadioStation(std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::DeleteRadioStation");
    return false;
}

// SEAM: FindEqPresetBinding
bool CDb::FindEqPresetBinding(std::uint32_t, std::uint64_t, SEqBinding&) {
    util::LogSeamOnce("DB", "CDb::FindEqPresetBinding");
    return false;
}

// SEAM: RemoveEqPresetBinding
bool CDb::RemoveEqPresetBinding(SEqBinding&) {
    util::LogSeamOnce("DB", "CDb::RemoveEqPresetBinding");
    return false;
}

// SEAM: FindTrackEqBinding
bool CDb::FindTrackEqBinding(std::uint64_t, std::uint32_t, std::uint64_t, SEqBinding&) {
    util::LogSeamOnce("DB", "CDb::FindTrackEqBinding");
    return false;
}

// SEAM: GetAlbumsOfEqPreset
bool CDb::GetAlbumsOfEqPreset(std::int32_t, std::vector<std::uint64_t>&) {
    util::LogSeamOnce("DB", "CDb::GetAlbumsOfEqPreset");
    return false;
}

// SEAM: GetFoldersOfEqPreset
bool CDb::GetFoldersOfEqPreset(std::int32_t, std::vector<std::uint64_t>&) {
    util::LogSeamOnce("DB", "CDb::GetFoldersOfEqPreset");
    return false;
}

}  // namespace ovix::mp
