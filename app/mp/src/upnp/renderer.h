// The pieces of renderer control that do not talk to the network: the
// volume on the wire, the DIDL-Lite metadata announced with a stream, and the
// renderer's volume read from its LastChange events.
//
// Threads: pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>

#include "sfx/audio_format.h"

namespace ovix::mp::upnp {

// What the output announces about its stream.
struct SStreamInfo {
    sfx::SAudioFormat format = sfx::kUnsetAudioFormat;
    std::string title;
    std::string stream_name;
    std::string artist;
    std::string album;
    std::string protocol_info;  // the complete protocolInfo text of the stream
};

// A player volume 0..1 as the renderer's DesiredVolume: round(volume x 100)
// in single precision, halves away from zero, clamped to 0..100.
int32_t DesiredVolume(float volume);
// Bytes per second of a stream: rate x channels x valid bits (container bits
// when 0) / 8.
uint64_t StreamBitrate(const sfx::SAudioFormat& format);
// The DIDL-Lite document of SetAVTransportURI; `album_fallback` is the
// text shown for a stream without an album. False when it cannot be printed.
bool BuildTransportMetadata(const SStreamInfo& info, const std::string& url,
                            const std::string& album_fallback, std::string& out);

enum class ELastChange {
    kNotXml,    // the event's text is not a document
    kNoVolume,  // a document without a Master volume
    kVolume,    // `value` holds the Master volume's text
};
// The Master channel's volume in a RenderingControl LastChange text.
ELastChange ReadMasterVolume(const char* last_change, std::string& value);

}  // namespace ovix::mp::upnp
