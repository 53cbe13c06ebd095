#include "player/core/background_updater.h"

#include <exception>

#include "oxalib/oxalcp/log.h"
#include "oxalib/thread.h"
#include "player/core/player_lock.h"
#include "services/app_log.h"

namespace ovix::mp {

namespace {

constexpr const char* kThreadName = "mp:main_bg";
// The frames run below the normal priority: level 6 of 0..12, the default policy.
constexpr int kThreadPriority = 6;
constexpr int kKeepPolicy = 0;
// The base class's flag byte for this worker.
constexpr uint8_t kUpdaterFlags = 1;

}  // namespace

CPlayerPassiveUpdater::CPlayerPassiveUpdater(IBackgroundFrameHost& host, Waiter waiter)
    : util::thread::CThread(0, kThreadName), host_(host), waiter_(std::move(waiter)) {
    flags_ = kUpdaterFlags;
}

CPlayerPassiveUpdater::~CPlayerPassiveUpdater() { Stop(); }

bool CPlayerPassiveUpdater::RunOnce() {
    uint32_t interval = kBackgroundFrameMs;
    try {
        PlayerLockScope lock;
        host_.RunFrame();
        interval = host_.GetFrameIntervalBackground();
    } catch (const std::exception& e) {
        // A frame that throws must not end the thread: the next one may succeed.
        if (oxalcp::CLog* log = util::GetLogger())
            log->error("MP", "background frame failed: %s", e.what());
    }
    if (waiter_) {
        waiter_(interval);
    } else if (thread_worker* worker = GetWorker()) {
        worker->wait_stop_request(interval);
    }
    return true;
}

void CPlayerPassiveUpdater::OnStart() {
    if (oxa::threads::thread* self = oxa::threads::current_thread())
        self->set_priority(kThreadPriority, kKeepPolicy);
    MarkMainThread();
}

void CPlayerPassiveUpdater::OnStop() { SetMainThread(false); }

}  // namespace ovix::mp
