/*
 * Deletes library rows by id, one statement for each table, on the device the caller passes. The
 * functions with a `purge` flag go on to what the user attached (ratings, statistics, equaliser
 * and sort setups) only when it is set, and `keep_ignore` then spares the ignore row. Things that
 * can be a browse group share DeleteGroupSetup. No function returns a result or opens a
 * transaction, so a caller that needs several deletes to stand or fall together opens one around
 * the calls.
 */
#include "db/row_deletes.h"

namespace ovix::mp::db::rows {

namespace {

// "DELETE FROM <table> WHERE <column> = ?" with the id bound.
void DeleteById(sql::IDevice* db, const char* statement, std::uint64_t id) {
    sql::Query q;
    q.Set(statement).Bind(id);
    sql::ExecuteQuery(db, q);
}

}  // namespace

// Takes the track out of one source only: plist_music is keyed by track and source together, so a
// track listed under sources 2 and 3 keeps its row for 3 when it leaves 2.
void RemoveTrackFromSource(sql::IDevice* db, std::uint32_t source_id, std::uint64_t track_id) {
    sql::Query q;
    q.Set("DELETE FROM plist_music WHERE guid = ? AND plist = ?").Bind(track_id).Bind(source_id);
    sql::ExecuteQuery(db, q);
}

// The track's plist_music rows are not touched here; RemoveTrackFromSource deletes those, one
// source at a time.
void DeleteTrackDetails(sql::IDevice* db, std::uint64_t track_id, bool purge, bool keep_ignore) {
    DeleteById(db, "DELETE FROM plist_music_details WHERE guid = ?", track_id);
    DeleteById(db, "DELETE FROM plist_music_cue WHERE music = ?", track_id);
    DeleteById(db, "DELETE FROM plist_music_details_performer WHERE guid = ?", track_id);
    DeleteTrackLinks(db, track_id, purge, keep_ignore);
}

void DeleteTrackLinks(sql::IDevice* db, std::uint64_t track_id, bool purge, bool keep_ignore) {
    if (!purge) return;
    // The queue table has no key, so a track queued several times loses all its entries in this
    // one statement.
    DeleteById(db, "DELETE FROM plist_queue_music_v2 WHERE music = ?", track_id);
    DeleteById(db, "DELETE FROM plist_music_dsp WHERE guid = ?", track_id);
    DeleteById(db, "DELETE FROM plist_music_bpm WHERE guid = ?", track_id);
    DeleteById(db, "DELETE FROM rating_music WHERE guid = ?", track_id);
    DeleteById(db, "DELETE FROM plist_recently_added WHERE guid = ?", track_id);
    DeleteById(db, "DELETE FROM plist_recently_played_v2 WHERE guid = ?", track_id);
    DeleteById(db, "DELETE FROM plist_most_played WHERE guid = ?", track_id);
    // `keep_ignore` counts only under a purge, since without one the function has already
    // returned.
    if (!keep_ignore) DeleteById(db, "DELETE FROM plist_music_ignore_v2 WHERE guid = ?", track_id);
}

void DeleteFolder(sql::IDevice* db, std::uint64_t folder_id, bool purge, bool keep_ignore) {
    DeleteById(db, "DELETE FROM plist_directory WHERE guid = ?", folder_id);
    if (!purge) return;
    DeleteById(db, "DELETE FROM plist_directory_eq WHERE guid = ?", folder_id);
    DeleteById(db, "DELETE FROM plist_lyrics WHERE loc = ?", folder_id);
    DeleteGroupSetup(db, kGroupFolder, folder_id);
    if (!keep_ignore)
        DeleteById(db, "DELETE FROM plist_directory_ignore WHERE guid = ?", folder_id);
}

void DeleteExtPlaylist(sql::IDevice* db, std::uint64_t id, bool purge, bool keep_ignore) {
    DeleteById(db, "DELETE FROM plist_ext_details_v2 WHERE guid = ?", id);
    if (!purge) return;
    // plist_ext holds a row for each source that lists the playlist, so this drops it from all of
    // them, where RemoveExtPlaylistFromSource drops it from one.
    DeleteById(db, "DELETE FROM plist_ext WHERE guid = ?", id);
    DeleteGroupSetup(db, kGroupExtPlaylist, id);
    if (!keep_ignore) DeleteById(db, "DELETE FROM plist_ext_ignore WHERE guid = ?", id);
}

void RemoveExtPlaylistFromSource(sql::IDevice* db, std::uint32_t source_id, std::uint64_t id) {
    sql::Query q;
    q.Set("DELETE FROM plist_ext WHERE guid = ? AND plist = ?").Bind(id).Bind(source_id);
    sql::ExecuteQuery(db, q);
}

void DeleteArtist(sql::IDevice* db, std::uint64_t id, bool purge) {
    DeleteById(db, "DELETE FROM plist_artist WHERE guid = ?", id);
    if (!purge) return;
    // In this link table `artist` is the artist's id and `guid` the album's: an artist clears its
    // links by the one column, DeleteAlbum by the other.
    DeleteById(db, "DELETE FROM plist_album_artist WHERE artist = ?", id);
    DeleteGroupSetup(db, kGroupArtist, id);
}

void DeleteComposer(sql::IDevice* db, std::uint64_t id, bool purge) {
    DeleteById(db, "DELETE FROM plist_composer WHERE guid = ?", id);
    if (!purge) return;
    DeleteById(db, "DELETE FROM plist_album_composer WHERE composer = ?", id);
    DeleteGroupSetup(db, kGroupComposer, id);
}

void DeleteGenre(sql::IDevice* db, std::uint64_t id, bool purge) {
    DeleteById(db, "DELETE FROM plist_genre WHERE guid = ?", id);
    if (!purge) return;
    DeleteById(db, "DELETE FROM plist_genre_eq WHERE guid = ?", id);
    DeleteGroupSetup(db, kGroupGenre, id);
}

// The links to art, artists and composers go even without a purge, while DeleteArtist and
// DeleteComposer keep theirs until there is one.
void DeleteAlbum(sql::IDevice* db, std::uint64_t id, bool purge) {
    DeleteById(db, "DELETE FROM plist_album WHERE guid = ?", id);
    DeleteById(db, "DELETE FROM plist_album_art WHERE album = ?", id);
    DeleteById(db, "DELETE FROM plist_album_artist WHERE guid = ?", id);
    DeleteById(db, "DELETE FROM plist_album_composer WHERE guid = ?", id);
    if (!purge) return;
    DeleteById(db, "DELETE FROM plist_album_eq WHERE guid = ?", id);
    DeleteGroupSetup(db, kGroupAlbum, id);
}

void DeleteLyrics(sql::IDevice* db, std::uint64_t id, bool with_setup) {
    DeleteById(db, "DELETE FROM plist_lyrics WHERE guid = ?", id);
    if (with_setup) DeleteById(db, "DELETE FROM plist_lyrics_setup WHERE guid = ?", id);
}

void DeleteArt(sql::IDevice* db, std::uint64_t art_id, bool links) {
    DeleteById(db, "DELETE FROM plist_art WHERE guid = ?", art_id);
    if (links) DeleteById(db, "DELETE FROM plist_album_art WHERE art = ?", art_id);
}

void DeleteArtOfFolder(sql::IDevice* db, std::uint64_t folder_id) {
    DeleteById(db, "DELETE FROM plist_art WHERE loc = ?", folder_id);
}

void DeleteVariousArtist(sql::IDevice* db, std::uint64_t id) {
    DeleteById(db, "DELETE FROM plist_artist_va WHERE guid = ?", id);
}

// An id alone does not name a setup row, because the key is id and kind: deleting the setup of
// folder 5 (kind 9) leaves that of genre 5 (kind 3).
void DeleteGroupSetup(sql::IDevice* db, std::int32_t kind, std::uint64_t id) {
    sql::Query q;
    q.Set("DELETE FROM plist_group_setup_v3 WHERE guid = ? AND type = ?").Bind(id).Bind(kind);
    sql::ExecuteQuery(db, q);
}

}  // namespace ovix::mp::db::rows
