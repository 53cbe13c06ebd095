// Shuffle order of a play list: a pool of entries not yet drawn, a history of
// the entries in the order they were taken with a cursor into it, and a
// pre-picked pool index that makes a look-ahead come true on the next real
// step. The pool and history hold plain pointers: drawing costs no reference
// traffic, and a draw walks at most the pool's length.
#include <algorithm>

#include "oxalib/random.h"
#include "playlists/play_list.h"

namespace ovix::mp {

void CPlayList::ClearShuffle() {
    shufflePool.clear();
    shuffleHistory.clear();
    // Nothing of the history is left: its blocks go back to the heap, so
    // that a long list's round keeps no memory after it.
    historyMemory.release();
    historyNodes.clear();
    historyCursor = shuffleHistory.end();
    prePickIndex = -1;
    prePickId = 0;
}

void CPlayList::BuildShufflePool() {
    // As ClearShuffle, but the history's nodes stay with its memory for
    // this round's draws: handing them back to the heap and taking them
    // again cost more than the walk that gives them back to it.
    shufflePool.clear();
    shuffleHistory.clear();
    historyNodes.clear();
    historyCursor = shuffleHistory.end();
    prePickIndex = -1;
    prePickId = 0;
    std::vector<CShufflePool::SDrawn> order;
    order.reserve(GetEntryCount());
    for (PLGroup* group : groups) {
        for (PLEntry*& entry : group->entries)
            if (entry != nullptr) order.push_back({entry, entry->id, &entry});
    }
    historyNodes.reserve(order.size());
    shufflePool.assign(std::move(order));
}

void CPlayList::SetShuffle(bool on, bool pickRandom) {
    if (on && shuffle != 0 && shuffleCurrent != nullptr) return;
    if (on) {
        BuildShufflePool();
        if (current == nullptr || pickRandom) {
            current = NextShuffled(false);
        } else {
            // The playing entry stays and is not drawn again in this round.
            MarkPlayed(current, true);
            shuffleCurrent = current;
        }
    } else {
        ClearShuffle();
    }
    shuffle = on ? 1 : 0;
}

PLEntry* CPlayList::NextShuffled(bool peek) {
    // Replay the history after the cursor before drawing anything new.
    if (!shuffleHistory.empty() && historyCursor != shuffleHistory.end() &&
        std::next(historyCursor) != shuffleHistory.end()) {
        const auto candidate = std::next(historyCursor);
        if (peek) return *candidate;
        historyCursor = candidate;
        if (*candidate != nullptr) {
            shuffleCurrent = *candidate;
            PLPosition found;
            if (shuffleCurrent != current && FindPosition(shuffleCurrent, found)) position = found;
            return shuffleCurrent;
        }
    }

    if (shufflePool.empty() || !HasEntries()) return nullptr;
    PLEntry* result = nullptr;
    if (shufflePool.size() == 1) {
        result = shufflePool.front();
        if (peek) return result;
        shufflePool.clear();
    } else {
        const auto n = static_cast<uint32_t>(shufflePool.size());
        // The generator's following output: unless something else draws
        // first, it is the next draw's.
        uint32_t following = 0;
        const bool ahead = prePickIndex == -1 && !peek;
        uint32_t pick = prePickIndex != -1 ? static_cast<uint32_t>(prePickIndex)
                        : ahead            ? oxa::random::below(n - 1, following)
                                           : oxa::random::below(n - 1);
        prePickIndex = -1;
        prePickId = 0;
        if (pick > n - 1) pick = 0;
        if (peek) {
            result = shufflePool.At(pick);
            prePickIndex = static_cast<int32_t>(pick);
            prePickId = result->id;
            return result;
        }
        // What finding the drawn entry's place reads (its id, the index's
        // line for that id, the list node the index names) and the history's
        // line are asked for together, before the slot is taken out: one
        // after another they were most of a draw's time.
        const size_t slot = shufflePool.SlotAt(pick);
        const CShufflePool::SHints drawn = shufflePool.Drawn(slot);
        __builtin_prefetch(drawn.entry);
        index.PrefetchMark(drawn.idMark);
        if (drawn.node != nullptr) __builtin_prefetch(drawn.node);
        historyNodes.Prefetch(drawn.entry);
        shufflePool.TakeSlot(slot);
        result = drawn.entry;
        // The next draw's slot worked out now from the following output, and
        // what it reads asked for while this draw's reads are on the way: one
        // after another, the slot's line and then the entry's, the index's and
        // the node's were two waits per draw. Only the pool's answer for that
        // pick is kept; the next draw takes its own output and uses it only
        // when its pick is the same.
        if (ahead && shufflePool.size() > 1) {
            const uint32_t next =
                oxa::random::below_of(static_cast<uint32_t>(shufflePool.size()) - 1, following);
            const CShufflePool::SHints hints = shufflePool.Drawn(shufflePool.SlotAhead(next));
            __builtin_prefetch(hints.entry);
            index.PrefetchMark(hints.idMark);
            if (hints.node != nullptr) __builtin_prefetch(hints.node);
            historyNodes.Prefetch(hints.entry);
        }
    }

    shuffleCurrent = result;
    PLPosition found;
    if (result != current && FindPosition(result, found)) position = found;
    MarkPlayed(result, false);
    return shuffleCurrent;
}

void CPlayList::MarkPlayed(PLEntry* entry, bool removeFromPool) {
    if (removeFromPool) RemoveFromPool(entry);
    // An entry played before goes back to its place in the history; a new
    // one is added at its end.
    bool added = false;
    historyCursor = historyNodes.FindOrAdd(
        entry, [&] { return shuffleHistory.insert(shuffleHistory.end(), entry); }, added);
}

PLHistoryList::iterator CPlayList::PushHistory(PLEntry* entry) {
    if (const auto* old = historyNodes.find(entry); old != nullptr) {
        shuffleHistory.erase(*old);
        historyNodes.erase(entry);
    }
    historyCursor = shuffleHistory.insert(shuffleHistory.end(), entry);
    historyNodes.assign(entry, historyCursor);
    return historyCursor;
}

void CPlayList::RemoveFromPool(PLEntry* entry) { shufflePool.Remove(entry); }

bool CPlayList::FindPosition(const PLEntry* entry, PLPosition& out) {
    if (entry == nullptr) return false;
    if (entry == current) {
        out = position;
        return true;
    }
    const PLPosition* found = index.find(entry->id);
    if (found == nullptr || !IsEntryPosition(*found) || *found->entry != entry) return false;
    out = *found;
    return true;
}

}  // namespace ovix::mp
