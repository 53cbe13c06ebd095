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

class STopCtrlSetupDialogEventListener : public ui::IListSelectDialog::IEventListener {
public:
    // The top panel's default list: output, wake timer, sleep timer, search.
    static const std::vector<int32_t>& DefaultIds();

    explicit STopCtrlSetupDialogEventListener(const std::vector<int32_t>& ids);
    // Null while the interface is suspended or when the chooser cannot open.
    static ui::IListSelectDialog* ShowChooser();

    void OnCreated(ui::IListSelectDialog* chooser) override;
    void Fill(ui::IListSelectDialog* chooser, int32_t& top_index) override;
    void OnIdSelected(ui::IListSelectDialog* chooser, int64_t id) override;
    void OnIdNotSelected(ui::IListSelectDialog* chooser, int64_t id) override;
    void OnApplied(ui::IListSelectDialog* chooser) override;
    // The chooser's Undo switches every row off; the defaults come back
    // with the rebuild OnDefaultsApplied asks for.
    void GetDefaultState(ui::IListSelectDialog* chooser, int64_t id, uint8_t& state) override;
    void OnDefaultsApplied(ui::IListSelectDialog* chooser) override;

    // The list the chooser shows (a copy of the player's, or the default
    // after Undo), and bit n of each id n (0 to 31) as shown at first and
    // as the switches stand now.
    std::vector<int32_t> ids;
    uint32_t initialMask = 0;
    uint32_t mask = 0;
    // The switched-on ids in the order Done reported them.
    std::vector<int32_t> chosen;
};

class SDspCtrlSetupDialogEventListener : public ui::IListSelectDialog::IEventListener {
public:
    // The player's list copied.
    SDspCtrlSetupDialogEventListener();
    static ui::IListSelectDialog* ShowChooser();

    void OnCreated(ui::IListSelectDialog* chooser) override;
    void Fill(ui::IListSelectDialog* chooser, int32_t& top_index) override;
    void OnIdSelected(ui::IListSelectDialog* chooser, int64_t id) override;
    void OnIdNotSelected(ui::IListSelectDialog* chooser, int64_t id) override;
    void OnApplied(ui::IListSelectDialog* chooser) override;
    void GetDefaultState(ui::IListSelectDialog* chooser, int64_t id, uint8_t& state) override;
    void OnDefaultsApplied(ui::IListSelectDialog* chooser) override;

    // The buttons the chooser shows, bit n of each shown (not optional)
    // button n as at first and as the switches stand now, and the ids in
    // the order Done reported them.
    std::vector<util::SDspButtonRecord> buttons;
    uint32_t initialMask = 0;
    uint32_t mask = 0;
    std::vector<int32_t> order;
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
