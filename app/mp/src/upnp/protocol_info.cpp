/*
 * Turns the comma-separated sink list a UPnP renderer reports into one record per format family,
 * and turns a chosen record back into the content type and DLNA text of a stream. NegotiateFormats
 * splits the list, has ParseProtocolInfo read each entry and merges those of a family; the map it
 * returns is what HasSinkFormat and AppendFormatNames read. An empty content_format in a record
 * means the renderer does not take that family. GetContentType and the DLNA methods also read the
 * record's stream_format, so it must be filled in before they are called. The only shared state is
 * constant tables, each built on first use.
 */
#include "upnp/protocol_info.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "upnp/xml.h"
#include "util/text.h"

namespace ovix::mp::upnp {

namespace {

// Empty pieces are kept, so field positions hold: "a::b" gives three parts, and empty text gives
// one empty part. The result therefore has at least one element.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        if (end == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// A decimal parameter value, clamped to `limit`; 0 for text that is not a
// number (a renderer's garbage must not become a huge range).
uint32_t ReadNumber(const std::string& text, uint32_t limit) {
    const std::string value = util::TrimAsciiSpace(text);
    // The first character must be a digit because strtoull also takes a sign and would turn "-1"
    // into a huge value. Text after the digits is ignored, so "48000 Hz" reads as 48000.
    if (value.empty() || value[0] < '0' || value[0] > '9') return 0;
    // strtoull sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise turn a good number into the limit.
    errno = 0;
    char* end = nullptr;
    const unsigned long long read = std::strtoull(value.c_str(), &end, 10);
    if (errno == ERANGE || read > limit) return limit;
    return static_cast<uint32_t>(read);
}

bool EqualsAny(const std::string& text, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        if (EqualsNoCase(text.c_str(), name)) return true;
    }
    return false;
}

bool IsLpcmType(const std::string& type) {
    // A prefix test, since ParseProtocolParams can leave parameters attached to the type.
    return StartsWithNoCase(type.c_str(), "audio/L16") ||
           StartsWithNoCase(type.c_str(), "audio/L24");
}

struct SFormatRule {
    const char* key;
    // The order is a ranking: NegotiateFormats takes the first of these that the renderer offers.
    std::vector<const char*> preferred;  // also the accepted types, except for LPCM
};

// Sorting order: LPCM first (a prefix test), then the others by equality.
const std::array<SFormatRule, 5>& Rules() {
    static const std::array<SFormatRule, 5> rules = {{
        {"lpcm", {"audio/L24", "audio/L16"}},
        {"mpeg", {"audio/mpeg", "audio/mp3", "audio/x-mp3", "audio/mpeg3", "audio/x-mpeg3"}},
        {"ogg", {"audio/ogg", "audio/x-ogg", "application/ogg", "application/x-ogg"}},
        {"flac", {"audio/flac", "audio/x-flac"}},
        {"wav", {"audio/wav", "audio/x-wav"}},
    }};
    return rules;
}

}  // namespace

// Moves the rate and channels out of the content format. "audio/L16;rate=44100;channels=2" becomes
// "audio/L16" with both rate bounds at 44100 and both channel bounds at 2. Parameters with other
// names are dropped.
void ParseProtocolParams(SProtocolInfo& info) {
    const std::vector<std::string> parts = Split(info.content_format, ';');
    if (parts.size() < 2) return;
    for (size_t i = 1; i < parts.size(); ++i) {
        const std::vector<std::string> pair = Split(parts[i], '=');
        if (pair.size() != 2) return;  // keeps the parameters and what was read
        const std::string name = util::TrimAsciiSpace(pair[0]);
        if (EqualsNoCase(name.c_str(), "rate")) {
            // A stated value is a single point, so both bounds get it. 0 counts as not stated when
            // NegotiateFormats merges the entries.
            info.min_rate = info.max_rate = ReadNumber(pair[1], 10000000);
        } else if (EqualsNoCase(name.c_str(), "channels")) {
            // The limit is applied before the cast; without it 65538 would wrap to 2 channels.
            info.min_channels = info.max_channels =
                static_cast<uint16_t>(ReadNumber(pair[1], std::numeric_limits<uint16_t>::max()));
        }
    }
    // Reached only when each parameter had the name=value shape.
    info.content_format = parts[0];
}

// Expects protocol:network:content format:additional info, and ignores fields past the fourth. The
// entry is built in a local record, so `out` is unchanged when the result is false.
bool ParseProtocolInfo(const std::string& text, SProtocolInfo& out) {
    const std::vector<std::string> fields = Split(util::TrimAsciiSpace(text), ':');
    if (fields.size() < 4 || !EqualsNoCase(fields[0].c_str(), "http-get")) return false;
    SProtocolInfo info;
    info.protocol = 1;
    info.network = fields[1];
    info.content_format = fields[2];
    info.additional_info = fields[3];
    ParseProtocolParams(info);
    out = std::move(info);
    return true;
}

FormatMap NegotiateFormats(const std::string& sink) {
    FormatMap formats;
    std::map<std::string, std::vector<SProtocolInfo>> lists;
    // Creates an empty record for each family, so the returned map holds every key even for an
    // empty sink.
    for (const SFormatRule& rule : Rules()) formats[rule.key];
    for (const std::string& text : Split(sink, ',')) {
        SProtocolInfo entry;
        if (!ParseProtocolInfo(text, entry)) continue;
        const std::string& type = entry.content_format;
        for (const SFormatRule& rule : Rules()) {
            // The key is a plain char pointer; without the std::string the comparison would be of
            // addresses, not text.
            const bool lpcm = rule.key == std::string("lpcm");
            bool fits = lpcm ? IsLpcmType(type) : false;
            if (!lpcm) {
                for (const char* name : rule.preferred) fits = fits || EqualsAny(type, {name});
            }
            if (fits) {
                lists[rule.key].push_back(std::move(entry));
                // `type` refers into the entry that was just moved from, so the loop must end
                // before it is read again.
                break;
            }
        }
    }
    for (const SFormatRule& rule : Rules()) {
        const std::vector<SProtocolInfo>& list = lists[rule.key];
        if (list.empty()) continue;
        SProtocolInfo& record = formats[rule.key];
        bool found = false;
        // Our ranking is the outer loop and the renderer's order the inner one, so audio/L24 wins
        // even when audio/L16 is listed first.
        for (const char* preferred : rule.preferred) {
            for (const SProtocolInfo& entry : list) {
                if (StartsWithNoCase(entry.content_format.c_str(), preferred)) {
                    record = entry;
                    found = true;
                    break;
                }
            }
            if (found) break;
        }
        if (!found) continue;
        bool any_rate = false;
        bool any_channels = false;
        // Widens the chosen record to cover all entries of its family, whatever their exact type.
        // With L16 at 44100 and L24 at 96000, the L24 record starts at 96000 to 96000 and ends at
        // 44100 to 96000. Entries that state no rate or channel count do not affect that range.
        for (const SProtocolInfo& entry : list) {
            if (entry.max_rate != 0) {
                any_rate = true;
                if (record.min_rate == 0 || record.min_rate > entry.max_rate) {
                    record.min_rate = entry.max_rate;
                }
                if (record.max_rate < entry.max_rate) record.max_rate = entry.max_rate;
            }
            if (entry.max_channels != 0) {
                any_channels = true;
                if (record.min_channels == 0 || record.min_channels > entry.max_channels) {
                    record.min_channels = entry.max_channels;
                }
                if (record.max_channels < entry.max_channels) {
                    record.max_channels = entry.max_channels;
                }
            }
        }
        // Defaults apply only when no entry of the family states a rate; one stated rate is enough
        // to keep the range to what was stated. Channels follow the same rule.
        if (!any_rate) {
            record.min_rate = 44100;
            record.max_rate = 768000;
        }
        if (!any_channels) {
            record.min_channels = 1;
            record.max_channels = 8;
        }
    }
    return formats;
}

bool HasSinkFormat(const FormatMap& formats) {
    for (const auto& [key, record] : formats) {
        // The map's size says nothing here, because NegotiateFormats adds a key for each family
        // whether or not it is offered.
        if (!record.content_format.empty()) return true;
    }
    return false;
}

// Both LPCM encoder keys lead to the one "lpcm" record, whose type may be either L16 or L24. An
// unknown key gives null.
const char* FormatKeyOfEncoder(const char* encoder_key) {
    static const std::array<std::pair<const char*, const char*>, 6> keys = {{
        {"FMT<mpeg>", "mpeg"},
        {"FMT<vorbis>", "ogg"},
        {"FMT<flac>", "flac"},
        {"FMT<wav>", "wav"},
        {"FMT<L16>", "lpcm"},
        {"FMT<L24>", "lpcm"},
    }};
    for (const auto& [engine, key] : keys) {
        if (EqualsNoCase(encoder_key, engine)) return key;
    }
    return nullptr;
}

const std::vector<std::string>& OutputFormatNames() {
    // GetOutputFormatSetting accepts only these names, so a name offered by AppendFormatNames must
    // also stand here or choosing it would fall back to LPCM.
    static const std::vector<std::string> names = {
        "LPCM",       "LPCM 16-bit", "FLAC", "FLAC 16-bit", "FLAC 32-bit",
        "OGG Vorbis", "MP3",         "WAV",  "WAV 16-bit",  "WAV 32-bit",
    };
    return names;
}

// Adds to `out` without clearing it or removing duplicates, so calling it for two renderers can
// list a name twice.
void AppendFormatNames(const FormatMap& formats, std::vector<std::string>& out) {
    static const std::array<std::pair<const char*, std::vector<const char*>>, 5> offers = {{
        {"lpcm", {"LPCM", "LPCM 16-bit"}},
        {"flac", {"FLAC", "FLAC 16-bit", "FLAC 32-bit"}},
        {"ogg", {"OGG Vorbis"}},
        {"mpeg", {"MP3"}},
        {"wav", {"WAV", "WAV 16-bit", "WAV 32-bit"}},
    }};
    for (const auto& [key, names] : offers) {
        auto found = formats.find(key);
        if (found == formats.end() || found->second.content_format.empty()) continue;
        for (const char* name : names) out.emplace_back(name);
    }
}

SOutputFormatChoice GetOutputFormatSetting(const std::string& out_format, uint32_t channel_mask,
                                           uint32_t out_frequency, bool at_least) {
    SOutputFormatChoice choice;
    choice.name = "LPCM";
    for (const std::string& name : OutputFormatNames()) {
        // Stores the table's spelling, so "flac 16-bit" becomes "FLAC 16-bit"; an unknown name
        // leaves LPCM.
        if (EqualsNoCase(out_format.c_str(), name.c_str())) choice.name = name;
    }
    // One bit per speaker: mask 0x3F gives 6 channels.
    choice.channels = static_cast<uint32_t>(std::popcount(channel_mask));
    choice.rate = out_frequency;
    // Raises low or unset values to a usable minimum: mask 0 and frequency 0 give 2 channels at
    // 44100. Without at_least the zeros reach the caller.
    if (at_least) {
        choice.channels = std::max<uint32_t>(choice.channels, 2);
        choice.rate = std::max<uint32_t>(choice.rate, 44100);
    }
    return choice;
}

std::string SProtocolInfo::GetContentType() const {
    // For LPCM the text describes the actual stream, not the renderer's entry: 24 bits, 48000 and
    // 2 channels give "audio/L24;rate=48000;channels=2". Other families return the renderer's own
    // type.
    if (IsLpcmType(content_format)) {
        char text[96];
        std::snprintf(text, sizeof(text), "audio/L%u;rate=%u;channels=%u",
                      static_cast<unsigned>(stream_format.bitsPerSample),
                      static_cast<unsigned>(stream_format.sampleRate),
                      static_cast<unsigned>(stream_format.channels));
        return text;
    }
    return content_format;
}

// The profile depends on the stream's rate for MP3 and LPCM: MP3 at 24000 gives "MP3X", at 44100
// "MP3". Null, as for application/ogg, makes GetDlnaFeatures leave out the profile part.
const char* SProtocolInfo::DlnaProfile() const {
    const std::string& type = content_format;
    if (EqualsAny(type,
                  {"audio/mpeg", "audio/mp3", "audio/x-mp3", "audio/mpeg3", "audio/x-mpeg3"})) {
        return stream_format.sampleRate < 32000 ? "MP3X" : "MP3";
    }
    if (EqualsAny(type, {"audio/ogg", "audio/x-ogg"})) return "OGG";
    if (EqualsAny(type, {"audio/flac", "audio/x-flac"})) return "FLAC";
    if (EqualsAny(type, {"audio/wav", "audio/x-wav"})) return "WAV";
    if (IsLpcmType(type)) return stream_format.sampleRate < 44100 ? "LPCM_low" : "LPCM";
    return nullptr;
}

std::string SProtocolInfo::GetDlnaFeatures() const {
    std::string text;
    if (const char* profile = DlnaProfile()) {
        text += "DLNA.ORG_PN=";
        text += profile;
        text += ";";
    }
    char rest[96];
    std::snprintf(rest, sizeof(rest), "DLNA.ORG_OP=%02X;DLNA.ORG_CI=%X;DLNA.ORG_FLAGS=%08X",
                  static_cast<unsigned>(dlna_op), static_cast<unsigned>(dlna_ci),
                  static_cast<unsigned>(dlna_flags));
    text += rest;
    // The flags field is 32 hex digits long: the 8 printed above and 24 zeros.
    text += std::string(24, '0');
    return text;
}

}  // namespace ovix::mp::upnp
