// Result codes of the engine and their texts.
//
// Every entry point and interface operation of the engine answers one of these
// codes, 0 for success. The low codes keep the meanings shared by all modules
// (2 no memory, 3 bad argument, 4 missing out pointer or handle, 7 not
// supported, 8 not found); the rest are the engine's own. A few codes are in
// use without a text of their own: their text is "Undefined error".
#pragma once

#include <cstdint>

namespace ovix::sfx::core {

// The text of a result code: "No error" for 0, "Undefined error" for every code
// without a text (above 34 included). Static text; any thread.
const char* ResultText(uint32_t code);

}  // namespace ovix::sfx::core

// The codes, in the namespace of the build that includes this header (code
// compiled once for both builds sees only the text lookup above).
#if defined(OVIX_SFX_BITS)
#include "sfx/build.h"

namespace ovix::OVIX_SFX_NS {

using ::ovix::sfx::core::ResultText;

namespace result {
inline constexpr uint32_t kOk = 0;
inline constexpr uint32_t kFailed = 1;         // "Failed with unknown reason"
inline constexpr uint32_t kNoMemory = 2;       // also: a needed object is not available
inline constexpr uint32_t kBadArgument = 3;    // null or inconsistent argument, wrong record size
inline constexpr uint32_t kInvalidHandle = 4;  // missing out pointer, library not started
inline constexpr uint32_t kAlreadyRegistered = 5;  // duplicate registration or set-up
inline constexpr uint32_t kNotSupported = 7;
inline constexpr uint32_t kNotFound = 8;     // unknown id, name or entry
inline constexpr uint32_t kNotPrepared = 9;  // no library, target not prepared
inline constexpr uint32_t kNameExists = 10;  // a name is already present
inline constexpr uint32_t kNoRoom = 11;      // the caller's array is too small
inline constexpr uint32_t kInvalidFile = 12;
inline constexpr uint32_t kInvalidVersion = 13;
inline constexpr uint32_t kAccessViolation = 14;
inline constexpr uint32_t kDecoderFailed = 15;
inline constexpr uint32_t kEncoderFailed = 16;
inline constexpr uint32_t kInvalidSlot = 17;
inline constexpr uint32_t kInvalidDevice = 18;
inline constexpr uint32_t kCaptureDeviceFailed = 19;
inline constexpr uint32_t kThirdPartyFailed = 20;
inline constexpr uint32_t kNoDefaultDevice = 21;
inline constexpr uint32_t kFormatNotFound = 22;
inline constexpr uint32_t kCodecNotFound = 23;
inline constexpr uint32_t kLibraryNotFound = 24;
inline constexpr uint32_t kReadFailed = 25;
inline constexpr uint32_t kWriteFailed = 26;
inline constexpr uint32_t kSeekFailed = 27;
inline constexpr uint32_t kBadSampleSize = 28;
inline constexpr uint32_t kNotStarted = 31;     // the mix is not running, no render pass begun
inline constexpr uint32_t kBlockMismatch = 32;  // a length or a block record off the block layout
inline constexpr uint32_t kBadBufferSize = 33;  // a buffer that is not exactly one block
inline constexpr uint32_t kUnsupportedFormat = 34;
}  // namespace result

}  // namespace ovix::OVIX_SFX_NS
#endif  // OVIX_SFX_BITS
