// The device configuration dialog: one audio device the player has met,
// shown by its name, with one row that deletes its configuration and every
// binding that names it (the DSP profiles', the equaliser presets' and the
// frequency-correction presets'), as if it had never been configured. The
// device chooser opens it on a long press of a device row; it opens nothing
// for a device without a stored configuration.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>

#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/list_view_dialog.h"

namespace ovix::mp {

class CDeviceConfigManageDialog final : public IListViewDialog {
public:
    static constexpr const char* kWindowId = "DEVCFG-MNG";
    using CWindowData = DeviceConfigManageDialog::CWindowData;

    // Around kept or new window data (one reference taken); the entry
    // attaches its data after making the dialog without.
    explicit CDeviceConfigManageDialog(IGUIWindowData* data);
    static IDialogWindow* CreateFromWindowData(IGUIWindowData* data);
    // Registers the class under its window id; null withdraws it.
    static void Register(bool on);

    bool CreateWindow() override;
    bool Build() override;

    // The delete row's button: the configuration and its bindings go, an
    // open device chooser is rebuilt and the dialog closes.
    static void OnDeleteButton(int32_t value, ovix::gfx::IRenderable* button);
    // What the row's button runs, for the dialog's own device.
    void DeleteConfiguration();

    int64_t DeviceId();
};

}  // namespace ovix::mp
