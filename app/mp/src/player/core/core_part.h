// The player's operations defined in player/core/ (entry points, suspend and resume, event bus,
// frame, commands, settings save, the feature options), above the task machinery of the
// same room (tasks_part.h). The lists (lists/lists_part.h) stand on this part. It derives from
// the part below it (CPlayerTasks); its clocks, frame-interval requests and the objects its frame
// calls are the core part's (core/core_part_data.h), and what its frame and its second tick need
// of the parts above it they ask through the core's port (ports/core_ports.h).
#pragma once

#include "player/core/core_values.h"
#include "player/core/tasks_part.h"

namespace ovix::mp {

struct SEngineOptions;
struct SSettingsBlock;

// The process-wide applied frame interval (ms).
int32_t GetAppliedFrameInterval();
void SetAppliedFrameInterval(int32_t ms);

class CPlayerCore : public CPlayerTasks {
public:
    // Life: the stop entry calls Shutdown before destruction; ReleaseUi runs each time the surface
    // goes.
    static void InitSettingsBlock(SSettingsBlock& block);
    // Closes the output device's descriptor and forgets it.
    void CloseDeviceDescriptor();

    // What the rest of the player reads of the core part's clocks: the frame
    // clock's reading at the last frame and the time since the frame before
    // (ms), the run time, the base frame interval ("ActiveFPSSleepTime").
    uint64_t LastFrameTime() const;
    uint32_t FrameDelta() const;
    int64_t RunTime() const;
    int32_t BaseFrameInterval() const;
    // The frame clock's reading at the last frame; any thread.
    int64_t SharedNow() const;
    // The frame after this counts from now, without the pause before it.
    void RestartFrameClock();
    // The interface goes, and the frame-interval requests with it.
    void DropFrameRequests();

    // The engine and output options, read whole (the playback part's, which
    // writes them: playback/engine_option_writes.h).
    const SEngineOptions& EngineOptions() const;
    // Frame loop, task queue, commands, engine life and settings saving: wired
    // to the runtime's task queue, event bus and background updater.
    void AddUpdateTarget(IUpdateTarget* target);
    void AddUpdateTargetWithInterval(IUpdateTarget* target);
    void CancelFrameInterval(uint64_t& handle);
    int32_t ChooseFrameInterval(int32_t requestedMs);
    void ExecuteCommand(oxautil::EventObject* task);
    int32_t GetFrameIntervalBackground() const;
    void OnFrame();
    // The interval timers (the core part's, core/core_part_data.h, with
    // their rules; state/frame_timers.h names each by its use): a timer
    // read, armed to count from 0 (a period of 0 disarms it), stopped, given
    // a new period with the time it counted kept, and the frame-rate timer
    // armed for the interval's rechoice after its delay.
    const core::SIntervalTimer& Timer(int index) const;
    void ArmTimer(int index, int32_t periodMs);
    void StopTimer(int index);
    void SetTimerPeriod(int index, int32_t periodMs);
    void RechooseFrameRateLater();
    // The idle poll's answer the player last acted on (core::kPollIdle:
    // nothing plays; core::kIdlePollUnknown: none yet), a poll's answer that
    // differs from it kept (answers whether it differed), and the answer
    // forgotten so that the next poll acts; whether the player is suspended (the output
    // stopped after the idle delay) and whether it rests (the frames slowed
    // since). The core part holds them.
    uint8_t IdlePollResult() const;
    bool TakePollResult(uint8_t result);
    void ForgetPollResult();
    bool Suspended() const;
    // Whether the player closes (its shut-down began; the core part's mark).
    bool Closing() const;
    bool Resting() const;
    // Whether the timer is due, starting it again (the core part's rule).
    bool TakeDueTimer(int index);
    bool TakeDueTimerOnClockBeat(int index);
    // The one-second work of the clock timer.
    void OnSecondTick();
    // The wall-clock time of the last clock tick (Unix seconds); any thread.
    int64_t GetTimestamp() const;
    // Stops and deletes the background updater when one exists.
    void StopPassiveUpdater();
    void RearmFrameTimer();
    void RemoveUpdateTarget(IUpdateTarget* target);
    void RemoveUpdateTargetWithInterval(IUpdateTarget* target);
    void RequestFrameInterval(uint64_t& handle, int32_t ms);
    // A held skip keeps frames at the base interval until it ends (the core
    // part holds its request); whether it does.
    void RequestSkipFrames();
    void EndSkipFrames();
    bool SkipFramesHeld() const;
    // A frame-stepped ramp begins now: its first step counts from here
    // (frame::RampStep), and background frames resting until their next work
    // come at their short beat, which the running ramp then keeps. Any
    // caller under the global lock, in a frame or between frames.
    void MarkRampStart(uint64_t& startedAt);
    void RunCommandNow(int32_t command, int32_t first, int32_t second);
    bool SaveSettings(bool now);
    void SetActiveFrameInterval(int32_t ms);

    // Playback: sounds, transport, track change, volumes and the play state.
    void OnUserActivity();
    int32_t PollPlaybackState();
    bool ReadNamedSetting(const char* name, std::string& value);
    // Settings addressed by name: the platform shell reads player settings
    // as text. ReadNamedSetting tries the table of announced names (by the
    // name's hash), then ReadSettingText's fixed names (exact, with case),
    // then the device identifier; true when `value` was appended to.
    void RegisterNamedSettings();
    bool ReadSettingText(const char* name, std::string& value);
    void RefreshState();
    // Polls the playback state (re-arming the frame-rate timer when the
    // result changed), then runs RefreshState; the recorder calls it when a
    // capture starts or ends.
    void PollAndRefresh();
    // The one-second check of the output: when the output asks for a
    // refresh (it failed), PollAndRefresh, then the open device's record:
    // the directly driven USB device (kind 17) is opened again, any other
    // device stops the sound. Nothing while no device is open.
    void PollOutputDevice();
    // The wall clock now (Unix seconds): the injected one, else the system's.
    int64_t WallClockNow() const;
    void SetAppRunState(int32_t state);
    void SetDirtyFlag(uint32_t bit);
    // The settings areas marked for the next save (one bit an area; the core
    // part holds them), more marked at once, and the marks taken, forgotten.
    uint32_t DirtyAreas() const;
    void MarkDirtyAreas(uint32_t mask);
    uint32_t TakeDirtyAreas();
    void StartBackgroundKeepAlive();
    // The suspend, resume, network-state and USB services.
    // Keeps the process alive in the background while work is pending (a
    // silent output and the terminate check); false when refused.
    bool EnterBackgroundKeepAlive();
    // The resume routine (OnResumeFromSuspend) as a task, replacing a queued
    // one; among other things it opens the direct USB output again when
    // needed (the USB set-up's release-while-idle switch posts it).
    void PostResume();
    // Follows the network's availability: the outputs, the network services,
    // the FTP share and "DEVENT_TYPE__NETWORK_STATE" on every change.
    void SetNetworkAvailable(bool available);
    // Whether the player treats the network as available (the core part's).
    bool NetworkAvailable() const;
    // Releases a USB output device (output kind 17) and closes its handle.
    void CloseUsbDevice();
    // State 1 active, 2 lowered, 0 lost; `restoreVolume` sets the main
    // sub-mix back to 1.
    void SetAudioSessionState(int32_t state, bool restoreVolume);
    // The audio session as last set (the core part holds it).
    const core::SAudioSession& AudioSession() const;
    // The platform's run state as last set (0 active, 1 inactive, 2 at work
    // in the background), and whether the silent keep-alive output is held
    // (the core part holds both).
    int32_t AppRunState() const;
    bool HoldsKeepAlive() const;
    // Where the built-in FTP server serves (all zero: nowhere; the core part
    // holds it).
    const core::SFtpServerPlace& FtpServerPlace() const;
    // Starts the active master mix again (option 8 when the sound changed
    // since the suspension or a crossfade is set).
    void RestartOutput();
    // Stops the active master mix; `releaseNow` also runs the queued sound
    // releases.
    void StopOutput(bool releaseNow);
    // The wait from the player's going idle to its suspension, which stops
    // the output. A file output whose play stopped at the list's end stops
    // at the next frame once its stages have given out the end (see
    // ListEndGivenOut): the file then holds the played audio and the
    // output's latency of silence after it (the driver drops what silence
    // it held back past that), not seconds of it. A pause or a stop keeps
    // the usual wait, so its silence reaches the file as it reaches a card.
    int32_t IdleSuspendDelayMs() const;
    // Whether the output has given out the end of the list's last sound: the
    // stages after the sounds (the tempo's phase vocoder above all) hold the
    // last of it for a while after the sound itself has ended, and a file
    // output stopped before they have given it out loses it. True for any
    // other output, for a play that did not stop at the list's end, and for
    // an output that renders nothing more (stopped or failed).
    bool ListEndGivenOut();
    void PostWakeLockUpdate();
    // Drops the queued follow-ups of asynchronous load results (task 54).
    void DiscardPendingLoadFollowUps();
    // Destroys the background keep-alive output when it exists and refreshes
    // what depends on it.
    void ReleaseBackgroundKeepAlive();
    int32_t StartPassiveUpdater();

    // Play lists, the queue, library categories, the browser and sources.
    void OnResumeFromSuspend();

    // Network outputs and servers, USB and output devices, online services.
    bool IsNetworkUsable() const;
    // What network sources follow: the network option and the device's own
    // report, not the player giving the network up while it rests idle (its
    // servers still answer then).
    bool IsNetworkUpForSources() const;
    // Task 79: a device search for servers (true) or renderers after the
    // delay; a queued one takes the new kind into its bits.
    void PostNetOutputUpdate(bool servers, int32_t seconds);
    void PostNetStateCheck(bool forced, bool second, bool third);
    // Re-opens the output device (task 60): at once or queued (replacing);
    // ignored while a USB open or close runs unless forced.
    void PostOpenUsbDevice(bool runNow, bool force);
    // Drops every queued re-open of the output device (task 60).
    void DropPendingDeviceOpen();
    void ScheduleNetOutputCheck(bool wanted, int32_t delayMs);
    // Starts the network outputs (`start`), or decides whether they are
    // still needed and stops them when not (`release`: the output device
    // goes first).
    void CheckNetOutputs(bool start, bool release);
    // Takes the servers' bit out of the queued device search (`kind` 0) or
    // removes the queued search (any other kind).
    void CancelNetOutputUpdates(bool flag, int32_t kind);
    // Takes `bits` (kNetUpdateServers, kNetUpdateRenderers) out of every
    // queued device search; the searches stay queued.
    void DropQueuedNetOutputBits(uint32_t bits);
    // Task bodies 88 and 89: the FTP server's state and its client count.
    void FtpServerStateTask(oxautil::EventObject* task);
    void FtpClientsTask(oxautil::EventObject* task);
    // Task 76: the renderer the output goes to (null: back to the local
    // output), replacing a queued choice.
    // With `keepPlaying` (a renderer that went) the way back to the local
    // device keeps playing where a user's choice follows the route's rules.
    void PostNetOutputDevice(upnp::SDevice* device, bool keepPlaying = false);
    // Task 76 for the device of a facade key (0: back to the local output).
    // The handle carries the key, never a pointer into the device map,
    // which discovery changes at any time.
    void PostNetOutputSwitch(uint64_t deviceKey);
    // The network output's device (the body of task 76): the output goes to
    // it (or back to the local device without one), the outputs are kept or
    // checked, the choosers hear of it, and the choice is checked again:
    // the renderer's connection after 15 s, the control point at once.
    void SetNetOutputDevice(upnp::SDevice* device, bool keepPlaying = false);
    // Adds (delta +1) or removes (-1) output-state bits and has the output
    // follow: 0x40 the network output device, 0x20 a directly driven USB
    // device (none on Linux: said once, nothing changes). `keepPlayState`
    // keeps the change from starting or pausing playback.
    void ChangeOutputState(uint32_t bits, int32_t delta, bool keepPlayState);
    // Task 77: whether the chosen renderer still holds its connection,
    // 15 s after the choice (at once when asked), replacing a queued check.
    void PostNetOutputDeviceCheck(bool atOnce);
    // Task 81: whether the control point still works; at once when asked,
    // else after 10 s while a chooser is open and 300 s otherwise.
    void PostControlPointCheck(bool atOnce);
    // Task 75: the network-output check, restarting the outputs first
    // (`restart`); replacing a queued one or beside it, at once or after
    // 300 s.
    void PostNetOutputRestart(bool restart, bool replace, bool noDelay);
    // Task 82: the own renderer and server as the settings want them.
    void PostOwnUpnpDevices(bool renderer, bool server);
    // Task bodies 74, 75, 76, 77, 79, 81, 82 and 84.
    void NetOutputDeviceTask(oxautil::EventObject* task);
    void NetOutputDeviceCheckTask(oxautil::EventObject* task);
    void ControlPointCheckTask(oxautil::EventObject* task);
    void OwnUpnpDevicesTask(oxautil::EventObject* task);
    void UpnpCallTask(oxautil::EventObject* task);
    void NetOutputCheckTask(oxautil::EventObject* task);
    void NetOutputRestartTask(oxautil::EventObject* task);
    void NetOutputUpdateTask(oxautil::EventObject* task);
    void SetFtpServerSource(int32_t sourceId);
    // The source the FTP server serves (0 none; the core part's).
    int32_t FtpServerSource() const;
    // The news store's items waiting, noted after a notice was dismissed
    // (the core part keeps the count).
    void NoteNewsItems(int32_t count);
    // Posts the share job (type 21) for the source, 2 s later, replacing a
    // queued one; `allowed`: the network option is on and the network usable.
    void PostFtpShare(bool allowed, int32_t sourceId);
    // The network option switched: the share follows it (stops or starts).
    void FollowNetworkOptionWithFtpShare();

    // The interface: screens, widgets, dialogs, notices and the keyboard.
    bool IsBusy() const;
    void UpdateDrawingPause();

    // Player commands and the task bodies beside them: opening a URL handed
    // to the player (6), a requested track (5), the proximity timer (63).
    void OpenUrlTask(oxautil::EventObject* task);
    void PlayRequestTask(oxautil::EventObject* task);
    void ProximityTimerTask(oxautil::EventObject* task);
    // The open folder-list dialog ("PL-DIR"), or null.
    IDialogWindow* FindFolderListDialog();

    // Task bodies for playback, the engine and the background state.
    // Posts the skip (55) with the step, replacing a queued one.
    void PostSkip(int32_t stepMs, int32_t delayMs);

    // Playback state.
    // The services' clock: the frame clock when one is set (ms).
    uint64_t ServicesNow() const;

    // What the core's start hands the player: folders, device, flags, sources.
    bool IsDrawingPaused() const;
    // Starts a pause (the count goes on when one runs) or ends it.
    void SetDrawingPaused(bool paused);

    // The six feature options of SETTING__OPT (clock, sleep and wake timers,
    // playlists, queue, network): an option that is off stops its feature;
    // from the dialog the browser categories follow the options both ways,
    // at start they are only hidden.
    void ApplyFeatureOptions(bool fromDialog);
    // The theme chooser and the language chooser, when the database asks
    // for a choice and the interface exists (the first alone: the theme).
    void PromptThemeAndLanguage();
    void PromptThemeChoice();
    // Queues the refresh of the library sources after `delayMs` (unless
    // `force`, only when a source that is not switched off exists).
    void RefreshSourcesAtStart(uint32_t delayMs, bool force);

    // The remote console's link (main thread).
    void StartRemoteConsole();
    void StopRemoteConsole();
    // The scan indicator's blink (-1 from the frame, 0 when a scan ends).
    void UpdateScanIndicator(int32_t mode);
    // The stream watchdog: the network output's device check.
    void PostStreamWatchdog(bool atOnce);
    // The own renderer and server: restarted with the stored switches, or
    // switched (a change restarts them).
    void PostUpnpDeviceRestart();
    void SetUpnpDevices(bool rendererOn, bool serverOn);

protected:
    // Steps of construction, shut-down and the GUI release whose objects are wired in with their
    // areas.
    void StopBackgroundServices();
    void CreateServiceObjects();
    void SendUsbClosingRequest();
    void ReleaseOutputObjects();
    void ReleaseOutputDevice();

    // Adds back the settings areas whose queued commit failed.
    void TakeBackFailedSettingsCommits();
};

}  // namespace ovix::mp
