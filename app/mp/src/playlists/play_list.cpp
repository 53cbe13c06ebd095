#include "playlists/play_list.h"

#include <algorithm>

#include "playlists/lists_host.h"
#include "util/ids.h"
#include "util/places/paths.h"
#include "util/places/url_schemes.h"
#include "util/player_context.h"
#include "util/tables/library_tables.h"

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
    entriesToDescribe = 0;
    rowsToShowAgain = 0;
    ClearShuffle();
}

uint64_t CPlayList::MakeKey(uint32_t kind, uint64_t list_id) {
    uint8_t bytes[12];
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(kind >> (8 * i));
    for (int i = 0; i < 8; ++i) bytes[4 + i] = static_cast<uint8_t>(list_id >> (8 * i));
    return util::Crc64Hash(bytes, sizeof bytes);
}

void CPlayList::Finalize() {
    if (key == 0) UpdateKey();
    if (title.empty()) BuildTitle();
    UpdateEntryTitles();
    RebuildIndex();
    if (!groups.empty()) position = {groups.begin(), groups.front()->entries.begin()};
}

bool CPlayList::IsRightToLeftText(const WString& text) {
    for (uint32_t i = 0; i < text.length(); ++i) {
        const unsigned short c = text.data[i];
        const bool passed = (c >= 0x20 && c <= 0x7E) || (c >= 0xFF01 && c <= 0xFF0F) ||
                            (c >= 0xFF1A && c <= 0xFF20) || (c >= 0xFF3B && c <= 0xFF40);
        if (passed) continue;
        return (c >= 0x0590 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) ||
               (c >= 0x08A0 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) ||
               (c >= 0xFE70 && c <= 0xFEFC);
    }
    return false;
}

void CPlayList::BuildTitle() {
    static constexpr unsigned short kSlash = '/';
    title.assign(&kSlash, 1);
    if (const char* key_text = util::GetListKindTitleKey(type)) {
        const std::string kind_title = util::Texts().GetLocalizedText(key_text);
        util::Utf8AppendToWide(title, kind_title.data(), kind_title.size());
    }
    title.append(&kSlash, 1);
    const bool title_right_to_left = IsRightToLeftText(title);

    WString name;
    if (ListsHost().GetCategoryItemName(type, id, name) && !name.empty()) {
        if (!title_right_to_left && IsRightToLeftText(name)) ListsHost().ReorderToVisual(name);
        title.append(name.data, name.length());
    }

    if (title.length() == 1 && title.data[0] == kSlash) {
        title.assign(nullptr, 0);
        return;
    }
    uint32_t keep = title.length();
    while (keep > 1 && title.data[keep - 1] == kSlash) --keep;
    title.resize(keep);
}

PLGroup* CPlayList::GetTopGroup() {
    if (!groups.empty()) return groups.front();
    auto* group = new (std::nothrow) PLGroup(0, "top");
    if (group == nullptr) return nullptr;
    groups.push_back(group);
    return group;
}

bool CPlayList::IsBrowsable() const {
    const bool placed = !browserText.empty();
    const bool outside = type == kListAssembled || type == kListRenderer || type == kListTitled;
    return placed && !outside;
}

PLEntry* CPlayList::GetCurrentEntry() const {
    return IsEntryPosition(position) ? *position.entry : nullptr;
}

PLEntry* CPlayList::Rewind() {
    if (shuffle != 0) {
        if (!groups.empty()) position = {groups.begin(), groups.front()->entries.begin()};
        BuildShufflePool();
        current = NextShuffled(false);
        return current;
    }
    if (groups.empty()) {
        current = nullptr;
        return nullptr;
    }
    PLGroup* first = groups.front();
    position = {groups.begin(), first->entries.begin()};
    current = first->entries.empty() ? nullptr : first->entries.front();
    return current;
}

void CPlayList::GetEntryWindow(const PLPosition& at, std::vector<PLWindowEntry>& out,
                               uint32_t count) {
    out.clear();
    if (count == 0) return;
    PLPosition start = at;
    if (!IsEntryPosition(start)) {
        Rewind();
        if (!IsEntryPosition(position)) return;
        start = position;
    }
    out.push_back({start.group, start.entry, *start.entry});

    // Forward to the list's end, passing over empty sections.
    PLPosition walk = start;
    while (out.size() < count) {
        PLEntry* entry = StepForward(walk);
        while (entry == nullptr && walk.group != groups.end()) entry = StepForward(walk);
        if (entry == nullptr) break;
        out.push_back({walk.group, walk.entry, entry});
    }
    if (out.size() >= count) return;

    // The list ended first: fill the front from before the start.
    std::vector<PLWindowEntry> before;
    walk = start;
    const auto at_first_node = [this](const PLPosition& p) {
        return p.group == groups.begin() && p.entry == groups.front()->entries.begin();
    };
    while (out.size() + before.size() < count) {
        PLEntry* entry = StepBackward(walk);
        while (entry == nullptr && !at_first_node(walk)) entry = StepBackward(walk);
        if (entry == nullptr) break;
        before.push_back({walk.group, walk.entry, entry});
    }
    out.insert(out.begin(), before.rbegin(), before.rend());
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
