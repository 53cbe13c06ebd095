// The player's engine and output state: the options that decide how the audio
// engine is started and how the output driver is opened (keys of the
// "SETTING__MISC" row read one by one at every engine start, not by the
// load of all rows), the output configuration the device choice fills, and
// what the engine start keeps between start and shut-down. The options the
// settings block already holds (`SfxGenericDRV`, `Sfx32BitOutput`, `Upmix`,
// `USBReplaceVolume`, `USBVolumeCtrl`, `SfxDSDVolCtrl`, `JackAutoStop`,
// `SfxFrequency`, `OutFrequency`, the network output's speaker setup and
// format) are read into the settings block, not here.
//
// Threads: the main thread under the global player lock, like the player.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "player/state/output_kinds.h"
#include "sfx/device_info.h"
#include "util/units/speaker_setups.h"

namespace ovix {
class IDestroyable;
class IFile;
}  // namespace ovix
namespace ovix::sfx {
class ITagCollection;
}

namespace ovix::mp {

class CDb;

// An engine object the player registered and destroys at shut-down.
struct SRegisteredEngineObject {
    uint32_t kind = 0;  // 17: the USB driver's hot-plug source
    ovix::IDestroyable* object = nullptr;
};

struct SEngineOptions {
    SEngineOptions() = default;
    // Releases the option collection and the recorder's output it holds.
    ~SEngineOptions();
    SEngineOptions(const SEngineOptions&) = delete;
    SEngineOptions& operator=(const SEngineOptions&) = delete;
    void ReleaseDriverOptions();

    // ---- options read by LoadEngineOptions (table order) --------------------
    bool Sfx64Bit = false;
    bool SfxDirectUSB = false;
    bool SfxLowLatency = false;
    bool SfxExclusive = false;
    bool SfxExclusiveEvent = false;
    bool MonoMode = false;
    bool EfxHW = false;
    bool USBDigital = false;
    bool USBLinearVolume = false;
    bool USBReleaseIdle = false;
    bool USBNoCIface = false;
    bool USBForceUac1 = false;
    bool USBForce1MsPacket = false;
    float USBMinVolume = 0.0f;
    float USBMaxVolume = 1.0f;
    // Not stored: kept until the program ends.
    bool USBIgnoreAudioFocus = false;
    bool DSDDoP = false;
    bool SfxDoPToDSD = true;
    bool SfxPCMToDSD = false;
    uint8_t SfxPCMToDSDType = 2;  // multiple of 64: 1, 2, 4, 8, 16
    bool SfxPCMToDSDThread = false;
    uint32_t DevAutoPlay = 0;
    bool JackAutoDSP = false;
    uint8_t SfxOversample = 0;
    uint32_t SfxOversampleFreqMax = 0;
    int32_t OutDeviceType = 0;  // driver API id of the configured device
    std::string OutDeviceName;  // decoded from the stored Base64

    // ---- other options of the row the driver options read -------------------
    uint8_t HiResCodec = 0;  // bit 0 "HiResCodecOffl", bit 1 "HiResCodecDPCM"
    bool HiResA2DP = false;

    // ---- output configuration -------------------------------------------------
    uint32_t swLatency = 20;  // ms
    uint32_t hwLatency = 220;
    // The local output's speaker setup ("SfxSpeakerCfg"); the local rate is the
    // settings block's `SfxFrequency`.
    const util::SSpeakerSetup* speakerSetup = util::FindSpeakerSetupByMask(0);
    // The device object's record: the device the last output open matched.
    // The host's file or null output replaces where the sound goes, not the
    // device whose stored configuration (rate, speakers, latencies) applies.
    ovix::sfx::SAudioDeviceInfo currentDevice = ovix::sfx::MakeEmptyDeviceInfo();
    bool dopNeverStored = false;
    bool fullFormat = true;
    bool digitalAudioPlayer = false;
    bool platformEfxHW = false;
    uint32_t routeMask = 0;
    int64_t pendingUsbDevice = -1;
    int32_t usbDescriptor = -1;
    bool dopSound = false;  // the current sound is "FMT<dop>"
    uint32_t sourceRate = 0;
    uint32_t rateOverride = 0;
    uint32_t followedRate = 0;
    // The speaker mode of the open output (0 normal, 1 X-way, 2 Y-way, 3 mono).
    uint32_t channelMode = 0;
    // The upmix spread last built, with the speaker mode and the source
    // channel count it was built for (a mode of ~0: none yet).
    util::SUpmixMatrix upmixMatrix;
    uint32_t upmixMatrixMode = ~0u;
    uint32_t upmixMatrixChannels = 0;
    // True when the rate follows the source ("FolowSrcFreq").
    bool followSourceRate = false;

    // ---- the player core's state the engine start consults -------------------
    bool loadingState = false;  // stored settings and profiles being applied
    bool pausedState = false;
    bool engineLog = false;

    // ---- engine start and shut-down ---------------------------------------------
    // The engine library's folder (resources + "/lib") and the plug-in path
    // (product data + "/plugins"), set by the core start.
    std::string libraryFolder;
    std::string pluginPath;
    // Held for the life of the engine library that made it (a restart may bind
    // the other build): released by ShutdownEngine, made again on first use.
    sfx::ITagCollection* driverOptions = nullptr;
    const void* driverOptionsMaker = nullptr;  // the binding that made it
    std::vector<SRegisteredEngineObject> registeredObjects;
    bool recorderOwnsOutput = false;
    ovix::IFile* recorderOutput = nullptr;  // one reference held
    void* networkOutput = nullptr;          // the network renderer; null when none
    std::set<int64_t> excludedDevices;      // skipped by the USB search
};

// A new empty tag collection of the bound engine (one reference), or null
// while no engine is bound.
sfx::ITagCollection* CreateTagCollection();

}  // namespace ovix::mp
