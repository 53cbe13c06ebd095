/*
 * Holds what two small option dialogs do with their records: building rows over them, showing them
 * and copying them into the player. Rows are bound to the record's fields by address, so a tap or
 * a typed value changes the record and leaves the player alone until Apply. Apply splits the
 * values between the player's row values and its settings block, then marks the settings area for
 * saving. The lyrics dialog does so on every Done, the audio focus dialog only when a value
 * differs.
 */
#include "ui/general/lyrics_focus_dialogs.h"

#include "ovixgfx/gui.h"
#include "player/core/process_services.h"
#include "player/host/screens_part.h"
#include "player/state/settings_block.h"
#include "settings/setting_areas.h"
#include "util/text.h"
#include "util/units/unit_labels.h"

namespace ovix::mp {

namespace {

using general::SBoundFlag;

constexpr const char* kLyricsWindowId = "LYRICS-WDG";

}  // namespace

// ---- lyrics -----------------------------------------------------------------------

bool CLyricsSetupDialog::Apply(CPlayerScreens& p, const SFields& f) {
    p.ScreensLayerPorts().PlayerHost().MutableRowValues().LyricsAuto = f.settings[kAutoOpen] != 0;
    p.ScreensLayerPorts().PlayerHost().MutableSettings().LyricsWakeLock =
        f.settings[kWakeLock] != 0;
    p.ScreensLayerPorts().PlayerHost().MutableRowValues().LyricsSameLoc =
        f.settings[kSameLocation] != 0;
    const bool timestamps = f.settings[kTimestamps] != 0;
    // The comparison must come before the store on the next line; afterwards both sides would be
    // equal and the open lyrics window would never be told.
    const bool changed = p.ScreensLayerPorts().PlayerHost().Settings().LyricsTs != timestamps;
    p.ScreensLayerPorts().PlayerHost().MutableSettings().LyricsTs = timestamps;
    bool told = false;
    if (changed && p.GuiRoot() != nullptr) {
        // A window already closing is passed over. The option is stored either way, and the result
        // says only whether a window was told.
        if (ovix::gfx::IGUIWindow* w = p.GuiRoot()->FindWindow(kLyricsWindowId);
            w != nullptr && !w->IsClosing()) {
            // The lyrics window's message 0 lays its lines out again.
            const ovix::gfx::SGUIWindowParams relayout = {0, 0, 0};
            w->PostEvent(kWindowMessage, &relayout);
            told = true;
        }
    }
    p.ScreensLayerPorts().SetDirtyFlag(settings::kAreaMisc);
    return told;
}

// Only the record changes, so the player keeps its options until Done. Wake lock and time stamps
// are the two that start on.
void CLyricsSetupDialog::Reset(SFields& f) {
    f.settings[kAutoOpen] = 0;
    f.settings[kWakeLock] = 1;
    f.settings[kSameLocation] = 0;
    f.settings[kTimestamps] = 1;
}

bool CLyricsSetupDialog::Build() {
    SFields* f = Fields();
    if (f == nullptr || StartRows() == nullptr) return false;
    // A bound flag holds two pointers, to a bool or to a byte, and one of them is null. These
    // options are bytes, so the second is filled; the audio focus switch uses the first.
    if (!AddSwitchRows({
            {"DLG_LRC__AUTOOPEN_TITLE",
             "DLG_LRC__AUTOOPEN_DESC",
             {nullptr, &f->settings[kAutoOpen]}},
            {"DLG_LRC__WAKELOCK_TITLE",
             "DLG_LRC__WAKELOCK_DESC",
             {nullptr, &f->settings[kWakeLock]}},
            {"DLG_LRC__SAMELOC_TITLE",
             "DLG_LRC__SAMELOC_DESC",
             {nullptr, &f->settings[kSameLocation]}},
            {"DLG_LRC__TS_TITLE", "DLG_LRC__TS_DESC", {nullptr, &f->settings[kTimestamps]}},
        }))
        return false;
    ReadSwitches();
    return true;
}

// ---- audio focus ------------------------------------------------------------------

CAudioFocusSetupDialog::SFields CAudioFocusSetupDialog::FromPlayer(const CPlayerScreens& p) {
    SFields f;
    f.pause = p.ScreensLayerPorts().PlayerHost().RowValues().AudioFocusPause;
    f.volume = p.ScreensLayerPorts().PlayerHost().Settings().AudioFocusVolume;
    return f;
}

// A typed 1.5 becomes 1 and -0.2 becomes 0.
float CAudioFocusSetupDialog::PlayerVolume(float typed) {
    return general::ClampOrReset(typed, 0.0f, 1.0f, kDefaultVolume);
}

bool CAudioFocusSetupDialog::Apply(CPlayerScreens& p, const SFields& f) {
    // The clamped value is used for both the comparison and the store. If the player holds 1 and
    // 1.4 was typed, the volume counts as unchanged.
    const float volume = PlayerVolume(f.volume);
    if (p.ScreensLayerPorts().PlayerHost().RowValues().AudioFocusPause == f.pause &&
        p.ScreensLayerPorts().PlayerHost().Settings().AudioFocusVolume == volume)
        return false;
    p.ScreensLayerPorts().PlayerHost().MutableRowValues().AudioFocusPause = f.pause;
    p.ScreensLayerPorts().PlayerHost().MutableSettings().AudioFocusVolume = volume;
    p.ScreensLayerPorts().SetDirtyFlag(settings::kAreaMisc);
    return true;
}

bool CAudioFocusSetupDialog::Build() {
    SFields* f = Fields();
    if (f == nullptr || StartRows() == nullptr) return false;
    // Pointers to the slider and label of an earlier build are dropped before anything can fail,
    // so none outlives its row.
    volume_ = {};
    if (AddSwitchRow("DLG_HW__AUDIOFOCUS_STOP_TITLE", "DLG_HW__AUDIOFOCUS_STOP_DESC",
                     SBoundFlag{&f->pause, nullptr}, nullptr) == nullptr)
        return false;
    WString caption;
    util::FormatKeyAndUnit("DLG_OUTPUT__VLIMIT_TITLE", util::kUnitPercent, caption);
    if (!AddSlider(nullptr, "VOL", caption, &OnVolumeSlider, volume_)) return false;
    MakeLabelEditable(volume_.valueLabel, &f->volume, 0);
    Refresh(true);
    return true;
}

// The label shows the record's volume unclamped. The slider is moved only on request, as after a
// build or a typed value.
void CAudioFocusSetupDialog::Refresh(bool move) {
    SFields* f = Fields();
    if (f == nullptr) return;
    ReadSwitches();
    ui::SetLabelValueF(volume_.valueLabel, ui::kFormatLead2Decimals, f->volume);
    // The factor 10000 is the inverse of the 0.0001 in VolumeFromPos: a volume of 0.3 stands at
    // position 3000, and position 3000 gives 0.3 back. Change both together.
    if (move) general::MoveSlider(volume_.slider, general::SliderPos(f->volume, 10000, 0));
}

}  // namespace ovix::mp
