// The library caches of albums, artists (with the various artists and the
// performers of tracks), composers, genres and years: each filled from its
// table on first use, linked to the albums and sorted in the orders the
// player's options choose.
#include <algorithm>
#include <set>
#include <unordered_set>
#include <utility>

#include "db/cache/cache_state.h"
#include "db/db_host.h"
#include "util/text.h"

namespace ovix::mp {

namespace {

using cache::SKeyed;

// SortAlbums: by album artist, by date then title; anything else by title.
constexpr std::int32_t kSortByAlbumArtist = 2;
constexpr std::int32_t kSortByDate = 5;
// SortArtistAlbums / SortComposerAlbums: by title; anything else by date.
constexpr std::int32_t kSortAlbumsByTitle = 1;
// The year item of albums without a usable date.
constexpr std::uint32_t kNoYear = 0xFFFFFFFF;
constexpr unsigned short kNoYearName[] = {'-', '/', '-', 0};

// Sorts albums by title: article-skipped natural with DbNoPrefix, else natural.
void SortByTitle(RecordList<CDb::SAlbumProto>& albums, bool no_prefix) {
    // No second key and no second comparer are passed, so the title alone decides the order. The
    // list itself is passed as the output, which is why the keys are gathered in a vector of their
    // own first.
    std::vector<SKeyed<CDb::SAlbumProto>> items;
    items.reserve(albums.size());
    for (CDb::SAlbumProto* album : albums)
        items.push_back({cache::NameKey(album->name, no_prefix), nullptr, album});
    cache::SortKeyed(items, util::CompareNaturalW, nullptr, false, albums);
}

// Sorts albums by date (code units), equal dates by title (article-skipped
// natural with DbNoPrefix, else folded).
void SortByDate(RecordList<CDb::SAlbumProto>& albums, bool no_prefix) {
    // Comparing dates as text gives the order of time only where they begin with the year and pad
    // month and day, as "1999-05" before "1999-12" before "2001". The title is consulted only for
    // equal dates, so "1999" and "1999-05" count as different here although both fall into one
    // year group.
    std::vector<SKeyed<CDb::SAlbumProto>> items;
    items.reserve(albums.size());
    for (CDb::SAlbumProto* album : albums)
        items.push_back({album->date.c_str(), cache::NameKey(album->name, no_prefix), album});
    cache::SortKeyed(items, cache::CompareCodeUnits,
                     no_prefix ? util::CompareNaturalW : util::CompareFoldedW, false, albums);
}

// Sorts artists, composers or genres by name.
template <class T>
void SortByName(RecordList<T>& records, bool skip_article) {
    // Shared by artists, composers and genres. The caller decides about the article: people follow
    // the noPrefix option, while genres pass false.
    std::vector<SKeyed<T>> items;
    items.reserve(records.size());
    for (T* record : records)
        items.push_back({cache::NameKey(record->name, skip_article), nullptr, record});
    cache::SortKeyed(items, util::CompareNaturalW, nullptr, false, records);
}

template <class T>
std::vector<T*> RowsOf(const CDb::RecordMap<T>& map) {
    std::vector<T*> rows;
    rows.reserve(map.size());
    for (const auto& entry : map) rows.push_back(entry.second.get());
    return rows;
}

// One row of plist_artist, plist_artist_va or plist_composer.
template <class Map>
void ReadArtists(sql::IDevice* device, const char* query, Map& map,
                 RecordList<CDb::SArtistProto>* rows) {
    // The first row of a guid wins: try_emplace leaves the map alone for a repeated one, the new
    // record is freed with the lambda, and nothing is added to the rows. So each record stands in
    // `rows` once. The rows hold bare pointers to records the map owns and must not outlive them.
    cache::ForEachRow(device, query, [&](const sql::Row& row) {
        auto artist = std::make_unique<CDb::SArtistProto>();
        artist->guid = static_cast<std::uint64_t>(row[0].AsInt64());
        CDb::ReadTextColumn(row[1], artist->name);
        auto placed = map.try_emplace(artist->guid, std::move(artist));
        if (placed.second && rows != nullptr) rows->push_back(placed.first->second.get());
    });
}

// The result of the last look-up, answered again for the same id.
template <class T>
struct SLookup {
    // Tells "nothing looked up yet" from a look-up of id 0: without it a first request for 0 would
    // match the initial id and answer null without a search.
    bool done = false;
    std::uint64_t id = 0;
    T* record = nullptr;
    template <class Lookup>
    T* Find(std::uint64_t wanted, Lookup find) {
        if (!done || wanted != id) {
            done = true;
            id = wanted;
            // A null answer is kept as well, so a run of rows naming an unknown or hidden record
            // costs one search.
            record = find(wanted);
        }
        return record;
    }
};

// The record under `key` in `records`; null when there is none.
template <class Map>
auto FindIn(const Map& records, const typename Map::key_type& key) {
    auto found = records.find(key);
    return found != records.end() ? found->second.get() : nullptr;
}

// The record under `id` in the map `load` answers, kept in `hit`: the same
// id asked again is answered from there, without the load.
template <class T, class Load>
T* FindKept(std::uint64_t id, T*& hit, Load load) {
    // The hit is a bare pointer into the map, so it has to be reset whenever the map's records are
    // freed. Only found records are kept: a miss leaves the previous hit in place and is searched
    // for again the next time.
    if (hit != nullptr && hit->guid == id) return hit;
    T* found = FindIn(*load(), id);
    if (found != nullptr) hit = found;
    return found;
}

}  // namespace

// ---- albums ------------------------------------------------------------------------

void CDb::SLibraryCaches::BuildAlbumList(CDb& db) {
    // Works from albumRows, so the album map and rows must be filled before the call. It changes
    // only the order and choice of albumList; the records and their counts stay as they are, which
    // lets ResortAlbums run it again after an option changed.
    SLibraryCaches& c = *db.caches_;
    const db::SLibraryOrder order = db::Host().GetLibraryOrder();
    SHiddenContent& hidden = db.HiddenContent();
    c.albumList.clear();
    cache::CollectVisible(
        hidden, hidden.albums, c.albumRows, [](const SAlbumProto& a) { return a.guid; },
        c.albumList);
    if (order.sortAlbums == kSortByDate) {
        SortByDate(c.albumList, order.noPrefix);
    } else if (order.sortAlbums == kSortByAlbumArtist) {
        // Albums whose artist is unknown (a null key) come first; one
        // artist's albums by date.
        std::vector<SKeyed<SAlbumProto>> items;
        items.reserve(c.albumList.size());
        for (SAlbumProto* album : c.albumList) {
            // May load the artists on first use, which links them to albums and so calls
            // LoadAlbums again. That nested call returns at once because the album map is already
            // filled.
            const SArtistProto* artist = db.FindArtist(album->artist);
            items.push_back(
                {artist != nullptr ? cache::NameKey(artist->name, order.noPrefix) : nullptr,
                 album->date.c_str(), album});
        }
        cache::SortKeyed(items, order.noPrefix ? util::CompareNaturalW : util::CompareFoldedW,
                         cache::CompareCodeUnits, false, c.albumList);
    } else {
        SortByTitle(c.albumList, order.noPrefix);
    }
}

void CDb::SLibraryCaches::AttachTracksToAlbums(CDb& db) {
    SLibraryCaches& c = *db.caches_;
    // A negative total means "not counted yet". The counts below are added to the records, so a
    // second pass would double them: an album of 10 tracks would show 20. The total becomes 0
    // before the loop because a look-up in it may load the albums, and LoadAlbums calls this
    // method again; the nested call must find the work taken.
    if (c.songTotal >= 0) return;
    c.songTotal = 0;
    std::unordered_set<std::uint64_t> cueSheets;
    // Consecutive tracks of one album, artist or composer reuse the record
    // found for the previous one.
    SLookup<SAlbumProto> album;
    SLookup<SArtistProto> artist;
    SLookup<SArtistProto> composer;
    for (SMusicProto* track : *db.GetTrackDetailsList()) {
        // Hidden tracks enter neither the total nor the counts, durations and track lists of the
        // records.
        if (track->hidden == 1) continue;
        std::uint32_t n = 1;
        if (track->cue != 0) {
            // A cue image counts once, as its sheet's tracks, however many
            // audio files carry the sheet.
            if (!cueSheets.insert(track->cue).second) continue;
            // The track's own duration is replaced by the sum over the sheet, before the additions
            // below use it. With a sheet of 12 tracks, n is 12: the total and the album's
            // trackCount grow by 12, yet the album's track list gets this one record. If the sheet
            // is not found, the track counts as one with its own duration.
            if (const SCueProto* sheet = db.FindCueSheet(track->cue)) {
                std::int64_t duration = 0;
                for (const SCueTrack& cueTrack : sheet->tracks) duration += cueTrack.duration;
                track->duration = duration;
                n = static_cast<std::uint32_t>(sheet->tracks.size());
            }
        }
        // Added before the album is looked up, so a visible track without a known album still
        // counts in the library's total.
        c.songTotal += static_cast<std::int32_t>(n);
        SAlbumProto* a =
            album.Find(track->album, [&db](std::uint64_t id) { return db.FindAlbum(id); });
        if (a == nullptr) continue;
        a->trackCount += n;
        a->totalDuration += track->duration;
        a->tracks.push_back(track);
        SArtistProto* b =
            artist.Find(track->artist, [&db](std::uint64_t id) { return db.FindArtist(id); });
        if (b == nullptr) continue;
        b->trackCount += n;
        b->totalDuration += track->duration;
        SArtistProto* d =
            composer.Find(track->composer, [&db](std::uint64_t id) { return db.FindComposer(id); });
        if (d == nullptr) continue;
        d->trackCount += n;
        d->totalDuration += track->duration;
    }
}

const CDb::RecordMap<CDb::SAlbumProto>* CDb::LoadAlbums() {
    SLibraryCaches& c = *caches_;
    // A filled map is the mark for "loaded", and it also ends the recursion: the two steps after
    // the query look up artists and albums, which leads back here. An empty table leaves no mark
    // and is queried again on the next call.
    if (!c.albums.empty()) return &c.albums;
    c.albumRows.clear();
    cache::ForEachRow(GetConnection(), "SELECT guid, artist, name, data FROM plist_album",
                      [&c](const sql::Row& row) {
                          auto album = std::make_unique<SAlbumProto>();
                          album->guid = static_cast<std::uint64_t>(row[0].AsInt64());
                          album->artist = static_cast<std::uint64_t>(row[1].AsInt64());
                          ReadTextColumn(row[2], album->name);
                          ReadTextColumn(row[3], album->date);
                          auto placed = c.albums.try_emplace(album->guid, std::move(album));
                          // Keeps the albums in the order of the query's rows, hidden ones
                          // included. The visible list and the year groups are both made from it.
                          if (placed.second) c.albumRows.push_back(placed.first->second.get());
                      });
    if (!c.albums.empty()) {
        // Both steps need the complete map, so they follow the query rather than run per row.
        SLibraryCaches::BuildAlbumList(*this);
        SLibraryCaches::AttachTracksToAlbums(*this);
    }
    return &c.albums;
}

// Answers the cached list itself, without the hidden albums. ResortAlbums clears and refills that
// same list, so a caller must not keep iterators into it across a resort.
const RecordList<CDb::SAlbumProto>* CDb::GetAlbums() {
    LoadAlbums();
    return &caches_->albumList;
}

// Finds hidden albums too, since the map holds every row; a caller that shows albums has to check
// for hidden ones itself, as LinkAlbums does.
CDb::SAlbumProto* CDb::FindAlbum(std::uint64_t id) {
    return FindKept(id, caches_->albumHit, [this] { return LoadAlbums(); });
}

void CDb::ResortAlbums() {
    // With no albums loaded there is nothing to sort: the first LoadAlbums builds the list with
    // the options in force then.
    caches_->albumList.clear();
    if (!caches_->albums.empty()) SLibraryCaches::BuildAlbumList(*this);
}

// ---- artists, various artists, performers, composers ----------------------------------

void CDb::SLibraryCaches::LinkAlbums(CDb& db, bool composers) {
    db.LoadAlbums();
    SHiddenContent& hidden = db.HiddenContent();
    // Each artist's new albums, once each, in the order the links name them.
    std::unordered_map<SArtistProto*, RecordList<SAlbumProto>> sets;
    // The map of sets is keyed by pointer and has no dependable order of its own, so this vector
    // records the artists as they first appear and the loop at the end follows it.
    std::vector<SArtistProto*> order;
    std::set<std::pair<SArtistProto*, SAlbumProto*>> pairs;
    SLookup<SAlbumProto> previous;  // a row of the previous row's album repeats its outcome
    cache::ForEachRow(
        db.GetConnection(),
        composers ? "SELECT guid, composer FROM plist_album_composer"
                  : "SELECT guid, artist FROM plist_album_artist",
        [&](const sql::Row& row) {
            const auto albumId = static_cast<std::uint64_t>(row[0].AsInt64());
            if (albumId == 0) return;
            // Hidden albums become null here and are skipped like unknown ones, so they never
            // reach a person's album list through these links.
            SAlbumProto* album = previous.Find(albumId, [&](std::uint64_t id) {
                return cache::IsHidden(hidden, hidden.albums, id) ? nullptr : db.FindAlbum(id);
            });
            if (album == nullptr) return;
            const auto artistId = static_cast<std::uint64_t>(row[1].AsInt64());
            // The people map is already filled when LoadPeople calls this method, so the look-up
            // does not start another load. FindArtist also answers various artists, and those
            // receive their albums here in the same way.
            SArtistProto* artist = composers ? db.FindComposer(artistId) : db.FindArtist(artistId);
            // A link that occurs twice in the table gives the album once. The pairs cover this
            // call only; albums already in an artist's list are not compared.
            if (artist == nullptr || !pairs.emplace(artist, album).second) return;
            RecordList<SAlbumProto>& set = sets[artist];
            if (set.empty()) order.push_back(artist);
            set.push_back(album);
        });
    const db::SLibraryOrder options = db::Host().GetLibraryOrder();
    const std::int32_t sort = composers ? options.sortComposerAlbums : options.sortArtistAlbums;
    for (SArtistProto* artist : order) {
        RecordList<SAlbumProto>& set = sets[artist];
        // The new albums go in front of those the artist already has, then the whole list is
        // sorted, not just the added part.
        artist->albums.insert(artist->albums.begin(), set.begin(), set.end());
        if (sort == kSortAlbumsByTitle) {
            SortByTitle(artist->albums, options.noPrefix);
        } else {
            SortByDate(artist->albums, options.noPrefix);
        }
    }
}

// One loader for two sets of caches: `composers` selects the map, list, table and hidden set
// together. As with the albums, a filled map means loaded.
const CDb::RecordMap<CDb::SArtistProto>* CDb::SLibraryCaches::LoadPeople(CDb& db, bool composers) {
    SLibraryCaches& c = *db.caches_;
    RecordMap<SArtistProto>& people = composers ? c.composers : c.artists;
    if (!people.empty()) return &people;
    RecordList<SArtistProto> rows;
    ReadArtists(
        db.GetConnection(),
        composers ? "SELECT guid, name FROM plist_composer" : "SELECT guid, name FROM plist_artist",
        people, &rows);
    if (!people.empty()) {
        SHiddenContent& hidden = db.HiddenContent();
        RecordList<SArtistProto>& list = composers ? c.composerList : c.artistList;
        list.clear();
        // Hiding affects only the list. A hidden artist or composer stays in the map, can still be
        // found by id and gets albums linked.
        cache::CollectVisible(
            hidden, composers ? hidden.composers : hidden.artists, rows,
            [](const SArtistProto& a) { return a.guid; }, list);
        SortByName(list, db::Host().GetLibraryOrder().noPrefix);
        // Must come after the map is filled: the linking finds each person through it.
        LinkAlbums(db, composers);
    }
    return &people;
}

const CDb::RecordMap<CDb::SArtistProto>* CDb::LoadArtists() {
    return SLibraryCaches::LoadPeople(*this, false);
}

const RecordList<CDb::SArtistProto>* CDb::GetArtists() {
    LoadArtists();
    return &caches_->artistList;
}

const CDb::RecordMap<CDb::SArtistProto>* CDb::LoadVariousArtists() {
    SLibraryCaches& c = *caches_;
    // No rows are collected because various artists have no sorted list; they are reached by id
    // through FindArtist.
    if (c.variousArtists.empty())
        ReadArtists(GetConnection(), "SELECT guid, name FROM plist_artist_va", c.variousArtists,
                    nullptr);
    return &c.variousArtists;
}

CDb::SArtistProto* CDb::FindArtist(std::uint64_t id) {
    SLibraryCaches& c = *caches_;
    if (c.artistHit != nullptr && c.artistHit->guid == id) return c.artistHit;
    SArtistProto* artist = nullptr;
    // The artist table goes first, so an id present in both tables gives its record there. The
    // various artists are read only once an id is missing from the first map.
    const RecordMap<SArtistProto>& artists = *LoadArtists();
    auto found = artists.find(id);
    if (found != artists.end()) {
        artist = found->second.get();
    } else {
        const RecordMap<SArtistProto>& various = *LoadVariousArtists();
        auto other = various.find(id);
        if (other != various.end()) artist = other->second.get();
    }
    // Unlike FindKept, a miss is stored too: it clears the kept artist, and the next call searches
    // the maps again whatever its id.
    c.artistHit = artist;
    return artist;
}

const CDb::PerformerMap* CDb::LoadPerformers() {
    SLibraryCaches& c = *caches_;
    // A flag marks the load here instead of a filled map, so a table without usable rows is
    // queried once only.
    if (c.performersLoaded) return &c.performers;
    c.performersLoaded = true;
    cache::ForEachRow(GetConnection(), "SELECT guid, artist FROM plist_music_details_performer",
                      [this, &c](const sql::Row& row) {
                          SArtistProto* artist =
                              FindArtist(static_cast<std::uint64_t>(row[1].AsInt64()));
                          // Later rows overwrite earlier ones: for a track with three performers
                          // the last one with a known artist stays. A row whose artist is unknown
                          // leaves the earlier entry alone.
                          if (artist != nullptr)
                              c.performers[static_cast<std::uint64_t>(row[0].AsInt64())] = artist;
                      });
    return &c.performers;
}

CDb::SArtistProto* CDb::FindPerformer(std::uint64_t track_id) {
    const PerformerMap& performers = *LoadPerformers();
    auto found = performers.find(track_id);
    return found != performers.end() ? found->second : nullptr;
}

const CDb::RecordMap<CDb::SArtistProto>* CDb::LoadComposers() {
    return SLibraryCaches::LoadPeople(*this, true);
}

const RecordList<CDb::SArtistProto>* CDb::GetComposers() {
    LoadComposers();
    return &caches_->composerList;
}

CDb::SArtistProto* CDb::FindComposer(std::uint64_t id) {
    return FindKept(id, caches_->composerHit, [this] { return LoadComposers(); });
}

// ---- genres and years ----------------------------------------------------------------

void CDb::SLibraryCaches::LinkGenreAlbums(CDb& db) {
    // Genres have no link table to albums; the links come from the visible tracks. An album with
    // ten rock tracks and two jazz tracks is listed once under each of the two genres, the pairs
    // dropping the repeats.
    std::unordered_map<SCategoryProto*, RecordList<SAlbumProto>> sets;
    std::vector<SCategoryProto*> order;
    std::set<std::pair<SCategoryProto*, SAlbumProto*>> pairs;
    SLookup<SAlbumProto> album;
    for (SMusicProto* track : *db.GetTrackDetailsList()) {
        if (track->hidden == 1) continue;
        SAlbumProto* a =
            album.Find(track->album, [&db](std::uint64_t id) { return db.FindAlbum(id); });
        if (a == nullptr) continue;
        // LoadGenres fills its map before it calls this method, so the look-up finds the genres
        // without loading them again.
        SCategoryProto* genre = db.FindGenre(track->genre);
        if (genre == nullptr || !pairs.emplace(genre, a).second) continue;
        RecordList<SAlbumProto>& set = sets[genre];
        if (set.empty()) order.push_back(genre);
        set.push_back(a);
    }
    const bool noPrefix = db::Host().GetLibraryOrder().noPrefix;
    for (SCategoryProto* genre : order) {
        RecordList<SAlbumProto>& set = sets[genre];
        genre->albums.insert(genre->albums.begin(), set.begin(), set.end());
        SortByTitle(genre->albums, noPrefix);
    }
}

const CDb::CategoryMap* CDb::LoadGenres() {
    SLibraryCaches& c = *caches_;
    if (!c.genres.empty()) return &c.genres;
    RecordList<SCategoryProto> rows;
    cache::ForEachRow(GetConnection(), "SELECT guid, name FROM plist_genre",
                      [&c, &rows](const sql::Row& row) {
                          auto genre = std::make_unique<SCategoryProto>();
                          genre->id = row[0].AsUInt32();
                          ReadTextColumn(row[1], genre->name);
                          auto placed = c.genres.try_emplace(genre->id, std::move(genre));
                          if (placed.second) rows.push_back(placed.first->second.get());
                      });
    if (!c.genres.empty()) {
        SHiddenContent& hidden = HiddenContent();
        c.genreList.clear();
        cache::CollectVisible(
            hidden, hidden.genres, rows, [](const SCategoryProto& g) { return g.id; }, c.genreList);
        // The article is kept for genres, whatever the noPrefix option says.
        SortByName(c.genreList, false);
        SLibraryCaches::LinkGenreAlbums(*this);
    }
    return &c.genres;
}

const RecordList<CDb::SCategoryProto>* CDb::GetGenres() {
    LoadGenres();
    return &caches_->genreList;
}

CDb::SCategoryProto* CDb::FindGenre(std::uint32_t id) { return FindIn(*LoadGenres(), id); }

const CDb::CategoryMap* CDb::LoadYears() {
    SLibraryCaches& c = *caches_;
    if (!c.years.empty()) return &c.years;
    // Years have no table of their own: they are grouped from the album rows, which have to be
    // loaded first.
    LoadAlbums();
    SHiddenContent& hidden = HiddenContent();
    RecordList<SCategoryProto> items;
    for (SAlbumProto* album : c.albumRows) {
        if (cache::IsHidden(hidden, hidden.albums, album->guid)) continue;
        const std::uint32_t key = AlbumYearKey(album->date);
        // The index operator makes an empty slot for a new key, and the test below fills it, so
        // each key has one record however many albums share it.
        std::unique_ptr<SCategoryProto>& year = c.years[key];
        if (!year) {
            year = std::make_unique<SCategoryProto>();
            year->id = key;
            // The first album of the group names it with its whole date. If "1999-05-01" comes
            // before "1999" in the rows, both stand under "1999-05-01".
            year->name = album->date;
            items.push_back(year.get());
        }
        year->albums.push_back(album);
    }
    // The undated group also took its first album's date as name. It is renamed before the keys
    // are gathered, because the year list is sorted by name and the keys point into the names.
    auto undated = c.years.find(kNoYear);
    if (undated != c.years.end()) undated->second->name = kNoYearName;
    const bool noPrefix = db::Host().GetLibraryOrder().noPrefix;
    for (SCategoryProto* year : items) SortByTitle(year->albums, noPrefix);
    std::vector<SKeyed<SCategoryProto>> keyed;
    keyed.reserve(items.size());
    for (SCategoryProto* year : items) keyed.push_back({year->name.c_str(), nullptr, year});
    cache::SortKeyed(keyed, util::CompareNaturalW, nullptr, true, c.yearList);
    return &c.years;
}

const RecordList<CDb::SCategoryProto>* CDb::GetYears() {
    LoadYears();
    return &caches_->yearList;
}

CDb::SCategoryProto* CDb::FindYear(std::uint32_t key) { return FindIn(*LoadYears(), key); }

// Packs the low bytes of the first four characters, the first one lowest: "1999" gives 0x39393931,
// and "1999-05-01" gives the same. A shorter date leaves the upper bytes 0, and an empty one gives
// 0, which becomes kNoYear. The key identifies a group but does not sort by time, as the last
// digit weighs most.
std::uint32_t AlbumYearKey(const CacheTextW& date) {
    std::uint32_t key = 0;
    const std::size_t n = std::min<std::size_t>(date.size(), 4);
    for (std::size_t i = 0; i < n; ++i)
        key |= static_cast<std::uint32_t>(date[i] & 0xFF) << (8 * i);
    return key == 0 ? kNoYear : key;
}

}  // namespace ovix::mp
