// The player's services around its idle suspension: waking on user
// activity, resuming (outputs, network, the USB device), keeping the
// application alive in the background while work is pending, following the
// network's availability, checking the network outputs, and opening or
// closing a directly driven USB audio device.
//
// Threads: the main thread under the global player lock, except where a
// function says it takes the task queue's or the task processor's mutex.
#include <unistd.h>

#include <cstdint>
#include <exception>

#include "analysis/normalize.h"
#include "online/install.h"
#include "online/task_processor.h"
#include "online/task_records.h"
#include "oxalib/thread.h"
#include "player/core/core_part.h"
#include "player/core/core_part_data.h"
#include "player/core/event_bus.h"
#include "player/core/ftp_share.h"
#include "player/core/player_posts.h"
#include "player/core/process_services.h"
#include "player/ports/dsp_engine.h"
#include "player/ports/gui_build.h"
#include "player/ports/platform_callbacks.h"
#include "player/state/engine_options.h"
#include "player/state/frame_timers.h"
#include "player/state/settings_block.h"
#include "player/tasks/net_state_job.h"
#include "player/tasks/service_tasks.h"
#include "player/tasks/task_queue.h"
#include "sfxmini/sfx_mini.h"
#include "upnp/install.h"
#include "upnp/net_output.h"
#include "upnp/upnp.h"

namespace ovix::mp {

namespace {

using namespace frame;

// A suspension this long or longer asks for a network-state check on resume.
constexpr int64_t kLongSuspensionMs = 60001;
constexpr uint32_t kTerminateCheckDelayMs = 60000;
constexpr uint32_t kNetOutputIdleCheckDelayMs = 300000;
constexpr uint32_t kWakeLockDelayMs = 1000;
constexpr uint32_t kForcedNetCheckDelayMs = 1000;
constexpr uint32_t kFtpShareDelayMs = 2000;
// Driver controls of the USB driver: release the device (9, with the value
// 1), ask whether it may be re-opened / close it (11).
constexpr uint32_t kUsbControlRelease = 9;
constexpr uint32_t kUsbControlReopen = 11;

// The engine client's active output: the first back-end's master mix and
// sub-mix.
sfx::IMasterMix* ActiveMaster() { return sfx::mini::System::Instance().masters[0]; }

// The active output's driver when it drives a USB device, else null.
sfx::IDriver* UsbDriver() {
    sfx::IMasterMix* master = ActiveMaster();
    sfx::SMasterMixStatus status{};
    if (master == nullptr || master->GetStatus(&status, sizeof status) != sfx::result::kOk)
        return nullptr;
    if (status.driver == nullptr || status.driverInfo == nullptr ||
        status.driverInfo->device.driverKind != static_cast<uint32_t>(kOutputUsb))
        return nullptr;
    return status.driver;
}

// The engine may let the voice go meanwhile: a reference is held across the call.
void SetMainSubMixVolume(float gain) {
    sfx::ISubMix* subMix = sfx::mini::System::Instance().subMixes[0];
    if (subMix == nullptr) return;
    subMix->AddRef();
    subMix->SetVolume(gain);
    subMix->Release();
}

bool SoundIsPlaying(uint32_t handle) {
    if (handle == 0) return false;
    sfx::ISound* sound = sfx::mini::System::Instance().SoundFromHandle(handle);
    return sound != nullptr && (sound->GetPlayState() & sfx::kPlayStatePlaying) != 0;
}

bool CaptureRunning() {
    for (const auto& entry : sfx::mini::System::Instance().captureHandles) {
        if (entry.object == nullptr) continue;
        if ((sfx::mini::Capture(entry.object).GetState() & sfx::kCaptureStateCapturing) != 0)
            return true;
    }
    return false;
}

// Marks a USB open or close as running for as long as it lives (also when
// an exception passes).
class CUsbBusyScope {
public:
    explicit CUsbBusyScope(core::CCorePart& part) : part_(part) { part_.SetUsbBusy(true); }
    ~CUsbBusyScope() { part_.SetUsbBusy(false); }
    CUsbBusyScope(const CUsbBusyScope&) = delete;
    CUsbBusyScope& operator=(const CUsbBusyScope&) = delete;

private:
    core::CCorePart& part_;
};

// Not on Linux: the keep-alive output (a silent output on the default
// driver) is how a phone keeps a program in the background from being ended
// while it still works; nothing here ends a program in the background, and
// an open output would only hold the sound card. So no keep-alive starts.
ovix::IDestroyable* CreateKeepAliveOutput() { return nullptr; }

// A running control point is looked at again when the network changes: it
// may no longer be needed. One that is not running starts only where a
// chooser, an auto-connect renderer or the own devices ask for it below.
void ReevaluateNetOutputs(CPlayerCore& core) {
    CUPnP* upnp = upnp::GetUPnP();
    if (upnp != nullptr && upnp->IsRunning()) core.CheckNetOutputs(false, false);
}

// The services that follow the network's state. The network sources are
// looked at again either way (a network that went takes the SMB sources with
// it; one that came back is probed when SetNetworkAvailable asks).
void NetworkServicesFollow(CPlayerCore& core, bool available) {
    if (!available) core.PostNetStateCheck(true, false, false);
    // The remote console's link goes with the network and comes back with
    // it (when the user has set the service up).
    if (available)
        core.StartRemoteConsole();
    else
        core.StopRemoteConsole();
}

}  // namespace

uint64_t CPlayerCore::ServicesNow() const { return CorePart().ReadFrameClock(); }

int32_t CPlayerCore::PollPlaybackState() {
    if (IsPlaying()) return 0;
    // Not idle until the output has given out the list's end.
    if (!ListEndGivenOut()) return 0;
    if (CaptureRunning()) return 0;
    if (SoundIsPlaying(ActionTone())) return 0;
    // A load that will start playing is not idle either.
    return PlayWhenLoaded() ? 0 : 1;
}

int32_t CPlayerCore::IdleSuspendDelayMs() const {
    // A timer of 1 ms is due at the next frame.
    return OutputKind() == kOutputFile && StoppedAtListEnd() ? 1 : kIdleSuspendDelayMs;
}

bool CPlayerCore::ListEndGivenOut() {
    if (OutputKind() != kOutputFile || !StoppedAtListEnd()) return true;
    sfx::IMasterMix* master = ActiveMaster();
    if (master == nullptr) return true;
    const uint32_t state = master->GetState();
    if ((state & 2) == 0 || (state & sfx::kMasterStateOutputFailed) != 0) return true;
    // The count moves as the writer renders, whatever the machine's load:
    // the wait ends with the frames themselves, not with a time.
    return ListEndRendered(master->RenderedFrames());
}

void CPlayerCore::OnUserActivity() {
    if (!CorePorts().InterfaceSuspended()) {
        // Applies the fast interval at once; it is chosen again after the delay.
        uint64_t request = 0;
        RequestFrameInterval(request, CorePorts().Settings().ActiveFPSSleepTime);
        CancelFrameInterval(request);
        RechooseFrameRateLater();
    }
    CorePart().RestartTimer(kPollTimer);
    if (CorePart().EndRest()) {
        // The star field starts again with the stored intensity.
        if (!CorePorts().InterfaceSuspended())
            CorePorts().RestartBackgroundStars(
                static_cast<int32_t>(CorePorts().RowValues().WDGIntensity));
    }
}

void CPlayerCore::OnResumeFromSuspend() {
    OnUserActivity();
    if (!Suspended()) return;
    CorePart().SetSuspended(false);
    StopTimer(kIdleSuspendTimer);
    const uint64_t now = ServicesNow();
    if (CorePart().Suspension().NoteResumed(now) >= kLongSuspensionMs)
        PostNetStateCheck(true, false, false);
    CorePorts().AttachDspDataListener();
    ForgetPollResult();
    TaskQueue().RemoveTasks(kTaskTerminateCheck);
    if (AppRunState() == 1) SetNetworkAvailable(true);
    if (CorePorts().CurrentTrackIsUpnp()) {
        ScheduleNetOutputCheck(true, 0);
        PostNetOutputUpdate(true, 1);
    }
    if (ovix::IDestroyable* output = CorePart().TakeKeepAlive()) {
        output->Destroy();
        TaskQueue().RemoveTasks(kTaskTerminateCheck);
        PostNowPlayingUpdate();
    }
    if (!CorePorts().OutputReopening() && EngineOptions().SfxDirectUSB &&
        util::GetPlatformFeature(kFeatureUsbOutput) != 0) {
        const bool wanted = ((EngineOptions().USBReleaseIdle || CorePorts().StateRestoring()) &&
                             OutputKind() == kOutputUsb) ||
                            CorePart().AudioSession().state == 0;
        bool reopen = wanted;
        if (reopen) {
            if (sfx::IDriver* driver = UsbDriver()) {
                uint32_t value = 0;
                uint32_t length = sizeof value;
                driver->Control(kUsbControlReopen, &value, &length);
                reopen = value == 1;
            }
        }
        if (reopen) {
            CorePart().SetAudioSession(1, static_cast<int64_t>(now), false);
            SetMainSubMixVolume(1.0f);
            if (!CorePart().UsbBusy()) {
                STaskPayload<kTaskOpenUsbDevice>* payload = nullptr;
                oxautil::EventObject* task = MakeTaskOf<kTaskOpenUsbDevice>(
                    RegisteredTaskBody(kTaskOpenUsbDevice), &payload);
                SetTaskArgs(payload, SUsbOpenArgs{0});
                RunTask(task);
                ReleaseTask(task);
                ui::RequestFrameBoost();
            }
        }
    }
    // Not on Linux: no USB DAC output is ever open here (every device plays
    // through ALSA), so none keeps the output from its restart.
    RestartOutput();
    if (CorePorts().RowValues().PlayLock) PostWakeLockUpdate();
    platform::CheckAudioRoute(Suspended());
}

void CPlayerCore::RestartOutput() {
    sfx::IMasterMix* master = ActiveMaster();
    if (master == nullptr) return;
    const bool crossfade =
        CorePorts().Settings().CrossfadeIn != 0 || CorePorts().Settings().CrossfadeOut != 0;
    const uint32_t mode = (CurrentSound() != CorePart().Suspension().Sound() || crossfade)
                              ? dsp::kStartAfterChange
                              : 0;
    // The driver options go to the driver at each open, so a restart leaves
    // none pending to clear.
    master->Start(mode);
}

void CPlayerCore::StopOutput(bool releaseNow) {
    if (sfx::IMasterMix* master = ActiveMaster()) master->Stop();
    if (releaseNow) RunQueuedTasksNow(kTaskSoundRelease);
}

void CPlayerCore::PostResume() {
    TaskQueue().PostTaskReplace(MakeTaskOf<kTaskResume>(RegisteredTaskBody(kTaskResume)));
}

bool CPlayerCore::EnterBackgroundKeepAlive() {
    if (Closing() || CorePorts().StateRestoring()) return false;
    if (!CorePorts().InterfaceSuspended()) return false;
    if (AppRunState() != 2 || !Suspended() || IsPlaying() || PendingOpen() != 0) return false;
    const int32_t work = CorePorts().BackgroundWorkMask();
    if (work == 0 && NextWakeAlarm() == 0) return false;
    if (!HoldsKeepAlive()) {
        ovix::IDestroyable* output = CreateKeepAliveOutput();
        if (output == nullptr) return false;
        if (!CorePart().HoldKeepAlive(output)) {
            output->Destroy();
            return false;
        }
    }
    if (work != 0) {
        STaskPayload<kTaskTerminateCheck>* payload = nullptr;
        oxautil::EventObject* task =
            MakeTaskOf<kTaskTerminateCheck>(RegisteredTaskBody(kTaskTerminateCheck), &payload);
        SetTaskArgs(payload, STerminateCheckArgs{static_cast<int32_t>(kTerminateCheckDelayMs)});
        task->delay = kTerminateCheckDelayMs;
        TaskQueue().PostTaskReplace(task);
    }
    PostNowPlayingUpdate();
    return true;
}

void CPlayerCore::StartBackgroundKeepAlive() { EnterBackgroundKeepAlive(); }

void CPlayerCore::SetNetworkAvailable(bool available) {
    if (available) {
        if (!CorePorts().NetworkReachable() || !CorePorts().Settings().OptNetwork) return;
        PostNetStateCheck(true, false, false);
    }
    if (!CorePart().NoteNetworkAvailable(available)) return;
    ReevaluateNetOutputs(*this);
    const bool autoConnect = NetOutputHasAutoConnect();
    if (CorePorts().UpnpChooserOpen() || autoConnect) {
        ScheduleNetOutputCheck(true, 0);
        if (autoConnect) PostNetOutputUpdate(false, 1);
    } else if (CorePorts().Settings().UPnPDMR || CorePorts().Settings().UPnPDMS) {
        ScheduleNetOutputCheck(true, 0);
    }
    NetworkServicesFollow(*this, available);
    CorePorts().SetAnalysisNetworkUsable(available);
    PostFtpShare(CorePorts().Settings().OptNetwork && CorePorts().NetworkReachable() && available,
                 CorePart().FtpServerSource());
    const SEventArg state{kEventArgBool, available ? 1 : 0};
    DispatchOnBus("DEVENT_TYPE__NETWORK_STATE", &state);
}

void CPlayerCore::SetFtpServerSource(int32_t sourceId) {
    if (!CorePart().NoteFtpServerSource(sourceId)) return;
    PostFtpShare(IsNetworkUsable(), sourceId);
}

void CPlayerCore::PostFtpShare(bool allowed, int32_t sourceId) {
    CTaskProcessor* processor = online::GetTaskProcessor();
    if (processor == nullptr) return;
    CorePart().NoteFtpShareAllowed(allowed);
    SFtpShareTask job;
    job.head.handler = &OnFtpShare;
    job.serverAllowed = allowed ? 1 : 0;
    job.source = sourceId;
    if (oxautil::EventObject* task = NewTask(kBgFtpShare, job))
        processor->PostReplaceDelayed(task, kFtpShareDelayMs);
}

void CPlayerCore::FollowNetworkOptionWithFtpShare() {
    // Only a change of what the share may do restarts it: the options are
    // applied again by every options dialog, and a restart drops its clients.
    const int8_t allowed = IsNetworkUsable() ? 1 : 0;
    const int32_t source = CorePart().FtpServerSource();
    if (source == 0 || allowed == CorePart().FtpShareAllowed()) return;
    PostFtpShare(allowed != 0, source);
}

void CPlayerCore::PostNetStateCheck(bool force, bool optionA, bool optionB) {
    if (!CorePorts().Settings().OptNetwork) return;
    if (!force && CorePorts().Settings().NetSrcUpdDelay == 0) return;
    CTaskProcessor* processor = online::GetTaskProcessor();
    if (processor == nullptr) return;
    {
        oxautil::EventQueue& queue = processor->Queue();
        oxa::threads::unique_lock<oxa::threads::mutex> lock(queue.mutex());
        SNetStateCheckTask* queued = nullptr;
        oxautil::EventQueue::iterator it(queue);
        for (oxautil::EventObject* task = it.first(); task != nullptr; task = it.next()) {
            queued = TaskPayload<SNetStateCheckTask>(*task, kBgNetStateCheck);
            if (queued != nullptr) break;
        }
        if (queued != nullptr) {
            // A set option stays set only while every merged request sets it.
            if (queued->force == 0) queued->force = force ? 1 : 0;
            if (force) {
                if (!optionA) queued->optionA = 0;
                if (!optionB) queued->optionB = 0;
            }
        } else {
            SNetStateCheckTask job;
            job.head.handler = &OnNetStateCheck;
            job.force = force ? 1 : 0;
            job.optionA = (optionA || !force) ? 1 : 0;
            job.optionB = (optionB && force) ? 1 : 0;
            const uint32_t delay =
                force ? kForcedNetCheckDelayMs
                      : static_cast<uint32_t>(CorePorts().Settings().NetSrcUpdDelay);
            if (oxautil::EventObject* task = NewTask(kBgNetStateCheck, job, delay)) queue.add(task);
        }
    }
    processor->Wake();
}

void CPlayerCore::ScheduleNetOutputCheck(bool wanted, int32_t delayMs) {
    if (wanted) {
        oxautil::EventObject* task =
            MakeTaskOf<kTaskNetOutputCheck>(BodyOf<&CPlayerCore::NetOutputCheckTask>);
        task->delay = delayMs > 0 ? static_cast<uint32_t>(delayMs) : 0;
        TaskQueue().PostTaskReplace(task);
        return;
    }
    STaskPayload<kTaskNetOutputRestart>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskNetOutputRestart>(BodyOf<&CPlayerCore::NetOutputRestartTask>, &payload);
    SetTaskArgs(payload, SNetOutputRestartArgs{0});
    task->delay = kNetOutputIdleCheckDelayMs;
    TaskQueue().PostTaskReplace(task);
}

void CPlayerCore::PostNetOutputUpdate(bool servers, int32_t seconds) {
    const uint32_t bit = servers ? kNetUpdateServers : kNetUpdateRenderers;
    STaskPayload<kTaskNetOutputUpdate>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskNetOutputUpdate>(BodyOf<&CPlayerCore::NetOutputUpdateTask>, &payload);
    SetTaskArgs(payload, SNetOutputUpdateArgs{bit});
    task->delay = seconds > 0 ? static_cast<uint32_t>(seconds) * 1000u : 0;
    TaskQueue().PostTaskMerge(task, [bit](oxautil::EventObject* queued, oxautil::EventObject*) {
        auto* queuedPayload = TaskPayload<STaskPayload<kTaskNetOutputUpdate>>(queued);
        SNetOutputUpdateArgs args;
        if (queuedPayload == nullptr || !GetTaskArgs<kTaskNetOutputUpdate>(queued, args)) return;
        args.bits |= bit;
        SetTaskArgs(queuedPayload, args);
    });
}

void CPlayerCore::PostWakeLockUpdate() {
    oxautil::EventObject* task = MakeTaskOf<kTaskWakeLock>(RegisteredTaskBody(kTaskWakeLock));
    task->delay = kWakeLockDelayMs;
    TaskQueue().PostTaskReplace(task);
}

void CPlayerCore::PostOpenUsbDevice(bool runNow, bool force) {
    if (CorePart().UsbBusy() && !force) return;
    STaskPayload<kTaskOpenUsbDevice>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskOpenUsbDevice>(RegisteredTaskBody(kTaskOpenUsbDevice), &payload);
    SetTaskArgs(payload, SUsbOpenArgs{static_cast<uint8_t>(force ? 1 : 0)});
    if (runNow) {
        RunTask(task);
        ReleaseTask(task);
    } else {
        // The replaced task is released by the queue.
        TaskQueue().PostTaskReplace(task);
    }
    ui::RequestFrameBoost();
}

void CPlayerCore::DropPendingDeviceOpen() { TaskQueue().RemoveTasks(kTaskOpenUsbDevice); }

void CPlayerCore::CloseUsbDevice() {
    if (OutputKind() != kOutputUsb) return;
    CUsbBusyScope busy(CorePart());
    if (sfx::IDriver* driver = UsbDriver()) {
        uint32_t value = 1;
        uint32_t length = sizeof value;
        driver->Control(kUsbControlRelease, &value, &length);
    }
    if (sfx::IDriver* driver = UsbDriver()) driver->Control(kUsbControlReopen, nullptr, nullptr);
    CloseDeviceDescriptor();
}

void CPlayerCore::CloseDeviceDescriptor() { CorePart().DeviceDescriptor().Close(); }

void CPlayerCore::SetAudioSessionState(int32_t state, bool restoreVolume) {
    const int64_t now = state == 1 ? static_cast<int64_t>(ServicesNow()) : 0;
    CorePart().SetAudioSession(state, now, state != 1 && IsPlaying());
    if (restoreVolume) SetMainSubMixVolume(1.0f);
}

const core::SAudioSession& CPlayerCore::AudioSession() const { return CorePart().AudioSession(); }

void CPlayerCore::DiscardPendingLoadFollowUps() {
    oxautil::EventQueue& queue = GetTaskQueue();
    for (;;) {
        oxautil::EventObject* task = nullptr;
        {
            oxa::threads::unique_lock<oxa::threads::mutex> lock(queue.mutex());
            task = queue.remove(kTaskSourceRetry);
        }
        if (task == nullptr) return;
        ReleaseTask(task);
    }
}

}  // namespace ovix::mp
