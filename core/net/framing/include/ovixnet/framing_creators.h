#pragma once
// Creators of the cipher, framing and processor classes, one per class id, each defined in
// the file of its class. The create entry lists them; files of this area call them directly.

#include <cstdint>

namespace ovix::net::detail {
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
}  // namespace ovix::net::detail
