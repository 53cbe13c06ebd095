// The network output driver "DRV<upnp>" as each engine build meets it.
//
// The driver's work is done once, in the player's own view of the engine
// (output_driver.cpp). What an engine calls (the driver factory, the driver,
// and the master mix's callback as the inner file driver reads it) is built
// once per engine build namespace from output_driver_bridge.cpp, as the
// engine's own files are, so an engine of either build calls objects truly of
// its own interface types. Between the two sides only records and untyped
// engine pointers pass: the builds share their records' layout.
#pragma once

#include <cstdint>

namespace ovix::sfx64 {
class IFactory;
}
namespace ovix::sfx {
class IFactory;
}

namespace ovix::mp::upnp {

// The driver's work behind one engine driver object. Records are the
// engine's own (SDriverOpenParams, SDriverInfo, SAudioDeviceInfo).
class IOutputDriverCore {
public:
    // Receives one device record (368 bytes) with the caller's user value.
    using DeviceFn = uint32_t (*)(const void* device, uint32_t size, void* user);

    // Stops, ends the renderer connection and deletes the core.
    virtual uint32_t Close() = 0;
    virtual uint32_t Open(const void* params, uint32_t size) = 0;
    virtual uint32_t Start(uint32_t flags) = 0;
    virtual uint32_t Stop() = 0;
    virtual uint32_t Poll() = 0;
    virtual uint32_t GetInfo(void* destination, uint32_t length) = 0;
    virtual uint32_t EnumerateDevices(DeviceFn fn, void* user) = 0;
    virtual uint32_t Control(uint32_t code, void* buffer, uint32_t* length) = 0;

protected:
    ~IOutputDriverCore() = default;
};

// The build's callback object around the master mix's callback (both the
// engine's IRWCallback, untyped), which the inner file driver owns and
// destroys without ending the master mix's own; null without memory.
using WrapCallbackFn = void* (*)(void* master_callback);

// A new unopened core that finds the engine's own drivers in
// `engine_factory` (the engine's IFactory, untyped); null without memory.
IOutputDriverCore* CreateOutputDriverCore(void* engine_factory, WrapCallbackFn wrap);

}  // namespace ovix::mp::upnp

namespace ovix::sfx64::netout {
// Registers "DRV<upnp>" with a 64-bit build's factory.
bool RegisterOutputDriver(IFactory* factory);
}  // namespace ovix::sfx64::netout

namespace ovix::sfx::netout {
// The same for the 32-bit build.
bool RegisterOutputDriver(IFactory* factory);
}  // namespace ovix::sfx::netout
