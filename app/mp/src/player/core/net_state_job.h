// The task processor's network-state check (type 15). The core posts it; its
// job, which surveys the network sources, is the lists' (defined in
// player/lists/source_reachability.cpp).
#pragma once

#include <string>

#include "online/task_processor.h"

namespace ovix::mp {

void OnNetStateCheck(CTaskProcessor& processor, oxautil::EventObject& task);

// Whether `path` lies on a network source that cannot be reached now: an
// SMB share while the network is not usable (`networkUsable`), or a server
// the last network-source check could not reach. False for local paths and
// UPnP items. Any thread.
bool IsNetworkSourceUnreachable(const std::string& path, bool networkUsable);

}  // namespace ovix::mp
