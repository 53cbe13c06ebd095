// The player commands: the arithmetic of the table (origin, seek position,
// rescan delay, volume, loop step, picture test) against values worked out
// by hand from the rules; the table itself as cases of command -> what it
// changes on the player or queues; the proximity sequence; commands queued
// while the interface is suspended; and the open-URL and proximity bodies.
#include "player/core/player_commands.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "online/task_processor.h"
#include "online/task_records.h"
#include "player/core/core_part_data.h"
#include "player/core/player_posts.h"
#include "player/core/process_services.h"
#include "player/host/screens_part_data.h"
#include "player/playback/playback_part_data.h"
#include "player/player.h"
#include "player/ports/app_entry.h"
#include "player/ports/platform_callbacks.h"
#include "player/state/frame_timers.h"
#include "player/state/keyboard_state.h"
#include "player/state/settings_block.h"
#include "player/tasks/task_queue.h"
#include "player/tasks/task_release.h"
#include "player/tasks/task_types.h"
#include "playlists/source_tasks.h"
#include "services/global_services.h"

namespace ovix::mp {
namespace {

using namespace commands;

// ---- Arithmetic ----

TEST(CommandRules, OriginClearsAtOnceBit3PlatformAndRemoteBits) {
    const struct {
        uint32_t flags;
        uint32_t origin;
    } cases[] = {{0x01, 1}, {0x41, 1},    {0x61, 1}, {0x05, 1},   {0x02, 2},
                 {0x0A, 2}, {0x81, 0x81}, {0x6C, 0}, {0x11, 0x11}};
    for (const auto& c : cases) EXPECT_EQ(CommandOrigin(c.flags), c.origin) << c.flags;
}

TEST(CommandRules, SeekPositionIsTenThousandthsRoundedHalfAwayFromZero) {
    const struct {
        int64_t position;
        int64_t duration;
        int32_t fraction;
    } cases[] = {
        {0, 0, 0},              // no duration: the start
        {5000, 0, 0},           // still the start
        {30000, 60000, 5000},   // half way
        {1, 20000, 1},          // 0.5 rounds up
        {1, 30000, 0},          // 0.333 rounds down
        {3, 20000, 2},          // 1.5 rounds up
        {70000, 60000, 10000},  // past the end: the end
        {-5, 60000, 0},         // before the start: the start
    };
    for (const auto& c : cases)
        EXPECT_EQ(SeekFraction(c.position, c.duration), c.fraction)
            << c.position << " of " << c.duration;
}

TEST(CommandRules, RescanDelayFollowsTheArgumentAndThePlayState) {
    EXPECT_EQ(RescanDelayMs(-5, true), 30000);
    EXPECT_EQ(RescanDelayMs(-5, false), 10000);
    EXPECT_EQ(RescanDelayMs(0, true), 10000);
    EXPECT_EQ(RescanDelayMs(1, true), 1);
    EXPECT_EQ(RescanDelayMs(1000, false), 1000);
}

TEST(CommandRules, SystemVolumeBecomesPercentRoundedHalfAwayFromZero) {
    EXPECT_EQ(VolumePercent(10000), 100);
    EXPECT_EQ(VolumePercent(12349), 123);
    EXPECT_EQ(VolumePercent(12350), 124);
    EXPECT_EQ(VolumePercent(50), 1);
    EXPECT_EQ(VolumePercent(49), 0);
    EXPECT_EQ(VolumePercent(0), 0);
}

TEST(CommandRules, LoopButtonStepsListListOnceTrackSingleSingleNextThenOff) {
    const struct {
        int32_t from;
        SLoopStep to;
    } cases[] = {{kLoopList, {kLoopListOnce, true}},    {kLoopListOnce, {kLoopTrack, true}},
                 {kLoopTrack, {kLoopSingle, true}},     {kLoopSingle, {kLoopSingleNext, true}},
                 {kLoopSingleNext, {kLoopList, false}}, {kLoopSequential, {kLoopSequential, true}}};
    for (const auto& c : cases) {
        const SLoopStep step = NextLoopStep(c.from);
        EXPECT_EQ(step.type, c.to.type) << c.from;
        EXPECT_EQ(step.loopOn, c.to.loopOn) << c.from;
    }
}

TEST(CommandRules, PictureTestReadsTheLastNamesExtensionOnly) {
    const struct {
        const char* url;
        bool picture;
    } cases[] = {
        {"/music/cover.JPEG", true}, {"/music/a.png", true},       {"/music/a.jfif", true},
        {"/music/a.JIF", true},      {"/music/a.bmp", true},       {"/music/a.jpe", true},
        {"/music/a.flac", false},    {"/music/v1.2/track", false},  // dot in a folder
        {"/music/a.pn", false},      {"noextension", false},       {"/music/a.gif", false},
        {"file:///m/x.Png", true},
    };
    for (const auto& c : cases) EXPECT_EQ(IsPictureUrl(c.url), c.picture) << c.url;
}

// ---- The table on a player ----

// What a fake platform received.
std::vector<std::pair<std::string, std::string>> g_messages;
std::vector<int32_t> g_mute_reports;

SPlatformPointerPair RecordMessage(const char* name, const char* text) {
    g_messages.emplace_back(name != nullptr ? name : "", text != nullptr ? text : "");
    return {};
}
void RecordMute(int32_t muted) { g_mute_reports.push_back(muted); }

class Commands : public ::testing::Test {
protected:
    void SetUp() override {
        g_messages.clear();
        g_mute_reports.clear();
        SetPlatformCallback(kCallbackPostUiMessage,
                            reinterpret_cast<PlatformCallback>(&RecordMessage));
        SetPlatformCallback(kCallbackMuteChanged, reinterpret_cast<PlatformCallback>(&RecordMute));
    }
    void TearDown() override {
        SetPlatformCallback(kCallbackPostUiMessage, nullptr);
        SetPlatformCallback(kCallbackMuteChanged, nullptr);
    }
    // Runs a command as the drain would.
    void Run(int32_t id, uint32_t flags, int32_t a, int64_t b) {
        posts::SPost post = posts::CommandPost({id, flags, a, 0, b}, 0);
        player.ExecuteCommand(post.task);
        ReleaseTask(post.task);
    }
    // The queued tasks of a type, taken out (the caller releases them).
    std::vector<oxautil::EventObject*> Take(uint32_t type) {
        std::vector<oxautil::EventObject*> taken;
        while (oxautil::EventObject* task = posts::TakeFirstQueued(player.GetTaskQueue(), type))
            taken.push_back(task);
        return taken;
    }
    int32_t FirstArg(oxautil::EventObject* task) {
        int32_t value = 0;
        std::memcpy(&value, static_cast<std::byte*>(task->event_data) + sizeof(STaskHeader),
                    sizeof value);
        return value;
    }
    CPlayer player;
};

TEST_F(Commands, EachCommandChangesWhatItOwnsOnThePlayer) {
    const struct {
        const char* name;
        int32_t id;
        uint32_t flags;
        int32_t a;
        int64_t b;
        std::function<void(CPlayer&)> before;
        std::function<bool(const CPlayer&)> after;
    } cases[] = {
        {"mute on", kMute, 1, 1, 0, nullptr, [](const CPlayer& p) { return p.Muted(); }},
        {"mute off", kMute, 1, 0, 0,
         [](CPlayer& p) { p.PlaybackPart().OutputControls().SetMuted(true); },
         [](const CPlayer& p) { return !p.Muted(); }},
        {"mute toggles", kMute, 1, -1, 0,
         [](CPlayer& p) { p.PlaybackPart().OutputControls().SetMuted(true); },
         [](const CPlayer& p) { return !p.Muted(); }},
        {"USB wish on", kUsbOutput, 1, 1, 0, nullptr,
         [](const CPlayer& p) { return p.PlaybackPart().OutputControls().UsbOutputWished(); }},
        {"USB wish off", kUsbOutput, 1, 0, 0,
         [](CPlayer& p) { p.PlaybackPart().OutputControls().WishUsbOutput(true); },
         [](const CPlayer& p) { return !p.PlaybackPart().OutputControls().UsbOutputWished(); }},
        {"loop button marks the list behaviour row", kLoopButton, 1, 1, 0,
         [](CPlayer& p) { p.TakeDirtyAreas(); },
         [](const CPlayer& p) { return p.DirtyAreas() == (1u << 16); }},
        {"loop button cycling marks it too", kLoopButton, 1, 0, 0,
         [](CPlayer& p) {
             p.TakeDirtyAreas();
             p.MutableSettings().PbModeToggle = true;
             p.MutableSettings().PbMode = true;
         },
         [](const CPlayer& p) { return p.DirtyAreas() == (1u << 16); }},
        {"play from an interruption with the UI hidden", kPlay, 2, 1, 0, nullptr,
         [](const CPlayer& p) { return p.InterfaceVisibility() == frame::kUiHidden; }},
        {"play from the platform shows the UI", kPlay, 1, 1, 0, nullptr,
         [](const CPlayer& p) { return p.InterfaceVisibility() == frame::kUiVisible; }},
        {"toggle from the platform shows the UI", kTogglePlay, 0x41, 0, 0, nullptr,
         [](const CPlayer& p) { return p.InterfaceVisibility() == frame::kUiVisible; }},
        {"route change from an interruption with the UI hidden", kAudioRoute, 2, 3, 0, nullptr,
         [](const CPlayer& p) { return p.InterfaceVisibility() == frame::kUiHidden; }},
        {"charging sets the power state", kCharging, 1, 1, 0, nullptr,
         [](const CPlayer& p) { return p.OnExternalPower(); }},
        {"unplugging clears it", kCharging, 1, 0, 0, [](CPlayer& p) { p.NotePowerReport(1); },
         [](const CPlayer& p) { return !p.OnExternalPower(); }},
    };
    for (const auto& c : cases) {
        CPlayer fresh;
        if (c.before) c.before(fresh);
        posts::SPost post = posts::CommandPost({c.id, c.flags, c.a, 0, c.b}, 0);
        fresh.ExecuteCommand(post.task);
        ReleaseTask(post.task);
        EXPECT_TRUE(c.after(fresh)) << c.name;
    }
}

TEST_F(Commands, MuteIsReportedToThePlatformOnlyWhenAsked) {
    Run(kMute, 1, 1, 0);
    EXPECT_TRUE(g_mute_reports.empty());
    Run(kMute, 1, -1, 1);
    EXPECT_EQ(g_mute_reports, (std::vector<int32_t>{0}));
}

TEST_F(Commands, EachCommandQueuesItsTask) {
    const struct {
        const char* name;
        int32_t id;
        int32_t a;
        int64_t b;
        std::function<void(CPlayer&)> before;
        uint32_t type;
        uint32_t delay;
        int32_t firstArg;
    } cases[] = {
        {"skip forward", kSkipForward, 1, 0,
         [](CPlayer& p) { p.MutableSettings().FastSeekTime = 5000; }, kTaskSkip, 0, 5000},
        {"skip backward", kSkipBackward, 1, 0,
         [](CPlayer& p) { p.MutableSettings().FastSeekTime = 5000; }, kTaskSkip, 0, -5000},
        {"reachability", kReachability, 1, 0, nullptr, kTaskReachability, 5000, 1},
        {"unreachable", kReachability, 0, 0, nullptr, kTaskReachability, 5000, 0},
        {"settings while visible", kOpenSettings, 0, 0,
         [](CPlayer& p) { p.ScreensPart().VisibilityStep().Set(frame::kUiVisible); },
         kTaskOpenSettings, 0, 0},
        {"next group's flash", kPlayListGroup, 0, 0, nullptr, kTaskToast, 250, 0},
        {"engine restart, idle", kEngineRestart, 0, 0, nullptr, kTaskEngineRestart, 1000, 0},
        {"engine restart while a load is pending", kEngineRestart, 0, 0,
         [](CPlayer& p) { p.PlaybackPart().PendingLoad().Begin(1, false); }, kTaskEngineRestart,
         3000, 0},
    };
    for (const auto& c : cases) {
        CPlayer fresh;
        if (c.before) c.before(fresh);
        for (int twice = 0; twice < 2; ++twice) {
            posts::SPost post = posts::CommandPost({c.id, 1, c.a, 0, c.b}, 0);
            fresh.ExecuteCommand(post.task);
            ReleaseTask(post.task);
        }
        std::vector<oxautil::EventObject*> queued;
        while (oxautil::EventObject* task = posts::TakeFirstQueued(fresh.GetTaskQueue(), c.type))
            queued.push_back(task);
        // Replacing posts leave one; the flash is a plain post and keeps both.
        ASSERT_EQ(queued.size(), c.type == kTaskToast ? 2u : 1u) << c.name;
        EXPECT_EQ(queued[0]->delay, c.delay) << c.name;
        if (c.type != kTaskToast && c.type != kTaskOpenSettings && c.type != kTaskEngineRestart) {
            EXPECT_EQ(FirstArg(queued[0]), c.firstArg) << c.name;
        }
        for (oxautil::EventObject* task : queued) ReleaseTask(task);
    }
}

TEST_F(Commands, CommandsThatMustNotActQueueNothingAndChangeNothing) {
    const struct {
        const char* name;
        int32_t id;
        int32_t a;
        int64_t b;
        std::function<void(CPlayer&)> before;
    } cases[] = {
        {"skip without a = 1", kSkipForward, 0, 0,
         [](CPlayer& p) { p.MutableSettings().FastSeekTime = 5000; }},
        {"skip without a step", kSkipForward, 1, 0,
         [](CPlayer& p) { p.MutableSettings().FastSeekTime = 0; }},
        {"settings while hidden", kOpenSettings, 0, 0, nullptr},
        {"group flash while suspended", kPlayListGroup, 1, 0,
         [](CPlayer& p) { p.SetInterfaceSuspended(true); }},
        {"accepted and ignored", kNowPlayingChanged, 1, 1, nullptr},
        {"unused 35", kUnused35, 1, 1, nullptr},
        {"above 41", 42, 1, 1, nullptr},
        {"negative id", -1, 1, 1, nullptr},
        // A text pointer handed to a queued command is never read.
        {"queued text delivery", kTextDelivered, 64, 1, nullptr},
    };
    for (const auto& c : cases) {
        CPlayer fresh;
        if (c.before) c.before(fresh);
        const uint32_t mask = fresh.DirtyAreas();
        posts::SPost post = posts::CommandPost({c.id, 1, c.a, 0, c.b}, 0);
        fresh.ExecuteCommand(post.task);
        ReleaseTask(post.task);
        oxautil::EventQueue& queue = fresh.GetTaskQueue();
        oxa::threads::unique_lock<oxa::threads::mutex> lock(queue.mutex());
        EXPECT_TRUE(queue.ready().empty() && queue.delayed().empty()) << c.name;
        EXPECT_EQ(fresh.DirtyAreas(), mask) << c.name;
        EXPECT_FALSE(fresh.Muted() || fresh.PlaybackPart().OutputControls().UsbOutputWished())
            << c.name;
    }
}

// Command 32 reaches the background task processor's refresh batch: all
// sources after the delay its arguments choose, nothing for b = -1 or an
// unknown b.
TEST_F(Commands, LibraryRescanQueuesTheRefreshBatchAfterItsDelay) {
    const struct {
        int32_t a;
        int64_t b;
        bool playing;
        bool queued;
        uint32_t delay;
    } cases[] = {{-5, 0, true, true, 30000},    {-5, 0, false, true, 10000},
                 {0, 0, true, true, 10000},     {1000, 0, false, true, 1000},
                 {1000, -2, false, true, 1000}, {1000, -1, false, false, 0},
                 {1000, 3, false, false, 0}};
    for (const auto& c : cases) {
        // A processor of its own per case; the slot deletes it with what it holds.
        auto* processor = new CTaskProcessor;
        util::SetGlobalService(util::kServiceTaskProcessor, processor);
        player.PlaybackPart().SetPlaying(c.playing);
        Run(kLibraryRescan, 1, c.a, c.b);
        {
            oxautil::EventQueue& queue = processor->Queue();
            oxa::threads::unique_lock<oxa::threads::mutex> lock(queue.mutex());
            oxautil::EventObject* task = queue.find(kBgRefreshSources);
            EXPECT_EQ(task != nullptr, c.queued) << c.a << " " << c.b;
            if (task != nullptr) {
                EXPECT_EQ(task->delay, c.delay) << c.a << " " << c.b;
                // No database: no start source is known, so all sources.
                EXPECT_NE(TaskPayload<SRefreshBatchTask>(*task, kBgRefreshSources)->allSources, 0)
                    << c.a << " " << c.b;
            }
        }
        util::SetGlobalService(util::kServiceTaskProcessor, nullptr);
    }
}

TEST_F(Commands, TheGroupFlashNamesTheNextOrPreviousImage) {
    Run(kPlayListGroup, 1, 0, 0);
    Run(kPlayListGroup, 1, 1, 0);
    const std::vector<oxautil::EventObject*> flashes = Take(kTaskToast);
    ASSERT_EQ(flashes.size(), 2u);
    std::vector<std::string> names;
    for (oxautil::EventObject* task : flashes) {
        struct {
            int32_t id;
            const char* name;
        } args{};
        std::memcpy(&args, static_cast<std::byte*>(task->event_data) + sizeof(STaskHeader),
                    sizeof args);
        names.emplace_back(args.name);
        ReleaseTask(task);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"button_flat_next_group_on.png",
                                               "button_flat_prev_group_on.png"}));
}

TEST_F(Commands, PlatformFeatureChangesOnlyForValidIndexAndValue) {
    const uint8_t before = util::GetPlatformFeature(11);
    Run(kPlatformFeature, 1, 31, 1);
    Run(kPlatformFeature, 1, 11, 2);
    EXPECT_EQ(util::GetPlatformFeature(11), before);
    Run(kPlatformFeature, 1, 11, before == 0 ? 1 : 0);
    EXPECT_EQ(util::GetPlatformFeature(11), before == 0 ? 1 : 0);
    Run(kPlatformFeature, 1, 11, before);
}

TEST_F(Commands, AUsbDescriptorIsDuplicatedAndThePlatformToldToCloseItsOwn) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    Run(kUsbDevice, 1, fds[0], 7);
    ASSERT_GE(player.CorePart().DeviceDescriptor().Get(), 0);
    EXPECT_NE(player.CorePart().DeviceDescriptor().Get(), fds[0]);
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(g_messages[0].first, "HW_CLOSE_USB_FD");
    EXPECT_EQ(g_messages[0].second, std::to_string(fds[0]));
    // The kept copy works after the platform closed its own.
    ::close(fds[0]);
    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    char c = 0;
    EXPECT_EQ(::read(player.CorePart().DeviceDescriptor().Get(), &c, 1), 1);
    // "No device" forgets nothing of the kept copy and sends nothing.
    const int kept = player.CorePart().DeviceDescriptor().Get();
    Run(kUsbDevice, 1, -1, 7);
    EXPECT_EQ(player.CorePart().DeviceDescriptor().Get(), kept);
    EXPECT_EQ(g_messages.size(), 1u);
    player.CloseDeviceDescriptor();
    ::close(fds[1]);
}

// Covering the sensor for a second toggles play; covering and uncovering
// once within it is next, twice is previous.
TEST_F(Commands, ProximitySequenceTurnsTheToggleIntoNextThenPrevious) {
    auto queuedCommand = [this](uint32_t* delay) {
        oxautil::EventQueue& queue = player.GetTaskQueue();
        oxa::threads::unique_lock<oxa::threads::mutex> lock(queue.mutex());
        oxautil::EventObject* task = queue.find(kTaskProximityTimer);
        if (task == nullptr) return -1;
        *delay = task->delay;
        return FirstArg(task);
    };
    uint32_t delay = 0;
    Run(kProximity, 1, 1, 0);  // option off: nothing
    EXPECT_EQ(queuedCommand(&delay), -1);

    player.StoreProximityControl(true);
    player.CorePart().RestartFrameClock(500);
    Run(kProximity, 1, 1, 0);
    EXPECT_EQ(player.ProximityCoveredAt(), 500u);
    EXPECT_EQ(queuedCommand(&delay), kTogglePlay);
    EXPECT_EQ(delay, 1000u);
    Run(kProximity, 1, 0, 0);
    EXPECT_EQ(queuedCommand(&delay), kNextTrack);
    EXPECT_EQ(delay, 1000u);
    Run(kProximity, 1, 1, 0);  // covered again: the stored time stays
    Run(kProximity, 1, 0, 0);
    EXPECT_EQ(queuedCommand(&delay), kPreviousTrack);
    EXPECT_EQ(delay, 0u);

    // The timer's body posts its command for the next frame.
    std::vector<oxautil::EventObject*> timers = Take(kTaskProximityTimer);
    ASSERT_EQ(timers.size(), 1u);
    player.RunTask(timers[0]);
    ReleaseTask(timers[0]);
    EXPECT_EQ(player.ProximityCoveredAt(), 0u);
    std::vector<oxautil::EventObject*> commands = Take(kTaskExecuteCommand);
    ASSERT_EQ(commands.size(), 1u);
    SCommandRecord record;
    ASSERT_TRUE(GetTaskArgs<kTaskExecuteCommand>(commands[0], record));
    EXPECT_EQ(record.command, kPreviousTrack);
    EXPECT_EQ(record.flags, kCommandPlatform);
    EXPECT_EQ(commands[0]->delay, 1u);
    ReleaseTask(commands[0]);

    // Uncovered with nothing queued: the stored time goes.
    player.NoteProximityCovered(9);
    Run(kProximity, 1, 0, 0);
    EXPECT_EQ(player.ProximityCoveredAt(), 0u);
}

TEST_F(Commands, HiddenProximityActsOnlyWithTheWhileHiddenOption) {
    player.StoreProximityControl(true);
    player.SetInterfaceSuspended(true);
    player.MutableSettings().ProximityCtrlUI = false;
    Run(kProximity, 1, 1, 0);
    EXPECT_EQ(player.ProximityCoveredAt(), 0u);
    player.MutableSettings().ProximityCtrlUI = true;
    Run(kProximity, 1, 1, 0);
    EXPECT_NE(player.ProximityCoveredAt(), 0u);
    for (oxautil::EventObject* task : Take(kTaskProximityTimer)) ReleaseTask(task);
}

// A command queued while the interface is suspended waits for the next
// frame's drain and runs there; what needs the interface stays undone.
TEST_F(Commands, QueuedCommandsRunFromTheQueueWhileTheUiIsSuspended) {
    player.SetInterfaceSuspended(true);
    player.QueueCommand(kMute, 1, 0);
    player.QueueCommand(kPlayListGroup, 0, 0);
    EXPECT_FALSE(player.Muted());  // not yet: queued, 1 ms
    {
        oxautil::EventQueue& queue = player.GetTaskQueue();
        oxa::threads::unique_lock<oxa::threads::mutex> lock(queue.mutex());
        ASSERT_NE(queue.find(kTaskExecuteCommand), nullptr);
        EXPECT_EQ(queue.find(kTaskExecuteCommand)->delay, 1u);
    }
    player.TaskQueue().RunPendingTasks(
        1, [this](oxautil::EventObject* task) { return InvokeTaskBody(player, task); });
    EXPECT_TRUE(player.Muted());
    EXPECT_TRUE(Take(kTaskToast).empty());
    EXPECT_TRUE(Take(kTaskExecuteCommand).empty());
}

TEST_F(Commands, CancellingAtOnceDropsEveryQueuedCommandOfTheId) {
    player.QueueCommand(kMute, 1, 0);
    player.QueueCommand(kMute, 0, 0);
    player.QueueCommand(kUsbOutput, 1, 0);
    player.PostCommand(kMute, kCommandCancel | kCommandAtOnce, 0, 0, 0);
    std::vector<oxautil::EventObject*> left = Take(kTaskExecuteCommand);
    ASSERT_EQ(left.size(), 1u);
    SCommandRecord record;
    ASSERT_TRUE(GetTaskArgs<kTaskExecuteCommand>(left[0], record));
    EXPECT_EQ(record.command, kUsbOutput);
    ReleaseTask(left[0]);
}

TEST_F(Commands, AWrongNodeIsIgnored) {
    oxautil::EventObject* odd = MakeTask(kTaskExecuteCommand, 48);
    player.ExecuteCommand(odd);
    ReleaseTask(odd);
    oxautil::EventObject* other = MakeTask(kTaskSkip);
    player.ExecuteCommand(other);
    ReleaseTask(other);
    EXPECT_FALSE(player.Muted());
}

// ---- Bodies beside the table ----

// While nothing opens a picked descriptor as a track, the task keeps it and
// its release closes it: the descriptor never leaks.
TEST_F(Commands, OpenUrlLeavesAnUntakenDescriptorToTheRelease) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    STaskPayload<kTaskOpenUrl>* payload = nullptr;
    oxautil::EventObject* task = MakeTaskOf<kTaskOpenUrl>(BodyOf<&CPlayer::OpenUrlTask>, &payload);
    payload->url = new std::string("/music/a.flac");
    payload->fd = fds[0];
    player.RunTask(task);
    EXPECT_EQ(player.InterfaceVisibility(), frame::kUiVisible);
    EXPECT_EQ(payload->fd, fds[0]);
    ReleaseTask(task);
    EXPECT_EQ(::fcntl(fds[0], F_GETFD), -1);
    ::close(fds[1]);
}

TEST_F(Commands, OpenUrlWithoutTextDoesNothing) {
    STaskPayload<kTaskOpenUrl>* payload = nullptr;
    oxautil::EventObject* task = MakeTaskOf<kTaskOpenUrl>(BodyOf<&CPlayer::OpenUrlTask>, &payload);
    payload->fd = -1;
    player.RunTask(task);
    ReleaseTask(task);
    EXPECT_EQ(player.InterfaceVisibility(), frame::kUiHidden);
}

TEST_F(Commands, APlayRequestForAnotherNameIsDropped) {
    STaskPayload<kTaskPlayRequest>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskPlayRequest>(BodyOf<&CPlayer::PlayRequestTask>, &payload);
    payload->name = new std::string("/music/old.flac");
    player.RunTask(task);
    ReleaseTask(task);  // the release frees the name (checked under the sanitizer)
    EXPECT_EQ(player.CurrentSound(), 0u);
}

// A cancelled request for the pending load ends that load.
TEST_F(Commands, ACancelledPlayRequestForThePendingLoadEndsIt) {
    player.BeginPendingLoad("/music/now.flac", false);
    ASSERT_NE(player.PendingOpen(), 0);
    STaskPayload<kTaskPlayRequest>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskPlayRequest>(BodyOf<&CPlayer::PlayRequestTask>, &payload);
    payload->name = new std::string("/music/now.flac");
    payload->args[0] = std::byte{1};  // the cancel flag
    player.RunTask(task);
    ReleaseTask(task);
    EXPECT_EQ(player.PendingOpen(), 0);
    EXPECT_TRUE(player.PendingLoadName().empty());
}

// The typed characters, deletions and delivered texts of the platform edit
// the shown keyboard's text; a hidden keyboard takes none of them.
TEST_F(Commands, TheTextCommandsEditTheShownKeyboardsText) {
    player.ShowKeyboard(kKeyboardForDialog, 0, u"ab", true);
    Run(kTypedCharacter, 1, u'c', 0);
    EXPECT_EQ(player.ScreensPart().Keyboard().text, u"abc");
    Run(kBackspace, 1, -1, 0);
    EXPECT_EQ(player.ScreensPart().Keyboard().text, u"ab");
    const std::string pasted = "h\xC3\xA9llo";  // "héllo" in UTF-8
    Run(kTextDelivered, kCommandPlatform | kCommandAtOnce, static_cast<int32_t>(pasted.size()),
        reinterpret_cast<intptr_t>(pasted.data()));
    EXPECT_EQ(player.ScreensPart().Keyboard().text, u"h\u00E9llo");
    // A backspace of a non-negative value is not one.
    Run(kBackspace, 1, 0, 0);
    EXPECT_EQ(player.ScreensPart().Keyboard().text, u"h\u00E9llo");

    player.ShowKeyboard(kKeyboardForDialog, 0, nullptr, false);
    Run(kTypedCharacter, 1, u'x', 0);
    Run(kTextDelivered, kCommandPlatform | kCommandAtOnce, static_cast<int32_t>(pasted.size()),
        reinterpret_cast<intptr_t>(pasted.data()));
    EXPECT_FALSE(player.ScreensPart().Keyboard().visible);
    EXPECT_EQ(player.ScreensPart().Keyboard().text, u"");
}

// A typed backspace deletes and a typed line feed ends the entry; the
// platform hiding its keyboard ends the entry as a closed keyboard commits it.
TEST_F(Commands, TypedControlUnitsAndTheClosedKeyboardEndTheEntry) {
    player.ShowKeyboard(kKeyboardForFilterBar, 0, u"abc", true);
    Run(kTypedCharacter, 1, 8, 0);
    EXPECT_EQ(player.ScreensPart().Keyboard().text, u"ab");
    Run(kTypedCharacter, 1, u'\n', 0);
    EXPECT_FALSE(player.ScreensPart().Keyboard().visible);
    EXPECT_EQ(player.ScreensPart().Keyboard().text, u"");  // the filter bar's entry ends empty

    player.ShowKeyboard(kKeyboardForDialog, 0, u"note", true);
    Run(kKeyboardClosed, 1, 0, 0);
    EXPECT_FALSE(player.ScreensPart().Keyboard().visible);
    EXPECT_EQ(player.ScreensPart().Keyboard().text,
              u"note\n");  // the dialog's field keeps the committed line
}

// The platform's word that a keyboard went comes queued. Queued for a
// keyboard the player hid itself before it showed the next (the interface
// made anew with the search's text entry open), it leaves the new entry
// alone; one queued after the show, or by a platform that could not show
// it, still ends it.
CPlayer* g_showing = nullptr;
void FailToShow(int32_t show, int32_t, const char*) {
    if (show != 0 && g_showing != nullptr) g_showing->PostCommand(kKeyboardClosed, 1, 0, 0, 0);
}

TEST_F(Commands, AClosedKeyboardToldBeforeTheNextShowLeavesTheNewEntry) {
    const auto drain = [this] {
        player.TaskQueue().RunPendingTasks(
            1, [this](oxautil::EventObject* task) { return InvokeTaskBody(player, task); });
    };
    player.ShowKeyboard(kKeyboardForFilterBar, 0, u"", true);
    player.ShowKeyboard(kKeyboardForFilterBar, 0, nullptr, false);
    player.PostCommand(kKeyboardClosed, 1, 0, 0, 0);
    player.ShowKeyboard(kKeyboardForFilterBar, 0, u"", true);
    player.SetKeyboardText(u"tram");
    drain();
    EXPECT_TRUE(player.ScreensPart().Keyboard().visible);
    EXPECT_EQ(player.ScreensPart().Keyboard().text, u"tram");

    player.PostCommand(kKeyboardClosed, 1, 0, 0, 0);
    drain();
    EXPECT_FALSE(player.ScreensPart().Keyboard().visible);

    g_showing = &player;
    SetPlatformCallback(kCallbackShowKeyboard, reinterpret_cast<PlatformCallback>(&FailToShow));
    player.ShowKeyboard(kKeyboardForDialog, 0, u"note", true);
    SetPlatformCallback(kCallbackShowKeyboard, nullptr);
    g_showing = nullptr;
    drain();
    EXPECT_FALSE(player.ScreensPart().Keyboard().visible);
    EXPECT_TRUE(Take(kTaskExecuteCommand).empty());
}

TEST_F(Commands, TheAudioSessionStoresItsState) {
    const struct {
        const char* name;
        int32_t stored;
        int32_t given;
        int32_t after;
    } cases[] = {
        {"lost", 1, 0, 0},
        {"back after a loss", 0, 1, 1},
        {"lowered", 1, 2, 2},
        {"back after lowering", 2, 1, 1},
        {"lost while lowered", 2, 0, 0},
        {"the stored state again changes nothing", 2, 2, 2},
        {"an unknown state is ignored", 1, 5, 1},
    };
    for (const auto& c : cases) {
        CPlayer fresh;
        fresh.CorePart().RestoreAudioSession({c.stored, -7, false});
        posts::SPost post = posts::CommandPost({kAudioSession, 1, c.given, 0, 0}, 0);
        fresh.ExecuteCommand(post.task);
        ReleaseTask(post.task);
        EXPECT_EQ(fresh.AudioSession().state, c.after) << c.name;
        // Only a change to active stamps the session's time.
        EXPECT_EQ(fresh.AudioSession().activeSince != -7, c.given == 1 && c.stored != 1) << c.name;
    }
}

// The queued commands' ids with their delays, taken out and released.
std::vector<std::pair<int32_t, uint32_t>> TakeQueuedCommands(CPlayer& player) {
    std::vector<std::pair<int32_t, uint32_t>> commands;
    while (oxautil::EventObject* task =
               posts::TakeFirstQueued(player.GetTaskQueue(), kTaskExecuteCommand)) {
        int32_t id = 0;
        std::memcpy(&id, static_cast<std::byte*>(task->event_data) + sizeof(STaskHeader),
                    sizeof id);
        commands.emplace_back(id, task->delay);
        ReleaseTask(task);
    }
    return commands;
}

// Pause, rewind, next and previous drop the UI hold: the held skip's frame
// interval goes and the frame rate is chosen again after 3000 ms; commands
// that are no transport step keep both.
TEST_F(Commands, TheTransportStepsDropTheUiHold) {
    const struct {
        const char* name;
        int32_t id;
        int32_t a;
        bool drops;
    } cases[] = {
        {"pause", kPause, 0, true},         {"rewind", kRewind, 0, true},
        {"next", kNextTrack, 0, true},      {"previous", kPreviousTrack, 0, true},
        {"mute", kMute, 1, false},          {"loop button", kLoopButton, 1, false},
        {"USB wish", kUsbOutput, 1, false},
    };
    // Stands in for the GUI root while the skip asks for its frames: the
    // request only compares it with null.
    alignas(std::max_align_t) unsigned char rootBytes[64] = {};
    for (const auto& c : cases) {
        CPlayer fresh;
        fresh.ScreensPart().GuiRoot().Attach(reinterpret_cast<ovix::gfx::IGUIManager*>(rootBytes));
        fresh.RequestSkipFrames();
        fresh.ScreensPart().GuiRoot().Drop();
        ASSERT_TRUE(fresh.SkipFramesHeld()) << c.name;
        fresh.CorePart().SetTimer(frame::kFrameRateTimer, {0, 7});
        posts::SPost post = posts::CommandPost({c.id, 1, c.a, 0, 0}, 0);
        fresh.ExecuteCommand(post.task);
        ReleaseTask(post.task);
        EXPECT_EQ(fresh.SkipFramesHeld(), !c.drops) << c.name;
        EXPECT_EQ(fresh.CorePart().FrameRequests().empty(), c.drops) << c.name;
        EXPECT_EQ(fresh.Timer(frame::kFrameRateTimer).period, c.drops ? 3000 : 0) << c.name;
        EXPECT_EQ(fresh.Timer(frame::kFrameRateTimer).elapsed, c.drops ? 0 : 7) << c.name;
    }
}

// The charger options: charging resumes playback with "PowerAutoPlay" once
// the player has run past its start (15 s); unplugging stops it with
// "PowerAutoStop". Without an output the resume shows as the play command it
// queues again (1 ms); the stop shows as the queued play it takes away.
TEST_F(Commands, TheChargerOptionsResumeOnChargingAndStopOnUnplugging) {
    const struct {
        const char* name;
        bool autoPlay;
        bool autoStop;
        int32_t a;
        int64_t runTime;
        bool resumed;
        bool stopped;
    } cases[] = {
        {"charging with the resume option", true, false, 1, 20000, true, false},
        {"charging with it too early", true, false, 1, 10000, false, false},
        {"charging without it", false, true, 1, 20000, false, false},
        {"unplugging with the stop option", false, true, 0, 20000, false, true},
        {"unplugging without it", true, false, 0, 20000, false, false},
    };
    for (const auto& c : cases) {
        CPlayer fresh;
        fresh.MutableRowValues().PowerAutoPlay = c.autoPlay;
        fresh.MutableRowValues().PowerAutoStop = c.autoStop;
        // The player has run for `runTime` ms.
        fresh.CorePart().RestartFrameClock(0);
        fresh.CorePart().BeginFrame(static_cast<uint64_t>(c.runTime), false);
        fresh.MutableSettings().StopFadeOut = 0;
        fresh.PostCommand(kPlay, 1, 0, 0, 60000);
        posts::SPost post = posts::CommandPost({kCharging, 1, c.a, 0, 0}, 0);
        fresh.ExecuteCommand(post.task);
        ReleaseTask(post.task);
        const std::vector<std::pair<int32_t, uint32_t>> queued = TakeQueuedCommands(fresh);
        bool resumed = false;
        bool kept = false;
        for (const auto& [id, delay] : queued) {
            if (id == kPlay && delay == 1) resumed = true;
            if (id == kPlay && delay == 60000) kept = true;
        }
        EXPECT_EQ(resumed, c.resumed) << c.name;
        EXPECT_EQ(!kept, c.stopped) << c.name;
    }
}

// A session that comes back after a loss while nothing plays has the output
// device opened again a second later (a posted call, not a wait), and
// resumes the playback the loss stopped unless an interruption still lasts.
TEST_F(Commands, ASessionBackAfterALossReopensTheOutputAndResumesUnlessInterrupted) {
    const struct {
        const char* name;
        bool playing;
        bool resumeMark;
        uint32_t interruption;
        bool reopens;
        bool resumes;
    } cases[] = {
        {"nothing to resume", false, false, 0, true, false},
        {"playing before the loss", false, true, 0, true, true},
        {"an interruption still lasts", false, true, 1, true, false},
        {"playing now", true, false, 0, false, false},
    };
    for (const auto& c : cases) {
        CPlayer fresh;
        fresh.CorePart().RestoreAudioSession({0, 0, c.resumeMark});
        fresh.PlaybackPart().OutputControls().NoteInterruption(
            static_cast<int32_t>(c.interruption));
        fresh.PlaybackPart().SetPlaying(c.playing);
        posts::SPost post = posts::CommandPost({kAudioSession, 1, 1, 0, 0}, 0);
        fresh.ExecuteCommand(post.task);
        ReleaseTask(post.task);
        std::vector<uint32_t> calls;
        while (oxautil::EventObject* task =
                   posts::TakeFirstQueued(fresh.GetTaskQueue(), kTaskCall)) {
            calls.push_back(task->delay);
            ReleaseTask(task);
        }
        EXPECT_EQ(calls, c.reopens ? std::vector<uint32_t>{1000} : std::vector<uint32_t>{})
            << c.name;
        bool resumed = false;
        for (const auto& [id, delay] : TakeQueuedCommands(fresh))
            if (id == kPlay && delay == 1) resumed = true;
        EXPECT_EQ(resumed, c.resumes) << c.name;
    }
}

// The end of an interruption resumes the playback its beginning stopped,
// and only that: what was paused stays paused, and a report of the
// beginning that comes twice keeps what the first one found.
TEST_F(Commands, TheEndOfAnInterruptionResumesWhatItsBeginningStopped) {
    const struct {
        const char* name;
        bool playing;
        std::vector<int32_t> begins;
        bool resumes;
    } cases[] = {
        {"playing", true, {2}, true},
        {"paused", false, {2}, false},
        {"begun twice while playing", true, {2, 1}, true},
        {"an end without a beginning", true, {}, false},
    };
    for (const auto& c : cases) {
        CPlayer fresh;
        fresh.PlaybackPart().SetPlaying(c.playing);
        for (int32_t a : c.begins) {
            posts::SPost post = posts::CommandPost({kInterruption, 2, a, 0, 0}, 0);
            fresh.ExecuteCommand(post.task);
            ReleaseTask(post.task);
        }
        // Whatever the beginning found, nothing plays by its end.
        fresh.PlaybackPart().SetPlaying(false);
        TakeQueuedCommands(fresh);
        posts::SPost post = posts::CommandPost({kInterruption, 2, 0, 0, 0}, 0);
        fresh.ExecuteCommand(post.task);
        ReleaseTask(post.task);
        bool resumed = false;
        for (const auto& [id, delay] : TakeQueuedCommands(fresh))
            if (id == kPlay && delay == 1) resumed = true;
        EXPECT_EQ(resumed, c.resumes) << c.name;
        // A second end resumes nothing more.
        post = posts::CommandPost({kInterruption, 2, 0, 0, 0}, 0);
        fresh.ExecuteCommand(post.task);
        ReleaseTask(post.task);
        EXPECT_TRUE(TakeQueuedCommands(fresh).empty()) << c.name;
    }
}

TEST_F(Commands, TheFolderListDialogIsNullWithoutAGui) {
    EXPECT_EQ(player.FindFolderListDialog(), nullptr);
}

}  // namespace
}  // namespace ovix::mp
