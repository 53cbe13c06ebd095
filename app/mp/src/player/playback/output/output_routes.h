// The decisions of a route change, apart from the player that acts on them:
// the new audio-route mask, the output kind the change selects, whether
// playback starts or pauses, whether the output is opened again and which
// stereo DSP type the new output takes. The player keeps the mask and the
// kind (their bits are state/route_bits.h) and runs what these decide
// (output_routes.cpp).
//
// Threads: pure functions, any thread.
#pragma once

#include <cstdint>

#include "player/state/route_bits.h"

namespace ovix::mp::routes {

// Bit 31 of a reported mask: auto-play even for a change without it.
inline constexpr uint32_t kForceBit = 0x80000000u;

// `DevAutoPlay`'s bits: the routes whose arrival starts playback.
inline constexpr uint32_t kAutoPlayWired = 0x2;
inline constexpr uint32_t kAutoPlayBluetooth = 0x4;
inline constexpr uint32_t kAutoPlayDigital = 0x8;
inline constexpr uint32_t kAutoPlayUsb = 0x10;
inline constexpr uint32_t kAutoPlayNetwork = 0x20;

// What the player holds when a change comes in.
struct SRouteState {
    uint32_t mask = 0;           // the route mask
    uint32_t outputKind = 0;     // the current output kind (a route bit; 0 none yet)
    bool networkOutput = false;  // a network output object exists
    bool usbOpen = false;        // the open device is a USB device
    bool jackAutoStop = false;   // `JackAutoStop`
    uint32_t devAutoPlay = 0;    // `DevAutoPlay`
    bool interrupted = false;    // the platform reports an audio interruption
};

struct SRouteChange {
    // False: the kind is unknown; the mask stays and nothing follows.
    bool known = false;
    // The mask after the change; nothing more follows when no route was
    // added or removed.
    uint32_t mask = 0;
    uint32_t added = 0;
    uint32_t removed = 0;
    bool special = false;  // no auto-play or auto-stop without the force bit
    int32_t kind = 0;      // the kind in effect (a headset mic joining counts as 2)
    // False: the change selected no output kind and ends there.
    bool kindChosen = false;
    uint32_t outputKind = 0;  // the output kind after the change
    // True: the rest runs (stereo DSP, reopen, device preset, play or pause).
    bool proceeds = false;
    bool play = false;   // auto-play decided
    bool pause = false;  // auto-stop decided (`JackAutoStop`)
};

// Steps one to five of a route change: the mask, the output kind and the
// auto-play and auto-stop decisions.
SRouteChange DecideRouteChange(const SRouteState& state, uint32_t reported, int32_t kind);

// Whether the change opens the output again. `pcmToDsd` is true while a
// PCM-to-DSD rate is in force.
bool RouteChangeReopens(const SRouteChange& change, const SRouteState& state, bool dopToDsd,
                        bool pcmToDsd);

// The stereo DSP type the new output kind takes while `JackAutoDSP` is on:
// 0 crossfeed (headphones, Bluetooth), 1 surround (speakers and the rest).
int32_t StereoDspTypeFor(const SRouteChange& change);

}  // namespace ovix::mp::routes
