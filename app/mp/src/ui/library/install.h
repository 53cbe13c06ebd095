// The library, source and recording dialogs' classes, registered with the
// interface and withdrawn with it.
//
// Threads: the main thread.
#pragma once

namespace ovix::mp::libdialogs {

// Registers the dialog classes under their window ids, with the openers the
// host's script reaches them by; Unregister withdraws them.
void RegisterDialogs();
void UnregisterDialogs();

}  // namespace ovix::mp::libdialogs
