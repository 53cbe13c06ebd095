// Full paths of the stored files (tracks, external playlists, art), the track
// file and the art that stand for an album or a folder, the cue tracks of a
// cue sheet and the path and span of a play-list entry.
//
// The library stores a file as a folder id and a name; the folder's path and
// the name are joined with the folder path's own separator.
#include <algorithm>
#include <mutex>
#include <vector>

#include "db/cache/library_cache.h"
#include "db/db.h"
#include "db/library_reads.h"
#include "db/record_sql.h"
#include "util/ids.h"
#include "util/places/paths.h"
#include "util/places/url_schemes.h"
#include "util/text.h"

namespace ovix::mp {

namespace {

// Albums and folders read at most this many art ids.
constexpr int kMaxArtIds = 64;

// Folder path, the folder path's separator (always added), then the name.
std::string StoredFilePath(const std::string& folder_path, const char* name, std::size_t length) {
    std::string path = folder_path;
    path.push_back(fs::GetPathSeparator(folder_path.c_str()));
    path.append(name, length);
    return path;
}

// The path of the file whose {folder id, name} row `statement` reads for
// `id`, by SQL; false when there is no such row, folder or path.
bool ReadStoredFile(CDb& db, const char* statement, std::uint64_t id, std::string& out) {
    sql::Query query;
    query.Set(statement).Bind(id);
    auto rows = db::ReadRows(db.GetConnection(), query);
    const sql::Row* row = db::FirstRow(rows);
    std::string folder;
    if (row == nullptr || !db.GetFolderPath(db::records::FieldId((*row)[0]), folder)) return false;
    out = StoredFilePath(folder, (*row)[1].GetText(), (*row)[1].GetLength());
    return !out.empty();
}

// The path of a cached record's file (its `folder` id and `fileName`) into
// `out`; false when there is no record or its folder's path is not known,
// and the stored rows answer instead.
template <class Record>
bool CachedStoredFile(CDb& db, const Record* record, std::string& out) {
    std::string folder;
    if (record == nullptr || !db.GetFolderPath(record->folder, folder)) return false;
    out = StoredFilePath(folder, record->fileName.data(), record->fileName.size());
    return true;
}

struct SNamedTrack {
    std::uint64_t guid = 0;
    std::uint64_t folder = 0;
    std::string fileName;
};

}  // namespace

// ---- full paths ----------------------------------------------------------------------

bool CDb::GetTrackFilePath(std::uint64_t track_id, std::string& out) {
    if (db::OnMainThread()) {
        const SMusicProto* track = FindTrackDetails(track_id);
        if (track == nullptr) {
            // A cue track plays the file of the track that holds its audio.
            const SCueTrackRef* ref = FindCueTrack(track_id);
            if (ref != nullptr && ref->cueSheet != 0) track = FindTrackDetails(ref->audioTrack);
        }
        if (CachedStoredFile(*this, track, out)) return !out.empty();
    }
    return ReadStoredFile(*this, "SELECT loc, filename FROM plist_music_details WHERE guid = ?",
                          track_id, out);
}

bool CDb::GetExtPlaylistPath(std::uint64_t id, std::string& out) {
    if (db::OnMainThread()) {
        if (CachedStoredFile(*this, FindExtPlaylist(id), out)) return !out.empty();
    }
    return ReadStoredFile(*this, "SELECT loc, filename FROM plist_ext_details_v2 WHERE guid = ?",
                          id, out);
}

bool CDb::GetArtFilePath(std::uint64_t art_id, std::string& out) {
    if (db::OnMainThread()) {
        if (const SArtProto* art = FindArt(art_id)) {
            std::string folder;
            const bool found = GetFolderPath(art->folder, folder);
            out = StoredFilePath(folder, art->path.data(), art->path.size());
            return found;
        }
    }
    sql::Query query;
    query.Set("SELECT loc, path FROM plist_art WHERE guid = ?").Bind(art_id);
    auto rows = db::ReadRows(GetConnection(), query);
    const sql::Row* row = db::FirstRow(rows);
    if (row == nullptr) return false;
    std::string folder;
    const bool found = GetFolderPath(db::records::FieldId((*row)[0]), folder);
    out = StoredFilePath(folder, (*row)[1].GetText(), (*row)[1].GetLength());
    return found;
}

// ---- albums and tracks -----------------------------------------------------------------

bool CDb::GetAlbumName(std::uint64_t album_id, WString& out) {
    if (db::OnMainThread()) {
        const SAlbumProto* album = FindAlbum(album_id);
        if (album == nullptr) {
            out.assign(nullptr, 0);
            return false;
        }
        out.assign(album->name.data(), album->name.size());
        return true;
    }
    sql::Query query;
    query.Set("SELECT name FROM plist_album WHERE guid = ?").Bind(album_id);
    auto rows = db::ReadRows(GetConnection(), query);
    const sql::Row* row = db::FirstRow(rows);
    if (row == nullptr) {
        out.assign(nullptr, 0);
        return false;
    }
    db::AssignStoredText(out, (*row)[0].GetText(), (*row)[0].GetLength());
    return true;
}

std::uint64_t CDb::GetTrackAlbum(std::uint64_t track_id) {
    if (db::OnMainThread()) {
        const SMusicProto* track = FindTrackDetails(track_id);
        return track != nullptr ? track->album : 0;
    }
    sql::Query query;
    query.Set("SELECT album FROM plist_music_details WHERE guid = ?").Bind(track_id);
    auto rows = db::ReadRows(GetConnection(), query);
    const sql::Row* row = db::FirstRow(rows);
    return row != nullptr ? db::records::FieldId((*row)[0]) : 0;
}

// ---- track files and art that stand for an album or a folder -----------------------

bool CDb::GetAlbumTrackPath(std::uint64_t album_id, std::string& folder_path,
                            std::string& file_path) {
    sql::Query query;
    query.Set("SELECT guid, loc, filename FROM plist_music_details WHERE album = ?").Bind(album_id);
    auto rows = db::ReadRows(GetConnection(), query);
    if (!rows) return false;
    std::vector<SNamedTrack> tracks;
    {
        SHiddenContent& hidden = HiddenContent();
        std::lock_guard<std::mutex> hold(hidden.lock);
        for (std::uint64_t i = 0; i < rows->GetRowCount(); ++i) {
            const sql::Row& row = rows->GetRow(static_cast<std::int64_t>(i));
            const std::uint64_t guid = db::records::FieldId(row[0]);
            if (hidden.tracks.count(guid) != 0) continue;
            tracks.push_back({guid, db::records::FieldId(row[1]), db::ReadText(row[2])});
        }
    }
    if (tracks.empty()) return false;
    std::stable_sort(tracks.begin(), tracks.end(), [](const SNamedTrack& a, const SNamedTrack& b) {
        return util::CompareNatural(a.fileName.c_str(), b.fileName.c_str()) < 0;
    });
    const SNamedTrack& first = tracks.front();
    GetFolderPath(first.folder, folder_path);
    file_path.clear();
    if (!first.fileName.empty()) fs::AppendPath(file_path, folder_path, first.fileName);
    return !folder_path.empty() && !file_path.empty();
}

bool CDb::GetFolderTrackPath(std::uint64_t folder_id, std::string& folder_path,
                             std::string& file_path) {
    sql::Query query;
    query.Set("SELECT guid, filename FROM plist_music_details WHERE loc = ? LIMIT 1")
        .Bind(folder_id);
    auto rows = db::ReadRows(GetConnection(), query);
    const sql::Row* row = db::FirstRow(rows);
    if (row == nullptr) return false;
    {
        SHiddenContent& hidden = HiddenContent();
        std::lock_guard<std::mutex> hold(hidden.lock);
        if (hidden.tracks.count(db::records::FieldId((*row)[0])) != 0) return false;
    }
    const std::string name = db::ReadText((*row)[1]);
    GetFolderPath(folder_id, folder_path);
    file_path.clear();
    if (!name.empty()) fs::AppendPath(file_path, folder_path, name);
    return !folder_path.empty() && !file_path.empty();
}

bool CDb::IsTrackFile(const std::string& path) {
    // A share's file is joined to its folder the Windows way, as the media
    // server publishes it; elsewhere a backslash may be part of a name.
    const bool share = path.compare(0, 6, "smb://") == 0;
    const std::size_t slash = share ? path.find_last_of("/\\") : path.rfind('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 >= path.size()) return false;
    const std::string folder = path.substr(0, slash);
    const std::string name = path.substr(slash + 1);
    // The folder id is the path's hash: the stored path must be this one.
    const std::uint64_t folder_id = util::Crc64Hash(folder.data(), folder.size());
    sql::Query folder_query;
    folder_query.Set("SELECT path FROM plist_directory WHERE guid = ? LIMIT 1").Bind(folder_id);
    auto folders = db::ReadRows(GetConnection(), folder_query);
    const sql::Row* folder_row = db::FirstRow(folders);
    if (folder_row == nullptr || db::ReadText((*folder_row)[0]) != folder) return false;
    sql::Query query = db::records::Statement(
        "SELECT guid FROM plist_music_details WHERE loc = ? AND filename = ? LIMIT 1", folder_id,
        db::records::SPathBytes{name});
    auto rows = db::ReadRows(GetConnection(), query);
    const sql::Row* row = db::FirstRow(rows);
    if (row == nullptr) return false;
    SHiddenContent& hidden = HiddenContent();
    std::lock_guard<std::mutex> hold(hidden.lock);
    return hidden.tracks.count(db::records::FieldId((*row)[0])) == 0;
}

bool CDb::GetAlbumArtIds(std::uint64_t album_id, std::vector<std::uint64_t>& out) {
    if (album_id == 0) return false;
    sql::Query query;
    query.Set("SELECT art FROM plist_album_art WHERE album = ? LIMIT ?")
        .Bind(album_id)
        .Bind(kMaxArtIds);
    auto rows = db::ReadRows(GetConnection(), query);
    if (rows) {
        SHiddenContent& hidden = HiddenContent();
        std::lock_guard<std::mutex> hold(hidden.lock);
        for (std::uint64_t i = 0; i < rows->GetRowCount(); ++i) {
            const std::uint64_t art =
                db::records::FieldId(rows->GetRow(static_cast<std::int64_t>(i))[0]);
            if (hidden.art.count(art) == 0) out.push_back(art);
        }
    }
    return !out.empty();
}

bool CDb::GetFolderArtIds(std::uint64_t folder_id, std::vector<std::uint64_t>& out) {
    if (folder_id == 0) return false;
    SFolderProto* folder = db::OnMainThread() ? FindFolder(folder_id) : nullptr;
    SHiddenContent& hidden = HiddenContent();
    if (folder != nullptr && folder->artCount >= 0) {
        std::lock_guard<std::mutex> hold(hidden.lock);
        out.clear();
        for (std::uint64_t art : folder->artIds) {
            if (hidden.art.count(art) == 0) out.push_back(art);
        }
        return !out.empty();
    }
    sql::Query query;
    query.Set("SELECT guid FROM plist_art WHERE loc = ? LIMIT ?").Bind(folder_id).Bind(kMaxArtIds);
    auto rows = db::ReadRows(GetConnection(), query);
    if (rows) {
        std::lock_guard<std::mutex> hold(hidden.lock);
        for (std::uint64_t i = 0; i < rows->GetRowCount(); ++i) {
            const std::uint64_t art =
                db::records::FieldId(rows->GetRow(static_cast<std::int64_t>(i))[0]);
            if (hidden.art.count(art) == 0) out.push_back(art);
        }
    }
    if (folder != nullptr) {
        folder->artIds = out;
        folder->artCount = static_cast<std::int32_t>(out.size());
    }
    return !out.empty();
}

// ---- cue tracks ----------------------------------------------------------------------

std::uint64_t CDb::GetCueTrackInfo(std::uint64_t cue_track_id, std::uint64_t& track_id,
                                   std::uint32_t& index) {
    track_id = 0;
    index = 0;
    if (!db::OnMainThread()) return 0;
    const SCueTrackRef* ref = FindCueTrack(cue_track_id);
    if (ref == nullptr) return 0;
    track_id = ref->audioTrack;
    index = ref->trackNumber;
    return ref->cueSheet;
}

std::uint32_t CDb::GetCueTrackCount(std::uint64_t cue_id) {
    if (!db::OnMainThread()) return 0;
    const SCueProto* cue = FindCueSheet(cue_id);
    return cue != nullptr ? static_cast<std::uint32_t>(cue->tracks.size()) : 0;
}

std::uint32_t CDb::GetCueTrackIds(std::uint64_t cue_id, std::vector<std::uint64_t>& ids) {
    if (db::OnMainThread()) {
        if (const SCueProto* cue = FindCueSheet(cue_id)) {
            for (const SCueTrack& track : cue->tracks) ids.push_back(track.id);
        }
        return static_cast<std::uint32_t>(ids.size());
    }
    sql::Query query;
    query.Set("SELECT track_guids FROM plist_music_cue WHERE guid = ?").Bind(cue_id);
    auto rows = db::ReadRows(GetConnection(), query);
    if (!rows) return 0;
    if (const sql::Row* row = db::FirstRow(rows)) {
        // Each id is followed by "|": the last one adds no empty piece, an
        // empty piece in the middle reads as 0.
        std::vector<std::string> pieces;
        util::SplitString(db::ReadText((*row)[0]), '|', pieces);
        ids.clear();
        for (const std::string& piece : pieces) {
            ids.push_back(static_cast<std::uint64_t>(oxa::strings::to_int64(piece.c_str())));
        }
    }
    return static_cast<std::uint32_t>(ids.size());
}

// ---- play-list entries -----------------------------------------------------------------

void CDb::GetEntryFilePath(const SEntryFile& entry, std::string& out) {
    if (entry.folderPath == nullptr || entry.nameIsFullPath || entry.isStream) {
        out = entry.name;
        return;
    }
    fs::AppendPath(out, entry.folderPath, entry.name);
}

CDb::SEntrySpan CDb::GetEntryTimeSpan(const SEntryFile* entry) {
    if (entry == nullptr || !db::OnMainThread()) return {};
    // The track's own length, else its cue item's; `any` also takes a length of 0.
    auto lookUp = [this](std::uint64_t id, bool any, SEntrySpan& span) {
        if (const SMusicProto* track = FindTrackDetails(id)) {
            if (track->duration != 0 || any) {
                span = {0, track->duration};
                return true;
            }
        }
        const SCueTrackRef* ref = FindCueTrack(id);
        const SCueProto* cue = ref != nullptr ? FindCueSheet(ref->cueSheet) : nullptr;
        if (cue == nullptr) return false;
        for (const SCueTrack& item : cue->tracks) {
            if (item.trackNumber != ref->trackNumber) continue;
            if (item.duration == 0 && !any) return false;
            span = {item.position1, item.duration};
            return true;
        }
        return false;
    };
    SEntrySpan span;
    if (lookUp(entry->trackId, false, span)) return span;
    std::string path;
    GetEntryFilePath(*entry, path);
    if (lookUp(util::Crc64Hash(path.data(), path.size()), true, span)) return span;
    return {};
}

}  // namespace ovix::mp
