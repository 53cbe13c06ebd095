// The player's posted tasks: each post's type, payload, rule and delay checked
// by sending it to a real task queue and draining that queue frame by frame;
// the cancel and removal steps on queued tasks; the command a control event
// sends; and the bodies that need nothing still to be built, run on a player.
#include "player/core/player_posts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "player/player.h"
#include "player/state/settings_block.h"
#include "player/tasks/task_queue.h"
#include "player/tasks/task_release.h"
#include "uikit/screen_grid.h"
#include "uikit/screen_layout.h"

namespace ovix::mp {
namespace {

using posts::SendPost;
using posts::SPost;

// A counted reference that records its releases.
class CountedLyrics : public ovix::IRefCounted {
public:
    // Release only counts and never deletes, so a test can keep the object on the stack and read
    // count after the last reference has gone. The count starts at 1, which stands for the
    // reference a post takes over from its sender.
    uint32_t AddRef() override { return ++count; }
    uint32_t Release() override { return --count; }
    uint32_t count = 1;
};

// Drains a real queue; the "body" records what ran.
class PostsTest : public ::testing::Test {
protected:
    // Advances the queue by elapsed_ms and notes the type of each task before handing it to
    // on_run. A test that sets no on_run still gets its types recorded, and the check is needed
    // because calling an empty std::function throws.
    void Frame(uint32_t elapsed_ms) {
        queue.RunPendingTasks(elapsed_ms, [this](oxautil::EventObject* task) {
            ran.push_back(task->event_type);
            if (on_run) on_run(task);
            return true;
        });
    }
    CTaskQueue queue;
    // Types in the order they ran, so comparing it with a literal vector checks order and number
    // together. GoogleTest builds a new fixture per test, so it and the queue start empty.
    std::vector<uint32_t> ran;
    std::function<void(oxautil::EventObject*)> on_run;
};

// Every post: its type, whether a second post replaces the first, its delay,
// and the body it names.
TEST_F(PostsTest, EveryPostHasItsTypeRuleDelayAndBody) {
    // Each row holds a function that makes the post instead of a finished post: a post carries one
    // task that goes to the queue when sent, and the loop needs two separate ones per row.
    const struct {
        const char* name;
        std::function<SPost()> make;
        uint32_t type;
        bool replaces;
        uint32_t delay;
        TaskBody body;
    } cases[] = {
        {"command",
         [] {
             return posts::CommandPost({1, 1, 1, 0, 0}, 7);
         },
         kTaskExecuteCommand, false, 7, BodyOf<&CPlayer::ExecuteCommand>},
        {"named command", [] { return posts::NamedCommandPost("SOURCE", nullptr, 20); },
         kTaskNamedCommand, false, 20, BodyOf<&CPlayer::RunPostedTask>},
        {"call",
         [] {
             return posts::CallPost(
                 +[](const UserDataList&) {}, nullptr, {}, 3);
         },
         kTaskCall, false, 3, BodyOf<&CPlayer::RunPostedTask>},
        {"lyrics clear", [] { return posts::LyricsPost(nullptr); }, kTaskLyrics, true, 250,
         BodyOf<&CPlayer::RunPostedTask>},
        {"rating refresh", [] { return posts::RatingRefreshPost(); }, kTaskRatingRefresh, true, 250,
         BodyOf<&CPlayer::RunPostedTask>},
        {"analysis update", [] { return posts::AnalysisUpdatePost(3); }, kTaskAnalysisUpdate, true,
         0, BodyOf<&CPlayer::RunPostedTask>},
        {"now playing", [] { return posts::NowPlayingPost(); }, kTaskNowPlaying, true, 0,
         BodyOf<&CPlayer::RunPostedTask>},
        {"sound restart", [] { return posts::RestartSoundPost(); }, kTaskReopenTrack, true, 0,
         BodyOf<&CPlayer::RunPostedTask>},
        {"output check", [] { return posts::OutputCheckPost(); }, kTaskOutputRate, true, 0,
         BodyOf<&CPlayer::RunPostedTask>},
        {"notice check soon", [] { return posts::NoticeCheckPost(true, 0); }, kTaskNewsCheck, true,
         10000, BodyOf<&CPlayer::RunPostedTask>},
        {"play statistics", [] { return posts::PlayStatsPost(42); }, kTaskPlayCount, false, 3000,
         BodyOf<&CPlayer::RunPostedTask>},
        {"screen metrics", [] { return posts::ScreenMetricsPost({}); }, kTaskViewSize, true, 0,
         BodyOf<&CPlayer::RunPostedTask>},
        {"screen upright", [] { return posts::ScreenUprightPost(); }, kTaskScreenUpright, true, 0,
         BodyOf<&CPlayer::RunPostedTask>},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The queue and ran are shared by the rows, so each row has to start with a clean record
        // and leave no task waiting for the next one.
        ran.clear();
        std::vector<TaskBody> bodies;
        // The lambda refers to this pass's bodies and c. It is set again in the next pass before
        // any frame runs, and nothing may drain the queue through it once the loop is over.
        on_run = [&](oxautil::EventObject* task) {
            // The task must be as large as the layout registered for its type.
            EXPECT_EQ(task->event_size, TaskPayloadSize(c.type));
            // The payload starts with an STaskHeader whatever the task type, so the body can be
            // read here without knowing the rest of the layout. It is copied out because the task
            // itself is not kept after the frame.
            bodies.push_back(static_cast<STaskHeader*>(task->event_data)->body);
        };
        SendPost(queue, c.make());
        SendPost(queue, c.make());
        if (c.delay > 0) {
            // Stops one millisecond short to pin the delay from both sides. With 250, a frame of
            // 249 must run nothing and the further frame of 1 must bring the task due, which also
            // shows that elapsed time adds up over frames.
            Frame(c.delay - 1);
            EXPECT_TRUE(ran.empty());
        }
        // Posts without a delay must already run in a frame in which no time passes.
        Frame(c.delay > 0 ? 1 : 0);
        // The parentheses select the count-and-value constructor: a replacing post gives one entry
        // of the type, the others two. Braces would instead make a list of both numbers.
        const std::vector<uint32_t> expected(c.replaces ? 1 : 2, c.type);
        EXPECT_EQ(ran, expected);
        for (TaskBody body : bodies) EXPECT_TRUE(body == c.body);
    }
}

TEST_F(PostsTest, NoticeCheckWaitsTenMinutesDuringTheFirstTenMinutesOfRunningThenOne) {
    // The rows at 599999 and 600000 fix the boundary: one millisecond before ten minutes the wait
    // is still 600000, and at exactly ten minutes it drops to 60000. A true first argument gives
    // 10000 whatever the run time.
    const struct {
        bool soon;
        int64_t run_time;
        uint32_t delay;
    } cases[] = {
        {true, 0, 10000},        {true, 3600000, 10000}, {false, 0, 600000},
        {false, 599999, 600000}, {false, 600000, 60000}, {false, 7200000, 60000},
    };
    for (const auto& c : cases) {
        const SPost post = posts::NoticeCheckPost(c.soon, c.run_time);
        EXPECT_EQ(post.delayMs, c.delay) << c.soon << " " << c.run_time;
        EXPECT_TRUE(post.replace);
        // The post is never sent, so no queue takes the task over and the test has to release it.
        ReleaseTask(post.task);
    }
}

TEST_F(PostsTest, PayloadsCarryWhatThePosterGave) {
    std::vector<std::string> seen;
    static const char kName[] = "BAD_DB";
    // Turns each task into one line of text, so one comparison at the end covers both the payloads
    // and the order they ran in.
    on_run = [&](oxautil::EventObject* task) {
        switch (task->event_type) {
            case kTaskExecuteCommand: {
                SCommandRecord r;
                ASSERT_TRUE(GetTaskArgs<kTaskExecuteCommand>(task, r));
                seen.push_back("cmd " + std::to_string(r.command) + " " + std::to_string(r.flags) +
                               " " + std::to_string(r.first) + " " + std::to_string(r.second));
                break;
            }
            case kTaskNamedCommand: {
                SNamedCommandArgs a;
                ASSERT_TRUE(GetTaskArgs<kTaskNamedCommand>(task, a));
                // The buffer is not part of the arguments GetTaskArgs copies out, so it is read
                // from the payload itself. A command without a buffer would print as size 0.
                auto* p = TaskPayload<STaskPayload<kTaskNamedCommand>>(task);
                EXPECT_EQ(a.name, kName);  // the program's string, not a copy
                seen.push_back(std::string("named ") + a.name + " " +
                               std::to_string(p->buffer ? p->buffer->size() : 0));
                break;
            }
            case kTaskAnalysisUpdate: {
                SByteArgs a;
                ASSERT_TRUE(GetTaskArgs<kTaskAnalysisUpdate>(task, a));
                seen.push_back("analysis " + std::to_string(a.value));
                break;
            }
            case kTaskPlayCount: {
                SPlayStatsArgs a;
                ASSERT_TRUE(GetTaskArgs<kTaskPlayCount>(task, a));
                seen.push_back("play " + std::to_string(a.entryId) + " " + std::to_string(a.count));
                break;
            }
            case kTaskViewSize: {
                SScreenMetrics m;
                ASSERT_TRUE(GetTaskArgs<kTaskViewSize>(task, m));
                seen.push_back("metrics " + std::to_string(m.scale) + " " +
                               std::to_string(m.width) + "x" + std::to_string(m.height) + " " +
                               std::to_string(m.insetTop) + "," + std::to_string(m.insetLeft) +
                               "," + std::to_string(m.insetBottom) + "," +
                               std::to_string(m.insetRight) + " " + std::to_string(m.tablet));
                break;
            }
            case kTaskScreenUpright: {
                SByteArgs a;
                ASSERT_TRUE(GetTaskArgs<kTaskScreenUpright>(task, a));
                seen.push_back("upright " + std::to_string(a.value));
                break;
            }
        }
    };
    // 0x2345 prints as 9029. The last value, 1 << 40, does not fit in 32 bits, so its arrival as
    // 1099511627776 shows that this field keeps its full width.
    SendPost(queue, posts::CommandPost({14, 1, 0x2345, 0, int64_t{1} << 40}, 0));
    // The vector is allocated here and not deleted by the test: it goes to the post together with
    // the pointer.
    SendPost(queue, posts::NamedCommandPost(kName, new std::vector<uint8_t>{1, 2, 3}, 0));
    // 0x81 has its top bit set, so printing 129 and not -127 shows the byte is treated as
    // unsigned.
    SendPost(queue, posts::AnalysisUpdatePost(0x81));
    // The id is 2^64 - 16, which would come out changed if it were narrowed or made signed on the
    // way. The count of 1 in the expected line is filled in by the post, not by the caller.
    SendPost(queue, posts::PlayStatsPost(0xFFFFFFFFFFFFFFF0u));
    SendPost(queue, posts::ScreenMetricsPost({2.0f, 1170, 2532, 47, 0, 34, 0, 1}));
    SendPost(queue, posts::ScreenUprightPost());
    // One frame long enough for the slowest of these posts. The play statistics were sent fourth
    // but are due only after 3000 ms, so they run after the five posts that had no delay.
    Frame(3000);
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "cmd 14 1 9029 1099511627776",
                        "named BAD_DB 3",
                        "analysis 129",
                        "metrics 2.000000 1170x2532 47,0,34,0 1",
                        "upright 1",
                        "play 18446744073709551600 1",
                    }));
}

TEST_F(PostsTest, TwoLyricsPostsLeaveTheLaterOneAndReleaseTheEarlierReference) {
    CountedLyrics first, second;
    ovix::IRefCounted* installed = nullptr;
    on_run = [&](oxautil::EventObject* task) {
        // Reads the pointer without AddRef, so the counts checked below change only through the
        // post and its task.
        installed = TaskPayload<STaskPayload<kTaskLyrics>>(task)->reference;
    };
    // A post with a real reference is due at once, as the frame of 0 ms below relies on, whereas
    // the clearing post with a null reference waits 250 ms.
    SendPost(queue, posts::LyricsPost(&first));
    SendPost(queue, posts::LyricsPost(&second));
    // The count fell from 1 to 0, so the post took over the caller's reference without adding one.
    // This is checked before any frame, which shows that sending the second post did the release.
    EXPECT_EQ(first.count, 0u);  // displaced: released unrun
    Frame(0);
    EXPECT_EQ(ran, (std::vector<uint32_t>{kTaskLyrics}));
    EXPECT_EQ(installed, &second);
    EXPECT_EQ(second.count, 0u);  // the task owned it
}

// The upright task stands a screen the sensor turned over upright again,
// only with "AutoRotate" on and while the interface shows.
TEST(ScreenUpright, TheTaskTurnsAFlippedScreenBackOnlyWithAutoRotate) {
    const struct {
        const char* name;
        bool autoRotate;
        bool suspended;
        bool flippedAfter;
    } cases[] = {
        {"auto-rotate", true, false, false},
        {"auto-rotate off", false, false, true},
        {"interface suspended", true, true, true},
    };
    for (const auto& c : cases) {
        // A new player per row keeps the settings and the suspended state of one row out of the
        // next.
        CPlayer player;
        player.MutableSettings().AutoRotate = c.autoRotate;
        player.SetInterfaceSuspended(c.suspended);
        util::FlipScreen();
        SPost post = posts::ScreenUprightPost();
        // The body is called directly, with no queue involved. RunPostedTask does not take the
        // task over, so it is released here afterwards.
        player.RunPostedTask(post.task);
        ReleaseTask(post.task);
        EXPECT_EQ(util::IsScreenFlipped(), c.flippedAfter) << c.name;
        // The flip is held outside the player, so it must be undone by hand. The two rows that
        // leave the screen flipped would otherwise pass that state on to the next row or test.
        util::ResetScreenFlip();
    }
}

// Two bits decide: 0x04 asks for at once and 0x10 for cancelling. Cancelling takes both, so 0x14
// cancels while 0x10 alone does nothing. The bits 0x01, 0x20 and 0x40 do not change the choice:
// 0x35 is 0x14 plus 0x20 and 0x01 and still cancels.
TEST(CommandAction, FlagsChooseQueueAtOnceCancelOrNothing) {
    using A = posts::ECommandAction;
    const struct {
        uint32_t flags;
        A action;
    } cases[] = {
        {0, A::kQueue},        {0x01, A::kQueue},        {0x41, A::kQueue},
        {0x04, A::kRunAtOnce}, {0x05, A::kRunAtOnce},    {0x10, A::kNothing},
        {0x11, A::kNothing},   {0x14, A::kCancelQueued}, {0x35, A::kCancelQueued},
    };
    for (const auto& c : cases) EXPECT_EQ(posts::CommandAction(c.flags), c.action) << c.flags;
}

TEST_F(PostsTest, CancellingCommandsRemovesOnlyTheQueuedOnesWithThatId) {
    std::vector<int32_t> commands;
    // Packs id and first value into one number, so command 14 with value 2 becomes 1402. The
    // values differ per post, which tells the two posts of command 1 apart.
    on_run = [&](oxautil::EventObject* task) {
        SCommandRecord r;
        if (GetTaskArgs<kTaskExecuteCommand>(task, r))
            commands.push_back(r.command * 100 + r.first);
    };
    SendPost(queue, posts::CommandPost({1, 1, 1, 0, 0}, 0));
    SendPost(queue, posts::CommandPost({14, 1, 2, 0, 0}, 0));
    SendPost(queue, posts::CommandPost({1, 1, 3, 0, 0}, 50));  // delayed list
    SendPost(queue, posts::CommandPost({40, 1, 4, 0, 0}, 0));
    SendPost(queue, posts::RatingRefreshPost());
    // Takes the matching tasks out of both the immediate and the delayed list, hence two for id 1.
    // The caller now owns them, and ReleaseTasks frees them and empties the list.
    oxautil::EventQueue::event_list taken = posts::TakeQueuedCommands(queue.GetTaskQueue(), 1);
    EXPECT_EQ(taken.size(), 2u);
    posts::ReleaseTasks(taken);
    EXPECT_TRUE(taken.empty());
    // 250 ms is past the 50 ms of the delayed command, so that command would show up here if the
    // cancel had missed it. It is also the time the rating refresh needs, which must have
    // survived.
    Frame(250);
    EXPECT_EQ(commands, (std::vector<int32_t>{1402, 4004}));
    EXPECT_EQ(std::count(ran.begin(), ran.end(), kTaskRatingRefresh), 1);
}

void CallA(const UserDataList&) {}
void CallB(const UserDataList&) {}

TEST_F(PostsTest, ReplacingCallsRemovesOnlyCallsOfTheSameFunctionAndKey) {
    // Only the addresses matter: a key is compared as a pointer and its contents are not used.
    static int key1, key2;
    std::vector<std::string> left;
    on_run = [&](oxautil::EventObject* task) {
        SPostedCallArgs call;
        ASSERT_TRUE(GetTaskArgs<kTaskCall>(task, call));
        std::string name = call.function == &CallA ? "A" : "B";
        if (call.key == &key1) name += "1";
        if (call.key == &key2) name += "2";
        // A call posted with a null key carries its function's address as the key, which gives the
        // names "Af" and "Bf".
        if (call.key == reinterpret_cast<const void*>(call.function)) name += "f";
        left.push_back(name);
    };
    SendPost(queue, posts::CallPost(&CallA, &key1, {}, 0));
    SendPost(queue, posts::CallPost(&CallA, &key2, {}, 0));
    SendPost(queue, posts::CallPost(&CallB, nullptr, {}, 0));
    SendPost(queue, posts::CallPost(&CallA, nullptr, {}, 10));
    SendPost(queue, posts::CallPost(&CallB, &key1, {}, 0));
    // Function and key must both match. "A2" has another key and "B1" another function, so one
    // call is taken.
    auto taken = posts::TakeQueuedCalls(queue.GetTaskQueue(), &CallA, &key1);
    EXPECT_EQ(taken.size(), 1u);
    posts::ReleaseTasks(taken);
    // Without a key, the function is the key.
    taken = posts::TakeQueuedCalls(queue.GetTaskQueue(), &CallB, nullptr);
    EXPECT_EQ(taken.size(), 1u);
    posts::ReleaseTasks(taken);
    // Both the undelayed calls and the one delayed by 10 ms are due. "Af" therefore comes last,
    // although it was sent before "B1".
    Frame(10);
    EXPECT_EQ(left, (std::vector<std::string>{"A2", "B1", "Af"}));
}

TEST_F(PostsTest, TakeFirstQueuedEmptiesATypeOneNodeAtATime) {
    SendPost(queue, posts::RestartSoundPost());
    // PostTask is used here because SendPost would apply the replace rule and leave a single
    // restart in the queue.
    queue.PostTask(
        MakeTaskOf<kTaskReopenTrack>(BodyOf<&CPlayer::RunPostedTask>));  // a plain one beside it
    SendPost(queue, posts::NowPlayingPost());
    int taken = 0;
    // Each call unlinks one task and hands it to the caller, who must release it. A null result
    // means that none of the type is left and ends the loop.
    while (oxautil::EventObject* task =
               posts::TakeFirstQueued(queue.GetTaskQueue(), kTaskReopenTrack)) {
        ++taken;
        ReleaseTask(task);
    }
    EXPECT_EQ(taken, 2);
    Frame(0);
    EXPECT_EQ(ran, (std::vector<uint32_t>{kTaskNowPlaying}));
}

TEST(ControlEvent, ACodeSendsCommand14AndNoCodeCommand40) {
    SCommandRecord command;
    // Without an event record there is no command to send, and the false result tells the caller
    // so.
    EXPECT_FALSE(posts::ControlEventCommand(nullptr, command));
    const SControlEventRecord with_code{true, 0x12345, -7};
    ASSERT_TRUE(posts::ControlEventCommand(&with_code, command));
    EXPECT_EQ(command.command, 14);
    // The code is cut to its low 16 bits, so 0x12345 arrives as 0x2345, and the event's value
    // travels in second.
    EXPECT_EQ(command.first, 0x2345);
    EXPECT_EQ(command.second, -7);
    EXPECT_EQ(command.flags, 1u);
    const SControlEventRecord without_code{false, 0x12345, 65};
    // The same record is filled again on purpose of the checks below: second held -7 and must be
    // written back to 0. Without a code the value 65 moves to first and the code field is ignored.
    ASSERT_TRUE(posts::ControlEventCommand(&without_code, command));
    EXPECT_EQ(command.command, 40);
    EXPECT_EQ(command.first, 65);
    EXPECT_EQ(command.second, 0);
}

// Bodies on a player.

std::vector<intptr_t> g_call_values;
// A plain function, since CallPost takes a function pointer and a capturing lambda cannot become
// one. Its results therefore go to a global that each test clears before use.
void RecordCall(const UserDataList& args) {
    for (const UserDataOwned& arg : args) g_call_values.push_back(arg->value);
}

TEST(PostedBodies, ACallRunsItsFunctionWithItsRecordsAndAWrongNodeDoesNothing) {
    CPlayer player;
    g_call_values.clear();
    UserDataList args;
    args.push_back(MakeIntegerData(11));
    args.push_back(MakeIntegerData(-4));
    SPost post = posts::CallPost(&RecordCall, nullptr, std::move(args), 0);
    player.RunPostedTask(post.task);
    ReleaseTask(post.task);
    EXPECT_EQ(g_call_values, (std::vector<intptr_t>{11, -4}));

    // A node of the call's type whose size is not the layout's.
    g_call_values.clear();
    // Size 48 differs from the call's layout, so the body must reject the node before it reads a
    // function pointer from it.
    oxautil::EventObject* odd = MakeTask(kTaskCall, 48);
    player.RunPostedTask(odd);
    ReleaseTask(odd);
    EXPECT_TRUE(g_call_values.empty());
}

TEST(PostedBodies, CommandsPostedAtOnceRunThroughExecuteCommand) {
    CPlayer player;
    // Command 5 (mute) with a = 1 marks the player muted before PostCommand returns.
    player.PostCommand(5, kCommandAtOnce, 1, 0, 0);
    EXPECT_TRUE(player.Muted());
    // No command task is waiting, so PostCommand ran the command itself and did not leave it for a
    // later frame.
    EXPECT_EQ(posts::TakeFirstQueued(player.GetTaskQueue(), kTaskExecuteCommand), nullptr);
}

// The player's steps on queued tasks, through its queue accessor: tasks put
// straight into the queue are cancelled, dropped or run at once by type.
TEST(PlayerQueueSteps, CancelDropAndRunAtOnceActOnTheQueuedTasksOfTheirKind) {
    CPlayer player;
    oxautil::EventQueue& queue = player.GetTaskQueue();
    // Adds a task to the queue directly, so it must do what posting would: store the delay in the
    // task and hold the queue's mutex during the add. The replace rule is not applied, which is
    // why two restarts can stand side by side.
    auto add = [&queue](const SPost& post) {
        post.task->delay = post.delayMs;
        oxa::threads::unique_lock<oxa::threads::mutex> lock(queue.mutex());
        queue.add(post.task);
    };
    g_call_values.clear();
    UserDataList args;
    args.push_back(MakeIntegerData(5));
    add(posts::CommandPost({1, 1, 1, 0, 0}, 0));
    add(posts::CommandPost({14, 1, 2, 0, 0}, 30));
    add(posts::CommandPost({1, 1, 3, 0, 0}, 30));
    add(posts::CallPost(&RecordCall, nullptr, std::move(args), 0));
    add(posts::CallPost(&RecordCall, &g_call_values, {}, 0));
    add(posts::RestartSoundPost());
    add(posts::RestartSoundPost());

    player.PostCommand(14, kCommandCancel, 0, 0, 0);  // cancel without at-once: nothing
    // With both flags set, the two queued tasks of command 1 go, the one delayed by 30 ms
    // included.
    player.PostCommand(1, kCommandCancel | kCommandAtOnce, 0, 0, 0);
    player.DropQueuedRestarts();
    // This must come before RunQueuedTasksNow: it removes the call keyed by g_call_values and
    // leaves the one posted with a null key, whose argument is 5.
    player.CancelPostedCalls(&RecordCall, &g_call_values);
    // Runs the queued calls at once, with no frame and no time passing.
    player.RunQueuedTasksNow(kTaskCall);
    EXPECT_EQ(g_call_values, (std::vector<intptr_t>{5}));

    // Left: command 14 alone.
    std::vector<uint32_t> left;
    // Command 14 was added with a delay of 30 ms and is found although no time has passed, since
    // taking by type does not wait for a task to be due.
    while (oxautil::EventObject* task = posts::TakeFirstQueued(queue, kTaskExecuteCommand)) {
        SCommandRecord record;
        if (GetTaskArgs<kTaskExecuteCommand>(task, record)) left.push_back(record.command);
        ReleaseTask(task);
    }
    EXPECT_EQ(left, (std::vector<uint32_t>{14}));
    EXPECT_EQ(posts::TakeFirstQueued(queue, kTaskReopenTrack), nullptr);
    EXPECT_EQ(posts::TakeFirstQueued(queue, kTaskCall), nullptr);
}

}  // namespace
}  // namespace ovix::mp
