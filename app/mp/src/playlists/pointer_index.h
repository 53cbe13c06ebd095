// A map from object addresses to small values, for the shuffle order's hot
// look-ups (where an entry stands in the pool, its node in the history): one
// flat array probed linearly, so a look-up is a multiply and a few adjacent
// slots, and neither an insert nor an erase allocates once the array has
// grown. `std::unordered_map` spent a heap node on each insert and most of a
// draw's time in its buckets.
//
// Keys are non-null. Erasing shifts the probe run back over the hole, so no
// tombstones build up over a round of inserts and erases.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace ovix::mp {

template <typename Value>
class CPointerIndex {
public:
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }

    void clear() {
        if (count_ == 0) return;
        for (Slot& slot : slots_) slot.key = nullptr;
        count_ = 0;
    }

    // Room for `n` keys without growing.
    void reserve(size_t n) {
        size_t capacity = 16;
        while (capacity / 2 < n) capacity *= 2;
        if (capacity > slots_.size()) Regrow(capacity);
    }

    Value* find(const void* key) {
        if (slots_.empty()) return nullptr;
        for (size_t at = Home(key);; at = (at + 1) & mask_) {
            if (slots_[at].key == key) return &slots_[at].value;
            if (slots_[at].key == nullptr) return nullptr;
        }
    }
    const Value* find(const void* key) const { return const_cast<CPointerIndex*>(this)->find(key); }
    bool contains(const void* key) const { return find(key) != nullptr; }

    void assign(const void* key, Value value) {
        if ((count_ + 1) * 2 > slots_.size()) Regrow(slots_.empty() ? 16 : slots_.size() * 2);
        size_t at = Home(key);
        for (; slots_[at].key != nullptr; at = (at + 1) & mask_) {
            if (slots_[at].key == key) {
                slots_[at].value = std::move(value);
                return;
            }
        }
        slots_[at] = {key, std::move(value)};
        ++count_;
    }

    bool erase(const void* key) {
        if (slots_.empty()) return false;
        size_t hole = Home(key);
        for (;; hole = (hole + 1) & mask_) {
            if (slots_[hole].key == nullptr) return false;
            if (slots_[hole].key == key) break;
        }
        // Later keys of the run move back into the hole unless their home
        // lies after the hole (between it and them, cyclically).
        for (size_t next = (hole + 1) & mask_; slots_[next].key != nullptr;
             next = (next + 1) & mask_) {
            const size_t home = Home(slots_[next].key);
            if (((next - home) & mask_) >= ((next - hole) & mask_)) {
                slots_[hole] = std::move(slots_[next]);
                hole = next;
            }
        }
        slots_[hole].key = nullptr;
        --count_;
        return true;
    }

private:
    struct Slot {
        const void* key = nullptr;
        Value value{};
    };

    size_t Home(const void* key) const {
        // Fibonacci hashing of the address; its low bits are alignment.
        const auto bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key));
        return static_cast<size_t>((bits * 0x9E3779B97F4A7C15ull) >> shift_);
    }

    void Regrow(size_t capacity) {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(capacity, Slot{});
        mask_ = capacity - 1;
        shift_ = 64;
        for (size_t c = capacity; c > 1; c /= 2) --shift_;
        count_ = 0;
        for (Slot& slot : old)
            if (slot.key != nullptr) assign(slot.key, std::move(slot.value));
    }

    std::vector<Slot> slots_;
    size_t mask_ = 0;
    unsigned shift_ = 64;
    size_t count_ = 0;
};

}  // namespace ovix::mp
