// The library database operations of the radio station list and the
// equaliser bindings, declared for their callers and answering "not
// available" until those parts are built: each keeps its defaults, changes
// nothing and is logged once.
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

}  // namespace ovix::mp
