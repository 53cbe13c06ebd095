// The library database operations of library sources, scans, source removal and clean-up, ignore
// lists, declared for their callers and answering "not available" until those parts are built: each
// keeps its defaults, changes nothing and is logged once.
#include "db/db.h"
#include "services/seam_log.h"

namespace ovix::mp {

// SEAM: GetPlaylistCount
std::uint32_t CDb::GetPlaylistCount() {
    util::LogSeamOnce("DB", "CDb::GetPlaylistCount");
    return 0;
}

// SEAM: GetPlaylistIds
bool CDb::GetPlaylistIds(std::vector<std::uint32_t>&) {
    util::LogSeamOnce("DB", "CDb::GetPlaylistIds");
    return false;
}

// SEAM: GetPlaylists
bool CDb::GetPlaylists(std::vector<SSourceName>&) {
    util::LogSeamOnce("DB", "CDb::GetPlaylists");
    return false;
}

// SEAM: GetSources
bool CDb::GetSources(std::vector<SSourceName>&) {
    util::LogSeamOnce("DB", "CDb::GetSources");
    return false;
}

// SEAM: GetSourceIds
bool CDb::GetSourceIds(std::vector<std::uint32_t>&) {
    util::LogSeamOnce("DB", "CDb::GetSourceIds");
    return false;
}

// SEAM: GetSourceCount
std::uint32_t CDb::GetSourceCount() {
    util::LogSeamOnce("DB", "CDb::GetSourceCount");
    return 0;
}

// SEAM: GetMaxSourceId
std::uint32_t CDb::GetMaxSourceId() {
    util::LogSeamOnce("DB", "CDb::GetMaxSourceId");
    return 0;
}

// SEAM: SetSourceName
bool CDb::SetSourceName(std::uint32_t, const WString&) {
    util::LogSeamOnce("DB", "CDb::SetSourceName");
    return false;
}

// SEAM: GetSourceRecord
bool CDb::GetSourceRecord(std::uint32_t, SSourceRecord&, bool) {
    util::LogSeamOnce("DB", "CDb::GetSourceRecord");
    return false;
}

// SEAM: SetSourceRecord
void CDb::SetSourceRecord(std::uint32_t, const SSourceRecord&) {
    util::LogSeamOnce("DB", "CDb::SetSourceRecord");
}

// SEAM: GetSourceFolders
bool CDb::GetSourceFolders(std::uint32_t, std::vector<SSourceFolder>&) {
    util::LogSeamOnce("DB", "CDb::GetSourceFolders");
    return false;
}

// SEAM: GetSourceIdOfFolder
std::uint32_t CDb::GetSourceIdOfFolder(const char*) {
    util::LogSeamOnce("DB", "CDb::GetSourceIdOfFolder");
    return 0;
}

// SEAM: GetSourceOfFolder
std::uint32_t CDb::GetSourceOfFolder(const char*) {
    util::LogSeamOnce("DB", "CDb::GetSourceOfFolder");
    return 0;
}

// SEAM: GetSourceOfPath
std::uint32_t CDb::GetSourceOfPath(const char*) {
    util::LogSeamOnce("DB", "CDb::GetSourceOfPath");
    return 0;
}

// SEAM: GetSourceSongIds
bool CDb::GetSourceSongIds(std::uint32_t, std::set<std::uint64_t>&) {
    util::LogSeamOnce("DB", "CDb::GetSourceSongIds");
    return false;
}

// SEAM: GetSourceTrackCount
std::uint32_t CDb::GetSourceTrackCount(std::uint32_t) {
    util::LogSeamOnce("DB", "CDb::GetSourceTrackCount");
    return 0;
}

// SEAM: StoreSource
bool CDb::StoreSource(std::uint32_t, const WString&) {
    util::LogSeamOnce("DB", "CDb::StoreSource");
    return false;
}

}  // namespace ovix::mp
