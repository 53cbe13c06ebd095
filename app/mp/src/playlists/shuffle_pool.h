// The shuffle order's pool: the entries a list has not drawn yet in this
// round, in the order they were put in. A draw takes the k-th of them, and
// removal keeps the others' order, exactly as a plain list would; here both
// take a logarithmic time (a Fenwick tree counts the live slots), so a round
// of n draws costs n log n instead of n² steps through list nodes. An entry
// object is in the pool at most once.
//
// Threads: as its list (the main thread, under the player's lock).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "playlists/place_iterator.h"
#include "playlists/pointer_index.h"

namespace ovix::mp {

struct PLEntry;

class CShufflePool {
public:
    // Forward iteration over the live entries, in order.
    using const_iterator = CPlaceIterator<CShufflePool, PLEntry*>;

    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, slots_.size()}; }
    size_t size() const { return live_; }
    bool empty() const { return live_ == 0; }
    PLEntry* front() const { return live_ == 0 ? nullptr : At(0); }
    PLEntry* back() const { return live_ == 0 ? nullptr : At(live_ - 1); }

    void clear();
    void reserve(size_t n);
    // The entries in this order (a repeated entry stays at its first place).
    void assign(std::vector<PLEntry*> order);
    // At the end; an entry already in the pool stays where it is.
    void push_back(PLEntry* entry);
    // Before the first entry with `id` (at the end when there is none).
    void InsertBeforeId(uint64_t id, PLEntry* entry);
    // False when the entry is not in the pool.
    bool Remove(const PLEntry* entry);
    // The k-th live entry (k below size()).
    PLEntry* At(size_t k) const;
    // Takes the k-th live entry out and answers it.
    PLEntry* Take(size_t k);

private:
    friend const_iterator;
    size_t PlaceCount() const { return slots_.size(); }
    bool PlaceLive(size_t at) const { return slots_[at] != nullptr; }
    PLEntry* const& PlaceItem(size_t at) const { return slots_[at]; }

    void Rebuild(std::vector<PLEntry*> order);
    void Add(size_t slot, int delta);
    size_t SlotOf(size_t k) const;
    void RemoveSlot(size_t slot);
    // The slot of an entry in the pool, or null.
    const size_t* Find(const PLEntry* entry) const;
    void SetTop();

    std::vector<PLEntry*> slots_;  // null where an entry was taken out
    std::vector<int32_t> tree_;    // Fenwick tree of live slots, 1-based
    CPointerIndex<size_t> where_;
    size_t live_ = 0;
    size_t top_ = 0;  // the descent's first step: the highest power of two in the tree's size
};

}  // namespace ovix::mp
