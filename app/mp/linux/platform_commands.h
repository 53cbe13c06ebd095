// The platform commands the host sends the core through APP_Command (id,
// flags, a, b, delay in ms), and the flag bits it sends them with.
#pragma once

#include <cstdint>

namespace ovix::mp::host {

enum EPlatformCommand : int32_t {
    PCMD_PAUSE = 0,  // a = 2: stop
    PCMD_PLAY = 1,
    PCMD_NEXT = 2,
    PCMD_PREVIOUS = 3,
    PCMD_TOGGLE_PLAY = 4,
    PCMD_ROUTE_RECHECK = 11,
    PCMD_SYSTEM_VOLUME = 12,
    PCMD_KEYBOARD_CLOSED = 13,
    PCMD_KEYBOARD_CHAR = 14,
    PCMD_KEYBOARD_TEXT = 15,  // a = byte length, b = pointer to the text
    PCMD_KEYBOARD_BACKSPACE = 16,
    PCMD_SEEK_FORWARD = 19,
    PCMD_SEEK_BACKWARD = 20,
    PCMD_AUDIO_ROUTE = 21,
    PCMD_AUDIO_INTERRUPTION = 23,
    PCMD_PROXIMITY = 25,
    PCMD_SET_FEATURE = 26,  // a = feature flag number, b = 0 or 1
    PCMD_NOW_PLAYING_REFRESH = 28,
    PCMD_CHARGING = 29,
    PCMD_SEEK_TO = 31,
    PCMD_RESCAN_SOURCES = 32,
    PCMD_APP_STATE = 34,
    PCMD_WIFI = 36,
    PCMD_LOOP_BUTTON = 38,   // steps the loop type, or switches looping off after SingleNext
    PCMD_HARDWARE_KEY = 40,  // a = the key's code (util/key_codes.h): list steps and pages
};

// Flag bits: the low two are the handler's mode.
inline constexpr int32_t kCommandOrdinary = 1;
inline constexpr int32_t kCommandFromInterruption = 2;
inline constexpr int32_t kCommandAtOnce = 4;  // run under the core's lock before the call returns
inline constexpr int32_t kCommandNotPressed = 8;  // the host's own request: no press feedback
inline constexpr int32_t kCommandRemote = 64;

// Platform feature flag numbers the host sets after the start.
inline constexpr int32_t kFeatureProximitySensor = 11;
inline constexpr int32_t kFeatureFtpServer = 27;

}  // namespace ovix::mp::host
