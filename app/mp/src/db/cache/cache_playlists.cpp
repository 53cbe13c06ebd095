// The library cache of external playlists (the playlist files found in the
// library's folders) with its list by name, and the cache of art entries.
#include "db/cache/cache_state.h"
#include "db/db_host.h"
#include "db/library_search.h"
#include "util/text.h"

namespace ovix::mp {

namespace {

// ResetExtPlaylists' argument to "DEVENT_TYPE__DB_CLEAR_CACHE".
constexpr std::int64_t kDroppedExtPlaylists = 2;

}  // namespace

// Fills the map and its sorted list together on the first call; later calls return at once. Only a
// non-empty map counts as loaded, so with no visible playlists each call queries the table again.
const CDb::RecordMap<CDb::SExtPlaylistProto>* CDb::LoadExtPlaylists() {
    SLibraryCaches& c = *caches_;
    if (!c.extPlaylists.empty()) return &c.extPlaylists;
    SHiddenContent& hidden = HiddenContent();
    std::vector<cache::SKeyed<SExtPlaylistProto>> items;
    cache::ForEachRow(GetConnection(),
                      "SELECT guid, loc, filename, name, tracks FROM plist_ext_details_v2",
                      [&](const sql::Row& row) {
                          // SQLite integers are signed, so an id with its top bit set arrives
                          // negative: -1 becomes 0xFFFFFFFFFFFFFFFF, the unsigned form the maps
                          // are keyed by.
                          const auto id = static_cast<std::uint64_t>(row[0].AsInt64());
                          {
                              // Held for this one test only, so other threads wait for no more
                              // than a lookup while the table is read.
                              std::lock_guard<std::mutex> guard(hidden.lock);
                              if (hidden.extPlaylists.count(id) != 0) return;
                          }
                          auto playlist = std::make_unique<SExtPlaylistProto>();
                          playlist->guid = id;
                          playlist->folder = static_cast<std::uint64_t>(row[1].AsInt64());
                          cache::ReadBytes(row[2], playlist->fileName);
                          ReadTextColumn(row[3], playlist->name);
                          playlist->trackCount = row[4].AsInt32();
                          // The first row of a repeated guid wins; a later one adds neither a
                          // record nor a list item.
                          auto placed = c.extPlaylists.try_emplace(id, std::move(playlist));
                          if (placed.second)
                              items.push_back({nullptr, nullptr, placed.first->second.get()});
                      });
    if (!c.extPlaylists.empty()) {
        const bool noPrefix = db::Host().GetLibraryOrder().noPrefix;
        // The keys point into the records' own names, so those must stay unchanged until the sort
        // is done.
        for (auto& item : items) item.first = cache::NameKey(item.record->name, noPrefix);
        // No second comparison is given, so equal names keep the order of their rows.
        cache::SortKeyed(items, util::CompareNaturalW, nullptr, false, c.extPlaylistList);
    }
    return &c.extPlaylists;
}

const RecordList<CDb::SExtPlaylistProto>* CDb::GetExtPlaylists() {
    LoadExtPlaylists();
    return &caches_->extPlaylistList;
}

// Null for an unknown id and for one hidden at load time. The record lives until
// ResetExtPlaylists.
CDb::SExtPlaylistProto* CDb::FindExtPlaylist(std::uint64_t id) {
    const RecordMap<SExtPlaylistProto>& playlists = *LoadExtPlaylists();
    auto found = playlists.find(id);
    return found != playlists.end() ? found->second.get() : nullptr;
}

void CDb::ResetExtPlaylists() {
    SLibraryCaches& c = *caches_;
    // The list holds bare pointers into the map's records, so it is emptied before they are freed.
    c.extPlaylistList.clear();
    c.extPlaylists.clear();
    // The search's matches pointed into the records just freed.
    search_->extPlaylists.clear();
    SLibraryCaches::AnnounceDrop(*this, kDroppedExtPlaylists);
}

// Reads the whole art table on the first lookup, without leaving out hidden art; while the table
// is empty, every lookup reads it again.
CDb::SArtProto* CDb::FindArt(std::uint64_t art_id) {
    SLibraryCaches& c = *caches_;
    if (c.art.empty()) {
        cache::ForEachRow(GetConnection(), "SELECT guid, loc, path FROM plist_art",
                          [&c](const sql::Row& row) {
                              auto art = std::make_unique<SArtProto>();
                              art->guid = static_cast<std::uint64_t>(row[0].AsInt64());
                              art->folder = static_cast<std::uint64_t>(row[1].AsInt64());
                              cache::ReadBytes(row[2], art->path);
                              c.art.try_emplace(art->guid, std::move(art));
                          });
    }
    auto found = c.art.find(art_id);
    return found != c.art.end() ? found->second.get() : nullptr;
}

}  // namespace ovix::mp
