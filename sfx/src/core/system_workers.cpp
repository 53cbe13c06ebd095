// The system object's workers: the task-record pool, the task processor, the
// file loader and the sound updater, and the operations that feed them.
#include "core/system_workers.h"

#include <chrono>
#include <cstring>
#include <new>

#include "core/builtins_table.h"
#include "oxalib/memory.h"
#include "sfx/library.h"
#include "sfx/result.h"

namespace ovix::OVIX_SFX_NS {
namespace {

// Holds a spin word; the uncontended case is one inline compare-and-swap.
class SpinHold {
public:
    explicit SpinHold(std::atomic<uint32_t>& word) noexcept : word_(word) {
        if (!oxa::threads::spin_try_acquire(word_)) oxa::threads::spin_acquire(word_);
    }
    ~SpinHold() { oxa::threads::spin_release(word_); }
    // A copy would release the same word a second time, so copying is ruled out.
    SpinHold(const SpinHold&) = delete;
    SpinHold& operator=(const SpinHold&) = delete;

private:
    std::atomic<uint32_t>& word_;
};

// How long a task for a busy sound is retried after a yield alone, and how
// long each retry waits after that.
constexpr std::chrono::microseconds kBusyYieldTime{200};
constexpr std::uint32_t kBusyWaitMs = 1;

using TaskPool = oxa::threads::thread_queue<SystemTask*, oxa::threads::spin_lock>;
// Null while there is no pool. Pooled and direct records come from the same allocator call, so a
// record made without a pool may later be pushed into one, and the other way round.
std::atomic<TaskPool*> g_task_pool{nullptr};

// Answers null when memory runs out instead of throwing; QueueTask relies on that to take its mark
// back.
SystemTask* NewRecord() {
    void* block = oxa::memory::aligned_allocate(sizeof(SystemTask), 16);
    return block != nullptr ? new (block) SystemTask{} : nullptr;
}

void DeleteRecord(SystemTask* task) { oxa::memory::aligned_free(task); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Task-record pool

void CreateTaskPool() {
    if (g_task_pool.load(std::memory_order_acquire) != nullptr) return;
    // If this allocation fails the pointer stays null, and AllocTask and FreeTask work with the
    // allocator alone.
    g_task_pool.store(new (std::nothrow) TaskPool(), std::memory_order_release);
}

void DeleteTaskPool() {
    // Null is swapped in first, so calls that load the pointer from here on bypass the pool while
    // it is emptied.
    TaskPool* pool = g_task_pool.exchange(nullptr, std::memory_order_acq_rel);
    if (pool == nullptr) return;
    {
        oxa::threads::unique_lock<oxa::threads::spin_lock> g(pool->mutex());
        auto& queue = pool->container();
        while (!queue.empty()) {
            DeleteRecord(queue.front());
            queue.pop();
        }
    }
    // The lock lives inside the pool, so the block above has to release it before the pool is
    // deleted.
    delete pool;
}

SystemTask* AllocTask() {
    if (TaskPool* pool = g_task_pool.load(std::memory_order_acquire)) {
        oxa::threads::unique_lock<oxa::threads::spin_lock> g(pool->mutex());
        auto& queue = pool->container();
        // A recycled record still carries the sound, kind and links of its last use, so it is
        // reset before it is handed out.
        if (!queue.empty()) {
            SystemTask* task = queue.front();
            queue.pop();
            *task = SystemTask{};
            return task;
        }
    }
    // Reached with no pool or an empty one. The spin lock is already released here, so other
    // threads do not spin while the allocator works.
    return NewRecord();
}

// The record must already be out of its list: the pool hands it out again, and its links are then
// overwritten. Null is ignored.
void FreeTask(SystemTask* task) {
    if (task == nullptr) return;
    if (TaskPool* pool = g_task_pool.load(std::memory_order_acquire)) {
        oxa::threads::unique_lock<oxa::threads::spin_lock> g(pool->mutex());
        try {
            pool->container().push(task);
            return;
        } catch (...) {
            // No room to keep it: free it below.
        }
    }
    DeleteRecord(task);
}

// ---------------------------------------------------------------------------------------------
// Task processor

void CSystem::TaskProcessor::List::PushBack(SystemTask* task) {
    // The links are part of the record, so it can be in one list at a time; appending a record
    // that is still listed would break the other list. The caller provides the locking.
    task->owner = this;
    task->next = nullptr;
    task->prev = last;
    if (last != nullptr)
        last->next = task;
    else
        first = task;
    last = task;
}

// The task must be in this list, since a missing neighbour is taken to mean the list's own end.
// With A, B, C, removing B links A to C; removing a sole record sets both first and last to null.
void CSystem::TaskProcessor::List::Remove(SystemTask* task) {
    if (task->prev != nullptr)
        task->prev->next = task->next;
    else
        first = task->next;
    if (task->next != nullptr)
        task->next->prev = task->prev;
    else
        last = task->prev;
    task->owner = nullptr;
    task->prev = task->next = nullptr;
}

SystemTask* CSystem::TaskProcessor::List::PopFront() {
    SystemTask* task = first;
    if (task != nullptr) Remove(task);
    return task;
}

CSystem::TaskProcessor::~TaskProcessor() {
    // Records still listed (the sounds are not touched any more).
    for (List* list : {&pending_, &pass_})
        while (SystemTask* task = list->PopFront()) FreeTask(task);
}

std::uint32_t CSystem::TaskProcessor::run() {
    // When the busy passes in a row began, while `busy`. (A time and a flag
    // rather than an optional: g++ at -Os, the MinSizeRel build's level, warns
    // that the optional's time may be read unset, which it never is.)
    std::chrono::steady_clock::time_point busy_since{};
    bool busy = false;
    while (sleep_unless_stopped(0)) {
        const bool reposted = RunPass();
        {
            SpinHold g(lists_lock_);
            // Checked and paused under the lock that Post appends with, so no wake-up is lost: a
            // post either comes before the check and is seen, or finds paused_ set and resumes the
            // runner.
            if (pending_.Empty()) {
                paused_ = true;
                pause();
            }
        }
        if (!reposted) {
            busy = false;
            continue;
        }
        // A busy sound's task waits for its lock, pass after pass. The holder
        // is mostly a render of one block, done in microseconds: a yield lets
        // it finish. Past that it is in longer work or descheduled, perhaps
        // waiting for this very core: a yield alone would spin the whole hold
        // here, so each pass from then on waits a millisecond.
        const auto now = std::chrono::steady_clock::now();
        // Only the first busy pass in a row sets the start time, so the yield period covers the
        // whole wait and not each pass.
        if (!busy) {
            busy_since = now;
            busy = true;
        }
        // For example, busy passes 0, 80 and 190 microseconds after the first only yield, while
        // one at 250 waits a millisecond.
        if (now - busy_since < kBusyYieldTime) {
            oxa::threads::yield();
        } else {
            // The answer is not needed, because the loop's condition tests for a stop again.
            wait_stop_request(kBusyWaitMs);
        }
    }
    return 0;
}

void CSystem::TaskProcessor::Post(SystemTask* task) {
    bool wake;
    {
        SpinHold g(lists_lock_);
        pending_.PushBack(task);
        // The first poster to find the runner paused clears the flag, so posts that follow before
        // it wakes do not resume it a second time.
        wake = paused_;
        paused_ = false;
    }
    // Waking costs a lock and a broadcast: only a paused runner needs it.
    if (wake) resume();
}

// The task goes to the pending list, not back to the pass list. The running pass therefore ends
// instead of circling on a busy sound, and the flag tells run() to slow down.
void CSystem::TaskProcessor::Repost(SystemTask* task) {
    reposted_ = true;
    Post(task);
}

// Holds the pass lock to the end, which is what lets Cancel wait for a running task. The lock is
// recursive, so a task that cancels a sound's tasks on this thread does not block itself. Lock
// order here and in Cancel: pass lock, then lists lock.
bool CSystem::TaskProcessor::RunPass() {
    oxa::threads::unique_lock<oxa::threads::recursive_mutex> pass(pass_lock_);
    {
        // The pending list is emptied in one go and the spin lock dropped before a task runs,
        // since tasks may post. What they post waits for the next pass.
        SpinHold g(lists_lock_);
        while (SystemTask* task = pending_.PopFront()) pass_.PushBack(task);
    }
    reposted_ = false;
    // The pass list is touched only under the pass lock (here and in Cancel).
    while (SystemTask* task = pass_.PopFront()) system_.RunTask(task);
    return reposted_;
}

// Waits for a running pass, whose fill or fade task may be blocked on this sound's lock; a caller
// holding that lock would therefore deadlock. Both lists are searched, as one sound can have a
// task of each kind queued.
void CSystem::TaskProcessor::Cancel(ISystemVoice* sound) {
    std::vector<SystemTask*> removed;
    {
        oxa::threads::unique_lock<oxa::threads::recursive_mutex> pass(pass_lock_);
        SpinHold g(lists_lock_);
        for (List* list : {&pass_, &pending_}) {
            for (SystemTask* task = list->first; task != nullptr;) {
                // Remove clears the record's links, so the successor is read first.
                SystemTask* next = task->next;
                if (task->sound == sound) {
                    list->Remove(task);
                    try {
                        removed.push_back(task);
                    } catch (...) {
                        // With no room to remember the record, it goes straight to the allocator
                        // here.
                        DeleteRecord(task);
                    }
                }
                task = next;
            }
        }
    }
    // Done after both locks are released, so the pool's lock is not nested inside them.
    for (SystemTask* task : removed) FreeTask(task);
}

// Looks at the pending list alone, because a finished pass leaves the pass list empty. Each record
// is popped under the spin lock but its sound is locked outside it, as a voice lock may be held
// for long.
void CSystem::TaskProcessor::DropPending() {
    for (;;) {
        SystemTask* task;
        {
            SpinHold g(lists_lock_);
            task = pending_.PopFront();
        }
        if (task == nullptr) break;
        ISystemVoice* sound = task->sound;
        sound->LockVoice();
        sound->PendingRequests().store(0);
        sound->UnlockVoice();
        FreeTask(task);
    }
}

bool CSystem::RunTaskPass() { return tasks_ ? tasks_->RunPass() : false; }

void CSystem::PostKind(ISystemVoice* sound, uint32_t kind) {
    if (sound == nullptr) return;
    // fetch_or answers the marks from before the call. With marks 2 and kind 4 it answers 2, so
    // the task is queued and the marks become 6; a second post of kind 4 gets 6 and stops here.
    if ((sound->PendingRequests().fetch_or(kind) & kind) != 0) return;  // already queued
    QueueTask(sound, kind);
}

// Expects the caller to have set the mark for this kind. Without a task processor or a record it
// clears the mark again, since a mark with no task behind it would block later posts of that kind.
void CSystem::QueueTask(ISystemVoice* sound, uint32_t kind) {
    SystemTask* task = tasks_ ? AllocTask() : nullptr;
    if (task == nullptr) {
        sound->PendingRequests().fetch_and(~kind);  // nothing queued: allow a later post
        return;
    }
    task->sound = sound;
    task->kind = kind;
    tasks_->Post(task);
}

void CSystem::PostPositionalTask(ISystemVoice* sound) {
    if (sound == nullptr) return;
    if ((sound->VoiceStatus() & kVoicePlaying) == 0) {
        sound->ChangeVoiceStatus(kVoicePositionalDeferred, 0);  // Play posts it
        return;
    }
    PostKind(sound, kTaskPositional);
}

void CSystem::PostFillTask(ISystemVoice* sound) { PostKind(sound, kTaskFill); }
void CSystem::PostChangeTask(ISystemVoice* sound) { PostKind(sound, kTaskChange); }
void CSystem::PostFadeTask(ISystemVoice* sound) { PostKind(sound, kTaskFade); }

// The records go before the marks. The other way round, a post in between could queue a task that
// Cancel then removes, leaving its mark set and later posts refused.
void CSystem::CancelTasks(ISystemVoice* sound) {
    if (sound == nullptr) return;
    if (tasks_) tasks_->Cancel(sound);
    sound->LockVoice();
    sound->PendingRequests().store(0);
    sound->UnlockVoice();
}

// Positional and change tasks only try the sound's lock and are posted again when it is busy; fill
// and fade tasks wait for it. A reposted record is back in a list, so those paths return and skip
// the FreeTask at the end.
void CSystem::RunTask(SystemTask* task) {
    ISystemVoice* sound = task->sound;
    switch (task->kind) {
        case kTaskPositional:
            if (!sound->TryLockVoice()) {
                // The mark stays set, so further requests of this kind merge into the waiting
                // task.
                tasks_->Repost(task);
                return;
            }
            // Cleared before the work starts, so a request made during the update queues a new
            // task instead of being lost.
            sound->PendingRequests().fetch_and(~kTaskPositional);
            sound->UpdatePositional();
            // Marks the change request the way PostKind does, so it is queued at most once. It
            // runs in a later pass, because the current one has already taken its tasks.
            if ((sound->VoiceStatus() & kVoiceChild) != 0 &&
                (sound->PendingRequests().fetch_or(kTaskChange) & kTaskChange) == 0)
                QueueTask(sound, kTaskChange);
            sound->UnlockVoice();
            break;
        case kTaskFill: {
            sound->LockVoice();
            SAudioBuffer* buffer = sound->TakeFreeBuffer();
            // No buffer means that the stream lock was not taken either, so only the mark and the
            // voice lock are given back.
            if (buffer == nullptr) {
                sound->PendingRequests().fetch_and(~kTaskFill);
                sound->UnlockVoice();
                break;
            }
            // Decode without the sound lock, so the render pass is not held up.
            sound->UnlockVoice();
            sound->FillBuffer(buffer);
            sound->UnlockStream();
            sound->LockVoice();
            // The mark stays set during the decode, so fill requests made meanwhile are merged. It
            // is cleared before FinishFill, so that a fill posted from there on is accepted.
            sound->PendingRequests().fetch_and(~kTaskFill);
            sound->FinishFill(buffer);
            sound->UnlockVoice();
            break;
        }
        case kTaskChange:
            if (!sound->TryLockVoice()) {
                tasks_->Repost(task);
                return;
            }
            sound->PendingRequests().fetch_and(~kTaskChange);
            sound->ApplyToChildren();
            sound->UnlockVoice();
            break;
        case kTaskFade: {
            sound->LockVoice();
            sound->PendingRequests().fetch_and(~kTaskFade);
            // Taking the count leaves 0 behind, so the same frames are not applied twice; a count
            // of 0 applies nothing.
            if (const uint32_t frames = sound->TakePendingFadeFrames())
                sound->ApplyFadeFrames(frames);
            sound->UnlockVoice();
            break;
        }
        default:
            break;
    }
    FreeTask(task);
}

// ---------------------------------------------------------------------------------------------
// File loader

std::uint32_t CSystem::FileLoader::run() {
    for (;;) {
        if (!sleep_unless_stopped(0)) break;  // blocks while paused
        system_.RunLoaderPass(false);
        // Spaces the passes 50 ms apart, which also sets the pace at which voices that are not yet
        // collectable are tried again.
        if (wait_stop_request(50)) break;
    }
    return 0;
}

bool CSystem::FileLoader::Queue(const Item& item) {
    oxa::threads::unique_lock<oxa::threads::mutex> g(lock_);
    try {
        input_.push_back(item);
    } catch (...) {
        return false;
    }
    // Resumed under the lock that RunLoaderPass pauses with, so a pause decided on an empty queue
    // cannot come after this item and leave it waiting.
    resume();
    return true;
}

uint32_t CSystem::LoadFiles(const SLoadRequestList* list) {
    if (list == nullptr) return result::kBadArgument;
    // Tested before the array pointer, so an empty list may have a null array.
    if (list->count == 0) return result::kOk;
    if (list->requests == nullptr) return result::kBadArgument;
    for (uint64_t i = 0; i < list->count; ++i) {
        const SLoadRequest& request = list->requests[i];
        if (loader_) {
            FileLoader::Item item{false, nullptr, request};
            if (loader_->Queue(item)) continue;
        }
        // A request that cannot be queued is answered through the result queue, so the call still
        // returns kOk and the host learns of the failure in DispatchLoadResults.
        PushResult(result::kBadArgument, request.sound);
    }
    return result::kOk;
}

// Runs the callbacks on the calling thread until the queue is empty, including results that arrive
// meanwhile. A null callback leaves the results queued.
uint32_t CSystem::DispatchLoadResults(LoadResultCallback callback, void* user) {
    if (callback == nullptr) return result::kOk;
    for (;;) {
        FileLoaderResult next;
        {
            oxa::threads::unique_lock<oxa::threads::spin_lock> g(load_results_.mutex());
            auto& queue = load_results_.container();
            if (queue.empty()) break;
            next = queue.front();
            queue.pop();
        }
        // Outside the spin flag: the callback may load again.
        callback(next.code, next.sound, user);
    }
    return result::kOk;
}

void CSystem::PushResult(uint32_t code, ISound* sound) {
    oxa::threads::unique_lock<oxa::threads::spin_lock> g(load_results_.mutex());
    try {
        load_results_.container().push(FileLoaderResult{code, sound});
    } catch (...) {
        // No memory for the record: the result is lost.
    }
}

void CSystem::LoadOne(const SLoadRequest& request) {
    auto sound_voice = Builtins().sound_voice;
    ISound* sound = nullptr;
    ISystemVoice* voice = nullptr;
    if (request.sound != nullptr && sound_voice != nullptr) {
        voice = sound_voice(request.sound);
        const uint32_t kind = voice != nullptr ? voice->VoiceKind() : 0;
        // Only sounds can be opened. For a voice of another kind, a new object is created from
        // request.id below, as if no sound had been given.
        if (kind == 2 || kind == 3)
            sound = request.sound;
        else
            voice = nullptr;
    }
    if (voice == nullptr) {
        void* created = nullptr;
        if (ILibrary::QueryInterface(&request.id, &created) != result::kOk || created == nullptr) {
            PushResult(result::kNoMemory, nullptr);
            return;
        }
        sound = static_cast<ISound*>(created);
        voice = sound_voice != nullptr ? sound_voice(sound) : nullptr;
    }
    void* named_system = nullptr;
    // Copied bytewise because the pointer sits inside a raw byte record, where its alignment is
    // not assured.
    std::memcpy(&named_system, request.open_record + kOpenRecordSystemOffset, sizeof(named_system));
    uint32_t code = result::kBadArgument;
    // A record that names another system is not opened and keeps the code "bad argument". The
    // sound goes back with the result either way, so the host also gets hold of one created here.
    if (voice != nullptr && named_system == static_cast<void*>(Interface()))
        code = voice->OpenSound(request.open_record, sizeof(request.open_record));
    PushResult(code, sound);
}

void CSystem::RunLoaderPass(bool finalise) {
    if (!loader_) return;
    std::deque<FileLoader::Item> work;
    {
        oxa::threads::unique_lock<oxa::threads::mutex> g(loader_->lock_);
        // The queue is swapped out so that loads and releases run without the loader's lock, which
        // Queue takes on other threads. The worker pauses only on a pass that found nothing.
        work.swap(loader_->input_);
        if (work.empty() && !finalise) loader_->pause();
    }
    std::vector<FileLoader::Item> kept;
    for (const FileLoader::Item& item : work) {
        if (item.release) {
            ISystemVoice* voice = item.voice;
            const uint32_t kind = voice->VoiceKind();
            // Has to come before the voice is locked, because cancelling waits for a task pass
            // that may need this very lock.
            if (kind == 2 || kind == 3) CancelTasks(voice);
            voice->LockVoice();
            if (voice->IsCollectable(false)) {
                voice->ChangeVoiceStatus(kVoiceReleasing, 0);
                // Unlocked first, since ReleaseVoice drops the last reference and the voice with
                // its lock may be gone afterwards.
                voice->UnlockVoice();
                voice->ReleaseVoice();
            } else {
                voice->UnlockVoice();
                try {
                    kept.push_back(item);
                } catch (...) {
                    // No memory to keep it: it stays unreleased.
                }
            }
            continue;
        }
        // On the final pass load requests are skipped and no result is pushed for them.
        if (!finalise) LoadOne(item.request);
    }
    for (const FileLoader::Item& item : kept) loader_->Queue(item);
}

bool CSystem::DeferRelease(ISystemVoice* voice) {
    if (voice == nullptr || !loader_) return false;
    FileLoader::Item item{};
    item.release = true;
    item.voice = voice;
    return loader_->Queue(item);
}

// ---------------------------------------------------------------------------------------------
// Sound updater

std::uint32_t CSystem::SoundUpdater::run() {
    for (;;) {
        if (!sleep_unless_stopped(0)) break;  // blocks while no sound is listed
        RunPass();
        if (wait_stop_request(10)) break;
    }
    return 0;
}

// Waits for a running pass through the lock, then forgets the sounds so that no later pass reaches
// them.
void CSystem::SoundUpdater::on_stop() {
    oxa::threads::unique_lock<oxa::threads::mutex> g(lock_);
    sounds_.clear();
}

void CSystem::SoundUpdater::Add(ISystemVoice* sound) {
    oxa::threads::unique_lock<oxa::threads::mutex> g(lock_);
    // Keeps a sound listed once, so a single Remove is enough to take it out.
    for (ISystemVoice* listed : sounds_)
        if (listed == sound) return;
    try {
        sounds_.push_back(sound);
    } catch (...) {
        return;
    }
    resume();
}

// RunPass holds the same lock for its whole length, so once this returns no pass touches the
// sound. Removing the last sound pauses the worker until Add resumes it.
void CSystem::SoundUpdater::Remove(ISystemVoice* sound) {
    oxa::threads::unique_lock<oxa::threads::mutex> g(lock_);
    for (auto it = sounds_.begin(); it != sounds_.end(); ++it) {
        if (*it == sound) {
            sounds_.erase(it);
            if (sounds_.empty()) pause();
            return;
        }
    }
}

void CSystem::SoundUpdater::RunPass() {
    oxa::threads::unique_lock<oxa::threads::mutex> g(lock_);
    for (ISystemVoice* sound : sounds_) {
        // Only tried: a thread that holds the sound's lock may be waiting for lock_ in Add or
        // Remove, and blocking here would deadlock with it.
        if (!sound->TryLockVoice()) continue;  // busy: next pass
        sound->RequestPositionalUpdate();
        sound->UnlockVoice();
    }
}

void CSystem::RunSoundUpdaterPass() {
    if (updater_) updater_->RunPass();
}

void CSystem::AddToSoundUpdater(ISystemVoice* sound) {
    if (sound != nullptr && updater_) updater_->Add(sound);
}

void CSystem::RemoveFromSoundUpdater(ISystemVoice* sound) {
    if (sound != nullptr && updater_) updater_->Remove(sound);
}

// ---------------------------------------------------------------------------------------------
// Starting the workers and pumping them

void CSystem::StartWorkers() {
    loader_.reset(new (std::nothrow) FileLoader(*this));
    tasks_.reset(new (std::nothrow) TaskProcessor(*this));
    if ((flags_ & kSystemNoSoundUpdater) == 0)
        updater_.reset(new (std::nothrow) SoundUpdater(*this));
    // Without threads the workers still exist and collect work, and the host's calls to Update run
    // their passes.
    if ((flags_ & kSystemNoThreads) != 0) return;
    // A worker whose thread could not be started is dropped: nothing would run it.
    if (loader_ && loader_thread_.Start("sfx:file_proc", *loader_) != result::kOk) loader_.reset();
    if (tasks_ && tasks_thread_.Start("sfx:task_proc", *tasks_) != result::kOk) tasks_.reset();
    if (updater_ && updater_thread_.Start("sfx:snd_updater", *updater_) != result::kOk)
        updater_.reset();
}

// Does nothing when the threads run. Otherwise the loader goes first, so tasks posted while a
// sound opens run in the same call; requests made in the updater's pass, like reposted tasks, wait
// for the next Update.
uint32_t CSystem::Update() {
    if ((flags_ & kSystemNoThreads) == 0) return result::kOk;
    RunLoaderPass(false);
    RunTaskPass();
    RunSoundUpdaterPass();
    return result::kOk;
}

}  // namespace ovix::OVIX_SFX_NS
