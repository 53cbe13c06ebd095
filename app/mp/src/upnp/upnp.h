// The front object of the UPnP control point: one instance, made by the
// network start when there is none and deleted by the UPnP stop, reached
// through upnp::GetUPnP(). It is made stopped: the running control point (its
// context with the device registry and the libupnp client) exists only
// between a start and a stop of the control point, which the network-output
// facade asks for.
//
// Threads: made and deleted on the core's start and stop path; IsRunning
// from any thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_set>

namespace ovix::mp {

class CUPnP {
public:
    // The running control point; null while stopped.
    class Context;

    CUPnP();
    ~CUPnP();
    CUPnP(const CUPnP&) = delete;
    CUPnP& operator=(const CUPnP&) = delete;

    // True while the control point runs (a context exists).
    bool IsRunning();

private:
    Context* context_ = nullptr;  // owned while running
    std::mutex mutex_;            // serialises start, stop and the server-address check
    // Device keys of the renderers the player switches its output to as soon
    // as they are found; the properties dialog's listener edits it.
    std::unordered_set<uint64_t> auto_connect_;
};

}  // namespace ovix::mp
