// The engine's store of metadata items (texts, numbers, pictures) under names
// such as "TNID__TITLE": ITagCollection and its implementation CTagCollection.
//
// Items are ordered by the lookup3 hash of their names (not by insertion);
// items whose names hash alike count as the same name and keep the order in
// which they were added. A collection is reference counted; it has no lock:
// one thread at a time fills or reads it, and its single cursor allows one
// iteration at a time. Only AddRef and Release may come from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <new>

#include "oxalib/interfaces.h"
#include "oxalib/memory.h"
#include "oxalib/reference_counted.h"
#include "sfx/build.h"
#include "sfx/tag_item.h"

namespace ovix::OVIX_SFX_NS {

using ::ovix::sfx::kTagDataBorrowed;
using ::ovix::sfx::kTagDataHandedOver;
using ::ovix::sfx::kTagKindNumber;
using ::ovix::sfx::kTagKindPicture;
using ::ovix::sfx::kTagKindText;
using ::ovix::sfx::kTagKindText16;
using ::ovix::sfx::kTagNameBorrowed;
using ::ovix::sfx::kTagPictureBorrowed;
using ::ovix::sfx::kTagPictureHandedOver;
using ::ovix::sfx::STagItem;
using ::ovix::sfx::STagPicture;

// The record returned by Find and Current belongs to the collection: read it,
// never change or free it; it stays valid until that item is removed, the
// collection is cleared or the collection goes.
class ITagCollection : public ovix::ICloneable<ITagCollection>, public ovix::IRefCounted {
public:
    // Clone (from ICloneable): a new collection (count 1, replace-on-add off)
    // with copies of all items in the same order; null when a copy fails.

    // On: every later Add first removes one item of the same name.
    virtual void SetReplaceOnAdd(bool on) = 0;
    // The first item (in order) of the name's key, or null (also for a null name).
    virtual const STagItem* Find(const char* name) = 0;
    // 0 added; 3 for a null record, name or data, a size of 0, or a picture
    // item smaller than its record; 2 when a copy cannot be made (the caller
    // then keeps whatever it meant to hand over). Moves the cursor to the end.
    virtual uint32_t Add(const STagItem* item) = 0;
    // 0 removed (the first item of the key); 3 for a null name; 8 when absent.
    virtual uint32_t Remove(const char* name) = 0;
    virtual uint32_t GetCount() = 0;
    // Replaces the items by copies of other's (null empties this collection);
    // walks other with its cursor and leaves that on its first item.
    virtual void CopyFrom(ITagCollection* other) = 0;
    virtual void Clear() = 0;
    // Size other than 0: the block resized, or a new one for null (16-byte
    // aligned, foundation allocator), null when memory runs out. Size 0: the
    // block is freed, null. Blocks for kTagDataHandedOver come from here.
    virtual void* ReallocData(void* block, uint32_t size) = 0;
    // Cursor to the first item; true when there is one.
    virtual bool First() = 0;
    // Cursor one item on; false when it was at the end or reaches it now.
    virtual bool Next() = 0;
    // The item under the cursor, or null at the end.
    virtual const STagItem* Current() = 0;
};

class CTagCollection final : public ITagCollection,
                             public oxa::memory::class_linker,
                             public oxa::pointers::reference_counted {
public:
    CTagCollection() = default;
    ~CTagCollection() override;

    // The item copy both builds' collections share.
    static bool CopyItem(STagItem* dst, const STagItem* src) {
        return ::ovix::sfx::tags::CopyItem(dst, src);
    }

    ITagCollection* Clone() override;
    void SetReplaceOnAdd(bool on) override { replace_on_add_ = on; }
    const STagItem* Find(const char* name) override;
    uint32_t Add(const STagItem* item) override;
    uint32_t Remove(const char* name) override;
    uint32_t GetCount() override { return static_cast<uint32_t>(items_.size()); }
    void CopyFrom(ITagCollection* other) override;
    void Clear() override;
    void* ReallocData(void* block, uint32_t size) override;
    bool First() override;
    bool Next() override;
    const STagItem* Current() override;
    uint32_t AddRef() override { return add_ref(); }
    uint32_t Release() override { return release(); }

    // The key of a name: lookup3 over its bytes without the terminator.
    static uint32_t KeyOf(const char* name);

private:
    // Tree nodes are blocks of the foundation allocator's pool, 8-byte aligned
    // as the node's members need (a value in a node's room is placed at 16
    // bytes by the item copy itself).
    template <class T>
    struct NodeAllocator {
        using value_type = T;
        static_assert(alignof(T) <= 8);
        NodeAllocator() noexcept = default;
        template <class U>
        NodeAllocator(const NodeAllocator<U>&) noexcept {}
        T* allocate(size_t n) {
            if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
            void* p = oxa::memory::allocate(n * sizeof(T));
            if (p == nullptr) throw std::bad_alloc();
            return static_cast<T*>(p);
        }
        void deallocate(T* p, size_t) noexcept { oxa::memory::free(p); }
        template <class U>
        bool operator==(const NodeAllocator<U>&) const noexcept {
            return true;
        }
    };
    // A stored record and the room its node keeps for the item's name and a
    // small value (tags::CopyItem with a room), so that reading an item
    // touches one block where a name and a value of their own made three.
    // The room fills the node's pool block of 128 bytes with the tree's links
    // and key, the record and the pool's owner word.
    static constexpr uint32_t kRoom = 48;
    struct SStored {
        SStored() : item{} {}  // the room is written before it is read
        STagItem item;
        unsigned char room[kRoom];
    };
    using Tree = std::multimap<uint32_t, SStored, std::less<uint32_t>,
                               NodeAllocator<std::pair<const uint32_t, SStored>>>;
    static_assert(4 * sizeof(void*) + sizeof(Tree::value_type) + 8 <= 128);

    // Copies an item into a new node behind the items of its key (the node is
    // made first, so nothing can fail once the copy has taken a part over).
    // 0, or 2 when the node or the copy cannot be made.
    static uint32_t InsertCopy(Tree& tree, const STagItem& item);
    // Frees what a stored item owns outside its node.
    static void FreeStored(SStored& stored);

    Tree items_;
    Tree::iterator cursor_ = items_.end();
    bool replace_on_add_ = false;
};

// Body of object creation by interface id for the tag collection: a new empty
// collection with one reference, stored as ITagCollection*; 0, or 2 without
// memory (4 for a null out pointer).
uint32_t CreateTagCollection(const ovix::SIdRecord* id, void** out);

}  // namespace ovix::OVIX_SFX_NS
