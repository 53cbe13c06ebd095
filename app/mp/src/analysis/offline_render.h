// The analysis worker's offline render: one track played through the engine
// into the file driver's null format, pumped on the caller's thread as fast
// as the engine produces blocks, with an output listener watching the mix.
//
// Threads: any thread but the player's main one (a render of a long track
// takes seconds); every engine object it makes is its own and released on
// every way out.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "sfx/effect_types.h"
#include "sfx/mix.h"
#include "sfx/sound.h"

namespace ovix::mp::analysis {

// The part of a file to analyse (the engine's play-range record as the
// queues keep it); all zero for the whole file.
struct SRegion {
    uint32_t reserved = 0;
    uint32_t unit = 0;  // 1: milliseconds
    int64_t start = 0;
    int64_t length = 0;
    bool IsWhole() const { return reserved == 0 && unit == 0 && start == 0 && length == 0; }
};
static_assert(sizeof(SRegion) == 24);

// How a render ended.
enum class ERenderOutcome : int32_t {
    kCompleted = 0,
    kCancelled = 1,    // the job was removed
    kNetworkGone = 2,  // a network path while the network is not usable
    kShutdown = 4,     // the worker is going
};

struct SRenderRequest {
    std::string path;
    SRegion region;
    bool network = false;  // the path is a network one
    bool strict = false;   // give up after 4 failed stream reads instead of 128
    // The equaliser block the mix runs through, or null for none.
    const ovix::sfx::SEffectParams* equaliser = nullptr;
};

// What the render asks of its caller while it runs.
class IRenderControl {
public:
    virtual ~IRenderControl() = default;
    // The listener for the bus format (channels, rate, bus sample width);
    // it stays the caller's and must outlive the render (the bus ends it
    // with Destroy when the render releases the bus). Null fails the render.
    virtual ovix::sfx::IOutputListener* MakeListener(uint32_t channels, uint32_t rate,
                                                     uint32_t busBits) = 0;
    // Polled once per publication: kCompleted to go on, else why to stop.
    virtual ERenderOutcome Check() = 0;
    // The latest playback information (positions counted from the region's
    // start, the length the region's), about once a second.
    virtual void Publish(const ovix::sfx::SSoundPlaybackInfo& progress) = 0;
};

// Clock and waits of the render loop; the tests shorten them.
struct SRenderTiming {
    int64_t publishMs = 1000;  // between two publications
    int64_t stallMs = 30000;   // a position that stops short is waited out this long
};

// Renders the track to its end. True only when the render completed and the
// position reached the end (the length or the region's end, within one
// block): a sound that gave up early, a truncated stream or a stalled read
// is no measurement. `outcome` tells a stop asked for from a failure, and
// `failure` names the step that failed (a static text; null otherwise).
bool RenderOffline(const SRenderRequest& request, IRenderControl& control, ERenderOutcome& outcome,
                   const char*& failure, const SRenderTiming& timing = {});

}  // namespace ovix::mp::analysis
