// The silence detector's set-up dialog: the level under which the sound
// counts as silence (dB) and how long silence and sound must last (ms)
// before the detector changes its mind. Done hands the three values to the
// player, which keeps them (and writes them into the active DSP profile),
// and then sends them to the engine at once (nothing is sent while the
// detector is off); Undo puts the defaults (-40 dB, 100 ms, 1000 ms) into
// the dialog; Cancel changes nothing.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>

#include "ui/dialogs/window_data.h"
#include "ui/dsp/common/dsp_setup_base.h"

namespace ovix::mp {

class CPlayerCore;

class CSilenceDetectionSetupDialog final
    : public dspdialogs::TDspFieldsDialog<CSilenceDetectionSetupDialog> {
public:
    static constexpr const char* kWindowId = "SDET-SETUP";
    static constexpr const char* kTitleKey = "DLG_STGS__SILENCE_DET_TITLE";

    struct SFields {
        float threshold = -40.0f;  // dB, -80 to 0
        int32_t silenceMs = 100;   // 10 to 1500
        int32_t soundMs = 1000;    // 10 to 1500
    };
    static SFields FromPlayer(const CPlayerCore& player);
    // Done's rule (the values clamped, kept by the player and sent to the
    // engine at once) and Undo's defaults.
    static void Apply(CPlayerCore& player, SFields f);
    static void Reset(SFields& f) { f = SFields(); }
    static void Clamp(SFields& f);
    static float ThresholdFromPos(int32_t position);
    static int32_t TimeFromPos(int32_t position);
    static int32_t ThresholdPos(float db);
    static int32_t TimePos(int32_t ms);

    CSilenceDetectionSetupDialog(IGUIWindowData* data, const void*) : TDspFieldsDialog(data) {}

    bool Build() override;
    void OnEditDone(void* editor) override;
    // Clamps and shows the values, puts the sliders at them when asked, and
    // has the player send its set-up to the engine.
    void Refresh(bool moveSliders);

    general::SSliderRow& ThresholdRow() { return threshold_; }
    general::SSliderRow& SilenceRow() { return silence_; }
    general::SSliderRow& SoundRow() { return sound_; }

    static void OnThresholdSlider(int32_t value, ovix::gfx::IRenderable* slider);
    static void OnSilenceSlider(int32_t value, ovix::gfx::IRenderable* slider);
    static void OnSoundSlider(int32_t value, ovix::gfx::IRenderable* slider);

private:
    general::SSliderRow threshold_, silence_, sound_;
    float thresholdBefore_ = -40.0f;
};

}  // namespace ovix::mp
