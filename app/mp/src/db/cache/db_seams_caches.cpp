// The library database operations that read the library caches for the counts, names, folder
// statistics and cue-track lists of other screens, declared for their callers and answering "not
// available" until those parts are built: each keeps its defaults, changes nothing and is logged
// once.
#include "db/cache/library_cache.h"
#include "db/db.h"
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

// SEAM: GetFolderNode
SFolderNode* CDb::GetFolderNode(std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::GetFolderNode");
    return nullptr;
}

// SEAM: GetExtPlaylistInfo
const RecordList<CDb::SExtPlaylistProto>* CDb::GetExtPlaylistInfo() {
    util::LogSeamOnce("DB", "CDb::GetExtPlaylistInfo");
    return nullptr;
}

}  // namespace ovix::mp
