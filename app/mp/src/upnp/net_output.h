// The network-output facade: the player names an output device by a 64-bit
// key or by an id text and calls these functions, which route each call to
// the side that owns the device. An id beginning "ccact:" is a Chromecast
// receiver's; every other id, and every key the UPnP control point knows,
// is the UPnP side's, which is asked first when only a key is given.
//
// Threads: the player's main thread and the output driver's thread; no lock
// of its own, the two sides lock for themselves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "upnp/description.h"

namespace ovix::mp {

class CChromecast;
class CUPnP;

// Device kinds.
enum ENetDeviceKind : int32_t {
    kNetDeviceUnknown = 0,
    kNetDeviceUpnp = 1,
    kNetDeviceCast = 2,
};

// Chooser kinds of NetOutputFillDeviceList: bit 0 set lists UPnP servers
// only; clear lists UPnP renderers, then Chromecast receivers.
inline constexpr int32_t kNetListRenderers = 0;
inline constexpr int32_t kNetListServers = 1;

// One row of a device chooser.
struct SNetDeviceRow {
    uint64_t key = 0;
    int32_t kind = kNetDeviceUpnp;
    std::string title;
    std::string description;  // model, a line feed, then host:port
    std::string image;        // icon URL; empty or a built-in image name
    bool selected = false;    // the device the output plays to
};

// One row of a device's properties list.
using SNetPropertyRow = upnp::SPropertyRow;

// What the facade needs of the player, installed by it; null members answer
// "not shutting down" and do nothing.
struct SNetOutputPlayerHooks {
    bool (*shutting_down)() = nullptr;
    // Removes every queued server-address check of the player.
    void (*cancel_address_checks)() = nullptr;
};
void SetNetOutputPlayerHooks(const SNetOutputPlayerHooks& hooks);

// The routing over two given sides (either may be null); the free functions
// below route over the player's two fronts.
class CNetOutputs {
public:
    CNetOutputs(CUPnP* upnp, CChromecast* cast) : upnp_(upnp), cast_(cast) {}

    bool Start();
    void Stop(bool detached);
    int32_t FillDeviceList(std::vector<SNetDeviceRow>& rows, int32_t kind);
    void DropIdleDevices();
    bool GetDeviceId(uint64_t key, std::string& out);
    int32_t GetDeviceKind(uint64_t key);
    bool GetDeviceName(uint64_t key, std::string& out);
    uint64_t FindDeviceKey(const char* id);
    uint64_t ParseDeviceKey(const char* id);
    uint64_t GetCurrentKey();
    void Refresh(uint32_t kinds, int32_t seconds);
    // The title and rows of a device's properties list; false for an
    // unknown key.
    bool GetDeviceProperties(uint64_t key, std::string& title, std::vector<SNetPropertyRow>& rows);

private:
    CUPnP* upnp_;
    CChromecast* cast_;
};

// True when `id` begins with the six bytes "ccact:" (never for null).
bool IsCastDeviceId(const char* id);

bool NetOutputStart();
// With `detached` (the player does not shut down) the UPnP client's end,
// which waits for its peers, runs on the stop poster's thread.
void NetOutputStop(bool detached);
// A detached stop has not ended yet: a start now would wait for it.
bool NetOutputStopping();
int32_t NetOutputFillDeviceList(std::vector<SNetDeviceRow>& rows, int32_t kind);
void NetOutputDropIdleDevices();
bool NetOutputGetDeviceId(uint64_t key, std::string& out);
int32_t NetOutputGetDeviceKind(uint64_t key);
int32_t NetOutputGetIdKind(const char* id);
bool NetOutputGetDeviceName(uint64_t key, std::string& out);
uint64_t NetOutputFindDeviceKey(const char* id);
uint64_t NetOutputParseDeviceKey(const char* id);
uint64_t NetOutputGetCurrentKey();
void NetOutputRefresh(uint32_t kinds, int32_t seconds);
// The auto-connect set of the UPnP side holds any device.
bool NetOutputHasAutoConnect();
// An output plays to a receiver or renderer that is still there.
bool NetOutputHasRendererSession();
// A Cast receiver holds a session.
bool NetOutputHasCastSession();
// Readers holding the control point's "/cli/" stream open (0 without one).
int NetOutputStreamReaders();
// The stream is held open but none of its readers began a read for
// kStreamStallMs: its client has stopped taking it (a device unplugged,
// whose connection lingers until TCP gives it up many minutes later).
inline constexpr int64_t kStreamStallMs = 15000;
bool NetOutputStreamStalled();
// Whether the control point works (it runs on an address that is still
// up); `exists` tells whether one runs at all.
bool NetOutputCheckControlPoint(bool& exists);
bool NetOutputGetDeviceProperties(uint64_t key, std::string& title,
                                  std::vector<SNetPropertyRow>& rows);

}  // namespace ovix::mp
