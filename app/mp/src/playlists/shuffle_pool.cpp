#include "playlists/shuffle_pool.h"

#include <utility>

#include "playlists/play_list.h"

namespace ovix::mp {

void CShufflePool::clear() {
    slots_.clear();
    tree_.clear();
    where_.clear();
    live_ = 0;
}

void CShufflePool::Add(size_t slot, int delta) {
    for (size_t i = slot + 1; i < tree_.size(); i += i & (~i + 1)) tree_[i] += delta;
}

void CShufflePool::push_back(PLEntry* entry) {
    if (entry == nullptr || where_.count(entry) != 0) return;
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
    where_[entry] = slot;
    ++live_;
}

void CShufflePool::Rebuild(std::vector<PLEntry*> order) {
    clear();
    slots_.reserve(order.size());
    for (PLEntry* entry : order) push_back(entry);
}

void CShufflePool::InsertBeforeId(uint64_t id, PLEntry* entry) {
    if (entry == nullptr || where_.count(entry) != 0) return;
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
    const auto found = where_.find(entry);
    if (found == where_.end()) return false;
    const size_t slot = found->second;
    where_.erase(found);
    slots_[slot] = nullptr;
    Add(slot, -1);
    --live_;
    // Taken slots are dropped once they outnumber the live ones.
    if (slots_.size() > 64 && live_ < slots_.size() / 2) {
        std::vector<PLEntry*> order(begin(), end());
        Rebuild(std::move(order));
    }
    return true;
}

PLEntry* CShufflePool::At(size_t k) const {
    if (k >= live_) return nullptr;
    // The slot where the count of live slots up to it reaches k + 1.
    const size_t n = tree_.size() - 1;
    size_t step = 1;
    while (step * 2 <= n) step *= 2;
    size_t node = 0;
    auto wanted = static_cast<int32_t>(k + 1);
    for (; step != 0; step /= 2) {
        if (node + step <= n && tree_[node + step] < wanted) {
            node += step;
            wanted -= tree_[node];
        }
    }
    return slots_[node];
}

PLEntry* CShufflePool::Take(size_t k) {
    PLEntry* entry = At(k);
    if (entry != nullptr) Remove(entry);
    return entry;
}

}  // namespace ovix::mp
