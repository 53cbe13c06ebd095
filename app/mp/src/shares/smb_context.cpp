#include "shares/smb_context.h"

#include <cerrno>
#include <new>
#include <utility>

#include "ovixnet/device.h"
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

// The SMB client's clock when a test replaced it, else null.
std::atomic<CSMBContext::Clock> g_clock{nullptr};
// SMB1 connection layers alive, whatever context there is.
std::atomic<int32_t> g_smb1LayerCount{0};

// The device of the SMB1 connections: poll, 10 ms passes. It carries their
// timers only (each connection's socket is the layer's own), so one slot.
constexpr int32_t kDevicePassMs = 10;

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

int64_t CSMBContext::NowMs() {
    const Clock clock = g_clock.load(std::memory_order_acquire);
    return clock != nullptr ? clock() : static_cast<int64_t>(oxa::time::monotonic_ms());
}

void CSMBContext::SetClock(Clock clock) { g_clock.store(clock, std::memory_order_release); }

void CSMBContext::NoteSmb1Layer(int32_t delta) {
    g_smb1LayerCount.fetch_add(delta, std::memory_order_acq_rel);
}

int32_t CSMBContext::Smb1LayerCount() { return g_smb1LayerCount.load(std::memory_order_acquire); }

CSMBContext::CSMBContext() : CThread(kWaitMs, kThreadName) {}

CSMBContext::~CSMBContext() {
    Stop();
    ReleaseDevice();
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

void CSMBContext::ArmEcho(std::weak_ptr<IKeepAlive> target) {
    {
        std::lock_guard<std::mutex> lock(armMutex_);
        arming_.push_back(std::move(target));
    }
    // As a post does: the queue mutex serialises the thread's start.
    std::lock_guard<oxa::threads::mutex> lock(queue_.mutex());
    Start();
    if (thread_worker* worker = GetWorker()) worker->resume();
}

bool CSMBContext::EnsureDevice() {
    if (device_) return true;
    const ovix::SIdRecord id{ovix::net::kClassDevice, 1, ovix::net::kModuleId};
    void* out = nullptr;
    if (ovix::net::CreateInstance(&id, &out) != 0 || out == nullptr) return false;
    ovix::auto_deref_ptr<ovix::net::IDevice> device(static_cast<ovix::net::IDevice*>(out));
    ovix::net::SDeviceConfig config;
    config.type = "poll";
    config.slots = 1;
    config.wait_ms = kDevicePassMs;
    config.flags = 1;
    if (device->Start(&config, sizeof config) != 0) return false;
    // The core's create entry makes its own device class: its passes and
    // timers run on the SMB client's clock.
    static_cast<ovix::net::CDevice*>(device.get())->loop()->set_clock(&CSMBContext::NowMs);
    device_ = std::move(device);
    nextDeviceCheck_ = NowMs() + kDeviceCheckMs;
    hasDevice_.store(true, std::memory_order_release);
    return true;
}

void CSMBContext::ReleaseDevice() {
    if (!device_) return;
    // The device frees its timers with it; their connections are gone.
    device_.reset();
    echoTimers_.clear();
    echoTimerCount_.store(0, std::memory_order_release);
    hasDevice_.store(false, std::memory_order_release);
}

void CSMBContext::ArmWaitingEchoes() {
    std::vector<std::weak_ptr<IKeepAlive>> waiting;
    {
        std::lock_guard<std::mutex> lock(armMutex_);
        waiting.swap(arming_);
    }
    if (waiting.empty() || !EnsureDevice()) return;
    for (std::weak_ptr<IKeepAlive>& target : waiting) {
        echoTimers_.push_back(SEchoTimer{this, std::move(target)});
        if (device_->AddTimer(kEchoPeriodMs, &OnEchoTimer, "echo", &echoTimers_.back()) != 0) {
            echoTimers_.pop_back();
            continue;
        }
        echoTimerCount_.fetch_add(1, std::memory_order_acq_rel);
    }
}

bool CSMBContext::OnEchoTimer(ovix::net::IDevice* device, int32_t, const char*, void* user) {
    auto* timer = static_cast<SEchoTimer*>(user);
    CSMBContext& self = *timer->context;
    bool live = false;
    if (std::shared_ptr<IKeepAlive> target = timer->target.lock()) {
        target->OnEchoTick(device->NowMs());
        live = true;
    } else {
        self.echoTimers_.remove_if([timer](const SEchoTimer& t) { return &t == timer; });
        self.echoTimerCount_.fetch_sub(1, std::memory_order_acq_rel);
    }
    self.echoTicks_.fetch_add(1, std::memory_order_acq_rel);
    return live;
}

bool CSMBContext::RunOnce() {
    const int64_t now = NowMs();
    ArmWaitingEchoes();
    if (device_) {
        if (device_->Update() != 0) return false;
        if (now >= nextDeviceCheck_) {
            if (Smb1LayerCount() == 0) ReleaseDevice();
            nextDeviceCheck_ = now + kDeviceCheckMs;
        }
    }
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
    // Nothing to serve: sleep until the next request or arming.
    if (connections_.empty() && !device_) {
        std::lock_guard<oxa::threads::mutex> lock(queue_.mutex());
        std::lock_guard<std::mutex> arming(armMutex_);
        if (queue_.ready().count == 0 && queue_.delayed().count == 0 && arming_.empty()) {
            if (thread_worker* worker = GetWorker()) worker->pause();
        }
    }
    return true;
}

void CSMBContext::OnStart() { UpdatePriority(NowMs()); }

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
