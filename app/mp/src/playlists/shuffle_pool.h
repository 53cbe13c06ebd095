// The shuffle order's pool: the entries a list has not drawn yet in this
// round, in the order they were put in. A draw takes the k-th of them, and
// removal keeps the others' order, exactly as a plain list would; here both
// take a logarithmic time, so a round of n draws costs n log n instead of n²
// steps through list nodes. The live slots are bits of 64-slot words and a
// Fenwick tree counts the live slots of each word: the tree is a 64th of the
// slots (in the first cache level for any list a user keeps) and the last
// step is a select in one word. An entry object is in the pool at most once.
//
// Each slot also keeps the entry's id and the address of its list node as
// they were put in: a draw asks for the index's line and the node's at once
// instead of one after another through the entry. They are only hints (the
// caller checks what it reads), never followed blindly.
//
// Threads: as its list (the main thread, under the player's lock).
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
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

    // A draw in two steps: the k-th live slot (k below size()) and what it
    // was given, so that the caller can ask for the lines it reads next
    // before the slot is taken out.
    struct SDrawn {
        PLEntry* entry = nullptr;
        uint64_t id = 0;             // the entry's id when it was put in
        const void* node = nullptr;  // its list node then, or null
    };
    // The entries in this order, each with its id and list node (a repeated
    // entry stays at its first place).
    void assign(std::vector<SDrawn> order) { Rebuild(std::move(order), false); }
    size_t SlotAt(size_t k) const { return SlotOf(k); }
    SDrawn Drawn(size_t slot) const { return slots_[slot]; }
    // Takes a slot SlotAt answered out.
    void TakeSlot(size_t slot) { RemoveSlot(slot); }

private:
    friend const_iterator;
    size_t PlaceCount() const { return slots_.size(); }
    bool PlaceLive(size_t at) const { return slots_[at].entry != nullptr; }
    PLEntry* const& PlaceItem(size_t at) const { return slots_[at].entry; }

    // `unique`: no entry is twice in `order` (the pool's own live slots).
    void Rebuild(std::vector<SDrawn> order, bool unique);
    void Compact();
    void Add(size_t word, int delta);
    size_t SlotOf(size_t k) const;
    void RemoveSlot(size_t slot);
    // The slot of an entry in the pool, or null.
    const size_t* Find(const PLEntry* entry) const;
    void SetTop();

    std::vector<SDrawn> slots_;        // entry null where it was taken out
    std::vector<uint64_t> live_bits_;  // bit s % 64 of word s / 64: slot s is live
    std::vector<int32_t> tree_;        // Fenwick tree of each word's live slots, 1-based
    CPointerIndex<size_t> where_;
    size_t live_ = 0;
    size_t top_ = 0;  // the descent's first step: the highest power of two in the tree's size
};

}  // namespace ovix::mp
