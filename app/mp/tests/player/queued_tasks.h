// Tests that run posted task bodies by hand take a type's queued tasks out
// of the player's queue in their order and let them go after.
#pragma once

#include <cstdint>
#include <vector>

#include "player/core/player_posts.h"
#include "player/tasks/task_release.h"

namespace ovix::mp::queued {

inline std::vector<oxautil::EventObject*> TakeAll(oxautil::EventQueue& queue, uint32_t type) {
    std::vector<oxautil::EventObject*> taken;
    while (oxautil::EventObject* task = posts::TakeFirstQueued(queue, type)) taken.push_back(task);
    return taken;
}

inline void ReleaseAll(std::vector<oxautil::EventObject*>& tasks) {
    for (oxautil::EventObject* task : tasks) ReleaseTask(task);
    tasks.clear();
}

}  // namespace ovix::mp::queued
