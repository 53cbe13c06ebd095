// Audio devices as the engine describes them: one fixed-size record per device
// that an output or input driver can reach, and the device list that loads the
// devices of one driver API, names the default devices and lets its user
// select and walk them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "oxalib/interfaces.h"
#include "sfx/audio_format.h"
#include "sfx/build.h"

namespace ovix::OVIX_SFX_NS {

class ITagCollection;

// Capability bits of SAudioDeviceInfo::capabilities.
inline constexpr uint32_t kDeviceCapDefault = 0x1;  // the system default device
inline constexpr uint32_t kDeviceCapOutput = 0x2;
inline constexpr uint32_t kDeviceCapInput = 0x4;
inline constexpr uint32_t kDeviceCapHdmi = 0x80000;
inline constexpr uint32_t kDeviceCapBluetoothLe = 0x100000;

// One device. Drivers hand it to a device-list function together with its size;
// a shorter record is accepted (the rest keeps the empty record's values).
struct SAudioDeviceInfo {
    const char* apiKey;  // "API<ovixsfx>"; a list fills it in when a driver leaves it null
    int64_t id;          // position in its list; -1 in the empty record
    char name[256];      // at most 255 characters and a terminating zero
    uint32_t driverKind;
    uint32_t portKind;
    const char* driverKey;  // registry key of the owning driver ("DRV<default>")
    int64_t driverIndex;    // the driver's own device index; -1 in the empty record
    uint32_t capabilities;  // kDeviceCap* and driver-defined bits
    uint32_t reserved;
    SAudioFormat format;  // current format
    uint32_t formatMask;
    uint32_t rateMask;  // sample-rate bits (SampleRateToMask) of the rates the device takes
    uint32_t driverClass;
    uint32_t driverValues[5];
};
static_assert(sizeof(SAudioDeviceInfo) == 368);
static_assert(offsetof(SAudioDeviceInfo, id) == 8);
static_assert(offsetof(SAudioDeviceInfo, name) == 16);
static_assert(offsetof(SAudioDeviceInfo, driverKind) == 272);
static_assert(offsetof(SAudioDeviceInfo, driverKey) == 280);
static_assert(offsetof(SAudioDeviceInfo, driverIndex) == 288);
static_assert(offsetof(SAudioDeviceInfo, capabilities) == 296);
static_assert(offsetof(SAudioDeviceInfo, format) == 304);
static_assert(offsetof(SAudioDeviceInfo, formatMask) == 336);
static_assert(offsetof(SAudioDeviceInfo, rateMask) == 340);
static_assert(offsetof(SAudioDeviceInfo, driverClass) == 344);
static_assert(offsetof(SAudioDeviceInfo, driverValues) == 348);

// The empty device record: all zero but id, driverIndex and the sample kind.
inline constexpr SAudioDeviceInfo MakeEmptyDeviceInfo() {
    SAudioDeviceInfo info{};
    info.id = -1;
    info.driverIndex = -1;
    info.format.sampleKind = kSampleKindUnknown;
    return info;
}

// Called by a driver once per device with the record, its size and the user
// value; answers non-zero to go on, 0 to stop.
using DeviceInfoFn = uint32_t (*)(const SAudioDeviceInfo* info, uint32_t size, void* user);

// A list of devices. Reference counted. The list takes no lock of its own: a
// user that shares it between threads holds GetSyncLock() around its calls.
// Entries stay owned by the list and valid until its last Release.
class IDeviceInfoCollection : public ovix::ISyncLockable, public ovix::IRefCounted {
public:
    // Loads the devices of the API named by key ("API<ovixsfx>", any letter
    // case) once: 3 for a null or unknown key or an API the library lacks,
    // 9 without a started library, 0 (and no change) when already loaded.
    // The list keeps a reference on the driver options when given.
    virtual uint32_t Load(const char* api_key, ITagCollection* driver_options) = 0;
    // The entry at index, null outside the list.
    virtual SAudioDeviceInfo* GetAt(uint32_t index) = 0;
    // The first entry with this id (with selected_only: the first selected one), or null.
    virtual SAudioDeviceInfo* Find(int64_t id, bool selected_only) = 0;
    virtual SAudioDeviceInfo* GetDefaultOutput() = 0;
    virtual SAudioDeviceInfo* GetDefaultInput() = 0;
    virtual uint32_t GetCount() = 0;
    // Selects the entries with a capability bit in capability_mask whose driver
    // kind's bit (kind modulo 32) is in kind_mask and that pass the format
    // filter when one is given; deselects the rest. Answers the number selected.
    virtual uint32_t Match(uint32_t capability_mask, uint32_t kind_mask,
                           const SAudioFormat* filter) = 0;
    virtual void SelectAll() = 0;
    // Walks the selected entries: First makes the first one current, Next the
    // following one; both answer whether there was one.
    virtual bool First() = 0;
    virtual bool Next() = 0;
    // The current entry, null before First or after the end.
    virtual SAudioDeviceInfo* Current() = 0;
    uint32_t AddRef() override = 0;
    uint32_t Release() override = 0;
};

}  // namespace ovix::OVIX_SFX_NS

namespace ovix::mp::util {

// The bit of a sample rate in a rate mask (its bit number is the rate's code):
// 8000 -> 0x2 ... 45158400 -> 0x2000000; 0 for a rate without a bit.
uint32_t SampleRateToMask(uint32_t rate);

}  // namespace ovix::mp::util
