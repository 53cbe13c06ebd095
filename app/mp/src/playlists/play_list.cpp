#include "playlists/play_list.h"

#include "playlists/lists_host.h"
#include "util/ids.h"
#include "util/paths.h"
#include "util/url_schemes.h"

namespace ovix::mp {

namespace {

// Drops one reference of a counted entry or group.
template <class T>
void ReleaseCounted(T* item) {
    if (item != nullptr) item->release();
}

}  // namespace

PLGroup::PLGroup(int64_t group_id, const std::string& group_name) : id(group_id), name(group_name) {
    isStreamUrl = util::IsWebOrStreamUrl(name.c_str()) ? 1 : 0;
    if (isStreamUrl != 0) util::TrimRight(name, '/');
}

std::string PLEntry::FullPath() const {
    if (group == nullptr || pathStandalone != 0 || pathIsUrl != 0) return path;
    std::string full;
    util::JoinPath(full, group->name, path);
    return full;
}

CPlayList::CPlayList() {
    position.group = groups.end();
    historyCursor = shuffleHistory.end();
    index.max_load_factor(1.0f);
}

CPlayList::~CPlayList() { Clear(); }

void CPlayList::Clear() {
    for (PLGroup* group : groups) {
        for (PLEntry* entry : group->entries) ReleaseCounted(entry);
        group->entries.clear();
        ReleaseCounted(group);
    }
    groups.clear();
    position.group = groups.end();
    for (auto& [folder_id, group] : folderGroups) ReleaseCounted(group);
    folderGroups.clear();
    index.clear();
    current = nullptr;
    shuffleCurrent = nullptr;
    shufflePool.clear();
    shuffleHistory.clear();
    historyCursor = shuffleHistory.end();
    prePickIndex = -1;
    prePickId = 0;
}

uint64_t CPlayList::MakeKey(uint32_t kind, uint64_t list_id) {
    uint8_t bytes[12];
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(kind >> (8 * i));
    for (int i = 0; i < 8; ++i) bytes[4 + i] = static_cast<uint8_t>(list_id >> (8 * i));
    return util::Crc64Hash(bytes, sizeof bytes);
}

PLGroup* CPlayList::GetTopGroup() {
    if (!groups.empty()) return groups.front();
    auto* group = new (std::nothrow) PLGroup(0, "top");
    if (group == nullptr) return nullptr;
    groups.push_back(group);
    return group;
}

bool CPlayList::IsEntryPosition(const PLPosition& at) const {
    if (groups.empty() || at.group == groups.end()) return false;
    const PLGroup* group = *at.group;
    return !group->entries.empty() && at.entry != group->entries.end() && *at.entry != nullptr;
}

PLEntry* CPlayList::GetCurrentEntry() const {
    return IsEntryPosition(position) ? *position.entry : nullptr;
}

void ReleasePlayList(CPlayList* list) {
    if (list == nullptr) return;
    if (!ListsHost().ReleasePlayList(list)) delete list;
}

std::pair<uint32_t, uint64_t> GetFixedList(uint32_t kind) {
    switch (kind) {
        case kListAllSongs:
            return {kListAllSongs, 5};
        case kListQueue:
            return {kListQueue, 6};
        case kListRecentlyAdded:
            return {kListRecentlyAdded, 18};
        case kListRecentlyPlayed:
            return {kListRecentlyPlayed, 19};
        case kListMostPlayed:
            return {kListMostPlayed, 26};
        default:
            return {0, 0};
    }
}

}  // namespace ovix::mp
