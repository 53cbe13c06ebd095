// The general dialogs' classes and openers: each dialog class of this area
// registers under its window id, with the opener the script's
// `dialog WINDOW-ID` step reaches it by.
// The screens install them with the dialog host.
//
// Threads: the main thread.
#pragma once

namespace ovix::mp::general {

void RegisterDialogs();
void UnregisterDialogs();

}  // namespace ovix::mp::general
