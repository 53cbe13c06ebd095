// The player's operations defined in player/playback/ (sounds, track change,
// transport, outputs, engine), beside the player's tower: its data is the
// playback part's (playback/playback_part_data.h); the rest of the player
// (the settings, the core, the lists, the DSP, the host, the screens) it asks
// through its ports (ports/playback_ports.h). The steps only the playback's
// own files take are calls on it in headers of their own beside this one.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "player/dsp/dsp_part.h"
#include "player/lists/lists_part.h"
#include "player/playback/values/playback_values.h"
#include "player/playback/values/shown_format_texts.h"
#include "player/ports/play_state.h"
#include "player/ports/playback_ports.h"
#include "player/state/player_state.h"
#include "util/places/open_failure.h"

namespace ovix::mp {

class CPlayerPlayback {
public:
    // The part that owns the playback's data (playback/playback_part_data.h),
    // made by AttachPlaybackPart when the player is constructed.
    playback::CPlaybackPart& PlaybackPart() const { return *playbackPart_; }
    // The play as the part holds it, the view it hands the state.
    const playback::IPlayState& PlayState() const;
    // What the rest of the player reads of the part's data: the playback
    // modes (the settings rows also restore them, the DSP's defaults reset
    // them), the silence detector's and the pseudo-stereo's profile values,
    // the background load's name and the stream opened last.
    SPlaybackModes& PlaybackModes();
    const SPlaybackModes& PlaybackModes() const;
    const SProfileSilence& ProfileSilence() const;
    bool ProfilePseudoStereo() const;
    const std::string& PendingLoadName() const;
    // The sleep timer went off with its option: its display starts afresh.
    void ForgetSleepMinutesShown();
    // A level moves: the master volume's or the preamp's ramp or the output
    // fade runs (the frame's pace follows it).
    bool LevelRampRunning() const;
    // What the screens show of the play: the time and format texts, the
    // current sound's flags, the position query's last answer, the play
    // range's start (ms, -1 none) and its adjustment, whether the position
    // slider is held, when the output last opened (the services clock); the
    // sound's rate, its track's library id (0: not known), its bit rate varies.
    const STimeTexts& TimeTexts() const;
    const SFormatTexts& FormatTexts() const;
    const STrackFlags& TrackFlags() const;
    const SPlaybackInfo& PlaybackInfo() const;
    int64_t PlayRangeStart() const;
    const SPlayRange& RangeAdjustment() const;
    bool SeekHeld() const;
    uint64_t OutputOpenedAt() const;
    uint32_t SoundRate() const;
    int64_t SoundTrackId() const;
    bool VariableBitrate() const;
    // A seek to `position` (ten-thousandths of the track) for the frame to
    // apply, shown as it goes or not (without `withFeedback` as before).
    void RequestSeek(int32_t position);
    void RequestSeek(int32_t position, bool withFeedback);
    // The position slider is pressed or let go.
    void HoldSeek(bool held);
    // The next start of an entry takes this position ({progress, time ms};
    // {0, 0} none).
    void ResumeNextStartAt(std::pair<int64_t, int64_t> position);
    // The wake alarm rings no more, its time of day kept (the wake timer
    // option went off; the platform's alarm is left as it is).
    void ForgetNextWakeAlarm();

    // The engine's life, and the per-frame playback update (engine reports,
    // playback timers, ramps).
    void UpdatePlayback();
    // The 64-bit processing switch ("Sfx64Bit"): true when it changed; saves
    // the miscellaneous row and restarts the engine with the other build.
    bool Set64BitEngine(bool on);
    int32_t StartEngine(bool initialRoute, uint32_t routeMask);
    // The stop entry's last engine step, run after the player is gone: releases
    // the outputs and the sounds and shuts the engine's system down.
    static void StopEngine();
    void ShutdownEngine();
    void LoadEngineOptions();
    void LoadNetworkOutputOptions();
    void ApplyDriverOptions(uint8_t* dopOut, bool exclusiveOff);
    uint32_t SelectPcmToDsdRate(const ovix::sfx::SAudioDeviceInfo& device);

    // Playback: sounds, transport, track change, volumes and the play state.
    void ApplyPlayRange(const SPlayRange* range);
    void SetPendingUrl(const char* url);
    bool ChangeTrack(uint32_t flags, uint32_t preparedSound, const uint64_t* previousEntryId);
    void CloseCurrentSound(bool cancelPreload, bool clearTimes, bool releaseLater);
    uint32_t CreateSoundObject(const char* path, ovix::IFile* file, const char* sourceKey,
                               bool attachOutput, const std::pair<int64_t, int64_t>* resumePosition,
                               const char* mimeType, uint32_t options);
    void EndPendingAction();
    void EndRunningFade();
    void FlushSoundReleases();
    bool GetFormatInfo(uint32_t& bitrateKbps) const;
    // The format the output device was opened with, as the screens show it;
    // all zero while no output is open.
    CPlayerState::SOutputFormat GetOutputFormat();
    bool IsStreamSource() const;
    // Rewrites the bit-rate text with a reading of the current sound.
    void SetBitrate(int32_t kbps);
    bool HasActiveTimer() const;
    // What the sleep timer has left to run, 0 when none runs.
    int32_t GetSleepTimerLeftMs() const;
    bool IsDopSound(uint32_t soundSlot) const;
    // Plays a path or URL handed over outside the browser; `playlistFile`
    // is the read state of a URL open, or null.
    void OpenAndPlay(const char* pathOrUrl, uint32_t sound, bool rememberAsStation,
                     const SRadioStation* station, bool play, CPlaylistFile* playlistFile);
    void ReopenCurrentTrack();
    void RewindCurrentSound();
    void SeekToFraction(int32_t position, bool updateProgress, bool report);
    // Seeks to `ms` from the track's start (a part of a file's from the
    // part's start, no later than its end): to that millisecond's frame, not
    // to the nearest fraction of the track.
    void SeekToMs(int64_t ms, bool updateProgress);
    void SetHwGainSlider(bool on);
    void SetPlaybackMode(bool loopOn, bool doNotStore, bool notify);
    // The loop type (ELoopType); true when it changed.
    bool SetPlaybackModeType(int32_t loopType);
    // The output fade: a ramp of the output's level (0 ms means 500); true
    // when it started. A second one while one runs is refused.
    bool StartVolumeFade(int32_t durationMs, FadeCompletion completion, int32_t argument,
                         void* userData, float fromVolume, float toVolume);
    bool StopPlayback(uint32_t requestFlags, int32_t argument);
    void StopSoundState(bool dropRetired);
    void UpdateNowPlayingInfo();

    // The track change, the start of an entry and the set-up of its sound.
    // Sounds are handles of the engine client's sound table; the player owns
    // the table entries of the current and the preloaded sound. Main thread
    // under the global player lock.
    bool StartQueueEntry(bool usePreloaded, uint32_t soundInAdvance);
    static uint32_t GetMqaOriginalRate(uint32_t sound);
    bool PlayEntry(PLEntry* entry);
    bool StartEntryOrCrossfade(PLEntry* entry, bool& crossfaded);
    void NextTrack();
    void PreviousTrack(bool keepPosition);
    bool MoveToPrevious();
    PLEntry* FindNextEntry();
    // Whether a next sound may be made for the end of `entry` (the current
    // entry): one can follow, and it is no cue track that plays on in the
    // same sound.
    bool CanPrepareTransition(PLEntry* entry);
    void StartCrossfade();
    bool IsSameFileContinuation(PLEntry* entry);
    void SetupCurrentSound(PLEntry* entry, uint32_t sound, bool stream, bool smb, bool upnp,
                           bool ftp);
    int32_t ApplySoundSettings(PLEntry* entry, uint32_t sound);
    uint32_t ChooseOutputRate(uint32_t sound, bool isDop, uint32_t mqaRate);

    // The transport of the current sound: start, stop, rewind, close, seek.
    // The current sound, or null when the handle is 0, stale or past the
    // engine client's table.
    ovix::sfx::ISound* GetCurrentSoundSlot() const;
    // Starts or resumes the current sound; mode 2 (in bits 0 and 1) starts a
    // renderer list (kind 23) through a posted call instead. True when
    // playback started or an open is pending.
    bool Play(int32_t mode);

    // The per-frame playback update's reactions to the engine's reports
    // (playback/transport_steps.h hands them over).
    void OnPlaybackStarted();
    void OnPlaybackStopped();
    // The preamp to `db`: at once to its nearest millibel without `ramp`;
    // with it, a ramp of 1000 ms (half the two crossfade times while
    // crossfading) when the gain differs by more than a relative 1e-6.
    void ChangeGain(bool ramp, float db);

    // The play position, the seek and the time texts.
    bool GetPlaybackInfo(ovix::sfx::ISound* sound, ovix::sfx::SSoundPlaybackInfo& out, bool quick);
    // The position in ten-thousandths of the track (0 to 10000).
    int32_t GetPositionFraction();
    // Seeks to a fraction in ten-thousandths or, when it is 0, to a time in ms.
    void SeekSound(uint32_t sound, int64_t fraction, int64_t timeMs);
    // The time texts in the short (mm:ss) or the long (hh:mm:ss) form.
    void UpdateTimeTexts(bool longForm = false);
    void RefreshPlaybackInfo();
    void ChooseTimeFormat(const ovix::sfx::SSoundPlaybackInfo& info);
    void PostAlbumArtRefresh();
    // Hands one reference of a sound to the main thread, which drops it 5000
    // ms later (so a fade can finish). Any thread.
    void PostSoundRelease(ovix::IRefCounted* sound);

    // Play lists, the queue, library categories, the browser and sources.
    void GetSoundSourceName(uint32_t sound, std::string& text) const;
    bool OpenAllSongs(bool ignored, bool prompt);
    // While the interface exists and the library has no source (and none is
    // being scanned), for categories 0-5 and 8-12: asks for the language
    // (a new library) and posts the "SOURCE" command, or with `noticeOnly`
    // only tells how to get music in the notice line; 1 when it did.
    int32_t PromptSourceSetup(int32_t category, bool noticeOnly = false);
    // "FolowSrcFreq": true when it changed; `apply` posts the output-format
    // check.
    bool SetFollowSourceRate(bool on, bool apply);

    // The DSP chain: equaliser, correction, dynamics, spatial effects, tempo and presets.
    void ApplyCrossfeed();
    void ApplySoundFilter();
    void ApplySurround();
    void GetDefaultCompressorPreset(int32_t preset, SCompressorPreset& values) const;
    void ResetAgcPreset(int32_t preset);
    void ResetCompressorPreset(int32_t preset);
    void ResetCrossfeedPreset(int32_t index);
    void ResetCrossoverPreset(int32_t preset);
    void ResetSurroundPreset(int32_t index);
    void SetAgpResetGainEnabled(bool on);
    void SetAgpResetGainValue(float db);
    void SetBalance(float balance);
    void SetBodePlotSpec(bool on);
    void SetCrossfeedPreset(int32_t index);
    void SetCrossoverEnabled(bool on);
    void SetDither(int32_t type);
    void SetDitherEnabled(bool on);
    void SetDitherKind(int32_t kind);
    // The DSD and PCM-to-DSD options: true when any changed.
    bool SetDsdOptions(bool dsdDoP, bool dopToDsd, bool dsdVolumeControl);
    bool SetEfxHW(bool on, bool quiet);
    void SetEqBandGain(int32_t band, float gain);
    void SetFrcEnabled(bool on);
    bool SetPcmToDsdOptions(uint8_t pcmToDsd, uint8_t pcmToDsdType, uint8_t pcmToDsdThread);
    void SetPhaseInvert(bool on, uint32_t channelMask);
    void SetPlotEqSumm(bool on);
    void SetReverseStereo(bool on);
    void SetSoundFilterParams(const std::array<uint8_t, 20>& record);
    void SetSourceFilterEnabled(bool on);
    // The per-sound filter (the filter row's switch): the filter record
    // handed to the sound as it stands, mirrored in the profile; the other
    // name is the main screen's and the DSP settings'.
    void SetSoundFilter(bool on);
    void SetFilterEnabled(bool on);
    // The per-sound pseudo-stereo effect, mirrored in the profile.
    void SetTrackEffect(bool on);
    // The silence detector of the output: its switch (applies at once), its
    // values (threshold dB, silence and sound times in ms; applied by
    // ApplySilenceDetection or the next output opening), both mirrored in
    // the profile.
    void SetOutputStageOption(bool on);
    void SetOutputStageParams(float thresholdDb, uint32_t silenceMs, uint32_t soundMs);
    void SetSilenceDetection(float thresholdDb, int32_t silenceMs, int32_t soundMs);
    void ApplySilenceDetection();
    void SetStereoDspType(int32_t type);
    void SetSubMixFilterEnabled(bool on);
    void SetSurroundPreset(int32_t index);

    // Mute, fades and play ranges of a sound, the wake alarm, loop and
    // shuffle modes.
    void SetMute(bool mute, bool notifyPlatform);
    void RefreshMuteDisplay();
    void ReapplyCurrentEntry();
    // The wake alarm's time of day (seconds after local midnight, 0 or below
    // none): stored, and while the wake timer option is on armed for its
    // next ringing or cleared, with the platform's alarm following; `store`
    // marks the alarm's settings row for saving.
    void SetWakeTimer(int64_t time, bool store, bool armed);
    // Clears the next ringing (the time of day stays), the platform's alarm
    // with it.
    void CancelWakeTimer(bool store);
    // The one-second step: the wake play time's stop when it is due, then
    // the alarm when the wall clock reached it (wake_timer.cpp).
    void CheckWakeTimer();
    void SetShuffle(bool on, bool doNotStore, bool notify);
    void CycleLoopMode(bool on);
    void SetFadeEnabled(bool on, bool doNotStore);
    void SetCrossfadeMode(bool on, bool doNotStore);
    void RefreshPlaybackModeState();

    // Network outputs and servers, USB and output devices, online services.
    // The current sound reads from a share, a server or a stream.
    bool IsNetworkSoundOpen() const;
    // Re-opens the output device when the current sound needs another
    // output format (task 99); true when it re-opened it.
    bool CheckOutputRate(bool force);
    void OnAudioRouteChange(uint32_t routeMask, int32_t changeKind, bool quiet);
    // The open device's id as presets and the device table bind it (0 none).
    int64_t OpenDeviceId() const;
    // Closes the output for a reopen: {bit 0 playback was running, bit 8 the
    // analysis stopped, high 32 bits the float bits of the play position}.
    // `full` also releases the current and the preloaded sound and stops the
    // background processor. Takes the global lock itself for the player's
    // part; the processor is stopped with every hold of the calling thread
    // let go, so a task that waits for the lock can end.
    uint64_t CloseOutputForReopen(bool full);
    // The name a device is shown by: the product name the open driver
    // reports when one is given and answers, else the user's name for it
    // ("-/-" without any), in the display form of output device names.
    std::string GetOutputDeviceDisplayName(const ovix::sfx::SAudioDeviceInfo& device,
                                           ovix::sfx::IDriver* driver) const;
    // For a USB device the name the user stored for it in the output device
    // table, else (and for every other device) the record's own name.
    std::string GetUserDeviceName(const ovix::sfx::SAudioDeviceInfo& device) const;
    // The device object over the output (its record is the engine options'
    // `currentDevice`): the requested device rate (0 = the device's
    // own), which SetDeviceFrequency stores and announces with
    // "DEVENT_TYPE__SFX_DEVICE"; ApplyDevice opens the output again on it.
    uint32_t GetDeviceFrequency() const;
    void SetDeviceFrequency(uint32_t rate);
    void ApplyDevice();
    // The device's name as the screens show it ("-/-" without one).
    std::string GetDeviceDisplayName(const ovix::sfx::SAudioDeviceInfo& device) const;
    // Stores the current device's rate, speaker setup and two latencies in
    // the output device table; nothing without a current device.
    void SaveDeviceConfig();
    void PostOutputUiState();
    bool ReopenOutputDevice(bool force);
    // The configured output device's id among the engine's output devices
    // (util::HashName of its name, the driver kind the salt); 0 when none is
    // configured or the engine does not list it (the default device).
    int64_t ConfiguredOutputDeviceId() const;
    // Makes the device of that id among the engine's output devices the
    // configured one (0, or an id the engine no longer lists: the default
    // device) and opens the output on it, unless a recording captures.
    void SelectOutputDevice(int64_t deviceId);
    // Direct USB output: true when it changed.
    bool SetDirectUsb(bool on);
    // Makes a fetched record of the current track the current one: the
    // track texts show its song (or its station), the next fetch follows
    // 20 s later.
    void SetStreamInfo(SStreamRecord* record);
    // Gives the lock screen (with `forScreen` the main screen's art) a
    // picture that is not a local file, downloaded as station_info.h tells;
    // false when nothing was asked for (no task processor, an empty address,
    // no memory).
    bool PostLockScreenArtFetch(const std::string& url, bool forScreen = false);
    void SetUpnpServices(bool rendererOn, bool serverOn);

    // What the main screen shows of the current sound, and its output buses.
    // Rebuilds the format texts when the shown marker lags, and announces
    // them (DEVENT_TYPE__UPDATE_TAGS {1, 1}).
    void UpdateFormatTexts();

    // The interface: screens, widgets, dialogs, notices and the keyboard.
    void PostToast(int32_t noticeId, const char* imageName);

    // The saved resume reference names a radio directory's list while that
    // directory loads or is loaded: the start-up then leaves the all-songs
    // list inactive.
    bool IsResumingRadio() const;

    // The current track's texts, times and default album art; the loading
    // and failure notices; the icon flash's body (106).
    void UpdateTrackTexts(bool announce);
    void ClearTrackTimes(bool keepTexts, bool clearTimes);
    // The track display without a track: the times read "--:--", the
    // ReplayGain and progress notices and the track's texts go.
    void ClearTrackDisplay(uint32_t flags);
    bool ResetAlbumArt();
    void ShowLoadingNotice();
    // "FAILED", and after it why, when a server's answer told it.
    void ShowFailedNotice(util::EOpenFailure why = util::EOpenFailure::kUnknown);

    void ToastTask(oxautil::EventObject* task);

    // The current track's texts (the record made on first use), and whether
    // the sound plays as one of the library's stations.
    util::STrackText& TrackTextRecord();
    const STrackLines& TrackLines() const;
    bool StationPlays() const;

    // Task bodies for playback, the engine and the background state, which the
    // core posts and its queue runs (playback/playback_task_bodies.cpp).
    void StreamInfoTask(oxautil::EventObject* task);
    void SourceOpenedTask(oxautil::EventObject* task);
    void SourceRetryTask(oxautil::EventObject* task);
    void SkipTask(oxautil::EventObject* task);
    void EngineRestartTask(oxautil::EventObject* task);
    void OpenUsbDeviceTask(oxautil::EventObject* task);
    void ResumeTask(oxautil::EventObject* task);
    void TerminateCheckTask(oxautil::EventObject* task);
    void SoundReleaseTask(oxautil::EventObject* task);
    void AlbumArtRefreshTask(oxautil::EventObject* task);
    void OutputUiStateTask(oxautil::EventObject* task);
    void WakeLockTask(oxautil::EventObject* task);
    void VolumeChangeTask(oxautil::EventObject* task);
    void EqBandGainTask(oxautil::EventObject* task);
    void LoadAgainTask(oxautil::EventObject* task);

protected:
    // Makes the part with the player's side of its ports; the player's
    // construction calls it beside the DSP's.
    void AttachPlaybackPart(std::unique_ptr<playback::IPlaybackPorts> ports);

public:
    // What the playback asks of the parts above it; public for the sound
    // callbacks, which reach the part outside a member.
    playback::IPlaybackPorts& PlaybackPorts() const { return *playbackPorts_; }

private:
    std::unique_ptr<playback::IPlaybackPorts> playbackPorts_;
    playback::PlaybackPartPtr playbackPart_;
};

}  // namespace ovix::mp
