// What the playback's operations (playback/playback_part.h) ask of the parts
// below them and beside them: the settings and the sound set-up's options,
// the engine's options, the core's task posts, commands and bus, its clocks,
// interval timers, run state and suspension, the output's and the USB
// device's life, the network's state, and the lists' and the DSP's layers.
// The playback's ports (ports/playback_ports.h) extend it; the player
// answers it (host/player_playback_ports.cpp) over the whole object.
//
// Threads: the main thread under the global player lock, but for the posts,
// which the task queue takes from any thread.
#pragma once

#include <cstdint>

#include "player/ports/command_posts.h"
#include "player/ports/setting_stores.h"
#include "util/player_context.h"
#include "util/user_data.h"

namespace oxautil {
class EventObject;
class EventQueue;
}  // namespace oxautil

namespace ovix::mp {
class CPlayerDsp;
class CPlayerLists;
class CTaskQueue;
class SLyricsList;
struct SEngineOptions;
struct SSettingRowValues;
struct SSettingsBlock;
struct SSoundOptions;
}  // namespace ovix::mp
namespace ovix::mp::core {
class CCorePart;
struct SIntervalTimer;
}  // namespace ovix::mp::core

namespace ovix::mp::playback {

class IPlaybackCorePorts : public ISettingStores, public ICommandPosts {
public:
    virtual ~IPlaybackCorePorts() = default;

    // ---- the layers beside the tower: the play lists and the DSP ----
    virtual CPlayerLists& PlayerLists() const = 0;
    virtual CPlayerDsp& PlayerDsp() const = 0;

    // ---- the settings (player/state/settings_block.h) ----
    virtual const SSettingsBlock& Settings() const = 0;
    virtual const SSoundOptions& SoundOptions() const = 0;
    virtual const SSettingRowValues& RowValues() const = 0;
    // One field stored is the setting stores' (ports/setting_stores.h).
    virtual bool StoreSoundOption(bool SSoundOptions::*field, bool value) = 0;
    // The block whole, for the engine's and the network outputs' option
    // loads, which write many of its fields at once.
    virtual SSettingsBlock& MutableSettings() = 0;
    // The wake alarm's time of day as the settings keep it.
    virtual void SetWakeTime(int64_t time) = 0;
    virtual const SEngineOptions& EngineOptions() const = 0;
    // A settings area marked for the next save; the save itself (`now`: at
    // once), answering whether it was written.
    virtual void SetDirtyFlag(uint32_t bit) = 0;
    virtual bool SaveSettings(bool now) = 0;

    // ---- the core's task queue, commands (with the command posts) and event bus ----
    virtual bool PostTask(oxautil::EventObject* task) = 0;
    virtual void PostTaskDelayed(oxautil::EventObject* task, int32_t delayMs) = 0;
    virtual void PostTaskReplace(oxautil::EventObject* task) = 0;
    virtual void RunCommandNow(int32_t command, int32_t first, int32_t second) = 0;
    virtual void RunQueuedTasksNow(uint32_t type) = 0;
    virtual void DropQueuedRestarts() = 0;
    virtual CTaskQueue& TaskQueue() const = 0;
    virtual oxautil::EventQueue& GetTaskQueue() = 0;
    virtual void DispatchOnBus(const char* typeName, const void* argument) = 0;

    // ---- the core's posts of other parts' tasks ----
    virtual void PostEngineRestart(bool runNow, uint8_t value) = 0;
    virtual void PostOpenUsbDevice(bool runNow, bool force) = 0;
    virtual void PostNowPlayingUpdate() = 0;
    virtual void PostAnalysisUpdate(uint32_t flags) = 0;
    virtual void PostRatingRefresh() = 0;
    virtual void PostLyrics(SLyricsList* lyricsList) = 0;
    virtual void PostSkip(int32_t stepMs, int32_t delayMs) = 0;
    virtual void PostPlayCount() = 0;
    virtual void PostOwnUpnpDevices(bool renderer, bool server) = 0;
    virtual void PostOutputRateCheck() = 0;
    virtual void PostNetStateCheck(bool forced, bool second, bool third) = 0;
    virtual void PostDbUpdated(int32_t sourceId, bool quiet, bool openAllSongs, bool thirdFlag) = 0;
    virtual void DiscardPendingLoadFollowUps() = 0;

    // ---- the core's clocks and interval timers (core/core_values.h) ----
    virtual uint64_t LastFrameTime() const = 0;
    virtual uint32_t FrameDelta() const = 0;
    virtual uint64_t ServicesNow() const = 0;
    virtual int64_t WallClockNow() const = 0;
    virtual int64_t GetTimestamp() const = 0;
    virtual const core::SIntervalTimer& Timer(int index) const = 0;
    virtual void ArmTimer(int index, int32_t periodMs) = 0;
    virtual void StopTimer(int index) = 0;
    virtual void SetTimerPeriod(int index, int32_t periodMs) = 0;
    virtual bool TakeDueTimer(int index) = 0;
    virtual void RearmFrameTimer() = 0;
    virtual void RechooseFrameRateLater() = 0;

    // ---- the core's run state, suspension and idle poll ----
    virtual bool Closing() const = 0;
    virtual bool Suspended() const = 0;
    virtual bool IsBusy() const = 0;
    virtual int32_t AppRunState() const = 0;
    virtual void SetAppRunState(int32_t state) = 0;
    virtual bool HoldsKeepAlive() const = 0;
    virtual void ReleaseBackgroundKeepAlive() = 0;
    virtual void OnResumeFromSuspend() = 0;
    virtual void OnUserActivity() = 0;
    virtual int32_t IdleSuspendDelayMs() const = 0;
    virtual uint8_t IdlePollResult() const = 0;
    virtual bool TakePollResult(uint8_t result) = 0;
    virtual int32_t PollPlaybackState() = 0;
    virtual void PollAndRefresh() = 0;
    virtual void PromptThemeAndLanguage() = 0;
    // The core part itself, for its suspension's marks, the USB device's
    // descriptor and whether a USB open or close runs.
    virtual core::CCorePart& CorePart() const = 0;

    // ---- the output and the network ----
    virtual void RestartOutput() = 0;
    virtual void StopOutput(bool releaseNow) = 0;
    virtual void CloseDeviceDescriptor() = 0;
    virtual bool IsNetworkUpForSources() const = 0;
};

}  // namespace ovix::mp::playback
