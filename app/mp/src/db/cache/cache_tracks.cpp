// The library caches of track details, albums, artists, composers, genres and
// years: filled from their tables on first use, linked to each other, sorted
// for the browser, and dropped together by ClearLibraryCache.
#include <algorithm>

#include "db/cache/cache_state.h"
#include "db/db_host.h"
#include "tracks/track_fill.h"
#include "util/text.h"

namespace ovix::mp {

namespace {

constexpr const char* kTrackQuery =
    "SELECT guid, artist, composer, album, genre, loc, duration, track_nr, cue, disc_nr, "
    "filetime, title, filename, format_uid FROM plist_music_details";

// ClearLibraryCache's argument to "DEVENT_TYPE__DB_CLEAR_CACHE": every list.
constexpr std::int64_t kDroppedAll = 15;

}  // namespace

namespace cache {

int CompareCodeUnits(const unsigned short* a, const unsigned short* b) {
    if (a == nullptr || b == nullptr) return a == b ? 0 : (a == nullptr ? -1 : 1);
    for (;; ++a, ++b) {
        if (*a != *b) return *a < *b ? -1 : 1;
        if (*a == 0) return 0;
    }
}

std::optional<std::pair<std::int64_t, std::int64_t>> ReadChangeMark(sql::IDevice* device) {
    std::optional<std::pair<std::int64_t, std::int64_t>> mark;
    ForEachRow(device, "SELECT data_version, total_changes() FROM pragma_data_version",
               [&mark](const sql::Row& row) { mark.emplace(row[0].AsInt64(), row[1].AsInt64()); });
    return mark;
}

const unsigned short* NameKey(const CacheTextW& name, bool skip_article) {
    return skip_article ? util::SkipLeadingArticle(name.c_str(), static_cast<unsigned>(name.size()))
                        : name.c_str();
}

}  // namespace cache

void CDb::ReadTextColumn(const sql::Field& field, std::basic_string<unsigned short>& out) {
    if (!util::AssignBytesAsUtf16(field.GetText(), field.GetLength(), out)) out.clear();
}

// ---- track details -----------------------------------------------------------------

const CDb::RecordMap<CDb::SMusicProto>* CDb::LoadTrackDetails() {
    SLibraryCaches& c = *caches_;
    if (!c.tracks.empty()) return &c.tracks;
    // An empty library is asked for its tracks again and again (each list
    // opened, each lookup): the table is read again only once something
    // changed. The mark is taken before the read, so that a write between
    // the two moves it and the next call reads again.
    const auto mark = cache::ReadChangeMark(GetConnection());
    if (mark && c.emptyTracksAt == mark) return &c.tracks;
    c.emptyTracksAt.reset();
    c.trackList.clear();
    const bool read = cache::ForEachRow(GetConnection(), kTrackQuery, [&c](const sql::Row& row) {
        auto track = std::make_unique<SMusicProto>();
        track->guid = static_cast<std::uint64_t>(row[0].AsInt64());
        track->artist = static_cast<std::uint64_t>(row[1].AsInt64());
        track->composer = static_cast<std::uint64_t>(row[2].AsInt64());
        track->album = static_cast<std::uint64_t>(row[3].AsInt64());
        track->genre = row[4].AsUInt32();
        track->folder = static_cast<std::uint64_t>(row[5].AsInt64());
        track->duration = row[6].AsInt64();
        track->trackNumber = row[7].AsUInt16();
        track->cue = static_cast<std::uint64_t>(row[8].AsInt64());
        track->discNumber = row[9].AsUInt16();
        track->fileTime = row[10].AsInt64();
        cache::ReadBytes(row[11], track->title);
        cache::ReadBytes(row[12], track->fileName);
        cache::ReadBytes(row[13], track->formatId);
        if (track->trackNumber == 0)
            track->trackNumber = util::TrackNumberFromFileName(track->fileName);
        auto placed = c.tracks.try_emplace(track->guid, std::move(track));
        if (placed.second) c.trackList.push_back(placed.first->second.get());
    });
    if (read && c.tracks.empty()) c.emptyTracksAt = mark;
    std::stable_sort(
        c.trackList.begin(), c.trackList.end(),
        [](const SMusicProto* a, const SMusicProto* b) { return a->album < b->album; });
    // The hidden tracks keep their mark and point at the new records.
    SHiddenContent& hidden = HiddenContent();
    std::lock_guard<std::mutex> guard(hidden.lock);
    for (auto& [id, record] : hidden.tracks) {
        auto found = c.tracks.find(id);
        record = found != c.tracks.end() ? found->second.get() : nullptr;
        if (record != nullptr) record->hidden = 1;
    }
    return &c.tracks;
}

const RecordList<CDb::SMusicProto>* CDb::GetTrackDetailsList() {
    if (caches_->trackList.empty()) LoadTrackDetails();
    return &caches_->trackList;
}

CDb::SMusicProto* CDb::FindTrackDetails(std::uint64_t track_id) {
    const RecordMap<SMusicProto>& tracks = *LoadTrackDetails();
    auto found = tracks.find(track_id);
    return found != tracks.end() ? found->second.get() : nullptr;
}

// ---- totals and the reset ----------------------------------------------------------

std::int32_t CDb::GetSongTotal() const { return caches_->songTotal; }

void CDb::SLibraryCaches::AnnounceDrop(CDb& db, std::int64_t what) {
    db::IDbHost& host = db::Host();
    if (db.GetConnection() == nullptr || !host.MayAnnounceLibraryChanges()) return;
    host.DispatchEvent("DEVENT_TYPE__DB_CLEAR_CACHE", cache::kEventArgInteger, what);
}

void CDb::ClearLibraryCache() {
    SLibraryCaches& c = *caches_;
    c.albumHit = nullptr;
    c.albumList.clear();
    c.albumRows.clear();
    c.albums.clear();
    c.artistHit = nullptr;
    c.artistList.clear();
    c.artists.clear();
    c.composerHit = nullptr;
    c.composerList.clear();
    c.composers.clear();
    c.variousArtists.clear();
    c.performers.clear();
    c.performersLoaded = false;
    c.genreList.clear();
    c.genres.clear();
    c.yearList.clear();
    c.years.clear();
    SLibraryCaches::DropFolderCaches(*this);
    ResetExtPlaylists();
    {
        // The hidden tracks stay hidden; their records go.
        SHiddenContent& hidden = HiddenContent();
        std::lock_guard<std::mutex> guard(hidden.lock);
        for (auto& entry : hidden.tracks) entry.second = nullptr;
    }
    c.trackList.clear();
    c.tracks.clear();
    c.emptyTracksAt.reset();
    c.songTotal = -1;
    ForgetPlaylistTrackCounts();
    SLibraryCaches::DropPlayStatistics(*this);
    ResetSearch(true);
    {
        std::lock_guard<std::mutex> guard(c.bpmCountLock);
        c.bpmCounts.clear();
    }
    SLibraryCaches::AnnounceDrop(*this, kDroppedAll);
}

}  // namespace ovix::mp
