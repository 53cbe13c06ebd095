// Short texts of audio formats, rates, bit depths, channel layouts, sizes,
// bit rates and DSP parameters, with the fixed tables behind them. Their words
// come from the localisation table and its cached unit texts.
//
// Threads: main thread (they read the localisation table); the tables are
// constant.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "util/text.h"

namespace ovix::mp::util {

const char* GetFormatDisplayName(const char* format_key);
const char* GetFormatExtension(const char* format_key);
// "DSD64" ... "DSD1024", or null.
const char* GetDsdRateName(uint32_t rate);
// Appends the track's format badge ("FLAC", "DSD128", "MQA") to a 16-byte
// buffer, after " / " when it holds text already; at most 15 characters.
void AppendFormatBadge(const char* format_key, uint32_t rate, bool mqa, char (&buffer)[16]);

// Parameter kinds 0 to 14 of the DSP dialogs; those more than one dialog names.
inline constexpr uint32_t kUnitDecibel = 1;
inline constexpr uint32_t kUnitGainPercent = 2;  // a gain as a linear per cent
inline constexpr uint32_t kUnitPercent = 9;
bool AppendUnitSuffix(WString& text, uint32_t kind);
void GetParamLabel(WString& out, uint32_t kind);
void GetParamLabelWithUnit(WString& out, uint32_t kind);
void FormatKeyAndUnit(const char* key, uint32_t kind, WString& out);
void FormatKeyAndLabel(const char* key, uint32_t kind, WString& out);
// `filter_type` is the first field of a filter record.
void FormatFilterLabel(uint32_t filter_type, WString& out);
void FormatFilterFreqLabel(uint32_t filter_type, WString& out);

struct SEqBand {
    float frequency;
    uint32_t type;
    float width;
    float gain;
};
// "1000.5 Hz, Q: 0.71, Gain: -3.00 dB" (8-bit text).
void FormatEqBandText(const SEqBand& band, std::string& out, bool slope);

void FormatFrequency(uint32_t rate, WString& out);
void FormatBitrate(uint32_t kbps, WString& out);
// Sizes in KB, MB or GB with hundredths of the unit, rounded.
void FormatSizeKb(uint32_t kb, WString& out);
void FormatBitDepth(int32_t sample_kind, uint32_t bits, WString& out);
// "-", "MONO"/"M", "STEREO"/"S", "2.1" ... "7.1", "%d.1" above 8.
std::string FormatChannelConfig(uint32_t layout, bool short_form);

// Colour tags "|c|RRGGBBAA|e|" in visible text.
void AppendColourTag(WString& text, const float rgba[4]);
const WString& StripColourTags(WString& out, const WString& in);
// Strips the tags unless the theme's text colour is the one they were made for.
const WString& StripColourTagsForTheme(WString& out, const WString& in);

// The top-level folders of a source joined by "; "; without any, an error
// text (or, quietly, an empty text and true).
bool GetSourcePathsText(uint32_t source_id, bool quiet, WString& out);
bool IsGroupActionAllowed(uint32_t list_kind, uint32_t action);

// The classical tempo name of a tempo in beats per minute, or null.
const char* GetTempoName(uint32_t bpm);
// The same with the lowest and highest BPM of that name's range (both left
// as they were without a name).
const char* GetTempoRange(uint32_t bpm, uint32_t& from, uint32_t& to);

}  // namespace ovix::mp::util
