// Driver APIs: the engine's abstraction of an external device, listener and
// source API. The engine's own API ("API<ovixsfx>") enumerates the devices of
// every registered driver; nearly all of its other operations are fixed
// answers, because the engine does its own mixing.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "oxalib/mutex.h"
#include "sfx/build.h"
#include "sfx/device_info.h"

namespace ovix::OVIX_SFX_NS {

// Declares one abstract table of operations and the single implementation the library supplies for
// itself. Callers hold an IOSApi pointer obtained from CreateNativeApi, check Ready, go through
// the virtual operations and hand the object back to DestroyApi. Per-device values live in
// device_t records, passed by pointer to nearly every stateful operation, while the set of
// devices, the ready flag and the cached device list are shared in the base class. Since the base
// is itself a recursive mutex, a thread that already holds the API lock can call another operation
// that takes it again.
class CDeviceInfoCollection;

// What FillCapabilities fills.
struct SApiCapabilities {
    // The one field the caller sets before the call; the others are results.
    uint32_t speakerMask;  // in
    // At most 21, since higher mask bits do not count; a mask of 0x3 gives 2.
    uint32_t count;        // bits set in bits 0 to 20 of the speaker mask
    uint32_t streams;
    uint32_t maximum;
    uint32_t effectMask;
    uint32_t filterMask;
};

// The API lock is the object itself. Operations that keep no state answer fixed values.
class IOSApi : public oxa::threads::recursive_mutex {
public:
    // The listener attributes a device of the API stores.
    struct device_t {
        int32_t integer = 0;
        float real = 0;
        float position[3] = {};
        float velocity[3] = {};
        // Six floats handled as one block; the orientation calls pass only a pointer, with no
        // length, so the caller's array has to match this size.
        float orientation[6] = {};
        // A new device starts at gain 0, not 1, until a gain is set.
        float gain = 0;
        uint32_t maximum = 0;
        uint64_t changes = 0;
    };

    // Leaves the device set empty, ready_ false and cached_ null, so a derived class has to raise
    // ready_ itself.
    IOSApi() = default;
    // Virtual, so that deleting through an IOSApi pointer also runs the derived destructor and
    // frees its members.
    virtual ~IOSApi();

    // The number in a SlotNN name is its place in this declaration order, counted from 1 after the
    // destructor; named operations take up numbers too, so RemoveDevice is 2 and FillCapabilities
    // is 58. Inserting or moving an entry breaks that numbering and shifts the virtual table for
    // everything built against it.
    virtual intptr_t Slot01() = 0;
    virtual bool RemoveDevice(device_t* device) = 0;
    virtual void SetDeviceInteger(device_t* device, int32_t value) = 0;
    virtual const char* GetApiInfo() = 0;
    virtual void SetDeviceFloat(device_t* device, float value) = 0;
    virtual intptr_t Slot06(intptr_t argument) = 0;
    virtual intptr_t Slot07() = 0;
    virtual intptr_t Slot08() = 0;
    virtual bool QueryDevice(device_t* device, uint32_t code, int32_t* out) = 0;
    virtual uint32_t EnumerateDevices(CDeviceInfoCollection* collection) = 0;
    virtual intptr_t Slot11() = 0;
    virtual void GetRendererName(std::string* out) = 0;
    virtual intptr_t Slot13() = 0;
    virtual intptr_t Slot14() = 0;
    // Operations returning IOSApi* let calls be chained; the engine's own API returns itself from
    // each of them.
    virtual IOSApi* Slot15() = 0;
    virtual IOSApi* Slot16() = 0;
    virtual IOSApi* Slot17() = 0;
    virtual intptr_t Slot18() = 0;
    virtual intptr_t Slot19() = 0;
    virtual IOSApi* Slot20() = 0;
    virtual intptr_t Slot21() = 0;
    virtual intptr_t Slot22() = 0;
    virtual intptr_t Slot23() = 0;
    virtual intptr_t Slot24() = 0;
    virtual intptr_t Slot25() = 0;
    virtual intptr_t Slot26() = 0;
    virtual intptr_t Slot27() = 0;
    virtual intptr_t Slot28() = 0;
    virtual intptr_t Slot29() = 0;
    virtual intptr_t Slot30() = 0;
    virtual intptr_t Slot31() = 0;
    virtual intptr_t Slot32() = 0;
    virtual IOSApi* Slot33() = 0;
    virtual IOSApi* Slot34() = 0;
    virtual IOSApi* Slot35() = 0;
    virtual intptr_t Slot36() = 0;
    virtual IOSApi* Slot37() = 0;
    virtual void SetSourceGain(device_t* device, float gain) = 0;
    virtual float GetSourceGain(device_t* device) = 0;
    virtual void SetSourcePosition(device_t* device, float x, float y, float z) = 0;
    // The results are 32-bit integers although the setter takes floats, so pointers to float
    // variables do not fit here.
    virtual void GetSourcePosition(device_t* device, int32_t* x, int32_t* y, int32_t* z) = 0;
    virtual void SetSourceVelocity(device_t* device, float x, float y, float z) = 0;
    virtual void GetSourceVelocity(device_t* device, int32_t* x, int32_t* y, int32_t* z) = 0;
    virtual void SetSourceOrientation(device_t* device, const float* orientation) = 0;
    // Unlike the position and velocity getters, this one delivers floats.
    virtual void GetSourceOrientation(device_t* device, float* orientation) = 0;
    virtual IOSApi* SetDistanceScale(float scale) = 0;
    virtual float Slot47() = 0;
    // Takes neither a device nor a value, unlike the other source setters.
    virtual IOSApi* SetSourceDirectivity() = 0;
    virtual IOSApi* Slot49() = 0;
    virtual intptr_t Slot50() = 0;
    virtual intptr_t Slot51() = 0;
    virtual intptr_t Slot52() = 0;
    virtual const char* Slot53() = 0;
    virtual intptr_t Slot54() = 0;
    virtual intptr_t Slot55() = 0;
    virtual intptr_t Slot56() = 0;
    virtual intptr_t Slot57() = 0;
    // The structure carries both input and output, so speakerMask must be filled in before the
    // call.
    virtual void FillCapabilities(device_t* device, SApiCapabilities* capabilities) = 0;
    virtual intptr_t Slot59() = 0;
    virtual intptr_t Slot60() = 0;
    virtual intptr_t Slot61() = 0;
    virtual intptr_t Slot62() = 0;
    virtual intptr_t Slot63() = 0;
    virtual intptr_t Slot64() = 0;
    virtual intptr_t Slot65() = 0;
    virtual intptr_t Slot66() = 0;
    virtual intptr_t Slot67() = 0;
    virtual intptr_t Slot68() = 0;
    virtual intptr_t Slot69() = 0;
    virtual intptr_t Slot70() = 0;
    virtual intptr_t Slot71() = 0;
    virtual intptr_t Slot72() = 0;

    // Takes no lock and reads a plain bool; a caller that may run while another thread changes the
    // flag needs the API lock around it.
    bool Ready() const { return ready_; }
    // A list whose devices loading copies instead of enumerating; the API
    // keeps a reference and releases it when destroyed.
    void SetCachedDeviceList(IDeviceInfoCollection* list);
    // Hands out the pointer without adding a reference, so it is valid only as long as the API
    // keeps the list. Null means no list was set.
    IDeviceInfoCollection* CachedDeviceList() const { return cached_; }

protected:
    // Keyed by address, so adding the same device twice keeps one entry. The set holds plain
    // pointers: erasing an entry does not free the device.
    std::set<device_t*> devices_;  // guarded by the API lock
    bool ready_ = false;
    // Holds a counted reference, so replacing the pointer directly would upset the count; go
    // through SetCachedDeviceList.
    IDeviceInfoCollection* cached_ = nullptr;
};

// The engine's own API.
class IOSApi_oVix final : public IOSApi {
public:
    IOSApi_oVix();
    ~IOSApi_oVix() override;

    // The inline answers below read no member and touch no device, so they need no lock.
    intptr_t Slot01() override { return 0; }
    bool RemoveDevice(device_t* device) override;
    void SetDeviceInteger(device_t* device, int32_t value) override;
    const char* GetApiInfo() override;
    void SetDeviceFloat(device_t* device, float value) override;
    // The only inline answer that depends on its input: the argument comes back unchanged.
    intptr_t Slot06(intptr_t argument) override { return argument; }
    intptr_t Slot07() override { return 0; }
    intptr_t Slot08() override { return 1; }
    bool QueryDevice(device_t* device, uint32_t code, int32_t* out) override;
    uint32_t EnumerateDevices(CDeviceInfoCollection* collection) override;
    // The largest int32_t value, which also fits where intptr_t has 32 bits.
    intptr_t Slot11() override { return 2147483647; }
    void GetRendererName(std::string* out) override;
    intptr_t Slot13() override { return 0; }
    intptr_t Slot14() override { return 0; }
    // Returns the same object, not a new one, so the result must not be destroyed separately.
    IOSApi* Slot15() override { return this; }
    IOSApi* Slot16() override { return this; }
    IOSApi* Slot17() override { return this; }
    intptr_t Slot18() override { return 0; }
    intptr_t Slot19() override { return 0; }
    IOSApi* Slot20() override { return this; }
    intptr_t Slot21() override { return 0; }
    intptr_t Slot22() override { return 0; }
    intptr_t Slot23() override { return 0; }
    intptr_t Slot24() override { return 0; }
    intptr_t Slot25() override { return 0; }
    intptr_t Slot26() override { return 0; }
    intptr_t Slot27() override { return 0; }
    intptr_t Slot28() override { return 0; }
    intptr_t Slot29() override { return 0; }
    intptr_t Slot30() override { return 0; }
    intptr_t Slot31() override { return 0; }
    intptr_t Slot32() override { return 0; }
    IOSApi* Slot33() override { return this; }
    IOSApi* Slot34() override { return this; }
    IOSApi* Slot35() override { return this; }
    intptr_t Slot36() override { return 7; }
    IOSApi* Slot37() override { return this; }
    void SetSourceGain(device_t* device, float gain) override;
    float GetSourceGain(device_t* device) override;
    void SetSourcePosition(device_t* device, float x, float y, float z) override;
    void GetSourcePosition(device_t* device, int32_t* x, int32_t* y, int32_t* z) override;
    void SetSourceVelocity(device_t* device, float x, float y, float z) override;
    void GetSourceVelocity(device_t* device, int32_t* x, int32_t* y, int32_t* z) override;
    void SetSourceOrientation(device_t* device, const float* orientation) override;
    void GetSourceOrientation(device_t* device, float* orientation) override;
    // The scale is dropped: after SetDistanceScale(2.0f), Slot47 still answers 1.0f.
    IOSApi* SetDistanceScale(float) override { return this; }
    float Slot47() override { return 1.0f; }
    IOSApi* SetSourceDirectivity() override { return this; }
    IOSApi* Slot49() override { return this; }
    intptr_t Slot50() override { return 0; }
    intptr_t Slot51() override { return 0; }
    intptr_t Slot52() override { return 0; }
    // A string literal, valid for the whole run and not to be freed by the caller.
    const char* Slot53() override { return "UNKNOWN"; }
    intptr_t Slot54() override { return 0; }
    intptr_t Slot55() override { return 0; }
    intptr_t Slot56() override { return 0; }
    intptr_t Slot57() override { return 1; }
    void FillCapabilities(device_t* device, SApiCapabilities* capabilities) override;
    intptr_t Slot59() override { return 0; }
    intptr_t Slot60() override { return 0; }
    intptr_t Slot61() override { return 0; }
    intptr_t Slot62() override { return 0; }
    intptr_t Slot63() override { return 0; }
    intptr_t Slot64() override { return 0; }
    intptr_t Slot65() override { return 0; }
    intptr_t Slot66() override { return 0; }
    intptr_t Slot67() override { return 0; }
    intptr_t Slot68() override { return 0; }
    intptr_t Slot69() override { return 0; }
    intptr_t Slot70() override { return 0; }
    intptr_t Slot71() override { return 0; }
    intptr_t Slot72() override { return 0; }

private:
    // Owned by the object, so a pointer to its characters ends with the API or with the next
    // change to the string.
    std::string info_;
};

// The library's entries for its own API: a ready object (null without
// memory), and its destruction.
IOSApi* CreateNativeApi();
// The counterpart of CreateNativeApi; the object and its lock must no longer be in use by any
// thread.
void DestroyApi(IOSApi* api);

}  // namespace ovix::OVIX_SFX_NS
