// Whether the library's network sources can be reached: each source on an
// SMB, SFTP, FTP or web server is probed (every server at most once a run:
// a server that failed is remembered for the rest of it) and switched on or
// off by the player's source-enable task when its state changed or a check
// was waiting for it.
//
// Threads: the network-state job's thread; the player is reached only
// through the pending-check set under its mutex and through posted tasks.
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "db/db.h"
#include "fs/file_dispatch.h"
#include "online/install.h"
#include "online/task_processor.h"
#include "online/task_records.h"
#include "oxalib/oxalcp/log.h"
#include "player/core/player_instance.h"
#include "player/core/process_services.h"
#include "player/lists/lists_part.h"
#include "player/lists/net_enumeration.h"
#include "player/ports/lists_ports.h"
#include "player/ports/player_hosts.h"
#include "player/state/settings_block.h"
#include "player/tasks/net_state_job.h"
#include "playlists/source_tasks.h"
#include "services/app_log.h"
#include "shares/smb_client.h"
#include "upnp/install.h"
#include "upnp/upnp.h"
#include "util/places/url_schemes.h"

namespace ovix::mp {

namespace {

// A server folder answers: the factory asks for it over the kind's protocol.
bool FolderAnswers(const std::string& path, fs::ESourceKind kind) {
    return fs::DirectoryExists(path.c_str(), static_cast<uint32_t>(path.size()), kind);
}

// The servers the last check could not reach, as "kind host": written by
// the check's thread, read by the main thread's walk through a list.
struct SUnreachableServers {
    std::mutex mutex;
    std::set<std::string> keys;
};
SUnreachableServers& UnreachableServers() {
    static SUnreachableServers servers;
    return servers;
}

// A server of a kind, as the unreachable ones are kept.
std::string ServerKey(int kind, const std::string& host) {
    return std::to_string(kind) + " " + host;
}

constexpr uint32_t kDnsUpdateDelayMs = 1000;
constexpr uint32_t kDnsBusyRetryMs = 5000;

// The network-state job: the sources' survey, then the host-name update of
// the SMB entries when an SMB server did not answer at its address, and
// another look after the configured delay while any network source could
// not be reached. Its words: forced, second, third (as posted).
void NetStateJob(CTaskProcessor&, oxa::threads::task_args& args) {
    CPlayerLists* player = GetPlayerPart<CPlayerLists>();
    if (player == nullptr || util::IsShuttingDown()) return;
    const bool immediate = args.size() > 0 && args[0] != 0;
    const bool second = args.size() > 1 && args[1] != 0;
    const bool third = args.size() > 2 && args[2] != 0;
    CPlayerState::SNetSourceSurvey survey;
    player->SurveyNetworkSources(survey);
    if (oxalcp::CLog* log = util::GetLogger())
        log->information("MP",
                         "network sources: %d of %d SMB, %d of %d others unreachable, %d of %d "
                         "UPnP servers missing",
                         survey.smbUnreachable, survey.smb, survey.otherUnreachable, survey.other,
                         survey.upnpServerMissing, survey.upnp);
    // A missing media server is looked for: the control point runs and
    // searches for servers a second later.
    if (survey.upnpServerMissing > 0) {
        player->Ports().ScheduleNetOutputCheck(true, 0);
        player->Ports().PostNetOutputUpdate(true, 1);
    }
    // A forced check that found an SMB server silent at its address asks
    // for the host names again; the check the update itself asks for
    // (second set) does not, so the two never call each other for ever.
    // Only entries that name their host can gain anything by it.
    if (WantsDnsUpdate(survey, immediate, second, third) && smb::LanRefreshCount() == 0 &&
        smb::HasHostNameEntry())
        player->PostDnsUpdate(true);
    if (survey.smbUnreachable > 0 || survey.otherUnreachable > 0)
        player->Ports().PostNetStateCheck(false, false, false);
}

void DnsUpdateJob(CTaskProcessor&, oxa::threads::task_args& args) {
    if (util::IsShuttingDown()) return;
    const bool reconnect = args.size() > 0 && args[0] != 0;
    const bool changed = smb::RefreshLanHosts(kMaxScanHosts);
    if (oxalcp::CLog* log = util::GetLogger())
        log->information("MP", "SMB host names: %s", changed ? "addresses learnt" : "no change");
    CPlayerLists* player = GetPlayerPart<CPlayerLists>();
    if (player == nullptr || util::IsShuttingDown()) return;
    if (reconnect || changed) player->Ports().PostNetStateCheck(true, true, false);
}

}  // namespace

void OnNetStateCheck(CTaskProcessor& processor, oxautil::EventObject& task) {
    const auto* record = TaskPayload<SNetStateCheckTask>(task, kBgNetStateCheck);
    if (record == nullptr) return;
    if (util::IsShuttingDown()) return;
    // A check already under way covers this one.
    if (processor.FindJob("mp:task-net_state") != nullptr) return;
    processor.StartJobWith(&NetStateJob, {record->force, record->optionA, record->optionB},
                           "mp:task-net_state", 6);
}

bool WantsDnsUpdate(const CPlayerState::SNetSourceSurvey& survey, bool immediate, bool second,
                    bool third) {
    if (survey.smbUnreachable > 0 && survey.smb > 0)
        return third || (immediate && !second && survey.smbAddressSilent);
    return third;
}

void OnDnsUpdate(CTaskProcessor& processor, oxautil::EventObject& task) {
    auto* record = TaskPayload<SDnsUpdateTask>(task, kBgDnsUpdate);
    if (record == nullptr || util::IsShuttingDown()) return;
    // One network or source job at a time: this one waits for the running
    // one.
    if (processor.IsSourceJobRunning()) {
        if (oxautil::EventObject* again = NewTask(kBgDnsUpdate, *record, kDnsBusyRetryMs))
            processor.PostReplaceDelayed(again, kDnsBusyRetryMs);
        return;
    }
    processor.StartJobWith(&DnsUpdateJob, {record->reconnect}, "mp:task-dns_update", 6);
}

void PostDnsUpdateTask(bool reconnect) {
    CTaskProcessor* processor = online::GetTaskProcessor();
    if (processor == nullptr) return;
    SDnsUpdateTask record;
    record.head.handler = &OnDnsUpdate;
    record.reconnect = reconnect ? 1 : 0;
    if (oxautil::EventObject* task = NewTask(kBgDnsUpdate, record))
        processor->PostReplaceDelayed(task, kDnsUpdateDelayMs);
}

void CPlayerLists::SurveyNetworkSources(CPlayerState::SNetSourceSurvey& survey) {
    survey = CPlayerState::SNetSourceSurvey{};
    CDb* db = GetPlayerDatabase();
    std::vector<uint32_t> ids;
    if (db == nullptr || !db->GetPlaylistIds(ids)) return;
    // The servers that failed in this run, by kind.
    std::map<int, std::set<std::string>> failed;
    // Not the player's own giving up of the network while it rests idle,
    // which would switch every SMB source off while its server answers.
    const bool networkUp = Ports().IsNetworkUpForSources();
    for (const uint32_t id : ids) {
        SSourceRecord record;
        if (!GetSourceInfo(id, record, false) || (record.Ignore && record.IgnoreUser)) continue;
        std::vector<std::string> folders;
        fs::SSourcePath first;
        if (!db->GetTopLevelFolders(id, folders, first)) continue;
        const std::string& path = first.path;
        const fs::ESourceKind kind = first.kind;
        const fs::EKindReach reach = fs::ReachOf(kind);
        if (reach == fs::EKindReach::kNotJudged) continue;
        const bool pending = IsSourceCheckPending(id);
        bool unreachable = true;
        if (reach == fs::EKindReach::kServerListed) {
            // While the player rests with the network given up (the device's
            // own still there) its control point is stopped on purpose: its
            // servers are neither judged nor looked for until it wakes.
            if (networkUp && !Ports().NetworkAvailable()) continue;
            // A media server is there when the control point has accepted
            // it; without a control point none is.
            CUPnP* upnp = upnp::GetUPnP();
            unreachable = upnp == nullptr || !upnp->IsUrlServerPresent(path);
            survey.upnpServerMissing += unreachable ? 1 : 0;
            ++survey.upnp;
        } else {
            const std::string host = util::GetUrlHost(path);
            std::set<std::string>& memo = failed[kind];
            if (reach == fs::EKindReach::kFolderAnswersOnNetwork && !networkUp) {
                unreachable = true;
            } else if (memo.count(host) != 0) {
                unreachable = true;
            } else {
                unreachable = !FolderAnswers(path, kind);
                if (unreachable) memo.insert(host);
                if (unreachable && kind == fs::kSourceSmb) survey.smbAddressSilent = true;
            }
            if (kind == fs::kSourceSmb) {
                survey.smbUnreachable += unreachable ? 1 : 0;
                ++survey.smb;
            } else {
                survey.otherUnreachable += unreachable ? 1 : 0;
                ++survey.other;
            }
        }
        if (unreachable == record.Ignore && !pending) continue;
        Ports().PostSourceEnable(id, unreachable, false);
    }
    std::set<std::string> servers;
    for (const auto& [kind, hosts] : failed)
        for (const std::string& host : hosts) servers.insert(ServerKey(kind, host));
    SUnreachableServers& kept = UnreachableServers();
    std::lock_guard<std::mutex> lock(kept.mutex);
    kept.keys.swap(servers);
}

bool IsNetworkSourceUnreachable(const std::string& path, bool networkUp) {
    const int kind = fs::ClassifyUrl(path.c_str());
    const fs::EKindReach reach = fs::ReachOf(kind);
    // A media server's presence is the control point's to tell.
    if (reach == fs::EKindReach::kNotJudged || reach == fs::EKindReach::kServerListed) return false;
    if (reach == fs::EKindReach::kFolderAnswersOnNetwork && !networkUp) return true;
    const std::string key = ServerKey(kind, util::GetUrlHost(path));
    SUnreachableServers& kept = UnreachableServers();
    std::lock_guard<std::mutex> lock(kept.mutex);
    return kept.keys.count(key) != 0;
}

// The host-name update of the SMB entries, only while the network features
// are on.
void CPlayerLists::PostDnsUpdate(bool reconnect) {
    if (!Ports().Settings().OptNetwork) return;
    PostDnsUpdateTask(reconnect);
}

}  // namespace ovix::mp
