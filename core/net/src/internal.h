#pragma once
// Creators of the module's classes, one per class id, each in the file of its class.

#include <cstdint>

namespace ovix::net::detail {
uint32_t CreateDevice(void** out);
uint32_t CreateMasterLayer(void** out);
uint32_t CreateMasterLayerPoll(void** out);
uint32_t CreateMasterLayerFactory(void** out);
uint32_t CreateMasterLayerPollFactory(void** out);
uint32_t CreateInterfaceCollection(void** out);
uint32_t CreateAddressCollection(void** out);
// Address filter, country table, multicast DNS.
uint32_t CreateIPFirewall(void** out);
uint32_t CreateGeoIp(void** out);
uint32_t CreateMdnsService(void** out);
}  // namespace ovix::net::detail
