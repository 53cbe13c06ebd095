// The playback part's own data: the play itself (whether it plays, the current and the preloaded
// sound with their entries, the held sound), the seek asked for, the play range and the resume
// position, the time texts, the track's flags and the last position, the output device opened, the
// action tone and the next wake alarm; the playback modes and fade times, the output fade and its
// steps, the names of the background opens (the pending load, the stream last opened, a preload on
// its way and the one a server refused) and the stream watchdog's note, the station's last
// in-stream block (their value types: playback_values.h); and values of their own in headers
// beside: the output's controls (mute, the USB wish, the interruption, the reopen), the load
// awaited, a dropped stream's reconnection, the next-entry search's direction, the main screen's
// format texts and notice, the current track's texts, the display marks, the profile values, a
// crossfade awaiting its open, a stall watch, the timers' marks, the output check, the engine
// cells and options, the icon request, the steps' marks. It writes these alone and makes of them
// what needs no more: the fades and ramps, the position and the time texts, the A-B repeat's end,
// the stall and stream watches, the preload's answers and the reconnection. The rest of the player
// reads the play through the part's view (ports/play_state.h), the rest through its operations
// (playback_part.h). It asks the player through its port alone (ports/playback_ports.h).
//
// Threads: the main thread under the global player lock (the output's audio
// session is read from any thread, the engine cells as each says).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>

#include "oxalib/interfaces.h"
#include "player/playback/values/crossfade_wait.h"
#include "player/playback/values/current_track_texts.h"
#include "player/playback/values/display_marks.h"
#include "player/playback/values/engine_cells.h"
#include "player/playback/values/engine_options_holder.h"
#include "player/playback/values/icon_request.h"
#include "player/playback/values/network_stall.h"
#include "player/playback/values/output_check.h"
#include "player/playback/values/output_controls.h"
#include "player/playback/values/pending_load.h"
#include "player/playback/values/playback_values.h"
#include "player/playback/values/profile_values.h"
#include "player/playback/values/shown_format_texts.h"
#include "player/playback/values/shown_notice.h"
#include "player/playback/values/step_marks.h"
#include "player/playback/values/stream_reconnect.h"
#include "player/playback/values/timer_marks.h"
#include "player/playback/values/track_search.h"
#include "player/ports/play_state.h"
#include "player/ports/playback_ports.h"

namespace ovix::sfx {
class ISound;
}

namespace ovix::mp::playback {

class CPlaybackPart final : public IPlayState {
public:
    explicit CPlaybackPart(IPlaybackPorts& ports);
    ~CPlaybackPart();
    CPlaybackPart(const CPlaybackPart&) = delete;
    CPlaybackPart& operator=(const CPlaybackPart&) = delete;

    IPlaybackPorts& Ports() const { return ports_; }
    SEngineCells& EngineCells() { return cells_; }
    CEngineOptionsHolder& Engine() { return engine_; }
    const SEngineCells& EngineCells() const { return cells_; }
    bool EngineReportWaits() const override { return cells_.AnyPending(); }
    // The next-entry search's direction and a skip waiting for the frame.
    CTrackSearch& Search() { return search_; }
    const CTrackSearch& Search() const { return search_; }
    bool SkipPending() const override { return search_.SkipPending(); }

    // ---- the play: what plays, and what comes next --------------------------
    // The rest of the player reads these through IPlayState; the playback's
    // operations change them as the engine reports and the track changes
    // go. The entries' references are taken and let go by those operations:
    // the part holds the pointers as it is given them.
    bool IsPlaying() const override { return playing_; }
    uint32_t CurrentSound() const override { return currentSound_; }
    uint32_t PreloadedSound() const override { return preloadedSound_; }
    PLEntry* CurrentEntry() const override { return currentEntry_; }
    PLEntry* PreloadedEntry() const override { return preloadedEntry_; }
    // The engine's report: the current sound started playing, or it stopped.
    void SetPlaying(bool on) { playing_ = on; }
    void SetCurrentSound(uint32_t sound) {
        if (sound != currentSound_) ++trackSerial_;
        currentSound_ = sound;
    }
    void SetCurrentEntry(PLEntry* entry) { currentEntry_ = entry; }
    // Counts the changes of what plays: another sound (or none), or another
    // track of the same sound (a cue sheet's). A seek belongs to the track
    // it was asked for and dies with it.
    uint32_t TrackSerial() const { return trackSerial_; }
    void NoteTrackChange() { ++trackSerial_; }
    void SetPreloadedSound(uint32_t sound) { preloadedSound_ = sound; }
    void SetPreloadedEntry(PLEntry* entry) { preloadedEntry_ = entry; }
    // A sound kept for the next track change, or null. The part holds its
    // one reference, which no one else keeps (the handle table gave it up):
    // setting takes over the caller's and lets go of the one held before,
    // setting null lets it go, and the part's end lets go of one still held.
    ovix::sfx::ISound* HeldSound() const { return heldSound_.get(); }
    void SetHeldSound(ovix::sfx::ISound* sound);
    bool SeekPending() const override { return seek_.pending; }
    int64_t NextWakeAlarm() const override { return nextWakeAlarm_; }
    uint32_t ActionTone() const override { return actionTone_; }
    uint32_t OutputRouteKind() const override { return device_.routeKind; }
    int32_t OutputKind() const override { return outputKind_; }

    // ---- the seek, the play range, the resume position ---------------------
    SSeekRequest& Seek() { return seek_; }
    const SSeekRequest& Seek() const { return seek_; }
    // A seek to `position` for the frame to apply, shown as it goes or not;
    // without `withFeedback` as the seek before asked. It is for the track
    // that plays now, or, with none open (an open on its way), for the one
    // that opens next.
    void RequestSeek(int32_t position) { seek_.Ask(position, currentSound_ != 0, trackSerial_); }
    void RequestSeek(int32_t position, bool withFeedback) {
        RequestSeek(position);
        seek_.withFeedback = withFeedback;
    }
    SPlayRanges& Ranges() { return ranges_; }
    const SPlayRanges& Ranges() const { return ranges_; }
    // A position the next start takes and clears: {progress, time ms}.
    std::pair<int64_t, int64_t>& ResumePosition() { return resumePosition_; }

    // ---- what the screens show of the current sound ------------------------
    STimeTexts& TimeTexts() { return timeTexts_; }
    const STimeTexts& TimeTexts() const { return timeTexts_; }
    STrackFlags& Track() { return track_; }
    const STrackFlags& Track() const { return track_; }
    SPlaybackInfo& PlaybackInfo() { return playbackInfo_; }
    const SPlaybackInfo& PlaybackInfo() const { return playbackInfo_; }

    // ---- the output device and its controls, the action tone, the alarm --
    COutputControls& OutputControls() { return controls_; }
    CStepMarks& Steps() { return steps_; }
    bool Muted() const override { return controls_.Muted(); }
    void SetOutputKind(int32_t kind) { outputKind_ = kind; }
    SOutputDevice& OutputDevice() { return device_; }
    const SOutputDevice& OutputDevice() const { return device_; }
    // The open output driver's audio session (its control 6; 0 without a
    // driver or when it refuses), stored by the device-change handling and
    // read from any platform thread.
    int32_t OutputAudioSession() const override {
        return audioSession_.load(std::memory_order_acquire);
    }
    void SetOutputAudioSession(int32_t session) { audioSession_.store(session); }
    // The opened output device offers its own volume (device-change handling).
    bool OutputOwnVolume() const override { return ownVolume_; }
    void SetOutputOwnVolume(bool own) { ownVolume_ = own; }
    void SetActionTone(uint32_t sound) { actionTone_ = sound; }
    float ToneVolume() const { return toneVolume_; }
    void SetNextWakeAlarm(int64_t at) { nextWakeAlarm_ = at; }

    // ---- the playback modes ------------------------------------------------
    SPlaybackModes& Modes() { return modes_; }
    const SPlaybackModes& Modes() const { return modes_; }
    // The fades between tracks cross: crossfade is on with the fades.
    bool CrossfadesTracks() const { return modes_.crossfadeMode && modes_.fadesOn; }
    // The fade times of a new sound (ms; 1 for none asked), or {0, 0} when it
    // fades neither in nor out: crossfade takes the crossfade times, else the
    // modes' own fade times.
    using SFadeTimes = playback::SFadeTimes;
    SFadeTimes SoundFadeTimes(int32_t crossfadeInMs, int32_t crossfadeOutMs) const;

    // ---- the output fade ---------------------------------------------------
    // A ramp of the output's level from `from` to `to` over `durationMs` (0
    // or below: 500 ms), the completion called with the user data and the
    // argument when it ends; true when it started. A second one while one
    // runs is refused, as is one whose two levels are the same.
    bool StartFade(int32_t durationMs, FadeCompletion completion, int32_t argument, void* userData,
                   float from, float to);
    // At its end the running fade has the sound that plays hold after the
    // output's next block, and ends once it holds (a stop's fade): the
    // output renders ahead of the frame, and the sound stopped at once would
    // be cut off at the fade's level before the end.
    void HoldSoundAtFadeEnd() {
        if (fade_.durationMs != 0) fade_.holdsSound = true;
    }
    // The running fade, just started, is handed to the output, which moves
    // its level frame by frame as it renders: a frame late under load makes
    // no step. The frames then wait for its end (or, of an output that
    // renders nothing, the fade's time and half a second more). A fade that
    // holds the sound (HoldSoundAtFadeEnd first) has the output hold it at
    // the glide's last frame: the frames, later, would let it render on
    // silently, and the play after would miss what went out unheard.
    void GlideFade();
    // One frame's step: the output's level moves on, and at the end of the
    // ramp the fade ends (for one that holds the sound, once it holds, or
    // after half a second of frames of an output that renders nothing).
    void StepFade(uint32_t deltaMs);
    // The fade ends now, its completion called (once), the frames it asked
    // for withdrawn; nothing when none runs.
    void EndFade();
    // The running fade ends now without its completion (what it was to
    // finish is taken back), the frames it asked for withdrawn; nothing
    // when none runs.
    void DropFade();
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
    CProfileValues& Profile() { return profile_; }
    const CProfileValues& Profile() const { return profile_; }

    // ---- the background opens: the load awaited, the names ----------------
    CPendingLoad& PendingLoad() { return pendingLoad_; }
    int64_t PendingOpen() const override { return pendingLoad_.Id(); }
    bool PlayWhenLoaded() const override { return pendingLoad_.PlayWhenLoaded(); }
    SOpenNames& Opens() { return opens_; }
    const SOpenNames& Opens() const { return opens_; }
    // The preload of `path` after `sound` is on its way (its answer awaited).
    void NotePreloadPending(const std::string& path, uint32_t sound);
    // No preload is on its way any more.
    void ClearPreloadPending();
    int64_t AwaitedPreload() const override {
        return awaitedPreload_.load(std::memory_order_acquire);
    }
    // The server refused the preload of `name`: noted when it is the one on
    // its way after the current sound (there is one). True when noted.
    bool NotePreloadRefused(const std::string& name);
    // The refused preload handed over and forgotten.
    std::pair<std::string, uint32_t> TakeRefused();
    // The preload of `path` after `sound` is on its way already.
    bool PreloadOnItsWay(const std::string& path, uint32_t sound) const {
        return opens_.preload == path && opens_.preloadSound == sound;
    }
    // What a background open's answer of `name` is to the preload: none of
    // its (kOther), the one on its way for a sound that is no longer the
    // current one (kForAnotherSound), or the one the current sound awaits.
    enum class EPreloadAnswer : uint8_t { kOther, kForAnotherSound, kAwaited };
    EPreloadAnswer PreloadAnswerOf(const std::string& name) const;

    // ---- a user's crossfade waiting for its open --------------------------
    CCrossfadeWait& CrossfadeWait() { return crossfadeWait_; }

    // ---- the stream's watch, its block and its reconnection ----------------
    SStreamWatch& StreamWatch() { return streamWatch_; }
    // The watch notes the current sound (`notedAt` the services clock's
    // reading, or SStreamWatch::kNoteNow: stale already).
    void NoteStreamSound(uint64_t notedAt) { streamWatch_ = {currentSound_, notedAt}; }
    // At `now` the noted sound is the current one, still a stream, and has
    // been current for 45000 ms since it was noted (or was noted stale): it
    // is to be opened again.
    bool StaleStreamDue(uint64_t now) const;
    const SStreamBlockTexts& LastStreamBlock() const { return lastStreamBlock_; }
    void SetLastStreamBlock(SStreamBlockTexts block) { lastStreamBlock_ = std::move(block); }
    // The dropped stream's reconnection, of the sound that is current.
    CStreamReconnect& Reconnect() { return reconnect_; }
    void NoteEndedStream(uint64_t now) { reconnect_.NoteEnded(currentSound_, now); }
    bool ReconnectDue() const { return reconnect_.Due(currentSound_); }

    // ---- the preload, the position, the current sound's facts -------------
    SPreload& Preload() { return preload_; }
    const SPreload& Preload() const { return preload_; }
    SPosition& Position() { return position_; }
    const SPosition& Position() const { return position_; }
    SSoundFacts& SoundFacts() { return soundFacts_; }
    const SSoundFacts& SoundFacts() const { return soundFacts_; }
    // The set-up's reading of the sound's format: a new sound keeps the
    // rate before as the previous one; an unread format changes nothing more.
    void TakeSoundFormat(bool newSound, bool formatRead, uint32_t rate, uint32_t channels);
    CNetworkStall& NetworkStall() { return stall_; }
    SStreamRecordShown& StreamRecord() { return streamRecord_; }
    const SStreamRecordShown& StreamRecord() const { return streamRecord_; }

    // ---- the play position and the time texts ------------------------------
    // The time label's mode ("PbTimer": 0-3, 2 with the total); another is 0.
    void SetTimeLabelMode(int32_t m) { timeTexts_.labelMode = m >= 0 && m <= 3 ? m : 0; }
    int32_t TimeLabelMode() const override { return timeTexts_.labelMode; }
    // The engine's times of a sound (ms) made the track's: while a play range
    // is on the current sound (a cue track) the position counts from the
    // range's start, never below 0, and what is left runs to its end.
    void MakeRangeRelative(int64_t& positionMs, int64_t& remainingMs) const;
    // What is left of the current track (ms) by the engine's times of its
    // sound: to the range's end while a range plays, else to the sound's end;
    // -1 when the sound's length is not known.
    int64_t TrackLeftMs(int64_t positionMs, int64_t remainingMs) const;
    // A position query's answer kept: its times, the fraction of the track
    // and, while it plays, the part played (a stopped sound keeps the one it
    // had). The position in ten-thousandths of the track, 0 while the length
    // is not known (the fraction then stays as it was).
    int32_t TakePosition(const SPlaybackInfo& times);
    // The quick queries of a held slider: one failed, true when so many did
    // in a row that a full query is due; an answer starts the count anew.
    bool QuickQueryGivesUp();
    void NoteQuickAnswer() { position_.quickInfoFailures = 0; }
    // The time texts' form for a track of `totalMs` (elapsed and left): the
    // hours from an hour on, and whenever the length is not known (a sound
    // of length 0, a stream).
    void ChooseTimeFormat(int64_t totalMs, bool soundExists);
    // The elapsed, remaining and total texts of the times, in the clock text
    // the port writes. A time not known or below a millisecond reads empty
    // (zeros of a sound, dashes of none); a zero elapsed time that is to
    // stay hidden keeps its text.
    void WriteTimeTexts(const SPlaybackInfo& times, const STimeTextForm& form);
    // The current sound is a stream without a known length: a station's
    // stream without its own record of stream information still has none.
    bool IsStreamSource() const { return timeTexts_.unknownLength || track_.unknownLength; }

    // ---- the sleep and wake timers' marks, the output-format check -------
    CTimerMarks& TimerMarks() { return timerMarks_; }
    const CTimerMarks& TimerMarks() const { return timerMarks_; }
    COutputCheck& OutputCheck() { return outputCheck_; }

    // ---- the transport's marks and the closed sound's record ---------------
    STransportMarks& Marks() { return marks_; }
    const STransportMarks& Marks() const { return marks_; }
    SPreviousSound& PreviousSound() { return previousSound_; }

    // ---- the stop at the list's end ----------------------------------------
    // Noted by the stop there; the play's next start takes it (true once).
    // The output's rendered frames (the master mix's count) by which its
    // stages give out the list's last sound outlive it until set again.
    bool StoppedAtListEnd() const override { return stoppedAtListEnd_; }
    void NoteStoppedAtListEnd() { stoppedAtListEnd_ = true; }
    bool TakeStoppedAtListEnd() { return std::exchange(stoppedAtListEnd_, false); }
    void SetListEndOutFrames(uint64_t frames) { listEndOutFrames_ = frames; }
    bool ListEndRendered(uint64_t renderedFrames) const override {
        return renderedFrames >= listEndOutFrames_;
    }

    // ---- what the screens show: format texts, notice, icon, track's texts --
    CShownFormatTexts& FormatTexts() { return formatTexts_; }
    const CShownFormatTexts& FormatTexts() const { return formatTexts_; }
    CShownNotice& Notice() { return notice_; }
    bool NoticeShown() const override { return notice_.Shown(); }
    const CShownNotice::String& NoticeText() const override { return notice_.Text(); }
    CIconRequest& IconRequest() { return iconRequest_; }
    CCurrentTrackTexts& Texts() { return texts_; }
    CDisplayMarks& DisplayMarks() { return displayMarks_; }

private:
    // The frames an ended fade asked for are given back.
    void WithdrawFadeFrames(const SOutputFade& fade);

    IPlaybackPorts& ports_;
    SEngineCells cells_;
    CEngineOptionsHolder engine_;
    CTrackSearch search_;
    bool playing_ = false;
    uint32_t currentSound_ = 0;
    uint32_t trackSerial_ = 0;
    uint32_t preloadedSound_ = 0;
    PLEntry* currentEntry_ = nullptr;
    PLEntry* preloadedEntry_ = nullptr;
    ovix::auto_deref_ptr<ovix::sfx::ISound> heldSound_;
    SSeekRequest seek_;
    SPlayRanges ranges_;
    std::pair<int64_t, int64_t> resumePosition_{0, 0};
    STimeTexts timeTexts_;
    STrackFlags track_;
    SPlaybackInfo playbackInfo_;
    SOutputDevice device_;
    COutputControls controls_;
    CStepMarks steps_;
    int32_t outputKind_ = 0;
    std::atomic<int32_t> audioSession_{0};
    bool ownVolume_ = false;
    uint32_t actionTone_ = 0;
    float toneVolume_ = 1.0f;
    int64_t nextWakeAlarm_ = 0;
    SPlaybackModes modes_;
    SOutputFade fade_;
    SRamp volumeRamp_;
    SRamp gainRamp_;
    CProfileValues profile_;
    CPendingLoad pendingLoad_;
    SOpenNames opens_;
    // opens_.preload's hash while on its way, else 0; the background open reads it.
    std::atomic<int64_t> awaitedPreload_{0};
    CCrossfadeWait crossfadeWait_;
    SStreamWatch streamWatch_;
    SStreamBlockTexts lastStreamBlock_;
    CStreamReconnect reconnect_;
    STransportMarks marks_;
    COutputCheck outputCheck_;
    SPreload preload_;
    SPosition position_;
    SSoundFacts soundFacts_;
    CNetworkStall stall_;
    SStreamRecordShown streamRecord_;
    CTimerMarks timerMarks_;
    SPreviousSound previousSound_;
    bool stoppedAtListEnd_ = false;
    uint64_t listEndOutFrames_ = 0;
    CIconRequest iconRequest_;
    CShownFormatTexts formatTexts_;
    CShownNotice notice_;
    CCurrentTrackTexts texts_;
    CDisplayMarks displayMarks_;
};

}  // namespace ovix::mp::playback
