// The folder tree's readers: paths and parents, the folder of a path, the
// top-level folders of the sources, the source of a folder, walks up and down
// the tree and the folder statistics the library browser shows.
//
// The table can hold a parent cycle (a damaged or hand-edited library): every
// walk up remembers the folders it passed and fails on one met twice, the walk
// down the folder cache skips a folder it already collected, and neither
// recurses, so no tree ends a walk by a hang or by the stack.
#include <unordered_set>
#include <vector>

#include "db/cache/library_cache.h"
#include "db/db.h"
#include "db/library_reads.h"
#include "db/record_sql.h"
#include "oxalib/text.h"
#include "util/ids.h"

namespace ovix::mp {

// ---- paths and parents -------------------------------------------------------------

bool CDb::GetFolderPath(std::uint64_t folder_id, std::string& out) {
    if (db::OnMainThread()) {
        if (const SFolderProto* folder = FindFolder(folder_id)) {
            out = folder->path;
            return true;
        }
    }
    sql::Query query;
    query.Set("SELECT path FROM plist_directory WHERE guid = ?").Bind(folder_id);
    auto rows = db::ReadRows(GetConnection(), query);
    const sql::Row* row = db::FirstRow(rows);
    if (row == nullptr) {
        out.clear();
        return false;
    }
    out = db::ReadText((*row)[0]);
    return true;
}

bool CDb::GetFolderPath(std::uint64_t folder_id, oxa::strings::fstring<char>& out) {
    std::string path;
    const bool found = GetFolderPath(folder_id, path);
    out.assign(path.data(), path.size());
    return found;
}

bool CDb::GetFolderPath(std::uint64_t folder_id, WString& out) {
    std::string path;
    const bool found = GetFolderPath(folder_id, path);
    db::AssignStoredText(out, path.data(), path.size());
    return found;
}

std::uint64_t CDb::GetFolderParent(std::uint64_t folder_id) {
    if (db::OnMainThread()) {
        if (const SFolderProto* folder = FindFolder(folder_id)) return folder->parent;
    }
    sql::Query query;
    query.Set("SELECT parent FROM plist_directory WHERE guid = ?").Bind(folder_id);
    auto rows = db::ReadRows(GetConnection(), query);
    const sql::Row* row = db::FirstRow(rows);
    return row != nullptr ? db::records::FieldId((*row)[0]) : 0;
}

std::uint64_t CDb::FindFolderByPath(const std::string& path) {
    const std::uint64_t id = util::Crc64Hash(path.data(), path.size());
    if (db::OnMainThread()) return FindFolder(id) != nullptr ? id : 0;
    sql::Query query;
    query.Set("SELECT guid FROM plist_directory WHERE guid = ? LIMIT 0,1").Bind(id);
    auto rows = db::ReadRows(GetConnection(), query);
    return db::FirstRow(rows) != nullptr ? id : 0;
}

// ---- top-level folders and sources ---------------------------------------------------

bool CDb::GetTopLevelFolders(std::uint32_t source_id, std::vector<std::string>& out) {
    std::vector<SSourceFolder> entries;
    const bool any = GetTopLevelFolderEntries(source_id, entries);
    out.resize(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) out[i] = std::move(entries[i].path);
    return any;
}

bool CDb::GetTopLevelFolders(std::uint32_t source_id, std::vector<std::string>& out,
                             fs::SSourcePath& first) {
    if (!GetTopLevelFolders(source_id, out) || out.empty()) return false;
    first.Assign(out.front());
    return true;
}

bool CDb::GetTopLevelFolderEntries(std::uint32_t source_id, std::vector<SSourceFolder>& out) {
    sql::Query query;
    query.Set("SELECT guid, path FROM plist_directory_top_level");
    if (source_id != 0) {
        query << " WHERE plist = ?";
        query.Bind(source_id);
    }
    auto rows = db::ReadRows(GetConnection(), query);
    if (!rows || rows->GetRowCount() == 0) {
        out.clear();
        return false;
    }
    // Sized once from the row count, then filled in row order.
    out.resize(static_cast<std::size_t>(rows->GetRowCount()));
    for (std::size_t i = 0; i < out.size(); ++i) {
        const sql::Row& row = rows->GetRow(static_cast<std::int64_t>(i));
        out[i].guid = db::records::FieldId(row[0]);
        out[i].path = db::ReadText(row[1]);
    }
    return true;
}

std::uint32_t CDb::GetTopLevelFolderSource(std::uint64_t top_folder_id) {
    sql::Query query;
    query.Set("SELECT plist FROM plist_directory_top_level WHERE guid = ? LIMIT 0,1")
        .Bind(top_folder_id);
    auto rows = db::ReadRows(GetConnection(), query);
    const sql::Row* row = db::FirstRow(rows);
    return row != nullptr ? (*row)[0].AsUInt32() : 0;
}

// ---- walks up the tree ---------------------------------------------------------------

bool CDb::GetFolderAncestry(std::uint64_t folder_id, std::vector<std::uint64_t>& out) {
    out.clear();
    std::unordered_set<std::uint64_t> met;
    std::uint64_t current = folder_id;
    while (met.insert(current).second) {
        out.push_back(current);
        const std::uint64_t parent = GetFolderParent(current);
        if (parent == 0) return false;
        if (parent == current) return true;
        current = parent;
    }
    // A folder met twice: the parents run in a circle and reach no top.
    return false;
}

std::uint64_t CDb::GetTopLevelFolderOf(std::uint64_t folder_id) {
    std::vector<std::uint64_t> chain;
    return GetFolderAncestry(folder_id, chain) ? chain.back() : 0;
}

std::uint32_t CDb::GetFolderSource(std::uint64_t folder_id) {
    const std::uint64_t top = GetTopLevelFolderOf(folder_id);
    return top != 0 ? GetTopLevelFolderSource(top) : 0;
}

std::uint32_t CDb::FindSourceByFolderPath(const std::string& path) {
    const std::uint64_t folder = FindFolderByPath(path);
    return folder != 0 ? GetFolderSource(folder) : 0;
}

std::uint32_t CDb::FindSourceByPath(const std::string& path) {
    if (const std::uint32_t source = FindSourceByFolderPath(path)) return source;
    std::vector<SSourceFolder> tops;
    if (!GetTopLevelFolderEntries(0, tops)) return 0;
    // The first top-level folder at or below the path (a server URL whose
    // share is the top-level folder); only that one is looked at.
    for (const SSourceFolder& top : tops) {
        if (oxa::strings::starts_with_nocase(top.path, path)) return GetFolderSource(top.guid);
    }
    return 0;
}

// ---- walks down the tree -------------------------------------------------------------

bool CDb::CollectSubfolders(std::uint64_t folder_id, RecordList<SFolderProto>& out, bool recursive,
                            SFolderProto* record) {
    if (!db::OnMainThread()) return false;
    SFolderProto* start = record != nullptr ? record : FindFolder(folder_id);
    if (start == nullptr) return false;
    std::unordered_set<const SFolderProto*> collected{start};
    // Each level appends a folder's children, then descends into each of them
    // in order; the pending descents are kept here, not on the call stack.
    struct Level {
        std::vector<SFolderProto*> children;
        std::size_t next = 0;
    };
    std::vector<Level> levels;
    auto appendChildren = [&](const SFolderProto& folder) {
        Level level;
        for (SFolderProto* child : folder.subfolders) {
            if (!collected.insert(child).second) continue;
            out.push_back(child);
            level.children.push_back(child);
        }
        levels.push_back(std::move(level));
    };
    appendChildren(*start);
    while (recursive && !levels.empty()) {
        Level& level = levels.back();
        if (level.next == level.children.size()) {
            levels.pop_back();
            continue;
        }
        // Taken before appendChildren grows `levels`, which moves `level`.
        const SFolderProto* child = level.children[level.next++];
        appendChildren(*child);
    }
    return !out.empty();
}

// ---- statistics ------------------------------------------------------------------------

std::uint32_t CDb::CountFilledSubfolders(std::uint64_t folder_id, SFolderProto* record) {
    if (!db::OnMainThread()) return 0;
    SFolderProto* folder = record != nullptr ? record : FindFolder(folder_id);
    if (folder == nullptr) return 0;
    if (folder->subtreeCount >= 0) return static_cast<std::uint32_t>(folder->subtreeCount);
    std::int32_t filled = 0;
    for (SFolderProto* child : folder->subfolders) {
        if (GetFolderStats(child->guid, child).trackCount != 0) ++filled;
    }
    folder->subtreeCount = filled;
    return static_cast<std::uint32_t>(filled);
}

void CDb::GetFolderTreeStats(std::uint64_t folder_id, const RecordList<SFolderProto>& children,
                             std::uint32_t& filled, SFolderStats& own, SFolderStats& totals) {
    if (!db::OnMainThread()) return;
    filled = 0;
    own = GetFolderStats(folder_id);
    for (SFolderProto* child : children) {
        RecordList<SFolderProto> subtree{child};
        CollectSubfolders(child->guid, subtree, true, child);
        SFolderStats sum;
        for (SFolderProto* folder : subtree) {
            // Memoised in the folder record when first computed.
            const SFolderStats stats = GetFolderStats(folder->guid, folder);
            sum.trackCount += stats.trackCount;
            sum.totalMs += stats.totalMs;
        }
        if (sum.trackCount != 0) ++filled;
        totals.trackCount += sum.trackCount;
        totals.totalMs += sum.totalMs;
    }
    totals.trackCount += own.trackCount;
    totals.totalMs += own.totalMs;
}

}  // namespace ovix::mp
