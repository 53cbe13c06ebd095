// The player's interval timers by their use, the delays the frame interval
// and the idle suspend keep, and the step of the ramps the frames carry;
// shared by the frame, the interval choice and the interface state.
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

// The step a frame-stepped ramp (a level ramp, the output fade) takes in the
// frame at `frameTime`, `frameDelta` after the frame before: the frame's
// time, except at its first step, which counts only from `startedAt`, the
// clock's reading when the ramp began. Frames may come far apart (a
// background frame rests until its next work), and a ramp begun by this
// frame's own work, or between two frames, must not take the time before it
// began as its own: its level would jump and the fade end early. The first
// step clears `startedAt`; a ramp without a mark (0) steps by the frame.
constexpr uint32_t RampStep(uint32_t frameDelta, uint64_t frameTime, uint64_t& startedAt) {
    const uint64_t since = frameTime > startedAt ? frameTime - startedAt : 0;
    startedAt = 0;
    return since < frameDelta ? static_cast<uint32_t>(since) : frameDelta;
}
// The interface's visibility: hidden, visible, or gone with its surface.
inline constexpr int32_t kUiHidden = 0;
inline constexpr int32_t kUiVisible = 1;
inline constexpr int32_t kUiGone = 8;

}  // namespace ovix::mp::frame
