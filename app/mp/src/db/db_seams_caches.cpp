// The library database operations that read the library caches for the counts, names, folder
// statistics and cue-track lists of other screens, declared for their callers and answering "not
// available" until those parts are built: each keeps its defaults, changes nothing and is logged
// once.
#include "db/db.h"
#include "db/library_cache.h"
#include "services/seam_log.h"

namespace ovix::mp {

// SEAM: CountAlbums
std::uint32_t CDb::CountAlbums() {
    util::LogSeamOnce("DB", "CDb::CountAlbums");
    return 0;
}

// SEAM: GetArtistCount
std::uint32_t CDb::GetArtistCount() {
    util::LogSeamOnce("DB", "CDb::GetArtistCount");
    return 0;
}

// SEAM: GetComposerCount
std::uint32_t CDb::GetComposerCount() {
    util::LogSeamOnce("DB", "CDb::GetComposerCount");
    return 0;
}

// SEAM: GetGenreCount
std::uint32_t CDb::GetGenreCount() {
    util::LogSeamOnce("DB", "CDb::GetGenreCount");
    return 0;
}

// SEAM: GetSongCount
std::uint32_t CDb::GetSongCount() {
    util::LogSeamOnce("DB", "CDb::GetSongCount");
    return 0;
}

// SEAM: GetAlbumName
bool CDb::GetAlbumName(std::uint64_t, WString&) {
    util::LogSeamOnce("DB", "CDb::GetAlbumName");
    return false;
}

// SEAM: GetAlbumOfSong
std::uint64_t CDb::GetAlbumOfSong(std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::GetAlbumOfSong");
    return 0;
}

// SEAM: GetTrackOffsetAndLength
bool CDb::GetTrackOffsetAndLength(const PLEntry&, std::int64_t&, std::int64_t&) {
    util::LogSeamOnce("DB", "CDb::GetTrackOffsetAndLength");
    return false;
}

// SEAM: GetFolderNode
SFolderNode* CDb::GetFolderNode(std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::GetFolderNode");
    return nullptr;
}

// SEAM: GetFolderLevelStats
void CDb::GetFolderLevelStats(std::uint64_t, SFolderNode*, std::uint32_t& count, SFolderStats& own,
                              SFolderStats& subtree) {
    util::LogSeamOnce("DB", "CDb::GetFolderLevelStats");
    count = 0;
    own = {};
    subtree = {};
}

// SEAM: GetFolderTrackedChildCount
std::uint32_t CDb::GetFolderTrackedChildCount(std::uint64_t, CDb::SFolderProto*) {
    util::LogSeamOnce("DB", "CDb::GetFolderTrackedChildCount");
    return 0;
}

// SEAM: CollectSubFolders
bool CDb::CollectSubFolders(std::uint64_t, RecordList<CDb::SFolderProto>&, bool,
                            CDb::SFolderProto*) {
    util::LogSeamOnce("DB", "CDb::CollectSubFolders");
    return false;
}

// SEAM: FindCueTrack
bool CDb::FindCueTrack(std::uint64_t, std::uint64_t&, std::uint32_t&) {
    util::LogSeamOnce("DB", "CDb::FindCueTrack");
    return false;
}

// SEAM: GetCueTrackCount
std::uint32_t CDb::GetCueTrackCount(std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::GetCueTrackCount");
    return 0;
}

// SEAM: GetCueTrackIds
bool CDb::GetCueTrackIds(std::uint64_t, std::vector<std::uint64_t>&) {
    util::LogSeamOnce("DB", "CDb::GetCueTrackIds");
    return false;
}

// SEAM: GetExtPlaylistInfo
const RecordList<CDb::SExtPlaylistProto>* CDb::GetExtPlaylistInfo() {
    util::LogSeamOnce("DB", "CDb::GetExtPlaylistInfo");
    return nullptr;
}

}  // namespace ovix::mp
