// The task processor's network-state check (type 15), whose job surveys the
// network sources (source_reachability.cpp).
#pragma once

#include "online/task_processor.h"

namespace ovix::mp {

void OnNetStateCheck(CTaskProcessor& processor, oxautil::EventObject& task);

}  // namespace ovix::mp
