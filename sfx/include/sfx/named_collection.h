// A small reference-counted dictionary from texts to opaque 64-bit values that
// the engine hands to its host (ILibrary::QueryInterface, kIdNamedCollection).
//
// No operation locks: a caller that shares a collection between threads takes
// the collection's lock object around every access. The cursor is one per
// collection, so two walks at once must not share a collection.
#pragma once

#include <cstdint>

#include "oxalib/interfaces.h"
#include "sfx/build.h"

namespace ovix::OVIX_SFX_NS {

class INamedCollection : public ovix::IRefCounted, public ovix::ISyncLockable {
public:
    // The value under the name; 0 when the name is null or absent.
    virtual uint64_t Get(const char* name) = 0;
    // 3 for a null name or value 0, 10 when the name is present (the stored
    // value stays), 2 when memory runs out; 0 when added. Names match exactly.
    virtual uint32_t Set(const char* name, uint64_t value) = 0;
    // 3 for null, 8 when absent.
    virtual uint32_t Remove(const char* name) = 0;
    // Removes the first entry in iteration order holding the value: 3 for 0, 8 when none.
    virtual uint32_t RemoveByValue(uint64_t value) = 0;
    virtual uint32_t GetCount() = 0;
    virtual void Clear() = 0;
    // Puts the cursor on the first entry; true when there is one.
    virtual bool First() = 0;
    // Moves the cursor on; true when it stands on an entry afterwards.
    virtual bool Next() = 0;
    // The value at the cursor, or 0.
    virtual uint64_t Current() = 0;
    // The lock object (borrowed; lives as long as the collection).
    ovix::ISyncLock* GetSyncLock() override = 0;
};

}  // namespace ovix::OVIX_SFX_NS
