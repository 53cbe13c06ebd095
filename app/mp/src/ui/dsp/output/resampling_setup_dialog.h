// The resampling set-up: two rows, each with a radio button, choosing the
// resampler every new sound of a track is made with, "quality" (minimum
// phase, 8-tap interpolator) or "audiophile" (minimum phase, 14 taps). The
// choice lives in the window data until Done, which hands a changed mode to
// the player (the current sound takes it at once) and marks the
// miscellaneous settings row; Undo chooses "quality" again and stays open;
// Cancel hands nothing over.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>

#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_on_data.h"

namespace ovix::gfx {
class IGUIItem;
}

namespace ovix::mp {

// Register puts up the class and the script's opener (in the window the
// audio settings' resampling row opens it).
class CResamplingSetupDialog final
    : public TEntrySetupDialog<CResamplingSetupDialog, ResamplingSetupDialog> {
public:
    static constexpr const char* kWindowId = "RESAMPLING-SETUP";
    static constexpr const char* kTitleKey = "DLG_STGS__RESAMPLE_TITLE";
    static constexpr uint32_t kQuality = 0x400000, kAudiophile = 0x800000;

    explicit CResamplingSetupDialog(IGUIWindowData* data) : TEntrySetupDialog(data) {}

    bool Build() override;

    // Done and Undo, as the buttons do.
    void Apply();
    void Reset();
    ovix::gfx::IGUIItem* QualitySwitch() const { return qualitySwitch_; }
    ovix::gfx::IGUIItem* AudiophileSwitch() const { return audiophileSwitch_; }

    static void OnQualitySwitch(int32_t value, ovix::gfx::IRenderable* item);
    static void OnAudiophileSwitch(int32_t value, ovix::gfx::IRenderable* item);

private:
    // Makes `mode` the choice and shows it on both buttons.
    void Choose(uint32_t mode, bool animate);

    ovix::gfx::IGUIItem* qualitySwitch_ = nullptr;     // held by its row
    ovix::gfx::IGUIItem* audiophileSwitch_ = nullptr;  // held by its row
};

}  // namespace ovix::mp
