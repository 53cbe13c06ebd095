#pragma once
// The net module: its create entry, on top of the module services (counted start and stop,
// log sink, per-thread clean-up), which it brings along for users.
//
// CreateInstance keeps no state and takes no lock.

#include <oxalib/interfaces.h>

#include <cstdint>

#include "ovixnet/module_services.h"

namespace ovix::net {

// Class ids made by CreateInstance (the other classes keep their ids in their own headers;
// the create entry lists them all).
inline constexpr uint32_t kClassDevice = 0x6884ff9f;
inline constexpr uint32_t kClassMasterLayer = 0xe9364806;
inline constexpr uint32_t kClassMasterLayerPoll = 0xc6ae91a5;
inline constexpr uint32_t kClassMasterLayerFactory = 0xa8da1c04;
inline constexpr uint32_t kClassMasterLayerPollFactory = 0x310ef8a5;
inline constexpr uint32_t kClassInterfaceCollection = 0x3fe3919c;
inline constexpr uint32_t kClassAddressCollection = 0x86c228c9;
// kClassCompressZlib and kClassCompressHuffVit: compress.h.

// 0 and *out = the new object (count 1 where counted); 4 without out; 3 wrong module id,
// version or unknown class; 2 no memory. Records of the core module go to its entry.
uint32_t CreateInstance(const SIdRecord* id, void** out);
}  // namespace ovix::net
