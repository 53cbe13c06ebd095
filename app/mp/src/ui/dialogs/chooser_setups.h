// The three choosers the settings open on the generic list chooser: the
// top-panel and DSP-button set-ups (menus of independent switches with sort
// buttons) and the recording set-up (a single choice that stays open).
//
// The top-panel chooser lists the panel's controls switched on, in the
// panel's order, then the other controls offered now, switched off; Done
// makes the switched-on ones, in the order the rows were left in, the
// panel's list (nothing when nothing changed), Undo shows the default
// panel. The DSP chooser lists the bar's buttons in the bar's order,
// switched on unless optional; Done writes every button back in the rows'
// order, the switched-off ones optional (always, also without a change),
// Undo shows the default bar. Both reach the player through the dialog host.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/dialogs/list_chooser.h"
#include "util/tables/dsp_button_table.h"

namespace ovix::mp {

// What both control choosers keep of their switches: bit n of each id n
// (0 to 31) as shown at first and as the switches stand now.
class SControlSwitchesListener : public ui::IListSelectDialog::IEventListener {
public:
    void OnIdSelected(ui::IListSelectDialog* chooser, int64_t id) override;
    void OnIdNotSelected(ui::IListSelectDialog* chooser, int64_t id) override;
    // The chooser's Undo switches every row off; the defaults come back
    // with the rebuild OnDefaultsApplied asks for.
    void GetDefaultState(ui::IListSelectDialog* chooser, int64_t id, uint8_t& state) override;

    uint32_t initialMask = 0;
    uint32_t mask = 0;

protected:
    explicit SControlSwitchesListener(uint32_t shown = 0) : initialMask(shown), mask(shown) {}
    // A row Done reported switched on or off, its bit already set.
    virtual void Reported(int32_t id, bool on) = 0;
};

class STopCtrlSetupDialogEventListener final : public SControlSwitchesListener {
public:
    // The top panel's default list: output, wake timer, sleep timer, search.
    static const std::vector<int32_t>& DefaultIds();

    explicit STopCtrlSetupDialogEventListener(const std::vector<int32_t>& ids);
    // Null while the interface is suspended or when the chooser cannot open.
    static ui::IListSelectDialog* ShowChooser();

    void OnCreated(ui::IListSelectDialog* chooser) override;
    void Fill(ui::IListSelectDialog* chooser, int32_t& top_index) override;
    void OnApplied(ui::IListSelectDialog* chooser) override;
    void OnDefaultsApplied(ui::IListSelectDialog* chooser) override;

    // The list the chooser shows (a copy of the player's, or the default
    // after Undo).
    std::vector<int32_t> ids;
    // The switched-on ids in the order Done reported them.
    std::vector<int32_t> chosen;

private:
    void Reported(int32_t id, bool on) override;
};

class SDspCtrlSetupDialogEventListener final : public SControlSwitchesListener {
public:
    // The player's list copied.
    SDspCtrlSetupDialogEventListener();
    static ui::IListSelectDialog* ShowChooser();

    void OnCreated(ui::IListSelectDialog* chooser) override;
    void Fill(ui::IListSelectDialog* chooser, int32_t& top_index) override;
    void OnApplied(ui::IListSelectDialog* chooser) override;
    void OnDefaultsApplied(ui::IListSelectDialog* chooser) override;

    // The buttons the chooser shows (a bit in the masks for each shown, not
    // optional, button) and the ids in the order Done reported them.
    std::vector<util::SDspButtonRecord> buttons;
    std::vector<int32_t> order;

private:
    void Reported(int32_t id, bool on) override;
};

// The recording set-up's listener: the recording dialogs' area installs the
// maker of its rows (without one the chooser opens empty).
class SRecordSetupDialogEventListener : public ui::IListSelectDialog::IEventListener {
public:
    static ui::IListSelectDialog* ShowChooser();

    using Maker = SRecordSetupDialogEventListener* (*)();
    static void SetMaker(Maker maker);
};

}  // namespace ovix::mp
