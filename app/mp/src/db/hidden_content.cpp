// What disabled sources hide: every track that only disabled sources list,
// the albums, artists, composers, genres and folders that only such tracks
// use, the folder trees of disabled sources, their external playlists and the
// art in their folders. Rebuilt on the main thread when the caches reload and
// when a source is enabled or disabled.
//
// The collections are computed apart and swapped in under the hidden-content
// lock, so readers on other threads see the old or the new content whole and
// the cache loaders may take the lock meanwhile.
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "db/cache/library_cache.h"
#include "db/db.h"
#include "db/db_host.h"
#include "db/library_search.h"

namespace ovix::mp {

namespace {

// Which sources list a track.
struct SHolders {
    bool visible = false;
    bool hidden = false;
};

}  // namespace

void CDb::ReloadLibraryCaches(bool refresh_roots) {
    ClearLibraryCache();  // also drops the search's results, keeping its text
    if (refresh_roots) db::Host().RefreshLibraryRoots();
    RebuildHiddenSources();
    ReloadRatings();
}

void CDb::RebuildHiddenSources() {
    // The check may enable or disable sources, so it runs first.
    db::Host().CheckSourceAvailability();
    SHiddenContent fresh;
    if (auto rows = sql::Select(connection_.get(), "SELECT guid FROM plist")) {
        for (const sql::Row* row = &rows->Next(); row->IsValid(); row = &rows->Next()) {
            const std::uint32_t id = (*row)[0].AsUInt32();
            SSourceRecord options;
            if (GetPlaylistOptions(id, options, false) && options.Ignore) fresh.sources.insert(id);
        }
    }
    CollectHiddenContent(fresh);
    SwapHiddenContent(fresh);
}

void CDb::RebuildHiddenContent() {
    SHiddenContent fresh;
    {
        std::lock_guard<std::mutex> lock(hidden_->lock);
        fresh.sources = hidden_->sources;
    }
    CollectHiddenContent(fresh);
    SwapHiddenContent(fresh);
}

void CDb::SwapHiddenContent(SHiddenContent& fresh) {
    std::lock_guard<std::mutex> lock(hidden_->lock);
    SHiddenContent& h = *hidden_;
    h.sources.swap(fresh.sources);
    h.tracks.swap(fresh.tracks);
    h.albums.swap(fresh.albums);
    h.artists.swap(fresh.artists);
    h.composers.swap(fresh.composers);
    h.genres.swap(fresh.genres);
    h.folders.swap(fresh.folders);
    h.extPlaylists.swap(fresh.extPlaylists);
    h.art.swap(fresh.art);
}

void CDb::CollectHiddenContent(SHiddenContent& out) {
    for (auto* set :
         {&out.albums, &out.artists, &out.composers, &out.folders, &out.extPlaylists, &out.art})
        set->max_load_factor(1.0f);
    out.genres.max_load_factor(1.0f);
    out.tracks.max_load_factor(1.0f);

    // Hidden marks of an earlier rebuild go first: a source may be enabled
    // again.
    const RecordList<SMusicProto>* library = GetTrackDetailsList();
    if (library != nullptr)
        for (SMusicProto* track : *library) track->hidden = 0;
    if (out.sources.empty()) return;
    sql::IDevice* connection = connection_.get();

    // A track stays visible while any enabled source lists it.
    std::unordered_map<std::uint64_t, SHolders> holders;
    if (auto rows = sql::SelectUse(connection, "SELECT guid, plist FROM plist_music")) {
        for (const sql::Row* row = &rows->Fetch(); row->IsValid(); row = &rows->Fetch()) {
            SHolders& h = holders[static_cast<std::uint64_t>((*row)[0].AsInt64())];
            (out.sources.count((*row)[1].AsUInt32()) ? h.hidden : h.visible) = true;
        }
    }
    for (const auto& [id, h] : holders) {
        if (!h.hidden || h.visible) continue;
        if (SMusicProto* track = FindTrackDetails(id)) {
            track->hidden = 1;
            out.tracks.emplace(id, track);
        }
    }

    // What a track uses: its own ids and those of its cue sheet.
    auto forEachUse = [this](const SMusicProto& track, auto&& album, auto&& artist, auto&& composer,
                             auto&& genre, auto&& folder) {
        album(track.album);
        artist(track.artist);
        composer(track.composer);
        genre(track.genre);
        folder(track.folder);
        if (track.cue == 0) return;
        if (const SCueProto* cue = FindCueSheet(track.cue)) {
            album(cue->album);
            artist(cue->artist);
            genre(cue->genre);
        }
    };
    for (const auto& [id, track] : out.tracks)
        forEachUse(
            *track, [&](std::uint64_t v) { out.albums.insert(v); },
            [&](std::uint64_t v) { out.artists.insert(v); },
            [&](std::uint64_t v) { out.composers.insert(v); },
            [&](std::uint32_t v) { out.genres.insert(v); },
            [&](std::uint64_t v) { out.folders.insert(v); });

    for (std::uint32_t source : out.sources) {
        sql::Query select;
        select.Set("SELECT guid FROM plist_directory_top_level WHERE plist = ?").Bind(source);
        auto rows = sql::SelectQuery(connection, select);
        if (!rows) continue;
        for (const sql::Row* row = &rows->Next(); row->IsValid(); row = &rows->Next()) {
            const auto top = static_cast<std::uint64_t>((*row)[0].AsInt64());
            out.folders.insert(top);
            RecordList<SFolderProto> below;
            CollectSubfolders(top, below, true);
            for (const SFolderProto* folder : below) out.folders.insert(folder->guid);
        }
    }

    // A name or folder that a visible track uses stays visible.
    if (library != nullptr)
        for (const SMusicProto* track : *library)
            if (track->hidden == 0)
                forEachUse(
                    *track, [&](std::uint64_t v) { out.albums.erase(v); },
                    [&](std::uint64_t v) { out.artists.erase(v); },
                    [&](std::uint64_t v) { out.composers.erase(v); },
                    [&](std::uint32_t v) { out.genres.erase(v); },
                    [&](std::uint64_t v) { out.folders.erase(v); });

    if (auto rows = sql::SelectUse(connection, "SELECT guid, plist FROM plist_ext")) {
        for (const sql::Row* row = &rows->Fetch(); row->IsValid(); row = &rows->Fetch())
            if (out.sources.count((*row)[1].AsUInt32()))
                out.extPlaylists.insert(static_cast<std::uint64_t>((*row)[0].AsInt64()));
    }
    if (auto rows = sql::SelectUse(connection, "SELECT guid, loc FROM plist_art")) {
        for (const sql::Row* row = &rows->Fetch(); row->IsValid(); row = &rows->Fetch())
            if (out.folders.count(static_cast<std::uint64_t>((*row)[1].AsInt64())))
                out.art.insert(static_cast<std::uint64_t>((*row)[0].AsInt64()));
    }
}

}  // namespace ovix::mp
