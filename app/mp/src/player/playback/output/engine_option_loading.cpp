// The engine and output options loaded and applied: read one key at a time
// from the "SETTING__MISC" row at every engine start, turned into the output
// driver's option collection, and the PCM-to-DSD rate chosen for a device.
// The options' own struct is state/engine_options.h.
#include <bit>
#include <cstring>
#include <iterator>
#include <string>

#include "db/db.h"
#include "oxalib/file.h"
#include "oxalib/fstring.h"
#include "oxalib/interfaces.h"
#include "player/core/process_services.h"
#include "player/playback/engine_option_writes.h"
#include "player/playback/engine_outputs.h"
#include "player/playback/playback_part.h"
#include "player/ports/player_hosts.h"
#include "player/state/engine_options.h"
#include "player/state/settings_block.h"
#include "settings/device_volumes.h"
#include "settings/dsp_state.h"
#include "sfx/library.h"
#include "sfx/mix.h"
#include "sfx/result.h"
#include "sfx/tag_collection.h"
#include "sfxmini/sfx_mini.h"
#include "upnp/chromecast.h"
#include "upnp/install.h"
#include "util/places/url_coding.h"

namespace ovix::mp {

namespace {

// Bits of the engine client's output-open flags this part owns.
constexpr uint32_t kOpenDsdRateField = 0x3F0;  // bits 4 to 9: (multiple / 64) << 4
constexpr uint32_t kOpenDsdThread = 0x400;     // bit 10
constexpr uint32_t kOpenDsdRateShift = 4;
// The DSD-over-PCM option's bit that says DSD travels over DoP.
constexpr uint32_t kDopOverPcm = 0x2;
// Bits of a device's DSD-format word and the DSD rates of its rate mask.
constexpr uint32_t kDsdFormatBitsShift = 11;  // DSD64 .. DSD2048 at bits 11 .. 16
constexpr uint32_t kDsdBitsDirect = 1u << 22;
constexpr uint32_t kDsdCapabilityShift = 6;  // capability bit 6: DSD64
// The rate-mask bits of DSD64, DSD128, DSD256, DSD512, DSD1024.
constexpr uint32_t kDsdRateBits[] = {11, 13, 15, 17, 19};
constexpr uint32_t kDsdBase = 64;
// The master mix's status bits that tell a DSD output rate.
constexpr uint32_t kStatusDsdRate = 0x3F0;
constexpr int32_t kSampleKindDsd = 1;

// The tag value kind of a 32-bit number.
constexpr int32_t kNumberTag = 3;

bool ReadMisc(const char* key, std::string& value) {
    CDb* db = GetPlayerDatabase();
    return db != nullptr && db->GetMiscSettingValue(key, value);
}

bool ToBool(const std::string& value) { return oxa::strings::to_bool(value.c_str()); }

// The while-default rule: the stored value is read only while the member
// still holds the value it had from the start.
void ReadBool(const char* key, bool& member, bool start) {
    std::string value;
    if (member == start && ReadMisc(key, value)) member = ToBool(value);
}

void ReadBoolAlways(const char* key, bool& member) {
    std::string value;
    if (ReadMisc(key, value)) member = ToBool(value);
}

void ReadFloat(const char* key, float& member, float start) {
    std::string value;
    if (member == start && ReadMisc(key, value)) member = oxa::strings::to_float(value.c_str());
}

// True when the stored value was taken.
template <class T>
bool ReadUnsigned(const char* key, T& member, T start) {
    std::string value;
    if (member != start || !ReadMisc(key, value)) return false;
    member = static_cast<T>(oxa::strings::to_uint32(value.c_str()));
    return true;
}

// A stored Base64 text of one character or more gives the decoded bytes, or
// the empty name when it does not decode; a stored empty text the empty name.
std::string DecodeDeviceName(const std::string& stored) {
    if (stored.empty()) return {};
    util::SByteBlock block;
    if (!util::Base64DecodeAppend(stored.data(), stored.size(), block)) return {};
    return std::string(reinterpret_cast<const char*>(block.data), block.length);
}

void AddOption(sfx::ITagCollection* options, const char* name, int32_t value) {
    const sfx::STagItem item{name, kNumberTag, 0, &value, sizeof value, 0};
    options->Add(&item);
}

// A network output is a Chromecast receiver while the Chromecast front holds
// a session: the facade then reports no UPnP renderer as current.
bool IsChromecastOutput(void* networkOutput) {
    if (networkOutput == nullptr) return false;
    CChromecast* cast = upnp::GetChromecast();
    return cast != nullptr && cast->GetSessionKey() != 0;
}

// The display page's DSP row (equaliser, preamp, compressor, AGC, AGP) has
// no hardware-effects button: the switch shows nowhere on this player's
// screens, and the platform hears of it through its setting-changed call.
void ShowEfxHWState(bool) {}

}  // namespace

void CPlayerPlayback::LoadEngineOptions() {
    SEngineOptions& e = MutableEngineOptions(*this);
    // The load writes many of the block's fields at once.
    SSettingsBlock& s = PlaybackPorts().MutableSettings();
    ReadBoolAlways("Sfx64Bit", e.Sfx64Bit);
    ReadBool("SfxGenericDRV", s.SfxGenericDRV, true);
    ReadBool("SfxDirectUSB", e.SfxDirectUSB, false);
    ReadBool("Sfx32BitOutput", s.Sfx32BitOutput, util::GetOutputDefaultFlag() != 0);
    ReadBool("SfxLowLatency", e.SfxLowLatency, false);
    ReadBool("SfxExclusive", e.SfxExclusive, false);
    ReadBool("SfxExclusiveEvent", e.SfxExclusiveEvent, false);
    ReadBool("MonoMode", e.MonoMode, false);
    ReadBool("Upmix", s.Upmix, true);
    ReadBool("EfxHW", e.EfxHW, false);
    ReadBool("USBDigital", e.USBDigital, false);
    ReadBool("USBReplaceVolume", s.USBReplaceVolume, true);
    ReadBool("USBLinearVolume", e.USBLinearVolume, false);
    ReadBool("USBReleaseIdle", e.USBReleaseIdle, false);
    ReadBool("USBNoCIface", e.USBNoCIface, false);
    ReadBool("USBForceUac1", e.USBForceUac1, false);
    ReadBool("USBForce1MsPacket", e.USBForce1MsPacket, false);
    ReadBool("USBVolumeCtrl", s.USBVolumeCtrl, true);
    ReadFloat("USBMinVolume", e.USBMinVolume, 0.0f);
    ReadFloat("USBMaxVolume", e.USBMaxVolume, 1.0f);
    {
        std::string value;
        const bool stored = ReadMisc("DSDDoP", value);
        e.dopNeverStored = !stored;
        if (stored && !e.DSDDoP) e.DSDDoP = ToBool(value);
    }
    ReadBool("SfxDoPToDSD", e.SfxDoPToDSD, true);
    ReadBool("SfxPCMToDSD", e.SfxPCMToDSD, false);
    ReadUnsigned<uint8_t>("SfxPCMToDSDType", e.SfxPCMToDSDType, 2);
    ReadBool("SfxPCMToDSDThread", e.SfxPCMToDSDThread, false);
    ReadBool("SfxDSDVolCtrl", s.SfxDSDVolCtrl, true);
    if (ReadUnsigned<uint32_t>("DevAutoPlay", e.DevAutoPlay, 0)) e.DevAutoPlay &= ~1u;
    ReadBool("JackAutoStop", s.JackAutoStop, true);
    ReadBool("JackAutoDSP", e.JackAutoDSP, false);
    ReadUnsigned<uint8_t>("SfxOversample", e.SfxOversample, 0);
    ReadUnsigned<uint32_t>("SfxOversampleFreqMax", e.SfxOversampleFreqMax, 0);
    if (util::GetPlatformFeature(kFeatureConfiguredDevice) != 0) {
        std::string value;
        if (ReadMisc("OutDeviceType", value))
            e.OutDeviceType = oxa::strings::to_int32(value.c_str());
        if (ReadMisc("OutDeviceName", value)) e.OutDeviceName = DecodeDeviceName(value);
    }
    if (CDb* db = GetPlayerDatabase()) ReloadDeviceVolumes(db->GetConnection());
    LoadNetworkOutputOptions();
    e.speakerSetup = util::FindSpeakerSetupByMask(0);
    s.SfxFrequency = 0;
    e.swLatency = 20;
    e.hwLatency = 220;
}

void CPlayerPlayback::LoadNetworkOutputOptions() {
    // The load writes many of the block's fields at once.
    SSettingsBlock& s = PlaybackPorts().MutableSettings();
    std::string value;
    // The start value is the table's first entry; that entry counts as no
    // setup, so a stored one is read until another is held.
    const util::SSpeakerSetup* fallback = util::FindSpeakerSetupByMask(0);
    if (s.outSpeakerSetup == nullptr || s.outSpeakerSetup == fallback) {
        s.outSpeakerSetup = ReadMisc("OutSpeakerCfg", value)
                                ? util::FindSpeakerSetupByName(value.c_str())
                                : fallback;
    }
    constexpr int32_t kUnset = -1;
    if (s.OutFrequency == kUnset) {
        const uint32_t stored =
            ReadMisc("OutFrequency", value) ? oxa::strings::to_uint32(value.c_str()) : ~0u;
        s.OutFrequency = stored == ~0u ? 0 : static_cast<int32_t>(stored);
    }
    if (s.outOptionText.empty() && ReadMisc("OutFormat", value) && !value.empty())
        s.outOptionText = value;
    MutableEngineOptions(*this).swLatency = 20;
    MutableEngineOptions(*this).hwLatency = 400;
}

void CPlayerPlayback::ApplyDriverOptions(uint8_t* dopOut, bool exclusiveOff) {
    SEngineOptions& e = MutableEngineOptions(*this);
    const uint32_t routes = e.routeMask;
    const bool full = e.fullFormat;
    const bool player = e.digitalAudioPlayer;
    uint32_t lowLatency = e.SfxLowLatency ? util::GetPlatformFeature(kFeatureLowLatency) : 0;
    const bool exclusive =
        full && e.SfxExclusive && util::GetPlatformFeature(kFeatureExclusive) != 0 && !exclusiveOff;
    bool basic = false;
    if (!player) {
        if ((routes & (kRouteUsb | kRouteNetwork)) != 0)
            basic = !full;
        else
            basic = e.EfxHW || e.platformEfxHW ||
                    ((routes & kRouteBluetooth) != 0 ? !e.HiResA2DP : !full);
    } else {
        lowLatency = 0;
    }

    // A collection made by the other build (a restart may switch builds) is
    // not handed to this one.
    const void* maker = reinterpret_cast<const void*>(sfx::mini::Entries().query_interface);
    if (e.driverOptions != nullptr && e.driverOptionsMaker != maker) e.ReleaseDriverOptions();
    if (e.driverOptions != nullptr) {
        e.driverOptions->Clear();
    } else {
        e.driverOptions = CreateTagCollection();
        e.driverOptionsMaker = maker;
    }
    sfx::ITagCollection* options = e.driverOptions;
    if (options == nullptr) return;
    // The recorder hands its tags to the capture, which writes the file
    // itself: the output's options carry none of them.

    if ((routes & (kRouteSpeaker | kRouteBluetooth)) != 0)
        AddOption(options, "drv_opt__device_out", (routes & kRouteSpeaker) != 0 ? 1 : 3);
    if (basic) AddOption(options, "drv_opt__basic_format", 1);
    if (exclusive) {
        AddOption(options, "drv_opt__exclusive_mode", 1);
        if (e.SfxExclusiveEvent) AddOption(options, "drv_opt__event_io", 1);
    }
    if (lowLatency != 0) AddOption(options, "drv_opt__low_latency", 1);
    if (e.HiResCodec != 0 && !player) AddOption(options, "drv_opt__offload", e.HiResCodec);
    if (e.usbDescriptor != -1) AddOption(options, "drv_opt__usbdev_fd", e.usbDescriptor);
    if (e.SfxDirectUSB) {
        if (e.USBLinearVolume) AddOption(options, "drv_opt__usbdev_linear_vol", 1);
        if (e.USBNoCIface) AddOption(options, "drv_opt__usbdev_no_ciface", 1);
        if (e.USBForceUac1) AddOption(options, "drv_opt__usbdev_uac1", 1);
        if (e.USBForce1MsPacket) AddOption(options, "drv_opt__usbdev_1msp", 1);
    }
    if (e.DSDDoP) {
        int32_t dop = 1;
        if ((routes & kRouteBluetooth) == 0 && !basic) {
            const bool dsd = e.SfxPCMToDSD || e.dopSound;
            if (dopOut != nullptr) *dopOut = dsd ? 1 : 0;
            dop = dsd ? 3 : 1;
        }
        AddOption(options, "drv_opt__dop", dop);
    }

    // The client hands its own reference to the driver with the next open.
    sfx::mini::System& client = sfx::mini::System::Instance();
    if (client.masterArgs.tags != options) {
        if (client.masterArgs.tags != nullptr) client.masterArgs.tags->Release();
        options->AddRef();
        client.masterArgs.tags = options;
    }
}

uint32_t CPlayerPlayback::SelectPcmToDsdRate(const sfx::SAudioDeviceInfo& device) {
    SEngineOptions& e = MutableEngineOptions(*this);
    uint32_t& flags = sfx::mini::System::Instance().masterArgs.openFlags;
    if (!e.SfxPCMToDSD || device.name[0] == '\0') {
        flags &= ~(kOpenDsdRateField | kOpenDsdThread);
        return 0;
    }
    uint32_t multiple = e.DSDDoP ? e.SfxPCMToDSDType * kDsdBase : 0;
    if (IsChromecastOutput(e.networkOutput) || e.dopSound) multiple = 0;
    // The device's format-information word, its DSD-format word and rate mask.
    if (device.formatMask != 0 && multiple >= kDsdBase && multiple <= 16 * kDsdBase &&
        (multiple & (multiple - 1)) == 0) {
        const uint32_t dsdWord = device.capabilities;
        uint32_t caps = ((dsdWord >> kDsdFormatBitsShift) & 0x3F) << kDsdCapabilityShift;
        if ((dsdWord & kDsdBitsDirect) == 0) {
            for (uint32_t i = 0; i < std::size(kDsdRateBits); ++i)
                if ((device.rateMask >> kDsdRateBits[i]) & 1)
                    caps |= 1u << (kDsdCapabilityShift + i);
        }
        uint32_t chosen = 0;
        for (uint32_t m = multiple; m >= kDsdBase && chosen == 0; m /= 2) {
            const uint32_t bit =
                kDsdCapabilityShift + static_cast<uint32_t>(std::countr_zero(m / kDsdBase));
            if ((caps >> bit) & 1) chosen = m;
        }
        multiple = chosen;
    }
    flags &= ~kOpenDsdRateField;
    flags |= ((multiple / kDsdBase) << kOpenDsdRateShift) & kOpenDsdRateField;
    if (multiple != 0) {
        flags = (flags & ~kOpenDsdThread) | (e.SfxPCMToDSDThread ? kOpenDsdThread : 0);
        return multiple;
    }
    flags &= ~((1u << 4) | (1u << 6) | kOpenDsdThread);
    if (!e.dopSound && e.driverOptions != nullptr) {
        if (const sfx::STagItem* dop = e.driverOptions->Find("drv_opt__dop");
            dop != nullptr && dop->data != nullptr && dop->size == sizeof(int32_t)) {
            // The collection's own copy of the value, changed in place.
            *static_cast<int32_t*>(const_cast<void*>(dop->data)) &=
                ~static_cast<int32_t>(kDopOverPcm);
        }
    }
    return 0;
}

CPlayerState::SOutputFormat playback::GetDisplayFormat(CPlayerPlayback& player,
                                                       const CPlayerState::SOutputFormat& format) {
    if (!player.PlaybackPorts().EngineOptions().DSDDoP) return format;
    if (!player.PlaybackPorts().EngineOptions().dopSound) {
        sfx::IMasterMix* master = sfx::mini::System::Instance().masters[0];
        sfx::SMasterMixStatus status{};
        if (master == nullptr || master->GetStatus(&status, sizeof status) != sfx::result::kOk ||
            (status.openFlags & kStatusDsdRate) == 0)
            return format;
    }
    CPlayerState::SOutputFormat shown = format;
    shown.sampleKind = kSampleKindDsd;
    shown.rate = format.rate * 16;
    return shown;
}

bool CPlayerPlayback::SetEfxHW(bool on, bool quiet) {
    if (on == PlaybackPorts().EngineOptions().EfxHW) return false;
    MutableEngineOptions(*this).EfxHW = on;
    PlaybackPorts().PlayerDsp().NoteDspChange(
        [on](SDspState& state) { state.hw.deviceEfx = on ? 1 : 0; });
    if (PlaybackPorts().InterfaceBuilt() && !quiet) ShowEfxHWState(on);
    util::Player().NotifySettingChanged("EfxHW");
    // The driver takes the new basic-format option when the output opens again.
    PlaybackPorts().PostOpenUsbDevice(false, false);
    return true;
}

}  // namespace ovix::mp
