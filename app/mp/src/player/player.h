// The central player object: one per process, reached through one global
// pointer, created by the core's start entry after the global services and
// destroyed by its stop entry.
//
// It owns the settings block, the playback state, the interval timers and the
// frame listeners, the open play lists and the output configuration. Threads:
// every operation runs on the main thread (or the background updater) under
// the global player lock unless its comment says otherwise; the task queue,
// the spin-locked cells, the atomics and the lock-carrying containers below
// are the exceptions, each with its own lock.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "oxalib/fstring.h"
#include "oxalib/lists.h"
#include "oxalib/mutex.h"
#include "oxalib/reference_counted.h"
#include "player/core/start_values.h"
#include "player/dsp/dsp_options.h"
#include "player/host/keyboard_state.h"
#include "player/lists/album_art.h"
#include "player/playback/engine_options.h"
#include "player/playback/format_texts.h"
#include "player/rows/settings_row_values.h"
#include "services/spectrum_bands.h"
#include "services/spectrum_peaks.h"
#include "util/player_context.h"
#include "util/speaker_setups.h"
#include "util/user_data.h"

namespace Json {
class Value;
}
namespace ovix {
class IDestroyable;
class IFile;
class IRefCounted;
}  // namespace ovix
namespace ovix::sfx {
class IDriver;
class ISound;
class IEffect;
struct SAudioDeviceInfo;
struct SEffectDescriptor;
struct SEffectParams;
struct SSoundPlaybackInfo;
}  // namespace ovix::sfx
namespace ovix::sfx::mini {
struct SDeviceMatch;
}
namespace ovix::gfx {
class IGUIItem;
class IGUIManager;
class ILineGroup;
class IParticleGroup;
class IRenderableGroup;
class IRectangle;
class ITexture;
class IVertexGroup;
struct SGUIEvent;
}  // namespace ovix::gfx
namespace oxautil {
class EventObject;
class EventQueue;
}  // namespace oxautil

namespace ovix::mp::util {
struct STrackText;
}
namespace ovix::mp::ui {
class IListSelectDialog;
}

namespace ovix::mp {

class CBpmDetector;
class CEventBus;
class CPlayerPassiveUpdater;
class IBackgroundFrameHost;
class CTaskQueue;
class EQPresetList;
class CNormalize;
class COutputDevice;
class CPlayList;
class SLyricsList;
class CPlaylistFile;
class IDialogWindow;
class IUIPListEntry;
class ListView;
struct PLEntry;
struct PLPosition;
class UIPListFileEntry;
class UIPListGroupEntry;
class ISecondTickObject;
class IUpdateTarget;
struct SAudioDeviceEntry;
struct SCompressorPreset;
struct SDspState;
struct SEQPresetRef;
struct SEqBandBlock;
struct SEqBinding;
struct SEqPanelState;
struct SEqPlotState;
struct SEqPresetListState;
struct SGenAiReply;
struct SItemArt;
struct SRating;
struct PLEntry;
// A change of the play range kept for one track: what is added to its
// entry's start and length (ms).
struct SPlayRange {
    uint64_t trackGuid = 0;
    int64_t startAdded = 0;
    int64_t lengthAdded = 0;
};
struct SRadioStation;
struct SScreenMetrics;
struct SStreamInfo;
namespace upnp {
struct SDevice;
}

// The values of the settings rows the player keeps as plain fields; each field
// carries its row key's name ("SETTING__OPT" widget toggles as Opt<key>, the
// tempo and reverb keys as Tempo<key> and Reverb<key>, the equaliser's
// "Enabled" as EqEnabled).
struct SSettingsBlock {
    // Texts the initialiser empties: two near the start, one after the
    // network buffer values, and the output options' text.
    std::string leadTexts[2];
    std::string netText;
    std::string outOptionText;
    int32_t outOptionValue = 0;
    const util::SSpeakerSetup* outSpeakerSetup = nullptr;
    bool AGP = false;
    float AGPSens = 0.0f;
    bool AGPResetGain = false;
    float AGPResetGainValue = 0.0f;
    int32_t DitherType = 0;
    bool CrossfadeManual = false;
    int32_t CrossfadeIn = 0;
    int32_t CrossfadeOut = 0;
    bool EqEnabled = false;
    int32_t PresetBindSpeaker = 0;
    int32_t PresetBindJack = 0;
    int32_t PresetBindA2DP = 0;
    int32_t PresetBindHDMI = 0;
    int32_t PresetBindUSB = 0;
    int32_t PresetBindUPNP = 0;
    bool BodePlotSpec = false;
    float TempoValue = 0.0f;
    float TempoValuePS = 0.0f;
    int32_t ReverbId = 0;
    float ReverbMixLevel = 0.0f;
    bool PbMode = false;
    int32_t PbModeType = 0;
    bool Shuffle = false;
    bool PlistOnceRewind = false;
    int32_t TrackFmt = 0;
    bool TrackNr = false;
    int32_t DspWidgets = 0;
    int32_t FreqScaleType = 0;
    float SpectrScale = 0.0f;
    bool LockDSPPlot = false;
    bool PbModeToggle = false;
    int32_t BodePlotMin = 0;
    bool PbModeButton = false;
    bool ShuffleModeButton = false;
    bool ScrollTags = false;
    bool AutoHidePlayCtrl = false;
    bool SwipeTrack = false;
    bool PNowColorBG = false;
    bool GroupSwitchModeButton = false;
    bool OnScreenCtrls = false;
    int32_t Weekdays = 0;
    bool GuessMetadata = false;
    bool NoMusicBackup = false;
    bool OptClock = false;
    bool OptSleepTimer = false;
    bool OptWakeTimer = false;
    bool OptPlaylist = false;
    bool OptQueue = false;
    bool OptNetwork = false;
    bool OptRecentlyAdded = false;
    bool OptRecentlyPlayed = false;
    bool OptMostPlayed = false;
    int32_t FastSeekTime = 0;
    int32_t RewindPCT = 0;
    int32_t StopFadeOut = 0;
    int32_t VibratorDur = 0;
    int32_t ActiveFPSSleepTime = 0;
    bool ReplayGain = false;
    bool ReplayGainAlbumList = false;
    bool AutoRotate = false;
    bool RotateDockLandscape = false;
    bool LockScreenAArt = false;
    float ListDamping3 = 0.0f;
    bool SwipeScreen = false;
    bool SwipePlay = false;
    bool UIListDemo = false;
    int32_t UIGroupAArt = 0;
    int32_t GroupAllSongs = 0;
    float EQSensitivity = 0.0f;
    bool JackAutoStop = false;
    bool MediaButton = false;
    float MediaButtonSignalVolume = 0.0f;
    bool A2DP = false;
    bool AVRCP = false;
    int32_t PlayOnStartDelay = 0;
    bool HWGainSlider = false;
    bool ProximityCtrlUI = false;
    float AudioFocusVolume = 0.0f;
    int32_t SfxFrequency = 0;
    bool Upmix = false;
    bool SfxDSDVolCtrl = false;
    bool TapHideCtrl = false;
    bool TapTitleCtrl = false;
    bool TrListTrackNr = false;
    bool TrListAlbumInAlbum = false;
    bool TrListTime = false;
    int32_t CtrlColor = 0;
    float CtrlAlphaB = 0.0f;
    float CtrlAlphaT = 0.0f;
    bool LyricsWakeLock = false;
    bool LyricsTs = false;
    bool ClockWakeLock = false;
    bool NetSMB1 = false;
    bool NetMeta = false;
    bool UPnPMetaFileFallback = false;
    bool NetPreferDirect = false;
    bool UPnPDMR = false;
    bool UPnPDMS = false;
    int32_t NetSrcUpdDelay = 0;
    int32_t NetBufferSize = 0;
    int32_t NetBufferPreload = 0;
    bool UPnPPushTags = false;
    bool OutReplaceDevVolume = false;
    int32_t OutVolumeLimit = 0;
    int32_t UPnPStreamSizeType = 0;
    int32_t OutFrequency = 0;
    bool NormGain = false;
    bool NormDCOffset = false;
    bool NormGainR128 = false;
    bool NormStrict = false;
    float NormGainRef = 0.0f;
    bool EQPresetListFilerGenre = false;
    bool EQPresetListFilerAlbum = false;
    bool EQPresetListFilerFolder = false;
    bool USBReplaceVolume = false;
    bool USBVolumeCtrl = false;
    int32_t Service = 0;
    bool SfxGenericDRV = false;
    bool Sfx32BitOutput = false;
    // The output stage's keys (SETTING__MISC `Balance`, `PhaseInv` as its
    // switch and channel mask, `ReverseStereo`).
    float Balance = 0.0f;
    bool PhaseInv = false;
    uint32_t PhaseInvMask = 0x563F;
    bool ReverseStereo = false;
    // The equaliser row's SETTING__EQ `PresetIdUnb` (the last free preset
    // made current, -1 none), `PlotEQSumm` and `SliderStep` (dB, 0 for no
    // step).
    int32_t PresetIdUnb = -1;
    bool PlotEQSumm = false;
    float SliderStep = 0.0f;
};

class CPlayer {
public:
    // One interval timer: period 0 means disarmed.
    struct SIntervalTimer {
        int32_t period = 0;
        int32_t elapsed = 0;
    };
    struct SBrowserLayer;
    // The screens own the layer's type; the player frees its stacks through
    // them.
    struct SBrowserLayerFree {
        void operator()(SBrowserLayer* layer) const;
    };
    using BrowserLayerPtr = std::unique_ptr<SBrowserLayer, SBrowserLayerFree>;
    struct SSoundObjInfo;
    // A source being scanned: the state byte its scan reported (1 for a
    // refresh, 0 for a full scan).
    struct SrcScanProgress {
        uint8_t state = 0;
    };
    // A play list named by its kind and id.
    struct SListRef {
        int32_t kind = 0;
        int32_t id = 0;
    };
    // A place in a play list: its group and the entry within it.
    struct SListPosition {
        int32_t group = 0;
        int32_t entry = 0;
    };
    // A library item an equaliser preset binds to: category 3 genre, 5 album,
    // 9 folder.
    struct SLibraryItem {
        int32_t category = 0;
        int64_t id = 0;
    };
    // The line and area colours of one equaliser band.
    struct SColourPair {
        uint32_t line = 0;
        uint32_t area = 0;
    };
    struct SSpectrumRates {
        int32_t display = 0;
        int32_t output = 0;
    };
    struct SOutputFormat {
        int32_t sampleKind = 0;
        int32_t channels = 0;
        int32_t bits = 0;
        int32_t validBits = 0;
        int32_t rate = 0;
    };
    // What a survey of the network sources found.
    struct SNetSourceSurvey {
        int32_t smbUnreachable = 0;
        int32_t smb = 0;
        int32_t upnpServerMissing = 0;
        int32_t upnp = 0;
        int32_t otherUnreachable = 0;
        int32_t other = 0;
        bool smbAddressSilent = false;
    };
    // Generated replies name tracks by small numbers; this maps them back.
    using TrackIdMap = std::unordered_map<uint32_t, uint64_t>;
    using OpenListMap = std::map<uint64_t, CPlayList*>;
    // Called with the user data when a volume fade ends.
    using FadeCompletion = void (*)(void* userData, int32_t argument);
    // A main-screen panel button: its kind, on, shown.
    struct SPanelButton {
        int32_t kind = 0;
        bool on = false;
        bool shown = false;
    };

    static constexpr int kTimerCount = 12;
    static constexpr int kTextTableCount = 15;
    static constexpr int kCategoryCount = 13;
    // Settings-dirty bits written at shut-down besides the marked ones: play
    // list, play-list position, queue, miscellaneous.
    static constexpr uint32_t kShutdownSaveBits = 0xFu << 17;
    static constexpr uint32_t kBrowserPositionBit = 17;

    // Sets the global player pointer and fills the defaults. Throws only
    // what an allocation throws.
    CPlayer();
    ~CPlayer();
    CPlayer(const CPlayer&) = delete;
    CPlayer& operator=(const CPlayer&) = delete;

    // Life: the stop entry calls Shutdown before destruction; ReleaseUi runs
    // each time the surface goes. Shutdown answers whether its save of the
    // settings was written.
    bool Shutdown();
    void ReleaseUi();
    void ReleaseUiAndSave();
    static void InitSettingsBlock(SSettingsBlock& block);
    // Closes the output device's descriptor and forgets it.
    void CloseDeviceDescriptor();
    // The player's half of the utilities' context (installed while it lives).
    util::IPlayerContext& Context();

    // Frame loop, task queue, commands, engine life and settings saving: wired
    // to the runtime's task queue, event bus and background updater.
    void AddUpdateTarget(IUpdateTarget* target);
    void AddUpdateTargetWithInterval(IUpdateTarget* target);
    // Removes and releases every queued browser-position save.
    void CancelBrowserPositionSave();
    bool CanRestartEngineNow() const;
    void CancelFrameInterval(uint64_t& handle);
    int32_t ChooseFrameInterval(int32_t requestedMs);
    void DiscardAllTasks();
    void DropQueuedTasks(int32_t taskType);
    void ExecuteCommand(oxautil::EventObject* task);
    int32_t GetFrameIntervalBackground() const;
    void OnFrame();
    // The timer rule: true when the timer's period is not 0 and its elapsed
    // time reached it with some time counted; a due timer starts counting
    // from 0 again. An index past the table is never due.
    bool TakeDueTimer(int index);
    // The one-second work of the clock timer.
    void OnSecondTick();
    // The per-frame playback update (engine reports, playback timers, ramps).
    void UpdatePlayback();
    // The wall-clock time of the last clock tick (Unix seconds); any thread.
    int64_t GetTimestamp() const;
    // Stops and deletes the background updater when one exists.
    void StopPassiveUpdater();
    // Sets (time > 0), stops (0) or, without a time, steps the sleep timer by
    // the sleep button's rule.
    void SetSleepTimer(const int32_t* timeMs);
    // Blinks the long-operation indicator (mode -1: the periodic call).
    void UpdateLongOpIndicator(int32_t mode);
    // The two colours of the long-operation indicator (RGBA, 0..1): the
    // theme's, or while a long operation runs the blink colours; `toggle`
    // flips the blink phase first.
    struct SIndicatorColours {
        std::array<float, 4> first{};
        std::array<float, 4> second{};
    };
    SIndicatorColours GetIndicatorColours(bool toggle);
    bool IsLongOperationRunning();
    bool PostCall(util::IPlayerContext::MainCall fn, const void* key, UserDataList args,
                  bool replace, uint32_t delayMs);
    void PostCommand(int32_t commandId, uint32_t flags, int32_t firstArgument,
                     int64_t secondArgument, int32_t delayMs);
    void PostEngineRestart(bool runNow, uint8_t value);
    void PostNamedCommand(const char* name, const uint8_t* buffer, int32_t size, int32_t delayMs);
    bool PostTask(oxautil::EventObject* task);
    void PostTaskDelayed(oxautil::EventObject* task, int32_t delayMs);
    void PostTaskReplace(oxautil::EventObject* task);
    void QueueCommand(int32_t command, int32_t firstArgument, int32_t secondArgument);
    void ReapplyEngineSettings();
    void RearmFrameTimer();
    void ReleaseEngine();
    void ReleaseTask(oxautil::EventObject* task);
    void RemoveQueuedCommands(int32_t command);
    void RemoveUpdateTarget(IUpdateTarget* target);
    void RemoveUpdateTargetWithInterval(IUpdateTarget* target);
    void RequestFrameInterval(uint64_t& handle, int32_t ms);
    void RunCommandNow(int32_t command, int32_t first, int32_t second);
    void RunTask(oxautil::EventObject* task);
    // The event bus the player owns: subscribe its handlers and dispatch
    // events on it by their type names.
    void SubscribeOnBus(const char* typeName,
                        void (*callback)(void* listener, const void* argument));
    void DispatchOnBus(const char* typeName, const void* argument);
    void DestroyEventBus();
    // The player's handler of "DEVENT_TYPE__CLEAR_SEARCH": releases the open
    // search-result lists. `listener` is the player.
    static void OnBusEvent(void* listener, const void* argument);
    bool SaveSettings(bool now);
    // The 64-bit processing switch ("Sfx64Bit"): true when it changed; saves
    // the miscellaneous row and restarts the engine with the other build.
    bool Set64BitEngine(bool on);
    void SetActiveFrameInterval(int32_t ms);
    int32_t StartEngine(bool initialRoute, uint32_t routeMask);
    // The stop entry's last engine step, run after the player is gone: releases
    // the outputs and the sounds and shuts the engine's system down.
    static void StopEngine();
    void ShutdownEngine();
    void LoadEngineOptions();
    void LoadNetworkOutputOptions();
    void ApplyDriverOptions(uint8_t* dopOut, bool exclusiveOff);
    uint32_t SelectPcmToDsdRate(const ovix::sfx::SAudioDeviceInfo& device);
    SOutputFormat GetDisplayFormat(const SOutputFormat& format);
    void ResolveDeviceFormat(int32_t kind, std::vector<ovix::sfx::SAudioDeviceInfo>& found);
    void SetRecorderOwnsOutput(bool owns);
    void SetRecorderOutput(ovix::IFile* output);
    void SaveRecorderDeviceSettings();
    uint64_t StopEngineForRestart(int32_t mode);

    // Playback: sounds, transport, track change, volumes and the play state.
    void ApplyCurrentTrackGain();
    void ApplyOptionalFeatures(bool apply);
    void ApplyPlayRange(const SPlayRange* range);
    void ApplyTrackGain(bool flag);
    bool AttachOpenedSound(uint32_t soundHolder);
    bool BeginPresetFileImport(SEQPresetRef* targetPresetReference, int32_t kind1Eq);
    void CancelSleepTimer();
    void ChangeGain(bool ramp, float db);
    bool ChangeTrack(uint32_t flags, uint32_t preparedSound, const uint64_t* previousEntryId);
    void ClearTrackDisplay(uint32_t flags);
    void CloseCurrentSound(bool cancelPreload, bool clearTimes, bool releaseLater);
    void CreateSound();
    uint32_t CreateSoundObject(const char* path, ovix::IFile* file, const char* sourceKey,
                               bool attachOutput, const std::pair<int64_t, int64_t>* resumePosition,
                               const char* mimeType, uint32_t options);
    void EndPendingAction();
    void EndRunningFade();
    void EndSkip();
    void EnqueueNext(IUIPListEntry* entry);
    void FillDriverMatch(ovix::sfx::mini::SDeviceMatch* match, int32_t direction);
    void FillDriverOptions(const SAudioDeviceEntry* device, bool flag);
    void FlushSoundReleases();
    int32_t GetBackgroundWorkMask() const;
    int64_t GetCurrentTrackId() const;
    std::pair<uint32_t, uint32_t> GetDecoderOptions() const;
    bool GetFormatInfo(uint32_t& bitrateKbps) const;
    std::string GetLocalRoots() const;
    int32_t GetSleepTimerLeftMs() const;
    void HandleHardwareKey(int32_t character);
    bool HasActiveTimer() const;
    bool HasBackgroundWork(uint32_t& mask) const;
    void ImportPreset(int32_t kind);
    void InsertAfterCurrent(CPlayList* list);
    bool IsAudioActive() const;
    bool IsDopSound(uint32_t soundSlot) const;
    bool IsIdleForRestart() const;
    void MarkPendingStart();
    void OnSurfaceStateChanged(int32_t newState, int32_t oldState);
    void OnUserActivity();
    // Plays a path or URL handed over outside the browser; `playlistFile`
    // is the read state of a URL open, or null.
    void OpenAndPlay(const char* pathOrUrl, uint32_t sound, bool rememberAsStation,
                     const SRadioStation* station, bool play, CPlaylistFile* playlistFile);
    void PlayUrl(const char* url, bool queued, const void* extras, bool openFlag);
    int32_t PollPlaybackState();
    void PostContentChanged();
    void PostDbUpdated(int32_t sourceId, bool quiet, bool openAllSongs, bool thirdFlag);
    void PostNowPlayingUpdate();
    void PostPlatformMessage(const char* name, bool immediate);
    void PostPlayCount();
    void PostPresetFilePicked(const char* path);
    void PostReopenTrack();
    void PostServiceEventFlush();
    void PostVolumeChange(int32_t percent, bool fromPlatform);
    bool ReadNamedSetting(const char* name, std::string& value);
    // Settings addressed by name: the platform shell reads player settings
    // as text. ReadNamedSetting tries the table of announced names (by the
    // name's hash), then ReadSettingText's fixed names (exact, with case),
    // then the device identifier; true when `value` was appended to.
    void RegisterNamedSettings();
    bool ReadSettingText(const char* name, std::string& value);
    using NamedSettingReader = void (*)(const CPlayer&, std::string&);
    std::unordered_map<uint32_t, NamedSettingReader> namedSettings;  // filled once, at construction
    // The open output driver's audio session (its control 6; 0 without a
    // driver or when it refuses), stored by the device-change handling and
    // read from any platform thread.
    std::atomic<int32_t> outputAudioSession{0};
    // The opened output device offers its own volume (device-change handling).
    bool outputOwnVolume = false;
    void RefreshPlayState();
    void RefreshState();
    // Polls the playback state (re-arming the frame-rate timer when the
    // result changed), then runs RefreshState; the recorder calls it when a
    // capture starts or ends.
    void PollAndRefresh();
    void RefreshTrackTags(int32_t mode);
    void RefreshVolumeDisplay();
    void ReopenCurrentTrack();
    // Posts the last view size again (a rebuild's layout).
    void RepostViewSize();
    // Queues the gain correction after an output peak overshoot; a queued
    // one keeps the larger value. Any thread.
    void PostPeakOvershoot(float overshootDb);
    void RequestFileDeletion(const char* path);
    void RewindCurrentSound();
    void SeekToFraction(int32_t position, bool updateProgress, bool report);
    void SetA2dpOption(bool value, bool notify);
    void SetAppRunState(int32_t state);
    void SetDirtyFlag(uint32_t bit);
    void SetFreqScaleType(int32_t type);
    void SetGlobalVolume(int32_t millibel, bool writeSlider, bool apply);
    void SetHwGainSlider(bool on);
    // Whether the gain control shows the preamp slider (the main screen's
    // PREAMP switch); stored unless `doNotStore`.
    void SetGainSliderShown(bool shown, bool doNotStore);
    void SetLanguage(const char* locale, bool fromFile);
    void SetLoading(bool loading);
    void SetPendingUrl(const char* url);
    void SetPlayLock(bool on);
    void SetPlaybackMode(bool loopOn, bool doNotStore, bool notify);
    // The loop type (ELoopType); true when it changed.
    bool SetPlaybackModeType(int32_t loopType);
    void SetPowerLock(bool on);
    void SetPreferDirect(bool on);
    void SetProximityControl(bool value, bool notify);
    void SetReplayGainDefaultValue(float db);
    void SetReplayGainType(uint32_t flags);
    void SetScrobbling(bool on, bool notify);
    // The device volume as the platform's volume command, the volume task
    // and the DSD set-up set it: SetDeviceVolume with the same arguments.
    void SetVolumePercent(int32_t percent, bool updateSlider, bool setHardware, bool setPlatform);
    void ShareFile(const char* path, const char* name);
    void StartBackgroundKeepAlive();
    // The suspend, resume, network-state and USB services.
    // Keeps the process alive in the background while work is pending (a
    // silent output and the terminate check); false when refused.
    bool EnterBackgroundKeepAlive();
    void PostResume();
    // Follows the network's availability: the outputs, the network services,
    // the FTP share and "DEVENT_TYPE__NETWORK_STATE" on every change.
    void SetNetworkAvailable(bool available);
    // Releases a USB output device (output kind 17) and closes its handle.
    void CloseUsbDevice();
    // State 1 active, 2 lowered, 0 lost; `restoreVolume` sets the main
    // sub-mix back to 1.
    void SetAudioSessionState(int32_t state, bool restoreVolume);
    // Starts the active master mix again (option 8 when the sound changed
    // since the suspension or a crossfade is set).
    void RestartOutput();
    // Stops the active master mix; `releaseNow` also runs the queued sound
    // releases.
    void StopOutput(bool releaseNow);
    void PostWakeLockUpdate();
    // Drops the queued follow-ups of asynchronous load results (task 54).
    void DiscardPendingLoadFollowUps();
    // Destroys the background keep-alive output when it exists and refreshes
    // what depends on it.
    void ReleaseBackgroundKeepAlive();
    int32_t StartPassiveUpdater();
    void StartPresetImport(SEQPresetRef* preset, int32_t kind);
    void StartSleepTimer(const int32_t* durationMs);
    // The name the commands and the list start use for Play.
    bool StartTrack(int32_t mode) { return Play(mode); }
    // The output fade: a ramp of the output's level (0 ms means 500); true
    // when it started. A second one while one runs is refused.
    bool StartVolumeFade(int32_t durationMs, FadeCompletion completion, int32_t argument,
                         void* userData, float fromVolume, float toVolume);
    bool StopPlayback(uint32_t requestFlags, int32_t argument);
    void StopSoundState(bool dropRetired);
    void UpdateNowPlayingInfo();
    void UpdateReplayGainState();

    // The track change, the start of an entry and the set-up of its sound.
    // Sounds are handles of the engine client's sound table; the player owns
    // the table entries of the current and the preloaded sound. Main thread
    // under the global player lock.
    bool StartQueueEntry(bool usePreloaded, uint32_t soundInAdvance);
    static uint32_t GetMqaOriginalRate(uint32_t sound);
    bool PlayEntry(PLEntry* entry);
    bool StartEntryOrCrossfade(PLEntry* entry, bool& crossfaded);
    void NextTrack();
    void PreviousTrack(bool keepPosition);
    bool MoveToPrevious();
    PLEntry* FindNextEntry();
    bool CanPrepareTransition(PLEntry* entry);
    void StartCrossfade();
    void ArmPreload(PLEntry* entry);
    // `sound` is the current sound the preload was linked to (0: none).
    void CancelPreloadedSound(uint32_t sound, bool release);
    bool IsSameFileContinuation(PLEntry* entry);
    // Crossfade is on and the current sound is not DSD over PCM.
    bool IsCrossfadeActive() const;
    // Loop one track (see the loop modes).
    bool IsRepeatTrackMode() const;
    void SetupCurrentSound(PLEntry* entry, uint32_t sound, bool stream, bool smb, bool upnp,
                           bool ftp);
    void StoreTrackDuration();
    void UpdatePitchEffect(bool rebuild);
    void SetPseudoStereo(bool on);
    void SetEffectChainEnabled(bool on);
    void SaveEffectStates();
    bool IsLiveSource() const;
    int32_t ApplySoundSettings(PLEntry* entry, uint32_t sound);
    uint32_t ChooseOutputRate(uint32_t sound, bool isDop, uint32_t mqaRate);
    // The sample rate the output driver runs at, 0 when none is open.
    static uint32_t GetDriverRate();
    // The seek repetition of a held fast-forward or rewind.
    void StartSeekRepeat(int32_t step, bool delayed);
    void StopSeekRepeat();
    void SeekRepeatTask(oxautil::EventObject* task);
    // Runs the stop's state refresh: polls the play state and re-arms the
    // timers that follow it.
    void RefreshStopState();
    // The end of a stop's fade-out; `userData` is the stop's record.
    static void OnStopFadeOutDone(void* userData, int32_t argument);
    // Neighbours of the track change (callbacks); the track texts are the
    // commands', the list operations the play lists' (below).
    void AttachDSPDataListener();
    // Installs the player's sound callback on a sound, or its stop callback
    // on a sound the player retires.
    void InstallSoundCallback(uint32_t sound, bool retiring);

    // The transport of the current sound: start, stop, rewind, close, seek.
    // The current sound, or null when the handle is 0, stale or past the
    // engine client's table.
    ovix::sfx::ISound* GetCurrentSoundSlot() const;
    // Starts or resumes the current sound; mode 2 (in bits 0 and 1) starts a
    // renderer list (kind 23) through a posted call instead. True when
    // playback started or an open is pending.
    bool Play(int32_t mode);
    // Timer 9: applies the progress slider's pending seek.
    void ApplyPendingSeek();

    // The per-frame playback update's reactions. The pending flags are the
    // engine threads' reports (kPending*), handled on the next frame.
    static constexpr int kPendingStopped = 0;
    static constexpr int kPendingRewound = 1;
    static constexpr int kPendingStarted = 2;
    static constexpr int kPendingNextStarted = 3;
    static constexpr int kPendingFlagCount = 4;
    static constexpr uint32_t PendingBit(int flag) { return 1u << flag; }
    // Any thread: sets or clears one pending flag.
    void SetPendingFlag(int flag, bool value);
    bool IsPendingFlagSet(int flag) const;
    void OnPlaybackStarted();
    void OnPlaybackStopped();
    // Moves to the next playable entry of the active list and starts it;
    // true when an entry started or is being opened.
    bool PlayNextEntry(bool stopFirst);
    // Whether the end of the current track repeats it (loop switch on and
    // mode Track, or mode List with one entry outside a dynamic queue, or no
    // list at all; never for a renderer list).
    bool RepeatsThisTrack() const;
    // Whether the loop switch keeps the track from moving on by itself
    // (modes Single and SingleNext, which count only while the switch is on).
    bool HoldsOnThisTrack() const;

    // The sleep timer, the three level ramps, the next-track preload and the
    // analysers' feed.
    void OnSleepTimerExpired();
    void UpdateSleepTimerDisplay();
    void UpdateVolumeRamp(uint32_t deltaMs);
    void UpdateSoundGainRamp(uint32_t deltaMs);
    // Once a second: preloads the next track when the played fraction
    // reached the preload fraction.
    void CheckPreopenNext();
    // Creates and links the next sound (the given entry, else the list's
    // next); true when it is prepared and linked to the current one.
    bool PreopenNextTrack(uint32_t sound, PLEntry* entry);
    void UpdateAnalyserFeed();

    // The play position, the seek and the time texts.
    bool GetPlaybackInfo(ovix::sfx::ISound* sound, ovix::sfx::SSoundPlaybackInfo& out, bool quick);
    // The position in ten-thousandths of the track (0 to 10000).
    int32_t GetPositionFraction();
    // Seeks to a fraction in ten-thousandths or, when it is 0, to a time in ms.
    void SeekSound(uint32_t sound, int64_t fraction, int64_t timeMs);
    // The time texts in the short (mm:ss) or the long (hh:mm:ss) form.
    void UpdateTimeTexts(bool longForm = false);
    void RefreshPlaybackInfo();
    void ChooseTimeFormat(const ovix::sfx::SSoundPlaybackInfo& info);
    void PostAlbumArtRefresh();
    // Hands one reference of a sound to the main thread, which drops it 5000
    // ms later (so a fade can finish). Any thread.
    void PostSoundRelease(ovix::IRefCounted* sound);

    // Play lists, the queue, library categories, the browser and sources.
    void ActivatePlayList(CPlayList* list, bool start, bool applyModes);
    void AddFolderSources(const std::vector<std::string>& folderUrls);
    void AddMostPlayed(uint64_t trackId);
    void AddRecentlyPlayed(uint64_t trackId);
    int32_t AddToQueue(IUIPListEntry* entry, uint32_t flags);
    void AppendToQueue(CPlayList* list, bool wasOpen);
    void AutoAddSources();
    bool BrowserBack();
    bool BrowserForward();
    void BuildBrowserPositionString(int32_t category, std::string& text);
    bool BuildLibraryJson(Json::Value& library, Json::Value& replyTemplate, TrackIdMap& idMap);
    void BuildResumeReference(std::string* text);
    // The browser position text of the current category.
    void BuildBrowserReference(std::string& text);
    void CancelSourceScans(int32_t sourceId) { StopSourceScan(static_cast<uint32_t>(sourceId)); }
    void ClearPlayList(int32_t kind, int32_t id);
    SBrowserLayer* CreateBrowserLayer(IUIPListEntry* row, SBrowserLayer* parentLayer,
                                      int32_t category, uint64_t itemKey, bool gridFlag);
    void DeleteFileFromStorage(const char* path);
    void DeleteFolderFromStorage(const char* path, bool recursive);
    void DetachPlayListReferences(CPlayList* list);
    void EditSourceFolders(int32_t sourceId);
    void EnqueueSelection(CPlayList* queue, bool afterPlaying);
    // Fill the folder stack's layer at `index` with a folder's contents or
    // the library's folders; the number of rows added.
    int32_t FillFolderLayer(uint64_t folderId, int32_t index);
    bool FillRadioDirectoryLayer(ListView* listView, int32_t directoryId);
    int32_t FillSourceFoldersLayer(int32_t index);
    CPlayList* FindOrLoadPlayList(int32_t listKind, uint64_t id, CPlayList** loaded);
    CPlayList* FindPlayList(int32_t kind, uint64_t id);
    CPlayList* FindPlayListByKey(uint64_t key);
    CPlayList* FindQueuePlayList(uint64_t id, bool load);
    SBrowserLayer* GetCurrentBrowserLayer();
    uint64_t GetCurrentFolderId() const;
    int32_t GetCurrentRating() const;
    // The list view that takes scroll and arrow input: the topmost open
    // dialog's that has one, else the browser's while the main screen shows
    // its first page; null when there is none.
    ListView* GetFocusedListView();
    uint32_t GetMultiSelectCount() const;
    void GetScanIndicatorColours(bool advanceBlink);
    void GetSoundSourceName(uint32_t sound, std::string& text) const;
    bool GetSourceScanState(uint32_t sourceId, uint8_t* state);
    bool IsLibraryCategoryOptional(int32_t category) const;
    bool IsQueueActive() const;
    bool IsScanInProgress() const;
    bool IsSourceJobRunning();
    void JumpToLetter(int32_t character);
    bool LoadListItemArtwork(int32_t listKind, uint64_t itemId, SItemArt*& record);
    // Browser row artwork (item_artwork.cpp): a row's one request, the
    // resolution on any thread (a group's first album may be given; else
    // the main thread looks it up), and the per-item cache.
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
    void OnPlaylistFileRemoved(int32_t id);
    void OnResumeFromSuspend();
    bool OpenAllSongs(bool ignored, bool prompt);
    void OpenBrowserItem(IUIPListEntry* row, uint32_t flags);
    // Shows a lyrics list in the lyrics view, replacing an open one; the
    // view takes its own reference. Null when none opens.
    IDialogWindow* OpenLyrics(SLyricsList* lyricsList);
    // Builds the list of a kind and id (into `existing` when given) and, with
    // `registerList`, registers it; null when it cannot be loaded or another
    // list already holds its key (a new list is then released).
    CPlayList* OpenPlayList(int32_t kind, uint64_t id, bool registerList, CPlayList* existing);
    // Reads the library's playlist file `id` into the list (kind 2); an
    // existing empty file opens without entries. Free of player state.
    bool OpenPlaylistFile(uint64_t id, CPlayList* list);
    void OpenPlayListByRef(const char* referenceText, bool force);
    IDialogWindow* OpenTextEntryDialog(const char16_t* text, int32_t mode);
    bool PlayListEntry(CPlayList* list, const SListPosition* position);
    bool PlayRadioStation(uint64_t stationId, const char* url);
    bool PopBrowserLayer(int32_t category, bool allowEmpty);
    void PostClearList(SListRef list);
    void PostFolderAccess(const char* path, bool granted, bool addAsSource);
    // A track goes into (`added`) or out of the tempo lists of its tempo;
    // any thread.
    void PostBpmListUpdate(uint64_t trackId, bool removed, bool added, int32_t tempoBpm);
    // Sweeps the library's rows that no track uses a second after the last
    // call; any thread.
    void PostOrphanCleanup();
    // Asks for the news feed when the last fetch is more than a day old;
    // whether it asked. Any thread.
    bool PostNewsFetchIfDue();
    // The own network services' event pass (83), half a second after the
    // last request; any thread.
    void PostUpnpCheck();
    // The network interface choice ("NetPreferDirect"): a change takes the
    // network down at once and, when it was reachable, up again 3 s later.
    void SetLanOption(bool value);
    // The news feed's advert option ("ShowAdverts"); a change marks the
    // miscellaneous settings row.
    void SetNewsOption(bool value);
    // While no library source job is queued or running, the recorder brings
    // its recordings folder into the library.
    void RefreshRecordingsSource();
    void PostFollowSourceRate();
    void PostLibraryRefresh(bool first, bool second);
    void PostListRefresh(int32_t listKind, int32_t delayMs);
    void PostListRefreshByIndex(int32_t categoryIndex, bool flag);
    void PostListStep(int32_t step);
    void PostListsRefresh(bool ignored, bool rebuildMainList, bool resetArt);
    // With a list (its reference moves to the task): installs it as the
    // current track's lyrics. Without: asks for the current track's lyrics
    // (or lets them go when they are not wanted). Any thread.
    void PostLyrics(SLyricsList* lyricsList);
    // The body of the lyrics task: installs a found list, or starts the search
    // for the current track's lyrics.
    void LyricsTask(SLyricsList* lyricsList);
    void PostPlaylistFolderScan();
    void PostRatingRefresh();
    void PostResumeCheck();
    void PostSaveBrowserPosition();
    void PostSetRating(uint64_t trackId, int32_t rating);
    void PostSourceEnable(uint32_t source, bool disable, bool immediate);
    void PostSourceRefreshState(int32_t sourceId, float value, bool add);
    void PostSourceScanState(uint32_t sourceId, bool refresh, bool on);
    int32_t PromptSourceSetup(int32_t category);
    // Drops every layer and builds the TOP list, the TOP records and the
    // root layers anew; false when a view could not be made.
    bool RebuildBrowser();
    void RebuildSourceRoots();
    void RecountExternalPlaylists();
    void RefillFolderLayers(bool flag);
    void RefreshAllCategoryCounts(bool flag);
    void RefreshBrowserList(int32_t kind);
    void RefreshBrowserRow();
    int32_t RefreshCategory(int32_t category);
    void RefreshCategoryById(int32_t categoryId, bool refreshCounts);
    void RefreshCategoryCount(int32_t categoryIndex, bool refresh);
    void RefreshListViews(int32_t kind);
    void RefreshMainList();
    void RefreshSources(bool flag);
    bool RegisterPlayList(CPlayList* list);
    void ReleaseOpenListsExcept(const std::set<uint64_t>* keepKeys);
    void ReleaseOtherPlayLists(CPlayList* keep);
    void ReleasePlayList(CPlayList* list, const OpenListMap::iterator* position);
    void ReleasePlayListsOfKind(int32_t kind);
    // Releases every open list whose key is not the kept list's (all of them
    // for null).
    void ReleasePlayListsExcept(CPlayList* keep);
    void ReleaseSongRows();
    // Destroys the song rows, unregistered first, and tells nobody: for the
    // player's own release, when the roller and the listeners go too.
    void FreeSongRows();
    // Plays the list from the entry at the position (start false: stops the
    // entry when it is the current track, else nothing); then follows the
    // "SwipePlay" option to the display page and marks the lists and their
    // positions for saving. True when something started or was asked to.
    bool PlayFromList(bool start, CPlayList* list, const PLPosition& position);
    // The song row's tap: the same.
    bool PlayListAtPosition(CPlayList* list, const PLPosition& at, bool play) {
        return PlayFromList(play, list, at);
    }
    void ReloadAfterSourcesChanged(const std::set<uint32_t>& sourceIds);
    void RemoveListEntry(CPlayList* list, uint64_t entryId, bool noViewRefresh);
    void RenamePlaylist(int32_t id, const char* newName);
    void RenameSource(int32_t sourceId, const char16_t* name);
    void ReportScanProgress(int32_t sourceId, int32_t filesAdded, int32_t foldersDone,
                            const char* path);
    void RescanDocumentsSource(int32_t first, int32_t second);
    void RescanSource(int32_t sourceId);
    void ResetLibraryCategoryOrder(const std::vector<int32_t>& order);
    void ResetTopCtrlList(const std::vector<int32_t>& controls);
    void ResortPlayList(CPlayList* list);
    int32_t RestartCurrentEntry();
    void RestoreVolumeLayer();
    // Activates the list at the entry and progress (a fraction) and, with
    // `play`, asks for play.
    void ResumeAt(CPlayList* list, uint64_t entryId, float progress, bool play);
    void ResumePlaybackState();
    void SaveBrowserPosition(std::string& text);
    void ScanSource(int32_t sourceId);
    void SelectPlayList(CPlayList* list, bool updateUi, bool activate);
    void SetExternalStorageFolders(const char* text);
    void SetExternalStoragePaths(const char* text);
    // "FolowSrcFreq": true when it changed; `apply` posts the output-format
    // check.
    bool SetFollowSourceRate(bool on, bool apply);
    bool SetGroupAlbumArt(int32_t category, bool on);
    bool SetGroupAllSongs(int32_t category, bool on);
    bool SetGroupTileView(int32_t category, bool on);
    void SetMultiSelect(bool on);
    void SetMultiSelectMode(bool on);
    void SetPlaylistUnique(bool on);
    void SetQueueDynamic(bool on);
    void SetQueueRandom(bool on);
    void SetQueueUnique(bool on);
    void SetRatingEnabled(bool on);
    void SetReplayGainAlbumList(bool albumList);
    void SetSortAlbums(int32_t mode);
    void SetSortArtistAlbums(int32_t mode);
    void SetSortComposerAlbums(int32_t mode);
    void SetSortSources(int32_t mode);
    void SetSourceAutoRefresh(int32_t sourceId, bool on);
    void SetSourceEnabled(uint32_t sourceId, bool enable, bool user, bool postDbUpdate);
    void SetTrackRating(uint64_t trackId, int32_t rating, bool store);
    // The current track's rating record (none while it is unrated).
    std::shared_ptr<SRating> ratingRecord;
    void SetVolumeLayerMode(bool preamp, bool global);
    void ShowAddToPlaylist(SListRef list, uint64_t entryId);
    void ShowBrowserAtCurrent();
    void ShowCategory(int32_t listKind, bool recount);
    void ShowGlobalSearch(bool radioFlag);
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
    // A new list view under the library page's list layer, sized to its
    // rows; null without a GUI or when it cannot be made.
    std::unique_ptr<ListView> MakeBrowserListView(bool grid);
    // After the library page's list layer changed size: a browser made for
    // another height is made anew.
    void LayoutBrowser();
    // Fills the main song list from a play list (its rows bound anew).
    void ShowInMainList(CPlayList* list);
    // Whether a stored "MediaLibraryOrder" text names each category once;
    // then `order` holds it.
    static bool ParseCategoryOrder(const char* text, std::array<int32_t, kCategoryCount>& order);
    static void FormatCategoryOrder(const std::array<int32_t, kCategoryCount>& order,
                                    std::string& text);

    // The browser's category layers: each fill answers the rows it added
    // (0 when its layer or list view is missing).
    int32_t FillTopList();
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

    // The browser position, category switching and the ways to the list
    // that plays.
    void ShowBrowserCategoryList(int32_t category);
    bool SelectEntriesByIds(const std::vector<uint64_t>& path);
    void RevealCurrentTrack(int32_t category);
    // The year key of an album's date text: its first four units' low bytes,
    // the first in the lowest byte; kNoYearCode for an empty date or a key of 0.
    static constexpr uint32_t kNoYearCode = 0xFFFFFFFFu;
    static uint32_t GetAlbumYearCode(const std::basic_string<unsigned short>& date);
    bool ShowCurrentList();
    void ShowCurrentListAndSnap();
    // The body of the delayed position save: the current category's text
    // becomes the saved one, and a non-empty one marks its settings row.
    void RunBrowserPositionSave();
    uint64_t GetCurrentFolderPathId();
    void ReopenFolderLayers(bool forward);

    // Where in the library browser a list was opened: the top category (14:
    // none), the layer depth to end at, the top layer's scroll position and
    // the items opened on the way.
    struct BrowserPosition {
        struct SElement {
            int64_t guid = 0;
            int32_t type = 0;
            int32_t listPosition = 0;
        };
        int32_t top = 14;
        int32_t iterator = 0;
        int32_t position = 0;
        std::vector<SElement> path;
    };
    static bool ParseBrowserPosition(BrowserPosition& record, const char* text);
    static void FormatBrowserPosition(const BrowserPosition& record, std::string& text);

    // The background load of slow sources and the playing of list entries.
    void BeginPendingLoad(const char* name, bool play);
    void ClearPendingLoad();
    void UpdateLoadNotice(bool loading);
    // A station the load belongs to: its id, name and whether the library has it.
    struct SStationRecord {
        uint64_t id = 0;
        std::u16string name;
        uint8_t present = 0;
    };
    void PostSourceLoad(const char* name, const char* sourceKey, bool standalone,
                        bool playWhenLoaded, int64_t resumeProgress, int64_t resumePosition,
                        const SStationRecord* station);
    // Any thread.
    void PostLoadRedirect(const char* name, const char* sourceKey, bool standalone,
                          bool playWhenLoaded, int64_t resumeProgress, int64_t resumePosition,
                          const SStationRecord* station);
    // Any thread.
    void PostOpenUrl(const char* urlOrPath, int descriptor);
    void OpenUrlAsync(const char* url, bool remember, const SStationRecord* station, bool play);

    // The rows of the list views that show a track, by the track's id.
    void RegisterFileRow(UIPListFileEntry* row);
    void UnregisterFileRow(UIPListFileEntry* row);
    void RefreshNowPlayingRows();
    void DetachRowsOfList(CPlayList* list);
    bool OpenPendingListRef(CPlayList* list);
    bool ContinueToNeighbourList(bool forwards, bool startAtLast);

    // Continuing into the neighbour list of the active list's category:
    // direction 0 the list itself, 1 the next, 2 the previous one.
    bool CanContinueInCategory();
    bool ContinueInCategory(int32_t direction, bool startAtLast, CPlayList** found);
    bool OpenContinuedList(CPlayList* list, bool openResume);
    uint64_t FindAdjacentItem(int32_t kind, uint64_t id, int32_t direction);
    uint64_t GetCurrentAlbumKey();
    uint64_t GetCurrentArtistKey();

    // Interface state around the list activation.
    void SetUiActive(bool active);
    void ReleaseFrameObjects();

    // (The track change, the transport, the notices and the track texts they
    // call are declared with their owners.)
    void ShowPlayList(int32_t listKind, int32_t id, bool flag);
    void ShowScanNotice();
    void ShowSongActions();
    void ShowSourceSelection();
    // Opens the chooser of the categories the TOP list shows and of their
    // order; null while the interface is suspended or when it cannot open.
    ui::IListSelectDialog* ShowTopViewChooser();
    void SwitchBrowserLayer(SBrowserLayer* fromLayer, SBrowserLayer* layer);
    void ToggleTrackCategoryWidget();
    void TrimBrowserCategory(IUIPListEntry* categoryRow, int32_t layersToKeep);
    void UpdateScanIndicator(int32_t mode);
    void UpdateSourceAvailability(bool postDbUpdate);
    // Source enabling: the network sources switched off when the network
    // goes, and whether a source waits for its reachability check before it
    // is enabled (any thread: the network-source check asks on the task
    // processor's thread).
    void DisableNetworkSources(bool postDbUpdate);
    bool IsSourceCheckPending(uint32_t sourceId);
    // The library reload after database changes (main thread, except the
    // recount, which runs on the task processor's thread): the views' rebuild
    // (task 110's body), the reference that keeps the playing track's data
    // through a reload, the UI image cache and the external playlists' track
    // counts (task processor job 16, queued or, when `on` is false, withdrawn).
    void RebuildLibraryViews();
    bool HoldCurrentSoundInfo();
    void ClearUiImageCache();
    void PostExtPlaylistRecount(bool on);
    // The browser's list view that arrow keys and row steps act on (the
    // current layer's, the TOP list's for a TOP layer), null while the
    // interface is suspended; and whether the title line shows the current
    // track's place in its list ("[n/count] ").
    ListView* GetBrowserListView();
    bool WantsTrackPosition() const;
    // List upkeep: emptying an open list (stopping it first when it plays,
    // with `stopIfActive`), and the browser's layers after the content or
    // count of a list kind changed in a category's stack at a depth.
    void ClearPlayList(CPlayList* list, bool stopIfActive);
    // Stores the browser position of the current category into a list that
    // keeps none yet, so that the playing list can be shown where it was
    // opened; nothing without a current browser layer.
    void RememberBrowserPosition(CPlayList* list);
    // Shows an item in the browser: its category from the first layer, then
    // the item (a folder through its parents) opened as a tap would; with
    // `show` the main screen moves to its library page. False when the item
    // is not found.
    bool ShowInLibrary(int32_t kind, uint64_t id, bool show);
    // Steps the current category's browser back to its first layer; false
    // when a layer is missing on the way.
    bool StepBackToCategoryTop();
    // The count of the recently or most played row in the playlists layer,
    // and the layer that shows the list, after a play was counted.
    void RefreshSpecialListCount(int32_t kind);
    // Releases an open list and puts the browser back on the row that opened
    // it, which opens it again.
    void CloseListAndReturn(CPlayList* list);
    void RefreshBrowserAfterListChange(int32_t category, int32_t kind, int32_t depth);
    // Library sources: scans, their marks and refresh requests.
    void StopSourceScan(uint32_t sourceId);
    void SetSourceScan(uint32_t sourceId, bool start);
    void RefreshSource(uint32_t sourceId);
    int32_t RefreshExternalStorageSources(bool option, int32_t delayMs);
    void PostSourceModified(uint32_t sourceId, bool added, bool deleted);
    void PostRatingStored(uint64_t trackId, int32_t rating);
    void PostLibraryJobDone();
    void SourceRefreshStateTask(oxautil::EventObject* task);
    // The music folders a host names at each start: a new source for each
    // folder that no source holds, a refresh of the sources that hold them.
    void AddMusicFolders(const std::vector<std::string>& folders);
    void RebuildStorageRoots();
    void FilterExternalStoragePaths();

    // The DSP chain: equaliser, correction, dynamics, spatial effects, tempo and presets.
    void AddCorrectionPreset(SEQPresetRef* reference, bool select, bool atFront);
    void AddEqPreset(SEQPresetRef* reference, bool select, bool atFront);
    void AddFcPreset(SEQPresetRef* reference, bool select, bool atFront);
    void AddFrcPreset(SEQPresetRef* reference, bool select, bool atFront);
    void ApplyCrossfeed();
    // Pushes every value of the profile through the player's setters and
    // makes it the applied one; without force nothing happens when it is the
    // applied one already. Quiet leaves the profile and DSP windows alone.
    void ApplyDspState(SDspState* profile, bool force, bool quiet);
    void ApplyFrcPreset(SEQPresetRef* reference);
    void ApplyPitchEffect(bool on);
    void ApplyReverbPreset(bool enable);
    void ApplySoundFilter();
    void ApplySurround();
    // Bound presets for a genre, an album, or a folder and all its subfolders
    // (the library list dialogs); the new preset's id for a genre or an album,
    // 0 for a folder or when none was made.
    uint32_t BindEqPreset(const SLibraryItem& item, SEqBinding* binding);
    void BuildEqBandControls();
    // The curve of a preset's band set (the channel's, the common set for
    // -1) over a logarithmic axis `size` units wide at `rate`: one curve per
    // band in its band colours, or the summed response in one colour. The
    // reference is borrowed; the caller owns the group (null when it cannot
    // be made).
    ovix::gfx::IRenderableGroup* CreateEqResponseCurve(SEQPresetRef* presetReference,
                                                       int32_t channel, const float size[2],
                                                       const float origin[2], float dbSpan,
                                                       int32_t rate, bool oneColour);
    // The main screen's equaliser plot (player/eq_plot_host.cpp): the whole
    // plot on the player page, rebuilt; the current preset's curve alone
    // (nothing while the interface is suspended or the plot's option is
    // off); the curve removed; the plot forgotten with the tree it hangs in.
    void BuildEqPlot();
    void UpdateEqCurve();
    void DropEqCurve();
    void ForgetEqPlot();
    // Removes a preset from the list (never the last free one); true when it
    // was found and removed.
    bool DeleteEqPreset(int32_t presetId);
    void DeleteFcPreset(int32_t presetId);
    void ForgetEqBinding(int32_t category, uint64_t key);
    SColourPair GetBandColors(int32_t bandIndex, int32_t bandCount) const;
    void GetCorrectionPresetOutputKinds(int32_t presetId, uint32_t& mask) const;
    SEQPresetRef* GetCurrentEqPreset();
    void GetDefaultCompressorPreset(int32_t preset, SCompressorPreset& values) const;
    void GetDefaultDspButtons(std::vector<int32_t>& buttons) const;
    const char* GetDspButtonImage(int32_t buttonId) const;
    const char* GetDspButtonName(int32_t buttonId) const;
    int32_t GetEqPresetMaxId() const;
    void GetEqPresetOutputBindings(int32_t presetId, uint32_t& mask) const;
    void GetEqPresetOutputKinds(int32_t presetId, uint32_t& mask) const;
    int32_t GetFcPresetMaxId() const;
    void GetFcPresetOutputBindings(int32_t presetId, uint32_t& mask) const;
    int32_t GetFrcPresetMaxId() const;
    int32_t GetMaxCorrectionPresetId() const;
    int32_t GetMaxEqPresetId() const;
    void InitFlatBands(SEqBandBlock& block);
    // Whether a stored peak track gain goes with a bound preset (the set-up
    // dialogs then show it locked); may open the item's play list.
    bool IsEqPresetLocked(const SEQPresetRef* preset);
    SEQPresetRef* LockEqPreset(int32_t presetId);
    SEQPresetRef* LockFcPreset(int32_t presetId);
    SEQPresetRef* LockFrcPreset(int32_t presetId);
    void PostEqBandGain(int32_t band, float gainDb);
    void PostEqControlsUpdate(bool build);
    void PostEqUiRebuild(bool ignored, uint32_t flags, int32_t bandIndex);
    void RebuildDspButtonBar();
    // Rebuilds the id and device indexes; the first preset's id, -1 for an
    // empty list.
    int32_t RebuildEqPresetIndex();
    void RebuildFcPresetIndex();
    void RefreshEqBands();
    void ReloadCorrectionPresets();
    void ReloadEqPresets(bool refresh);
    void ReloadFcPresets(bool refreshInterface);
    void RemoveEqBandControls();
    void ResetAgcPreset(int32_t preset);
    void ResetCompressorPreset(int32_t preset);
    void ResetCrossfeedPreset(int32_t index);
    void ResetCrossoverPreset(int32_t preset);
    void ResetDspButtonList(const std::vector<int32_t>& buttons);
    void ResetSurroundPreset(int32_t index);
    void RunAgpStep();
    void SelectAgcPreset(int32_t preset);
    void SelectCompressorPreset(int32_t preset);
    void SelectCorrectionPresetById(int32_t id, bool remember, bool notify);
    void SelectCrossoverPreset(int32_t preset);
    void SelectEqPreset(SEQPresetRef* reference, bool applyPreamp);
    bool SelectEqPresetById(int32_t id, bool refresh);
    // Makes the preset of the output device, or of the current output kind,
    // current (not while a bound preset or a peak track gain is in force).
    void SelectEqPresetForDevice(int64_t deviceId);
    void SelectFcPresetForDevice(int32_t deviceId);
    void SetAgcEnabled(bool on);
    void SetAgpActive(bool active);
    void SetAgpEnabled(bool on);
    void SetAgpResetGainEnabled(bool on);
    void SetAgpResetGainValue(float db);
    void SetBalance(float balance);
    void SetBandColors(int32_t bandIndex, const SColourPair& colours, bool save);
    void SetBodePlotSpec(bool on);
    void SetCompressorEnabled(bool on);
    void SetCrossfeedEnabled(bool on);
    void SetCrossfeedPreset(int32_t index);
    void SetCrossoverEnabled(bool on);
    void SetCurrentCorrectionPreset(SEQPresetRef* reference, bool remember, bool notify);
    // False, changing nothing, for an empty reference.
    bool SetCurrentEqPreset(SEQPresetRef* reference, bool refresh);
    void SetDither(int32_t type);
    void SetDitherEnabled(bool on);
    void SetDitherKind(int32_t kind);
    // The DSD and PCM-to-DSD options: true when any changed.
    bool SetDsdOptions(bool dsdDoP, bool dopToDsd, bool dsdVolumeControl);
    void SetEffectPluginsEnabled(bool on);
    bool SetEfxHW(bool on, bool quiet);
    void SetEqBandColours(int32_t band, uint32_t lineColour, uint32_t areaColour, bool save);
    void SetEqBandGain(int32_t band, float gain);
    void SetEqChannel(int32_t channel);
    // 0 when switching on finds no current preset, else 1.
    int32_t SetEqEnabled(bool on);
    void SetEqGainRange(float lower, float upper);
    void SetEqPresetForOutputs(uint32_t outputFlags, int32_t presetId);
    void SetFcPresetForOutputs(uint32_t outputFlags, int32_t presetId);
    void SetFilterEnabled(bool on);
    void SetFrcEnabled(bool on);
    void SetOversample(int32_t oversample);
    void SetOversampleMaxRate(int32_t rate);
    bool SetPcmToDsdOptions(uint8_t pcmToDsd, uint8_t pcmToDsdType, uint8_t pcmToDsdThread);
    void SetPhaseInvert(bool on, uint32_t channelMask);
    void SetPitchValue(float pitchRatio);
    void SetPlotEqSumm(bool on);
    void SetPreampGain(int32_t millibel, bool writeSlider, bool apply);
    void SetResamplingMode(uint32_t modeBit);
    void SetReverbEnabled(bool on);
    void SetReverseStereo(bool on);
    void SetSoundFilterParams(const std::array<uint8_t, 20>& record);
    void SetSourceFilterEnabled(bool on);
    void SetStereoDspType(int32_t type);
    void SetSubMixFilterEnabled(bool on);
    void SetSurroundEnabled(bool on);
    void SetSurroundPreset(int32_t index);
    void SetTempoEnabled(bool on);
    void SetTempoKeepPitch(bool keepPitch);
    void SetTempoValue(float tempoRatio);
    void SetTrackEffect(uint32_t sound, int32_t index, bool on);
    void SetUpmix(bool on);
    void SetVst3Enabled(bool on);
    void ShowEqBandGain(int32_t band, int32_t value);
    void StoreVst3States();
    void UpdateAgcEffect();
    void UpdateCompressorEffect();
    void UpdateCrossoverEffect();
    // Creates (with a block, when absent), updates (with a block, when
    // present) or removes (without a block, when `active`) the effect of the
    // kind or descriptor in the output's chain; `active` follows the result.
    // Answers the newly created effect (owned by the chain), else null.
    ovix::sfx::IEffect* UpdateEffect(bool& active, uint64_t kind,
                                     const ovix::sfx::SEffectParams* params,
                                     const ovix::sfx::SEffectDescriptor* descriptor);
    void UpdateEffectOrder();
    void UpdateEqChannelLabel();
    void UpdateEqFrequencyLabels();
    void UpdateEqWidgets();
    // ---- the equaliser preset list and the equaliser panel ----
    // The list's state (player/eq_preset_list.h), made on first use; main
    // thread. The list holds one reference to each preset.
    SEqPresetListState& EqPresets() const;
    EQPresetList& GetEqPresetList() const;
    // Reloads the list keeping the current preset current when it is still
    // there.
    void ReloadEqPresetsKeepCurrent();
    // The first preset in list order bound to the device, one reference
    // added; null when none is bound to it.
    SEQPresetRef* LockDeviceEqPreset(int64_t deviceId);
    // A new preset copied from the current one, bound to the item (written
    // through the binding record, a local one when null); its id, 0 when the
    // item has no name or no preset is current.
    uint32_t CreateBoundEqPreset(const SLibraryItem& item, SEqBinding* binding);
    // Writes the playback preamp into the current preset (unless its preamp
    // is locked).
    void StorePreampInEqPreset();
    // The album or folder a bound preset belongs to; {0, 0} for none and for
    // a genre-bound preset.
    SLibraryItem GetEqPresetBinding(const SEQPresetRef* preset);
    // The equaliser panel: the colours of sliders, labels and the preamp
    // control; labels, colours and slider values; the enabled look with its
    // rebuild request; the sliders' look alone; the band offset clamped for
    // a preset's band count.
    void RefreshEqColours();
    void RefreshEqPanel();
    void SetEqPanelEnabled(bool on);
    void SetEqSlidersEnabled(bool on);
    void ClampEqBandOffset(const SEQPresetRef* preset);
    // Posts task 69, which forgets an unbound library item's binding on the
    // main thread; false when nothing was posted. Any thread.
    bool PostEqBindingRemoved(uint32_t category, uint64_t id);
    // A stored track gain whose `IsRMS` flag is off is in force.
    bool PeakTrackGainInForce() const;
    // Task 91: the deferred rebuild of the equaliser panel.
    void EqUiRebuildTask(oxautil::EventObject* task);
    // The preset for the playing track (its album, genre or folder binding,
    // else the free or device preset).
    void SelectEqPresetForTrack(bool refresh);
    // Switches the stages named by the mask (0x1000 AGC, 0x4000 equaliser,
    // 0x2000 compressor, 0x20000 surround, 0x40000 crossfeed, 0x200 tempo,
    // 0x2 reverb) without noting anything in the profile.
    void SwitchDspStages(uint32_t mask, bool on);
    // The output stage: the stereo DSP button (label and action with
    // `relabel`), the AGP reset value from the preamp, the equaliser plot's
    // refresh (task 93).
    void RefreshStereoDspButton(bool relabel);
    void UpdateAgpResetGainValue();
    void PostBodePlotRefresh(bool on);
    // The preamp (dB) that applies now.
    float GetEqPreamp();
    // The built-in defaults of the DSP stages.
    void ResetDspDefaults();
    // Brings the pitch stage in line with the tempo settings.
    void RefreshPitchEffect();
    // The device volume in percent (0 to 100).
    void SetDeviceVolume(int32_t percent, bool updateSlider, bool setHardware, bool setPlatform);
    // The device's hardware volume (0..1) through the engine client, mapped by
    // the output's volume range; false when it cannot be read.
    bool ReadHardwareVolume(float& volume, uint32_t mode);
    void SetHardwareVolume(uint32_t mode, float volume);
    // Re-reads the device volume and the volume gain from the output (after
    // an output change) and redraws the level controls.
    void RefreshLevelsFromOutput();
    // Notes a DSP change in the active profile record (when one is active and
    // neither a profile is applied nor the settings load): runs `note` on it
    // and marks the profiles for saving.
    template <class F>
    void NoteDspChange(F&& note) {
        if (dsp.applyingProfile || dsp.loadingSettings) return;
        if (dsp.activeProfile == nullptr) {
            // Before the first play applies a profile the change stays in
            // the player, which the profile then takes over.
            dspChangedUnapplied = true;
            return;
        }
        note(*dsp.activeProfile);
        SetDirtyFlag(kProfilesDirtyBit);
    }
    static constexpr uint32_t kProfilesDirtyBit = 30;

    // DSP profiles: the values a profile carries that no setter of their own
    // takes yet, the plug-in stage switch, the playback profile a play
    // request makes current.
    struct SProfileSilence {
        bool active = false;
        float threshold = -40.0f;
        uint32_t silenceMs = 100;
        uint32_t soundMs = 1000;
    };
    int32_t profileFrcPresetId = -1;
    SProfileSilence profileSilence;
    bool profilePseudoStereo = false;
    bool profileHwVolume = true;
    bool vst3Enabled = false;
    // The track for which the automatic gain last reset the preamp (0 none).
    uint64_t agpLastTrackId = 0;
    void SelectPlaybackProfile();
    // A DSP setter changed a value while no profile was applied.
    bool dspChangedUnapplied = false;
    // The record takes the player's live DSP and output options.
    void CaptureDspState(SDspState& record) const;
    // At the stop: the running plug-ins' states go into the applied profile
    // and effects.xml, the plug-ins out of the chain.
    void StopPluginChain();
    // The id of the first preset of the equaliser preset list, -1 when empty.
    int32_t FirstEqPresetId();

    // Track gain: the stored gain of the current track's level analysis and
    // what it replaced, the shown ReplayGain value, the preamp ramp.
    struct STrackGain {
        float normGain = 1.0f;  // linear
        float dcOffset = 0.0f;
        bool isRms = false;
        uint64_t trackId = 0;
        // The volume and preamp (mB) before the first stored gain; the
        // volume is -1 while no stored gain is in force.
        float savedVolume = -1.0f;
        int32_t savedPreampMb = 0;
    };
    struct SAgpRamp {
        int32_t elapsedMs = 0;
        int32_t durationMs = 0;
        float from = 1.0f;
        float to = 1.0f;
    };
    STrackGain trackGain;
    SAgpRamp agpRamp;
    float shownReplayGainDb = 0.0f;
    // The gain (dB) a sound of the list's entry gets: the stored gain, the
    // analysis record's, else ReplayGain; 0 below 0.001 dB.
    float TrackGainDbFor(uint32_t sound, const CPlayList* list, const PLEntry* entry);
    // The ReplayGain (dB) of a sound of the list's entry: its tags' track or
    // album gain (or a cue sheet's stored one) as the ReplayGain options
    // choose, else the default value; 0 when ReplayGain is off.
    float GetReplayGainDb(uint32_t sound, const CPlayList* list, const PLEntry* entry);
    void ApplyReplayGain(uint32_t sound, const CPlayList* list, const PLEntry* entry);
    float GetTrackGainDb();
    // The preamp (dB) at once, or as a ramp.
    void SetAgpGain(bool ramp, float db);

    // Level analysis: what wants it and what the analyser was told.
    struct SAnalysisState {
        int32_t liveLevelDialogs = 0;  // never below 0
        bool running = false;          // the player wants results
        bool active = false;           // the analyser processes
        bool pauseWhenIdle = false;
        bool metersBlocked = false;
        std::array<uint8_t, 2048> levels{};  // the meters' level buffer
        int32_t noLevelYet = -1;
        // The master mix the output listener is installed on (null: none)
        // and the bus format it was set up for.
        void* listenerMaster = nullptr;
        uint32_t listenerRate = 0;
        uint32_t listenerChannels = 0;
    };
    SAnalysisState analysis;
    void SetAnalysisRunning(bool run);
    void ResetLevelDisplays();
    // The output listener is on the current output's master mix.
    bool HasOutputListener() const;

    // Mute, start of playback, fades and play ranges of a sound, loop and
    // shuffle modes, the end of a wake-alarm playback.
    void SetMute(bool mute, bool notifyPlatform);
    void RefreshMuteDisplay();
    // Starts playback of the active list; false when it did not start.
    bool StartPlayback(uint32_t flags, uint32_t a, uint32_t b, uint32_t c);
    void ApplySoundFades(uint32_t sound);
    void ApplySoundPlayRange(const IUIPListEntry* entry, uint32_t sound, bool loop);
    void ReapplyCurrentEntry();
    void EndWakeAlarm();
    // The format the output wants for the current sound (0: the one it has).
    uint32_t WantedOutputFormat();
    // The stream watchdog: notes the current sound of an online stream (at
    // once: stale already); RestartStaleStream opens a noted stream that has
    // been current for 45000 ms again.
    void NoteStreamSound(bool atOnce);
    bool RestartStaleStream();
    // Activates and starts the all-songs list.
    void PlayAllSongs();
    void SetShuffle(bool on, bool doNotStore, bool notify);
    void SetLoop(bool on);
    void CycleLoopMode(bool on);
    void ApplyLoop(bool on);
    void SetFadeEnabled(bool on, bool doNotStore);
    void SetCrossfadeMode(bool on, bool doNotStore);
    void RefreshFadeButtonLabel();
    void RefreshPlaybackModeState();
    // The per-frame step of the output fade.
    void UpdateOutputRamp(uint32_t deltaMs);

    // Analysis, recording, meters and the spectrum.
    void AddAnalysisClient(bool add);
    void ApplySilenceDetection();
    void AttachAnalysis();
    void AttachCaptureSound(uint32_t sound);
    void DetachAnalysis(bool destroyFlag);
    CBpmDetector* GetBpmAnalyzer(int32_t mode);
    CNormalize* GetNormalizer(int32_t mode);
    SSpectrumRates GetSpectrumRates() const;
    void LayoutMeterBar();
    void LayoutMeterWidgets();
    void NotifyAnalysisResult(uint64_t trackId, uint8_t kind, uint8_t analysed, float tempo);
    CBpmDetector* PeekBpmAnalyzer() const;
    CNormalize* PeekNormalizer() const;
    void PostAnalysisResult(uint64_t trackId, bool gainFlag, int32_t flag, float bpm);
    void PostAnalysisUpdate(uint32_t flags);
    // Stops (with release) or pauses the analysis and clears its displays.
    void ResetAnalysis(bool release);
    void ReleaseMeterWidgets(bool free);
    void SetAutoGainAnalysis(bool on);
    void SetLevelWanted(bool flag);
    void SetMeterHold(bool release);
    void SetRecordFile(ovix::IFile* file);
    int32_t SetRecordMode(bool flag);
    void SetSilenceDetection(float threshold, int32_t silenceMs, int32_t soundMs);
    void SetSpectrumDelay(int32_t delayMs);
    void SetSpectrumDelayedPeaks(bool delayedPeaks);
    void SetSpectrumFlattener(bool flat);
    void SetSpectrumFollowSourceFreq(bool followSourceFreq);
    void SetSpectrumFollowTrack(bool flag);
    void SetSpectrumScaleType(int32_t scaleType);
    void SetSpectrumWanted(bool flag);
    void UpdateAnalysis(uint32_t flags);
    void UpdateMeterEntries(float level);
    // The analyser's current level value (the mean square the meter shows),
    // read atomically; false when no analyser exists.
    bool ReadMeterLevel(float& value) const;
    void UpdateMeterWidgets();
    // The spectrum bars' step of one frame (spectrum_display.cpp): nothing
    // without an analyser or bars.
    void UpdateSpectrum();
    // Forgets the bars' smoothed levels and makes the band map build again.
    void ResetSpectrumDisplay();
    // The same, and every bar down to nothing: the spectrum the bars showed
    // is gone.
    void ClearSpectrumBars();
    // The main-screen plot's row of `count` bars, or none (null, 0) before
    // the plot lets its row go; once the analyser has data the bars show
    // the spectrum unless the full-page spectrum shows it.
    void SetPlotSpectrumBars(ovix::gfx::ILineGroup* const* bars, int32_t count);
    // Makes the plot's row the bars the spectrum drives when no other row is
    // there (first playback, or the full-page spectrum closed).
    void InstallPlotSpectrumBars();
    // The peak markers over the bars and the idle sweep (meter_widgets.cpp).
    void BuildMarkerGraph();
    void AttachMarkerGraph(ovix::gfx::IRenderableGroup* parent);
    void IdleStep();
    void PeakStep();
    void BuildLevelBar();

    // The spectrum bars and their markers. The bars are the spectrum page's
    // (its client layer owns them; the page clears its entries before it
    // lets them go); the player owns one reference to the marker graph and
    // the level bar, whatever layer shows them.
    struct SMeterState {
        static constexpr int32_t kMaxBars = 256;
        static constexpr int32_t kFftSize = 512;
        SSpectrumBandMap map;
        int32_t barCount = 128;
        float gain = 1.0f;  // the display's gain on the bars' dB
        std::vector<float> levels, smoothed;
        std::vector<float> magnitudes;  // a frame of the analyser, bin k at k + 1
        std::array<ovix::gfx::ILineGroup*, kMaxBars> bars{};
        // The main-screen plot's row (its tree holds them): the bars above
        // whenever the full-page spectrum has none of its own.
        std::array<ovix::gfx::ILineGroup*, kMaxBars> plotBars{};
        int32_t plotBarCount = 0;
        int32_t verticalScale = 0;
        ovix::gfx::IVertexGroup* markerGraph = nullptr;
        int32_t markerCount = 0;  // the graph's elements
        SPeakMarkers peaks;
        ovix::gfx::ILineGroup* levelBar = nullptr;
    };
    SMeterState meters;

    // Network outputs and servers, USB and output devices, online services.
    bool ApplyGeneratedPreset(const Json::Value& reply, int32_t kind);
    bool ApplyGeneratedQueue(const Json::Value& reply, const TrackIdMap& idMap);
    bool CanServeSourceOverFtp(int32_t sourceId) const;
    void CancelNetOutputUpdates(bool flag, int32_t kind);
    void ChangeOutputState(uint32_t bits, int32_t delta, bool flag);
    // Re-opens the output device when the current sound needs another
    // output format (task 99); true when it re-opened it.
    bool CheckOutputRate(bool force);
    void CloseOutputDevice();
    void DropPendingDeviceOpen();
    std::string GetDeviceDisplayName(const SAudioDeviceEntry& device,
                                     const COutputDevice* deviceObject) const;
    std::string GetOutputDeviceName(const SAudioDeviceEntry& device) const;
    SOutputFormat GetOutputFormat() const;
    int32_t GetOutputFrequency() const;
    bool IsFtpSourceCandidate(int32_t sourceId) const;
    bool IsNetworkSound() const;
    bool IsNetworkSoundOpen() const;
    bool IsNetworkUsable() const;
    bool IsStreamSource() const;
    void OnAudioRouteChange(uint32_t routeMask, int32_t changeKind, bool quiet);
    // ---- output routes, device changes and the output reopen ----
    // The current output kind: the route bit of the output that plays (1
    // wired, 4 speaker, 8 Bluetooth, 16 digital, 32 USB, 64 network), 0
    // before a route chose one. The route mask is the engine options'
    // `routeMask`; `outputKind` is the open device's driver API id.
    uint32_t outputRouteKind = 0;
    // The services clock when the player last came back from suspension (0
    // never): a route change within 5000 ms of it neither plays nor pauses.
    uint64_t resumedAt = 0;
    // Non-zero while the platform reports an audio interruption.
    uint32_t audioInterruption = 0;
    // The open device's name and driver API id (empty and 0 while none is
    // open), and the driver API id of its companion device.
    std::string openDeviceName;
    uint32_t openDeviceDriver = 0;
    uint32_t companionOutputKind = 0;
    // The USB device's hardware volume read before a reopen; -1 none.
    float savedUsbVolume = -1.0f;
    // The services clock at the last output open, and the driver API id
    // that open found (the route mask follows a USB or network device).
    uint64_t outputOpenedAt = 0;
    uint32_t lastOpenedDriver = 0;
    // The open device's id as presets and the device table bind it (0 none).
    int64_t OpenDeviceId() const;
    // Closes the output for a reopen: {bit 0 playback was running, bit 8 the
    // analysis stopped, high 32 bits the float bits of the play position}.
    // `full` also releases the current and the preloaded sound and stops the
    // background processor. Takes the global lock itself for the player's
    // part; the processor is stopped with every hold of the calling thread
    // let go, so a task that waits for the lock can end.
    uint64_t CloseOutputForReopen(bool full);
    // What follows every output open: the device record, its volume, the
    // output stage, the route mask kept in step with the device.
    void OnOutputDeviceOpened();
    // Writes the device volume (or the saved USB volume) to the open
    // device's hardware where it has a volume of its own.
    void ApplyDeviceVolume(uint32_t deviceKind);
    // The output stage and the whole DSP chain put onto a new output.
    void ReapplyOutputStage();
    void ReapplyDspChain();
    void RefreshPlaybackWidgets(bool analysis);
    // Native DSD: the current sound by the player's flag, another by its
    // stream's format name.
    bool IsDsdSound(uint32_t sound) const;
    // Asks the platform to open the pending USB device ("HW_OPEN_USB_DEVICE").
    void PostUsbDeviceMessage();
    // Keeps a duplicate of the USB device's descriptor (-1: none).
    void SetUsbDeviceFd(int fd);
    // The name a device is shown by: the product name the open driver
    // reports when one is given and answers, else the user's name for it
    // ("-/-" without any), in the display form of output device names.
    std::string GetOutputDeviceDisplayName(const ovix::sfx::SAudioDeviceInfo& device,
                                           ovix::sfx::IDriver* driver) const;
    // For a USB device the name the user stored for it in the output device
    // table, else (and for every other device) the record's own name.
    std::string GetUserDeviceName(const ovix::sfx::SAudioDeviceInfo& device) const;
    void OnGenAIResult(SGenAiReply* result, int32_t kind, bool success);
    void OnNetworkState(bool up);
    void OnServerContentChanged(const upnp::SDevice& server);
    void OpenExternalUrl(const char* url);
    void OpenGenAi();
    int32_t OpenOutputDevice(bool reopen);
    void PostControlPointCheck(bool atOnce);
    void PostDnsUpdate(bool reconnect);
    void PostGenAIRequest(const std::string& prompt, const TrackIdMap& idMap, int32_t kind);
    void PostGenAIResult(SGenAiReply* result, int32_t kind, bool success);
    void PostGenAiReply(SGenAiReply* reply, int32_t kind, bool valid);
    void PostMediaServerUpdate();
    void PostNetBufferUpdate();
    void PostNetDeviceEvent(const char* deviceName, int32_t eventKind, bool appeared);
    void PostNetOutputDevice(upnp::SDevice* device);
    void PostNetOutputDeviceCheck(bool atOnce);
    void PostNetOutputRestart(bool restart, bool replace, bool noDelay);
    void PostNetOutputSwitch(uint64_t deviceKey);
    // Task 79: a device search for servers (true) or renderers after the
    // delay; a queued one takes the new kind into its bits.
    void PostNetOutputUpdate(bool servers, int32_t seconds);
    void PostNetStateCheck(bool forced, bool second, bool third);
    void PostNetworkOutputChange(upnp::SDevice* device);
    void PostNewsCheck(bool soon);
    void PostNewsFeed(const char* text);
    void PostNewsFeedCheck(int32_t delayMs);
    void PostNewsNotice(bool later);
    void PostNewsShow(bool longDelay);
    void PostOpenGenAI();
    // Re-opens the output device (task 60): at once or queued (replacing);
    // ignored while a USB open or close runs unless forced.
    void PostOpenUsbDevice(bool runNow, bool force);
    void PostOutputDeviceNotice(const char* deviceIdText, int32_t deviceKind, bool foundFlag);
    void PostOutputRateCheck();
    void PostOutputUiState();
    void PostOwnDeviceEvent();
    void PostOwnUpnpDevices(bool renderer, bool server);
    void PostSendUpnpEvents();
    void PostServerContentChanged(uint64_t serverId);
    void PostStreamWatchdog(bool atOnce);
    void PostUpnpDeviceRestart();
    void PostUsbDeviceChange(uint32_t deviceHandle);
    void RememberStreamSource(SStreamInfo* stream);
    bool ReopenOutputDevice(bool force);
    void RequestUsbDevice();
    void SaveDeviceConfig();
    void ScaleOutputVolume(int32_t direction, float level);
    void ScheduleNetOutputCheck(bool wanted, int32_t delayMs);
    void ScheduleNewsDialog(bool again);
    void SelectOutputDevice(int32_t deviceId);
    void SetBitrate(int32_t kbps);
    // Direct USB output: true when it changed.
    bool SetDirectUsb(bool on);
    void SetExclusive(bool exclusive, bool exclusiveEvent);
    void SetExclusiveMode(bool on, bool exclusiveEvent);
    void SetFtpServerSource(int32_t sourceId);
    void SetFtpSharedSource(int32_t sourceId);
    void SetNetOutputDevice(upnp::SDevice* device);
    void SetNetSourceUpdateDelay(int32_t ms);
    void SetNetworkOutputDevice(upnp::SDevice* device);
    void SetNetworkState(uint32_t value);
    void SetOutputStageOption(bool on);
    void SetStreamInfo(SStreamInfo* stream);
    void SetUpnpDevices(bool rendererOn, bool serverOn);
    void SetUpnpServices(bool rendererOn, bool serverOn);
    void ShowOutputDeviceSelection(IDialogWindow* parent);
    void ShowUpnpSelection(bool servers);
    void StartRemoteConsole();
    void StopOutputBus(bool updateScreens);
    void SurveyNetworkSources(SNetSourceSurvey& survey);
    void UnbindDeviceFromEQPresets(int64_t deviceId);
    void UnbindDeviceFromFCPresets(int32_t deviceId);

    // What the main screen and the platform show of the current sound: its
    // format texts, the stream's station texts, the tags a renderer gets,
    // the wake notice, the action tone and the sound's output buses.
    // Rebuilds the format texts when the shown marker lags, and announces
    // them (DEVENT_TYPE__UPDATE_TAGS {1, 1}).
    void UpdateFormatTexts();
    // Merges a fetched stream-information record (the body of the stream
    // information task) into the current station and the track texts.
    void OnStreamInfo(SStreamInfo* record);
    // Hands title, artist and album to a network renderer's driver.
    void SendTagsToRenderer();
    // "%s %02d:%02d": the localised notice title and the local clock time of
    // the next wake alarm.
    void FormatWakeNotice(std::string& text) const;
    // Plays the short action sound (none for a DSD-over-PCM sound).
    void PlayActionTone();
    // Connects a sound to the current output's buses: kAttachOk, or
    // kAttachFailed when a bus list of the sound has no room.
    static constexpr int32_t kAttachOk = 0;
    static constexpr int32_t kAttachFailed = 1;
    int32_t AttachSoundToOutputs(uint32_t sound);

    // The interface: screens, widgets, dialogs, notices and the keyboard.
    void AnimateAlbumArt();
    void AutoHidePlayControls();
    void CancelWakeTimer(bool save);
    void CheckWakeTimer();
    void ClearLayoutCache();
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
    // True for a main-screen widget (the play and top controls, gain,
    // spectrum, category bars, lookup, bottom controls, wait strip, track
    // information, waveform, level meter): one the player or the widget host
    // records, or a window of one of theirs that is still fading out.
    bool IsMainScreenWidget(IDialogWindow* window) const;
    void GetBackgroundActivityText(std::u16string& text) const;
    void GetSecondLine(std::string& text, bool alternate) const;
    void GetTitleLine(std::string& text) const;
    const char* GetTopCtrlIcon(int32_t controlId) const;
    const char* GetTopCtrlName(int32_t controlId) const;
    void HapticFeedback();
    bool HasOpenDialogs() const;
    void HideProgressNotice(int32_t kind);
    void HideProgressText(int32_t kind);
    bool IsBusy() const;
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
    void OnScreenSnapDone();
    void PostPendingDbNotice();
    void PostProgressUpdate(int32_t kind, float value, int32_t total, const char* text);
    void PostToast(int32_t noticeId, const char* imageName);
    void PostVolumeWidgetRefresh(uint8_t value);
    void RefreshAlbumArtItem();
    void RefreshPlayControls();
    void RefreshVolumeWidgets();
    // The main screen's volume sliders moved to the levels held, and the
    // volume display with them; nothing without a screen or while shutting
    // down. The refreshes that first read a level (from the output or the
    // platform) end with it.
    void RefreshVolumeControls();
    void RegisterPlayButton(ovix::gfx::IGUIItem* button);
    void RequestLayout();
    void ResetAlbumArtArea();
    // The art's frame (artFrame) for the current main-screen mode, from the
    // layout; a mode that is neither portrait nor landscape keeps it.
    void SetAlbumArtFrame();
    void SetArtPulsation(float amount);
    void SetAudioFocus(bool on);
    void SetAutoRotate(bool on, bool notify);
    void SetClockMode(int32_t value);
    void SetFullScreen(bool on);
    void SetInterfaceVisible(bool visible);
    void SetKeyboardText(const char16_t* text);
    // A typed code unit joins the keyboard's text: false when the keyboard is
    // hidden or its kind refuses the unit.
    bool KeyboardChar(char16_t unit);
    // Removes the text's last character (a surrogate pair whole); answers
    // whether the keyboard shows.
    bool KeyboardBackspace();
    void KeyboardEnter();
    void SetMediaButton(bool on, bool notify);
    void SetMediaButtonLongPress(int32_t value, bool notify);
    void SetMediaButtonSignal(int32_t value);
    void SetMediaButtonSignalVolume(float volume);
    void SetPanelAlpha(bool top, float opacity);
    void SetPanelColor(uint32_t colour);
    void SetRotateDockLandscape(bool on, bool notify);
    void SetShowAdverts(bool on);
    void SetUiVisibility(int32_t state);
    // Suspends or resumes the interface; `previous` is the former
    // background value, -1 when the GUI itself goes.
    void SetUiSuspended(bool suspend, int32_t previous);
    void SetVibrator(bool on);
    void SetVibratorDuration(int32_t durationMs);
    void SetWakeLock(bool on);
    void SetWakeTimer(int32_t time, bool store, bool armed);
    void SetWallpaper(bool on);
    void SetWidgetIntensity(float value, uint32_t flags);
    IDialogWindow* ShowExplanation(const char* kind, ovix::IDestroyable* attached);
    IDialogWindow* ShowGainControl(bool touched);
    void ShowKeyboard(int32_t ownerKind, int32_t mode, const char16_t* text, bool show);
    void ShowMainPanel();
    void ShowProgressNotice(int32_t kind, const char* text, float value);
    void ShowProgressText(int32_t kind, const char* text, float value);
    IDialogWindow* ShowProgressWidget(int32_t kind);
    void ShowToastIcon(int32_t iconKind, const char* imagePath);
    // With an item: it becomes the art item and its fade-in starts again;
    // without: the art item goes. Either way the art loads again next time.
    void StartAlbumArtFade(ovix::gfx::ITexture* item);
    void ToggleKeyboard();
    void UnregisterPlayButton(ovix::gfx::IGUIItem* button);
    void UpdateBusyIndicator(int32_t mode);
    void UpdateDrawingPause();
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
    // The panel colour (0xRRGGBB) and the two panels' weights (opacity 0 to
    // 1; which kTopControlsTint for the top controls, else the play
    // controls): stored, and the two panels' backgrounds tinted again.
    static constexpr int32_t kTopControlsTint = 1;
    void SetAlbumArtTint(uint32_t tint);
    void SetAlbumArtTintWeight(int32_t which, float weight);
    void RepaintAlbumArtTint();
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
    // The level meter's place when the main screen comes back (it may close)
    // and after a track change (it may come again).
    void ApplyLevelDisplayCloseRule();
    void ApplyLevelDisplayMakeRule();
    // The top strip's items: a tap or (timers, output) a long press of kind
    // 1 to 28; `pressedOn` is the button's state the press left.
    void OnTopCtrlItem(uint32_t kind, bool longPress, bool pressedOn);
    // The top strip is open or sliding in (not hidden, not retracting).
    bool IsTopControlsOpen() const;
    // The five buttons over the artwork area, placed for the layout and the
    // widgets shown (the main-screen layout runs it).
    void PlaceArtworkButtons();
    void OnArtworkLayout();
    // Key input: remote and media keys (command 40), typed characters
    // (command 14; true makes the caller count user activity), Escape.
    bool OnRemoteKey(int32_t key);
    bool OnKeyboardChar(int32_t character);
    bool OnEscapeKey();
    // Widgets the player keeps in step: play-state items (their state is 1
    // while playback runs, else the paused display value) and animated
    // dialogs (each holds a frame-interval request while listed).
    void AddPlayStateWidget(ovix::gfx::IGUIItem* widget);
    void RemovePlayStateWidget(ovix::gfx::IGUIItem* widget);
    void AddAnimatedWidget(IDialogWindow* widget, int32_t intervalMs);
    void RemoveAnimatedWidget(IDialogWindow* widget);

    // The interface's remaining entry points. Task 51 shows or hides the
    // progress notice (kind 0 progress, 1 deletion); any thread may post it.
    // The bottom controls and the list filter bar open only when not open
    // already; the filter bar toggles only on the library page. An
    // explanation asked for while the interface is suspended is not shown
    // and its receiver is destroyed.
    void ProgressTextTask(oxautil::EventObject* task);
    // Task 65: an import's or a scan's progress (kind, count, total, text)
    // brought to the progress widget; kind 0 ends it.
    void ProgressUpdateTask(oxautil::EventObject* task);
    void PostSourceScanNotice();
    IDialogWindow* OpenBottomControls(int32_t mode, CPlayList* list);
    void ToggleListFilterBar();
    IDialogWindow* FindExplainDialog(const char* name, ovix::IDestroyable* receiver);
    IDialogWindow* OpenSpectrumWidget();
    void CloseTopBarPanel();
    void ClosePanel();
    int GetRecorderFd() const;
    // A layout's {width, height}; the active test compares the GUI's size
    // with layout 0 (wide layout) or layout 1.
    struct SLayoutSize {
        int32_t width = 0;
        int32_t height = 0;
    };
    SLayoutSize GetLayoutSize(int32_t layout) const;
    bool IsLayoutActive() const;
    // Whether a platform volume change opens the volume panel: never while
    // the interface is suspended or hidden, nor within 3000 ms of the last
    // output open, nor over an open panel; forced, or otherwise unless the
    // main list keeps the volume keys on the display page.
    bool ShouldShowVolumePanel(bool force);

    // Interface, platform and list switches. Each setter keeps its option
    // where its settings row reads it and marks the row changed (not while
    // the stored settings load); those of the platform tell it by the key's
    // name. The group setters answer whether the category's bit changed.
    // The two screen-awake requests of the lyrics and clock screens are not
    // stored; WantsScreenAwake is the wake-lock task's decision from them,
    // the three lock options, the power state and the play state.
    void SetWakeRequestLyrics(bool on);
    void SetWakeRequestClock(bool on);
    bool WantsScreenAwake() const;
    // "AlbumArt": compared by its low byte; switching it off refreshes the
    // album-art display.
    void SetAlbumArtFlag(uint32_t value);
    // The time labels' formats: "%02d:%02d" short; long "%02d:%02d:%02d",
    // with ".%02d" hundredths while a recording captures. The labels are
    // refreshed when the interface is up.
    void UpdateTimeFormats();
    bool IsRecorderCapturing() const;
    // Marks every settings area (the list row's not while the stored
    // settings load) and saves at once.
    void SaveAllSettings();
    // Queues the command as a platform request, 1 ms on.
    void PostCommandDelayed(int32_t command);
    bool wakeRequestLyrics = false;
    // The lyrics found for a track (one reference), or null.
    SLyricsList* currentLyrics = nullptr;
    bool wakeRequestClock = false;
    uint8_t albumArtFlag = 0;
    char timeFormatShort[16] = "%02d:%02d";
    char timeFormatLong[24] = "%02d:%02d:%02d";

private:
    // A sort change keeps at most two layers of the current category.
    void StepBrowserBackForSort();
    void ResortArtistsOrComposers(int32_t category);
    // The play queue when it is loaded, else null.
    CPlayList* LoadedQueue();

public:
    // The position ticker's step for the play controls: the slider and the
    // time texts follow playback.
    void UpdatePlayControls();
    // Task 94: a time label held for 1000 ms opens the current entry's track
    // position dialog.
    void TrackPositionTask(oxautil::EventObject* task);

    // Task bodies: run by the frame loop when their task is drained.
    void PeakOvershootTask(oxautil::EventObject* task);
    void NetOutputCheckTask(oxautil::EventObject* task);
    void NetOutputRestartTask(oxautil::EventObject* task);
    void NetOutputUpdateTask(oxautil::EventObject* task);
    void OnFolderAccessTask();
    void OpenSettingsTask(oxautil::EventObject* task);
    void VolumeWidgetTask(oxautil::EventObject* task);
    void OrientationTask(oxautil::EventObject* task);
    // The view size and input bodies (types 4, 46 to 50): the layout values
    // and scale from the reported sizes, touches through the tap filter to
    // the touch pointer, and scrolls, arrow and page keys to the focused list.
    void ViewSizeTask(oxautil::EventObject* task);
    void TouchTask(oxautil::EventObject* task);
    void TouchMoveTask(oxautil::EventObject* task);
    void ListStepTask(oxautil::EventObject* task);
    void ScrollTask(oxautil::EventObject* task);
    void ListPageTask(oxautil::EventObject* task);
    // Posts the page step (type 50): towards the start with `pageUp`.
    void PostListPage(bool pageUp);
    // Lays the main screen out for layout 3 (portrait) or 4 (landscape):
    // nothing without an interface, or when rotation is off, `force` is not
    // set and the layout is not the docked one; only when the layout changed
    // or `force` is set are the screen's passes run.
    void ApplyOrientationLayout(int32_t layout, bool force);

    // Tasks posted by the player's options and states, and their bodies.
    // Any thread may post; the bodies and RunQueuedTasksNow run on the main
    // thread.
    // Removes and releases the queued calls of the function with the key.
    void CancelPostedCalls(util::IPlayerContext::MainCall fn, const void* key);
    // Removes and releases every queued sound restart.
    void DropQueuedRestarts();
    // The queue with its mutex, for code that finds or removes queued tasks.
    oxautil::EventQueue& GetTaskQueue();
    void PostPlayCommand();
    void PostScreenMetrics(const SScreenMetrics& metrics);
    void PostScreenUpright();
    // Runs and releases every queued task of the type at once.
    void RunQueuedTasksNow(uint32_t type);
    // The body of the tasks those posts queue, commands excepted.
    void RunPostedTask(oxautil::EventObject* task);

    // Player commands and the task bodies beside them: opening a URL handed
    // to the player (6), a requested track (5), the proximity timer (63).
    void OpenUrlTask(oxautil::EventObject* task);
    void PlayRequestTask(oxautil::EventObject* task);
    void ProximityTimerTask(oxautil::EventObject* task);
    // The platform's Wi-Fi reachability (87): posted after `delayMs`,
    // replacing a queued report when asked; its body stores it and takes
    // the network up or down.
    void PostWifiState(int32_t reachable, bool replace, uint32_t delayMs);
    void WifiStateTask(oxautil::EventObject* task);
    // The saved resume reference names a radio directory's list while that
    // directory loads or is loaded: the start-up then leaves the all-songs
    // list inactive.
    bool IsResumingRadio() const;
    // The open folder-list dialog ("PL-DIR"), or null.
    IDialogWindow* FindFolderListDialog();

    // The current track's texts, times and default album art; the loading
    // and failure notices; the icon flash's body (106).
    void UpdateTrackTexts(bool announce);
    void ClearTrackTimes(bool keepTexts, bool clearTimes);
    bool ResetAlbumArt();
    void ShowLoadingNotice();
    void ShowFailedNotice();

    // The album art and the background visuals (album_art*.cpp,
    // background_visuals.cpp), main thread. The candidates are rebuilt for
    // each track; the art item (one reference) lives until another is
    // installed or the art is cleared, and the shown source keeps the same
    // picture from being loaded twice. Art chosen before the interface is
    // built waits (pending) for the first load after it.
    bool CollectFolderImages(const std::string& path, SArtCandidates& list);
    static void SortArtCandidates(SArtCandidates& list);
    void LoadAlbumArt();
    void InstallAlbumArt(ovix::gfx::ITexture* item, const std::string& source, uint64_t signature);
    void LayoutAlbumArt();
    void RepositionAlbumArt(const float size[2]);
    void UpdateArtNavigation();
    // The art item's event callback's body: true when the event was the art's.
    bool OnArtSwipe(const ovix::gfx::SGUIEvent& event);
    // Whether a horizontal drag that starts at (x, y), in screen units, is
    // the art's: the art shows there and has another candidate to swipe to.
    // The main screen's page drag leaves such a drag to the art.
    bool ArtTakesSwipeAt(int32_t x, int32_t y);
    // Makes candidate `index` current (clamped) and loads it.
    void ShowArtCandidate(int32_t index);
    void RestartArtFadeIn();
    void SetBackgroundStars(int32_t intensity, bool doNotStore);
    bool IsWallpaperShown() const;
    bool UseArtColourBackground() const;
    void ClearAlbumArt();
    void PostArtNavigationRefresh();
    // One frame of the fade-in, the background's alpha and the pulsation.
    void StepAlbumArt(uint32_t deltaMs);
    // Whether the art or its background is still fading by the clock (the
    // frame step running).
    bool IsAlbumArtSettling() const;
    // The level the pulsation follows (dB), fed by the level analysis.
    void SetArtPulseLevel(float levelDb) { artPulseLevelDb = levelDb; }
    SArtCandidates artCandidates;
    ovix::gfx::ITexture* artItem = nullptr;
    ovix::gfx::ITexture* artIcon = nullptr;
    SArtSource artShown;
    bool artPending = false;
    uint32_t artSound = 0;
    float artPosition[2] = {0, 0};
    float artSize[2] = {0, 0};
    // The art's area and item box for the current layout (SetAlbumArtFrame).
    SArtFrame artFrame;
    float artBaseScale = 1.0f;
    float artPulseLevelDb = -30.0f;
    float artFadeAlpha = 0.0f;
    float artBackgroundAlpha = 0.0f;
    float artBackgroundTarget = 0.0f;
    bool artSwipeGuard = false;
    float artSwipeStartX = 0;
    bool artSwiping = false;
    std::unique_ptr<IUpdateTarget> artFrameStep;
    // The no-library notice: shown and logged (a tap that finds no library
    // source, or a first-start scan of the music folders that left no song).
    void ShowNoLibraryNotice();
    // After a library update: once the first-start scan of the music folders
    // is done, the no-library notice when the library holds no song.
    void NoticeIfFirstScanLeftNoSong();
    void ToastTask(oxautil::EventObject* task);

    // Task bodies for the library, lists, ratings and sources.
    void DbUpdatedTask(oxautil::EventObject* task);
    void SourcesChangedTask(oxautil::EventObject* task);
    void ListRefreshTask(oxautil::EventObject* task);
    void SourceEnableTask(oxautil::EventObject* task);
    void DocumentsRescanTask(oxautil::EventObject* task);
    void EqBindingRemovedTask(oxautil::EventObject* task);
    void SourceModifiedTask(oxautil::EventObject* task);
    void FolderAccessTask(oxautil::EventObject* task);
    void LibraryJobDoneTask(oxautil::EventObject* task);
    // Task 45: sends the queued platform message.
    void PlatformMessageTask(oxautil::EventObject* task);
    // Task 117: the news feed into the news store; task 118: its notice.
    void NewsFeedTask(oxautil::EventObject* task);
    void NewsNoticeTask(oxautil::EventObject* task);
    // Task 38: the store page; task 83: the own services' event pass.
    void StoreLinkTask(oxautil::EventObject* task);
    void OwnDeviceEventTask(oxautil::EventObject* task);
    // Task 126: a generated reply applied, or the generation window opened.
    void GenAiReplyTask(oxautil::EventObject* task);
    void ListsRefreshTask(oxautil::EventObject* task);
    void ClearListTask(oxautil::EventObject* task);
    void MediaServerUpdateTask(oxautil::EventObject* task);
    void RestoreBackupTask(oxautil::EventObject* task);
    void DeliverResultTask(oxautil::EventObject* task);
    void SetRatingTask(oxautil::EventObject* task);
    void RatingChangedTask(oxautil::EventObject* task);
    void TrackGainStateTask(oxautil::EventObject* task);
    void RadioDirectoryTask(oxautil::EventObject* task);
    void AnalysisResultTask(oxautil::EventObject* task);

    // Task bodies for playback, the engine and the background state.
    void StreamInfoTask(oxautil::EventObject* task);
    void SourceOpenedTask(oxautil::EventObject* task);
    void SourceRetryTask(oxautil::EventObject* task);
    void SkipTask(oxautil::EventObject* task);
    void EngineRestartTask(oxautil::EventObject* task);
    void OpenUsbDeviceTask(oxautil::EventObject* task);
    void ResumeTask(oxautil::EventObject* task);
    void TerminateCheckTask(oxautil::EventObject* task);
    void SoundReleaseTask(oxautil::EventObject* task);
    void AlbumArtRefreshTask(oxautil::EventObject* task);
    void OutputUiStateTask(oxautil::EventObject* task);
    void WakeLockTask(oxautil::EventObject* task);
    void VolumeChangeTask(oxautil::EventObject* task);
    void EqBandGainTask(oxautil::EventObject* task);
    // Task 102: the platform's vibration for a button press.
    void HapticTask(oxautil::EventObject* task);
    void LoadAgainTask(oxautil::EventObject* task);
    // Posts the skip (55) with the step, replacing a queued one.
    void PostSkip(int32_t stepMs, int32_t delayMs);

    // ---- members ------------------------------------------------------------
    SSettingsBlock settings;
    SEngineOptions engine;
    // The DSP stages' live options, the playback modes, the output fade, the
    // wake alarm's restore record.
    SDspOptions dsp;
    // The equaliser preset list and panel state, freed where they are defined.
    struct SEqStateDelete {
        void operator()(SEqPresetListState* state) const;
        void operator()(SEqPanelState* state) const;
        void operator()(SEqPlotState* state) const;
    };
    mutable std::unique_ptr<SEqPresetListState, SEqStateDelete> eqPresets;
    std::unique_ptr<SEqPanelState, SEqStateDelete> eqPanel;
    SEqPanelState& EqPanel();
    std::unique_ptr<SEqPlotState, SEqStateDelete> eqPlot;
    SEqPlotState& EqPlot();
    SPlaybackModes modes;
    SOutputFade outputFade;
    SWakeRestore wakeRestore;
    // Settings rows: options of the interface, playback and misc rows with no other home.
    SSettingRowValues rowValues;
    // The items the news store holds after the last feed (main thread).
    int32_t newsItems = 0;
    bool muted = false;
    // The output-format check: the output changes counted by the device open,
    // the count the last check saw, the format it asked of the device (0
    // none). The output routes answer the query; without one nothing else is
    // wanted (tests set their own).
    static constexpr uint32_t kNoOutputCheck = UINT32_MAX;
    uint32_t outputChangeCounter = 0;
    uint32_t outputCheckMarker = kNoOutputCheck;
    uint32_t deviceFormat = 0;
    uint32_t (*outputFormatQuery)(CPlayer&) = nullptr;
    // The stream watchdog's note: the sound handle and the services' time it
    // was noted (kStreamNoteNow: restart at the next check).
    static constexpr uint64_t kStreamNoteNow = 1;
    struct SStreamWatch {
        uint32_t sound = 0;
        uint64_t notedAt = 0;
    } streamWatch;
    // The output's hardware volume range (`USBMinVolume`, `USBMaxVolume`).
    float hardwareVolumeMin = 0.0f;
    float hardwareVolumeMax = 1.0f;

    // Playback switches (linear levels, and their millibel copies): the
    // device volume (0..1 in steps of 0.01), the global software volume (the
    // engine listener's gain) and the preamp (the current sound's gain).
    float volumeLevel = 1.0f;
    float masterVolume = 1.0f;
    float soundGain = 1.0f;
    int32_t volumeLevelMb = 0;
    int32_t masterVolumeMb = 0;
    int32_t soundGainMb = 0;

    // Run-time counters (milliseconds of the monotonic clock).
    int64_t runTime = 0;
    std::atomic<int64_t> sharedRunTime{0};
    std::atomic<int64_t> sharedNow{0};
    std::atomic<int64_t> timestamp{0};
    uint64_t lastFrameTime = 0;
    uint64_t clockReference = 0;
    int32_t frameTimeWindowSec = 2;
    int32_t baseFrameInterval = 16;
    // The monotonic clock the frame reads (ms); tests drive their own.
    uint64_t (*frameClock)() = nullptr;
    uint32_t frameDelta = 0;
    bool clockFired = false;
    // Frames counted since the last one-second tick, and the frame-time
    // statistic the tick keeps.
    int32_t frameCount = 0;
    struct SFrameStats {
        int32_t windowSeconds = 0;
        int32_t windowFrames = 0;
        int32_t previousAverage = 0;
        int64_t totalFrames = 0;
        int64_t totalSeconds = 0;
        int32_t highestFps = 0;
        int32_t averageFrameMs = 0;
    } frameStats;
    // The frame-interval requests {id, interval ms}, shortest first, at most
    // kFrameRequestLimit; the source of request ids.
    static constexpr size_t kFrameRequestLimit = 128;
    uint32_t frameRequestCounter = 1;
    // The interface state of the frame-interval choice: the clock step of
    // the visibility change, the guard of its resume half.
    bool clockStepDone = false;
    bool visibilityResuming = false;
    // The long-operation and task indicators: shown, blink phase.
    bool longOpShown = false;
    bool longOpBlink = false;
    bool busyShown = false;
    bool busyBlink = false;
    bool vibrator = false;

    // The main screen's format texts. They are rebuilt only while the
    // record marker differs from the shown one; a reset sets the shown
    // marker to 0, a value the record marker (counting from 1) never takes.
    SFormatTexts formatTexts;
    uint32_t formatMarker = 1;
    uint32_t shownFormatMarker = 0;
    // The current track's texts as the platform and the station naming read them.
    struct STrackLines {
        WString title;
        WString artist;
        WString album;
        WString comment;
    } trackLines;
    // The reference text of the current radio station; empty when none plays.
    std::string stationReference;
    // Set once the player started playing after its start-up.
    bool playerStarted = false;
    // The action tone's sound (made on first use, 0 until then) and its volume.
    uint32_t actionTone = 0;
    float toneVolume = 1.0f;
    // The next wake alarm (Unix seconds); 0 when none is set.
    int64_t nextWakeAlarm = 0;

    // Output configuration.
    int32_t outputKind = 0;
    int deviceDescriptor = -1;

    // Playback state.
    uint32_t currentSound = 0;
    int64_t currentPosition = -1;
    int64_t pendingPosition = -1;
    std::atomic<int64_t> pendingOpen{0};
    bool playing = false;
    bool closing = false;
    bool stopping = false;
    bool pendingAction = false;
    bool uiSuspended = false;
    // The interface locks the list dialogs hold (SetMeterHold): while above
    // 0 the main screen's pane and the play and top controls stay hidden.
    int32_t uiLockCount = 0;
    // The on-screen keyboard and the text it edits.
    SKeyboardState keyboard;
    // The touch that went down last, for the tap filter: phase, pointer,
    // position and the frame-clock time it went down (0 once a move passed
    // the filter or the touch went up).
    struct STouchRecord {
        int32_t phase = 0;
        int32_t pointer = 0;
        int32_t x = 0;
        int32_t y = 0;
        int64_t timeStamp = 0;
    } touchRecord;
    // The orientation the view size gave (3 portrait, 4 landscape) and the
    // layout the main screen was laid out for (3, 4; 8 before the first).
    static constexpr int32_t kLayoutPortrait = 3;
    static constexpr int32_t kLayoutLandscape = 4;
    static constexpr int32_t kLayoutNone = 8;
    int32_t orientation = kLayoutPortrait;
    int32_t layoutKind = kLayoutNone;
    bool inBackground = false;
    bool suspended = false;
    bool resting = false;
    // The sound and the monotonic time at which the player suspended.
    uint32_t suspendedSound = 0;
    uint64_t suspendedAt = 0;
    // The last idle poll's result; kIdlePollUnknown until one ran.
    static constexpr uint8_t kIdlePollUnknown = 255;
    uint8_t idlePollResult = kIdlePollUnknown;
    // What the suspend, resume, network-state and USB services keep.
    struct SServiceState {
        // A load is pending that will start playback.
        bool playWhenLoaded = false;
        // The platform asked for the interface's suspension.
        bool uiSuspendRequest = false;
        // 0, 1, or 2 while the application goes into the background.
        int32_t appRunState = 0;
        // The platform's last reachability report, and whether the player
        // treats the network as available.
        bool networkReachable = false;
        bool networkAvailable = false;
        // Playback was stopped from outside: the main sub-mix goes back to
        // 1 on resume.
        bool volumeRestore = false;
        // The audio session (1 active, 2 lowered, 0 lost), when it last
        // became active (ms) and whether playback resumes with it.
        int32_t audioSession = 1;
        int64_t sessionTime = 0;
        bool resumePlaying = false;
        // A USB open or close runs; the output device is being re-opened; a
        // USB DAC output is open.
        bool usbBusy = false;
        bool outputReopenBusy = false;
        bool usbDacInUse = false;
        // Open UPnP device selection dialogs; the current track is a UPnP
        // server's.
        int32_t upnpSelectionDialogs = 0;
        bool currentSourceUpnp = false;
        // A state restore runs.
        bool restoringState = false;
        // The "PlayLock" option and the "FTPSrvSource" setting.
        bool playLock = false;
        int32_t ftpServerSource = 0;
        // The wake alarm's sound (0: none).
        uint32_t wakeAlarmSound = 0;
        // The silent keep-alive output while the application works in the
        // background; owned.
        ovix::IDestroyable* keepAlive = nullptr;
    } services;
    // The services' clock: the frame clock when one is set (ms).
    uint64_t ServicesNow() const;

    // Cells shared with engine callback threads; each is one atomic word, read
    // or written whole, so no lock is held across a reaction.
    // The pending flags, one bit each (PendingBit(kPending*)): an engine
    // thread sets its bit with a release fetch-or; the frame takes all of
    // them at once with an acquire-release exchange, so a report made while
    // the reactions run waits for the next frame.
    std::atomic<uint32_t> pendingFlags{0};
    // The current and the preloaded sound as the callbacks compare them (by
    // address only, never called through): the main thread stores them with
    // release, the callbacks load with acquire. The engine client's handle
    // table is the main thread's alone, so the callbacks never resolve a
    // handle.
    std::atomic<ovix::sfx::ISound*> callbackSound{nullptr};
    std::atomic<ovix::sfx::ISound*> callbackPreloaded{nullptr};
    // The sound left behind by a gapless switch or a close, holding one
    // reference; whoever exchanges it out (acquire-release) owns that
    // reference.
    std::atomic<ovix::sfx::ISound*> retiredSound{nullptr};
    // The handle of the preloaded next sound (the player owns its table
    // entry), read and written on the main thread.
    uint32_t preloadLock = 0;
    uint32_t preloadedSound = 0;

    // The current sound and the track change (main thread).
    // The entry of the current sound and of the preloaded one (one reference
    // each), null when none.
    PLEntry* currentEntry = nullptr;
    PLEntry* preloadedEntry = nullptr;
    bool preloadBackwards = false;
    bool preloadArmed = false;
    float preloadFraction = 0.85f;
    // The next-entry search runs backwards (only around a backwards crossfade).
    bool backwards = false;
    float positionFraction = 0.0f;
    // The sample rate of the last closed sound when it was DSD over PCM.
    uint32_t previousDopRate = 0;
    // The play range on the current sound: start (ms, -1 none) and length.
    int64_t playRangeStart = -1;
    int64_t playRangeLength = 0;
    SPlayRange rangeAdjustment;
    SPlayRange pendingAdjustment;
    // A position the next start takes and clears: {progress, time ms}.
    std::pair<int64_t, int64_t> resumePosition{0, 0};
    bool pendingSkip = false;

    // The album-art icon's texture request the player waits for (one
    // reference), or null.
    ovix::gfx::ITexture* pendingIconRequest = nullptr;

    // The transport's state (main thread).
    bool playWhenLoaded = false;
    uint8_t stopReason = 0;
    uint64_t playRequestTime = 0;
    // A sound kept for the next track change (one reference), or null.
    ovix::sfx::ISound* heldSound = nullptr;
    // What the next sound set-up reads of the closed one besides its DoP rate.
    struct SPreviousSound {
        int64_t trackId = 0;
        uint8_t format[32] = {};
    } previousSound;
    bool positionRefreshRunning = false;
    bool seekPending = false;
    int32_t pendingSeekPosition = -1;
    bool seekWithFeedback = false;
    bool seekInProgress = false;
    // Whether the auxiliary-sound state is left alone by a stop.
    bool auxiliaryGuard = false;
    // The per-frame playback state.
    bool explicitNext = false;
    float playedFraction = 0.0f;
    // A network stream that stopped by itself, kept to be resumed.
    // (The handle, so a sound released since never compares equal.)
    uint32_t reconnectSound = 0;
    uint64_t reconnectTime = 0;
    bool reconnectPending = false;
    // The sleep timer's last minute value shown; -1 none.
    int32_t sleepMinutesShown = -1;
    // A linear ramp advanced by the frame delta; duration 0 means none.
    struct SRamp {
        int32_t elapsed = 0;
        int32_t duration = 0;
        float from = 0.0f;
        float to = 0.0f;
    };
    SRamp volumeRamp;
    SRamp soundGainRamp;
    // The output fade is the playback modes' (outputFade).
    // Set once the analyser displays were cleared after their data stopped.
    bool analyserDisplayCleared = false;
    // The position query's state: the last playback information, the
    // fraction of the last query, consecutive failed quick queries.
    struct SPlaybackInfo {
        int64_t totalFrames = -1;
        int64_t positionFrames = -1;
        int64_t positionMs = 0;
        int64_t remainingMs = 0;
    } playbackInfo;
    int32_t quickInfoFailures = 0;
    // The time texts on screen and their formats.
    char elapsedText[32] = {};
    char remainingText[32] = {};
    char totalText[32] = {};
    bool longTimeFormat = false;
    bool hideZeroElapsed = false;
    bool unknownLength = false;
    int32_t pbTimer = 0;

    // The current sound and the track change (main thread); the entries of
    // the current and the preloaded sound, the preload flags and the backwards
    // search are the transport's, above; the fade switches and times are the
    // playback modes' (`modes`).
    // 1 while the player's screens follow playback.
    int32_t playState = 1;
    // The per-track flags of the current sound.
    struct STrackFlags {
        bool stream = false;
        bool fixedTypeStream = false;
        bool unknownLength = false;
        bool smb = false;
        bool upnp = false;
        bool ftp = false;
        bool dsd = false;
        bool captureRunning = false;
    } track;
    uint32_t mqaRate = 0;
    int64_t currentTrackId = 0;
    // The current sound's rate and channels, and the previous sound's rate.
    // (The previous DoP rate, the play range and the resume position are
    // declared with the transport's state.)
    uint32_t soundRate = 0;
    uint32_t soundChannels = 0;
    uint32_t previousSoundRate = 0;
    // Start context: a state restore, a command, a tap in the browser.
    // (The command mark and the notice flag are the commands', below.)
    bool stateRestoring = false;
    bool browserTap = false;
    bool keepState = false;
    bool positionShown = false;
    // The creation flag word of new sounds (the output configuration's).
    uint64_t soundCreateFlags = 0;
    // The direct USB output's rate mask (bit n: rate index n) and DSD bits.
    uint32_t usbRateMask = 0;
    uint32_t usbDsdCaps = 0;
    // Options of the sound set-up the settings block does not hold.
    struct SSoundOptions {
        bool PreciseDur = false;
        bool History = false;
        bool SpectrTrackFreqMax = false;
        bool muteDop = false;
        bool pseudoStereo = false;
        bool effectPlugins = false;
    } soundOptions;
    bool applyingSettings = false;

    // Stop and pause (main thread).
    bool startPending = false;
    bool pausedMarker = false;
    int64_t playStartTime = 0;
    int32_t polledPlayState = 0;
    bool soundNoFade = false;
    bool usbAttached = false;
    bool outputReopening = false;
    uint64_t seekFrameHandle = 0;
    // The play-control widget's position markers the seek repetition resets.
    int32_t shownPosition = -1;
    int32_t shownSecond = 257;

    // The task queue: posted from any thread, drained by the frame.
    std::unique_ptr<CTaskQueue> taskQueue;
    // Timers and listeners.
    std::array<SIntervalTimer, kTimerCount> timers{};
    std::vector<IUpdateTarget*> frameListeners;
    // Engine device objects ticked once a second, with the output kind that
    // registered each.
    struct SSecondTickEntry {
        int32_t outputKind = 0;
        ISecondTickObject* object = nullptr;
    };
    std::vector<SSecondTickEntry> secondTickObjects;
    std::vector<std::pair<uint32_t, int32_t>> frameIntervalRequests;

    // Play lists.
    OpenListMap openLists;
    CPlayList* activeList = nullptr;
    // (The current entry and the held sound are the transport's.)
    // The name of the list that was active when the dynamic queue took over.
    std::string previousListName;
    // (The "SETTING__MISC" options new lists take are the row's values:
    // rowValues.PlaylistUnique, QueueDynamic, QueueUnique, QueueRandom;
    // QueueAuto and QueueAutoClear rule the additions to the queue.)
    // The background load: its name (the id is `pendingOpen`, the lookup3
    // hash of the name), whether it plays when loaded, whether its notice
    // shows, the resume pair the next created sound takes (progress in
    // ten-thousandths, position in ms) and the last stream opened.
    // (The play-when-loaded flag and the resume pair are the transport's, the
    // notice flag the track texts'.)
    std::string pendingName;
    std::string currentStreamName;
    // The category to show when the interface comes back; 14: none.
    int32_t pendingCategory = 14;
    // Set while a saved playing state is restored; the keep-state flag.
    // (The state-restore and keep-state flags are the track change's.)
    // "SequentialRewind": sequential play starts the list again at the category's end.
    bool sequentialRewind = false;
    // The file rows by track id, the rows of the current track, a resume
    // reference waiting to be opened and the last one that did not resolve.
    std::map<int64_t, std::vector<UIPListFileEntry*>> rowRegistry;
    std::vector<UIPListFileEntry*> currentRows;
    std::string pendingListRef;
    std::string unresolvedListRef;
    // The browser's category order, 0 to 12 unless the user reordered them:
    // the order of the TOP list and of the root layers; it holds each
    // category once.
    std::array<int32_t, kCategoryCount> categoryOrder{};
    // The order the user gave the sources list ("SrcOrder"): source ids;
    // empty while the user never reordered it.
    std::vector<uint32_t> sourceOrder;

    // The library browser (main thread). Each category's stack owns its
    // layers (player/browser_layer.h): index 0 a TOP record, index 1 the
    // root layer (all songs and the queue have none), deeper the opened
    // items. The current index of a non-empty stack lies in 0..size-1.
    std::array<std::vector<BrowserLayerPtr>, kCategoryCount> browserStacks;
    std::array<int32_t, kCategoryCount> browserIndex{};
    // Whether the TOP list shows the category ("MediaLibrary"); all shown
    // until the settings are read.
    std::array<uint8_t, kCategoryCount> categoryShown{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    // 0-12; 5 (all songs) after a clear.
    uint32_t currentCategory = 5;
    // The TOP list "Lyr[LIST-TOP]", shared by the TOP records of all stacks.
    // The screens own the view's type; the player frees it through them.
    struct SListViewFree {
        void operator()(ListView* view) const;
    };
    std::unique_ptr<ListView, SListViewFree> topListView;
    // Bit k lays lists of kind k out as tiles ("GroupTileView"); the
    // all-songs mask is the settings block's GroupAllSongs.
    uint32_t groupTileMask = 0;
    // Set when any analysed track has a tempo.
    uint8_t bpmPresent = 0;
    // The list layer's height the browser's views were made for.
    float browserListHeight = 0;
    // The main song list (the track list under the library page's roller):
    // the play list bound to it (only that list refreshes it) and its song
    // rows (the player owns them, at most the visible rows + 1;
    // ReleaseSongRows destroys them).
    // The track list's song rows (the player owns them) and the list they
    // show (not owned; cleared when it goes).
    std::vector<UIPListFileEntry*> songRows;
    // Set while PlayFromList runs: a tap that comes back into it plays nothing.
    bool playingFromList = false;
    CPlayList* trackList = nullptr;
    // A TOP row's button and its GUI item (the playlists' refresh, the
    // sources' refresh, the queue's clear and "+AI").
    struct SRowButton {
        IUIPListEntry* row = nullptr;
        ovix::gfx::IGUIItem* item = nullptr;
    };
    SRowButton playlistsButton;
    SRowButton sourcesButton;
    SRowButton queueClearButton;
    SRowButton queueAiButton;
    // Flags the browser reads: the library reload after a database update
    // runs, the main list is in multi-selection.
    bool libraryReloading = false;
    bool multiSelect = false;
    // The open list-sort widget (closed by a rebuild) and the open busy
    // widget (sent its back request before a radio directory opens); not
    // owned.
    IDialogWindow* listSortWidget = nullptr;
    IDialogWindow* waitWidget = nullptr;
    // The last browser position text the delayed save built ("SETTING__PLIST").
    std::string savedBrowserPosition;
    std::vector<int32_t> defaultSortList;
    std::vector<int32_t> defaultFormatList;
    std::vector<SPanelButton> panelButtons;

    // Lock-carrying containers.
    oxa::threads::thread_map<uint32_t, SrcScanProgress> sourceScans;
    // The current-scan marker: the id of the source whose scan runs, 0 when
    // none. The scanning thread sets it; clearing it asks the scan to stop.
    std::atomic<uint32_t> scanToken{0};
    // Storage paths (main thread): the storage roots as one ";"-joined text,
    // the roots split from it (sorted, without duplicates) with their rejoined
    // text, the folders the user granted, the browse roots (storage roots and
    // granted folders), and the external storage paths ("ExtStorage") that
    // are not library sub-folders.
    std::string storageRootsText;
    std::vector<std::string> storageRoots;
    std::string storageRootsJoined;
    std::vector<std::string> grantedFolders;
    std::vector<std::string> browseRoots;
    std::vector<std::string> externalStoragePaths;
    // The sources whose enabling waits for a network reachability check,
    // unique and in the order they were added; under its own mutex because
    // the check reads it on the task processor's thread.
    oxa::threads::thread_unique_queue<uint32_t> sourceChecksPending;
    oxa::threads::thread_queue<oxa::strings::ow_string<char>> filesToDelete;
    // Guards textTables.
    std::mutex textTablesMutex;
    std::array<std::unordered_map<uint64_t, std::pair<std::string, std::string>>, kTextTableCount>
        textTables;

    // Ids of a track whose album text is "-/-" and whose other texts are empty.
    uint64_t unknownIds[5] = {};

    // Services. The event bus lives from construction until the shut-down
    // destroys it; the bus calls do nothing after that.
    std::unique_ptr<CEventBus> eventBus;
    // Runs the frames while the surface is gone; null while none runs.
    std::unique_ptr<CPlayerPassiveUpdater> passiveUpdater;
    // The GUI root (the toolkit's manager with its windows); null while no
    // GUI is built.
    ovix::gfx::IGUIManager* guiRoot = nullptr;
    uint32_t guiGenerations = 0;
    // The language preferences the GUI's fonts follow: the Traditional
    // Chinese faces lead the Chinese fallbacks, or the Japanese ones do.
    // Main thread; set from the language code by SetLanguageFlags.
    bool preferTraditionalChinese = false;
    bool preferJapanese = false;
    // Traditional Chinese for "zh_CHT", "zh_HK", "zh_MO", "zh_TW", "zh_SG" and
    // "zh_TR", Japanese for a code beginning with "ja"; a null code clears both.
    void SetLanguageFlags(const char* code);
    bool uiReleasing = false;
    int32_t uiVisibility = 0;

    // What the core's start hands the player: folders, device, flags, sources.
    SStartValues startValues;
    // The drawing pause as the frame entry counts it: 0 while drawing is
    // wanted; a pause starts it at 1, and the frame entry draws while it
    // counts up to 3, then skips drawing. The frame-interval query reports
    // it to the platform.
    std::atomic<int32_t> idleFrames{0};
    bool IsDrawingPaused() const { return idleFrames.load() != 0; }
    // Starts a pause (the count goes on when one runs) or ends it.
    void SetDrawingPaused(bool paused) {
        if (!paused) {
            idleFrames.store(0);
        } else {
            int32_t running = 0;
            idleFrames.compare_exchange_strong(running, 1);
        }
    }

    // The thread that constructed the player.
    uint64_t mainThread = 0;
    uint32_t dirtyMask = 0;

    // The product's store page, opened by platform::OpenStoreLink; a product
    // setting, the default until one is stored.
    std::string storeUrl = kDefaultStoreUrl;

    // Set when the library database was created anew; the start-up pass
    // marks the miscellaneous row for saving and, in its interface form,
    // saves once and clears it.
    // Find in list, letter index and fast scroll (list_find.cpp): the last
    // query and its hits (list_find.h), made on first use.
    struct SListFind;
    // The screens own the record's type; the player frees it through them.
    struct SListFindFree {
        void operator()(SListFind* find) const;
    };
    std::unique_ptr<SListFind, SListFindFree> listFind;
    SListFind& ListFind();
    // Empties both hit sets and the last query.
    void ResetFind();
    // A new search of the list: the text becomes the last query and the
    // first hit the current one.
    void SearchPlayList(CPlayList& list, const WString& text);
    // The list shown at the next hit for the text (a new search for a new
    // text); the hit's place, or null when there is none.
    const PLPosition* FindInPlayList(CPlayList& list, const WString& text);
    // Moves the browser's fast-scroll slider to an index while it shows.
    void MoveFastScrollTo(int32_t index);
    // The same over the rows of the current layer's list view: the hit row
    // becomes the top row; false without a hit.
    bool FindInListView(const WString& text);
    // The lookup bar's text: searched in the current layer's list view, or
    // in its play list while the song list has its fast-scroll slider.
    void OnLookupText(const char* text);
    // Marks every first letter of the view's rows on the letter index strip.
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
    // Opens the row of an item in a layer's list view; false without one.
    bool OpenRowForItem(SBrowserLayer* layer, uint32_t itemKind, uint64_t itemId, int32_t top);
    bool newDatabase = false;
    // The saved list reference and position texts, handed over by the
    // settings load.
    std::string savedListRef;
    std::string savedListPos;

    // Commands: the frame-clock time the proximity sensor was last covered
    // (0 none), the proximity option, the USB-output wish, the mark set
    // while a next or previous command runs, mute, the time the volume
    // widget last showed (run time, ms) and the skip's frame-interval request.
    uint64_t proximityCoveredAt = 0;
    bool proximityControl = false;
    bool usbOutputWish = false;
    bool commandRunning = false;
    // (Mute is the small operations', above.)
    int64_t volumeWidgetShownAt = 0;
    uint64_t skipFrameRequest = 0;

    // The current track's texts (created on first use), its time texts
    // ("--:--" when none is known), the notice text and its flag (set while
    // it holds a loading or failure notice), the shown and announced track
    // ids, and the default album art's state: shown, requested, tint, the
    // two art texts.
    std::unique_ptr<util::STrackText> trackText;
    util::STrackText& TrackTextRecord();
    std::string elapsedTimeText = "--:--";
    std::string remainingTimeText = "--:--";
    WString noticeText;
    bool noticeShown = false;
    // The music folders a first start made new sources of, whose scans have
    // not reported back; and whether their end still owes the empty-library
    // check.
    uint32_t newMusicSourcesPending = 0;
    bool firstScanCheckDue = false;
    uint64_t shownTrackId = 0;
    uint64_t announcedTrackId = 0;
    bool defaultArtShown = false;
    bool defaultArtRequested = false;
    uint32_t artTint = 0xFFFFFFFFu;
    std::string artTexts[2];

    // The main-screen panels the player keeps (null until made; each is
    // deleted by its window's closed event, which clears its slot), the play
    // controls' position slider, the play-state items and the animated
    // widgets with their frame-interval requests.
    IDialogWindow* playControls = nullptr;
    // The top control strip (a ui::ITopCtrlWidget), null while none is open;
    // the strip sets and clears it.
    IDialogWindow* topControls = nullptr;
    ovix::gfx::IGUIItem* progressSlider = nullptr;
    std::vector<ovix::gfx::IGUIItem*> playStateWidgets;
    std::vector<std::pair<IDialogWindow*, uint64_t>> animatedWidgets;

    // Library updates that arrived while the player was busy, and a browser
    // rebuild that waits for the interface.
    uint32_t deferredDbUpdates = 0;
    bool browserRebuildPending = false;
    // Counts the browser's builds; the lists refresh notes the count when it
    // is asked for. A browser built after the last ask already shows the
    // library as it is, so the refresh keeps its open layers (the start asks
    // before the interface builds the browser).
    std::atomic<uint32_t> browserBuilds{0};
    std::atomic<uint32_t> browserBuildsAtRefreshAsk{0};
    // The library reload: one reference to the sound that played when it
    // began (null when none is held); while `reloadKeepsSound` is set,
    // releasing the active list leaves its sound playing and reopening it at
    // the same track goes on with that sound; while `reloadIdle` is set (the
    // reload began with nothing playing) reopening starts nothing. The
    // browser position text the reload saved for the views' rebuild.
    ovix::sfx::ISound* reloadHeldSound = nullptr;
    bool reloadKeepsSound = false;
    bool reloadIdle = false;
    std::string reloadBrowserPosition;

    // Playback bodies: set while a source-open result is handled, while the
    // engine restarts; the wake-lock state last sent, the power state (1 on
    // external power) and the flags word of the pending position (257 when
    // pendingPosition is to be applied).
    bool loadHandling = false;
    bool restarting = false;
    bool wakeLockSent = false;
    int32_t powerState = 0;
    uint32_t pendingPositionFlags = 0;

    // The start-up pass: after the engine start and after a restore with
    // (false, false), on the first frame with (true, false); answers true.
    bool RunStartupPass(bool interfacePass, bool keepTimers);
    // The six feature options of SETTING__OPT (clock, sleep and wake timers,
    // playlists, queue, network): an option that is off stops its feature;
    // from the dialog the browser categories follow the options both ways,
    // at start they are only hidden.
    void ApplyFeatureOptions(bool fromDialog);
    // Timers, widgets and the output state after the interface pass.
    void RefreshAfterStartup();
    // The theme chooser and the language chooser, when the database asks
    // for a choice and the interface exists (the first alone: the theme).
    void PromptThemeAndLanguage();
    void PromptThemeChoice();
    // Queues the refresh of the library sources after `delayMs` (unless
    // `force`, only when a source that is not switched off exists).
    void RefreshSourcesAtStart(uint32_t delayMs, bool force);
    // The interface defaults of a library whose settings predate them
    // (marks SETTING__MISC), and the orientation mask handed to the
    // platform when it changed.
    void ApplyFirstRunDefaults();
    void UpdateRotationMask();
    // Set until a stored SETTING__MISC row of this format (one naming `OS`)
    // was read, or the database was created with its settings table.
    bool firstRunDefaultsWanted = true;
    // The orientation mask last handed to the platform (-1 none yet).
    int32_t rotationMask = -1;
    // A notice check is due at the interface pass; the DAC-mode window was
    // asked for; the interface pass armed the frame-interval timer once; the
    // refresh after the interface pass ran once.
    bool noticePending = false;
    bool dacModeWindowWanted = false;
    bool frameTimerArmedOnce = false;
    bool startupRefreshDone = false;

    // Preset file import: the request a preset dialog made (the preset the
    // picked file replaces, one reference held, or none to add new presets;
    // the kind 0 none, 1 equaliser, 2 correction), and the body of task 125,
    // which imports the picked file and clears the request.
    SEQPresetRef* presetImportTarget = nullptr;
    int32_t presetImportKind = 0;
    void PresetFilePickedTask(oxautil::EventObject* task);

    // The library, notice and auto-connect rows' values that have no other
    // home: the library flags ("Db..." keys; bits without a key are kept),
    // the tag normalisation flags ("TagNrm..."), the notice mask (a set bit:
    // that notice not yet acknowledged) and the ids of the network outputs
    // the player switches to when they appear, in the order they came.
    uint32_t libraryFlags = 0x4;
    uint32_t tagNormFlags = 0;
    uint32_t noticeMask = 0xFFFFFFFF;
    std::vector<int64_t> autoConnectIds;

private:
    // The year and search-result fills of OpenPlayList.
    bool OpenYearList(CPlayList& list, uint64_t id);
    bool OpenSearchResultList(CPlayList& list);

    static constexpr const char* kDefaultStoreUrl = "https://store.kestrov.example/kestrovpx";

    // Steps of construction, shut-down and the GUI release whose objects are
    // wired in with their areas.
    void CreateServiceObjects();
    void InitPlayListTables();
    void SendUsbClosingRequest();
    void StopRemoteConsole();
    void StopServiceObjects();
    void StopBackgroundServices();
    void ReleaseRetiredSounds();
    void ReleaseOutputObjects();
    void ReleaseOutputDevice();
    void CloseGuiWindows();
    void ReleaseGuiObjects();

    class CContext;
    std::unique_ptr<CContext> context_;
    // What the background updater runs: this player's frames.
    std::unique_ptr<IBackgroundFrameHost> backgroundHost_;

    // Adds back the settings areas whose queued commit failed.
    void TakeBackFailedSettingsCommits();
};

// The one player, or null outside its life.
CPlayer* GetPlayer();
// A clock text of `ms` in one of the player's time formats (an unknown
// format gives the short one); a negative time shows as 0.
void FormatTimeText(const char* format, int64_t ms, char (&text)[32]);
// The process-wide applied frame interval (ms).
int32_t GetAppliedFrameInterval();
void SetAppliedFrameInterval(int32_t ms);
// The minutes the sleep timer shows for the player's timer table.
int32_t SleepTimerMinutesLeft(
    const std::array<CPlayer::SIntervalTimer, CPlayer::kTimerCount>& timers);

}  // namespace ovix::mp
