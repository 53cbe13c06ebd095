// The library database operations of the library caches of tracks, albums, artists, composers,
// genres and years, and of folders, art, cue sheets and external playlists, declared for their
// callers and answering "not available" until those parts are built: each keeps its defaults,
// changes nothing and is logged once.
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

// SEAM: FindArt
CDb::SArtProto* CDb::FindArt(std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::FindArt");
    return nullptr;
}

// SEAM: LoadCueSheets
void CDb::LoadCueSheets() { util::LogSeamOnce("DB", "CDb::LoadCueSheets"); }

// SEAM: FindCueSheet
CDb::SCueProto* CDb::FindCueSheet(std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::FindCueSheet");
    return nullptr;
}

// SEAM: FindCueTrack
const CDb::SCueTrackRef* CDb::FindCueTrack(std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::FindCueTrack");
    return nullptr;
}

// SEAM: GetReplayGainEntry
CDb::SReplayGainProto* CDb::GetReplayGainEntry(std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::GetReplayGainEntry");
    return nullptr;
}

// SEAM: FindReplayGainEntry
CDb::SReplayGainProto* CDb::FindReplayGainEntry(std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::FindReplayGainEntry");
    return nullptr;
}

// SEAM: GetCueReplayGain
bool CDb::GetCueReplayGain(std::uint64_t, std::uint64_t, float&, float&) {
    util::LogSeamOnce("DB", "CDb::GetCueReplayGain");
    return false;
}

// SEAM: LoadExtPlaylists
const CDb::RecordMap<CDb::SExtPlaylistProto>* CDb::LoadExtPlaylists() {
    util::LogSeamOnce("DB", "CDb::LoadExtPlaylists");
    static const RecordMap<SExtPlaylistProto> none;
    return &none;
}

// SEAM: GetExtPlaylists
const RecordList<CDb::SExtPlaylistProto>* CDb::GetExtPlaylists() {
    util::LogSeamOnce("DB", "CDb::GetExtPlaylists");
    static const RecordList<SExtPlaylistProto> none;
    return &none;
}

// SEAM: FindExtPlaylist
CDb::SExtPlaylistProto* CDb::FindExtPlaylist(std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::FindExtPlaylist");
    return nullptr;
}

// SEAM: ResetExtPlaylists
void CDb::ResetExtPlaylists() { util::LogSeamOnce("DB", "CDb::ResetExtPlaylists"); }

}  // namespace ovix::mp
