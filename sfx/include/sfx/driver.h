// Drivers: the engine's end points towards devices. A master mix opens an
// output driver and hands it the callback from which the driver pulls mixed
// audio; a capture opens an input driver with a callback into which the driver
// pushes recorded blocks; the device list asks every registered driver for its
// devices. Drivers are made by the IDriverFactory objects registered under keys
// such as "DRV<default>" and "DRV<file>" (sfx/factory.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "oxalib/interfaces.h"
#include "sfx/audio_format.h"
#include "sfx/build.h"
#include "sfx/device_info.h"
#include "sfx/result.h"

namespace ovix::OVIX_SFX_NS {

class ITagCollection;
class IDriver;

// The block callback between a driver (or a stream) and the one who produces or
// takes the blocks. Single owner: whoever holds it ends it with Destroy.
// Read is called by one consumer thread at a time, Write by one producer
// thread at a time.
class IRWCallback : public ovix::IDestroyable {
public:
    // Not used by drivers; the default answers -1.
    virtual int64_t GetLength() { return -1; }
    // Fills up to `bytes` bytes and answers the bytes delivered (0: nothing).
    virtual uint32_t Read(void* buffer, uint32_t bytes) = 0;
    // Asked after a short read: whether trying again may still give data.
    virtual bool CanRetry() { return false; }
    // Takes `bytes` captured bytes; answers the bytes taken.
    virtual uint32_t Write(const void* buffer, uint32_t bytes) = 0;
    virtual bool SetPosition(uint64_t position) = 0;
    // Called by a driver that renders ahead of time (a burst of blocks at
    // each of its wake-ups) after the last Read of a burst, on the thread
    // that read it: what reads next is the next burst's. The default does
    // nothing.
    virtual void EndOfBurst() {}
};

// Notification function of the master mix, carried in the open record.
using DriverNotifyFn = uint32_t (*)(void* context, uint32_t event, void* data);

// What a driver notifies once its output has failed for good: a write it
// could not recover from (the device gone, a file that cannot grow). The
// master mix then reports the failure (kMasterStateOutputFailed in its
// state), so that its owner stops what plays instead of waiting on a silent
// output.
inline constexpr uint32_t kDriverNotifyOutputFailed = 4;

// The open record of IDriver::Open, passed with its size (136). The empty
// record has device index -1, format kind -1 and every other byte 0.
struct SDriverOpenParams {
    int64_t deviceIndex;     // driverIndex of the chosen device; 0: no device
    const char* deviceName;  // device name, or for the file driver the format key
    uint32_t flags;          // the player's driver flags (file driver: bits 1 and 2 pacing;
                             // the platform driver: bit 2 on a device that does not wait)
    uint32_t reserved0;
    SAudioFormat format;  // what the callback delivers or takes
    // A block the player may fill. The file driver reads it as the 16 bytes
    // that follow the target format of a stream creation record, the
    // parameter record and its length.
    uint32_t bitRateMode;
    uint32_t minBitRate;
    uint32_t maxBitRate;
    uint32_t nominalBitRate;
    const void* encoderParams;
    uint32_t encoderParamsSize;
    uint32_t reserved1;
    uint32_t framesPerBlock;  // of the master mix; 0 is refused
    uint32_t latencyMs;       // requested latency
    // The data callback; the driver owns it after a successful Open.
    IRWCallback* callback;
    // The player's output object (reference counted), e.g. the ovix::IFile
    // that the file driver writes into; not owned by the driver.
    ovix::IRefCounted* output;
    // Driver options or null; a successful Open releases this reference.
    ITagCollection* options;
    DriverNotifyFn notify;
    void* notifyContext;
};
static_assert(sizeof(SDriverOpenParams) == 136);
static_assert(offsetof(SDriverOpenParams, deviceName) == 8);
static_assert(offsetof(SDriverOpenParams, flags) == 16);
static_assert(offsetof(SDriverOpenParams, format) == 24);
static_assert(offsetof(SDriverOpenParams, bitRateMode) == 56);
static_assert(offsetof(SDriverOpenParams, encoderParams) == 72);
static_assert(offsetof(SDriverOpenParams, encoderParamsSize) == 80);
static_assert(offsetof(SDriverOpenParams, framesPerBlock) == 88);
static_assert(offsetof(SDriverOpenParams, latencyMs) == 92);
static_assert(offsetof(SDriverOpenParams, callback) == 96);
static_assert(offsetof(SDriverOpenParams, output) == 104);
static_assert(offsetof(SDriverOpenParams, options) == 112);
static_assert(offsetof(SDriverOpenParams, notify) == 120);
static_assert(offsetof(SDriverOpenParams, notifyContext) == 128);

inline constexpr SDriverOpenParams MakeEmptyDriverOpenParams() {
    SDriverOpenParams params{};
    params.deviceIndex = -1;
    params.format.sampleKind = kSampleKindUnknown;
    return params;
}

// Bits of SDriverInfo::flags.
inline constexpr uint32_t kDriverFlagPolled = 0x2;   // wants the polling step
inline constexpr uint32_t kDriverFlagUnpaced = 0x4;  // writes without real-time pacing

// What a driver tells about itself (440 bytes; GetInfo copies a prefix).
struct SDriverInfo {
    const char* driverKey;  // null before Open
    int64_t deviceIndex;    // -1 before Open, 0 without a device
    uint32_t flags;         // kDriverFlag*
    uint32_t reserved0;
    SAudioFormat format;  // the format in use
    uint32_t latencyMs;
    uint32_t reserved1;
    uint64_t periodsPer1000s;  // device periods per 1000 seconds
    SAudioDeviceInfo device;   // the open device, or the empty device record
};
static_assert(sizeof(SDriverInfo) == 440);
static_assert(offsetof(SDriverInfo, deviceIndex) == 8);
static_assert(offsetof(SDriverInfo, flags) == 16);
static_assert(offsetof(SDriverInfo, format) == 24);
static_assert(offsetof(SDriverInfo, latencyMs) == 56);
static_assert(offsetof(SDriverInfo, periodsPer1000s) == 64);
static_assert(offsetof(SDriverInfo, device) == 72);

inline constexpr SDriverInfo MakeEmptyDriverInfo() {
    SDriverInfo info{};
    info.deviceIndex = -1;
    info.format.sampleKind = kSampleKindUnknown;
    info.device = MakeEmptyDeviceInfo();
    return info;
}

// Control codes of IDriver::Control.
inline constexpr uint32_t kDriverControlRenderAhead = 1;    // u32: extra render-ahead on/off
inline constexpr uint32_t kDriverControlVolumeCaps = 2;     // u32 capability word
inline constexpr uint32_t kDriverControlGetVolume = 3;      // f32
inline constexpr uint32_t kDriverControlSetVolume = 4;      // f32
inline constexpr uint32_t kDriverControlOptions = 7;        // 8-byte ITagCollection pointer
inline constexpr uint32_t kDriverControlSuspendWrite = 10;  // u32: file driver drops blocks
// u32, file driver: nonzero when the play has ended for good (cleared by a
// zero and by Start): its stop then keeps no more of the silence that follows
// the last sound than the output's latency, however late the stop comes.
inline constexpr uint32_t kDriverControlEndedPlay = 11;
// SDriverRealtimeCounters (platform driver): copies min(length, 40) bytes, sets
// the length to the bytes copied.
inline constexpr uint32_t kDriverControlRealtimeCounters = 20;
// u32 bound in ms, file driver on its own paced thread: the writer renders
// now what played since its last wake-up (a block begun counts whole) and the
// call waits for it, at most the bound. 0 once rendered; 1 when the bound
// passed or the writer ended first; 31 with no writer running; 7 for a polled
// or unpaced writer, whose caller sets the pace. Asked of whatever output is
// open, so a number no other driver gives a meaning (the player's network
// driver takes 12 as a pointer).
inline constexpr uint32_t kDriverControlRenderOwed = 21;

// How the platform driver has kept up since its Open: what a real-time
// regression shows without a debugger. Counts from the driver's threads, read
// at any time (each value is current; together they may be one block apart).
struct SDriverRealtimeCounters {
    uint64_t xruns;             // device underruns (capture: overruns) recovered from
    uint64_t renderedBlocks;    // blocks the render thread has rendered
    uint64_t renderCpuNs;       // the render thread's CPU time in rendering them
    uint64_t worstRenderCpuNs;  // the most CPU time one block took
    uint32_t blockFrames;       // frames per rendered block (one device period's fill)
    uint32_t sampleRate;        // of the device format
};
static_assert(sizeof(SDriverRealtimeCounters) == 40);

// Event sent by a driver to its event callback when a block could not be written.
inline constexpr uint32_t kDriverEventWriteFailed = 12;

// Receives driver events. Single owner: the driver that holds it destroys it.
class IDriverEventCallback : public ovix::IDestroyable {
public:
    virtual uint32_t OnDriverEvent(IDriver* driver, uint32_t event) = 0;
};

// A driver. Single owner; Close ends it (Destroy does the same). Open, Start,
// Stop, GetInfo, EnumerateDevices and Control are serialised by the driver's
// own lock and may come from any thread; Poll comes from the master mix's thread.
class IDriver : public ovix::IDestroyable {
public:
    // Stops the driver, releases what it holds and deletes the driver.
    virtual uint32_t Close() = 0;
    // Opens the device an SDriverOpenParams record describes; size must be 136.
    // On success the driver owns the record's callback; on failure the caller keeps it.
    virtual uint32_t Open(const SDriverOpenParams* params, uint32_t size) = 0;
    virtual uint32_t Start(uint32_t flags) = 0;
    // Stops the data flow; the driver stays open.
    virtual uint32_t Stop() = 0;
    // The polling step: called again while it answers 0; a driver driven by its
    // device answers 5.
    virtual uint32_t Poll() = 0;
    // Copies min(length, 440) bytes of the SDriverInfo record.
    virtual uint32_t GetInfo(void* destination, uint32_t length) = 0;
    // Calls fn once per device (with the record's size 368); answers the
    // number of devices reported.
    virtual uint32_t EnumerateDevices(DeviceInfoFn fn, void* user) = 0;
    // Driver-specific controls; 7 for a code the driver does not know.
    virtual uint32_t Control(uint32_t code, void* buffer, uint32_t* length) {
        (void)code, (void)buffer, (void)length;
        return result::kNotSupported;
    }
    // Attaches (flag != 0) or detaches an event callback, which the driver then owns.
    virtual uint32_t SetCallback(IDriverEventCallback* callback, uint32_t flag) {
        (void)callback, (void)flag;
        return result::kNotSupported;
    }
};

}  // namespace ovix::OVIX_SFX_NS
