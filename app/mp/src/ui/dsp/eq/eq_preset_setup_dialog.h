// The management dialog of one preset ("EQPRST-MNG") of the equaliser list
// or of the frequency-correction list: binds it to audio devices and output
// kinds, renames, edits, duplicates, exports, imports, locks and deletes it.
// The preset list dialog opens it on a long press of a row, as its child.
//
// The window data keeps the preset's id, never the preset: every action
// fetches it again and does nothing when it has gone.
//
// Export writes a preset file of the preset alone into the player's caches
// folder and hands it to the platform's share callback. The file name is
// made from the preset's name with the characters that cannot stand in a
// file name replaced; the path is checked to lie in the caches folder before
// anything is written, and a failed write shares nothing (it is logged).
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "settings/eq_presets.h"
#include "ui/dialogs/list_chooser.h"
#include "ui/dialogs/list_view_dialog.h"

namespace ovix::mp::dspdialogs {

class CEQPresetSetupDialog final : public IListViewDialog {
public:
    static constexpr const char* kWindowId = "EQPRST-MNG";

    struct SOpen {
        int32_t presetId = -1;
        bool correction = false;
    };

    class CWindowData final : public IGUIWindowData {
    public:
        int32_t presetId = -1;
        bool correction = false;
        // The name the title shows and Rename offers.
        WText name;
        // Set by every action that changed the preset or its bindings.
        bool changed = false;

    protected:
        // With a change the open preset list rebuilds.
        ~CWindowData() override;
    };

    CEQPresetSetupDialog(IGUIWindowData* data, const SOpen* open);
    ~CEQPresetSetupDialog() override = default;
    static IDialogWindow* CreateFromWindowData(IGUIWindowData* data);
    static void Register(bool on);

    bool CreateWindow() override;
    bool Build() override;

    CWindowData* Data() { return dynamic_cast<CWindowData*>(GetWindowData()); }

    // The actions of the rows. Each does nothing once the preset has gone.
    // A new name (UTF-16); an empty one changes nothing.
    bool Rename(const WText& name);
    // The copy's id, -1 when none was made; the dialog closes.
    int32_t Duplicate();
    // The written file's path, empty when nothing was written (then nothing
    // is shared); the dialog closes.
    std::string Export();
    // The platform's file selector; a file picked later replaces the
    // preset's settings. The dialog closes.
    void Import();
    void SetLocked(bool on);
    // The lock bits the lock chooser chose.
    void SetLockBits(int32_t bits);
    // Output kind 0 to 5 given this preset (on) or none (off).
    void SetOutputKind(uint32_t kind, bool on);
    // The preset's bound devices (an empty set unbinds it).
    void SetBoundDevices(const std::set<int64_t>& devices);
    // Removes the preset (the player refuses the last free one); the
    // dialog closes.
    void Delete();
    // The lock chooser, as this dialog's child.
    ui::IListSelectDialog* OpenLockChooser();

    // The rows' switches by what they switch (null when not shown).
    ovix::gfx::IGUIItem* DeviceSwitch() { return deviceSwitch_; }
    ovix::gfx::IGUIItem* OutputSwitch(uint32_t kind) {
        return kind < outputSwitches_.size() ? outputSwitches_[kind] : nullptr;
    }
    ovix::gfx::IGUIItem* LockSwitch() { return lockSwitch_; }

    // The export file's name for a preset: "eq_preset_" + the cleaned name
    // + ".xml". Cleaning replaces "/", "\\", ":", "*", "?", '"', "<", ">",
    // "|", control characters and bytes that are not UTF-8 with "_", keeps
    // at most kExportNameBytes bytes, and takes the id for an empty name,
    // "." or "..".
    static constexpr size_t kExportNameBytes = 200;
    static std::string ExportFileName(const std::string& name, uint32_t id);
    // The path in `folder` for the file name; false (nothing to write) when
    // the folder is empty or the path would not lie directly in it.
    static bool ExportPathIn(const std::string& folder, const std::string& file_name,
                             std::string& path);

    static void OnDeviceRow(int32_t value, ovix::gfx::IRenderable* panel);
    static void OnDeviceSwitch(int32_t value, ovix::gfx::IRenderable* control);
    static void OnOutputSwitch(int32_t value, ovix::gfx::IRenderable* control);
    static void OnLockRow(int32_t value, ovix::gfx::IRenderable* panel);
    static void OnLockSwitch(int32_t value, ovix::gfx::IRenderable* control);
    static void OnActionButton(int32_t value, ovix::gfx::IRenderable* button);

private:
    // Fetches the preset again; null once it has gone.
    SEQPresetRef* LockPreset();
    // The player's preset for the output device chosen again after a
    // binding changed; the preset file is marked.
    void ReselectForDevice();
    void MarkChanged();
    void OpenDeviceChooser();
    void ShowName();

    std::array<SButtonDesc, 1> bar_{};
    ovix::gfx::IGUIItem* deviceSwitch_ = nullptr;
    std::array<ovix::gfx::IGUIItem*, 6> outputSwitches_{};
    ovix::gfx::IGUIItem* lockSwitch_ = nullptr;
};

// Makes the management dialog of a preset and opens it (not attached);
// null when the preset is not there or the dialog does not open.
IDialogWindow* OpenEqPresetSetup(int32_t preset_id, bool correction);

}  // namespace ovix::mp::dspdialogs
