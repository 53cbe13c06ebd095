// The front object of the UPnP control point: one instance, made by the
// network start when there is none and deleted by the UPnP stop, reached
// through upnp::GetUPnP(). It is made stopped: the running control point (its
// context with the device registry and the libupnp client) exists only
// between a start and a stop of the control point, which the network-output
// facade asks for.
//
// Threads: made and deleted on the core's start and stop path. libupnp calls
// OnUpnpEvent on its own worker threads, several at a time; the device map
// is read under a shared lock and changed under an exclusive one. Browse and
// the actions block their caller for the server's answer.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "upnp/browse.h"
#include "upnp/description.h"

namespace ovix::mp {

class CUPnP {
public:
    // The running control point; null while stopped.
    class Context;

    // Search kinds.
    static constexpr uint32_t kSearchServers = 1u << 2;
    static constexpr uint32_t kSearchRenderers = 1u << 3;
    // The port of the client and its web server.
    static constexpr unsigned short kPort = 49559;

    CUPnP();
    ~CUPnP();
    CUPnP(const CUPnP&) = delete;
    CUPnP& operator=(const CUPnP&) = delete;

    // Starts the control point on the local address; true when it runs (also
    // when it already ran).
    bool Start();
    // The same on a given local address.
    bool Start(const std::string& address);
    // Drops every device and cached description and ends the client; takes
    // the front mutex only with `lock`.
    void Stop(bool lock = true);
    // True while the control point runs (a context exists).
    bool IsRunning();
    // Sends the searches for the kinds (servers, renderers; ZonePlayer
    // always) with MX seconds; `deferred` leaves them to the background task.
    void Search(bool deferred, uint32_t kinds, int mx);

    // The key of an accepted device of that UDN, else 0.
    uint64_t FindDeviceKey(const char* udn);
    // The CRC-64 of a UDN; 0 for null.
    static uint64_t ParseDeviceKey(const char* udn);
    bool GetDeviceId(uint64_t key, std::string& out);
    bool GetDeviceName(uint64_t key, std::string& out);
    // The chooser rows of the accepted renderers (kind 0) or servers (any
    // other kind), in key order.
    std::vector<upnp::SDeviceRow> GetDeviceRows(int kind);
    // Removes every accepted device (none is streaming yet); no notices.
    void DropIdleDevices();

    // BrowseDirectChildren of an object of an accepted server, all pages,
    // through the server's result cache: 0 and the result, or a code.
    int Browse(uint64_t key, const std::string& object_id, upnp::BrowseResultRef& out);
    // The object id of a server's container named by a title path (levels
    // as listed, percent-escaped, joined by "/"), one Browse per level not
    // yet in the server's path cache. False when a level is not found.
    bool ResolveContainerPath(uint64_t key, const std::string& path, std::string& object_id);
    // Flushes the caches of the server of a "upnp://" URL.
    void FlushUrlServerCaches(const std::string& url);
    bool IsUrlServerPresent(const std::string& url);
    // Sends an SSDP search for the server of a "upnp://" URL; its answer
    // comes as any announcement does.
    void SearchUrlServer(const std::string& url);

    // The client callback handed to libupnp (the cookie is this object).
    static int OnUpnpEvent(int event_type, const void* event, void* cookie);

    void AddAutoConnect(uint64_t key);
    void RemoveAutoConnect(uint64_t key);
    bool IsAutoConnect(uint64_t key);

private:
    bool StartLocked(const std::string& address);
    void StopLocked();
    // The running context, shared so that a Browse or a callback in progress
    // keeps it alive across a Stop; null while stopped.
    std::shared_ptr<Context> GetContext();

    std::shared_ptr<Context> context_;  // null while stopped
    std::mutex context_mutex_;          // guards the context_ pointer (copies and reset)
    std::mutex mutex_;                  // serialises start, stop, searches and the address check
    // Device keys of the renderers the player switches its output to as soon
    // as they are found; the properties dialog's listener edits it.
    std::unordered_set<uint64_t> auto_connect_;
    std::mutex auto_connect_mutex_;  // guards auto_connect_
};

namespace upnp {
// The local address the control point serves on: the first up interface's
// address, "127.0.0.1" when there is none.
std::string GetLocalAddressText();
}  // namespace upnp

}  // namespace ovix::mp
