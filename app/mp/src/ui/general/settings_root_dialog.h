// The settings root ("SETTINGS"): one row per set-up area, each opening its
// dialog as this one's child, four of them with a switch that acts at once
// (sleep timer, wake timer, network output, background service). The root
// keeps nothing of its own: what it changes is the player's or the child
// dialogs'. The window data is the entry's (it holds the platform kind the
// open-settings task passes, which no row uses).
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/dialogs/dialog_entries.h"
#include "ui/general/settings_menu.h"

namespace ovix::mp::general {

// What a row opens or switches, in the order the rows show.
enum class ESettingsRow : int32_t {
    kSleepTimer,
    kWakeTimer,
    kAudioAndRecording,
    kProfiles,
    kNetworkOutput,
    kInterface,
    kLanguage,
    kControls,
    kLibrary,
    kService,
    kNetwork,
    kHardware,
    kHelp,
};

class CSettingsDialog final : public TSettingsMenu<CSettingsDialog, ESettingsRow> {
public:
    static constexpr const char* kWindowId = "SETTINGS";
    static constexpr const char* kTitleKey = "DLG_STGS__TITLE";
    using CWindowData = SettingsDialog::CWindowData;

    using ERow = ESettingsRow;

    // Around kept window data (one reference taken); the entry attaches its
    // own after making the dialog without.
    explicit CSettingsDialog(IGUIWindowData* data);
    ~CSettingsDialog() override;
    // The kept data's factory: null without the root's window data.
    static IDialogWindow* CreateFromWindowData(IGUIWindowData* data);
    static void Register(bool on);

    bool CreateWindow() override;
    bool Build() override;

    // The output row's description: the localised text without its last
    // character, then the kinds of renderer.
    static std::string OutputRowDescription();

    // The three remembered switches follow the player.
    static void OnNetworkOutputChanged(void* listener, const void* argument);
    static void OnSleepTimerChanged(void* listener, const void* argument);
    static void OnWakeTimerChanged(void* listener, const void* argument);

    // A tap or switch of row `kind`; `on` is the switch's new state.
    void TapRow(ERow kind);
    void SwitchRow(ERow kind, bool on);

private:
    ovix::gfx::IGUIItem* networkSwitch_ = nullptr;  // held by its row
    ovix::gfx::IGUIItem* sleepSwitch_ = nullptr;    // held by its row
    ovix::gfx::IGUIItem* wakeSwitch_ = nullptr;     // held by its row
};

}  // namespace ovix::mp::general
