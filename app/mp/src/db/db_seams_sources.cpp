// The library database operations of scans, source removal and clean-up, declared for their callers
// and answering "not available" until those parts are built: each keeps its defaults, changes
// nothing and is logged once.
#include "db/db.h"
#include "services/seam_log.h"

namespace ovix::mp {

// SEAM: ClearSource
bool CDb::ClearSource(std::uint32_t, const std::vector<std::string>*, bool) {
    util::LogSeamOnce("DB", "CDb::ClearSource");
    return false;
}

// SEAM: DeleteSourceContents
bool CDb::DeleteSourceContents(std::uint32_t, const std::vector<std::string>*, bool) {
    util::LogSeamOnce("DB", "CDb::DeleteSourceContents");
    return false;
}

// SEAM: PruneSourceSongs
std::uint32_t CDb::PruneSourceSongs(std::uint32_t, const CDb::FolderMap&, std::vector<std::string>&,
                                    std::vector<std::string>&) {
    util::LogSeamOnce("DB", "CDb::PruneSourceSongs");
    return 0;
}

// SEAM: PruneSourcePlaylists
std::uint32_t CDb::PruneSourcePlaylists(std::uint32_t, const CDb::FolderMap&,
                                        std::vector<std::string>&) {
    util::LogSeamOnce("DB", "CDb::PruneSourcePlaylists");
    return 0;
}

// SEAM: RemoveOrphans
std::uint32_t CDb::RemoveOrphans(std::uint32_t, std::uint32_t) {
    util::LogSeamOnce("DB", "CDb::RemoveOrphans");
    return 0;
}

// SEAM: RemoveUnclaimedTopLevelFolders
void CDb::RemoveUnclaimedTopLevelFolders() {
    util::LogSeamOnce("DB", "CDb::RemoveUnclaimedTopLevelFolders");
}

}  // namespace ovix::mp
