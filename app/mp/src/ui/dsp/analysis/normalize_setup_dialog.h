// The loudness-normalisation set-up: which gain the analysis measures (the
// peak, or the EBU R128 loudness aimed at a reference level; exactly one of
// the two is on), whether it measures the DC offset, and the strict reading
// of damaged streams. Done copies the five values into the player and marks
// the "SETTING__MISC" row; Undo puts the defaults into the dialog (peak on,
// R128 off, DC offset on, strict off, reference -14 LUFS); Cancel changes
// nothing.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>

#include "ui/dialogs/window_data.h"
#include "ui/dsp/common/dsp_setup_base.h"

namespace ovix::mp {

class CPlayerCore;

class CNormalizeSetupDialog final : public dspdialogs::TDspFieldsDialog<CNormalizeSetupDialog> {
public:
    static constexpr const char* kWindowId = "NORMALIZE-SETUP";
    static constexpr const char* kTitleKey = "DLG_STGS__NRMLZ_TITLE";
    static constexpr float kReferenceMin = -36.0f;
    static constexpr float kReferenceMax = 0.0f;

    struct SFields {
        uint8_t peak = 1;
        uint8_t r128 = 0;
        uint8_t dcOffset = 1;
        uint8_t strict = 0;
        float reference = -14.0f;  // LUFS
    };
    static SFields FromPlayer(const CPlayerCore& player);
    // Done's copy into the player and Undo's defaults.
    static void Apply(CPlayerCore& player, const SFields& f);
    static void Reset(SFields& f) { f = SFields(); }
    // The reference within its range; a NaN becomes the default.
    static float ClampReference(float lufs);
    static float ReferenceFromPos(int32_t position);
    static int32_t ReferencePos(float lufs);

    CNormalizeSetupDialog(IGUIWindowData* data, const void*) : TDspFieldsDialog(data) {}
    // Opens the dialog with fresh window data (the results screen's Settings
    // button makes it its child); null when it cannot open.
    static IDialogWindow* Show();

    bool Build() override;
    void OnEditDone(void* editor) override;
    void OnSwitched(const SSwitch& bound) override;
    // The switches read their bytes again; the reference is clamped and
    // shown, and the slider moved to it when asked.
    void Refresh(bool moveSlider);

    general::SSliderRow& ReferenceRow() { return reference_; }

    static void OnReferenceSlider(int32_t value, ovix::gfx::IRenderable* slider);

private:
    general::SSliderRow reference_;
    float referenceBefore_ = -14.0f;
};

}  // namespace ovix::mp
