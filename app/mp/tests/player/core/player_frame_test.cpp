// The player's frame: its task drain in posting order, the interval timers
// under a frame clock the test drives, the frame-interval choice as a case
// table, the request table, the drawing pause under the widgets that allow or
// forbid it and its end by a task that may draw, the sleep timer's steps
// and display, the background updater's pace and wakes, and the first step
// of a ramp begun between two frames far apart.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "player/core/core_part_data.h"
#include "player/core/event_bus.h"
#include "player/host/screens_part_data.h"
#include "player/playback/playback_part_data.h"
#include "player/playback/transport_steps.h"
#include "player/player.h"
#include "player/ports/update_target.h"
#include "player/state/frame_timers.h"
#include "player/state/settings_block.h"
#include "player/tasks/background_updater.h"
#include "player/tasks/player_lock.h"
#include "player/tasks/task_queue.h"
#include "ui/widgets/widget_host.h"

namespace ovix::mp {
namespace {

// Stands in for the GUI root: the frame's steps only compare it with null.
alignas(std::max_align_t) unsigned char g_rootBytes[64] = {};
ovix::gfx::IGUIManager* const kGuiRoot = reinterpret_cast<ovix::gfx::IGUIManager*>(g_rootBytes);

// The frame clock the tests drive (ms).
uint64_t g_now = 1000000;
uint64_t DrivenClock() { return g_now; }

// A player whose test bodies record the word each task carries.
struct RecordingPlayer : CPlayer {
    RecordingPlayer() {
        CorePart().SetFrameClock(&DrivenClock);
        CorePart().RestartFrameClock(g_now);
        // A load waiting to start keeps the poll from answering idle, so the
        // frame's timers run as for a busy player.
        PlaybackPart().PendingLoad().SetPlayWhenLoaded(true);
    }
    void Record(oxautil::EventObject* task) {
        ran.push_back(Word(task));
        if (onRun) onRun(*this);
    }
    static uint64_t& Word(oxautil::EventObject* task) {
        return *reinterpret_cast<uint64_t*>(static_cast<std::byte*>(task->event_data) +
                                            sizeof(STaskHeader));
    }
    oxautil::EventObject* Task(uint32_t type, uint64_t word) {
        oxautil::EventObject* task = MakeTask(type);
        static_cast<STaskHeader*>(task->event_data)->body = BodyOf<&RecordingPlayer::Record>;
        Word(task) = word;
        return task;
    }
    void Frame(uint32_t ms) {
        g_now += ms;
        OnFrame();
    }
    std::vector<uint64_t> ran;
    // What a recorded task does besides being recorded.
    void (*onRun)(RecordingPlayer&) = nullptr;
};

// Counts what the frame hands a registered object.
struct Ticks : IUpdateTarget, ISecondTickObject {
    void Update(uint32_t deltaMs) override { frames.push_back(deltaMs); }
    void OnSecondTick() override { seconds.push_back(player->RunTime()); }
    void Release() override { ++released; }
    CPlayer* player = nullptr;
    int released = 0;
    std::vector<uint32_t> frames;
    std::vector<int64_t> seconds;
};

using Words = std::vector<uint64_t>;

TEST(PlayerFrame, FreshPlayerDrainsItsQueueInOrderAndNeverRunsAReplacedTask) {
    RecordingPlayer p;
    p.PostTaskDelayed(p.Task(kTaskDbUpdated, 20), 250);
    p.PostTask(p.Task(kTaskDbUpdated, 1));
    p.PostTaskReplace(p.Task(kTaskRatingRefresh, 90));
    p.PostTask(p.Task(kTaskStoreLink, 2));
    p.PostTaskDelayed(p.Task(kTaskStoreLink, 21), 250);
    p.PostTaskReplace(p.Task(kTaskRatingRefresh, 91));
    p.PostTask(p.Task(kTaskDbUpdated, 3));
    p.PostTaskDelayed(p.Task(kTaskDbUpdated, 22), 250);

    p.Frame(16);
    EXPECT_EQ(p.ran, (Words{1, 2, 91, 3}));
    p.ran.clear();
    p.Frame(233);  // 249 ms counted: the delayed ones still wait
    EXPECT_TRUE(p.ran.empty());
    p.Frame(1);
    EXPECT_EQ(p.ran, (Words{20, 21, 22}));

    // A browser-position save cancelled before its time never runs.
    p.ran.clear();
    p.PostTaskDelayed(p.Task(kTaskSaveBrowserPosition, 7), 100);
    p.CancelBrowserPositionSave();
    p.Frame(200);
    EXPECT_TRUE(p.ran.empty());
    // Dropped by type, and discarded at shut-down: released unrun.
    p.PostTask(p.Task(kTaskDbUpdated, 8));
    p.DropQueuedTasks(kTaskDbUpdated);
    p.PostTask(p.Task(kTaskStoreLink, 9));
    p.PostTaskDelayed(p.Task(kTaskStoreLink, 10), 50);
    p.DiscardAllTasks();
    p.Frame(100);
    EXPECT_TRUE(p.ran.empty());
}

TEST(PlayerFrame, TimersFireAtTheirPeriodsUnderTheFrameClock) {
    RecordingPlayer p;
    Ticks ticks;
    ticks.player = &p;
    p.AddUpdateTarget(&ticks);
    p.CorePart().AddSecondTickObject(17, &ticks);
    SetAppliedFrameInterval(16);

    for (int i = 0; i < 40; ++i) p.Frame(100);
    // The clock timer: once a second, after that second's drain.
    EXPECT_EQ(ticks.seconds, (std::vector<int64_t>{1000, 2000, 3000, 4000}));
    EXPECT_EQ(ticks.frames, std::vector<uint32_t>(40, 100));
    // The poll timer ran at 500 ms: its first answer re-armed the frame-rate
    // timer, which chose the resting interval 3000 ms later and disarmed.
    EXPECT_EQ(p.IdlePollResult(), 0);
    EXPECT_EQ(GetAppliedFrameInterval(), 1000);
    EXPECT_EQ(p.Timer(11).period, 0);

    // A long frame fires the clock once and starts its count again at 0.
    p.Frame(2600);
    EXPECT_EQ(ticks.seconds.size(), 5u);
    EXPECT_EQ(p.Timer(1).elapsed, 0);

    // With the interface suspended tasks still run, listeners are skipped
    // and no frame is counted.
    p.SetInterfaceSuspended(true);
    const int32_t counted = p.CorePart().FrameCount();
    p.PostTask(p.Task(kTaskDbUpdated, 5));
    p.Frame(100);
    EXPECT_EQ(p.ran, (Words{5}));
    EXPECT_EQ(ticks.frames.size(), 41u);
    EXPECT_EQ(p.CorePart().FrameCount(), counted);

    // A negative period disarms without firing; a timer past the table is
    // never due.
    p.ArmTimer(7, -5);
    EXPECT_FALSE(p.TakeDueTimer(7));
    EXPECT_FALSE(p.TakeDueTimer(core::kTimerCount));
    EXPECT_FALSE(p.TakeDueTimer(-1));
    p.RemoveUpdateTarget(&ticks);
    p.Frame(100);
    EXPECT_EQ(ticks.frames.size(), 41u) << "removed";
    // The shut-down releases the second-tick objects.
    p.Shutdown();
    EXPECT_EQ(ticks.released, 1);
    EXPECT_EQ(p.CorePart().SecondTickObjectCount(), 0u);
}

TEST(PlayerFrame, TargetWithItsIntervalHoldsARequestWhileRegistered) {
    RecordingPlayer p;
    p.ScreensPart().GuiRoot().Attach(kGuiRoot);
    p.ScreensPart().VisibilityStep().Set(1);
    Ticks roller;
    roller.player = &p;
    p.AddUpdateTargetWithInterval(&roller);
    p.AddUpdateTargetWithInterval(&roller);  // once only on the list
    EXPECT_TRUE(roller.registered);
    EXPECT_EQ(p.CorePart().UpdateTargetCount(), 1u);
    ASSERT_EQ(p.CorePart().FrameRequests().size(), 1u);
    EXPECT_EQ(p.CorePart().FrameRequests().front().second, 10);
    EXPECT_EQ(GetAppliedFrameInterval(), 10);
    p.RemoveUpdateTargetWithInterval(&roller);
    EXPECT_FALSE(roller.registered);
    EXPECT_EQ(p.CorePart().UpdateTargetCount(), 0u);
    EXPECT_TRUE(p.CorePart().FrameRequests().empty());
    EXPECT_EQ(roller.frameIntervalHandle, 0u);
    p.ScreensPart().GuiRoot().Drop();
}

TEST(PlayerFrame, OneSecondTickKeepsTheFrameTimeStatistic) {
    RecordingPlayer p;
    // Frames per second 10, 20, 40 in a window of 2 seconds; the average
    // after each second worked out from the rule by hand.
    const struct {
        uint32_t frameMs;
        int32_t averageMs;
    } seconds[] = {{100, 100}, {50, 66}, {25, 37}};
    for (const auto& second : seconds) {
        for (uint32_t t = 0; t < 1000; t += second.frameMs) p.Frame(second.frameMs);
        EXPECT_EQ(p.CorePart().FrameStats().averageFrameMs, second.averageMs) << second.frameMs;
    }
    EXPECT_EQ(p.CorePart().FrameStats().highestFps, 40);
    EXPECT_EQ(p.CorePart().FrameStats().totalFrames, 70);
    EXPECT_EQ(p.CorePart().FrameStats().totalSeconds, 3);
    EXPECT_EQ(p.CorePart().FrameCount(), 0);
    // Without a window nothing is averaged.
    p.CorePart().SetFrameTimeWindow(0);
    for (int i = 0; i < 10; ++i) p.Frame(100);
    EXPECT_EQ(p.CorePart().FrameStats().averageFrameMs, 0);
    EXPECT_EQ(p.CorePart().FrameCount(), 0);
}

// One row of the interval rules: the player's state, the requests, the
// cap, and the interval the choice gives.
struct IntervalCase {
    const char* what;
    int32_t visibility;
    bool resting, idle, suspended, background, playing;
    std::vector<int32_t> requests;
    int32_t cap;
    int32_t expected;
    // The background particles' "WDGIntensity".
    uint32_t particles = 0;
};

TEST(PlayerFrame, FrameIntervalFollowsTheRules) {
    const IntervalCase cases[] = {
        {"visible, nothing moves", 1, false, false, false, false, false, {}, 0, 1000},
        {"resting", 1, true, false, false, false, false, {}, 0, 1000},
        {"idle poll", 1, false, true, false, false, false, {}, 0, 1000},
        {"screen hidden", 0, false, false, false, false, false, {}, 0, 1000},
        {"playing", 1, false, false, false, false, true, {}, 0, 500},
        {"playing while hidden", 0, false, false, false, false, true, {}, 0, 500},
        {"playing in the background", 1, false, false, false, true, true, {}, 0, 500},
        {"in the background", 1, false, false, false, true, false, {}, 0, 1000},
        {"GUI suspended", 1, false, false, true, false, false, {}, 0, 16},
        {"a dialog asks 33 while resting", 1, true, false, false, false, false, {33}, 0, 33},
        {"the shortest request wins", 1, false, false, false, false, false, {100, 20, 50}, 0, 20},
        {"a request never lengthens", 1, false, false, false, false, true, {2000}, 0, 500},
        {"a cap below the choice", 1, false, false, false, false, false, {}, 40, 40},
        {"a cap above the choice", 1, false, false, false, false, false, {}, 4000, 1000},
        // Background particles move: twice the base instead of the rest.
        {"particles at 2", 1, false, false, false, false, false, {}, 0, 32, 2},
        {"particles at 100 while resting", 1, true, false, false, false, false, {}, 0, 32, 100},
        {"particles at 1 are still", 1, false, false, false, false, false, {}, 0, 1000, 1},
        {"particles while hidden", 0, false, false, false, false, false, {}, 0, 1000, 50},
        {"particles while playing", 1, false, false, false, false, true, {}, 0, 32, 2},
    };
    for (const IntervalCase& c : cases) {
        RecordingPlayer p;
        p.ScreensPart().GuiRoot().Attach(kGuiRoot);
        p.ScreensPart().VisibilityStep().Set(c.visibility);
        if (c.resting) p.CorePart().Rest();
        p.CorePart().SetIdlePollResult(c.idle ? 1 : 0);
        p.SetInterfaceSuspended(c.suspended);
        p.SetInBackground(c.background);
        p.PlaybackPart().SetPlaying(c.playing);
        p.MutableRowValues().WDGIntensity = c.particles;
        std::vector<uint64_t> handles(c.requests.size(), 0);
        for (size_t i = 0; i < c.requests.size(); ++i)
            p.RequestFrameInterval(handles[i], c.requests[i]);
        SetAppliedFrameInterval(7);
        p.CorePart().SetTimer(11, {3000, 10});
        EXPECT_EQ(p.ChooseFrameInterval(c.cap), c.expected) << c.what;
        EXPECT_EQ(GetAppliedFrameInterval(), c.expected) << c.what;
        EXPECT_EQ(p.Timer(11).period, 0) << c.what;
    }

    // The base is "ActiveFPSSleepTime".
    RecordingPlayer p;
    p.ScreensPart().VisibilityStep().Set(1);
    p.SetInterfaceSuspended(true);
    p.SetActiveFrameInterval(25);
    EXPECT_EQ(GetAppliedFrameInterval(), 25);
    EXPECT_EQ(p.Settings().ActiveFPSSleepTime, 25);
    // The background updater's pace: 20 ms, 1000 while suspended with nothing playing.
    EXPECT_EQ(p.GetFrameIntervalBackground(), 20);
    p.CorePart().SetSuspended(true);
    EXPECT_EQ(p.GetFrameIntervalBackground(), 1000);
    p.PlaybackPart().SetPlaying(true);
    EXPECT_EQ(p.GetFrameIntervalBackground(), 20);
}

TEST(PlayerFrame, RequestTableKeepsTheShortestFirstAndGrowsBackAfterACancel) {
    RecordingPlayer p;
    p.ScreensPart().VisibilityStep().Set(1);
    p.CorePart().SetIdlePollResult(0);  // the poll's answer stays, so only the cancel re-arms
    uint64_t early = 0;
    p.RequestFrameInterval(early, 33);
    EXPECT_EQ(early, 0u) << "no interface yet";
    EXPECT_TRUE(p.CorePart().FrameRequests().empty());

    p.ScreensPart().GuiRoot().Attach(kGuiRoot);
    uint64_t a = 0, b = 0, c = 0;
    p.RequestFrameInterval(a, 33);
    p.RequestFrameInterval(b, 16);
    p.RequestFrameInterval(c, 100);
    std::vector<int32_t> held;
    for (const auto& entry : p.CorePart().FrameRequests()) held.push_back(entry.second);
    EXPECT_EQ(held, (std::vector<int32_t>{16, 33, 100}));
    EXPECT_LE(GetAppliedFrameInterval(), 16);
    EXPECT_EQ(b >> 32, 16u);

    p.CancelFrameInterval(b);
    EXPECT_EQ(b, 0u);
    EXPECT_EQ(p.Timer(11).period, 3000);
    p.Frame(2999);
    EXPECT_LE(GetAppliedFrameInterval(), 16);
    p.Frame(1);
    EXPECT_EQ(GetAppliedFrameInterval(), 33);

    // Asking again with a held handle replaces its entry.
    p.RequestFrameInterval(a, 50);
    held.clear();
    for (const auto& entry : p.CorePart().FrameRequests()) held.push_back(entry.second);
    EXPECT_EQ(held, (std::vector<int32_t>{50, 100}));

    // A full table stores no more, yet the handle is set; cancelling it
    // changes nothing.
    std::vector<uint64_t> more(core::CCorePart::kFrameRequestLimit - 2, 0);
    for (uint64_t& h : more) p.RequestFrameInterval(h, 200);
    ASSERT_EQ(p.CorePart().FrameRequests().size(), core::CCorePart::kFrameRequestLimit);
    uint64_t extra = 0;
    p.RequestFrameInterval(extra, 5);
    EXPECT_NE(extra, 0u);
    EXPECT_EQ(p.CorePart().FrameRequests().size(), core::CCorePart::kFrameRequestLimit);
    EXPECT_EQ(p.CorePart().FrameRequests().front().second, 50);
    p.StopTimer(11);
    p.CancelFrameInterval(extra);
    EXPECT_EQ(p.CorePart().FrameRequests().size(), core::CCorePart::kFrameRequestLimit);
    EXPECT_EQ(p.Timer(11).period, 0);
}

TEST(PlayerFrame, DrawingPausesOnlyOnAStaticScreenAndARearmEndsIt) {
    RecordingPlayer p;
    p.ScreensPart().VisibilityStep().Set(1);
    p.CorePart().SetIdlePollResult(0);  // the poll's answer stays
    SetAppliedFrameInterval(7);
    p.ChooseFrameInterval(0);  // resting interval, but no interface yet
    EXPECT_EQ(GetAppliedFrameInterval(), 1000);
    EXPECT_FALSE(p.IsDrawingPaused());

    p.ScreensPart().GuiRoot().Attach(kGuiRoot);
    const struct {
        const char* what;
        bool playing;
        int32_t interval;
        bool paused;
    } cases[] = {
        {"stopped, resting interval", false, 1000, true},
        {"playing", true, 1000, false},
        {"a shorter interval", false, 500, false},
    };
    for (const auto& c : cases) {
        p.PlaybackPart().SetPlaying(c.playing);
        SetAppliedFrameInterval(c.interval);
        p.UpdateDrawingPause();
        EXPECT_EQ(p.IsDrawingPaused(), c.paused) << c.what;
    }

    // A rearm ends the pause and makes the next choice apply again.
    p.PlaybackPart().SetPlaying(false);
    SetAppliedFrameInterval(1000);
    p.UpdateDrawingPause();
    ASSERT_TRUE(p.IsDrawingPaused());
    p.StopTimer(11);
    p.RearmFrameTimer();
    EXPECT_FALSE(p.IsDrawingPaused());
    EXPECT_EQ(p.Timer(11).period, 3000);
    EXPECT_NE(GetAppliedFrameInterval(), 1000);
    p.Frame(3000);
    EXPECT_EQ(GetAppliedFrameInterval(), 1000);
    EXPECT_TRUE(p.IsDrawingPaused());
    p.ScreensPart().GuiRoot().Drop();
}

// Stands in for an open widget in the player's or the widget host's slot: the
// drawing pause only asks whether the slot holds one.
alignas(std::max_align_t) unsigned char g_widgetBytes[64] = {};
template <typename T>
T* FakeWidget() {
    return reinterpret_cast<T*>(g_widgetBytes);
}

TEST(PlayerFrame, OpenPlayControlsLetDrawingPauseUnderAMeterHold) {
    RecordingPlayer p;
    p.ScreensPart().VisibilityStep().Set(1);
    p.CorePart().SetIdlePollResult(0);
    p.ScreensPart().GuiRoot().Attach(kGuiRoot);
    SetAppliedFrameInterval(1000);
    const struct {
        const char* what;
        int32_t meterHolds;
        bool playControls;
        bool paused;
    } cases[] = {
        {"no hold, nothing open", 0, false, true},
        {"a meter hold", 1, false, false},
        {"a meter hold with the play controls open", 1, true, true},
        {"the play controls open", 0, true, true},
    };
    for (const auto& c : cases) {
        while (p.ScreensPart().ReleaseInterfaceLock()) {
        }
        for (int32_t hold = 0; hold < c.meterHolds; ++hold) p.ScreensPart().TakeInterfaceLock();
        p.ScreensPart().SetPlayControls(c.playControls ? FakeWidget<IDialogWindow>() : nullptr,
                                        nullptr);
        p.UpdateDrawingPause();
        EXPECT_EQ(p.IsDrawingPaused(), c.paused) << c.what;
    }
    p.ScreensPart().SetPlayControls(nullptr, nullptr);
    p.ScreensPart().ReleaseInterfaceLock();
    p.ScreensPart().GuiRoot().Drop();
}

TEST(PlayerFrame, OpenOverlaysKeepTheScreenDrawing) {
    RecordingPlayer p;
    p.ScreensPart().VisibilityStep().Set(1);
    p.CorePart().SetIdlePollResult(0);
    p.ScreensPart().GuiRoot().Attach(kGuiRoot);
    SetAppliedFrameInterval(1000);
    ui::IWidgetHost& host = ui::WidgetHost();
    using Open = void (*)(ui::IWidgetHost&, bool);
    const struct {
        const char* what;
        Open open;
    } cases[] = {
        {"the clock",
         [](ui::IWidgetHost& h, bool on) {
             h.SetClockWidget(on ? FakeWidget<IDialogWindow>() : nullptr);
         }},
        {"the wait strip",
         [](ui::IWidgetHost& h, bool on) {
             h.SetWaitWidget(on ? FakeWidget<IDialogWindow>() : nullptr);
         }},
        {"the track category bar",
         [](ui::IWidgetHost& h, bool on) {
             h.SetTrackCategoryWidget(on ? FakeWidget<IDialogWindow>() : nullptr);
         }},
        {"the library category strip",
         [](ui::IWidgetHost& h, bool on) {
             h.SetLibraryCategoryWidget(on ? FakeWidget<IDialogWindow>() : nullptr);
         }},
        {"the lookup",
         [](ui::IWidgetHost& h, bool on) {
             h.SetLookupWidget(on ? FakeWidget<ui::LookupCtrlWidget>() : nullptr);
         }},
        {"the browser's sort drag",
         [](ui::IWidgetHost& h, bool on) {
             h.SetSortWidget(on ? FakeWidget<ui::ListSortWidget>() : nullptr);
         }},
        {"the browser's bottom bar",
         [](ui::IWidgetHost& h, bool on) {
             h.SetBottomCtrlsWidget(on ? FakeWidget<ui::IBottomCtrlsWidget>() : nullptr);
         }},
    };
    for (const auto& c : cases) {
        p.UpdateDrawingPause();
        ASSERT_TRUE(p.IsDrawingPaused()) << "before " << c.what;
        c.open(host, true);
        p.UpdateDrawingPause();
        EXPECT_FALSE(p.IsDrawingPaused()) << c.what;
        c.open(host, false);
    }
    p.ScreensPart().GuiRoot().Drop();
}

TEST(PlayerFrame, ATaskThatMayDrawEndsThePauseInTheFrameItRuns) {
    RecordingPlayer p;
    p.ScreensPart().VisibilityStep().Set(1);
    p.CorePart().SetIdlePollResult(0);
    p.ScreensPart().GuiRoot().Attach(kGuiRoot);
    const struct {
        const char* what;
        uint32_t type;
        bool paused;
    } cases[] = {
        {"the browser's place saved (draws nothing)", kTaskSaveBrowserPosition, true},
        {"a library update (may draw)", kTaskDbUpdated, false},
    };
    for (const auto& c : cases) {
        SetAppliedFrameInterval(1000);
        p.UpdateDrawingPause();
        ASSERT_TRUE(p.IsDrawingPaused()) << c.what;
        p.PostTask(p.Task(c.type, 1));
        p.ran.clear();
        p.Frame(16);
        EXPECT_EQ(p.ran, Words{1}) << c.what;
        EXPECT_EQ(p.IsDrawingPaused(), c.paused) << c.what;
    }
    p.ScreensPart().GuiRoot().Drop();
}

TEST(PlayerFrame, HidingTheScreenPollsAndStepsTheClockShowingItUndoesTheStep) {
    RecordingPlayer p;
    p.ScreensPart().VisibilityStep().Set(1);
    p.SetUiVisibility(1);  // unchanged: nothing
    EXPECT_EQ(p.IdlePollResult(), 255);
    p.SetUiVisibility(0);
    EXPECT_EQ(p.InterfaceVisibility(), 0);
    // The poll's first answer (nothing idle) re-arms the frame-rate timer.
    EXPECT_EQ(p.IdlePollResult(), 0);
    EXPECT_EQ(p.Timer(7).period, 0);
    EXPECT_EQ(p.Timer(11).period, 3000);
    EXPECT_TRUE(p.ScreensPart().VisibilityStep().ClockStepDone());
    p.SetUiVisibility(1);
    EXPECT_EQ(p.InterfaceVisibility(), 1);
    EXPECT_FALSE(p.ScreensPart().VisibilityStep().ClockStepDone());
}

// What the sleep-timer events carried.
struct SleepEvents {
    std::vector<std::string> seen;
    static void OnSleep(void* self, const void* arg) {
        const auto* a = static_cast<const SEventArg*>(arg);
        static_cast<SleepEvents*>(self)->seen.push_back("sleep " + std::to_string(a->value));
    }
    static void OnValue(void* self, const void* arg) {
        const auto* a = static_cast<const SEventArg*>(arg);
        static_cast<SleepEvents*>(self)->seen.push_back("minutes " + std::to_string(a->value));
    }
};

TEST(PlayerFrame, SleepButtonStepsByQuartersAndAnnouncesTheMinutes) {
    RecordingPlayer p;
    SleepEvents events;
    p.EventBus()->Subscribe(&events, DEVENT_TYPE__TIMER_SLEEP, &SleepEvents::OnSleep);
    p.EventBus()->Subscribe(&events, DEVENT_TYPE__TIMER_SLEEP_VALUE, &SleepEvents::OnValue);
    p.ScreensPart().GuiRoot().Attach(kGuiRoot);
    const int32_t minute = 60000;

    p.SetSleepTimer(nullptr);  // off: 15 minutes
    EXPECT_EQ(p.Timer(3).period, 15 * minute);
    EXPECT_EQ(p.Timer(4).period, 2000);
    EXPECT_EQ(p.Timer(5).period, 250);
    EXPECT_EQ(events.seen, (std::vector<std::string>{"sleep 1", "minutes 15"}));
    p.CorePart().SetTimer(3, {p.Timer(3).period, 30000});  // 14:30 left
    p.SetSleepTimer(nullptr);
    EXPECT_EQ(p.Timer(3).period, 30 * minute);
    p.CorePart().SetTimer(3,
                          {p.Timer(3).period, 17 * minute});  // 13:00 left after more than a minute
    p.SetSleepTimer(nullptr);
    EXPECT_EQ(p.Timer(3).period, 15 * minute);
    p.ArmTimer(3, 90 * minute);
    events.seen.clear();
    p.SetSleepTimer(nullptr);  // at 90 minutes: off
    for (int t : {3, 4, 5, 6}) EXPECT_EQ(p.Timer(t).period, 0) << t;
    EXPECT_EQ(events.seen, (std::vector<std::string>{"sleep 0"}));

    // Without the sleep-timer option the button does nothing.
    p.MutableSettings().OptSleepTimer = false;
    p.SetSleepTimer(nullptr);
    EXPECT_EQ(p.Timer(3).period, 0);
    p.ScreensPart().GuiRoot().Drop();
}

TEST(PlayerFrame, SleepTimerMinutesLeftRoundsHalfUpOnWholeSeconds) {
    const struct {
        int32_t left;
        int32_t minutes;
    } cases[] = {{0, 0},     {999, 0},      {1000, 1},     {59999, 1},    {60000, 1},   {89999, 1},
                 {90000, 2}, {5369000, 89}, {5369999, 89}, {5370000, 90}, {5400000, 90}};
    for (const auto& c : cases) {
        const core::SIntervalTimer timer{c.left + 1000, 1000};
        EXPECT_EQ(SleepTimerMinutesLeft(timer), c.minutes) << c.left;
    }
    EXPECT_EQ(SleepTimerMinutesLeft(core::SIntervalTimer{}), 0);
}

// The bus the player owns: its own handler subscribed at construction,
// events by name, and nothing after the shut-down destroyed it.
TEST(PlayerFrame, BusCallsReachTheOwnedBusUntilItIsDestroyed) {
    RecordingPlayer p;
    struct Hear {
        static void On(void* listener, const void* arg) {
            auto* player = static_cast<RecordingPlayer*>(listener);
            player->ran.push_back(static_cast<uint64_t>(static_cast<const SEventArg*>(arg)->value));
        }
    };
    p.SubscribeOnBus("DEVENT_TYPE__PLAY_STATE", &Hear::On);
    const SEventArg arg{kEventArgInt, 42};
    p.DispatchOnBus("DEVENT_TYPE__PLAY_STATE", &arg);
    EXPECT_EQ(p.ran, (Words{42}));
    p.DispatchOnBus("DEVENT_TYPE__CLEAR_SEARCH", nullptr);  // the player's own handler
    p.DestroyEventBus();
    EXPECT_EQ(p.EventBus(), nullptr);
    p.DispatchOnBus("DEVENT_TYPE__PLAY_STATE", &arg);
    p.SubscribeOnBus("DEVENT_TYPE__PLAY_STATE", &Hear::On);
    EXPECT_EQ(p.ran, (Words{42}));
}

TEST(PlayerFrame, PostersOnSeveralThreadsWhileFramesDrainKeepTheirOrder) {
    RecordingPlayer p;
    constexpr uint64_t kThreads = 4, kEach = 300;
    constexpr uint64_t kPlain = 0, kDelayed = 1, kReplaced = 2;
    std::atomic<uint64_t> done{0};
    std::vector<std::thread> posters;
    for (uint64_t t = 0; t < kThreads; ++t) {
        posters.emplace_back([&p, &done, t] {
            for (uint64_t i = 0; i < kEach; ++i) {
                const uint64_t word = (t << 40) | (i << 8);
                p.PostTask(p.Task(kTaskDbUpdated, word | kPlain));
                p.PostTaskDelayed(p.Task(kTaskStoreLink, word | kDelayed), 30);
                p.PostTaskReplace(p.Task(kTaskRatingRefresh, word | kReplaced));
            }
            done.fetch_add(1);
        });
    }
    while (done.load() < kThreads) p.Frame(10);
    for (std::thread& poster : posters) poster.join();
    const size_t before = p.ran.size();
    p.Frame(30);
    const auto queuedReplaced =
        std::count_if(p.ran.begin() + static_cast<std::ptrdiff_t>(before), p.ran.end(),
                      [](uint64_t word) { return (word & 0xff) == kReplaced; });

    // Per thread and kind: the words that ran, in the order they ran.
    std::vector<uint64_t> runs[kThreads][3];
    for (uint64_t word : p.ran) runs[word >> 40][word & 0xff].push_back((word >> 8) & 0xffffffff);
    for (uint64_t t = 0; t < kThreads; ++t) {
        std::vector<uint64_t> all(kEach);
        for (uint64_t i = 0; i < kEach; ++i) all[i] = i;
        EXPECT_EQ(runs[t][kPlain], all) << "thread " << t;
        EXPECT_EQ(runs[t][kDelayed], all) << "equal delays keep their order, thread " << t;
        // A replacing post displaces what is queued: what ran is increasing,
        // never more than was posted.
        EXPECT_TRUE(std::is_sorted(runs[t][kReplaced].begin(), runs[t][kReplaced].end()));
        EXPECT_LE(runs[t][kReplaced].size(), kEach);
    }
    EXPECT_LE(queuedReplaced, 1) << "at most one replacing task stays queued";
}

// Counts frames from whichever thread runs them.
struct CountingTarget : IUpdateTarget {
    void Update(uint32_t) override { frames.fetch_add(1); }
    std::atomic<int> frames{0};
};

TEST(PlayerFrame, BackgroundUpdaterRunsTheFramesUntilItStops) {
    RecordingPlayer p;
    CountingTarget target;
    p.AddUpdateTarget(&target);
    EXPECT_EQ(p.StartPassiveUpdater(), 1);
    CPlayerPassiveUpdater* first = p.CorePart().Tasks().Updater();
    EXPECT_EQ(p.StartPassiveUpdater(), 1);
    EXPECT_EQ(p.CorePart().Tasks().Updater(), first) << "one updater, not two";
    // A bound on a hang, not a timing: frames come every 20 ms.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (target.frames.load() < 3 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GE(target.frames.load(), 3);
    p.StopPassiveUpdater();
    EXPECT_EQ(p.CorePart().Tasks().Updater(), nullptr);
    const int stopped = target.frames.load();
    p.StopPassiveUpdater();
    EXPECT_EQ(target.frames.load(), stopped) << "no frame after the stop returned";
    p.RemoveUpdateTarget(&target);
}

// A frame host resting for ten minutes between frames, as no test waits.
struct RestingHost : IBackgroundFrameHost {
    std::atomic<int> frames{0};
    void RunFrame() override { ++frames; }
    uint32_t GetFrameIntervalBackground() override { return 600000; }
};

bool FramesReach(const RestingHost& host, int count) {
    // A bound on a hang, not a timing.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (host.frames.load() < count && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return host.frames.load() >= count;
}

// Work posted from another thread (an own device's request) is served at the
// next frame, not after the rest interval; the stop ends the rest too.
TEST(PlayerFrame, AWakeEndsTheBackgroundRestAndSoDoesTheStop) {
    RestingHost host;
    CPlayerPassiveUpdater updater(host);
    ASSERT_TRUE(updater.Start());
    ASSERT_TRUE(FramesReach(host, 1));
    WakeBackgroundFrames();
    EXPECT_TRUE(FramesReach(host, 2));
    updater.Stop();
    EXPECT_FALSE(updater.IsStarted());
}

// A resting frame costs the updater one sleep, to the end of its interval,
// not one to the short interval and another to the end; a wake that comes
// within the short interval still brings the next frame no sooner than the
// short interval after the last.
TEST(PlayerFrame, ARestingBackgroundFrameSleepsOnceAndAWakeWaitsForTheShortInterval) {
    struct Host : IBackgroundFrameHost {
        std::atomic<int> frames{0};
        std::atomic<long> sleeps[8] = {};
        std::atomic<std::chrono::steady_clock::duration> at[8] = {};
        void RunFrame() override {
            const int k = frames.load();
            if (k < 8) {
                // The updater's own thread: its voluntary switches so far.
                rusage usage{};
                ::getrusage(RUSAGE_THREAD, &usage);
                sleeps[k] = usage.ru_nvcsw;
                at[k] = std::chrono::steady_clock::now().time_since_epoch();
            }
            ++frames;
        }
        uint32_t GetFrameIntervalBackground() override { return frames.load() < 5 ? 60 : 600000; }
    } host;
    CPlayerPassiveUpdater updater(host);
    ASSERT_TRUE(updater.Start());
    // A bound on a hang, not a timing.
    const auto until = [&host](int count) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (host.frames.load() < count && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return host.frames.load() >= count;
    };
    ASSERT_TRUE(until(5));
    // Frames 1 to 4 each followed a wait of 60 ms that nothing woke.
    EXPECT_LE(host.sleeps[4] - host.sleeps[1], 3 + 1) << "one sleep a resting frame";
    // Frame 5 rests for ten minutes: a wake right away ends it, after the
    // short interval.
    WakeBackgroundFrames();
    ASSERT_TRUE(until(6));
    EXPECT_GE(host.at[5].load() - host.at[4].load(), std::chrono::milliseconds(kBackgroundFrameMs));
    updater.Stop();
}

// A request that blocks on its main-thread call (an own media server's
// Browse) is served between the frames at once, not at the next frame: the
// resting frames stay where they were. A wake left by an earlier poster may
// still bring one frame (it is kept for the next wait), never one a call.
TEST(PlayerFrame, AwaitedTasksRunBetweenFramesWithoutAFrame) {
    struct Host : RestingHost {
        std::atomic<int> awaited{0};
        void RunAwaitedTasks() override {
            EXPECT_TRUE(IsMainThread()) << "under the player lock, as a frame";
            ++awaited;
        }
    } host;
    CPlayerPassiveUpdater updater(host);
    ASSERT_TRUE(updater.Start());
    ASSERT_TRUE(FramesReach(host, 1));
    const int frames_before = host.frames.load();
    constexpr int kCalls = 5;
    for (int call = 1; call <= kCalls; ++call) {
        WakeForAwaitedTasks();
        // A bound on a hang, not a timing.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (host.awaited.load() < call && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(host.awaited.load(), call);
    }
    EXPECT_LE(host.frames.load() - frames_before, 1) << "no frame for the awaited tasks";
    WakeBackgroundFrames();
    EXPECT_TRUE(FramesReach(host, host.frames.load() + 1));
    updater.Stop();
}

// While playing with nobody seeing the frames, a frame comes when the next
// timer or delayed task falls due (woken sooner by posts and reports), and
// at the short beat while something moves in small steps.
TEST(PlayerFrame, PlayingBackgroundFramesComeWhenTheirNextWorkFallsDue) {
    EXPECT_EQ(BackgroundPlayingInterval({true, 700}), 20u) << "a step keeps the beat";
    struct Due {
        uint32_t next;
        uint32_t expected;
    };
    for (const Due& d : {Due{0, 20}, Due{19, 20}, Due{20, 20}, Due{21, 21}, Due{380, 380},
                         Due{1000, 1000}, Due{600000, 1000}, Due{UINT32_MAX, 1000}})
        EXPECT_EQ(BackgroundPlayingInterval({false, d.next}), d.expected) << d.next;

    RestingHost host;
    struct Case {
        const char* what;
        void (*set)(RecordingPlayer&);
        int32_t expected;
    };
    const Case cases[] = {
        {"the poll's 380 ms left; the position ticker and the idle seek beat do not count",
         [](RecordingPlayer&) {}, 380},
        {"the clock alone", [](RecordingPlayer& p) { p.StopTimer(frame::kPollTimer); }, 1000},
        {"the poll's answer in: it rides on the clock's frame",
         [](RecordingPlayer& p) { p.CorePart().SetIdlePollResult(0); }, 1000},
        {"the poll's answer in, the poll overdue",
         [](RecordingPlayer& p) {
             p.CorePart().SetIdlePollResult(0);
             p.CorePart().SetTimer(frame::kPollTimer, {500, 900});
         },
         1000},
        {"an overdue poll",
         [](RecordingPlayer& p) {
             p.CorePart().SetTimer(frame::kPollTimer, {500, 900});
         },
         20},
        {"a volume ramp",
         [](RecordingPlayer& p) { p.PlaybackPart().StartVolumeRamp(400, 1.0f, 0.0f); }, 20},
        {"a sound gain ramp",
         [](RecordingPlayer& p) { p.PlaybackPart().StartGainRamp(400, 1.0f, 0.5f); }, 20},
        {"an output fade",
         [](RecordingPlayer& p) { p.StartVolumeFade(400, nullptr, 0, nullptr, 1.0f, 0.0f); }, 20},
        {"a waiting seek", [](RecordingPlayer& p) { p.PlaybackPart().Seek().pending = true; }, 20},
        {"a waiting skip",
         [](RecordingPlayer& p) { p.PlaybackPart().Search().SetSkipPending(true); }, 20},
        {"an open under way",
         [](RecordingPlayer& p) { p.PlaybackPart().PendingLoad().Begin(7, false); }, 20},
        {"an engine report", [](RecordingPlayer& p) { playback::SetPendingFlag(p, 0, true); }, 20},
        {"a task due in 70 ms",
         [](RecordingPlayer& p) { p.PostTaskDelayed(p.Task(kTaskDbUpdated, 1), 70); }, 70},
        {"a ready task", [](RecordingPlayer& p) { p.PostTask(p.Task(kTaskDbUpdated, 1)); }, 20},
    };
    for (const Case& c : cases) {
        RecordingPlayer p;
        p.PlaybackPart().SetPlaying(true);
        for (int index = 0; index < core::kTimerCount; ++index) p.StopTimer(index);
        p.ArmTimer(frame::kClockTimer, 1000);
        p.CorePart().SetTimer(frame::kPollTimer, {500, 120});
        p.CorePart().SetTimer(frame::kPositionTimer, {50, 10});
        p.ArmTimer(frame::kPendingSeekTimer, 150);
        c.set(p);
        EXPECT_EQ(p.GetFrameIntervalBackground(), 20) << c.what << ": a platform paces the frames";
        // An updater that is never started: only its presence counts here.
        p.CorePart().Tasks().HoldUpdater(std::make_unique<CPlayerPassiveUpdater>(host));
        EXPECT_EQ(p.GetFrameIntervalBackground(), c.expected) << c.what;
        p.CorePart().Tasks().StopUpdater();
        p.TaskQueue().DiscardAllTasks();
    }
}

// The background frames of a play, each when the next work of theirs falls
// due: the clock's once a second and the settings check's every five
// seconds, which first falls a few milliseconds after the clock's ticks (as
// a start, a command or a late frame leaves it); once due it keeps the
// clock's beat, so that a frame serves both. The state poll, whose answer
// while playing is in and cannot change, wakes no frame of its own and is
// taken at the clock's: one frame a second, every check within its period
// of the one before and every poll within the clock's (and the short
// interval the frames keep, as before).
TEST(PlayerFrame, BackgroundTimersFallInWithTheClocksTicks) {
    struct Offsets {
        int32_t poll;
        int32_t settings;
    };
    for (const Offsets& o : {Offsets{21, 2}, Offsets{61, 330}, Offsets{499, 999}}) {
        RestingHost host;
        RecordingPlayer p;
        p.PlaybackPart().SetPlaying(true);
        p.SetInterfaceSuspended(true);
        for (int index = 0; index < core::kTimerCount; ++index) p.StopTimer(index);
        p.ArmTimer(frame::kClockTimer, 1000);
        p.CorePart().SetTimer(frame::kPollTimer, {500, 500 - o.poll});
        p.CorePart().SetTimer(frame::kSettingsTimer, {5000, 5000 - o.settings});
        p.CorePart().Tasks().HoldUpdater(std::make_unique<CPlayerPassiveUpdater>(host));
        // The poll's answer stays: no change of it asks for a new frame rate.
        p.CorePart().SetIdlePollResult(static_cast<uint8_t>(p.PollPlaybackState()));
        int frames = 0, polls = 0, checks = 0;
        int32_t sincePoll = 0, sinceCheck = 0, longestPoll = 0, longestCheck = 0;
        // Twenty seconds of frames, the last ten counted.
        for (int32_t at = 0; at < 20000;) {
            const int32_t wait = p.GetFrameIntervalBackground();
            at += wait;
            sincePoll += wait;
            sinceCheck += wait;
            const int32_t pollBefore = p.Timer(frame::kPollTimer).elapsed + wait;
            const int32_t checkBefore = p.Timer(frame::kSettingsTimer).elapsed + wait;
            p.Frame(static_cast<uint32_t>(wait));
            const bool polled = p.Timer(frame::kPollTimer).elapsed < pollBefore;
            const bool checked = p.Timer(frame::kSettingsTimer).elapsed < checkBefore;
            if (polled) longestPoll = std::max(longestPoll, sincePoll), sincePoll = 0;
            if (checked) longestCheck = std::max(longestCheck, sinceCheck), sinceCheck = 0;
            if (at <= 10000) continue;
            ++frames;
            polls += polled ? 1 : 0;
            checks += checked ? 1 : 0;
        }
        SCOPED_TRACE(::testing::Message() << "the poll " << o.poll << " ms and the check "
                                          << o.settings << " ms after the clock's tick");
        // One a second, and at most two more where the check's first tick
        // came before the clock's (a frame no sooner than the short interval
        // after the last) and it follows the clock again.
        EXPECT_GE(frames, 10);
        EXPECT_LE(frames, 12);
        EXPECT_GE(polls, 10);
        EXPECT_GE(checks, 2);
        // Each within its period (the poll's the clock's) and the frames'
        // short interval.
        EXPECT_LE(longestPoll, 1000 + static_cast<int32_t>(kBackgroundFrameMs));
        EXPECT_LE(longestCheck, 5000 + static_cast<int32_t>(kBackgroundFrameMs));
        p.CorePart().Tasks().StopUpdater();
    }
}

// A ramp's first step counts from its start, not from the frame before it:
// the frames may rest long between two pieces of work, and a ramp begun
// meanwhile (by a frame's task, by the frame's own timers, by a call between
// frames) would otherwise take that rest as its own and jump.
TEST(PlayerFrame, ARampsFirstStepCountsFromItsStartNotFromTheFrameBefore) {
    struct Step {
        uint32_t delta;
        uint64_t frameTime;
        uint64_t startedAt;
        uint32_t expected;
    };
    for (const Step& c :
         {Step{400, 5000, 5000, 0}, Step{400, 5000, 5012, 0}, Step{400, 5000, 4900, 100},
          Step{400, 5000, 4000, 400}, Step{20, 5000, 0, 20}}) {
        uint64_t startedAt = c.startedAt;
        EXPECT_EQ(frame::RampStep(c.delta, c.frameTime, startedAt), c.expected) << c.startedAt;
        EXPECT_EQ(startedAt, 0u) << "the first step clears the mark";
    }

    struct Ramp {
        const char* what;
        void (*start)(RecordingPlayer&);
        int32_t (*elapsed)(const RecordingPlayer&);
    };
    const auto fade = [](const RecordingPlayer& p) { return p.PlaybackPart().Fade().elapsedMs; };
    const auto gain = [](const RecordingPlayer& p) { return p.PlaybackPart().GainRamp().elapsed; };
    const Ramp ramps[] = {
        {"a stop's fade",
         [](RecordingPlayer& p) {
             EXPECT_TRUE(p.StartVolumeFade(500, nullptr, 0, nullptr, 1.0f, 0.0f));
         },
         fade},
        {"a ramped gain change", [](RecordingPlayer& p) { p.ChangeGain(true, -6.0f); }, gain},
        {"the level correction's ramp", [](RecordingPlayer& p) { p.SetAgpGain(true, -6.0f); },
         gain},
    };
    for (const Ramp& r : ramps) {
        {
            RecordingPlayer p;
            p.ScreensPart().VisibilityStep().Set(frame::kUiVisible);
            p.Frame(20);
            // Begun by a task of a frame that came 400 ms after the one before.
            p.onRun = r.start;
            p.PostTask(p.Task(kTaskDbUpdated, 1));
            p.Frame(400);
            EXPECT_EQ(r.elapsed(p), 0) << r.what << ", begun in the frame";
            p.Frame(20);
            EXPECT_EQ(r.elapsed(p), 20) << r.what;
        }
        {
            RecordingPlayer p;
            p.ScreensPart().VisibilityStep().Set(frame::kUiVisible);
            p.Frame(20);
            // Begun 300 ms after a frame, outside any (an entry point's call).
            g_now += 300;
            r.start(p);
            p.Frame(100);
            EXPECT_EQ(r.elapsed(p), 100) << r.what << ", begun between frames";
            p.Frame(20);
            EXPECT_EQ(r.elapsed(p), 120) << r.what;
        }
    }

    // The sleep timer's fade begins in the frame that finds the timer due.
    RecordingPlayer p;
    p.ScreensPart().VisibilityStep().Set(frame::kUiVisible);
    p.ArmTimer(frame::kSleepTimer, 400);
    p.Frame(400);
    ASSERT_EQ(p.PlaybackPart().Fade().durationMs, 5000);
    EXPECT_EQ(p.PlaybackPart().Fade().elapsedMs, 0);
    p.Frame(20);
    EXPECT_EQ(p.PlaybackPart().Fade().elapsedMs, 20);
}

// A ramp begun between frames (an entry point's call, not a posted task)
// ends the background frames' rest, so its steps come at the short beat from
// its start on.
TEST(PlayerFrame, ARampBegunBetweenFramesEndsTheBackgroundRest) {
    RecordingPlayer p;
    {
        // A wake left by the player's own posts (or an earlier case's) ends
        // with a first updater's wait.
        RestingHost first;
        CPlayerPassiveUpdater used(first);
        ASSERT_TRUE(used.Start());
        ASSERT_TRUE(FramesReach(first, 1));
        used.Stop();
    }
    RestingHost host;
    CPlayerPassiveUpdater updater(host);
    ASSERT_TRUE(updater.Start());
    ASSERT_TRUE(FramesReach(host, 1));
    EXPECT_TRUE(p.StartVolumeFade(500, nullptr, 0, nullptr, 1.0f, 0.0f));
    EXPECT_TRUE(FramesReach(host, 2)) << "the frames rest on after the fade began";
    updater.Stop();
}

}  // namespace
}  // namespace ovix::mp
