// The library, source and recording dialogs' share of the player's global
// services: the recording set-up store, made and deleted with the services.
//
// Threads: the main thread.
#pragma once

namespace ovix::mp {
class CRecordingSetups;
}

namespace ovix::mp::libdialogs {

// Installs how the store is made; the player core calls it before
// util::CreateGlobalServices.
void InstallGlobalServiceFactories();

// Registers the dialog classes under their window ids, with the openers the
// host's script reaches them by; Unregister withdraws them.
void RegisterDialogs();
void UnregisterDialogs();

// The store while it exists, else null.
CRecordingSetups* GetRecordingSetups();

}  // namespace ovix::mp::libdialogs
