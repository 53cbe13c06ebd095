// What the control builders and main-screen widgets need of the player: frame
// interval requests for animations, the rating task, the platform keyboard
// and its text, haptic feedback, the lookup-widget slot and the interface
// language. The widgets sit below the player core, so they reach it through
// this interface, which the player installs when its GUI starts and removes
// at its release. Meanwhile the defaults answer as a player without a GUI:
// no frame requests, no keyboard, nothing posted.
//
// Threads: the main thread under the player's lock; the installed host must
// outlive every call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ovix::gfx {
class IGUIItem;
class ILineGroup;
class IGUISlider;
class IObject;
class IRenderable;
class IRenderableGroup;
class ITexture;
struct SEventAnswer;
}  // namespace ovix::gfx

namespace ovix::mp {
class IDialogWindow;
class ListView;
}  // namespace ovix::mp
namespace ovix::mp::util {
struct SOutputFormat;
}

namespace ovix::mp::ui {

class LookupCtrlWidget;
class ListSortWidget;
class IBottomCtrlsWidget;
class IWaveformWidget;
class IRmsWidget;

// The argument the player's event bus hands its listeners: a kind and a
// value of 64 bits each.
struct SBusArg {
    int64_t kind;
    int64_t value;
};

// What the play controls show, read from the player at each refresh. The
// texts are the player's buffers: the labels keep the pointers, so they must
// live as long as the player (null: "--:--").
struct SPlayCtrlFacts {
    bool playing = false;
    // What a play button shows while nothing plays (the player's play intent).
    bool playIntent = false;
    bool hasListOrTrack = false;
    // The current track handle resolves to a live sound.
    bool trackLoaded = false;
    bool streamWithoutLength = false;
    bool streamSource = false;
    bool radioStream = false;
    bool uiSuspended = false;
    bool capturing = false;
    bool captureObject = false;
    bool recorderPaused = false;
    // The track is an hour or longer: the times carry hours.
    bool hourFormat = false;
    bool variableBitrate = false;
    // The playing list record may be shown in the browser.
    bool listBrowsable = false;
    // The player holds a small copy of the playing song's picture, and the
    // play controls' list button shows it in place of the list's icon: the
    // big picture is hidden ("HideAlbumArt") or covered by the meters
    // ("DspWidgets" 1 or 3).
    bool albumArtIcon = false;
    bool artOnListButton = false;
    // The playing list's kind, -1 without one.
    int32_t listKind = -1;
    int32_t loopMode = 0;
    bool loopOn = false;
    // 0 none, 1 only A set, 2 A and B set.
    int32_t abStage = 0;
    int32_t rating = -1;
    // Settings: "TrackFmt", "PbTimer", "LargeTimerLbl", "AutoHidePlayCtrl",
    // "ScrollTags", "PbModeButton", "TapTitleCtrl", "Rating".
    int32_t trackFmt = 0;
    int32_t pbTimer = 0;
    bool largeTimerLabel = false;
    bool autoHide = false;
    bool scrollTags = false;
    bool loopButton = true;
    bool tapTitleCtrl = false;
    bool ratingShown = false;
    // Platform features 24 and 25 (their offsets only).
    bool feature24 = false;
    bool feature25 = false;
    uint32_t panelColour = 0x000000;
    float panelOpacity = 1.0f;
    const char* elapsed = nullptr;
    const char* remaining = nullptr;
    const char* total = nullptr;
    // The track format texts: bit depth, rate and bitrate (UTF-16) and the
    // format name; null for none.
    const char16_t* bitsText = nullptr;
    const char16_t* rateText = nullptr;
    const char16_t* bitrateText = nullptr;
    const char* formatText = nullptr;
};

// What the slider's markers are made of: lengths in ms, the sample rate, the
// A-B loop (start and length in samples) with the position, and the player's
// sub-range of the track (id, start and extent in ms).
struct SMarkerInputs {
    int64_t durationMs = 0;
    int64_t sampleRate = 0;
    int64_t startOffsetMs = -1;
    bool offsetFlag = false;
    int64_t abStart = 0;
    int64_t abLength = 0;
    int64_t position = 0;
    int64_t rangeId = 0;
    int64_t rangeStart = 0;
    int64_t rangeExtent = 0;
};

struct SProgressCallbacks {
    void (*value)(int32_t value, ovix::gfx::IRenderable* slider) = nullptr;
    void (*state)(uint32_t newState, uint32_t oldState, uint32_t cause,
                  ovix::gfx::IRenderable* slider) = nullptr;
    ovix::gfx::SEventAnswer (*trackTap)(void* event, ovix::gfx::IObject* track) = nullptr;
};

// What the track category bar offers of the playing track: whether there is
// a playing list and track, the library's per-category visibility (by the
// browser's category index), the track's album when the library has it (its
// id, whether its year text is not empty, the year item's key), its artist,
// genre and folder ids (0: none) and the playing list's path text.
struct STrackCategoryFacts {
    bool present = false;
    bool shown[13] = {};
    bool albumFound = false;
    uint64_t albumId = 0;
    bool hasYear = false;
    uint32_t yearKey = 0xFFFFFFFF;
    uint64_t artistId = 0;
    uint64_t genreId = 0;
    uint64_t folderId = 0;
    std::string pathText;
};

class IWidgetHost {
public:
    virtual ~IWidgetHost() = default;

    // Asks the display to run at `ms` per frame while `handle` is held (0:
    // none); CancelFrameInterval gives it back and clears the handle.
    virtual void RequestFrameInterval(uint64_t& handle, int32_t ms);
    virtual void CancelFrameInterval(uint64_t& handle);
    // Posts the rating task (type 13) for a track, run on the next frame.
    virtual void PostRatingTask(int64_t track_id, int32_t rating);
    // The playing track's id; 0 without one.
    virtual int64_t GetCurrentTrackId();
    // Shows (or with `show` false hides) the platform keyboard for an owner
    // kind and mode with a starting text.
    virtual void ShowKeyboard(int32_t owner_kind, int32_t mode, const char16_t* text, bool show);
    // Posts the task that toggles the keyboard.
    virtual void PostToggleKeyboard();
    // The keyboard's current text, and replacing it (which tells the owner).
    virtual std::u16string GetKeyboardText();
    virtual void SetKeyboardText(const char16_t* text);
    // Clears the browser's search state.
    virtual void ResetSearchState();
    virtual void HapticFeedback();
    // The interface language: right to left, and Thai.
    virtual bool IsRightToLeft() { return false; }
    virtual bool IsThai() { return false; }
    // The lowest frequency the plots show (Hz; 0 or less: no limit).
    virtual float GetLowestPlotFrequency() { return 0; }
    // The open lookup widget (the player's slot); the default keeps it here.
    virtual LookupCtrlWidget* GetLookupWidget() { return lookup_; }
    virtual void SetLookupWidget(LookupCtrlWidget* widget) { lookup_ = widget; }

    // ---- List sorting: the sort and bottom-controls slots, the main screen's
    // layers they hang in, and the event-bus subscriptions they listen with.
    // The defaults keep the slots here and have no layers and no bus.
    virtual ListSortWidget* GetSortWidget() { return sort_; }
    virtual void SetSortWidget(ListSortWidget* widget) { sort_ = widget; }
    virtual IBottomCtrlsWidget* GetBottomCtrlsWidget() { return bottom_; }
    virtual void SetBottomCtrlsWidget(IBottomCtrlsWidget* widget) { bottom_ = widget; }
    // A layer of the main screen by its stored name ("Lyr[PLIST]",
    // "Lyr[TOP-HOOK]"); null without a main screen.
    virtual ovix::gfx::IRenderableGroup* GetMainScreenLayer(const char* name) { return nullptr; }
    // The cover the main screen lays over the whole library page while the
    // bottom bar is not open.
    virtual void SetLibraryOverlayVisible(bool visible) {}
    // Subscribes the listener to a bus event by its whole name
    // ("DEVENT_TYPE__PLIST_INACTIVE"); the argument is the dispatcher's.
    // Most dispatchers hand along an SBusArgument. UnsubscribeAll ends every
    // subscription of the listener.
    struct SBusArgument {
        int64_t kind;
        int64_t value;
    };
    using EventCallback = void (*)(void* listener, const void* argument);
    virtual void Subscribe(void* listener, const char* typeName, EventCallback callback) {}
    virtual void UnsubscribeAll(void* listener) {}

    // Play controls: what the panel shows of playback and what its controls
    // ask of the player. The defaults answer as a player with nothing loaded.
    virtual SPlayCtrlFacts GetPlayCtrlFacts();
    // Posts player command `id` (a, b), run on the next frame.
    virtual void QueueCommand(int32_t id, int32_t a, int32_t b) {}
    // Opens the all-songs list to play from; true when a list is there now.
    virtual bool OpenAllSongs() { return false; }
    // The settings the panel changes: the format panel mode ("TrackFmt"),
    // the large time font ("LargeTimerLbl"), each marked for saving.
    virtual void SetFormatPanelMode(int32_t mode) {}
    virtual void SetLargeTimerLabel(bool on) {}
    // The slider callbacks of the player core: value change (a seek on the
    // next frame), press state, and the tap on the slider's track.
    virtual SProgressCallbacks GetProgressCallbacks() { return {}; }
    // The open panel and its position slider (null: none); the player keeps
    // them to refresh them, and shows the position at once on the slider.
    virtual void SetPlayControls(IDialogWindow* widget, ovix::gfx::IGUISlider* slider) {}
    virtual IDialogWindow* GetPlayControls() { return nullptr; }
    // Adds (or removes) a play button the player keeps in step with playback.
    virtual void RegisterPlayButton(ovix::gfx::IGUIItem* button, bool add) {}
    // The panel opened (the track info bar goes away) or was destroyed (it
    // comes back); both announce the main screen's change.
    virtual void OnPlayControlsOpened() {}
    virtual void OnPlayControlsClosed() {}
    // The panel came to rest in its place (its slide-in ended).
    virtual void OnPlayControlsInPlace() {}
    // (The panel's window hangs in GetDisplayLayer; it subscribes to the
    // player's events through Subscribe, below, which hands SBusArg.)
    // The player's auto-hide of the panel and the top strip.
    virtual void AutoHidePlayControls() {}
    // The track category bar shown or put away.
    virtual void ToggleTrackCategory() {}
    // The dialogs the controls open (the song management dialog is
    // ShowSongManagement, below); false when none opened.
    virtual bool OpenPlaybackModeSetup() { return false; }
    virtual bool OpenRecordingSetup() { return false; }
    // The hold of a time label: the track position dialog opens after
    // `delayMs` unless cancelled.
    virtual void PostTrackPositionHold(int32_t delayMs) {}
    virtual void CancelTrackPositionHold() {}
    // The current bitrate reading (kbit/s); false when there is none. The
    // player stores a shown value and rebuilds its bitrate text.
    virtual bool GetBitrateReading(uint32_t& kbps) { return false; }
    virtual void SetShownBitrate(uint32_t kbps) {}
    // The output format as the driver takes it (or the capture format).
    virtual bool GetOutputFormat(util::SOutputFormat& out) { return false; }
    virtual bool GetMarkerInputs(SMarkerInputs& out) { return false; }
    // The recorder: prepares a recording (false when it cannot).
    virtual bool PrepareRecording(bool longPress) { return false; }
    virtual void EndRecording() {}
    virtual void StopPlaybackForRecording() {}
    // The spin of an item (the recording-settings button's), asked for by
    // the player.
    virtual void StartSpinAnimation(ovix::gfx::IRenderable* item) {}
    // The track info block and bar: the player's title line, its second
    // line in form 0 or (alternate) 1, its notice text and whether a notice
    // shows, the "ScrollTags" setting, whether music plays and whether the
    // texts are to be rewritten; the interface's suspension, a track change
    // on its way, the play buttons' playing look and the main screen's
    // re-layout; the main screen's display layer (its landscape slot or its
    // normal one), the bar's slot (the default keeps it here), bringing up
    // the library at the current list, the current track's management
    // dialog.
    virtual std::string GetTitleLine() { return {}; }
    virtual std::string GetSecondLine(bool alternate) { return {}; }
    virtual std::u16string GetNoticeText() { return {}; }
    virtual bool IsNoticeShown() { return false; }
    virtual bool ScrollTags() { return false; }
    virtual bool IsPlaying() { return false; }
    virtual bool IsTextRefreshPending() { return false; }
    virtual bool IsUiSuspended() { return false; }
    virtual bool IsTrackChangeBusy() { return false; }
    virtual void ShowPlayButtonsPlaying() {}
    virtual void RequestLayout() {}
    virtual ovix::gfx::IRenderableGroup* GetDisplayLayer(bool landscape) { return nullptr; }
    virtual IDialogWindow* GetTrackInfoBar() { return trackInfoBar_; }
    virtual void SetTrackInfoBar(IDialogWindow* bar) { trackInfoBar_ = bar; }
    virtual void ShowBrowserAtCurrent() {}
    virtual void ShowSongManagement() {}

    // The browser's scroll aids: the jump to the first row of a letter; the
    // current layer's list view; its song list (entry count, -1 without
    // one), showing its entry `index` at the top (with the entry's first
    // letter for a list of kind 1, else 0) and its position reset; the first
    // letter of a list view's entry; the letter index strip shown or hidden
    // while the browser enables it.
    virtual void JumpToLetter(int32_t character) {}
    virtual ListView* GetBrowserListView() { return nullptr; }
    virtual int32_t GetBrowserSongCount() { return -1; }
    virtual bool ShowBrowserSongAt(int32_t index, char16_t& letter) { return false; }
    virtual void ResetBrowserSongList() {}
    virtual char16_t GetEntryLetter(ListView* view, int32_t index) { return 0; }
    virtual void ShowLetterStrip(bool shown) {}

    // The full-page spectrum: the player's spectrum-widget slot, the
    // spectrum display state the page takes over while it is open (band
    // count, the bar objects the player updates, its vertical scale, the
    // meter objects, the main screen's small spectrum), the rates and the
    // two switches it shows, and the main screen's page it sits on. The
    // defaults keep the slot here and hold no display state.
    virtual IDialogWindow* GetSpectrumWidget() { return spectrum_; }
    virtual void SetSpectrumWidget(IDialogWindow* widget) { spectrum_ = widget; }
    virtual void SetSpectrumBandCount(int32_t count) {}
    virtual void SetSpectrumBar(int32_t index, ovix::gfx::ILineGroup* bar) {}
    virtual int32_t GetSpectrumScale() { return 0; }
    virtual void SetSpectrumScale(int32_t scale) {}
    // Gives the meter objects (and idle bars for `bands`) to `layer`, or
    // back to the main screen with null.
    virtual void AttachSpectrumMeters(ovix::gfx::IRenderableGroup* layer, int32_t bands) {}
    virtual void ResetSpectrumDisplay() {}
    virtual void SetSmallSpectrumVisible(bool visible) {}
    // The display rate (the track's when following it and lower) in Hz.
    virtual int32_t GetSpectrumDisplayRate() { return 44100; }
    virtual int32_t GetFreqScaleType() { return 0; }
    virtual bool GetSpectrumFollowTrack() { return false; }
    virtual void SetFreqScaleType(int32_t type) {}
    virtual void SetSpectrumFollowTrack(bool on) {}
    virtual void SetDirtyFlag(uint32_t bit) {}
    // The x index of the main screen's page `page` (0 to 2).
    virtual int32_t GetMainScreenPageIndex(int32_t page) { return page; }
    virtual bool IsUiTearingDown() { return false; }
    // The touch callback of the main screen's pages: a layer laid over a
    // page with it swipes the screen as the page does.
    using TouchCallback = ovix::gfx::SEventAnswer (*)(void* event, ovix::gfx::IObject* object);
    virtual TouchCallback GetMainScreenTouchCallback() { return nullptr; }
    // The equaliser's response over the spectrum page's bars: the current
    // preset's curve for a plot area `size` units large whose origin is
    // `origin`, spanning `dbSpan` dB at `rate` Hz; null while the equaliser
    // is off, its curve is not shown, or there is no preset. The caller owns
    // the group.
    virtual ovix::gfx::IRenderableGroup* CreateSpectrumEqCurve(const float size[2],
                                                               const float origin[2], float dbSpan,
                                                               int32_t rate) {
        return nullptr;
    }

    // The DSP response plots: the output rate in Hz and the "LockDSPPlot"
    // setting.
    virtual int32_t GetOutputRate() { return 44100; }
    virtual bool GetLockDspPlot() { return false; }
    virtual void SetLockDspPlot(bool locked) {}
    // The settings record of the compressor preset and of the AGC mode the
    // player has selected, as raw 32-bit words (14 and 4); false without.
    virtual bool GetCompressorSettings(uint32_t words[14]) { return false; }
    virtual bool GetAgcSettings(uint32_t words[4]) { return false; }
    // ---- The meters (the waveform strip and the needle meter) and the text
    // entry: what they read of playback and recording, the analyser's level,
    // the player's slots for them and the platform's pasteboard. The defaults
    // answer as a player with nothing playing and no analyser, and keep the
    // slots here.
    virtual bool IsAudioActive() { return false; }
    // The recorder's capture state word (0x80 capturing, 0x04 counted as
    // active audio); 0 without a capture.
    virtual uint32_t GetCaptureState() { return 0; }
    // The status word of the player's current engine object.
    virtual uint32_t GetEngineStatus() { return 0; }
    // The main screen's display mode.
    virtual int32_t GetDisplayMode() { return 0; }
    // The analyser's current level value (the mean square of the mix, read
    // atomically); false when no analyser exists.
    virtual bool ReadAnalyserLevel(float& value) { return false; }
    // The length of the player's last frame step in ms.
    virtual uint32_t GetFrameStep() { return 16; }
    virtual IWaveformWidget* GetWaveformWidget() { return waveform_; }
    virtual void SetWaveformWidget(IWaveformWidget* widget) { waveform_ = widget; }
    virtual IRmsWidget* GetRmsWidget() { return rms_; }
    virtual void SetRmsWidget(IRmsWidget* widget) { rms_ = widget; }
    // The open text entry (at most one), its slot kept by the player.
    virtual IDialogWindow* GetTextEntry() { return textEntry_; }
    virtual void SetTextEntry(IDialogWindow* entry) { textEntry_ = entry; }
    // The platform pasteboard's text in UTF-8 (empty when none).
    virtual std::string GetPasteboardText() { return {}; }

    // ---- The lyrics view: the playback position and seeking, play and
    // pause as the main screen's button does them, the "LyricsTs" and
    // "LyricsWakeLock" settings, the lyrics' wake reason, the main panel, and
    // the offsets kept per lyrics id in the library. The defaults answer as a
    // player with nothing playing and no library.
    virtual int64_t GetPlaybackPositionMs() { return 0; }
    // Seeks the current sound and shows the new position at once.
    virtual void SeekToMs(int64_t ms) {}
    // The main screen's play/pause handler for a button's new state.
    virtual void HandlePlayPause(int32_t state, ovix::gfx::IRenderable* button) {}
    virtual bool LyricsTimestamps() { return false; }
    virtual bool LyricsWakeLock() { return false; }
    virtual void SetLyricsWakeReason(bool on) {}
    virtual void ShowMainPanel() {}
    // The stored offset of a lyrics id (ms), 0 without one.
    virtual int64_t GetLyricsOffset(uint64_t id) { return 0; }
    virtual void StoreLyricsOffset(uint64_t id, int64_t offset) {}
    virtual void ForgetLyricsOffset(uint64_t id) {}
    // ---- The standby clock and the other main-screen widgets' slots (the
    // defaults keep them here); the interface visibility (1 the normal
    // state) and its return; the timers the clock shows and the dialogs its
    // buttons open; the "ClockWakeLock" option and the clock's wake-lock
    // request; the main screen's two side border strips.
    virtual IDialogWindow* GetClockWidget() { return clock_; }
    virtual void SetClockWidget(IDialogWindow* widget) { clock_ = widget; }
    virtual int32_t GetUiVisibility() { return 1; }
    virtual void SetUiVisibility(int32_t state) {}
    virtual bool HasSleepTimer() { return false; }
    virtual bool HasWakeAlarm() { return false; }
    virtual void OpenSleepTimerDialog() {}
    virtual void OpenWakeTimerDialog() {}
    virtual void CancelWakeAlarm() {}
    virtual bool ClockWakeLockOption() { return false; }
    virtual void SetClockWakeLock(bool on) {}
    virtual void ShowSideBorders(bool shown) {}

    // ---- The gain panel: its slot and the track-category bar's (the
    // defaults keep them here); the main screen's volume layer ("Lyr[VOLUME]")
    // and the group that normally holds it; the layer's display (preamp and
    // global sliders) and its return to the normal one; what the panel's
    // place depends on: the main screen hidden by an interface lock, its
    // page (0 first, 1 second, 2 third), windows open over it, the height
    // the top controls take while shown (0 when retracted or none); the
    // player's base frame interval in ms.
    virtual IDialogWindow* GetGainWidget() { return gain_; }
    virtual void SetGainWidget(IDialogWindow* widget) { gain_ = widget; }
    // The track category bar: its facts (false without a player), the
    // browser opened at the playing track's item of a category on the
    // library page, the group-management dialog of a row kind and id (false
    // when none opened).
    virtual bool GetTrackCategoryFacts(STrackCategoryFacts& out) { return false; }
    virtual void OpenBrowserAtTrackCategory(int32_t category) {}
    virtual bool ShowGroupManagement(int32_t rowKind, uint64_t id) { return false; }
    virtual IDialogWindow* GetTrackCategoryWidget() { return trackCategory_; }
    virtual void SetTrackCategoryWidget(IDialogWindow* widget) { trackCategory_ = widget; }
    virtual ovix::gfx::IRenderableGroup* GetVolumeLayer() { return nullptr; }
    virtual ovix::gfx::IRenderableGroup* GetVolumeLayerHolder() { return nullptr; }
    virtual void SetVolumeLayerMode(bool preamp, bool global) {}
    virtual void RestoreVolumeLayer() {}
    virtual bool IsMainScreenHidden() { return false; }
    virtual int32_t GetScreenPage() { return 0; }
    virtual bool HasOpenDialogs() { return false; }
    virtual float GetTopControlsHeight() { return 0; }
    virtual int32_t GetBaseFrameInterval() { return 16; }

    // ---- The progress dialog: its slot (the default keeps it here); the
    // player's progress stamp (it changes with each new background job
    // work) and the one remembered when the dialog last opened (0: none);
    // the main screen's control widgets shown again; a path turned into the
    // form the user reads (the default leaves it).
    virtual IDialogWindow* GetProgressWidget() { return progress_; }
    virtual void SetProgressWidget(IDialogWindow* widget) { progress_ = widget; }
    virtual uint64_t GetProgressStamp() { return 0; }
    virtual uint64_t GetOpenedProgressStamp() { return openedStamp_; }
    virtual void SetOpenedProgressStamp(uint64_t stamp) { openedStamp_ = stamp; }
    virtual void MakeDisplayPath(std::string& path) {}

    // ---- The wait strip's slot (the default keeps it here) and the end of
    // the USB DAC mode (the player clears its flag, closes the DAC-mode
    // dialog and opens the USB output again; nothing when the flag is clear).
    virtual IDialogWindow* GetWaitWidget() { return wait_; }
    virtual void SetWaitWidget(IDialogWindow* widget) { wait_ = widget; }
    virtual void EndDacMode() {}

    // ---- The playing-now card: its slot (the default keeps it here); the
    // playing track's album and artist texts (the title is GetTitleLine);
    // a named message to the platform shell (the host then counts the user
    // as active); the sleep timer's time left in ms and the minutes it
    // shows; whether the player holds an album-art item, and loading it again
    // (for the card's size); the player's large-art flag; the album-art
    // area's size, and its reset to the main screen's layout.
    virtual IDialogWindow* GetPlayingNowWidget() { return playingNow_; }
    virtual void SetPlayingNowWidget(IDialogWindow* widget) { playingNow_ = widget; }
    virtual std::string GetAlbumText() { return {}; }
    virtual std::string GetArtistText() { return {}; }
    virtual void PostPlatformMessage(const char* name) {}
    virtual int32_t GetSleepTimerLeftMs() { return 0; }
    virtual int32_t GetSleepMinutes() { return 0; }
    virtual bool HoldsAlbumArt() { return false; }
    // The small copy of the playing song's picture (null without one).
    virtual ovix::gfx::ITexture* GetAlbumArtIcon() { return nullptr; }
    virtual void ReloadAlbumArt() {}
    virtual bool IsLargeArt() { return false; }
    virtual void SetAlbumArtAreaSize(float width, float height) {}
    virtual void ResetAlbumArtArea() {}

    // ---- The library category strip: its slot (the default keeps it here);
    // the player's category order and per-category visibility; the strip's
    // layer put into the library page beside its header box, and where the
    // page's list area lies; the category button's state; the browser
    // switched to a category; the category's top management dialog (false
    // when none).
    virtual IDialogWindow* GetLibraryCategoryWidget() { return libraryCategory_; }
    virtual void SetLibraryCategoryWidget(IDialogWindow* widget) { libraryCategory_ = widget; }
    virtual std::vector<int32_t> GetLibraryCategoryOrder() { return {}; }
    virtual bool IsLibraryCategoryShown(int32_t category) { return true; }
    // Takes over one reference of the layer when it answers true.
    virtual bool InsertIntoLibraryPage(ovix::gfx::IRenderableGroup* layer) { return false; }
    // The list area's bottom edge on the page and its height, layout units
    // with y up; false while the page has no list.
    virtual bool GetLibraryListArea(float& bottom, float& height) { return false; }
    virtual void SetCategoryButtonState(int32_t state) {}
    virtual void SwitchBrowserCategory(int32_t category) {}
    virtual bool ShowTopManagement(int32_t category) { return false; }

private:
    IDialogWindow* libraryCategory_ = nullptr;
    IDialogWindow* playingNow_ = nullptr;
    IDialogWindow* wait_ = nullptr;
    IDialogWindow* progress_ = nullptr;
    uint64_t openedStamp_ = 0;
    IDialogWindow* clock_ = nullptr;
    IDialogWindow* gain_ = nullptr;
    IDialogWindow* trackCategory_ = nullptr;
    LookupCtrlWidget* lookup_ = nullptr;
    ListSortWidget* sort_ = nullptr;
    IBottomCtrlsWidget* bottom_ = nullptr;
    IDialogWindow* trackInfoBar_ = nullptr;
    IDialogWindow* spectrum_ = nullptr;
    IWaveformWidget* waveform_ = nullptr;
    IRmsWidget* rms_ = nullptr;
    IDialogWindow* textEntry_ = nullptr;
};

// The installed host (never null: the defaults when none is installed); null
// restores the defaults.
IWidgetHost& WidgetHost();
void SetWidgetHost(IWidgetHost* host);

// Holds `handle`'s frame interval of `ms` while `wanted` and gives it back
// otherwise; an interval already held is kept as it is.
void KeepFrameInterval(uint64_t& handle, bool wanted, int32_t ms);
// Gives back what `handle` holds; it is 0 after, whatever the host did.
void DropFrameInterval(uint64_t& handle);
// Gives back what `handle` holds, then asks for `ms` per frame (nothing for
// 0 or less).
void RestartFrameInterval(uint64_t& handle, int32_t ms);

}  // namespace ovix::mp::ui
