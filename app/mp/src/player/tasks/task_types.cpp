#include "player/tasks/task_types.h"

#include <cstring>
#include <new>

#include "oxalib/memory.h"

namespace ovix::mp {

namespace {

constexpr size_t kPayloadAlignment = 16;

}  // namespace

oxautil::EventObject* MakeTask(uint32_t type, uint32_t size) {
    if (size == 0) size = TaskPayloadSize(type);
    if (size < kMinTaskPayload) size = kMinTaskPayload;
    auto* task = new oxautil::EventObject(type, size);
    void* payload = oxa::memory::aligned_allocate(size, kPayloadAlignment);
    if (payload == nullptr) {
        delete task;
        throw std::bad_alloc();
    }
    // The whole block starts zeroed, so a release never meets an owned
    // pointer that its poster did not set.
    std::memset(payload, 0, size);
    task->event_data = payload;
    return task;
}

}  // namespace ovix::mp
