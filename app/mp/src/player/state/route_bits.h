// The bits of the player's audio-route mask (the engine options' `routeMask`)
// and of its current output kind (`outputRouteKind`, one of those bits), the
// kinds of change a route report carries, and where an output kind's own
// settings stand among the per-output ones (the device volumes, the audio
// profiles bound to an output). What a route change decides over them is the
// playback's (playback/output/output_routes.h).
//
// Threads: constants and a pure function, any thread.
#pragma once

#include <cstdint>

namespace ovix::mp::routes {

// The mask's route bits (the output kinds a change selects are these bits).
inline constexpr uint32_t kWired = 0x1;      // line-out or headphones
inline constexpr uint32_t kHeadset = 0x2;    // a headset or built-in microphone input
inline constexpr uint32_t kSpeaker = 0x4;    // built-in speaker or receiver
inline constexpr uint32_t kBluetooth = 0x8;  // A2DP, HFP or LE
inline constexpr uint32_t kDigital = 0x10;   // HDMI or car audio
inline constexpr uint32_t kUsb = 0x20;       // USB audio
inline constexpr uint32_t kNetwork = 0x40;   // AirPlay or the player's network renderer

// The kinds of change a route report carries.
enum EChangeKind : int32_t {
    kChangeReported = 0,         // the platform's route: the mask is replaced
    kChangeNetworkSet = 1,       // the network output appeared: its bits are added
    kChangeNetworkCleared = -1,  // the network output went: its bits are removed
    kChangeOpenedAdd = -3,       // an output open found a route: added, never re-opens
    kChangeOpenedRemove = -2,    // an output open lost a route: removed, never re-opens
    kChangeAdd = 3,              // added without auto-play or auto-stop
    kChangeReplace = 2,          // replaced from an empty mask, without auto-play or auto-stop
    kChangeEngineStart = 4,      // replaced from an empty mask; only the output kind is set
};

// The index of a route-bit output kind among the per-output settings: 0
// speaker, 1 line-out, 2 Bluetooth, 3 digital, 4 USB, 5 network; 6 none.
inline uint32_t OutputKindIndex(uint32_t outputKind) {
    switch (outputKind) {
        case kSpeaker:
            return 0;
        case kWired:
            return 1;
        case kBluetooth:
            return 2;
        case kDigital:
            return 3;
        case kUsb:
            return 4;
        case kNetwork:
            return 5;
        default:
            return 6;
    }
}

}  // namespace ovix::mp::routes
