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

#include <array>
#include <cstdint>

#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_on_data.h"
#include "ui/dialogs/list_view_dialog.h"

namespace ovix::gfx {
class IGUIItem;
}

namespace ovix::mp {

class CResamplingSetupDialog final : public TDialogOnData<CResamplingSetupDialog> {
public:
    static constexpr const char* kWindowId = "RESAMPLING-SETUP";
    static constexpr uint32_t kQuality = 0x400000, kAudiophile = 0x800000;
    using CWindowData = ResamplingSetupDialog::CWindowData;

    explicit CResamplingSetupDialog(IGUIWindowData* data);
    // The class and the script's opener (in the window the audio settings'
    // resampling row opens it).
    static void Register(bool on);

    bool CreateWindow() override;
    bool Build() override;

    // Done and Undo, as the buttons do.
    void Apply();
    void Reset();
    ovix::gfx::IGUIItem* QualitySwitch() const { return qualitySwitch_; }
    ovix::gfx::IGUIItem* AudiophileSwitch() const { return audiophileSwitch_; }

    static void OnQualitySwitch(int32_t value, ovix::gfx::IRenderable* item);
    static void OnAudiophileSwitch(int32_t value, ovix::gfx::IRenderable* item);
    static void OnDoneButton(int32_t value, ovix::gfx::IRenderable* button);
    static void OnUndoButton(int32_t value, ovix::gfx::IRenderable* button);

private:
    // Makes `mode` the choice and shows it on both buttons.
    void Choose(uint32_t mode, bool animate);

    ovix::gfx::IGUIItem* qualitySwitch_ = nullptr;     // held by its row
    ovix::gfx::IGUIItem* audiophileSwitch_ = nullptr;  // held by its row
    std::array<SButtonDesc, 3> bar_{};
};

}  // namespace ovix::mp
