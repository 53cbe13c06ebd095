// A map from object addresses or ids to small values, for a play list's hot
// look-ups (where an entry stands in the shuffle pool, its node in the
// history, the place of an entry id): one flat array probed linearly, so a
// look-up is a multiply and a few adjacent slots, and neither an insert nor
// an erase allocates once the array has grown. `std::unordered_map` spent a
// heap node on each insert and most of a draw's time in its buckets (and a
// division by a prime on each look-up).
//
// The key Key{} (a null address, id 0) is kept beside the array, so every key
// is allowed. Erasing shifts the probe run back over the hole, so no
// tombstones build up over a round of inserts and erases.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "playlists/place_iterator.h"

namespace ovix::mp {

// A key's hash in a flat index; its home in a table of 2^b slots is the top
// b bits. Fibonacci hashing: an address's low bits are alignment, and ids
// come in runs; the product's high bits spread both.
template <typename Key>
uint64_t FlatHash(Key key) {
    uint64_t bits = 0;
    if constexpr (std::is_pointer_v<Key>)
        bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key));
    else
        bits = static_cast<uint64_t>(key);
    return bits * 0x9E3779B97F4A7C15ull;
}
// Where `key` falls in any flat index of up to 2^32 slots, in 32 bits (the
// hash's top half): kept with an object, it asks for a look-up's line
// without the key itself (CFlatIndex::PrefetchMark).
template <typename Key>
uint32_t FlatMark(Key key) {
    return static_cast<uint32_t>(FlatHash(key) >> 32);
}

template <typename Key, typename Value>
class CFlatIndex {
public:
    struct Slot {
        Key key{};
        Value value{};
    };

    // Forward iteration over the stored keys and values, in no order.
    using const_iterator = CPlaceIterator<CFlatIndex, Slot>;
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, slots_.size() + 1}; }

    size_t size() const { return count_ + (hasEmptyKey_ ? 1 : 0); }
    bool empty() const { return size() == 0; }

    void clear() {
        hasEmptyKey_ = false;
        emptyKey_ = Slot{};
        if (count_ == 0) return;
        // Whole slots where they are plain bytes: one fill of full lines
        // instead of a store to every key (a new shuffle round clears a
        // history's index of twice its entries).
        if constexpr (std::is_trivially_copyable_v<Slot>)
            std::fill(slots_.begin(), slots_.end(), Slot{});
        else
            for (Slot& slot : slots_) slot.key = Key{};
        count_ = 0;
    }

    // Room for `n` keys without growing.
    void reserve(size_t n) {
        size_t capacity = 16;
        while (capacity / 2 < n) capacity *= 2;
        if (capacity > slots_.size()) Regrow(capacity);
    }

    Value* find(Key key) {
        if (key == Key{}) return hasEmptyKey_ ? &emptyKey_.value : nullptr;
        if (slots_.empty()) return nullptr;
        for (size_t at = Home(key);; at = (at + 1) & mask_) {
            if (slots_[at].key == key) return &slots_[at].value;
            if (slots_[at].key == Key{}) return nullptr;
        }
    }
    const Value* find(Key key) const { return const_cast<CFlatIndex*>(this)->find(key); }
    bool contains(Key key) const { return find(key) != nullptr; }
    // Starts loading the line a look-up of `key` reads first.
    void Prefetch(Key key) const {
        if (!slots_.empty()) __builtin_prefetch(&slots_[Home(key)]);
    }
    // Starts loading the line a look-up of the key of this FlatMark reads
    // first.
    void PrefetchMark(uint32_t mark) const {
        if (!slots_.empty() && shift_ >= 32) __builtin_prefetch(&slots_[mark >> (shift_ - 32)]);
    }

    void assign(Key key, Value value) {
        if (key == Key{}) {
            hasEmptyKey_ = true;
            emptyKey_.value = std::move(value);
            return;
        }
        if ((count_ + 1) * 2 > slots_.size()) Regrow(slots_.empty() ? 16 : slots_.size() * 2);
        size_t at = Home(key);
        for (; slots_[at].key != Key{}; at = (at + 1) & mask_) {
            if (slots_[at].key == key) {
                slots_[at].value = std::move(value);
                return;
            }
        }
        slots_[at] = {key, std::move(value)};
        ++count_;
    }

    // The value stored for `key`, or `make()` stored for it when the key is
    // not there yet (`added` then true): one probe for both. `make` must
    // leave this index alone.
    template <typename Make>
    Value& FindOrAdd(Key key, Make&& make, bool& added) {
        if (key == Key{}) {
            added = !hasEmptyKey_;
            if (added) emptyKey_.value = make();
            hasEmptyKey_ = true;
            return emptyKey_.value;
        }
        if ((count_ + 1) * 2 > slots_.size()) Regrow(slots_.empty() ? 16 : slots_.size() * 2);
        size_t at = Home(key);
        for (; slots_[at].key != Key{}; at = (at + 1) & mask_) {
            if (slots_[at].key == key) {
                added = false;
                return slots_[at].value;
            }
        }
        slots_[at] = {key, make()};
        ++count_;
        added = true;
        return slots_[at].value;
    }

    // Stores `value` for a key not there yet, in one probe; false (the
    // stored value kept) when the key is there.
    bool insert(Key key, Value value) {
        if (key == Key{}) {
            if (hasEmptyKey_) return false;
            hasEmptyKey_ = true;
            emptyKey_.value = std::move(value);
            return true;
        }
        if ((count_ + 1) * 2 > slots_.size()) Regrow(slots_.empty() ? 16 : slots_.size() * 2);
        size_t at = Home(key);
        for (; slots_[at].key != Key{}; at = (at + 1) & mask_)
            if (slots_[at].key == key) return false;
        slots_[at] = {key, std::move(value)};
        ++count_;
        return true;
    }

    bool erase(Key key) {
        if (key == Key{}) {
            const bool had = hasEmptyKey_;
            hasEmptyKey_ = false;
            emptyKey_ = Slot{};
            return had;
        }
        if (slots_.empty()) return false;
        size_t hole = Home(key);
        for (;; hole = (hole + 1) & mask_) {
            if (slots_[hole].key == Key{}) return false;
            if (slots_[hole].key == key) break;
        }
        // Later keys of the run move back into the hole unless their home
        // lies after the hole (between it and them, cyclically).
        for (size_t next = (hole + 1) & mask_; slots_[next].key != Key{};
             next = (next + 1) & mask_) {
            const size_t home = Home(slots_[next].key);
            if (((next - home) & mask_) >= ((next - hole) & mask_)) {
                slots_[hole] = std::move(slots_[next]);
                hole = next;
            }
        }
        slots_[hole] = Slot{};
        --count_;
        return true;
    }

private:
    friend const_iterator;
    // Place 0 is the empty key's; place i + 1 the table's slot i.
    size_t PlaceCount() const { return slots_.size() + 1; }
    bool PlaceLive(size_t at) const { return at == 0 ? hasEmptyKey_ : slots_[at - 1].key != Key{}; }
    const Slot& PlaceItem(size_t at) const { return at == 0 ? emptyKey_ : slots_[at - 1]; }

    size_t Home(Key key) const { return static_cast<size_t>(FlatHash(key) >> shift_); }

    void Regrow(size_t capacity) {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(capacity, Slot{});
        mask_ = capacity - 1;
        shift_ = 64;
        for (size_t c = capacity; c > 1; c /= 2) --shift_;
        count_ = 0;
        for (Slot& slot : old)
            if (slot.key != Key{}) assign(slot.key, std::move(slot.value));
    }

    std::vector<Slot> slots_;
    size_t mask_ = 0;
    unsigned shift_ = 64;
    size_t count_ = 0;
    bool hasEmptyKey_ = false;
    Slot emptyKey_{};
};

template <typename Value>
using CPointerIndex = CFlatIndex<const void*, Value>;

}  // namespace ovix::mp
