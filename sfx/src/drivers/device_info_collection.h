// The device list behind IDeviceInfoCollection.
#pragma once

#include <cstdint>
#include <vector>

#include "oxalib/mutex.h"
#include "oxalib/reference_counted.h"
#include "sfx/build.h"
#include "sfx/device_info.h"

namespace ovix::OVIX_SFX_NS {

// Holds device records, each paired with a selected flag, in one growable array, together with
// default output and input values that start at -1. Drivers add records through the static
// AddDevice, which gets the collection as an untyped pointer because it serves as a plain
// callback. The object's lifetime is reference counted through AddRef and Release, and GetSyncLock
// exposes a recursive lock for work that spans several calls.
class CDeviceInfoCollection final : public IDeviceInfoCollection,
                                    public oxa::pointers::reference_counted {
public:
    CDeviceInfoCollection();
    ~CDeviceInfoCollection() override;

    ovix::ISyncLock* GetSyncLock() override { return &lock_; }
    uint32_t Load(const char* api_key, ITagCollection* driver_options) override;
    SAudioDeviceInfo* GetAt(uint32_t index) override;
    SAudioDeviceInfo* Find(int64_t id, bool selected_only) override;
    SAudioDeviceInfo* GetDefaultOutput() override;
    SAudioDeviceInfo* GetDefaultInput() override;
    // Reads the size without taking lock_, so a caller that counts and then indexes has to hold
    // the lock across both steps.
    uint32_t GetCount() override { return static_cast<uint32_t>(entries_.size()); }
    uint32_t Match(uint32_t capability_mask, uint32_t kind_mask,
                   const SAudioFormat* filter) override;
    void SelectAll() override;
    bool First() override;
    bool Next() override;
    SAudioDeviceInfo* Current() override;
    uint32_t AddRef() override { return add_ref(); }
    uint32_t Release() override { return release(); }

    // For the API's enumeration.
    struct Entry {
        SAudioDeviceInfo info;
        bool selected;
    };
    void Clear();
    // The device-list function drivers call: appends a copy of at most 368
    // bytes over the empty record; answers 1 (go on).
    static uint32_t AddDevice(const SAudioDeviceInfo* info, uint32_t size, void* collection);
    void ChooseDefaults();
    ITagCollection* DriverOptions() const { return options_; }
    // Hands out the array itself, not a copy. Appending to it may move the entries, so a pointer
    // or reference to an Entry must not be kept across an append.
    std::vector<Entry>& Entries() { return entries_; }
    int32_t default_output_ = -1;
    int32_t default_input_ = -1;

private:
    std::vector<Entry> entries_;
    uint32_t position_ = 0;
    int32_t api_index_ = -1;
    ITagCollection* options_ = nullptr;
    ovix::common::ISyncLockT<oxa::threads::recursive_mutex> lock_;
};

// The creation entry of ILibrary::QueryInterface.
uint32_t CreateDeviceInfoCollection(const ovix::SIdRecord* id, void** out);

}  // namespace ovix::OVIX_SFX_NS
