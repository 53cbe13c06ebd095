// The sort order and display flags of the library browser's groups: a
// group's own row, else its category's row (id 0), else the category's
// built-in default; and the deletion of a group's setup with its saved
// playback position.
#include <cstring>

#include "db/db.h"
#include "db/record_sql.h"
#include "util/ids.h"
#include "util/tables/library_tables.h"

namespace ovix::mp {

using db::records::Run;

namespace db::records {

// The key covers the bytes of the type and then those of the id. It is the lguid under which
// plist_progress rows are deleted, so changing the order or width of either value would leave
// stored rows out of reach.
std::uint64_t GroupListKey(std::uint32_t type, std::uint64_t id) {
    return util::Crc64Hash(&type, sizeof type, &id, sizeof id);
}

}  // namespace db::records

namespace {

// Modes outside 1 to 13 are stored as the default.
constexpr std::uint32_t kLastSortMode = 13;

}  // namespace

// The output is written only when true is returned. A stored row wins whatever mode it holds; a
// default mode of 0 means the category has none.
bool CDb::GetGroupSortOrder(std::uint32_t type, std::uint64_t id, SGroupSort* out) {
    if (out == nullptr) return false;
    if (QueryGroupSetup(type, id, *out)) return true;
    if (QueryGroupSetup(type, 0, *out)) return true;
    const std::uint32_t mode = util::GetDefaultSortMode(type, id);
    if (mode == 0) return false;
    out->sortMode = mode;
    out->flags = 0;
    return true;
}

// A failed query counts as no row, so the caller falls back to the next level.
bool CDb::QueryGroupSetup(std::uint32_t type, std::uint64_t id, SGroupSort& out) {
    bool found = false;
    db::records::ForEachRow(
        GetConnection(),
        db::records::Statement(
            "SELECT sorder, flags FROM plist_group_setup_v3 WHERE guid = ? AND type = ? LIMIT 1",
            id, type),
        [&](const sql::Row& row) {
            out.sortMode = util::ParseSortMode(row[0].GetText());
            out.flags = row[1].AsUInt32();
            found = true;
        });
    return found;
}

bool CDb::SetGroupSortOrder(std::uint32_t type, std::uint64_t id, const SGroupSort& setup) {
    if (!HasGroupSetup(type, id) && !AddGroupSetup(type, id)) return false;
    // The mode is stored as its text key, which QueryGroupSetup parses back. Mode 5 stays 5, while
    // 14 becomes 0.
    const std::uint32_t mode = setup.sortMode <= kLastSortMode ? setup.sortMode : 0;
    return Run(GetConnection(),
               "UPDATE plist_group_setup_v3 SET sorder = ?, flags = ? WHERE guid = ? AND type = ?",
               util::GetSortModeKey(mode), setup.flags, id, type);
}

bool CDb::HasGroupSetup(std::uint32_t type, std::uint64_t id) {
    bool found = false;
    db::records::ForEachRow(
        GetConnection(),
        db::records::Statement(
            "SELECT guid FROM plist_group_setup_v3 WHERE guid = ? AND type = ? LIMIT 1", id, type),
        [&](const sql::Row&) { found = true; });
    return found;
}

// Sets neither sort order nor flags; SetGroupSortOrder calls it only after HasGroupSetup found no
// row, and then fills them in.
bool CDb::AddGroupSetup(std::uint32_t type, std::uint64_t id) {
    return Run(GetConnection(), "INSERT INTO plist_group_setup_v3 (guid, type) VALUES (?, ?)", id,
               type);
}

bool CDb::DeleteGroupSetup(std::uint32_t type, std::uint64_t id) {
    // Key 0 makes DeleteListProgress derive the key from type and id. The outcome of this step is
    // not part of the result.
    DeleteListProgress(type, id, 0);
    return Run(GetConnection(), "DELETE FROM plist_group_setup_v3 WHERE guid = ? AND type = ?", id,
               type);
}

bool CDb::DeleteListProgress(std::uint32_t type, std::uint64_t id, std::uint64_t key) {
    if (key == 0) key = db::records::GroupListKey(type, id);
    return Run(GetConnection(), "DELETE FROM plist_progress WHERE lguid = ?", key);
}

}  // namespace ovix::mp
