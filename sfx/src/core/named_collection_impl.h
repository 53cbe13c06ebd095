// The named collection behind INamedCollection.
#pragma once

#include <string>
#include <unordered_map>

#include "oxalib/memory.h"
#include "oxalib/mutex.h"
#include "oxalib/reference_counted.h"
#include "sfx/named_collection.h"

namespace ovix::OVIX_SFX_NS {

class CNamedCollection final : public INamedCollection,
                               public oxa::pointers::reference_counted,
                               public oxa::memory::class_linker {
public:
    CNamedCollection() = default;
    INamedCollection* Interface() { return this; }

    uint32_t AddRef() override { return add_ref(); }
    uint32_t Release() override { return release(); }
    uint64_t Get(const char* name) override;
    uint32_t Set(const char* name, uint64_t value) override;
    uint32_t Remove(const char* name) override;
    uint32_t RemoveByValue(uint64_t value) override;
    uint32_t GetCount() override;
    void Clear() override;
    bool First() override;
    bool Next() override;
    uint64_t Current() override;
    ovix::ISyncLock* GetSyncLock() override { return &lock_; }

private:
    using Map = std::unordered_map<std::string, uint64_t>;

    void Erase(Map::iterator it);

    Map entries_;
    // The entry at which the walk stands, or null. Elements keep their address
    // when the map grows, so the cursor survives additions (the order may change).
    Map::value_type* cursor_ = nullptr;
    ovix::common::ISyncLockT<oxa::threads::mutex> lock_;  // the caller's lock object
};

}  // namespace ovix::OVIX_SFX_NS
