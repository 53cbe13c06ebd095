// The platform driver ("DRV<default>", output and input) over ALSA. One class
// serves both directions. Output pulls blocks that a driver renderer prepares
// ahead on its own thread; a playback thread stands in for the device's
// real-time callback, fills one device period at a time and writes it with
// snd_pcm_writei. Input reads periods with snd_pcm_readi on a capture thread
// and hands each to the callback's Write. Without a sound card the ALSA "null"
// device runs the same path, at the pace a card would keep (CDeviceClock),
// or as fast as it goes when opened with kDriverFlagUnpaced.
#pragma once

#include <atomic>
#include <cstdint>

#include "drivers/alsa_devices.h"
#include "drivers/driver_renderer.h"
#include "drivers/realtime_counters.h"
#include "oxalib/mutex.h"
#include "oxalib/thread.h"
#include "sfx/build.h"
#include "sfx/driver.h"

namespace ovix::OVIX_SFX_NS {

class CAlsaDriver final : public IDriver, public oxa::threads::recursive_mutex {
public:
    explicit CAlsaDriver(bool output);

    void Destroy() override { Close(); }
    uint32_t Close() override;
    uint32_t Open(const SDriverOpenParams* params, uint32_t size) override;
    uint32_t Start(uint32_t flags) override;
    uint32_t Stop() override;
    uint32_t Poll() override;
    uint32_t GetInfo(void* destination, uint32_t length) override;
    uint32_t EnumerateDevices(DeviceInfoFn fn, void* user) override;
    uint32_t Control(uint32_t code, void* buffer, uint32_t* length) override;

    // For tests: the renderer of an open output (null otherwise), the bytes
    // of one fill unit and the frames of one device period.
    CDriverRenderer* Renderer() const;
    uint32_t PeriodBytes() const { return period_bytes_; }
    uint32_t DevicePeriodFrames() const;
    bool IsReady() const { return context_ != nullptr; }

    class Context;

private:
    ~CAlsaDriver() override;

    Context* context_ = nullptr;       // owned, made with the driver
    IRWCallback* callback_ = nullptr;  // owned after a successful Open
    SDriverInfo info_;
    uint32_t period_bytes_ = 0;
    uint8_t direction_;  // 0 output, 1 input
    // The master mix's notification, told when the device cannot be
    // recovered (an output only).
    DriverNotifyFn notify_ = nullptr;
    void* notify_context_ = nullptr;
};

// Fills `size` bytes at destination from `source`, one `unit` of bytes per
// read, going through `carry` for a unit that does not fit whole. Answers the
// bytes written (short when a read delivered nothing).
struct CarryBuffer {
    uint32_t capacity = 0;
    uint32_t held = 0;
    uint8_t* data = nullptr;  // 16-byte aligned
    bool Reserve(uint32_t bytes);
    void Free();
};
uint32_t FillFromSource(uint8_t* destination, uint32_t size, IRWCallback* source,
                        CarryBuffer* carry, uint32_t unit);

// One device period: filled from the source in fill units, tried again while
// the source says so and the device is started; the rest is silence for the
// format (all of it without a source).
void FillPeriod(uint8_t* destination, uint32_t size, IRWCallback* source, CarryBuffer* carry,
                uint32_t unit, const SAudioFormat& format, const std::atomic<bool>& started);

// The pace of a device that takes or gives every period at once (ALSA's
// "null" device): without a card's clock to block on, the I/O thread would
// pull the whole mix through as fast as the processor allows (or hand out
// silence as fast). It waits on the monotonic clock instead, as far as a card
// would have made it wait: playback keeps at most `ahead_frames` (the device
// buffer) before the clock, capture none. A thread that falls behind by more
// than the buffer (a stall, as an underrun on a card) starts the count again
// from then rather than hurrying to catch up. Plain arithmetic on the times
// it is given, so that the pace can be checked without a clock.
class CDeviceClock {
public:
    // Counting starts at `now_ns` with no frames done.
    void Start(uint32_t rate, uint32_t ahead_frames, uint64_t now_ns);
    // `frames` more written (or read) at `now_ns`: the time the thread waits
    // for before the next period, `now_ns` or earlier when it need not wait.
    uint64_t Advance(uint32_t frames, uint64_t now_ns);

private:
    uint32_t rate_ = 0;
    uint64_t ahead_ = 0;
    uint64_t origin_ns_ = 0;  // when frame 0 was due
    uint64_t frames_ = 0;     // frames done since the origin
};

// Brings the device back after a read or write failed with `error` (a
// negative ALSA error); an xrun (-EPIPE) it recovered from is counted. False
// when the device cannot go on.
bool RecoverDevice(snd_pcm_t* pcm, int error, CRealtimeCounters* counters);

// The factory function behind "DRV<default>": a new driver for output or
// input, owned by the caller (Close ends it); null without memory.
IDriver* CreatePlatformDriver(bool output);

}  // namespace ovix::OVIX_SFX_NS
