// The objects the player's tasks and services run on, held by the core part
// (core_part_data.h): the task queue, made with the part and kept to its
// end; the event bus, from the player's construction until the shut-down
// destroys it; the background updater that runs the frames while the
// surface is gone; the player's context the utilities ask; and what the
// updater runs (the player's frames).
//
// They go in the reverse of that list: what runs the frames first, then the
// context, the updater (stopped by then: the player's end stops it before
// anything goes), the bus, and last the queue, which releases the tasks still
// queued, unrun, while the rest of the core part is still whole.
//
// Threads: the main thread under the global player lock; the queue itself
// takes posts from any thread.
#pragma once

#include <cstdint>
#include <memory>

namespace ovix::mp {
class CEventBus;
class CPlayerPassiveUpdater;
class CTaskQueue;
class IBackgroundFrameHost;
}  // namespace ovix::mp
namespace ovix::mp::util {
class IPlayerContext;
}
namespace oxautil {
class EventObject;
class EventQueue;
}  // namespace oxautil

namespace ovix::mp::core {

class CTaskMachinery {
public:
    CTaskMachinery();
    ~CTaskMachinery();
    CTaskMachinery(const CTaskMachinery&) = delete;
    CTaskMachinery& operator=(const CTaskMachinery&) = delete;

    // ---- the task queue ----
    // There from the part's construction to its end.
    CTaskQueue& Queue() const { return *queue_; }
    // The queue with its mutex, for code that finds or removes queued tasks
    // by what they carry.
    oxautil::EventQueue& Queued() const;

    // ---- posting and removing tasks ----
    // A task handed over belongs to the queue from then on; a null one posts
    // nothing (Post answers false).
    bool Post(oxautil::EventObject* task);
    // The task waits `delayMs` of the frames' time before it is ready (a
    // negative delay is none).
    void PostDelayed(oxautil::EventObject* task, int32_t delayMs);
    // The queued tasks of the task's type are released, unrun, and it takes
    // their place.
    void PostReplace(oxautil::EventObject* task);
    // Every queued task of the type released, unrun (a negative type names
    // none); how many.
    uint32_t Drop(int32_t taskType);
    // At the shut-down: every queued task released, unrun.
    void DiscardAll();

    // ---- the event bus ----
    // Made once by the player's construction; null before it and after the
    // shut-down destroyed it.
    CEventBus* EventBus() const { return eventBus_.get(); }
    void MakeEventBus();
    void DestroyEventBus();
    // The bus's calls, by the event type's whole name: without a bus (or a
    // name, or a callback) they do nothing.
    using BusCallback = void (*)(void* listener, const void* argument);
    void Subscribe(void* listener, const char* typeName, BusCallback callback);
    void Dispatch(const char* typeName, const void* argument);

    // ---- the background updater ----
    // What its frames run, handed over once by the player's construction.
    void HoldBackgroundHost(std::unique_ptr<IBackgroundFrameHost> host);
    // The updater running, or null.
    CPlayerPassiveUpdater* Updater() const { return updater_.get(); }
    // Starts one on the background host unless one runs; false when its
    // thread would not start (then none runs).
    bool StartUpdater();
    // An updater made elsewhere (tests hold one that is never started).
    void HoldUpdater(std::unique_ptr<CPlayerPassiveUpdater> updater);
    // Stops and destroys the updater when one exists.
    void StopUpdater();

    // ---- the player's context ----
    // Held from the player's construction to the part's end; null before.
    void HoldContext(std::unique_ptr<util::IPlayerContext> context);
    util::IPlayerContext* Context() const { return context_.get(); }

private:
    // Declared in the reverse of the order in which they go (see above).
    std::unique_ptr<CTaskQueue> queue_;
    std::unique_ptr<CEventBus> eventBus_;
    std::unique_ptr<CPlayerPassiveUpdater> updater_;
    std::unique_ptr<util::IPlayerContext> context_;
    std::unique_ptr<IBackgroundFrameHost> backgroundHost_;
};

}  // namespace ovix::mp::core
