#include "util/units/output_names.h"

#include <cmath>
#include <cstring>

#include "oxalib/text.h"
#include "util/player_context.h"

namespace ovix::mp::util {

namespace {

struct SOutputKind {
    const char* token;
    const char* key;
    const char* suffix;
};

const SOutputKind kOutputKinds[6] = {
    {"speaker", "LBL__HW_SPEAKER", ""},  {"lineout", "LBL__HW_LINEOUT", ""},
    {"a2dp", "LBL__HW_BT", ": A2DP"},    {"digital", "LBL__HW_DIGITAL", ": SPDIF, HDMI"},
    {"usb", "LBL__HW_DIGITAL", ": USB"}, {"upnp", "LBL__HW_DIGITAL", ": UPnP/DLNA, Chromecast"},
};

const char* const kDriverApis[20] = {
    "Unknown",
    "DirectSound",
    "XAudio2",
    "Windows Multimedia",
    "Windows Audio Session API",
    "Windows Driver Model/Kernel Streaming",
    "Audio Stream Input/Output",
    "OpenAL",
    "Core Audio",
    "Audio Queue",
    "Advanced Linux Sound Architecture",
    "Open Sound System",
    "AudioTrack",
    "OpenSL ES",
    "SmartAudio API",
    "SDL Audio",
    "Tizen Audio",
    "USB",
    "UPnP/DLNA",
    "File",
};

const char* const kDeviceTags[9][2] = {
    {"{WS}", " (Wired Headset)"}, {"{WP}", " (Wired Headphones)"},
    {"{E}", " (Earpiece)"},       {"{S}", " (Speaker)"},
    {"{B}", " (Bluetooth A2DP)"}, {"{D}", " (Line Digital)"},
    {"{H}", " (HDMI)"},           {"{M}", " (Mic)"},
    {"{X}", " (Aux Line)"},
};

const uint32_t kOfferedRates[14] = {44100,  48000,  88200,  96000,   176400,  192000,  352800,
                                    384000, 705600, 768000, 1411200, 1536000, 2822400, 3072000};

const char* const kFilterShortNames[15] = {
    nullptr,
    "LP",
    "FILTER__LOWPASS_OCCLUSION",
    "FILTER__LOWPASS_BW",
    "HP",
    "FILTER__HIGHPASS_OCCLUSION",
    "FILTER__HIGHPASS_BW",
    "BP",
    "FILTER__BANDPASS_BW",
    "BS",
    "FILTER__BANDSTOP_BW",
    "PQ",
    "LS",
    "HS",
    "FILTER__CUSTOM",
};

}  // namespace

uint32_t RouteMaskToOutputKind(uint32_t route_mask) {
    static const uint32_t kOrder[6][2] = {{0, 1}, {2, 0}, {3, 2}, {4, 3}, {5, 4}, {6, 5}};
    for (const auto& entry : kOrder) {
        if ((route_mask & (1u << entry[0])) != 0) return entry[1];
    }
    return 6;
}

uint32_t RouteMaskToOutputKindMask(uint32_t route_mask) {
    uint32_t out = 0;
    if ((route_mask & 0x4u) != 0) out |= 0x1u;
    if ((route_mask & 0x1u) != 0) out |= 0x2u;
    out |= (route_mask >> 1) & 0x3Cu;  // route bits 3 to 6 become bits 2 to 5
    return out;
}

WString GetOutputKindLabel(uint32_t kind) {
    if (kind > 5) return WideFromUtf8("-/-");
    WString out = LocalizedWide(kOutputKinds[kind].key);
    const char* suffix = kOutputKinds[kind].suffix;
    Utf8AppendToWide(out, suffix, std::strlen(suffix));
    return out;
}

const char* GetOutputKindToken(uint32_t kind) {
    return kind <= 5 ? kOutputKinds[kind].token : nullptr;
}

uint32_t ParseOutputKindToken(const char* token) {
    if (token == nullptr) return 0;
    static const std::pair<const char*, uint32_t> kTokens[] = {
        {"speaker", 0}, {"lineout", 1}, {"a2dp", 2}, {"digital", 3},
        {"hdmi", 3},    {"usb", 4},     {"upnp", 5},
    };
    for (const auto& [text, kind] : kTokens) {
        if (std::strcmp(token, text) == 0) return kind;
    }
    return 0;
}

const char* GetDriverApiName(uint32_t interface_id, bool output) {
    if (interface_id == 12) return output ? "AudioTrack" : "AudioRecord";
    return interface_id < 20 ? kDriverApis[interface_id] : kDriverApis[0];
}

bool EndsWith(const std::string& text, const char* suffix) {
    if (suffix == nullptr) return false;
    const std::size_t n = std::strlen(suffix);
    if (n == 0 || n > text.size()) return false;
    return text.compare(text.size() - n, n, suffix) == 0;
}

std::string FormatDeviceNameTag(const std::string& name) {
    for (const auto& tag : kDeviceTags) {
        if (EndsWith(name, tag[0])) {
            std::string head = name.substr(0, name.size() - std::strlen(tag[0]));
            oxa::strings::trim(head);
            return head + tag[1];
        }
    }
    return name;
}

std::string FormatOutputDeviceName(const std::string& name) {
    std::string tagged = FormatDeviceNameTag(name);
    if (tagged != name) return tagged;
    std::vector<std::string> parts;
    SplitString(name, '{', parts);
    if (parts.size() < 3) return name;
    const std::string tag = "{" + parts[1];
    const std::string shown = FormatDeviceNameTag(tag);
    if (shown == tag) return name;
    std::string head = parts[0];
    oxa::strings::trim(head);
    std::string tail = parts[2];
    TrimRight(tail, '}');
    return head + shown + " " + tail;
}

void ListSampleRatesUpTo(std::vector<uint32_t>& out, uint32_t max_rate) {
    out.clear();
    if (max_rate < 44100) return;
    for (uint32_t rate : kOfferedRates) {
        if (rate > max_rate) break;
        out.push_back(rate);
    }
}

const char* GetFilterParamName(uint32_t kind) { return kind == 1 ? "BW" : kind == 2 ? "S" : "Q"; }

WString GetFilterTypeText(uint32_t filter_type) {
    if (filter_type == 0 || filter_type > 14) return WideFromUtf8("-/-");
    const std::string key = std::string("LBL__DSP_FILTER_") + kFilterShortNames[filter_type];
    return LocalizedWide(key.c_str());
}

std::array<float, 8> HueToRgb(int32_t step, int32_t steps) {
    float r = 0;
    float g = 0;
    float b = 0;
    if (steps != 0) {
        const float h = static_cast<float>(step) * 6.0f / static_cast<float>(steps);
        const float i = std::floor(h);
        const float f = h - i;
        switch (static_cast<int>(i)) {
            case 0:
            case 6:
                r = 1, g = f, b = 0;
                break;
            case 1:
                r = 1 - f, g = 1, b = 0;
                break;
            case 2:
                r = 0, g = 1, b = f;
                break;
            case 3:
                r = 0, g = 1 - f, b = 1;
                break;
            case 4:
                r = f, g = 0, b = 1;
                break;
            case 5:
            case -1:
                r = 1, g = 0, b = 1 - f;
                break;
            default:
                break;
        }
    }
    const float fill = steps != 0 ? 0.08f / static_cast<float>(steps) : 0.0f;
    return {r, g, b, 0.9f, r, g, b, fill};
}

void NotifyAudioSessionChanged() { Player().NotifySettingChanged("AudioSession"); }

}  // namespace ovix::mp::util
