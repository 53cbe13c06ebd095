// The DSP set-up dialogs' share of the dialog openers: what the script's
// `dialog WINDOW-ID` step opens for the dialogs of this area. The screens
// install them with the dialog host.
//
// Threads: the main thread.
#pragma once

namespace ovix::mp::dspdialogs {

void RegisterDialogs();
void UnregisterDialogs();

}  // namespace ovix::mp::dspdialogs
