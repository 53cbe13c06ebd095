// The network output driver "DRV<upnp>": the engine opens the master mix on
// it with a renderer's device id, and instead of playing the mix it prepares
// the stream the renderer pulls from the control point's web server under
// "/cli/". Each pull renders one block of the mix through the engine's file
// driver ("DRV<file>", driven block by block), which encodes it into the
// control point's stream file. The stream format is the first one the
// renderer's Sink holds of the user's choice and a fixed fallback chain.
//
// The engine's objects (the driver factory and its drivers) are built once
// per engine build, so either build can open the output
// (output_driver_bridge.h).
//
// Threads: the engine calls the driver from its master-mix thread and the
// player's main thread; every operation but Poll takes the driver's
// recursive mutex. The stream file calls StartEncoder and RenderChunk on
// the web server's thread while a renderer reads. Nothing here waits for a
// peer: a UPnP renderer's calls run on its session's thread
// (renderer_session.h), a Cast receiver's load on a loader thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "sfx/audio_format.h"
#include "sfx/encoder_params.h"
#include "upnp/protocol_info.h"

namespace ovix::OVIX_SFX_NS {
class IFactory;
}

namespace ovix::mp::upnp {

// The network-output settings the driver reads at each open.
struct SOutputSettings {
    std::string format = "LPCM";   // "OutFormat"
    uint64_t channel_mask = 0;     // of the "OutSpeakerCfg" layout
    uint32_t rate = 0;             // "OutFrequency"
    bool push_tags = false;        // "UPnPPushTags"
    int32_t stream_size_type = 2;  // "UPnPStreamSizeType"
};
using OutputSettingsFn = std::function<SOutputSettings()>;

// Registers "DRV<upnp>" as an output driver of the bound engine's factory,
// whose build `engine_bits` (64 or 32) names; the driver reads the settings
// through `settings` (defaults when empty).
bool RegisterOutputDriver(sfx::IFactory* factory, uint32_t engine_bits, OutputSettingsFn settings);

// The encoder record of a FLAC stream: frames of 1152 samples at the
// lightest compression the stream uses, so that it keeps pace with the
// renderer's reads.
sfx::SFlacEncoderParams StreamFlacEncoderParams();

// The block of a stream whose rate changed from `requested_rate` to
// `negotiated_rate`, keeping the block's duration: n = requested rate x 1000
// / requested block, lowered until it divides requested rate x 1000, then
// (negotiated rate x 1000 / n + 3) rounded down to a multiple of 4. 0 when no
// block can be formed (no requested block, or a block longer than 1 ms per
// frame leaves n at 0).
uint32_t RecomputeBlockFrames(uint32_t requested_rate, uint32_t requested_block,
                              uint32_t negotiated_rate);

// The outcome of matching the settings to a renderer's Sink.
struct SNegotiatedStream {
    const char* key = nullptr;  // the engine's stream format key ("FMT<flac>")
    std::string name;           // the format's display name ("FLAC 16-bit")
    SProtocolInfo record;       // the renderer's sink entry for it
    int32_t kind = 1;           // 1 UPnP renderer, 2 Chromecast receiver
    uint32_t rate_mask = 0;     // rate bits the stream may use
};
// The renderer's record for an engine stream format key; false when it does
// not sink that format.
using SinkLookup = std::function<bool(const char* encoder_key, SProtocolInfo& out)>;
// Chooses the stream format and fixes `format` (channels, rate, sample
// kind, bits) for it: 0, 8 when the renderer sinks nothing of the chain, 34
// when no key fits (a bit-exact stream the renderer cannot take).
uint32_t NegotiateStream(const SOutputSettings& settings, bool chromecast, bool bit_exact,
                         const SinkLookup& sink, sfx::SAudioFormat& format, SNegotiatedStream& out);

}  // namespace ovix::mp::upnp
