// The library database operations of the library caches of tracks, albums, artists, composers,
// genres and years, and of folders, art, cue sheets and external playlists, declared for their
// callers and answering "not available" until those parts are built: each keeps its defaults,
// changes nothing and is logged once.
#include "db/db.h"
#include "services/seam_log.h"

namespace ovix::mp {

// SEAM: ClearLibraryCache
void CDb::ClearLibraryCache() { util::LogSeamOnce("DB", "CDb::ClearLibraryCache"); }

// SEAM: FindAlbum
SAlbum* CDb::FindAlbum(std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::FindAlbum");
    return nullptr;
}

// SEAM: FindArtist
SArtist* CDb::FindArtist(std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::FindArtist");
    return nullptr;
}

// SEAM: FindComposer
SComposer* CDb::FindComposer(std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::FindComposer");
    return nullptr;
}

// SEAM: FindGenre
SGenre* CDb::FindGenre(std::uint32_t) {
    util::LogSeamOnce("DB", "CDb::FindGenre");
    return nullptr;
}

// SEAM: FindYear
SYear* CDb::FindYear(std::uint32_t) {
    util::LogSeamOnce("DB", "CDb::FindYear");
    return nullptr;
}

// SEAM: FindTrackDetails
STrackDetails* CDb::FindTrackDetails(std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::FindTrackDetails");
    return nullptr;
}

// SEAM: FindPerformer
SPerformer* CDb::FindPerformer(std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::FindPerformer");
    return nullptr;
}

// SEAM: GetAlbumList
const RecordList<SAlbum>* CDb::GetAlbumList() {
    util::LogSeamOnce("DB", "CDb::GetAlbumList");
    return nullptr;
}

// SEAM: LoadAlbums
const RecordList<SAlbum>* CDb::LoadAlbums() {
    util::LogSeamOnce("DB", "CDb::LoadAlbums");
    return nullptr;
}

// SEAM: GetArtists
const RecordList<SArtist>* CDb::GetArtists() {
    util::LogSeamOnce("DB", "CDb::GetArtists");
    return nullptr;
}

// SEAM: GetComposers
const RecordList<SComposer>* CDb::GetComposers() {
    util::LogSeamOnce("DB", "CDb::GetComposers");
    return nullptr;
}

// SEAM: GetGenres
const RecordList<SGenre>* CDb::GetGenres() {
    util::LogSeamOnce("DB", "CDb::GetGenres");
    return nullptr;
}

// SEAM: LoadGenres
const RecordList<SGenre>* CDb::LoadGenres() {
    util::LogSeamOnce("DB", "CDb::LoadGenres");
    return nullptr;
}

// SEAM: GetYears
const RecordList<SYear>* CDb::GetYears() {
    util::LogSeamOnce("DB", "CDb::GetYears");
    return nullptr;
}

// SEAM: GetYearList
const RecordList<SYear>* CDb::GetYearList() {
    util::LogSeamOnce("DB", "CDb::GetYearList");
    return nullptr;
}

// SEAM: GetSongs
const RecordList<STrackDetails>* CDb::GetSongs() {
    util::LogSeamOnce("DB", "CDb::GetSongs");
    return nullptr;
}

// SEAM: GetTrackDetailsList
const RecordList<STrackDetails>* CDb::GetTrackDetailsList() {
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

// SEAM: GetItemTrackCount
std::uint32_t CDb::GetItemTrackCount(SArtist*) {
    util::LogSeamOnce("DB", "CDb::GetItemTrackCount");
    return 0;
}

// SEAM: GetItemTrackCount
std::uint32_t CDb::GetItemTrackCount(SComposer*) {
    util::LogSeamOnce("DB", "CDb::GetItemTrackCount");
    return 0;
}

// SEAM: GetGenreTrackCount
std::uint32_t CDb::GetGenreTrackCount(SGenre*) {
    util::LogSeamOnce("DB", "CDb::GetGenreTrackCount");
    return 0;
}

// SEAM: GetYearTrackCount
std::uint32_t CDb::GetYearTrackCount(SYear*) {
    util::LogSeamOnce("DB", "CDb::GetYearTrackCount");
    return 0;
}

// SEAM: GetAlbumName
bool CDb::GetAlbumName(std::uint64_t, WString&) {
    util::LogSeamOnce("DB", "CDb::GetAlbumName");
    return false;
}

// SEAM: GetArtistName
bool CDb::GetArtistName(std::uint64_t, WString&) {
    util::LogSeamOnce("DB", "CDb::GetArtistName");
    return false;
}

// SEAM: GetComposerName
bool CDb::GetComposerName(std::uint64_t, WString&) {
    util::LogSeamOnce("DB", "CDb::GetComposerName");
    return false;
}

// SEAM: GetGenreName
bool CDb::GetGenreName(std::uint32_t, WString&) {
    util::LogSeamOnce("DB", "CDb::GetGenreName");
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

// SEAM: FindFolder
SFolder* CDb::FindFolder(std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::FindFolder");
    return nullptr;
}

// SEAM: GetFolderMap
FolderMap* CDb::GetFolderMap() {
    util::LogSeamOnce("DB", "CDb::GetFolderMap");
    return nullptr;
}

// SEAM: GetFolders
const RecordList<SFolder>* CDb::GetFolders(bool) {
    util::LogSeamOnce("DB", "CDb::GetFolders");
    return nullptr;
}

// SEAM: LoadFolderRecords
bool CDb::LoadFolderRecords(FolderMap&) {
    util::LogSeamOnce("DB", "CDb::LoadFolderRecords");
    return false;
}

// SEAM: FreeFolderRecords
void CDb::FreeFolderRecords(FolderMap&) { util::LogSeamOnce("DB", "CDb::FreeFolderRecords"); }

// SEAM: GetFolderNode
SFolderNode* CDb::GetFolderNode(std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::GetFolderNode");
    return nullptr;
}

// SEAM: GetFolderStats
SFolderStats CDb::GetFolderStats(std::uint64_t, SFolder*) {
    util::LogSeamOnce("DB", "CDb::GetFolderStats");
    return {};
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
std::uint32_t CDb::GetFolderTrackedChildCount(std::uint64_t, SFolder*) {
    util::LogSeamOnce("DB", "CDb::GetFolderTrackedChildCount");
    return 0;
}

// SEAM: CollectSubFolders
bool CDb::CollectSubFolders(std::uint64_t, RecordList<SFolder>&, bool, SFolder*) {
    util::LogSeamOnce("DB", "CDb::CollectSubFolders");
    return false;
}

// SEAM: GetTopLevelFolderCount
std::uint32_t CDb::GetTopLevelFolderCount() {
    util::LogSeamOnce("DB", "CDb::GetTopLevelFolderCount");
    return 0;
}

// SEAM: FindArt
SArt* CDb::FindArt(std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::FindArt");
    return nullptr;
}

// SEAM: FindCue
SCue* CDb::FindCue(std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::FindCue");
    return nullptr;
}

// SEAM: FindCueTrack
const SCueTrack* CDb::FindCueTrack(std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::FindCueTrack");
    return nullptr;
}

// SEAM: FindCueTrack
bool CDb::FindCueTrack(std::uint64_t, std::uint64_t&, std::uint32_t&) {
    util::LogSeamOnce("DB", "CDb::FindCueTrack");
    return false;
}

// SEAM: FindCueSheet
SCueSheet* CDb::FindCueSheet(std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::FindCueSheet");
    return nullptr;
}

// SEAM: GetCueGains
SCueGains* CDb::GetCueGains(std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::GetCueGains");
    return nullptr;
}

// SEAM: FindCueGains
SCueGains* CDb::FindCueGains(std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::FindCueGains");
    return nullptr;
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

// SEAM: FindExtPlaylist
SExtPlaylist* CDb::FindExtPlaylist(std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::FindExtPlaylist");
    return nullptr;
}

// SEAM: GetExtPlaylists
const RecordList<SExtPlaylist>* CDb::GetExtPlaylists() {
    util::LogSeamOnce("DB", "CDb::GetExtPlaylists");
    return nullptr;
}

// SEAM: GetExtPlaylistInfo
const RecordList<SExtPlaylist>* CDb::GetExtPlaylistInfo() {
    util::LogSeamOnce("DB", "CDb::GetExtPlaylistInfo");
    return nullptr;
}

// SEAM: ResetExtPlaylists
void CDb::ResetExtPlaylists(bool) { util::LogSeamOnce("DB", "CDb::ResetExtPlaylists"); }

}  // namespace ovix::mp
