#pragma once
// The two services of a network device started with the back end "udp", reached through
// the device's QueryInterface: multicast (a connection whose datagrams go to a group, or a
// UDP listener that joins a group) and broadcast (broadcast connections and broadcast-enabled
// UDP listeners).
//
// Threads: as the device's Connect and Listen; the calling thread must pass the device's
// thread check, and everything the new connection or listener does happens on the updating
// thread. The services belong to their device (no reference either way) and die with it.

#include <cstdint>

#include "ovixnet/device.h"
#include "ovixnet/firewall.h"
#include "ovixnet/listeners.h"

namespace ovix::net {

inline constexpr uint32_t kMulticastServiceId = 0xded0f7bb;
inline constexpr uint32_t kBroadcastServiceId = 0x8c7feac4;

class IDevice::IMulticastServiceUDP {
public:
    virtual ~IMulticastServiceUDP() = default;
    // 3 without out or protocol; 14 device not started; 21 refused thread; 22 the protocol
    // refused the layer; the loop's code (3 mixed families, 18, 24) or 20.
    virtual uint32_t Connect(ConnectionHandle* out, const Address& group, const Address& local,
                             IProtocol* protocol, ILayer* layer,
                             const SConnectOptions* options) = 0;
    // 4 without out; 14; 21; 3 not a "udp" device or no protocol factory; 1 when flags bit 0
    // asked for a start that failed.
    virtual uint32_t Listen(IListener** out, const Address& group, const Address& local,
                            IProtocolFactory* protocols, ILayerFactory* layers, uint32_t flags,
                            const SListenOptions* options, IIPFirewall* filter) = 0;
};

class IDevice::IBroadcastServiceUDP {
public:
    virtual ~IBroadcastServiceUDP() = default;
    virtual uint32_t Connect(ConnectionHandle* out, const Address& target, const Address& local,
                             IProtocol* protocol, ILayer* layer,
                             const SConnectOptions* options) = 0;
    // The device's Listen with a UDP, broadcast-enabled copy of the options.
    virtual uint32_t Listen(IListener** out, const Address& local, IProtocolFactory* protocols,
                            ILayerFactory* layers, uint32_t flags, const SListenOptions* options,
                            IIPFirewall* filter) = 0;
};

class CMulticastServiceUDP : public IDevice::IMulticastServiceUDP {
public:
    explicit CMulticastServiceUDP(CDevice* device) : device_(device) {}
    uint32_t Connect(ConnectionHandle* out, const Address& group, const Address& local,
                     IProtocol* protocol, ILayer* layer, const SConnectOptions* options) override;
    uint32_t Listen(IListener** out, const Address& group, const Address& local,
                    IProtocolFactory* protocols, ILayerFactory* layers, uint32_t flags,
                    const SListenOptions* options, IIPFirewall* filter) override;

private:
    CDevice* device_;
};

class CBroadcastServiceUDP : public IDevice::IBroadcastServiceUDP {
public:
    explicit CBroadcastServiceUDP(CDevice* device) : device_(device) {}
    uint32_t Connect(ConnectionHandle* out, const Address& target, const Address& local,
                     IProtocol* protocol, ILayer* layer, const SConnectOptions* options) override;
    uint32_t Listen(IListener** out, const Address& local, IProtocolFactory* protocols,
                    ILayerFactory* layers, uint32_t flags, const SListenOptions* options,
                    IIPFirewall* filter) override;

private:
    CDevice* device_;
};

}  // namespace ovix::net
