#include "online/task_processor.h"

#include "oxalib/thread.h"

namespace ovix::mp {

CTaskProcessor::CTaskProcessor() : CThread(kWaitMs, kThreadName) {}

CTaskProcessor::~CTaskProcessor() { Stop(); }

bool CTaskProcessor::Start() { return CThread::Start(); }

void CTaskProcessor::Stop() {
    CThread::Stop();
    flags_ = 0;
}

void CTaskProcessor::OnStart() {
    last_tick_ = oxa::time::monotonic_ms();
    elapsed_ = 0;
}

bool CTaskProcessor::RunOnce() {
    const uint64_t now = oxa::time::monotonic_ms();
    elapsed_ = static_cast<int32_t>(now - last_tick_);
    last_tick_ = now;
    // Nothing is queued and no job runs: sleep until woken or stopped, so an
    // idle processor costs no wake-ups. The paused byte records it.
    flags_ = 1;
    if (thread_worker* worker = GetWorker()) worker->pause();
    return true;
}

}  // namespace ovix::mp
