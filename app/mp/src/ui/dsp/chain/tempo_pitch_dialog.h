// The tempo and pitch dialog: the playback tempo and the pitch, each as
// cents within +-1900 (a slider linear in the ratio, a value box with the
// cents and arrow buttons of 100 and 1 cents), and whether the tone is kept
// when the tempo changes (the pitch then follows the tempo the other way).
// Every change reaches the player at once, switching the tempo effect on;
// Done switches it off again when both values are neutral (or on, when the
// dialog was opened to switch it on); Undo gives 0 and 0 cents with the tone
// not kept; Cancel puts back the values and the on state of the opening.
// Typed ratios of 0 or below give -1900 cents; a text that gives no finite
// number leaves the value as it was.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <array>
#include <cstdint>

#include "ui/dialogs/window_data.h"
#include "ui/dsp/common/dsp_setup_base.h"

namespace ovix::gfx {
class IGUIButton;
}  // namespace ovix::gfx

namespace ovix::mp {

class CTempoPitchDialog final : public dspdialogs::TDspSetupDialog<CTempoPitchDialog> {
public:
    static constexpr const char* kWindowId = "PITCH-SETUP";
    static constexpr float kCentsLimit = 1900.0f;

    struct SFields {
        float tempoCents = 0;
        float tempoRatio = 1;
        float ratioMin = 0.33370996f;  // 2^(-1900/1200)
        float ratioMax = 2.9966142f;   // 2^(1900/1200)
        float initialTempoRatio = 1;
        float pitchRatio = 1;
        float pitchCents = 0;
        float initialPitchRatio = 1;
        bool initiallyEnabled = false;
        bool keepTone = false;
        bool initialKeepTone = false;
        bool enableOnDone = false;
    };
    // Cents of a ratio (ratios of 0 or below: the lowest cents) and back.
    static float CentsOfRatio(float ratio);
    static float RatioOfCents(float cents);
    static float CentsFromPos(const SFields& f, int32_t position);
    static int32_t RatioPos(const SFields& f, float ratio);

    class CWindowData final : public IGUIWindowData {
    public:
        SFields fields;
        ~CWindowData() override;
        void OnDone(IDialogWindow* dialog) override;
        void OnUndo(IDialogWindow* dialog) override;
        void OnCancel(IDialogWindow* dialog) override;
    };

    // A value box row: its cents label and the four arrow buttons (+100,
    // +1, -1, -100).
    struct SCentsRow {
        ovix::gfx::IGUITextLabel* cents = nullptr;
        std::array<ovix::gfx::IGUIButton*, 4> arrows{};
    };

    CTempoPitchDialog(IGUIWindowData* data, const void* params);

    bool CreateWindow() override;
    bool Build() override;
    void OnEditDone(void* editor) override;
    void OnSwitched(const SSwitch& bound) override;
    // Clamps, shows, moves the sliders when asked and hands the values to
    // the player when `apply`.
    void Refresh(bool apply, bool moveSliders);

    general::SSliderRow& TempoRow() { return tempo_; }
    general::SSliderRow& PitchRow() { return pitch_; }
    const SCentsRow& TempoCents() const { return tempoCents_; }
    const SCentsRow& PitchCents() const { return pitchCents_; }
    ovix::gfx::IGUIItem* ToneSwitch() const;

    static void OnTempoSlider(int32_t value, ovix::gfx::IRenderable* slider);
    static void OnPitchSlider(int32_t value, ovix::gfx::IRenderable* slider);
    static void OnSliderMultiPress(uint32_t count, ovix::gfx::IGUISlider* slider);
    static void OnArrow(int32_t value, ovix::gfx::IRenderable* button);

private:
    bool BuildCentsRow(float* cents, SCentsRow& out);
    void ShowCents(const SCentsRow& row, float cents, bool alternative);
    general::SSliderRow tempo_, pitch_;
    SCentsRow tempoCents_, pitchCents_;
    SFields beforeEdit_;
};

}  // namespace ovix::mp
