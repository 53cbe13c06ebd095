// Small lists for the model's tests: sections of entries named by their ids,
// the ids read back in list, pool and history order, and a list view that
// notes the refreshes asked of it.
#pragma once

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "playlists/lists_host.h"
#include "playlists/play_list.h"

namespace ovix::mp::testing {

using Ids = std::vector<uint64_t>;

// A new entry with one reference (the caller's).
inline PLEntry* NewEntry(uint64_t id, int64_t duration = 0) {
    auto* entry = new PLEntry;
    entry->id = id;
    entry->duration = duration;
    return entry;
}

// Appends sections holding entries with these ids; the list owns them.
inline void AddSections(CPlayList& list, const std::vector<Ids>& sections) {
    for (const Ids& ids : sections) {
        PLGroup* group = list.groups.empty() && &ids == &sections.front()
                             ? list.GetTopGroup()
                             : *list.groups.insert(list.groups.end(), new PLGroup(0, "more"));
        for (uint64_t id : ids) group->entries.push_back(NewEntry(id));
    }
}

// A one-section list of these ids, its index built, positioned on the first.
inline void FillList(CPlayList& list, const Ids& ids) {
    AddSections(list, {ids});
    list.RebuildIndex();
    list.position = {list.groups.begin(), list.groups.front()->entries.begin()};
}

inline Ids ListIds(const CPlayList& list) {
    Ids out;
    for (const PLGroup* group : list.groups)
        for (const PLEntry* entry : group->entries) out.push_back(entry->id);
    return out;
}

// Every entry of the list, section after section.
inline std::vector<PLEntry*> AllEntries(const CPlayList& list) {
    std::vector<PLEntry*> out;
    for (const PLGroup* group : list.groups)
        out.insert(out.end(), group->entries.begin(), group->entries.end());
    return out;
}

inline Ids EntryIds(const PLEntryList& entries) {
    Ids out;
    for (const PLEntry* entry : entries) out.push_back(entry->id);
    return out;
}

inline Ids EntryIds(const PLHistoryList& entries) {
    Ids out;
    for (const PLEntry* entry : entries) out.push_back(entry->id);
    return out;
}

inline Ids EntryIds(const CShufflePool& pool) {
    Ids out;
    for (const PLEntry* entry : pool) out.push_back(entry->id);
    return out;
}

inline uint64_t IdOf(const PLEntry* entry) { return entry != nullptr ? entry->id : 0; }

// The position of the n-th entry over all sections (n must exist).
inline PLPosition At(CPlayList& list, int32_t n) {
    PLPosition at{};
    list.PositionAt(at, n);
    return at;
}

// The entry of the list with this id (the first one), or null.
inline PLEntry* Find(const CPlayList& list, uint64_t id) {
    for (const PLGroup* group : list.groups)
        for (PLEntry* entry : group->entries)
            if (entry->id == id) return entry;
    return nullptr;
}

// A view of R rows showing the list from a given entry on; the refreshes
// asked of it, in order; coasting while `coasting` says so.
class CViewDouble : public IRemovalListView {
public:
    std::vector<PLEntry*> rows;
    std::vector<std::string> calls;
    bool coasting = false;
    uint32_t RowCount() override { return static_cast<uint32_t>(rows.size()); }
    PLEntry* RowEntry(uint32_t row, bool& entry_row, PLPosition&) override {
        entry_row = true;
        return rows[row];
    }
    void RefillFromCurrent(CPlayList&) override { calls.push_back("refill"); }
    void RefreshRowsFrom(CPlayList&, const PLPosition* at) override {
        calls.push_back(at == nullptr ? "rows from current" : "rows from row");
    }
    bool Coasting() override { return coasting; }
};

}  // namespace ovix::mp::testing
