// The library database operations of the library caches of tracks, albums, artists, composers,
// genres and years, and of folders, art, cue sheets and external playlists, declared for their
// callers and answering "not available" until those parts are built: each keeps its defaults,
// changes nothing and is logged once.
#include "db/db.h"
#include "db/seam_log.h"

namespace ovix::mp {

// SEAM: ClearLibraryCache
void CDb::ClearLibraryCache() { db::LogSeamOnce("CDb::ClearLibraryCache"); }

// SEAM: FindAlbum
SAlbum* CDb::FindAlbum(std::uint64_t) {
    db::LogSeamOnce("CDb::FindAlbum");
    return nullptr;
}

// SEAM: FindArtist
SArtist* CDb::FindArtist(std::uint64_t) {
    db::LogSeamOnce("CDb::FindArtist");
    return nullptr;
}

// SEAM: FindComposer
SComposer* CDb::FindComposer(std::uint64_t) {
    db::LogSeamOnce("CDb::FindComposer");
    return nullptr;
}

// SEAM: FindGenre
SGenre* CDb::FindGenre(std::uint32_t) {
    db::LogSeamOnce("CDb::FindGenre");
    return nullptr;
}

// SEAM: FindYear
SYear* CDb::FindYear(std::uint32_t) {
    db::LogSeamOnce("CDb::FindYear");
    return nullptr;
}

// SEAM: FindTrackDetails
STrackDetails* CDb::FindTrackDetails(std::uint64_t) {
    db::LogSeamOnce("CDb::FindTrackDetails");
    return nullptr;
}

// SEAM: FindPerformer
SPerformer* CDb::FindPerformer(std::uint64_t) {
    db::LogSeamOnce("CDb::FindPerformer");
    return nullptr;
}

// SEAM: GetAlbumList
const RecordList<SAlbum>* CDb::GetAlbumList() {
    db::LogSeamOnce("CDb::GetAlbumList");
    return nullptr;
}

// SEAM: LoadAlbums
const RecordList<SAlbum>* CDb::LoadAlbums() {
    db::LogSeamOnce("CDb::LoadAlbums");
    return nullptr;
}

// SEAM: GetArtists
const RecordList<SArtist>* CDb::GetArtists() {
    db::LogSeamOnce("CDb::GetArtists");
    return nullptr;
}

// SEAM: GetComposers
const RecordList<SComposer>* CDb::GetComposers() {
    db::LogSeamOnce("CDb::GetComposers");
    return nullptr;
}

// SEAM: GetGenres
const RecordList<SGenre>* CDb::GetGenres() {
    db::LogSeamOnce("CDb::GetGenres");
    return nullptr;
}

// SEAM: LoadGenres
const RecordList<SGenre>* CDb::LoadGenres() {
    db::LogSeamOnce("CDb::LoadGenres");
    return nullptr;
}

// SEAM: GetYears
const RecordList<SYear>* CDb::GetYears() {
    db::LogSeamOnce("CDb::GetYears");
    return nullptr;
}

// SEAM: GetYearList
const RecordList<SYear>* CDb::GetYearList() {
    db::LogSeamOnce("CDb::GetYearList");
    return nullptr;
}

// SEAM: GetSongs
const RecordList<STrackDetails>* CDb::GetSongs() {
    db::LogSeamOnce("CDb::GetSongs");
    return nullptr;
}

// SEAM: GetTrackDetailsList
const RecordList<STrackDetails>* CDb::GetTrackDetailsList() {
    db::LogSeamOnce("CDb::GetTrackDetailsList");
    return nullptr;
}

// SEAM: CountAlbums
std::uint32_t CDb::CountAlbums() {
    db::LogSeamOnce("CDb::CountAlbums");
    return 0;
}

// SEAM: GetArtistCount
std::uint32_t CDb::GetArtistCount() {
    db::LogSeamOnce("CDb::GetArtistCount");
    return 0;
}

// SEAM: GetComposerCount
std::uint32_t CDb::GetComposerCount() {
    db::LogSeamOnce("CDb::GetComposerCount");
    return 0;
}

// SEAM: GetGenreCount
std::uint32_t CDb::GetGenreCount() {
    db::LogSeamOnce("CDb::GetGenreCount");
    return 0;
}

// SEAM: GetSongCount
std::uint32_t CDb::GetSongCount() {
    db::LogSeamOnce("CDb::GetSongCount");
    return 0;
}

// SEAM: GetItemTrackCount
std::uint32_t CDb::GetItemTrackCount(SArtist*) {
    db::LogSeamOnce("CDb::GetItemTrackCount");
    return 0;
}

// SEAM: GetItemTrackCount
std::uint32_t CDb::GetItemTrackCount(SComposer*) {
    db::LogSeamOnce("CDb::GetItemTrackCount");
    return 0;
}

// SEAM: GetGenreTrackCount
std::uint32_t CDb::GetGenreTrackCount(SGenre*) {
    db::LogSeamOnce("CDb::GetGenreTrackCount");
    return 0;
}

// SEAM: GetYearTrackCount
std::uint32_t CDb::GetYearTrackCount(SYear*) {
    db::LogSeamOnce("CDb::GetYearTrackCount");
    return 0;
}

// SEAM: GetAlbumName
bool CDb::GetAlbumName(std::uint64_t, WString&) {
    db::LogSeamOnce("CDb::GetAlbumName");
    return false;
}

// SEAM: GetArtistName
bool CDb::GetArtistName(std::uint64_t, WString&) {
    db::LogSeamOnce("CDb::GetArtistName");
    return false;
}

// SEAM: GetComposerName
bool CDb::GetComposerName(std::uint64_t, WString&) {
    db::LogSeamOnce("CDb::GetComposerName");
    return false;
}

// SEAM: GetGenreName
bool CDb::GetGenreName(std::uint32_t, WString&) {
    db::LogSeamOnce("CDb::GetGenreName");
    return false;
}

// SEAM: GetAlbumOfSong
std::uint64_t CDb::GetAlbumOfSong(std::uint64_t) {
    db::LogSeamOnce("CDb::GetAlbumOfSong");
    return 0;
}

// SEAM: GetTrackOffsetAndLength
bool CDb::GetTrackOffsetAndLength(const PLEntry&, std::int64_t&, std::int64_t&) {
    db::LogSeamOnce("CDb::GetTrackOffsetAndLength");
    return false;
}

// SEAM: FindFolder
SFolder* CDb::FindFolder(std::uint64_t) {
    db::LogSeamOnce("CDb::FindFolder");
    return nullptr;
}

// SEAM: GetFolderMap
FolderMap* CDb::GetFolderMap() {
    db::LogSeamOnce("CDb::GetFolderMap");
    return nullptr;
}

// SEAM: GetFolders
const RecordList<SFolder>* CDb::GetFolders(bool) {
    db::LogSeamOnce("CDb::GetFolders");
    return nullptr;
}

// SEAM: LoadFolderRecords
bool CDb::LoadFolderRecords(FolderMap&) {
    db::LogSeamOnce("CDb::LoadFolderRecords");
    return false;
}

// SEAM: FreeFolderRecords
void CDb::FreeFolderRecords(FolderMap&) { db::LogSeamOnce("CDb::FreeFolderRecords"); }

// SEAM: GetFolderNode
SFolderNode* CDb::GetFolderNode(std::uint64_t) {
    db::LogSeamOnce("CDb::GetFolderNode");
    return nullptr;
}

// SEAM: GetFolderStats
SFolderStats CDb::GetFolderStats(std::uint64_t, SFolder*) {
    db::LogSeamOnce("CDb::GetFolderStats");
    return {};
}

// SEAM: GetFolderLevelStats
void CDb::GetFolderLevelStats(std::uint64_t, SFolderNode*, std::uint32_t& count, SFolderStats& own,
                              SFolderStats& subtree) {
    db::LogSeamOnce("CDb::GetFolderLevelStats");
    count = 0;
    own = {};
    subtree = {};
}

// SEAM: GetFolderTrackedChildCount
std::uint32_t CDb::GetFolderTrackedChildCount(std::uint64_t, SFolder*) {
    db::LogSeamOnce("CDb::GetFolderTrackedChildCount");
    return 0;
}

// SEAM: CollectSubFolders
bool CDb::CollectSubFolders(std::uint64_t, RecordList<SFolder>&, bool, SFolder*) {
    db::LogSeamOnce("CDb::CollectSubFolders");
    return false;
}

// SEAM: GetTopLevelFolderCount
std::uint32_t CDb::GetTopLevelFolderCount() {
    db::LogSeamOnce("CDb::GetTopLevelFolderCount");
    return 0;
}

// SEAM: FindArt
SArt* CDb::FindArt(std::uint64_t) {
    db::LogSeamOnce("CDb::FindArt");
    return nullptr;
}

// SEAM: FindCue
SCue* CDb::FindCue(std::uint64_t) {
    db::LogSeamOnce("CDb::FindCue");
    return nullptr;
}

// SEAM: FindCueTrack
const SCueTrack* CDb::FindCueTrack(std::uint64_t) {
    db::LogSeamOnce("CDb::FindCueTrack");
    return nullptr;
}

// SEAM: FindCueTrack
bool CDb::FindCueTrack(std::uint64_t, std::uint64_t&, std::uint32_t&) {
    db::LogSeamOnce("CDb::FindCueTrack");
    return false;
}

// SEAM: FindCueSheet
SCueSheet* CDb::FindCueSheet(std::uint64_t) {
    db::LogSeamOnce("CDb::FindCueSheet");
    return nullptr;
}

// SEAM: GetCueGains
SCueGains* CDb::GetCueGains(std::uint64_t) {
    db::LogSeamOnce("CDb::GetCueGains");
    return nullptr;
}

// SEAM: FindCueGains
SCueGains* CDb::FindCueGains(std::uint64_t) {
    db::LogSeamOnce("CDb::FindCueGains");
    return nullptr;
}

// SEAM: GetCueTrackCount
std::uint32_t CDb::GetCueTrackCount(std::uint64_t) {
    db::LogSeamOnce("CDb::GetCueTrackCount");
    return 0;
}

// SEAM: GetCueTrackIds
bool CDb::GetCueTrackIds(std::uint64_t, std::vector<std::uint64_t>&) {
    db::LogSeamOnce("CDb::GetCueTrackIds");
    return false;
}

// SEAM: FindExtPlaylist
SExtPlaylist* CDb::FindExtPlaylist(std::uint64_t) {
    db::LogSeamOnce("CDb::FindExtPlaylist");
    return nullptr;
}

// SEAM: GetExtPlaylists
const RecordList<SExtPlaylist>* CDb::GetExtPlaylists() {
    db::LogSeamOnce("CDb::GetExtPlaylists");
    return nullptr;
}

// SEAM: GetExtPlaylistInfo
const RecordList<SExtPlaylist>* CDb::GetExtPlaylistInfo() {
    db::LogSeamOnce("CDb::GetExtPlaylistInfo");
    return nullptr;
}

// SEAM: ResetExtPlaylists
void CDb::ResetExtPlaylists(bool) { db::LogSeamOnce("CDb::ResetExtPlaylists"); }

}  // namespace ovix::mp
