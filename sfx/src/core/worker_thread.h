// One owner for a named foundation thread that runs a body: the renderer's,
// the file writer's and the system's workers all start, stop and free their
// threads through it, so the failure paths (a thread the system refuses, a
// stop before any start, a second stop, a stop from the thread itself) are
// handled once.
//
// The body is not owned: it must outlive the thread, that is until Stop
// answers true or the owner is destroyed. Start, Stop and destruction belong
// to the owner and are not synchronised with each other; RequestStop and
// Running may come from any thread that knows the owner is alive.
#pragma once

#include <pthread.h>

#include <cstdint>
#include <memory>

#include "oxalib/reference_counted.h"
#include "oxalib/thread.h"
#include "sfx/build.h"
#include "sfx/result.h"

namespace ovix::OVIX_SFX_NS {

class WorkerThread : public oxa::noncopyable {
public:
    WorkerThread() = default;
    // Stops the thread. On the thread itself it can be neither joined nor
    // freed, and its body may be gone already (the owners call Stop first,
    // which asked for the stop): the thread object is then left to the
    // thread, and the system reclaims the thread when it ends.
    ~WorkerThread() {
        if (thread_ == nullptr) return;
        if (!IsCurrent() && Stop()) return;
        pthread_detach(thread_->handle());
        static_cast<void>(thread_.release());
    }

    // Runs `body` on a new thread called `name`. kOk when it started;
    // kAlreadyRegistered while a thread is held; kNoMemory when the thread
    // object could not be made; kFailed when the system refused the thread.
    // After a failure nothing is held and the body was neither run nor disposed.
    uint32_t Start(const char* name, oxa::threads::thread_func& body) {
        if (thread_ != nullptr) return result::kAlreadyRegistered;
        try {
            thread_.reset(new oxa::threads::thread(nullptr, name));
        } catch (...) {
            return result::kNoMemory;
        }
        thread_->set_func(&body);
        if (!thread_->start()) {
            thread_.reset();
            return result::kFailed;
        }
        return result::kOk;
    }

    // Asks the body to stop, waking it if paused; does not wait.
    void RequestStop() noexcept {
        if (thread_ != nullptr) thread_->request_stop();
    }

    // Asks the body to stop, joins the thread and drops it (the body's dispose
    // hook runs). True when no thread is held afterwards, also when none was.
    // On the thread itself, or when the join fails, the stop is only asked for
    // and the thread stays held for a later Stop: false.
    bool Stop() {
        if (thread_ == nullptr) return true;
        thread_->request_stop();
        if (IsCurrent()) return false;
        if (thread_->join() != 0) return false;
        thread_->set_func(nullptr);
        thread_.reset();
        return true;
    }

    bool Running() const noexcept { return thread_ != nullptr; }
    // The thread object; null while none is held.
    oxa::threads::thread* Thread() const noexcept { return thread_.get(); }

private:
    bool IsCurrent() const noexcept {
        return oxa::threads::current_thread() == thread_.get() ||
               oxa::threads::equal(thread_->handle(), oxa::threads::current());
    }

    std::unique_ptr<oxa::threads::thread> thread_;
};

}  // namespace ovix::OVIX_SFX_NS
