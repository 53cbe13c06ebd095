// Listeners and the listener factories behind them.

#include "ovixnet/listeners.h"

#include "ovixnet/result.h"

namespace ovix::net {

// ----- factories -----

CoreListenerFactoryBase::CoreListenerFactoryBase(CDevice* device, const Address& local,
                                                 IProtocolFactory* protocols, ILayerFactory* layers,
                                                 IIPFirewall* filter)
    : device_(device), protocols_(protocols), layers_(layers), local_(local), filter_(filter) {
    // Every protocol and layer made later carries the listening address.
    if (protocols_ != nullptr) protocols_->SetAddress(local_);
    // Release order does not matter to the factory, but ownership does: the three pointers are
    // adopted without AddRef, and the destructor drops exactly those references.
    if (layers_ != nullptr) layers_->SetAddress(local_);
}

CoreListenerFactoryBase::~CoreListenerFactoryBase() {
    if (protocols_ != nullptr) protocols_->Release();
    if (layers_ != nullptr) layers_->Release();
    if (filter_ != nullptr) filter_->Release();
}

// Builds the handler for one peer; null means the peer gets no connection. The filter is asked
// first, so a refused peer costs no protocol or layer. UDPPort::OpenPeer calls this with
// peers_lock_ held, so the code behind Create runs inside that lock.
Handler* CoreListenerFactoryBase::CreateHandler(const Address& peer) {
    if (filter_ != nullptr && !filter_->Check(peer)) return nullptr;
    if (protocols_ == nullptr) return nullptr;
    IProtocol* protocol = protocols_->Create(peer);
    if (protocol == nullptr) return nullptr;
    if (layers_ != nullptr) {
        ILayer* layer = layers_->Create(peer);
        if (layer == nullptr) {
            protocol->Release();
            return nullptr;
        }
        // The protocol takes the layer's reference; one that refuses it would leave the
        // layer to nobody, so it is released here.
        if (protocol->SetLayer(layer) != 0) layer->Release();
    }
    CoreDevice* loop = device_->loop();
    return new SocketHandler(loop, new CProtocol(device_, loop, protocol));
}

// ----- TCP -----

ListenerTCP::ListenerTCP(CDevice* device, TCPPort* port) : port_(port), device_(device) {
    if (device_ != nullptr) device_->AddRef();
}

ListenerTCP::~ListenerTCP() {
    // The port goes first, while this listener's device reference still stands.
    delete port_;
    if (device_ != nullptr) device_->Release();
}

// Both checks come before the port is touched, so a call from the wrong thread changes nothing.
uint32_t ListenerTCP::Start() {
    if (port_ == nullptr || device_ == nullptr) return result::not_prepared;
    if (!device_->CheckThread()) return result::wrong_thread;
    return port_->Listen();
}

uint32_t ListenerTCP::Stop() {
    if (port_ == nullptr || device_ == nullptr) return result::not_prepared;
    if (!device_->CheckThread()) return result::wrong_thread;
    port_->StopListening();
    return 0;
}

ConnectionHandle ListenerTCP::GetHandle() {
    return port_ != nullptr ? port_->ListenHandle() : kInvalidHandle;
}

const Address* ListenerTCP::GetAddress() {
    return port_ != nullptr ? &port_->GetAddress() : nullptr;
}

// ----- UDP -----

ListenerUDP::ListenerUDP(CDevice* device, UDPPortBasic* port, const Address* group)
    : port_(port), group_(group != nullptr ? new Address(*group) : nullptr), device_(device) {
    // The group was copied above, so the caller's Address need not outlive this call.
    if (device_ != nullptr) device_->AddRef();
}

ListenerUDP::~ListenerUDP() {
    // ~UDPPort still closes connections through the device's loop, so the port is deleted before
    // the device reference is dropped.
    delete port_;
    if (device_ != nullptr) device_->Release();
}

uint32_t ListenerUDP::Start() {
    if (port_ == nullptr || device_ == nullptr) return result::not_prepared;
    if (!device_->CheckThread()) return result::wrong_thread;
    const uint32_t r = port_->Open();
    if (r != 0) return r;
    // Joining needs the descriptor that Open has just stored. If it fails, the port is stopped
    // again, so a failed Start does not stay listening.
    if (group_ != nullptr && !port_->JoinGroup(*group_)) {
        port_->Stop();
        return result::listen_failed;
    }
    return 0;
}

uint32_t ListenerUDP::Stop() {
    if (port_ == nullptr || device_ == nullptr) return result::not_prepared;
    if (!device_->CheckThread()) return result::wrong_thread;
    // The group is left before the port stops, because Stop sets the descriptor to -1 and
    // LeaveGroup would have none to work on.
    if (group_ != nullptr) port_->LeaveGroup(*group_);
    port_->Stop();
    return 0;
}

ConnectionHandle ListenerUDP::GetHandle() {
    return port_ != nullptr ? port_->ListenHandle() : kInvalidHandle;
}

const Address* ListenerUDP::GetAddress() {
    return port_ != nullptr ? &port_->GetAddress() : nullptr;
}

}  // namespace ovix::net

namespace ovix::net::detail {

// Builds a chain of ownership: the listener deletes its port, a UDP port deletes its factory, and
// the factory releases protocols, layers and filter. Nothing is opened here.
IListener* MakeListener(CDevice* device, const Address* group, const Address& local,
                        IProtocolFactory* protocols, ILayerFactory* layers,
                        const SListenOptions& options, IIPFirewall* filter) {
    CoreDevice* loop = device->loop();
    if (options.kind == kSocketUDP) {
        // Protocols and layers of a multicast listener carry the group address.
        auto* factory = new CoreListenerFactoryUDP(device, group != nullptr ? *group : local,
                                                   protocols, layers, filter);
        auto* port = new UDPPortBasic(loop, local, factory, &options);
        // Set before Start, since UDPPort::Open passes this flag to SetHopLimit.
        if (group != nullptr) port->set_multicast(true);
        return new ListenerUDP(device, port, group);
    }
    auto* factory = new CoreListenerFactoryTCP(device, local, protocols, layers, filter);
    auto* port = new TCPPort(loop, local, factory, &options);
    return new ListenerTCP(device, port);
}

uint32_t OpenListener(IListener** out, CDevice* device, const Address* group, const Address& local,
                      IProtocolFactory* protocols, ILayerFactory* layers,
                      const SListenOptions& options, IIPFirewall* filter, bool start,
                      uint32_t start_failed) {
    IListener* listener = MakeListener(device, group, local, protocols, layers, options, filter);
    // Without start the listener is handed out unopened, and the caller must call Start itself.
    if (start && listener->Start() != 0) {
        // The caller keeps its references when the listener cannot start.
        protocols->AddRef();
        // A layer factory with count 1 goes to 2 here and back to 1 when deleting the listener
        // runs the factory's destructor, so the caller can still use it.
        if (layers != nullptr) layers->AddRef();
        if (filter != nullptr) filter->AddRef();
        delete listener;
        return start_failed;
    }
    *out = listener;
    return 0;
}

}  // namespace ovix::net::detail
