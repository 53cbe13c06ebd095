// The library database operations of folder queries, folder records and paths, declared for their
// callers and answering "not available" until those parts are built: each keeps its defaults,
// changes nothing and is logged once.
#include "db/db.h"
#include "services/seam_log.h"

namespace ovix::mp {

// SEAM: FindFolderByPath
std::uint64_t CDb::FindFolderByPath(const char*) {
    util::LogSeamOnce("DB", "CDb::FindFolderByPath");
    return 0;
}

// SEAM: FindFolderIdByGuid
std::uint64_t CDb::FindFolderIdByGuid(std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::FindFolderIdByGuid");
    return 0;
}

// SEAM: GetFolderParent
std::uint64_t CDb::GetFolderParent(std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::GetFolderParent");
    return 0;
}

// SEAM: GetFolderPath
bool CDb::GetFolderPath(std::uint64_t, WString&) {
    util::LogSeamOnce("DB", "CDb::GetFolderPath");
    return false;
}

// SEAM: GetFolderPath
bool CDb::GetFolderPath(std::uint64_t, std::string&) {
    util::LogSeamOnce("DB", "CDb::GetFolderPath");
    return false;
}

// SEAM: GetFolderPath
bool CDb::GetFolderPath(std::uint64_t, std::vector<std::uint64_t>&) {
    util::LogSeamOnce("DB", "CDb::GetFolderPath");
    return false;
}

// SEAM: GetFolderPathById
bool CDb::GetFolderPathById(std::uint64_t, WString&) {
    util::LogSeamOnce("DB", "CDb::GetFolderPathById");
    return false;
}

// SEAM: GetFolderSource
std::uint32_t CDb::GetFolderSource(std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::GetFolderSource");
    return 0;
}

// SEAM: GetTopFolderSource
std::uint32_t CDb::GetTopFolderSource(std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::GetTopFolderSource");
    return 0;
}

// SEAM: GetTopLevelFolder
std::uint64_t CDb::GetTopLevelFolder(std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::GetTopLevelFolder");
    return 0;
}

// SEAM: GetTopLevelFolders
bool CDb::GetTopLevelFolders(std::uint32_t, std::vector<std::string>&) {
    util::LogSeamOnce("DB", "CDb::GetTopLevelFolders");
    return false;
}

// SEAM: GetAlbumFolder
bool CDb::GetAlbumFolder(std::uint64_t, std::string&) {
    util::LogSeamOnce("DB", "CDb::GetAlbumFolder");
    return false;
}

// SEAM: GetTrackPath
bool CDb::GetTrackPath(std::uint64_t, std::string&) {
    util::LogSeamOnce("DB", "CDb::GetTrackPath");
    return false;
}

// SEAM: GetExtPlaylistPath
bool CDb::GetExtPlaylistPath(std::uint64_t, std::string&) {
    util::LogSeamOnce("DB", "CDb::GetExtPlaylistPath");
    return false;
}

}  // namespace ovix::mp
