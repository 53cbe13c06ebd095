// The three choosers the settings open on the generic list chooser: the
// top-controls and DSP-controls set-ups (menus of independent switches with
// sort buttons) and the recording set-up (a single choice that stays open).
//
// What each listener does with the choices belongs to its settings screen;
// here they are made with the state they start from and installed.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/dialogs/list_chooser.h"

namespace ovix::mp {

class STopCtrlSetupDialogEventListener : public ui::IListSelectDialog::IEventListener {
public:
    explicit STopCtrlSetupDialogEventListener(const std::vector<int32_t>& ids);
    // Null while the interface is suspended or when the chooser cannot open.
    static ui::IListSelectDialog* ShowChooser();

    // A copy of the player's top-control ids, and bit (id mod 32) of each.
    std::vector<int32_t> ids;
    uint32_t mask = 0;
};

class SDspCtrlSetupDialogEventListener : public ui::IListSelectDialog::IEventListener {
public:
    static ui::IListSelectDialog* ShowChooser();
};

class SRecordSetupDialogEventListener : public ui::IListSelectDialog::IEventListener {
public:
    static ui::IListSelectDialog* ShowChooser();

    int32_t value = 1;
};

}  // namespace ovix::mp
