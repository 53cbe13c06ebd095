// The player's members the screens (ui/screens/) define: declared here so
// that the player links them without seeing the screens' headers (those only
// the screens call are described where they are defined). The highest part
// (on CPlayerHost); CPlayer (player.h) derives from it. The data the screens
// write is the screens' part's (host/screens_part_data.h), which asks the
// rest of the player only through its port (ports/screens_ports.h).
#pragma once

#include <array>
#include <memory>

#include "player/host/host_part.h"

namespace ovix::mp::screens {
class CScreensPart;
class IScreensPorts;
struct SArtState;
struct SMeterState;
}  // namespace ovix::mp::screens

namespace ovix::mp {

class ITaskResultReceiver;

class CPlayerScreens : public CPlayerHost {
public:
    CPlayerScreens();
    ~CPlayerScreens();
    // Makes the part on the calls the screens implement for it; the player's
    // construction calls it once the whole object exists.
    void InstallScreensPart(std::unique_ptr<screens::IScreensPorts> ports);
    // The part that holds the screens' data: the browser's stacks, the
    // category order, the rows of each track, the meters, the equaliser
    // plot's state.
    screens::CScreensPart& ScreensPart() { return *screensPart_; }
    const screens::CScreensPart& ScreensPart() const { return *screensPart_; }
    using SMeterState = screens::SMeterState;
    SMeterState& Meters();
    const SMeterState& Meters() const;
    screens::SArtState& Art();
    const screens::SArtState& Art() const;
    // What the start-up, the settings rows and the screens read and set of
    // the part: a category's current place in its stack, and the order of
    // the TOP list and the root layers.
    int32_t BrowserIndex(int32_t category) const;
    const std::array<int32_t, kCategoryCount>& CategoryOrder() const;
    void SetCategoryOrder(const std::array<int32_t, kCategoryCount>& order);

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
    SIndicatorColours GetIndicatorColours(bool toggle);
    bool IsLongOperationRunning();

    // Playback: sounds, transport, track change, volumes and the play state.
    void CancelSleepTimer();
    void EndSkip();
    void EnqueueNext(IUIPListEntry* entry);
    void HandleHardwareKey(int32_t character);
    bool IsAudioActive() const;
    void RefreshVolumeDisplay();
    void SetFreqScaleType(int32_t type);
    void StartSleepTimer(const int32_t* durationMs);

    // Play lists, the queue, library categories, the browser and sources.
    void AddMostPlayed(uint64_t trackId);
    void AddRecentlyPlayed(uint64_t trackId);
    int32_t AddToQueue(IUIPListEntry* entry, uint32_t flags);
    void AppendToQueue(CPlayList* list, bool wasOpen);
    // Every entry of `list` joins the open queue (copied) after the track
    // that plays, or at its end when that track is not in it. False when the
    // queue is not open or `list` is the queue.
    bool InsertAfterCurrent(CPlayList* list);
    // The multi-selection of library items (main thread): whole lists
    // (entry id 0) or single entries of a list, kept in ticking order. With
    // the mode off nothing counts as selected. A completed addition turns
    // the mode off; 0 when it stopped early (adding after the current track
    // while that track is not in the queue).
    // A list is named by its kind and 64-bit id (album and artist ids use
    // all 64 bits).
    void SelectItem(int32_t listKind, uint64_t listId, uint64_t entryId);
    void DeselectItem(int32_t listKind, uint64_t listId, uint64_t entryId);
    bool IsItemSelected(int32_t listKind, uint64_t listId, uint64_t entryId) const;
    // 0 mode off or nothing ticked, 1 the first item is an entry, 2 a list.
    int32_t GetSelectionKind() const;
    uint32_t GetMultiSelectCount() const;
    void SetMultiSelectMode(bool on);
    void SetMultiSelect(bool on) { SetMultiSelectMode(on); }
    int32_t AddSelectionTo(CPlayList* target, bool afterCurrent);
    void EnqueueSelection(CPlayList* queue, bool afterPlaying);
    // User playlists (main thread).
    std::pair<int64_t, int64_t> EnsurePlaylistsSource(bool inBackground, bool scan);
    // A new empty playlist file in the playlists folder, created exclusively
    // (a name taken already gets "-2", "-3", ...), registered in the
    // library; its id, 0 on failure.
    uint64_t CreatePlaylist(bool show);
    void RenamePlaylist(uint64_t id, const char* newName);
    void OnPlaylistDeleted(uint64_t id);
    void OnPlaylistFileRemoved(uint64_t id) { OnPlaylistDeleted(id); }
    void PostPlaylistFolderScan();
    bool BrowserBack();
    bool BrowserForward();
    void BuildBrowserPositionString(int32_t category, std::string& text);
    // The browser position text of the current category.
    void BuildBrowserReference(std::string& text);
    void ClearPlayList(int32_t kind, uint64_t id);
    SBrowserLayer* CreateBrowserLayer(IUIPListEntry* row, SBrowserLayer* parentLayer,
                                      int32_t category, uint64_t itemKey, bool gridFlag);
    void DetachPlayListReferences(CPlayList* list);
    int32_t FillFolderLayer(uint64_t folderId, int32_t index);
    int32_t FillSourceFoldersLayer(int32_t index);
    SBrowserLayer* GetCurrentBrowserLayer();
    // The current layer's category (13 or 14 for a layer of nothing and the
    // TOP list); -1 without a layer.
    int32_t GetCurrentBrowserLayerCategory();
    uint64_t GetCurrentFolderId() const;
    // The list view that takes scroll and arrow input: the topmost open
    // dialog's that has one, else the browser's while the main screen shows
    // its first page; null when there is none.
    ListView* GetFocusedListView();
    bool IsLibraryCategoryOptional(int32_t category) const;
    bool IsQueueActive() const;
    void JumpToLetter(int32_t character);
    bool LoadListItemArtwork(int32_t listKind, uint64_t itemId, SItemArt*& record);
    bool RequestItemArtIcon(UIPListGroupEntry* row);
    bool ResolveItemArt(int32_t kind, uint64_t id, SItemArt* result, uint64_t groupAlbum = 0);
    bool FindCachedItemArt(int32_t kind, uint64_t id, std::string& source, std::string& mime);
    void CacheItemArt(int32_t kind, uint64_t id, const std::string& source,
                      const std::string& mime);
    void ClearItemArtCache();
    bool NavigateBrowser(int32_t categoryIndex);
    // A new song row for the main track list, appended to `songRows`; null
    // when it cannot be made (a half-made row is destroyed).
    UIPListFileEntry* NewSongRow();
    void OnEntryRemoved(uint64_t entryId);
    void OpenBrowserItem(IUIPListEntry* row, uint32_t flags);
    // Shows a lyrics list in the lyrics view, replacing an open one; the
    // view takes its own reference. Null when none opens.
    IDialogWindow* OpenLyrics(SLyricsList* lyricsList);
    IDialogWindow* OpenTextEntryDialog(const char16_t* text, int32_t mode);
    bool PopBrowserLayer(int32_t category, bool allowEmpty);
    void PostListRefreshByIndex(int32_t categoryIndex, bool flag);
    void PostListStep(int32_t step);
    void PostSaveBrowserPosition();
    // Drops every layer and builds the TOP list, the TOP records and the
    // root layers anew; false when a view could not be made.
    bool RebuildBrowser();
    void RefillFolderLayers(bool flag);
    void RefreshAllCategoryCounts(bool flag);
    void RefreshBrowserList(int32_t kind);
    int32_t RefreshCategory(int32_t category);
    void RefreshCategoryCount(int32_t categoryIndex, bool refresh);
    // Refreshes the browser category that shows list kind `listKind` and,
    // with `refreshCounts`, its entry counts; nothing without the browser.
    void RefreshCategoryById(int32_t listKind, bool refreshCounts);
    void RefreshListViews(int32_t kind);
    // The rows of the current browser layer that are on the screen show
    // again what they mark (an equaliser preset bound to their item, the
    // selection), as when they scroll into view.
    void RefreshBrowserRow();
    // After a track change: the track list, when it shows the active list
    // and is laid out, brings the current entry into view; given the entry
    // that played before and found in the list, only while that entry's row
    // is on screen (the listener who scrolled away keeps the place).
    void ScrollTrackListToCurrent(const uint64_t* previousEntryId);
    void ResortPlayList(CPlayList* list);
    void ReleaseSongRows();
    // Destroys the song rows, unregistered first, and tells nobody: for the
    // player's own release, when the roller and the listeners go too.
    void FreeSongRows();
    // Plays the list from the entry at the position (start false: stops the
    // entry when it is the current track, else nothing); then follows the
    // "SwipePlay" option to the display page and marks the lists and their
    // positions for saving. True when something started or was asked to.
    bool PlayFromList(bool start, CPlayList* list, const PLPosition& position);
    void RemoveListEntry(CPlayList* list, uint64_t entryId, bool noViewRefresh);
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
    void ShowListByRef(const char* text);

    // The library browser's stacks and layers (main thread). Push appends to
    // the current category's stack; the pops, truncations and drops never
    // read past a stack and keep its current index inside it.
    bool CreateCategoryRootLayers();
    void GetVisibleCategories(std::vector<int32_t>& categories) const;
    void ClearBrowserLayers();
    void PushBrowserLayer(BrowserLayerPtr layer, bool makeCurrent);
    void PopCurrentBrowserLayer(bool allowEmpty);
    void TruncateBrowserStack(int32_t category, int32_t count);
    // Pops layers of the category's stack (null row: the radio category)
    // until no more than the given number remain.
    void TrimBrowserCategory(IUIPListEntry* categoryRow, int32_t layersToKeep);
    bool FillRadioDirectoryLayer(ListView* listView, int32_t directoryId);
    // Fills the directory's layer of the radio category when it stands empty
    // (its download has ended); true when that layer is the one shown.
    bool RefillRadioDirectoryLayer(uint32_t directoryId);
    void TruncateCurrentBrowserStack(int32_t count);
    void DropBrowserLayersAfterCurrent(int32_t category);
    int32_t GetBrowserStackSize(int32_t category) const;
    // The layer at `index` of a category's stack, or null.
    SBrowserLayer* GetBrowserLayer(int32_t category, int32_t index);
    void ShowBrowserLayer(SBrowserLayer* layer, bool visible);
    void HideBrowserActionButtons();
    bool BrowserBackTo(int32_t index);
    bool BrowserForwardTo(int32_t index);
    void ReattachCurrentLayerView();
    // Frees every layer and the TOP list and forgets the browser's rows and
    // buttons (the GUI goes).
    void ReleaseBrowser();

    // The browser's category layers: each fill answers the rows it added
    // (0 when its layer or list view is missing).
    int32_t FillPlaylistsLayer();
    int32_t FillArtistsLayer(int32_t index);
    int32_t FillComposersLayer(int32_t index);
    int32_t FillAlbumsLayer(int32_t kind, uint64_t id, int32_t index);
    int32_t FillGenresLayer(int32_t index);
    int32_t FillRadioLayer();
    int32_t FillYearsLayer(int32_t index);
    int32_t FillRatingsLayer();
    int32_t FillTempoLayer(int32_t index);
    int32_t FillTempoRangesLayer();
    int32_t FillTempoValuesLayer();
    int32_t FillSourcesLayer();

    // The body of the delayed position save: the current category's text
    // becomes the saved one, and a non-empty one marks its settings row.
    void RunBrowserPositionSave();

    // Where in the library browser a list was opened: the top category (14: none), the layer depth
    // to end at, the top layer's scroll position and the items opened on the way.
    static bool ParseBrowserPosition(BrowserPosition& record, const char* text);
    static void FormatBrowserPosition(const BrowserPosition& record, std::string& text);

    // The rows of the list views that show a track, by the track's id.
    void RegisterFileRow(UIPListFileEntry* row);
    void UnregisterFileRow(UIPListFileEntry* row);
    void RefreshNowPlayingRows();
    void DetachRowsOfList(CPlayList* list);

    // (The track change, the transport, the notices and the track texts they call are declared
    // with their owners.)
    // Opens the chooser of the categories the TOP list shows and of their
    // order; null while the interface is suspended or when it cannot open.
    ui::IListSelectDialog* ShowTopViewChooser();
    ui::IListSelectDialog* ShowEffectOrderDialog();
    IDialogWindow* ShowOutputDeviceSelection(IDialogWindow* parent);
    void SwitchBrowserLayer(SBrowserLayer* fromLayer, SBrowserLayer* layer);
    void ToggleTrackCategoryWidget();
    // Whether the title line shows the current track's place in its list
    // ("[n/count] ").
    bool WantsTrackPosition() const;
    // List upkeep: emptying an open list (stopping it first when it plays,
    // with `stopIfActive`), and the browser's layers after the content or
    // count of a list kind changed in a category's stack at a depth.
    void ClearPlayList(CPlayList* list, bool stopIfActive);
    void RememberBrowserPosition(CPlayList* list);
    // Shows an item in the browser: its category from the first layer, then
    // the item (a folder through its parents) opened as a tap would; with
    // `show` the main screen moves to its library page. False when the item
    // is not found.
    bool ShowInLibrary(int32_t kind, uint64_t id, bool show);
    // The global search window (folders alone in folder mode); an open one
    // comes back with its text entry.
    void ShowGlobalSearch(bool folder_mode);
    void ShowSearchScopeDialog();
    bool PlayFromSearchResults(bool start, uint64_t track_id);
    IDialogWindow* ShowSourceSelection();
    IDialogWindow* ShowUpnpSelection(bool servers);
    IDialogWindow* OpenLocalFolderBrowser();
    // The folder browser over the device's places for one source, its
    // folders marked: Done gives the source the marked folders.
    void EditSourceFolders(int32_t sourceId);
    void RefreshSpecialListCount(int32_t kind);
    // Releases an open list and puts the browser back on the row that opened
    // it, which opens it again.
    void CloseListAndReturn(CPlayList* list);
    void RefreshBrowserAfterListChange(int32_t category, int32_t kind, int32_t depth);

    // The DSP chain: equaliser, correction, dynamics, spatial effects, tempo and presets.
    void BuildEqBandControls();
    ovix::gfx::IRenderableGroup* CreateEqResponseCurve(SEQPresetRef* presetReference,
                                                       int32_t channel, const float size[2],
                                                       const float origin[2], float dbSpan,
                                                       int32_t rate, bool oneColour);
    void BuildEqPlot();
    void UpdateEqCurve();
    void DropEqCurve();
    SColourPair GetBandColors(int32_t bandIndex, int32_t bandCount) const;
    void PostEqUiRebuild(bool ignored, uint32_t flags, int32_t bandIndex);
    void RefreshEqBands();
    void SetBandColors(int32_t bandIndex, const SColourPair& colours, bool save);
    void SetEqBandColours(int32_t band, uint32_t lineColour, uint32_t areaColour, bool save);
    void SetEqChannel(int32_t channel);
    void SetEqGainRange(float lower, float upper);
    void ShowEqBandGain(int32_t band, int32_t value);
    void UpdateEqChannelLabel();
    void UpdateEqFrequencyLabels();
    void UpdateEqWidgets();
    void RefreshEqColours();
    void RefreshEqPanel();
    void SetEqPanelEnabled(bool on);
    void SetEqSlidersEnabled(bool on);
    void ClampEqBandOffset(const SEQPresetRef* preset);
    void EqUiRebuildTask(oxautil::EventObject* task);
    // Task 93: the equaliser display's curve switched on (soon) or off (after
    // a while, a quick switch back costing nothing), with the bands' colours.
    void PostBodePlotRefresh(bool on);
    void BodePlotRefreshTask(oxautil::EventObject* task);

    // Analysis, recording, meters and the spectrum.
    SSpectrumRates GetSpectrumRates() const;
    void LayoutMeterBar();
    void LayoutMeterWidgets();
    void ReleaseMeterWidgets(bool free);
    void SetMeterHold(bool release);
    void SetSpectrumDelayedPeaks(bool delayedPeaks);
    void SetSpectrumFlattener(bool flat);
    void SetSpectrumFollowSourceFreq(bool followSourceFreq);
    void SetSpectrumFollowTrack(bool flag);
    void SetSpectrumScaleType(int32_t scaleType);
    void UpdateMeterEntries(float level);
    void UpdateMeterWidgets();
    // The spectrum bars' step of one frame (frequency_bars.cpp): nothing
    // without an analyser or bars.
    void UpdateSpectrum();
    // Forgets the bars' smoothed levels, makes the band map build again and
    // puts every bar down to nothing: the spectrum the bars showed is gone.
    void ClearSpectrumBars();
    // Makes the plot's row the bars the spectrum drives when no other row is
    // there (first playback, or the full-page spectrum closed).
    void InstallPlotSpectrumBars();
    // The peak markers over the bars and the idle sweep (meter_widgets.cpp).
    void BuildMarkerGraph();
    void AttachMarkerGraph(ovix::gfx::IRenderableGroup* parent);
    void IdleStep();
    void PeakStep();
    void BuildLevelBar();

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
    void GetSecondLine(std::string& text, bool alternate) const;
    void GetTitleLine(std::string& text) const;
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
    bool IsTopCtrlAvailable(int32_t controlId) const;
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

    // Task bodies for the library, lists, ratings and sources.
    void DeliverResultTask(oxautil::EventObject* task);
    // Task 85: a LAN scan's or share listing's result for the open LAN view
    // (dropped when none is open).
    void NetScanResultTask(oxautil::EventObject* task);

    // Empties both hit sets and the last query.
    void ResetFind();
    void SearchPlayList(CPlayList& list, const WString& text);
    // The list shown at the next hit for the text (a new search for a new
    // text); the hit's place, or null when there is none.
    const PLPosition* FindInPlayList(CPlayList& list, const WString& text);
    bool FindInListView(const WString& text);
    // The lookup bar's text: searched in the current layer's list view, or
    // in its play list while the song list has its fast-scroll slider.
    void OnLookupText(const char* text);
    void BuildLetterIndex(ListView* view);
    // Shows the slider for the song list of `list` (never for fewer than 25
    // entries) at the entry of its lowest song row.
    void UpdateFastScroll(CPlayList* list, bool show);
    // The slider and the letter strip for the current layer.
    void ShowScrollAids(bool show);
    // The lookup bar over the browser's lists (made when there is none;
    // with `show` told it was touched); null while the interface is
    // suspended.
    IDialogWindow* OpenLookupControl(bool show);
    bool OpenRowForItem(SBrowserLayer* layer, uint32_t itemKind, uint64_t itemId, int32_t top);

private:
    // The calls outlive the part that holds them.
    std::unique_ptr<screens::IScreensPorts> screensPorts_;
    std::unique_ptr<screens::CScreensPart> screensPart_;
};

// The minutes the sleep timer shows for the player's timer table.
int32_t SleepTimerMinutesLeft(
    const std::array<CPlayerState::SIntervalTimer, CPlayerState::kTimerCount>& timers);

}  // namespace ovix::mp
