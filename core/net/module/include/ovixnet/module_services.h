#pragma once
// What every file of the networking core needs from its module: the module id, the counted
// start and stop, the log sink, and the clean-up of caches and per-thread state. The create
// entry (ovixnet/module.h) sits on top of this and is the only file that knows every class.
//
// Init and Exit may be called from any thread (a spin word serialises them); LogLine and
// RegisterCleanup from any thread at any time.

#include <oxalib/debug.h>
#include <oxalib/interfaces.h>

#include <cstdint>
#include <new>

namespace ovix::net {

inline constexpr uint32_t kModuleId = 0x79c79382;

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
void LogLine(int32_t level, const char* fmt, ...) OXA_PRINTF_FORMAT(2, 3);
bool LastLogLineOnStack();

// What a file holding a module-wide cache or per-thread state gives back. The files register
// from their first use, so the module services need not know the files above them.
struct SModuleCleanup {
    // The last Exit, under the start lock: empties module-wide caches.
    void (*on_stop)() = nullptr;
    // OnThreadExit, and the thread that calls the last Exit once the log sink is gone: frees
    // the calling thread's own state.
    void (*on_thread_exit)() = nullptr;
};
// Keeps `cleanup` (static storage; registering one record again does nothing). The hooks run
// in the order of registration. False when the table is full, which a test would catch.
bool RegisterCleanup(const SModuleCleanup* cleanup);

namespace detail {
// A new `Class` handed out as its `Interface`; 2 (out of memory) when there is none.
template <class Interface, class Class>
uint32_t CreateAs(void** out) {
    auto* p = new (std::nothrow) Class;
    if (p == nullptr) return 2;
    *out = static_cast<Interface*>(p);
    return 0;
}
}  // namespace detail

}  // namespace ovix::net
