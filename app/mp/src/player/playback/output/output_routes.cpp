// Output routes, device changes and the output reopen: the route mask and
// the current output kind follow the platform's route reports and the
// player's own outputs; a change decides whether playback starts, pauses
// or just follows, opens the engine output again with the current sound
// kept where it is, and puts the whole DSP chain and the output kind's
// equaliser preset onto the new output. Also the names devices are shown
// by, and the interface's state told to the open driver after an open.
//
// Threads: the main thread under the global player lock; the decisions are
// pure functions.
#include "player/playback/output/output_routes.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "analysis/normalize.h"
#include "analysis/recorder/recorder.h"
#include "db/db.h"
#include "online/install.h"
#include "online/task_processor.h"
#include "online/task_records.h"
#include "oxalib/oxalcp/log.h"
#include "oxalib/text.h"
#include "player/core/core_part_data.h"
#include "player/core/event_bus.h"
#include "player/core/flag_scope.h"
#include "player/core/player_posts.h"
#include "player/playback/engine_option_writes.h"
#include "player/playback/engine_outputs.h"
#include "player/playback/next_sound.h"
#include "player/playback/playback_part.h"
#include "player/playback/playback_part_data.h"
#include "player/playback/station_info.h"
#include "player/playback/track_end.h"
#include "player/playback/transport_steps.h"
#include "player/ports/dsp_engine.h"
#include "player/ports/platform_callbacks.h"
#include "player/ports/player_hosts.h"
#include "player/state/player_state.h"
#include "player/state/settings_block.h"
#include "player/tasks/player_lock.h"
#include "player/tasks/task_types.h"
#include "services/app_log.h"
#include "services/driver_session.h"
#include "settings/audio_devices.h"
#include "settings/device_volumes.h"
#include "sfx/driver.h"
#include "sfx/mix.h"
#include "sfx/result.h"
#include "sfx/sound.h"
#include "sfxmini/sfx_mini.h"
#include "util/ids.h"
#include "util/units/output_names.h"

namespace ovix::mp {

// ---- the decisions ----------------------------------------------------------------

namespace routes {

namespace {

// The first route of `order` the mask holds; 0 when it holds none.
uint32_t FirstPresent(uint32_t mask, std::initializer_list<uint32_t> order) {
    for (uint32_t route : order)
        if ((mask & route) != 0) return route;
    return 0;
}

// The best remaining route of a mask: network, USB, digital, Bluetooth,
// wired, speaker.
uint32_t BestRoute(uint32_t mask) {
    return FirstPresent(mask, {kNetwork, kUsb, kDigital, kBluetooth, kWired, kSpeaker});
}

}  // namespace

SRouteChange DecideRouteChange(const SRouteState& state, uint32_t reported, int32_t kind) {
    SRouteChange change;
    const uint32_t routes = reported & ~kForceBit;
    const bool force = (reported & kForceBit) != 0;
    uint32_t before = state.mask;
    uint32_t after = 0;
    switch (kind) {
        case kChangeReplace:
        case kChangeEngineStart:
            before = 0;
            [[fallthrough]];
        case kChangeReported:
            // The player's own outputs stay in the mask whatever the platform says.
            after = routes | (state.networkOutput ? kNetwork : 0) | (state.usbOpen ? kUsb : 0);
            break;
        case kChangeNetworkSet:
        case kChangeOpenedAdd:
        case kChangeAdd:
            after = before | routes;
            break;
        case kChangeNetworkCleared:
        case kChangeOpenedRemove:
            after = before & ~routes;
            break;
        default:
            return change;
    }
    change.known = true;
    change.mask = after;
    change.added = after & ~before;
    change.removed = before & ~after;
    change.kind = kind;
    change.outputKind = state.outputKind;
    if (change.added == 0 && change.removed == 0) return change;

    const uint32_t added = change.added;
    const uint32_t removed = change.removed;
    change.special = kind == kChangeReplace || kind == kChangeEngineStart || kind == kChangeAdd;
    // A headset's microphone joining the headphones already there.
    const bool headsetJoins =
        (added & kHeadset) != 0 && (added & kWired) == 0 && (before & kWired) != 0;
    if (headsetJoins) {
        change.special = true;
        change.kind = kChangeReplace;
    }

    const bool special = change.special;
    const auto present = [after](uint32_t routesOf) { return (after & routesOf) != 0; };
    const auto canPlay = [&](uint32_t bit) {
        return (state.devAutoPlay & bit) != 0 && (!special || force);
    };
    const bool canStop = state.jackAutoStop && !special;
    uint32_t k = 0;
    bool play = false;
    bool pause = false;
    // A change that starts from an empty mask and picks no kind by the rules
    // below still gets the best route it has: the output it starts on.
    const bool fromEmpty = kind == kChangeReplace || kind == kChangeEngineStart;
    const auto noKind = [&]() {
        if (fromEmpty && BestRoute(after) != 0) {
            k = BestRoute(after);
            return false;
        }
        return true;
    };

    if ((removed & kSpeaker) != 0) k = BestRoute(after);
    if ((added & kNetwork) != 0) {
        k = kNetwork;
        play = play || canPlay(kAutoPlayNetwork);
    } else if ((removed & kNetwork) != 0) {
        k = BestRoute(after);
        pause = pause || canStop;
    }
    for (const auto& [route, bit] : {std::pair{kUsb, kAutoPlayUsb}, {kDigital, kAutoPlayDigital}}) {
        if ((added & route) != 0 && !present(kNetwork)) {
            k = route;
            play = play || canPlay(bit);
        } else if ((removed & route) != 0) {
            k = present(kNetwork) ? kNetwork : BestRoute(after);
            pause = pause || canStop;
        }
    }
    if ((added & kBluetooth) != 0 && !present(kNetwork | kUsb | kDigital)) {
        k = kBluetooth;
        play = play || (canPlay(kAutoPlayBluetooth) && !state.interrupted);
    } else if ((removed & kBluetooth) != 0) {
        const uint32_t higher = FirstPresent(after, {kNetwork, kUsb, kDigital});
        k = higher != 0 ? higher : FirstPresent(after, {kWired, kSpeaker});
        pause = pause || canStop;
    }
    const bool higherPresent = present(kNetwork | kUsb | kDigital | kBluetooth);
    bool ends = false;
    if ((added & kWired) != 0 || headsetJoins) {
        if (higherPresent) {
            ends = k == 0 && noKind();
        } else {
            k = kWired;
            play = play || (canPlay(kAutoPlayWired) && !state.interrupted);
        }
    } else if ((removed & (kWired | kHeadset)) != 0) {
        if (higherPresent) {
            const uint32_t higher = FirstPresent(after, {kNetwork, kUsb, kDigital});
            k = higher != 0 ? higher : kBluetooth;
        } else {
            pause = pause || canStop;
            if (present(kWired))
                k = kWired;
            else if (present(kSpeaker))
                k = kSpeaker;
            else
                ends = true;
        }
    } else if (k == 0) {
        ends = noKind();
    }
    change.play = play;
    change.pause = pause;
    if (ends) return change;

    change.kindChosen = true;
    change.outputKind = k;
    change.proceeds = change.kind != kChangeEngineStart &&
                      (change.kind == kChangeReplace || k != state.outputKind);
    return change;
}

bool RouteChangeReopens(const SRouteChange& change, const SRouteState& state, bool dopToDsd,
                        bool pcmToDsd) {
    if (change.kind == kChangeOpenedAdd || change.kind == kChangeOpenedRemove || change.special)
        return change.special && (change.added & kUsb) != 0 && dopToDsd && !pcmToDsd;
    if (((change.added | change.removed) & (kUsb | kNetwork)) != 0) return true;
    return !state.usbOpen && !state.networkOutput;
}

int32_t StereoDspTypeFor(const SRouteChange& change) {
    constexpr int32_t kCrossfeed = 0;
    constexpr int32_t kSurround = 1;
    switch (change.outputKind) {
        case kWired:
            return (change.added & kHeadset) != 0 ? kCrossfeed : kSurround;
        case kBluetooth:
            return kCrossfeed;
        default:
            return kSurround;
    }
}

}  // namespace routes

// ---- the player ----------------------------------------------------------------------

namespace {

using sfx::mini::System;

constexpr int32_t kOutputUsbKind = 17;
constexpr int32_t kOutputNetworkKind = 18;
constexpr int32_t kRouteCommand = 21;
// Route changes this close after a resume from suspension neither play nor pause.
constexpr uint64_t kResumeQuietMs = 5001;
// A USB device just closed gets this long before it is opened again.
constexpr auto kUsbSettleTime = std::chrono::milliseconds(250);
// The driver control that answers the driver's 32-bit session value.
constexpr uint32_t kControlSession = 6;
// The driver control that answers the device's product name, and its most
// characters.
constexpr uint32_t kControlProductName = 5;
constexpr size_t kMaxProductName = 257;
// A device shown without any name.
constexpr const char* kNoDeviceName = "-/-";
// The driver hears of the interface's state once it has settled.
constexpr uint32_t kDeviceStateDelayMs = 3000;
// The engine's answer to a USB open the platform must make first.
constexpr uint32_t kResultWrongState = 5;
constexpr uint32_t kClosedWasPlaying = 0x1;
constexpr uint32_t kClosedAnalysisStopped = 0x100;
constexpr uint32_t kMaxDeviceName = 255;
constexpr const char* kDeviceChangedMessage = "HW_DEVICE_CHANGED";
constexpr const char* kOpenUsbMessage = "HW_OPEN_USB_DEVICE";
// The most a stop waits for the file writer to render what played up to it:
// the render itself takes a millisecond or two, a writer not scheduled for
// this long is stuck.
constexpr uint32_t kRenderOwedBoundMs = 1000;

bool ReadStatus(sfx::IMasterMix* master, sfx::SMasterMixStatus& status) {
    status = {};
    return master != nullptr && master->GetStatus(&status, sizeof status) == sfx::result::kOk;
}

// The play position of a sound as a fraction of its length; 0 without one.
float PositionFraction(uint32_t sound) {
    sfx::ISound* s = dsp::SoundOf(sound);
    if (s == nullptr) return 0.0f;
    sfx::SSoundPlaybackInfo info{};
    if (s->GetPlaybackInfo(&info, sizeof info, false) != sfx::result::kOk || info.remainingMs < 0)
        return 0.0f;
    const int64_t length = info.positionMs + info.remainingMs;
    return length > 0 ? static_cast<float>(static_cast<double>(info.positionMs) /
                                           static_cast<double>(length))
                      : 0.0f;
}

// Takes a sound off every bus; the bus it joins again is the new output's.
void DetachFromOutputs(uint32_t sound) {
    if (sfx::ISound* s = dsp::SoundOf(sound)) s->SetOutputs(nullptr, 0);
}

// The file the output open handed the master mix: taken over by it when it
// opened, else the reference is given back here.
void SettleOutputFile(uint32_t opened) {
    System& client = System::Instance();
    if (client.masterArgs.outputFile == nullptr) return;
    sfx::SMasterMixStatus status{};
    if (opened != sfx::result::kOk &&
        !(ReadStatus(client.masters[dsp::kPlayerBackend], status) && status.driver != nullptr))
        client.masterArgs.outputFile->Release();
    client.masterArgs.outputFile = nullptr;
}

uint32_t OpenOutputSlot() {
    const uint32_t result =
        System::Instance().OpenBackend(dsp::kPlayerBackend, 0, 0, /*start=*/false);
    SettleOutputFile(result);
    return result;
}

// Takes the queued stream-information fetches out of the background
// processor's queue one by one and frees them: they were asked for the sound
// a full close let go.
void ReleaseQueuedStreamInfoFetches(CTaskProcessor& processor) {
    oxautil::EventQueue& queue = processor.Queue();
    for (;;) {
        oxautil::EventObject* task = nullptr;
        {
            oxa::threads::unique_lock<oxa::threads::mutex> lock(queue.mutex());
            task = queue.remove(kBgFetchStreamInfo);
        }
        if (task == nullptr) return;
        CTaskProcessor::ReleaseTask(task);
    }
}

// Lets go of every hold the calling thread has on the global player lock
// for its scope and takes them all back at its end. The background
// processor is stopped inside one: its thread is joined, and a task it runs
// may be waiting for the player lock.
class CPlayerLockLetGo {
public:
    CPlayerLockLetGo() {
        if (!g_PlayerLock.held_by_current_thread()) return;
        holds_ = g_PlayerLock.depth();
        for (int32_t i = 0; i < holds_; ++i) ReleasePlayerLock();
    }
    ~CPlayerLockLetGo() {
        for (int32_t i = 0; i < holds_; ++i) AcquirePlayerLock();
    }
    CPlayerLockLetGo(const CPlayerLockLetGo&) = delete;
    CPlayerLockLetGo& operator=(const CPlayerLockLetGo&) = delete;

private:
    int32_t holds_ = 0;
};

// Stops the background processor outside the player lock, then lets go of
// the stream-information fetches still queued for the sound the close
// released (the queue has its own mutex).
void StopBackgroundWork() {
    CTaskProcessor* processor = online::GetTaskProcessor();
    if (processor == nullptr) return;
    {
        const CPlayerLockLetGo unlocked;
        processor->Stop();
    }
    ReleaseQueuedStreamInfoFetches(*processor);
}

// An output that failed to reopen while it recorded ends the recording as failed.
void FailRecording() {
    if (CRecorder* recorder = CRecorder::Instance()) recorder->Stop(true);
}

}  // namespace

int64_t CPlayerPlayback::OpenDeviceId() const {
    if (PlaybackPart().OutputDevice().name.empty()) return 0;
    return static_cast<int64_t>(util::HashName(PlaybackPart().OutputDevice().name.c_str(),
                                               PlaybackPart().OutputDevice().driver));
}

void CPlayerPlayback::OnAudioRouteChange(uint32_t routeMask, int32_t changeKind, bool quiet) {
    routes::SRouteState state;
    state.mask = PlaybackPorts().EngineOptions().routeMask;
    state.outputKind = PlaybackPart().OutputDevice().routeKind;
    state.networkOutput = PlaybackPorts().EngineOptions().networkOutput != nullptr;
    state.usbOpen = PlayState().OutputKind() == kOutputUsbKind;
    state.jackAutoStop = PlaybackPorts().Settings().JackAutoStop;
    state.devAutoPlay = PlaybackPorts().EngineOptions().DevAutoPlay;
    state.interrupted = PlaybackPart().OutputControls().Interrupted();
    const routes::SRouteChange change = routes::DecideRouteChange(state, routeMask, changeKind);
    if (!change.known) return;
    // Quiet, or just back from suspension: no play and no pause.
    const uint64_t now = PlaybackPorts().ServicesNow();
    const bool suppress =
        quiet || PlaybackPorts().CorePart().Suspension().ResumedWithin(now, kResumeQuietMs);
    MutableEngineOptions(*this).routeMask = change.mask;
    if (!change.kindChosen) return;
    PlaybackPart().OutputDevice().routeKind = change.outputKind;
    if (oxalcp::CLog* log = util::GetLogger())
        log->information("MP", "audio route: mask %u (kind %d), output kind %u", change.mask,
                         changeKind, change.outputKind);
    if (!change.proceeds) return;

    if (PlaybackPorts().EngineOptions().JackAutoDSP)
        SetStereoDspType(routes::StereoDspTypeFor(change));
    const bool capturing = util::IsCaptureRunning();
    const bool reopen =
        routes::RouteChangeReopens(change, state, PlaybackPorts().EngineOptions().SfxDoPToDSD,
                                   PlaybackPorts().EngineOptions().SfxPCMToDSD);
    if (capturing || !reopen)
        PlaybackPorts().PostVolumeWidgetRefresh(0);
    else if (!PlaybackPorts().CorePart().UsbBusy())
        PlaybackPorts().PostOpenUsbDevice(/*runNow=*/true, /*force=*/false);
    // The output's profile first: the presets bound to the device or the
    // output kind then win over the profile's own.
    PlaybackPorts().PlayerDsp().SelectProfileForOutput(OpenDeviceId());
    PlaybackPorts().PlayerDsp().SelectEqPresetForDevice(OpenDeviceId());
    PlaybackPorts().PlayerDsp().SelectFrcPresetForDevice(OpenDeviceId());
    if (!suppress && !capturing) {
        if (change.play) {
            if (!PlayState().IsPlaying()) playback::StartPlayback(*this, 1, 0, 0, 0);
        } else if (change.pause && PlayState().IsPlaying()) {
            if (oxalcp::CLog* log = util::GetLogger())
                log->information("MP", "audio route: pause (the output kind %u went)",
                                 state.outputKind);
            StopPlayback(1, 0);
        }
    }
    PlaybackPorts().OnUserActivity();
    if (PlaybackPorts().InterfaceBuilt()) PlaybackPorts().RearmFrameTimer();
}

uint64_t CPlayerPlayback::CloseOutputForReopen(bool full) {
    uint64_t closed = 0;
    // Joined outside the lock: a worker's last result posts through it.
    std::vector<std::unique_ptr<CNormalize>> releasedWorkers;
    {
        // The caller may hold the lock already; the player's state is
        // changed under it either way.
        const PlayerLockScope lock;
        System& client = System::Instance();
        PlaybackPorts().SaveSettings(true);
        const bool wasPlaying = PlayState().IsPlaying();
        PlaybackPorts().StopOutput(false);
        const float position = PositionFraction(PlayState().CurrentSound());
        uint32_t flags = wasPlaying ? kClosedWasPlaying : 0;
        if (full) {
            playback::CancelPreloadedSound(*this, PlayState().CurrentSound(), true);
            CloseCurrentSound(true, false, false);
            // A worker with jobs renders on the engine that closes now; it
            // goes (its jobs keep their rows) and starts again on demand.
            if (const CNormalize* w = PlaybackPorts().PlayerDsp().PeekNormalizer();
                w != nullptr && w->GetPendingCount() > 0) {
                releasedWorkers.push_back(
                    PlaybackPorts().PlayerDsp().TakeAnalysisWorker(CNormalize::kModeGain));
                flags |= kClosedAnalysisStopped;
            }
            if (const CNormalize* w = PlaybackPorts().PlayerDsp().PeekBpmAnalyzer();
                w != nullptr && w->GetPendingCount() > 0) {
                releasedWorkers.push_back(
                    PlaybackPorts().PlayerDsp().TakeAnalysisWorker(CNormalize::kModeTempo));
                flags |= kClosedAnalysisStopped;
            }
        }
        platform::PostUiMessage(kDeviceChangedMessage, "0");
        PlaybackPart().OutputDevice().savedUsbVolume = -1.0f;
        sfx::SMasterMixStatus status{};
        if (ReadStatus(dsp::OutputMaster(), status) && PlayState().OutputKind() == kOutputUsbKind) {
            float volume = 0.0f;
            if (client.GetDeviceVolume(dsp::kPlayerBackend, kOutputUsbKind, &volume, false))
                PlaybackPart().OutputDevice().savedUsbVolume = volume;
        }
        PlaybackPart().SetOutputKind(0);
        PlaybackPart().OutputDevice().companionKind = 0;
        PlaybackPart().OutputDevice().name.clear();
        PlaybackPart().OutputDevice().driver = 0;
        PlaybackPart().SetOutputOwnVolume(false);
        PlaybackPart().SetOutputAudioSession(0);
        uint32_t bits = 0;
        std::memcpy(&bits, &position, sizeof bits);
        closed = (static_cast<uint64_t>(bits) << 32) | flags;
    }
    // The background work stops with the engine (its restart starts the
    // processor again), outside the lock.
    releasedWorkers.clear();
    if (full) StopBackgroundWork();
    return closed;
}

void playback::RenderFileOutputToNow() {
    sfx::SMasterMixStatus status{};
    if (!ReadStatus(dsp::OutputMaster(), status) || status.driver == nullptr) return;
    uint32_t bound = kRenderOwedBoundMs, length = sizeof bound;
    const uint32_t answer = status.driver->Control(sfx::kDriverControlRenderOwed, &bound, &length);
    // Rendered; or another output, or a file writer paced by its caller or
    // not running, owes nothing.
    if (answer != sfx::result::kFailed) return;
    if (oxalcp::CLog* log = util::GetLogger())
        log->warning("MP",
                     "output: the file writer did not render what played up to now within %u ms: "
                     "the file may end short of it",
                     kRenderOwedBoundMs);
}

void playback::OnOutputDeviceOpened(CPlayerPlayback& player) {
    System& client = System::Instance();
    player.PlaybackPart().SetOutputKind(0);
    player.PlaybackPart().OutputDevice().companionKind = 0;
    player.PlaybackPart().OutputDevice().name.clear();
    player.PlaybackPart().OutputDevice().driver = 0;
    sfx::SMasterMixStatus status{};
    const bool known = ReadStatus(dsp::OutputMaster(), status);
    if (known && status.driverInfo != nullptr) {
        const sfx::SAudioDeviceInfo& device = status.driverInfo->device;
        player.PlaybackPart().OutputDevice().name.assign(device.name,
                                                         strnlen(device.name, kMaxDeviceName));
        player.PlaybackPart().OutputDevice().driver = device.driverKind;
        player.PlaybackPart().SetOutputKind(static_cast<int32_t>(device.driverKind));
    }
    platform::PostUiMessage(kDeviceChangedMessage, "1");
    playback::ApplyDeviceVolume(player, static_cast<uint32_t>(player.PlayState().OutputKind()));
    int32_t session = 0;
    if (known && status.driver != nullptr) {
        // The driver reports its failures through a session it then owns;
        // one that takes none leaves the session to us.
        auto* events = new util::audio::CDriverSession;
        if (status.driver->SetCallback(events, 1) != sfx::result::kOk) events->Destroy();
        uint32_t value = 0;
        uint32_t length = sizeof value;
        if (status.driver->Control(kControlSession, &value, &length) == sfx::result::kOk)
            session = static_cast<int32_t>(value);
    }
    player.PlaybackPart().SetOutputAudioSession(session);
    playback::ReapplyOutputStage(player);
    player.PlaybackPart().OutputDevice().openedAt = player.PlaybackPorts().ServicesNow();
    player.PostOutputUiState();
    // The mask follows the device the open found.
    const auto follow = [&player](int32_t now, int32_t before, int32_t driver, uint32_t bit) {
        int32_t kind = 0;
        if (now == driver && before != driver &&
            (player.PlaybackPorts().EngineOptions().routeMask & bit) == 0)
            kind = routes::kChangeOpenedAdd;
        else if (now != driver && before == driver &&
                 (player.PlaybackPorts().EngineOptions().routeMask & bit) != 0)
            kind = routes::kChangeOpenedRemove;
        else
            return;
        if (player.PlaybackPart().OutputControls().Reopening())
            player.OnAudioRouteChange(bit, kind, false);
        else
            player.PlaybackPorts().PostCommand(kRouteCommand, 0, static_cast<int32_t>(bit), kind,
                                               0);
    };
    const auto before = static_cast<int32_t>(player.PlaybackPart().OutputDevice().lastOpenedDriver);
    player.PlaybackPart().OutputDevice().lastOpenedDriver =
        static_cast<uint32_t>(player.PlayState().OutputKind());
    follow(player.PlayState().OutputKind(), before, kOutputUsbKind, routes::kUsb);
    follow(player.PlayState().OutputKind(), before, kOutputNetworkKind, routes::kNetwork);
    // A network renderer is told the current track's texts at once.
    if (player.PlayState().OutputKind() == kOutputNetworkKind) playback::SendTagsToRenderer(player);
    client.ReleaseCachedDeviceList();
    MutableEngineOptions(player).ReleaseDriverOptions();
    if (player.PlayState().OutputKind() != kOutputUsbKind && !util::IsCaptureRunning())
        player.PlaybackPorts().CloseDeviceDescriptor();
    player.PlaybackPorts().PostVolumeWidgetRefresh(0);
    if (known && status.driverInfo != nullptr) {
        if (CDb* db = GetPlayerDatabase())
            db->RememberAudioDevice(status.driverInfo->device, status.driver);
    }
    const SEventArg none{0, 0};
    player.PlaybackPorts().DispatchOnBus("DEVENT_TYPE__SFX_DEVICE", &none);
}

bool CPlayerPlayback::ReopenOutputDevice(bool reopen) {
    System& client = System::Instance();
    // Without an engine there is no output to open again.
    if (!client.IsBound() || client.system == nullptr) return false;
    // What played up to now reaches the file before the output closes.
    playback::RenderFileOutputToNow();
    playback::COutputControls::CReopenScope reopening(PlaybackPart().OutputControls());
    const int32_t oldKind = PlayState().OutputKind();
    const uint32_t soundAtClose = PlayState().CurrentSound();
    const uint64_t closed = CloseOutputForReopen(false);
    const bool wasPlaying = (closed & kClosedWasPlaying) != 0;
    float position = 0.0f;
    const auto positionBits = static_cast<uint32_t>(closed >> 32);
    std::memcpy(&position, &positionBits, sizeof position);
    // Taking a sound off its buses stops it; that stop is the move's, not
    // the end of the track, so the callbacks do not see it as the current one.
    sfx::ISound* const moving =
        PlaybackPart().EngineCells().callbackSound.exchange(nullptr, std::memory_order_acq_rel);
    DetachFromOutputs(PlayState().CurrentSound());
    DetachFromOutputs(PlayState().PreloadedSound());
    client.CloseBackend(dsp::kPlayerBackend);
    if (oldKind == kOutputUsbKind && reopen) std::this_thread::sleep_for(kUsbSettleTime);
    client.AddCachedDeviceList();
    int32_t kind = playback::OpenOutputDevice(*this, reopen);
    uint32_t result = OpenOutputSlot();
    bool askUsb = false;
    bool recorderCheck = false;
    if (result != sfx::result::kOk) {
        if (kind != kOutputUsbKind) {
            recorderCheck = true;
        } else if (result == kResultWrongState) {
            askUsb = true;
        } else {
            // Once more without USB and network.
            client.CloseBackend(dsp::kPlayerBackend);
            kind = playback::OpenOutputDevice(*this, true);
            result = OpenOutputSlot();
            if (result != sfx::result::kOk) {
                if (kind != kOutputUsbKind)
                    recorderCheck = true;
                else if (result == kResultWrongState)
                    askUsb = true;
                else
                    client.CloseBackend(dsp::kPlayerBackend);
            }
        }
    }
    if (askUsb) {
        client.CloseBackend(dsp::kPlayerBackend);
        playback::PostUsbDeviceMessage(*this);
        recorderCheck = true;
    }
    bool success = true;
    if (recorderCheck && PlaybackPorts().EngineOptions().recorderOwnsOutput) {
        FailRecording();
        success = false;
    }
    if (oxalcp::CLog* log = util::GetLogger())
        log->information("MP", "output reopened: driver %d, result %u%s", kind, result,
                         wasPlaying ? ", playing" : "");

    if (success) {
        // The sound goes on from where it stopped.
        if (PlayState().CurrentSound() != 0)
            playback::AttachSoundToOutputs(*this, PlayState().CurrentSound());
        if (PlayState().PreloadedSound() != 0)
            playback::AttachSoundToOutputs(*this, PlayState().PreloadedSound());
        PlaybackPart().EngineCells().callbackSound.store(moving, std::memory_order_release);
        if (sfx::ISound* sound = dsp::SoundOf(PlayState().CurrentSound());
            sound != nullptr && wasPlaying)
            sound->Play(0);
        playback::OnOutputDeviceOpened(*this);
        // DSD goes to the new output through a new sound at the same place.
        bool reopenTrack = false;
        bool dopOff = false;
        if (PlayState().CurrentSound() != 0 &&
            playback::IsDsdSound(*this, PlayState().CurrentSound())) {
            reopenTrack = true;
        } else if (PlayState().CurrentSound() != 0 && IsDopSound(PlayState().CurrentSound())) {
            uint32_t outputRate = 0;
            if (sfx::IMasterMix* master = dsp::OutputMaster()) {
                sfx::SAudioFormat format{};
                if (master->GetFormat(&format) == sfx::result::kOk) outputRate = format.sampleRate;
            }
            reopenTrack = !PlaybackPorts().EngineOptions().DSDDoP || outputRate != SoundRate();
            dopOff = PlaybackPorts().EngineOptions().DSDDoP && reopenTrack;
        }
        if (reopenTrack) {
            const bool dop = PlaybackPorts().EngineOptions().DSDDoP;
            if (dopOff) MutableEngineOptions(*this).DSDDoP = false;
            CloseCurrentSound(false, false, false);
            ChangeTrack(0, 0, nullptr);
            PlaybackPart().RequestSeek(
                static_cast<int32_t>(
                    std::lround(static_cast<double>(position) * playback::SSeekRequest::kScale)),
                false);
            playback::ApplyPendingSeek(*this);
            MutableEngineOptions(*this).DSDDoP = dop;
        }
        // A sound that stopped on the way starts again.
        if (wasPlaying && !PlayState().IsPlaying())
            PlaybackPorts().QueueCommand(kCommandPlay, 0, 0);
    } else {
        PlaybackPart().EngineCells().callbackSound.store(moving, std::memory_order_release);
        if (wasPlaying) PlaybackPart().SetPlaying(false);
    }
    playback::ReapplyDspChain(*this);
    if (PlaybackPorts().InterfaceBuilt()) playback::RefreshPlaybackWidgets(*this, false);
    PlaybackPorts().OnUserActivity();
    if (PlaybackPorts().InterfaceBuilt()) PlaybackPorts().RearmFrameTimer();
    if (wasPlaying && success) {
        sfx::IMasterMix* master = dsp::OutputMaster();
        if (!PlaybackPorts().Suspended() && master != nullptr) {
            const bool crossfade = PlaybackPorts().Settings().CrossfadeIn != 0 ||
                                   PlaybackPorts().Settings().CrossfadeOut != 0;
            master->Start(soundAtClose != PlayState().CurrentSound() || crossfade
                              ? dsp::kStartAfterChange
                              : 0);
        }
    } else if (!PlaybackPorts().EngineOptions().pausedState) {
        PlaybackPorts().PollAndRefresh();
    }
    return success;
}

void playback::ApplyDeviceVolume(CPlayerPlayback& player, uint32_t deviceKind) {
    System& client = System::Instance();
    const float saved = player.PlaybackPart().OutputDevice().savedUsbVolume;
    player.PlaybackPart().OutputDevice().savedUsbVolume = -1.0f;
    float written = -1.0f;
    util::SOutputVolumes* table = util::GetOutputVolumes();
    if (deviceKind == static_cast<uint32_t>(kOutputUsbKind)) {
        if (saved >= 0.0f)
            written = saved;
        else if (player.PlaybackPorts().Settings().USBReplaceVolume && table != nullptr)
            written = GetDeviceVolume(*table, routes::OutputKindIndex(routes::kUsb));
        player.PlaybackPart().SetOutputOwnVolume(
            client.HasDeviceVolumeControl(dsp::kPlayerBackend, deviceKind));
        if (written < 0.0f) return;
    } else if (deviceKind == static_cast<uint32_t>(kOutputNetworkKind)) {
        if (!player.PlaybackPorts().Settings().OutReplaceDevVolume || table == nullptr) return;
        written = GetDeviceVolume(*table, routes::OutputKindIndex(routes::kNetwork));
    } else {
        // An output without a volume of its own starts its bus at full gain:
        // the device volume goes onto the new bus as it was on the old one.
        player.PlaybackPart().SetOutputOwnVolume(
            client.CanReadDeviceVolume(dsp::kPlayerBackend, deviceKind));
        written = player.PlaybackPorts().PlayerDsp().VolumeLevel();
    }
    player.PlaybackPorts().PlayerDsp().SetHardwareVolume(1, written);
    player.PlaybackPorts().PlayerDsp().StoreVolumeLevel(written);
}

void playback::ReapplyOutputStage(CPlayerPlayback& player) {
    player.ApplySilenceDetection();
    player.SetSubMixFilterEnabled(player.PlaybackPorts().PlayerDsp().DspOptions().busFilterEnabled);
    player.SetPhaseInvert(player.PlaybackPorts().Settings().PhaseInv,
                          player.PlaybackPorts().Settings().PhaseInvMask);
    player.SetReverseStereo(player.PlaybackPorts().Settings().ReverseStereo);
}

void playback::ReapplyDspChain(CPlayerPlayback& player) {
    // Nothing flows back into the profile record: its values are the ones
    // put onto the new output.
    CFlagScope applying(player.PlaybackPorts().PlayerDsp().MutableDspOptions().applyingProfile);
    const SDspOptions& options = player.PlaybackPorts().PlayerDsp().DspOptions();
    player.PlaybackPorts().PlayerDsp().SetGlobalVolume(
        player.PlaybackPorts().PlayerDsp().MasterVolumeMb(), false, true);
    player.PlaybackPorts().PlayerDsp().SetPreampGain(
        player.PlaybackPorts().PlayerDsp().SoundGainMb(), false, true);
    player.PlaybackPorts().PlayerDsp().SetAgcEnabled(options.agcEnabled);
    player.PlaybackPorts().PlayerDsp().SetEqEnabled(player.PlaybackPorts().Settings().EqEnabled);
    player.SetFrcEnabled(options.frcEnabled);
    player.PlaybackPorts().PlayerDsp().SetCompressorEnabled(options.compressorEnabled);
    player.PlaybackPorts().PlayerDsp().SetReverbEnabled(options.reverbEnabled);
    player.SetCrossoverEnabled(options.crossoverEnabled);
    player.PlaybackPorts().PlayerDsp().SetTempoEnabled(options.tempoEnabled);
    player.SetStereoDspType(options.stereoDspType);
    player.SetDitherEnabled(options.ditherEnabled);
    player.SetOutputStageOption(player.ProfileSilence().active);
    if (player.PlayState().CurrentSound() != 0) player.ChangeTrack(1, 0, nullptr);
    // The new output takes the mute state as it stands: no fade in or out.
    if (player.IsDopSound(player.PlayState().CurrentSound())) {
        if (sfx::ISound* sound = dsp::SoundOf(player.PlayState().CurrentSound()))
            sound->SetMute(player.PlayState().Muted());
    } else if (sfx::ISubMix* output = dsp::EffectHost()) {
        output->SetMute(player.PlayState().Muted());
    }
    player.SetBalance(player.PlaybackPorts().Settings().Balance);
    player.ApplySoundFilter();
    // The pseudo-stereo and pitch effects sit on the sound, not on the
    // output: the sound keeps them across the new output, and making them
    // again would stack a second copy.
    // The plug-ins' states go out and come back through the new chain.
    if (player.PlaybackPorts().PlayerDsp().EffectPluginsEnabled()) {
        player.PlaybackPorts().PlayerDsp().SetVst3Enabled(false);
        player.PlaybackPorts().PlayerDsp().SetVst3Enabled(true);
    }
}

void playback::RefreshPlaybackWidgets(CPlayerPlayback& player, bool analysis) {
    if (analysis) {
        if (!player.PlaybackPorts().Settings().AGP) {
            player.PlaybackPorts().PlayerDsp().ResetAnalysis(false);
        } else {
            player.PlaybackPorts().PlayerDsp().SetAgpActive(false);
            player.PlaybackPorts().PostAnalysisUpdate(1);
        }
        return;
    }
    // Nothing plays or waits paused: the output listener goes onto the new
    // output at once. Otherwise the reopen that follows a sound brings it,
    // and what the displays showed of the old output goes now.
    if (!player.PlayState().IsPlaying() && player.PlayState().CurrentSound() == 0) {
        player.PlaybackPorts().PlayerDsp().AttachDSPDataListener();
        return;
    }
    player.PlaybackPorts().PlayerDsp().ResetLevelDisplays();
    player.PlaybackPorts().ClearSpectrumBars();
    player.PlaybackPorts().UpdateMeterEntries(0.0f);
    player.PlaybackPorts().UpdateMeterWidgets();
}

bool playback::IsDsdSound(const CPlayerPlayback& player, uint32_t sound) {
    if (sound == 0) return false;
    if (sound == player.PlayState().CurrentSound()) return player.PlaybackPart().Track().dsd;
    sfx::ISound* s = dsp::SoundOf(sound);
    sfx::SSoundStreamInfo info{};
    return s != nullptr && s->GetStreamInfo(&info, sizeof info) == sfx::result::kOk &&
           oxa::strings::equals_nocase(info.formatName, "FMT<dsd>");
}

void playback::PostUsbDeviceMessage(CPlayerPlayback& player) {
    const std::string id = std::to_string(player.PlaybackPorts().EngineOptions().pendingUsbDevice);
    MutableEngineOptions(player).pendingUsbDevice = -1;
    platform::PostUiMessage(kOpenUsbMessage, id.c_str());
}

void playback::SetUsbDeviceFd(CPlayerPlayback& player, int fd) {
    player.PlaybackPorts().CorePart().DeviceDescriptor().Keep(fd);
}

std::string CPlayerPlayback::GetUserDeviceName(const sfx::SAudioDeviceInfo& device) const {
    std::string own(device.name, strnlen(device.name, sizeof device.name));
    if (device.driverKind != static_cast<uint32_t>(kOutputUsbKind) || own.empty()) return own;
    CDb* db = GetPlayerDatabase();
    if (db == nullptr) return own;
    const auto id = static_cast<int64_t>(util::HashName(own.c_str(), device.driverKind));
    const SAudioDeviceEntry* entry = db->FindAudioDevice(id);
    return entry != nullptr && !entry->prettyName.empty() ? entry->prettyName : own;
}

std::string CPlayerPlayback::GetOutputDeviceDisplayName(const sfx::SAudioDeviceInfo& device,
                                                        sfx::IDriver* driver) const {
    std::string name = GetUserDeviceName(device);
    if (name.empty()) name = kNoDeviceName;
    if (driver != nullptr) {
        char product[kMaxProductName + 1] = {};
        uint32_t length = sizeof product;
        if (driver->Control(kControlProductName, product, &length) == sfx::result::kOk) {
            const size_t n = strnlen(product, std::min<size_t>(length, kMaxProductName));
            if (n > 0) name.assign(product, n);
        }
    }
    return util::FormatOutputDeviceName(name);
}

void CPlayerPlayback::PostOutputUiState() {
    STaskPayload<kTaskOutputUiState>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskOutputUiState>(BodyOf<&CPlayerPlayback::OutputUiStateTask>, &payload);
    if (task == nullptr || payload == nullptr) return;
    const uint8_t hidden =
        PlaybackPorts().InterfaceSuspended() || PlaybackPorts().InBackground() ? 1 : 0;
    std::memcpy(payload->args, &hidden, sizeof hidden);
    task->delay = kDeviceStateDelayMs;
    PlaybackPorts().PostTaskReplace(task);
}

}  // namespace ovix::mp
