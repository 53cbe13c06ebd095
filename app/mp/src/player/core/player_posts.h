// The player tasks that the player's options and states post, and the
// commands they send: the argument layouts of those task types, how each post
// is built (its type, payload, rule and delay, decided here once), and the
// steps that find and unlink queued tasks under the queue's mutex.
//
// A post is built into an SPost and handed to SendPost with the queue that
// takes it: the player (its PostTask family) in the program, a bare
// CTaskQueue in the tests, so both run the same decisions.
//
// Threads: building and sending run on any thread; the Take… functions lock
// the queue's mutex themselves; bodies run on the main thread.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "oxalib/interfaces.h"
#include "oxautil/eventobject.h"
#include "player/tasks/task_types.h"
#include "util/player_context.h"
#include "util/user_data.h"

namespace ovix::mp {

// Flags of a command (task 15).
enum ECommandFlag : uint32_t {
    kCommandPlatform = 0x01,  // ordinary request
    kCommandAtOnce = 0x04,    // run by the poster, never queued
    kCommandCancel = 0x10,    // cancel instead of post (with kCommandAtOnce)
};

// Command ids this code sends.
enum ECommandId : int32_t {
    kCommandPlay = 1,
    kCommandTypedCharacter = 14,
    kCommandLibraryRescan = 32,  // rescans the library
    kCommandHardwareKey = 40,
};
// The library rescan's second argument that asks for the sources of the
// start's source paths.
inline constexpr int32_t kRescanSourcePaths = -2;

// The command record after the body (task 15).
struct SCommandRecord {
    int32_t command = 0;
    uint32_t flags = 0;
    int32_t first = 0;
    int32_t reserved = 0;
    int64_t second = 0;
};

// The arguments of a named command (task 57); the buffer is the payload's
// owned member.
struct SNamedCommandArgs {
    const char* name = nullptr;  // a string of the program, not copied
};

// The arguments of a posted call (task 62); the call's records are the
// payload's owned member.
struct SPostedCallArgs {
    util::IPlayerContext::MainCall function = nullptr;
    const void* key = nullptr;  // the key given, else the function
};

// Screen metrics (task 4): scale, size in pixels, safe-area insets and the
// tablet flag.
struct SScreenMetrics {
    float scale = 1.0f;
    int32_t width = 0;
    int32_t height = 0;
    int32_t insetTop = 0;
    int32_t insetLeft = 0;
    int32_t insetBottom = 0;
    int32_t insetRight = 0;
    uint8_t tablet = 0;
};

// One byte (tasks 3 and 72).
struct SByteArgs {
    uint8_t value = 0;
};

// A play to count (task 108).
struct SPlayStatsArgs {
    uint64_t entryId = 0;
    uint8_t count = 0;
};

// What the main-screen control widget hands its callback.
struct SControlEventRecord {
    bool hasCode = false;
    uint32_t code = 0;
    int64_t value = 0;
};

// Writes and reads the arguments of a payload; sizes are checked when built.
template <uint32_t Type, class Args>
void SetTaskArgs(STaskPayload<Type>* payload, const Args& args) {
    static_assert(std::is_trivially_copyable_v<Args> && sizeof(Args) <= sizeof(payload->args),
                  "arguments do not fit the type's payload");
    std::memcpy(payload->args, &args, sizeof args);
}
// The arguments of a task of the type, or false when the node is not one
// (wrong type, size or no payload).
template <uint32_t Type, class Args>
bool GetTaskArgs(oxautil::EventObject* task, Args& args) {
    static_assert(std::is_trivially_copyable_v<Args> &&
                  sizeof(Args) <= sizeof(STaskPayload<Type>::args));
    const auto* payload = TaskPayload<STaskPayload<Type>>(task);
    if (payload == nullptr) return false;
    std::memcpy(&args, payload->args, sizeof args);
    return true;
}

namespace posts {

// A built post: the task, whether it replaces queued ones of its type, and
// its delay. A null task posts nothing.
struct SPost {
    oxautil::EventObject* task = nullptr;
    bool replace = false;
    uint32_t delayMs = 0;
};

// Hands a built post to a queue by its rule.
template <class Queue>
void SendPost(Queue& queue, const SPost& post) {
    if (post.task == nullptr) return;
    if (post.replace) {
        post.task->delay = post.delayMs;
        queue.PostTaskReplace(post.task);
    } else if (post.delayMs != 0) {
        queue.PostTaskDelayed(post.task, post.delayMs);
    } else {
        queue.PostTask(post.task);
    }
}

// What PostCommand does with its flags.
enum class ECommandAction { kQueue, kRunAtOnce, kCancelQueued, kNothing };
ECommandAction CommandAction(uint32_t flags);

SPost CommandPost(const SCommandRecord& record, int32_t delayMs);
// Takes the buffer.
SPost NamedCommandPost(const char* name, std::vector<uint8_t>* buffer, int32_t delayMs);
// Takes the call's records.
SPost CallPost(util::IPlayerContext::MainCall function, const void* key, UserDataList args,
               uint32_t delayMs);
// Takes the reference (null clears, 250 ms later).
SPost LyricsPost(ovix::IRefCounted* lyrics);
SPost RatingRefreshPost();
SPost AnalysisUpdatePost(uint8_t flags);
SPost NowPlayingPost();
// Task 73 (replacing): the album-art item is refreshed.
SPost AlbumArtRefreshPost();
// Task 68, 5000 ms: the task owns one reference of the sound and drops it
// when it is released (run or discarded).
SPost SoundReleasePost(ovix::IRefCounted* sound);
SPost RestartSoundPost();
SPost OutputCheckPost();
// 10000 ms when soon; else 600000 ms during the first 600000 ms of running
// time and 60000 ms after.
SPost NoticeCheckPost(bool soon, int64_t runTimeMs);
SPost PlayStatsPost(uint64_t entryId);
SPost ScreenMetricsPost(const SScreenMetrics& metrics);
SPost ScreenUprightPost();

// Unlinks, under the queue's mutex, the queued commands with the id, the
// queued calls with the function and key, or the first queued task of a type.
// The caller releases what it got.
oxautil::EventQueue::event_list TakeQueuedCommands(oxautil::EventQueue& queue, int32_t command);
oxautil::EventQueue::event_list TakeQueuedCalls(oxautil::EventQueue& queue,
                                                util::IPlayerContext::MainCall function,
                                                const void* key);
oxautil::EventObject* TakeFirstQueued(oxautil::EventQueue& queue, uint32_t type);
// Releases every task of the list.
void ReleaseTasks(oxautil::EventQueue::event_list& tasks);

// The command a control event sends: 14 with the code's low 16 bits and the
// value, or 40 with the value; false without a record.
bool ControlEventCommand(const SControlEventRecord* record, SCommandRecord& command);

}  // namespace posts

// The main-screen control widget's callback: sends the event's command to the
// player (1 ms later); nothing without a player or a record. Main thread.
void OnControlEvent(const SControlEventRecord* record);

}  // namespace ovix::mp
