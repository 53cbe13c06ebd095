// Capture: recording from an input device. An input driver delivers recorded
// PCM block by block on its own thread; the capture hands each block, in a
// fixed order, to the user's pre-processing callback, through an optional
// processing chain (a sound played into a master mix that the capture renders
// itself, so that the sound's effects and filters act on the recording), to
// the user's post-processing callback, to a monitor sound the user may play or
// route like any other sound, and to a file writer (a stream format).
//
// A capture is made by ILibrary::QueryInterface with the id record
// {kIdCapture, 1, kEngineFamily}. Its operations may come from any thread;
// one recursive lock serialises them. The per-block path runs on the input
// driver's thread and takes no capture lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "oxalib/interfaces.h"
#include "sfx/audio_format.h"
#include "sfx/build.h"
#include "sfx/driver.h"
#include "sfx/result.h"
#include "sfx/stream_format.h"
#include "sfx/voice.h"

namespace ovix::OVIX_SFX_NS {

class ISound;
class ISoundCallback;
class ISystem;
class ITagCollection;

// Bit of SCaptureDesc::flags: route the recorded signal through the processing chain.
inline constexpr uint32_t kCaptureProcessingChain = 0x1;

// The open record of ICapture::Open (168 bytes). The caller keeps everything
// it points to unless a field says otherwise.
struct SCaptureDesc {
    // The device-list API key that file capture consults ("API<ovixsfx>").
    const char* apiKey;
    uint32_t flags;  // kCapture* bits
    uint32_t reserved0;
    const char* driverKey;  // input driver key; null means "DRV<default>"
    int64_t deviceIndex;    // driverIndex of the device (SAudioDeviceInfo)
    uint32_t driverFlags;   // handed unchanged to SDriverOpenParams::flags; the player passes 0
    uint32_t reserved1;
    // Driver options or null; the driver gets a copy and a successful Open
    // releases one reference of this collection.
    ITagCollection* driverOptions;
    // Pre- and post-processing callbacks or null; the capture owns them after
    // a successful Open and destroys them with itself.
    IRWCallback* preCallback;
    IRWCallback* postCallback;
    uint64_t blockRate;    // thousandths of blocks per second; 0 means 200000
    uint32_t bufferingMs;  // handed to SDriverOpenParams::latencyMs; the player passes 20
    uint32_t reserved2;
    ISystem* system;  // required
    // Id record {class id, version, family} of the monitor sound to create;
    // all zero: no monitor sound.
    uint32_t monitorId[3];
    uint32_t monitorOpenFlags;        // the capture clears bits 6 to 10 and sets bit 0
    ISoundCallback* monitorCallback;  // handed to the monitor sound's SSoundDesc
    // The capture format; when given the capture is raw PCM (no file).
    const SAudioFormat* format;
    int32_t selectedChannel;  // -1 all channels; else the monitor gets this channel alone
    uint32_t reserved3;
    const char* sourceKey;  // of the file to write: "SRC<file>" or "SRC<IFile>"
    // Path text, or the ovix::IFile for "SRC<IFile>". Without a capture
    // format this field selects file capture.
    const void* pathOrFile;
    const char* formatKey;  // format key of the file; null means "FMT<wav>"
    // The writer's creation record, or null for the engine's default.
    const SStreamFormatTarget* target;
    ITagCollection* tags;  // tags copied into the written file, or null
};
static_assert(sizeof(SCaptureDesc) == 168);
static_assert(offsetof(SCaptureDesc, flags) == 8);
static_assert(offsetof(SCaptureDesc, driverKey) == 16);
static_assert(offsetof(SCaptureDesc, deviceIndex) == 24);
static_assert(offsetof(SCaptureDesc, driverFlags) == 32);
static_assert(offsetof(SCaptureDesc, driverOptions) == 40);
static_assert(offsetof(SCaptureDesc, preCallback) == 48);
static_assert(offsetof(SCaptureDesc, postCallback) == 56);
static_assert(offsetof(SCaptureDesc, blockRate) == 64);
static_assert(offsetof(SCaptureDesc, bufferingMs) == 72);
static_assert(offsetof(SCaptureDesc, system) == 80);
static_assert(offsetof(SCaptureDesc, monitorId) == 88);
static_assert(offsetof(SCaptureDesc, monitorOpenFlags) == 100);
static_assert(offsetof(SCaptureDesc, monitorCallback) == 104);
static_assert(offsetof(SCaptureDesc, format) == 112);
static_assert(offsetof(SCaptureDesc, selectedChannel) == 120);
static_assert(offsetof(SCaptureDesc, sourceKey) == 128);
static_assert(offsetof(SCaptureDesc, pathOrFile) == 136);
static_assert(offsetof(SCaptureDesc, formatKey) == 144);
static_assert(offsetof(SCaptureDesc, target) == 152);
static_assert(offsetof(SCaptureDesc, tags) == 160);

// State flags of SCaptureStatus::flags.
inline constexpr uint32_t kCaptureStateOpen = 0x4;  // open and not capturing
inline constexpr uint32_t kCaptureStateCapturing = 0x80;
inline constexpr uint32_t kCaptureStateClosed = 0x400;
// The file writer refused a block (a full disk, a size limit): the capture
// writes no more, and what it wrote before stays for Close to finish.
inline constexpr uint32_t kCaptureStateWriteFailed = 0x800;

// What GetStatus copies (at most 40 bytes). The pointers are borrowed and stay
// valid while the capture lives.
struct SCaptureStatus {
    uint32_t flags;  // kCaptureState*
    uint32_t zero;
    ISound* chainSound;          // set once the processing chain plays, else null
    ISound* monitorSound;        // or null
    const SAudioFormat* format;  // the capture's current format, null before Open
    IDriver* driver;             // the input driver, null before Open
};
static_assert(sizeof(SCaptureStatus) == 40);
static_assert(offsetof(SCaptureStatus, chainSound) == 8);
static_assert(offsetof(SCaptureStatus, format) == 24);
static_assert(offsetof(SCaptureStatus, driver) == 32);

// What GetProgress copies (at most 32 bytes): the layout of SStreamFormatStatus
// with total frames -1, the last captured frame (-1 before the first block),
// and in the first reserved word the frames the file writer took (after a
// write the file refused and the close, the frames the writer says the file
// holds).
using SCaptureProgress = SStreamFormatStatus;
inline int64_t CaptureWrittenFrames(const SCaptureProgress& progress) {
    return progress.reserved[0];
}

// A capture. Reference counted (one reference for the creator). The last
// Release closes it first (stopping the driver and finalising the file).
class ICapture : public ovix::IUserData, public ovix::IRefCounted {
public:
    // 0, or a result code: 3 bad record, 5 already opened (also after a
    // failed Open), 2, 8, 16 and the driver's, writer's and chain's answers.
    virtual uint32_t Open(const SCaptureDesc* desc, uint32_t size) = 0;
    // Whether the stream format of `format_key` can write `wanted`: 0 yes,
    // 34 no (the nearest acceptable format goes to `nearest` when given),
    // 3 without `wanted`, 16 unknown key, 2 when no format object can be made.
    virtual uint32_t CheckWriteFormat(const char* format_key, const SAudioFormat* wanted,
                                      SAudioFormat* nearest) = 0;
    // Copies min(size, 40) bytes of SCaptureStatus: 3 null or size 0, 4 before Open.
    virtual uint32_t GetStatus(void* buffer, uint32_t size) = 0;
    virtual uint32_t Start() = 0;
    virtual uint32_t Stop() = 0;
    // Stops, closes the target and finalises the file; 0 again once closed.
    virtual uint32_t Close() = 0;
    // Copies min(size, 32) bytes of SCaptureProgress: 3 null or size 0.
    virtual uint32_t GetProgress(void* buffer, uint32_t size) = 0;
    // A control command with its value, as a driver takes one. The capture
    // knows kDriverControlSuspendWrite (a 4-byte flag): while it is set the
    // capture goes on reading the device and handing each block to its
    // callbacks and monitor, but its file writer gets none, so a file
    // written again goes on with the next block captured. Safe from any
    // thread, the block path's included. kNotSupported for other codes.
    virtual uint32_t Control(uint32_t code, void* buffer, uint32_t* length) {
        (void)code;
        (void)buffer;
        (void)length;
        return result::kNotSupported;
    }
    uint32_t AddRef() override = 0;
    uint32_t Release() override = 0;

protected:
    ~ICapture() override = default;
};

}  // namespace ovix::OVIX_SFX_NS
