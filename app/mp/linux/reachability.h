// Whether the local network is there: 1 while an interface other than the
// loopback is up with an IPv4 address. Changes come from rtnetlink (links
// and IPv4 addresses); each batch of them is one change notice.
//
// Threads: the main thread, which polls Fd().
#pragma once

#include <cstdint>

#include "linux/unique_fd.h"

namespace ovix::mp::host {

// One interface as the rule sees it.
struct SInterfaceFacts {
    bool up = false;
    bool loopback = false;
    bool ipv4 = false;
};
// 1 when one of `interfaces` is up, not the loopback and has IPv4, else 0.
int32_t ReachabilityOf(const SInterfaceFacts* interfaces, size_t count);

class CReachability {
public:
    // False when rtnetlink cannot be had; Status still answers.
    bool Open();
    int Fd() const { return socket_.Get(); }
    // Takes what waits on the socket; true when something came.
    bool Drain();
    // The machine's status now.
    static int32_t CurrentStatus();
    // The socket was closed under it: given up without closing it again.
    void Forget() { socket_.Release(); }

private:
    CUniqueFd socket_;
};

}  // namespace ovix::mp::host
