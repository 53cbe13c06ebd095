// What the interface's layer (host/interface_screens.h: the main screen, the
// keyboard and keys, the dialogs, notices and progress, the interface's
// state and task bodies) asks of the rest of the player: the screens' layer
// and its part, the layers beside the player's tower, the play's view, the
// playback's texts, transport and notices, the core's timers, frames and
// services, and the task posts and the bus. The layer stands beside the
// player's tower and reaches nothing else; the player's host implements the
// calls over the whole object (host/interface_port_calls.cpp).
//
// Threads: the main thread, under the global player lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "player/ports/command_posts.h"
#include "player/state/player_state.h"
#include "util/places/open_failure.h"

namespace ovix::gfx {
class IGUIManager;
}
namespace ovix::mp::screens {
class CScreensPart;
struct SArtState;
struct SMeterState;
}  // namespace ovix::mp::screens
namespace ovix::mp::playback {
class CPlaybackPart;
}
namespace ovix::mp::core {
struct SIntervalTimer;
}
namespace ovix::mp::upnp {
struct SDevice;
}

namespace ovix::mp {
class CPlayer;
class CPlayerScreens;
class CTaskQueue;
class CEventBus;
class IUpdateTarget;
struct SEngineOptions;
struct SFormatTexts;
struct SPlaybackModes;
struct SPlayRange;
struct SProfileSilence;
struct STimeTexts;
struct STrackFlags;
}  // namespace ovix::mp

namespace ovix::mp::interface {

class IInterfacePorts : public ICommandPosts {
public:
    virtual ~IInterfacePorts() = default;

    // ---- the screens and the layers beside the tower ----
    // The screens' layer below the interface: the library browser and the
    // lists' screens.
    virtual CPlayerScreens& Screens() = 0;
    // The player's state, for the helpers of the lower layers that take it
    // whole.
    virtual CPlayerState& State() = 0;
    virtual screens::CScreensPart& ScreensPart() = 0;
    virtual screens::SArtState& Art() = 0;
    virtual screens::SMeterState& Meters() = 0;
    // The GUI root; null while no GUI is built.
    virtual ovix::gfx::IGUIManager* GuiRoot() const = 0;
    // frame::kUiHidden, kUiVisible or kUiGone.
    virtual int32_t InterfaceVisibility() const = 0;
    virtual CPlayerHost& PlayerHost() const = 0;
    virtual CPlayerLists& PlayerLists() const = 0;
    virtual CPlayerDsp& PlayerDsp() const = 0;
    virtual CPlayerPanels& PlayerPanels() const = 0;

    // ---- the play's view ----
    virtual bool IsPlaying() const = 0;
    virtual uint32_t CurrentSound() const = 0;
    virtual PLEntry* CurrentEntry() const = 0;
    virtual int64_t NextWakeAlarm() const = 0;
    virtual bool NoticeShown() const = 0;
    virtual const WString& NoticeText() const = 0;
    virtual bool PlayWhenLoaded() const = 0;
    virtual bool SeekPending() const = 0;
    virtual int32_t TimeLabelMode() const = 0;

    // ---- the playback: its part, texts and state ----
    virtual playback::CPlaybackPart& PlaybackPart() const = 0;
    virtual const SFormatTexts& FormatTexts() const = 0;
    virtual const STimeTexts& TimeTexts() const = 0;
    virtual const STrackFlags& TrackFlags() const = 0;
    virtual const CPlayerState::SPlaybackInfo& PlaybackInfo() const = 0;
    virtual SPlaybackModes& PlaybackModes() = 0;
    virtual const SProfileSilence& ProfileSilence() const = 0;
    virtual const SPlayRange& RangeAdjustment() const = 0;
    virtual util::STrackText& TrackTextRecord() = 0;
    virtual ovix::sfx::ISound* GetCurrentSoundSlot() const = 0;
    virtual bool GetFormatInfo(uint32_t& bitrateKbps) const = 0;
    virtual bool GetPlaybackInfo(ovix::sfx::ISound* sound, ovix::sfx::SSoundPlaybackInfo& out,
                                 bool quick) = 0;
    virtual int32_t GetPositionFraction() = 0;
    virtual int32_t GetSleepTimerLeftMs() const = 0;
    virtual void GetSoundSourceName(uint32_t sound, std::string& text) const = 0;
    virtual bool HasActiveTimer() const = 0;
    virtual bool IsStreamSource() const = 0;
    virtual bool StationPlays() const = 0;
    virtual bool SeekHeld() const = 0;
    virtual uint32_t SoundRate() const = 0;
    virtual bool VariableBitrate() const = 0;
    virtual int64_t PlayRangeStart() const = 0;
    virtual uint64_t OutputOpenedAt() const = 0;
    virtual int64_t ConfiguredOutputDeviceId() const = 0;
    virtual void UpdateFormatTexts() = 0;
    virtual void UpdateTimeTexts(bool longForm = false) = 0;
    virtual void RefreshMuteDisplay() = 0;
    virtual void RefreshPlaybackInfo() = 0;
    virtual void RefreshPlaybackModeState() = 0;

    // ---- the playback: transport, timers, outputs and notices ----
    virtual void HoldSeek(bool held) = 0;
    virtual void RequestSeek(int32_t position) = 0;
    virtual void RequestSeek(int32_t position, bool withFeedback) = 0;
    virtual void SeekSound(uint32_t sound, int64_t fraction, int64_t timeMs) = 0;
    virtual void SeekToFraction(int32_t position, bool updateProgress, bool report) = 0;
    virtual bool StopPlayback(uint32_t requestFlags, int32_t argument) = 0;
    virtual bool SetPlaybackModeType(int32_t loopType) = 0;
    virtual bool OpenAllSongs(bool ignored, bool prompt) = 0;
    virtual int32_t PromptSourceSetup(int32_t category, bool noticeOnly = false) = 0;
    virtual void SetWakeTimer(int64_t time, bool store, bool armed) = 0;
    virtual void CancelWakeTimer(bool store) = 0;
    virtual void SelectOutputDevice(int64_t deviceId) = 0;
    virtual void SetBitrate(int32_t kbps) = 0;
    virtual void SetFilterEnabled(bool on) = 0;
    virtual void SetOutputStageOption(bool on) = 0;
    virtual void PostAlbumArtRefresh() = 0;
    virtual bool PostLockScreenArtFetch(const std::string& url, bool forScreen = false) = 0;
    virtual void PostToast(int32_t noticeId, const char* imageName) = 0;
    virtual void ShowFailedNotice(util::EOpenFailure why = util::EOpenFailure::kUnknown) = 0;
    virtual void ShowLoadingNotice() = 0;
    // The notice of a key (the dialogs' and widgets' way to one), with a
    // suffix to its text.
    virtual void ShowPlayerNotice(const char* key, const char* suffix) = 0;

    // ---- the playback: the output device and the output stage ----
    virtual int64_t OpenDeviceId() const = 0;
    virtual uint32_t GetDeviceFrequency() const = 0;
    virtual void SetDeviceFrequency(uint32_t rate) = 0;
    virtual std::string GetDeviceDisplayName(const ovix::sfx::SAudioDeviceInfo& device) const = 0;
    virtual CPlayerState::SOutputFormat GetOutputFormat() = 0;
    virtual void ApplyDevice() = 0;
    // The engine and output options, written whole by the output's dialogs.
    virtual SEngineOptions& MutableEngineOptions() = 0;
    virtual void SaveDeviceConfig() = 0;
    virtual bool SetDirectUsb(bool on) = 0;
    virtual bool SetFollowSourceRate(bool on, bool apply) = 0;
    virtual bool SetDsdOptions(bool dsdDoP, bool dopToDsd, bool dsdVolumeControl) = 0;
    virtual void SetBalance(float balance) = 0;
    virtual void SetReverseStereo(bool on) = 0;
    virtual void SetPhaseInvert(bool on, uint32_t channelMask) = 0;
    virtual void SetDitherEnabled(bool on) = 0;
    virtual void SetHwGainSlider(bool on) = 0;
    virtual void SetPlotEqSumm(bool on) = 0;
    virtual void SetBodePlotSpec(bool on) = 0;
    virtual void ApplyPlayRange(const SPlayRange* range) = 0;
    virtual void EndPendingAction() = 0;

    // ---- the core: timers, frames, services ----
    virtual const core::SIntervalTimer& Timer(int index) const = 0;
    virtual void ArmTimer(int index, int32_t periodMs) = 0;
    virtual void StopTimer(int index) = 0;
    virtual void AddUpdateTarget(IUpdateTarget* target) = 0;
    virtual void AddUpdateTargetWithInterval(IUpdateTarget* target) = 0;
    virtual void RemoveUpdateTarget(IUpdateTarget* target) = 0;
    virtual void RemoveUpdateTargetWithInterval(IUpdateTarget* target) = 0;
    virtual void RequestFrameInterval(uint64_t& handle, int32_t ms) = 0;
    virtual void CancelFrameInterval(uint64_t& handle) = 0;
    virtual void DropFrameRequests() = 0;
    virtual void EndSkipFrames() = 0;
    virtual void RearmFrameTimer() = 0;
    virtual void RechooseFrameRateLater() = 0;
    virtual int32_t BaseFrameInterval() const = 0;
    virtual uint32_t FrameDelta() const = 0;
    virtual bool IsDrawingPaused() const = 0;
    virtual bool Closing() const = 0;
    virtual bool Resting() const = 0;
    virtual bool IsBusy() const = 0;
    virtual const SEngineOptions& EngineOptions() const = 0;
    virtual int32_t FtpServerSource() const = 0;
    virtual void SetFtpServerSource(int32_t sourceId) = 0;
    virtual void NoteNewsItems(int32_t count) = 0;
    virtual void OnResumeFromSuspend() = 0;
    virtual void OnUserActivity() = 0;
    virtual int32_t PollPlaybackState() = 0;
    virtual bool TakePollResult(uint8_t result) = 0;
    virtual void RefreshState() = 0;
    virtual void PostNetOutputDevice(upnp::SDevice* device, bool keepPlaying = false) = 0;
    virtual void PostOpenUsbDevice(bool runNow, bool force) = 0;
    virtual bool SaveSettings(bool now) = 0;
    virtual void SetDirtyFlag(uint32_t bit) = 0;
    virtual uint64_t ServicesNow() const = 0;
    virtual int64_t WallClockNow() const = 0;
    virtual const SSettingRowValues& RowValues() const = 0;
    virtual void SetActiveFrameInterval(int32_t ms) = 0;
    virtual bool NetworkAvailable() const = 0;
    virtual void PostNetStateCheck(bool forced, bool second, bool third) = 0;
    virtual void DropPendingDeviceOpen() = 0;
    virtual void ApplyFeatureOptions(bool fromDialog) = 0;

    // ---- the tasks: posts, commands (with the command posts) and the bus ----
    virtual CTaskQueue& TaskQueue() const = 0;
    virtual oxautil::EventQueue& GetTaskQueue() = 0;
    virtual CEventBus* EventBus() const = 0;
    virtual void DispatchOnBus(const char* typeName, const void* argument) = 0;
    virtual bool PostTask(oxautil::EventObject* task) = 0;
    virtual void PostTaskReplace(oxautil::EventObject* task) = 0;
    virtual void DropQueuedTasks(int32_t taskType) = 0;
    virtual void CancelBrowserPositionSave() = 0;
    virtual void OpenExternalUrl(const char* url) = 0;
    virtual void PostAnalysisUpdate(uint32_t flags) = 0;
    virtual void PostClearList(CPlayerState::SListRef list) = 0;
    virtual void PostLyrics(SLyricsList* lyricsList) = 0;
    virtual void PostNewsNotice(bool later) = 0;
    virtual void PostNowPlayingUpdate() = 0;
    virtual void PostRatingRefresh() = 0;
    virtual void PostSetRating(uint64_t trackId, int32_t rating) = 0;
    virtual void PostSourceEnable(uint32_t source, bool disable, bool immediate) = 0;
    virtual void PostVolumeChange(int32_t percent, bool fromPlatform) = 0;
    virtual void PostListRefresh(int32_t listKind, int32_t delayMs) = 0;
    virtual void PostDbUpdated(int32_t sourceId, bool quiet, bool openAllSongs, bool thirdFlag) = 0;
    virtual void PostMediaServerUpdate() = 0;
    virtual void OpenGenAi() = 0;
};

// The player's side of the calls (host/interface_port_calls.cpp).
std::unique_ptr<IInterfacePorts> MakeInterfacePorts(CPlayer& player);

}  // namespace ovix::mp::interface
