// Two small option dialogs of one pattern: a private copy of a few player
// options, rows that edit it, Done copying it into the player and marking
// the "SETTING__MISC" row, Undo restoring fixed defaults.
// - Lyrics: opening by itself, keeping the screen awake, lyric files beside
//   the track, time stamps. A changed time-stamp option has the open lyrics
//   window lay its lines out again.
// - Audio focus: pausing while another program takes the output, and the
//   volume meanwhile. The value box shows a typed volume as typed; Done hands
//   the player the volume clamped to 0 to 1 (a NaN as 0.3) and compares
//   after the clamp, so a volume the player holds already marks nothing.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>

#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_on_data.h"
#include "ui/general/setup_dialog.h"

namespace ovix::mp {

class CPlayerScreens;

class CLyricsSetupDialog final
    : public TEntrySetupDialog<CLyricsSetupDialog, LyricsSetupDialog, general::CSetupListDialog> {
public:
    static constexpr const char* kWindowId = "LRC-SETUP";
    static constexpr const char* kTitleKey = "DLG_STGS__LYRICS_TITLE";
    // The four options in the entry's bytes.
    static constexpr int kAutoOpen = 0, kWakeLock = 1, kSameLocation = 2, kTimestamps = 3;

    // Done: true when the lyrics window was told to lay its lines out again.
    static bool Apply(CPlayerScreens& player, const SFields& f);
    static void Reset(SFields& f);

    explicit CLyricsSetupDialog(IGUIWindowData* data) : TEntrySetupDialog(data) {}

    bool Build() override;

    // Done and Undo on the dialog's record, as the buttons do.
    void Apply() {
        if (CPlayerScreens* player = GetRunningPlayerPart<CPlayerScreens>())
            Apply(*player, *Fields());
    }
    void Reset() {
        Reset(*Fields());
        ReadSwitches();
    }
};

class CAudioFocusSetupDialog final : public general::TFieldsSetupDialog<CAudioFocusSetupDialog> {
public:
    static constexpr const char* kWindowId = "FOCUS-SETUP";
    static constexpr const char* kTitleKey = "DLG_HW__AUDIOFOCUS_TITLE";
    static constexpr const char* kShowName = "AudioFocusSetupDialog::Show";
    static constexpr float kDefaultVolume = 0.3f;

    struct SFields {
        bool pause = false;
        float volume = kDefaultVolume;  // 0 to 1 once applied
    };
    static SFields FromPlayer(const CPlayerScreens& player);
    // The volume as the player gets it.
    static float PlayerVolume(float typed);
    // Done: false when both equal the player's (nothing is marked).
    static bool Apply(CPlayerScreens& player, const SFields& f);
    static void Reset(SFields& f) { f = SFields(); }
    static float VolumeFromPos(int32_t position) { return static_cast<float>(position) * 0.0001f; }

    explicit CAudioFocusSetupDialog(IGUIWindowData* data) : TFieldsSetupDialog(data) {}

    bool Build() override;
    void OnEditDone(void* editor) override { Refresh(true); }
    void Refresh(bool move);
    general::SSliderRow& VolumeRow() { return volume_; }

    static void OnVolumeSlider(int32_t value, ovix::gfx::IRenderable* slider) {
        SetFromSlider<&SFields::volume, &VolumeFromPos>(value, slider);
    }

private:
    general::SSliderRow volume_;
};

}  // namespace ovix::mp
