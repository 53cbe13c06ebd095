// What the core part (core/core_part_data.h and the core's operations and
// task machinery in core/) asks of the rest of the player: of the interface,
// whether it is built and the frame interval chosen again; of the playback,
// the per-frame update, the position, the running ramps, the network route
// and the output's reopen or stop; of the DSP, the analysis and its workers;
// of the lists, the background work, the scan and the queue; of the screens,
// the meters, the indicators, the star field, the category counts and
// whether the screen moves or may pause its drawing; of the core itself, the
// calls its task machinery below it makes; of the whole player, the task
// bodies its queue runs and the command table. The player implements it
// (host/core_port_calls.cpp) and hands it to the part when it makes it.
//
// Threads: the main thread, under the global player lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "player/ports/setting_stores.h"

namespace ovix {
class IDestroyable;
class IFile;
}  // namespace ovix
namespace ovix::gfx {
class IGUIManager;
class ITexture;
}  // namespace ovix::gfx
namespace ovix::mp {
class CPlayer;
class CPlaylistFile;
class SLyricsList;
struct SEngineOptions;
struct SSettingRowValues;
struct SSettingsBlock;
struct SSoundOptions;
}  // namespace ovix::mp
namespace ovix::mp::upnp {
struct SDevice;
}
namespace oxautil {
class EventObject;
}
namespace Json {
class Value;
}

namespace ovix::mp::core {

class ICorePorts : public ISettingStores {
public:
    virtual ~ICorePorts() = default;

    // ---- what the part's own frame requests set off ----
    // Whether the interface is built: before it nothing on screen moves to
    // ask for frames.
    virtual bool InterfaceBuilt() const = 0;
    // The GUI root, for the windows the core finds or rebuilds by their ids;
    // null while no GUI is built.
    virtual ovix::gfx::IGUIManager* GuiRoot() const = 0;
    // The frame interval chosen again at once, capped by `requestedMs` (0:
    // no cap).
    virtual void ChooseFrameInterval(int32_t requestedMs) = 0;
    // The frame interval chosen again after the rechoice delay.
    virtual void RechooseFrameRate() = 0;

    // ---- the playback a frame and a second drive ----
    virtual void UpdatePlayback() = 0;
    virtual void CheckWakeTimer() = 0;
    virtual void CheckPreopenNext() = 0;
    // The played fraction of the current track (0..1); -1 without a sound.
    virtual double PlaybackFraction() = 0;
    // The position handed to the platform's now-playing display.
    virtual void ReportNowPlayingPosition() = 0;
    virtual bool IsAudioActive() const = 0;
    // A level moves: a ramp or the output fade runs.
    virtual bool LevelRampRunning() const = 0;
    virtual void ReopenOutputDevice(bool force) = 0;
    // The output asked for a refresh that its state did not answer: the
    // open device is opened again, or the play stops with its sound.
    virtual void HandleFailedOutput() = 0;
    // The analysis given up (`release`: its workers too).
    virtual void ResetAnalysis(bool release) = 0;
    // The idle step of the background work (once a second).
    virtual void IdleStep() = 0;
    // The sleep timer was switched off: its display starts afresh.
    virtual void ForgetSleepMinutesShown() = 0;
    // The wake timer was switched off: the next wake alarm rings no more.
    virtual void ForgetNextWakeAlarm() = 0;
    // A change of the network output (`set` or cleared) the output route
    // follows; `quiet` keeps it from starting or pausing playback.
    virtual void FollowNetworkRoute(bool set, bool quiet) = 0;
    // The analyser's listener on the output, installed again after a
    // suspension; the analysis workers told whether the network is usable.
    virtual void AttachDspDataListener() = 0;
    virtual void SetAnalysisNetworkUsable(bool usable) = 0;
    // The background work the lists wait on (0 none): it keeps the process
    // alive in the background.
    virtual int32_t BackgroundWorkMask() const = 0;
    // What the background work is doing, as the platform shell shows it.
    virtual std::u16string BackgroundActivityText() const = 0;
    virtual bool IsScanInProgress() const = 0;
    // The queue emptied (its saved progress and title with it), when it
    // exists: the queue option was switched off.
    virtual void ClearQueueList() = 0;

    // ---- the screens a frame and a second bring into step ----
    virtual void UpdateMeterWidgets() = 0;
    virtual void UpdateLongOpIndicator(int32_t mode) = 0;
    virtual void UpdateBusyIndicator(int32_t mode) = 0;
    virtual bool IsLongOperationRunning() = 0;
    // Whether the main screen rests on its first (0) or second (1) page.
    virtual bool MainScreenRestsOnPage(int32_t page) const = 0;
    // Something on screen moves (it keeps the frames drawing), or the screen
    // lets its drawing pause.
    virtual bool ScreenKeepsDrawing() const = 0;
    virtual bool ScreenLetsDrawingPause() const = 0;
    virtual bool IsTopControlsOpen() const = 0;
    // A covering dialog holds the interface's lock (the main screen is
    // hidden behind it).
    virtual bool InterfaceLocked() const = 0;
    // The star field starts again with `intensity`, which is not stored.
    virtual void RestartBackgroundStars(int32_t intensity) = 0;
    virtual bool IsWallpaperShown() const = 0;
    virtual void RefreshCategoryCount(int32_t category, bool refresh) = 0;

    // ---- what the posted tasks and the commands run in the parts above ----
    // The playback's: the current track made again (its position and play
    // state kept), the output's rate checked against the sound, the
    // platform's now-playing record, the name of the load that waits, and a
    // path or URL handed over outside the browser played (`list`: what the
    // background open read of it, or null).
    virtual void ReopenCurrentTrack() = 0;
    virtual bool CheckOutputRate(bool force) = 0;
    virtual void UpdateNowPlayingInfo() = 0;
    virtual const std::string& PendingLoadName() const = 0;
    virtual void OpenAndPlay(const char* pathOrUrl, bool fade, CPlaylistFile* list) = 0;
    // The screens': the lists refresh was asked for (the browser's builds
    // counted so far are noted).
    virtual void NoteListsRefreshAsk() = 0;
    // The text the on-screen keyboard has typed so far.
    virtual std::u16string KeyboardText() const = 0;
    // A UPnP device chooser is open; the renderer chooser's switch waits
    // for the next renderer found (ended once a renderer is chosen).
    virtual bool UpnpChooserOpen() const = 0;
    virtual bool ConnectNextRenderer() const = 0;
    virtual void EndConnectNextRenderer() = 0;
    // The host's: whether the TOP list shows a library category.
    virtual void SetCategoryShown(int32_t category, bool shown) = 0;
    // The DSP's: the analysis follows its switches.
    virtual void UpdateAnalysis(uint32_t flags) = 0;
    // The lists': the lyrics a search found (or the search for them), the
    // current track's rating, a URL opened in the background (remembered,
    // played when opened), the waiting load given up and its notice, and the
    // share file a cue sheet came from held for the list's first track; and
    // whether a list plays (a counted play needs its entry).
    virtual void InstallLyrics(SLyricsList* lyrics) = 0;
    virtual int32_t CurrentRating() const = 0;
    virtual void OpenUrl(const char* url) = 0;
    virtual void ClearPendingLoad() = 0;
    // Whether the awaited load's answer plays: what its request asked
    // (`asked`) unless a stop came to the load, or a play asked for since;
    // both marks are spent.
    virtual bool TakeLoadPlay(bool asked) = 0;
    virtual void UpdateLoadNotice(bool loading) = 0;
    virtual void ReleaseHeldOpen() = 0;
    virtual void HoldOpenedShare(ovix::IFile* file, std::string url) = 0;
    virtual bool HasActiveList() const = 0;
    // Whether a state restore runs (the lists' mark).
    virtual bool StateRestoring() const = 0;
    // Whether the current track is a UPnP server's (the playback's flag).
    virtual bool CurrentTrackIsUpnp() const = 0;
    // Whether the output device is being opened again (the playback's mark).
    virtual bool OutputReopening() const = 0;
    // The screens': whether a dialog is open, the album art refreshed or
    // faded to `item` (null: none), a counted play's lists, the browser
    // position's save, the interface's visibility, an explanation of `kind`
    // with the text it carries (taken over), the damaged library's notice.
    virtual bool HasOpenDialogs() const = 0;
    virtual void RefreshAlbumArtItem() = 0;
    virtual void StartAlbumArtFade(ovix::gfx::ITexture* item) = 0;
    virtual void AddRecentlyPlayed(uint64_t entryId) = 0;
    virtual void AddMostPlayed(uint64_t entryId) = 0;
    virtual void RefreshListViews(int32_t kind) = 0;
    virtual void RunBrowserPositionSave() = 0;
    virtual void SetUiVisibility(int32_t state) = 0;
    // The interface's visibility (frame::kUiHidden, kUiVisible or kUiGone).
    virtual int32_t InterfaceVisibility() const = 0;
    virtual void ShowExplanation(const char* kind, ovix::IDestroyable* text) = 0;
    virtual void ShowDamagedLibraryNotice() = 0;

    // ---- the playback's engine restart the core posts ----
    // Whether the player rests enough for the restart, and the restart's
    // body run at once.
    virtual bool IsIdleForRestart() const = 0;
    virtual void RunEngineRestart(oxautil::EventObject* task) = 0;

    // ---- what the core's queue and its command table run above it ----
    // A task's body, a member of whichever part runs it, on the player.
    virtual void RunTaskBody(oxautil::EventObject* task) = 0;
    // A command task run at once, and a command of the table by its id with
    // its flags and arguments (the table names every part's operations).
    virtual void ExecuteCommand(oxautil::EventObject* task) = 0;
    virtual void DispatchCommand(int32_t id, uint32_t flags, int32_t first, int64_t second) = 0;
    // A generated reply applied: the lists' play queue from its track
    // numbers (mapped to the tracks' ids), or the DSP's preset of `kind`.
    // False when the reply holds none.
    virtual bool ApplyGeneratedQueue(const Json::Value& reply,
                                     const std::unordered_map<uint32_t, uint64_t>& idMap) = 0;
    virtual bool ApplyGeneratedPreset(const Json::Value& reply, int32_t kind) = 0;
    // The lists' library storage roots, which the named settings read.
    virtual const std::vector<std::string>& StorageRoots() const = 0;

    // ---- the core's own calls the task machinery below it makes ----
    // The settings area marked for the next save.
    virtual void MarkSettingsChanged(uint32_t area) = 0;
    virtual void OnUserActivity() = 0;
    // The network output's device (null: back to the local output, keeping
    // playing when asked) or the renderer of a device key, as the core
    // posts them.
    virtual void PostNetOutputDevice(upnp::SDevice* device, bool keepPlaying) = 0;
    virtual void PostNetOutputSwitch(uint64_t deviceKey) = 0;
    // The engine and output options (the playback's), read whole; the core's
    // one write of them is the network renderer the output goes to (null:
    // the local device), which answers the one it replaced.
    virtual const SEngineOptions& EngineOptions() const = 0;
    virtual void* SwitchNetworkOutput(void* renderer) = 0;
    // The network's reachability as the platform reports it (its task).
    virtual void PostWifiState(int32_t reachable, bool replace, uint32_t delayMs) = 0;

    // ---- what the core's own task bodies hand to the command table ----
    // A "search-play://" link handed over as a URL: resumed, or the best
    // matching library list played.
    virtual void PlaySearchLink(const std::string& text) = 0;

    // ---- the host's: options the named settings read, the proximity timer, the language ----
    // The "Vibrator" and "ProximityCtrl" options; the proximity sensor's
    // cover ends once its timer's command is queued; the interface language
    // the news feed's items are chosen in.
    virtual bool VibratorOption() const = 0;
    virtual bool ProximityControlOption() const = 0;
    virtual void EndProximityCover() = 0;
    virtual const std::string& InterfaceLanguage() const = 0;
    // Whether the surface is away with the interface kept (the frames rest),
    // and the platform's last reachability report.
    virtual bool InBackground() const = 0;
    // Whether the interface is suspended (no input, no drawing; the host's).
    virtual bool InterfaceSuspended() const = 0;
    virtual bool NetworkReachable() const = 0;
    // The settings rows' values as the host holds them, and the few the
    // parts below write: the ReplayGain's modes and the resampler's mode
    // bits (those within `mask` taken from `bits`), the spectrum's delay and
    // the news option, each answering whether it changed; the ReplayGain's
    // default gain; the wake alarm's time of day; the first run's art
    // effects off.
    virtual const SSettingRowValues& RowValues() const = 0;
    virtual bool StoreReplayGainModes(uint32_t bits, uint32_t mask) = 0;
    virtual bool StoreResamplerBits(uint32_t bits, uint32_t mask) = 0;
    virtual bool StoreSpectrumDelay(uint32_t delayMs) = 0;
    virtual bool StoreShowAdverts(bool on) = 0;
    virtual void SetReplayGainDefault(float db) = 0;
    virtual void SetWakeTime(int64_t time) = 0;
    virtual void ClearArtEffects() = 0;
    // The settings block and the sound set-up's options as the host holds
    // them (player/state/settings_block.h).
    virtual const SSettingsBlock& Settings() const = 0;
    virtual const SSoundOptions& SoundOptions() const = 0;
    // The few fields the parts below write (their switches and setters),
    // one at a time, are the setting stores' (ports/setting_stores.h).
    virtual bool StoreSoundOption(bool SSoundOptions::*field, bool value) = 0;
    // The auto gain's sensitivity, which the level analysis reads on its own
    // thread: stored atomically.
    virtual bool StoreAgpSensitivity(float value) = 0;
    // The block whole, only for the writers of many of its fields at once:
    // the engine's and the network outputs' option loads and the output's
    // and the USB driver's set-up dialogs; everything else below the host
    // stores one field at a time above.
    virtual SSettingsBlock& MutableSettings() = 0;

    // ---- the start's: what the core's start handed the player ----
    // The hashed device id, the temporary folder and the media folder.
    virtual const std::string& StartDeviceId() const = 0;
    virtual const std::string& StartTempFolder() const = 0;
    virtual const std::string& StartMediaFolder() const = 0;

    // ---- what the backup's restore and the network outputs ask of the parts above ----
    // Every area's settings saved, the start-up pass run again, a platform
    // message, the open-failure notice and the volume the renderer reports.
    virtual void SaveAllSettings() = 0;
    virtual bool RunStartupPass(bool interfacePass, bool keepTimers) = 0;
    virtual void PostPlatformMessage(const char* name, bool immediate) = 0;
    virtual void ShowFailedNotice() = 0;
    virtual float VolumeLevel() const = 0;

    // ---- what the network outputs ask of the playback's own renderer ----
    // The play state and track changes reach the renderer's transport.
    virtual void SubscribeOwnTransport() = 0;
};

// The player's side of the ports (host/core_port_calls.cpp).
std::unique_ptr<ICorePorts> MakeCorePorts(CPlayer& player);

}  // namespace ovix::mp::core
