#pragma once
// Creators of the device, layer and address filter classes, one per class id, each defined
// in the file of its class. The create entry lists them.

#include <cstdint>

namespace ovix::net::detail {
uint32_t CreateDevice(void** out);
uint32_t CreateMasterLayer(void** out);
uint32_t CreateMasterLayerPoll(void** out);
uint32_t CreateMasterLayerFactory(void** out);
uint32_t CreateMasterLayerPollFactory(void** out);
uint32_t CreateIPFirewall(void** out);
}  // namespace ovix::net::detail
