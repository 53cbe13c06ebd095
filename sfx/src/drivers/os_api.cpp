/*
 * Creates the native API object, keeps its device records and lists the devices of the library's
 * drivers. EnumerateDevices fills a collection the caller supplies and does not store it; a list
 * becomes the one GetApiInfo prints only through SetCachedDeviceList. The source setters store
 * values in a device_t and mark what changed as bits in its changes field. Methods that touch
 * shared state hold the object's own recursive lock, so one may call another while holding it.
 */
#include "drivers/os_api.h"

#include <bit>
#include <cstring>
#include <mutex>
#include <new>

#include "core/cfactory.h"
#include "core/services.h"
#include "drivers/alsa_devices.h"
#include "drivers/device_info_collection.h"
#include "sfx/driver.h"
#include "sfx/factory.h"

namespace ovix::OVIX_SFX_NS {

using Guard = std::lock_guard<oxa::threads::recursive_mutex>;

IOSApi::~IOSApi() {
    if (cached_ != nullptr) cached_->Release();
}

// Takes the new reference before dropping the old one, so passing the list already cached cannot
// free it midway. Null just empties the cache.
void IOSApi::SetCachedDeviceList(IDeviceInfoCollection* list) {
    Guard guard(*this);
    if (list != nullptr) list->AddRef();
    if (cached_ != nullptr) cached_->Release();
    cached_ = list;
}

// Null when memory runs out, since the allocation does not throw.
IOSApi* CreateNativeApi() { return new (std::nothrow) IOSApi_oVix(); }
void DestroyApi(IOSApi* api) { delete api; }

IOSApi_oVix::IOSApi_oVix() { ready_ = true; }

IOSApi_oVix::~IOSApi_oVix() {
    // RemoveDevice locks again on the same thread, which the recursive mutex allows. Each pass
    // erases the first entry, so the loop ends with the set empty.
    Guard guard(*this);
    while (!devices_.empty()) RemoveDevice(*devices_.begin());
}

// The object owns its devices: a pointer is deleted only if it was still in the set, so null, a
// foreign pointer or a second removal gives false and frees nothing.
bool IOSApi_oVix::RemoveDevice(device_t* device) {
    Guard guard(*this);
    if (devices_.erase(device) == 0) return false;
    delete device;
    return true;
}

void IOSApi_oVix::SetDeviceInteger(device_t* device, int32_t value) {
    Guard guard(*this);
    if (device != nullptr) device->integer = value;
}

void IOSApi_oVix::SetDeviceFloat(device_t* device, float value) {
    Guard guard(*this);
    if (device != nullptr) device->real = value;
}

// The text lives in info_ and is rebuilt by the next call, so the returned pointer holds only
// until then.
const char* IOSApi_oVix::GetApiInfo() {
    Guard guard(*this);
    info_ =
        "API info: \nDetails: \nVERSION:  1.0\nRENDERER: KESTROV Audio\nVENDOR:   KESTROV\n"
        "DEVICES LIST: \n";
    // The cast is unchecked: a cached list has to be a CDeviceInfoCollection.
    if (auto* list = static_cast<CDeviceInfoCollection*>(cached_)) {
        for (uint32_t i = 0; i < list->GetCount(); ++i) {
            info_ += "Nr." + std::to_string(i + 1) + ": ";
            info_ += list->GetAt(i)->name;
            info_ += "\n";
        }
    }
    return info_.c_str();
}

bool IOSApi_oVix::QueryDevice(device_t*, uint32_t code, int32_t* out) {
    Guard guard(*this);
    if (code != 1) return false;
    if (out != nullptr) *out = 0;
    return true;
}

uint32_t IOSApi_oVix::EnumerateDevices(CDeviceInfoCollection* collection) {
    if (collection == nullptr) return 0;
    collection->Clear();
    CFactory* factory = LibraryFactory();
    if (factory == nullptr) return 0;
    // The driver keys the engine knows; the factory is asked for each in turn.
    static constexpr const char* kDriverKeys[] = {"DRV<default>", "DRV<file>", "DRV<usb>",
                                                  "DRV<upnp>"};
    // The platform driver's output and input take their devices from one listing.
    const AlsaListingScope listing;
    // Outputs are collected before inputs, and a key without a factory or driver for a direction
    // is passed over.
    for (uint32_t direction : {kDriverOutput, kDriverInput}) {
        for (const char* key : kDriverKeys) {
            IDriverFactory* driver_factory = factory->FindDriver(key, direction);
            if (driver_factory == nullptr) continue;
            IDriver* driver = driver_factory->Create();
            if (driver == nullptr) continue;
            if (ITagCollection* options = collection->DriverOptions()) {
                // The options pointer travels as a 64-bit value, hence the length of 8, and is
                // handed over before the driver lists its devices.
                uint64_t value = reinterpret_cast<uintptr_t>(options);
                uint32_t length = 8;
                driver->Control(kDriverControlOptions, &value, &length);
            }
            driver->EnumerateDevices(&CDeviceInfoCollection::AddDevice, collection);
            driver->Close();
        }
    }
    // Defaults are chosen once the devices of both directions are in.
    collection->ChooseDefaults();
    return collection->GetCount();
}

void IOSApi_oVix::GetRendererName(std::string* out) {
    if (out != nullptr) *out = "KESTROV Audio";
}

void IOSApi_oVix::SetSourceGain(device_t* device, float gain) {
    Guard guard(*this);
    device->gain = gain;
    // Marks add up until cleared: a gain change (2) followed by a position change (4) leaves 6.
    device->changes |= 2;
}

float IOSApi_oVix::GetSourceGain(device_t* device) {
    Guard guard(*this);
    return device->gain;
}

void IOSApi_oVix::SetSourcePosition(device_t* device, float x, float y, float z) {
    Guard guard(*this);
    device->position[0] = x, device->position[1] = y, device->position[2] = z;
    device->changes |= 4;
}

// Copies the float's bits without converting: a coordinate of 1.0 arrives as 0x3F800000, not 1.
// Null outputs are skipped.
void IOSApi_oVix::GetSourcePosition(device_t* device, int32_t* x, int32_t* y, int32_t* z) {
    Guard guard(*this);
    if (x != nullptr) std::memcpy(x, &device->position[0], 4);
    if (y != nullptr) std::memcpy(y, &device->position[1], 4);
    if (z != nullptr) std::memcpy(z, &device->position[2], 4);
}

void IOSApi_oVix::SetSourceVelocity(device_t* device, float x, float y, float z) {
    Guard guard(*this);
    device->velocity[0] = x, device->velocity[1] = y, device->velocity[2] = z;
    device->changes |= 8;
}

void IOSApi_oVix::GetSourceVelocity(device_t* device, int32_t* x, int32_t* y, int32_t* z) {
    Guard guard(*this);
    if (x != nullptr) std::memcpy(x, &device->velocity[0], 4);
    if (y != nullptr) std::memcpy(y, &device->velocity[1], 4);
    if (z != nullptr) std::memcpy(z, &device->velocity[2], 4);
}

void IOSApi_oVix::SetSourceOrientation(device_t* device, const float* orientation) {
    Guard guard(*this);
    // 24 bytes are six floats, which the caller's array must hold.
    if (orientation != nullptr) std::memcpy(device->orientation, orientation, 24);
    device->changes |= 48;
}

void IOSApi_oVix::GetSourceOrientation(device_t* device, float* orientation) {
    Guard guard(*this);
    if (orientation != nullptr) std::memcpy(orientation, device->orientation, 24);
}

void IOSApi_oVix::FillCapabilities(device_t* device, SApiCapabilities* capabilities) {
    if (capabilities == nullptr) return;
    Guard guard(*this);
    // The caller sets speakerMask beforehand; only its low 21 bits count, so 0x3F gives 6.
    capabilities->count =
        static_cast<uint32_t>(std::popcount(capabilities->speakerMask & 0x1FFFFFu));
    capabilities->streams = 4;
    capabilities->maximum = 2147483646u;
    if (device != nullptr) device->maximum = capabilities->maximum;
    capabilities->effectMask = 622206u;
    capabilities->filterMask = 16382u;
}

}  // namespace ovix::OVIX_SFX_NS
