// The mixer's public face: the master mix (the root bus, bound to an output
// driver or rendered block by block by its caller), the sub-mix (an
// intermediate bus that is itself a source), the output listener, and the
// argument records of their operations.
//
// Threads: every operation of a master mix may be called from any thread; the
// master mix serialises them with its mix lock, which a render request holds
// for its whole duration, so an option change lands between two blocks. The
// output listener is called on the rendering thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "oxalib/interfaces.h"
#include "sfx/audio_format.h"
#include "sfx/build.h"
#include "sfx/result.h"
#include "sfx/voice.h"

namespace ovix {
class IFile;
}

namespace ovix::OVIX_SFX_NS {

class ISystem;
class IDriver;
class ITagCollection;
struct SDriverInfo;

// Crossfeed set-up: the low-pass cut frequency and the feed level.
struct SCrossfeedParams {
    float cutoff;  // Hz
    float feed;    // dB
};
static_assert(sizeof(SCrossfeedParams) == 8);

// Surround (crosstalk cancelling) set-up. The two edges may come in either
// order; only their low 16 bits are used.
struct SSurroundParams {
    uint32_t reserved;  // not read
    float attenuation;  // dB of the cross path; the sign is ignored
    float delay;        // microseconds
    uint32_t lowEdge;   // Hz
    uint32_t highEdge;  // Hz
};
static_assert(sizeof(SSurroundParams) == 20);

// Silence detection: output is held back after `closeTime` ms below the
// threshold and delivered again after `reopenTime` ms at or above it.
struct SSilenceDetectionParams {
    float threshold;      // dB
    uint32_t reopenTime;  // ms
    uint32_t closeTime;   // ms
};
static_assert(sizeof(SSilenceDetectionParams) == 12);

// Open flags of SMasterMixArgs::openFlags.
inline constexpr uint32_t kMasterManualPump =
    0x1;  // set by Start: the caller pumps through Process
inline constexpr uint32_t kMasterDriverless = 0x2;
inline constexpr uint32_t kMasterNoPanner = 0x4;
inline constexpr uint32_t kMasterDsdMask = 0x3F0;  // bits 4..9: DSD64 .. DSD2048 output
inline constexpr uint32_t kMasterDsdPerChannel = 0x400;

// Render-mode bits of SMasterMixArgs::renderMode.
inline constexpr uint32_t kRenderDriverPumped = 0x2;  // the driver is pumped through Process
inline constexpr uint32_t kRenderCallerPumps = 0x4;   // ... by the caller, not by the master thread
inline constexpr uint32_t kRenderStartOption = 0x8;   // Start asks the driver for option 16

// The argument record of IMasterMix::Open (160 bytes, size checked).
struct SMasterMixArgs {
    ISystem* system;
    uint32_t openFlags;
    uint32_t reserved0;
    SAudioFormat format;      // kind -1 and bits 0 mean the defaults, rate 0 means 44100
    uint8_t driverBlock[32];  // handed to the driver unchanged
    uint64_t blockRate;       // blocks per 1000 s
    float speedOfSound;       // m/s; must be finite
    uint32_t reserved1;
    const char* driverKey;  // null: the default driver
    uint32_t renderMode;
    uint32_t reserved2;
    int64_t deviceIndex;  // -1: by name or default
    const char* deviceName;
    ovix::IFile* outputFile;       // taken over on success
    ITagCollection* tags;          // taken over on success
    const uint32_t* channelOrder;  // one entry per bus channel, or null
    uint32_t latency;              // ms
    uint32_t reserved3;
};
static_assert(sizeof(SMasterMixArgs) == 160);
static_assert(offsetof(SMasterMixArgs, openFlags) == 8);
static_assert(offsetof(SMasterMixArgs, format) == 16);
static_assert(offsetof(SMasterMixArgs, driverBlock) == 48);
static_assert(offsetof(SMasterMixArgs, blockRate) == 80);
static_assert(offsetof(SMasterMixArgs, speedOfSound) == 88);
static_assert(offsetof(SMasterMixArgs, driverKey) == 96);
static_assert(offsetof(SMasterMixArgs, renderMode) == 104);
static_assert(offsetof(SMasterMixArgs, deviceIndex) == 112);
static_assert(offsetof(SMasterMixArgs, deviceName) == 120);
static_assert(offsetof(SMasterMixArgs, outputFile) == 128);
static_assert(offsetof(SMasterMixArgs, tags) == 136);
static_assert(offsetof(SMasterMixArgs, channelOrder) == 144);
static_assert(offsetof(SMasterMixArgs, latency) == 152);

// IMasterMix::GetState's bit for an output whose driver failed for good
// (kDriverNotifyOutputFailed): a stopped output is not a failed one.
inline constexpr uint32_t kMasterStateOutputFailed = 0x40;

// What IMasterMix::GetStatus copies (up to 24 bytes).
struct SMasterMixStatus {
    uint32_t openFlags;
    uint32_t framesPerBlock;
    IDriver* driver;
    const SDriverInfo* driverInfo;  // lives as long as the master mix
};
static_assert(sizeof(SMasterMixStatus) == 24);

// Receives the planar mix of every block a master mix renders, on the
// rendering thread. The master mix owns an installed listener and ends it
// with Destroy when it is replaced or the master mix goes.
class IOutputListener : public ovix::IDestroyable {
public:
    // passId: the master mix's number (high 32 bits) and block counter.
    // channels: one pointer per bus channel, valid during the call only.
    virtual void OnOutputData(uint64_t passId, bus_sample_t** channels, uint32_t frames) = 0;
    // An output that renders ahead of time (the file output) has rendered a
    // burst of blocks, one wake-up's, and sleeps until the next: the blocks
    // handed over next are the next burst's. On the rendering thread, after
    // the burst's last OnOutputData. The default does nothing.
    virtual void OnOutputBurstEnd() {}
};

// The root bus of the mixing graph (class id 0xc6334cb1 of the engine's
// create entry). Results are the engine's result codes (sfx/result.h).
class IMasterMix : public IVoice, public ovix::ISyncLockable {
public:
    // 3 bad argument or record size (160), 9 no engine system, 7 no driver
    // found, 2 no memory; driver and bus set-up failures are passed on.
    virtual uint32_t Open(const SMasterMixArgs* args, uint32_t size) = 0;
    // Copies min(size, 24) bytes of SMasterMixStatus; 3 for null or size 0.
    virtual uint32_t GetStatus(void* buffer, uint32_t size) = 0;
    // Bit 3 of the options asks the driver for start option 16.
    virtual uint32_t Start(uint32_t options) = 0;
    virtual uint32_t Stop() = 0;
    // 2 started and active, else 4; plus 0x20 when muted or held by the
    // silence detector, and kMasterStateOutputFailed once the driver told
    // that its output failed (until the next Start).
    virtual uint32_t GetState() = 0;
    // The frames of the bus rendered since the mix was made (silence
    // included), from any thread: how far the output has gone on past a
    // moment, e.g. whether the stages have given out what they held of a
    // sound that ended then.
    virtual uint64_t RenderedFrames() = 0;
    // The output stage options; each takes effect from the next block.
    virtual uint32_t SetCrossfeed(const SCrossfeedParams* params) = 0;
    virtual uint32_t SetSurround(const SSurroundParams* params) = 0;
    // 1216 bytes of multiband equaliser parameters, or null to remove it.
    virtual uint32_t SetEqualizer(const void* params, float gain) = 0;
    // 0 none, 1 triangular, 2 triangular with noise shaping; 3 when refused.
    virtual uint32_t SetDither(uint32_t kind) = 0;
    virtual void SetDcOffset(float value) = 0;
    virtual void SetPhaseInvert(uint32_t speakerMask) = 0;
    virtual void SetReverseStereo(uint32_t flags) = 0;
    virtual void SetSilenceDetection(const SSilenceDetectionParams* params) = 0;
    // Takes ownership of the listener; a replaced one receives Destroy.
    virtual void SetOutputListener(IOutputListener* listener) = 0;
    // In: room in *count; out: the number copied. 3 for null, 11 when the
    // list is longer than the room.
    virtual uint32_t GetInputs(IVoice** inputs, uint32_t* count) = 0;
    // Hold the mix lock across several calls; the answers are the new depth.
    virtual int32_t Lock() = 0;
    virtual int32_t Unlock() = 0;
    // One pumping step of a driver pumped by its caller.
    virtual uint32_t Process() = 0;
    virtual void SetGroupMask(uint64_t mask) = 0;
    virtual uint64_t GetGroupMask() = 0;
    // Driverless rendering: BeginRender leaves the mix lock held until EndRender.
    virtual uint32_t BeginRender() = 0;
    virtual uint32_t RenderInputs() = 0;
    // length: in the buffer's size (exactly one block), out the bytes delivered.
    virtual uint32_t EndRender(void* buffer, uint32_t* length) = 0;
    // The three in one call; answers the bytes delivered, 0 on failure.
    virtual uint32_t RenderBlock(void* buffer, uint32_t length) {
        if (BeginRender() != result::kOk) return 0;
        RenderInputs();
        uint32_t n = length;
        return EndRender(buffer, &n) == result::kOk ? n : 0;
    }

protected:
    ~IMasterMix() override = default;
};

// An intermediate bus that is itself a source (class id 0x4398a2e5).
class ISubMix : public ISource {
public:
    // The bus format becomes 32-bit float with the given channels, rate and
    // mask. 3 for null; a second Open answers 0 and changes nothing.
    virtual uint32_t Open(ISystem* system, const SAudioFormat* format) = 0;
    // Moves the volume in a straight line to `gain` (clamped into the gain
    // range) over the next `frames` frames the sub-mix renders, frame by
    // frame: a fade that keeps to the sound, however late its caller is.
    // 0 frames sets it at once; SetVolume ends a glide where it stands.
    // Flags: kGlideHoldsSounds.
    virtual uint32_t GlideVolume(float gain, uint64_t frames, uint32_t flags) = 0;
    // The frames a glide has still to render; 0 when none runs.
    virtual uint64_t GlideFramesLeft() = 0;

protected:
    ~ISubMix() override = default;
};

// GlideVolume's flag: at the glide's end the sounds the sub-mix plays hold
// where they are (as after Stop with kStopHoldAfterBlock), the glide's last
// block moving down towards the end gain at the next block's first frame:
// every frame they played sounds, and a play goes on with the next one. The
// sounds that start while it holds hold too, until the next SetVolume or
// GlideVolume.
inline constexpr uint32_t kGlideHoldsSounds = 0x1;

inline constexpr uint32_t kMasterMixClassId = 0xc6334cb1;
inline constexpr uint32_t kSubMixClassId = 0x4398a2e5;

}  // namespace ovix::OVIX_SFX_NS
