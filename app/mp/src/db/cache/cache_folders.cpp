// The library caches of folders: the folder tree with each folder's own
// visible tracks and subfolders, the display lists of folders holding tracks,
// and the memo of subfolder lists.
#include <algorithm>
#include <utility>

#include "db/cache/cache_state.h"
#include "util/places/url_schemes.h"
#include "util/text.h"

namespace ovix::mp {

namespace {

constexpr const char* kFolderQuery = "SELECT guid, parent, path FROM plist_directory";
// The name of a folder whose path ends with its separator.
constexpr unsigned short kRootName[] = {'/', 0};

bool IsRoot(const CDb::SFolderProto& folder) { return folder.guid == folder.parent; }

// The separator at or before `from` down to the second character, else the
// first character when it is one; -1 without.
long FindSeparatorBack(const CacheText& path, long from, char separator) {
    for (long i = from; i >= 1; --i)
        if (path[static_cast<std::size_t>(i)] == separator) return i;
    return !path.empty() && path[0] == separator ? 0 : -1;
}

// The entry of a folder: the last component of its path and the one before.
std::unique_ptr<CDb::SFolderEntry> MakeEntry(CDb::SFolderProto& folder) {
    auto entry = std::make_unique<CDb::SFolderEntry>();
    entry->folder = &folder;
    const CacheText& path = folder.path;
    const char separator = fs::GetPathSeparator(path.c_str());
    const long last = FindSeparatorBack(path, static_cast<long>(path.size()) - 1, separator);
    if (last < 0) {
        util::AssignUtf8AsUtf16(entry->name, path.data(), path.size());
    } else {
        const std::size_t start = static_cast<std::size_t>(last) + 1;
        util::AssignUtf8AsUtf16(entry->name, path.data() + start, path.size() - start);
        if (last > 0) {
            const long before = FindSeparatorBack(path, last - 1, separator);
            if (before >= 0) {
                const std::size_t from = static_cast<std::size_t>(before) + 1;
                util::AssignUtf8AsUtf16(entry->parentName, path.data() + from,
                                        static_cast<std::size_t>(last) - from);
            }
        }
    }
    if (entry->name.empty()) entry->name = kRootName;
    return entry;
}

// Sorts folders stably by path in natural order.
void SortByPath(RecordList<CDb::SFolderProto>& folders) {
    std::stable_sort(folders.begin(), folders.end(),
                     [](const CDb::SFolderProto* a, const CDb::SFolderProto* b) {
                         return util::CompareNatural(a->path.c_str(), b->path.c_str()) < 0;
                     });
}

}  // namespace

bool CDb::LoadFolders(FolderMap& out) {
    cache::ForEachRow(GetConnection(), kFolderQuery, [&out](const sql::Row& row) {
        auto folder = std::make_unique<SFolderProto>();
        folder->guid = static_cast<std::uint64_t>(row[0].AsInt64());
        folder->parent = static_cast<std::uint64_t>(row[1].AsInt64());
        cache::ReadBytes(row[2], folder->path);
        auto placed = out.try_emplace(folder->guid, folder.get());
        if (placed.second) folder.release();
    });
    return !out.empty();
}

void CDb::FreeFolderMap(FolderMap& records) {
    for (auto& entry : records) delete entry.second;
    records.clear();
}

void CDb::SLibraryCaches::AttachTracksToFolders(CDb& db) {
    for (SMusicProto* track : *db.GetTrackDetailsList()) {
        if (track->hidden == 1) continue;
        if (SFolderProto* folder = db.FindFolder(track->folder)) folder->tracks.push_back(track);
    }
}

CDb::FolderMap* CDb::GetFolderMap() {
    SLibraryCaches& c = *caches_;
    if (c.folders.empty() && LoadFolders(c.folders)) {
        // Subfolder lists asked for while the table was still empty (before
        // a first scan wrote it) were memoised as empty: they would hide
        // every folder the new map holds. They are set aside, not freed: a
        // caller may hold one across this read (a folder level asks for the
        // root's children and then the folder count).
        c.droppedSubfolders.push_back(std::move(c.subfolders));
        c.subfolders.clear();
        SLibraryCaches::AttachTracksToFolders(*this);
        LinkFolders();
    }
    return &c.folders;
}

CDb::SFolderProto* CDb::FindFolder(std::uint64_t folder_id) {
    SLibraryCaches& c = *caches_;
    if (c.folderHit != nullptr && c.folderHit->guid == folder_id) return c.folderHit;
    const FolderMap& folders = *GetFolderMap();
    auto found = folders.find(folder_id);
    if (found == folders.end()) return nullptr;
    c.folderHit = found->second;
    return c.folderHit;
}

void CDb::LinkFolders() {
    SHiddenContent& hidden = HiddenContent();
    for (auto& [id, folder] : caches_->folders) {
        if (IsRoot(*folder) || cache::IsHidden(hidden, hidden.folders, id)) continue;
        if (SFolderProto* parent = FindFolder(folder->parent)) parent->subfolders.push_back(folder);
    }
}

const RecordList<CDb::SFolderEntry>* CDb::GetFolders(bool by_path) {
    SLibraryCaches& c = *caches_;
    if (c.foldersByName.empty()) {
        SHiddenContent& hidden = HiddenContent();
        for (auto& [id, folder] : *GetFolderMap()) {
            if (folder->tracks.empty() || cache::IsHidden(hidden, hidden.folders, id)) continue;
            c.folderEntries.push_back(MakeEntry(*folder));
        }
        std::vector<cache::SKeyed<SFolderEntry>> items;
        items.reserve(c.folderEntries.size());
        for (auto& entry : c.folderEntries)
            items.push_back({entry->name.c_str(), nullptr, entry.get()});
        cache::SortKeyed(items, util::CompareNaturalW, nullptr, false, c.foldersByName);
        c.foldersByPath.assign(c.foldersByName.begin(), c.foldersByName.end());
        std::stable_sort(c.foldersByPath.begin(), c.foldersByPath.end(),
                         [](const SFolderEntry* a, const SFolderEntry* b) {
                             return util::CompareNatural(a->folder->path.c_str(),
                                                         b->folder->path.c_str()) < 0;
                         });
    }
    return by_path ? &c.foldersByPath : &c.foldersByName;
}

const RecordList<CDb::SFolderProto>* CDb::GetSubfolders(std::uint64_t parent_id) {
    SLibraryCaches& c = *caches_;
    // Read first: a map read now drops the memos taken before it.
    FolderMap& folders = *GetFolderMap();
    auto memo = c.subfolders.find(parent_id);
    if (memo != c.subfolders.end()) return &memo->second;
    RecordList<SFolderProto>& list = c.subfolders[parent_id];
    SHiddenContent& hidden = HiddenContent();
    for (auto& [id, folder] : folders) {
        const bool child =
            parent_id != 0 ? folder->parent == parent_id && !IsRoot(*folder) : IsRoot(*folder);
        if (!child || (folder->tracks.empty() && folder->subfolders.empty())) continue;
        if (!cache::IsHidden(hidden, hidden.folders, id)) list.push_back(folder);
    }
    SortByPath(list);
    return &list;
}

void CDb::SLibraryCaches::DropFolderCaches(CDb& db) {
    SLibraryCaches& c = *db.caches_;
    c.foldersByName.clear();
    c.foldersByPath.clear();
    c.folderEntries.clear();
    c.subfolders.clear();
    c.droppedSubfolders.clear();
    c.folderHit = nullptr;
    FreeFolderMap(c.folders);
    c.art.clear();
    c.cueSheets.clear();
    c.replayGain.clear();
    c.cueTracks.clear();
}

}  // namespace ovix::mp
