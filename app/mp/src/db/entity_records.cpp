// The library's list and entity records: lyric files and their offsets,
// external play-list files, and the artist, composer, genre and album rows
// with their names, existence tests, visible counts and deletion.
#include <algorithm>
#include <mutex>

#include "db/cache/library_cache.h"
#include "db/db.h"
#include "db/db_host.h"
#include "db/record_sql.h"
#include "db/track_records.h"

namespace ovix::mp {

using db::records::FieldId;
using db::records::FieldText16;
using db::records::ForEachRow;
using db::records::Run;
using db::records::Statement;

namespace {

bool IsMain() { return db::Host().IsMainThread(); }

bool HasRow(sql::IDevice* c, const sql::Query& select) {
    bool found = false;
    ForEachRow(c, select, [&](const sql::Row&) { found = true; });
    return found;
}

// The first column of the first row as a 16-bit text; false without a row.
bool ReadName(sql::IDevice* c, const sql::Query& select, WString& out) {
    bool found = false;
    ForEachRow(c, select, [&](const sql::Row& row) {
        if (found) return;
        out = FieldText16(row[0]);
        found = true;
    });
    return found;
}

WString FromCache(const CacheTextW& text) {
    WString out;
    out.assign(text.data(), text.size());
    return out;
}

// An artist's or a composer's name: from the caches (`find`) on the main
// thread, else from its table (`select`, with the id bound); true when there
// is one.
template <class Find>
bool PersonName(sql::IDevice* c, std::uint64_t id, Find find, const char* select, WString& out) {
    out = WString();
    if (IsMain()) {
        if (const CDb::SArtistProto* cached = find(id)) {
            out = FromCache(cached->name);
            return !out.empty();
        }
    }
    ReadName(c, Statement(select, id), out);
    return !out.empty();
}

bool ReadLyrics(sql::IDevice* c, const sql::Query& select, std::vector<SLyricsRow>& out) {
    ForEachRow(c, select, [&](const sql::Row& row) {
        SLyricsRow match;
        match.lyricsId = FieldId(row[0]);
        match.folderId = FieldId(row[1]);
        match.fileName.assign(row[2].GetText(), row[2].GetLength());
        match.fileNameId = FieldId(row[3]);
        match.titleId = FieldId(row[4]);
        match.albumId = FieldId(row[5]);
        match.artistId = FieldId(row[6]);
        out.push_back(std::move(match));
    });
    return !out.empty();
}

// Cached items minus hidden ones, never below 0.
template <class List, class Hidden>
std::uint32_t VisibleCount(const List* list, const Hidden& hidden, std::mutex& lock) {
    const std::size_t cached = list != nullptr ? list->size() : 0;
    std::lock_guard<std::mutex> guard(lock);
    return cached > hidden.size() ? static_cast<std::uint32_t>(cached - hidden.size()) : 0;
}

std::uint32_t AlbumTrackSum(const std::vector<CDb::SAlbumProto*>& albums) {
    std::uint32_t sum = 0;
    for (const CDb::SAlbumProto* album : albums) sum += album->trackCount;
    return sum;
}

}  // namespace

// ---- lyrics ----------------------------------------------------------------------------------

bool CDb::SetLyrics(const SLyrics& lyrics, std::uint64_t folder_id, const std::string& file_name) {
    return Run(
        GetConnection(),
        "INSERT OR REPLACE INTO plist_lyrics (guid, loc, filename, m_filename, m_title, m_album, "
        "m_artist) VALUES (?, ?, ?, ?, ?, ?, ?)",
        lyrics.id, folder_id, db::records::SPathBytes{file_name}, lyrics.fileNameId, lyrics.titleId,
        lyrics.albumId, lyrics.artistId);
}

bool CDb::DeleteLyrics(std::uint64_t lyrics_id, bool with_setup) {
    const bool ok = Run(GetConnection(), "DELETE FROM plist_lyrics WHERE guid = ?", lyrics_id);
    if (with_setup) DeleteLyricsSetup(lyrics_id);
    return ok;
}

bool CDb::DeleteLyricsSetup(std::uint64_t lyrics_id) {
    return Run(GetConnection(), "DELETE FROM plist_lyrics_setup WHERE guid = ?", lyrics_id);
}

bool CDb::FindLyricsByFileName(std::uint64_t file_name_id, std::vector<SLyricsRow>& out) {
    return ReadLyrics(GetConnection(),
                      Statement("SELECT guid, loc, filename, m_filename, m_title, m_album, "
                                "m_artist FROM plist_lyrics WHERE m_filename = ?",
                                file_name_id),
                      out);
}

bool CDb::FindLyricsByTitle(std::uint64_t title_id, std::uint64_t artist_id,
                            std::vector<SLyricsRow>& out) {
    return ReadLyrics(GetConnection(),
                      Statement("SELECT guid, loc, filename, m_filename, m_title, m_album, "
                                "m_artist FROM plist_lyrics WHERE m_title = ? AND m_artist = ?",
                                title_id, artist_id),
                      out);
}

bool CDb::SetLyricsOffset(const SLyrics& setup) {
    return Run(GetConnection(),
               "INSERT OR REPLACE INTO plist_lyrics_setup (guid, offset) VALUES (?, ?)", setup.id,
               setup.offset);
}

std::int32_t CDb::GetLyricsOffset(std::uint64_t lyrics_id) {
    std::int32_t offset = 0;
    ForEachRow(GetConnection(),
               Statement("SELECT offset FROM plist_lyrics_setup WHERE guid = ? LIMIT 1", lyrics_id),
               [&](const sql::Row& row) { offset = row[0].AsInt32(); });
    return offset;
}

// ---- external play lists ---------------------------------------------------------------------

bool CDb::SetExtPlaylist(std::uint64_t id, const WString& name, std::uint64_t folder_id,
                         const std::string& file_name, std::int32_t track_count) {
    return Run(GetConnection(),
               "INSERT OR REPLACE INTO plist_ext_details_v2 (guid, loc, filename, name, tracks) "
               "VALUES (?, "
               "?, ?, ?, ?)",
               id, folder_id, db::records::SPathBytes{file_name}, name, track_count);
}

bool CDb::AddExtPlaylistToSource(std::uint32_t source_id, std::uint64_t id) {
    return Run(GetConnection(), "INSERT OR REPLACE INTO plist_ext (guid, plist) VALUES (?, ?)", id,
               source_id);
}

bool CDb::RemoveExtPlaylistFromSource(std::uint32_t source_id, std::uint64_t id) {
    return Run(GetConnection(), "DELETE FROM plist_ext WHERE guid = ? AND plist = ?", id,
               source_id);
}

bool CDb::DeleteExtPlaylist(std::uint64_t id, bool purge, bool keep_ignore) {
    sql::IDevice* c = GetConnection();
    const bool ok = Run(c, "DELETE FROM plist_ext_details_v2 WHERE guid = ?", id);
    if (purge) {
        Run(c, "DELETE FROM plist_ext WHERE guid = ?", id);
        DeleteGroupSetup(2, id);
        if (!keep_ignore) Run(c, "DELETE FROM plist_ext_ignore WHERE guid = ?", id);
    }
    return ok;
}

bool CDb::RenameExtPlaylist(std::uint64_t id, const WString& name) {
    if (IsMain()) {
        if (SExtPlaylistProto* cached = FindExtPlaylist(id)) {
            cached->name.assign(name.data != nullptr ? name.data : nullptr, name.length());
        }
    }
    return Run(GetConnection(), "UPDATE plist_ext_details_v2 SET name = ? WHERE guid = ?", name,
               id);
}

bool CDb::GetExtPlaylistName(std::uint64_t id, WString& out) {
    out = WString();
    if (IsMain()) {
        const SExtPlaylistProto* cached = FindExtPlaylist(id);
        if (cached == nullptr) return false;
        out = FromCache(cached->name);
        return true;
    }
    return ReadName(GetConnection(),
                    Statement("SELECT name FROM plist_ext_details_v2 WHERE guid = ? LIMIT 1", id),
                    out);
}

std::uint64_t CDb::GetExtPlaylistFolder(std::uint64_t id) {
    std::uint64_t folder = 0;
    ForEachRow(GetConnection(),
               Statement("SELECT loc FROM plist_ext_details_v2 WHERE guid = ? LIMIT 1", id),
               [&](const sql::Row& row) { folder = FieldId(row[0]); });
    return folder;
}

bool CDb::ExtPlaylistExists(std::uint64_t id) {
    return HasRow(GetConnection(),
                  Statement("SELECT guid FROM plist_ext_details_v2 WHERE guid = ? LIMIT 1", id));
}

bool CDb::SetExtPlaylistTrackCount(std::uint64_t id, std::int32_t count) {
    return Run(GetConnection(), "UPDATE plist_ext_details_v2 SET tracks = ? WHERE guid = ?", count,
               id);
}

std::uint32_t CDb::ListExtPlaylists(std::vector<SExtPlaylistEntry>& out, std::uint32_t flags) {
    out.clear();
    SHiddenContent& hidden = HiddenContent();
    {
        // Off the main thread the hidden sets may be rebuilt meanwhile: hold
        // them for the whole read.
        std::unique_lock<std::mutex> lock(hidden.lock, std::defer_lock);
        if (!IsMain()) lock.lock();
        ForEachRow(GetConnection(),
                   Statement("SELECT guid, name, tracks FROM plist_ext_details_v2"),
                   [&](const sql::Row& row) {
                       const std::uint64_t id = FieldId(row[0]);
                       if (hidden.extPlaylists.count(id) != 0) return;
                       SExtPlaylistEntry entry;
                       entry.id = id;
                       if ((flags & kListNames) != 0) {
                           entry.name = FieldText16(row[1]);
                           if (entry.name.empty()) return;
                       }
                       if ((flags & kListTrackCounts) != 0) entry.trackCount = row[2].AsInt32();
                       out.push_back(std::move(entry));
                   });
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const SExtPlaylistEntry& a, const SExtPlaylistEntry& b) {
                         if (a.name.empty() || b.name.empty())
                             return a.name.empty() && !b.name.empty();
                         return util::CompareNaturalW(a.name.data, b.name.data) < 0;
                     });
    return static_cast<std::uint32_t>(out.size());
}

// ---- artists, composers, genres, albums, sources ---------------------------------------------

bool CDb::GetArtistName(std::uint64_t artist_id, WString& out) {
    return PersonName(
        GetConnection(), artist_id, [this](std::uint64_t id) { return FindArtist(id); },
        "SELECT name FROM plist_artist WHERE guid = ? LIMIT 1", out);
}

bool CDb::GetComposerName(std::uint64_t composer_id, WString& out) {
    return PersonName(
        GetConnection(), composer_id, [this](std::uint64_t id) { return FindComposer(id); },
        "SELECT name FROM plist_composer WHERE guid = ? LIMIT 1", out);
}

bool CDb::GetGenreName(std::uint32_t genre_id, WString& out) {
    out = WString();
    if (IsMain()) {
        if (const SCategoryProto* cached = FindGenre(genre_id)) {
            out = FromCache(cached->name);
            return true;
        }
    }
    return ReadName(GetConnection(),
                    Statement("SELECT name FROM plist_genre WHERE guid = ? LIMIT 1", genre_id),
                    out);
}

bool CDb::GetSourceName(std::uint32_t source_id, WString& out) {
    out = WString();
    return ReadName(GetConnection(),
                    Statement("SELECT name FROM plist WHERE guid = ? LIMIT 1", source_id), out);
}

bool CDb::ArtistHasTracks(std::uint64_t artist_id) {
    return HasRow(
        GetConnection(),
        Statement("SELECT guid FROM plist_music_details WHERE artist = ? LIMIT 1", artist_id));
}

bool CDb::ComposerHasTracks(std::uint64_t composer_id) {
    return HasRow(
        GetConnection(),
        Statement("SELECT guid FROM plist_music_details WHERE composer = ? LIMIT 1", composer_id));
}

bool CDb::GenreHasTracks(std::uint32_t genre_id) {
    return HasRow(
        GetConnection(),
        Statement("SELECT guid FROM plist_music_details WHERE genre = ? LIMIT 1", genre_id));
}

std::uint64_t CDb::GetAlbumComposer(std::uint64_t album_id) {
    std::uint64_t composer = 0;
    ForEachRow(
        GetConnection(),
        Statement("SELECT composer FROM plist_album_composer WHERE guid = ? LIMIT 1", album_id),
        [&](const sql::Row& row) { composer = FieldId(row[0]); });
    return composer;
}

std::uint32_t CDb::GetVisibleArtistCount() {
    if (!IsMain()) return 0;
    return VisibleCount(GetArtists(), HiddenContent().artists, HiddenContent().lock);
}

std::uint32_t CDb::GetVisibleComposerCount() {
    if (!IsMain()) return 0;
    return VisibleCount(GetComposers(), HiddenContent().composers, HiddenContent().lock);
}

std::uint32_t CDb::GetVisibleGenreCount() {
    if (!IsMain()) return 0;
    return VisibleCount(GetGenres(), HiddenContent().genres, HiddenContent().lock);
}

// The artist and composer records keep their count without a "not counted"
// mark: 0 is counted again (an item without tracks costs nothing to count).
std::uint32_t CDb::GetItemTrackCount(SArtistProto* item) {
    if (!IsMain() || item == nullptr) return 0;
    if (item->trackCount == 0) item->trackCount = AlbumTrackSum(item->albums);
    return item->trackCount;
}

std::uint32_t CDb::GetGenreTrackCount(SCategoryProto* genre) {
    if (!IsMain() || genre == nullptr) return 0;
    if (genre->trackCount < 0)
        genre->trackCount = static_cast<std::int32_t>(AlbumTrackSum(genre->albums));
    return static_cast<std::uint32_t>(genre->trackCount);
}

// A year item holds the albums of its year, and a track's year is its album's
// date: every visible track of those albums counts.
std::uint32_t CDb::GetYearTrackCount(SCategoryProto* year) {
    if (!IsMain() || year == nullptr) return 0;
    if (year->trackCount < 0) {
        std::int32_t count = 0;
        for (const SAlbumProto* album : year->albums) {
            for (const SMusicProto* track : album->tracks) {
                if (track->hidden != 0) continue;
                const SCueProto* cue = track->cue != 0 ? FindCueSheet(track->cue) : nullptr;
                count += cue != nullptr ? static_cast<std::int32_t>(cue->tracks.size()) : 1;
            }
        }
        year->trackCount = count;
    }
    return static_cast<std::uint32_t>(year->trackCount);
}

bool CDb::DeleteArtist(std::uint64_t artist_id, bool purge) {
    db::records::EndWriterStretch();
    const bool ok = Run(GetConnection(), "DELETE FROM plist_artist WHERE guid = ?", artist_id);
    if (purge) {
        Run(GetConnection(), "DELETE FROM plist_album_artist WHERE artist = ?", artist_id);
        DeleteGroupSetup(4, artist_id);
    }
    return ok;
}

bool CDb::DeleteComposer(std::uint64_t composer_id, bool purge) {
    db::records::EndWriterStretch();
    const bool ok = Run(GetConnection(), "DELETE FROM plist_composer WHERE guid = ?", composer_id);
    if (purge) {
        Run(GetConnection(), "DELETE FROM plist_album_composer WHERE composer = ?", composer_id);
        DeleteGroupSetup(13, composer_id);
    }
    return ok;
}

bool CDb::DeleteGenre(std::uint32_t genre_id, bool purge) {
    db::records::EndWriterStretch();
    const bool ok = Run(GetConnection(), "DELETE FROM plist_genre WHERE guid = ?", genre_id);
    if (purge) {
        SEqBinding binding{3, genre_id};
        RemoveEqPresetBinding(binding);
        DeleteGroupSetup(3, genre_id);
    }
    return ok;
}

bool CDb::DeleteAlbum(std::uint64_t album_id, bool purge) {
    db::records::EndWriterStretch();
    sql::IDevice* c = GetConnection();
    const bool ok = Run(c, "DELETE FROM plist_album WHERE guid = ?", album_id);
    Run(c, "DELETE FROM plist_album_art WHERE album = ?", album_id);
    Run(c, "DELETE FROM plist_album_artist WHERE guid = ?", album_id);
    Run(c, "DELETE FROM plist_album_composer WHERE guid = ?", album_id);
    if (purge) {
        SEqBinding binding{5, album_id};
        RemoveEqPresetBinding(binding);
        DeleteGroupSetup(5, album_id);
    }
    return ok;
}

bool CDb::RemoveUnusedVariousArtists() {
    db::records::EndWriterStretch();
    std::vector<std::uint64_t> unused;
    if (!ForEachRow(GetConnection(),
                    Statement("SELECT pa.guid FROM plist_artist_va AS pa LEFT JOIN "
                              "plist_music_details_performer AS pmdp ON pmdp.artist = pa.guid "
                              "WHERE pmdp.artist IS NULL"),
                    [&](const sql::Row& row) { unused.push_back(FieldId(row[0])); })) {
        return false;
    }
    TransactionScope scope(GetConnection());
    for (std::uint64_t id : unused) {
        Run(GetConnection(), "DELETE FROM plist_artist_va WHERE guid = ?", id);
    }
    return scope.End() == sql::result::ok;
}

}  // namespace ovix::mp
