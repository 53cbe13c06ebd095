#pragma once
// Creators of the address and buffer classes, one per class id, each defined in the file of
// its class. The create entry lists them; files of this area and above call them directly.

#include <cstdint>

namespace ovix::net::detail {
uint32_t CreateInterfaceCollection(void** out);
uint32_t CreateAddressCollection(void** out);
uint32_t CreateCompressZlib(void** out);
uint32_t CreateCompressHuffVit(void** out);
}  // namespace ovix::net::detail
