// The library database operations of the radio station list, group sort set-up, equaliser bindings
// and playback progress, declared for their callers and answering
// "not available" until those parts are built: each keeps its defaults, changes nothing and is
// logged once.
#include "db/db.h"
#include "services/seam_log.h"

namespace ovix::mp {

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

// SEAM: SavePlayListProgress
bool CDb::SavePlayListProgress(const SPlayList&, std::uint32_t) {
    util::LogSeamOnce("DB", "CDb::SavePlayListProgress");
    return false;
}

// SEAM: LoadPlayListProgress
bool CDb::LoadPlayListProgress(SPlayList&, SResumeReference&) {
    util::LogSeamOnce("DB", "CDb::LoadPlayListProgress");
    return false;
}

// SEAM: DeletePlaybackProgress
bool CDb::DeletePlaybackProgress(const SPlayList&) {
    util::LogSeamOnce("DB", "CDb::DeletePlaybackProgress");
    return false;
}

}  // namespace ovix::mp
