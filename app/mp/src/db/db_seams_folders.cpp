// The library database operations of folder records, declared for their callers and answering
// "not available" until those parts are built: each keeps its defaults, changes nothing and is
// logged once.
#include "db/db.h"
#include "services/seam_log.h"

namespace ovix::mp {

// SEAM: GetFolderIds
bool CDb::GetFolderIds(std::set<std::uint64_t>&) {
    util::LogSeamOnce("DB", "CDb::GetFolderIds");
    return false;
}

// SEAM: FindSongsInFolder
bool CDb::FindSongsInFolder(std::uint64_t, std::vector<std::uint64_t>&, bool) {
    util::LogSeamOnce("DB", "CDb::FindSongsInFolder");
    return false;
}

// SEAM: FolderExists
bool CDb::FolderExists(std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::FolderExists");
    return false;
}

// SEAM: SetFolder
bool CDb::SetFolder(std::uint64_t, std::uint64_t, const char*) {
    util::LogSeamOnce("DB", "CDb::SetFolder");
    return false;
}

}  // namespace ovix::mp
