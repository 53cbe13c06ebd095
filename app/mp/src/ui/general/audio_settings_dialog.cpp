/*
 * Shows the audio settings menu, where a tap on a row opens a child dialog and a switch acts on
 * the running player. Build creates the rows from one table and reads the switch states from the
 * player; TapRow and SwitchRow then act on the row kind they are given. The dialog keeps no copy
 * of the settings, and the player is looked up anew on each use. The 64-bit engine switch differs
 * from the others: its change is posted with a delay and carried out by Apply64BitEngine.
 */
#include "ui/general/audio_settings_dialog.h"

#include <new>
#include <string>

#include "analysis/recorder/recorder.h"
#include "analysis/recorder/recording_formats.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/gui_item.h"
#include "player/core/core_part.h"
#include "player/core/player_instance.h"
#include "player/core/process_services.h"
#include "player/playback/playback_part.h"
#include "player/state/engine_options.h"
#include "player/state/settings_block.h"
#include "settings/setting_areas.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/general/setup_dialog.h"
#include "ui/general/setup_rows.h"
#include "util/units/unit_labels.h"

namespace ovix::mp::general {

namespace {

using AudioRowKind = CPlaybackSettingsDialog::ERow;

// The 64-bit engine's switch shows only where the platform has both builds.
constexpr uint32_t kFeature64BitEngine = 8;

// A row without a description: the format row's own text.
constexpr SMenuRow<AudioRowKind> kAudioRows[] = {
    {AudioRowKind::kFormat, "LBL__DESC_FORMAT", nullptr, false},
    {AudioRowKind::kDsp, "DLG_STGS__DSP_TITLE", "DLG_STGS__DSP_EFX_DESC", false},
    {AudioRowKind::kEqPresets, "DLG_STGS__EQ_PRST_TITLE", "DLG_STGS__EQ_PRST_DESC", false},
    {AudioRowKind::kSilenceDetection, "DLG_STGS__SILENCE_DET_TITLE", "DLG_STGS__SILENCE_DET_DESC",
     true},
    {AudioRowKind::kAutoGain, "DLG_STGS__AGP_TITLE", "DLG_STGS__AGP_DESC", true},
    {AudioRowKind::kPlaybackMode, "DLG_STGS__PBMODE_TITLE", "DLG_STGS__PBMODE_DESC", true},
    {AudioRowKind::k64BitEngine, "DLG_STGS__64BIT_TITLE", "DLG_STGS__64BIT_DESC", true},
    {AudioRowKind::kResampling, "DLG_STGS__RESAMPLE_TITLE", "DLG_STGS__RESAMPLE_DESC", false},
};

// Covers the four kinds whose table entry ends in true. A new row with a switch needs a case here
// and in SwitchRow, or it reads as off and does nothing.
bool AudioSwitchState(const CPlayerCore& p, AudioRowKind kind) {
    switch (kind) {
        case AudioRowKind::kSilenceDetection:
            return p.PlayerPlayback().ProfileSilence().active;
        case AudioRowKind::kAutoGain:
            return p.CorePorts().Settings().AGP;
        case AudioRowKind::kPlaybackMode:
            return p.CorePorts().Settings().PbMode;
        case AudioRowKind::k64BitEngine:
            return p.EngineOptions().Sfx64Bit;
        default:
            return false;
    }
}

}  // namespace

CPlaybackSettingsDialog::CPlaybackSettingsDialog(IGUIWindowData* data) : TSettingsMenu(data) {}

IDialogWindow* CPlaybackSettingsDialog::CreateFromWindowData(IGUIWindowData* data) {
    auto* self = new (std::nothrow) CPlaybackSettingsDialog(nullptr);
    if (self == nullptr) return nullptr;
    // Only this dialog's own kind of window data is reused; null or any other kind leads to a new,
    // default record.
    if (dynamic_cast<CWindowData*>(data) != nullptr) {
        self->SetWindowData(data, 1);
    } else if (auto* made = new (std::nothrow) CWindowData()) {
        // If this allocation fails too, the dialog is returned without data and CreateWindow then
        // reports failure.
        self->SetWindowData(made, 0);
    }
    return self;
}

void CPlaybackSettingsDialog::Register(bool on) {
    RegisterMenu(on, [] { return PlaybackSettingsDialog::Show(); });
}

std::string CPlaybackSettingsDialog::FormatRowDescription() {
    const CRecorder* recorder = CRecorder::Instance();
    // With no recorder, or a format without a key, the row falls back to the WAV key.
    const char* key = recorder != nullptr ? recorder->CurrentFormat().key : nullptr;
    const char* name = util::GetFormatDisplayName(key != nullptr ? key : kRecordWavKey);
    // The null check is needed because appending a null pointer to a std::string is undefined
    // behaviour; an unknown name leaves the text after the colon empty.
    return SetupText("LBL__CURRENT") + ": " + (name != nullptr ? name : "");
}

bool CPlaybackSettingsDialog::CreateWindow() { return Data() != nullptr && InitMenuWindow(); }

bool CPlaybackSettingsDialog::Build() {
    CPlayerCore* player = GetRunningPlayerPart<CPlayerCore>();
    // The switch states come from the player, so without a running one no rows are built.
    if (player == nullptr) return false;
    // The lambdas below capture this local and the player pointer by reference, so they may be
    // called only while BuildRows runs and must not be stored.
    const bool with64Bit = util::GetPlatformFeature(kFeature64BitEngine) != 0;
    // The 64-bit row opens nothing: only its switch acts.
    return BuildRows(
        kAudioRows,
        [&](AudioRowKind kind) { return kind != AudioRowKind::k64BitEngine || with64Bit; },
        &FormatRowDescription, AudioRowKind::k64BitEngine,
        [&](AudioRowKind kind) { return AudioSwitchState(*player, kind); });
}

// Every row kind has its own case and there is no default, so a compiler can warn when a new kind
// is left out.
void CPlaybackSettingsDialog::TapRow(AudioRowKind kind) {
    switch (kind) {
        case AudioRowKind::kFormat:
            OpenChild(FormatSelectionDialog::Show());
            break;
        case AudioRowKind::kDsp:
            OpenChild(DSPSettingsDialog::Show());
            break;
        case AudioRowKind::kEqPresets:
            OpenChild(EQPresetDialog::Show(false));
            break;
        case AudioRowKind::kSilenceDetection:
            OpenChild(SilenceDetectionSetupDialog::Show());
            break;
        case AudioRowKind::kAutoGain:
            OpenChild(AGPSetupDialog::Show());
            break;
        case AudioRowKind::kPlaybackMode:
            OpenChild(PlaybackModeSetupDialog::Show());
            break;
        case AudioRowKind::kResampling:
            OpenChild(ResamplingSetupDialog::Show());
            break;
        // This row has no child dialog, yet the tap still gives haptic feedback below.
        case AudioRowKind::k64BitEngine:
            break;
    }
    DialogHost().HapticFeedback();
}

void CPlaybackSettingsDialog::SwitchRow(AudioRowKind kind, bool on) {
    CPlayerCore* player = GetRunningPlayerPart<CPlayerCore>();
    // Leaves before the haptic feedback, so a switch that had no effect gives none.
    if (player == nullptr) return;
    switch (kind) {
        case AudioRowKind::kSilenceDetection:
            // The state shown for this row is read back from ProfileSilence().active. Unlike the
            // next two cases, this one marks no settings area itself.
            player->PlayerPlayback().SetOutputStageOption(on);
            break;
        case AudioRowKind::kAutoGain:
            player->PlayerDsp().SetAutoGainAnalysis(on);
            // The area is marked after the setter has run, as in the playback mode case.
            player->SetDirtyFlag(settings::kAreaGain);
            break;
        case AudioRowKind::kPlaybackMode:
            player->PlayerPlayback().SetPlaybackMode(on, false, true);
            player->SetDirtyFlag(settings::kAreaPlistBehaviour);
            break;
        case AudioRowKind::k64BitEngine: {
            // Each flip carries its own value: two flips within the delay
            // are two calls, applied in turn.
            UserDataList args;
            args.push_back(MakeIntegerData(on ? 1 : 0));
            // The posted call is a static function and gets no pointer to the dialog, so the
            // dialog may be closed before the delay ends. A rebuild in the meantime reads the
            // player's Sfx64Bit, not the posted value.
            player->PostCall(&Apply64BitEngine, nullptr, std::move(args), false, k64BitDelayMs);
            break;
        }
        default:
            break;
    }
    DialogHost().HapticFeedback();
}

void CPlaybackSettingsDialog::Apply64BitEngine(const UserDataList& args) {
    // Time has passed since the post, so the player is looked up again and may be gone.
    CPlayerCore* player = GetRunningPlayerPart<CPlayerCore>();
    if (player == nullptr) return;
    // Switching on arrives as a single integer 1 and ends in Set64BitEngine(true). A list of
    // another length, a null entry or another kind of data leaves 0, which selects the engine's
    // off state.
    intptr_t value = 0;
    if (args.size() == 1 && args[0] != nullptr && args[0]->kind == UserData::kInteger)
        value = args[0]->value;
    player->PlayerPlayback().Set64BitEngine(value != 0);
}

}  // namespace ovix::mp::general
