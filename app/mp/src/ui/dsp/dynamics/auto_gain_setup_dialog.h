// The automatic gain's set-up dialog: how strongly the analysis of the
// playing signal moves the preamp, and the reset gain the preamp is set to
// at each track when the reset switch is on. It edits a copy: nothing reaches
// the player before Done, Cancel drops the copy, Undo puts the defaults
// (strength 1, reset gain 0 dB, reset on) into it. Typed values have no
// limits (the sliders show the nearest position); a text that gives no
// finite number leaves the value as it was.
//
// Threads: the main thread only, under the player's global lock; the
// strength is also read by the analysis thread, so Done writes it atomically.
#pragma once

#include <cstdint>

#include "ui/dialogs/window_data.h"
#include "ui/dsp/common/dsp_setup_base.h"

namespace ovix::mp {

class CPlayerCore;

class CAgpSetupDialog final : public dspdialogs::TDspFieldsDialog<CAgpSetupDialog> {
public:
    static constexpr const char* kWindowId = "AGP-SETUP";
    static constexpr const char* kTitleKey = "DLG_STGS__AGP_TITLE";

    struct SFields {
        float strength = 1.0f;   // 0.01 to 1 on the slider
        float resetGain = 0.0f;  // dB, -30 to 0 on the slider
        bool edited = false;     // the reset gain or its switch changed
        bool resetGainOn = true;
    };
    static SFields FromPlayer(const CPlayerCore& player);
    // Done's rules (the strength alone, or the reset gain with its switch,
    // which also sets the preamp at once); Undo's defaults.
    static void Apply(CPlayerCore& player, const SFields& f);
    static void Reset(SFields& f);

    static float StrengthFromPos(int32_t position);
    static float ResetGainFromPos(int32_t position);
    static int32_t StrengthPos(float strength);
    static int32_t ResetGainPos(float db);

    CAgpSetupDialog(IGUIWindowData* data, const void*) : TDspFieldsDialog(data) {}

    bool Build() override;
    void OnEditDone(void* editor) override;
    void OnSwitched(const SSwitch& bound) override;
    void Refresh(bool moveSliders);

    general::SSliderRow& StrengthRow() { return strength_; }
    general::SSliderRow& ResetGainRow() { return resetGain_; }
    ovix::gfx::IGUIItem* ResetSwitch() const;

    static void OnStrengthSlider(int32_t value, ovix::gfx::IRenderable* slider);
    static void OnResetGainSlider(int32_t value, ovix::gfx::IRenderable* slider);

private:
    general::SSliderRow strength_, resetGain_;
    // What the fields held before a value was typed (a refused text puts it
    // back).
    SFields beforeEdit_;
};

}  // namespace ovix::mp
