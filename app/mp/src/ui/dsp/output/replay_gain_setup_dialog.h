// The ReplayGain set-up: the gain kind (by track, by album or neither; the
// two switches exclude each other), the album-list option, the default gain
// for tracks without tags (a slider over -30 to +30 dB whose value box takes
// any finite typed value) and, large at the top, the gain applied to the
// current track. The dialog edits a copy of the player's options and hands
// them over on Done. When the library's stored level gain is in force for
// the current track, that value can be typed: it applies at once, Done
// writes it to the library, and a close without Done puts the stored one
// back (when the window data goes, so a rebuild of the interface keeps it).
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>
#include <string>

#include "ui/dialogs/window_data.h"
#include "ui/dsp/common/dsp_setup_base.h"

namespace ovix::gfx {
class IGUITextLabel;
}

namespace ovix::mp {

class CPlayerDsp;

class CReplayGainSetupDialog final : public dspdialogs::TDspSetupDialog<CReplayGainSetupDialog> {
public:
    static constexpr const char* kWindowId = "RG-SETUP";
    static constexpr uint32_t kTrackMode = 0x8000, kAlbumMode = 0x4000;

    struct SFields {
        uint8_t trackMode = 0;
        uint8_t albumMode = 0;
        uint8_t albumList = 0;
        uint8_t saved = 0;          // Done wrote a changed track value to the library
        float defaultValue = 0.0f;  // dB
        float trackValue = 0.0f;    // dB, as shown and typed
    };
    static SFields FromPlayer(const CPlayerDsp& player);

    // The value maps: dB of a linear gain (-758 for none), slider position
    // of a default value and back, and the equality of two dB values.
    static float GainToDb(float gain);
    static float DbToGain(float db);
    static float DefaultFromPos(int32_t position);
    static int32_t DefaultPos(float db);
    static bool SameDb(float a, float b);
    // The text of the current track's gain: sign, the magnitude cut to
    // hundredths, the unit ("+3.45 dB", "-0.00 dB").
    static std::string TrackValueText(float db);

    class CWindowData final : public IGUIWindowData {
    public:
        SFields fields;
        // Puts a stored gain back unless Done stored the typed one, then has
        // the player apply the track gain and announce it.
        ~CWindowData() override;
        void OnDone(IDialogWindow* dialog) override;
        void OnUndo(IDialogWindow* dialog) override;
    };

    CReplayGainSetupDialog(IGUIWindowData* data, const void* params);
    // The class and the script's opener (as the top bar's button opens it).
    static void Register(bool on);

    bool CreateWindow() override;
    bool Build() override;
    void OnEditDone(void* editor) override;
    // Shows the window data; moves the slider when asked.
    void UpdateControls(bool moveSlider);

    ovix::gfx::IGUITextLabel* TrackValueLabel() const { return trackLabel_; }
    ovix::gfx::IRenderableGroup* TrackValueBox() const { return trackBox_; }
    general::SSliderRow& DefaultRow() { return default_; }

    void OnSwitched(const SSwitch& bound) override;
    static void OnDefaultValueSlider(int32_t value, ovix::gfx::IRenderable* slider);
    // The bus's handlers; `listener` is the dialog as its window base.
    static void OnReplayGainValue(void* listener, const void* argument);
    static void OnUpdateTags(void* listener, const void* argument);

private:
    bool BuildValueRow(SFields& f);

    ovix::gfx::IGUITextLabel* trackLabel_ = nullptr;   // held by its value box
    ovix::gfx::IRenderableGroup* trackBox_ = nullptr;  // held by its row
    general::SSliderRow default_;
    float defaultBefore_ = 0.0f;
};

}  // namespace ovix::mp
