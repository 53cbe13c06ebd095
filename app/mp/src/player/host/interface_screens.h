// The player's members the screens define for the main screen (its panels,
// the gain control, the album art and the background, the DSP button bar),
// the keyboard and the keys, the dialogs, notices and progress displays, the
// interface's state, its task bodies and its release (ui/screens/main/,
// ui/screens/interface/). The layer stands beside the player's tower, a base
// of the player of its own: what its members need of the rest of the player
// (the screens' layer and its part, the layers beside the tower, the play's
// view, the playback, the core's timers and frames, the task posts and the
// bus) they ask through its port (ports/interface_ports.h); the rest of the
// player reaches it through the state's accessor (PlayerInterface()).
#pragma once

#include <memory>

#include "player/host/panel_screens.h"
#include "player/host/screens_part.h"
#include "player/ports/interface_ports.h"

namespace ovix::mp {

class CPlayerInterface {
public:
    CPlayerInterface();
    ~CPlayerInterface();
    CPlayerInterface(const CPlayerInterface&) = delete;
    CPlayerInterface& operator=(const CPlayerInterface&) = delete;
    // Takes the calls the player implements for the layer; the player's
    // construction calls it once the whole object exists.
    void InstallInterfacePorts(std::unique_ptr<interface::IInterfacePorts> ports);
    // What the layer asks of the rest of the player; public for the
    // screens' helpers and hosts that act outside a member.
    interface::IInterfacePorts& InterfacePorts() const {
        return *interfacePorts_;
    }

    // Life: the stop entry calls Shutdown before destruction; ReleaseUi runs each time the surface
    // goes.
    void ReleaseUi();
    void ReleaseUiAndSave();

    // Frame loop, task queue, commands, engine life and settings saving: wired to the runtime's
    // task queue, event bus and background updater.
    // Sets (time > 0), stops (0) or, without a time, steps the sleep timer by
    // the sleep button's rule.
    void SetSleepTimer(const int32_t* timeMs);
    // Blinks the long-operation indicator (mode -1: the periodic call).
    void UpdateLongOpIndicator(int32_t mode);
    CPlayerState::SIndicatorColours GetIndicatorColours(bool toggle);
    bool IsLongOperationRunning();

    // Playback: sounds, transport, track change, volumes and the play state.
    void CancelSleepTimer();
    void EndSkip();
    void HandleHardwareKey(int32_t character);
    bool IsAudioActive() const;
    void RefreshVolumeDisplay();
    void StartSleepTimer(const int32_t* durationMs);

    // Input into the lists and the text entry.
    // The list view that takes scroll and arrow input: the topmost open
    // dialog's that has one, else the browser's while the main screen shows
    // its first page; null when there is none.
    ListView* GetFocusedListView();
    IDialogWindow* OpenTextEntryDialog(const char16_t* text, int32_t mode);
    void PostListStep(int32_t step);

    void ResetTopCtrlList(const std::vector<int32_t>& controls);
    // The normal display of the volume layer (RefreshGainControl's choice).
    void RestoreVolumeLayer();
    // The gain panel's display: the device-volume slider alone with `global`,
    // else the preamp slider or the volume slider.
    void SetVolumeLayerMode(bool preamp, bool global);
    void ShowGainControlSlider(bool preamp, bool device);

    // The gain control (main thread, under the global player lock): the
    // slider chosen from the stored switch and "HWGainSlider" with the
    // platform's volume control followed, the scale, the scale labels and
    // value texts after a level change from `oldValue` to `newValue` (in the
    // shown slider's unit: a 0..1 device volume, else dB), the preamp toggle
    // (stored unless `doNotStore`), and the refresh of every control of the
    // output's levels after the interface pass or an output change.
    void RefreshGainControl();
    void UpdateGainScale(bool force, float newValue, float oldValue);
    void SetGainSliderShown(bool shown, bool doNotStore);
    void RefreshOutputControls();
    // The stereo DSP button (when the DSP widget made one): with `relabel`
    // its label and action follow the stereo DSP type (surround for 1,
    // crossfeed for 0, unchanged for another); then it shows the selected
    // stage's switch. Nothing before the interface is built.
    void RefreshStereoDspButton(bool relabel);

    // The player's animations on main-screen items, each holding a 10 ms
    // frame request while it runs. The toast icon of a kind (the top strip's
    // action icons), or of the image path for kind 0, fades out over the
    // screen in 2 s; nothing without a file or while the interface is
    // suspended. The spin turns the item once backwards, fast at first. The
    // snap's end puts the main screen on the nearest page exactly and
    // arranges the panels for it.
    void ShowToastIcon(int32_t iconKind, const char* imagePath);
    void StartSpinAnimation(ovix::gfx::IRenderable* item);
    void OnScreenSnapDone();
    // Whether the shown slider is that slider (a ui::ELevelSlider value).
    bool IsGainSliderShown(int32_t slider) const;
    void ShowBrowserAtCurrent();

    // The choosers the main screen's buttons open, and the track category bar.
    ui::IListSelectDialog* ShowEffectOrderDialog();
    IDialogWindow* ShowOutputDeviceSelection(IDialogWindow* parent);
    void ToggleTrackCategoryWidget();

    // The interface's counted hold: while one is taken, the main screen's
    // moving layer and its panels are hidden (the gain control closes).
    void SetMeterHold(bool release);

    // The interface: screens, widgets, dialogs, notices and the keyboard.
    void AnimateAlbumArt();
    void AutoHidePlayControls();
    void CloseKeyboard();
    void CloseOverlays(bool closeMainPanels);
    // Closes the front dialog: the newest dialog stack entry that is not a
    // main-screen widget. False while the interface is suspended or when no
    // open dialog is there to close.
    bool CloseFrontDialog();
    // True while the main screen's page drag is under way.
    bool IsDragActive() const;
    // Closes the playing-now card (the overlay window command 30 opens)
    // at its next dispatch; nothing when it is not open. Main thread.
    void ClosePopupAndOverlay();
    void CloseWaitWidget();
    // The number of windows open over the main screen (any window but the
    // main screen's own widgets), as 1 or 0; 0 before the interface is built
    // and while it is suspended.
    int32_t CountOpenDialogs() const;
    // What the drawing pause asks of the screen at the resting interval.
    // The first: the play or top controls are open, which lets drawing pause
    // even under a meter hold. The second: something may change on screen
    // without asking for a frame (a finger is down, or the clock, the wait
    // strip, a category bar, the lookup, or the browser's sort drag or bottom
    // bar is open), or the main window is animating (an animator runs, the
    // level needle falls back, the art fades in, a picture is still
    // loading), so drawing must not pause; asked again after each frame of a
    // pause, which ends when it holds.
    bool ScreenLetsDrawingPause() const;
    bool ScreenKeepsDrawing() const;
    const char* GetTopCtrlIcon(int32_t controlId) const;
    const char* GetTopCtrlName(int32_t controlId) const;
    // The DSP button bar (ids 0 to 8): a button's localised name ("-/-"
    // when it has none) and its image (null outside 0..8); the default
    // list, which replaces `buttons`; and the bar of the main screen shown
    // again from the player's list (nothing before the interface exists).
    std::string GetDspButtonName(int32_t buttonId) const;
    const char* GetDspButtonImage(int32_t buttonId) const;
    void GetDefaultDspButtons(std::vector<SDspButton>& buttons) const;
    void RebuildDspButtonBar();
    bool HasOpenDialogs() const;
    void HideProgressNotice(int32_t kind);
    void HideProgressText(int32_t kind);
    bool IsScreenPage0() const;
    bool IsScreenPage1() const;
    bool IsScreenPage2() const;
    // The answer to a notice, by its key: the hi-resolution and privacy
    // notices stop coming, a declined privacy notice ends the application.
    void OnNoticeClosed(const char* key, bool accepted);
    bool OnKeyboardKey(uint64_t key);
    void OnPlayControlsClosed();
    void OnPlayControlsOpened();
    void PostVolumeWidgetRefresh(uint8_t value);
    void RefreshAlbumArtItem();
    void RefreshPlayControls();
    void RegisterPlayButton(ovix::gfx::IGUIItem* button);
    void RequestLayout();
    void ResetAlbumArtArea();
    // The art's frame (Art().frame) for the current main-screen mode, from the
    // layout; a mode that is neither portrait nor landscape keeps it.
    void SetAlbumArtFrame();
    void SetArtPulsation(float amount);
    void SetKeyboardText(const char16_t* text);
    // Removes the text's last character (a surrogate pair whole); answers
    // whether the keyboard shows.
    bool KeyboardBackspace();
    void SetUiVisibility(int32_t state);
    void SetVibrator(bool on);
    void SetVibratorDuration(int32_t durationMs);
    void SetWallpaper(bool on);
    // The default art (`name`, an image of the media folder) as the art item:
    // kept when it shows already, installed otherwise; the lock screen and
    // the desktop's now-playing record lose the track's picture. False when
    // no item can be made.
    bool ShowDefaultAlbumArt(const char* name);
    // The default art's image: the full-screen card's own while the
    // playing-now card is open, the artwork page's otherwise.
    static const char* DefaultAlbumArtImage();
    IDialogWindow* ShowGainControl(bool touched);
    void ShowKeyboard(int32_t ownerKind, int32_t mode, const char16_t* text, bool show);
    void ShowMainPanel();
    void ShowProgressNotice(int32_t kind, const char* text, float value);
    void ShowProgressText(int32_t kind, const char* text, float value);
    IDialogWindow* ShowProgressWidget(int32_t kind);
    // With an item: it becomes the art item and its fade-in starts again;
    // without: the art item goes. Either way the art loads again next time.
    void StartAlbumArtFade(ovix::gfx::ITexture* item);
    void ToggleKeyboard();
    void UnregisterPlayButton(ovix::gfx::IGUIItem* button);
    void UpdateBusyIndicator(int32_t mode);
    // The main-screen panels: the play controls (made on first use, shown
    // only while the main screen rests on its first page), the top controls,
    // and their arrangement after a refresh or a page change.
    void ShowPlayControls();
    void ShowTopControls();
    void ShowMainControls();
    void ArrangePanels();
    // After a rebuild: the lookup bar open over the library page when the
    // interface went comes back with its text, the list found in again.
    void ReopenKeptLookup();
    // The overlay panels' windows put back in their stacking order (play
    // controls lowest, then top controls, gain control, waveform, level
    // display, letter lookup), each keeping its place among other windows.
    void RestackPanels();
    // The panel colour (0xRRGGBB) of both panels and each panel's opacity:
    // kept by the theme store (its file holds them) and in the settings the
    // panels are tinted from, then both panels tinted again.
    void SetPanelColor(uint32_t colour);
    void SetPanelAlpha(bool top, float opacity);
    // The main screen's change notifications: each queues the deferred
    // re-layout (RequestLayout) and announces DEVENT_TYPE__MAIN_SCR_CHANGED.
    void OnArtChanged();
    void OnMainScreenChanged();
    void OnMainScreenShown();
    void OnTrackChanged();
    // A turn asked for by the platform (3 portrait, 4 landscape): kept as
    // the requested orientation; applied unless the interface is suspended,
    // and without auto-rotation only when it is the docked layout.
    void OnOrientationRequest(int32_t mode);
    // Posts "BAD_DB" while the library holds a damage message.
    void CheckDatabaseNotice();
    // The whole main screen brought up to date after a change of state
    // (the equaliser plot, the fade label, the texts, the meter bar and the
    // panels), and the time labels' formats set afresh.
    void RefreshMainScreen();
    void ResetTimeFormats();
    // The waveform strip and the level meter (analysis_panels.cpp): 0 closes
    // and forgets both; otherwise the panel mode's panels the layout has
    // room for are made when missing.
    void UpdateAnalysisPanels(int32_t on);
    // The top strip is open or sliding in (not hidden, not retracting).
    bool IsTopControlsOpen() const;
    void PlaceArtworkButtons();
    void OnArtworkLayout();
    // Key input: remote and media keys (command 40), typed characters
    // (command 14; true makes the caller count user activity), Escape.
    bool OnRemoteKey(int32_t key);
    bool OnKeyboardChar(int32_t character);
    bool OnEscapeKey();
    // Starts or stops every animated widget; while the interface is
    // suspended only a start reaches them. The caller has the interface.
    void SetAnimatedWidgetsRunning(bool running);

    // The interface's remaining entry points. An explanation asked for while
    // the interface is suspended is not shown and its receiver is destroyed.
    void ProgressTextTask(oxautil::EventObject* task);
    // Task 65: an import's or a scan's progress (kind, count, total, text)
    // brought to the progress widget; kind 0 ends it.
    void ProgressUpdateTask(oxautil::EventObject* task);
    // The notice of a kind ("SOURCE", "QUEUE", "BAD_DB", ...) in the one
    // explanation dialog: the open one when a dialog of that kind (ASCII case
    // ignored) is open, else a new one; null without an interface. The
    // attached object is the request's, taken over in every case.
    IDialogWindow* ShowExplanation(const char* kind, ovix::IDestroyable* attached);
    void PostPendingDbNotice();

    // Interface, platform and list switches.
    bool IsRecorderCapturing() const;
    // The position ticker's step for the play controls: the slider and the
    // time texts follow playback.
    void UpdatePlayControls();
    void TrackPositionTask(oxautil::EventObject* task);

    // Task bodies: run by the frame loop when their task is drained.
    void OpenSettingsTask(oxautil::EventObject* task);
    void VolumeWidgetTask(oxautil::EventObject* task);
    void OrientationTask(oxautil::EventObject* task);
    void TouchTask(oxautil::EventObject* task);
    void TouchMoveTask(oxautil::EventObject* task);
    void ListStepTask(oxautil::EventObject* task);
    void ScrollTask(oxautil::EventObject* task);
    void ListPageTask(oxautil::EventObject* task);
    // Lays the main screen out for layout 3 (portrait) or 4 (landscape):
    // nothing without an interface, or when rotation is off, `force` is not
    // set and the layout is not the docked one; only when the layout changed
    // or `force` is set are the screen's passes run.
    void ApplyOrientationLayout(int32_t layout, bool force);

    // The album art and the background visuals (album_art*.cpp, background_visuals.cpp), main
    // thread.
    void LoadAlbumArt();
    // The local copy of the remote picture `url` the art asked for, or empty
    // when it could not be downloaded; ignored once another is asked for.
    void OnRemoteArtCopy(const std::string& url, const std::string& local);
    void InstallAlbumArt(ovix::gfx::ITexture* item, const std::string& source, uint64_t signature);
    void LayoutAlbumArt();
    void RepositionAlbumArt(const float size[2]);
    void UpdateArtNavigation();
    bool OnArtSwipe(const ovix::gfx::SGUIEvent& event);
    void RestartArtFadeIn();
    void SetBackgroundStars(int32_t intensity, bool doNotStore);
    bool IsWallpaperShown() const;
    bool UseArtColourBackground() const;
    void ClearAlbumArt();
    void PostArtNavigationRefresh();
    // The library's id of the folder of the track that plays: its entry's
    // group, else the folder of a local file's path; 0 when none is known.
    uint64_t GetCurrentFolderId() const;

    // Task bodies for the library, lists, ratings and sources.
    void DeliverResultTask(oxautil::EventObject* task);

private:
    std::unique_ptr<interface::IInterfacePorts> interfacePorts_;
};

// The minutes the sleep timer shows for the player's sleep timer.
int32_t SleepTimerMinutesLeft(const core::SIntervalTimer& sleepTimer);

}  // namespace ovix::mp
