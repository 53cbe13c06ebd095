/*
 * Shows and edits the audio output's options on a working copy, the window data's fields. Refresh
 * fills the copy from the player, the rows and the frequency chooser change it, and Done writes it
 * back, saves it and applies the device. Undo puts defaults into the copy and Cancel gives the
 * player its earlier balance back. A device or profile event fills the copy again and rebuilds the
 * rows, which discards edits not yet confirmed. The chooser's listener finds the dialog by window
 * name at each use, so it copes with a dialog that has closed.
 */
#include "ui/dsp/output/hardware_setup_dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "db/db.h"
#include "ovixgfx/class_ids.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/label.h"
#include "player/core/player_instance.h"
#include "player/core/process_services.h"
#include "player/host/interface_screens.h"
#include "player/ports/player_hosts.h"
#include "player/state/engine_options.h"
#include "player/state/settings_block.h"
#include "settings/audio_devices.h"
#include "settings/setting_areas.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/general/lyrics_focus_dialogs.h"
#include "ui/general/setup_dialog.h"
#include "ui/general/usb_driver_dialog.h"
#include "ui/widgets/controls/builders.h"
#include "util/text.h"
#include "util/time/cpu_description.h"
#include "util/units/output_names.h"

namespace ovix::mp {

namespace {

using general::SBoundFlag;

constexpr const char* kHardwareTitleKey = "DLG_STGS__HARDWARE_TITLE";
constexpr const char* kFrequencyKey = "LBL__DESC_FREQ";
constexpr const char* kDefaultKey = "LBL__DEFAULT";
constexpr const char* kDeviceEvent = "DEVENT_TYPE__SFX_DEVICE";
constexpr const char* kProfileEvent = "DEVENT_TYPE__PROFILE";

// Platform features the rows and Done ask for (with the engine options'
// low-latency and exclusive-mode ones).
constexpr uint32_t kFeatureAudioFocus = 2;
constexpr uint32_t kFeatureGenericDriver = 15;

// The player's defaults Undo puts in.
constexpr int32_t kNetworkHwLatency = 400;
constexpr uint32_t kNetworkDefaultRate = 44100;
constexpr uint32_t kNetworkSpeakerMask = 3;
constexpr uint32_t kDeviceSpeakerMask = 0;

// The twenty rates of the frequency list, by bit number 1 to 20 (bit 0
// stands for the default); the rate mask's other bits name no rate here.
constexpr uint32_t kRatesByBit[21] = {0,      8000,   11025,  16000,   22050,   24000,   32000,
                                      44100,  48000,  88200,  96000,   176400,  192000,  352800,
                                      384000, 705600, 768000, 1411200, 1536000, 2822400, 3072000};
// A network renderer's rates.
constexpr uint32_t kNetworkRates[] = {44100,  48000,  88200,  96000,  176400,
                                      192000, 352800, 384000, 705600, 768000};

// Sample kinds of the device format's bits text.
constexpr uint32_t kSampleKindFloat = 2;

// Information rows: key and value label columns and the lines' heights.
constexpr float kInfoLineY[3] = {60, 35, 10};
constexpr float kInfoKeyWidth = 110;

// The record a row's button finds its dialog by.
ovix::SUserData* OwnerData(IDialogWindow* dialog) { return new UserDataPtr(dialog); }

bool Feature(uint32_t index) { return util::GetPlatformFeature(index) != 0; }

// The copy holds its flags as bytes of 0 or 1, and Done turns them back with a test against 0.
uint8_t Byte(bool on) { return on ? 1 : 0; }

std::string Format(const char* format, int32_t a) {
    // snprintf cuts a longer text at 63 characters and still ends it with a zero.
    char text[64];
    std::snprintf(text, sizeof text, format, a);
    return text;
}

std::string Format(const char* format, int32_t a, int32_t b) {
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

std::string DefaultText(bool upper) {
    if (!upper) return SetupText(kDefaultKey);
    // The text is UTF-8, where a letter can take several bytes, so the case change is done on wide
    // characters and converted back.
    WString wide = util::WideFromUtf8(SetupText(kDefaultKey).c_str());
    util::MakeUpperWide(wide);
    return util::ToUtf8(wide);
}

}  // namespace

// ---- the snapshot ---------------------------------------------------------------

ovix::sfx::SAudioFormat CHWSetupDialog::PickDeviceFormat(const ovix::sfx::SAudioDeviceInfo& device,
                                                         uint32_t requested) {
    // Starts from the device's own format; the search below replaces nothing but the sample rate.
    ovix::sfx::SAudioFormat format = device.format;
    // A request of 0 means the default, so the device's own rate stands.
    if (requested == 0) return format;
    uint32_t best = 0;
    // Starts at 1 because bit 0 stands for the default and has no rate to measure against.
    for (uint32_t bit = 1; bit < 21; ++bit) {
        const uint32_t rate = kRatesByBit[bit];
        if ((device.rateMask & util::SampleRateToMask(rate)) == 0) continue;
        const auto distance = [requested](uint32_t r) {
            // The values are unsigned, so the smaller is taken from the larger; the other way
            // round would wrap to a huge distance.
            return r > requested ? r - requested : requested - r;
        };
        // The table ascends and the test is strict, so the lower rate wins a tie: a request of
        // 46050 lies 1950 from both 44100 and 48000 and gives 44100.
        if (best == 0 || distance(rate) < distance(best)) best = rate;
    }
    // When the mask names no rate of the table, the device's own rate stays.
    if (best != 0) format.sampleRate = best;
    return format;
}

// Takes the device's part of the copy from the player: rates, speakers, format and latency limits.
// Refresh calls it with the final limits and Build without them. Rates and speakers in the fields
// are overwritten on each call, so a choice made in the dialog does not outlast a rebuild.
void CHWSetupDialog::RefreshDevice(const CPlayerInterface& p, SFields& f, bool final_limits) {
    // A negative stored rate becomes 0, the default, before the change to unsigned could make it a
    // huge number.
    f.networkRate =
        static_cast<uint32_t>(std::max(p.InterfacePorts().PlayerHost().Settings().OutFrequency, 0));
    f.deviceSpeakers = p.InterfacePorts().EngineOptions().speakerSetup;
    f.networkSpeakers = p.InterfacePorts().PlayerHost().Settings().outSpeakerSetup;
    f.deviceRate = p.InterfacePorts().GetDeviceFrequency();
    // The engine keeps no set-up record of its own: the sixth word is the
    // output's sample bits as the device record gives them.
    std::memset(f.engineSetup, 0, sizeof f.engineSetup);
    // The device record is copied first because the bits, the format and the latency limits below
    // are all read from the copy.
    f.device = p.InterfacePorts().EngineOptions().currentDevice;
    f.engineSetup[5] = f.device.format.bitsPerSample;
    f.deviceFormat = PickDeviceFormat(f.device, f.deviceRate);
    f.dap = Byte(p.InterfacePorts().EngineOptions().digitalAudioPlayer);

    f.hwLatencyMin = 0;
    f.hwLatencyMax = 400;
    f.swLatencyMin = 2;
    f.swLatencyMax = 60;
    int32_t lower = 0, upper = 0;
    if (f.IsNetwork()) {
        // Done goes by this flag to decide whether the network's or the device's speakers and rate
        // are written.
        f.networkSlots = true;
        lower = 10;
        upper = 5000;
    } else {
        f.networkSlots = false;
        // The device record's latency limits (ms): its second and third
        // driver values.
        lower = static_cast<int32_t>(f.device.driverValues[1]);
        // The upper limit is at least 400 ms: a device that reports 200 still gets 400, one that
        // reports 1000 keeps 1000.
        upper = std::max(static_cast<int32_t>(f.device.driverValues[2]), 400);
    }
    f.latencyMin = lower;
    // The lower of the two minimums counts, so a device limit of 5 still gives 2 here, while
    // latencyMin keeps the 5 for the information row.
    f.hwLatencyMin = std::min(lower, f.swLatencyMin);
    f.hwLatencyMax = upper;
    if (f.swLatencyMax > upper) f.swLatencyMax = upper;
    // Without this a network output would keep min(10, 2) = 2 as its lower limit; the final limits
    // raise it to 10.
    if (final_limits && f.IsNetwork()) {
        f.hwLatencyMin = 10;
        f.hwLatencyMax = 5000;
    }
}

// Overwrites the whole copy from the engine options, the settings and the player's parts, so edits
// still in it are lost. The constructor and the device event both go through here.
void CHWSetupDialog::Refresh(const CPlayerInterface& p, SFields& f) {
    const SEngineOptions& e = p.InterfacePorts().EngineOptions();
    const SSettingsBlock& s = p.InterfacePorts().PlayerHost().Settings();
    // The saved latencies let Done see whether the user changed them, and the saved balance is
    // what Cancel restores.
    f.hwLatencySaved = f.hwLatency = static_cast<int32_t>(e.hwLatency);
    f.swLatencySaved = f.swLatency = static_cast<int32_t>(e.swLatency);
    f.balanceSaved = f.balance = s.Balance;
    f.monoMode = Byte(e.MonoMode);
    f.upmix = Byte(s.Upmix);
    f.efxHw = Byte(e.EfxHW);
    f.output32Bit = Byte(s.Sfx32BitOutput);
    f.genericDriver = Byte(s.SfxGenericDRV);
    f.directUsb = Byte(e.SfxDirectUSB);
    f.dsdDoP = Byte(e.DSDDoP);
    f.dopToDsd = Byte(e.SfxDoPToDSD);
    f.dsdVolumeControl = Byte(s.SfxDSDVolCtrl);
    f.dither = Byte(p.InterfacePorts().PlayerDsp().DspOptions().ditherEnabled);
    f.phaseInvert = Byte(s.PhaseInv);
    f.phaseInvertMask = static_cast<int32_t>(s.PhaseInvMask);
    f.reverseStereo = Byte(s.ReverseStereo);
    f.hwGainSlider = Byte(s.HWGainSlider);
    f.audioFocus = Byte(p.InterfacePorts().RowValues().AudioFocus);
    f.oversample = e.SfxOversample;
    f.oversampleMaxRate = static_cast<int32_t>(e.SfxOversampleFreqMax);
    f.followSourceRate = Byte(e.followSourceRate);
    f.lowLatency = Byte(e.SfxLowLatency);
    f.exclusive = Byte(e.SfxExclusive);
    f.exclusiveEvent = Byte(e.SfxExclusiveEvent);
    RefreshDevice(p, f, true);
    // A reset that Undo asked for is dropped too, as the copy now matches the player again.
    f.resetDeviceConfigs = 0;
}

// Writes the copy to the player in a fixed order: options first, then the device's configuration
// if something in it changed, then the device is applied and the settings saved. The last two
// steps run even when nothing differs. The result tells the caller whether options changed,
// whether a reset was asked for and whether a configuration was stored.
CHWSetupDialog::SApplied CHWSetupDialog::Done(CPlayerInterface& p, const SFields& edited) {
    // A copy: the device event the new rate sends refreshes the window
    // data from the player while the options are still being written.
    const SFields f = edited;
    SApplied out;
    // A requested reset counts as a change by itself, so the current configuration is stored again
    // even when no option differs.
    bool changed = f.resetDeviceConfigs != 0;
    SEngineOptions& e = p.InterfacePorts().MutableEngineOptions();
    SSettingsBlock& s = p.InterfacePorts().PlayerHost().MutableSettings();
    if (f.resetDeviceConfigs != 0) {
        // Has to come before SaveDeviceConfig below; after it, the reset would also reach the
        // configuration just stored.
        if (CDb* db = GetPlayerDatabase()) db->ResetAudioDeviceConfigs();
        out.reset = true;
    }
    // Compared with the values from when the copy was filled, not with the engine, so latencies
    // the user left alone are not written.
    if (f.hwLatency != f.hwLatencySaved || f.swLatency != f.swLatencySaved) {
        // The floor of 0 guards the change to unsigned, where -1 would become 4294967295.
        e.hwLatency = static_cast<uint32_t>(std::max(f.hwLatency, 0));
        e.swLatency = static_cast<uint32_t>(std::max(f.swLatency, 0));
        changed = true;
    }
    // On a platform without the feature the stored option is left as it is, whatever the copy
    // holds; the other Feature tests below work the same way.
    if (Feature(kFeatureGenericDriver) && s.SfxGenericDRV != (f.genericDriver != 0)) {
        s.SfxGenericDRV = f.genericDriver != 0;
        changed = true;
    }
    // The call stands left of the || so that it runs even when an earlier option has already set
    // changed. The same order is kept for the oversampling and exclusive-mode calls.
    if (Feature(kFeatureUsbOutput))
        changed = p.InterfacePorts().SetDirectUsb(f.directUsb != 0) || changed;
    if (Feature(kFeatureHighResFormat) && s.Sfx32BitOutput != (f.output32Bit != 0)) {
        s.Sfx32BitOutput = f.output32Bit != 0;
        changed = true;
    }
    const util::SSpeakerSetup* speakers = f.networkSlots ? f.networkSpeakers : f.deviceSpeakers;
    // With no set-up chosen, the one for mask 0 is written in place of a null pointer.
    if (speakers == nullptr) speakers = util::FindSpeakerSetupByMask(kDeviceSpeakerMask);
    // A reference to the pointer itself, so the assignment below lands in the settings for a
    // network output and in the engine options for a device.
    const util::SSpeakerSetup*& target = f.networkSlots ? s.outSpeakerSetup : e.speakerSetup;
    if (target != speakers) {
        target = speakers;
        changed = true;
    }
    // Only the rate of the output in use is written; the other one in the copy is ignored.
    if (!f.networkSlots && f.deviceRate != p.InterfacePorts().GetDeviceFrequency()) {
        p.InterfacePorts().SetDeviceFrequency(f.deviceRate);
        changed = true;
    } else if (f.networkSlots && static_cast<int32_t>(f.networkRate) != s.OutFrequency) {
        s.OutFrequency = static_cast<int32_t>(f.networkRate);
        changed = true;
    }
    if (e.MonoMode != (f.monoMode != 0)) {
        e.MonoMode = f.monoMode != 0;
        changed = true;
    }
    // The upmix, like phase, reversed stereo, gain slider and audio focus further down, is passed
    // on without counting as a change, so it alone does not store a device configuration.
    p.InterfacePorts().PlayerDsp().SetUpmix(f.upmix != 0);
    // Only the low byte of the oversampling value is handed on.
    changed = p.InterfacePorts().PlayerDsp().SetOversample(f.oversample & 0xFF) || changed;
    changed = p.InterfacePorts().PlayerDsp().SetOversampleMaxRate(f.oversampleMaxRate) || changed;
    if (Feature(kFeatureLowLatency) && e.SfxLowLatency != (f.lowLatency != 0)) {
        e.SfxLowLatency = f.lowLatency != 0;
        changed = true;
    }
    if (Feature(kFeatureExclusive))
        changed =
            p.InterfacePorts().PlayerDsp().SetExclusive(f.exclusive != 0, f.exclusiveEvent != 0) ||
            changed;
    // Dither marks the gain settings for saving instead of counting as a device change.
    if (p.InterfacePorts().PlayerDsp().DspOptions().ditherEnabled != (f.dither != 0)) {
        p.InterfacePorts().SetDitherEnabled(f.dither != 0);
        p.InterfacePorts().SetDirtyFlag(settings::kAreaGain);
    }
    p.InterfacePorts().SetPhaseInvert(f.phaseInvert != 0, static_cast<uint32_t>(f.phaseInvertMask));
    p.InterfacePorts().SetReverseStereo(f.reverseStereo != 0);
    if (Feature(kFeatureHardwareVolume)) p.InterfacePorts().SetHwGainSlider(f.hwGainSlider != 0);
    if (Feature(kFeatureAudioFocus))
        p.InterfacePorts().PlayerHost().SetAudioFocus(f.audioFocus != 0);
    // Kept apart from changed, as is the source rate option below: either leads to a stored
    // configuration, but neither shows in out.changed.
    const bool dsd =
        p.InterfacePorts().SetDsdOptions(f.dsdDoP != 0, f.dopToDsd != 0, f.dsdVolumeControl != 0);
    const bool follow = p.InterfacePorts().SetFollowSourceRate(f.followSourceRate != 0, true);
    if (changed || dsd || follow) {
        p.InterfacePorts().SaveDeviceConfig();
        out.storedConfig = true;
    }
    // An open still waiting is dropped before ApplyDevice, so it cannot follow with the device as
    // it was before these options.
    p.InterfacePorts().DropPendingDeviceOpen();
    p.InterfacePorts().ApplyDevice();
    // The areas have to be marked before SaveSettings is called.
    p.InterfacePorts().SetDirtyFlag(settings::kAreaRecorder);
    p.InterfacePorts().SetDirtyFlag(settings::kAreaGain);
    p.InterfacePorts().SetDirtyFlag(settings::kAreaMisc);
    p.InterfacePorts().SaveSettings(true);
    out.changed = changed;
    return out;
}

// Puts the defaults into the copy; apart from the balance, the player sees none of them until
// Done.
void CHWSetupDialog::Undo(CPlayerInterface& p, SFields& f) {
    const bool network = f.IsNetwork();
    const int32_t wanted = network ? kNetworkHwLatency : static_cast<int32_t>(kDefaultHwLatency);
    // std::clamp is undefined when the lower limit exceeds the upper, so with reversed limits the
    // default is taken as it is. For a network output, 400 lies within 10 to 5000 and stays.
    f.hwLatency = f.hwLatencyMin > f.hwLatencyMax
                      ? wanted
                      : std::clamp(wanted, f.hwLatencyMin, f.hwLatencyMax);
    f.swLatency = static_cast<int32_t>(kDefaultSwLatency);
    f.balance = 0.0f;
    // The balance is heard at once, ahead of Done, which is why Cancel has to restore it.
    p.InterfacePorts().SetBalance(0.0f);
    f.SpeakerSlot() =
        util::FindSpeakerSetupByMask(network ? kNetworkSpeakerMask : kDeviceSpeakerMask);
    f.RateSlot() = network ? kNetworkDefaultRate : 0;
    f.monoMode = 0;
    f.upmix = 1;
    f.efxHw = 0;
    f.output32Bit = util::GetOutputDefaultFlag();
    // Read from a fresh settings block, so this default follows the block's own definition; the
    // phase mask below does the same.
    f.genericDriver = Byte(SSettingsBlock{}.SfxGenericDRV);
    f.directUsb = 0;
    f.dsdDoP = 0;
    f.dither = 1;
    f.phaseInvert = 0;
    f.phaseInvertMask = static_cast<int32_t>(SSettingsBlock{}.PhaseInvMask);
    f.reverseStereo = 0;
    f.hwGainSlider = 1;
    f.audioFocus = 1;
    f.oversample = 0;
    f.oversampleMaxRate = 0;
    f.followSourceRate = 0;
    f.lowLatency = 0;
    f.exclusive = 0;
    f.exclusiveEvent = 0;
    // Only a request: Done carries out the reset, and a device event before that withdraws it.
    f.resetDeviceConfigs = 1;
}

void CHWSetupDialog::Cancel(CPlayerInterface& p, const SFields& f) {
    p.InterfacePorts().SetBalance(f.balanceSaved);
    p.InterfacePorts().SetDirtyFlag(settings::kAreaMisc);
}

// Builds the list in the chooser's order, with 0 for the default in front. An entry's index in
// this list serves as its id in the chooser.
std::vector<uint32_t> CHWSetupDialog::ChooserRates(const SFields& f) {
    std::vector<uint32_t> rates;
    if (f.IsNetwork()) {
        rates.assign(std::begin(kNetworkRates), std::end(kNetworkRates));
    } else {
        // The device's own rate is added to the mask in case the record leaves it out. With 48000
        // as its own rate and 44100 and 96000 in the mask, the list becomes 0, 44100, 48000,
        // 96000.
        const uint32_t mask =
            util::SampleRateToMask(f.device.format.sampleRate) | f.device.rateMask;
        for (uint32_t bit = 0; bit < 21; ++bit)
            if ((mask & (1u << bit)) != 0) rates.push_back(kRatesByBit[bit]);
        // A device that offers nothing but its own rate leaves no choice, so only the default
        // entry remains.
        if (rates.size() == 1 && rates.front() == f.device.format.sampleRate) rates.clear();
    }
    rates.insert(rates.begin(), 0);
    return rates;
}

// Gives the index of the default entry, or -1 if there is none or the rate follows the source. A
// list from ChooserRates starts with 0, so its answer is index 0; the reference rate matters for a
// list without that entry.
int64_t CHWSetupDialog::DefaultChoice(const SFields& f, const std::vector<uint32_t>& rates) {
    if (f.followSourceRate != 0) return -1;
    const uint32_t reference = f.IsNetwork() ? kNetworkDefaultRate : f.device.format.sampleRate;
    for (size_t i = 0; i < rates.size(); ++i)
        if (rates[i] == 0 || rates[i] == reference) return static_cast<int64_t>(i);
    return -1;
}

std::string CHWSetupDialog::ChannelsText(const SFields& f) {
    // Mono output shows one channel, whatever the device format says.
    const int32_t channels = f.monoMode != 0 ? 1 : static_cast<int32_t>(f.deviceFormat.channels);
    // The record's last two driver values choose the maximum shown.
    const uint32_t last = f.device.driverValues[4];
    const uint32_t before = f.device.driverValues[3];
    // With 2 and 8 as the last two values the maximum is 8, and a stereo format reads "2 (max:
    // 8)". If the first of them is the larger, the format's own channel count is shown.
    const int32_t maximum = static_cast<int32_t>(before > last ? f.device.format.channels : last);
    return Format("%d (max: %d)", channels, maximum);
}

// The first number is the output's sample bits, the bracket describes the device format. With 32
// output bits, a 32-bit integer format with 24 valid bits reads "32 (in: 8.24 int)", without valid
// bits "32 (in: 32 int)", and a float one without them "32 (in: 32 fp)".
std::string CHWSetupDialog::BitsText(const SFields& f) {
    const auto first = static_cast<int32_t>(f.engineSetup[5]);
    const ovix::sfx::SAudioFormat& d = f.deviceFormat;
    const auto bits = static_cast<int32_t>(d.bitsPerSample);
    const auto valid = static_cast<int32_t>(d.validBits);
    // Tested first because a format of one bit is DSD, whatever its sample kind or valid bits.
    if (bits == 1) return Format("%d (in: 1 DSD)", first);
    const int32_t second = valid != 0 ? valid : bits;
    if (d.sampleKind == kSampleKindFloat) return Format("%d (in: %d fp)", first, second);
    if (valid == 0) return Format("%d (in: %d int)", first, second);
    return Format("%d (in: 8.%d int)", first, second);
}

std::string CHWSetupDialog::LatencyText(const SFields& f) {
    return f.latencyMin != 0
               ? Format("%d (min: %d)", static_cast<int32_t>(kDefaultSwLatency), f.latencyMin)
               : Format("%d", static_cast<int32_t>(kDefaultSwLatency));
}

// ---- the window data's buttons ----------------------------------------------------

void CHWSetupDialog::CWindowData::OnDone(IDialogWindow*) {
    // The player is looked up at the press, not kept from the opening; without a running one the
    // edits are dropped.
    if (CPlayerInterface* player = GetRunningPlayerPart<CPlayerInterface>()) Done(*player, fields);
}

void CHWSetupDialog::CWindowData::OnUndo(IDialogWindow* dialog) {
    CPlayerInterface* player = GetRunningPlayerPart<CPlayerInterface>();
    if (player == nullptr) return;
    Undo(*player, fields);
    // The defaults are only in the fields so far, so the rows have to be brought in line.
    if (auto* self = dynamic_cast<CHWSetupDialog*>(dialog)) self->UpdateControls();
}

void CHWSetupDialog::CWindowData::OnCancel(IDialogWindow*) {
    if (CPlayerInterface* player = GetRunningPlayerPart<CPlayerInterface>())
        Cancel(*player, fields);
}

// ---- the dialog --------------------------------------------------------------------

CHWSetupDialog::CHWSetupDialog(IGUIWindowData* data) : TDialogOnData(data) {
    // Window data passed in already holds the copy with its edits, so it is kept and the player is
    // not read again.
    if (data != nullptr) return;
    auto* made = new (std::nothrow) CWindowData();
    // Leaves the dialog without window data; CreateWindow then finds no fields and refuses.
    if (made == nullptr) return;
    if (CPlayerInterface* player = GetRunningPlayerPart<CPlayerInterface>())
        Refresh(*player, made->fields);
    // From here the window data belongs to the dialog.
    SetWindowData(made, 0);
}

// Subscriptions hold a bare pointer to this dialog, so they must be gone before it is.
CHWSetupDialog::~CHWSetupDialog() { DialogHost().UnsubscribeAll(this); }

IDialogWindow* CHWSetupDialog::Show() { return HWSetupDialog::Show(); }

void CHWSetupDialog::Register(bool on) {
    TDialogOnData::Register(on);
    const DialogOpener opener = [] { return HWSetupDialog::Show(); };
    RegisterDialogOpener(kWindowId, on ? opener : nullptr);
}

bool CHWSetupDialog::CreateWindow() {
    if (Fields() == nullptr) return false;
    // Both events lead to the same handler, as a new profile can bring another device or other
    // options with it.
    DialogHost().Subscribe(this, kDeviceEvent, &OnDeviceEvent);
    DialogHost().Subscribe(this, kProfileEvent, &OnDeviceEvent);
    return InitWindow(kWindowId, kHardwareTitleKey, nullptr, &CreateFromWindowData);
}

bool CHWSetupDialog::AddInfoRow(const std::vector<SInfoColumn>& columns) {
    ListView* view = EnsureListView();
    ovix::gfx::IGUIManager* gui = ui::GuiManagerOf(GetDevice());
    if (view == nullptr || gui == nullptr) return false;
    // Held by the unique_ptr until the row is complete, so each early return below destroys it
    // together with the labels already added.
    std::unique_ptr<ListEntry> row(CreateListEntry(nullptr, nullptr, nullptr, nullptr, 0));
    if (row == nullptr || row->rowLayer == nullptr) return false;
    const float size[2] = {view->GetRowWidth(), 80};
    row->SetHeight(size);
    const bool wide = CurrentDialogLayout().wide;
    float keyColour[4], valueColour[4];
    ui::GetThemeColour(ui::EThemeColour::Label1, keyColour, 1);
    ui::GetThemeColour(ui::EThemeColour::CommonD, valueColour, 1);
    for (size_t c = 0; c < columns.size(); ++c) {
        const SInfoColumn& column = columns[c];
        // A value ends a margin before the next column's key, or the row's
        // end: fitted to a fixed width it ran past the row's edge.
        const float end = c + 1 < columns.size() ? columns[c + 1].keyX : view->GetRowWidth();
        // The width is also capped at 560 or 360 by layout, and does not fall below 0 when the
        // columns leave no room.
        const float valueWidth =
            std::max(std::min(wide ? 560.0f : 360.0f, end - column.valueX - ui::kMargin), 0.0f);
        // Lines past the third are left out, as only three heights exist.
        for (size_t i = 0; i < column.lines.size() && i < 3; ++i) {
            for (const bool key : {true, false}) {
                auto* label =
                    ui::NewGuiItem<ovix::gfx::IGUITextLabel>(gui, ovix::gfx::CLSID_GUITextLabel);
                if (label == nullptr) return false;
                label->SetName(key ? "Lbl[KEY]" : "Lbl[VALUE]");
                label->SetFont(ui::GetGuiFont(gui, key ? "FreeSansBold13" : "FreeSans13"));
                ui::SetTint(label, key ? keyColour : valueColour);
                const std::string& text = key ? column.lines[i].first : column.lines[i].second;
                const float width = key ? kInfoKeyWidth : valueWidth;
                label->SetTextA(text.c_str(), static_cast<uint32_t>(text.size()),
                                static_cast<uint32_t>(width * ui::ScaleX()));
                ui::SetXY(label, key ? column.keyX : column.valueX, kInfoLineY[i]);
                row->rowLayer->Add(label, 0);
            }
        }
    }
    const float none[2] = {0, 0};
    // The row is handed over here, and the unique_ptr lets go so that it is not freed twice.
    SetEntryTexts(row.release(), "", nullptr, none, 0);
    return true;
}

// Makes the rows from top to bottom: two information rows, the recording and playback devices, the
// switches and the frequency. It runs again on each rebuild, and a row that cannot be made ends it
// with false.
bool CHWSetupDialog::Build() {
    SFields* f = Fields();
    CPlayerInterface* player = GetRunningPlayerPart<CPlayerInterface>();
    if (f == nullptr || player == nullptr || StartRows() == nullptr) return false;
    // Row pointers from an earlier build are cleared first, so if this one stops early
    // UpdateFrequencyText finds null and not an old row.
    frequencyRow_ = nullptr;
    recordingRow_ = nullptr;
    RefreshDevice(*player, *f, false);
    std::string deviceName = player->InterfacePorts().GetDeviceDisplayName(f->device);
    if (deviceName.empty()) deviceName = "-/-";

    const util::SCpuDescription cpu = util::GetCpuDescription();
    SInfoColumn machine;
    machine.lines = {{"CPU", cpu.processor},
                     {"VEC", cpu.vector},
                     {"DRV", deviceName + (f->dap != 0 ? " [DAP]" : "")}};
    if (!AddInfoRow({machine})) return false;
    const std::string rate = SetupText(kFrequencyKey);
    SInfoColumn left, right;
    left.lines = {{SetupText("LBL__DESC_CH"), ChannelsText(*f)},
                  {rate, Format("%d", static_cast<int32_t>(f->deviceFormat.sampleRate))}};
    right.keyX = 220;
    right.valueX = 325;
    right.lines = {{SetupText("LBL__DESC_BITS"), BitsText(*f)},
                   {SetupText("LBL__DESC_LATENCY"), LatencyText(*f)}};
    if (!AddInfoRow({left, right})) return false;

    const std::string device = SetupText("LBL__DEVICE");
    const std::string recordingName = device + " (" + SetupText("DLG_STGS__RECORDING_TITLE") + ")";
    const char* api = util::GetDriverApiName(f->device.driverKind, false);
    // The driver's name can be null, and building a string from that is undefined, so an empty
    // text takes its place.
    const std::string recordingDesc = deviceName + "\n" + (api != nullptr ? api : "");
    recordingRow_ = AddSettingsEntry(recordingName.c_str(), recordingDesc.c_str(),
                                     &OnRecordingDeviceRow, OwnerData(this), nullptr, nullptr);
    if (recordingRow_ == nullptr) return false;

    if (Feature(kFeatureConfiguredDevice)) {
        const SEngineOptions& e = player->InterfacePorts().EngineOptions();
        std::string desc;
        // A configured device needs both a type and a name to be shown; otherwise the row reads as
        // the default.
        if (e.OutDeviceType != 0 && !e.OutDeviceName.empty()) {
            const char* kind = util::GetDriverApiName(static_cast<uint32_t>(e.OutDeviceType), true);
            desc = util::FormatOutputDeviceName(e.OutDeviceName) + "\n" +
                   (kind != nullptr ? kind : "");
        } else {
            desc = SetupText(kDefaultKey);
        }
        const std::string name = device + " (" + SetupText("DLG_STGS__PLAYBACK_TITLE") + ")";
        if (AddSettingsEntry(name.c_str(), desc.c_str(), &OnPlaybackDeviceRow, OwnerData(this),
                             nullptr, nullptr) == nullptr)
            return false;
    }

    // The switches are bound to bytes inside the window data, so the fields must stay where they
    // are as long as the rows exist.
    if (!AddSwitchRows({
            {"DLG_STGS__DITHER_TITLE",
             "DLG_STGS__DITHER_DESC",
             {nullptr, &f->dither},
             &OnDitherRow},
            {"DLG_HW__REVERSEST_TITLE", "DLG_HW__REVERSEST_DESC", {nullptr, &f->reverseStereo}},
            {"DLG_HW__AUDIOFOCUS_TITLE",
             "DLG_HW__AUDIOFOCUS_DESC",
             {nullptr, &f->audioFocus},
             &OnAudioFocusRow,
             false,
             Feature(kFeatureAudioFocus)},
            {"DLG_HW__DIRECT_USB_TITLE",
             "DLG_HW__DIRECT_USB_DESC",
             {nullptr, &f->directUsb},
             &OnDirectUsbRow,
             false,
             Feature(kFeatureUsbOutput)},
        }))
        return false;

    const std::string frequencyName = rate + " (" + device + ")";
    ListEntry* frequency = AddSettingsEntry(frequencyName.c_str(), "-", &OnFrequencyRow,
                                            OwnerData(this), nullptr, nullptr);
    if (frequency == nullptr) return false;
    // Set before UpdateControls, which replaces the "-" placeholder through this pointer.
    frequencyRow_ = frequency;
    UpdateControls();
    return true;
}

void CHWSetupDialog::UpdateControls() {
    ReadSwitches();
    UpdateFrequencyText();
}

void CHWSetupDialog::UpdateFrequencyText() {
    const SFields* f = Fields();
    if (f == nullptr || frequencyRow_ == nullptr) return;
    // The slot is the network's or the device's rate, whichever output is in use; 0 is shown as
    // the default text.
    const uint32_t rate = f->RateSlot();
    const std::string text =
        rate != 0 ? Format("%d", static_cast<int32_t>(rate)) : SetupText(kDefaultKey);
    frequencyRow_->SetDescription(text.c_str());
}

// Runs for an event from outside and also while Done is writing, since a new device rate sends
// one; Done works on its own copy for that reason.
void CHWSetupDialog::OnDeviceEvent(void* listener, const void*) {
    auto* self = static_cast<CHWSetupDialog*>(listener);
    SFields* f = self != nullptr ? self->Fields() : nullptr;
    CPlayerInterface* player = GetRunningPlayerPart<CPlayerInterface>();
    if (f == nullptr || player == nullptr) return;
    Refresh(*player, *f);
    self->Rebuild();
    DialogHost().OnUserActivity();
}

// Takes over the child: if another is already open or attaching fails, the new one is destroyed
// here, so callers need no clean-up.
void CHWSetupDialog::OpenChild(IDialogWindow* child) {
    if (child == nullptr) return;
    if (GetChildDialog() != nullptr || !AttachChild(child)) {
        child->Destroy();
        return;
    }
    DialogHost().HapticFeedback();
}

void CHWSetupDialog::OnRecordingDeviceRow(int32_t, ovix::gfx::IRenderable* item) {
    ListView::OnRowButton(0, item);
    auto* self = Of<CHWSetupDialog>(item);
    // The recording device's format list is the recorder's; without it no
    // dialog opens.
    if (self != nullptr && self->GetChildDialog() == nullptr)
        self->OpenChild(FormatSelectionDialog::Show());
}

void CHWSetupDialog::OnPlaybackDeviceRow(int32_t, ovix::gfx::IRenderable* item) {
    ListView::OnRowButton(0, item);
    auto* self = Of<CHWSetupDialog>(item);
    CPlayerInterface* player = GetRunningPlayerPart<CPlayerInterface>();
    // Tested before the selection is opened, so a second press does not create a window only to
    // destroy it; the other rows check the same way.
    if (self == nullptr || player == nullptr || self->GetChildDialog() != nullptr) return;
    self->OpenChild(player->ShowOutputDeviceSelection(self));
}

void CHWSetupDialog::OnDitherRow(int32_t, ovix::gfx::IRenderable* item) {
    auto* self = Of<CHWSetupDialog>(item);
    if (self != nullptr && self->GetChildDialog() == nullptr)
        self->OpenChild(DitherSetupDialog::Show());
}

void CHWSetupDialog::OnAudioFocusRow(int32_t, ovix::gfx::IRenderable* item) {
    auto* self = Of<CHWSetupDialog>(item);
    if (self != nullptr && self->GetChildDialog() == nullptr)
        self->OpenChild(CAudioFocusSetupDialog::Show());
}

void CHWSetupDialog::OnDirectUsbRow(int32_t, ovix::gfx::IRenderable* item) {
    auto* self = Of<CHWSetupDialog>(item);
    if (self != nullptr && self->GetChildDialog() == nullptr)
        self->OpenChild(CUsbDriverSetupDialog::Show());
}

void CHWSetupDialog::OnFrequencyRow(int32_t, ovix::gfx::IRenderable* item) {
    ListView::OnRowButton(0, item);
    if (auto* self = Of<CHWSetupDialog>(item)) self->ShowFrequencyChooser();
}

ui::IListSelectDialog* CHWSetupDialog::ShowFrequencyChooser() {
    if (DialogHost().IsUISuspended() || GetChildDialog() != nullptr) return nullptr;
    // The listener is given the window's name and not a pointer, so after the dialog closes its
    // lookup yields null and not a dead object.
    const std::string name = DialogWindowName(this);
    ui::IListSelectDialog* chooser = ui::IListSelectDialog::OpenList(
        kFrequencyKey, false, new SFrequencyListResultListener(name));
    if (chooser == nullptr) return nullptr;
    if (!AttachChild(chooser)) {
        chooser->Destroy();
        return nullptr;
    }
    DialogHost().HapticFeedback();
    return chooser;
}

// ---- the frequency chooser --------------------------------------------------------

CHWSetupDialog::SFrequencyListResultListener::~SFrequencyListResultListener() {
    // Ends the subscription made in Fill, which holds a bare pointer to this listener.
    DialogHost().UnsubscribeAll(this);
}

CHWSetupDialog* CHWSetupDialog::SFrequencyListResultListener::Dialog() const {
    return dynamic_cast<CHWSetupDialog*>(FindOpenDialog(windowName.c_str()));
}

void CHWSetupDialog::SFrequencyListResultListener::Fill(ui::IListSelectDialog* chooser, int32_t&) {
    CHWSetupDialog* dialog = Dialog();
    const SFields* f = dialog != nullptr ? dialog->Fields() : nullptr;
    if (f == nullptr) return;
    // Fill can run more than once for the same chooser, so the entries of the previous run go
    // first.
    chooser->RemoveAllEntries();
    rates = ChooserRates(*f);
    // Stays -1 when the current rate is not among those offered, and then no entry is marked.
    selectedIndex = -1;
    for (size_t i = 0; i < rates.size(); ++i) {
        auto entry = std::make_unique<ui::IListSelectDialog::Entry>();
        // The id is the index into rates, which Select relies on, so the two must be filled
        // together.
        entry->id = static_cast<int64_t>(i);
        entry->name =
            rates[i] != 0 ? Format("%d", static_cast<int32_t>(rates[i])) : DefaultText(true);
        // While the rate follows the source, the entries are shown but cannot be picked; Select
        // checks this again.
        entry->noTap = f->followSourceRate != 0;
        if (rates[i] == f->RateSlot()) {
            entry->selected = true;
            selectedIndex = static_cast<int32_t>(i);
        }
        chooser->AppendEntry(std::move(entry));
    }
    // Dropping the old subscription first leaves exactly one, however often the list is filled.
    DialogHost().UnsubscribeAll(this);
    DialogHost().Subscribe(this, kDeviceEvent, &OnDeviceEvent);
    // The chooser to rebuild: the listener has no pointer of its own to it.
    chooserWindow_ = chooser;
}

void CHWSetupDialog::SFrequencyListResultListener::OnDeviceEvent(void* listener, const void*) {
    auto* self = static_cast<SFrequencyListResultListener*>(listener);
    if (self == nullptr || self->chooserWindow_ == nullptr) return;
    self->chooserWindow_->Rebuild();
    DialogHost().OnUserActivity();
}

void CHWSetupDialog::SFrequencyListResultListener::OnEntrySelected(
    ui::IListSelectDialog*, ui::IListSelectDialog::Entry* entry) {
    if (entry != nullptr) Select(entry->id);
}

void CHWSetupDialog::SFrequencyListResultListener::Select(int64_t id) {
    // Ignores the entry already selected and ids outside the list, so the index below is valid.
    if (id == selectedIndex || id < 0 || id >= static_cast<int64_t>(rates.size())) return;
    CHWSetupDialog* dialog = Dialog();
    SFields* f = dialog != nullptr ? dialog->Fields() : nullptr;
    if (f == nullptr || f->followSourceRate != 0) return;
    // Changes only the dialog's copy: with rates 0, 44100, 48000 the id 2 stores 48000 and the row
    // shows it, but the player gets it with Done.
    f->RateSlot() = rates[static_cast<size_t>(id)];
    dialog->UpdateFrequencyText();
}

void CHWSetupDialog::SFrequencyListResultListener::GetDefaultChoice(ui::IListSelectDialog*,
                                                                    int64_t& id) {
    CHWSetupDialog* dialog = Dialog();
    const SFields* f = dialog != nullptr ? dialog->Fields() : nullptr;
    // The caller's id is left untouched when the dialog is gone or the rate follows the source.
    if (f == nullptr || f->followSourceRate != 0) return;
    id = DefaultChoice(*f, rates);
}

}  // namespace ovix::mp
