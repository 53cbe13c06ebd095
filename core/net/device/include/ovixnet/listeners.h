#pragma once
// Listeners: what the network device's Listen hands back. A listener owns one listening port
// (TCP, or UDP with an optional multicast group) and starts and stops it. Each port owns a
// listener factory that turns every accepted peer into a connection handler: it asks the
// optional address filter, makes a protocol and optionally a layer with the caller's
// factories, and wraps them for the event loop.
//
// Threads: Start, Stop and destruction follow the device's thread rule (the updating thread,
// or a holder of the device lock). CreateHandler runs on the updating thread during a pass, so
// the filter, the caller's factories and the new protocol and layer are used there.

#include <cstdint>
#include <memory>

#include "ovixnet/device.h"
#include "ovixnet/firewall.h"
#include "ovixnet/protocol.h"
#include "ovixnet/udp_port.h"

namespace ovix::net {

inline constexpr int32_t kListenerTCP = 0;
inline constexpr int32_t kListenerUDP = 1;

class IListener {
public:
    virtual ~IListener() = default;
    // kListenerTCP or kListenerUDP.
    virtual int32_t GetType() = 0;
    // 0; 9 no port or device; 21 refused thread; else the port's code (19 a failed join).
    virtual uint32_t Start() = 0;
    virtual uint32_t Stop() = 0;
    // The listening slot; the unset handle when there is none.
    virtual ConnectionHandle GetHandle() = 0;
    // The port's local address (lives as long as the listener); null without a port.
    virtual const Address* GetAddress() = 0;
};

using Factory = CoreListenerFactory;

// Shared by the TCP and UDP listener factories. Holds one reference to each of the caller's
// protocol factory, layer factory and filter (the ones given to Listen).
class CoreListenerFactoryBase : public CoreListenerFactory {
public:
    // Calls SetAddress (local) on the protocol and layer factories.
    CoreListenerFactoryBase(CDevice* device, const Address& local, IProtocolFactory* protocols,
                            ILayerFactory* layers, IIPFirewall* filter);
    ~CoreListenerFactoryBase() override;
    // Null when the filter refuses the peer or no protocol or layer could be made.
    Handler* CreateHandler(const Address& peer) override;

private:
    CDevice* device_;
    IProtocolFactory* protocols_;
    ILayerFactory* layers_;
    Address local_;
    IIPFirewall* filter_;
};

class CoreListenerFactoryTCP : public CoreListenerFactoryBase {
public:
    using CoreListenerFactoryBase::CoreListenerFactoryBase;
};

class CoreListenerFactoryUDP : public CoreListenerFactoryBase {
public:
    using CoreListenerFactoryBase::CoreListenerFactoryBase;
};

class ListenerTCP : public IListener {
public:
    // Takes the port; holds one reference to the device.
    ListenerTCP(CDevice* device, TCPPort* port);
    ~ListenerTCP() override;
    int32_t GetType() override { return kListenerTCP; }
    uint32_t Start() override;
    uint32_t Stop() override;
    ConnectionHandle GetHandle() override;
    const Address* GetAddress() override;
    CDevice* device() const { return device_; }
    TCPPort* port() const { return port_; }

private:
    TCPPort* port_;
    CDevice* device_;
};

class ListenerUDP : public IListener {
public:
    // Takes the port; holds one reference to the device. With a group, Start joins it and
    // Stop leaves it.
    ListenerUDP(CDevice* device, UDPPortBasic* port, const Address* group);
    ~ListenerUDP() override;
    int32_t GetType() override { return kListenerUDP; }
    uint32_t Start() override;
    uint32_t Stop() override;
    ConnectionHandle GetHandle() override;
    const Address* GetAddress() override;
    CDevice* device() const { return device_; }
    UDPPortBasic* port() const { return port_; }

private:
    UDPPortBasic* port_;
    std::unique_ptr<Address> group_;
    CDevice* device_;
};

}  // namespace ovix::net

namespace ovix::net::detail {
// Builds the factory, port and listener for the device's Listen and the multicast service
// (not started). `options` is already the caller's copy with its kind decided; a group makes
// a multicast UDP listener. On success the factory holds the caller's references.
IListener* MakeListener(CDevice* device, const Address* group, const Address& local,
                        IProtocolFactory* protocols, ILayerFactory* layers,
                        const SListenOptions& options, IIPFirewall* filter);
// MakeListener, started when `start`: 0 with the listener in *out, or `start_failed` when it
// cannot start (the listener is gone and the caller keeps its references).
uint32_t OpenListener(IListener** out, CDevice* device, const Address* group, const Address& local,
                      IProtocolFactory* protocols, ILayerFactory* layers,
                      const SListenOptions& options, IIPFirewall* filter, bool start,
                      uint32_t start_failed);
}  // namespace ovix::net::detail
