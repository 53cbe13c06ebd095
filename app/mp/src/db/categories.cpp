// What the library browser asks of the database for its categories: an item's
// display name, the albums behind an item, the library-wide counts that leave
// out hidden content, and the cached content of external playlists.
#include <string>
#include <unordered_set>

#include "db/cache/library_cache.h"
#include "db/db.h"
#include "db/db_host.h"
#include "fs/source_paths.h"
#include "util/tables/library_tables.h"
#include "util/text.h"

namespace ovix::mp {

namespace {

// Category kinds.
constexpr std::int32_t kKindAllAlbums = 0;
constexpr std::int32_t kKindExtPlaylists = 2;
constexpr std::int32_t kKindGenres = 3;
constexpr std::int32_t kKindArtists = 4;
constexpr std::int32_t kKindAlbums = 5;
constexpr std::int32_t kKindFolders = 9;
constexpr std::int32_t kKindSources = 10;
constexpr std::int32_t kKindRatings = 11;
constexpr std::int32_t kKindYears = 12;
constexpr std::int32_t kKindComposers = 13;
constexpr std::int32_t kKindTempo = 14;
constexpr std::int32_t kKindFolderTree = 16;
constexpr std::int32_t kKindRecentlyAdded = 18;
constexpr std::int32_t kKindRecentlyPlayed = 19;
constexpr std::int32_t kKindSearch = 21;
constexpr std::int32_t kKindMostPlayed = 26;
// A search item's id names the kind searched when it lies in this range.
constexpr std::uint64_t kFirstSearchedKind = 1;
// Both bounds belong to the range, so ids 1 to 14 pass the test in GetCategoryItemName.
constexpr std::uint64_t kLastSearchedKind = 14;

void Append(WString& out, const WString& text) { out.append(text.data, text.length()); }

}  // namespace

// Builds the name by kind: from the lookup of that kind, from the id itself (ratings, tempo) or
// from a localized title. A kind without a case, such as kKindAllAlbums, returns false.
bool CDb::GetCategoryItemName(const SCategoryItem& item, WString& out) {
    const bool main = db::Host().IsMainThread();
    switch (item.kind) {
        case kKindExtPlaylists: {
            // The main thread reads the name from the loaded playlist record; other threads query
            // the table through the connection instead. Both ways return false for an unknown id
            // and leave `out` as it was.
            if (main) {
                const SExtPlaylistProto* list = FindExtPlaylist(item.id);
                if (list == nullptr) return false;
                out.assign(list->name.data(), list->name.size());
                return true;
            }
            sql::Query select;
            select.Set("SELECT name FROM plist_ext_details_v2 WHERE guid = ?").Bind(item.id);
            auto rows = sql::SelectQuery(connection_.get(), select);
            if (!rows || rows->IsEmpty()) return false;
            const sql::Row& row = rows->Next();
            if (!row.IsValid()) return false;
            out = util::WideFromUtf8(row[0].GetText());
            return true;
        }
        case kKindGenres:
            return GetGenreName(static_cast<std::uint32_t>(item.id), out);
        case kKindArtists:
            return GetArtistName(item.id, out);
        case kKindAlbums:
            return GetAlbumName(item.id, out);
        case kKindComposers:
            return GetComposerName(item.id, out);
        case kKindSources:
            return GetSourceName(static_cast<std::uint32_t>(item.id), out);
        case kKindFolders:
        case kKindFolderTree: {
            WString path;
            if (!GetFolderPath(item.id, path)) return false;
            fs::MakeDisplayPathW(path);
            // Walks back to just after the last '/', so a display path "Music/Rock/Live" gives
            // ".../Live". A path without a slash is kept whole behind the ".../", and one that
            // ends in a slash leaves only ".../".
            std::size_t start = path.length();
            while (start > 0 && path.data[start - 1] != '/') --start;
            out = WString();
            util::AppendLatin1(out, ".../");
            out.append(path.data + start, path.length() - start);
            return true;
        }
        case kKindRatings:
            out = WString();
            out.append_int32(static_cast<std::int32_t>(item.id));
            return true;
        case kKindYears: {
            // Years have no query to fall back on, so their names are served on the main thread
            // only.
            if (!main) return false;
            const SCategoryProto* year = FindYear(static_cast<std::uint32_t>(item.id));
            if (year == nullptr) return false;
            // Year id 0 and a year with an empty name both show as "-/-" and still count as found.
            if (year->id == 0 || year->name.empty())
                out = util::WideFromUtf8("-/-");
            else
                out.assign(year->name.data(), year->name.size());
            return true;
        }
        case kKindTempo: {
            // The id packs the range: the lower tempo in the low 32 bits, the upper one in the
            // high 32 bits. For example 0x0000008C00000078 is 120 to 140, shown as "BPM: 120 -
            // 140", or as the range's name followed by ": 120 - 140 BPM" when the host has one for
            // 120.
            const auto lower = static_cast<std::uint32_t>(item.id);
            const auto upper = static_cast<std::uint32_t>(item.id >> 32);
            WString range;
            const bool named =
                db::Host().GetTempoRangeName(static_cast<std::int32_t>(lower), range);
            out = WString();
            if (named)
                Append(out, range);
            else
                util::AppendLatin1(out, "BPM");
            util::AppendLatin1(out, ": ");
            out.append_uint32(lower);
            // A range of a single tempo shows one number, not "120 - 120".
            if (upper != lower) {
                util::AppendLatin1(out, " - ");
                out.append_uint32(upper);
            }
            if (named) util::AppendLatin1(out, " BPM");
            return true;
        }
        case kKindRecentlyAdded:
        case kKindRecentlyPlayed:
        case kKindMostPlayed:
            return GetLocalizedTextW(
                util::GetListKindTitleKey(static_cast<std::uint32_t>(item.kind)), out);
        case kKindSearch: {
            GetLocalizedTextW("LBL__SEARCH", out);
            // An id outside the range still gets a name, the plain search label without a kind
            // after it.
            if (item.id >= kFirstSearchedKind && item.id <= kLastSearchedKind) {
                WString title;
                GetLocalizedTextW(util::GetListKindTitleKey(static_cast<std::uint32_t>(item.id)),
                                  title);
                util::AppendLatin1(out, ": ");
                Append(out, title);
            }
            return true;
        }
        default:
            return false;
    }
}

// On success `out` points at a list held by the library's own records, not at a copy, so the
// caller must not free it. On false `out` is unchanged: the kind has no album list here, or the id
// was not found.
bool CDb::GetCategoryItem(std::int32_t kind, std::uint64_t id,
                          const RecordList<SAlbumProto>*& out) {
    const RecordList<SAlbumProto>* albums = nullptr;
    switch (kind) {
        case kKindAllAlbums:
        case kKindAlbums:
            // Both kinds get the complete album list; `id` plays no part in the choice.
            albums = GetAlbums();
            break;
        case kKindGenres:
            if (SCategoryProto* genre = FindGenre(static_cast<std::uint32_t>(id)))
                albums = &genre->albums;
            break;
        case kKindArtists:
            if (SArtistProto* artist = FindArtist(id)) albums = &artist->albums;
            break;
        case kKindYears:
            if (SCategoryProto* year = FindYear(static_cast<std::uint32_t>(id)))
                albums = &year->albums;
            break;
        case kKindComposers:
            if (SArtistProto* composer = FindComposer(id)) albums = &composer->albums;
            break;
        default:
            break;
    }
    if (albums == nullptr) return false;
    out = albums;
    return true;
}

std::uint32_t CDb::GetVisibleAlbumCount() {
    if (!db::Host().IsMainThread()) return 0;
    const auto* albums = LoadAlbums();
    if (albums == nullptr) return 0;
    std::size_t hidden = 0;
    {
        // The lock covers only the read of the set's size; the album list is loaded before it is
        // taken.
        std::lock_guard<std::mutex> lock(hidden_->lock);
        hidden = hidden_->albums.size();
    }
    // The sizes are unsigned, so the comparison keeps the subtraction from wrapping: 10 albums
    // with 3 hidden give 7, while 3 albums with 5 hidden ids give 0.
    return albums->size() > hidden ? static_cast<std::uint32_t>(albums->size() - hidden) : 0;
}

// Counts what can be played rather than files: three plain tracks plus two that share a 12-track
// cue sheet give 3 + 12 = 15. Returns 0 off the main thread or without a track list.
std::uint32_t CDb::GetTrackCount() {
    if (!db::Host().IsMainThread()) return 0;
    const RecordList<SMusicProto>* tracks = GetTrackDetailsList();
    if (tracks == nullptr) return 0;
    std::uint32_t count = 0;
    std::unordered_set<std::uint64_t> sheets;  // each cue sheet counts once
    for (const SMusicProto* track : *tracks) {
        // Hidden tracks are skipped before the sheet is recorded, so a sheet still counts if
        // another track that uses it is visible.
        if (track->hidden != 0) continue;
        const SCueProto* cue = track->cue != 0 ? FindCueSheet(track->cue) : nullptr;
        // A track whose cue sheet cannot be found counts as one plain track.
        if (cue == nullptr) {
            ++count;
        } else if (sheets.insert(track->cue).second) {
            count += static_cast<std::uint32_t>(cue->tracks.size());
        }
    }
    return count;
}

// Empties only the content column: the row and its name stay, so GetCategoryItemName still finds
// the playlist.
void CDb::ClearExtPlaylistData(std::uint64_t id) {
    sql::Query update;
    update.Set("UPDATE plist_ext_details_v2 SET data = '' WHERE guid = ?").Bind(id);
    sql::ExecuteQuery(connection_.get(), update);
}

void CDb::ClearAllExtPlaylistData() {
    sql::IDevice* connection = connection_.get();
    auto rows = sql::Select(connection, "SELECT guid FROM plist_ext_details_v2");
    if (!rows || rows->IsEmpty()) return;
    // One transaction spans all the updates, one per playlist; the scope's destructor ends it. The
    // early return above keeps an empty table from opening one.
    TransactionScope scope(connection);
    for (const sql::Row* row = &rows->Next(); row->IsValid(); row = &rows->Next())
        ClearExtPlaylistData(static_cast<std::uint64_t>((*row)[0].AsInt64()));
}

}  // namespace ovix::mp
