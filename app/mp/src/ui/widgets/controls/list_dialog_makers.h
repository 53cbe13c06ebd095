// Hands the list dialogs of the dialogs area the controls they are built
// from here: row switches (radio buttons), square image buttons, rating
// stars, the lookup bar and the fast-scroll slider. The player installs
// them with its interface.
//
// Threads: the main thread.
#pragma once

namespace ovix::mp::ui {

void InstallListDialogMakers();
void RemoveListDialogMakers();

}  // namespace ovix::mp::ui
