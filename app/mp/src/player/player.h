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
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "oxalib/fstring.h"
#include "oxalib/lists.h"
#include "oxalib/mutex.h"
#include "util/player_context.h"
#include "util/speaker_setups.h"
#include "util/user_data.h"

namespace ovix {
class IFile;
}
namespace ovix::gfx {
class IGUIItem;
}
namespace oxautil {
class EventObject;
}

namespace ovix::mp {

class CPlayList;
class CEventBus;
class CNormalize;
class IDialogWindow;
class IListViewDialog;
class IUIPListEntry;
class IUpdateTarget;
struct SEQPresetRef;
struct SLyricsList;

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
    struct SrcScanProgress {
        uint32_t files = 0;
        uint32_t folders = 0;
    };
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

    // Frame loop, task queue, commands, engine life and settings saving: wired to the runtime
    // pieces.
    void AddUpdateTarget(IUpdateTarget* target);
    void AddUpdateTargetWithInterval(IUpdateTarget* target);
    void CanRestartEngineNow();
    void CancelFrameInterval(uint32_t handle);
    int32_t ChooseFrameInterval();
    void DiscardAllTasks();
    void DropQueuedTasks(oxautil::EventObject* taskType);
    void ExecuteCommand(oxautil::EventObject* task);
    int32_t GetFrameIntervalBackground();
    void OnFrame();
    bool PostCall(util::IPlayerContext::MainCall fn, const void* key, UserDataList args,
                  bool replace, uint32_t delayMs);
    void PostCommand(int32_t commandId, uint32_t flags, int32_t firstArgument,
                     int32_t secondArgument, int32_t delayMs);
    void PostEngineRestart(bool runNow, uint32_t byte);
    void PostNamedCommand(const char* name, void* data, int32_t size, int32_t delay);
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
    void RequestFrameInterval(uint32_t handle, int32_t ms);
    void RunCommandNow(int32_t command, int32_t first, int32_t second);
    void RunTask(oxautil::EventObject* task);
    bool SaveSettings(bool now);
    void Set64BitEngine();
    void SetActiveFrameInterval();
    void StartEngine(int32_t arg0, uint32_t routeMask4);
    void StopEngine();
    uint64_t StopEngineForRestart(int32_t arg0);

    // Playback: sounds, transport, track change, volumes and the play state.
    void ApplyCurrentTrackGain();
    void ApplyOptionalFeatures();
    void ApplyPlayRange(void* rangeAdjustment);
    void ApplyTrackGain(bool flag);
    bool AttachOpenedSound(uint32_t soundHolder);
    bool BeginPresetFileImport(SEQPresetRef* targetPresetReference, int32_t kind1Eq);
    void CancelSleepTimer();
    void ChangeGain(bool rampFalse, float db);
    bool ChangeTrack(int32_t arg0, uint32_t sound, void* none);
    void ClearTrackDisplay(uint32_t flags);
    void CloseCurrentSound(uint32_t flags);
    void CreateSound();
    uint32_t CreateSoundObject(const char* path, ovix::IFile* file, uint64_t sourceKey,
                               bool attachOutput, void* resumePositionPair, const char* mimeType,
                               void* options);
    void EndPendingAction();
    void EndRunningFade();
    void EndSkip();
    void EnqueueNext(IUIPListEntry* entry);
    void FillDriverMatch(void* matchRecord, int32_t direction);
    void FillDriverOptions(void* deviceRecord, bool flag);
    void FlushSoundReleases();
    int32_t GetBackgroundWorkMask();
    int64_t GetCurrentTrackId();
    void GetDecoderOptions();
    bool GetFormatInfo();
    void GetLocalRoots();
    int32_t GetSleepTimerLeftMs();
    void HandleHardwareKey();
    bool HasActiveTimer();
    bool HasBackgroundWork(uint32_t& mask);
    void ImportPreset(int32_t kind);
    void InsertAfterCurrent();
    bool IsAudioActive();
    bool IsDopSound(uint32_t soundSlot);
    bool IsIdleForRestart();
    void MarkPendingStart();
    void OnSurfaceStateChanged(int32_t newValue, int32_t old);
    void OnUserActivity();
    void OpenAndPlay(const char* pathUrl, uint32_t sound, bool rememberAsStation,
                     void* stationRecord, bool play, ovix::IFile* playlistFileState);
    void PlayUrl(const char* url, bool flag, void* extras, bool openFlag);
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
    bool ReadNamedSetting(const char* name, std::string& arg1);
    void RefreshPlayState();
    void RefreshState();
    void RefreshTrackTags(int32_t arg0);
    void RefreshVolumeDisplay();
    void ReopenCurrentTrack();
    void RepostViewSize();
    void RequestFileDeletion(const char* path);
    void RewindCurrentSound();
    void SeekToFraction(int32_t arg0, int32_t arg1, int32_t arg2);
    void SetA2dpOption();
    void SetAppRunState(int32_t state0, int32_t arg1, int32_t arg2);
    void SetDirtyFlag(uint32_t bit);
    void SetFreqScaleType(int32_t type);
    void SetGlobalVolume(int32_t millibel, bool writeSliderFlag, bool applyFlag);
    void SetHwGainSlider(bool hwgainslider);
    void SetLanguage();
    void SetLoading(int32_t arg0);
    void SetPendingUrl();
    void SetPlayLock();
    void SetPlaybackMode(bool piece0, bool falseValue, bool trueValue);
    void SetPlaybackModeType();
    void SetPowerLock();
    void SetPreferDirect();
    void SetProximityControl();
    void SetReplayGainDefaultValue(float db);
    void SetReplayGainType(uint32_t flags0x8000Track, int32_t arg1);
    void SetScrobbling();
    void SetVolumePercent(int32_t percent, bool fromPlatform, int32_t arg2, int32_t arg3);
    void ShareFile(const char* path, const char* name);
    void SkipToNextTrack();
    void StartBackgroundKeepAlive();
    int32_t StartPassiveUpdater();
    void StartPresetImport();
    void StartSleepTimer();
    void StartTrack();
    void StartVolumeFade(int32_t durationMs, void* completion, int32_t argument, void* userData,
                         float fromVolume, float volume);
    void StepToPreviousTrack();
    bool StopPlayback(int32_t origin, int32_t arg1);
    void StopSoundState(int32_t reason);
    void UpdateNowPlayingInfo();
    void UpdateReplayGainState();

    // Play lists, the queue, library categories, the browser and sources.
    void ActivatePlayList(CPlayList* list, bool flag, bool flag2);
    void AddFolderSources(const char* listFolderUrls);
    void AddMostPlayed(uint64_t trackId);
    void AddRecentlyPlayed(uint64_t trackId);
    int32_t AddToQueue(IUIPListEntry* entry, int32_t arg1);
    void AppendToQueue(CPlayList* list, bool wasOpen);
    void AutoAddSources();
    bool BrowserBack();
    bool BrowserForward();
    void BuildBrowserPositionString(SBrowserLayer* layerStack, std::string& text);
    bool BuildLibraryJson(void* libraryValue, void* replyTemplate, void* idMap);
    void BuildResumeReference(void* optionalStdString);
    void CancelSourceScans(int32_t sourceId, bool arg1);
    void CategoryOrder(bool browserSCategory);
    void ClearPlayList(int32_t kind, int32_t id);
    SBrowserLayer* CreateBrowserLayer(IUIPListEntry* row, SBrowserLayer* parentLayer,
                                      int32_t category, uint64_t itemKey, bool gridFlag);
    void DeleteFileFromStorage();
    void DeleteFolderFromStorage();
    void DetachPlayListReferences(CPlayList* list);
    void EditSourceFolders(int32_t sourceId);
    void EnqueueSelection(CPlayList* queue, bool afterPlaying);
    void FillFolderLayer(uint64_t folderId, int32_t depth);
    bool FillRadioDirectoryLayer(CPlayList* listView, int32_t directoryId);
    void FillSourceFoldersLayer(int32_t index);
    CPlayList* FindOrLoadPlayList(int32_t listKind, int32_t id, CPlayList*& list);
    CPlayList* FindPlayList(int32_t kind, int32_t id);
    CPlayList* FindQueuePlayList(int32_t id, bool load);
    SBrowserLayer* GetCurrentBrowserLayer();
    uint64_t GetCurrentFolderId();
    int32_t GetCurrentRating();
    CPlayList* GetFocusedListView();
    void GetMultiSelectCount();
    void GetScanIndicatorColours();
    void GetSoundSourceName(uint32_t sound, std::string& text);
    bool GetSourceScanState(int32_t sourceId, uint32_t stateByte);
    void IsLibraryCategoryOptional();
    bool IsQueueActive();
    bool IsScanInProgress();
    void IsSourceJobRunning();
    void JumpToLetter(int32_t character);
    void LoadListItemArtwork(int32_t listKind, uint64_t itemId, void* record);
    bool NavigateBrowser(int32_t categoryIndex);
    void NewSongRow();
    void OnEntryRemoved(uint64_t entryId);
    void OnPlaylistFileRemoved();
    void OnResumeFromSuspend();
    void OpenAllSongs(int32_t arg0, int32_t arg1);
    void OpenBrowserItem(IUIPListEntry* row, uint32_t flags);
    CPlayList* OpenLyrics(CPlayList* lyricsList);
    CPlayList* OpenPlayList(int32_t kind, int32_t id, bool load, std::string& arg3);
    void OpenPlayListByRef(const char* referenceText, bool force);
    IDialogWindow* OpenTextEntryDialog(const char* text, int32_t mode);
    bool PlayListEntry(CPlayList* list, IUIPListEntry* positionGroupEntry);
    bool PlayRadioStation(uint64_t stationId, const char* url);
    bool PopBrowserLayer(bool flag);
    void PostClearList(int32_t kindId);
    void PostFolderAccess(const char* path, bool granted, bool addAsSource);
    void PostFollowSourceRate();
    void PostLibraryRefresh();
    void PostListRefresh(int32_t listKind, int32_t delayMs);
    void PostListRefreshByIndex(int32_t index, int32_t arg1);
    void PostListStep(int32_t arg0);
    void PostListsRefresh(bool ignored, CPlayList* rebuildMainList, bool resetArt);
    void PostLyrics(CPlayList* lyricsList);
    void PostPlaylistFolderScan();
    void PostRatingRefresh();
    void PostResumeCheck();
    void PostSaveBrowserPosition();
    void PostSetRating(uint64_t trackId, int32_t rating);
    void PostSourceEnable(uint32_t source, bool disable, bool immediate);
    void PostSourceRefreshState(int32_t sourceId, float value, bool add);
    void PostSourceScanState(int32_t sourceId, uint32_t refresh, uint32_t on);
    int32_t PromptSourceSetup(int32_t category);
    void RebuildBrowser();
    void RebuildSourceRoots();
    void RecountExternalPlaylists();
    void RefillFolderLayers(bool flag);
    void RefreshAllCategoryCounts(bool flag);
    void RefreshBrowserList(int32_t kind);
    void RefreshBrowserRow();
    void RefreshCategory(int32_t category);
    void RefreshCategoryById(int32_t categoryId, bool refreshCounts);
    void RefreshCategoryCount(int32_t categoryIndex0, bool flag);
    void RefreshListViews(int32_t kind);
    void RefreshMainList();
    void RefreshSources(bool flag);
    bool RegisterPlayList(CPlayList* list);
    void ReleaseOpenListsExcept(CPlayList* setListKeys);
    void ReleaseOtherPlayLists();
    void ReleasePlayList(CPlayList* list, CPlayList** none);
    void ReleasePlayListsOfKind(int32_t kind);
    void ReleaseSongRows();
    void ReloadAfterSourcesChanged(void* setSourceIds);
    void RemoveListEntry(CPlayList* list, uint64_t entryId, IListViewDialog* noViewRefresh);
    void RenamePlaylist(int32_t id, const char* newName);
    void RenameSource(int32_t sourceId, const char16_t* arg1);
    void ReportScanProgress(int32_t sourceId, int32_t filesAdded, int32_t foldersDone,
                            const char* path);
    void RescanDocumentsSource(int32_t arg0, int32_t arg1);
    void RescanSource(int32_t sourceId);
    void ResetLibraryCategoryOrder();
    void ResetTopCtrlList();
    void ResortPlayList(CPlayList* list);
    int32_t RestartCurrentEntry();
    void RestoreVolumeLayer();
    void ResumeAt(CPlayList* list, uint64_t entryId, float progress, bool setPositionFlag);
    void ResumePlaybackState();
    void SaveBrowserPosition(std::string& text);
    void ScanSource();
    void SelectPlayList(CPlayList* list, bool updateUi, bool activate);
    void SetExternalStorageFolders(const char* text);
    void SetExternalStoragePaths(const char* text);
    void SetFollowSourceRate(float value, bool noReOpen);
    void SetGroupAlbumArt(int32_t category, bool on);
    void SetGroupAllSongs(int32_t category, bool on);
    void SetGroupTileView(int32_t category, bool on);
    void SetMultiSelect();
    void SetMultiSelectMode(int32_t oppositeCurrentMode, bool thatIsOff);
    void SetPlaylistUnique(bool onFlag);
    void SetQueueDynamic(bool on);
    void SetQueueRandom(bool onFlag);
    void SetQueueUnique(bool onFlag);
    void SetRatingEnabled(bool on);
    void SetReplayGainAlbumList(uint32_t byte);
    void SetSortAlbums(int32_t mode0, int32_t arg1);
    void SetSortArtistAlbums(int32_t arg0);
    void SetSortComposerAlbums(int32_t arg0);
    void SetSortSources(int32_t arg0);
    void SetSourceAutoRefresh();
    void SetSourceEnabled(uint32_t source, bool enable, bool immediate, int32_t arg3);
    void SetTrackRating(uint64_t trackId, int32_t rating, bool store);
    void SetVolumeLayerMode(bool preampFlag, bool globalFlag);
    void ShowAddToPlaylist(int32_t listKindList, uint64_t trackId);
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
    void TrimBrowserCategory(IUIPListEntry* categoryRow, bool layersKeep);
    void UpdateScanIndicator(int32_t arg0);
    void UpdateSourceAvailability(bool flag);

    // The DSP chain: equaliser, correction, dynamics, spatial effects, tempo and presets.
    void AddCorrectionPreset(SEQPresetRef* reference, bool select, bool atFront);
    void AddEqPreset(SEQPresetRef* reference, int32_t arg1, int32_t arg2);
    void AddFcPreset();
    void AddFrcPreset(SEQPresetRef* reference, int32_t arg1, int32_t arg2);
    void ApplyCrossfeed();
    void ApplyDspState(void* profile, bool force, bool quiet);
    void ApplyFrcPreset(SEQPresetRef* reference);
    void ApplyPitchEffect();
    void ApplyReverbPreset();
    void ApplySoundFilter();
    void ApplySurround();
    void BindEqPreset(void* group, void* binding);
    void BuildEqBandControls();
    void CreateEqResponseCurve(SEQPresetRef* presetReference, int32_t channel, int32_t size,
                               int32_t origin, float dbSpan, int32_t rate, bool keepColours);
    void DeleteEqPreset();
    void DeleteFcPreset();
    void ForgetEqBinding(int32_t category35, uint64_t key);
    void GetBandColors(int32_t bandIndex, int32_t bandCount);
    void GetCorrectionPresetOutputKinds(SEQPresetRef* presetId, uint32_t& mask);
    SEQPresetRef* GetCurrentEqPreset();
    void GetDefaultCompressorPreset();
    void GetDefaultDspButtons();
    void GetDspButtonImage();
    void GetDspButtonName();
    int32_t GetEqPresetMaxId();
    void GetEqPresetOutputBindings();
    void GetEqPresetOutputKinds(SEQPresetRef* presetId, uint32_t& mask);
    void GetFcPresetMaxId();
    void GetFcPresetOutputBindings();
    int32_t GetFrcPresetMaxId();
    void GetMaxCorrectionPresetId();
    void GetMaxEqPresetId();
    void InitFlatBands(int32_t bandBlock);
    void IsEqPresetLocked(SEQPresetRef* preset);
    SEQPresetRef* LockEqPreset(SEQPresetRef* presetId);
    void LockFcPreset();
    void LockFrcPreset(int32_t id);
    void PostEqBandGain(int32_t band, float gainDb);
    void PostEqControlsUpdate(bool build);
    void PostEqUiRebuild(bool ignored, uint32_t flags, int32_t bandIndex);
    void RebuildDspButtonBar();
    void RebuildEqPresetIndex();
    void RebuildFcPresetIndex();
    void RefreshEqBands();
    void ReloadCorrectionPresets();
    void ReloadEqPresets();
    void ReloadFcPresets();
    void RemoveEqBandControls();
    void ResetAgcPreset(int32_t modeIndex);
    void ResetCompressorPreset();
    void ResetCrossfeedPreset(int32_t index);
    void ResetCrossoverPreset();
    void ResetDspButtonList();
    void ResetSurroundPreset(int32_t index);
    void RunAgpStep();
    void SelectAgcPreset();
    void SelectCompressorPreset();
    void SelectCorrectionPresetById(int32_t id1, bool remember, bool notify);
    void SelectCrossoverPreset();
    void SelectEqPreset(SEQPresetRef* presetReference, int32_t arg1);
    void SelectEqPresetById(int32_t id, bool notify);
    void SelectEqPresetForDevice();
    void SelectFcPresetForDevice();
    void SetAgcEnabled();
    void SetAgpActive(bool active);
    void SetAgpEnabled(bool on);
    void SetAgpResetGainEnabled(bool on);
    void SetAgpResetGainValue(float db);
    void SetBalance(float balancesaved);
    void SetBandColors(int32_t bandIndex, void* colourPair, bool save);
    void SetBodePlotSpec();
    void SetCompressorEnabled();
    void SetCrossfeedEnabled(bool piece30);
    void SetCrossfeedPreset(int32_t arg0);
    void SetCrossoverEnabled();
    void SetCurrentCorrectionPreset(SEQPresetRef* reference, bool remember, bool notify);
    void SetCurrentEqPreset(SEQPresetRef* reference, bool notify);
    void SetDither(int32_t dither);
    void SetDitherEnabled(float value0);
    void SetDitherKind();
    void SetDsdOptions(bool dsddop, bool doptodsd, bool dsdvolumecontrol);
    void SetEffectPluginsEnabled();
    void SetEfxHW(float profileSValue);
    void SetEqBandColours();
    void SetEqBandGain(int32_t band, float gain);
    void SetEqChannel();
    void SetEqEnabled(bool off);
    void SetEqGainRange(float lower, float upper);
    void SetEqPresetForOutputs();
    void SetFcPresetForOutputs();
    void SetFilterEnabled();
    void SetFrcEnabled(bool off);
    void SetOversample(float factor);
    void SetOversampleMaxRate(int32_t oversamplemaxrate);
    void SetPcmToDsdOptions();
    void SetPhaseInvert(bool phaseinvert, uint32_t phaseinvertmask);
    void SetPitchValue(float pitchRatio);
    void SetPlotEqSumm();
    void SetPreampGain(int32_t millibel, bool writeSliderFlag, bool applyFlag);
    void SetResamplingMode(int32_t arg0);
    void SetReverbEnabled();
    void SetReverseStereo(bool reversestereo);
    void SetSoundFilterParams(void* record);
    void SetSourceFilterEnabled();
    void SetStereoDspType(int32_t arg0);
    void SetSubMixFilterEnabled();
    void SetSurroundEnabled(bool s);
    void SetSurroundPreset(int32_t arg0);
    void SetTempoEnabled(bool switchValue);
    void SetTempoKeepPitch(bool keepPitch);
    void SetTempoValue(float tempoRatio);
    void SetTrackEffect(uint32_t sound, int32_t index, bool on);
    void SetUpmix(bool on);
    void SetVst3Enabled();
    void ShowEqBandGain(int32_t band, int32_t arg1);
    void StoreVst3States();
    void UpdateAgcEffect();
    void UpdateCompressorEffect();
    void UpdateCrossoverEffect();
    void UpdateEffect(bool enabledFlag, uint64_t key, void* thatBlock, void* descriptor);
    void UpdateEffectOrder();
    void UpdateEqChannelLabel();
    void UpdateEqFrequencyLabels();
    void UpdateEqWidgets();

    // Analysis, recording, meters and the spectrum.
    void AddAnalysisClient(bool flag);
    void ApplySilenceDetection();
    void AttachAnalysis();
    void AttachCaptureSound(uint32_t sound);
    void DetachAnalysis(bool destroyFlag);
    void GetBpmAnalyzer(int32_t mode1);
    CNormalize* GetNormalizer(int32_t mode0);
    void GetSpectrumRates();
    void LayoutMeterBar();
    void LayoutMeterWidgets();
    void NotifyAnalysisResult(uint64_t trackId, uint32_t kindByte, uint32_t analysedByte,
                              float tempo);
    void PeekBpmAnalyzer();
    void PeekNormalizer();
    void PostAnalysisResult(uint64_t trackId, float gainFlag0, int32_t arg2, float oldBpm);
    void PostAnalysisUpdate(uint32_t flags);
    void ReleaseMeterWidgets(bool freeValue);
    void SetAutoGainAnalysis();
    void SetLevelWanted(bool flag);
    void SetMeterHold(bool releaseFlag);
    void SetRecordFile(ovix::IFile* file);
    int32_t SetRecordMode(bool flag);
    void SetSilenceDetection();
    void SetSpectrumDelay(int32_t delay);
    void SetSpectrumDelayedPeaks(int32_t delayedpeaks);
    void SetSpectrumFlattener(bool flat);
    void SetSpectrumFollowSourceFreq(bool followsourcefreq);
    void SetSpectrumFollowTrack(bool flag);
    void SetSpectrumScaleType();
    void SetSpectrumWanted(bool flag);
    void UpdateAnalysis(uint32_t flags);
    void UpdateMeterEntries(float level);
    void UpdateMeterWidgets();

    // Network outputs and servers, USB and output devices, online services.
    void ApplyGeneratedPreset(float replyValue, int32_t kind);
    void ApplyGeneratedQueue(float replyValue, int32_t idMap);
    void CanServeSourceOverFtp(int32_t sourceId);
    void CancelNetOutputUpdates(bool flag, int32_t kind);
    void ChangeOutputState(uint32_t bits, int32_t arg1, bool flag);
    void CheckOutputRate(bool force);
    void CloseOutputDevice();
    void DropPendingDeviceOpen();
    void GetDeviceDisplayName();
    void GetOutputDeviceName();
    void GetOutputFormat();
    int32_t GetOutputFrequency();
    void IsFtpSourceCandidate();
    void IsNetworkSound();
    void IsNetworkSoundOpen();
    void IsNetworkUsable();
    bool IsStreamSource();
    void OnAudioRouteChange();
    void OnGenAIResult();
    void OnNetworkState(bool networkUpDown, bool arg1);
    void OnServerContentChanged(void* deviceRecord);
    void OpenExternalUrl(const char* url);
    void OpenGenAi(bool allFields0);
    void OpenOutputDevice();
    void PostControlPointCheck(bool atOnce);
    void PostDnsUpdate(uint32_t flagByte);
    void PostGenAIRequest(const char* fullPromptText, int32_t kind);
    void PostGenAIResult(void* result, int32_t kind, bool success);
    void PostGenAiReply(void* replyRecord, int32_t kind, bool valid);
    void PostMediaServerUpdate();
    void PostNetBufferUpdate();
    void PostNetDeviceEvent(int32_t id, int32_t kind, bool appeared);
    void PostNetOutputDevice(void* device);
    void PostNetOutputDeviceCheck(bool atOnce);
    void PostNetOutputRestart(bool restart1, bool replaces, int32_t noDelay);
    void PostNetOutputSwitch(uint64_t deviceKey);
    void PostNetOutputUpdate(bool servers, int32_t seconds);
    void PostNetStateCheck(int32_t arg0, int32_t arg1, int32_t arg2);
    void PostNetworkOutputChange();
    void PostNewsCheck(bool soon);
    void PostNewsFeed(const char* text);
    void PostNewsFeedCheck();
    void PostNewsNotice(bool later);
    void PostNewsShow();
    void PostOpenGenAI();
    void PostOpenUsbDevice(int32_t arg0, int32_t arg1);
    void PostOutputDeviceNotice(const char* deviceIdText, int32_t deviceKind, bool foundFlag);
    void PostOutputRateCheck();
    void PostOutputUiState();
    void PostOwnDeviceEvent();
    void PostOwnUpnpDevices(bool renderer, bool server);
    void PostSendUpnpEvents();
    void PostServerContentChanged(uint64_t serverId);
    void PostStreamWatchdog(oxautil::EventObject* taskType77);
    void PostUpnpDeviceRestart();
    void PostUsbDeviceChange(uint32_t deviceHandle);
    void RememberStreamSource(void* payload);
    bool ReopenOutputDevice(bool force);
    void RequestUsbDevice();
    void SaveDeviceConfig();
    void ScaleOutputVolume(int32_t direction, float level);
    void ScheduleNetOutputCheck(bool devicePresent, int32_t arg1);
    void ScheduleNewsDialog(bool again);
    void SelectOutputDevice(int32_t deviceId);
    void SetBitrate(bool kbitS);
    void SetDirectUsb(bool directusb);
    void SetExclusive(bool exclusive, bool exclusiveevent);
    void SetExclusiveMode(bool exclusive, bool event);
    void SetFtpServerSource(uint32_t source);
    void SetFtpSharedSource(int32_t sourceId);
    void SetNetOutputDevice(void* device);
    void SetNetSourceUpdateDelay(float value);
    void SetNetworkOutputDevice();
    void SetNetworkState();
    void SetOutputStageOption(bool on);
    void SetStreamInfo(void* recordHolder);
    void SetUpnpDevices(bool rendererOn, bool serverOn);
    void SetUpnpServices();
    void ShowOutputDeviceSelection();
    void ShowUpnpSelection(int32_t arg0);
    void StartRemoteConsole();
    void StopOutputBus();
    void SurveyNetworkSources(void* record);
    void UnbindDeviceFromEQPresets();
    void UnbindDeviceFromFCPresets();

    // The interface: screens, widgets, dialogs, notices and the keyboard.
    void AnimateAlbumArt();
    void AutoHidePlayControls();
    void CancelWakeTimer();
    void CheckWakeTimer();
    void ClearLayoutCache();
    void CloseKeyboard();
    void CloseOverlays(bool tapFlag);
    void CloseWaitWidget();
    int32_t CountOpenDialogs();
    void GetBackgroundActivityText();
    void GetSecondLine(std::string& arg0, bool alternate);
    void GetTitleLine(std::string& arg0);
    void GetTopCtrlIcon();
    void GetTopCtrlName();
    void HapticFeedback();
    bool HasOpenDialogs();
    void HideProgressNotice(int32_t kind);
    void HideProgressText(int32_t kind);
    bool IsBusy();
    void IsScreenPage0();
    void IsScreenPage1();
    bool IsScreenPage2();
    void IsTopCtrlAvailable();
    void OnExplanationClosed();
    bool OnKeyboardKey(uint64_t key);
    void OnPlayControlsClosed();
    void OnPlayControlsOpened();
    void OnScreenSnapDone();
    void PostPendingDbNotice();
    void PostProgressUpdate(int32_t kind, float value, int32_t total, const char* text);
    void PostToast(int32_t iconId, ovix::IFile* iconFileName);
    void PostVolumeWidgetRefresh(uint32_t byte);
    void RefreshAlbumArtItem();
    void RefreshPlayControls();
    void RefreshScreens();
    void RefreshVolumeWidgets();
    void RegisterPlayButton(ovix::gfx::IGUIItem* button);
    void RequestLayout();
    void ResetAlbumArtArea();
    void SetArtPulsation(int32_t x);
    void SetAudioFocus(float audiofocus);
    void SetAutoRotate();
    void SetClockMode();
    void SetFullScreen();
    void SetInterfaceVisible(bool visible);
    void SetKeyboardText(const char16_t* arg0);
    void SetMediaButton();
    void SetMediaButtonLongPress();
    void SetMediaButtonSignal();
    void SetMediaButtonSignalVolume();
    void SetPanelAlpha();
    void SetPanelColor();
    void SetRotateDockLandscape();
    void SetShowAdverts();
    void SetUiVisibility(int32_t state);
    void SetVibrator();
    void SetVibratorDuration();
    void SetWakeLock();
    void SetWakeTimer(int32_t time, bool store, bool armed);
    void SetWallpaper();
    void SetWidgetIntensity(bool flag0);
    void ShowExplanation(const char* name, void* buffer);
    void ShowGainControl(bool touchedFlag);
    void ShowKeyboard(int32_t ownerKind, int32_t mode, const char16_t* arg2, bool showFlag);
    void ShowMainPanel();
    void ShowProgressNotice(int32_t kind, const char* text, float value);
    void ShowProgressText(int32_t kind, const char* text, float value);
    IDialogWindow* ShowProgressWidget(int32_t kind);
    void ShowToastIcon(int32_t iconKind, const char* imagePath);
    void StartAlbumArtFade(bool onRestartArt, bool offClearArt);
    void ToggleKeyboard();
    void UnregisterPlayButton(ovix::gfx::IGUIItem* button);
    void UpdateBusyIndicator(int32_t mode);
    void UpdateDrawingPause();

    // Task bodies: run by the frame loop when their task is drained.
    void OnFolderAccessTask();
    void OpenSettingsTask();
    void OrientationTask(oxautil::EventObject* task1Node);

    // ---- members ------------------------------------------------------------
    SSettingsBlock settings;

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
    bool inBackground = false;
    bool suspended = false;
    bool resting = false;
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

    // SEAM: the task queue (the runtime's queue) becomes an owned member here
    // when it is wired; until then nothing is queued.
    // Timers and listeners.
    std::array<SIntervalTimer, kTimerCount> timers{};
    std::vector<IUpdateTarget*> frameListeners;
    std::vector<IUpdateTarget*> secondTickObjects;
    std::vector<std::pair<uint32_t, int32_t>> frameIntervalRequests;

    // Play lists.
    std::map<uint64_t, CPlayList*> openLists;
    CPlayList* activeList = nullptr;
    std::array<int32_t, kCategoryCount> categoryOrder{};
    std::vector<int32_t> defaultSortList;
    std::vector<int32_t> defaultFormatList;
    std::vector<SPanelButton> panelButtons;

    // Lock-carrying containers.
    oxa::threads::thread_map<uint32_t, SrcScanProgress> sourceScans;
    oxa::threads::thread_unique_queue<uint32_t> idQueue;
    oxa::threads::thread_queue<oxa::strings::ow_string<char>> filesToDelete;
    // Guards textTables.
    std::mutex textTablesMutex;
    std::array<std::unordered_map<uint64_t, std::pair<std::string, std::string>>, kTextTableCount>
        textTables;

    // Ids of a track whose album text is "-/-" and whose other texts are empty.
    uint64_t unknownIds[5] = {};

    // Services. SEAM: the event bus (the runtime's CEventBus) becomes an owned
    // member at the merge; the pointer stays null until then.
    CEventBus* eventBus = nullptr;
    void* guiRoot = nullptr;
    uint32_t guiGenerations = 0;
    bool uiReleasing = false;
    int32_t uiVisibility = 0;

    // The thread that constructed the player.
    uint64_t mainThread = 0;
    uint32_t dirtyMask = 0;

private:
    class CContext;
    std::unique_ptr<CContext> context_;
};

// The one player, or null outside its life.
CPlayer* GetPlayer();
// The process-wide applied frame interval (ms).
int32_t GetAppliedFrameInterval();

}  // namespace ovix::mp
