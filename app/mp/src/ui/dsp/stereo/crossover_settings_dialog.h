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

#include "ui/dialogs/dialog_on_data.h"
#include "ui/dialogs/window_data.h"
#include "ui/general/setup_rows.h"

namespace ovix::mp {

class CCrossoverSettingsDialog final
    : public TDialogOnData<CCrossoverSettingsDialog, general::CSetupListDialog> {
public:
    static constexpr const char* kWindowId = "CROSVR-SETTINGS";

    struct SFields {
        uint8_t emulation = 0;
        uint8_t time = 0;
        uint8_t distance = 1;
    };
    class CWindowData final : public IGUIWindowData {
    public:
        SFields fields;
        void OnDone(IDialogWindow* dialog) override;
        void OnUndo(IDialogWindow* dialog) override;
    };

    explicit CCrossoverSettingsDialog(IGUIWindowData* data);
    static IDialogWindow* Show();

    bool CreateWindow() override;
    bool Build() override;
    void OnSwitched(const SSwitch& bound) override;
};

}  // namespace ovix::mp
