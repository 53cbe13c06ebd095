// The engine's start and shut-down for the player, and the choice of the
// output device. The engine is reached only through the engine client, which
// binds the 32-bit build unless the "Sfx64Bit" option asks for the 64-bit one.
//
// The device choice runs in a fixed order: the recorder's file output, the
// configured device, the network renderer, a USB DAC, a device probed for a
// high-resolution format, else the engine's default device (on Linux the ALSA
// default, which is ALSA's "null" device on a machine without a sound card).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/normalize.h"
#include "analysis/recorder/recorder.h"
#include "db/db.h"
#include "oxalib/file.h"
#include "oxalib/fstring.h"
#include "oxalib/interfaces.h"
#include "player/core/player_instance.h"
#include "player/core/process_services.h"
#include "player/playback/engine_option_writes.h"
#include "player/playback/engine_outputs.h"
#include "player/playback/output/host_output.h"
#include "player/playback/own_transport.h"
#include "player/playback/playback_part.h"
#include "player/playback/playback_part_data.h"
#include "player/ports/platform_callbacks.h"
#include "player/ports/player_hosts.h"
#include "player/state/settings_block.h"
#include "services/app_log.h"
#include "services/unavailable_log.h"
#include "settings/audio_devices.h"
#include "settings/device_volumes.h"
#include "sfx/factory.h"
#include "sfx/library.h"
#include "sfx/mix.h"
#include "sfx/result.h"
#include "sfx/system.h"
#include "sfx/tag_collection.h"
#include "sfxmini/sfx_mini.h"
#include "upnp/net_output.h"
#include "upnp/output_driver.h"

namespace ovix::mp {

namespace {

using sfx::mini::SDeviceList;
using sfx::mini::SDeviceMatch;
using sfx::mini::System;

// Bit 2 of the output-open flags: the player's engine start opened it.
constexpr uint32_t kOpenByPlayer = 0x4;
constexpr uint32_t kRouteChangeStart = 4;
constexpr const char* kEngineApi = "API<ovixsfx>";
constexpr uint32_t kMaxListedDevices = 32;
// Recorder output and capabilities.
constexpr uint32_t kRecorderLatencyMs = 20;
constexpr uint32_t kDigitalInterface = 0x4;
constexpr uint32_t kStereoMask = 0x3;
// Output formats probed for a high-resolution device, in order: 32-bit
// float, 32-bit integer, 24 bits in 32, packed 24-bit.
constexpr uint32_t kProbedFormats[] = {19, 15, 17, 7, 9, 11, 13};

// Set after the first output open that was not the recorder's; restarts keep it.
bool g_outputOpenedOnce = false;

void EngineText(uint32_t level, const char* text, void*) { util::LogSfxText(level, text); }
void EngineError(uint32_t code, const char* text, void*) {
    util::LogSfxError(static_cast<int32_t>(code), text);
}

void CopyText(char* destination, size_t size, const std::string& text) {
    std::snprintf(destination, size, "%s", text.c_str());
}

// The factory, borrowed from the bound engine; null without one.
sfx::IFactory* EngineFactory() {
    const sfx::mini::SBoundEntries& entries = sfx::mini::Entries();
    if (entries.query_interface == nullptr) return nullptr;
    const ovix::SIdRecord id{sfx::kIdFactory, 1, sfx::kEngineFamily};
    void* out = nullptr;
    if (entries.query_interface(&id, &out) != sfx::result::kOk) return nullptr;
    return static_cast<sfx::IFactory*>(out);
}

std::vector<sfx::SAudioDeviceInfo> ListDevices(const SDeviceMatch& match, uint32_t most) {
    std::vector<sfx::SAudioDeviceInfo> devices(most, sfx::MakeEmptyDeviceInfo());
    SDeviceList list{devices.data(), most};
    devices.resize(System::Instance().GetDevicesByMatch(match, list));
    return devices;
}

bool HasOpenDriver(sfx::IMasterMix* master) {
    sfx::SMasterMixStatus status{};
    return master != nullptr && master->GetStatus(&status, sizeof status) == sfx::result::kOk &&
           status.driver != nullptr;
}

// The renderer a network output handle names, as the driver opens it (its
// UDN, or a Chromecast receiver's "ccact:" id). The handle carries the
// facade's device key, never a pointer into the device map, which discovery
// may change at any time: a renderer no longer known gives no name.
bool NetworkOutputName(void* handle, std::string& out) {
    const auto key = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle));
    return key != 0 && NetOutputGetDeviceId(key, out) && !out.empty();
}

// The network output driver "DRV<upnp>", reading the network-output
// settings of the player at each open.
void RegisterUpnpOutputDriver(sfx::IFactory* factory, uint32_t engineBits) {
    if (factory == nullptr) return;
    const bool registered = upnp::RegisterOutputDriver(factory, engineBits, [] {
        upnp::SOutputSettings out;
        if (const CPlayerPlayback* player = GetPlayerPart<CPlayerPlayback>()) {
            if (!player->PlaybackPorts().Settings().outOptionText.empty())
                out.format = player->PlaybackPorts().Settings().outOptionText;
            if (player->PlaybackPorts().Settings().outSpeakerSetup != nullptr)
                out.channel_mask = player->PlaybackPorts().Settings().outSpeakerSetup->mask;
            out.rate =
                static_cast<uint32_t>(std::max(player->PlaybackPorts().Settings().OutFrequency, 0));
            out.push_tags = player->PlaybackPorts().Settings().UPnPPushTags;
            out.stream_size_type = player->PlaybackPorts().Settings().UPnPStreamSizeType;
        }
        return out;
    });
    if (!registered) util::LogSfxText(1, "the network output driver could not be registered");
}

// Not on Linux: the USB driver's hot-plug source belongs to a direct USB
// output driver, which this engine does not have (the sound card is ALSA's);
// nothing is registered, and that is said once.
void RegisterUsbHotPlugSource(sfx::IDriverFactory*) {
    util::LogUnavailableOnce("MP", "USB hot-plug source (no direct USB output on Linux)");
}

// The recorder's side of the output: its input device, and the sample
// format, rate and channels it records.
struct SRecorderOutput {
    bool known = false;
    uint32_t formatCode = 0;
    uint32_t rate = 0;
    uint32_t channelMask = 0;
    sfx::SAudioDeviceInfo device = sfx::MakeEmptyDeviceInfo();
};

// What the recorder records: its format bit, its output rate (the capture
// rate when none is set) and mask (one channel when it records one); none
// before it chose a device.
SRecorderOutput RecorderOutput() {
    const CRecorder* recorder = CRecorder::Instance();
    if (recorder == nullptr || recorder->Device().driverIndex == -1) return {};
    SRecorderOutput out;
    out.known = true;
    out.device = recorder->Device();
    out.formatCode = recorder->GetSampleFormatIndex();
    out.rate = recorder->OutFrequency() != 0 ? recorder->OutFrequency()
                                             : recorder->PickDeviceFormat().sampleRate;
    out.channelMask = recorder->GetOutChannelMask();
    return out;
}

}  // namespace

int32_t CPlayerPlayback::StartEngine(bool initialRoute, uint32_t routeMask) {
    System& client = System::Instance();
    if (!PlaybackPorts().EngineOptions().loadingState) PlaybackPorts().SaveSettings(true);
    // The client's two folder texts: the engine library's folder, and the
    // plug-in path the library starts with.
    CopyText(client.playerFolder, sizeof client.playerFolder,
             PlaybackPorts().EngineOptions().libraryFolder);
    LoadEngineOptions();
    const char* suffix = PlaybackPorts().EngineOptions().Sfx64Bit ? "_64" : nullptr;
    CopyText(client.libraryFolder, sizeof client.libraryFolder,
             PlaybackPorts().EngineOptions().pluginPath);
    client.masterArgs.openFlags |= kOpenByPlayer;
    // The player's frame drives the engine: no sound-updater thread of its own.
    client.systemArgs.flags |= sfx::kSystemNoSoundUpdater | sfx::kSystemSoftwareMixing;
    bool startNow = false;
    if (initialRoute)
        OnAudioRouteChange(routeMask, kRouteChangeStart, false);
    else
        startNow = !PlaybackPorts().EngineOptions().pausedState || PlayState().IsPlaying();

    const uint32_t begun =
        PlaybackPorts().EngineOptions().engineLog
            ? client.InitializeBegin(nullptr, suffix, &EngineText, &EngineError, nullptr)
            : client.InitializeBegin(nullptr, suffix, nullptr, nullptr, nullptr);
    if (begun != sfx::result::kOk) return static_cast<int32_t>(begun);

    if (sfx::IFactory* factory = EngineFactory()) {
        // The file sources and the platform driver are built in and always on;
        // a USB driver, where the engine has one, is switched by its factory.
        if (factory->FindSource("SRC<file>") == nullptr ||
            factory->FindSource("SRC<IFile>") == nullptr)
            client.Log(1, "file sources missing");
        sfx::IDriverFactory* usb = factory->FindDriver("DRV<usb>", sfx::kDriverOutput);
        RegisterUpnpOutputDriver(factory, client.boundBits);
        if (PlaybackPorts().EngineOptions().SfxDirectUSB && usb != nullptr)
            RegisterUsbHotPlugSource(usb);
    }
    client.system->SetBasePath(nullptr);
    client.AddCachedDeviceList();
    playback::OpenOutputDevice(*this, false);
    const uint32_t ended = client.InitializeEnd(0, startNow);
    if (client.masterArgs.outputFile != nullptr) {
        // The master mix took the recorder's file over only when its driver opened.
        if (ended != sfx::result::kOk && !HasOpenDriver(client.masters[0]))
            client.masterArgs.outputFile->Release();
        client.masterArgs.outputFile = nullptr;
    }

    if (!platform::HasVolumeControl()) {
        std::string value;
        if (CDb* db = GetPlayerDatabase();
            db != nullptr && db->GetGainSettingValue("GlobalVolumeSW", value))
            SetSystemVolume(value.empty() ? 0.0f : oxa::strings::to_float(value.c_str()));
    }
    playback::OnOutputDeviceOpened(*this);
    return static_cast<int32_t>(begun);
}

int32_t playback::OpenOutputDevice(CPlayerPlayback& player, bool reopen) {
    // The output-format check looks again at the next sound.
    player.PlaybackPart().OutputCheck().CountOutputChange();
    System& client = System::Instance();
    SEngineOptions& e = MutableEngineOptions(player);
    uint32_t software = e.swLatency;
    uint32_t hardware = e.hwLatency;
    int32_t kind = kOutputDefaultDevice;
    client.requestedDeviceIndex = -1;
    client.forcedDeviceName[0] = '\0';
    uint32_t formatCode = 0;
    std::vector<sfx::SAudioDeviceInfo> found;
    bool configured = false;

    SRecorderOutput recorder;
    if (e.recorderOwnsOutput) {
        recorder = RecorderOutput();
        kind = kOutputFile;
        if (recorder.known) client.device.format = recorder.device.format;
        formatCode = recorder.formatCode;
        software = hardware = kRecorderLatencyMs;
    }

    CDb* db = GetPlayerDatabase();
    if (e.OutDeviceType != 0 && !e.OutDeviceName.empty() && !e.recorderOwnsOutput &&
        db != nullptr) {
        std::vector<sfx::SAudioDeviceInfo> devices;
        db->GetAudioDevices(devices, true, false);
        const auto match = std::find_if(devices.begin(), devices.end(), [&](const auto& d) {
            return static_cast<int32_t>(d.driverKind) == e.OutDeviceType &&
                   e.OutDeviceName == d.name;
        });
        if (match != devices.end()) {
            kind = e.OutDeviceType;
            client.requestedDeviceIndex = match->driverIndex;
            found.assign(1, *match);
            configured = true;
        }
    }

    if (e.networkOutput != nullptr && !reopen) {
        std::string name;
        if (NetworkOutputName(e.networkOutput, name)) {
            kind = kOutputNetwork;
            CopyText(client.forcedDeviceName, sizeof client.forcedDeviceName, name);
        } else {
            e.networkOutput = nullptr;
        }
    }

    if (!g_outputOpenedOnce && !e.recorderOwnsOutput) {
        if (e.digitalAudioPlayer) {
            if (e.dopNeverStored) e.DSDDoP = true;
            for (uint32_t feature : {kFeatureHighResFormat, kFeatureLowLatency, kFeatureOffload})
                util::SetPlatformFeature(feature, 0);
        }
        g_outputOpenedOnce = true;
    }

    uint8_t dop = 0;  // the device-open record's DoP flag
    player.ApplyDriverOptions(&dop, true);

    if (kind != kOutputNetwork && kind != kOutputFile && !configured) {
        bool usbFound = false;
        if (!reopen && e.SfxDirectUSB && util::GetPlatformFeature(kFeatureUsbOutput) != 0) {
            SDeviceMatch match{};
            match.flags = sfx::mini::kMatchDriverKind;
            match.apiKey = kEngineApi;
            match.driverKind = kOutputUsb;
            const std::vector<sfx::SAudioDeviceInfo> usb = ListDevices(match, kMaxListedDevices);
            auto excluded = [&](const sfx::SAudioDeviceInfo& d) {
                return e.excludedDevices.count(d.id) != 0;
            };
            for (const auto& device : usb) {
                if (excluded(device)) continue;
                e.pendingUsbDevice = device.id;
                if (e.USBDigital) {
                    const auto digital = std::find_if(usb.begin(), usb.end(), [&](const auto& d) {
                        return !excluded(d) && (d.capabilities & kDigitalInterface) != 0;
                    });
                    if (digital != usb.end()) e.pendingUsbDevice = digital->id;
                }
                kind = kOutputUsb;
                usbFound = true;
            }
            if (usb.empty() && e.usbDescriptor != -1) kind = kOutputUsb;
            CopyText(client.forcedDeviceName, sizeof client.forcedDeviceName, e.OutDeviceName);
        }
        if (!usbFound && !e.digitalAudioPlayer) {
            client.requestedDeviceIndex = -1;
            util::SetPlatformFeature(kFeatureHighResFormat, 0);
            for (uint32_t code : kProbedFormats) {
                SDeviceMatch match{};
                match.flags = sfx::mini::kMatchCapability | sfx::mini::kMatchFormatIndex |
                              (kind != 0 ? sfx::mini::kMatchDriverKind : 0);
                match.apiKey = kEngineApi;
                match.driverKind = static_cast<uint32_t>(kind);
                match.capabilityMask = sfx::kDeviceCapOutput;
                match.formatIndex = code;
                std::vector<sfx::SAudioDeviceInfo> matched = ListDevices(match, kMaxListedDevices);
                if (matched.empty()) continue;
                util::SetPlatformFeature(kFeatureHighResFormat, 1);
                if (player.PlaybackPorts().Settings().Sfx32BitOutput) {
                    client.requestedDeviceIndex = matched.front().driverIndex;
                    formatCode = code;
                    found = std::move(matched);
                } else {
                    found.clear();
                }
                break;
            }
        }
    }

    client.masterArgs.outputFile = nullptr;
    if (e.recorderOwnsOutput && e.recorderOutput != nullptr) {
        // The master mix takes this reference over when it opens.
        e.recorderOutput->AddRef();
        client.masterArgs.outputFile = e.recorderOutput;
    }

    playback::ResolveDeviceFormat(player, kind, found);
    if (!e.recorderOwnsOutput) {
        software = e.swLatency;
        hardware = e.hwLatency;
    }
    client.masterArgs.latency = hardware;
    client.periodMs = software;
    client.requestedDriverKind = static_cast<uint32_t>(kind);

    uint32_t rate = 0;
    if (kind == kOutputFile)
        rate = recorder.rate;
    else
        rate = static_cast<uint32_t>(e.networkOutput != nullptr
                                         ? player.PlaybackPorts().Settings().OutFrequency
                                         : player.PlaybackPorts().Settings().SfxFrequency);
    e.rateOverride = 0;
    if (e.sourceRate != 0) {
        uint32_t override = 0;
        if (e.followSourceRate || e.SfxOversample != 0) override = e.followedRate;
        if (e.dopSound) override = e.sourceRate;
        if (override != 0) rate = e.rateOverride = override;
    }

    client.LookupDriver(rate);
    const sfx::SAudioDeviceInfo opened = client.device;
    const uint32_t dsd = player.SelectPcmToDsdRate(opened);

    const util::SSpeakerSetup* setup = e.networkOutput != nullptr
                                           ? player.PlaybackPorts().Settings().outSpeakerSetup
                                           : e.speakerSetup;
    if (setup == nullptr) setup = util::FindSpeakerSetupByMask(0);
    e.channelMode = setup->kind;
    uint32_t mask = static_cast<uint32_t>(kind == kOutputFile ? recorder.channelMask : setup->mask);
    if (e.MonoMode) e.channelMode = kChannelModeMono;
    if (mask == 0 || (dsd != 0 && kind == kOutputAudioTrack)) mask = kStereoMask;

    client.LookupDriver(rate);
    client.AcceptSampleRate(mask, rate, formatCode);
    if (kind != kOutputFile) e.currentDevice = client.device;
    // The output the host named on its command line replaces the choice of
    // a local device (a file takes the rate the device was asked for); a
    // renderer the user chose stays the output, the host's output is where
    // playback goes back to.
    if (!e.recorderOwnsOutput && kind != kOutputNetwork)
        ApplyHostOutputChoice(player.GetDeviceFrequency());
    else if (kind == kOutputNetwork)
        NoteHostOutputAway();
    return kind;
}

void playback::ResolveDeviceFormat(CPlayerPlayback& player, int32_t kind,
                                   std::vector<sfx::SAudioDeviceInfo>& found) {
    SEngineOptions& e = MutableEngineOptions(player);
    if (kind == kOutputNetwork) {
        player.LoadNetworkOutputOptions();
    } else {
        player.PlaybackPorts().StoreSetting(&SSettingsBlock::SfxFrequency, 0);
        e.speakerSetup = util::FindSpeakerSetupByMask(0);
        e.hwLatency = 220;
        e.swLatency = 20;
    }
    if (found.empty()) {
        SDeviceMatch match{};
        match.flags = sfx::mini::kMatchCapability | sfx::mini::kMatchDriverKind;
        match.apiKey = kEngineApi;
        match.driverKind = static_cast<uint32_t>(kind);
        match.capabilityMask = sfx::kDeviceCapOutput;
        found = ListDevices(match, 1);
        if (found.empty()) return;
    }
    CDb* db = GetPlayerDatabase();
    const SAudioDeviceEntry* entry =
        db != nullptr ? db->FindAudioDeviceByName(found.front().name, found.front().driverKind)
                      : nullptr;
    if (entry == nullptr) return;
    if (kind != kOutputNetwork) {
        e.speakerSetup = entry->speakerSetup;
        player.PlaybackPorts().StoreSetting(&SSettingsBlock::SfxFrequency,
                                            static_cast<int32_t>(entry->frequency));
    }
    e.hwLatency = entry->hwLatency;
    e.swLatency = entry->swLatency;
}

void CPlayerPlayback::ShutdownEngine() {
    for (SRegisteredEngineObject& registered : MutableEngineOptions(*this).registeredObjects)
        if (registered.object != nullptr) registered.object->Destroy();
    MutableEngineOptions(*this).registeredObjects.clear();
    PlaybackPorts().ReleaseBackgroundKeepAlive();
    // The option collection belongs to the library that made it; the next
    // start may bind the other build.
    MutableEngineOptions(*this).ReleaseDriverOptions();
    ReleaseRendererTags();
    System& client = System::Instance();
    client.CloseBackend(0);
    client.Shutdown();
}

void playback::ReleaseEngine(CPlayerPlayback& player) { player.ShutdownEngine(); }

uint64_t playback::StopEngineForRestart(CPlayerPlayback& player, int32_t) {
    player.PlaybackPorts().SaveSettings(true);
    // What played up to now reaches the file, and the position below is
    // where the play stands now.
    playback::RenderFileOutputToNow();
    const bool wasPlaying = player.PlayState().IsPlaying();
    // The position as the sound reports it now, not as the last frame saw it.
    float fraction = 0.0f;
    if (player.GetCurrentSoundSlot() != nullptr) {
        player.GetPositionFraction();
        fraction = player.PlaybackPart().Position().fraction;
    }
    // The listener goes with the master mix it listens to.
    player.PlaybackPorts().PlayerDsp().ResetAnalysis(true);
    player.CloseCurrentSound(true, false, false);
    // The analysis workers render on the engine that goes now: they stop
    // (their jobs keep their rows) and are made again once the engine is back.
    const bool analysing = player.PlaybackPorts().PlayerDsp().PeekNormalizer() != nullptr;
    const bool tempoAnalysing = player.PlaybackPorts().PlayerDsp().PeekBpmAnalyzer() != nullptr;
    player.PlaybackPorts().PlayerDsp().StopAnalysisWorkers();
    uint32_t bits = 0;
    std::memcpy(&bits, &fraction, sizeof bits);
    return (static_cast<uint64_t>(bits) << 32) | (wasPlaying ? 1u : 0u) |
           (analysing ? 0x100u : 0u) | (tempoAnalysing ? 0x200u : 0u);
}

void playback::ReapplyEngineSettings(CPlayerPlayback& player) {
    playback::ReapplyOutputStage(player);
    playback::ReapplyDspChain(player);
}

void CPlayerPlayback::StopEngine() {
    System& client = System::Instance();
    for (uint32_t i = 0; i < sfx::mini::kBackendCount; ++i) client.CloseBackend(i);
    client.Shutdown();
}

void playback::SetRecorderOwnsOutput(CPlayerPlayback& player, bool owns) {
    if (owns == player.PlaybackPorts().EngineOptions().recorderOwnsOutput) return;
    MutableEngineOptions(player).recorderOwnsOutput = owns;
    player.ReopenOutputDevice(false);
}

void playback::SetRecorderOutput(CPlayerPlayback& player, ovix::IFile* output) {
    if (output == player.PlaybackPorts().EngineOptions().recorderOutput) return;
    if (output != nullptr) output->AddRef();
    if (player.PlaybackPorts().EngineOptions().recorderOutput != nullptr)
        player.PlaybackPorts().EngineOptions().recorderOutput->Release();
    MutableEngineOptions(player).recorderOutput = output;
}

void playback::SaveRecorderDeviceSettings(CPlayerPlayback& player) {
    const SRecorderOutput recorder = RecorderOutput();
    const sfx::SAudioDeviceInfo empty = sfx::MakeEmptyDeviceInfo();
    if (!recorder.known || std::memcmp(&recorder.device, &empty, sizeof empty) == 0) return;
    CDb* db = GetPlayerDatabase();
    if (db == nullptr) return;
    SAudioDeviceEntry entry;
    entry.SetIdentity(recorder.device);
    if (recorder.device.driverKind == static_cast<uint32_t>(kOutputNetwork)) {
        entry.frequency =
            static_cast<uint32_t>(std::max(player.PlaybackPorts().Settings().OutFrequency, 0));
        entry.speakerSetup = player.PlaybackPorts().Settings().outSpeakerSetup;
    } else {
        entry.frequency = recorder.rate;
        entry.speakerSetup = player.PlaybackPorts().EngineOptions().speakerSetup;
    }
    entry.hwLatency = player.PlaybackPorts().EngineOptions().hwLatency;
    entry.swLatency = player.PlaybackPorts().EngineOptions().swLatency;
    db->SaveAudioDevice(entry);
}

}  // namespace ovix::mp
