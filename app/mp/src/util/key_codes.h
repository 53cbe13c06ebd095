// The key codes the host's key commands carry to the screens (the list keys
// ride the hardware-key command): the desktop's virtual-key numbers, and 0
// for the media keys' play and pause. The host and the screens both read
// them here, so a key means the same on both sides.
//
// Threads: any (constants).
#pragma once

#include <cstdint>

namespace ovix::mp::keys {

inline constexpr int32_t kPlayPause = 0;
inline constexpr int32_t kSettings = 18;
inline constexpr int32_t kEscape = 27;
inline constexpr int32_t kPageUp = 33;
inline constexpr int32_t kPageDown = 34;
inline constexpr int32_t kLeft = 37;
inline constexpr int32_t kUp = 38;
inline constexpr int32_t kRight = 39;
inline constexpr int32_t kDown = 40;
inline constexpr int32_t kSearch = 170;
inline constexpr int32_t kMute = 173;

}  // namespace ovix::mp::keys
