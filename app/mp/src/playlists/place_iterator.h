// Forward iteration over the places of a table that hold something, in
// place order, skipping the empty ones: the flat index's slots and the
// shuffle pool's entries walk alike. The owner answers PlaceCount(),
// PlaceLive(at) and PlaceItem(at).
#pragma once

#include <cstddef>
#include <iterator>

namespace ovix::mp {

template <typename Owner, typename Item>
class CPlaceIterator {
public:
    using value_type = Item;
    using difference_type = std::ptrdiff_t;
    using reference = const Item&;
    using pointer = const Item*;
    using iterator_category = std::forward_iterator_tag;
    CPlaceIterator() = default;
    CPlaceIterator(const Owner* owner, size_t at) : owner_(owner), at_(at) { Skip(); }
    reference operator*() const { return owner_->PlaceItem(at_); }
    pointer operator->() const { return &**this; }
    CPlaceIterator& operator++() {
        ++at_;
        Skip();
        return *this;
    }
    bool operator==(const CPlaceIterator& other) const { return at_ == other.at_; }
    bool operator!=(const CPlaceIterator& other) const { return at_ != other.at_; }

private:
    void Skip() {
        while (owner_ != nullptr && at_ < owner_->PlaceCount() && !owner_->PlaceLive(at_)) ++at_;
    }
    const Owner* owner_ = nullptr;
    size_t at_ = 0;
};

}  // namespace ovix::mp
