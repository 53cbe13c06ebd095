// The task processor's network-state check (type 15). The core posts it; its
// job, which surveys the network sources, is the lists' (defined in
// player/lists/source_reachability.cpp).
#pragma once

#include "online/task_processor.h"

namespace ovix::mp {

void OnNetStateCheck(CTaskProcessor& processor, oxautil::EventObject& task);

}  // namespace ovix::mp
