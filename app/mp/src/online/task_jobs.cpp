// The processor's jobs: short-lived threads started by handlers, tracked in
// the job set until their reap task (or a stop) joins and deletes them.
#include <cxxabi.h>

#include <atomic>
#include <cstring>
#include <new>

#include "online/task_log.h"
#include "online/task_processor.h"

namespace ovix::mp {

namespace {

// The jobs whose tasks wait while one of them runs: source work and the
// network jobs are serialised.
constexpr const char* kSourceJobNames[] = {"mp:task-new_src", "mp:task-ref_src", "mp:task-net_enum",
                                           "mp:task-net_state", "mp:task-dns_update"};

}  // namespace

// A thread task that knows its processor and its body.
class CTaskProcessor::CJob final : public oxa::threads::thread_task {
public:
    CJob(CTaskProcessor& owner, JobBody body, JobRelease release)
        : owner_(owner), body_(body), release_(release) {}
    // The thread task still holds the argument words here.
    ~CJob() override {
        if (!ran_.load(std::memory_order_acquire) && release_ != nullptr && args() != nullptr)
            release_(*args());
    }

    CTaskProcessor& owner_;
    const JobBody body_;
    // Null when the start failed: the handler then keeps what the words own.
    JobRelease release_;
    std::atomic<bool> ran_{false};
};

bool CTaskProcessor::StartJob(JobBody body, oxa::threads::task_args* args, const char* name,
                              int priority, JobRelease release, uint32_t startWaitMs) {
    if (args == nullptr) args = oxa::threads::thread_task::new_args();
    CJob* job = args != nullptr ? new (std::nothrow) CJob(*this, body, release) : nullptr;
    if (job == nullptr) {
        delete args;
        return false;
    }
    try {
        jobs_.insert(job);
    } catch (...) {
        delete args;
        delete job;
        return false;
    }
    // From here on the job owns the argument words, also when the start fails.
    if (!job->start(&CTaskProcessor::RunJob, args, name, true, priority, startWaitMs,
                    pool_.get())) {
        job->release_ = nullptr;
        ReapJob(job);
        return false;
    }
    return true;
}

bool CTaskProcessor::StartJobWith(JobBody body, std::initializer_list<uint64_t> words,
                                  const char* name, int priority, JobRelease release,
                                  uint32_t startWaitMs) {
    oxa::threads::task_args* args = oxa::threads::thread_task::new_args();
    if (args == nullptr) return false;
    for (uint64_t word : words) {
        if (!args->push_back(word)) {
            delete args;
            return false;
        }
    }
    return StartJob(body, args, name, priority, release, startWaitMs);
}

uint64_t CTaskProcessor::RunJob(oxa::threads::task_args* args, oxa::threads::thread_task* task) {
    auto* job = static_cast<CJob*>(task);
    job->ran_.store(true, std::memory_order_release);
    try {
        job->body_(job->owner_, *args);
    } catch (abi::__forced_unwind&) {
        // The thread is being ended from inside; it is still reaped.
        job->owner_.PostReap(job);
        throw;
    } catch (...) {
        tasklog::JobThrew(job->name().c_str());
    }
    // The one reap task of this job, after its body, however the body ended.
    job->owner_.PostReap(job);
    return 1;  // run once
}

void CTaskProcessor::PostReap(oxa::threads::thread_task* job) {
    SReapTask record;
    record.head.handler = &CTaskProcessor::OnReapJob;
    record.job = job;
    // Without memory for the task the job stays in the set until Stop reaps it.
    Post(NewTask(kBgReapJob, record));
}

void CTaskProcessor::OnReapJob(CTaskProcessor& processor, oxautil::EventObject& task) {
    if (SReapTask* reap = TaskPayload<SReapTask>(task, kBgReapJob)) processor.ReapJob(reap->job);
}

void CTaskProcessor::ReapJob(oxa::threads::thread_task* job) {
    if (job == nullptr) return;
    job->stop(false);
    // Without a time limit: the job is deleted only once its thread has ended.
    // 0 means the join did not complete; -1 that the pool has no thread for it.
    if (oxa::threads::thread_pool* pool = job->pool()) {
        while (pool->remove(job->id()) == 0) oxa::threads::sleep(1);
    }
    jobs_.erase(job);
    delete job;
}

oxa::threads::thread_task* CTaskProcessor::FindJob(const char* name) const {
    if (name == nullptr) return nullptr;
    for (oxa::threads::thread_task* job : jobs_) {
        if (job->name() == name) return job;
    }
    return nullptr;
}

bool CTaskProcessor::IsSourceJobRunning() const {
    for (const char* name : kSourceJobNames) {
        if (FindJob(name) != nullptr) return true;
    }
    return false;
}

}  // namespace ovix::mp
