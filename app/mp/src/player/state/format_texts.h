// Texts the player builds from numbers and records: the format text of the
// main screen, the resume reference of a play list, the browser position
// text, the wake-alarm notice and the station texts taken from a playing
// stream. Each is a plain function of its inputs, so the player's methods only
// gather the inputs.
//
// Threads: stateless; any thread, except FormatWakeNoticeAt (main thread: it
// reads the localisation table).
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "util/text.h"

namespace ovix::mp {

// The format key of a stream held in memory as PCM (compared without regard
// to case).
inline constexpr const char* kMemoryPcmFormat = "FMT<mempcm>";
bool IsMemoryPcmFormat(const char* format_key);

// The text after the last "." that lies after the last "/"; empty when there
// is none or nothing follows the dot.
std::string PathExtension(const char* path);

// What the format text is built from.
struct SFormatTextInput {
    const WString* output_mode = nullptr;  // the output-mode text, or null
    bool output_mode_shown = true;         // false for output mode 2
    const char* format_key = nullptr;      // the stream's "FMT<...>" key
    uint32_t rate = 0;
    bool mqa = false;
    const WString* bit_depth = nullptr;  // the bit-depth text already built
    const char* entry_path = nullptr;    // the current entry's path, or null
};

// The main screen's format text (at most 15 bytes, always terminated): the
// output-mode text narrowed to 8 bits unless the mode hides it, then the
// format badge. A memory-PCM stream whose entry path has an extension shows
// the bit-depth text, " / " and the extension instead, upper-cased.
void BuildFormatText(const SFormatTextInput& input, char (&out)[16]);

// True for the formats whose bit rate changes within a stream: MPEG audio,
// Vorbis, Opus, WavPack and Speex (the "FMT<...>" key, without regard to case).
bool IsVariableBitrateFormat(const char* format_key);

// The bit-rate text of `kbps`, within its limit of 15 characters.
WString BitrateText(uint32_t kbps);

// Copies a wide text cut at `limit` characters (the format texts' limits: 31
// for the rate text, 15 for bit depth and bit rate).
WString CutText(const WString& text, std::size_t limit);

// The resume reference of a play list: "PGUID:" list id ";" "PTYPE:" kind ";"
// "EGUID:" entry id ";" "EPRGR:" progress "!" and the list's extra text, every
// number in signed decimal.
std::string FormatResumeReference(int64_t list_id, int32_t list_kind, int64_t entry_id,
                                  int64_t progress, const std::string& extra);

// The played part of an entry in ten-thousandths: round(10000 x played /
// (played + remaining)), 0 when neither is known.
int64_t ResumeProgress(int64_t played_ms, int64_t remaining_ms);

// One layer of a browser category from the third on: the TYPE and GUID of the
// entry that opened it and its scroll position (0 without a list model).
struct SBrowserLayerPosition {
    int32_t type = 0;
    int64_t guid = 0;
    int32_t scroll = 0;
};

// The browser position text of a category: "TOP:" category "," "ITR:" index of
// the shown layer "," "POS:" scroll position of layer 1 "|", then per layer
// "TYPE:" type "," "GUID:" guid "," "LPOS:" scroll ";".
std::string FormatBrowserPosition(int32_t category, int32_t shown_layer, int32_t top_scroll,
                                  const std::vector<SBrowserLayerPosition>& layers);

// "%s %02d:%02d": the notice title, the hour and the minute.
std::string FormatWakeNotice(const std::string& title, int hour, int minute);
// The same for a wake time, in local time, with the localised title.
std::string FormatWakeNoticeAt(std::time_t wake_time);

// A station named after the playing track: the title (the album when the
// title is empty), then " | " and the artist when both exist.
std::string StationNameFromTrack(const std::string& title, const std::string& album,
                                 const std::string& artist);
// The folder part of a station's address: up to the last "/", without it,
// except that the "//" of a scheme is kept whole.
std::string StationUrlFolder(const std::string& url);

}  // namespace ovix::mp
