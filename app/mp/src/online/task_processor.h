// The player's one background task thread, "mp:task_proc": the core, the
// browser, the dialogs and several services hand it slow work instead of
// doing it on the main thread. A task runs on the processor thread, or starts
// a job: a short-lived thread "mp:task-..." that the processor tracks until
// it has ended and was reaped.
//
// Threads: made and deleted with the global services (main thread, not
// started); Start and Stop come from the core's start and stop paths (one
// caller at a time); any thread may post. RunOnce, OnStart, OnStop and the
// handlers run on "mp:task_proc".
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <set>

#include "online/task_records.h"
#include "oxalib/mutex.h"
#include "oxalib/thread_pool.h"
#include "oxautil/eventobject.h"
#include "services/global_services.h"
#include "services/worker_thread.h"

namespace ovix::mp {

class CTaskProcessor final : public util::IGlobalService, public util::thread::CThread {
public:
    static constexpr const char* kThreadName = "mp:task_proc";
    static constexpr int32_t kWaitMs = 10;
    // A job thread waits this long before its body runs, ending at once when
    // asked to stop meanwhile.
    static constexpr uint32_t kJobStartWaitMs = 15;

    // A job body, on the job's own thread. It hands results back only by
    // posting tasks; the reap task is posted for it when it returns or throws.
    using JobBody = void (*)(CTaskProcessor& processor, oxa::threads::task_args& args);
    // Frees what a job's argument words own when its body never ran (a stop
    // came during the job's start wait).
    using JobRelease = void (*)(oxa::threads::task_args& args);

    CTaskProcessor();
    ~CTaskProcessor() override;

    // Starts the thread (a second Start while it runs does nothing). True.
    bool Start();
    // Stops and joins the thread and every job. Queued type-6 transactions
    // are committed and queued type-30 tasks run, on the calling thread; every
    // other queued task is released unrun. It may be started again afterwards.
    void Stop();

    // Posting, from any thread; the processor owns the task from here on.
    // Before Start and after Stop a task only waits in the queue.
    void Post(oxautil::EventObject* task);
    void PostDelayed(oxautil::EventObject* task, uint32_t delay_ms);
    // Releases every queued task of the task's type, then queues it.
    void PostReplace(oxautil::EventObject* task);
    void PostReplaceDelayed(oxautil::EventObject* task, uint32_t delay_ms);
    // Frees what the payload owns by the task's type, the payload and the
    // node. Null is ignored. Any thread.
    static void ReleaseTask(oxautil::EventObject* task);

    // For posters that merge into a queued task: they hold Queue().mutex()
    // while they find and change it (a task being run is not in the queue),
    // then call Wake after unlocking.
    oxautil::EventQueue& Queue() { return queue_; }
    void Wake();
    // Under the queue mutex: a task of the type is being run or is queued.
    bool IsQueuedOrRunning(uint32_t type);
    // The type of the task being run, 0 when none.
    int32_t GetCurrentType() const { return current_type_.load(std::memory_order_acquire); }

    // Takes the queued type-6 tasks whose transaction has this name out of
    // the queue and commits them now, in queue order, on the calling thread
    // (the settings save at close does so before its direct write).
    void CommitQueuedTransactions(const char* name);
    // The settings areas whose queued commit failed since the last call, and
    // clears them; the player adds them back to its changed-areas mask at
    // its next frame. Any thread.
    uint32_t TakeFailedCommitAreas() {
        return failed_commit_areas_.exchange(0, std::memory_order_acq_rel);
    }

    // Jobs: processor thread only (the set changes only there, and in Stop
    // after the thread has ended).
    //
    // Starts `body` on a thread named `name` at priority level `priority`
    // (0..12) with the argument words `args` (owned from here on; null for
    // none). False when it could not start: the job is gone and the handler
    // keeps what its payload owns. Once it started, what the words own is the
    // job's: its body frees it, or `release` does when the body never runs.
    // The body waits `startWaitMs` first (a stop meanwhile ends the job
    // before it runs).
    bool StartJob(JobBody body, oxa::threads::task_args* args, const char* name, int priority,
                  JobRelease release = nullptr, uint32_t startWaitMs = kJobStartWaitMs);
    // StartJob on argument words made of `words`; false, with nothing taken
    // (the handler keeps what the words stand for), when there was no memory
    // for them or the job did not start.
    bool StartJobWith(JobBody body, std::initializer_list<uint64_t> words, const char* name,
                      int priority, JobRelease release = nullptr,
                      uint32_t startWaitMs = kJobStartWaitMs);
    // A pointer as an argument word, and the pointer word `index` stands for
    // (null when the job has fewer words).
    template <class T>
    static uint64_t Word(T* pointer) {
        return reinterpret_cast<uintptr_t>(pointer);
    }
    template <class T>
    static T* WordPointer(const oxa::threads::task_args& args, size_t index) {
        return args.size() > index ? reinterpret_cast<T*>(static_cast<uintptr_t>(args[index]))
                                   : nullptr;
    }
    // A job of the processor whose name is the text, or null.
    oxa::threads::thread_task* FindJob(const char* name) const;
    // True while a source or network job runs ("mp:task-new_src",
    // "mp:task-ref_src", "mp:task-net_enum", "mp:task-net_state",
    // "mp:task-dns_update"): their tasks wait in 5000 ms steps meanwhile.
    bool IsSourceJobRunning() const;
    // Stops the job, waits until its thread has ended, drops it from the set
    // and deletes it.
    void ReapJob(oxa::threads::thread_task* job);

    // Handlers of the processor's own task types.
    static void OnCommitTransaction(CTaskProcessor& processor, oxautil::EventObject& task);
    static void OnReapJob(CTaskProcessor& processor, oxautil::EventObject& task);

    bool RunOnce() override;
    void OnStart() override;
    void OnStop() override;
    // Between passes the thread sleeps until a post wakes it or its next
    // delayed task falls due, never at every interval: a running job needs no
    // looking after (its end posts the reap task).
    void WaitForWork() override;
    void WakeForWork() override;

private:
    class CJob;

    // The job thread's function: the body once, then the reap task, whether
    // the body returned or threw.
    static uint64_t RunJob(oxa::threads::task_args* args, oxa::threads::thread_task* task);
    // Runs one task taken out of the queue (current type set around it) and
    // releases it.
    void RunTask(oxautil::EventObject* task);
    // What a stop does with the queue, taken whole at once: the type-6
    // commits and type-30 clean-ups run in queue order, then the rest is
    // released unrun.
    void DrainAtStop();
    void Enqueue(oxautil::EventObject* task, bool replace);
    // Posts the type-25 task of a job whose body has ended.
    void PostReap(oxa::threads::thread_task* job);

    // Guards last_tick_ and counting_: a pass's count of the delays, and a
    // delayed post's reading of when it was, never interleave.
    oxa::threads::mutex tick_mutex_;
    uint64_t last_tick_ = 0;  // monotonic ms at the previous pass
    bool counting_ = false;   // the thread runs: its next pass counts the delays down
    uint32_t due_ms_ = 0;     // after a pass: ms until its first delayed task is due
    // Posted by every post and by the stop; WaitForWork waits for it.
    util::thread::CWorkSignal work_;
    int32_t elapsed_ = 0;  // ms between the two latest passes
    oxautil::EventQueue queue_;
    std::set<oxa::threads::thread_task*> jobs_;  // started and not reaped yet
    std::unique_ptr<oxa::threads::thread_pool> pool_;
    std::atomic<int32_t> current_type_{0};
    std::atomic<uint32_t> failed_commit_areas_{0};
    // Guards the worker's existence for posters that wake it: Start makes the
    // worker and Stop deletes it while `stopping_` keeps posters away.
    oxa::threads::mutex wake_mutex_;
    bool stopping_ = false;
};

}  // namespace ovix::mp
