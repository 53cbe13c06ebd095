/*
 * Edits the USB output options on a copy of the player's values. FromPlayer fills the record,
 * Build binds rows to its fields, Refresh shows it again, and Apply writes it back and posts the
 * follow-up work the changes need. The linear volume choice has no switch of its own: tapping the
 * volume control row opens a chooser, whose listener keeps a pending choice and stores it in the
 * same record. Nothing reaches the player before Apply.
 */
#include "ui/general/usb_driver_dialog.h"

#include <memory>

#include "player/core/core_part.h"
#include "player/core/process_services.h"
#include "player/playback/engine_option_writes.h"
#include "player/playback/playback_part.h"
#include "player/state/engine_options.h"
#include "player/state/settings_block.h"
#include "settings/setting_areas.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_host.h"
#include "util/text.h"
#include "util/units/unit_labels.h"

namespace ovix::mp {

namespace {

using general::ClampOrReset;
using general::SBoundFlag;

// Names both the switch row and the chooser that a tap on that row opens.
constexpr const char* kVolumeCtrlKey = "DLG_HW__VOLUME_CTRL_TITLE";
constexpr const char* kLinearKey = "LBL__LINEAR_SCALE";
// The limits' caption kinds: the ratio ">=" and "<=".
constexpr uint32_t kParamRatioAtLeast = 11;
constexpr uint32_t kParamRatioAtMost = 12;

// Both limits share one localised title; only the label of `kind` tells the two sliders apart.
WString UsbCaption(uint32_t kind) {
    WString out;
    util::FormatKeyAndLabel("DLG_OUTPUT__VLIMIT_TITLE", kind, out);
    return out;
}

}  // namespace

// The values come from two places: `replaceVolume` and `volumeCtrl` from the settings block, the
// rest from the engine options. Apply must write each back to where it was read.
CUsbDriverSetupDialog::SFields CUsbDriverSetupDialog::FromPlayer(const CPlayerCore& p) {
    SFields f;
    f.minVolume = p.EngineOptions().USBMinVolume;
    f.maxVolume = p.EngineOptions().USBMaxVolume;
    f.releaseIdle = p.EngineOptions().USBReleaseIdle;
    f.replaceVolume = p.CorePorts().Settings().USBReplaceVolume;
    f.linearVolume = p.EngineOptions().USBLinearVolume;
    f.volumeCtrl = p.CorePorts().Settings().USBVolumeCtrl;
    f.digital = p.EngineOptions().USBDigital;
    f.noCIface = p.EngineOptions().USBNoCIface;
    f.forceUac1 = p.EngineOptions().USBForceUac1;
    f.force1MsPacket = p.EngineOptions().USBForce1MsPacket;
    f.ignoreAudioFocus = p.EngineOptions().USBIgnoreAudioFocus;
    return f;
}

// A typed NaN falls back to 0 here and to 1 for the maximum, so an unusable entry leaves that side
// unlimited. Out-of-range numbers go to the nearer end: 1.5 becomes 1.
float CUsbDriverSetupDialog::PlayerMinVolume(float typed) {
    return ClampOrReset(typed, 0.0f, 1.0f, 0.0f);
}

float CUsbDriverSetupDialog::PlayerMaxVolume(float typed) {
    return ClampOrReset(typed, 0.0f, 1.0f, 1.0f);
}

CUsbDriverSetupDialog::SApplied CUsbDriverSetupDialog::Apply(CPlayerCore& p, const SFields& f) {
    SApplied out;
    SEngineOptions& e = MutableEngineOptions(p.PlayerPlayback());
    // The dialog writes several of the block's fields at once.
    SSettingsBlock& s = p.CorePorts().MutableSettings();
    // Handled apart from the other options: a change here posts a resume and doesn't by itself
    // reopen the device.
    if (e.USBReleaseIdle != f.releaseIdle) {
        e.USBReleaseIdle = f.releaseIdle;
        p.PostResume();
        out.resumePosted = true;
    }
    // The limits are compared as the player takes them.
    const float lo = PlayerMinVolume(f.minVolume), hi = PlayerMaxVolume(f.maxVolume);
    // Must be worked out before the writes below, which would make every comparison equal. It uses
    // the clamped limits: with 1.0 stored, a typed 1.5 is no change, and a NaN, unequal to
    // everything, can't force a reopen. `ignoreAudioFocus` is left out, so changing it alone is
    // stored without a reopen.
    const bool changed = s.USBReplaceVolume != f.replaceVolume ||
                         e.USBLinearVolume != f.linearVolume || s.USBVolumeCtrl != f.volumeCtrl ||
                         e.USBDigital != f.digital || e.USBNoCIface != f.noCIface ||
                         e.USBForceUac1 != f.forceUac1 || e.USBForce1MsPacket != f.force1MsPacket ||
                         e.USBMinVolume != lo || e.USBMaxVolume != hi;
    s.USBReplaceVolume = f.replaceVolume;
    e.USBLinearVolume = f.linearVolume;
    s.USBVolumeCtrl = f.volumeCtrl;
    e.USBDigital = f.digital;
    e.USBNoCIface = f.noCIface;
    e.USBForceUac1 = f.forceUac1;
    e.USBForce1MsPacket = f.force1MsPacket;
    e.USBMinVolume = lo;
    e.USBMaxVolume = hi;
    e.USBIgnoreAudioFocus = f.ignoreAudioFocus;
    // With another output in use the new values are only stored; there is no USB device to reopen.
    if (changed && p.OutputKind() == kOutputUsb) {
        p.PostOpenUsbDevice(false, false);
        out.reopened = true;
    }
    p.SetDirtyFlag(settings::kAreaMisc);
    return out;
}

// The switches and value boxes are given addresses inside the window data's record, so that record
// must stay in place while the rows exist. A false return can leave some rows already added.
bool CUsbDriverSetupDialog::Build() {
    SFields* f = Fields();
    if (f == nullptr || StartRows() == nullptr) return false;
    // The old slider parts went with the rows StartRows removed, so the pointers are dropped
    // before anything can fail.
    min_ = {};
    max_ = {};
    if (!AddSwitchRows({
            {"LBL__HW_DIGITAL", "SPDIF, IEEE 1394", {&f->digital}, nullptr, true},
            {"DLG_HW__RELEASE_IDLE_TITLE", "DLG_HW__RELEASE_IDLE_DESC", {&f->releaseIdle}},
            {kVolumeCtrlKey, "DLG_HW__VOLUME_CTRL_DESC", {&f->volumeCtrl}, &OnVolumeCtrlRow},
            {"DLG_OUTPUT__REPLACE_DVOLUME_TITLE",
             "DLG_OUTPUT__REPLACE_DVOLUME_DESC",
             {&f->replaceVolume}},
            {"DLG_HW__IGNORE_AFOCUS_TITLE", "DLG_HW__IGNORE_AFOCUS_DESC", {&f->ignoreAudioFocus}},
            {"DLG_HW_USB_TWEAK_1MS_TITLE", "DLG_HW_USB_TWEAK_1MS_DESC", {&f->force1MsPacket}},
            {"DLG_HW_USB_TWEAK_UAC1_TITLE", "DLG_HW_USB_TWEAK_UAC1_DESC", {&f->forceUac1}},
            {"DLG_HW_USB_TWEAK_NCTRL_TITLE", "DLG_HW_USB_TWEAK_NCTRL_DESC", {&f->noCIface}},
        }))
        return false;
    if (!AddSlider(nullptr, "MINVOL", UsbCaption(kParamRatioAtLeast), &OnMinSlider, min_) ||
        !AddSlider(nullptr, "MAXVOL", UsbCaption(kParamRatioAtMost), &OnMaxSlider, max_))
        return false;
    MakeLabelEditable(min_.valueLabel, &f->minVolume, 0);
    MakeLabelEditable(max_.valueLabel, &f->maxVolume, 0);
    // The sliders have been given no position yet; the full refresh sets them and fills the value
    // boxes.
    Refresh(true);
    return true;
}

void CUsbDriverSetupDialog::Refresh(bool move) {
    SFields* f = Fields();
    if (f == nullptr) return;
    ReadSwitches();
    ui::SetLabelValueF(min_.valueLabel, ui::kFormatLead2Decimals, f->minVolume);
    ui::SetLabelValueF(max_.valueLabel, ui::kFormatLead2Decimals, f->maxVolume);
    // False follows a slider move: the texts are updated, but the slider the user is dragging
    // isn't set again from its rounded value.
    if (!move) return;
    // The minimum's scale reaches the right end at 0.99 (0.99 * 10101.01 rounds to 10000), and
    // SliderPos holds larger values there. So 0.5 sits at 5051 on this slider but at 5000 on the
    // maximum's.
    general::MoveSlider(min_.slider, general::SliderPos(f->minVolume, 10101.01, 0));
    general::MoveSlider(max_.slider, general::SliderPos(f->maxVolume, 10000, 0));
}

void CUsbDriverSetupDialog::OnVolumeCtrlRow(int32_t, ovix::gfx::IRenderable* panel) {
    if (auto* self = Of<CUsbDriverSetupDialog>(panel)) self->ShowVolumeTypeChooser();
}

// The listener gets this dialog's window name, not a pointer, so it can't be left with a dangling
// one if the dialog closes first. The chooser becomes a child only when there is none yet, but is
// returned either way.
ui::IListSelectDialog* CUsbDriverSetupDialog::ShowVolumeTypeChooser() {
    if (DialogHost().IsUISuspended()) return nullptr;
    const std::string name = DialogWindowName(this);
    ui::IListSelectDialog* chooser =
        ui::IListSelectDialog::OpenList(kVolumeCtrlKey, false, new SVolumeTypeResultListener(name));
    if (chooser == nullptr) return nullptr;
    if (GetChildDialog() == nullptr) AttachChild(chooser);
    DialogHost().HapticFeedback();
    return chooser;
}

// Looks the dialog up anew on each call. Null covers a closed dialog, one of another class and one
// without a record, so callers need a single test.
CUsbDriverSetupDialog::SFields* CUsbDriverSetupDialog::SVolumeTypeResultListener::ParentFields()
    const {
    auto* parent = dynamic_cast<CUsbDriverSetupDialog*>(FindOpenDialog(parent_.c_str()));
    return parent != nullptr ? parent->Fields() : nullptr;
}

// Starts the pending choice from the record, not the player, so an earlier choice not yet applied
// to the player shows. The list has one entry, id 0, which is on for linear and off otherwise.
void CUsbDriverSetupDialog::SVolumeTypeResultListener::Fill(ui::IListSelectDialog* chooser,
                                                            int32_t&) {
    const SFields* f = ParentFields();
    if (f == nullptr) return;
    linear_ = f->linearVolume;
    chooser->RemoveAllEntries();
    auto entry = std::make_unique<ui::IListSelectDialog::Entry>();
    entry->id = 0;
    entry->selected = linear_;
    entry->name = SetupText(kLinearKey);
    chooser->AppendEntry(std::move(entry));
}

// Writes the dialog's record only; the choice is lost if the dialog is gone by now.
void CUsbDriverSetupDialog::SVolumeTypeResultListener::OnApplied(ui::IListSelectDialog*) {
    if (SFields* f = ParentFields()) f->linearVolume = linear_;
}

void CUsbDriverSetupDialog::SVolumeTypeResultListener::OnIdSelected(ui::IListSelectDialog*,
                                                                    int64_t id) {
    if (id == 0) linear_ = true;
}

void CUsbDriverSetupDialog::SVolumeTypeResultListener::OnIdNotSelected(ui::IListSelectDialog*,
                                                                       int64_t id) {
    if (id == 0) linear_ = false;
}

void CUsbDriverSetupDialog::SVolumeTypeResultListener::GetDefaultChoice(ui::IListSelectDialog*,
                                                                        int64_t& id) {
    id = -1;  // no entry: Undo switches the one entry off
}

void CUsbDriverSetupDialog::SVolumeTypeResultListener::GetDefaultState(ui::IListSelectDialog*,
                                                                       int64_t, uint8_t& state) {
    state = 0;
}

// Keeps the pending choice in line with the entry's default state of off, so a following OnApplied
// stores false.
void CUsbDriverSetupDialog::SVolumeTypeResultListener::OnDefaultsApplied(ui::IListSelectDialog*) {
    linear_ = false;
}

}  // namespace ovix::mp
