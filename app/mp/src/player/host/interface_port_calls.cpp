// The interface's layer with its port, and the player's side of that port:
// each call is the player's own operation of that name.
#include <utility>

#include "player/host/player_object.h"
#include "player/host/port_forwards.h"
#include "player/playback/engine_option_writes.h"
#include "player/ports/interface_ports.h"
#include "player/ports/ui_hosts.h"

namespace ovix::mp {

// Gives the interface layer its way to the rest of the player. The layer starts with an empty port
// pointer; MakeInterfacePorts builds the forwarding object on a player, and InstallInterfacePorts
// stores it in the layer. From then on a call made through InterfacePorts() goes to the forwarding
// object and from there to the player's own operation. InterfacePorts() dereferences the pointer
// without a test, so no member that uses the port may run before the install.
CPlayerInterface::CPlayerInterface() = default;

CPlayerInterface::~CPlayerInterface() = default;

// Takes ownership. A second call destroys the port installed before, so a reference obtained
// earlier from InterfacePorts() must not be used after it; passing null leaves the layer without a
// port again.
void CPlayerInterface::InstallInterfacePorts(std::unique_ptr<interface::IInterfacePorts> ports) {
    interfacePorts_ = std::move(ports);
}

}  // namespace ovix::mp

namespace ovix::mp::interface {

namespace {

// Stateless apart from the player reference in its base. MakeInterfacePorts creates an instance,
// so a pure call added to IInterfacePorts must be defined here or in one of the two base
// templates, or the build fails. The player's operation behind a call must not ask this port for
// the same call, since the two would then call each other without end.
class CInterfacePortCalls final : public TCommandPostsOnPlayer<TPortOnPlayer<IInterfacePorts>> {
public:
    explicit CInterfacePortCalls(CPlayer& player) : TCommandPostsOnPlayer(player) {}

    // Screens and State return the same player object, seen as two of its base classes. The
    // conversion is implicit and makes no copy, so both views show one state.
    CPlayerScreens& Screens() override { return player_; }
    CPlayerState& State() override { return player_; }
    screens::CScreensPart& ScreensPart() override { return player_.ScreensPart(); }
    // Art, like Meters, PlaybackModes and TrackTextRecord, hands out a writable reference. A write
    // through it goes straight into the record, and the port tells nobody about the change.
    screens::SArtState& Art() override { return player_.Art(); }
    screens::SMeterState& Meters() override { return player_.Meters(); }
    ovix::gfx::IGUIManager* GuiRoot() const override { return player_.GuiRoot(); }
    int32_t InterfaceVisibility() const override { return player_.InterfaceVisibility(); }
    // The const covers the port object only. player_ is a reference to a player that is not const,
    // which is how a const call can hand out a layer the caller may change.
    CPlayerHost& PlayerHost() const override { return player_.PlayerHost(); }
    CPlayerLists& PlayerLists() const override { return player_.PlayerLists(); }
    CPlayerDsp& PlayerDsp() const override { return player_.PlayerDsp(); }
    CPlayerPanels& PlayerPanels() const override { return player_.PlayerPanels(); }
    bool IsPlaying() const override { return player_.IsPlaying(); }
    // The current sound comes in two forms: this number, the type SeekSound and GetSoundSourceName
    // take, and the pointer from GetCurrentSoundSlot, the type GetPlaybackInfo takes.
    uint32_t CurrentSound() const override { return player_.CurrentSound(); }
    PLEntry* CurrentEntry() const override { return player_.CurrentEntry(); }
    int64_t NextWakeAlarm() const override { return player_.NextWakeAlarm(); }
    bool NoticeShown() const override { return player_.NoticeShown(); }
    const WString& NoticeText() const override { return player_.NoticeText(); }
    bool PlayWhenLoaded() const override { return player_.PlayWhenLoaded(); }
    bool SeekPending() const override { return player_.SeekPending(); }
    int32_t TimeLabelMode() const override { return player_.TimeLabelMode(); }
    playback::CPlaybackPart& PlaybackPart() const override { return player_.PlaybackPart(); }
    const SFormatTexts& FormatTexts() const override { return player_.FormatTexts(); }
    // A reference, not a snapshot: after UpdateTimeTexts a reference held from before can show the
    // new texts. Copy what has to be compared with the earlier state.
    const STimeTexts& TimeTexts() const override { return player_.TimeTexts(); }
    const STrackFlags& TrackFlags() const override { return player_.TrackFlags(); }
    const CPlayerState::SPlaybackInfo& PlaybackInfo() const override {
        return player_.PlaybackInfo();
    }
    SPlaybackModes& PlaybackModes() override { return player_.PlaybackModes(); }
    const SProfileSilence& ProfileSilence() const override { return player_.ProfileSilence(); }
    const SPlayRange& RangeAdjustment() const override { return player_.RangeAdjustment(); }
    util::STrackText& TrackTextRecord() override { return player_.TrackTextRecord(); }
    ovix::sfx::ISound* GetCurrentSoundSlot() const override {
        return player_.GetCurrentSoundSlot();
    }
    // The rate comes back through the argument and the result says how the query went. The port
    // does not set bitrateKbps itself, so give it a value before the call if it is read whatever
    // the answer.
    bool GetFormatInfo(uint32_t& bitrateKbps) const override {
        return player_.GetFormatInfo(bitrateKbps);
    }
    bool GetPlaybackInfo(ovix::sfx::ISound* sound, ovix::sfx::SSoundPlaybackInfo& out,
                         bool quick) override {
        return player_.GetPlaybackInfo(sound, out, quick);
    }
    int32_t GetPositionFraction() override { return player_.GetPositionFraction(); }
    int32_t GetSleepTimerLeftMs() const override { return player_.GetSleepTimerLeftMs(); }
    void GetSoundSourceName(uint32_t sound, std::string& text) const override {
        player_.GetSoundSourceName(sound, text);
    }
    bool HasActiveTimer() const override { return player_.HasActiveTimer(); }
    bool IsStreamSource() const override { return player_.IsStreamSource(); }
    bool StationPlays() const override { return player_.StationPlays(); }
    bool SeekHeld() const override { return player_.SeekHeld(); }
    uint32_t SoundRate() const override { return player_.SoundRate(); }
    bool VariableBitrate() const override { return player_.VariableBitrate(); }
    int64_t PlayRangeStart() const override { return player_.PlayRangeStart(); }
    uint64_t OutputOpenedAt() const override { return player_.OutputOpenedAt(); }
    int64_t ConfiguredOutputDeviceId() const override { return player_.ConfiguredOutputDeviceId(); }
    void UpdateFormatTexts() override { player_.UpdateFormatTexts(); }
    // Here the caller chooses the format, unlike the host port's RefreshTimeTexts, which passes
    // the format already in use.
    void UpdateTimeTexts(bool longForm) override { player_.UpdateTimeTexts(longForm); }
    void RefreshMuteDisplay() override { player_.RefreshMuteDisplay(); }
    void RefreshPlaybackInfo() override { player_.RefreshPlaybackInfo(); }
    void RefreshPlaybackModeState() override { player_.RefreshPlaybackModeState(); }
    void HoldSeek(bool held) override { player_.HoldSeek(held); }
    // The two forms are forwarded separately, so a call without the flag reaches the player's own
    // one-argument call and the port picks no value for withFeedback.
    void RequestSeek(int32_t position) override { player_.RequestSeek(position); }
    void RequestSeek(int32_t position, bool withFeedback) override {
        player_.RequestSeek(position, withFeedback);
    }
    // Fraction and time have the same type and stand side by side, so exchanged arguments compile
    // without a warning; keep the order sound, fraction, time.
    void SeekSound(uint32_t sound, int64_t fraction, int64_t timeMs) override {
        player_.SeekSound(sound, fraction, timeMs);
    }
    void SeekToFraction(int32_t position, bool updateProgress, bool report) override {
        player_.SeekToFraction(position, updateProgress, report);
    }
    bool StopPlayback(uint32_t requestFlags, int32_t argument) override {
        return player_.StopPlayback(requestFlags, argument);
    }
    bool SetPlaybackModeType(int32_t loopType) override {
        return player_.SetPlaybackModeType(loopType);
    }
    // The first flag is passed on unchanged in spite of its name, and the prompt is the second
    // one: OpenAllSongs(false, true) asks with a prompt, OpenAllSongs(true, false) without.
    bool OpenAllSongs(bool ignored, bool prompt) override {
        return player_.OpenAllSongs(ignored, prompt);
    }
    int32_t PromptSourceSetup(int32_t category, bool noticeOnly) override {
        return player_.PromptSourceSetup(category, noticeOnly);
    }
    void SetWakeTimer(int64_t time, bool store, bool armed) override {
        player_.SetWakeTimer(time, store, armed);
    }
    void CancelWakeTimer(bool store) override { player_.CancelWakeTimer(store); }
    void SelectOutputDevice(int64_t deviceId) override { player_.SelectOutputDevice(deviceId); }
    void SetBitrate(int32_t kbps) override { player_.SetBitrate(kbps); }
    void SetFilterEnabled(bool on) override { player_.SetFilterEnabled(on); }
    void SetOutputStageOption(bool on) override { player_.SetOutputStageOption(on); }
    void PostAlbumArtRefresh() override { player_.PostAlbumArtRefresh(); }
    bool PostLockScreenArtFetch(const std::string& url, bool forScreen) override {
        return player_.PostLockScreenArtFetch(url, forScreen);
    }
    void PostToast(int32_t noticeId, const char* imageName) override {
        player_.PostToast(noticeId, imageName);
    }
    void ShowFailedNotice(util::EOpenFailure why) override { player_.ShowFailedNotice(why); }
    void ShowLoadingNotice() override { player_.ShowLoadingNotice(); }
    void ShowPlayerNotice(const char* key, const char* suffix) override {
        // A free function that takes the player first. Without the qualification the name would
        // find this two-argument member, and the call with three arguments would not compile.
        ovix::mp::ShowPlayerNotice(player_, key, suffix);
    }
    int64_t OpenDeviceId() const override { return player_.OpenDeviceId(); }
    uint32_t GetDeviceFrequency() const override { return player_.GetDeviceFrequency(); }
    void SetDeviceFrequency(uint32_t rate) override { player_.SetDeviceFrequency(rate); }
    std::string GetDeviceDisplayName(const ovix::sfx::SAudioDeviceInfo& device) const override {
        return player_.GetDeviceDisplayName(device);
    }
    CPlayerState::SOutputFormat GetOutputFormat() override { return player_.GetOutputFormat(); }
    void ApplyDevice() override { player_.ApplyDevice(); }
    // The writable counterpart of EngineOptions, which gives a const view. It comes from a free
    // function and not from a player member, and it is qualified because the plain name would find
    // this member, which takes no argument.
    SEngineOptions& MutableEngineOptions() override {
        return ovix::mp::MutableEngineOptions(player_);
    }
    void SaveDeviceConfig() override { player_.SaveDeviceConfig(); }
    bool SetDirectUsb(bool on) override { return player_.SetDirectUsb(on); }
    bool SetFollowSourceRate(bool on, bool apply) override {
        return player_.SetFollowSourceRate(on, apply);
    }
    // Three flags in a row convert into one another silently: SetDsdOptions(true, false, false)
    // turns on dsdDoP alone, while the same true in second place means dopToDsd.
    bool SetDsdOptions(bool dsdDoP, bool dopToDsd, bool dsdVolumeControl) override {
        return player_.SetDsdOptions(dsdDoP, dopToDsd, dsdVolumeControl);
    }
    void SetBalance(float balance) override { player_.SetBalance(balance); }
    void SetReverseStereo(bool on) override { player_.SetReverseStereo(on); }
    void SetPhaseInvert(bool on, uint32_t channelMask) override {
        player_.SetPhaseInvert(on, channelMask);
    }
    void SetDitherEnabled(bool on) override { player_.SetDitherEnabled(on); }
    void SetHwGainSlider(bool on) override { player_.SetHwGainSlider(on); }
    void SetPlotEqSumm(bool on) override { player_.SetPlotEqSumm(on); }
    void SetBodePlotSpec(bool on) override { player_.SetBodePlotSpec(on); }
    void ApplyPlayRange(const SPlayRange* range) override { player_.ApplyPlayRange(range); }
    void EndPendingAction() override { player_.EndPendingAction(); }
    // Read access only: the timer is returned const, so starting and stopping it go through
    // ArmTimer and StopTimer with the same index. The index is not checked here.
    const core::SIntervalTimer& Timer(int index) const override { return player_.Timer(index); }
    void ArmTimer(int index, int32_t periodMs) override { player_.ArmTimer(index, periodMs); }
    void StopTimer(int index) override { player_.StopTimer(index); }
    // The plain and the WithInterval registrations are separate operations of the player. The port
    // does not remember which one a target used, so the caller has to remove it with the matching
    // form.
    void AddUpdateTarget(IUpdateTarget* target) override { player_.AddUpdateTarget(target); }
    void AddUpdateTargetWithInterval(IUpdateTarget* target) override {
        player_.AddUpdateTargetWithInterval(target);
    }
    void RemoveUpdateTarget(IUpdateTarget* target) override { player_.RemoveUpdateTarget(target); }
    void RemoveUpdateTargetWithInterval(IUpdateTarget* target) override {
        player_.RemoveUpdateTargetWithInterval(target);
    }
    // The handle is passed by reference, so the player can write into the caller's own variable,
    // here and in CancelFrameInterval. Keep it in a variable that lasts as long as the request,
    // not in a local copy.
    void RequestFrameInterval(uint64_t& handle, int32_t ms) override {
        player_.RequestFrameInterval(handle, ms);
    }
    void CancelFrameInterval(uint64_t& handle) override { player_.CancelFrameInterval(handle); }
    void DropFrameRequests() override { player_.DropFrameRequests(); }
    void EndSkipFrames() override { player_.EndSkipFrames(); }
    void RearmFrameTimer() override { player_.RearmFrameTimer(); }
    void RechooseFrameRateLater() override { player_.RechooseFrameRateLater(); }
    int32_t BaseFrameInterval() const override { return player_.BaseFrameInterval(); }
    uint32_t FrameDelta() const override { return player_.FrameDelta(); }
    bool IsDrawingPaused() const override { return player_.IsDrawingPaused(); }
    bool Closing() const override { return player_.Closing(); }
    bool Resting() const override { return player_.Resting(); }
    bool IsBusy() const override { return player_.IsBusy(); }
    const SEngineOptions& EngineOptions() const override { return player_.EngineOptions(); }
    int32_t FtpServerSource() const override { return player_.FtpServerSource(); }
    void SetFtpServerSource(int32_t sourceId) override { player_.SetFtpServerSource(sourceId); }
    void NoteNewsItems(int32_t count) override { player_.NoteNewsItems(count); }
    void OnResumeFromSuspend() override { player_.OnResumeFromSuspend(); }
    void OnUserActivity() override { player_.OnUserActivity(); }
    int32_t PollPlaybackState() override { return player_.PollPlaybackState(); }
    bool TakePollResult(uint8_t result) override { return player_.TakePollResult(result); }
    void RefreshState() override { player_.RefreshState(); }
    void PostNetOutputDevice(upnp::SDevice* device, bool keepPlaying) override {
        player_.PostNetOutputDevice(device, keepPlaying);
    }
    void PostOpenUsbDevice(bool runNow, bool force) override {
        player_.PostOpenUsbDevice(runNow, force);
    }
    bool SaveSettings(bool now) override { return player_.SaveSettings(now); }
    void SetDirtyFlag(uint32_t bit) override { player_.SetDirtyFlag(bit); }
    // Unsigned, while WallClockNow is signed. Comparing the two directly converts the signed
    // value, so that -1 would count as the largest 64-bit number.
    uint64_t ServicesNow() const override { return player_.ServicesNow(); }
    int64_t WallClockNow() const override { return player_.WallClockNow(); }
    const SSettingRowValues& RowValues() const override { return player_.RowValues(); }
    void SetActiveFrameInterval(int32_t ms) override { player_.SetActiveFrameInterval(ms); }
    bool NetworkAvailable() const override { return player_.NetworkAvailable(); }
    void PostNetStateCheck(bool forced, bool second, bool third) override {
        player_.PostNetStateCheck(forced, second, third);
    }
    void DropPendingDeviceOpen() override { player_.DropPendingDeviceOpen(); }
    void ApplyFeatureOptions(bool fromDialog) override { player_.ApplyFeatureOptions(fromDialog); }
    // TaskQueue and GetTaskQueue differ in the type they return, CTaskQueue here and the
    // foundation's EventQueue there, so code written for one may not accept the other.
    CTaskQueue& TaskQueue() const override { return player_.TaskQueue(); }
    oxautil::EventQueue& GetTaskQueue() override { return player_.GetTaskQueue(); }
    CEventBus* EventBus() const override { return player_.EventBus(); }
    // The argument travels as an untyped pointer, so the compiler cannot check that it fits
    // typeName; sender and receivers have to agree on the type behind each name.
    void DispatchOnBus(const char* typeName, const void* argument) override {
        player_.DispatchOnBus(typeName, argument);
    }
    bool PostTask(oxautil::EventObject* task) override { return player_.PostTask(task); }
    void PostTaskReplace(oxautil::EventObject* task) override { player_.PostTaskReplace(task); }
    void DropQueuedTasks(int32_t taskType) override { player_.DropQueuedTasks(taskType); }
    void CancelBrowserPositionSave() override { player_.CancelBrowserPositionSave(); }
    void OpenExternalUrl(const char* url) override { player_.OpenExternalUrl(url); }
    void PostAnalysisUpdate(uint32_t flags) override { player_.PostAnalysisUpdate(flags); }
    void PostClearList(CPlayerState::SListRef list) override { player_.PostClearList(list); }
    // Only the pointer is passed on: the port does not copy the list, keep it or delete it. The
    // same holds for the device given to PostNetOutputDevice.
    void PostLyrics(SLyricsList* lyricsList) override { player_.PostLyrics(lyricsList); }
    void PostNewsNotice(bool later) override { player_.PostNewsNotice(later); }
    void PostNowPlayingUpdate() override { player_.PostNowPlayingUpdate(); }
    void PostRatingRefresh() override { player_.PostRatingRefresh(); }
    void PostSetRating(uint64_t trackId, int32_t rating) override {
        player_.PostSetRating(trackId, rating);
    }
    void PostSourceEnable(uint32_t source, bool disable, bool immediate) override {
        player_.PostSourceEnable(source, disable, immediate);
    }
    // No range is enforced at this level: a percent of 150 reaches the player as 150. The same
    // goes for the other numbers this class forwards, such as the balance and the frame intervals.
    void PostVolumeChange(int32_t percent, bool fromPlatform) override {
        player_.PostVolumeChange(percent, fromPlatform);
    }
    void PostListRefresh(int32_t listKind, int32_t delayMs) override {
        player_.PostListRefresh(listKind, delayMs);
    }
    // The order of the flags matters: PostDbUpdated(5, true, false, false) is a quiet update for
    // source 5, and moving the true one place to the right asks for openAllSongs instead.
    void PostDbUpdated(int32_t sourceId, bool quiet, bool openAllSongs, bool thirdFlag) override {
        player_.PostDbUpdated(sourceId, quiet, openAllSongs, thirdFlag);
    }
    void PostMediaServerUpdate() override { player_.PostMediaServerUpdate(); }
    void OpenGenAi() override { player_.OpenGenAi(); }
};

}  // namespace

// Returns the port for InstallInterfacePorts to take over. The player has to be alive whenever a
// call is made through it, and because the owner deletes it through the interface type,
// IInterfacePorts needs a virtual destructor.
std::unique_ptr<IInterfacePorts> MakeInterfacePorts(CPlayer& player) {
    return std::make_unique<CInterfacePortCalls>(player);
}

}  // namespace ovix::mp::interface
