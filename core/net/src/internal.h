#pragma once
// Creators of the module's classes, one per class id, each in the file of its class.

#include <cstdint>
#include <new>

namespace ovix::net::detail {

// A new `Class` handed out as its `Interface`; 2 when there is no memory.
template <class Interface, class Class>
uint32_t CreateAs(void** out) {
    auto* p = new (std::nothrow) Class;
    if (p == nullptr) return 2;
    *out = static_cast<Interface*>(p);
    return 0;
}

uint32_t CreateDevice(void** out);
uint32_t CreateMasterLayer(void** out);
uint32_t CreateMasterLayerPoll(void** out);
uint32_t CreateMasterLayerFactory(void** out);
uint32_t CreateMasterLayerPollFactory(void** out);
uint32_t CreateInterfaceCollection(void** out);
uint32_t CreateAddressCollection(void** out);
// Ciphers by name, framings and processors.
uint32_t CreateStreamCipher(void** out);
uint32_t CreateHash(void** out);
uint32_t CreateProtocolV1(void** out);
uint32_t CreateProtocolV1Factory(void** out);
uint32_t CreatePacketHandlerInvoker(void** out);
uint32_t CreateProtocolV2(void** out);
uint32_t CreateProtocolV2Factory(void** out);
uint32_t CreateReliableStack(void** out);
uint32_t CreatePingPong(void** out);
uint32_t CreateGroupingStack(void** out);
uint32_t CreateFileTransfer(void** out);
// Address filter, country table, multicast DNS.
uint32_t CreateIPFirewall(void** out);
uint32_t CreateGeoIp(void** out);
uint32_t CreateMdnsService(void** out);
}  // namespace ovix::net::detail
