// The player's interval timers by their use, and the delays the frame
// interval and the idle suspend keep; shared by the frame, the interval
// choice and the interface state.
#pragma once

#include <cstdint>

namespace ovix::mp::frame {

inline constexpr int kPositionTimer = 0;  // the 50 ms position ticker while playing
inline constexpr int kClockTimer = 1;
inline constexpr int kPollTimer = 2;
inline constexpr int kSleepTimer = 3;
inline constexpr int kSleepNoticeTimer = 4;
inline constexpr int kSleepBlinkTimer = 5;
inline constexpr int kSleepDisplayTimer = 6;
inline constexpr int kIdleSuspendTimer = 7;
inline constexpr int kSettingsTimer = 8;
inline constexpr int kPendingSeekTimer = 9;
inline constexpr int kPositionSaveTimer = 10;
inline constexpr int kFrameRateTimer = 11;

// The settings-dirty bit of the playback state (position, played fraction).
inline constexpr uint32_t kPlaybackStateBit = 18;
// Positions and fractions are handed around in ten-thousandths.
inline constexpr int32_t kFractionScale = 10000;

// The frame-rate timer's delay after a change that may alter the interval,
// and the idle-suspend delay after the poll said the player may rest.
inline constexpr int32_t kRechooseDelayMs = 3000;
inline constexpr int32_t kIdleSuspendDelayMs = 3000;

inline constexpr int32_t kRestIntervalMs = 1000;
// The interface's visibility: hidden, visible, or gone with its surface.
inline constexpr int32_t kUiHidden = 0;
inline constexpr int32_t kUiVisible = 1;
inline constexpr int32_t kUiGone = 8;

}  // namespace ovix::mp::frame
