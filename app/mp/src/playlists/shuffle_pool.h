// The shuffle order's pool: the entries a list has not drawn yet in this
// round, in the order they were put in. A draw takes the k-th of them, and
// removal keeps the others' order, exactly as a plain list would; here both
// take a logarithmic time, so a round of n draws costs n log n instead of n²
// steps through list nodes. The live slots are bits of 64-slot words, and a
// tree of sixteen-way nodes counts them: each node holds, for its children
// 0 to i, how many live slots they have, so one compare of its sixteen counts
// at once picks the child a draw goes down to, and a take lowers the counts
// after its child in one step per level. Two levels cover 16,384 slots (a
// Fenwick tree over the words took eight dependent steps for 10,000), and the
// last step is a select in one word. An entry object is in the pool at most
// once.
//
// Each slot also keeps, as they were when the entry was put in, where its id
// falls in the list's id index and where its list node lies: a draw asks for
// the index's line and the node's at once instead of one after another
// through the entry. They are only hints for loads asked ahead (the caller
// finds and checks the place through the entry itself), never followed. With
// them a slot is 16 bytes (the slots of 10,000 entries 160 KB, not 240), and
// no slot straddles two cache lines.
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

    // An entry put in with its id and list node.
    struct SDrawn {
        PLEntry* entry = nullptr;
        uint64_t id = 0;             // the entry's id when it was put in
        const void* node = nullptr;  // its list node then, or null
    };
    // The entries in this order, each with its id and list node (a repeated
    // entry stays at its first place).
    void assign(std::vector<SDrawn> order);
    // A draw in two steps: the k-th live slot (k below size()) and what it
    // holds, so that the caller can ask for the lines it reads next before
    // the slot is taken out.
    struct SHints {
        PLEntry* entry = nullptr;
        uint32_t idMark = 0;         // FlatMark of the entry's id then
        const void* node = nullptr;  // its list node then, or null
    };
    size_t SlotAt(size_t k) const { return k == aheadPick_ ? aheadSlot_ : SlotOf(k); }
    // SlotAt(k) for a draw expected next (k below size()), kept until the
    // pool changes: that draw, if it asks for k, skips the descent, and its
    // slot's line can be asked for now.
    size_t SlotAhead(size_t k) {
        aheadSlot_ = SlotOf(k);
        aheadPick_ = k;
        return aheadSlot_;
    }
    SHints Drawn(size_t slot) const {
        const SSlot& at = slots_[slot];
        const auto node =
            reinterpret_cast<uintptr_t>(at.entry) + static_cast<uintptr_t>(at.nodeOffset);
        return {at.entry, at.idMark,
                at.nodeOffset == 0 ? nullptr : reinterpret_cast<const void*>(node)};
    }
    // Takes a slot SlotAt answered out.
    void TakeSlot(size_t slot) { RemoveSlot(slot); }

private:
    friend const_iterator;
    size_t PlaceCount() const { return slots_.size(); }
    bool PlaceLive(size_t at) const { return slots_[at].entry != nullptr; }
    PLEntry* const& PlaceItem(size_t at) const { return slots_[at].entry; }

    struct SSlot {
        PLEntry* entry = nullptr;  // null where it was taken out
        uint32_t idMark = 0;
        // The list node's address less the entry's (they are usually close
        // on the heap), or 0 for none.
        int32_t nodeOffset = 0;
    };
    static SSlot SlotFor(const SDrawn& drawn);

    // `unique`: no entry is twice in `order` (the pool's own live slots).
    void Rebuild(std::vector<SSlot> order, bool unique);
    void Compact();
    // The counts of every level made again from the live bits.
    void CountAll();
    void Add(size_t word, int32_t delta);
    size_t SlotOf(size_t k) const;
    void RemoveSlot(size_t slot);
    // The slot of an entry in the pool, or null.
    const size_t* Find(const PLEntry* entry);
    // `where_` for the live slots, made at the first look-up by entry after
    // a rebuild: a round only drawn from never needs it.
    void IndexSlots();
    // True when no entry object is twice in `order`, shown without an index:
    // each entry's ordinal is below the order's length and none comes twice
    // (one object has one ordinal; stale ordinals only make it answer false).
    static bool DistinctByOrdinal(const std::vector<SSlot>& order);

    static constexpr size_t kFanOut = 16;
    static constexpr size_t kMaxLevels = 8;  // 16^8 words: far more slots than memory holds
    // upTo[i]: the live slots of children 0 to i. A place past the last child
    // holds the node's total, so a draw never goes there and a take lowers it
    // as it lowers the total.
    struct alignas(64) SCounts {
        int32_t upTo[kFanOut];
    };

    std::vector<SSlot> slots_;
    // Bit s % 64 of word s / 64: slot s is live; beside the bits, byte i of
    // `upTo` counts the live slots of bytes 0 to i (so a select in the word
    // starts from them instead of counting bits first).
    struct SWord {
        uint64_t bits = 0;
        uint64_t upTo = 0;
    };
    std::vector<SWord> words_;
    // Every level's nodes, the words' level first; one node at the top.
    std::vector<SCounts> counts_;
    size_t levelAt_[kMaxLevels] = {};  // where each level's nodes begin in counts_
    size_t levels_ = 0;
    size_t leafNodes_ = 0;  // the first level's nodes: the words they have places for, / 16
    CPointerIndex<size_t> where_;
    bool indexed_ = true;  // where_ holds every live slot
    size_t live_ = 0;
    // What SlotAhead worked out; every change of the pool forgets it.
    static constexpr size_t kNoPick = ~size_t{0};
    size_t aheadPick_ = kNoPick;
    size_t aheadSlot_ = 0;
};

}  // namespace ovix::mp
