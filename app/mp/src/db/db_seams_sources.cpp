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

// SEAM: GetSourceName
bool CDb::GetSourceName(std::uint32_t, WString&) {
    util::LogSeamOnce("DB", "CDb::GetSourceName");
    return false;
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

// SEAM: StoreTopFolder
bool CDb::StoreTopFolder(std::uint32_t, std::uint64_t, const char*) {
    util::LogSeamOnce("DB", "CDb::StoreTopFolder");
    return false;
}

// SEAM: StoreFolder
bool CDb::StoreFolder(std::uint64_t, std::uint64_t, const char*) {
    util::LogSeamOnce("DB", "CDb::StoreFolder");
    return false;
}

// SEAM: StoreArt
bool CDb::StoreArt(std::uint64_t, std::uint64_t, const char*) {
    util::LogSeamOnce("DB", "CDb::StoreArt");
    return false;
}

// SEAM: LinkAlbumArt
bool CDb::LinkAlbumArt(std::uint64_t, const std::vector<std::uint64_t>&) {
    util::LogSeamOnce("DB", "CDb::LinkAlbumArt");
    return false;
}

// SEAM: StoreLyrics
bool CDb::StoreLyrics(const SLyrics&, std::uint64_t, const char*) {
    util::LogSeamOnce("DB", "CDb::StoreLyrics");
    return false;
}

// SEAM: WriteSong
bool CDb::WriteSong(SScanContext&, STagBlock&, std::uint64_t, std::uint64_t, const char*,
                    const char*, const char*, const SFormatRecord*, std::int64_t, std::int64_t,
                    const STags&, const SCueSheetData*) {
    util::LogSeamOnce("DB", "CDb::WriteSong");
    return false;
}

// SEAM: SetDuration
bool CDb::SetDuration(std::uint64_t, std::int64_t) {
    util::LogSeamOnce("DB", "CDb::SetDuration");
    return false;
}

// SEAM: AddSongToSource
bool CDb::AddSongToSource(std::uint32_t, std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::AddSongToSource");
    return false;
}

// SEAM: RemoveSongFromSource
bool CDb::RemoveSongFromSource(std::uint32_t, std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::RemoveSongFromSource");
    return false;
}

// SEAM: RemoveTrackFromSource
bool CDb::RemoveTrackFromSource(std::uint32_t, std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::RemoveTrackFromSource");
    return false;
}

// SEAM: AddExtPlaylistToSource
bool CDb::AddExtPlaylistToSource(std::uint32_t, std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::AddExtPlaylistToSource");
    return false;
}

// SEAM: RemoveExtPlaylistFromSource
bool CDb::RemoveExtPlaylistFromSource(std::uint32_t, std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::RemoveExtPlaylistFromSource");
    return false;
}

// SEAM: HasExtPlaylistDetails
bool CDb::HasExtPlaylistDetails(std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::HasExtPlaylistDetails");
    return false;
}

// SEAM: StoreExtPlaylistDetails
bool CDb::StoreExtPlaylistDetails(std::uint64_t, const char*, std::uint64_t, const char*,
                                  std::int32_t) {
    util::LogSeamOnce("DB", "CDb::StoreExtPlaylistDetails");
    return false;
}

// SEAM: SetExtPlaylistTrackCount
void CDb::SetExtPlaylistTrackCount(std::uint64_t, std::int32_t) {
    util::LogSeamOnce("DB", "CDb::SetExtPlaylistTrackCount");
}

// SEAM: SetPlaylistFileTrackCount
void CDb::SetPlaylistFileTrackCount(std::uint64_t, std::int32_t) {
    util::LogSeamOnce("DB", "CDb::SetPlaylistFileTrackCount");
}

// SEAM: DeleteExtPlaylistEntry
void CDb::DeleteExtPlaylistEntry(std::uint64_t, std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::DeleteExtPlaylistEntry");
}

// SEAM: DeleteExtPlaylistDetails
void CDb::DeleteExtPlaylistDetails(std::uint64_t, bool) {
    util::LogSeamOnce("DB", "CDb::DeleteExtPlaylistDetails");
}

// SEAM: DeleteSongRow
bool CDb::DeleteSongRow(std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::DeleteSongRow");
    return false;
}

// SEAM: DeleteTrackDetails
bool CDb::DeleteTrackDetails(std::uint64_t, bool, bool) {
    util::LogSeamOnce("DB", "CDb::DeleteTrackDetails");
    return false;
}

// SEAM: AddIgnoredSong
bool CDb::AddIgnoredSong(std::uint64_t, const char*) {
    util::LogSeamOnce("DB", "CDb::AddIgnoredSong");
    return false;
}

// SEAM: GetIgnoredMusicPaths
bool CDb::GetIgnoredMusicPaths(std::set<std::string>&) {
    util::LogSeamOnce("DB", "CDb::GetIgnoredMusicPaths");
    return false;
}

// SEAM: GetIgnoredPlaylistPaths
bool CDb::GetIgnoredPlaylistPaths(std::set<std::string>&) {
    util::LogSeamOnce("DB", "CDb::GetIgnoredPlaylistPaths");
    return false;
}

// SEAM: GetIgnoredFolderIds
bool CDb::GetIgnoredFolderIds(std::set<std::uint64_t>&) {
    util::LogSeamOnce("DB", "CDb::GetIgnoredFolderIds");
    return false;
}

// SEAM: GetIgnoredFolders
bool CDb::GetIgnoredFolders(std::vector<SIgnoredItem>&) {
    util::LogSeamOnce("DB", "CDb::GetIgnoredFolders");
    return false;
}

// SEAM: GetIgnoredPlaylists
bool CDb::GetIgnoredPlaylists(std::vector<SIgnoredItem>&) {
    util::LogSeamOnce("DB", "CDb::GetIgnoredPlaylists");
    return false;
}

// SEAM: GetIgnoredSongs
bool CDb::GetIgnoredSongs(std::vector<SIgnoredItem>&) {
    util::LogSeamOnce("DB", "CDb::GetIgnoredSongs");
    return false;
}

// SEAM: UnignoreFolder
bool CDb::UnignoreFolder(std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::UnignoreFolder");
    return false;
}

// SEAM: UnignorePlaylist
bool CDb::UnignorePlaylist(std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::UnignorePlaylist");
    return false;
}

// SEAM: UnignoreSong
bool CDb::UnignoreSong(std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::UnignoreSong");
    return false;
}

}  // namespace ovix::mp
