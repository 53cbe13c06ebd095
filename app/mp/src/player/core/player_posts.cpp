/*
 * Turns requests to the player into tasks and puts them on its task queue, merges them into
 * waiting ones or takes them off again. A builder in posts fixes the task's type, payload, delay
 * and whether it replaces, and the CPlayerTasks method hands the result to SendPost. Analysis
 * updates, volume changes and band gains go to TaskQueue directly, because they have to look at a
 * task that is already waiting. Cancelling takes two steps: tasks are unlinked under the queue's
 * mutex and released after it is unlocked. A task run at once by its poster skips the queue and is
 * released by that poster.
 */
#include "player/core/player_posts.h"

#include <utility>

#include "online/lyrics.h"
#include "player/core/core_part.h"
#include "player/core/core_part_data.h"
#include "player/core/event_bus.h"
#include "player/core/player_instance.h"
#include "player/core/task_body_helpers.h"
#include "player/tasks/playback_task_args.h"
#include "player/tasks/task_queue.h"
#include "player/tasks/task_release.h"
#include "playlists/play_list.h"

namespace ovix::mp {

namespace posts {

namespace {

// Delays of the table of posted tasks.
constexpr uint32_t kLyricsClearDelayMs = 250;
constexpr uint32_t kRatingRefreshDelayMs = 250;
constexpr uint32_t kNoticeSoonDelayMs = 10000;
constexpr uint32_t kNoticeFirstDelayMs = 600000;
constexpr uint32_t kNoticeLaterDelayMs = 60000;
constexpr int64_t kNoticeFirstRunTimeMs = 600000;
constexpr uint32_t kPlayStatsDelayMs = 3000;
// A replaced sound lives on this long so that its fade can finish.
constexpr uint32_t kSoundReleaseDelayMs = 5000;

// A task of the type whose body is the player's body of posted tasks.
template <uint32_t Type>
STaskPayload<Type>* NewPosted(oxautil::EventObject*& task) {
    // The payload is part of the task, so the returned pointer is for filling in the arguments
    // before the task is sent; afterwards the queue may run and release both.
    STaskPayload<Type>* payload = nullptr;
    task = MakeTaskOf<Type>(BodyOf<&CPlayerTasks::RunPostedTask>, &payload);
    return payload;
}

// For types without arguments. Replacing loses nothing here, since two waiting tasks of such a
// type would ask for the same thing.
template <uint32_t Type>
SPost BareReplacing(uint32_t delayMs) {
    oxautil::EventObject* task = nullptr;
    NewPosted<Type>(task);
    return {task, true, delayMs};
}

// SetTaskArgs copies the bytes of args into the payload, so args has to live just for this call. A
// pointer inside it is copied as a pointer, and its target must outlive the task.
template <uint32_t Type, class Args>
SPost WithArgs(const Args& args, bool replace, uint32_t delayMs) {
    oxautil::EventObject* task = nullptr;
    SetTaskArgs(NewPosted<Type>(task), args);
    return {task, replace, delayMs};
}

// Clamps before the cast: -1 becomes 0, where a plain cast to unsigned would give 4294967295 ms, a
// wait of about 49 days.
uint32_t NonNegative(int32_t delayMs) { return delayMs > 0 ? static_cast<uint32_t>(delayMs) : 0; }

}  // namespace

// Cancel is tested first, so a command that carries it is not run or queued. Flags 0x14 remove the
// queued commands, 0x10 alone does nothing, 0x04 runs at once and 0x01 queues.
ECommandAction CommandAction(uint32_t flags) {
    if ((flags & kCommandCancel) != 0)
        return (flags & kCommandAtOnce) != 0 ? ECommandAction::kCancelQueued
                                             : ECommandAction::kNothing;
    return (flags & kCommandAtOnce) != 0 ? ECommandAction::kRunAtOnce : ECommandAction::kQueue;
}

// The body is ExecuteCommand itself, not RunPostedTask as in the other builders here. The post
// does not replace, so commands sent one after another all stay queued, even with the same id.
SPost CommandPost(const SCommandRecord& record, int32_t delayMs) {
    STaskPayload<kTaskExecuteCommand>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskExecuteCommand>(BodyOf<&CPlayerCore::ExecuteCommand>, &payload);
    SetTaskArgs(payload, record);
    return {task, false, NonNegative(delayMs)};
}

// Just the pointer to the name is stored, so the string must still exist when the task runs. The
// buffer may be null; otherwise the payload owns it from here on.
SPost NamedCommandPost(const char* name, std::vector<uint8_t>* buffer, int32_t delayMs) {
    oxautil::EventObject* task = nullptr;
    STaskPayload<kTaskNamedCommand>* payload = NewPosted<kTaskNamedCommand>(task);
    payload->buffer = buffer;
    SetTaskArgs(payload, SNamedCommandArgs{name});
    return {task, false, NonNegative(delayMs)};
}

SPost CallPost(util::IPlayerContext::MainCall function, const void* key, UserDataList args,
               uint32_t delayMs) {
    auto records = std::make_unique<std::vector<ovix::IDestroyable*>>();
    // Reserving first keeps push_back from allocating in the loop below, so a record that has just
    // been released by its owner cannot be lost to a failed allocation.
    records->reserve(args.size());
    oxautil::EventObject* task = nullptr;
    STaskPayload<kTaskCall>* payload = NewPosted<kTaskCall>(task);
    for (UserDataOwned& arg : args) records->push_back(arg.release());
    payload->call_args = records.release();
    // A call without a key is filed under its function's address. TakeQueuedCalls works out the
    // same fallback, and the two must stay alike or such calls could no longer be cancelled.
    const void* callKey = key != nullptr ? key : reinterpret_cast<const void*>(function);
    SetTaskArgs(payload, SPostedCallArgs{function, callKey});
    return {task, false, delayMs};
}

// Both cases replace, so lyrics that arrive within 250 ms of a clear take the place of the waiting
// clear, and the display goes straight to the new lyrics.
SPost LyricsPost(ovix::IRefCounted* lyrics) {
    oxautil::EventObject* task = nullptr;
    NewPosted<kTaskLyrics>(task)->reference = lyrics;
    return {task, true, lyrics == nullptr ? kLyricsClearDelayMs : 0};
}

SPost RatingRefreshPost() { return BareReplacing<kTaskRatingRefresh>(kRatingRefreshDelayMs); }

SPost AnalysisUpdatePost(uint8_t flags) {
    return WithArgs<kTaskAnalysisUpdate>(SByteArgs{flags}, true, 0);
}

SPost NowPlayingPost() { return BareReplacing<kTaskNowPlaying>(0); }

SPost AlbumArtRefreshPost() { return BareReplacing<kTaskAlbumArtRefresh>(0); }

// This post must not replace: two sounds replaced in quick succession need a task each, or the
// first would lose its reference before its 5000 ms are over.
SPost SoundReleasePost(ovix::IRefCounted* sound) {
    oxautil::EventObject* task = nullptr;
    NewPosted<kTaskSoundRelease>(task)->reference = sound;
    return {task, false, kSoundReleaseDelayMs};
}

SPost RestartSoundPost() { return BareReplacing<kTaskReopenTrack>(0); }

SPost OutputCheckPost() { return BareReplacing<kTaskOutputRate>(0); }

// The limit itself counts as later: a running time of 599999 ms gives a delay of 600000 ms, and
// 600000 ms gives 60000. When soon is set the running time is ignored.
SPost NoticeCheckPost(bool soon, int64_t runTimeMs) {
    uint32_t delay = kNoticeLaterDelayMs;
    if (soon)
        delay = kNoticeSoonDelayMs;
    else if (runTimeMs < kNoticeFirstRunTimeMs)
        delay = kNoticeFirstDelayMs;
    return BareReplacing<kTaskNewsCheck>(delay);
}

// Not replacing, so plays of two entries within the 3000 ms are both counted, and the same entry
// posted twice counts twice.
SPost PlayStatsPost(uint64_t entryId) {
    return WithArgs<kTaskPlayCount>(SPlayStatsArgs{entryId, 1}, false, kPlayStatsDelayMs);
}

SPost ScreenMetricsPost(const SScreenMetrics& metrics) {
    return WithArgs<kTaskViewSize>(metrics, true, 0);
}

SPost ScreenUprightPost() { return WithArgs<kTaskScreenUpright>(SByteArgs{1}, true, 0); }

oxautil::EventQueue::event_list TakeQueuedCommands(oxautil::EventQueue& queue, int32_t command) {
    oxautil::EventQueue::event_list taken;
    oxa::threads::unique_lock<oxa::threads::mutex> lock(queue.mutex());
    // The matches are gathered in a list of their own first, so unlinking does not disturb the
    // walk. The lock covers both steps; otherwise another thread could take a task between being
    // found and being unlinked.
    oxautil::EventQueue::event_list queued;
    queue.collect(kTaskExecuteCommand, queued);
    for (oxautil::EventObject* task : queued) {
        SCommandRecord record;
        // The id alone decides. Cancelling command 14 takes out all queued typed characters,
        // whatever their arguments, flags or delays.
        if (GetTaskArgs<kTaskExecuteCommand>(task, record) && record.command == command) {
            queue.unlink(task);
            taken.push_back(task);
        }
    }
    return taken;
}

oxautil::EventQueue::event_list TakeQueuedCalls(oxautil::EventQueue& queue,
                                                util::IPlayerContext::MainCall function,
                                                const void* key) {
    const void* callKey = key != nullptr ? key : reinterpret_cast<const void*>(function);
    oxautil::EventQueue::event_list taken;
    oxa::threads::unique_lock<oxa::threads::mutex> lock(queue.mutex());
    oxautil::EventQueue::event_list queued;
    queue.collect(kTaskCall, queued);
    for (oxautil::EventObject* task : queued) {
        SPostedCallArgs call;
        // Function and key must both match. With F queued once under key k and once without a key,
        // a search for F without a key takes the second call and leaves the first.
        if (GetTaskArgs<kTaskCall>(task, call) && call.function == function &&
            call.key == callKey) {
            queue.unlink(task);
            taken.push_back(task);
        }
    }
    return taken;
}

oxautil::EventObject* TakeFirstQueued(oxautil::EventQueue& queue, uint32_t type) {
    oxa::threads::unique_lock<oxa::threads::mutex> lock(queue.mutex());
    return queue.remove(type);
}

// Call this without the queue's mutex held, because releasing a task also lets go of what its
// payload owns. The list is emptied so that no released pointer stays in it.
void ReleaseTasks(oxautil::EventQueue::event_list& tasks) {
    for (oxautil::EventObject* task : tasks) ReleaseTask(task);
    tasks.clear();
}

bool ControlEventCommand(const SControlEventRecord* record, SCommandRecord& command) {
    if (record == nullptr) return false;
    // Clears whatever the caller's record held, so that fields not set below are zero. Without an
    // event record the function has already returned and the command is untouched.
    command = {};
    command.flags = kCommandPlatform;
    if (record->hasCode) {
        command.command = kCommandTypedCharacter;
        // A code of 0x10041 is sent as 0x41, which is 65. The value goes into the 64-bit second
        // argument in full, while the other branch narrows it to the 32-bit first argument.
        command.first = static_cast<int32_t>(record->code & 0xFFFF);
        command.second = record->value;
    } else {
        command.command = kCommandHardwareKey;
        command.first = static_cast<int32_t>(record->value);
    }
    return true;
}

}  // namespace posts

namespace {

// Control events and the play-on-start call run their command 1 ms later.
constexpr int32_t kDeferredCommandDelayMs = 1;

// A task run by its poster: released when the run ends, however it ends.
struct SReleaseAfter {
    oxautil::EventObject* task;
    ~SReleaseAfter() { ReleaseTask(task); }
};

}  // namespace

void CPlayerTasks::PostCommand(int32_t commandId, uint32_t flags, int32_t firstArgument,
                               int64_t secondArgument, int32_t delayMs) {
    switch (posts::CommandAction(flags)) {
        case posts::ECommandAction::kNothing:
            return;
        case posts::ECommandAction::kCancelQueued:
            RemoveQueuedCommands(commandId);
            return;
        case posts::ECommandAction::kRunAtOnce: {
            // ExecuteCommand takes its arguments from a task, so one is built even though it is
            // not queued. It runs on the calling thread before PostCommand returns, and delayMs is
            // ignored.
            const SReleaseAfter task{
                posts::CommandPost({commandId, flags, firstArgument, 0, secondArgument}, 0).task};
            CorePorts().ExecuteCommand(task.task);
            return;
        }
        case posts::ECommandAction::kQueue:
            posts::SendPost(
                *this,
                posts::CommandPost({commandId, flags, firstArgument, 0, secondArgument}, delayMs));
            return;
    }
}

// The flags hold neither the at-once nor the cancel bit, so PostCommand takes its queueing branch
// and the command runs from the queue, not inside this call.
void CPlayerTasks::QueueCommand(int32_t command, int32_t firstArgument, int32_t secondArgument) {
    PostCommand(command, kCommandPlatform, firstArgument, secondArgument, kDeferredCommandDelayMs);
}

void CPlayerTasks::RemoveQueuedCommands(int32_t command) {
    oxautil::EventQueue::event_list taken = posts::TakeQueuedCommands(GetTaskQueue(), command);
    posts::ReleaseTasks(taken);
}

void CPlayerTasks::PostPlayCommand() {
    PostCommand(kCommandPlay, kCommandPlatform, 1, 0, kDeferredCommandDelayMs);
}

void CPlayerTasks::PostNamedCommand(const char* name, const uint8_t* buffer, int32_t size,
                                    int32_t delayMs) {
    std::unique_ptr<std::vector<uint8_t>> bytes;
    // The bytes are copied, so the caller may reuse its buffer after the call. A null buffer or a
    // size of 0 or less sends the command with a null buffer instead of an empty one.
    if (buffer != nullptr && size > 0) bytes.reset(new std::vector<uint8_t>(buffer, buffer + size));
    posts::SendPost(*this, posts::NamedCommandPost(name, bytes.release(), delayMs));
}

bool CPlayerTasks::PostCall(util::IPlayerContext::MainCall fn, const void* key, UserDataList args,
                            bool replace, uint32_t delayMs) {
    if (fn == nullptr) return false;
    // Cancelling has to come before posting, since the new call has the same function and key and
    // would be removed with the old ones. True means that the call was queued, not that it has
    // run.
    if (replace) CancelPostedCalls(fn, key);
    posts::SendPost(*this, posts::CallPost(fn, key, std::move(args), delayMs));
    return true;
}

void CPlayerTasks::CancelPostedCalls(util::IPlayerContext::MainCall fn, const void* key) {
    oxautil::EventQueue::event_list taken = posts::TakeQueuedCalls(GetTaskQueue(), fn, key);
    posts::ReleaseTasks(taken);
}

void CPlayerTasks::PostLyrics(SLyricsList* lyricsList) {
    // Clearing is pointless before there is an interface, but a real list is posted even then, and
    // its reference passes to the task.
    if (lyricsList == nullptr && !CorePorts().InterfaceBuilt()) return;
    posts::SendPost(*this, posts::LyricsPost(lyricsList));
}

void CPlayerTasks::PostRatingRefresh() { posts::SendPost(*this, posts::RatingRefreshPost()); }

// The flags must fit in one byte, as the task carries no more. SendPost is bypassed, so the null
// check and the delay that it would handle are done here.
void CPlayerTasks::PostAnalysisUpdate(uint32_t flags) {
    posts::SPost post = posts::AnalysisUpdatePost(static_cast<uint8_t>(flags));
    if (post.task == nullptr) return;
    post.task->delay = post.delayMs;
    // One update waits at a time, the later replacing the earlier; a reset
    // of the automatic gain queued before (a track change's) stays a reset,
    // or the new track would go on with the old one's gain.
    TaskQueue().PostTaskReplaceMatching(post.task, [&post](oxautil::EventObject* queued) {
        // With 0 waiting, a new 3 is rewritten to 0 before it takes over; with 2 waiting, it stays
        // 3. Returning true marks the waiting task as one to replace.
        SByteArgs before;
        if (GetTaskArgs<kTaskAnalysisUpdate>(queued, before) && before.value == 0)
            SetTaskArgs(TaskPayload<STaskPayload<kTaskAnalysisUpdate>>(post.task), SByteArgs{0});
        return true;
    });
}

void CPlayerTasks::PostNowPlayingUpdate() { posts::SendPost(*this, posts::NowPlayingPost()); }

void CPlayerTasks::PostReopenTrack() { posts::SendPost(*this, posts::RestartSoundPost()); }

void CPlayerTasks::PostOutputRateCheck() { posts::SendPost(*this, posts::OutputCheckPost()); }

void CPlayerTasks::PostNewsCheck(bool soon) {
    posts::SendPost(*this, posts::NoticeCheckPost(soon, CorePart().RunTime()));
}

void CPlayerTasks::PostPlayCount() {
    // Without an active list there is no entry to count; the entry's id is
    // its track's.
    if (!CorePorts().HasActiveList() || CurrentEntry() == nullptr) return;
    // The id is read now and not when the task runs, so a track change during the 3000 ms does not
    // move the count to another entry.
    posts::SendPost(*this, posts::PlayStatsPost(CurrentEntry()->id));
}

void CPlayerTasks::PostScreenMetrics(const SScreenMetrics& metrics) {
    posts::SendPost(*this, posts::ScreenMetricsPost(metrics));
}

void CPlayerTasks::PostScreenUpright() { posts::SendPost(*this, posts::ScreenUprightPost()); }

// Works on the type that PostReopenTrack posts, so it withdraws a restart that has not started
// yet.
void CPlayerTasks::DropQueuedRestarts() { CorePart().Tasks().Drop(kTaskReopenTrack); }

void CPlayerTasks::RunQueuedTasksNow(uint32_t type) { CorePart().RunQueuedNow(type); }

void OnControlEvent(const SControlEventRecord* record) {
    CPlayerCore* player = GetPlayerPart<CPlayerCore>();
    SCommandRecord command;
    if (player == nullptr || !posts::ControlEventCommand(record, command)) return;
    player->PostCommand(command.command, command.flags, command.first, command.second,
                        kDeferredCommandDelayMs);
}

namespace {

using task_bodies::WriteArgs;

// The engine restart waits this long, more while the player is busy.
constexpr uint32_t kRestartIdleDelayMs = 1000;
constexpr uint32_t kRestartBusyDelayMs = 3000;
// A volume or band change waits this long for the next step of a drag.
constexpr uint32_t kVolumeChangeDelayMs = 10;
constexpr uint32_t kEqBandGainDelayMs = 10;

}  // namespace

// The body is looked up by task type through RegisteredTaskBody, so this code does not name the
// function that does the restart. The volume and band posts below do the same.
void CPlayerTasks::PostEngineRestart(bool runNow, uint8_t value) {
    STaskPayload<kTaskEngineRestart>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskEngineRestart>(RegisteredTaskBody(kTaskEngineRestart), &payload);
    WriteArgs(payload, SRestartArgs{value});
    if (runNow) {
        CorePorts().RunEngineRestart(task);
        // Nothing else owns the task on this path, so it is released here. The qualified name
        // picks the free function over the member of the same name.
        ovix::mp::ReleaseTask(task);
        return;
    }
    // Idleness is judged once, at posting. A newer request replaces the waiting one and brings its
    // own delay.
    task->delay = CorePorts().IsIdleForRestart() ? kRestartIdleDelayMs : kRestartBusyDelayMs;
    PostTaskReplace(task);
}

void CPlayerTasks::PostVolumeChange(int32_t percent, bool fromPlatform) {
    const SVolumeArgs args{percent, static_cast<uint8_t>(fromPlatform ? 1 : 0)};
    STaskPayload<kTaskVolumeChange>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskVolumeChange>(RegisteredTaskBody(kTaskVolumeChange), &payload);
    WriteArgs(payload, args);
    task->delay = kVolumeChangeDelayMs;
    // A queued change takes the newest value: a drag posts one per step.
    TaskQueue().PostTaskMerge(task, [args](oxautil::EventObject* queued, oxautil::EventObject*) {
        // Drag steps of 40, 41 and 42 percent within the 10 ms leave one task that sets 42. The
        // callback rewrites the arguments alone and does not touch the queued task's delay; args
        // is captured by value.
        if (auto* queuedPayload = TaskPayload<STaskPayload<kTaskVolumeChange>>(queued))
            WriteArgs(queuedPayload, args);
    });
}

void CPlayerTasks::PostEqBandGain(int32_t band, float gainDb) {
    const SBandGainArgs args{band, gainDb};
    STaskPayload<kTaskEqBandGain>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskEqBandGain>(RegisteredTaskBody(kTaskEqBandGain), &payload);
    WriteArgs(payload, args);
    task->delay = kEqBandGainDelayMs;
    // A queued change takes the newest band and gain: a slider drag posts one
    // per step.
    TaskQueue().PostTaskMerge(task, [args](oxautil::EventObject* queued, oxautil::EventObject*) {
        if (auto* queuedPayload = TaskPayload<STaskPayload<kTaskEqBandGain>>(queued))
            WriteArgs(queuedPayload, args);
    });
}

}  // namespace ovix::mp
