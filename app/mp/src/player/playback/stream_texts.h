// What the player makes of a playing stream's information: the format facts
// shown for the current sound, the fields a stream-information record and the
// radio station it plays from give each other, and the track texts a record
// shows. Plain functions of their inputs; the player's methods gather them
// from the sound, the record and the station table.
//
// Threads: stateless; any thread.
#pragma once

#include <cstdint>
#include <string>

#include "player/playback/values/playback_values.h"
#include "player/playback/values/shown_format_texts.h"
#include "player/state/format_texts.h"

namespace ovix::mp {

// The format facts of the current sound.
struct SFormatFacts {
    int32_t sampleKind = 0;
    uint32_t rate = 0;
    uint32_t bits = 0;
    uint32_t kbps = 0;
};

// What the facts are read from.
struct SFormatFactsInput {
    bool recording = false;
    bool memoryPcm = false;  // the stream's format is "FMT<mempcm>"
    // The sound's format record.
    int32_t sampleKind = 0;
    uint32_t rate = 0;
    uint32_t channels = 0;
    uint32_t bits = 0;
    uint32_t validBits = 0;  // 0 when not set
    uint32_t bitRate = 0;    // bits per second
    bool flac = false;       // the stream's format is "FMT<flac>"
    // The output runs at a fixed rate that follows the source.
    bool fixedRateFollowsSource = false;
    uint32_t fixedRate = 0;
    // The current stream-information record's bit rate (kbps), 0 when none.
    uint32_t streamKbps = 0;
    // The player's stored output format, used while recording or for memory PCM.
    int32_t outputSampleKind = 0;
    uint32_t outputRate = 0;
    uint32_t outputBits = 0;
    // The recorder's encoder, when it is active (bits per second).
    bool encoderActive = false;
    uint32_t encoderBitRate = 0;
};

SFormatFacts ComputeFormatFacts(const SFormatFactsInput& input);

// The fields a stream-information record and a radio station share.
struct SStationFields {
    std::string name;
    std::string genre;
    std::string description;
    std::string url;
    std::string text;  // the 8-bit text
    uint32_t bitRate = 0;
};

// The name a station has while nobody named it.
inline constexpr const char* kUnnamedStation = "?";

// Fills the station's empty fields from the record (the name only when the
// record's is not "?"), then the record's empty fields from the station.
// True when the station gained a field and must be written back.
bool ExchangeStationFields(SStationFields& station, SStationFields& record);

// The track texts of a stream-information record.
struct SStreamRecordTexts {
    std::string title;
    std::string artist;
    std::string album;
    std::string name;
    std::string genre;
    std::string description;
    std::string text;  // the 8-bit text
};
struct STrackTexts {
    std::string title;
    std::string artist;
    std::string album;
    std::string comment;
};

// A record carries title or artist when either is longer than two characters
// (texts are UTF-8; characters are counted, not bytes).
bool HasStreamTitle(const SStreamRecordTexts& record);
// With title or artist: the record's title and artist, the album when longer
// than one character, else the name, else the genre. Without: the name (or the
// genre) as title and the description as artist. The comment is the 8-bit
// text when longer than one character.
STrackTexts StreamTrackTexts(const SStreamRecordTexts& record);

// Names a station nobody named yet (no name, or "?") from the playing
// track, for a record that brought no stream information: the name from
// title (else album) and artist, the comment as description, the given bit
// rate, and the folder part of the station's 8-bit text as its URL. False,
// changing nothing, when the station already has a name.
bool NameStationFromTrack(SStationFields& station, const STrackTexts& track, uint32_t kbps);

// Builds the four format texts from the sound's facts (sample kind, rate,
// bits and kbps) and what the format text needs besides (`input.bit_depth`
// is ignored: the bit-depth text built here is used).
void BuildFormatTexts(int32_t sample_kind, uint32_t rate, uint32_t bits, uint32_t kbps,
                      const SFormatTextInput& input, SFormatTexts& out);

}  // namespace ovix::mp
