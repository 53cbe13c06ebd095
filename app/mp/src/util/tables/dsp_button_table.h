// The vocabulary of the main screen's DSP buttons (ids 0 to 8): the name the
// "SETTING__UI_DSP" row stores for each, the label key and the image the
// button chooser shows, and the default row (which buttons a new player
// shows, in which order).
//
// Threads: any thread (the tables are constant; the labels read the
// installed localisation).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ovix::mp::util {

inline constexpr int32_t kDspButtonFirst = 0;
inline constexpr int32_t kDspButtonLast = 8;
// What a stored name that is no button reads as.
inline constexpr int32_t kUnknownDspButton = 9;

// The stored name of a button ("TEMPO" ... "PREAMP"); null outside 0..8.
const char* GetDspButtonRowName(int32_t id);
// The button of a stored name, compared exactly; kUnknownDspButton for a
// name that is none.
int32_t FindDspButtonId(const std::string& name);
// The label key and the image of a button; null outside 0..8.
const char* GetDspButtonLabelKey(int32_t id);
const char* GetDspButtonImage(int32_t id);
// The localised label; "-/-" outside 0..8 and for a key without a
// translation.
std::string GetDspButtonLabel(int32_t id);

// One button of the row: its id, whether it is enabled (available) and
// whether it is optional (shown only while the row has room; the button
// chooser shows an optional button switched off).
struct SDspButtonRecord {
    int32_t id = 0;
    uint8_t enabled = 0;
    uint8_t optional = 0;
    bool operator==(const SDspButtonRecord&) const = default;
};

// The default row: EQ, the compressor (optional), AGC, AGP and the
// preamplifier, each available.
std::vector<SDspButtonRecord> DefaultDspButtonRow();

}  // namespace ovix::mp::util
