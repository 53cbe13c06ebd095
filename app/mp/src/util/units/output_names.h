// Output kinds and their names, device and driver names, offered sample
// rates, filter-type texts and equaliser band colours.
//
// Threads: constant tables; any thread (the localised texts: main thread).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "util/text.h"

namespace ovix::mp::util {

// Output kinds: 0 speaker, 1 line-out, 2 A2DP, 3 digital, 4 USB, 5 network,
// 6 none recognised.
uint32_t RouteMaskToOutputKind(uint32_t route_mask);
uint32_t RouteMaskToOutputKindMask(uint32_t route_mask);
WString GetOutputKindLabel(uint32_t kind);
const char* GetOutputKindToken(uint32_t kind);
uint32_t ParseOutputKindToken(const char* token);
const char* GetDriverApiName(uint32_t interface_id, bool output);
// "Name {S}" -> "Name (Speaker)"; unchanged without a known tag.
std::string FormatDeviceNameTag(const std::string& name);
// As FormatDeviceNameTag, and "Name {S}{Left}" -> "Name (Speaker) Left".
std::string FormatOutputDeviceName(const std::string& name);
// Exact suffix test; false for a null, empty or too long suffix.
bool EndsWith(const std::string& text, const char* suffix);
// The offered rates from 44100 Hz up to the first above `max_rate`.
void ListSampleRatesUpTo(std::vector<uint32_t>& out, uint32_t max_rate);
// "BW" for 1, "S" for 2, "Q" for anything else.
const char* GetFilterParamName(uint32_t kind);
// "-/-" for type 0, else the localised "LBL__DSP_FILTER_" + short name.
WString GetFilterTypeText(uint32_t filter_type);
// A band's line colour (alpha 0.9) and fill colour (alpha 0.08 / steps).
std::array<float, 8> HueToRgb(int32_t step, int32_t steps);
// Tells the platform that the "AudioSession" setting changed.
void NotifyAudioSessionChanged();

}  // namespace ovix::mp::util
