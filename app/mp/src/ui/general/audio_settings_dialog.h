// The audio and recording settings menu ("OP-SETTINGS"), the settings
// root's second level: the recording format, the DSP effects, the
// equaliser presets, silence detection, automatic gain analysis, the
// playback (loop) mode, the 64-bit engine and resampling. Most rows open a
// further dialog as this one's child; four carry a switch that changes the
// player at once. The menu keeps nothing but its list and follows no player
// event: a switch changed elsewhere shows at the next build.
//
// Threads: the main thread only, under the player's global lock; the 64-bit
// engine's delayed call runs on the main thread too.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/dialogs/dialog_entries.h"
#include "ui/general/settings_menu.h"
#include "util/user_data.h"

namespace ovix::mp::general {

enum class EPlaybackSettingsRow : int32_t {
    kFormat,
    kDsp,
    kEqPresets,
    kSilenceDetection,
    kAutoGain,
    kPlaybackMode,
    k64BitEngine,
    kResampling,
};

class CPlaybackSettingsDialog final
    : public TSettingsMenu<CPlaybackSettingsDialog, EPlaybackSettingsRow> {
public:
    static constexpr const char* kWindowId = "OP-SETTINGS";
    static constexpr const char* kTitleKey = "DLG_STGS__RECORDING_TITLE";
    using CWindowData = PlaybackSettingsDialog::CWindowData;
    // How long the 64-bit switch waits before the engine changes (ms).
    static constexpr uint32_t k64BitDelayMs = 2000;

    using ERow = EPlaybackSettingsRow;

    // Around kept window data (one reference taken) or, without any, new.
    explicit CPlaybackSettingsDialog(IGUIWindowData* data);
    static IDialogWindow* CreateFromWindowData(IGUIWindowData* data);
    static void Register(bool on);

    bool CreateWindow() override;
    bool Build() override;

    // The format row's description: "Current: " and the recorder's format.
    static std::string FormatRowDescription();

    // The delayed 64-bit call: one integer record sets the engine, any
    // other record gives off.
    static void Apply64BitEngine(const UserDataList& args);

    void TapRow(ERow kind);
    void SwitchRow(ERow kind, bool on);
};

}  // namespace ovix::mp::general
