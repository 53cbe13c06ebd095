// The crossover's settings: 2.1 emulation (every speaker gets a high-pass
// range instead of a filter) and the unit speaker delays are shown in
// (distance in metres or time). The dialog edits a copy; Done writes what
// changed into the player, has an open crossover set-up dialog rebuild
// itself and marks "SETTING__DSP_CROSSOVER". The crossover set-up dialog
// opens it as its child.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>

#include "ui/general/setup_dialog.h"

namespace ovix::mp {

class CPlayerDsp;

class CCrossoverSettingsDialog final
    : public general::TFieldsSetupDialog<CCrossoverSettingsDialog> {
public:
    static constexpr const char* kWindowId = "CROSVR-SETTINGS";
    static constexpr const char* kTitleKey = "LBL__HW_SPEAKER";
    static constexpr const char* kShowName = "CrossoverSettingsDialog::Show";

    struct SFields {
        uint8_t emulation = 0;
        uint8_t time = 0;
        uint8_t distance = 1;
    };
    static SFields FromPlayer(const CPlayerDsp& player);
    // Done's rule: what changed goes to the player, an open crossover set-up
    // rebuilds itself and the crossover's row is marked. Undo's defaults.
    static void Apply(CPlayerDsp& player, const SFields& f);
    static void Reset(SFields& f) { f = SFields(); }

    explicit CCrossoverSettingsDialog(IGUIWindowData* data) : TFieldsSetupDialog(data) {}

    bool Build() override;
    void OnSwitched(const SSwitch& bound) override;
    void Refresh(bool) { ReadSwitches(); }
};

}  // namespace ovix::mp
