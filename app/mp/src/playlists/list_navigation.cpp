// Next, previous, first, last and current of a play list, in list order or in
// playback order (the shuffle order when `shuffle` is on). Nothing wraps
// around here: the player continues at the other end when the list's
// `wrapAround` says so.
#include <iterator>

#include "playlists/play_list.h"

namespace ovix::mp {

namespace {

// Both conditions must hold: with `shuffle` on, a caller passing another mode still walks in list
// order.
bool InShuffleOrder(const CPlayList& list, int32_t mode) {
    return mode == kPlaybackOrder && list.shuffle != 0;
}

}  // namespace

// Advances `at` itself and returns the entry it lands on. With sections [A B] [C], stepping from B
// runs off the first section and yields C. After the last section `at.group` is `groups.end()`,
// and further calls return null at once.
PLEntry* CPlayList::StepForward(PLPosition& at) {
    if (groups.empty() || at.group == groups.end()) return nullptr;
    // An entry iterator already at the end must not be incremented; this is the state an empty
    // section leaves behind.
    if (at.entry != (*at.group)->entries.end()) {
        ++at.entry;
        if (at.entry != (*at.group)->entries.end()) return *at.entry;
    }
    // Past the section's end: the next section's first node.
    const auto next = std::next(at.group);
    if (next == groups.end()) {
        at.group = next;
        return nullptr;
    }
    // The position moves before the emptiness test, so null can also mean an empty section was
    // entered; the next call goes on from there.
    at = {next, (*next)->entries.begin()};
    return (*next)->entries.empty() ? nullptr : *at.entry;
}

// Mirror of StepForward. From `groups.end()` the last entry is where the step starts, not its
// result: with [A B] [C D] the call returns C. At the very first entry it returns null and leaves
// `at` unchanged.
PLEntry* CPlayList::StepBackward(PLPosition& at) {
    if (groups.empty()) return nullptr;
    if (at.group == groups.end()) {
        // The list's last entry is the starting point.
        at.group = std::prev(groups.end());
        PLEntryList& last = (*at.group)->entries;
        at.entry = last.empty() ? last.end() : std::prev(last.end());
    }
    // Also true for an empty section, where begin equals end, so the walk passes on to the section
    // before it.
    if (at.entry == (*at.group)->entries.begin()) {
        if (at.group == groups.begin()) return nullptr;
        --at.group;
        PLEntryList& entries = (*at.group)->entries;
        if (entries.empty()) {
            at.entry = entries.end();
            return nullptr;
        }
        at.entry = std::prev(entries.end());
        return *at.entry;
    }
    --at.entry;
    return *at.entry;
}

PLFound CPlayList::GetNext(const PLPosition& at, int32_t mode) {
    if (InShuffleOrder(*this, mode)) return {{}, NextShuffled(true)};
    if (groups.empty() || at.group == groups.end()) return {};
    // Walking on a copy leaves the caller's position and the list's own `position` untouched.
    PLPosition walk = at;
    PLEntry* entry = StepForward(walk);
    if (entry == nullptr) return {};
    return {walk, entry};
}

PLFound CPlayList::GetPrevious(const PLPosition& at, int32_t mode) {
    if (InShuffleOrder(*this, mode)) {
        // `std::prev` needs an earlier element, so both ends of the history are ruled out first.
        // With history A, B, C and the cursor on C, the result is B and the cursor stays.
        if (historyCursor == shuffleHistory.end() || historyCursor == shuffleHistory.begin())
            return {};
        return {{}, *std::prev(historyCursor)};
    }
    if (groups.empty()) return {};
    PLPosition walk = at;
    PLEntry* entry = StepBackward(walk);
    if (entry == nullptr) return {};
    return {walk, entry};
}

// In shuffle order this changes the list: `position` returns to the start and the pool is rebuilt
// before an entry is drawn from it.
PLFound CPlayList::GetFirst(int32_t mode) {
    if (!InShuffleOrder(*this, mode)) return GetFirstInList();
    if (!groups.empty()) position = {groups.begin(), groups.front()->entries.begin()};
    BuildShufflePool();
    return {{}, NextShuffled(true)};
}

PLFound CPlayList::GetFirstInList() {
    if (groups.empty() || groups.front()->entries.empty()) return {};
    return {{groups.begin(), groups.front()->entries.begin()}, groups.front()->entries.front()};
}

PLEntry* CPlayList::MoveNext(int32_t mode) {
    if (InShuffleOrder(*this, mode)) {
        current = NextShuffled(false);
        return current;
    }
    if (groups.empty() || position.group == groups.end()) {
        current = nullptr;
        return nullptr;
    }
    current = StepForward(position);
    return current;
}

PLEntry* CPlayList::MovePrevious(int32_t mode) {
    if (InShuffleOrder(*this, mode)) {
        if (historyCursor == shuffleHistory.end() || historyCursor == shuffleHistory.begin()) {
            current = nullptr;
            return nullptr;
        }
        --historyCursor;
        shuffleCurrent = *historyCursor;
        PLPosition found;
        // `position` follows the shuffled entry only when it is found in the list; `current`
        // changes either way.
        if (shuffleCurrent != current && FindPosition(shuffleCurrent, found)) position = found;
        current = shuffleCurrent;
        return current;
    }
    if (groups.empty()) {
        current = nullptr;
        return nullptr;
    }
    current = StepBackward(position);
    return current;
}

PLEntry* CPlayList::MoveLast() {
    if (groups.empty()) {
        current = nullptr;
        return nullptr;
    }
    const auto last = std::prev(groups.end());
    PLEntryList& entries = (*last)->entries;
    position = {last, entries.empty() ? entries.end() : std::prev(entries.end())};
    current = entries.empty() ? nullptr : entries.back();
    return current;
}

PLEntry* CPlayList::GetCurrentInOrder(int32_t mode) {
    // A `current` already set wins whatever the mode; the fallback is stored, so later calls
    // return it too.
    if (current != nullptr) return current;
    current = InShuffleOrder(*this, mode) ? shuffleCurrent : GetCurrentEntry();
    return current;
}

// For a first section A, B, C this is true at A, at C and at the section's end, but false at B. A
// list without sections counts as at the edge.
bool CPlayList::IsAtFirstSectionEdge(const PLPosition& at) const {
    if (groups.empty()) return true;
    if (at.group != groups.begin()) return false;
    const PLEntryList& entries = groups.front()->entries;
    // An empty section returns here, since begin equals end, which keeps `std::prev` below valid.
    if (at.entry == entries.begin() || at.entry == entries.end()) return true;
    return at.entry == std::prev(entries.end());
}

}  // namespace ovix::mp
