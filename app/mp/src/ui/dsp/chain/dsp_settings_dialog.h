// The DSP settings dialog ("DSP-SETTINGS"): one row per effect stage with a
// switch that acts on the player at once and a tap that opens the stage's
// own set-up as a child. The window data copies fourteen player switches
// when it is made; Done keeps what was switched, every other way of closing
// puts the switches back as they were at opening (when the data goes), and
// Undo puts them to their defaults at once: everything off but the source
// filter, which goes on, and the plug-in chain, which keeps its state.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <array>
#include <cstdint>

#include "ui/dialogs/dialog_on_data.h"
#include "ui/dialogs/window_data.h"

namespace ovix::mp {

class CPlayerCore;

class CDspSettingsDialog final : public TDialogOnData<CDspSettingsDialog> {
public:
    static constexpr const char* kWindowId = "DSP-SETTINGS";
    static constexpr const char* kTitleKey = "DLG_STGS__DSP_TITLE";

    // The switches by index: what the player holds, what sets it, and the
    // settings row a change marks.
    enum ESwitch : int32_t {
        kEqualiser = 0,
        kCompressor = 1,
        kAgc = 2,
        kTempo = 3,
        kCrossover = 4,
        kCrossfeed = 5,
        kSurround = 6,
        kCorrection = 7,
        kReverb = 8,
        kSubMixFilter = 9,
        kSourceFilter = 10,
        kFilter = 11,
        kPseudoStereo = 12,
        kPlugins = 13,
        kSwitchCount = 14,
    };
    using States = std::array<uint8_t, kSwitchCount>;

    // The player's fourteen switches now.
    static States ReadSwitches(const CPlayerCore& player);
    // Each switch that differs from the player's is set through the player's
    // setter, and its settings row marked; equal ones are not touched.
    static void ApplySwitchStates(CPlayerCore& player, const States& states);
    // The states Undo gives: all off, the source filter on, the plug-in
    // chain as it was.
    static States DefaultStates(const States& current);

    class CWindowData final : public IGUIWindowData {
    public:
        explicit CWindowData(const States& opening) : states(opening), openingStates(opening) {}
        States states;
        States openingStates;
        bool done = false;

        void OnDone(IDialogWindow* dialog) override;
        void OnUndo(IDialogWindow* dialog) override;

    protected:
        // Unless Done was pressed, the player goes back to the opening
        // states.
        ~CWindowData() override;
    };

    explicit CDspSettingsDialog(IGUIWindowData* data);

    bool CreateWindow() override;
    bool Build() override;
    CWindowData* Data();
    // The switch of a row bound to switch `index`; null when no row shows it.
    ovix::gfx::IGUIItem* SwitchOf(int32_t index) const;

    // The rows' switches and taps.
    static void OnSwitch(int32_t value, ovix::gfx::IRenderable* item);
    static void OnRow(int32_t value, ovix::gfx::IRenderable* item);
    // The tempo switch follows the player's however it is switched.
    static void OnTempoEnableEvent(void* listener, const void* argument);

private:
    struct SRowSwitch {
        ovix::gfx::IGUIItem* item = nullptr;  // held by the row
        int32_t index = -1;
    };
    static constexpr int32_t kRowCount = 8;
    std::array<SRowSwitch, kRowCount> switches_{};
    std::array<int32_t, kRowCount> rowKinds_{};
    int32_t rowsMade_ = 0;
};

}  // namespace ovix::mp
