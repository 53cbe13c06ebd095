#include "online/task_processor.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <utility>
#include <vector>

#include "online/genai.h"
#include "online/task_log.h"
#include "ovixsql/sql.h"
#include "oxalib/thread.h"

namespace ovix::mp {

namespace {

using QueueLock = oxa::threads::unique_lock<oxa::threads::mutex>;

// The processor thread's level on the foundation's 0..12 scale.
constexpr int kProcessorPriority = 3;

// Run at a stop rather than dropped: a queued commit holds written data, a
// queued rating write the rating the user just gave (it waits a second for
// the last of a quick series of taps), a queued clean-up keeps the library
// tidy.
bool RunsAtStop(uint32_t type) {
    return type == kBgCommitTransaction || type == kBgSetRating || type == kBgRemoveOrphans;
}

}  // namespace

CTaskProcessor::CTaskProcessor()
    : CThread(kWaitMs, kThreadName), pool_(std::make_unique<oxa::threads::thread_pool>()) {}

CTaskProcessor::~CTaskProcessor() { Stop(); }

bool CTaskProcessor::Start() {
    QueueLock lock(wake_mutex_);
    return CThread::Start();
}

void CTaskProcessor::Stop() {
    {
        QueueLock lock(wake_mutex_);
        stopping_ = true;
    }
    CThread::Stop();  // OnStop has drained the queue on the thread
    {
        QueueLock lock(wake_mutex_);
        stopping_ = false;
    }
    flags_ = 0;
    pool_->stop_all();
    pool_->remove_all();
    // What the jobs and other threads posted meanwhile; the reap tasks among
    // it are released, and the jobs reaped here.
    DrainAtStop();
    while (!jobs_.empty()) ReapJob(*jobs_.begin());
}

void CTaskProcessor::OnStart() {
    {
        QueueLock tick(tick_mutex_);
        last_tick_ = oxa::time::monotonic_ms();
        counting_ = true;
    }
    elapsed_ = 0;
    due_ms_ = 0;
    // Wake-ups left from before (a stop's, posts while stopped): the first
    // pass takes what they announced.
    work_.Drain();
    if (oxa::threads::thread* self = oxa::threads::current_thread()) {
        self->set_priority(kProcessorPriority, 0);
    }
}

void CTaskProcessor::OnStop() {
    {
        QueueLock tick(tick_mutex_);
        counting_ = false;
    }
    DrainAtStop();
}

bool CTaskProcessor::RunOnce() {
    {
        // Posts wait while the delays are counted down, so that a task posted
        // meanwhile is not counted from before its post (see Enqueue).
        QueueLock tick(tick_mutex_);
        const uint64_t now = oxa::time::monotonic_ms();
        elapsed_ = static_cast<int32_t>(now - last_tick_);
        last_tick_ = now;
        // Time spent paused never counts against delays: nothing was delayed then.
        if (flags_ != 0) {
            flags_ = 0;
            queue_.tick(0);
        } else {
            queue_.tick(elapsed_ > 0 ? static_cast<uint32_t>(elapsed_) : 0);
        }
    }
    QueueLock lock(queue_.mutex());
    while (oxautil::EventObject* task = queue_.pop_ready()) {
        current_type_.store(static_cast<int32_t>(task->event_type), std::memory_order_release);
        lock.unlock();
        RunTask(task);
        lock.lock();
        current_type_.store(0, std::memory_order_release);
    }
    // Nothing is delayed: sleep until a post wakes the thread, so an idle
    // processor costs no wake-ups, nor one whose jobs run (each job's end
    // posts its reap task). Decided under the queue mutex, so a post that
    // follows finds the thread paused and wakes it.
    due_ms_ = 0;
    if (queue_.delayed().empty()) {
        flags_ = 1;
        if (thread_worker* worker = GetWorker()) worker->pause();
    } else {
        uint32_t least = std::numeric_limits<uint32_t>::max();
        for (const oxa::lists::dlist_node* node = queue_.delayed().first; node != nullptr;
             node = node->next)
            least = std::min(least, static_cast<const oxautil::EventObject*>(node)->delay);
        due_ms_ = least;
    }
    return true;
}

void CTaskProcessor::WaitForWork() {
    // The interval's own sleep follows, and the next pass counts the delays
    // down by the time since this one: the wait leaves that sleep out.
    const uint32_t interval = static_cast<uint32_t>(kWaitMs);
    if (due_ms_ <= interval) return;
    // One pass takes whatever was posted meanwhile.
    work_.Wait(due_ms_ - interval);
}

void CTaskProcessor::WakeForWork() { work_.Post(); }

void CTaskProcessor::RunTask(oxautil::EventObject* task) {
    if (task->event_data != nullptr && task->event_size >= sizeof(STaskHead)) {
        const TaskHandler handler = static_cast<const STaskHead*>(task->event_data)->handler;
        if (handler == nullptr) {
            tasklog::NoBodyOnce(task->event_type);
        } else {
            try {
                handler(*this, *task);
            } catch (...) {
                tasklog::HandlerThrew(task->event_type);
            }
        }
    }
    ReleaseTask(task);
}

void CTaskProcessor::DrainAtStop() {
    std::vector<oxautil::EventObject*> taken;
    {
        QueueLock lock(queue_.mutex());
        // The first queued task (ready list, then delayed) is also the first
        // of its type, so removing by type takes exactly it: queue order.
        while (oxautil::EventObject* first = oxautil::EventQueue::iterator(queue_).first()) {
            queue_.remove(first->event_type);
            taken.push_back(first);
        }
    }
    for (oxautil::EventObject*& task : taken) {
        if (!RunsAtStop(task->event_type)) continue;
        current_type_.store(static_cast<int32_t>(task->event_type), std::memory_order_release);
        RunTask(task);
        current_type_.store(0, std::memory_order_release);
        task = nullptr;
    }
    for (oxautil::EventObject* task : taken) ReleaseTask(task);
}

void CTaskProcessor::Post(oxautil::EventObject* task) { Enqueue(task, false); }

void CTaskProcessor::PostDelayed(oxautil::EventObject* task, uint32_t delay_ms) {
    if (task != nullptr) task->delay = delay_ms;
    Enqueue(task, false);
}

void CTaskProcessor::PostReplace(oxautil::EventObject* task) { Enqueue(task, true); }

void CTaskProcessor::PostReplaceDelayed(oxautil::EventObject* task, uint32_t delay_ms) {
    if (task != nullptr) task->delay = delay_ms;
    Enqueue(task, true);
}

void CTaskProcessor::Enqueue(oxautil::EventObject* task, bool replace) {
    if (task == nullptr) return;
    oxautil::EventQueue::event_list removed;
    {
        // The next pass counts every delay down by the time since the last
        // one, which may be long ago now that the thread sleeps until its
        // next task falls due: a delayed task posted in between gets that
        // time added, so that its delay counts from its post. Not while the
        // thread is stopped or paused: its next pass counts nothing.
        QueueLock tick(tick_mutex_);
        QueueLock lock(queue_.mutex());
        if (task->delay > 0 && counting_ && flags_ == 0) {
            const uint64_t since = oxa::time::monotonic_ms() - last_tick_;
            const uint64_t delay = task->delay + since;
            task->delay = static_cast<uint32_t>(std::min<uint64_t>(delay, UINT32_MAX));
        }
        if (replace) {
            queue_.replace(task, &removed);
        } else {
            queue_.add(task);
        }
    }
    for (oxautil::EventObject* old : removed) ReleaseTask(old);
    Wake();
}

void CTaskProcessor::Wake() {
    QueueLock lock(wake_mutex_);
    if (stopping_) return;  // the thread is ending; the task waits for the next start
    if (thread_worker* worker = GetWorker()) {
        worker->resume();
        WakeForWork();  // a thread waiting for its next delayed task
    }
}

bool CTaskProcessor::IsQueuedOrRunning(uint32_t type) {
    QueueLock lock(queue_.mutex());
    return current_type_.load(std::memory_order_acquire) == static_cast<int32_t>(type) ||
           queue_.find(type) != nullptr;
}

void CTaskProcessor::ReleaseTask(oxautil::EventObject* task) {
    if (task == nullptr) return;
    try {
        if (auto* commit = TaskPayload<SCommitTask>(*task, kBgCommitTransaction)) {
            if (commit->transaction != nullptr) commit->transaction->Release();
            commit->transaction = nullptr;
        } else if (auto* created = TaskPayload<SNewSourceTask>(*task, kBgNewSource)) {
            delete std::exchange(created->folders, nullptr);
            delete std::exchange(created->name, nullptr);
        } else if (auto* batch = TaskPayload<SRefreshBatchTask>(*task, kBgRefreshSources)) {
            delete std::exchange(batch->ids, nullptr);
        } else if (auto* rescan = TaskPayload<SRescanSourceTask>(*task, kBgRescanSource)) {
            delete std::exchange(rescan->folders, nullptr);
        } else if (auto* open = TaskPayload<SOpenExternalUrlTask>(*task, kBgOpenExternalUrl)) {
            delete std::exchange(open->url, nullptr);
        } else if (auto* scan = TaskPayload<SEnumerateNetworkTask>(*task, kBgEnumerateNetwork)) {
            delete std::exchange(scan->address, nullptr);
        } else if (auto* url = TaskPayload<SOpenUrlTask>(*task, kBgOpenUrl)) {
            delete std::exchange(url->url, nullptr);
            delete std::exchange(url->name, nullptr);
        } else if (auto* stream = TaskPayload<SOpenStreamTask>(*task, kBgOpenStream)) {
            delete std::exchange(stream->url, nullptr);
            delete std::exchange(stream->name, nullptr);
        } else if (auto* art = TaskPayload<SFileCacheTask>(*task, kBgFileCache)) {
            delete std::exchange(art->url, nullptr);
        } else if (auto* folder = TaskPayload<SListFolderTask>(*task, kBgListFolder)) {
            delete std::exchange(folder->folder, nullptr);
        } else if (auto* info = TaskPayload<SFetchStreamInfoTask>(*task, kBgFetchStreamInfo)) {
            delete std::exchange(info->url, nullptr);
        } else if (auto* lyrics = TaskPayload<SLoadLyricsTask>(*task, kBgLoadLyrics)) {
            delete std::exchange(lyrics->sourceName, nullptr);
            if (ovix::IRefCounted* tags = std::exchange(lyrics->tags, nullptr)) tags->Release();
        } else if (auto* radio = TaskPayload<SLoadRadioListTask>(*task, kBgLoadRadioList)) {
            if (ovix::IRefCounted* provider = std::exchange(radio->provider, nullptr))
                provider->Release();
        } else if (auto* art = TaskPayload<SLoadArtworkTask>(*task, kBgLoadArtwork)) {
            if (ovix::IDestroyable* handler = std::exchange(art->handler, nullptr))
                handler->Destroy();
        } else if (auto* gen = TaskPayload<SGenAiRequestTask>(*task, kBgGenAiRequest)) {
            delete std::exchange(gen->request, nullptr);
        }
    } catch (...) {
        tasklog::ReleaseThrew(task->event_type);
    }
    delete task;  // frees the payload record too
}

}  // namespace ovix::mp
