// The settings areas: one bit of the player's changed-areas mask each, with
// the row (or preset file) the area keeps, the version its writer stores, its
// writer and its parser.
//
// Each area's owner installs its writer and parser at start-up. Until then an
// area has neither: a save counts its bit as written (the row is kept as it
// is, one log line says so), and the load leaves its row alone.
//
// Threads: installed on the main thread before the player runs; read by the
// save and the load on the main thread.
#pragma once

#include <cstdint>

namespace ovix::sql {
class IDevice;
class INamedTransaction;
}  // namespace ovix::sql

namespace ovix::mp::settings {

// Writes the area's row from the player's state: into the named transaction
// when one is given, else on the connection (asynchronously). True when the
// statement was taken.
using SettingAreaWriter = bool (*)(sql::IDevice* connection, sql::INamedTransaction* transaction);
// Reads a row of the area into the player; the data text is null when the
// row has none. Versions it does not know are ignored.
using SettingAreaParser = void (*)(uint32_t version, const char* data);

// When the load hands a row to its parser.
enum class ELoadPass : uint8_t {
    kNone,    // not by the load (preset files, device volumes)
    kFirst,   // with the other areas
    kSecond,  // after all other areas: the queue and the saved list texts
};

struct SSettingArea {
    const char* row = nullptr;  // "SETTING__..."; null for a preset file or no area
    int32_t version = 0;        // written by the writer
    ELoadPass pass = ELoadPass::kNone;
    SettingAreaWriter writer = nullptr;
    SettingAreaParser parser = nullptr;
};

inline constexpr uint32_t kSettingAreaCount = 32;

// Bits of the changed-areas mask that the player core and the setters name.
enum ESettingAreaBit : uint32_t {
    kAreaOpt = 0,
    kAreaDspCommon = 1,
    kAreaEq = 2,
    kAreaEqPresetFile = 3,
    kAreaDspFrc = 4,
    kAreaFcPresetFile = 5,
    kAreaDspCrossfeed = 6,
    kAreaDspSurround = 7,
    kAreaDspCrossover = 8,
    kAreaDspTempo = 9,
    kAreaDspCompressor = 10,
    kAreaDspAgc = 11,
    kAreaDspReverb = 12,
    kAreaGain = 13,
    kAreaGainToo = 14,         // the same row as kAreaGain, written once for both
    kAreaWake = 15,            // "SETTING__WAKE": the wake timer
    kAreaPlistBehaviour = 16,  // "SETTING__PLISTBHVR": the loop type and rewind options
    kAreaPlist = 17,
    kAreaPlistPos = 18,
    kAreaQueue = 19,
    kAreaMisc = 20,
    kAreaMediaLibrary = 21,
    kAreaUi = 22,     // "SETTING__UI": the interface's own rows (theme, views, scopes, timers)
    kAreaUiDsp = 23,  // "SETTING__UI_DSP": the main screen's DSP buttons
    kAreaOutputToAutoconnect =
        24,        // "SETTING__OUTPUT_TO_AUTOCONNECT": the renderers connected at sight
    kAreaAi = 25,  // "SETTING__AI": the answers to the start's notices
    kAreaDevVolume = 26,
    kAreaProfileBindings = 27,  // "SETTING__PROFILE_MGR": the output kinds' profiles
    kAreaRecorder = 28,         // "SETTING__RECORDER": the recorder's and the device choices'
    kAreaRecorderFormats = 29,  // "SETTING__RECORDER_FORMATS": the five formats' encoder settings
    kAreaProfiles = 30,
    kAreaNone = 31,  // no area: free for a test's own
};

// The area of a bit (an empty area past the end).
const SSettingArea& GetSettingArea(uint32_t bit);
// The area's owner (or a test) puts in its writer and parser, or a whole
// area at the free bit; answers what was there so it can be put back.
SSettingArea InstallSettingArea(uint32_t bit, const SSettingArea& area);

// The order in which a save calls the writers: bits 0 to 12, the gain row for
// 13 and 14, 15, 16, 20, 21, 17, 18, 19, then 22 to 31.
inline constexpr uint8_t kSaveOrder[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                         11, 12, 13, 15, 16, 20, 21, 17, 18, 19, 22,
                                         23, 24, 25, 26, 27, 28, 29, 30, 31};

// The first-pass row names in the order the load compares them.
// The reverb row (12) is read after the AGC's, so the reverb switch and its
// preset come back after a restart.
inline constexpr uint8_t kFirstPassOrder[] = {2,  4,  13, 15, 16, 1,  6,  7,  8,  9,  10, 11,
                                              12, 20, 21, 0,  22, 23, 24, 25, 27, 28, 29, 31};

}  // namespace ovix::mp::settings
