// The SMB client's global context: the one object on whose thread "mp:smb"
// every SMB conversation runs. Callers on any thread post a request to its
// queue and block on a wait object of their own until the context thread has
// finished the request; the thread starts with the first request and sleeps
// (paused) while it has no connection, no device and nothing queued.
//
// The network device of the SMB1 connections carries their "echo" timers
// (one per connection, every 20 s; the connection decides whether to send
// ECHO) and the SMB client's clock. It is made when the first timer is
// armed and let go at a 30-second check that finds no SMB1 connection left;
// while it exists the thread runs the device's passes (10 ms each).
//
// Lock order: the queue mutex, then the arming mutex, then the thread's run
// event (a post or an arming wakes the thread and the thread pauses itself
// while holding the queue mutex, so none is missed). A wait object's mutex
// and the pool's spin lock are taken alone.
//
// Threads: CreateGlobalContext on the player's start and stop path; PostRequest,
// Call and the wait-object pool on any thread; RunOnce, OnStart and the
// request operations on "mp:smb".
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "oxalib/interfaces.h"
#include "oxalib/lists.h"
#include "oxalib/mutex.h"
#include "oxautil/eventobject.h"
#include "services/worker_thread.h"

namespace ovix::net {
class IDevice;
}

namespace ovix::mp::smb {

class CSMBContext;
class CNatLayerSMB2;

// What a connection's "echo" timer calls on the context thread at each tick,
// with the device's time.
class IKeepAlive {
public:
    virtual ~IKeepAlive() = default;
    virtual void OnEchoTick(int64_t now_ms) = 0;
};

// With a non-zero flag: starts the networking core with the player's NET log
// sinks, then makes the context when there is none; false when the core does
// not start. With 0: stops and joins the context's thread, destroys the pooled
// wait objects and the context, then stops the networking core; true.
bool CreateGlobalContext(int start);
// The context while it exists, else null.
CSMBContext* GetGlobalContext();

class CSMBContext final : public util::thread::CThread {
public:
    static constexpr const char* kThreadName = "mp:smb";
    static constexpr int32_t kWaitMs = 0;
    static constexpr int32_t kEchoPeriodMs = 20000;
    static constexpr int64_t kDeviceCheckMs = 30000;

    // The SMB client's clock in milliseconds (monotonic): the device's passes
    // and timers and the connections' times of last traffic read it. Any
    // thread. SetClock replaces it (tests drive the keep-alive so), null
    // restores the monotonic clock; a device made before keeps reading it.
    using Clock = int64_t (*)();
    static int64_t NowMs();
    static void SetClock(Clock clock);

    // Raised and lowered by every SMB1 connection layer as it is made and
    // goes; any thread.
    static void NoteSmb1Layer(int32_t delta);
    static int32_t Smb1LayerCount();

    // The wait object of one blocked caller, reused through the pool.
    struct SThreadContext {
        pthread_cond_t cond;
        pthread_mutex_t mutex;  // guards signalled
        uint8_t signalled = 0;
    };

    // The head of every request record (an event's payload). The record is
    // freed with its event, so it holds nothing that needs a destructor.
    struct SRequest {
        // Runs the request with step kStepFirst, kStepReady or kStepFinish on
        // the context thread; non-zero when it is done (the context then
        // finishes it), 0 when a connection's layer now holds it pending.
        uint32_t (*run)(CSMBContext& context, oxautil::EventObject& event, uint32_t step);
        uint64_t owner;          // the requesting thread's id
        const char* shareRoot;   // the caller's share-root text, or null
        SThreadContext* waiter;  // the caller's wait object, or null
    };
    static constexpr uint32_t kStepFirst = 0;
    static constexpr uint32_t kStepReady = 1;
    static constexpr uint32_t kStepFinish = 2;

    CSMBContext();
    ~CSMBContext() override;

    // Starts the thread when it is not running, queues the event (the context
    // owns it from here) and wakes a paused thread.
    void PostRequest(oxautil::EventObject* event);
    // The pattern of every synchronous caller: takes a wait object, stamps the
    // request with it and the calling thread, posts it and blocks until the
    // context thread has finished it. False without posting when no wait
    // object can be had (the event is freed then). The event's payload must
    // begin with an SRequest.
    bool Call(oxautil::EventObject* event);

    // From the pool, or a new one with the flag clear; null only when memory
    // runs out.
    SThreadContext* AcquireThreadContext();
    // Back into the pool; null is ignored.
    void ReleaseThreadContext(SThreadContext* waiter);
    // Empties the pool, destroying each wait object.
    void DestroyThreadContexts();

    // Wakes the request's caller, then frees the request and its event.
    void FinishRequest(oxautil::EventObject* event);

    // Any thread: arms an "echo" timer for the connection on the device
    // (made first when there is none) at the thread's next pass; the timer
    // ends at the first tick that finds the connection gone.
    void ArmEcho(std::weak_ptr<IKeepAlive> target);
    // Echo timers armed and ticks run so far: what a test waits for.
    uint32_t EchoTimerCount() const { return echoTimerCount_.load(std::memory_order_acquire); }
    uint64_t EchoTicks() const { return echoTicks_.load(std::memory_order_acquire); }
    bool HasDevice() const { return hasDevice_.load(std::memory_order_acquire); }

    bool RunOnce() override;
    void OnStart() override;

    // The priority level the thread last set (0 before its first pass).
    int32_t GetPriorityLevel() const { return priority_.load(std::memory_order_acquire); }

private:
    // Open files lift the thread's priority; checked every 5 s otherwise.
    void UpdatePriority(int64_t now);
    // Context thread: the device, made and started when there is none;
    // false when it cannot be had (the next arming tries again).
    bool EnsureDevice();
    void ReleaseDevice();
    // Turns the connections waiting for a timer into device timers.
    void ArmWaitingEchoes();
    static bool OnEchoTimer(ovix::net::IDevice* device, int32_t elapsed_ms, const char* name,
                            void* user);

    struct SEchoTimer {
        CSMBContext* context;
        std::weak_ptr<IKeepAlive> target;
    };

    oxautil::EventQueue queue_;  // its own mutex guards the event lists
    // Wait objects of finished callers; the spin lock guards the queue.
    oxa::threads::thread_queue<SThreadContext*> waiters_;
    // Connection records per requesting thread (owner key), then per share
    // key. Touched only on the context thread.
    struct SConnectionRecord {
        uint64_t handle = 0;
        CNatLayerSMB2* smb2 = nullptr;  // the SMB2 layer, or none for SMB1
    };
    std::unordered_map<uint64_t, std::unordered_map<uint32_t, SConnectionRecord>> connections_;
    std::atomic<int32_t> openFiles_{0};  // raised by every open SMB file
    std::atomic<int32_t> priority_{0};   // written on the context thread only
    int64_t nextPriorityCheck_ = 0;      // monotonic ms; context thread only

    // The device and the timers it carries: context thread only.
    ovix::auto_deref_ptr<ovix::net::IDevice> device_;
    std::list<SEchoTimer> echoTimers_;  // each one's address is its timer's user
    int64_t nextDeviceCheck_ = 0;
    std::atomic<bool> hasDevice_{false};
    std::atomic<uint32_t> echoTimerCount_{0};
    std::atomic<uint64_t> echoTicks_{0};
    // Guards arming_: connections whose timer the next pass arms.
    std::mutex armMutex_;
    std::vector<std::weak_ptr<IKeepAlive>> arming_;
};

}  // namespace ovix::mp::smb
