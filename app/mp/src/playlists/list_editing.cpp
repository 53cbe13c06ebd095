// Editing a play list after it was loaded: adding and inserting entries and
// whole lists, random insertion, removal, moving, de-duplicating, reordering
// at random and making an entry current; the id index with the ordinals and
// the total duration. Editing works on the first section, the only one of
// the lists that are edited (the queue, user playlists, playlist files).
//
// Adding and inserting leave `index` stale until RebuildIndex, but a removal
// drops the mapping of the node it frees, so that no lookup reaches freed
// memory.
#include <algorithm>
#include <iterator>
#include <set>
#include <unordered_set>
#include <vector>

#include "oxalib/random.h"
#include "playlists/play_list.h"

namespace ovix::mp {

namespace {

// A uniform value from 0 to n inclusive (`oxa::random::below` favours neither
// end only approximately, which a permutation must not).
uint32_t UniformUpTo(uint32_t n) {
    if (n == 0) return 0;
    const uint64_t range = static_cast<uint64_t>(n) + 1;
    // Values of r from limit up are drawn again, because 2^32 is seldom a multiple of range and
    // the leftover values would favour the low results. With n = 2, range is 3, 2^32 leaves
    // remainder 1, limit is 4294967295 and only that one value is rejected. The arithmetic is
    // 64-bit because n + 1 would wrap to 0 for the largest n.
    const uint64_t limit = (uint64_t{1} << 32) - ((uint64_t{1} << 32) % range);
    for (;;) {
        const uint64_t r = oxa::random::next_u32();
        if (r < limit) return static_cast<uint32_t>(r % range);
    }
}

}  // namespace

// ---- Counts, lookups and the index.

uint32_t CPlayList::GetEntryCount() const {
    uint32_t count = 0;
    for (const PLGroup* group : groups) count += static_cast<uint32_t>(group->entries.size());
    return count;
}

// Sums over all sections at call time, so it does not depend on RebuildIndex. A negative duration
// counts as zero: 200, -1 and 300 give 500.
int64_t CPlayList::GetTotalDuration() const {
    int64_t total = 0;
    for (const PLGroup* group : groups)
        for (const PLEntry* entry : group->entries) total += std::max<int64_t>(entry->duration, 0);
    return total;
}

// The current entry is answered from `position` without the index, so it is found even while the
// index is stale. Other entries are found only once RebuildIndex has mapped them. `out` is left
// alone on failure.
bool CPlayList::FindEntryPos(PLPosition& out, uint64_t entryId) {
    if (current != nullptr && current->id == entryId) {
        out = position;
        return true;
    }
    const PLPosition* found = index.find(entryId);
    if (found == nullptr) return false;
    out = *found;
    return true;
}

// Ordinals run on across the sections from 0. The index stores list iterators, so this has to run
// again after an edit that adds, moves or rearranges nodes.
void CPlayList::RebuildIndex() {
    index.clear();
    index.reserve(GetEntryCount());
    totalDuration = 0;
    int32_t ordinal = 0;
    for (auto group = groups.begin(); group != groups.end(); ++group) {
        PLEntryList& entries = (*group)->entries;
        for (auto node = entries.begin(); node != entries.end(); ++node) {
            PLEntry* entry = *node;
            entry->ordinal = ordinal++;
            index.assign(entry->id, {group, node});
            totalDuration += entry->duration;
        }
    }
}

// Null for a position that names no entry, such as a section's end, so callers may pass a position
// left behind by an emptied list.
PLEntry* CPlayList::EntryAt(const PLPosition& at) const {
    return IsEntryPosition(at) ? *at.entry : nullptr;
}

// Counts n down section by section, empty ones included. With sections of 3 and 4 entries, n = 5
// leaves 2 after the first and gives the third entry of the second. A negative n, or one at or
// past the total, returns false with `out` unchanged.
bool CPlayList::PositionAt(PLPosition& out, int32_t n) {
    if (n < 0) return false;
    uint32_t left = static_cast<uint32_t>(n);
    for (auto group = groups.begin(); group != groups.end(); ++group) {
        PLEntryList& entries = (*group)->entries;
        if (left < entries.size()) {
            out = {group, std::next(entries.begin(), left)};
            return true;
        }
        left -= static_cast<uint32_t>(entries.size());
    }
    return false;
}

bool CPlayList::FirstPosition(PLPosition& out) {
    if (groups.empty() || groups.front()->entries.empty()) return false;
    out = {groups.begin(), groups.front()->entries.begin()};
    return true;
}

bool CPlayList::LastPosition(PLPosition& out) {
    if (groups.empty() || groups.front()->entries.empty()) return false;
    out = {groups.begin(), std::prev(groups.front()->entries.end())};
    return true;
}

// Stays within the section of `at` and does not cross into the one before. The end of a section
// counts as a place, and its predecessor is the last entry.
bool CPlayList::PrevPosition(PLPosition& out, const PLPosition& at) {
    if (groups.empty() || at.group == groups.end() || at.group == PLGroupList::iterator{})
        return false;
    PLEntryList& entries = (*at.group)->entries;
    if (entries.size() < 2 || at.entry == entries.begin()) return false;
    out = {at.group, std::prev(at.entry)};
    return true;
}

bool CPlayList::NextPosition(PLPosition& out, const PLPosition& at) {
    if (groups.empty() || at.group == groups.end() || at.group == PLGroupList::iterator{})
        return false;
    PLEntryList& entries = (*at.group)->entries;
    // The end has to be ruled out before std::next, which may not step past it.
    if (entries.size() < 2 || at.entry == entries.end()) return false;
    const auto next = std::next(at.entry);
    if (next == entries.end()) return false;
    out = {at.group, next};
    return true;
}

// ---- Adding and inserting.

bool CPlayList::RefusesDuplicate(const PLEntry* entry) const {
    if (unique == 0) return false;
    if (current != nullptr && current->id == entry->id) return true;
    return index.contains(entry->id);
}

// Gives the list the reference it holds on an entry until RemoveNode releases it. Without `copy`
// both lists share one object, so an ordinal written through one list is seen through the other;
// with `copy` the new object is this list's own. Null means that the allocation failed.
PLEntry* CPlayList::AdoptEntry(PLEntry* entry, bool copy) {
    if (!copy) {
        entry->add_ref();
        return entry;
    }
    auto* made = new (std::nothrow) PLEntry;
    if (made == nullptr) return nullptr;
    made->id = entry->id;
    made->cueId = entry->cueId;
    made->artistId = entry->artistId;
    made->composerId = entry->composerId;
    made->albumId = entry->albumId;
    made->genre = entry->genre;
    made->group = entry->group;
    made->path = entry->path;
    made->artist = entry->artist;
    made->album = entry->album;
    made->titleText = entry->titleText;
    made->fileTime = entry->fileTime;
    made->start = entry->start;
    made->duration = entry->duration;
    made->ordinal = entry->ordinal;
    made->discNumber = entry->discNumber;
    made->trackNumber = entry->trackNumber;
    made->cueTrack = entry->cueTrack;
    made->trackTotal = entry->trackTotal;
    made->pathStandalone = entry->pathStandalone;
    made->pathIsUrl = entry->pathIsUrl;
    made->entryFlag = entry->entryFlag;
    return made;
}

void CPlayList::RegisterGroup(PLGroup* group) {
    if (group == nullptr) return;
    // Compared by the group object, so a group named by many entries is referenced once.
    // PurgeGroups gives that reference back when no entry names the group any more.
    if (folderGroups.Holds(group)) return;
    group->add_ref();
    folderGroups.emplace_hint(folderGroups.upper_bound(group->id), group->id, group);
}

bool CPlayList::AddEntry(PLEntry* entry, bool copy) {
    if (entry == nullptr || RefusesDuplicate(entry)) return false;
    PLGroup* top = GetTopGroup();
    if (top == nullptr) return false;
    const bool was_empty = top->entries.empty();
    // The new ordinal continues from the last entry, so a plain append keeps the numbering right
    // without a rebuild: after ordinal 11 comes 12. It is read before push_back, when back() is
    // still the old last entry.
    const int32_t ordinal = was_empty ? 0 : top->entries.back()->ordinal + 1;
    // Adopted before anything is registered or linked, so a failed allocation leaves no half-added
    // entry behind.
    PLEntry* added = AdoptEntry(entry, copy);
    if (added == nullptr) return false;
    RegisterGroup(added->group);
    top->entries.push_back(added);
    added->ordinal = ordinal;
    if (shuffle != 0) shufflePool.push_back(added);
    // An empty list has no current entry; the first one added only becomes
    // the place to start from.
    if (was_empty) position = {groups.begin(), top->entries.begin()};
    return true;
}

// `at` is both input and output: it ends up on the new node, so repeated calls with `after` keep
// their order. With A B and `at` on A, inserting X and then Y gives A X Y B. Ordinals and the
// index are not updated here; RebuildIndex does that.
bool CPlayList::InsertEntry(bool after, PLPosition& at, PLEntry* entry, bool copy) {
    if (entry == nullptr || RefusesDuplicate(entry)) return false;
    PLGroup* top = GetTopGroup();
    if (top == nullptr) return false;
    // Only the first section is edited; a place elsewhere (or in no section,
    // as in a list that had none) means its end.
    if (at.group != groups.begin()) at = {groups.begin(), top->entries.end()};
    const bool was_empty = top->entries.empty();
    PLEntry* added = AdoptEntry(entry, copy);
    if (added == nullptr) return false;
    RegisterGroup(added->group);

    auto before = at.entry;
    // The end has nothing behind it, so "after the end" also means inserting at the end.
    if (after && before != top->entries.end()) ++before;
    at.entry = top->entries.insert(before, added);

    if (shuffle != 0) shufflePool.InsertBeforeId(added->id, added);
    if (was_empty) position = {groups.begin(), top->entries.begin()};
    return true;
}

bool CPlayList::InsertEntryAfter(PLPosition& at, PLEntry* entry, bool copy) {
    return InsertEntry(true, at, entry, copy);
}

bool CPlayList::InsertList(bool after, PLPosition& at, CPlayList* other, bool copy) {
    // A list cannot be inserted into itself: the loops below would be walking the very entries
    // they are adding to.
    if (other == nullptr || other == this) return false;
    PLGroup* top = GetTopGroup();
    if (top == nullptr) return false;
    if (at.group != groups.begin()) at = {groups.begin(), top->entries.end()};
    const bool was_empty = top->entries.empty();

    auto point = at.entry;
    bool inserted = false;
    for (PLGroup* section : other->groups) {
        for (PLEntry* entry : section->entries) {
            if (RefusesDuplicate(entry)) continue;
            PLEntry* added = AdoptEntry(entry, copy);
            // A failed copy drops only that entry; the rest of the list still goes in.
            if (added == nullptr) continue;
            RegisterGroup(added->group);
            // Stepping past the entry just inserted keeps the other list's order: X Y inserted
            // after A gives A X Y.
            if (after && point != top->entries.end()) ++point;
            point = top->entries.insert(point, added);
            if (shuffle != 0) shufflePool.push_back(added);
            inserted = true;
        }
    }
    // The caller's place moves to the last insertion, and stays where it was when every entry was
    // refused.
    if (inserted) at.entry = point;
    // Takes over the groups the other list holds even if no inserted entry names them. The next
    // PurgeGroups drops those that are still unused.
    for (const auto& [folder_id, group] : other->folderGroups) RegisterGroup(group);
    if (was_empty && !top->entries.empty()) position = {groups.begin(), top->entries.begin()};
    return inserted;
}

bool CPlayList::InsertListAfter(PLPosition& at, CPlayList* other, bool copy) {
    return InsertList(true, at, other, copy);
}

bool CPlayList::AppendList(CPlayList* other, bool copy) {
    if (other == nullptr || other == this) return false;
    bool appended = false;
    for (PLGroup* section : other->groups)
        for (PLEntry* entry : section->entries) appended = AddEntry(entry, copy) || appended;
    for (const auto& [folder_id, group] : other->folderGroups) RegisterGroup(group);
    return appended;
}

// Draws a place from the current entry to the end of the list, the current one included. False
// when the list is empty, `position` names no entry or the walk runs off the end.
bool CPlayList::PickRandomPosition(PLPosition& out) {
    if (groups.empty() || GetEntryCount() == 0 || !IsEntryPosition(position)) return false;
    // Entries before the current one, over all sections.
    uint32_t before = 0;
    for (auto group = groups.begin(); group != position.group; ++group)
        before += static_cast<uint32_t>((*group)->entries.size());
    before +=
        static_cast<uint32_t>(std::distance((*position.group)->entries.begin(), position.entry));
    // At least 1, since `position` names an entry. With 10 entries and the third one current,
    // `before` is 2 and this is 8; 0 steps stay on the current entry and 7 reach the last.
    const uint32_t from_current = GetEntryCount() - before;

    uint32_t steps = oxa::random::below(from_current);
    PLPosition walk = position;
    while (steps > 0) {
        PLEntry* entry = StepForward(walk);
        while (entry == nullptr && walk.group != groups.end()) entry = StepForward(walk);
        if (entry == nullptr) return false;  // ran off the end: append instead
        --steps;
    }
    out = walk;
    return true;
}

// Inserts behind the drawn entry, and appends when random insertion is off or no place could be
// drawn.
bool CPlayList::AddEntryRandom(PLEntry* entry, bool copy) {
    if (entry == nullptr) return false;
    PLPosition drawn;
    if (randomInsert == 0 || !PickRandomPosition(drawn)) return AddEntry(entry, copy);
    bool inserted;
    const PLEntryList& first = groups.front()->entries;
    const bool at_start = position.group == groups.begin() && position.entry == first.begin();
    // Inserting behind a drawn entry could not reach the head of the list. When `position` is the
    // first entry and is itself drawn, the new entry goes in front of it and `position` moves to
    // the new head; `current` follows only if it was set.
    if (at_start && drawn.group == position.group && drawn.entry == position.entry) {
        inserted = InsertEntry(false, drawn, entry, copy);
        if (inserted) {
            position = {groups.begin(), groups.front()->entries.begin()};
            if (current != nullptr) current = *position.entry;
        }
    } else {
        inserted = InsertEntry(true, drawn, entry, copy);
    }
    // The fallback makes the duplicate check again, so an entry refused by the insertion is
    // refused here too.
    return inserted ? true : AddEntry(entry, copy);
}

// With random insertion each entry gets its own draw, so the other list's order is not kept. Only
// its first section is read, and the result is true even if no entry was added; without random
// insertion the result is AppendList's.
bool CPlayList::AddList(CPlayList* other, bool copy) {
    if (other == nullptr) return false;
    if (randomInsert == 0) return AppendList(other, copy);
    if (other->groups.empty() || other->GetEntryCount() == 0) return true;
    for (PLEntry* entry : other->groups.front()->entries) {
        if (entry == nullptr) break;
        AddEntryRandom(entry, copy);
    }
    return true;
}

// ---- Removing.

void CPlayList::ForgetShuffleEntry(PLEntry* entry) {
    if (entry == nullptr) return;
    RemoveFromPool(entry);
    if (const auto* found = historyNodes.find(entry); found != nullptr) {
        const auto node = *found;
        // The cursor moves off the node before the erase invalidates it: to the previous node, or
        // from the first to the next, which is the end when the history held only this one.
        if (historyCursor == node)
            historyCursor = node == shuffleHistory.begin() ? std::next(node) : std::prev(node);
        shuffleHistory.erase(node);
        historyNodes.erase(entry);
    }
    if (shuffleCurrent == entry) shuffleCurrent = nullptr;
}

// The one place where an entry leaves the list for good. It moves `position` and `current` off the
// node, clears the index and shuffle references and releases the entry last. Ordinals, titles and
// groups are left to the caller, so that a batch of removals renews them once.
void CPlayList::RemoveNode(PLGroupList::iterator section, PLEntryList::iterator node) {
    PLEntryList& entries = (*section)->entries;
    PLEntry* removed = *node;
    bool moved = false;
    if (position.group == section && position.entry == node) {
        // The successor takes over, or the predecessor when the last entry goes. In A B C,
        // removing B moves `position` to C, while removing C moves it to B. A sole entry leaves it
        // at the end.
        auto next = std::next(node);
        if (next == entries.end() && entries.size() >= 2) next = std::prev(node);
        position.entry = next;
        moved = true;
    }
    // Another entry may carry the same id; the mapping is dropped only if it points at this very
    // node, so the other one stays findable.
    if (const PLPosition* indexed = index.find(removed->id);
        indexed != nullptr && indexed->entry == node)
        index.erase(removed->id);
    entries.erase(node);

    if (entries.empty() && position.group == section) {
        position.entry = entries.end();
        current = nullptr;
    } else if (moved) {
        current = EntryAt(position);
    }
    // Covers a current entry removed while `position` stood elsewhere. The pointer is still valid
    // here because the release comes last.
    if (current == removed) current = GetCurrentEntry();
    ForgetShuffleEntry(removed);
    removed->release();
}

// The node must belong to the first section. The caller follows up with PurgeGroups.
bool CPlayList::RemoveAt(PLEntryList::iterator node) {
    if (groups.empty() || node == groups.front()->entries.end()) return false;
    RemoveNode(groups.begin(), node);
    return true;
}

bool CPlayList::RemoveEntryById(uint64_t entryId) {
    if (groups.empty()) return false;
    PLEntryList& entries = groups.front()->entries;
    // Searches the list itself and not the index, so an entry added since the last RebuildIndex is
    // found too. Only the first entry with the id goes.
    const auto node = std::find_if(entries.begin(), entries.end(),
                                   [entryId](const PLEntry* e) { return e->id == entryId; });
    if (node == entries.end()) return false;
    RemoveAt(node);
    PurgeGroups();
    return true;
}

// Matches by id, so the argument may be another list's entry or a copy. If this list held the last
// reference, the pointer is dead afterwards.
bool CPlayList::RemoveEntry(PLEntry* entry) {
    return entry != nullptr && RemoveEntryById(entry->id);
}

// Each entry of the other list removes at most one here: if id 7 is listed twice and the other
// list has it once, one remains. The cleanup runs once, after the loop.
bool CPlayList::RemoveEntriesOf(CPlayList* other) {
    if (other == nullptr || other == this || groups.empty()) return false;
    PLEntryList& entries = groups.front()->entries;
    bool removed = false;
    for (PLGroup* section : other->groups) {
        for (const PLEntry* gone : section->entries) {
            const uint64_t gone_id = gone->id;
            const auto node =
                std::find_if(entries.begin(), entries.end(),
                             [gone_id](const PLEntry* e) { return e->id == gone_id; });
            if (node == entries.end()) continue;
            RemoveAt(node);
            removed = true;
        }
    }
    PurgeGroups();
    return removed;
}

// Releases the folder groups that no entry names any more, then renews titles and the index. The
// removals by id and by list rely on it to bring ordinals up to date.
void CPlayList::PurgeGroups() {
    std::unordered_set<const PLGroup*> used;
    for (const PLGroup* section : groups)
        for (const PLEntry* entry : section->entries)
            if (entry->group != nullptr) used.insert(entry->group);
    for (auto held = folderGroups.begin(); held != folderGroups.end();) {
        if (used.count(held->second) != 0) {
            ++held;
            continue;
        }
        PLGroup* group = held->second;
        // The map entry goes before the release, so the map does not hold a pointer to a group
        // that the release may destroy.
        held = folderGroups.erase(held);
        group->release();
    }
    UpdateEntryTitles();
    RebuildIndex();
}

// Keeps the first entry of each id across all sections and returns how many went: ids 4 7 4 9 7
// become 4 7 9, with result 2.
uint32_t CPlayList::RemoveDuplicates() {
    PLEntry* remembered = GetCurrentEntry();
    // The current entry may itself be a duplicate; the extra reference keeps it alive for the
    // lookup after the loop.
    if (remembered != nullptr) remembered->add_ref();

    uint32_t removed = 0;
    std::unordered_set<uint64_t> seen;
    for (auto section = groups.begin(); section != groups.end(); ++section) {
        PLEntryList& entries = (*section)->entries;
        for (auto node = entries.begin(); node != entries.end();) {
            if (seen.insert((*node)->id).second) {
                ++node;
                continue;
            }
            // Taken before RemoveNode, which erases the node and with it the way to the next one.
            const auto next = std::next(node);
            RemoveNode(section, node);
            node = next;
            ++removed;
        }
    }

    if (removed > 0) {
        UpdateEntryTitles();
        RebuildIndex();
        if (remembered != nullptr) {
            PLPosition still;
            // If the remembered entry is no longer found, the neighbour chosen by RemoveNode stays
            // current.
            if (FindPosition(remembered, still)) SetCurrent(remembered);
        } else if (!groups.empty()) {
            position = {groups.begin(), groups.front()->entries.begin()};
        }
    }
    if (remembered != nullptr) remembered->release();
    return removed;
}

bool CPlayList::ShuffleEntries() {
    if (GetEntryCount() < 2) return false;
    for (PLGroup* section : groups) {
        std::vector<PLEntry*> order(section->entries.begin(), section->entries.end());
        if (order.size() < 2) continue;
        // Each place draws from itself and the places behind it, which makes every order equally
        // likely. For 4 entries the offsets range over 0 to 3, 0 to 2 and 0 to 1, giving 4 * 3 * 2
        // = 24 outcomes for 24 orders.
        for (size_t i = 0; i + 1 < order.size(); ++i) {
            const uint32_t offset = UniformUpTo(static_cast<uint32_t>(order.size() - 1 - i));
            if (offset != 0) std::swap(order[i], order[i + offset]);
        }
        // Only the pointers are rewritten; the nodes stay. Old iterators remain valid but name
        // other entries, so the index is rebuilt and `position` set anew. Reference counts do not
        // change, as each entry is still listed as often as before.
        std::copy(order.begin(), order.end(), section->entries.begin());
    }
    UpdateEntryTitles();
    RebuildIndex();
    position = {groups.begin(), groups.front()->entries.begin()};
    current = EntryAt(position);
    return true;
}

// ---- Moving.

bool CPlayList::MoveEntry(bool after, const PLPosition& target, const PLPosition& moved) {
    if (groups.empty() || target.group != moved.group || target.group == groups.end() ||
        target.group == PLGroupList::iterator{} || !IsEntryPosition(moved))
        return false;
    PLEntryList& entries = (*target.group)->entries;
    auto before = target.entry;
    if (after && before != entries.end()) ++before;
    // Inserting before erasing lets `target` and `moved` be the same node. The entry is briefly
    // listed twice, but its one reference simply passes to the new node.
    const auto placed = entries.insert(before, *moved.entry);
    if (position.group == moved.group && position.entry == moved.entry) position.entry = placed;
    entries.erase(moved.entry);
    RebuildIndex();
    return true;
}

// Returns the entry's new place, or `moved` unchanged when the move is refused or the target is
// the entry itself.
PLPosition CPlayList::MoveEntryTo(const PLPosition& target, const PLPosition& moved) {
    if (target.group == moved.group && target.entry == moved.entry) return moved;
    if (groups.empty() || target.group != moved.group || target.group == groups.end() ||
        target.group == PLGroupList::iterator{} || !IsEntryPosition(moved))
        return moved;
    PLEntryList& entries = (*target.group)->entries;
    PLEntry* remembered = GetCurrentEntry();

    // Dragged upwards it lands just above the target, downwards just below.
    bool target_first = true;
    if (target.entry != entries.begin() && target.entry != entries.end()) {
        // Whichever node comes first tells the direction. In A B C D, A dragged to C meets A first
        // and gives B C A D; D dragged to B meets B first and gives A D B C. The first entry and
        // the end skip the search: the entry lands in front of them.
        for (auto node = entries.begin(); node != entries.end(); ++node) {
            if (node == target.entry) break;
            if (node == moved.entry) {
                target_first = false;
                break;
            }
        }
    }
    PLEntry* entry = *moved.entry;
    // Compared before the erase, since an iterator to an erased node may not be used afterwards.
    const bool position_on_moved = position.group == moved.group && position.entry == moved.entry;
    entries.erase(moved.entry);
    const auto placed =
        entries.insert(target_first ? target.entry : std::next(target.entry), entry);
    if (position_on_moved) position.entry = placed;
    RebuildIndex();

    if (entry == current) {
        position = {target.group, placed};
    } else if (remembered != nullptr) {
        PLPosition found;
        if (FindPosition(remembered, found)) position = found;
    }
    return {target.group, placed};
}

// ---- The current entry.

bool CPlayList::SetCurrent(PLEntry* entry) {
    PLPosition found;
    if (!FindPosition(entry, found)) return false;
    return SetCurrentPos(found);
}

// Returns true even for a place that names no entry; `current` is then null. The shuffle
// bookkeeping below runs only with an entry and shuffle on.
bool CPlayList::SetCurrentPos(const PLPosition& at) {
    position = at;
    current = EntryAt(at);
    if (current == nullptr || shuffle == 0) return true;
    // The played-entry bookkeeping: an entry made current is not drawn again
    // and is where the shuffle's previous and next walk.
    if (prePickId == current->id) {
        prePickIndex = -1;
        prePickId = 0;
    }
    shuffleCurrent = current;
    MarkPlayed(current, true);
    return true;
}

}  // namespace ovix::mp
