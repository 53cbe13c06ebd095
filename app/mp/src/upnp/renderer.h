// The pieces of renderer control that do not talk to the network: the
// volume on the wire, the DIDL-Lite metadata announced with a stream, and the
// renderer's volume read from its LastChange events.
//
// Threads: pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sfx/audio_format.h"
#include "upnp/description.h"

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

// The player's own change of an evented value wins over an event for this
// long: a renderer that has not caught up yet sends the old value.
inline constexpr int64_t kLocalChangeWinsMs = 5000;

// Applies a LastChange text to a subscription's variables: each element of
// each InstanceID sets the first variable of its name (any case) whose
// qualifier begins with the element's (its "val" attribute the value, the
// other of its first two attributes the qualifier "name:value"), unless
// the variable has unanswered set requests or the player changed it less
// than kLocalChangeWinsMs before `now_ms`. A new value is stored and marked
// changed, the same value clears the mark. kNotXml for a text that is not a
// document; kNoVolume for one whose root is not "Event" or that changed no
// variable; kVolume when some variable took a value.
ELastChange ApplyLastChange(std::vector<SParam>& variables, const char* last_change,
                            int64_t now_ms);
// Applies one evented property (`name`, `text`) to the variables of that
// name (any case): the text is stored, and marked changed only when a
// non-empty earlier value differs (any case), so the first value after
// subscribing is no change. The number of variables of that name.
int ApplyPropertyChange(std::vector<SParam>& variables, const char* name, const char* text);

// The display texts of the stream-length modes of the network output:
// "64-bit", "32-bit", U+221E followed by " Close" or " Chunked" for modes 0
// to 3, the sign alone for any other.
std::string GetStreamSizeTypeText(int32_t mode);
// Appends the texts of modes 0, 1, 2, 3 in this order.
void GetStreamSizeTypeTexts(std::vector<std::string>& texts);

}  // namespace ovix::mp::upnp
