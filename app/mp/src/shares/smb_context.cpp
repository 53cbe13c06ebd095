#include "shares/smb_context.h"

#include <cerrno>
#include <new>

#include "ovixnet/module.h"
#include "oxalib/memory.h"
#include "oxalib/os.h"
#include "oxalib/thread.h"
#include "services/app_log.h"
#include "services/global_services.h"

namespace ovix::mp::smb {

namespace {

// Option word of the networking core's start record for the SMB client.
constexpr uint16_t kNetOptions = 0x202;

// Made and destroyed only on the player's start and stop path.
std::atomic<CSMBContext*> g_context{nullptr};

// The networking core's log callback; its levels are the player's module
// levels (negative ones are dropped by the sink like any other out of range).
void LogNet(int32_t level, const char* text, void*) {
    util::LogNetText(level < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(level), text);
}

CSMBContext::SRequest* HeadOf(oxautil::EventObject& event) {
    if (event.event_data == nullptr || event.event_size < sizeof(CSMBContext::SRequest)) {
        return nullptr;
    }
    return static_cast<CSMBContext::SRequest*>(event.event_data);
}

}  // namespace

bool CreateGlobalContext(int start) {
    if (start != 0) {
        ovix::net::SModuleConfig config;
        config.log = &LogNet;
        config.error = &util::LogNetError;
        config.reserved2 = kNetOptions;
        if (ovix::net::Init(&config, sizeof config) != 0) return false;
        if (g_context.load(std::memory_order_acquire) == nullptr) {
            g_context.store(new CSMBContext, std::memory_order_release);
        }
        return true;
    }
    if (CSMBContext* context = g_context.load(std::memory_order_acquire)) {
        context->Stop();
        context->DestroyThreadContexts();
        g_context.store(nullptr, std::memory_order_release);
        delete context;
    }
    ovix::net::Exit();
    return true;
}

CSMBContext* GetGlobalContext() { return g_context.load(std::memory_order_acquire); }

CSMBContext::CSMBContext() : CThread(kWaitMs, kThreadName) {}

CSMBContext::~CSMBContext() {
    Stop();
    DestroyThreadContexts();
    // Requests still queued when the thread stopped: their callers are woken
    // with nothing done.
    for (;;) {
        oxautil::EventObject* event = nullptr;
        {
            std::lock_guard<oxa::threads::mutex> lock(queue_.mutex());
            event = queue_.pop_ready();
        }
        if (event == nullptr) break;
        FinishRequest(event);
    }
}

void CSMBContext::PostRequest(oxautil::EventObject* event) {
    if (event == nullptr) return;
    // Posters on several threads may be the first: the queue mutex also
    // serialises the thread's start.
    std::lock_guard<oxa::threads::mutex> lock(queue_.mutex());
    Start();
    queue_.add(event);
    if (thread_worker* worker = GetWorker()) worker->resume();
}

bool CSMBContext::Call(oxautil::EventObject* event) {
    if (event == nullptr) return false;
    SRequest* request = HeadOf(*event);
    SThreadContext* waiter = request != nullptr ? AcquireThreadContext() : nullptr;
    if (waiter == nullptr) {
        delete event;
        return false;
    }
    request->owner = oxa::os::thread_id();
    request->waiter = waiter;
    PostRequest(event);
    pthread_mutex_lock(&waiter->mutex);
    while (waiter->signalled == 0) pthread_cond_wait(&waiter->cond, &waiter->mutex);
    waiter->signalled = 0;
    pthread_mutex_unlock(&waiter->mutex);
    ReleaseThreadContext(waiter);
    return true;
}

CSMBContext::SThreadContext* CSMBContext::AcquireThreadContext() {
    {
        std::lock_guard<oxa::threads::spin_lock> lock(waiters_.mutex());
        if (!waiters_.container().empty()) {
            SThreadContext* waiter = waiters_.container().front();
            waiters_.container().pop();
            return waiter;
        }
    }
    auto* waiter = new (std::nothrow) SThreadContext;
    if (waiter == nullptr) return nullptr;
    oxa::threads::cond_init(&waiter->cond);
    oxa::threads::mutex_init(&waiter->mutex, false);
    return waiter;
}

void CSMBContext::ReleaseThreadContext(SThreadContext* waiter) {
    if (waiter == nullptr) return;
    std::lock_guard<oxa::threads::spin_lock> lock(waiters_.mutex());
    waiters_.container().push(waiter);
}

void CSMBContext::DestroyThreadContexts() {
    for (;;) {
        SThreadContext* waiter = nullptr;
        {
            std::lock_guard<oxa::threads::spin_lock> lock(waiters_.mutex());
            if (waiters_.container().empty()) return;
            waiter = waiters_.container().front();
            waiters_.container().pop();
        }
        while (pthread_cond_destroy(&waiter->cond) == EBUSY) {
            pthread_cond_broadcast(&waiter->cond);
            oxa::threads::yield();
        }
        pthread_mutex_destroy(&waiter->mutex);
        delete waiter;
    }
}

void CSMBContext::FinishRequest(oxautil::EventObject* event) {
    if (event == nullptr) return;
    if (SRequest* request = HeadOf(*event); request != nullptr && request->waiter != nullptr) {
        SThreadContext* waiter = request->waiter;
        // Broadcast under the mutex: the caller may take the object back into
        // the pool as soon as it sees the flag.
        pthread_mutex_lock(&waiter->mutex);
        waiter->signalled = 1;
        pthread_cond_broadcast(&waiter->cond);
        pthread_mutex_unlock(&waiter->mutex);
    }
    delete event;
}

bool CSMBContext::RunOnce() {
    const int64_t now = static_cast<int64_t>(oxa::time::monotonic_ms());
    // Drain the queue; a request that is not done belongs to a connection's
    // layer from here on.
    for (;;) {
        oxautil::EventObject* event = nullptr;
        {
            std::lock_guard<oxa::threads::mutex> lock(queue_.mutex());
            event = queue_.pop_ready();
        }
        if (event == nullptr) break;
        SRequest* request = HeadOf(*event);
        if (request == nullptr || request->run == nullptr ||
            request->run(*this, *event, kStepFirst) != 0) {
            FinishRequest(event);
        }
    }
    if (openFiles_.load(std::memory_order_acquire) > 0 || now >= nextPriorityCheck_) {
        UpdatePriority(now);
    }
    // Nothing to serve: sleep until the next request.
    if (connections_.empty()) {
        std::lock_guard<oxa::threads::mutex> lock(queue_.mutex());
        if (queue_.ready().count == 0 && queue_.delayed().count == 0) {
            if (thread_worker* worker = GetWorker()) worker->pause();
        }
    }
    return true;
}

void CSMBContext::OnStart() { UpdatePriority(static_cast<int64_t>(oxa::time::monotonic_ms())); }

void CSMBContext::UpdatePriority(int64_t now) {
    const int32_t level = openFiles_.load(std::memory_order_acquire) > 0 ? 6 : 4;
    if (level != priority_.load(std::memory_order_acquire)) {
        if (oxa::threads::thread* self = oxa::threads::current_thread()) {
            self->set_priority(level, 0);
        }
        priority_.store(level, std::memory_order_release);
    }
    nextPriorityCheck_ = now + 5000;
}

}  // namespace ovix::mp::smb
