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

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "upnp/browse.h"
#include "upnp/description.h"
#include "upnp/renderer.h"
#include "upnp/stream_file.h"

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
    // the front mutex only with `lock`. The end of the client waits for the
    // peers that hold connections to it (a media server keeps its event
    // connection open, and libupnp waits up to half a minute for it).
    void Stop(bool lock = true);
    // The same, except that the end of the client is handed to the stop
    // poster's thread (upnp::RunPendingStop there): the control point stops
    // running at once, and the next Start (or Stop) waits for that end.
    // Without a poster the end runs here.
    void StopDetached();
    // A handed-off end is still to come or runs: a Start now would wait for
    // it, so a thread that must not wait (the main thread) starts later.
    static bool IsStopping();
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
    // Appends the output format names a renderer plays (all ten for key 0);
    // false when the renderer is not known.
    bool GetFormatNames(uint64_t key, std::vector<std::string>& out);
    // The renderer's record for an engine encoder key ("FMT<flac>"); true
    // when the renderer plays that format.
    bool GetRendererFormat(uint64_t key, const char* encoder_key, upnp::SProtocolInfo& out);

    // Renderer control. AVTransport actions go to the renderer's first
    // AVTransport, volumes to its first RenderingControl. With `wait` the
    // result is the answer's success, else whether the request was sent.
    bool SetAVTransportURI(uint64_t key, uint32_t instance, const std::string& url,
                           const upnp::SStreamInfo& info, bool wait);
    bool Play(uint64_t key, uint32_t instance, int speed, bool wait);
    bool StopTransport(uint64_t key, uint32_t instance, bool wait);
    // ConnectionManager's PrepareForConnection: true when the renderer
    // answered without error; the three ids it answers are read into the out
    // values (one it leaves out keeps its value).
    bool PrepareForConnection(uint64_t key, const std::string& protocol_info,
                              const std::string& peer_manager, int32_t peer_connection,
                              const std::string& direction, int32_t& connection, int32_t& transport,
                              int32_t& rendering);
    bool ConnectionComplete(uint64_t key, int32_t connection);
    // The renderer's volume 0..1 in `out` (waits for the answer); false, and
    // `out` unchanged, when it cannot be read.
    bool GetVolume(uint64_t key, uint32_t instance, float& out);
    // The renderer's volume 0..1 as last heard (its GetVolume answer, its
    // volume events) or sent, without asking it; false while none is known.
    bool GetKnownVolume(uint64_t key, float& out);
    // Sends the volume (0..1), or queues it while one is unanswered; only
    // the latest queued volume is sent after the answer.
    bool SetVolume(uint64_t key, uint32_t instance, float volume);
    // The renderer the output streams to (0: none), with its RenderingControl
    // instance: its volume events move the player's volume.
    void SetActiveRenderer(uint64_t key, uint32_t rendering_instance);
    uint64_t ActiveRenderer();
    // An output plays to a renderer that is still among the accepted
    // devices (a renderer that said goodbye or was dropped holds none).
    bool HasRendererSession();
    // The control point runs and the web server's address still belongs
    // to an interface that is up.
    bool CheckAddress();
    // Brings the player's and the active renderer's volumes in step and
    // subscribes to the renderer's volume events; false without one.
    bool SyncVolume();

    // The stream file renderers read under "/cli/" (a reference the caller
    // releases); null while stopped.
    upnp::CUpnpFile* AcquireStreamFile();
    // The running stream's record (null: no stream): its content type and
    // DLNA features head each "/cli/" response, which announces `length`
    // (the stream length mode's, see AnnouncedStreamLength).
    void SetStreamRecord(const upnp::SProtocolInfo* record, int64_t length = -4);
    // Both header texts of the running stream; false without one.
    bool GetStreamHeaders(std::string& content_type, std::string& features);
    // The same with the announced length.
    bool GetStreamHeaders(std::string& content_type, std::string& features, int64_t& length);
    // Readers holding the stream file open.
    int OpenStreamCount();
    // Ms since a reader last began a read of the stream (or opened it,
    // when that came later); -1 while no reader holds it open. A reader
    // whose client stopped taking the bytes (unplugged: its connection
    // never ends) reads no more, and this grows.
    int64_t StreamReadIdleMs();

    // Removes every accepted device (none is streaming yet); no notices.
    void DropIdleDevices();
    // The key of the renderer the output plays to; 0 without one.
    uint64_t GetSessionKey();
    // The properties title (the friendly name) and rows of an accepted
    // device, under the device map's read lock; false for an unknown key.
    bool GetDeviceProperties(uint64_t key, std::string& title,
                             std::vector<upnp::SPropertyRow>& rows);

    // BrowseDirectChildren of an object of an accepted server, all pages,
    // through the server's result cache: 0 and the result, or a code.
    int Browse(uint64_t key, const std::string& object_id, upnp::BrowseResultRef& out);
    // Tests hold the two readings of a Browse page against each other: with
    // false every page is sent and read by libupnp alone. The pages read by
    // the control point's own request are counted.
    void SetOwnBrowseRequests(bool on) { own_browse_requests_ = on; }
    uint64_t OwnBrowsePagesRead() const { return own_browse_pages_; }
    // The object id of a server's container named by a title path (levels
    // as listed, percent-escaped, joined by "/"), one Browse per level not
    // yet in the server's path cache. False when a level is not found;
    // `cut_short`, when given, is then set when that level's listing was cut
    // short (whether the path exists cannot be told).
    bool ResolveContainerPath(uint64_t key, const std::string& path, std::string& object_id,
                              bool* cut_short = nullptr);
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
    // Empties the set (the output setup's choice).
    void ClearAutoConnect();
    bool IsAutoConnect(uint64_t key);
    // True when the auto-connect set holds any key.
    bool HasAutoConnect();
    // The set's keys, in the set's own order (the settings row's order).
    std::vector<uint64_t> AutoConnectKeys();

private:
    bool StartLocked(const std::string& address);
    // Takes the running context out (the own devices stopped first); null
    // when stopped. The caller holds the front mutex and ends the client.
    std::shared_ptr<Context> DetachLocked();
    // The web server's "/cli/" handlers over the stream file.
    void RegisterStreamHandlers();
    void StopLocked();
    // The running context, shared so that a Browse or a callback in progress
    // keeps it alive across a Stop; null while stopped.
    std::shared_ptr<Context> GetContext();

    std::shared_ptr<Context> context_;  // null while stopped
    std::mutex context_mutex_;          // guards the context_ pointer (copies and reset)
    std::mutex mutex_;                  // serialises start, stop, searches and the address check
    // The last start's failure ("address code"), under mutex_: the checks
    // that try again (each library reload, each network change) say it
    // only when it changes; empty since a start that ran.
    std::string start_failure_;
    // Device keys of the renderers the player switches its output to as soon
    // as they are found; the properties dialog's listener edits it.
    std::unordered_set<uint64_t> auto_connect_;
    std::mutex auto_connect_mutex_;  // guards auto_connect_
    std::atomic<bool> own_browse_requests_{true};
    std::atomic<uint64_t> own_browse_pages_{0};
};

namespace upnp {
// One interface as the local address choice sees it.
struct SLocalInterface {
    std::string name;
    bool up = false;
    bool loopback = false;
    std::string ipv4;  // empty without an IPv4 address
};
// The IPv4 address of the interface named `wanted` when it has one, else of
// the first up non-loopback interface with one; "127.0.0.1" without any.
std::string PickLocalAddress(const std::vector<SLocalInterface>& interfaces,
                             const std::string& wanted);
// The interface the control point prefers (the host's choice); empty: none.
void SetLocalInterfaceName(const std::string& name);
std::string GetLocalInterfaceName();
// The local address the control point serves on: PickLocalAddress over the
// system's interfaces and the preferred name.
std::string GetLocalAddressText();
// Where a deferred search goes: the player posts it as its background task,
// which sends it at once (Search with `deferred` false). Without a poster a
// deferred search is not sent. Installed before the control point starts.
using SearchPoster = void (*)(uint32_t kinds, int mx);
void SetDeferredSearchPoster(SearchPoster poster);
// The player's stream watchdog, posted at every information, open and close
// of "/cli/" (from the web server's threads). Without a poster nothing is
// posted. Installed before the control point starts.
// The length the "/cli/" stream announces for a stream length mode: 0 and a
// Chromecast receiver whatever the mode 9223372036854775743, 1 2147483583,
// 3 chunked (-3), 2 and any other until the connection closes (-4). Some
// renderers read only streams of a known length, others only open-ended ones.
int64_t AnnouncedStreamLength(int32_t mode, bool chromecast);
// The web server's lengths without a size (its UPNP_USING_CHUNKED and
// UPNP_UNTIL_CLOSE, which this header leaves out: they come with libupnp's
// own offsetof).
constexpr int64_t kStreamLengthChunked = -3;
constexpr int64_t kStreamLengthUntilClose = -4;

using StreamWatchdogPoster = void (*)();
void SetStreamWatchdogPoster(StreamWatchdogPoster poster);
// The player's schedule at each fresh start of the control point: the
// server-address check and the search task for both kinds. Called on the
// starting thread; without a poster nothing is scheduled. Installed before
// the control point starts.
using StartSchedulePoster = void (*)();
void SetStartSchedulePoster(StartSchedulePoster poster);
// Where the end of a detached stop goes: the player has it run on a thread
// of its own, which calls RunPendingStop. Installed before the control point
// starts; without one a detached stop ends on its own thread.
using StopPoster = void (*)();
void SetStopPoster(StopPoster poster);
// Ends a client a detached stop handed off (unregisters it, UpnpFinish,
// frees what the control point held), or waits for the end already under
// way; nothing when none is pending. The own devices' pending end comes
// first. Any thread that may wait for peers.
void RunPendingStop();
// Hands RunPendingStop to the stop poster's thread; false without a poster.
bool PostPendingStop();
}  // namespace upnp

}  // namespace ovix::mp
