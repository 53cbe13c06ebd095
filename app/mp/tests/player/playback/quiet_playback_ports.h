// A stand-in for the playback's ports that answers every call quietly:
// nothing posted, stored or shown, no time, a reference asked for aborts. A
// test's fake derives from it and overrides the calls its cases record.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

#include "player/ports/playback_ports.h"

namespace ovix::mp::playback::testing {

// Gives each port call a fixed answer, so a test can build the playback's parts without the rest
// of the player. Calls without a result do nothing, and calls with a value or pointer return
// false, 0 or null. Calls that return a reference to an object abort, except for the two text
// getters, which share one empty string. Nothing is remembered between calls, so a setter never
// changes what its getter answers. A fake must override each aborting call that the code under
// test reaches.
class CQuietPlaybackPorts : public IPlaybackPorts {
public:
    // A reference cannot say "none" as a null pointer can, so the process ends here instead of
    // handing out an object that does not exist. MutableSettings does not go through this call; a
    // fake that offers settings overrides both when both are used.
    const SSettingsBlock& Settings() const override { std::abort(); }
    SSettingsBlock& MutableSettings() override { std::abort(); }
    void SetWakeTime(int64_t) override {}
    void SetDirtyFlag(uint32_t) override {}
    void DispatchOnBus(const char*, const void*) override {}
    // Time stands still at 0 here and in the frame, services and timestamp calls further down. The
    // difference between two readings is therefore 0, and a case that waits for time to pass needs
    // its own clock.
    int64_t WallClockNow() const override { return 0; }
    bool InterfaceBuilt() const override { return false; }
    void SetOutputLevel(float) override {}
    // The caller's variable is left as it was, here and in the two frame interval calls, so it
    // must hold a value before the call if it is read afterwards.
    void MarkRampStart(uint64_t&) override {}
    void RequestFrameInterval(uint64_t&, int32_t) override {}
    void CancelFrameInterval(uint64_t&) override {}
    void RechooseFrameRate() override {}
    bool NavigateBrowser(int32_t) override { return false; }
    void RefreshCategory(int32_t) override {}
    void RefreshCategoryCount(int32_t, bool) override {}
    void RefreshCategoryById(int32_t, bool) override {}
    CPlayList* FindLastPlayList() override { return nullptr; }
    void RefreshPlayControls() override {}
    void UpdatePlayControls() override {}
    void ShowPositionOnControls(int32_t) override {}
    void RefreshVolumeDisplay() override {}
    void PostVolumeWidgetRefresh(uint8_t) override {}
    void RefreshStereoDspButton(bool) override {}
    void RefreshNowPlayingRows() override {}
    void PostEqUiRebuild(bool, uint32_t, int32_t) override {}
    void PostBodePlotRefresh(bool) override {}
    void UpdateMeterEntries(float) override {}
    void UpdateMeterWidgets() override {}
    void ClearSpectrumBars() override {}
    void ShowToastIcon(int32_t, const char*) override {}
    bool ShowDefaultAlbumArt() override { return false; }
    void NoteDefaultArtShown() override {}
    void SetUiVisibility(int32_t) override {}
    // Stays 0 whatever SetUiVisibility was given; a fake that checks the round trip has to store
    // the value itself.
    int32_t InterfaceVisibility() const override { return 0; }
    void AskToShowInterface() override {}
    void ScrollTrackListToCurrent(const uint64_t*) override {}
    void OnTrackChanged() override {}
    void ShowRowProgress(int64_t) override {}
    void ShowRowLengths() override {}
    void FeedSpectrumDisplays() override {}
    void EndSkip() override {}
    void PostPlatformMessage(const char*, bool) override {}
    bool WantsScreenAwake() const override { return false; }
    bool InBackground() const override { return false; }
    bool InterfaceSuspended() const override { return false; }
    void RefreshAlbumArtItem() override {}
    void OnRemoteArtCopy(const std::string&, const std::string&) override {}
    // The buffer is not written, not even with a terminating zero. Code that reads it as text
    // needs it initialised beforehand or a fake that fills it.
    void FormatClockText(const char*, int64_t, char (&)[32]) override {}
    // Null stands for no format; a std::string must not be built from it.
    const char* TimeFormat(bool) const override { return nullptr; }
    int32_t SleepMinutesLeft() override { return 0; }
    util::IPlayerContext& PlayerContext() override { std::abort(); }
    uint32_t QueryOutputFormat() override { return 0; }
    void StartAlbumArtFade(ovix::gfx::ITexture*) override {}
    // The reference points at a member, so it stays valid for as long as this object lives.
    // Returning a literal here would bind the reference to a temporary.
    const std::string& StartResourcesFolder() const override { return noText_; }
    const std::string& SavedListPos() const override { return noText_; }
    CPlayerLists& PlayerLists() const override { std::abort(); }
    CPlayerDsp& PlayerDsp() const override { std::abort(); }
    const SSoundOptions& SoundOptions() const override { std::abort(); }
    const SSettingRowValues& RowValues() const override { std::abort(); }
    // The member pointer picks the setting, and its field type picks the overload. A fake that
    // overrides just one of the four hides the others for calls made on the fake's own type,
    // though calls through the interface still reach them.
    bool StoreSetting(bool SSettingsBlock::*, bool) override { return false; }
    bool StoreSetting(int32_t SSettingsBlock::*, int32_t) override { return false; }
    bool StoreSetting(uint32_t SSettingsBlock::*, uint32_t) override { return false; }
    bool StoreSetting(float SSettingsBlock::*, float) override { return false; }
    bool StoreSoundOption(bool SSoundOptions::*, bool) override { return false; }
    const SEngineOptions& EngineOptions() const override { std::abort(); }
    bool SaveSettings(bool) override { return false; }
    // The task is neither run, queued nor released here, and the same holds for the two calls
    // below. A fake that wants to look at a task must record the pointer itself.
    bool PostTask(oxautil::EventObject*) override { return false; }
    void PostTaskDelayed(oxautil::EventObject*, int32_t) override {}
    void PostTaskReplace(oxautil::EventObject*) override {}
    // The callback is never called, neither now nor later, so effects expected from it do not
    // appear unless a fake runs it.
    bool PostCall(util::IPlayerContext::MainCall, const void*, UserDataList, bool,
                  uint32_t) override {
        return false;
    }
    void PostCommand(int32_t, uint32_t, int32_t, int64_t, int32_t) override {}
    void PostNamedCommand(const char*, const uint8_t*, int32_t, int32_t) override {}
    void QueueCommand(int32_t, int32_t, int32_t) override {}
    void RemoveQueuedCommands(int32_t) override {}
    void RunCommandNow(int32_t, int32_t, int32_t) override {}
    void RunQueuedTasksNow(uint32_t) override {}
    void DropQueuedRestarts() override {}
    CTaskQueue& TaskQueue() const override { std::abort(); }
    oxautil::EventQueue& GetTaskQueue() override { std::abort(); }
    void PostEngineRestart(bool, uint8_t) override {}
    void PostOpenUsbDevice(bool, bool) override {}
    void PostNowPlayingUpdate() override {}
    void PostAnalysisUpdate(uint32_t) override {}
    void PostRatingRefresh() override {}
    void PostLyrics(SLyricsList*) override {}
    void PostSkip(int32_t, int32_t) override {}
    void PostPlayCount() override {}
    void PostOwnUpnpDevices(bool, bool) override {}
    void PostOutputRateCheck() override {}
    void PostNetStateCheck(bool, bool, bool) override {}
    void PostDbUpdated(int32_t, bool, bool, bool) override {}
    void DiscardPendingLoadFollowUps() override {}
    uint64_t LastFrameTime() const override { return 0; }
    uint32_t FrameDelta() const override { return 0; }
    uint64_t ServicesNow() const override { return 0; }
    int64_t GetTimestamp() const override { return 0; }
    const core::SIntervalTimer& Timer(int) const override { std::abort(); }
    void ArmTimer(int, int32_t) override {}
    void StopTimer(int) override {}
    void SetTimerPeriod(int, int32_t) override {}
    // Arming a timer leaves no trace, so no timer ever comes due. To test due work, override this
    // call; overriding ArmTimer alone changes nothing here.
    bool TakeDueTimer(int) override { return false; }
    void RearmFrameTimer() override {}
    void RechooseFrameRateLater() override {}
    bool Closing() const override { return false; }
    bool Suspended() const override { return false; }
    bool IsBusy() const override { return false; }
    int32_t AppRunState() const override { return 0; }
    void SetAppRunState(int32_t) override {}
    bool HoldsKeepAlive() const override { return false; }
    void ReleaseBackgroundKeepAlive() override {}
    void OnResumeFromSuspend() override {}
    void OnUserActivity() override {}
    int32_t IdleSuspendDelayMs() const override { return 0; }
    uint8_t IdlePollResult() const override { return 0; }
    bool TakePollResult(uint8_t) override { return false; }
    int32_t PollPlaybackState() override { return 0; }
    void PollAndRefresh() override {}
    void PromptThemeAndLanguage() override {}
    core::CCorePart& CorePart() const override { std::abort(); }
    void RestartOutput() override {}
    void StopOutput(bool) override {}
    void CloseDeviceDescriptor() override {}
    bool IsNetworkUpForSources() const override { return false; }

private:
    // Const, so no caller can change the text that both getters share; it also rules out assigning
    // one ports object to another.
    const std::string noText_;
};

}  // namespace ovix::mp::playback::testing
