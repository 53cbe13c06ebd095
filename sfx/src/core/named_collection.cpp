/*
 * Maps unique names to nonzero 64-bit values and walks them with a single built-in cursor. First
 * and Next move the cursor, Current reads it, and removals reset it when its entry goes. No method
 * here takes the collection's lock; callers that share it hold the lock themselves.
 */
#include "core/named_collection_impl.h"
#include "sfx/result.h"

namespace ovix::OVIX_SFX_NS {

uint64_t CNamedCollection::Get(const char* name) {
    if (name == nullptr) return 0;
    auto it = entries_.find(name);
    return it != entries_.end() ? it->second : 0;
}

// Zero is refused because Get and Current return it for "nothing there". An existing name keeps
// its old value.
uint32_t CNamedCollection::Set(const char* name, uint64_t value) {
    if (name == nullptr || value == 0) return result::kBadArgument;
    try {
        if (!entries_.try_emplace(name, value).second) return result::kNameExists;
    } catch (...) {
        return result::kNoMemory;
    }
    return result::kOk;
}

void CNamedCollection::Erase(Map::iterator it) {
    // A walk whose entry goes away ends.
    if (cursor_ == &*it) cursor_ = nullptr;
    entries_.erase(it);
}

uint32_t CNamedCollection::Remove(const char* name) {
    if (name == nullptr) return result::kBadArgument;
    auto it = entries_.find(name);
    if (it == entries_.end()) return result::kNotFound;
    Erase(it);
    return result::kOk;
}

// Scans the whole map and removes one match; if several names share the value, which one goes
// depends on the map's order.
uint32_t CNamedCollection::RemoveByValue(uint64_t value) {
    if (value == 0) return result::kBadArgument;
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->second == value) {
            Erase(it);
            return result::kOk;
        }
    }
    return result::kNotFound;
}

uint32_t CNamedCollection::GetCount() { return static_cast<uint32_t>(entries_.size()); }

void CNamedCollection::Clear() {
    cursor_ = nullptr;
    entries_.clear();
}

bool CNamedCollection::First() {
    cursor_ = entries_.empty() ? nullptr : &*entries_.begin();
    return cursor_ != nullptr;
}

bool CNamedCollection::Next() {
    if (cursor_ == nullptr) return false;
    // The cursor is an element pointer, which cannot be advanced, so the name is looked up again
    // to get an iterator. Past the last entry the walk ends until First is called.
    auto it = entries_.find(cursor_->first);
    if (it == entries_.end() || ++it == entries_.end()) {
        cursor_ = nullptr;
        return false;
    }
    cursor_ = &*it;
    return true;
}

uint64_t CNamedCollection::Current() { return cursor_ != nullptr ? cursor_->second : 0; }

}  // namespace ovix::OVIX_SFX_NS
