// The row deletions that the source removal and the file check run: one
// track, folder, external playlist, name or lyric file with its dependent
// rows. A purge also deletes the user's data attached to the thing; without
// it only the library rows go, so that a rescan restores the same ids with
// their user data.
//
// These touch the tables only. The track and folder writers own the same
// deletions together with what they keep in step beside the tables (analysis
// caches and queues, equaliser bindings); once those land the clean-up calls
// them instead.
//
// Threads: any. Inside a TransactionScope the statements are collected.
#pragma once

#include <cstdint>

#include "ovixsql/sql.h"

namespace ovix::mp::db::rows {

// Browse-group kinds whose sort setup goes with the thing.
inline constexpr std::int32_t kGroupExtPlaylist = 2;
inline constexpr std::int32_t kGroupGenre = 3;
inline constexpr std::int32_t kGroupArtist = 4;
inline constexpr std::int32_t kGroupAlbum = 5;
inline constexpr std::int32_t kGroupFolder = 9;
inline constexpr std::int32_t kGroupSource = 10;
inline constexpr std::int32_t kGroupComposer = 13;

void RemoveTrackFromSource(sql::IDevice* db, std::uint32_t source_id, std::uint64_t track_id);
// Details, cue and performer rows, then DeleteTrackLinks.
void DeleteTrackDetails(sql::IDevice* db, std::uint64_t track_id, bool purge, bool keep_ignore);
// Only with purge: queue entries, analysis results, rating and statistics,
// and (unless keep_ignore) the ignore row.
void DeleteTrackLinks(sql::IDevice* db, std::uint64_t track_id, bool purge, bool keep_ignore);
void DeleteFolder(sql::IDevice* db, std::uint64_t folder_id, bool purge, bool keep_ignore);
void DeleteExtPlaylist(sql::IDevice* db, std::uint64_t id, bool purge, bool keep_ignore);
void RemoveExtPlaylistFromSource(sql::IDevice* db, std::uint32_t source_id, std::uint64_t id);
void DeleteArtist(sql::IDevice* db, std::uint64_t id, bool purge);
void DeleteComposer(sql::IDevice* db, std::uint64_t id, bool purge);
void DeleteGenre(sql::IDevice* db, std::uint64_t id, bool purge);
void DeleteAlbum(sql::IDevice* db, std::uint64_t id, bool purge);
void DeleteLyrics(sql::IDevice* db, std::uint64_t id, bool with_setup);
// The art row and, with `links`, the album links to it.
void DeleteArt(sql::IDevice* db, std::uint64_t art_id, bool links);
void DeleteArtOfFolder(sql::IDevice* db, std::uint64_t folder_id);
void DeleteVariousArtist(sql::IDevice* db, std::uint64_t id);
void DeleteGroupSetup(sql::IDevice* db, std::int32_t kind, std::uint64_t id);

}  // namespace ovix::mp::db::rows
