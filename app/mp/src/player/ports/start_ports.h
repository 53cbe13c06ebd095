// What the start part (start/start_part_data.h and its operations,
// start/start_operations.h) asks of the rest of the player: of the platform,
// the orientation mask; of the settings, the interface defaults of an older
// library, the options the start goes by, the miscellaneous row's mark and
// the save; of the core and the lists, the rows' load, the library's
// checks, the network, the timers and the posts a start makes; of the DSP,
// its defaults, the automatic gain, the analysis workers, the settings
// load's mark and whether a profile is in force; of the playback and the
// screens, the displays and widgets a start brings into step. The player
// implements it (host/start_port_calls.cpp) and hands it to the part when it
// makes it; the start reaches nothing else of the player.
//
// Threads: the main thread, under the global player lock, unless a call
// says otherwise.
#pragma once

#include <cstdint>
#include <memory>

#include "util/player_context.h"
#include "util/user_data.h"

namespace ovix::mp {
class CPlayer;
}

namespace ovix::sfx {
class ISound;
}

namespace ovix::mp::start {

// The main screen's layouts the start-up pass asks for, and the number of
// the browser's categories (the player's state has the same numbers).
inline constexpr int32_t kLayoutPortrait = 3;
inline constexpr int32_t kLayoutLandscape = 4;
inline constexpr int32_t kBrowserCategoryCount = 13;

// The options the start-up pass and the refresh after it go by, as the
// settings stand when they are asked (the load pass asks after the rows).
struct SStartOptions {
    bool autoRotate = false;
    bool dockLandscape = false;
    bool network = false;     // the player may use the network
    bool ownDevices = false;  // the own renderer or media server is on
    bool history = false;     // the last session comes back
    bool playOnStart = false;
    int32_t playOnStartDelaySeconds = 0;
    bool wakeTimeSet = false;
    uint32_t particleIntensity = 0;
};

class IStartPorts {
public:
    virtual ~IStartPorts() = default;

    // ---- what the part's own marks set off ----
    // The orientation mask handed to the platform (0 any, 1 portrait, 3
    // landscape).
    virtual void SetDockRotation(int32_t mask) = 0;
    // The interface defaults of a library whose settings predate them.
    virtual void ApplyFirstRunDefaults() = 0;
    // The miscellaneous settings row marked for the next save, and the save
    // of every marked row.
    virtual void MarkMiscRowChanged() = 0;
    virtual void SaveSettings() = 0;

    // ---- the settings and the DSP the load pass applies ----
    // The built-in DSP defaults, before the rows override them.
    virtual void ResetDspDefaults() = 0;
    // The host's miscellaneous items, read after the rows.
    virtual void ApplyHostMiscItems() = 0;
    virtual void SetAgpActive(bool active) = 0;
    // Whether the gain (`tempo` false) or the tempo analysis worker exists,
    // and its start for the work queued in the library.
    virtual bool HasAnalysisWorker(bool tempo) const = 0;
    virtual void StartAnalysisWorker(bool tempo) = 0;
    // Set while the pass loads the rows: the DSP setters they reach note
    // nothing in a profile meanwhile.
    virtual void SetDspSettingsLoading(bool on) = 0;
    // A DSP profile is in force (applied, and its record still listed).
    virtual bool DspProfileApplied() const = 0;

    // ---- the screens a start brings into step ----
    // A GUI is built (a start without one brings no screen into step).
    virtual bool InterfaceBuilt() const = 0;
    // The orientation the view size or the platform reported (the host's).
    virtual int32_t ReportedOrientation() const = 0;
    // The category the browser shows (0..12).
    virtual int32_t CurrentBrowserCategory() const = 0;
    // A UPnP device chooser is open.
    virtual bool UpnpChooserOpen() const = 0;
    virtual void ApplyOrientationLayout(int32_t layout, bool force) = 0;
    // The main screen counts as not laid out, so that the next layout runs.
    virtual void ForgetScreenLayout() = 0;
    virtual void RefreshAllCategoryCounts(bool flag) = 0;
    // The prompt of a library without sources (non-zero when it is shown).
    virtual int32_t PromptSourceSetup(int32_t category, bool noticeOnly) = 0;
    virtual void ShowListByRef(const char* text) = 0;
    virtual bool NavigateBrowser(int32_t category) = 0;
    // The category's current place in the browser's stack.
    virtual int32_t BrowserIndex(int32_t category) const = 0;
    virtual void UpdateMeterWidgets() = 0;
    virtual void CheckDatabaseNotice() = 0;
    virtual void SetAnimatedWidgetsRunning(bool running) = 0;
    virtual void RepostViewSize() = 0;
    virtual void UpdateEqWidgets() = 0;
    virtual void PostEqUiRebuild(bool ignored, uint32_t flags, int32_t bandIndex) = 0;
    virtual void RefreshOutputControls() = 0;
    virtual void SetUiVisibility(int32_t state) = 0;
    // Whether the interface shows; and the interface counted as shown
    // without a show's steps (the first refresh's hide then runs its own).
    virtual bool InterfaceVisible() const = 0;
    virtual void CountInterfaceVisible() = 0;
    // Whether the interface is suspended (no input, no drawing; the host's).
    virtual bool InterfaceSuspended() const = 0;

    // ---- the playback ----
    virtual void RefreshMuteDisplay() = 0;
    virtual bool ChangeTrack(uint32_t flags, uint32_t preparedSound,
                             const uint64_t* previousEntryId) = 0;
    virtual void RefreshPlaybackModeState() = 0;

    // ---- what the start-up pass asks of the core and the lists ----
    virtual SStartOptions StartOptions() const = 0;
    // The library's settings rows (nothing without a library), then the
    // feature options and the SMB1 choice as the rows left them.
    virtual void LoadSettingsRows() = 0;
    virtual void ApplyFeatureOptions() = 0;
    virtual void PostAnalysisUpdate() = 0;
    // The idle poll's last answer forgotten; the playback state polled,
    // answering whether it changed from the answer kept.
    virtual void ForgetPollResult() = 0;
    virtual bool TakePlaybackPollChange() = 0;
    // The queued orientation and view-size tasks, run at once.
    virtual void RunViewTasksNow() = 0;
    // The library was made by this start (its language is still to ask).
    virtual bool IsNewLibrary() const = 0;
    virtual bool HasDatabase() const = 0;
    virtual void PromptThemeChoice() = 0;
    // A list is active or a sound is current.
    virtual bool HasListOrSound() const = 0;
    // The all-songs list made current in place of a last list that did not
    // open (nothing while busy or without songs).
    virtual void FallBackToAllSongs() = 0;
    virtual void OpenPlayListByRef(const char* reference) = 0;
    // The network kinds (bits by kind) the library's enabled sources use.
    virtual uint32_t NetworkSourceKinds() const = 0;
    virtual bool IsNetworkUsable() const = 0;
    // A share names its server by a host name (the network must be up).
    virtual bool SharesNeedNetwork() const = 0;
    virtual void PostNetStateCheck(bool forced) = 0;
    // The network outputs' check asked now.
    virtual void ScheduleNetOutputCheck() = 0;
    // A renderer marked for automatic connection waits to be found.
    virtual bool NetOutputAutoConnect() const = 0;
    // The renderer search of the network outputs.
    virtual void PostNetOutputUpdate() = 0;
    virtual void ScheduleFirstRunCheck() = 0;
    virtual void ScheduleUnfinishedScans() = 0;
    virtual void RefreshSourcesAtStart(uint32_t delayMs) = 0;
    // Work queued in the library for the gain (`tempo` false) or the tempo
    // analysis.
    virtual bool AnalysisQueued(bool tempo) const = 0;
    virtual int32_t TimerPeriod(int index) const = 0;
    virtual void ArmTimer(int index, int32_t periodMs) = 0;
    virtual void StopTimer(int index) = 0;
    virtual bool IsPlaying() const = 0;
    virtual void RechooseFrameRateLater() = 0;
    virtual void RefreshState() = 0;
    virtual void RestartFrameClock() = 0;
    virtual void OnUserActivity() = 0;
    virtual void PostWakeLockUpdate() = 0;
    // A day has passed since the news feed's last check, on a platform whose
    // own start does not fetch it.
    virtual bool NewsFetchDue() const = 0;
    virtual void PostNewsFetch(uint32_t delayMs) = 0;
    virtual void PostOutputRateCheck() = 0;
    // The play command, posted as the host would send it.
    virtual void PostPlayOnStart(uint32_t delayMs) = 0;
    virtual void PostScreenUpright() = 0;
    // The main screen's first pages in the order the screen's shape asks.
    virtual void OrderMainPages() = 0;
    virtual void OpenDacModeWindow() = 0;
    // The wake timer's state told on the event bus.
    virtual void AnnounceWakeTimer(bool set) = 0;

    // ---- what the start's recorder link and services ask of the parts above ----
    // The recorder's failure notice, the chain's per-sound part on its
    // monitor, the playback profile it saves first, and the start's route.
    virtual void PostToast(int32_t noticeId, const char* imageName) = 0;
    virtual void ApplyPerSoundDsp(ovix::sfx::ISound* sound) = 0;
    virtual void SelectPlaybackProfile() = 0;
    virtual void OnAudioRouteChange(uint32_t routeMask, int32_t changeKind, bool quiet) = 0;
    // `fn(args)` posted to the main thread (a queued call of the same key
    // replaced with `replace`); false when nothing was posted. Any thread:
    // the recorder's copies answer from their job threads.
    virtual bool PostCall(util::IPlayerContext::MainCall fn, const void* key, UserDataList args,
                          bool replace, uint32_t delayMs) = 0;
    // An event of the named type, with no value, told on the player's bus.
    virtual void NotifyBus(const char* typeName) = 0;
    // The listener's call for the library's deleted sources on the bus, and
    // every call of the listener taken off it (nothing without a bus).
    using BusCallback = void (*)(void* listener, const void* argument);
    virtual void SubscribeSourceDeleted(void* listener, BusCallback callback) = 0;
    virtual void UnsubscribeAll(void* listener) = 0;
    // The player is shutting down.
    virtual bool PlayerClosing() const = 0;
    // The source the FTP server shares (the miscellaneous row marked with it).
    virtual void SetFtpServerSource(int32_t source) = 0;
    // The recorder's rows and its formats' marked for the next save.
    virtual void MarkRecorderRowsChanged() = 0;
    // A library source's tracks changed (a recording was taken in).
    virtual void PostLibraryUpdated(int32_t source) = 0;
    // The lists refreshed after the library caches' reload.
    virtual void PostListsRefresh() = 0;
    // A running scan withdrawn and the queued ones dropped.
    virtual void StopSourceRefresh() = 0;
};

// The player's implementation of the calls (made by the player's construction).
std::unique_ptr<IStartPorts> MakeStartPorts(CPlayer& player);

}  // namespace ovix::mp::start
