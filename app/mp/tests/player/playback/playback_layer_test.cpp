// The playback's layer built alone, without the player, on a recording
// stand-in of its ports: the wake alarm's rule, which reads the settings and
// the clock and writes the alarm's time, its row mark and its event only
// through the ports.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "player/playback/playback_part.h"
#include "player/playback/playback_part_data.h"
#include "player/ports/playback_ports.h"
#include "player/state/settings_block.h"

namespace ovix::mp::playback {
namespace {

// The ports as the test stands them: the settings it sets, a fixed wall
// clock, and the writes the wake alarm makes, in order.
class CRecordingPorts final : public IPlaybackPorts {
public:
    SSettingsBlock settings;
    int64_t now = 0;
    bool interfaceBuilt = false;
    std::vector<std::string> calls;

    const SSettingsBlock& Settings() const override { return settings; }
    SSettingsBlock& MutableSettings() override { return settings; }
    void SetWakeTime(int64_t time) override {
        calls.push_back("wake time " + std::to_string(time));
    }
    void SetDirtyFlag(uint32_t bit) override { calls.push_back("dirty " + std::to_string(bit)); }
    void DispatchOnBus(const char* typeName, const void*) override {
        calls.push_back(std::string("bus ") + typeName);
    }
    int64_t WallClockNow() const override { return now; }
    bool InterfaceBuilt() const override { return interfaceBuilt; }

    // Nothing below is asked by the wake alarm.
    void SetOutputLevel(float) override {}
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
    void FormatClockText(const char*, int64_t, char (&)[32]) override {}
    const char* TimeFormat(bool) const override { return nullptr; }
    int32_t SleepMinutesLeft() override { return 0; }
    util::IPlayerContext& PlayerContext() override { std::abort(); }
    uint32_t QueryOutputFormat() override { return 0; }
    void StartAlbumArtFade(ovix::gfx::ITexture*) override {}
    const std::string& StartResourcesFolder() const override { std::abort(); }
    const std::string& SavedListRef() const override { std::abort(); }
    CPlayerLists& PlayerLists() const override { std::abort(); }
    CPlayerDsp& PlayerDsp() const override { std::abort(); }
    const SSoundOptions& SoundOptions() const override { std::abort(); }
    const SSettingRowValues& RowValues() const override { std::abort(); }
    bool StoreSetting(bool SSettingsBlock::*, bool) override { return false; }
    bool StoreSetting(int32_t SSettingsBlock::*, int32_t) override { return false; }
    bool StoreSetting(uint32_t SSettingsBlock::*, uint32_t) override { return false; }
    bool StoreSetting(float SSettingsBlock::*, float) override { return false; }
    bool StoreSoundOption(bool SSoundOptions::*, bool) override { return false; }
    const SEngineOptions& EngineOptions() const override { std::abort(); }
    bool SaveSettings(bool) override { return false; }
    bool PostTask(oxautil::EventObject*) override { return false; }
    void PostTaskDelayed(oxautil::EventObject*, int32_t) override {}
    void PostTaskReplace(oxautil::EventObject*) override {}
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
};

// The layer as the player makes it, on the stand-in instead of the player.
class CPlaybackLayer : public CPlayerPlayback {
public:
    explicit CPlaybackLayer(std::unique_ptr<IPlaybackPorts> ports) {
        AttachPlaybackPart(std::move(ports));
    }
};

// Seconds after local midnight of a time, as the C library tells it.
int64_t LocalSecondOfDay(std::time_t at) {
    std::tm local{};
    EXPECT_NE(::localtime_r(&at, &local), nullptr);
    return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

TEST(PlaybackPart, TheLayersWakeAlarmGoesThroughThePortOnlyWithItsOption) {
    // 07:30 after local midnight; the clock stands at a fixed noon-ish time.
    constexpr int64_t kWakeAt = 7 * 3600 + 30 * 60;
    constexpr uint32_t kWakeRowBit = 15;
    struct SCase {
        const char* what;
        bool option, store, armed, built;
        std::vector<std::string> calls;
        bool rings;
    };
    const std::string time = "wake time " + std::to_string(kWakeAt);
    const std::string dirty = "dirty " + std::to_string(kWakeRowBit);
    const std::string bus = "bus DEVENT_TYPE__TIMER_WAKE";
    const SCase cases[] = {
        {"the option off changes nothing", false, true, true, true, {}, false},
        {"armed and stored", true, true, true, false, {time, dirty}, true},
        {"armed, not stored", true, false, true, false, {time}, true},
        {"disarmed keeps its time and rings nowhere",
         true,
         true,
         false,
         false,
         {time, dirty},
         false},
        {"the interface hears it", true, false, true, true, {time, bus}, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto owned = std::make_unique<CRecordingPorts>();
        CRecordingPorts& ports = *owned;
        ports.settings.OptWakeTimer = c.option;
        ports.now = 1'767'528'000;  // a day in January 2026, 12:00 UTC
        ports.interfaceBuilt = c.built;
        CPlaybackLayer layer(std::move(owned));

        layer.SetWakeTimer(kWakeAt, c.store, c.armed);

        EXPECT_EQ(ports.calls, c.calls);
        const int64_t alarm = layer.PlayState().NextWakeAlarm();
        if (!c.rings) {
            EXPECT_EQ(alarm, 0);
            continue;
        }
        // The next 07:30 of the local clock after now, within a day.
        EXPECT_GT(alarm, ports.now);
        EXPECT_LE(alarm, ports.now + 24 * 3600);
        EXPECT_EQ(LocalSecondOfDay(static_cast<std::time_t>(alarm)), kWakeAt);
    }
}

}  // namespace
}  // namespace ovix::mp::playback
