/*
 * Puts null and range checks between the player's callers and the queue, bus and updater held
 * here. Posts go to the queue, which exists from the constructor on, while bus calls do nothing
 * until MakeEventBus has run; Subscribe and Dispatch both turn the type name into an id, so equal
 * names meet. HoldBackgroundHost has to come before StartUpdater, as the updater is built on that
 * host. StartUpdater and HoldUpdater both use StopUpdater to clear away a failed or earlier
 * updater.
 */
#include "player/core/task_machinery.h"

#include <utility>

#include "player/core/event_bus.h"
#include "player/tasks/background_updater.h"
#include "player/tasks/task_queue.h"
#include "util/player_context.h"

namespace ovix::mp::core {

CTaskMachinery::CTaskMachinery() : queue_(std::make_unique<CTaskQueue>()) {}

// Out of line: the owned objects' types are complete here. The members go in
// the reverse of their order.
CTaskMachinery::~CTaskMachinery() = default;

oxautil::EventQueue& CTaskMachinery::Queued() const { return queue_->GetTaskQueue(); }

bool CTaskMachinery::Post(oxautil::EventObject* task) {
    if (task == nullptr) return false;
    queue_->PostTask(task);
    return true;
}

void CTaskMachinery::PostDelayed(oxautil::EventObject* task, int32_t delayMs) {
    if (task == nullptr) return;
    // The sign is tested before the cast: -5 would otherwise become a wait of 4294967291 ms.
    queue_->PostTaskDelayed(task, delayMs > 0 ? static_cast<uint32_t>(delayMs) : 0);
}

void CTaskMachinery::PostReplace(oxautil::EventObject* task) {
    if (task != nullptr) queue_->PostTaskReplace(task);
}

uint32_t CTaskMachinery::Drop(int32_t taskType) {
    return taskType >= 0 ? queue_->RemoveTasks(static_cast<uint32_t>(taskType)) : 0;
}

void CTaskMachinery::DiscardAll() { queue_->DiscardAllTasks(); }

void CTaskMachinery::MakeEventBus() { eventBus_ = std::make_unique<CEventBus>(); }

void CTaskMachinery::DestroyEventBus() { eventBus_.reset(); }

void CTaskMachinery::Subscribe(void* listener, const char* typeName, BusCallback callback) {
    if (eventBus_ == nullptr || typeName == nullptr || callback == nullptr) return;
    eventBus_->Subscribe(listener, EventTypeId(typeName), callback);
}

void CTaskMachinery::Dispatch(const char* typeName, const void* argument) {
    if (eventBus_ == nullptr || typeName == nullptr) return;
    eventBus_->Dispatch(EventTypeId(typeName), argument);
}

void CTaskMachinery::HoldBackgroundHost(std::unique_ptr<IBackgroundFrameHost> host) {
    // A host already held is destroyed here, so it must not be replaced while an updater built on
    // it runs.
    backgroundHost_ = std::move(host);
}

bool CTaskMachinery::StartUpdater() {
    // Existence is what counts: an updater given to HoldUpdater also answers true, started or not.
    if (updater_ != nullptr) return true;
    if (backgroundHost_ == nullptr) return false;
    updater_ = std::make_unique<CPlayerPassiveUpdater>(*backgroundHost_);
    if (!updater_->Start()) {
        // Dropping the failed updater lets the next call try again instead of taking the early
        // true above.
        StopUpdater();
        return false;
    }
    return true;
}

void CTaskMachinery::HoldUpdater(std::unique_ptr<CPlayerPassiveUpdater> updater) {
    StopUpdater();
    updater_ = std::move(updater);
}

void CTaskMachinery::StopUpdater() {
    if (updater_ == nullptr) return;
    updater_->Stop();
    updater_.reset();
}

void CTaskMachinery::HoldContext(std::unique_ptr<util::IPlayerContext> context) {
    context_ = std::move(context);
}

}  // namespace ovix::mp::core
