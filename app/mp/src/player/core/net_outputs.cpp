// The network-output checks and searches of the player (tasks 74, 75, 79),
// the renderer choice and its checks (76, 77, 81), the own devices' start
// (82) and their calls on the main thread (84),
// the hooks the network-output facade calls back, and the Cast sender's view
// of the player's options.
//
// Threads: the task bodies run on the main thread under the player lock. The
// Cast host's getters run on the session's and the output driver's threads:
// they read copies that SyncNetOutputOptions refreshes on the main thread,
// never the player's settings themselves, and never take the player lock (a
// stop on the main thread waits for those threads).
#include "player/core/net_outputs.h"

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "db/db.h"
#include "fs/file_dispatch.h"
#include "online/install.h"
#include "online/task_processor.h"
#include "online/task_records.h"
#include "oxalib/oxalcp/log.h"
#include "oxautil/eventobject.h"
#include "player/core/core_part.h"
#include "player/core/core_part_data.h"
#include "player/core/event_bus.h"
#include "player/core/own_content.h"
#include "player/core/player_commands.h"
#include "player/core/player_instance.h"
#include "player/core/player_posts.h"
#include "player/core/process_services.h"
#include "player/ports/app_entry.h"
#include "player/ports/core_ports.h"
#include "player/ports/platform_callbacks.h"
#include "player/ports/player_hosts.h"
#include "player/state/activity_flags.h"
#include "player/state/engine_options.h"
#include "player/state/route_bits.h"
#include "player/state/settings_block.h"
#include "player/tasks/background_updater.h"
#include "player/tasks/service_tasks.h"
#include "player/tasks/task_queue.h"
#include "playlists/source_tasks.h"
#include "services/app_log.h"
#include "services/global_services.h"
#include "services/unavailable_log.h"
#include "settings/device_volumes.h"
#include "settings/setting_areas.h"
#include "upnp/cast/cast_host.h"
#include "upnp/install.h"
#include "upnp/net_output.h"
#include "upnp/srv/device_host.h"
#include "upnp/srv/volume_hooks.h"
#include "upnp/upnp.h"
#include "util/steady_ms.h"
#include "util/text.h"
#include "util/user_data.h"

namespace ovix::mp {

namespace {

// A search repeats after these many seconds plus 10 (renderers) or 20
// (servers): at once while a chooser is open, sooner while a renderer waits
// to be connected automatically.
constexpr int32_t kSearchBaseChooserOpen = 0;
constexpr int32_t kSearchBaseAutoConnect = 20;
constexpr int32_t kSearchBaseIdle = 40;
constexpr int32_t kSearchSeconds = 5;
constexpr int32_t kRecheckWithChooserMs = 10000;
// A start asked for while the last stop's end still runs is asked again this
// often until it has ended.
constexpr int32_t kStopEndRecheckMs = 1000;
// A chosen renderer is checked for its connection this long after the choice.
constexpr uint32_t kDeviceCheckDelayMs = 15000;
// The control point's check repeats this often: sooner while a chooser is open.
constexpr uint32_t kControlPointCheckWithChooserMs = 10000;
constexpr uint32_t kControlPointCheckIdleMs = 300000;
// A control point kept for a server's content change or a source scan is
// looked at again this often, so that it goes soon after they are done.
constexpr uint32_t kWorkCheckDelayMs = 5000;
// The library browser's category of the served FTP source.
constexpr int32_t kFtpCategory = 12;

const char g_play_state_key = 0;  // replaces a queued play state by the newer one
// Whether the queued network-output choice (task 76, replacing) goes back
// to the local device because the renderer went: playback then goes on.
std::atomic<bool> g_keep_playing{false};
// Steady-clock ms of the stream watchdog's last check that found the
// player not playing (main thread only, where the checks run): a stream
// left unread is given up only when playback, not a pause, left it so.
int64_t g_idle_seen_ms = 0;
std::mutex g_seed_mutex;
std::string g_cast_roots_seed;  // under g_seed_mutex

// A receiver's PLAYING or PAUSED, on the main thread: it moves the player
// only while the output is a network device.
void ApplyReceiverPlayState(const UserDataList& args) {
    CPlayerCore* player = GetPlayerPart<CPlayerCore>();
    if (player == nullptr || args.empty() || args[0] == nullptr) return;
    if (player->EngineOptions().networkOutput == nullptr) return;
    const auto state = static_cast<int32_t>(args[0]->value);
    if (state == cast::kStatePlaying && !player->IsPlaying())
        player->PostCommand(commands::kPlay, kCommandPlatform, 1, 0, 0);
    else if (state == cast::kStatePaused && player->IsPlaying())
        player->PostCommand(commands::kPause, kCommandPlatform, 0, 0, 0);
}

const char g_failed_notice_key = 0;  // one queued notice of a refused receiver

// A media server's content change still waiting for its rescan (task 80).
bool ServerChangeWaits(CTaskQueue& queue) {
    oxautil::EventQueue& events = queue.GetTaskQueue();
    oxa::threads::unique_lock<oxa::threads::mutex> lock(events.mutex());
    oxautil::EventQueue::iterator it(events);
    for (oxautil::EventObject* task = it.first(); task != nullptr; task = it.next()) {
        if (task->event_type == kTaskServerContent) return true;
    }
    return false;
}

void ShowCastFailure(const UserDataList&) {
    CPlayerCore* player = GetPlayerPart<CPlayerCore>();
    if (player == nullptr) return;
    player->CorePorts().ShowFailedNotice();
    if (oxalcp::CLog* log = util::GetLogger())
        log->information("MP", "notice NOTIFY__FAILED: %s",
                         util::ToUtf8(player->NoticeText()).c_str());
}

class CPlayerCastHost final : public cast::ICastHost {
public:
    void ShowFailedNotice() override {
        if (CPlayerCore* player = GetPlayerPart<CPlayerCore>())
            player->PostCall(&ShowCastFailure, &g_failed_notice_key, UserDataList{}, true, 0);
    }
    void QueueSetVolume(int32_t value, int32_t flag) override {
        if (CPlayerCore* player = GetPlayerPart<CPlayerCore>())
            player->QueueCommand(commands::kSystemVolume, value, flag);
    }
    // The session asks for the local device only when its receiver went
    // (closed, failed, never loaded): playback goes on there, as when a
    // renderer goes, whatever the route's rules do with a user's choice.
    void SwitchOutputDevice(uint64_t key) override {
        CPlayerCore* player = GetPlayerPart<CPlayerCore>();
        if (player == nullptr) return;
        if (key == 0)
            player->PostNetOutputDevice(nullptr, true);
        else
            player->PostNetOutputSwitch(key);
    }
    void PostReceiverPlayState(int32_t state) override {
        if (state != cast::kStatePlaying && state != cast::kStatePaused) return;
        CPlayerCore* player = GetPlayerPart<CPlayerCore>();
        if (player == nullptr) return;
        UserDataList args;
        args.push_back(MakeIntegerData(state));
        player->PostCall(&ApplyReceiverPlayState, &g_play_state_key, std::move(args), true, 0);
    }
    void PostDeviceNotice(const std::string& id, int32_t kind, bool found) override {
        if (CPlayerCore* player = GetPlayerPart<CPlayerCore>())
            player->PostNetDeviceEvent(id.c_str(), kind, found);
    }
    float NetworkOutputVolume() override { return volume_.load(std::memory_order_relaxed); }
    int32_t OutputVolumeLimit() override { return limit_.load(std::memory_order_relaxed); }
    bool ReplaceDeviceVolume() override { return replace_.load(std::memory_order_relaxed); }
    bool NetworkUsable() override { return usable_.load(std::memory_order_relaxed); }
    std::string TrustedRootsFile() override {
        std::lock_guard<std::mutex> hold(mutex_);
        return roots_;
    }

    void Sync(const CPlayerCore& player) {
        if (const util::SOutputVolumes* table = util::GetOutputVolumes())
            volume_.store(GetDeviceVolume(*table, routes::OutputKindIndex(routes::kNetwork)),
                          std::memory_order_relaxed);
        limit_.store(player.CorePorts().Settings().OutVolumeLimit, std::memory_order_relaxed);
        replace_.store(player.CorePorts().Settings().OutReplaceDevVolume,
                       std::memory_order_relaxed);
        usable_.store(player.IsNetworkUsable(), std::memory_order_relaxed);
        std::lock_guard<std::mutex> hold(mutex_);
        roots_ = player.CorePorts().Settings().CastRootsFile;
    }

private:
    std::atomic<float> volume_{1.0f};  // the player's stored network-output volume
    std::atomic<int32_t> limit_{100};
    std::atomic<bool> replace_{false};
    std::atomic<bool> usable_{true};
    std::mutex mutex_;  // guards roots_
    std::string roots_;
};

CPlayerCastHost g_cast_host;

bool FacadeShuttingDown() { return util::IsShuttingDown(); }

void CancelAddressChecks() {
    if (CPlayerCore* player = GetPlayerPart<CPlayerCore>())
        player->TaskQueue().RemoveTasks(kTaskControlPointCheck);
}

// Type 24 of the task processor: the control point's search, sent from the
// processor's thread so that the main thread never waits for libupnp.
void OnUpnpSearch(CTaskProcessor&, oxautil::EventObject& task) {
    const auto* record = TaskPayload<SUpnpSearchTask>(task, kBgUpnpSearch);
    CUPnP* upnp = upnp::GetUPnP();
    if (record == nullptr || upnp == nullptr || util::IsShuttingDown()) return;
    upnp->Search(false, record->kinds, record->mx);
}

void PostUpnpSearch(uint32_t kinds, int mx) {
    CTaskProcessor* processor = online::GetTaskProcessor();
    if (processor == nullptr) return;
    SUpnpSearchTask record;
    record.head.handler = &OnUpnpSearch;
    record.kinds = kinds;
    record.mx = mx;
    if (oxautil::EventObject* task = NewTask(kBgUpnpSearch, record)) processor->Post(task);
}

// The end of a stopped control point's client waits for its peers (a media
// server that holds its event connection keeps libupnp's end waiting for
// half a minute): it runs on a job thread of the task processor, never on
// the main thread. A job that cannot start leaves it to the processor's own
// thread; one that never ran leaves it to the next start or the shut-down.
constexpr const char* kUpnpStopJobName = "mp:task-upnp_stop";
constexpr int kUpnpStopJobPriority = 6;

void UpnpStopJob(CTaskProcessor&, oxa::threads::task_args&) { upnp::RunPendingStop(); }

void OnUpnpStop(CTaskProcessor& processor, oxautil::EventObject& task) {
    if (TaskPayload<SEmptyTask>(task, kBgUpnpStop) == nullptr) return;
    if (!processor.StartJob(&UpnpStopJob, nullptr, kUpnpStopJobName, kUpnpStopJobPriority))
        upnp::RunPendingStop();
}

void PostUpnpStop() {
    CTaskProcessor* processor = online::GetTaskProcessor();
    SEmptyTask record;
    record.head.handler = &OnUpnpStop;
    oxautil::EventObject* task = processor != nullptr ? NewTask(kBgUpnpStop, record) : nullptr;
    if (task != nullptr)
        processor->Post(task);
    else
        upnp::RunPendingStop();
}

// A fresh control point: its address is checked on the idle schedule and
// both kinds of device are looked for a second later.
void PostStartSchedule() {
    CPlayerCore* player = GetPlayerPart<CPlayerCore>();
    if (player == nullptr) return;
    player->PostControlPointCheck(false);
    player->PostNetOutputUpdate(true, 1);
    player->PostNetOutputUpdate(false, 1);
}

// The own services' calls on the main thread: task 84, run by the task
// loop, or at once by the devices' stop.
void PostUpnpCall(void (*function)(void*, void*), void* user, void* argument) {
    CPlayerCore* player = GetPlayerPart<CPlayerCore>();
    if (player == nullptr) return;
    STaskPayload<kTaskUpnpCall>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskUpnpCall>(BodyOf<&CPlayerCore::UpnpCallTask>, &payload);
    SetTaskArgs(payload, SUpnpCallArgs{function, user, argument});
    player->TaskQueue().PostTask(task);
    // The caller waits for the answer: without a surface the background
    // updater runs the call at once, between its frames (which may be
    // resting for a second, and come at most every 20 ms).
    WakeForAwaitedTasks();
}

void RunPendingUpnpCalls() {
    if (CPlayerCore* player = GetPlayerPart<CPlayerCore>())
        player->RunQueuedTasksNow(kTaskUpnpCall);
}

void PostOwnServiceEvents() {
    if (CPlayerCore* player = GetPlayerPart<CPlayerCore>()) player->PostSendUpnpEvents();
}

// The media server's check before it serves a "/dms/lib/" file (web server
// threads: the database answers them by SQL).
bool IsLibraryTrackFile(const std::string& path) {
    CDb* db = GetPlayerDatabase();
    return db != nullptr && db->IsTrackFile(path);
}

// The media server's open of a network source's library file (web server
// threads): through the player's own opener, which finds the source's login.
ovix::IFile* OpenNetworkLibraryFile(const std::string& path) {
    return fs::OpenFile(path.c_str(), 0, "rb", nullptr);
}

// From the web server's threads, at each "/cli/" information, open and close.
void PostStreamWatchdogFromWeb() {
    if (CPlayerCore* player = GetPlayerPart<CPlayerCore>()) player->PostStreamWatchdog(false);
}

// The renderer's volume and mute: read on the main thread, commands queued
// from libupnp's workers, and the player's volume event passed on.
float PlayerVolume() {
    const CPlayerCore* player = GetPlayerPart<CPlayerCore>();
    return player != nullptr ? player->CorePorts().VolumeLevel() : 1.0f;
}

bool PlayerMuted() {
    const CPlayerCore* player = GetPlayerPart<CPlayerCore>();
    return player != nullptr && player->Muted();
}

void QueuePlayerCommand(int32_t command, int32_t first, int32_t second) {
    if (CPlayerCore* player = GetPlayerPart<CPlayerCore>())
        player->QueueCommand(command, first, second);
}

// The bus's listener for the renderer: one for the process, so a restart of
// the devices subscribes nothing twice.
int g_volume_listener = 0;

void OnVolumeEvent(void*, const void* argument) {
    const auto* arg = static_cast<const SEventArg*>(argument);
    float volume = PlayerVolume();
    if (arg != nullptr && arg->kind == kEventArgFloat)
        volume = static_cast<float>(std::bit_cast<double>(arg->value));
    upnp::srv::NoteVolumeChanged(volume);
}

void WatchPlayerVolume() {
    CPlayerCore* player = GetPlayerPart<CPlayerCore>();
    if (player == nullptr || player->EventBus() == nullptr) return;
    player->EventBus()->Subscribe(&g_volume_listener, EventTypeId("DEVENT_TYPE__VOLUME_GLOBAL"),
                                  &OnVolumeEvent);
}

}  // namespace

std::string CastRootsSeed() {
    std::lock_guard<std::mutex> hold(g_seed_mutex);
    return g_cast_roots_seed;
}

void InstallNetOutputHost() {
    cast::SetCastHost(&g_cast_host);
    SNetOutputPlayerHooks hooks;
    hooks.shutting_down = &FacadeShuttingDown;
    hooks.cancel_address_checks = &CancelAddressChecks;
    SetNetOutputPlayerHooks(hooks);
    upnp::SetDeferredSearchPoster(&PostUpnpSearch);
    upnp::SetStreamWatchdogPoster(&PostStreamWatchdogFromWeb);
    upnp::SetStartSchedulePoster(&PostStartSchedule);
    upnp::SetStopPoster(&PostUpnpStop);
    upnp::srv::SPlayerHooks own;
    own.post_call = &PostUpnpCall;
    own.run_pending_calls = &RunPendingUpnpCalls;
    own.boost_frame_rate = &platform::BoostFrameRate;
    own.post_event_pass = &PostOwnServiceEvents;
    own.is_library_file = &IsLibraryTrackFile;
    own.open_network_file = &OpenNetworkLibraryFile;
    upnp::srv::SetPlayerHooks(own);
    InstallOwnContentHooks();
    upnp::srv::SVolumeHooks volume;
    volume.volume = &PlayerVolume;
    volume.muted = &PlayerMuted;
    volume.queue_command = &QueuePlayerCommand;
    volume.watch_volume = &WatchPlayerVolume;
    upnp::srv::SetVolumeHooks(volume);
}

void SyncNetOutputOptions() {
    if (const CPlayerCore* player = GetPlayerPart<CPlayerCore>()) g_cast_host.Sync(*player);
}

void CPlayerCore::CheckNetOutputs(bool start, bool release) {
    SyncNetOutputOptions();
    const SEventArg none{0, 0};
    if (start) {
        // The last stop's end still runs off the main thread: a start now
        // would wait for it here, so it is asked for again shortly.
        if (NetOutputStopping()) {
            ScheduleNetOutputCheck(true, kStopEndRecheckMs);
            return;
        }
        // Without a usable network there is nothing to find or play to.
        CUPnP* controlPoint = upnp::GetUPnP();
        const bool ran = controlPoint != nullptr && controlPoint->IsRunning();
        if (IsNetworkUsable() && NetOutputStart()) {
            // The own devices live on the control point: a fresh start
            // brings them up. A check that finds it running (every rest of
            // the player asks for one) leaves them as they are, unless they
            // are not as the switches want: a restart would drop the own
            // renderer's list and state under its control point.
            const bool wanted = CorePorts().Settings().UPnPDMR || CorePorts().Settings().UPnPDMS;
            if (!ran || wanted != upnp::srv::IsRunning())
                PostOwnUpnpDevices(CorePorts().Settings().UPnPDMR, CorePorts().Settings().UPnPDMS);
            DispatchOnBus("DEVENT_TYPE__UPNP_DEVICE", &none);
        } else if (CorePorts().UpnpChooserOpen()) {
            ScheduleNetOutputCheck(true, kRecheckWithChooserMs);
        }
        return;
    }
    // The library's UPnP-server sources: the high half those set aside while
    // their server is away (they wait for it to come back), the low half the
    // active ones.
    const uint64_t sources = CountServerSources();
    const bool shuttingDown = util::IsShuttingDown();
    bool keep = false;
    bool waiting = false;  // kept only for a rescan still to come or running
    if (release) {
        if (EngineOptions().networkOutput != nullptr) SetNetOutputDevice(nullptr);
        keep = !shuttingDown && EngineOptions().networkOutput != nullptr;
    } else {
        bool stop = false;
        if (shuttingDown || EngineOptions().networkOutput == nullptr)
            stop = (CorePorts().BackgroundWorkMask() & 3) == 0;
        if (CorePorts().CurrentTrackIsUpnp() || sources != 0)
            stop = !NetworkAvailable() && Suspended() && !IsPlaying();
        // The own renderer and server live on the control point.
        if (upnp::srv::IsRunning()) stop = false;
        // A server's change heard before the player came to rest is still
        // to be rescanned, and a scan browses through the control point:
        // stopped now, the change was dropped ("0 sources rescanned") and
        // the library kept the server's old content.
        if (stop && !shuttingDown && sources != 0 &&
            (ServerChangeWaits(TaskQueue()) ||
             (CorePorts().BackgroundWorkMask() & activity::kSources) != 0)) {
            stop = false;
            waiting = true;
        }
        keep = NetOutputHasAutoConnect() || CorePorts().UpnpChooserOpen() || !stop;
    }
    if (keep) {
        if (waiting) {
            STaskPayload<kTaskNetOutputRestart>* payload = nullptr;
            oxautil::EventObject* task = MakeTaskOf<kTaskNetOutputRestart>(
                BodyOf<&CPlayerCore::NetOutputRestartTask>, &payload);
            SetTaskArgs(payload, SNetOutputRestartArgs{0});
            task->delay = kWorkCheckDelayMs;
            TaskQueue().PostTaskReplace(task);
        } else {
            ScheduleNetOutputCheck(false, 0);
        }
        if ((sources >> 32) == 0 && !CorePorts().UpnpChooserOpen()) CancelNetOutputUpdates(true, 0);
        return;
    }
    CancelNetOutputUpdates(true, 1);
    NetOutputStop(!shuttingDown);
    if (shuttingDown) return;
    DispatchOnBus("DEVENT_TYPE__UPNP_DEVICE", &none);
}

void CPlayerCore::CancelNetOutputUpdates(bool, int32_t kind) {
    if (kind != 0) {
        TaskQueue().RemoveTasks(kTaskNetOutputUpdate);
        return;
    }
    DropQueuedNetOutputBits(kNetUpdateServers);
}

void CPlayerCore::DropQueuedNetOutputBits(uint32_t bits) {
    oxautil::EventQueue& queue = TaskQueue().GetTaskQueue();
    oxa::threads::unique_lock<oxa::threads::mutex> lock(queue.mutex());
    oxautil::EventQueue::iterator it(queue);
    for (oxautil::EventObject* task = it.first(); task != nullptr; task = it.next()) {
        auto* payload = TaskPayload<STaskPayload<kTaskNetOutputUpdate>>(task);
        SNetOutputUpdateArgs args;
        if (payload == nullptr || !GetTaskArgs<kTaskNetOutputUpdate>(task, args)) continue;
        args.bits &= ~bits;
        SetTaskArgs(payload, args);
    }
}

void CPlayerCore::NetOutputCheckTask(oxautil::EventObject*) { CheckNetOutputs(true, false); }

void CPlayerCore::PostNetOutputDevice(upnp::SDevice* device, bool keepPlaying) {
    STaskPayload<kTaskNetOutputDevice>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskNetOutputDevice>(BodyOf<&CPlayerCore::NetOutputDeviceTask>, &payload);
    SetTaskArgs(payload, SNetOutputDeviceArgs{device});
    // The choice replaces a queued one, and so does its way of going back
    // (posted from the Cast session's thread too).
    g_keep_playing.store(keepPlaying, std::memory_order_release);
    TaskQueue().PostTaskReplace(task);
}

void CPlayerCore::PostNetOutputDeviceCheck(bool atOnce) {
    oxautil::EventObject* task =
        MakeTaskOf<kTaskNetOutputDeviceCheck>(BodyOf<&CPlayerCore::NetOutputDeviceCheckTask>);
    task->delay = atOnce ? 0 : kDeviceCheckDelayMs;
    TaskQueue().PostTaskReplace(task);
}

// The stream watchdog is the network output's device check: 15 s after the
// last "/cli/" event (at once when asked) it looks for a reader.
void CPlayerCore::PostStreamWatchdog(bool atOnce) { PostNetOutputDeviceCheck(atOnce); }

void CPlayerCore::PostControlPointCheck(bool atOnce) {
    oxautil::EventObject* task =
        MakeTaskOf<kTaskControlPointCheck>(BodyOf<&CPlayerCore::ControlPointCheckTask>);
    task->delay = atOnce                          ? 0
                  : CorePorts().UpnpChooserOpen() ? kControlPointCheckWithChooserMs
                                                  : kControlPointCheckIdleMs;
    TaskQueue().PostTaskReplace(task);
}

void CPlayerCore::PostNetOutputRestart(bool restart, bool replace, bool noDelay) {
    STaskPayload<kTaskNetOutputRestart>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskNetOutputRestart>(BodyOf<&CPlayerCore::NetOutputRestartTask>, &payload);
    SetTaskArgs(payload, SNetOutputRestartArgs{static_cast<uint8_t>(restart ? 1 : 0)});
    task->delay = noDelay ? 0 : kControlPointCheckIdleMs;
    if (replace)
        TaskQueue().PostTaskReplace(task);
    else
        TaskQueue().PostTask(task);
}

void CPlayerCore::PostOwnUpnpDevices(bool renderer, bool server) {
    STaskPayload<kTaskOwnUpnpDevices>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskOwnUpnpDevices>(BodyOf<&CPlayerCore::OwnUpnpDevicesTask>, &payload);
    SetTaskArgs(payload, SOwnUpnpDevicesArgs{static_cast<uint8_t>(renderer ? 1 : 0),
                                             static_cast<uint8_t>(server ? 1 : 0)});
    TaskQueue().PostTaskReplace(task);
}

// The own devices stop and start again with the stored switches.
void CPlayerCore::PostUpnpDeviceRestart() {
    PostOwnUpnpDevices(CorePorts().Settings().UPnPDMR, CorePorts().Settings().UPnPDMS);
}

// Keeps the two switches; a change restarts the own devices.
void CPlayerCore::SetUpnpDevices(bool renderer, bool server) {
    if (CorePorts().Settings().UPnPDMR == renderer && CorePorts().Settings().UPnPDMS == server)
        return;
    CorePorts().StoreSetting(&SSettingsBlock::UPnPDMR, renderer);
    CorePorts().StoreSetting(&SSettingsBlock::UPnPDMS, server);
    PostUpnpDeviceRestart();
}

void CPlayerCore::PostNetOutputSwitch(uint64_t deviceKey) {
    PostNetOutputDevice(reinterpret_cast<upnp::SDevice*>(static_cast<uintptr_t>(deviceKey)));
}

void CPlayerCore::SetNetOutputDevice(upnp::SDevice* device, bool keepPlaying) {
    void* const handle = device;
    if (handle == EngineOptions().networkOutput) return;
    void* const before = CorePorts().SwitchNetworkOutput(handle);
    if (oxalcp::CLog* log = util::GetLogger()) {
        log->information("MP", "network output: %s",
                         handle != nullptr ? "to the renderer" : "back to the local device");
    }
    // From one renderer to another the output opens again; to or from the
    // local device the network route comes or goes, and the route's rules
    // open the output (and pause when it went while playing, unless the
    // renderer itself went: then playback goes on where it stood).
    if (before != nullptr && handle != nullptr)
        CorePorts().ReopenOutputDevice(false);
    else
        ChangeOutputState(routes::kNetwork, handle != nullptr ? 1 : -1,
                          handle == nullptr && keepPlaying);
    ScheduleNetOutputCheck(handle != nullptr, 0);
    // The choosers, the settings window and the top strip follow the event.
    const SEventArg event{kEventArgInt, 3};
    DispatchOnBus("DEVENT_TYPE__UPNP_DEVICE", &event);
    if (handle != nullptr)
        PostNetOutputDeviceCheck(false);
    else
        PostControlPointCheck(true);
}

void CPlayerCore::ChangeOutputState(uint32_t bits, int32_t delta, bool keepPlayState) {
    if ((bits & routes::kUsb) != 0)
        util::LogUnavailableOnce("MP", "USB output state (no direct USB output on Linux)");
    if ((bits & routes::kNetwork) == 0 || delta == 0) return;
    CorePorts().FollowNetworkRoute(delta > 0, keepPlayState);
}

void CPlayerCore::NetOutputDeviceTask(oxautil::EventObject* task) {
    SNetOutputDeviceArgs args;
    if (!GetTaskArgs<kTaskNetOutputDevice>(task, args)) return;
    SetNetOutputDevice(args.device, g_keep_playing.exchange(false, std::memory_order_acq_rel));
}

void CPlayerCore::NetOutputDeviceCheckTask(oxautil::EventObject*) {
    // The stream watchdog: a renderer that stopped reading the stream (or a
    // Cast receiver without a session) while the player plays to it sends
    // the output back to the local device. A renderer reads "/cli/" for as
    // long as it plays, so no reader 15 s after the last stream event is a
    // renderer gone, whatever its session says.
    // A reader that holds its connection but takes nothing more (the
    // device unplugged, its connection left open) is no reader either: the
    // stream is read only as it plays, so playback stands still meanwhile.
    if (EngineOptions().networkOutput == nullptr) return;
    const int readers = NetOutputStreamReaders();
    const int64_t now = util::SteadyMs();
    if (!IsPlaying()) g_idle_seen_ms = now;
    const bool stalled =
        readers > 0 && NetOutputStreamStalled() && now - g_idle_seen_ms >= kStreamStallMs;
    // No stream event comes from a reader that stopped reading: while one
    // is open the check comes back by itself (also while paused, for the
    // play that follows).
    if (readers > 0 && !stalled) {
        PostNetOutputDeviceCheck(false);
        return;
    }
    if (readers == 0 && NetOutputHasCastSession()) return;
    if (oxalcp::CLog* log = util::GetLogger())
        log->information("MP", "stream watchdog: %s%s",
                         stalled ? "the stream's reader stopped reading" : "no stream reader left",
                         IsPlaying() ? "; local output" : "");
    if (!IsPlaying()) return;
    PostNetOutputDevice(nullptr, true);
}

void CPlayerCore::ControlPointCheckTask(oxautil::EventObject*) {
    bool exists = false;
    if (NetOutputCheckControlPoint(exists)) {
        PostControlPointCheck(false);
        return;
    }
    // A control point whose address went away starts again on the current one.
    if (exists) PostNetOutputRestart(true, true, true);
}

void CPlayerCore::OwnUpnpDevicesTask(oxautil::EventObject* task) {
    SOwnUpnpDevicesArgs args;
    if (!GetTaskArgs<kTaskOwnUpnpDevices>(task, args)) return;
    // Both devices stop and start again together, with new services; their
    // UDNs stay, as they come from the library's stored UUID.
    const int mask = (args.renderer != 0 ? 1 : 0) | (args.server != 0 ? 2 : 0);
    // The devices live on the control point, whose last stop may still be
    // ending off the main thread, and their own last stop ends off it too:
    // their start waits for those ends, later.
    const auto later = [&] {
        STaskPayload<kTaskOwnUpnpDevices>* again = nullptr;
        oxautil::EventObject* next =
            MakeTaskOf<kTaskOwnUpnpDevices>(BodyOf<&CPlayerCore::OwnUpnpDevicesTask>, &again);
        SetTaskArgs(again, args);
        next->delay = kStopEndRecheckMs;
        TaskQueue().PostTaskReplace(next);
    };
    if (mask != 0 && (NetOutputStopping() || upnp::srv::DevicesStopping())) {
        later();
        return;
    }
    if (oxalcp::CLog* log = util::GetLogger())
        log->information("MP", "own UPnP devices: renderer %d, server %d", args.renderer,
                         args.server);
    upnp::srv::StopDevices(true);
    if (mask == 0) return;
    if (upnp::srv::DevicesStopping()) {
        later();
        return;
    }
    upnp::srv::SHostConfig config;
    if (CDb* db = GetPlayerDatabase()) {
        const std::array<uint8_t, 16>& raw = db->GetDeviceUdnRaw();
        std::copy(raw.begin(), raw.end(), config.uuid.begin());
    }
    config.resource_folder = CorePorts().StartMediaFolder();
    if (!upnp::srv::StartDevices(mask, config)) {
        if (oxalcp::CLog* log = util::GetLogger())
            log->warning("MP", "own UPnP devices did not start");
        return;
    }
    // The renderer's transport follows the play state from its first start.
    static const CPlayerCore* subscribed = nullptr;
    if (subscribed != this) {
        subscribed = this;
        CorePorts().SubscribeOwnTransport();
    }
}

void CPlayerCore::UpnpCallTask(oxautil::EventObject* task) {
    SUpnpCallArgs args;
    if (!GetTaskArgs<kTaskUpnpCall>(task, args) || args.function == nullptr) return;
    args.function(args.user, args.argument);
}

void CPlayerCore::NetOutputRestartTask(oxautil::EventObject* task) {
    SNetOutputRestartArgs args;
    if (!GetTaskArgs<kTaskNetOutputRestart>(task, args)) return;
    if (args.restart == 0) {
        CheckNetOutputs(false, false);
        return;
    }
    CheckNetOutputs(false, true);
    CheckNetOutputs(true, false);
}

void CPlayerCore::NetOutputUpdateTask(oxautil::EventObject* task) {
    SNetOutputUpdateArgs args;
    if (!GetTaskArgs<kTaskNetOutputUpdate>(task, args) || args.bits == 0) return;
    const int32_t base = CorePorts().UpnpChooserOpen() ? kSearchBaseChooserOpen
                         : NetOutputHasAutoConnect()   ? kSearchBaseAutoConnect
                                                       : kSearchBaseIdle;
    // Each kind repeats on its own delay: two tasks, not one merged post.
    const auto repeat = [this](uint32_t bit, int32_t seconds) {
        STaskPayload<kTaskNetOutputUpdate>* payload = nullptr;
        oxautil::EventObject* next =
            MakeTaskOf<kTaskNetOutputUpdate>(BodyOf<&CPlayerCore::NetOutputUpdateTask>, &payload);
        SetTaskArgs(payload, SNetOutputUpdateArgs{bit});
        next->delay = static_cast<uint32_t>(seconds) * 1000u;
        TaskQueue().PostTask(next);
    };
    if ((args.bits & kNetUpdateRenderers) != 0) repeat(kNetUpdateRenderers, base + 10);
    if ((args.bits & kNetUpdateServers) != 0) repeat(kNetUpdateServers, base + 20);
    NetOutputRefresh(args.bits, kSearchSeconds);
}

const core::SFtpServerPlace& CPlayerCore::FtpServerPlace() const {
    return CorePart().FtpServerPlace();
}

int32_t CPlayerCore::FtpServerSource() const { return CorePart().FtpServerSource(); }

bool CPlayerCore::NetworkAvailable() const { return CorePart().NetworkAvailable(); }

void CPlayerCore::FtpServerStateTask(oxautil::EventObject* task) {
    SFtpServerStateArgs args;
    if (!GetTaskArgs<kTaskFtpServerState>(task, args)) return;
    CorePart().NoteFtpServerPlace(args.hasAddress != 0 ? args.address : nullptr, args.port);
    SetDirtyFlag(settings::kAreaMisc);
    const SEventArg event{kEventArgId, FtpServerSource()};
    DispatchOnBus("DEVENT_TYPE__FTP_SERVER", &event);
    // The library's FTP category shows the served source.
    CorePorts().RefreshCategoryCount(kFtpCategory, false);
    RearmFrameTimer();
}

void CPlayerCore::FtpClientsTask(oxautil::EventObject* task) {
    SFtpClientsArgs args;
    if (!GetTaskArgs<kTaskFtpClients>(task, args)) return;
    if (oxalcp::CLog* log = util::GetLogger())
        log->information("MP", "FTP share: %d clients", static_cast<int>(args.clients));
    const SEventArg event{kEventArgInt, args.clients};
    DispatchOnBus("DEVENT_TYPE__FTP_CLIENTS", &event);
}

}  // namespace ovix::mp

extern "C" void APP_SetCastRootsFile(const char* path) {
    std::lock_guard<std::mutex> hold(ovix::mp::g_seed_mutex);
    ovix::mp::g_cast_roots_seed = path != nullptr ? path : "";
}

extern "C" void APP_SetNetInterface(const char* name) {
    ovix::mp::upnp::SetLocalInterfaceName(name != nullptr ? name : "");
}
