// The player's side of media servers: a server that leaves or returns takes
// its library sources with it (disabled while it is away, enabled when it is
// back, unless the user disabled them), and a server whose content changed
// has its sources refreshed once, however many changes came within the
// posting delay.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "oxalib/oxalcp/log.h"
#include "player/core/core_part.h"
#include "player/core/player_instance.h"
#include "player/core/task_body_helpers.h"
#include "player/state/engine_options.h"
#include "player/tasks/task_queue.h"
#include "player/tasks/task_types.h"
#include "playlists/source_tasks.h"
#include "services/app_log.h"
#include "upnp/description.h"
#include "upnp/install.h"
#include "upnp/net_output.h"
#include "upnp/server_events.h"
#include "upnp/upnp.h"

namespace ovix::mp {

namespace {

using task_bodies::ReadArgs;
using task_bodies::WriteArgs;

struct SNetDeviceEventArgs {  // 78, after the device id
    int32_t kind;
    uint8_t appeared;
};

// Changes of the servers less than this time apart make one refresh.
constexpr uint32_t kServerContentDelayMs = 15000;

void OnServerPresence(const std::string& udn, int32_t kind, bool appeared) {
    if (CPlayerCore* player = GetPlayerPart<CPlayerCore>())
        player->PostNetDeviceEvent(udn.c_str(), kind, appeared);
}

void OnServerContentChanged(uint64_t key) {
    if (CPlayerCore* player = GetPlayerPart<CPlayerCore>()) player->PostServerContentChanged(key);
}

}  // namespace

void InstallServerEventHandlers() {
    upnp::SServerEventHooks hooks;
    hooks.presence = &OnServerPresence;
    hooks.content_changed = &OnServerContentChanged;
    upnp::SetServerEventHooks(hooks);
}

void CPlayerTasks::PostNetDeviceEvent(const char* deviceName, int32_t eventKind, bool appeared) {
    if (deviceName == nullptr || deviceName[0] == '\0') return;
    STaskPayload<kTaskNetDeviceEvent>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskNetDeviceEvent>(BodyOf<&CPlayerTasks::NetDeviceEventTask>, &payload);
    payload->text = new std::string(deviceName);
    WriteArgs(payload, SNetDeviceEventArgs{eventKind, static_cast<uint8_t>(appeared ? 1 : 0)});
    PostTask(task);
}

void CPlayerTasks::PostServerContentChanged(uint64_t serverId) {
    // The set holds the low halves of the servers' keys; the body matches
    // them against the servers it knows, so two servers sharing a low half
    // cost one extra refresh, never a missed one. Each change restarts the
    // wait, so a server that is still taking in files is read once it is
    // quiet; a task already due keeps its turn and takes the id along.
    const auto id = static_cast<uint32_t>(serverId);
    STaskPayload<kTaskServerContent>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskServerContent>(BodyOf<&CPlayerTasks::ServerContentTask>, &payload);
    payload->ids = new std::set<uint32_t>{id};
    task->delay = kServerContentDelayMs;
    TaskQueue().PostTaskMerge(task, [id](oxautil::EventObject* queued, oxautil::EventObject*) {
        auto* p = TaskPayload<STaskPayload<kTaskServerContent>>(queued);
        if (p == nullptr) return;
        if (p->ids == nullptr) p->ids = new std::set<uint32_t>;
        p->ids->insert(id);
        if (queued->delay != 0) queued->delay = kServerContentDelayMs;
    });
}

void CPlayerTasks::NetDeviceEventTask(oxautil::EventObject* task) {
    const auto* payload = TaskPayload<STaskPayload<kTaskNetDeviceEvent>>(task);
    if (payload == nullptr || payload->text == nullptr) return;
    const auto args = ReadArgs<kTaskNetDeviceEvent, SNetDeviceEventArgs>(payload);
    const int32_t kind = args.kind;
    DispatchOnBus("DEVENT_TYPE__UPNP_DEVICE", &kind);
    if (kind == upnp::kDeviceRenderer) {
        // The output's device is named by its key, the id's CRC-64, which
        // also names a renderer that is gone.
        const uint64_t key = NetOutputParseDeviceKey(payload->text->c_str());
        const auto chosen = static_cast<uint64_t>(
            reinterpret_cast<uintptr_t>(CorePorts().EngineOptions().networkOutput));
        if (args.appeared == 0) {
            if (chosen != 0 && key == chosen) {
                if (oxalcp::CLog* log = util::GetLogger())
                    log->warning("MP", "renderer %s gone: back to the local output",
                                 payload->text->c_str());
                CorePorts().PostNetOutputDevice(nullptr, true);
            }
            return;
        }
        // The renderer chooser's pending connection takes the next renderer
        // that shows up, unless one was chosen meanwhile (which ends it).
        if (CorePorts().ConnectNextRenderer()) {
            if (chosen != 0) {
                CorePorts().EndConnectNextRenderer();
            } else if (const uint64_t found = NetOutputFindDeviceKey(payload->text->c_str());
                       found != 0) {
                CorePorts().PostNetOutputSwitch(found);
            }
            return;
        }
        CUPnP* upnp = upnp::GetUPnP();
        if (key != 0 && key != chosen && upnp != nullptr && upnp->HasAutoConnect() &&
            upnp->IsAutoConnect(key)) {
            CorePorts().PostNetOutputSwitch(key);
        }
        return;
    }
    if (kind != upnp::kDeviceServer) return;
    const bool appeared = args.appeared != 0;
    std::vector<uint32_t> sources;
    FindServerSources(*payload->text, sources);
    uint32_t changed = 0;
    for (uint32_t source : sources) {
        SSourceRecord record;
        if (!GetSourceInfo(source, record, false)) continue;
        // A source the user disabled stays as it is.
        if (record.Ignore && record.IgnoreUser) continue;
        PostSourceEnable(source, !appeared, false);
        ++changed;
    }
    if (oxalcp::CLog* log = util::GetLogger()) {
        log->information("MP", "media server %s %s: %u sources %s", payload->text->c_str(),
                         appeared ? "back" : "gone", changed, appeared ? "on" : "off");
    }
}

void CPlayerTasks::ServerContentTask(oxautil::EventObject* task) {
    const auto* payload = TaskPayload<STaskPayload<kTaskServerContent>>(task);
    if (payload == nullptr || payload->ids == nullptr) return;
    CUPnP* upnp = upnp::GetUPnP();
    if (upnp == nullptr) return;
    std::set<uint32_t> refreshed;
    for (const upnp::SDeviceRow& row : upnp->GetDeviceRows(upnp::kDeviceServer)) {
        if (payload->ids->count(static_cast<uint32_t>(row.key)) == 0) continue;
        std::string udn;
        if (!upnp->GetDeviceId(row.key, udn)) continue;
        std::vector<uint32_t> sources;
        FindServerSources(udn, sources);
        for (uint32_t source : sources) {
            // A source the user switched off is left as it is.
            SSourceRecord record;
            if (!GetSourceInfo(source, record, false) || (record.Ignore && record.IgnoreUser))
                continue;
            if (refreshed.insert(source).second)
                ScheduleSourceScan(source, true, nullptr, false, 0);
        }
    }
    if (oxalcp::CLog* log = util::GetLogger())
        log->information("MP", "media server content changed: %u sources rescanned",
                         static_cast<unsigned>(refreshed.size()));
}

}  // namespace ovix::mp
