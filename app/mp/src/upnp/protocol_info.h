// What a media renderer says it can play, read from the Sink list of its
// ConnectionManager, and what the player announces for the stream it sends.
//
// A renderer's Sink is a comma-separated list of protocolInfo entries
// ("http-get:*:audio/L16;rate=44100;channels=2:*"). The player streams one of
// five formats (keys "mpeg", "ogg", "flac", "lpcm", "wav"); for each it keeps
// the one entry it will announce, with the rate and channel ranges the
// renderer accepts over all its entries of that format. A format the renderer
// does not list reads as a record with an empty content format.
//
// Threads: plain data and pure functions; any thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sfx/audio_format.h"

namespace ovix::mp::upnp {

struct SProtocolInfo {
    int32_t protocol = 0;  // 1 for "http-get", 0 while not parsed
    std::string network;
    std::string content_format;  // the MIME type, its parameters removed when they parsed
    std::string additional_info;
    uint16_t min_channels = 0;
    uint16_t max_channels = 0;
    uint32_t min_rate = 0;  // Hz
    uint32_t max_rate = 0;
    // The running stream's format (set on the output's copy when a stream
    // starts): its channels, bits and rate fill the content type and profile.
    sfx::SAudioFormat stream_format = sfx::kUnsetAudioFormat;
    uint32_t dlna_flags = 0x01700000;  // streaming and background transfer, stall, DLNA 1.5
    uint32_t dlna_op = 0;
    uint32_t dlna_ci = 0;
    uint32_t output_value = 1;  // the output driver's own value, copied along

    // The HTTP content type of the stream: "audio/L<bits>;rate=..;channels=.."
    // for the LPCM types, else the content format.
    std::string GetContentType() const;
    // The fourth protocolInfo field of the stream: profile, OP, CI, flags.
    std::string GetDlnaFeatures() const;
    // The DLNA profile name of the stream, or null when there is none.
    const char* DlnaProfile() const;
};

// Format key -> record; a renderer's map holds all five keys after its probe.
using FormatMap = std::map<std::string, SProtocolInfo>;

// Reads "rate" and "channels" parameters after the MIME type; when every
// parameter was of the form name=value the content format is cut to the MIME
// type, else it keeps them (the values read before the odd part stay).
void ParseProtocolParams(SProtocolInfo& info);
// One protocolInfo text; true for an "http-get" entry with at least four
// fields. `out` is overwritten only on success.
bool ParseProtocolInfo(const std::string& text, SProtocolInfo& out);
// The five records of a Sink list (all keys present; unlisted formats empty).
FormatMap NegotiateFormats(const std::string& sink);
// True when at least one format's content format is not empty.
bool HasSinkFormat(const FormatMap& formats);
// The format key of an engine encoder key ("FMT<flac>" -> "flac"), ignoring
// ASCII case; null for any other key.
const char* FormatKeyOfEncoder(const char* encoder_key);

// The ten output format names, in the order the user sees them.
const std::vector<std::string>& OutputFormatNames();
// Appends the names of the formats of `formats` that have a content format,
// by key in the order "lpcm", "flac", "ogg", "mpeg", "wav".
void AppendFormatNames(const FormatMap& formats, std::vector<std::string>& out);

// The stream format the settings ask for: the "OutFormat" name matched to
// the ten (case ignored; "LPCM" when none matches), the channel count of the
// "OutSpeakerCfg" layout's mask and the "OutFrequency" rate. With `at_least`
// a count of 2 or less becomes 2 and a rate of 44100 or less 44100.
struct SOutputFormatChoice {
    std::string name;
    uint32_t channels = 0;
    uint32_t rate = 0;
};
SOutputFormatChoice GetOutputFormatSetting(const std::string& out_format, uint32_t channel_mask,
                                           uint32_t out_frequency, bool at_least);

}  // namespace ovix::mp::upnp
