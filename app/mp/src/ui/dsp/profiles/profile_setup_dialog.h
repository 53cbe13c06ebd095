// The set-up of one profile ("PROFILE-SETUP"), the profile list's child,
// titled by the profile's name: the device binding (a switch and the device
// chooser), Rename and Delete for a user profile, Duplicate for any, Reset
// for a built-in one. Each change goes to the profile list at once and is
// stored; the list is rebuilt when the set-up's window data goes with a
// change noted, or at once after Duplicate and Delete.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "ui/dialogs/dialog_on_data.h"
#include "ui/dialogs/list_view_dialog.h"
#include "ui/dialogs/window_data.h"

namespace ovix::mp::dspdialogs {

class CProfileSetupDialog;
using ProfileSetupDialog = CProfileSetupDialog;

class CProfileSetupDialog final : public TDialogOnData<CProfileSetupDialog> {
public:
    static constexpr const char* kWindowId = "PROFILE-SETUP";
    static constexpr const char* kListWindowId = "PROFILE-LIST";
    // The notice a deletion shows.
    static constexpr int32_t kDeletedNotice = 8;

    enum class EAction : int32_t { kRename, kDuplicate, kReset, kDelete };

    class CWindowData final : public IGUIWindowData {
    public:
        // The name shown (the profile's, when it exists).
        explicit CWindowData(int64_t profile);
        std::string name;
        int64_t profileId = 0;
        bool changed = false;

    protected:
        // With a change noted the open profile list is rebuilt.
        ~CWindowData() override;
    };

    explicit CProfileSetupDialog(IGUIWindowData* data);
    // Opens the set-up of a profile; null when it does not open.
    static IDialogWindow* Open(int64_t profile_id);

    bool CreateWindow() override;
    // False (the dialog closes) when the profile is gone or a row cannot be
    // made.
    bool Build() override;

    // The actions of the rows, in the order shown for that profile.
    static std::vector<EAction> ActionsOf(int64_t profile_id);
    void Run(EAction action);
    // The device row: the chooser for a press or the switch turned on, an
    // empty binding for the switch turned off.
    void OnDeviceRowPress();
    void OnDeviceSwitched(bool on);
    // What the rename's text entry answers: trimmed, an empty text changes
    // nothing.
    void NameEntered(const std::string& text);
    // A duplicate's name: the name, " (", the localised "LBL__NCOPY", ")".
    static std::string CopyName(const std::string& name);
    ovix::gfx::IGUIItem* DeviceSwitch() const { return deviceSwitch_; }

    static void OnDeviceRow(int32_t value, ovix::gfx::IRenderable* panel);
    static void OnDeviceSwitch(int32_t value, ovix::gfx::IRenderable* control);
    static void OnActionButton(int32_t value, ovix::gfx::IRenderable* button);
    static void OnNameEntered(const char16_t* text, void* user);

private:
    void SetBoundDevices(const std::set<int64_t>& devices);
    void ShowName(const std::string& name);
    void Duplicate();
    void Delete();
    void Rename();

    SButtonDesc done_{};
    ovix::gfx::IGUIItem* deviceSwitch_ = nullptr;  // held by its row
};

}  // namespace ovix::mp::dspdialogs
