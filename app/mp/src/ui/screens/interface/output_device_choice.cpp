// The player's output device choice through the audio device selection
// dialog: the hardware set-up's output row opens it, and the script's
// `dialog AUDIODEV-LIST` opens it as that row does.
#include "ui/screens/interface/output_device_choice.h"

#include "player/core/player_instance.h"
#include "player/host/interface_screens.h"
#include "ui/dialogs/dialog_entries.h"

namespace ovix::mp {

namespace {

// Output mode, as the selection dialog's entry takes it.
constexpr int32_t kOutputMode = 1;

void SwitchToChosenOutput(int64_t device, void*) {
    if (CPlayerInterface* player = GetPlayerPart<CPlayerInterface>())
        player->InterfacePorts().SelectOutputDevice(device);
}

IDialogWindow* OpenOutputSelection() {
    CPlayerInterface* player = GetPlayerPart<CPlayerInterface>();
    return player != nullptr ? player->ShowOutputDeviceSelection(nullptr) : nullptr;
}

}  // namespace

// Opens the audio device selection in output mode on the configured
// output device, as the hardware set-up's output row does; Done switches
// the output (SelectOutputDevice). Null when it cannot open.
IDialogWindow* CPlayerInterface::ShowOutputDeviceSelection(IDialogWindow* parent) {
    return AudioDeviceSelectionDialog::Show(parent, kOutputMode, &SwitchToChosenOutput,
                                            InterfacePorts().ConfiguredOutputDeviceId());
}

}  // namespace ovix::mp

namespace ovix::mp::ui {

void RegisterOutputDeviceOpener(bool on) {
    RegisterDialogOpener("AUDIODEV-LIST", on ? &OpenOutputSelection : nullptr);
}

}  // namespace ovix::mp::ui
