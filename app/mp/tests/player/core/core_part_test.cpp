// The core part on its own, against a stand-in for its port (no player is
// built): the frame-interval requests and the rechoices they ask of the
// port, the skip's own request, the frame clock with its run time and the
// second's statistic, the interval timers' rules, the idle poll's answer and
// the rest, the settings areas' marks, the audio session's record, the
// keep-alive output's hold (none while the player closes), the FTP server's
// place and source, the network's availability, the news waiting and the
// store page, the drawing pause's count, the objects the frame and the
// second tick call, the named settings' table; the suspension's marks and
// the USB device's descriptor, one kept at a time and closed by the part's
// end; the task machinery's end, its posts (replacing, delayed on the
// frames' time, dropped by type) and the runs the part makes through its
// port, and the event bus's calls without a bus.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "oxalib/interfaces.h"
#include "player/core/core_part_data.h"
#include "player/core/event_bus.h"
#include "player/ports/core_ports.h"
#include "player/ports/update_target.h"
#include "player/state/frame_timers.h"
#include "player/tasks/background_updater.h"
#include "player/tasks/task_queue.h"
#include "player/tasks/task_types.h"
#include "util/player_context.h"

namespace ovix::mp::core {
namespace {

// Records what the part's own requests ask of the port; the frame's and the
// second's calls, which the part itself never makes, record nothing.
class CFakePorts final : public ICorePorts {
public:
    bool built = true;
    std::string pendingLoad;
    std::string language;
    // Each immediate choice with its cap, and each delayed rechoice.
    std::vector<int32_t> chosen;
    int32_t rechoices = 0;

    bool InterfaceBuilt() const override { return built; }
    ovix::gfx::IGUIManager* GuiRoot() const override { return nullptr; }
    void ChooseFrameInterval(int32_t requestedMs) override { chosen.push_back(requestedMs); }
    void RechooseFrameRate() override { ++rechoices; }

    void UpdatePlayback() override {}
    void CheckWakeTimer() override {}
    void CheckPreopenNext() override {}
    double PlaybackFraction() override { return -1.0; }
    void ReportNowPlayingPosition() override {}
    bool IsAudioActive() const override { return false; }
    bool LevelRampRunning() const override { return false; }
    void ReopenOutputDevice(bool) override {}
    void HandleFailedOutput() override {}
    void ResetAnalysis(bool) override {}
    void IdleStep() override {}
    void ForgetSleepMinutesShown() override {}
    void ForgetNextWakeAlarm() override {}
    void FollowNetworkRoute(bool, bool) override {}
    void AttachDspDataListener() override {}
    void SetAnalysisNetworkUsable(bool) override {}
    int32_t BackgroundWorkMask() const override { return 0; }
    std::u16string BackgroundActivityText() const override { return {}; }
    bool IsScanInProgress() const override { return false; }
    void ClearQueueList() override {}
    void UpdateMeterWidgets() override {}
    void UpdateLongOpIndicator(int32_t) override {}
    void UpdateBusyIndicator(int32_t) override {}
    bool IsLongOperationRunning() override { return false; }
    bool MainScreenRestsOnPage(int32_t) const override { return false; }
    bool ScreenKeepsDrawing() const override { return false; }
    bool ScreenLetsDrawingPause() const override { return false; }
    bool IsTopControlsOpen() const override { return false; }
    bool InterfaceLocked() const override { return false; }
    void NoteListsRefreshAsk() override {}
    std::u16string KeyboardText() const override { return {}; }
    bool UpnpChooserOpen() const override { return false; }
    bool ConnectNextRenderer() const override { return false; }
    void EndConnectNextRenderer() override {}
    void SetCategoryShown(int32_t, bool) override {}
    void RestartBackgroundStars(int32_t) override {}
    bool IsWallpaperShown() const override { return false; }
    void RefreshCategoryCount(int32_t, bool) override {}
    void ReopenCurrentTrack() override {}
    bool CheckOutputRate(bool) override { return false; }
    void UpdateNowPlayingInfo() override {}
    const std::string& PendingLoadName() const override { return pendingLoad; }
    void OpenAndPlay(const char*, bool, CPlaylistFile*) override {}
    void UpdateAnalysis(uint32_t) override {}
    void InstallLyrics(SLyricsList*) override {}
    int32_t CurrentRating() const override { return 0; }
    void OpenUrl(const char*) override {}
    void ClearPendingLoad() override {}
    bool TakeLoadPlay(bool asked) override { return asked; }
    void UpdateLoadNotice(bool) override {}
    void ReleaseHeldOpen() override {}
    void HoldOpenedShare(ovix::IFile*, std::string) override {}
    bool HasActiveList() const override { return false; }
    bool StateRestoring() const override { return false; }
    bool CurrentTrackIsUpnp() const override { return false; }
    bool OutputReopening() const override { return false; }
    bool VibratorOption() const override { return false; }
    bool ProximityControlOption() const override { return false; }
    void EndProximityCover() override {}
    const std::string& InterfaceLanguage() const override { return language; }
    const std::string& StartDeviceId() const override { return startText_; }
    const std::string& StartTempFolder() const override { return startText_; }
    const std::string& StartMediaFolder() const override { return startText_; }
    bool InBackground() const override { return false; }
    bool InterfaceSuspended() const override { return false; }
    bool NetworkReachable() const override { return false; }
    // The part's own data never reads the engine options.
    const SEngineOptions& EngineOptions() const override { std::abort(); }
    void* SwitchNetworkOutput(void*) override { return nullptr; }
    // The rows' values are the host's: the part itself never asks for them.
    const ovix::mp::SSettingRowValues& RowValues() const override { std::abort(); }
    bool StoreReplayGainModes(uint32_t, uint32_t) override { return false; }
    bool StoreResamplerBits(uint32_t, uint32_t) override { return false; }
    bool StoreSpectrumDelay(uint32_t) override { return false; }
    bool StoreShowAdverts(bool) override { return false; }
    void SetReplayGainDefault(float) override {}
    void SetWakeTime(int64_t) override {}
    void ClearArtEffects() override {}
    // The settings block is the host's too.
    const ovix::mp::SSettingsBlock& Settings() const override { std::abort(); }
    const ovix::mp::SSoundOptions& SoundOptions() const override { std::abort(); }
    bool StoreSetting(bool ovix::mp::SSettingsBlock::*, bool) override { return false; }
    bool StoreSetting(int32_t ovix::mp::SSettingsBlock::*, int32_t) override { return false; }
    bool StoreSetting(uint32_t ovix::mp::SSettingsBlock::*, uint32_t) override { return false; }
    bool StoreSetting(float ovix::mp::SSettingsBlock::*, float) override { return false; }
    bool StoreSoundOption(bool ovix::mp::SSoundOptions::*, bool) override { return false; }
    bool StoreAgpSensitivity(float) override { return false; }
    ovix::mp::SSettingsBlock& MutableSettings() override { std::abort(); }
    bool HasOpenDialogs() const override { return false; }
    void RefreshAlbumArtItem() override {}
    void StartAlbumArtFade(ovix::gfx::ITexture*) override {}
    void AddRecentlyPlayed(uint64_t) override {}
    void AddMostPlayed(uint64_t) override {}
    void RefreshListViews(int32_t) override {}
    void RunBrowserPositionSave() override {}
    void SetUiVisibility(int32_t) override {}
    int32_t InterfaceVisibility() const override { return 0; }
    void ShowExplanation(const char*, ovix::IDestroyable*) override {}
    void ShowDamagedLibraryNotice() override {}
    bool IsIdleForRestart() const override { return true; }
    void RunEngineRestart(oxautil::EventObject*) override {}
    // The bodies run through the port, in order; one of a type named here
    // throws.
    std::vector<oxautil::EventObject*> ran;
    uint32_t throwingType = UINT32_MAX;
    void RunTaskBody(oxautil::EventObject* task) override {
        ran.push_back(task);
        if (task->event_type == throwingType) throw std::runtime_error("body failed");
    }
    void ExecuteCommand(oxautil::EventObject*) override {}
    void DispatchCommand(int32_t, uint32_t, int32_t, int64_t) override {}
    void PlaySearchLink(const std::string&) override {}
    void SaveAllSettings() override {}
    bool RunStartupPass(bool, bool) override { return true; }
    void PostPlatformMessage(const char*, bool) override {}
    void ShowFailedNotice() override {}
    float VolumeLevel() const override { return 1.0f; }
    void SubscribeOwnTransport() override {}
    bool ApplyGeneratedQueue(const Json::Value&,
                             const std::unordered_map<uint32_t, uint64_t>&) override {
        return false;
    }
    bool ApplyGeneratedPreset(const Json::Value&, int32_t) override { return false; }
    const std::vector<std::string>& StorageRoots() const override { return roots_; }
    void MarkSettingsChanged(uint32_t) override {}
    void OnUserActivity() override {}
    void PostNetOutputDevice(upnp::SDevice*, bool) override {}
    void PostNetOutputSwitch(uint64_t) override {}
    void PostWifiState(int32_t, bool, uint32_t) override {}

private:
    std::vector<std::string> roots_;
    std::string startText_;
};

std::vector<int32_t> Held(const CCorePart& part) {
    std::vector<int32_t> held;
    for (const auto& request : part.FrameRequests()) held.push_back(request.second);
    return held;
}

using Ms = std::vector<int32_t>;

TEST(CorePart, RequestsAreHeldShortestFirstAndEachAsksItsChoiceOfThePort) {
    CFakePorts ports;
    CCorePart part(ports);

    // Before the interface nothing on screen moves: nothing is asked.
    ports.built = false;
    uint64_t early = 0;
    part.RequestFrameInterval(early, 33);
    EXPECT_EQ(early, 0u);
    EXPECT_TRUE(part.FrameRequests().empty());
    EXPECT_TRUE(ports.chosen.empty());
    EXPECT_EQ(part.CapByRequests(1000), 1000);

    ports.built = true;
    uint64_t a = 0, b = 0, c = 0;
    part.RequestFrameInterval(a, 33);
    part.RequestFrameInterval(b, 16);
    part.RequestFrameInterval(c, 100);
    EXPECT_EQ(Held(part), (Ms{16, 33, 100}));
    // Each request has the interval chosen at once, capped by its own.
    EXPECT_EQ(ports.chosen, (Ms{33, 16, 100}));
    EXPECT_EQ(b >> 32, 16u);
    EXPECT_NE(static_cast<uint32_t>(a), static_cast<uint32_t>(b));
    EXPECT_EQ(part.CapByRequests(1000), 16);
    EXPECT_EQ(part.CapByRequests(10), 10);
    EXPECT_EQ(ports.rechoices, 0);

    // A cancel lets the interval grow back after the rechoice delay.
    part.CancelFrameInterval(b);
    EXPECT_EQ(b, 0u);
    EXPECT_EQ(ports.rechoices, 1);
    EXPECT_EQ(part.CapByRequests(1000), 33);
    part.CancelFrameInterval(b);  // nothing held any more
    EXPECT_EQ(ports.rechoices, 1);

    // Asking again with a held handle replaces its entry.
    part.RequestFrameInterval(a, 50);
    EXPECT_EQ(Held(part), (Ms{50, 100}));
    EXPECT_EQ(ports.rechoices, 2);

    // A full table holds no more, yet the handle is set; cancelling that one
    // has nothing chosen again.
    std::vector<uint64_t> more(CCorePart::kFrameRequestLimit - 2, 0);
    for (uint64_t& handle : more) part.RequestFrameInterval(handle, 200);
    ASSERT_EQ(part.FrameRequests().size(), CCorePart::kFrameRequestLimit);
    uint64_t extra = 0;
    part.RequestFrameInterval(extra, 5);
    EXPECT_NE(extra, 0u);
    EXPECT_EQ(part.FrameRequests().size(), CCorePart::kFrameRequestLimit);
    EXPECT_EQ(part.CapByRequests(1000), 50);
    const int32_t before = ports.rechoices;
    part.CancelFrameInterval(extra);
    EXPECT_EQ(ports.rechoices, before);

    // The interface goes with its requests.
    part.DropFrameRequests();
    EXPECT_TRUE(part.FrameRequests().empty());
}

// A held skip keeps one request, a new one replacing it; its end gives the
// request back with a rechoice, and a second end does nothing.
TEST(CorePart, TheSkipHoldsOneRequestUntilItEnds) {
    CFakePorts ports;
    CCorePart part(ports);
    ports.built = false;
    part.RequestSkipFrames(16);
    EXPECT_FALSE(part.SkipFramesHeld()) << "no interface: nothing to hold";
    ports.built = true;
    part.RequestSkipFrames(16);
    part.RequestSkipFrames(20);
    EXPECT_TRUE(part.SkipFramesHeld());
    EXPECT_EQ(Held(part), Ms({20}));
    const int32_t before = ports.rechoices;
    part.EndSkipFrames();
    EXPECT_FALSE(part.SkipFramesHeld());
    EXPECT_TRUE(part.FrameRequests().empty());
    EXPECT_EQ(ports.rechoices, before + 1);
    part.EndSkipFrames();
    EXPECT_EQ(ports.rechoices, before + 1);
}

TEST(CorePart, TheFrameClockCountsTheRunTimeAndTheSecondsStatistic) {
    CFakePorts ports;
    CCorePart part(ports);
    part.RestartFrameClock(5000);
    EXPECT_EQ(part.BeginFrame(5016, true), 16u);
    EXPECT_EQ(part.BeginFrame(5050, false), 34u);
    EXPECT_EQ(part.LastFrameTime(), 5050u);
    EXPECT_EQ(part.FrameDelta(), 34u);
    EXPECT_EQ(part.RunTime(), 50);
    EXPECT_EQ(part.SharedNow(), 5050);
    EXPECT_EQ(part.FrameCount(), 1) << "a frame of a hidden interface is not counted";
    // A restart gives the next frame no delta of the pause before it.
    part.RestartFrameClock(90000);
    EXPECT_EQ(part.FrameDelta(), 0u);
    EXPECT_EQ(part.BeginFrame(90010, true), 10u);
    EXPECT_EQ(part.RunTime(), 60);

    // Seconds of 10, 20 and 40 frames in a window of 2 seconds.
    const struct {
        int32_t frames;
        int32_t averageMs;
    } seconds[] = {{10, 100}, {20, 66}, {40, 37}};
    CCorePart counted(ports);
    uint64_t now = 0;
    for (const auto& second : seconds) {
        for (int32_t i = 0; i < second.frames; ++i) counted.BeginFrame(now += 5, true);
        counted.CountSecond();
        EXPECT_EQ(counted.FrameStats().averageFrameMs, second.averageMs) << second.frames;
        EXPECT_EQ(counted.FrameCount(), 0);
    }
    EXPECT_EQ(counted.FrameStats().highestFps, 40);
    EXPECT_EQ(counted.FrameStats().totalFrames, 70);
    EXPECT_EQ(counted.FrameStats().totalSeconds, 3);
    // Without a window nothing is averaged, and the count still starts again.
    counted.SetFrameTimeWindow(0);
    for (int32_t i = 0; i < 10; ++i) counted.BeginFrame(now += 5, true);
    counted.CountSecond();
    EXPECT_EQ(counted.FrameStats().averageFrameMs, 0);
    EXPECT_EQ(counted.FrameCount(), 0);
    EXPECT_EQ(counted.FrameStats().totalFrames, 70);
}

// A timer is due once its counted time reaches its period; one taken on the
// clock's beat starts again from the clock's place in that beat, so that both
// fall on the same frames; a timer the clock's period does not divide, a
// disarmed one and an index past the table keep to the plain rule.
TEST(CorePart, TimersFallDueByTheirPeriodAndKeepTheClocksBeat) {
    CFakePorts ports;
    CCorePart part(ports);
    part.ArmTimer(frame::kClockTimer, 1000);
    part.ArmTimer(frame::kPollTimer, 500);
    part.ArmTimer(frame::kSettingsTimer, 5000);
    part.ArmTimer(frame::kPositionTimer, 300);
    part.SetTimer(frame::kSleepTimer, {-5, 0});
    part.AdvanceTimers(400);
    EXPECT_FALSE(part.TakeDueTimerOnClockBeat(frame::kPollTimer));
    part.AdvanceTimers(300);
    EXPECT_EQ(part.Timer(frame::kSleepTimer).elapsed, 0) << "a negative period counts nothing";
    EXPECT_FALSE(part.TakeDueTimer(frame::kSleepTimer));
    EXPECT_TRUE(part.TakeDueTimerOnClockBeat(frame::kPollTimer));
    EXPECT_EQ(part.Timer(frame::kPollTimer).elapsed, 200) << "the clock's 700 within 500";
    EXPECT_TRUE(part.TakeDueTimerOnClockBeat(frame::kPositionTimer));
    EXPECT_EQ(part.Timer(frame::kPositionTimer).elapsed, 0) << "300 keeps no beat of 1000";
    part.AdvanceTimers(300);
    EXPECT_TRUE(part.TakeDueTimer(frame::kClockTimer));
    EXPECT_EQ(part.Timer(frame::kClockTimer).elapsed, 0);
    EXPECT_TRUE(part.TakeDueTimerOnClockBeat(frame::kPollTimer));
    EXPECT_EQ(part.Timer(frame::kPollTimer).elapsed, 0) << "on the clock's tick";
    // A whole number of the clock's periods keeps its place in the second.
    part.AdvanceTimers(4250);
    EXPECT_TRUE(part.TakeDueTimerOnClockBeat(frame::kSettingsTimer));
    EXPECT_EQ(part.Timer(frame::kSettingsTimer).elapsed, 250);

    // A timer with nothing counted is not due, though its period is reached.
    part.SetTimer(frame::kIdleSuspendTimer, {-1, 0});
    EXPECT_FALSE(part.TakeDueTimer(frame::kIdleSuspendTimer));
    // Counting stops short of the 32-bit limit.
    part.SetTimer(frame::kPendingSeekTimer, {150, 2147483600});
    part.AdvanceTimers(1000);
    EXPECT_EQ(part.Timer(frame::kPendingSeekTimer).elapsed, 2147483647);
    // Nothing past the table.
    part.ArmTimer(kTimerCount, 10);
    part.AdvanceTimers(100);
    EXPECT_EQ(part.Timer(kTimerCount).period, 0);
    EXPECT_FALSE(part.TakeDueTimer(kTimerCount));
    EXPECT_FALSE(part.TakeDueTimer(-1));
    // The rechoice waits its delay from now.
    part.SetTimer(frame::kFrameRateTimer, {3000, 2900});
    part.RechooseFrameRateLater();
    EXPECT_EQ(part.Timer(frame::kFrameRateTimer).period, frame::kRechooseDelayMs);
    EXPECT_EQ(part.Timer(frame::kFrameRateTimer).elapsed, 0);
}

// A poll's answer acts only when it changes, until it is forgotten; the rest
// begins once and has the interval chosen again only then; activity ends it,
// reads the poll as playing and has the interval chosen again.
TEST(CorePart, ARestBeginsOnceAndActivityEndsItWithThePollReadAsPlaying) {
    CFakePorts ports;
    CCorePart part(ports);
    EXPECT_EQ(part.IdlePollResult(), kIdlePollUnknown);
    EXPECT_FALSE(part.FramesRest());
    EXPECT_TRUE(part.TakePollResult(kPollIdle));
    EXPECT_FALSE(part.TakePollResult(kPollIdle));
    EXPECT_TRUE(part.FramesRest()) << "nothing plays";
    EXPECT_TRUE(part.TakePollResult(0));
    EXPECT_FALSE(part.FramesRest());
    part.ForgetPollResult();
    EXPECT_TRUE(part.TakePollResult(0)) << "a forgotten answer acts again";

    part.SetSuspended(true);
    part.Rest();
    EXPECT_TRUE(part.Resting());
    EXPECT_TRUE(part.FramesRest());
    EXPECT_EQ(part.Timer(frame::kFrameRateTimer).period, frame::kRechooseDelayMs);
    part.AdvanceTimers(1000);
    part.Rest();
    EXPECT_EQ(part.Timer(frame::kFrameRateTimer).elapsed, 1000) << "a rest begins once";

    part.SetIdlePollResult(kPollIdle);
    EXPECT_TRUE(part.EndRest());
    EXPECT_FALSE(part.Resting());
    EXPECT_EQ(part.IdlePollResult(), 0);
    EXPECT_FALSE(part.FramesRest());
    EXPECT_EQ(part.Timer(frame::kFrameRateTimer).elapsed, 0);
    EXPECT_TRUE(part.Suspended()) << "only a resume ends the suspension";
    part.AdvanceTimers(500);
    part.SetIdlePollResult(kPollIdle);
    EXPECT_FALSE(part.EndRest());
    EXPECT_EQ(part.IdlePollResult(), kPollIdle) << "no rest, nothing read anew";
    EXPECT_EQ(part.Timer(frame::kFrameRateTimer).elapsed, 500);
}

// Marks gather until a save takes them all; a bit past the word marks
// nothing, and what a failed save puts back joins what came since.
TEST(CorePart, SettingsAreasGatherUntilASaveTakesThem) {
    CFakePorts ports;
    CCorePart part(ports);
    part.MarkDirtyArea(3);
    part.MarkDirtyArea(31);
    part.MarkDirtyArea(32);
    part.MarkDirtyArea(40);
    EXPECT_EQ(part.DirtyAreas(), (1u << 3) | (1u << 31));
    const uint32_t taken = part.TakeDirtyAreas();
    EXPECT_EQ(taken, (1u << 3) | (1u << 31));
    EXPECT_EQ(part.DirtyAreas(), 0u);
    part.MarkDirtyArea(5);
    part.MarkDirtyAreas(taken);
    EXPECT_EQ(part.DirtyAreas(), (1u << 3) | (1u << 5) | (1u << 31));
}

// The session's return stamps its time and forgets whether to resume; its
// loss or lowering keeps whether playback ran then, and leaves the time.
TEST(CorePart, TheAudioSessionKeepsWhetherToResumeUntilItIsActiveAgain) {
    CFakePorts ports;
    CCorePart part(ports);
    EXPECT_EQ(part.AudioSession().state, 1);
    part.SetAudioSession(1, 500, true);
    EXPECT_EQ(part.AudioSession().activeSince, 500);
    EXPECT_FALSE(part.AudioSession().resumePlaying) << "active: nothing to resume";
    part.SetAudioSession(2, 900, true);
    EXPECT_EQ(part.AudioSession().state, 2);
    EXPECT_TRUE(part.AudioSession().resumePlaying);
    EXPECT_EQ(part.AudioSession().activeSince, 500) << "only a return stamps the time";
    part.SetAudioSession(0, 950, false);
    EXPECT_FALSE(part.AudioSession().resumePlaying) << "lost while nothing played";
    part.SetAudioSession(0, 960, true);
    part.SetAudioSession(1, 1000, false);
    EXPECT_EQ(part.AudioSession().state, 1);
    EXPECT_EQ(part.AudioSession().activeSince, 1000);
    EXPECT_FALSE(part.AudioSession().resumePlaying);
}

// Counts its own destruction.
struct SCountedOutput final : ovix::IDestroyable {
    explicit SCountedOutput(int* destroyed) : destroyed_(destroyed) {}
    void Destroy() override {
        ++*destroyed_;
        delete this;
    }
    int* destroyed_;
};

// The keep-alive output is held once and handed over once; a second one
// offered while one is held stays the caller's, and the part never destroys
// what it holds.
TEST(CorePart, TheKeepAliveOutputIsHeldOnceAndHandedOverOnce) {
    int destroyed = 0;
    auto* first = new SCountedOutput(&destroyed);
    auto* second = new SCountedOutput(&destroyed);
    {
        CFakePorts ports;
        CCorePart part(ports);
        part.NoteAppRunState(2);
        EXPECT_EQ(part.AppRunState(), 2);
        EXPECT_FALSE(part.HoldsKeepAlive());
        EXPECT_TRUE(part.HoldKeepAlive(first));
        EXPECT_FALSE(part.HoldKeepAlive(second));
        EXPECT_EQ(part.TakeKeepAlive(), first);
        EXPECT_EQ(part.TakeKeepAlive(), nullptr);
        EXPECT_TRUE(part.HoldKeepAlive(second));
        EXPECT_TRUE(part.HoldsKeepAlive());
    }
    EXPECT_EQ(destroyed, 0);
    first->Destroy();
    second->Destroy();
    EXPECT_EQ(destroyed, 2);
}

// Once the player closes, the shut-down's release of the keep-alive output
// is the last: one offered after it is refused and stays the caller's, so
// nothing is held that nobody would destroy.
TEST(CorePart, AClosingPartHoldsNoKeepAliveOutput) {
    int destroyed = 0;
    auto* held = new SCountedOutput(&destroyed);
    auto* late = new SCountedOutput(&destroyed);
    CFakePorts ports;
    CCorePart part(ports);
    EXPECT_FALSE(part.Closing());
    EXPECT_TRUE(part.HoldKeepAlive(held));
    part.SetClosing(true);
    EXPECT_TRUE(part.Closing());
    EXPECT_EQ(part.TakeKeepAlive(), held) << "the close still hands over the one held";
    EXPECT_FALSE(part.HoldKeepAlive(late));
    EXPECT_FALSE(part.HoldsKeepAlive());
    EXPECT_EQ(part.TakeKeepAlive(), nullptr);
    EXPECT_EQ(destroyed, 0);
    held->Destroy();
    late->Destroy();
}

// Only a change of the network's availability or of the FTP server's source
// answers true: the same note again has nothing follow it (no outputs
// re-evaluated, no share job posted).
TEST(CorePart, TheNetworkAndTheFtpSourceAnswerOnlyAChange) {
    CFakePorts ports;
    CCorePart part(ports);
    EXPECT_FALSE(part.NetworkAvailable());
    EXPECT_FALSE(part.NoteNetworkAvailable(false)) << "unavailable from the start";
    EXPECT_TRUE(part.NoteNetworkAvailable(true));
    EXPECT_FALSE(part.NoteNetworkAvailable(true));
    EXPECT_TRUE(part.NetworkAvailable());
    EXPECT_TRUE(part.NoteNetworkAvailable(false));
    EXPECT_FALSE(part.NetworkAvailable());

    EXPECT_EQ(part.FtpServerSource(), 0);
    EXPECT_FALSE(part.NoteFtpServerSource(0)) << "none served from the start";
    EXPECT_TRUE(part.NoteFtpServerSource(16));
    EXPECT_FALSE(part.NoteFtpServerSource(16));
    EXPECT_EQ(part.FtpServerSource(), 16);
    EXPECT_TRUE(part.NoteFtpServerSource(0));
    EXPECT_EQ(part.FtpServerSource(), 0);
}

// News items wait only when the store holds some; the store page is the
// product's default until one is set, and an emptied one stays empty.
TEST(CorePart, NewsWaitsOnlyWithItemsAndTheStorePageKeepsItsDefaultUntilSet) {
    CFakePorts ports;
    CCorePart part(ports);
    EXPECT_EQ(part.NewsItems(), 0);
    EXPECT_FALSE(part.NoteNewsItems(0));
    EXPECT_TRUE(part.NoteNewsItems(3));
    EXPECT_EQ(part.NewsItems(), 3);
    EXPECT_TRUE(part.NoteNewsItems(1)) << "items still wait";
    EXPECT_FALSE(part.NoteNewsItems(0)) << "the last one was dismissed";
    EXPECT_EQ(part.NewsItems(), 0);

    EXPECT_EQ(part.StoreUrl(), kDefaultStoreUrl);
    EXPECT_EQ(part.StoreUrl().rfind("https://", 0), 0u);
    part.SetStoreUrl("https://store.example/other");
    EXPECT_EQ(part.StoreUrl(), "https://store.example/other");
    part.SetStoreUrl("");
    EXPECT_TRUE(part.StoreUrl().empty());
}

// A report with an address keeps it with its port; one without clears both,
// whatever port it names. No share job: neither allowed nor refused.
TEST(CorePart, TheFtpServersPlaceIsKeptAsReportedAndClearedWithoutAnAddress) {
    CFakePorts ports;
    CCorePart part(ports);
    EXPECT_EQ(part.FtpShareAllowed(), -1);
    part.NoteFtpShareAllowed(false);
    EXPECT_EQ(part.FtpShareAllowed(), 0);
    const uint8_t v6[16] = {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    part.NoteFtpServerPlace(v6, 2121);
    EXPECT_EQ(std::memcmp(part.FtpServerPlace().address, v6, sizeof v6), 0);
    EXPECT_EQ(part.FtpServerPlace().port, 2121);
    const uint8_t v4[16] = {10, 0, 0, 7};
    part.NoteFtpServerPlace(v4, 21);
    EXPECT_EQ(std::memcmp(part.FtpServerPlace().address, v4, sizeof v4), 0) << "no byte left over";
    part.NoteFtpServerPlace(nullptr, 2121);
    const uint8_t zero[16] = {};
    EXPECT_EQ(std::memcmp(part.FtpServerPlace().address, zero, sizeof zero), 0);
    EXPECT_EQ(part.FtpServerPlace().port, 0);
}

TEST(CorePart, APauseDrawsTwoFramesAndThenNoneUntilItEnds) {
    CFakePorts ports;
    CCorePart part(ports);
    // Drawing wanted: every frame draws.
    EXPECT_FALSE(part.IsDrawingPaused());
    EXPECT_TRUE(part.StepDrawingPause());
    EXPECT_TRUE(part.StepDrawingPause());

    part.SetDrawingPaused(true);
    EXPECT_TRUE(part.IsDrawingPaused());
    std::vector<bool> draws;
    for (int i = 0; i < 3; ++i) draws.push_back(part.StepDrawingPause());
    // A second start while one runs goes on with its count.
    part.SetDrawingPaused(true);
    for (int i = 0; i < 2; ++i) draws.push_back(part.StepDrawingPause());
    EXPECT_EQ(draws, (std::vector<bool>{true, true, false, false, false}));

    // Ended, the frames draw again; a new pause counts afresh.
    part.SetDrawingPaused(false);
    EXPECT_FALSE(part.IsDrawingPaused());
    EXPECT_TRUE(part.StepDrawingPause());
    part.SetDrawingPaused(true);
    EXPECT_TRUE(part.StepDrawingPause());
    EXPECT_TRUE(part.StepDrawingPause());
    EXPECT_FALSE(part.StepDrawingPause());
}

uint64_t g_frameNow = 777;
uint64_t DrivenFrame() { return g_frameNow; }
int64_t DrivenWall() { return 1767225600; }

TEST(CorePart, InjectedClocksAreReadAndTheTickStampsTheWallClock) {
    CFakePorts ports;
    CCorePart part(ports);
    part.SetFrameClock(&DrivenFrame);
    part.SetWallClock(&DrivenWall);
    EXPECT_EQ(part.ReadFrameClock(), 777u);
    EXPECT_EQ(part.Timestamp(), 0);
    part.StampWallClock();
    EXPECT_EQ(part.Timestamp(), 1767225600);
    // Without them the system's: the wall clock is past the injected day.
    part.SetFrameClock(nullptr);
    part.SetWallClock(nullptr);
    EXPECT_GT(part.WallClockNow(), 1767225600);
}

// A frame target that may take itself (or another) off the list.
struct CTarget : IUpdateTarget {
    void Update(uint32_t deltaMs) override {
        deltas.push_back(deltaMs);
        if (removeOnUpdate != nullptr) part->RemoveUpdateTarget(removeOnUpdate);
    }
    CCorePart* part = nullptr;
    IUpdateTarget* removeOnUpdate = nullptr;
    std::vector<uint32_t> deltas;
};

struct CTicked : ISecondTickObject {
    void OnSecondTick() override { ++ticks; }
    void Release() override { ++released; }
    int ticks = 0;
    int released = 0;
};

TEST(CorePart, TargetsRemovedWhileCalledLeaveTheOthersTheirFrame) {
    CFakePorts ports;
    CCorePart part(ports);
    CTarget first, second, third;
    for (CTarget* t : {&first, &second, &third}) t->part = &part;
    part.AddUpdateTarget(&first);
    part.AddUpdateTarget(&first);  // once only on the list
    part.AddUpdateTarget(&second);
    part.AddUpdateTarget(&third);
    EXPECT_EQ(part.UpdateTargetCount(), 3u);
    first.removeOnUpdate = &first;
    part.UpdateTargets(16);
    EXPECT_EQ(first.deltas, (std::vector<uint32_t>{16}));
    EXPECT_EQ(second.deltas, (std::vector<uint32_t>{16}));
    EXPECT_EQ(third.deltas, (std::vector<uint32_t>{16}));
    EXPECT_FALSE(first.registered);
    // The second takes the third off before its turn.
    second.removeOnUpdate = &third;
    part.UpdateTargets(20);
    EXPECT_EQ(first.deltas.size(), 1u);
    EXPECT_EQ(second.deltas, (std::vector<uint32_t>{16, 20}));
    EXPECT_EQ(third.deltas, (std::vector<uint32_t>{16}));
    EXPECT_EQ(part.UpdateTargetCount(), 1u);

    CTicked device;
    part.AddSecondTickObject(17, &device);
    part.TickSecondObjects();
    part.TickSecondObjects();
    EXPECT_EQ(device.ticks, 2);
    part.ReleaseSecondTickObjects();
    EXPECT_EQ(device.released, 1);
    EXPECT_EQ(part.SecondTickObjectCount(), 0u);
    part.TickSecondObjects();
    part.ReleaseSecondTickObjects();
    EXPECT_EQ(device.ticks, 2);
    EXPECT_EQ(device.released, 1) << "released once";
}

void ReadOne(const CPlayerCore&, std::string& out) { out += '1'; }
void ReadTwo(const CPlayerCore&, std::string& out) { out += '2'; }

TEST(CorePart, NamedSettingsAreFoundByTheirExactName) {
    CFakePorts ports;
    CCorePart part(ports);
    part.AddNamedSetting("Shuffle", &ReadOne);
    part.AddNamedSetting("Shuffle", &ReadTwo);  // the first reader stays
    part.AddNamedSetting("Loop", &ReadTwo);
    EXPECT_EQ(part.FindNamedSetting("Shuffle"), &ReadOne);
    EXPECT_EQ(part.FindNamedSetting("Loop"), &ReadTwo);
    EXPECT_EQ(part.FindNamedSetting("shuffle"), nullptr);
    EXPECT_EQ(part.FindNamedSetting(""), nullptr);
}

// A resume tells how long the player was away only once per suspension; the
// quiet time after it counts from the return.
TEST(CorePart, AResumeTellsTheTimeAwayOnceAndTheQuietTimeCountsFromIt) {
    CFakePorts ports;
    CCorePart part(ports);
    CSuspensionMarks& marks = part.Suspension();
    EXPECT_FALSE(marks.ResumedWithin(100, 5001)) << "never back from a suspension";
    EXPECT_EQ(marks.NoteResumed(1000), -1) << "no suspension noted";
    marks.NoteSuspended(7, 2000);
    EXPECT_EQ(marks.Sound(), 7u);
    EXPECT_EQ(marks.NoteResumed(62001), 60001);
    EXPECT_EQ(marks.SuspendedAt(), 0u);
    EXPECT_EQ(marks.NoteResumed(70000), -1) << "the suspension was taken";
    EXPECT_TRUE(marks.ResumedWithin(75000, 5001));
    EXPECT_FALSE(marks.ResumedWithin(75001, 5001));
    EXPECT_EQ(marks.Sound(), 7u) << "the return keeps the sound";
    marks.ForgetSound();
    EXPECT_EQ(marks.Sound(), 0u);
}

// The part keeps its own copy of a device's descriptor: the one handed over
// may close, a new one (even the same again) replaces it, and the copy is
// closed once it is let go or the part ends (its socket's peer then reads the
// stream's end).
TEST(CorePart, TheDeviceDescriptorIsOneCopyClosedWhenReplacedOrAtTheEnd) {
    CFakePorts ports;
    const auto peerEnded = [](int peer) {
        char byte = 0;
        return ::recv(peer, &byte, 1, MSG_DONTWAIT) == 0;
    };
    int first[2], second[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, first), 0);
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, second), 0);
    {
        CCorePart part(ports);
        CDeviceDescriptor& device = part.DeviceDescriptor();
        EXPECT_EQ(device.Get(), -1);
        device.Keep(first[0]);
        ::close(first[0]);
        ASSERT_GE(device.Get(), 0);
        EXPECT_FALSE(peerEnded(first[1])) << "the copy holds the device";
        device.Keep(device.Get());
        ASSERT_GE(device.Get(), 0) << "the same descriptor again";
        EXPECT_EQ(::send(device.Get(), "x", 1, MSG_NOSIGNAL), 1);
        char got = 0;
        EXPECT_EQ(::recv(first[1], &got, 1, MSG_DONTWAIT), 1);
        device.Keep(second[0]);
        ::close(second[0]);
        EXPECT_TRUE(peerEnded(first[1])) << "replaced: the old copy is closed";
        device.Keep(-1);
        EXPECT_EQ(device.Get(), -1);
        EXPECT_TRUE(peerEnded(second[1]));
        ::close(second[1]);
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, second), 0);
        device.Keep(second[0]);
        ::close(second[0]);
    }
    EXPECT_TRUE(peerEnded(second[1])) << "the part's end closes its copy";
    ::close(first[1]);
    ::close(second[1]);
}

// What goes at the part's end, in the order it goes: the background host and
// the context each note their end; a reference a queued task holds notes its
// release, and whether the part's device was still open then.
struct SEndNotes {
    std::vector<std::string> order;
    int peer = -1;
    bool deviceOpenAtRelease = false;
};

class CNotedHost final : public IBackgroundFrameHost {
public:
    explicit CNotedHost(SEndNotes& notes) : notes_(notes) {}
    ~CNotedHost() override { notes_.order.push_back("host"); }
    void RunFrame() override {}
    uint32_t GetFrameIntervalBackground() override { return kBackgroundFrameMs; }

private:
    SEndNotes& notes_;
};

class CNotedContext final : public util::IPlayerContext {
public:
    explicit CNotedContext(SEndNotes& notes) : notes_(notes) {}
    ~CNotedContext() override { notes_.order.push_back("context"); }

private:
    SEndNotes& notes_;
};

class CNotedReference final : public ovix::IRefCounted {
public:
    CNotedReference(SEndNotes& notes, const char* name) : notes_(notes), name_(name) {}
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override {
        notes_.order.push_back(name_);
        char byte = 0;
        notes_.deviceOpenAtRelease = ::recv(notes_.peer, &byte, 1, MSG_DONTWAIT) != 0;
        return 0;
    }

private:
    SEndNotes& notes_;
    const char* name_;
};

oxautil::EventObject* ReleaseTaskOf(ovix::IRefCounted& reference) {
    STaskPayload<kTaskSoundRelease>* payload = nullptr;
    oxautil::EventObject* task = MakeTaskOf<kTaskSoundRelease>(nullptr, &payload);
    payload->reference = &reference;
    return task;
}

// The machinery goes first at the part's end, in the reverse of the order
// the player makes it: what runs the frames, then the context, and last the
// queue, which releases each task still queued (ready or waiting) once and
// unrun, while the rest of the part (its device's descriptor here) is whole.
TEST(CorePart, TheTaskMachineryEndsFirstAndReleasesEachQueuedTaskOnceAfterTheHostAndContext) {
    CFakePorts ports;
    SEndNotes notes;
    int device[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, device), 0);
    notes.peer = device[1];
    CNotedReference ready(notes, "ready task");
    CNotedReference waiting(notes, "waiting task");
    {
        CCorePart part(ports);
        CTaskMachinery& tasks = part.Tasks();
        tasks.HoldBackgroundHost(std::make_unique<CNotedHost>(notes));
        tasks.MakeEventBus();
        tasks.HoldContext(std::make_unique<CNotedContext>(notes));
        part.DeviceDescriptor().Keep(device[0]);
        ::close(device[0]);
        tasks.Queue().PostTask(ReleaseTaskOf(ready));
        tasks.Queue().PostTaskDelayed(ReleaseTaskOf(waiting), 60000);
        EXPECT_EQ(tasks.Queue().NextDueMs(), 0u);
        EXPECT_TRUE(notes.order.empty());
    }
    EXPECT_EQ(notes.order,
              (std::vector<std::string>{"host", "context", "ready task", "waiting task"}));
    EXPECT_TRUE(notes.deviceOpenAtRelease) << "the part's descriptor was closed before";
    char byte = 0;
    EXPECT_EQ(::recv(device[1], &byte, 1, MSG_DONTWAIT), 0) << "the part's end closes it after";
    ::close(device[1]);
}

// The bus is there only between its making and its destruction; a call
// outside that time (or without a name or a callback) does nothing, and what
// was subscribed before the bus went is not heard again.
TEST(CorePart, ABusCallWithoutTheBusDoesNothing) {
    CFakePorts ports;
    CCorePart part(ports);
    CTaskMachinery& tasks = part.Tasks();
    std::vector<int64_t> heard;
    const auto hear = [](void* listener, const void* argument) {
        static_cast<std::vector<int64_t>*>(listener)->push_back(
            static_cast<const SEventArg*>(argument)->value);
    };
    const char* type = "DEVENT_TYPE__PLAY_STATE";
    const SEventArg first{kEventArgInt, 1}, second{kEventArgInt, 2}, third{kEventArgInt, 3};
    EXPECT_EQ(tasks.EventBus(), nullptr);
    tasks.Subscribe(&heard, type, hear);
    tasks.Dispatch(type, &first);
    tasks.MakeEventBus();
    ASSERT_NE(tasks.EventBus(), nullptr);
    tasks.Dispatch(type, &first);
    EXPECT_TRUE(heard.empty()) << "nothing was kept of a subscription without a bus";
    tasks.Subscribe(&heard, nullptr, hear);
    tasks.Subscribe(&heard, type, nullptr);
    tasks.Dispatch(nullptr, &first);
    tasks.Dispatch(type, &second);
    EXPECT_TRUE(heard.empty());
    tasks.Subscribe(&heard, type, hear);
    tasks.Dispatch(type, &second);
    tasks.Dispatch("DEVENT_TYPE__TRACK_STATE", &first);
    EXPECT_EQ(heard, std::vector<int64_t>{2});
    tasks.DestroyEventBus();
    EXPECT_EQ(tasks.EventBus(), nullptr);
    tasks.Dispatch(type, &third);
    tasks.Subscribe(&heard, type, hear);
    tasks.Dispatch(type, &third);
    EXPECT_EQ(heard, std::vector<int64_t>{2});
}

// A replacing post releases the queued tasks of its type once each, unrun,
// and leaves the other types' queued; removing a type releases what it
// holds once and says how many; a negative type or a null task does nothing.
TEST(CorePart, AReplacingPostReleasesTheEarlierTasksOfItsTypeOnce) {
    CFakePorts ports;
    SEndNotes notes;
    CNotedReference first(notes, "first"), second(notes, "second"), third(notes, "third");
    CNotedReference other(notes, "other"), last(notes, "last");
    CCorePart part(ports);
    CTaskMachinery& tasks = part.Tasks();
    EXPECT_FALSE(tasks.Post(nullptr));
    tasks.PostReplace(nullptr);
    tasks.PostDelayed(nullptr, 10);
    EXPECT_TRUE(tasks.Post(ReleaseTaskOf(first)));
    tasks.PostDelayed(ReleaseTaskOf(second), 500);
    STaskPayload<kTaskLyrics>* lyrics = nullptr;
    oxautil::EventObject* otherType = MakeTaskOf<kTaskLyrics>(nullptr, &lyrics);
    lyrics->reference = &other;
    tasks.Post(otherType);
    tasks.PostReplace(ReleaseTaskOf(third));
    EXPECT_EQ(notes.order, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(tasks.Drop(-1), 0u);
    EXPECT_EQ(tasks.Drop(static_cast<int32_t>(kTaskLyrics)), 1u);
    EXPECT_EQ(notes.order, (std::vector<std::string>{"first", "second", "other"}));
    tasks.PostReplace(ReleaseTaskOf(last));
    EXPECT_EQ(notes.order, (std::vector<std::string>{"first", "second", "other", "third"}));
    EXPECT_EQ(tasks.Drop(static_cast<int32_t>(kTaskSoundRelease)), 1u);
    EXPECT_EQ(tasks.Drop(static_cast<int32_t>(kTaskSoundRelease)), 0u);
    EXPECT_EQ(notes.order, (std::vector<std::string>{"first", "second", "other", "third", "last"}));
    EXPECT_TRUE(ports.ran.empty()) << "nothing released was run";
}

// A delayed post waits its delay on the frames' time (the part's clock); a
// negative delay is none; the part's runs go through its port, each taken
// task released after its run, and a body's exception stays with the part.
TEST(CorePart, ADelayedPostWaitsItsDelayOnThePartsClock) {
    CFakePorts ports;
    CCorePart part(ports);
    CTaskMachinery& tasks = part.Tasks();
    std::vector<oxautil::EventObject*> drained;
    const auto drain = [&](uint64_t now) {
        tasks.Queue().RunPendingTasks(part.BeginFrame(now, false), [&](oxautil::EventObject* task) {
            drained.push_back(task);
            return true;
        });
    };
    part.RestartFrameClock(1000);
    oxautil::EventObject* later = MakeTaskOf<kTaskNowPlaying>(nullptr);
    oxautil::EventObject* atOnce = MakeTaskOf<kTaskRatingRefresh>(nullptr);
    tasks.PostDelayed(later, 100);
    tasks.PostDelayed(atOnce, -5);
    EXPECT_EQ(tasks.Queue().NextDueMs(), 0u);
    drain(1099);
    EXPECT_EQ(drained, std::vector<oxautil::EventObject*>{atOnce});
    EXPECT_EQ(tasks.Queue().NextDueMs(), 1u);
    drain(1100);
    EXPECT_EQ(drained, (std::vector<oxautil::EventObject*>{atOnce, later}));

    SEndNotes notes;
    CNotedReference one(notes, "one"), two(notes, "two"), kept(notes, "kept");
    oxautil::EventObject* first = ReleaseTaskOf(one);
    oxautil::EventObject* second = ReleaseTaskOf(two);
    STaskPayload<kTaskLyrics>* lyrics = nullptr;
    oxautil::EventObject* otherType = MakeTaskOf<kTaskLyrics>(nullptr, &lyrics);
    lyrics->reference = &kept;
    tasks.Post(first);
    tasks.Post(otherType);
    tasks.PostDelayed(second, 60000);
    ports.throwingType = kTaskSoundRelease;
    EXPECT_THROW(part.RunQueuedNow(kTaskSoundRelease), std::runtime_error);
    EXPECT_EQ(ports.ran, std::vector<oxautil::EventObject*>{first});
    EXPECT_EQ(notes.order, std::vector<std::string>{"one"}) << "released though its body threw";
    ports.throwingType = UINT32_MAX;
    part.RunQueuedNow(kTaskSoundRelease);
    EXPECT_EQ(ports.ran, (std::vector<oxautil::EventObject*>{first, second}));
    EXPECT_EQ(notes.order, (std::vector<std::string>{"one", "two"}));

    ports.throwingType = kTaskLyrics;
    oxautil::EventObject* taken = nullptr;
    {
        oxa::threads::unique_lock<oxa::threads::mutex> lock(tasks.Queued().mutex());
        taken = tasks.Queued().remove(kTaskLyrics);
    }
    ASSERT_EQ(taken, otherType);
    part.RunTask(taken);
    part.RunTask(nullptr);
    EXPECT_EQ(ports.ran.back(), otherType) << "its exception was not passed on";
    EXPECT_EQ(notes.order.size(), 2u) << "the caller still owns what it runs";
    ReleaseTask(taken);
    EXPECT_EQ(notes.order.back(), "kept");
}

}  // namespace
}  // namespace ovix::mp::core
