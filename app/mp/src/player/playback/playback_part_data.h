// The playback part's own data: the playback modes and fade times, the output
// fade and its steps, the silence detector's and the pseudo-stereo's profile
// values, the names of the background opens (the pending load, the stream
// last opened, a preload on its way and the one a server refused) and the
// stream watchdog's note, the station's last in-stream block and the
// reconnection of a dropped stream. It writes these alone; the rest of the
// player reads them through the calls below and reaches it through the
// player's playback operations (playback_part.h). What it needs of the player
// it asks through its port (ports/playback_ports.h), and nothing else.
//
// Threads: the main thread under the global player lock.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "player/ports/playback_ports.h"

namespace ovix::mp::playback {

// The names of the background opens.
struct SOpenNames {
    // The background load's name (its id is the player's `pendingOpen`, the
    // lookup3 hash of the name) and the last stream opened.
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

// A network stream that stopped by itself, kept to be resumed (the handle,
// so a sound released since never compares equal).
struct SReconnect {
    uint32_t sound = 0;
    uint64_t time = 0;
    bool pending = false;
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
    // The frame-interval request of a held seek's repetition (0 none).
    uint64_t seekFrameHandle = 0;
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

class CPlaybackPart {
public:
    explicit CPlaybackPart(IPlaybackPorts& ports) : ports_(ports) {}
    CPlaybackPart(const CPlaybackPart&) = delete;
    CPlaybackPart& operator=(const CPlaybackPart&) = delete;

    IPlaybackPorts& Ports() const { return ports_; }

    // ---- the playback modes ------------------------------------------------
    SPlaybackModes& Modes() { return modes_; }
    const SPlaybackModes& Modes() const { return modes_; }
    // The fades between tracks cross: crossfade is on with the fades.
    bool CrossfadesTracks() const { return modes_.crossfadeMode && modes_.fadesOn; }
    // The fade times of a new sound (ms; 1 for none asked), or {0, 0} when it
    // fades neither in nor out: crossfade takes the crossfade times, else the
    // modes' own fade times.
    struct SFadeTimes {
        int32_t inMs = 0;
        int32_t outMs = 0;
    };
    SFadeTimes SoundFadeTimes(int32_t crossfadeInMs, int32_t crossfadeOutMs) const;

    // ---- the output fade ---------------------------------------------------
    // A ramp of the output's level from `from` to `to` over `durationMs` (0
    // or below: 500 ms), the completion called with the user data and the
    // argument when it ends; true when it started. A second one while one
    // runs is refused, as is one whose two levels are the same.
    bool StartFade(int32_t durationMs, FadeCompletion completion, int32_t argument, void* userData,
                   float from, float to);
    // One frame's step: the output's level moves on, and at the end of the
    // ramp the fade ends.
    void StepFade(uint32_t deltaMs);
    // The fade ends now, its completion called (once), the frames it asked
    // for withdrawn; nothing when none runs.
    void EndFade();
    bool FadeRunning() const { return fade_.durationMs != 0; }
    // A fade runs that ends in this completion.
    bool FadeRunningInto(FadeCompletion completion) const {
        return fade_.durationMs != 0 && fade_.completion == completion;
    }
    const SOutputFade& Fade() const { return fade_; }
    // The fade's start mark, which the frame's first step takes.
    uint64_t& FadeStartMark() { return fade_.startedAt; }

    // ---- the level ramps: the master volume's and the preamp's -------------
    // A ramp from `from` to `to` over `durationMs`, its first step counted
    // from now; the preamp's keeps the frame-interval request it has.
    void StartVolumeRamp(int32_t durationMs, float from, float to);
    void StartGainRamp(int32_t durationMs, float from, float to);
    // Frames at least every `ms` while the preamp's ramp runs (asked once).
    void KeepGainRampFrames(int32_t ms);
    // One frame's step of a ramp, its level now in `level`; true when it
    // reached its end. The volume's ramp is then gone; the caller ends the
    // preamp's (EndGainRamp).
    bool StepVolumeRamp(uint32_t deltaMs, float& level);
    bool StepGainRamp(uint32_t deltaMs, float& level);
    // The preamp's ramp ends, its frame-interval request withdrawn.
    void EndGainRamp();
    const SRamp& VolumeRamp() const { return volumeRamp_; }
    const SRamp& GainRamp() const { return gainRamp_; }
    uint64_t& VolumeRampStartMark() { return volumeRamp_.startedAt; }
    uint64_t& GainRampStartMark() { return gainRamp_.startedAt; }
    // A level moves: a ramp or the output fade runs.
    bool LevelRampRunning() const {
        return volumeRamp_.duration != 0 || gainRamp_.duration != 0 || fade_.durationMs != 0;
    }

    // ---- the profile's values no stage setter keeps ------------------------
    const SProfileSilence& ProfileSilence() const { return profileSilence_; }
    void SetProfileSilenceActive(bool on) { profileSilence_.active = on; }
    void SetProfileSilenceParams(float thresholdDb, uint32_t silenceMs, uint32_t soundMs);
    bool ProfilePseudoStereo() const { return profilePseudoStereo_; }
    void SetProfilePseudoStereo(bool on) { profilePseudoStereo_ = on; }

    // ---- the background opens' names ---------------------------------------
    SOpenNames& Opens() { return opens_; }
    const SOpenNames& Opens() const { return opens_; }
    // The preload of `path` after `sound` is on its way.
    void NotePreloadPending(const std::string& path, uint32_t sound);
    // No preload is on its way any more.
    void ClearPreloadPending();
    // The server refused the preload of `name`: noted when it is the one on
    // its way after `currentSound` (not 0). True when noted.
    bool NotePreloadRefused(const std::string& name, uint32_t currentSound);
    // The refused preload handed over and forgotten.
    std::pair<std::string, uint32_t> TakeRefused();

    // ---- the stream's watch, its block and its reconnection ----------------
    SStreamWatch& StreamWatch() { return streamWatch_; }
    const SStreamBlockTexts& LastStreamBlock() const { return lastStreamBlock_; }
    void SetLastStreamBlock(SStreamBlockTexts block) { lastStreamBlock_ = std::move(block); }
    SReconnect& Reconnect() { return reconnect_; }
    const SReconnect& Reconnect() const { return reconnect_; }

    // ---- the transport's marks and the closed sound's record ---------------
    STransportMarks& Marks() { return marks_; }
    const STransportMarks& Marks() const { return marks_; }
    SPreviousSound& PreviousSound() { return previousSound_; }

private:
    IPlaybackPorts& ports_;
    SPlaybackModes modes_;
    SOutputFade fade_;
    SRamp volumeRamp_;
    SRamp gainRamp_;
    SProfileSilence profileSilence_;
    bool profilePseudoStereo_ = false;
    SOpenNames opens_;
    SStreamWatch streamWatch_;
    SStreamBlockTexts lastStreamBlock_;
    SReconnect reconnect_;
    STransportMarks marks_;
    SPreviousSound previousSound_;
};

}  // namespace ovix::mp::playback
