// Time texts and their parsing, slider scales, and the texts that describe the
// device and the build.
//
// Threads: stateless (the fingerprint is computed once, under a lock); any
// thread.
#pragma once

#include <cstdint>
#include <string>

#include "sfx/audio_format.h"
#include "sfx/library.h"

class TiXmlElement;
class TiXmlNode;

namespace ovix::mp::util {

using STimeFormat = ovix::sfx::STimeFormat;

// count x 1000 / rate, truncated; 0 when the rate is 0.
int64_t SamplesToMs(const ovix::sfx::SAudioFormat& format, int64_t count);
// Splits milliseconds as the engine does (the bound engine's own conversion
// when one is bound).
STimeFormat SplitMs(int64_t ms, uint32_t option = 0);
// "hh:mm:ss.mmm" when there are hours, else "mm:ss.mmm".
void FormatTimeMs(int64_t ms, std::string& out);
// Always "hh:mm:ss.mmm".
void FormatTimeMsLong(int64_t ms, std::string& out);
// "hh:mm:ss".
void FormatTimeHms(int64_t ms, std::string& out, uint32_t option = 0);
// "h:m:s" with an optional fraction after the first '.'; exactly three parts,
// else false and `out` untouched.
bool ParseDurationText(const char* text, STimeFormat& out);
// Today's local weekday: Monday 0 ... Sunday 6.
int GetWeekdayIndex();

// Slider position to value: linear up to `threshold`, logarithmic above.
double SliderPosToValue(double position, double min, double max, double steps, double threshold);
// The inverse, rounded half away from zero.
int SliderValueToPos(double min, double max, double steps, double value, double threshold);

// The processor line ("x86_64 + AVX2 | (64-bit) [#8]") and the vector unit.
void GetSystemDescription(std::string& processor, std::string& vector_unit);
// The program version text.
const char* GetVersionText();
// 40 upper-case hex digits: the SHA-1 of the system's uname texts, processor
// features and count, memory size and file-system figures; cached.
const std::string& GetDeviceFingerprint();

// True when an item of the comma-separated `list` equals one of `other`.
bool ListsShareItem(const std::string& list, const char* other);
// XML lookups that fold ASCII case (ASX and SMIL files come in any case).
TiXmlElement* FindXmlChildNoCase(TiXmlElement* element, const char* name);
const char* GetXmlAttributeNoCase(TiXmlNode* node, const char* name);

}  // namespace ovix::mp::util
