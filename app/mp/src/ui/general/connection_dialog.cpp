/*
 * Copies the player's connection options into a set of fields, shows those as switch and slider
 * rows, and writes the whole set back in one go. FromPlayer and Apply are the two ends of that
 * path; between them the rows are bound straight to the dialog's own fields, so a tap or a typed
 * value leaves the player alone. Refresh pulls the fields into range and brings labels, switches
 * and sliders in line with them. The output-kind chooser goes round this path: its listener keeps
 * a mask of its own and writes it to the player itself.
 */
#include "ui/general/connection_dialog.h"

#include <cmath>
#include <memory>

#include "ovixgfx/slider.h"
#include "player/core/player_instance.h"
#include "player/core/process_services.h"
#include "player/host/screens_part.h"
#include "player/playback/engine_option_writes.h"
#include "player/state/engine_options.h"
#include "player/state/settings_block.h"
#include "settings/setting_areas.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_host.h"
#include "util/text.h"
#include "util/units/output_names.h"
#include "util/units/unit_labels.h"

namespace ovix::mp {

namespace {

using general::ClampInt;
using general::ClampOrReset;
using general::RoundToInt32;
using general::SBoundFlag;

// Serves twice: as the name of the first row and as the title of the chooser its button opens.
constexpr const char* kAutoPlayTitleKey = "DLG_HDST__AUTOPLAY_TITLE";
// Platform features the rows and Done read.
constexpr uint32_t kFeatureScrobbling = 6;
constexpr uint32_t kFeatureProximity = 11;
// Looked at only once feature 11 is there, both in Build and in Apply, so on its own it has no
// effect.
constexpr uint32_t kFeatureProximityUi = 12;
// The parameter kind of the slider captions in seconds.
constexpr uint32_t kParamSeconds = 6;

// Taken when a volume cannot be clamped, such as NaN. It equals the initial value in SFields, so a
// bad value and an Undo end at the same volume.
constexpr float kDefaultSignalVolume = 0.7f;

bool ConnectionFeature(uint32_t n) { return util::GetPlatformFeature(n) != 0; }

// The output kinds the chooser offers, by their bit: bit 0 (the built-in
// speaker) never.
constexpr uint32_t kOutputKinds[] = {1, 2, 3, 4, 5};

}  // namespace

// ---- values ---------------------------------------------------------------------

CConnectionSetupDialog::SFields CConnectionSetupDialog::FromPlayer(const CPlayerScreens& p) {
    SFields f;
    f.signalVolume = p.ScreensLayerPorts().PlayerHost().Settings().MediaButtonSignalVolume;
    f.playOnStartDelay = p.ScreensLayerPorts().PlayerHost().Settings().PlayOnStartDelay;
    // No player option stands behind this field. It starts at 0 so that a Done without an Undo
    // leaves the auto-play mask alone.
    f.resetAutoPlay = 0;
    f.jackAutoStop = p.ScreensLayerPorts().PlayerHost().Settings().JackAutoStop ? 1 : 0;
    f.jackAutoDsp = p.ScreensLayerPorts().EngineOptions().JackAutoDSP ? 1 : 0;
    f.playOnStart = p.ScreensLayerPorts().PlayerHost().RowValues().PlayOnStart ? 1 : 0;
    f.mediaButton = p.ScreensLayerPorts().PlayerHost().Settings().MediaButton ? 1 : 0;
    f.mediaButtonLongPress =
        p.ScreensLayerPorts().PlayerHost().RowValues().MediaButtonLPress ? 1 : 0;
    f.mediaButtonSignal = p.ScreensLayerPorts().PlayerHost().RowValues().MediaButtonSignal ? 1 : 0;
    f.a2dp = p.ScreensLayerPorts().PlayerHost().Settings().A2DP ? 1 : 0;
    f.avrcp = p.ScreensLayerPorts().PlayerHost().Settings().AVRCP ? 1 : 0;
    f.powerAutoPlay = p.ScreensLayerPorts().PlayerHost().RowValues().PowerAutoPlay ? 1 : 0;
    f.powerAutoStop = p.ScreensLayerPorts().PlayerHost().RowValues().PowerAutoStop ? 1 : 0;
    f.proximity = p.ScreensLayerPorts().PlayerHost().ProximityControl() ? 1 : 0;
    f.proximityUi = p.ScreensLayerPorts().PlayerHost().Settings().ProximityCtrlUI ? 1 : 0;
    f.scrobble = p.ScreensLayerPorts().PlayerHost().RowValues().ScrobbleLastFM ? 1 : 0;
    return f;
}

// The clamps run on a copy, so the caller's fields stay as given and the player still gets values
// in range. Options with a setter go through it; the others are written directly into the settings
// blocks.
void CConnectionSetupDialog::Apply(CPlayerScreens& p, const SFields& given) {
    SFields f = given;
    Clamp(f);
    // Only an Undo sets this field. In every other case the mask keeps what the chooser's listener
    // last wrote.
    if (f.resetAutoPlay != 0) p.ScreensLayerPorts().MutableEngineOptions().DevAutoPlay = 0;
    p.ScreensLayerPorts().PlayerHost().MutableSettings().JackAutoStop = f.jackAutoStop != 0;
    p.ScreensLayerPorts().MutableEngineOptions().JackAutoDSP = f.jackAutoDsp != 0;
    p.ScreensLayerPorts().PlayerHost().SetMediaButton(f.mediaButton != 0, true);
    p.ScreensLayerPorts().PlayerHost().SetMediaButtonLongPress(f.mediaButtonLongPress, true);
    p.ScreensLayerPorts().PlayerHost().SetMediaButtonSignal(f.mediaButtonSignal);
    p.ScreensLayerPorts().PlayerHost().SetMediaButtonSignalVolume(f.signalVolume);
    if (ConnectionFeature(kFeatureA2dp))
        p.ScreensLayerPorts().PlayerHost().SetA2dpOption(f.a2dp != 0, true);
    p.ScreensLayerPorts().PlayerHost().MutableSettings().AVRCP = f.avrcp != 0;
    // The same test decides in Build whether the two power rows exist. Keep the two in step, or a
    // row would show whose value Done drops.
    if (ConnectionFeature(kFeaturePowerLock)) {
        p.ScreensLayerPorts().PlayerHost().MutableRowValues().PowerAutoPlay = f.powerAutoPlay != 0;
        p.ScreensLayerPorts().PlayerHost().MutableRowValues().PowerAutoStop = f.powerAutoStop != 0;
    }
    if (ConnectionFeature(kFeatureProximity)) {
        // The UI flag is stored before the control is switched, so SetProximityControl already
        // runs with the new flag in place.
        if (ConnectionFeature(kFeatureProximityUi))
            p.ScreensLayerPorts().PlayerHost().MutableSettings().ProximityCtrlUI =
                f.proximityUi != 0;
        p.ScreensLayerPorts().PlayerHost().SetProximityControl(f.proximity != 0, true);
    }
    if (ConnectionFeature(kFeatureScrobbling))
        p.ScreensLayerPorts().PlayerHost().SetScrobbling(f.scrobble != 0, true);
    p.ScreensLayerPorts().PlayerHost().MutableRowValues().PlayOnStart = f.playOnStart != 0;
    p.ScreensLayerPorts().PlayerHost().MutableSettings().PlayOnStartDelay = f.playOnStartDelay;
    // Marked once, after the last write, for the options above that are stored directly and not
    // through a setter.
    p.ScreensLayerPorts().SetDirtyFlag(settings::kAreaMisc);
}

// The defaults are the initialisers in SFields, so a changed default there changes Undo too. The
// mask itself is not touched here: the field only asks Apply to clear it.
void CConnectionSetupDialog::Reset(SFields& f) {
    f = SFields();
    f.resetAutoPlay = 1;
}

void CConnectionSetupDialog::Clamp(SFields& f) {
    f.signalVolume = ClampOrReset(f.signalVolume, 0.01f, 1.0f, kDefaultSignalVolume);
    // A delay of 75 becomes 60 and one of -3 becomes 0.
    f.playOnStartDelay = ClampInt(f.playOnStartDelay, 0, 60);
}

// The full travel of 10000 gives 60 seconds and the middle, 5000, gives 30. One second is about
// 167 positions wide, so many neighbouring positions give the same delay.
int32_t CConnectionSetupDialog::DelayFromPos(int32_t position) {
    return ClampInt(RoundToInt32(static_cast<double>(position) * 0.006), 0, 60);
}

float CConnectionSetupDialog::VolumeFromPos(int32_t position) {
    // Position 0 gives 0.01, 5000 gives 0.505 and 10000 gives 1.0. The sum is made in floats and
    // may land a hair outside the range at the ends, which the clamp below catches.
    const float v = static_cast<float>(position) * 0.000099f + 0.01f;
    return ClampOrReset(v, 0.01f, 1.0f, kDefaultSignalVolume);
}

// The inverse of DelayFromPos, as 10000 / 60 is 166.66667: 30 seconds go to position 5000. A
// change to one factor needs the matching change to the other.
int32_t CConnectionSetupDialog::DelayPos(int32_t seconds) {
    return general::SliderPos(seconds, 166.66667, 0);
}

// VolumeFromPos solved for the position: 1 / 0.000099 is 10101.01, and the offset takes off the
// 0.01 at the start. A volume of 0.7 gives about 6970, which converts back to about 0.7.
int32_t CConnectionSetupDialog::VolumePos(float volume) {
    return general::SliderPos(volume, 10101.01, -101.01009);
}

// The rows take addresses inside the window data's fields, so that data has to outlive them. A row
// that cannot be made fails the whole build.
bool CConnectionSetupDialog::Build() {
    SFields* f = Fields();
    if (f == nullptr || StartRows() == nullptr) return false;
    delay_ = {};
    volume_ = {};
    // Dropped before new rows are added: if the build stops halfway, a row it did not reach is
    // null and not a pointer from an earlier build.
    startRow_ = signalRow_ = nullptr;
    const std::string name = SetupText(kAutoPlayTitleKey);
    const std::string desc = SetupText("DLG_HDST__AUTOPLAY_DESC");
    if (AddButtonEntry("button_settings", name.c_str(), desc.c_str(), &OnAutoPlayButton,
                       new UserDataPtr(static_cast<IDialogWindow*>(this)), nullptr,
                       nullptr) == nullptr)
        return false;
    if (AddSwitchRow("DLG_HDST__AUTOSTOP_TITLE", "DLG_HDST__AUTOSTOP_DESC",
                     SBoundFlag{nullptr, &f->jackAutoStop}, nullptr) == nullptr)
        return false;
    if (ConnectionFeature(kFeaturePowerLock)) {
        if (AddSwitchRow("DLG_HDST__POWERPLAY_TITLE", "DLG_HDST__POWERPLAY_DESC",
                         SBoundFlag{nullptr, &f->powerAutoPlay}, nullptr) == nullptr ||
            AddSwitchRow("DLG_HDST__POWERSTOP_TITLE", "DLG_HDST__POWERSTOP_DESC",
                         SBoundFlag{nullptr, &f->powerAutoStop}, nullptr) == nullptr)
            return false;
    }
    // The row is kept because a tap has to hide its content and show the slider in its place;
    // OnStartRow passes both to SwapWithSlider.
    startRow_ = AddSwitchRow("DLG_HDST__STARTPLAY_TITLE", "DLG_HDST__STARTPLAY_DESC",
                             SBoundFlag{nullptr, &f->playOnStart}, &OnStartRow);
    if (startRow_ == nullptr ||
        !AddSlider(startRow_, "SPDELAY", general::KeyAndLabel("LBL__DSP_DELAY", kParamSeconds),
                   &OnDelaySlider, delay_))
        return false;
    // The editor writes what was typed straight into the field. The range of 0 to 60 is applied
    // afterwards, by the Refresh in OnEditDone.
    AttachLabelEditor(delay_.valueLabel, &f->playOnStartDelay, ui::kFormatWhole);
    // The slider starts hidden behind its row. SwapWithSlider reads this visibility as its only
    // state, so the two must start out opposite.
    delay_.layer->SetVisible(0);
    signalRow_ = AddSwitchRow("DLG_HDST__BUTTON_SOUND_FEEDBACK_TITLE",
                              "DLG_HDST__BUTTON_SOUND_FEEDBACK_DESC",
                              SBoundFlag{nullptr, &f->mediaButtonSignal}, &OnSignalRow);
    if (signalRow_ == nullptr ||
        !AddSlider(
            signalRow_, "SIGVOL",
            general::KeyAndLabel("DLG_HDST__BUTTON_SOUND_FEEDBACK_TITLE", util::kUnitGainPercent),
            &OnVolumeSlider, volume_))
        return false;
    MakeLabelEditable(volume_.valueLabel, &f->signalVolume, ui::kFormat2Decimals);
    volume_.layer->SetVisible(0);
    if (ConnectionFeature(kFeatureProximity)) {
        if (AddSwitchRow("DLG_HDST__PROX_CTRL_TITLE", "DLG_HDST__PROX_CTRL_DESC",
                         SBoundFlag{nullptr, &f->proximity}, nullptr) == nullptr)
            return false;
        if (ConnectionFeature(kFeatureProximityUi) &&
            AddSwitchRow("DLG_HDST__PROX_CTRL_UI_TITLE", "DLG_HDST__PROX_CTRL_UI_DESC",
                         SBoundFlag{nullptr, &f->proximityUi}, nullptr) == nullptr)
            return false;
    }
    // Comes last because it fills the labels and moves the sliders made above.
    Refresh(true);
    return true;
}

void CConnectionSetupDialog::OnEditDone(void*) { Refresh(true); }

void CConnectionSetupDialog::Refresh(bool move) {
    SFields* f = Fields();
    if (f == nullptr) return;
    // The clamped values go back into the window data, so the labels, the sliders and a later Done
    // all see the same numbers.
    Clamp(*f);
    ui::SetLabelValueF(volume_.valueLabel, ui::kFormat2Decimals, f->signalVolume);
    ui::SetLabelValue(delay_.valueLabel, ui::kFormatWhole, f->playOnStartDelay);
    ReadSwitches();
    // Without `move` a slider keeps its exact position. Moving it would snap it to the value's own
    // place: position 5050 reads as 30 seconds, which maps back to 5000.
    if (!move) return;
    general::MoveSlider(volume_.slider, VolumePos(f->signalVolume));
    general::MoveSlider(delay_.slider, DelayPos(f->playOnStartDelay));
}

// The slider layer's visibility says which of the two is showing. On the first tap it is hidden,
// so the layer appears and the row's content goes; the next tap turns both round again.
void CConnectionSetupDialog::SwapWithSlider(ListView::ListEntry* row, general::SSliderRow& s) {
    if (row == nullptr || s.layer == nullptr) return;
    const bool was_shown = s.layer->IsVisible() != 0;
    s.layer->SetVisible(was_shown ? 0 : 1);
    row->ShowContent(was_shown);
    DialogHost().HapticFeedback();
}

void CConnectionSetupDialog::OnStartRow(int32_t, ovix::gfx::IRenderable* panel) {
    if (auto* self = Of<CConnectionSetupDialog>(panel))
        self->SwapWithSlider(self->startRow_, self->delay_);
}

void CConnectionSetupDialog::OnSignalRow(int32_t, ovix::gfx::IRenderable* panel) {
    if (auto* self = Of<CConnectionSetupDialog>(panel))
        self->SwapWithSlider(self->signalRow_, self->volume_);
}

void CConnectionSetupDialog::OnAutoPlayButton(int32_t, ovix::gfx::IRenderable* button) {
    ListView::OnRowButton(0, button);
    if (auto* self = Of<CConnectionSetupDialog>(button)) self->ShowOutputKindChooser();
}

ui::IListSelectDialog* CConnectionSetupDialog::ShowOutputKindChooser() {
    CPlayerScreens* player = GetPlayerPart<CPlayerScreens>();
    // No chooser opens while there is no GUI to put it in or the UI is suspended; callers get null
    // and nothing has changed.
    if (player == nullptr || player->GuiRoot() == nullptr || DialogHost().IsUISuspended())
        return nullptr;
    // The listener starts from the player's mask as it is now, not from this dialog's fields, so
    // an Undo still waiting for Done does not show in the chooser.
    ui::IListSelectDialog* chooser = ui::IListSelectDialog::OpenList(
        kAutoPlayTitleKey, true,
        new SDevTypeDialogResultListener(player->ScreensLayerPorts().EngineOptions().DevAutoPlay));
    if (chooser == nullptr) return nullptr;
    // An existing child keeps its place; the new chooser is then open but not attached to this
    // dialog.
    if (GetChildDialog() == nullptr) AttachChild(chooser);
    DialogHost().HapticFeedback();
    return chooser;
}

// ---- the output-kind chooser ----------------------------------------------------

void CConnectionSetupDialog::SDevTypeDialogResultListener::Fill(ui::IListSelectDialog* chooser,
                                                                int32_t&) {
    // Emptied first, so that a second fill does not list the kinds twice.
    chooser->RemoveAllEntries();
    for (uint32_t kind : kOutputKinds) {
        auto entry = std::make_unique<ui::IListSelectDialog::Entry>();
        // The id is the mask bit itself, not the kind: kind 3 has id 8 and kind 5 has id 32. The
        // select handlers can therefore use it as a mask directly.
        entry->id = int64_t{1} << kind;
        entry->selected = (pending_ & (1u << kind)) != 0;
        entry->name = util::ToUtf8(util::GetOutputKindLabel(kind));
        chooser->AppendEntry(std::move(entry));
    }
}

void CConnectionSetupDialog::SDevTypeDialogResultListener::OnIdSelected(ui::IListSelectDialog*,
                                                                        int64_t id) {
    // 32 is the highest id Fill gives out, so a new kind above 5 needs this bound raised here and
    // in OnIdNotSelected. The check also keeps a large 64-bit id from being cut down to 32 bits.
    // With 2 pending, id 8 makes 10.
    if (id > 0 && id <= 32) pending_ |= static_cast<uint32_t>(id);
}

void CConnectionSetupDialog::SDevTypeDialogResultListener::OnIdNotSelected(ui::IListSelectDialog*,
                                                                           int64_t id) {
    // Clears just this bit: 10 without id 8 is 2. Bits of the player's mask that the chooser does
    // not offer stay as they were.
    if (id > 0 && id <= 32) pending_ &= ~static_cast<uint32_t>(id);
}

void CConnectionSetupDialog::SDevTypeDialogResultListener::GetDefaultState(ui::IListSelectDialog*,
                                                                           int64_t,
                                                                           uint8_t& state) {
    // By default no kind is chosen, which matches the empty mask OnDefaultsApplied sets.
    state = 0;
}

void CConnectionSetupDialog::SDevTypeDialogResultListener::OnDefaultsApplied(
    ui::IListSelectDialog*) {
    // Only the pending copy is emptied; the player keeps its mask until OnApplied.
    pending_ = 0;
}

void CConnectionSetupDialog::SDevTypeDialogResultListener::OnApplied(ui::IListSelectDialog*) {
    // The player is looked up afresh and not kept from the opening, as it may have gone while the
    // chooser was up.
    CPlayerScreens* player = GetPlayerPart<CPlayerScreens>();
    if (player == nullptr || util::IsShuttingDown()) return;
    // An unchanged mask returns early, so the settings are not marked dirty for nothing.
    if (player->ScreensLayerPorts().EngineOptions().DevAutoPlay == pending_) return;
    player->ScreensLayerPorts().MutableEngineOptions().DevAutoPlay = pending_;
    player->ScreensLayerPorts().SetDirtyFlag(settings::kAreaMisc);
}

}  // namespace ovix::mp
