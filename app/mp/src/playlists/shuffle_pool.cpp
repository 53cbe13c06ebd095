#include "playlists/shuffle_pool.h"

#include <algorithm>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "playlists/play_list.h"

namespace ovix::mp {

namespace {

constexpr size_t kWordBits = 64;

// The place (0-7) of the r-th set bit of each byte value, r below its count.
struct SByteSelect {
    uint8_t place[256][8] = {};
    constexpr SByteSelect() {
        for (unsigned value = 0; value < 256; ++value) {
            unsigned r = 0;
            for (unsigned bit = 0; bit < 8; ++bit)
                if ((value >> bit) & 1u) place[value][r++] = static_cast<uint8_t>(bit);
        }
    }
};
constexpr SByteSelect kByteSelect;

constexpr uint64_t kByteOnes = 0x0101010101010101ull;

// The place (0-63) of the r-th set bit of `word` (r below its count), from
// its bytes' running counts: no loop over the bits, no jump that depends on
// the draw, and no instruction the base x86-64 set lacks.
size_t SelectBit(uint64_t word, uint64_t running, uint32_t r) {
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    // A byte's high bit stays where r reaches that byte's running count (each
    // count is at most 64, so no byte borrows from the next).
    const uint64_t reached = ((r * kByteOnes) | kHigh) - running;
    const size_t byte = static_cast<size_t>((((reached & kHigh) >> 7) * kByteOnes) >> 56);
    const auto before = static_cast<uint32_t>(((running << 8) >> (8 * byte)) & 0xFF);
    const auto bits = static_cast<size_t>((word >> (8 * byte)) & 0xFF);
    return byte * 8 + kByteSelect.place[bits][r - before];
}

// Byte i: the set bits of bytes 0 to i of `word`.
uint64_t RunningCounts(uint64_t word) {
    uint64_t counts = word - ((word >> 1) & 0x5555555555555555ull);
    counts = (counts & 0x3333333333333333ull) + ((counts >> 2) & 0x3333333333333333ull);
    counts = (counts + (counts >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return counts * kByteOnes;
}

// What a slot's bit adds to the running counts: one in its byte and each after.
uint64_t RunningStep(size_t bit) { return kByteOnes << (8 * (bit / 8)); }

// How many of a node's sixteen running counts lie below `wanted`: the child
// that holds the wanted-th live slot (the counts never fall, and the last is
// at least `wanted`).
size_t ChildBelow(const int32_t* upTo, int32_t wanted) {
#if defined(__SSE2__)
    const __m128i w = _mm_set1_epi32(wanted);
    const auto* v = reinterpret_cast<const __m128i*>(upTo);
    const __m128i low = _mm_packs_epi32(_mm_cmplt_epi32(_mm_load_si128(v), w),
                                        _mm_cmplt_epi32(_mm_load_si128(v + 1), w));
    const __m128i high = _mm_packs_epi32(_mm_cmplt_epi32(_mm_load_si128(v + 2), w),
                                         _mm_cmplt_epi32(_mm_load_si128(v + 3), w));
    const auto below = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(low, high)));
    return static_cast<size_t>(__builtin_ctz(~below));
#else
    size_t below = 0;
    for (size_t i = 0; i < 16; ++i) below += static_cast<size_t>(upTo[i] < wanted);
    return below;
#endif
}

// Adds `delta` to the running counts of children `child` to 15.
void AddFrom(int32_t* upTo, size_t child, int32_t delta) {
#if defined(__SSE2__)
    const __m128i from = _mm_set1_epi32(static_cast<int32_t>(child) - 1);
    const __m128i add = _mm_set1_epi32(delta);
    auto* v = reinterpret_cast<__m128i*>(upTo);
    for (int32_t part = 0; part < 4; ++part) {
        const __m128i places = _mm_setr_epi32(4 * part, 4 * part + 1, 4 * part + 2, 4 * part + 3);
        const __m128i at = _mm_and_si128(_mm_cmpgt_epi32(places, from), add);
        _mm_store_si128(v + part, _mm_add_epi32(_mm_load_si128(v + part), at));
    }
#else
    for (size_t i = child; i < 16; ++i) upTo[i] += delta;
#endif
}

}  // namespace

void CShufflePool::clear() {
    aheadPick_ = kNoPick;
    slots_.clear();
    words_.clear();
    counts_.clear();
    levels_ = 0;
    leafNodes_ = 0;
    where_.clear();
    indexed_ = true;
    live_ = 0;
}

const size_t* CShufflePool::Find(const PLEntry* entry) {
    if (!indexed_) IndexSlots();
    // A taken entry's record stays behind until the next rebuild; it counts
    // only while its slot still holds the entry.
    const size_t* slot = where_.find(entry);
    return slot != nullptr && *slot < slots_.size() && slots_[*slot].entry == entry ? slot
                                                                                    : nullptr;
}

void CShufflePool::IndexSlots() {
    where_ = {};
    where_.reserve(live_);
    for (size_t slot = 0; slot < slots_.size(); ++slot)
        if (slots_[slot].entry != nullptr) where_.assign(slots_[slot].entry, slot);
    indexed_ = true;
}

CShufflePool::SSlot CShufflePool::SlotFor(const SDrawn& drawn) {
    SSlot slot{drawn.entry, FlatMark(drawn.id), 0};
    if (drawn.node != nullptr) {
        const auto offset = static_cast<int64_t>(reinterpret_cast<uintptr_t>(drawn.node) -
                                                 reinterpret_cast<uintptr_t>(drawn.entry));
        if (offset >= INT32_MIN && offset <= INT32_MAX)
            slot.nodeOffset = static_cast<int32_t>(offset);
    }
    return slot;
}

bool CShufflePool::DistinctByOrdinal(const std::vector<SSlot>& order) {
    std::vector<uint64_t> seen((order.size() + kWordBits - 1) / kWordBits, 0);
    // The ordinals lie in lines of their own (the entries were last read at
    // their ids): asked for some entries ahead.
    constexpr size_t kAhead = 8;
    for (size_t at = 0; at < order.size(); ++at) {
        if (at + kAhead < order.size() && order[at + kAhead].entry != nullptr)
            __builtin_prefetch(&order[at + kAhead].entry->ordinal);
        const SSlot& drawn = order[at];
        if (drawn.entry == nullptr) return false;
        const auto ordinal = static_cast<size_t>(static_cast<uint32_t>(drawn.entry->ordinal));
        if (ordinal >= order.size()) return false;
        uint64_t& word = seen[ordinal / kWordBits];
        const uint64_t bit = uint64_t{1} << (ordinal % kWordBits);
        if ((word & bit) != 0) return false;
        word |= bit;
    }
    return true;
}

void CShufflePool::CountAll() {
    counts_.clear();
    levels_ = 0;
    leafNodes_ = 0;
    size_t children = words_.size();
    if (children == 0) return;
    // Each level's nodes from the totals of the level below (the words' bits
    // for the first), until one node holds them all.
    do {
        const size_t nodes = (children + kFanOut - 1) / kFanOut;
        const size_t below = levels_ == 0 ? 0 : levelAt_[levels_ - 1];
        levelAt_[levels_] = counts_.size();
        counts_.resize(counts_.size() + nodes);
        SCounts* level = counts_.data() + levelAt_[levels_];
        for (size_t node = 0; node < nodes; ++node) {
            int32_t sum = 0;
            for (size_t child = 0; child < kFanOut; ++child) {
                const size_t at = node * kFanOut + child;
                if (at < children) {
                    sum += levels_ == 0 ? static_cast<int32_t>(words_[at].upTo >> 56)
                                        : counts_[below + at].upTo[kFanOut - 1];
                }
                level[node].upTo[child] = sum;
            }
        }
        if (levels_ == 0) leafNodes_ = nodes;
        ++levels_;
        children = nodes;
    } while (children > 1 && levels_ < kMaxLevels);
}

void CShufflePool::reserve(size_t n) {
    slots_.reserve(n);
    words_.reserve(n / kWordBits + 1);
    where_.reserve(n);
}

void CShufflePool::Add(size_t word, int32_t delta) {
    size_t child = word;
    for (size_t level = 0; level < levels_; ++level) {
        AddFrom(counts_[levelAt_[level] + child / kFanOut].upTo, child % kFanOut, delta);
        child /= kFanOut;
    }
}

void CShufflePool::push_back(PLEntry* entry) {
    if (entry == nullptr || Find(entry) != nullptr) return;
    aheadPick_ = kNoPick;
    const size_t slot = slots_.size();
    const size_t word = slot / kWordBits;
    if (word == words_.size()) words_.push_back({});
    slots_.push_back(SlotFor({entry, entry->id, nullptr}));
    words_[word].bits |= uint64_t{1} << (slot % kWordBits);
    words_[word].upTo += RunningStep(slot % kWordBits);
    // A word inside the first level's nodes has its places there already
    // (holding the node's total); one past them needs the levels made again,
    // once per 1,024 slots.
    if (word / kFanOut < leafNodes_)
        Add(word, 1);
    else
        CountAll();
    where_.assign(entry, slot);
    ++live_;
}

void CShufflePool::Rebuild(std::vector<SSlot> order, bool unique) {
    // A fresh index sized for what stays: clearing the old one would sweep
    // the whole round's capacity at every halving.
    aheadPick_ = kNoPick;
    slots_.clear();
    words_.clear();
    counts_.clear();
    where_ = {};
    live_ = 0;
    if (unique || DistinctByOrdinal(order)) {
        // The index waits for its first look-up.
        slots_ = std::move(order);
        indexed_ = false;
    } else {
        reserve(order.size());
        for (const SSlot& drawn : order) {
            if (drawn.entry == nullptr || !where_.insert(drawn.entry, slots_.size())) continue;
            slots_.push_back(drawn);
        }
        indexed_ = true;
    }
    live_ = slots_.size();
    // Every slot live: each word full but the last.
    const size_t words = (live_ + kWordBits - 1) / kWordBits;
    const size_t last = live_ % kWordBits;
    words_.assign(words, {~uint64_t{0}, RunningCounts(~uint64_t{0})});
    if (last != 0) {
        words_.back().bits = (uint64_t{1} << last) - 1;
        words_.back().upTo = RunningCounts(words_.back().bits);
    }
    CountAll();
}

void CShufflePool::Compact() {
    std::vector<SSlot> order;
    order.reserve(live_);
    for (const SSlot& drawn : slots_)
        if (drawn.entry != nullptr) order.push_back(drawn);
    Rebuild(std::move(order), true);
}

void CShufflePool::assign(std::vector<PLEntry*> order) {
    std::vector<SSlot> slots;
    slots.reserve(order.size());
    for (PLEntry* entry : order)
        if (entry != nullptr) slots.push_back(SlotFor({entry, entry->id, nullptr}));
    Rebuild(std::move(slots), false);
}

void CShufflePool::assign(std::vector<SDrawn> order) {
    std::vector<SSlot> slots;
    slots.reserve(order.size());
    for (const SDrawn& drawn : order) slots.push_back(SlotFor(drawn));
    Rebuild(std::move(slots), false);
}

void CShufflePool::InsertBeforeId(uint64_t id, PLEntry* entry) {
    if (entry == nullptr || Find(entry) != nullptr) return;
    std::vector<SSlot> order;
    order.reserve(live_ + 1);
    bool placed = false;
    for (const SSlot& live : slots_) {
        if (live.entry == nullptr) continue;
        if (!placed && live.entry->id == id) {
            order.push_back(SlotFor({entry, entry->id, nullptr}));
            placed = true;
        }
        order.push_back(live);
    }
    if (!placed) order.push_back(SlotFor({entry, entry->id, nullptr}));
    Rebuild(std::move(order), true);
}

bool CShufflePool::Remove(const PLEntry* entry) {
    const size_t* found = Find(entry);
    if (found == nullptr) return false;
    RemoveSlot(*found);
    return true;
}

void CShufflePool::RemoveSlot(size_t slot) {
    // The entry's record in `where_` is left for the next rebuild (see Find):
    // erasing it cost a probe and a shift of its run on every draw.
    aheadPick_ = kNoPick;
    slots_[slot].entry = nullptr;
    SWord& word = words_[slot / kWordBits];
    word.bits &= ~(uint64_t{1} << (slot % kWordBits));
    word.upTo -= RunningStep(slot % kWordBits);
    Add(slot / kWordBits, -1);
    --live_;
    // Taken slots are dropped once they are fifteen in sixteen: as bits they
    // cost a draw little (one level of the tree per doubling at most), and a
    // round then copies a fifteenth of its entries again in all.
    if (slots_.size() > 64 && live_ < slots_.size() / 16) Compact();
}

PLEntry* CShufflePool::At(size_t k) const { return k < live_ ? slots_[SlotOf(k)].entry : nullptr; }

size_t CShufflePool::SlotOf(size_t k) const {
    // From the top node down, the child whose running count reaches k + 1,
    // then the live slot of the word found that brings it there. No jump
    // depends on the draw: which way it turns is a coin toss at every level.
    auto wanted = static_cast<int32_t>(k + 1);
    size_t child = 0;
    for (size_t level = levels_; level-- != 0;) {
        const int32_t* upTo = counts_[levelAt_[level] + child].upTo;
        const size_t below = ChildBelow(upTo, wanted);
        // The count of the children before it (none before the first).
        wanted -= upTo[(below - 1) % kFanOut] & -static_cast<int32_t>(below != 0);
        child = child * kFanOut + below;
    }
    // The drawn slot is at least this one (its word's slots before it are
    // live or taken); its line is on the way while the word is searched.
    __builtin_prefetch(
        &slots_[std::min(child * kWordBits + static_cast<size_t>(wanted - 1), slots_.size() - 1)]);
    return child * kWordBits +
           SelectBit(words_[child].bits, words_[child].upTo, static_cast<uint32_t>(wanted - 1));
}

PLEntry* CShufflePool::Take(size_t k) {
    if (k >= live_) return nullptr;
    const size_t slot = SlotOf(k);
    PLEntry* entry = slots_[slot].entry;
    RemoveSlot(slot);
    return entry;
}

}  // namespace ovix::mp
