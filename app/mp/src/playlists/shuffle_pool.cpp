#include "playlists/shuffle_pool.h"

#include <algorithm>
#include <utility>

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

// The place (0-63) of the r-th set bit of `word` (r below its count), from
// the bytes' running counts: no loop over the bits, no jump that depends on
// the draw, and no instruction the base x86-64 set lacks.
size_t SelectBit(uint64_t word, uint32_t r) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    uint64_t counts = word - ((word >> 1) & 0x5555555555555555ull);
    counts = (counts & 0x3333333333333333ull) + ((counts >> 2) & 0x3333333333333333ull);
    counts = (counts + (counts >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    const uint64_t running = counts * kOnes;  // byte i: the set bits of bytes 0 to i
    // A byte's high bit stays where r reaches that byte's running count (each
    // count is at most 64, so no byte borrows from the next).
    const uint64_t reached = ((r * kOnes) | kHigh) - running;
    const size_t byte = static_cast<size_t>((((reached & kHigh) >> 7) * kOnes) >> 56);
    const auto before = static_cast<uint32_t>(((running << 8) >> (8 * byte)) & 0xFF);
    const auto bits = static_cast<size_t>((word >> (8 * byte)) & 0xFF);
    return byte * 8 + kByteSelect.place[bits][r - before];
}

}  // namespace

void CShufflePool::clear() {
    slots_.clear();
    live_bits_.clear();
    tree_.clear();
    where_.clear();
    live_ = 0;
    top_ = 0;
}

const size_t* CShufflePool::Find(const PLEntry* entry) const {
    // A taken entry's record stays behind until the next rebuild; it counts
    // only while its slot still holds the entry.
    const size_t* slot = where_.find(entry);
    return slot != nullptr && *slot < slots_.size() && slots_[*slot].entry == entry ? slot
                                                                                    : nullptr;
}

void CShufflePool::SetTop() {
    const size_t n = tree_.empty() ? 0 : tree_.size() - 1;
    top_ = 0;
    if (n == 0) return;
    top_ = 1;
    while (top_ * 2 <= n) top_ *= 2;
}

void CShufflePool::reserve(size_t n) {
    slots_.reserve(n);
    live_bits_.reserve(n / kWordBits + 1);
    tree_.reserve(n / kWordBits + 2);
    where_.reserve(n);
}

void CShufflePool::Add(size_t word, int delta) {
    for (size_t i = word + 1; i < tree_.size(); i += i & (~i + 1)) tree_[i] += delta;
}

void CShufflePool::push_back(PLEntry* entry) {
    if (entry == nullptr || Find(entry) != nullptr) return;
    if (tree_.empty()) tree_.push_back(0);
    const size_t slot = slots_.size();
    const size_t word = slot / kWordBits;
    if (word == live_bits_.size()) {
        live_bits_.push_back(0);
        // The new node counts the live slots of its range: the words before
        // it in the range (its own word is still empty).
        const size_t node = word + 1;
        const size_t low = node & (~node + 1);
        int32_t count = 0;
        for (size_t i = node - 1; i > node - low; i -= i & (~i + 1)) count += tree_[i];
        tree_.push_back(count);
        SetTop();
    }
    slots_.push_back({entry, entry->id, nullptr});
    live_bits_[word] |= uint64_t{1} << (slot % kWordBits);
    Add(word, 1);
    where_.assign(entry, slot);
    ++live_;
}

void CShufflePool::Rebuild(std::vector<SDrawn> order, bool unique) {
    // A fresh index sized for what stays: clearing the old one would sweep
    // the whole round's capacity at every halving.
    slots_.clear();
    live_bits_.clear();
    tree_.clear();
    where_ = {};
    live_ = 0;
    reserve(order.size());
    if (unique) {
        slots_ = std::move(order);
        for (size_t slot = 0; slot < slots_.size(); ++slot) where_.assign(slots_[slot].entry, slot);
    } else {
        for (const SDrawn& drawn : order) {
            if (drawn.entry == nullptr || where_.contains(drawn.entry)) continue;
            where_.assign(drawn.entry, slots_.size());
            slots_.push_back(drawn);
        }
    }
    live_ = slots_.size();
    // Every slot live: each word full but the last, each node adds its
    // count to its parent's, once.
    const size_t words = (live_ + kWordBits - 1) / kWordBits;
    const size_t last = live_ % kWordBits;
    live_bits_.assign(words, ~uint64_t{0});
    if (last != 0) live_bits_.back() = (uint64_t{1} << last) - 1;
    tree_.assign(words + 1, 0);
    for (size_t node = 1; node <= words; ++node) {
        tree_[node] += static_cast<int32_t>(node < words || last == 0 ? kWordBits : last);
        const size_t parent = node + (node & (~node + 1));
        if (parent <= words) tree_[parent] += tree_[node];
    }
    SetTop();
}

void CShufflePool::Compact() {
    std::vector<SDrawn> order;
    order.reserve(live_);
    for (const SDrawn& drawn : slots_)
        if (drawn.entry != nullptr) order.push_back(drawn);
    Rebuild(std::move(order), true);
}

void CShufflePool::assign(std::vector<PLEntry*> order) {
    std::vector<SDrawn> drawn;
    drawn.reserve(order.size());
    for (PLEntry* entry : order)
        if (entry != nullptr) drawn.push_back({entry, entry->id, nullptr});
    Rebuild(std::move(drawn), false);
}

void CShufflePool::InsertBeforeId(uint64_t id, PLEntry* entry) {
    if (entry == nullptr || Find(entry) != nullptr) return;
    std::vector<SDrawn> order;
    order.reserve(live_ + 1);
    bool placed = false;
    for (const SDrawn& live : slots_) {
        if (live.entry == nullptr) continue;
        if (!placed && live.entry->id == id) {
            order.push_back({entry, entry->id, nullptr});
            placed = true;
        }
        order.push_back(live);
    }
    if (!placed) order.push_back({entry, entry->id, nullptr});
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
    slots_[slot].entry = nullptr;
    live_bits_[slot / kWordBits] &= ~(uint64_t{1} << (slot % kWordBits));
    Add(slot / kWordBits, -1);
    --live_;
    // Taken slots are dropped once they are fifteen in sixteen: as bits they
    // cost a draw little (one level of the tree per doubling at most), and a
    // round then copies a fifteenth of its entries again in all.
    if (slots_.size() > 64 && live_ < slots_.size() / 16) Compact();
}

PLEntry* CShufflePool::At(size_t k) const { return k < live_ ? slots_[SlotOf(k)].entry : nullptr; }

size_t CShufflePool::SlotOf(size_t k) const {
    // The word where the count of live slots up to it reaches k + 1, then
    // the live slot of that word that brings it there.
    const size_t n = tree_.size() - 1;
    size_t node = 0;
    auto wanted = static_cast<int32_t>(k + 1);
    // Without branches: which way a draw's descent turns is a coin toss at
    // every level, and mispredicted jumps were most of its time.
    for (size_t step = top_; step != 0; step /= 2) {
        const size_t next = node + step;
        const int32_t count = tree_[std::min(next, n)];
        // All ones when the descent turns right (masks: a compiler turns
        // conditional moves back into jumps).
        const auto right =
            static_cast<size_t>(0) - static_cast<size_t>(static_cast<unsigned>(next <= n) &
                                                         static_cast<unsigned>(count < wanted));
        node += step & right;
        wanted -= count & static_cast<int32_t>(right);
    }
    return node * kWordBits + SelectBit(live_bits_[node], static_cast<uint32_t>(wanted - 1));
}

PLEntry* CShufflePool::Take(size_t k) {
    if (k >= live_) return nullptr;
    const size_t slot = SlotOf(k);
    PLEntry* entry = slots_[slot].entry;
    RemoveSlot(slot);
    return entry;
}

}  // namespace ovix::mp
