// The library database operations of the library caches of tracks, albums, artists, composers,
// genres and years, and of folders, art, cue sheets and external playlists, declared for their
// callers and answering "not available" until those parts are built: each keeps its defaults,
// changes nothing and is logged once.
#include "db/db.h"
#include "db/library_cache.h"
#include "services/seam_log.h"

namespace ovix::mp {

// SEAM: ClearLibraryCache
void CDb::ClearLibraryCache() { util::LogSeamOnce("DB", "CDb::ClearLibraryCache"); }

// SEAM: FindAlbum
CDb::SAlbumProto* CDb::FindAlbum(std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::FindAlbum");
    return nullptr;
}

// SEAM: FindArtist
CDb::SArtistProto* CDb::FindArtist(std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::FindArtist");
    return nullptr;
}

// SEAM: FindComposer
CDb::SArtistProto* CDb::FindComposer(std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::FindComposer");
    return nullptr;
}

// SEAM: FindGenre
CDb::SCategoryProto* CDb::FindGenre(std::uint32_t) {
    util::LogSeamOnce("DB", "CDb::FindGenre");
    return nullptr;
}

// SEAM: FindYear
CDb::SCategoryProto* CDb::FindYear(std::uint32_t) {
    util::LogSeamOnce("DB", "CDb::FindYear");
    return nullptr;
}

// SEAM: FindTrackDetails
CDb::SMusicProto* CDb::FindTrackDetails(std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::FindTrackDetails");
    return nullptr;
}

// SEAM: FindPerformer
CDb::SArtistProto* CDb::FindPerformer(std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::FindPerformer");
    return nullptr;
}

// SEAM: GetAlbumList
const RecordList<CDb::SAlbumProto>* CDb::GetAlbumList() {
    util::LogSeamOnce("DB", "CDb::GetAlbumList");
    return nullptr;
}

// SEAM: LoadAlbums
const RecordList<CDb::SAlbumProto>* CDb::LoadAlbums() {
    util::LogSeamOnce("DB", "CDb::LoadAlbums");
    return nullptr;
}

// SEAM: GetArtists
const RecordList<CDb::SArtistProto>* CDb::GetArtists() {
    util::LogSeamOnce("DB", "CDb::GetArtists");
    return nullptr;
}

// SEAM: GetComposers
const RecordList<CDb::SArtistProto>* CDb::GetComposers() {
    util::LogSeamOnce("DB", "CDb::GetComposers");
    return nullptr;
}

// SEAM: GetGenres
const RecordList<CDb::SCategoryProto>* CDb::GetGenres() {
    util::LogSeamOnce("DB", "CDb::GetGenres");
    return nullptr;
}

// SEAM: LoadGenres
const RecordList<CDb::SCategoryProto>* CDb::LoadGenres() {
    util::LogSeamOnce("DB", "CDb::LoadGenres");
    return nullptr;
}

// SEAM: GetYears
const RecordList<CDb::SCategoryProto>* CDb::GetYears() {
    util::LogSeamOnce("DB", "CDb::GetYears");
    return nullptr;
}

// SEAM: GetYearList
const RecordList<CDb::SCategoryProto>* CDb::GetYearList() {
    util::LogSeamOnce("DB", "CDb::GetYearList");
    return nullptr;
}

// SEAM: GetSongs
const RecordList<CDb::SMusicProto>* CDb::GetSongs() {
    util::LogSeamOnce("DB", "CDb::GetSongs");
    return nullptr;
}

// SEAM: GetTrackDetailsList
const RecordList<CDb::SMusicProto>* CDb::GetTrackDetailsList() {
    util::LogSeamOnce("DB", "CDb::GetTrackDetailsList");
    return nullptr;
}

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

// SEAM: FindFolder
CDb::SFolderProto* CDb::FindFolder(std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::FindFolder");
    return nullptr;
}

// SEAM: GetFolderMap
CDb::FolderMap* CDb::GetFolderMap() {
    util::LogSeamOnce("DB", "CDb::GetFolderMap");
    return nullptr;
}

// SEAM: GetFolders
const RecordList<CDb::SFolderProto>* CDb::GetFolders(bool) {
    util::LogSeamOnce("DB", "CDb::GetFolders");
    return nullptr;
}

// SEAM: LoadFolderRecords
bool CDb::LoadFolderRecords(CDb::FolderMap&) {
    util::LogSeamOnce("DB", "CDb::LoadFolderRecords");
    return false;
}

// SEAM: FreeFolderRecords
void CDb::FreeFolderRecords(CDb::FolderMap&) { util::LogSeamOnce("DB", "CDb::FreeFolderRecords"); }

// SEAM: GetFolderNode
SFolderNode* CDb::GetFolderNode(std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::GetFolderNode");
    return nullptr;
}

// SEAM: FindArt
CDb::SArtProto* CDb::FindArt(std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::FindArt");
    return nullptr;
}

// SEAM: FindCue
CDb::SCueProto* CDb::FindCue(std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::FindCue");
    return nullptr;
}

// SEAM: FindCueTrack
const CDb::SCueTrackRef* CDb::FindCueTrack(std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::FindCueTrack");
    return nullptr;
}

// SEAM: FindCueSheet
CDb::SCueProto* CDb::FindCueSheet(std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::FindCueSheet");
    return nullptr;
}

// SEAM: GetCueGains
CDb::SReplayGainProto* CDb::GetCueGains(std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::GetCueGains");
    return nullptr;
}

// SEAM: FindCueGains
CDb::SReplayGainProto* CDb::FindCueGains(std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::FindCueGains");
    return nullptr;
}

// SEAM: FindExtPlaylist
CDb::SExtPlaylistProto* CDb::FindExtPlaylist(std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::FindExtPlaylist");
    return nullptr;
}

// SEAM: GetExtPlaylists
const RecordList<CDb::SExtPlaylistProto>* CDb::GetExtPlaylists() {
    util::LogSeamOnce("DB", "CDb::GetExtPlaylists");
    return nullptr;
}

// SEAM: GetExtPlaylistInfo
const RecordList<CDb::SExtPlaylistProto>* CDb::GetExtPlaylistInfo() {
    util::LogSeamOnce("DB", "CDb::GetExtPlaylistInfo");
    return nullptr;
}

// SEAM: ResetExtPlaylists
void CDb::ResetExtPlaylists(bool) { util::LogSeamOnce("DB", "CDb::ResetExtPlaylists"); }

}  // namespace ovix::mp
