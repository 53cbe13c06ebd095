// Equaliser presets bound to genres, albums and folders: the three binding
// tables, the maps that mirror them, binding and unbinding, the lookups by
// item and for a track, and the clean-ups that keep the bindings and the
// player's bound presets consistent.
#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "db/db.h"
#include "db/db_host.h"
#include "db/db_records.h"
#include "db/record_sql.h"

namespace ovix::mp {

using db::records::FieldId;
using db::records::ForEachRow;
using db::records::Run;
using db::records::Statement;

namespace {

// The changed-areas bits the removal of a bound preset marks.
constexpr std::uint32_t kEqRowBit = 2;
constexpr std::uint32_t kEqPresetFileBit = 3;

struct SBindingTable {
    std::uint32_t category;
    const char* select;
    const char* replace;
    const char* remove;
    const char* any;
};
constexpr SBindingTable kTables[] = {
    {kEqBindGenre, "SELECT guid, preset_id FROM plist_genre_eq",
     "REPLACE INTO plist_genre_eq (guid, preset_id) VALUES (?, ?)",
     "DELETE FROM plist_genre_eq WHERE guid = ?", "SELECT guid FROM plist_genre_eq LIMIT 1"},
    {kEqBindAlbum, "SELECT guid, preset_id FROM plist_album_eq",
     "REPLACE INTO plist_album_eq (guid, preset_id) VALUES (?, ?)",
     "DELETE FROM plist_album_eq WHERE guid = ?", "SELECT guid FROM plist_album_eq LIMIT 1"},
    {kEqBindFolder, "SELECT guid, preset_id FROM plist_directory_eq",
     "REPLACE INTO plist_directory_eq (guid, preset_id) VALUES (?, ?)",
     "DELETE FROM plist_directory_eq WHERE guid = ?",
     "SELECT guid FROM plist_directory_eq LIMIT 1"},
};

const SBindingTable* TableOf(std::uint32_t category) {
    for (const SBindingTable& table : kTables)
        if (table.category == category) return &table;
    return nullptr;
}

// The preset id column holds the id as an unsigned 32-bit number; -1 (none)
// reads back from 4294967295.
std::int32_t ReadPresetId(const sql::Field& field) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(field.AsInt64()));
}

}  // namespace

std::unordered_map<std::uint64_t, std::int32_t>* CDb::EqBindingMap(std::uint32_t category) {
    switch (category) {
        case kEqBindGenre:
            return &eqBindings_[0];
        case kEqBindAlbum:
            return &eqBindings_[1];
        case kEqBindFolder:
            return &eqBindings_[2];
        default:
            return nullptr;
    }
}

void CDb::LoadEqBindings() {
    for (const SBindingTable& table : kTables) {
        auto& map = *EqBindingMap(table.category);
        map.clear();
        ForEachRow(GetConnection(), Statement(table.select),
                   [&map](const sql::Row& row) { map[FieldId(row[0])] = ReadPresetId(row[1]); });
    }
}

bool CDb::BindEqPreset(std::uint32_t category, std::uint64_t id, const SEqBinding& binding) {
    switch (category) {
        case kEqBindGenre:
            return BindGenreEqPreset(id, binding);
        case kEqBindAlbum:
            return BindAlbumEqPreset(id, binding);
        case kEqBindFolder:
            return BindFolderEqPreset(id, binding);
        default:
            return false;
    }
}

namespace {

bool BindItem(CDb& db, std::unordered_map<std::uint64_t, std::int32_t>& map,
              const SBindingTable& table, std::uint64_t id, const SEqBinding& binding) {
    map[id] = binding.presetId;
    return Run(db.GetConnection(), table.replace, id, static_cast<std::uint32_t>(binding.presetId));
}

}  // namespace

bool CDb::BindGenreEqPreset(std::uint64_t id, const SEqBinding& binding) {
    return BindItem(*this, *EqBindingMap(kEqBindGenre), *TableOf(kEqBindGenre), id, binding);
}
bool CDb::BindAlbumEqPreset(std::uint64_t id, const SEqBinding& binding) {
    return BindItem(*this, *EqBindingMap(kEqBindAlbum), *TableOf(kEqBindAlbum), id, binding);
}
bool CDb::BindFolderEqPreset(std::uint64_t id, const SEqBinding& binding) {
    return BindItem(*this, *EqBindingMap(kEqBindFolder), *TableOf(kEqBindFolder), id, binding);
}

bool CDb::UnbindEqItem(std::uint32_t category, std::uint64_t id) {
    const SBindingTable* table = TableOf(category);
    auto* map = EqBindingMap(category);
    if (table == nullptr || map == nullptr) return false;
    db::IDbHost& host = db::Host();
    // The map belongs to the main thread: outside the settings load the
    // player forgets the entry there, and drops the preset it named.
    const bool player = host.HasPlayer();
    const bool posted =
        player && !host.IsLoadingSettings() && host.PostEqBindingRemoved(category, id);
    if (!posted && (!player || host.IsMainThread())) map->erase(id);
    return Run(GetConnection(), table->remove, id);
}

void CDb::UnbindGenreEqPreset(std::uint64_t id) { UnbindEqItem(kEqBindGenre, id); }
void CDb::UnbindAlbumEqPreset(std::uint64_t id) { UnbindEqItem(kEqBindAlbum, id); }
void CDb::UnbindFolderEqPreset(std::uint64_t id) { UnbindEqItem(kEqBindFolder, id); }

namespace {

// Per thread, for its open transaction: the categories whose binding table a
// read found empty. The transaction's own statements run only at its end, so
// no read before then sees a row they add or remove: the answer holds until
// then, and deleting a large tree asks once instead of once per item.
struct SEmptyBindingTables {
    const sql::IDevice* device = nullptr;
    std::uint64_t serial = 0;
    std::uint32_t categories = 0;  // bit per category
};

thread_local SEmptyBindingTables t_emptyBindingTables;

}  // namespace

bool CDb::HasEqBindings(std::uint32_t category) {
    const SBindingTable* table = TableOf(category);
    auto* map = EqBindingMap(category);
    if (table == nullptr || map == nullptr) return false;
    // The map is the main thread's; elsewhere the table answers alone.
    if (db::Host().IsMainThread() && !map->empty()) return true;
    const std::uint32_t bit = category < 32 ? 1u << category : 0;
    const std::uint64_t serial = sql::StaticTransactionSerial(GetConnection());
    SEmptyBindingTables& empty = t_emptyBindingTables;
    if (serial != 0 && bit != 0) {
        if (empty.device != GetConnection() || empty.serial != serial) {
            empty.device = GetConnection();
            empty.serial = serial;
            empty.categories = 0;
        }
        if ((empty.categories & bit) != 0) return false;
    }
    bool found = false;
    const bool read = ForEachRow(GetConnection(), Statement(table->any),
                                 [&found](const sql::Row&) { found = true; });
    if (serial != 0 && read && !found) empty.categories |= bit;
    // A failed read may hide rows: the unbind runs as if there were some.
    return found || !read;
}

bool CDb::TakeEqBinding(std::uint32_t category, std::uint64_t id, std::int32_t& preset_id) {
    auto* map = EqBindingMap(category);
    if (map == nullptr) return false;
    const auto it = map->find(id);
    if (it == map->end()) return false;
    preset_id = it->second;
    map->erase(it);
    return true;
}

bool CDb::FindEqPresetBinding(std::uint32_t category, std::uint64_t id, SEqBinding& binding) {
    auto* map = EqBindingMap(category);
    if (map == nullptr) return false;
    const auto it = map->find(id);
    if (it == map->end()) return false;
    binding = {category, id, it->second};
    return true;
}

bool CDb::FindTrackEqBinding(std::uint64_t album_id, std::uint32_t genre_id,
                             std::uint64_t folder_id, SEqBinding& out) {
    // The album's binding before the genre's before the folder's; a binding
    // without a preset counts as none.
    const std::pair<std::uint32_t, std::uint64_t> order[] = {
        {kEqBindAlbum, album_id}, {kEqBindGenre, genre_id}, {kEqBindFolder, folder_id}};
    for (const auto& [category, id] : order) {
        if (id == 0) continue;
        SEqBinding found;
        if (FindEqPresetBinding(category, id, found) && found.presetId != kNoEqPreset) {
            out = found;
            return true;
        }
    }
    return false;
}

namespace {

bool CollectBound(const std::unordered_map<std::uint64_t, std::int32_t>& map,
                  std::int32_t preset_id, std::vector<std::uint64_t>& out) {
    for (const auto& [id, preset] : map)
        if (preset == preset_id) out.push_back(id);
    return !out.empty();
}

}  // namespace

bool CDb::CollectGenreEqBindings(std::int32_t preset_id, std::vector<std::uint64_t>& out) {
    return CollectBound(*EqBindingMap(kEqBindGenre), preset_id, out);
}
bool CDb::GetAlbumsOfEqPreset(std::int32_t preset_id, std::vector<std::uint64_t>& out) {
    return CollectBound(*EqBindingMap(kEqBindAlbum), preset_id, out);
}
bool CDb::GetFoldersOfEqPreset(std::int32_t preset_id, std::vector<std::uint64_t>& out) {
    return CollectBound(*EqBindingMap(kEqBindFolder), preset_id, out);
}

bool CDb::CleanEqBindings(const std::vector<SEqPresetKey>& presets,
                          std::vector<std::int32_t>& unused_presets) {
    TransactionScope scope(GetConnection());
    // Bindings whose preset the list does not hold with their category.
    for (const SBindingTable& table : kTables) {
        std::vector<std::uint64_t> orphaned;
        for (const auto& [id, bound] : *EqBindingMap(table.category)) {
            // (A lambda may not capture a structured binding before C++20's
            // later compilers: the fuzz build's clang refuses it.)
            const auto preset = bound;
            const bool held =
                std::any_of(presets.begin(), presets.end(), [&](const SEqPresetKey& p) {
                    return p.bind == static_cast<std::int32_t>(table.category) && p.id == preset;
                });
            if (!held) orphaned.push_back(id);
        }
        for (const std::uint64_t id : orphaned) UnbindEqItem(table.category, id);
    }
    // Without album or folder bindings no stored analysis gain goes with a
    // bound preset any more.
    if (EqBindingMap(kEqBindAlbum)->empty() && EqBindingMap(kEqBindFolder)->empty())
        ClearDspResults();
    // Bound presets that no binding of their category uses.
    for (const SEqPresetKey& preset : presets) {
        auto* map = EqBindingMap(static_cast<std::uint32_t>(preset.bind));
        if (map == nullptr) continue;
        const bool used = std::any_of(map->begin(), map->end(),
                                      [&](const auto& entry) { return entry.second == preset.id; });
        if (!used) unused_presets.push_back(preset.id);
    }
    return !unused_presets.empty();
}

bool CDb::RemoveEqPresetBinding(SEqBinding& binding) {
    db::IDbHost& host = db::Host();
    TransactionScope scope(GetConnection());
    if (host.HasEqPreset(binding.presetId)) {
        host.RemoveEqPreset(binding.presetId);
        host.SetSettingsChanged(kEqRowBit);
        host.SetSettingsChanged(kEqPresetFileBit);
    }
    binding.presetId = kNoEqPreset;
    // The stored analysis gains of the item's tracks were measured for the
    // preset that goes.
    std::vector<std::uint64_t> tracks;
    if (host.CollectLoadedItemTracks(binding.category, binding.id, tracks)) {
        for (const std::uint64_t track : tracks) {
            Run(GetConnection(), "DELETE FROM plist_music_dsp WHERE guid = ?", track);
            RemoveDSPProto(track);
            host.RemoveLoudnessJob(track);
        }
    }
    // Deleting library items removes their bindings one item at a time: with
    // no binding of the category there is no subtree to walk.
    if (!HasEqBindings(binding.category)) return true;
    switch (binding.category) {
        case kEqBindFolder: {
            std::vector<std::uint64_t> folders{binding.id};
            GetSubfolderIds(binding.id, folders, true);
            for (const std::uint64_t folder : folders) UnbindFolderEqPreset(folder);
            break;
        }
        case kEqBindAlbum:
            UnbindAlbumEqPreset(binding.id);
            break;
        case kEqBindGenre:
            UnbindGenreEqPreset(binding.id);
            break;
        default:
            break;
    }
    return true;
}

}  // namespace ovix::mp
