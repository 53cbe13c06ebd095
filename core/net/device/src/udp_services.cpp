// The multicast and broadcast services of a "udp" device.

#include "ovixnet/udp_services.h"

#include <sched.h>
#include <strings.h>

#include <cstring>

#include "ovixnet/result.h"

namespace ovix::net {

namespace {

// The shared road of both Connects: wrap the protocol, attach the layer, open the socket
// with `open` (tried `retries` times with bit 0), hand the references over on success.
template <class Open>
uint32_t ConnectThrough(CDevice* device, ConnectionHandle* out, IProtocol* protocol, ILayer* layer,
                        const SConnectOptions* options, bool broadcast, Open open) {
    // Set before the other checks, so a failure leaves the caller with an invalid handle, not an
    // old one.
    if (out != nullptr) *out = kInvalidHandle;
    if (out == nullptr || protocol == nullptr) return result::bad_argument;
    if (device == nullptr || device->loop() == nullptr) return result::not_started;
    if (!device->CheckThread()) return result::wrong_thread;
    CoreDevice* loop = device->loop();
    // The handler's CProtocol gets a reference of its own. A protocol at count 1 goes to 2 here,
    // then back to 1: a failure deletes the handler and leaves the caller's, while success
    // releases the caller's and leaves the handler's.
    protocol->AddRef();
    auto* handler = new SocketHandler(loop, new CProtocol(device, loop, protocol));
    if (layer != nullptr) {
        // An accepted layer has its reference taken over by the protocol, so the caller's is added
        // back right after; a refused layer needs no such correction.
        if (protocol->SetLayer(layer) != 0) {
            delete handler;
            return result::refused;
        }
        layer->AddRef();
    }
    SConnectOptions o;
    if (options != nullptr) o = *options;
    o.kind = kSocketUDP;
    // Bit 1 marks broadcast and follows the service used, not the caller's value; o is a copy, so
    // the caller's options stay unchanged.
    o.flags = broadcast ? (o.flags | 2u) : (o.flags & ~2u);
    SConnectionInfo info;
    KeepConnectionInfo(o, &info);
    uint32_t code = 0;
    ConnectionHandle h = kInvalidHandle;
    // With bit 0 set and retries 3 there are up to three attempts, with a yield before the second
    // and third. With bit 0 clear, or retries below 2, there is one.
    const int tries = ((o.flags & 1) != 0 && o.retries >= 2) ? o.retries : 1;
    for (int attempt = 0; attempt < tries; ++attempt) {
        if (attempt > 0) sched_yield();
        code = open(loop, &h, handler, &o);
        if (code == 0 && h.index != -1 && h.generation != 0) break;
    }
    if (code != 0 || h.index == -1 || h.generation == 0) {
        delete handler;
        // An open that answers 0 but yields no usable handle is reported as 20, so a result of 0
        // comes with a valid handle.
        return code == 0 ? 20 : code;
    }
    *out = h;
    protocol->Release();
    if (layer != nullptr) layer->Release();
    return 0;
}

}  // namespace

uint32_t CMulticastServiceUDP::Connect(ConnectionHandle* out, const Address& group,
                                       const Address& local, IProtocol* protocol, ILayer* layer,
                                       const SConnectOptions* options) {
    return ConnectThrough(
        device_, out, protocol, layer, options, false,
        [&](CoreDevice* loop, ConnectionHandle* h, Handler* handler, const SConnectOptions* o) {
            return loop->JoinMulticast(h, group, local, handler, o);
        });
}

// Bit 0 of flags starts the listener at once. A start that fails is reported as 1, whatever code
// Start gave, and *out stays null while the caller keeps its references.
uint32_t CMulticastServiceUDP::Listen(IListener** out, const Address& group, const Address& local,
                                      IProtocolFactory* protocols, ILayerFactory* layers,
                                      uint32_t flags, const SListenOptions* options,
                                      IIPFirewall* filter) {
    if (out == nullptr) return result::missing_out;
    *out = nullptr;
    if (device_ == nullptr || device_->loop() == nullptr) return result::not_started;
    if (!device_->CheckThread()) return result::wrong_thread;
    const char* type = device_->config().type;
    if (type == nullptr || strcasecmp(type, "udp") != 0) return result::bad_argument;
    // OpenListener calls AddRef on protocols without a null check when a start fails, so null is
    // refused here; layers and filter may be null.
    if (protocols == nullptr) return result::bad_argument;
    SListenOptions o;
    if (options != nullptr) o = *options;
    o.kind = kSocketUDP;
    o.flags &= ~2u;
    return detail::OpenListener(out, device_, &group, local, protocols, layers, o, filter,
                                (flags & 1) != 0, 1);
}

uint32_t CBroadcastServiceUDP::Connect(ConnectionHandle* out, const Address& target,
                                       const Address& local, IProtocol* protocol, ILayer* layer,
                                       const SConnectOptions* options) {
    return ConnectThrough(
        device_, out, protocol, layer, options, true,
        [&](CoreDevice* loop, ConnectionHandle* h, Handler* handler, const SConnectOptions* o) {
            return loop->OpenBroadcast(h, target, local, handler, o);
        });
}

// Fixes the socket kind and the broadcast bit in a copy of the options and leaves the other checks
// to the device's Listen. UDPPort::Open enables broadcast on its socket when it finds that bit.
uint32_t CBroadcastServiceUDP::Listen(IListener** out, const Address& local,
                                      IProtocolFactory* protocols, ILayerFactory* layers,
                                      uint32_t flags, const SListenOptions* options,
                                      IIPFirewall* filter) {
    SListenOptions o;
    if (options != nullptr) o = *options;
    o.kind = kSocketUDP;
    o.flags |= 2u;
    if (device_ == nullptr) {
        if (out != nullptr) *out = nullptr;
        return out == nullptr ? 4 : 14;
    }
    return device_->Listen(out, local, protocols, layers, flags, &o, filter);
}

}  // namespace ovix::net
