#include "ui/dsp/install.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "oxalib/oxalcp/log.h"
#include "services/app_log.h"
#include "settings/audio_profiles.h"
#include "settings/install.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dsp/analysis/normalize_dialog.h"
#include "ui/dsp/analysis/normalize_setup_dialog.h"
#include "ui/dsp/chain/dsp_settings_dialog.h"
#include "ui/dsp/chain/effect_plugin_setup_dialog.h"
#include "ui/dsp/chain/tempo_pitch_dialog.h"
#include "ui/dsp/common/device_chooser.h"
#include "ui/dsp/dynamics/agc_setup_dialog.h"
#include "ui/dsp/dynamics/auto_gain_setup_dialog.h"
#include "ui/dsp/dynamics/compressor_setup_dialog.h"
#include "ui/dsp/dynamics/silence_detection_setup_dialog.h"
#include "ui/dsp/eq/eq_layout_dialog.h"
#include "ui/dsp/eq/eq_preset_dialog.h"
#include "ui/dsp/eq/eq_preset_filter_dialog.h"
#include "ui/dsp/eq/eq_preset_setup_dialog.h"
#include "ui/dsp/eq/eq_setup_dialog.h"
#include "ui/dsp/eq/preset_lists.h"
#include "ui/dsp/eq/response_plot_dialog.h"
#include "ui/dsp/filters/dither_setup_dialog.h"
#include "ui/dsp/filters/filter_advanced_dialog.h"
#include "ui/dsp/filters/filter_setup_dialog.h"
#include "ui/dsp/filters/sound_filter_edit.h"
#include "ui/dsp/output/hardware_setup_dialog.h"
#include "ui/dsp/output/output_to_setup_dialog.h"
#include "ui/dsp/output/replay_gain_setup_dialog.h"
#include "ui/dsp/output/resampling_setup_dialog.h"
#include "ui/dsp/profiles/profile_list_dialog.h"
#include "ui/dsp/profiles/profile_setup_dialog.h"
#include "ui/dsp/stereo/crossfeed_setup_dialog.h"
#include "ui/dsp/stereo/crossover_settings_dialog.h"
#include "ui/dsp/stereo/crossover_setup_dialog.h"
#include "ui/dsp/stereo/surround_setup_dialog.h"

namespace ovix::mp::dspdialogs {

namespace {

// The device chooser as the profile set-up opens it, for the current
// profile: Done binds the chosen devices to it.
IDialogWindow* OpenCurrentProfileDevices() {
    CAudioProfiles* profiles = settings::GetAudioProfiles();
    SDspState* record = profiles != nullptr ? profiles->Find(profiles->currentId) : nullptr;
    if (record == nullptr) return nullptr;
    const int64_t profile = record->id;
    auto bind = [profile](const std::set<int64_t>& devices, IDialogWindow*, bool cancelled) {
        if (cancelled) return;
        CAudioProfiles* now = settings::GetAudioProfiles();
        SDspState* target = now != nullptr ? now->Find(profile) : nullptr;
        if (target == nullptr) return;
        now->SetDevices(*target, devices);
        if (oxalcp::CLog* log = util::GetLogger())
            log->information("MP", "device chooser: %u devices bound to profile %s",
                             static_cast<unsigned>(devices.size()),
                             std::to_string(profile).c_str());
    };
    return OpenDeviceSelection(nullptr, record->boundDevices, bind, 0);
}

// The stereo stages' dialogs: the main screen's stereo switch opens the
// crossfeed and surround ones through their entries; the crossover's has no
// opener here (the DSP settings list has no crossover row), so the script
// reaches it by its window id. Its settings dialog only opens as its child.
void RegisterStereoDialogs(bool on) {
    CCrossfeedSetupDialog::Register(on);
    CSurroundSetupDialog::Register(on);
    CCrossoverSetupDialog::Register(on);
    CCrossoverSettingsDialog::Register(on);
    RegisterDialogOpener(CCrossfeedSetupDialog::kWindowId,
                         on ? [] { return CrossfeedSetupDialog::Show(); } : DialogOpener{});
    RegisterDialogOpener(CSurroundSetupDialog::kWindowId,
                         on ? [] { return SurroundSetupDialog::Show(); } : DialogOpener{});
    RegisterDialogOpener(CCrossoverSetupDialog::kWindowId,
                         on ? [] { return CCrossoverSetupDialog::Show(); } : DialogOpener{});
}

// The dynamics, silence, plug-in, tempo and pitch set-up dialogs: their
// classes, and their openers for the script.
void RegisterDynamicsDialogs(bool on) {
    CAgpSetupDialog::Register(on);
    CSilenceDetectionSetupDialog::Register(on);
    CEffectPluginSetupDialog::Register(on);
    CCompressorSetupDialog::Register(on);
    CAgcSetupDialog::Register(on);
    CTempoPitchDialog::Register(on);
    CNormalizeSetupDialog::Register(on);
    CNormalizeDialog::Register(on);
    COutputToSetupDialog::Register(on);
    struct SOpener {
        const char* id;
        DialogOpener open;
    };
    const SOpener openers[] = {
        {CAgpSetupDialog::kWindowId, [] { return AGPSetupDialog::Show(); }},
        {CSilenceDetectionSetupDialog::kWindowId,
         [] { return SilenceDetectionSetupDialog::Show(); }},
        {CEffectPluginSetupDialog::kWindowId, [] { return VST3SetupDialog::Show(); }},
        {CCompressorSetupDialog::kWindowId, [] { return CompressorSetupDialog::Show(); }},
        {CAgcSetupDialog::kWindowId, [] { return AgcSetupDialog::Show(); }},
        {CTempoPitchDialog::kWindowId, [] { return TempoPitchDialog::Show(false); }},
        // The network output's set-up without a renderer, as the renderer
        // chooser's Settings button opens it.
        {COutputToSetupDialog::kWindowId, [] { return OutputToSetupDialog::Show(nullptr); }},
        // The results screen's Settings button is its opener; until that
        // screen is here the script reaches it by its window id.
        {CNormalizeSetupDialog::kWindowId, [] { return CNormalizeSetupDialog::Show(); }},
        // The results screen over the tracks the gain worker holds.
        {CNormalizeDialog::kWindowId,
         [] { return CNormalizeDialog::Show(CNormalizeDialog::kModeGain, nullptr, nullptr); }},
    };
    for (const SOpener& o : openers) RegisterDialogOpener(o.id, on ? o.open : nullptr);
    // The results screen in either mode (0 gain, 1 tempo) over the tracks
    // its mode lists without a list of its own.
    const ScriptDialogEntry results = [](const std::vector<int64_t>& a) {
        return CNormalizeDialog::Show(static_cast<int32_t>(a[0]), nullptr, nullptr);
    };
    RegisterScriptDialogEntry("NormalizeDialog::Show", 1, on ? results : nullptr);
}

// The parametric equaliser on the current preset, as the main screen's
// equaliser control opens it.
IDialogWindow* OpenCurrentEqSetup() { return CEqSetupDialog::Show(nullptr, false, false); }

// The layout and the enlarged plot are children of the open parametric
// equaliser, as its settings button and its plot open them.
IDialogWindow* OpenEqLayoutOverSetup() {
    auto* parent = dynamic_cast<CEqSetupDialog*>(FindOpenDialog(CEqSetupDialog::kWindowId));
    CEqSetupDialog::CWindowData* d = parent != nullptr ? parent->Data() : nullptr;
    if (d == nullptr || parent->GetChildDialog() != nullptr) return nullptr;
    IDialogWindow* child = CEqLayoutDialog::Show(d->requested);
    if (child != nullptr) parent->AttachChild(child);
    return child;
}

IDialogWindow* OpenEqPlotOverSetup() {
    auto* parent = dynamic_cast<CEqSetupDialog*>(FindOpenDialog(CEqSetupDialog::kWindowId));
    CEqSetupDialog::CWindowData* d = parent != nullptr ? parent->Data() : nullptr;
    if (d == nullptr || d->plotContext.plot == nullptr || parent->GetChildDialog() != nullptr)
        return nullptr;
    IDialogWindow* child = CResponsePlotDialog::Show(&d->plotContext);
    if (child != nullptr) parent->AttachChild(child);
    return child;
}

IDialogWindow* OpenEqPresetList() { return EQPresetDialog::Show(false); }
IDialogWindow* OpenFcPresetList() { return EQPresetDialog::Show(true); }

// The management of the preset in use, as a long press on its row in the
// open equaliser preset list opens it (opened alone without the list).
IDialogWindow* OpenCurrentEqPresetSetup() {
    CPlayerDsp* player = GetPlayerPart<CPlayerDsp>();
    if (player == nullptr) return nullptr;
    auto* list = dynamic_cast<CEQPresetDialog*>(FindOpenDialog(kEqPresetListWindowId));
    const int32_t id = CurrentPresetIdOf(*player, false);
    if (list != nullptr) return list->OpenPresetSetup(id);
    return OpenEqPresetSetup(id, false);
}

// The set-up of the current profile, as a long press on its row in the
// open profile list opens it (opened alone without the list).
IDialogWindow* OpenCurrentProfileSetup() {
    CAudioProfiles* profiles = settings::GetAudioProfiles();
    if (profiles == nullptr) return nullptr;
    auto* list = dynamic_cast<CProfileListDialog*>(FindOpenDialog(CProfileListDialog::kWindowId));
    if (list != nullptr) return list->OpenSetup(profiles->currentId);
    return CProfileSetupDialog::Open(profiles->currentId);
}

}  // namespace

void RegisterDialogs() {
    RegisterDialogOpener(kDeviceChooserWindowId, &OpenCurrentProfileDevices);
    CEQPresetDialog::Register(true);
    CEQPresetSetupDialog::Register(true);
    CEQPresetListSetupDialog::Register(true);
    RegisterDialogOpener(kEqPresetListWindowId, &OpenEqPresetList);
    RegisterDialogOpener(kFcPresetListWindowId, &OpenFcPresetList);
    RegisterDialogOpener(CEQPresetSetupDialog::kWindowId, &OpenCurrentEqPresetSetup);
    RegisterStereoDialogs(true);
    RegisterDynamicsDialogs(true);
    CDspSettingsDialog::Register(true);
    RegisterDialogOpener(CDspSettingsDialog::kWindowId, [] { return DSPSettingsDialog::Show(); });
    CDSPFilterSetupDialog::Register(true);
    CDSPFilterAdvancedSetupDialog::Register(true);
    CDitherSetupDialog::Register(true);
    InstallSoundFilterAccess(true);
    CEqSetupDialog::RegisterClass(true);
    CEqLayoutDialog::RegisterClass(true);
    CResponsePlotDialog::RegisterClass(true);
    RegisterDialogOpener(CEqSetupDialog::kWindowId, &OpenCurrentEqSetup);
    RegisterDialogOpener(CEqLayoutDialog::kWindowId, &OpenEqLayoutOverSetup);
    RegisterDialogOpener(CResponsePlotDialog::kWindowId, &OpenEqPlotOverSetup);
    CResamplingSetupDialog::Register(true);
    CReplayGainSetupDialog::Register(true);
    CHWSetupDialog::Register(true);
    CProfileListDialog::Register(true);
    RegisterDialogOpener(CProfileListDialog::kWindowId, [] { return ProfileListDialog::Show(); });
    CProfileSetupDialog::Register(true);
    RegisterDialogOpener(CProfileSetupDialog::kWindowId, &OpenCurrentProfileSetup);
}

void UnregisterDialogs() {
    RegisterDialogOpener(kDeviceChooserWindowId, nullptr);
    CEQPresetDialog::Register(false);
    CEQPresetSetupDialog::Register(false);
    CEQPresetListSetupDialog::Register(false);
    RegisterDialogOpener(kEqPresetListWindowId, nullptr);
    RegisterDialogOpener(kFcPresetListWindowId, nullptr);
    RegisterDialogOpener(CEQPresetSetupDialog::kWindowId, nullptr);
    RegisterStereoDialogs(false);
    RegisterDynamicsDialogs(false);
    CDspSettingsDialog::Register(false);
    RegisterDialogOpener(CDspSettingsDialog::kWindowId, nullptr);
    CDSPFilterSetupDialog::Register(false);
    CDSPFilterAdvancedSetupDialog::Register(false);
    CDitherSetupDialog::Register(false);
    InstallSoundFilterAccess(false);
    RegisterDialogOpener(CEqSetupDialog::kWindowId, nullptr);
    RegisterDialogOpener(CEqLayoutDialog::kWindowId, nullptr);
    RegisterDialogOpener(CResponsePlotDialog::kWindowId, nullptr);
    CEqSetupDialog::RegisterClass(false);
    CEqLayoutDialog::RegisterClass(false);
    CResponsePlotDialog::RegisterClass(false);
    CResamplingSetupDialog::Register(false);
    CReplayGainSetupDialog::Register(false);
    CHWSetupDialog::Register(false);
    RegisterDialogOpener(CProfileListDialog::kWindowId, nullptr);
    CProfileListDialog::Register(false);
    CProfileSetupDialog::Register(false);
    RegisterDialogOpener(CProfileSetupDialog::kWindowId, nullptr);
}

}  // namespace ovix::mp::dspdialogs
