#pragma once
// The net module: its create entry, its counted start and stop, and the per-thread clean-up.
//
// Init and Exit may be called from any thread (a spin word serialises them); CreateInstance
// keeps no state and takes no lock.

#include <oxalib/interfaces.h>

#include <cstdint>

namespace ovix::net {

inline constexpr uint32_t kModuleId = 0x79c79382;

// Class ids made by CreateInstance (those of later parts of the networking core answer 3
// until they are built).
inline constexpr uint32_t kClassDevice = 0x6884ff9f;
inline constexpr uint32_t kClassMasterLayer = 0xe9364806;
inline constexpr uint32_t kClassMasterLayerPoll = 0xc6ae91a5;
inline constexpr uint32_t kClassMasterLayerFactory = 0xa8da1c04;
inline constexpr uint32_t kClassMasterLayerPollFactory = 0x310ef8a5;
inline constexpr uint32_t kClassInterfaceCollection = 0x3fe3919c;
inline constexpr uint32_t kClassAddressCollection = 0x86c228c9;
// kClassCompressZlib and kClassCompressHuffVit: compress.h.

// The start record of Init (48 bytes).
struct SModuleConfig {
    uint64_t reserved0 = 0;
    void (*log)(int32_t level, const char* text, void* user) = nullptr;
    void (*error)(int32_t code, const char* text) = nullptr;  // not used by the net module
    void* reserved1 = nullptr;
    void* log_user = nullptr;
    uint16_t reserved2 = 0;  // callers put 0x0202 here
    uint16_t reserved3 = 0;
    uint32_t reserved4 = 0;
};
static_assert(sizeof(SModuleConfig) == 48);

// 0 and *out = the new object (count 1 where counted); 4 without out; 3 wrong module id,
// version or unknown class; 2 no memory. Records of the core module go to its entry.
uint32_t CreateInstance(const SIdRecord* id, void** out);
// 3 for a missing record or a size other than 48; else 0 (counted).
uint32_t Init(const SModuleConfig* config, uint32_t size);
// 9 when not started; the last Exit empties the caches and frees the per-thread states.
uint32_t Exit();
// Frees the calling thread's networking state.
void OnThreadExit();
// The module's start count (for tests).
uint32_t InitCount();

// Writes a line to the module's log sink (levels above 4 are dropped). Whether the last
// line used the 2048-byte stack buffer is answered for tests.
void LogLine(int32_t level, const char* fmt, ...);
bool LastLogLineOnStack();

}  // namespace ovix::net
