// Library services that the other parts of the engine use: error reports, the
// debugger-trap report, the log, object ids, change stamps, master-mix numbers,
// codec creation, scratch channel buffers, and the library's factory and
// audio-API objects.
//
// Any thread may call them. Without a started library they answer as noted
// and do nothing else.
#pragma once

#include <cstdint>
#include <vector>

#include "oxalib/debug.h"
#include "sfx/build.h"
#include "sfx/factory.h"

namespace ovix::OVIX_SFX_NS {

class CFactory;
class IOSApi;

// Records `code` as the library's last error and reports it to the host's
// error callback as its text ("Undefined error" above 34) followed by
// " [message]" when a message is given. Answers `code`; 0 for code 0 (nothing
// reported) and 4 without a started library. With `raise` it throws an
// oxa::exception instead of answering (engine-internal callers only).
uint32_t ReportError(uint32_t code, const char* message, bool raise);

// The debugger-trap report, written at level 2 when the host enabled it
// (start option bit 0). Always answers `id`.
uint32_t ReportTrap(uint32_t id, const char* function, const char* format, ...)
    OXA_PRINTF_FORMAT(3, 4);

// One line into the engine log (foundation printf dialect). Nothing happens
// without a log channel or a format; levels 5 and above are dropped, level 3
// never reaches the host.
void Log(uint32_t level, const char* format, ...) OXA_PRINTF_FORMAT(2, 3);

// Object kinds with their own id counter, and the tags in the top byte of the
// 64-bit ids built from them.
inline constexpr uint32_t kObjectKindCount = 6;
inline constexpr uint32_t kKindSound = 2;
inline constexpr uint32_t kKindPositionalSound = 3;
inline constexpr uint32_t kKindSubMix = 4;
inline constexpr uint32_t kKindMasterMix = 5;
inline constexpr uint8_t kTagSound = 0x11;
inline constexpr uint8_t kTagSubMix = 0x20;
inline constexpr uint8_t kTagMasterMix = 0x30;

// The next number of a kind (0 to 5): 1 after each start, then 2, 3, ...; 0
// for another kind or without a started library.
uint32_t NextObjectId(uint32_t kind);
constexpr uint64_t MakeObjectId(uint8_t tag, uint32_t number) {
    return (static_cast<uint64_t>(tag) << 56) + number;
}

// The next change stamp (objects that signal a change of their set-up take
// one); 0 without a started library.
uint64_t NextChangeStamp();
// The next master-mix number; 0 without a started library.
uint32_t NextMasterMixNumber();

// The library's factory and audio-API objects (index 0 to 2), borrowed; null
// when the library is stopped or holds none.
CFactory* LibraryFactory();
IOSApi* LibraryApi(uint32_t index);

// A codec of the library's codec table set up from a 48-byte record, owned by
// the caller; null when the record is null, no codec factory is registered
// under the name and id, or the codec refused the set-up.
ICodec* CreateCodec(const char* container, uint32_t codec_id, const SCodecSetup* setup);

// Scratch channels of the build's sample type.
using ChannelBuffer = std::vector<bus_sample_t>;
using ChannelBuffers = std::vector<ChannelBuffer>;

// Makes `buffers` hold exactly `channels` vectors of exactly `frames` samples
// (existing samples kept, new ones zero) and writes each channel's first
// sample address into `pointers`. False when a size could not be reached; the
// pointer array is then untouched.
bool PrepareChannelBuffers(ChannelBuffers* buffers, bus_sample_t** pointers, uint32_t channels,
                           uint32_t frames);

}  // namespace ovix::OVIX_SFX_NS
