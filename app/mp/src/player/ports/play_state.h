// The play as the rest of the player reads it: whether the current sound
// plays, the current and the preloaded sound (handles of the engine client's
// sound table) and their play-list entries, a seek waiting for the frame, the
// next wake alarm, the action tone's sound and the kind of the output that
// plays. The playback part owns these and alone changes them
// (playback/playback_part_data.h); every other part, the screens and the host
// only read them through this view, which the player's parts reach through
// IsPlaying(), CurrentSound(), ... of the player.
//
// Also the values of the play the screens read whole: the position query's
// last answer, the time texts, the current sound's flags, the play range's
// adjustment and the current track's lines.
//
// Threads: the main thread, under the global player lock.
#pragma once

#include <cstdint>

#include "oxalib/fstring.h"

namespace ovix::mp {
struct PLEntry;

// The position query's last playback information.
struct SPlaybackInfo {
    int64_t totalFrames = -1;
    int64_t positionFrames = -1;
    int64_t positionMs = 0;
    int64_t remainingMs = 0;
};

// The per-track flags of the current sound.
struct STrackFlags {
    bool stream = false;
    bool fixedTypeStream = false;
    bool unknownLength = false;
    bool smb = false;
    bool upnp = false;
    bool ftp = false;
    bool dsd = false;
    bool captureRunning = false;
};

// The time texts on screen and how they are made: the hours shown, a zero
// elapsed time hidden, the length not known, and the play controls' time
// label's mode (0-3; 2 shows the total), which the playback part's setter
// keeps in range.
struct STimeTexts {
    char elapsed[32] = {};
    char remaining[32] = {};
    char total[32] = {};
    bool longFormat = false;
    bool hideZeroElapsed = false;
    bool unknownLength = false;
    int32_t labelMode = 0;
};

// The current track's texts as the platform, a network renderer and the
// station naming read them.
struct STrackLines {
    oxa::strings::fstring<unsigned short> title;
    oxa::strings::fstring<unsigned short> artist;
    oxa::strings::fstring<unsigned short> album;
    oxa::strings::fstring<unsigned short> comment;
};

// A change of the play range kept for one track: what is added to its
// entry's start and length (ms).
struct SPlayRange {
    uint64_t trackGuid = 0;
    int64_t startAdded = 0;
    int64_t lengthAdded = 0;
};

}  // namespace ovix::mp

namespace ovix::mp::playback {

class IPlayState {
public:
    virtual bool IsPlaying() const = 0;
    // 0 while no sound is current, or none is preloaded.
    virtual uint32_t CurrentSound() const = 0;
    virtual uint32_t PreloadedSound() const = 0;
    // The entries of those sounds (the part holds one reference on each),
    // null when none.
    virtual PLEntry* CurrentEntry() const = 0;
    virtual PLEntry* PreloadedEntry() const = 0;
    // A seek the user asked for waits for the frame to apply it.
    virtual bool SeekPending() const = 0;
    // The next wake alarm (Unix seconds); 0 when none is set.
    virtual int64_t NextWakeAlarm() const = 0;
    // The action tone's sound; 0 until it was first made.
    virtual uint32_t ActionTone() const = 0;
    // The route bit of the output that plays (1 wired, 4 speaker, 8
    // Bluetooth, 16 digital, 32 USB, 64 network); 0 before a route chose one.
    virtual uint32_t OutputRouteKind() const = 0;
    // The open output device's driver API id; 0 while none is open.
    virtual int32_t OutputKind() const = 0;
    // The open output driver's audio session (its control 6; 0 without a
    // driver or when it refuses; read from any thread), and whether the
    // opened device offers its own volume.
    virtual int32_t OutputAudioSession() const = 0;
    virtual bool OutputOwnVolume() const = 0;
    // The user muted the output.
    virtual bool Muted() const = 0;
    // The id (the lookup3 hash of its name) of the background load the
    // player awaits, 0 while none is (any thread), and whether its sound is
    // to play once loaded.
    virtual int64_t PendingOpen() const = 0;
    virtual bool PlayWhenLoaded() const = 0;
    // The hash (lookup3, as the pending load's id) of the name of the
    // network entry's preload whose answer the player awaits; 0 while none
    // is awaited. Read from any thread: the background open asks it while it
    // waits for a server, to give up a preload nobody awaits any more.
    virtual int64_t AwaitedPreload() const = 0;
    // An engine thread's report waits for the next frame. Any thread.
    virtual bool EngineReportWaits() const = 0;
    // A skip waits for the next frame.
    virtual bool SkipPending() const = 0;
    // The progress notice the main screen shows: whether it is up, its text.
    virtual bool NoticeShown() const = 0;
    virtual const oxa::strings::fstring<unsigned short>& NoticeText() const = 0;
    // The play controls' time label's mode ("PbTimer": 0-3, 2 with the total).
    virtual int32_t TimeLabelMode() const = 0;
    // The play stopped at the list's end (until a play starts), and the
    // output has rendered the frames by which its stages gave out what they
    // held of the list's last sound.
    virtual bool StoppedAtListEnd() const = 0;
    virtual bool ListEndRendered(uint64_t renderedFrames) const = 0;

protected:
    ~IPlayState() = default;
};

}  // namespace ovix::mp::playback
