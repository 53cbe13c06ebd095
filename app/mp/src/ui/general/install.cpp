#include "ui/general/install.h"

#include "ui/general/audio_device_dialog.h"
#include "ui/general/device_config_dialog.h"

namespace ovix::mp::general {

void RegisterDialogs() {
    CDeviceConfigManageDialog::Register(true);
    CAudioDeviceSelectionDialog::Register(true);
}

void UnregisterDialogs() {
    CDeviceConfigManageDialog::Register(false);
    CAudioDeviceSelectionDialog::Register(false);
}

}  // namespace ovix::mp::general
