#include "ui/dsp/chain/dsp_settings_dialog.h"

#include <new>

#include "ovixgfx/gui.h"
#include "ovixgfx/gui_item.h"
#include "player/core/core_part.h"
#include "player/core/player_instance.h"
#include "player/core/process_services.h"
#include "player/playback/playback_part.h"
#include "player/state/settings_block.h"
#include "settings/setting_areas.h"
#include "sfx/effect_types.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dsp/chain/effect_order_chooser.h"
#include "ui/general/setup_rows.h"
#include "util/tables/library_tables.h"
#include "util/text.h"

namespace ovix::mp {

namespace {

using States = CDspSettingsDialog::States;
using Switch = CDspSettingsDialog::ESwitch;

constexpr uint32_t kNoRow = 0xFFFFFFFFu;
constexpr char kEditDescriptionKey[] = "LBL__EDIT_EFX_PARAM_DESC";
// Platform feature 30: effect plug-ins can be hosted.
constexpr uint32_t kFeaturePlugins = 30;

// What each switch is in the player: its state, its setter and the row the
// setter's change is saved with.
struct SPlayerSwitch {
    bool (*read)(const CPlayerCore&);
    void (*set)(CPlayerCore&, bool);
    uint32_t row;
};

const SPlayerSwitch kPlayerSwitches[CDspSettingsDialog::kSwitchCount] = {
    {[](const CPlayerCore& p) { return p.CorePorts().Settings().EqEnabled; },
     [](CPlayerCore& p, bool on) { p.PlayerDsp().SetEqEnabled(on); }, settings::kAreaEq},
    {[](const CPlayerCore& p) { return p.PlayerDsp().DspOptions().compressorEnabled; },
     [](CPlayerCore& p, bool on) { p.PlayerDsp().SetCompressorEnabled(on); },
     settings::kAreaDspCompressor},
    {[](const CPlayerCore& p) { return p.PlayerDsp().DspOptions().agcEnabled; },
     [](CPlayerCore& p, bool on) { p.PlayerDsp().SetAgcEnabled(on); }, settings::kAreaDspAgc},
    {[](const CPlayerCore& p) { return p.PlayerDsp().DspOptions().tempoEnabled; },
     [](CPlayerCore& p, bool on) { p.PlayerDsp().SetTempoEnabled(on); }, settings::kAreaDspTempo},
    {[](const CPlayerCore& p) { return p.PlayerDsp().DspOptions().crossoverEnabled; },
     [](CPlayerCore& p, bool on) { p.PlayerPlayback().SetCrossoverEnabled(on); },
     settings::kAreaDspCrossover},
    {[](const CPlayerCore& p) { return p.PlayerDsp().DspOptions().crossfeedEnabled; },
     [](CPlayerCore& p, bool on) { p.PlayerDsp().SetCrossfeedEnabled(on); },
     settings::kAreaDspCrossfeed},
    {[](const CPlayerCore& p) { return p.PlayerDsp().DspOptions().surroundEnabled; },
     [](CPlayerCore& p, bool on) { p.PlayerDsp().SetSurroundEnabled(on); },
     settings::kAreaDspSurround},
    {[](const CPlayerCore& p) { return p.PlayerDsp().DspOptions().frcEnabled; },
     [](CPlayerCore& p, bool on) { p.PlayerPlayback().SetFrcEnabled(on); }, kNoRow},
    {[](const CPlayerCore& p) { return p.PlayerDsp().DspOptions().reverbEnabled; },
     [](CPlayerCore& p, bool on) { p.PlayerDsp().SetReverbEnabled(on); }, settings::kAreaDspReverb},
    {[](const CPlayerCore& p) { return p.PlayerDsp().DspOptions().busFilterEnabled; },
     [](CPlayerCore& p, bool on) { p.PlayerPlayback().SetSubMixFilterEnabled(on); }, kNoRow},
    {[](const CPlayerCore& p) { return p.PlayerDsp().DspOptions().soundFilterEnabled; },
     [](CPlayerCore& p, bool on) { p.PlayerPlayback().SetSourceFilterEnabled(on); }, kNoRow},
    // The filter row goes back and to its default like every other switch.
    {[](const CPlayerCore& p) { return p.PlayerDsp().DspOptions().filterEnabled; },
     [](CPlayerCore& p, bool on) { p.PlayerPlayback().SetFilterEnabled(on); }, settings::kAreaGain},
    {[](const CPlayerCore& p) { return p.PlayerPlayback().ProfilePseudoStereo(); },
     [](CPlayerCore& p, bool on) { p.PlayerPlayback().SetTrackEffect(on); }, kNoRow},
    {[](const CPlayerCore& p) { return p.PlayerDsp().EffectPluginsEnabled(); },
     [](CPlayerCore& p, bool on) { p.PlayerDsp().SetEffectPluginsEnabled(on); }, kNoRow},
};

// The rows, in the order they are shown. A row without a switch index has
// no switch.
enum ERowKind : int32_t {
    kRowEqualiser,
    kRowCompressor,
    kRowAgc,
    kRowTempo,
    kRowCrossover,
    kRowFilter,
    kRowPlugins,
    kRowChainOrder,
};

struct SRow {
    int32_t kind;
    uint32_t effectType;  // the row shows only while the type is available; 0 always
    const char* title;    // a localisation key, or the literal text when `literal`
    const char* description;
    const char* icon;
    int32_t switchIndex;  // -1 none
    bool literal;
};

constexpr SRow kRows[] = {
    {kRowEqualiser, sfx::kEffectEqualiser, "DLG_STGS__EQ_TITLE", kEditDescriptionKey,
     "button_sq_eq_sel.png", Switch::kEqualiser, false},
    {kRowCompressor, sfx::kEffectCompressor, "DLG_STGS__COMPRESSOR_TITLE", kEditDescriptionKey,
     "button_sq_compressor_sel.png", Switch::kCompressor, false},
    {kRowAgc, sfx::kEffectAgc, "DLG_STGS__AGC_TITLE", kEditDescriptionKey, "button_sq_agc_sel.png",
     Switch::kAgc, false},
    {kRowTempo, sfx::kEffectPitchShifter, "DLG_STGS__PITCH_TITLE", "DLG_STGS__PITCH_DESC",
     "button_sq_tempo_sel.png", Switch::kTempo, false},
    {kRowCrossover, sfx::kEffectCrossover, "LBL__HW_SPEAKER", kEditDescriptionKey,
     "button_sq_mcd_sel.png", Switch::kCrossover, false},
    {kRowFilter, 0, "LBL__FILTER", kEditDescriptionKey, "button_sq_frc_sel.png", Switch::kFilter,
     false},
    {kRowPlugins, 0, "VST3", kEditDescriptionKey, "icon_setting.png", Switch::kPlugins, true},
    {kRowChainOrder, 0, "DLG_DSP__EFX_CHAIN_ORDER_TITLE", "DLG_DSP__EFX_CHAIN_ORDER_DESC",
     "icon_setting.png", -1, false},
};

bool RowShown(const SRow& row) {
    if (row.kind == kRowPlugins) return util::GetPlatformFeature(kFeaturePlugins) != 0;
    return row.effectType == 0 || util::IsEffectTypeAvailable(row.effectType);
}

constexpr auto DspDialogOf = &IDialogWindow::FromObjectAs<CDspSettingsDialog>;

}  // namespace

// ---- the switches ---------------------------------------------------------------------

States CDspSettingsDialog::ReadSwitches(const CPlayerCore& player) {
    States states{};
    for (int32_t i = 0; i < kSwitchCount; ++i) states[i] = kPlayerSwitches[i].read(player) ? 1 : 0;
    return states;
}

void CDspSettingsDialog::ApplySwitchStates(CPlayerCore& player, const States& states) {
    for (int32_t i = 0; i < kSwitchCount; ++i) {
        const SPlayerSwitch& s = kPlayerSwitches[i];
        const bool on = states[i] != 0;
        if (on == s.read(player)) continue;
        s.set(player, on);
        if (s.row != kNoRow) player.SetDirtyFlag(s.row);
    }
}

States CDspSettingsDialog::DefaultStates(const States& current) {
    States states{};
    states[kSourceFilter] = 1;
    states[kPlugins] = current[kPlugins];
    return states;
}

// ---- the window data -------------------------------------------------------------------

void CDspSettingsDialog::CWindowData::OnDone(IDialogWindow*) { done = true; }

void CDspSettingsDialog::CWindowData::OnUndo(IDialogWindow* dialog) {
    states = DefaultStates(states);
    if (CPlayerCore* player = GetPlayerPart<CPlayerCore>()) ApplySwitchStates(*player, states);
    // The switches show the new states on the next frame.
    if (dialog != nullptr) dialog->Rebuild();
    DialogHost().OnUserActivity();
}

CDspSettingsDialog::CWindowData::~CWindowData() {
    if (done) return;
    if (CPlayerCore* player = GetPlayerPart<CPlayerCore>())
        ApplySwitchStates(*player, openingStates);
}

// ---- the dialog -------------------------------------------------------------------------

CDspSettingsDialog::CDspSettingsDialog(IGUIWindowData* data) : TDialogOnData(data) {
    if (data != nullptr) return;
    CPlayerCore* player = GetPlayerPart<CPlayerCore>();
    if (player == nullptr) return;
    auto* made = new (std::nothrow) CWindowData(ReadSwitches(*player));
    if (made != nullptr) SetWindowData(made, 0);
}

CDspSettingsDialog::CWindowData* CDspSettingsDialog::Data() {
    return dynamic_cast<CWindowData*>(GetWindowData());
}

ovix::gfx::IGUIItem* CDspSettingsDialog::SwitchOf(int32_t index) const {
    for (int32_t r = 0; r < rowsMade_; ++r)
        if (switches_[r].index == index) return switches_[r].item;
    return nullptr;
}

bool CDspSettingsDialog::CreateWindow() {
    if (Data() == nullptr) return false;
    DialogHost().Subscribe(this, "DEVENT_TYPE__DSP_TEMPO_ENABLE", &OnTempoEnableEvent);
    return InitWindow(kWindowId, kTitleKey, nullptr, &CreateFromWindowData);
}

bool CDspSettingsDialog::Build() {
    CWindowData* d = Data();
    CPlayerCore* player = GetPlayerPart<CPlayerCore>();
    ListView* view = d != nullptr ? EnsureShownListView() : nullptr;
    if (view == nullptr || player == nullptr) return false;
    const int32_t firstRow = view->GetTopIndex();
    view->RemoveAllEntries();
    switches_ = {};
    rowKinds_.fill(-1);
    rowsMade_ = 0;
    // A profile applied while the dialog is open changes the player: the
    // switches show what the player holds.
    d->states = ReadSwitches(*player);
    bool made = true;
    for (const SRow& row : kRows) {
        if (!RowShown(row)) continue;
        const std::string title = row.literal ? std::string(row.title) : SetupText(row.title);
        const std::string description = SetupText(row.description);
        const float none[2] = {0, 0};
        ListEntry* entry =
            AddListEntry(title.c_str(), description.c_str(), &OnRow,
                         row.switchIndex >= 0 ? &OnSwitch : nullptr, row.icon, nullptr, none, 0);
        if (entry == nullptr) {
            made = false;
            break;
        }
        rowKinds_[rowsMade_] = row.kind;
        switches_[rowsMade_] = {entry->control, row.switchIndex};
        if (entry->control != nullptr && row.switchIndex >= 0)
            entry->control->SetValue(d->states[row.switchIndex], 0);
        ++rowsMade_;
    }
    view->SetTopIndex(firstRow, false);
    if (!made) return false;
    DialogHost().OnUserActivity();
    return true;
}

void CDspSettingsDialog::OnSwitch(int32_t value, ovix::gfx::IRenderable* item) {
    CDspSettingsDialog* self = DspDialogOf(item);
    CWindowData* d = self != nullptr ? self->Data() : nullptr;
    CPlayerCore* player = GetPlayerPart<CPlayerCore>();
    if (d == nullptr || player == nullptr) return;
    for (int32_t r = 0; r < self->rowsMade_; ++r) {
        const SRowSwitch& s = self->switches_[r];
        if (s.item == nullptr || s.item != item || s.index < 0) continue;
        const bool on = value == 1;
        d->states[s.index] = on ? 1 : 0;
        const SPlayerSwitch& target = kPlayerSwitches[s.index];
        target.set(*player, on);
        if (target.row != kNoRow) player->SetDirtyFlag(target.row);
        break;
    }
    DialogHost().HapticFeedback();
}

void CDspSettingsDialog::OnRow(int32_t, ovix::gfx::IRenderable* item) {
    CDspSettingsDialog* self = DspDialogOf(item);
    ListView* view = self != nullptr ? self->GetListView() : nullptr;
    if (view == nullptr) return;
    int32_t kind = -1;
    int32_t r = 0;
    for (ListView::ListEntryBase* base : view->Entries()) {
        auto* row = dynamic_cast<ListView::ListEntry*>(base);
        if (row != nullptr && row->panel == item && r < self->rowsMade_) kind = self->rowKinds_[r];
        ++r;
    }
    IDialogWindow* child = nullptr;
    switch (kind) {
        case kRowEqualiser:
            child = EQSetupDialog::Show(nullptr, 0, 0);
            break;
        case kRowCompressor:
            child = CompressorSetupDialog::Show();
            break;
        case kRowAgc:
            child = AgcSetupDialog::Show();
            break;
        case kRowTempo:
            child = TempoPitchDialog::Show(false);
            break;
        case kRowCrossover:
            child = OpenDialogByWindowId("CROSSOVER-SETUP");
            break;
        case kRowFilter:
            child = DSPFilterSetupDialog::ShowRecordFilter();
            break;
        case kRowPlugins:
            child = VST3SetupDialog::Show();
            break;
        case kRowChainOrder:
            child = OpenEffectChainOrderChooser();
            break;
        default:
            break;
    }
    if (child != nullptr && self->GetChildDialog() == nullptr) self->AttachChild(child);
    DialogHost().HapticFeedback();
}

void CDspSettingsDialog::OnTempoEnableEvent(void* listener, const void*) {
    auto* self = static_cast<CDspSettingsDialog*>(listener);
    CWindowData* d = self != nullptr ? self->Data() : nullptr;
    CPlayerCore* player = GetPlayerPart<CPlayerCore>();
    if (d == nullptr || player == nullptr) return;
    d->states[kTempo] = player->PlayerDsp().DspOptions().tempoEnabled ? 1 : 0;
    for (int32_t r = 0; r < self->rowsMade_; ++r)
        if (self->switches_[r].index == kTempo && self->switches_[r].item != nullptr)
            self->switches_[r].item->SetValue(d->states[kTempo], 0);
    DialogHost().OnUserActivity();
}

}  // namespace ovix::mp
