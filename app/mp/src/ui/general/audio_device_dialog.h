// The audio device selection dialog: one output device (for playback) or
// input device (for recording) of the engine, chosen from a radio list that
// follows the engine (rebuilt on each device event). The caller hands in the
// id of the device in use and a result function; Done hands the chosen
// device's id to it when the choice moved. Output mode lists a "default" row
// (id 0) first and leaves network renderers and the file driver out.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/dialogs/choice_list.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/list_view_dialog.h"

namespace ovix::mp {

class CAudioDeviceSelectionDialog final : public IListViewDialog, public IChoiceList {
public:
    static constexpr const char* kWindowId = "AUDIODEV-LIST";
    using ResultFunction = AudioDeviceSelectionDialog::Callback;

    // A device as the engine last listed it, under the user's name for it.
    struct SDeviceRecord {
        int64_t id = 0;  // util::HashName of the name, the driver kind the salt
        std::string name;
        uint32_t driver = 0;
        int64_t driverIndex = -1;  // the driver's own number of the device
    };

    class CWindowData final : public IGUIWindowData {
    public:
        SSelection selection;
        std::string parentWindowId;  // empty without an opener
        int64_t currentId = 0;       // the device in use; 0 the default device
        ResultFunction resultFunction = nullptr;
        bool outputMode = true;
        std::vector<SDeviceRecord> devices;

        // Done: the result function hears the chosen id when the choice
        // moved, the opener is rebuilt.
        void OnDone(IDialogWindow* dialog) override;
        // Undo: the default row in output mode, else the first device.
        void OnUndo(IDialogWindow* dialog) override;
    };

    // Around kept window data, or new data from the entry's record.
    CAudioDeviceSelectionDialog(IGUIWindowData* data,
                                const AudioDeviceSelectionDialog::SParams* params);
    ~CAudioDeviceSelectionDialog() override;
    static IDialogWindow* CreateFromWindowData(IGUIWindowData* data);
    static void Register(bool on);

    bool CreateWindow() override;
    bool Build() override;
    void AddChoices() override;

    CWindowData* Data() { return dynamic_cast<CWindowData*>(GetWindowData()); }

    // A row's radio control: that row becomes the choice.
    static void OnRadio(int32_t value, ovix::gfx::IRenderable* radio);

    // The engine's devices of one direction under the user's names, with
    // their ids.
    static std::vector<SDeviceRecord> ListDevices(bool outputs);
    // Where Build takes the devices from: ListDevices, or a test's stand-in
    // for the engine (null puts ListDevices back).
    using DeviceSource = std::vector<SDeviceRecord> (*)(bool outputs);
    static void SetDeviceSource(DeviceSource source);
    // Driver kinds output mode leaves out: network renderers and files.
    static bool IsListedOutput(uint32_t driver);

private:
    static void OnDeviceEvent(void* listener, const void* argument);
};

}  // namespace ovix::mp
