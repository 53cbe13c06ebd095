// The value types of the playback part's data (playback_part_data.h): the
// background opens' names, the stream's watch and block, the transport's
// marks, the ramps, the preload, the position, the current sound's facts,
// the seek asked for, the play range, the output device opened and the form
// the time texts are written in. Plain values: they hold what the part
// gives them and do nothing by themselves.
#pragma once

#include <cstdint>
#include <string>

#include "player/ports/play_state.h"
#include "player/ports/playback_ports.h"

namespace ovix::mp {
struct PLEntry;
}  // namespace ovix::mp

namespace ovix::mp::playback {

// The names of the background opens.
struct SOpenNames {
    // The background load's name (its id is the pending load's, the lookup3
    // hash of the name) and the last stream opened.
    std::string pending;
    std::string currentStream;
    // A network entry's preload the background open still works on: its
    // path and the current sound it is for (0: none waits).
    std::string preload;
    uint32_t preloadSound = 0;
    // The next entry whose preload the server refused (no connection, no
    // log-in, no such file) and the sound it was to follow: the switch to it
    // from that sound does not ask the server the same again.
    std::string refused;
    uint32_t refusedSound = 0;
};

// The stream watchdog's note: the sound handle and the services' time it was
// noted (kStreamNoteNow: restart at the next check).
struct SStreamWatch {
    static constexpr uint64_t kNoteNow = 1;
    uint32_t sound = 0;
    uint64_t notedAt = 0;
};

// The latest in-stream metadata block of a station (ICY): its stream's URL,
// the block, and the station's name, genre and description. Shown when the
// sound of that URL starts.
struct SStreamBlockTexts {
    std::string url, metadata, name, genre, description;
};

// The transport's marks of a stop, a pause and a play request.
struct STransportMarks {
    // Why the player itself stops the current sound (the stop's kStop*
    // reason), 0 while it does not: the sound's end is then no end of the
    // track.
    uint8_t stopReason = 0;
    // The monotonic clock's ms of the last play request; 0 none.
    uint64_t playRequestTime = 0;
    // A start is pending: a pause then marks the sound paused instead of
    // stopping it.
    bool startPending = false;
    bool paused = false;
    // When the play started (0 cleared by a stop or a pause).
    int64_t playStartTime = 0;
    // The engine's play state the stop's refresh saw last.
    int32_t polledPlayState = 0;
    // The current sound stops without the stop's fade-out.
    bool soundNoFade = false;
};

// A linear ramp advanced by the frame delta; duration 0 means none.
struct SRamp {
    int32_t elapsed = 0;
    int32_t duration = 0;
    float from = 0.0f;
    float to = 0.0f;
    // The frame-interval request that keeps the frames coming while it runs;
    // 0 when it asked for none.
    uint64_t frameRequest = 0;
    // The frame clock's reading when the ramp began (MarkRampStart), until
    // its first step; 0 after it.
    uint64_t startedAt = 0;
};

// What the next sound set-up reads of the closed one besides its DoP rate.
struct SPreviousSound {
    int64_t trackId = 0;
    uint8_t format[32] = {};
};

// The next track's preload: armed for the current track (at the played
// fraction `fraction`), whether the search for it ran backwards, and whether
// the next sound was asked for by name rather than found by the list.
struct SPreload {
    bool armed = false;
    bool backwards = false;
    float fraction = 0.85f;
    bool explicitNext = false;
};

// The position query's fractions: the position of the last query, the part
// played (while playing), consecutive failed quick queries, and whether the
// frame's position refresh runs.
struct SPosition {
    float fraction = 0.0f;
    float played = 0.0f;
    int32_t quickInfoFailures = 0;
    bool refreshRunning = false;
};

// What the player keeps of the current sound beside its rate: its MQA
// original rate (0 none), its channels, the previous sound's rate and its
// rate when it was DSD over PCM (0 none), and the monotonic clock's ms when
// the current sound last started playing (a network track that stops short
// of its end had its server lost when a read of that server failed since).
struct SSoundFacts {
    // The library id of its track as the sound's set-up took it (0 none)
    // and its sample rate (0 not known).
    int64_t trackId = 0;
    uint32_t rate = 0;
    uint32_t mqaRate = 0;
    uint32_t channels = 0;
    uint32_t previousRate = 0;
    uint32_t previousDopRate = 0;
    uint64_t startedAtMs = 0;
    // Its bit rate changes as it plays (MPEG audio, Vorbis, Opus, WavPack,
    // Speex, or a recording): the play controls then show a running reading
    // instead of the stream's one value. Set as its format texts are made.
    bool variableBitrate = false;
};

// The stream-information record shown last (its checksum), the track it
// belongs to and the bit rate it names (kbps, 0 when none).
struct SStreamRecordShown {
    uint32_t checksum = 0;
    int64_t track = 0;
    uint32_t kbps = 0;
};

// A seek the user asked for, which the frame applies: waiting, its position
// (ten-thousandths of the track, -1 none) and whether the progress shows it
// as it goes; and whether the position slider is held (its moves then seek
// as they come). A seek asked while a track was open belongs to that track
// (the part's track serial then): a track change before the frame drops it.
struct SSeekRequest {
    static constexpr double kScale = 10000.0;
    bool pending = false;
    int32_t position = -1;
    bool withFeedback = false;
    bool held = false;
    bool forOpenTrack = false;
    uint32_t trackSerial = 0;
    void Ask(int32_t at, bool trackOpen, uint32_t serial) {
        position = at;
        pending = true;
        forOpenTrack = trackOpen;
        trackSerial = serial;
    }
};

// The play range on the current sound: its start (ms, -1 none) and length,
// the adjustment of the track's range in force and one kept for the track's
// next start.
struct SPlayRanges {
    int64_t start = -1;
    int64_t length = 0;
    SPlayRange adjustment;
    SPlayRange pendingAdjustment;
};

// The output device the route opened: its current route bit (`outputKind`
// is the open device's driver API id), the open device's name and driver
// API id (empty and 0 while none is open) and its companion's, the USB
// device's hardware volume read before a reopen (-1 none), and the services
// clock at the last open with the driver API id that open found. The direct
// USB output's rate mask (bit n: rate index n), its DSD bits and whether one
// is attached (a stop then never fades) are its open's; Linux has no direct
// USB output (the requests for one say so once), so they stay 0: no rate or
// DSD mode of a USB device is offered, and every stop may fade.
struct SOutputDevice {
    uint32_t routeKind = 0;
    std::string name;
    uint32_t driver = 0;
    uint32_t companionKind = 0;
    float savedUsbVolume = -1.0f;
    uint64_t openedAt = 0;
    uint32_t lastOpenedDriver = 0;
    uint32_t usbRateMask = 0;
    uint32_t usbDsdCaps = 0;
    bool usbAttached = false;
};

// The fade times of a new sound (ms).
struct SFadeTimes {
    int32_t inMs = 0;
    int32_t outMs = 0;
};

// How the time texts are written: in the player's short or long clock
// format (`longForm` with the hours), of a sound that exists or of none (its
// empty texts then dashes), with the total text or without it, at the
// tempo's playback rate (the texts tell the listener's time; 1 while the
// tempo is off).
struct STimeTextForm {
    const char* clockFormat = nullptr;
    bool longForm = false;
    bool soundExists = false;
    bool withTotal = false;
    float playbackRate = 1.0f;
};

}  // namespace ovix::mp::playback
