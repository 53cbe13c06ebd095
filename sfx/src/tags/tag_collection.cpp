// CTagCollection: items in a multimap keyed by the lookup3 hash of their names,
// each item's name and small value in its own node.

#include "sfx/tag_collection.h"

#include <cstring>
#include <tuple>
#include <utility>

#include "oxalib/hash.h"
#include "oxalib/memory.h"
#include "oxalib/module.h"
#include "oxalib/text.h"

namespace ovix::OVIX_SFX_NS {

CTagCollection::~CTagCollection() { Clear(); }

void CTagCollection::FreeStored(SStored& stored) {
    ::ovix::sfx::tags::FreeItem(&stored.item, stored.room, kRoom);
}

uint32_t CTagCollection::KeyOf(const char* name) {
    return oxa::hash::hash_bytes(name, static_cast<uint32_t>(oxa::strings::length(name)));
}

uint32_t CTagCollection::InsertCopy(Tree& tree, const STagItem& item) {
    Tree::iterator node;
    try {
        // multimap places a new node behind every node of an equal key.
        node = tree.emplace(std::piecewise_construct, std::forward_as_tuple(KeyOf(item.name)),
                            std::forward_as_tuple());
    } catch (...) {
        return ovix::result::out_of_memory;
    }
    SStored& stored = node->second;
    if (!::ovix::sfx::tags::CopyItem(&stored.item, &item, stored.room, kRoom)) {
        tree.erase(node);
        return ovix::result::out_of_memory;
    }
    return ovix::result::ok;
}

ITagCollection* CTagCollection::Clone() {
    auto* clone = new (std::nothrow) CTagCollection();
    if (clone != nullptr) {
        for (bool more = First(); more; more = Next()) {
            const STagItem* item = Current();
            if (item == nullptr) break;
            if (InsertCopy(clone->items_, *item) != ovix::result::ok) {
                clone->Release();
                clone = nullptr;
                break;
            }
        }
    }
    First();
    return clone;
}

const STagItem* CTagCollection::Find(const char* name) {
    if (name == nullptr) return nullptr;
    const uint32_t key = KeyOf(name);
    auto it = items_.lower_bound(key);
    return (it != items_.end() && it->first == key) ? &it->second.item : nullptr;
}

uint32_t CTagCollection::Add(const STagItem* item) {
    if (item == nullptr || item->name == nullptr || item->data == nullptr || item->size == 0)
        return ovix::result::bad_argument;
    // A picture's record is read whole; a smaller block would be read past its end.
    if (item->kind == kTagKindPicture && item->size < sizeof(STagPicture))
        return ovix::result::bad_argument;
    if (replace_on_add_) Remove(item->name);
    const uint32_t rc = InsertCopy(items_, *item);
    if (rc != ovix::result::ok) return rc;
    cursor_ = items_.end();
    return ovix::result::ok;
}

uint32_t CTagCollection::Remove(const char* name) {
    if (name == nullptr) return ovix::result::bad_argument;
    const uint32_t key = KeyOf(name);
    auto it = items_.lower_bound(key);
    if (it == items_.end() || it->first != key) return ovix::result::failed;
    // The cursor stays where it was, unless its item goes: then it rests at the
    // end instead of on a freed node.
    if (cursor_ == it) cursor_ = items_.end();
    FreeStored(it->second);
    items_.erase(it);
    return ovix::result::ok;
}

void CTagCollection::CopyFrom(ITagCollection* other) {
    if (other == this) return;
    Clear();
    if (other == nullptr) return;
    for (bool more = other->First(); more; more = other->Next()) {
        const STagItem* item = other->Current();
        if (item == nullptr) break;
        Add(item);  // an item that cannot be added is skipped
    }
    other->First();
}

void CTagCollection::Clear() {
    for (auto& entry : items_) FreeStored(entry.second);
    items_.clear();
    cursor_ = items_.end();
}

void* CTagCollection::ReallocData(void* block, uint32_t size) {
    if (size == 0) {
        oxa::memory::aligned_free(block);
        return nullptr;
    }
    return oxa::memory::aligned_reallocate(block, size, 16);
}

bool CTagCollection::First() {
    cursor_ = items_.begin();
    return cursor_ != items_.end();
}

bool CTagCollection::Next() {
    if (cursor_ == items_.end()) return false;
    ++cursor_;
    return cursor_ != items_.end();
}

const STagItem* CTagCollection::Current() {
    return cursor_ != items_.end() ? &cursor_->second.item : nullptr;
}

uint32_t CreateTagCollection(const ovix::SIdRecord*, void** out) {
    if (out == nullptr) return ovix::result::missing_out;
    auto* collection = new (std::nothrow) CTagCollection();
    if (collection == nullptr) return ovix::result::out_of_memory;
    *out = static_cast<ITagCollection*>(collection);
    return ovix::result::ok;
}

}  // namespace ovix::OVIX_SFX_NS
