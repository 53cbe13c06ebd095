// What the dialog framework needs of the player: the graphics device and the
// layer dialogs hang in, the dialog stack, frame-interval requests, the
// per-frame update of list rollers, user activity, haptic feedback, event-bus
// subscriptions and a few interface settings.
//
// The player sits above this area; it installs its implementation when its
// interface is built and removes it once the interface is gone (the dialogs
// leave its stack as their windows close). Meanwhile the defaults answer as
// a player without an interface: the device the screens' kit knows
// (util::PlayerDevice), no dialog layer, no stack, no frames, no updates,
// settings at their defaults.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "util/tables/dsp_button_table.h"
#include "util/update_target.h"

namespace ovix::gfx {
class IDevice;
class IRenderableGroup;
}  // namespace ovix::gfx

namespace ovix::mp {

class CDialogStack;
class IUIPListEntry;
class UIPListGroupEntry;
struct SRowKey;

class CPlayList;
class ListRoller;
class UIPListFileEntry;
struct PLPosition;

// The player's options song rows read (bytes of its settings).
struct SSongRowOptions {
    bool numbering = false;    // numbered titles
    bool listDuration = true;  // the duration or running time on each row
    bool ratingBar = false;    // both rating-bar options
    bool playlistSortIcon = false;
    bool queueSortIcon = false;
    bool albumLine = true;  // the album line in album lists
    bool tapLock = false;   // taps on song rows do nothing
};

class IDialogWindow;

// The wake alarm's settings as the wake timer dialog edits them: the time of
// day (seconds after local midnight, 0 none), the play time in minutes (-1
// no automatic stop), the weekday bits (bit 0 Monday to bit 6 Sunday), the
// volume (a linear factor or a gain in dB), and the list reference and
// use-type switch the dialog keeps unchanged.
struct SWakeTimerValues {
    int64_t time = 0;
    int64_t duration = -1;
    uint32_t weekdays = 0;
    float volume = 0;
    int32_t groupType = 0;
    int64_t groupGuid = 0;
    bool useType = false;
};

// The player's settings the dialog creation entries copy into the window data
// they make; a player without a GUI answers zeros.
struct SDialogEntrySettings {
    int32_t platformKind = 0;
    // The loop type and the rewind options of the playback-mode settings.
    int32_t loopType = 0;
    uint8_t plistOnceRewind = 0;
    uint8_t sequentialRewind = 0;
    // The player's flags; the resampling mode bits are among them.
    uint32_t playerFlags = 0;
    // The automatic-gain values and switch.
    float autoGain[2] = {0, 0};
    uint8_t autoGainOn = 0;
    // The player's "IgnoreDefChoice": the removal dialog starts on Ignore.
    uint8_t removeSetting = 0;
    uint8_t lyrics[4] = {0, 0, 0, 0};
    // The 15 equaliser-preset settings the preset list edits.
    uint8_t eqPresetSettings[15] = {};
    int32_t dither = 0;
    int32_t silenceDetection[3] = {0, 0, 0};
    // The recorder's sample rate; 0 when it reports none.
    int32_t recorderRate = 0;
    // The queue settings the queue's management dialog copies.
    int32_t queueValue = 0;
    uint8_t queueFlag = 0;
    // The wake alarm's settings, whether its volume is controlled (the
    // volume row shows), whether the volume is the device's linear factor,
    // and the 12-hour clock option.
    SWakeTimerValues wake;
    uint8_t wakeVolumeControl = 0;
    uint8_t wakeLinearVolume = 0;
    uint8_t twelveHourClock = 0;
};

// A track's play range as the track position dialog opens on it. In: the
// list kind, list id and entry id asked for (entry 0: the track playing
// now). Out: the current list and track in their place for the track
// playing now, and what the player and the library know of the entry.
struct STrackPositionSource {
    int32_t listKind = 0;
    uint64_t listId = 0;
    uint64_t entryId = 0;
    bool currentTrack = false;
    // The list was found and holds the entry.
    bool found = false;
    // Where the track starts in its file and its length (ms), from the
    // library, the length else measured from the file; 0 when unknown.
    int64_t trackOffset = 0;
    int64_t trackLength = 0;
    // The entry's own range: start (-1 none) and play length (ms).
    int64_t entryStart = -1;
    int64_t entryLength = 0;
    // The track playing now: its full length and its play range's start
    // and end adjustment (ms).
    int64_t fullLength = 0;
    int64_t rangeStart = 0;
    int64_t rangeEndAdjust = 0;
    // The entry's path is of MIME type "audio/mpeg".
    bool mpeg = false;
};

// What the track position dialog's Done hands the player: in entry mode the
// entry's new start (-1 none) and play length, in current-track mode the
// play range of the track playing now (track id 0, start 0, adjustment 0:
// none).
struct STrackPositionApply {
    bool currentTrack = false;
    int32_t listKind = 0;
    uint64_t listId = 0;
    uint64_t entryId = 0;
    int64_t entryStart = -1;
    int64_t entryLength = 0;
    uint64_t rangeTrackId = 0;
    int64_t rangeStart = 0;
    int64_t rangeEndAdjust = 0;
};

class IDialogHost {
public:
    virtual ~IDialogHost() = default;

    virtual ovix::gfx::IDevice* GetDevice();
    // The layer every dialog window's root layer is added to.
    virtual ovix::gfx::IRenderableGroup* GetDialogLayer() { return nullptr; }
    // The player's dialog stack, or null.
    virtual CDialogStack* GetDialogStack() { return nullptr; }
    // Frame requests: at least every `ms` (0: the player's default); the
    // handle is 0 while none is held.
    virtual void RequestFrameInterval(uint64_t& handle, int32_t ms) {}
    virtual void CancelFrameInterval(uint64_t& handle) { handle = 0; }
    // Puts a target on the per-frame list with its interval request, once;
    // the removal withdraws both. Both keep `registered` in step.
    virtual void AddUpdateTarget(IUpdateTarget* target) {}
    virtual void RemoveUpdateTarget(IUpdateTarget* target) {}
    virtual void OnUserActivity() {}
    virtual void HapticFeedback() {}
    // Subscribes the listener to a bus event by its whole name
    // ("DEVENT_TYPE__SFX_DEVICE"); the argument is the dispatcher's.
    using BusCallback = void (*)(void* listener, const void* argument);
    virtual void Subscribe(void* listener, const char* typeName, BusCallback callback) {}
    // Removes every event-bus subscription of the listener.
    virtual void UnsubscribeAll(void* listener) {}
    // The screen-orientation setting: 0, 1 or 3.
    virtual int32_t GetScreenOrientation() { return 0; }
    virtual bool IsRightToLeft() { return false; }
    // "ListDamping3" and "UIListDemo".
    virtual float GetListDamping() { return 0.055f; }
    virtual bool GetListHint() { return false; }
    // The layout's bottom-bar position and button-bar offset, layout units.
    virtual void GetBottomBarPosition(float out[2]) { out[0] = out[1] = 0; }
    virtual void GetButtonBarOffset(float out[2]) { out[0] = out[1] = 0; }

    // Library rows: what the browser's rows ask of the player on a tap, a
    // switch or a change of look.
    virtual void CloseOverlays() {}
    // True when the source prompt of a browser category (0 to 12) posted its
    // "SOURCE" command (no source yet): the tap then does nothing more.
    virtual bool PromptSourceSetup(int32_t category) { return false; }
    virtual void NavigateBrowser(int32_t category) {}
    virtual void OpenBrowserItem(IUIPListEntry* row, uint32_t flags) {}
    virtual void PostSaveBrowserPosition() {}
    // Multi-select (the mode is the list dialogs' IsMultiSelectMode): what
    // the selection holds (0 nothing, 1 songs, 2 groups), membership and
    // changes.
    virtual int32_t GetSelectionKind() { return 0; }
    virtual bool IsSelected(const SRowKey& key) { return false; }
    virtual void SetSelected(const SRowKey& key, bool selected) {}
    // The browser's current layer mode (1: a radio station layer).
    virtual int32_t GetCurrentLayerMode() { return 0; }
    // True while a scan of the source is in progress.
    virtual bool IsSourceScanning(uint32_t sourceId) { return false; }
    // The player's notice: the key's localised text, then the suffix.
    virtual void ShowNotice(const char* key, const char* suffix) {}
    virtual void PostSourceEnable(uint32_t sourceId, bool enable) {}
    // Whether rows of a kind show album art, and the request of a row's art
    // (once per row: the browser sets the row's art-requested flag).
    virtual bool IsGroupArtEnabled(uint32_t kind) { return false; }
    virtual void RequestRowArt(UIPListGroupEntry* row) {}
    // The source-list option that hides the sort icon on source rows.
    virtual bool IsSourceSortHidden() { return false; }
    // An equaliser preset bound to a library item, and opening its set-up.
    virtual bool HasBoundEqPreset(uint32_t kind, uint64_t id) { return false; }
    virtual void ShowBoundEqPreset(uint32_t kind, uint64_t id) {}
    // The list sort widget for a row, as the player's sort widget.
    virtual void OpenSortWidget(IUIPListEntry* row) {}
    // The select buttons of the top-level and sources lists.
    virtual void StartPlaylistRefresh(bool start) {}
    virtual void PostQueueClear(uint32_t kind, uint64_t id) {}
    virtual void PostQueueAiTask() {}
    // The play queue's management: its options applied on Done, in the
    // order dynamic, unique, random, auto, auto clear (each 0 or 1);
    // whether the queue list is open (never loading it); its export as a
    // new M3U8 file in the playlists folder followed by the folder's rescan
    // (false when nothing was written; the rescan is posted anyway); the
    // add-to-playlist chooser of a list (entry 0: the whole list); and the
    // "Playlist" option.
    virtual void ApplyQueueOptions(const uint8_t flags[5]) {}
    virtual bool IsQueueOpen() { return false; }
    virtual bool ExportQueue() { return false; }
    virtual void ShowAddToPlaylist(int32_t kind, uint64_t id, uint64_t entry) {}
    virtual bool IsPlaylistOptionOn() { return false; }
    virtual void RefreshStreaming() {}
    virtual void RefreshSources(bool on) {}
    virtual bool IsRecordTargetSource(uint32_t sourceId) { return false; }
    virtual void SetRecordTargetSource(uint32_t sourceId) {}
    virtual void PostListRefreshByIndex(int32_t category, bool flag) {}
    // The sources dialogs: a scan of any source running, the scan of one
    // (false when none; `state` 0 a full scan, 1 a refresh), and what their
    // rows ask of the player. Without a player nothing scans or changes.
    virtual bool IsScanInProgress() { return false; }
    virtual bool GetSourceScanState(uint32_t sourceId, uint8_t* state) { return false; }
    virtual void SetSourceAutoRefresh(uint32_t sourceId, bool on) {}
    virtual void RenameSource(uint32_t sourceId, const char16_t* name) {}
    virtual void RescanSource(uint32_t sourceId) {}
    virtual void EditSourceFolders(uint32_t sourceId) {}
    // The built-in FTP server's share of a source: whether it can share it
    // (the platform has the server, the source is not ignored and its first
    // folder is local), the source it shares (0: none), and making a source
    // the shared one (0: none; the settings row is marked changed).
    virtual bool CanServeSourceOverFtp(uint32_t sourceId) { return false; }
    virtual uint32_t FtpServerSource() { return 0; }
    virtual void SetFtpServerSource(uint32_t sourceId) {}
    // The chooser a new source is added from; null when none opens.
    virtual IDialogWindow* ShowSourceSelection() { return nullptr; }
    // A named command of the player, without payload or delay ("SOURCE").
    virtual void PostNamedCommand(const char* name) {}
    // The scan indicator's two colours (RGBA, 0..1): the blink colour and
    // the resting one, the theme's "button_led" colour while no scan runs
    // and light yellow while one does; `advance` steps the blink phase.
    virtual void GetScanIndicatorColours(bool advance, float out[2][4]);

    // ---- Song lists: the track list, its pool of song rows, and what a row
    // asks of playback. Without a player there is no track list, no row is
    // made and nothing plays.
    // The main track list's roller and the layer its rows hang in.
    virtual ListRoller* GetTrackListRoller() { return nullptr; }
    virtual ovix::gfx::IRenderableGroup* GetTrackListLayer() { return nullptr; }
    // The list the track list shows (only it refreshes the rows).
    virtual CPlayList* GetTrackListList() { return nullptr; }
    virtual void SetTrackListList(CPlayList* list) {}
    // A new row appended to the player's pool (null when none can be made);
    // the pool in making order; dropping every row (the track list is reset
    // and "DEVENT_TYPE__TRACK_LIST" announced).
    virtual UIPListFileEntry* NewSongRow() { return nullptr; }
    virtual const std::vector<UIPListFileEntry*>* GetSongRows() { return nullptr; }
    virtual void ReleaseSongRows() {}
    // The visible row count of the track list (its roller's N).
    virtual int32_t GetTrackListRowCount() { return 8; }
    virtual SSongRowOptions GetSongRowOptions() { return {}; }
    // The player's map of bound rows: entering marks the row playing when
    // its track is the current one.
    virtual void RegisterSongRow(UIPListFileEntry* row) {}
    virtual void UnregisterSongRow(UIPListFileEntry* row) {}
    virtual int64_t GetCurrentTrackId() { return 0; }
    virtual bool IsPaused() { return false; }
    // The running time text of the current track.
    virtual const char* GetElapsedTimeText() { return ""; }
    virtual int32_t GetTrackRating(int64_t track_id) { return 0; }
    // The browser's current category (10: ratings).
    virtual int32_t GetBrowserCategory() { return -1; }
    // Plays the list at the position (play false on the current track only
    // pauses); false when nothing could be started.
    virtual bool PlayListAt(CPlayList* list, const PLPosition& at, bool play) { return false; }
    // The management dialogs of a song and of the selection, through their
    // creation entries (which answer no dialog until their class exists).
    virtual void OpenSongManageDialog(uint32_t kind, uint64_t list_id, int64_t track_id);
    virtual void OpenMultiselectManageDialog();
    // A list of that kind and id, open or loaded; null when there is none.
    virtual CPlayList* FindOrLoadPlayList(uint32_t kind, uint64_t list_id) { return nullptr; }
    // The track list scrolled: its top row shows the entry of that index
    // (for the fast-scroll slider while it is enabled).
    virtual void OnTrackListScrolled(int32_t top_index) {}
    // List dialogs, their choosers and the dialog creation entries.
    // The player's UI lock, held by every list dialog: while any is held the
    // main screen's pane and the play and top controls stay hidden.
    virtual void TakeUILock() {}
    virtual void ReleaseUILock() {}
    // Clients of the live level analysis.
    virtual void AddRMSClient() {}
    virtual void RemoveRMSClient() {}
    // While the interface is suspended entries and choosers open nothing.
    virtual bool IsUISuspended() { return false; }
    // The player's text entry opened on a text in a keyboard mode (0 text,
    // 1 number); `done` gets the entered text. Null when none opens.
    using TextEntryDone = void (*)(const char16_t* text, void* user);
    virtual IDialogWindow* OpenTextEntry(const char16_t* text, int32_t mode, TextEntryDone done,
                                         void* user) {
        return nullptr;
    }
    // Forgets the done callback of an open text entry.
    virtual void ClearTextEntryDone(IDialogWindow* entry) {}
    // Hands a link to the platform's browser (through the task processor).
    virtual void OpenExternalUrl(const char* url) {}
    virtual bool IsMultiSelectMode() { return false; }
    // The keyboard text, passed on to the open lookup.
    virtual void SetKeyboardText(const char16_t* text) {}
    // The layer list lookups slide in over: the second dialog layer unless
    // the layout is compact, else the first; null for the dialog layer.
    virtual ovix::gfx::IRenderableGroup* GetLookupLayer() { return nullptr; }
    // Rows a dialog's list shows at once.
    virtual int32_t GetDialogRowCount() { return 6; }
    // What the creation entries copy from the player.
    virtual void GetEntrySettings(SDialogEntrySettings& out) { out = SDialogEntrySettings(); }
    // The player's top-control ids (the top-controls chooser copies them).
    virtual void GetTopControlIds(std::vector<int32_t>& out) { out.clear(); }

    // ---- Audio devices: a deleted device configuration leaves the presets'
    // device sets; each then chooses the preset of the current output again.
    virtual void UnbindDeviceFromEQPresets(int64_t device_id) {}
    virtual void UnbindDeviceFromFCPresets(int64_t device_id) {}

    // ---- The playback mode: the loop type and both rewind options handed
    // to the player; true when any changed (its settings row is then
    // marked).
    virtual bool ApplyPlaybackMode(int32_t loop_type, bool plist_once_rewind,
                                   bool sequential_rewind) {
        return false;
    }

    // ---- The sleep timer: the minutes left on the running one (0 when none
    // runs, 1 under a minute), the last non-zero duration Done stored, and
    // the timer started for `minutes` (0 cancels it), a non-zero duration
    // stored as the last with its settings row marked.
    virtual int32_t GetSleepMinutesLeft() { return 0; }
    virtual int32_t GetLastSleepMinutes() { return 0; }
    virtual void StartSleepTimerMinutes(int32_t minutes) {}

    // ---- A track's play range (the track position dialog): what the
    // player and the library know of the entry asked for, false when the
    // player has none of it; Done's values handed back. An entry the list no
    // longer holds changes nothing, but both modes end the pending A-B
    // action, apply the play range and refresh the progress.
    virtual bool GetTrackPositionSource(STrackPositionSource& source) { return false; }
    virtual void ApplyTrackPosition(const STrackPositionApply& apply) {}

    // ---- The wake alarm: the dialog's values handed to the player, which
    // arms the alarm at the time and marks its settings row. The wall clock
    // (Unix seconds) the dialog reads "now" and today's weekday from.
    virtual void ApplyWakeTimer(const SWakeTimerValues& values) {}
    virtual int64_t GetWallClock();
    // Whether the player's interface is in its visible state.
    virtual bool IsUiVisible() { return true; }
    // ---- The top panel's and the DSP bar's buttons, which their choosers
    // edit. Without a player nothing is offered and nothing changes.
    // Whether the top panel offers a control (1 to 28) now.
    virtual bool IsTopControlOffered(int32_t id) { return false; }
    // The top panel's list becomes `ids`: the open strip builds its row
    // again and the interface row is marked for saving.
    virtual void SetTopControlIds(const std::vector<int32_t>& ids) {}
    // The player's DSP button list, in the bar's order, and its default.
    virtual void GetDspButtons(std::vector<util::SDspButtonRecord>& out) { out.clear(); }
    virtual void GetDefaultDspButtons(std::vector<util::SDspButtonRecord>& out) {
        out = util::DefaultDspButtonRow();
    }
    // The DSP button list becomes `buttons`: the main screen's bar shows it
    // and its settings row is marked for saving.
    virtual void SetDspButtons(const std::vector<util::SDspButtonRecord>& buttons) {}
    // A DSP button's localised name ("-/-" when it has none) and image
    // (empty outside 0..8).
    virtual std::string GetDspButtonName(int32_t id) { return util::GetDspButtonLabel(id); }
    virtual std::string GetDspButtonImage(int32_t id) {
        const char* image = util::GetDspButtonImage(id);
        return image != nullptr ? image : "";
    }
};

// The installed host (the defaults when none is); null restores them.
IDialogHost& DialogHost();
void SetDialogHost(IDialogHost* host);

}  // namespace ovix::mp
