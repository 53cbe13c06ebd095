// The core part on its own, against a stand-in for its port (no player is
// built): the frame-interval requests and the rechoices they ask of the
// port, the frame clock with its run time and the second's statistic, the
// drawing pause's count, the objects the frame and the second tick call,
// the named settings' table; the suspension's marks and the USB device's
// descriptor, one kept at a time and closed by the part's end.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "player/core/core_part_data.h"
#include "player/ports/core_ports.h"
#include "player/ports/update_target.h"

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
    void UpdateLoadNotice(bool) override {}
    void ReleaseHeldOpen() override {}
    void HoldOpenedShare(ovix::IFile*, std::string) override {}
    bool HasActiveList() const override { return false; }
    bool VibratorOption() const override { return false; }
    bool ProximityControlOption() const override { return false; }
    void EndProximityCover() override {}
    const std::string& InterfaceLanguage() const override { return language; }
    const std::string& StartDeviceId() const override { return startText_; }
    const std::string& StartTempFolder() const override { return startText_; }
    const std::string& StartMediaFolder() const override { return startText_; }
    bool HasOpenDialogs() const override { return false; }
    void RefreshAlbumArtItem() override {}
    void StartAlbumArtFade(ovix::gfx::ITexture*) override {}
    void AddRecentlyPlayed(uint64_t) override {}
    void AddMostPlayed(uint64_t) override {}
    void RefreshListViews(int32_t) override {}
    void RunBrowserPositionSave() override {}
    void SetUiVisibility(int32_t) override {}
    void ShowExplanation(const char*, ovix::IDestroyable*) override {}
    void ShowDamagedLibraryNotice() override {}
    bool IsIdleForRestart() const override { return true; }
    void RunEngineRestart(oxautil::EventObject*) override {}
    void RunTaskBody(oxautil::EventObject*) override {}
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

}  // namespace
}  // namespace ovix::mp::core
