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
#include "player/engine_options.h"
#include "player/format_texts.h"
#include "player/keyboard_state.h"
#include "player/start_values.h"
#include "util/player_context.h"
#include "util/speaker_setups.h"
#include "util/user_data.h"

namespace Json {
class Value;
}
namespace ovix {
class IDestroyable;
class IFile;
}  // namespace ovix
namespace ovix::sfx {
struct SAudioDeviceInfo;
struct SEffectDescriptor;
struct SEffectParams;
}  // namespace ovix::sfx
namespace ovix::sfx::mini {
struct SDeviceMatch;
}
namespace ovix::gfx {
class IGUIItem;
class IGUIManager;
}  // namespace ovix::gfx
namespace oxautil {
class EventObject;
class EventQueue;
}  // namespace oxautil

namespace ovix::mp {

class CBpmDetector;
class CEventBus;
class CPlayerPassiveUpdater;
class IBackgroundFrameHost;
class CTaskQueue;
class CNormalize;
class COutputDevice;
class CPlayList;
class IDialogWindow;
class IUIPListEntry;
class ISecondTickObject;
class IUpdateTarget;
struct SAudioDeviceEntry;
struct SCompressorPreset;
struct SDspProfile;
struct SEQPresetRef;
struct SEqBandBlock;
struct SEqBinding;
struct SGenAiReply;
struct SItemArt;
struct SPlayRange;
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
};

class CPlayer {
public:
    // One interval timer: period 0 means disarmed.
    struct SIntervalTimer {
        int32_t period = 0;
        int32_t elapsed = 0;
    };
    struct SBrowserLayer;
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
    // each time the surface goes.
    void Shutdown();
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
    void Set64BitEngine(bool on);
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
    uint32_t CreateSoundObject(const char* path, ovix::IFile* file, uint64_t sourceKey,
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
    void OpenAndPlay(const char* pathOrUrl, uint32_t sound, bool rememberAsStation,
                     const SRadioStation* station, bool play, ovix::IFile* playlistFile);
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
    void RefreshPlayState();
    void RefreshState();
    // Polls the playback state (re-arming the frame-rate timer when the
    // result changed), then runs RefreshState; the recorder calls it when a
    // capture starts or ends.
    void PollAndRefresh();
    void RefreshTrackTags(int32_t mode);
    void RefreshVolumeDisplay();
    void ReopenCurrentTrack();
    void RepostViewSize();
    void RequestFileDeletion(const char* path);
    void RewindCurrentSound();
    void SeekToFraction(int32_t position, bool updateProgress, bool report);
    void SetA2dpOption(bool value, bool notify);
    void SetAppRunState(int32_t state);
    void SetDirtyFlag(uint32_t bit);
    void SetFreqScaleType(int32_t type);
    void SetGlobalVolume(int32_t millibel, bool writeSlider, bool apply);
    void SetHwGainSlider(bool on);
    void SetLanguage(const char* locale, bool fromFile);
    void SetLoading(bool loading);
    void SetPendingUrl(const char* url);
    void SetPlayLock(bool on);
    void SetPlaybackMode(bool loopOn, bool doNotStore, bool notify);
    void SetPlaybackModeType(int32_t loopType);
    void SetPowerLock(bool on);
    void SetPreferDirect(bool on);
    void SetProximityControl(bool value, bool notify);
    void SetReplayGainDefaultValue(float db);
    void SetReplayGainType(uint32_t flags);
    void SetScrobbling(bool on, bool notify);
    void SetVolumePercent(int32_t percent, bool fromPlatform, bool updateSlider, bool apply);
    void ShareFile(const char* path, const char* name);
    void SkipToNextTrack();
    void StartBackgroundKeepAlive();
    // Destroys the background keep-alive output when it exists and refreshes
    // what depends on it.
    void ReleaseBackgroundKeepAlive();
    int32_t StartPassiveUpdater();
    void StartPresetImport(SEQPresetRef* preset, int32_t kind);
    void StartSleepTimer(const int32_t* durationMs);
    void StartTrack();
    void StartVolumeFade(int32_t durationMs, FadeCompletion completion, int32_t argument,
                         void* userData, float fromVolume, float toVolume);
    void StepToPreviousTrack();
    bool StopPlayback(uint32_t requestFlags, int32_t argument);
    void StopSoundState(bool dropRetired);
    void UpdateNowPlayingInfo();
    void UpdateReplayGainState();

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
    void FillFolderLayer(uint64_t folderId, int32_t depth);
    bool FillRadioDirectoryLayer(CPlayList* listView, int32_t directoryId);
    void FillSourceFoldersLayer(int32_t index);
    CPlayList* FindOrLoadPlayList(int32_t listKind, int32_t id, CPlayList** loaded);
    CPlayList* FindPlayList(int32_t kind, int32_t id);
    CPlayList* FindQueuePlayList(int32_t id, bool load);
    SBrowserLayer* GetCurrentBrowserLayer();
    uint64_t GetCurrentFolderId() const;
    int32_t GetCurrentRating() const;
    CPlayList* GetFocusedListView();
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
    bool NavigateBrowser(int32_t categoryIndex);
    void NewSongRow();
    void OnEntryRemoved(uint64_t entryId);
    void OnPlaylistFileRemoved(int32_t id);
    void OnResumeFromSuspend();
    void OpenAllSongs(bool ignored, bool prompt);
    void OpenBrowserItem(IUIPListEntry* row, uint32_t flags);
    CPlayList* OpenLyrics(CPlayList* lyricsList);
    CPlayList* OpenPlayList(int32_t kind, int32_t id, bool registerList, CPlayList* existing);
    void OpenPlayListByRef(const char* referenceText, bool force);
    IDialogWindow* OpenTextEntryDialog(const char16_t* text, int32_t mode);
    bool PlayListEntry(CPlayList* list, const SListPosition* position);
    bool PlayRadioStation(uint64_t stationId, const char* url);
    bool PopBrowserLayer(int32_t category, bool allowEmpty);
    void PostClearList(SListRef list);
    void PostFolderAccess(const char* path, bool granted, bool addAsSource);
    void PostFollowSourceRate();
    void PostLibraryRefresh(bool first, bool second);
    void PostListRefresh(int32_t listKind, int32_t delayMs);
    void PostListRefreshByIndex(int32_t categoryIndex, bool flag);
    void PostListStep(int32_t step);
    void PostListsRefresh(bool ignored, bool rebuildMainList, bool resetArt);
    void PostLyrics(CPlayList* lyricsList);
    void PostPlaylistFolderScan();
    void PostRatingRefresh();
    void PostResumeCheck();
    void PostSaveBrowserPosition();
    void PostSetRating(uint64_t trackId, int32_t rating);
    void PostSourceEnable(uint32_t source, bool disable, bool immediate);
    void PostSourceRefreshState(int32_t sourceId, float value, bool add);
    void PostSourceScanState(uint32_t sourceId, bool refresh, bool on);
    int32_t PromptSourceSetup(int32_t category);
    void RebuildBrowser();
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
    void ResumeAt(CPlayList* list, uint64_t entryId, float progress, bool setPosition);
    void ResumePlaybackState();
    void SaveBrowserPosition(std::string& text);
    void ScanSource(int32_t sourceId);
    void SelectPlayList(CPlayList* list, bool updateUi, bool activate);
    void SetExternalStorageFolders(const char* text);
    void SetExternalStoragePaths(const char* text);
    void SetFollowSourceRate(float value, bool noReOpen);
    void SetGroupAlbumArt(int32_t category, bool on);
    void SetGroupAllSongs(int32_t category, bool on);
    void SetGroupTileView(int32_t category, bool on);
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
    void SetVolumeLayerMode(bool preamp, bool global);
    void ShowAddToPlaylist(SListRef list, uint64_t entryId);
    void ShowBrowserAtCurrent();
    void ShowCategory(int32_t listKind, bool recount);
    void ShowGlobalSearch(bool radioFlag);
    void ShowListByRef(const char* text);
    void ShowPlayList(int32_t listKind, int32_t id, bool flag);
    void ShowScanNotice();
    void ShowSongActions();
    void ShowSourceSelection();
    void SwitchBrowserLayer(SBrowserLayer* fromLayer, SBrowserLayer* layer);
    void ToggleTrackCategoryWidget();
    void TrimBrowserCategory(IUIPListEntry* categoryRow, int32_t layersToKeep);
    void UpdateScanIndicator(int32_t mode);
    void UpdateSourceAvailability(bool postDbUpdate);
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
    void ApplyDspState(const SDspProfile* profile, bool force, bool makeDefault);
    void ApplyFrcPreset(SEQPresetRef* reference);
    void ApplyPitchEffect(bool on);
    void ApplyReverbPreset(bool enable);
    void ApplySoundFilter();
    void ApplySurround();
    void BindEqPreset(const SLibraryItem& item, SEqBinding* binding);
    void BuildEqBandControls();
    void CreateEqResponseCurve(SEQPresetRef* presetReference, int32_t channel, int32_t size,
                               int32_t origin, float dbSpan, int32_t rate, bool keepColours);
    void DeleteEqPreset(int32_t presetId);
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
    bool IsEqPresetLocked(const SEQPresetRef* preset) const;
    SEQPresetRef* LockEqPreset(int32_t presetId);
    SEQPresetRef* LockFcPreset(int32_t presetId);
    SEQPresetRef* LockFrcPreset(int32_t presetId);
    void PostEqBandGain(int32_t band, float gainDb);
    void PostEqControlsUpdate(bool build);
    void PostEqUiRebuild(bool ignored, uint32_t flags, int32_t bandIndex);
    void RebuildDspButtonBar();
    void RebuildEqPresetIndex();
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
    void SelectEqPresetById(int32_t id, bool notify);
    void SelectEqPresetForDevice(int32_t deviceId);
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
    void SetCurrentEqPreset(SEQPresetRef* reference, bool notify);
    void SetDither(int32_t type);
    void SetDitherEnabled(bool on);
    void SetDitherKind(int32_t kind);
    void SetDsdOptions(bool dsdDoP, bool dopToDsd, bool dsdVolumeControl);
    void SetEffectPluginsEnabled(bool on);
    bool SetEfxHW(bool on, bool quiet);
    void SetEqBandColours(int32_t band, uint32_t lineColour, uint32_t areaColour, bool save);
    void SetEqBandGain(int32_t band, float gain);
    void SetEqChannel(int32_t channel);
    void SetEqEnabled(bool on);
    void SetEqGainRange(float lower, float upper);
    void SetEqPresetForOutputs(uint32_t outputFlags, int32_t presetId);
    void SetFcPresetForOutputs(uint32_t outputFlags, int32_t presetId);
    void SetFilterEnabled(bool on);
    void SetFrcEnabled(bool on);
    void SetOversample(int32_t oversample);
    void SetOversampleMaxRate(int32_t rate);
    void SetPcmToDsdOptions(uint8_t pcmToDsd, uint8_t pcmToDsdType, uint8_t pcmToDsdThread);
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
    void UpdateEffect(bool enabled, uint64_t key, ovix::sfx::SEffectParams* params,
                      const ovix::sfx::SEffectDescriptor* descriptor);
    void UpdateEffectOrder();
    void UpdateEqChannelLabel();
    void UpdateEqFrequencyLabels();
    void UpdateEqWidgets();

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
    void UpdateMeterWidgets();

    // Network outputs and servers, USB and output devices, online services.
    bool ApplyGeneratedPreset(const Json::Value& reply, int32_t kind);
    bool ApplyGeneratedQueue(const Json::Value& reply, const TrackIdMap& idMap);
    bool CanServeSourceOverFtp(int32_t sourceId) const;
    void CancelNetOutputUpdates(bool flag, int32_t kind);
    void ChangeOutputState(uint32_t bits, int32_t delta, bool flag);
    void CheckOutputRate(bool force);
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
    void PostNetOutputUpdate(bool servers, int32_t seconds);
    void PostNetStateCheck(bool forced, bool second, bool third);
    void PostNetworkOutputChange(upnp::SDevice* device);
    void PostNewsCheck(bool soon);
    void PostNewsFeed(const char* text);
    void PostNewsFeedCheck(int32_t delayMs);
    void PostNewsNotice(bool later);
    void PostNewsShow(bool longDelay);
    void PostOpenGenAI();
    void PostOpenUsbDevice(uint32_t device, bool flag);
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
    void SetDirectUsb(bool on);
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
    void UnbindDeviceFromEQPresets(int32_t deviceId);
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
    void CloseWaitWidget();
    int32_t CountOpenDialogs() const;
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
    void OnExplanationClosed(const char* kind, bool accepted);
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
    void RefreshScreens();
    void RefreshVolumeWidgets();
    void RegisterPlayButton(ovix::gfx::IGUIItem* button);
    void RequestLayout();
    void ResetAlbumArtArea();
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
    void StartAlbumArtFade(ovix::gfx::IGUIItem* item);
    void ToggleKeyboard();
    void UnregisterPlayButton(ovix::gfx::IGUIItem* button);
    void UpdateBusyIndicator(int32_t mode);
    void UpdateDrawingPause();

    // Task bodies: run by the frame loop when their task is drained.
    void OnFolderAccessTask();
    void OpenSettingsTask();
    void OrientationTask(oxautil::EventObject* task);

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

    // ---- members ------------------------------------------------------------
    SSettingsBlock settings;
    SEngineOptions engine;

    // Playback switches (linear levels, and their millibel copies).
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
    // The on-screen keyboard and the text it edits.
    SKeyboardState keyboard;
    bool inBackground = false;
    bool suspended = false;
    bool resting = false;
    // The sound and the monotonic time at which the player suspended.
    uint32_t suspendedSound = 0;
    uint64_t suspendedAt = 0;
    uint8_t idlePollResult = 255;

    // Spin-locked cells shared with engine callback threads.
    uint32_t pendingFlagsLock = 0;
    bool pendingFlags[4] = {};
    uint32_t callbackSoundsLock = 0;
    uint32_t callbackSound = 0;
    uint32_t callbackPreloaded = 0;
    uint32_t retiredSound = 0;
    uint32_t preloadLock = 0;
    uint32_t preloadedSound = 0;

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
    // The browser's category order, 0 to 12 unless the user reordered them.
    std::array<int32_t, kCategoryCount> categoryOrder{};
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
    oxa::threads::thread_unique_queue<uint32_t> idQueue;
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
    bool newDatabase = false;
    // The saved list reference and position texts, handed over by the
    // settings load.
    std::string savedListRef;
    std::string savedListPos;

    // The start-up pass: after the engine start and after a restore with
    // (false, false), on the first frame with (true, false); answers true.
    bool RunStartupPass(bool interfacePass, bool keepTimers);

private:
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
// The process-wide applied frame interval (ms).
int32_t GetAppliedFrameInterval();
void SetAppliedFrameInterval(int32_t ms);
// The minutes the sleep timer shows for the player's timer table.
int32_t SleepTimerMinutesLeft(
    const std::array<CPlayer::SIntervalTimer, CPlayer::kTimerCount>& timers);

}  // namespace ovix::mp
