#include "playlists/shuffle_pool.h"

#include <algorithm>
#include <utility>

#include "playlists/play_list.h"

namespace ovix::mp {

void CShufflePool::clear() {
    slots_.clear();
    tree_.clear();
    where_.clear();
    live_ = 0;
    top_ = 0;
}

const size_t* CShufflePool::Find(const PLEntry* entry) const {
    // A taken entry's record stays behind until the next rebuild; it counts
    // only while its slot still holds the entry.
    const size_t* slot = where_.find(entry);
    return slot != nullptr && *slot < slots_.size() && slots_[*slot] == entry ? slot : nullptr;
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
    tree_.reserve(n + 1);
    where_.reserve(n);
}

void CShufflePool::Add(size_t slot, int delta) {
    for (size_t i = slot + 1; i < tree_.size(); i += i & (~i + 1)) tree_[i] += delta;
}

void CShufflePool::push_back(PLEntry* entry) {
    if (entry == nullptr || Find(entry) != nullptr) return;
    if (tree_.empty()) tree_.push_back(0);
    const size_t slot = slots_.size();
    slots_.push_back(entry);
    // The new node counts the live slots of its range: the ones before it
    // in the range, and itself.
    const size_t node = slot + 1;
    const size_t low = node & (~node + 1);
    int32_t count = 1;
    for (size_t i = node - 1; i > node - low; i -= i & (~i + 1)) count += tree_[i];
    tree_.push_back(count);
    where_.assign(entry, slot);
    ++live_;
    SetTop();
}

void CShufflePool::Rebuild(std::vector<PLEntry*> order) {
    // A fresh index sized for what stays: clearing the old one would sweep
    // the whole round's capacity at every halving.
    slots_.clear();
    tree_.clear();
    where_ = {};
    live_ = 0;
    reserve(order.size());
    for (PLEntry* entry : order) {
        if (entry == nullptr || where_.contains(entry)) continue;
        where_.assign(entry, slots_.size());
        slots_.push_back(entry);
    }
    live_ = slots_.size();
    // Every slot live: each node adds its count to its parent's, once.
    tree_.assign(live_ + 1, 0);
    for (size_t node = 1; node <= live_; ++node) {
        tree_[node] += 1;
        const size_t parent = node + (node & (~node + 1));
        if (parent <= live_) tree_[parent] += tree_[node];
    }
    SetTop();
}

void CShufflePool::assign(std::vector<PLEntry*> order) { Rebuild(std::move(order)); }

void CShufflePool::InsertBeforeId(uint64_t id, PLEntry* entry) {
    if (entry == nullptr || Find(entry) != nullptr) return;
    std::vector<PLEntry*> order;
    order.reserve(live_ + 1);
    bool placed = false;
    for (PLEntry* live : *this) {
        if (!placed && live->id == id) {
            order.push_back(entry);
            placed = true;
        }
        order.push_back(live);
    }
    if (!placed) order.push_back(entry);
    Rebuild(std::move(order));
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
    slots_[slot] = nullptr;
    Add(slot, -1);
    --live_;
    // Taken slots are dropped once they are three in four: a round then
    // copies a third of its entries again in all, not all of them.
    if (slots_.size() > 64 && live_ < slots_.size() / 4) {
        std::vector<PLEntry*> order(begin(), end());
        Rebuild(std::move(order));
    }
}

PLEntry* CShufflePool::At(size_t k) const { return k < live_ ? slots_[SlotOf(k)] : nullptr; }

size_t CShufflePool::SlotOf(size_t k) const {
    // The slot where the count of live slots up to it reaches k + 1.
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
    return node;
}

PLEntry* CShufflePool::Take(size_t k) {
    if (k >= live_) return nullptr;
    const size_t slot = SlotOf(k);
    PLEntry* entry = slots_[slot];
    // The caller reads the entry next (its id, to find its place); its line
    // arrives while the tree is updated.
    __builtin_prefetch(entry);
    RemoveSlot(slot);
    return entry;
}

}  // namespace ovix::mp
