// The shutdown of some of this process's own sockets, chosen by what they
// are connected to: the way to end a connection a library holds without
// handing out, when waiting for its peer would hold up a stop.
//
// Threads: any; stateless.
#pragma once

#include <functional>

namespace ovix::mp::util {

// Shuts down (both ways) each socket of this process for which `matches`
// answers true, and answers how many were shut down. `matches` is given a
// copy of the socket's descriptor, which holds the socket while it is looked
// at: one closed and its number taken again meanwhile is never the one shut
// down. The owner's descriptor stays open; its next read sees the end.
int ShutDownOwnSockets(const std::function<bool(int socket)>& matches);

}  // namespace ovix::mp::util
