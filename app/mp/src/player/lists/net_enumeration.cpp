// The LAN view's scans and share listings on the job thread "mp:task-net_enum".
#include "player/lists/net_enumeration.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "online/install.h"
#include "online/task_records.h"
#include "oxalib/oxalcp/log.h"
#include "player/core/player_instance.h"
#include "player/core/player_posts.h"
#include "player/core/process_services.h"
#include "player/lists/lists_part.h"
#include "player/ports/lists_ports.h"
#include "player/tasks/task_release.h"
#include "player/tasks/task_types.h"
#include "services/app_log.h"
#include "shares/smb_client.h"
#include "util/places/net_entry.h"

namespace ovix::mp {

namespace {

constexpr const char* kJobName = "mp:task-net_enum";
constexpr uint32_t kBusyRetryMs = 5000;

// What the job's one word points at.
struct SEnumerationJob {
    uint32_t id = 0;
    std::string address;
    bool test = false;
};

// Task 85 with the result, or without one and the code saying why.
void PostResult(std::unique_ptr<SNetEnumeration> result, int32_t code) {
    CPlayerLists* player = GetPlayerPart<CPlayerLists>();
    if (player == nullptr || util::IsShuttingDown()) return;
    STaskPayload<kTaskNetScanResult>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskNetScanResult>(RegisteredTaskBody(kTaskNetScanResult), &payload);
    if (payload == nullptr) {
        if (task != nullptr) ReleaseTask(task);
        return;
    }
    payload->record = result.release();
    SetTaskArgs(payload, SNetScanResultArgs{code});
    player->Ports().PostTask(task);
}

void ReleaseJobWords(oxa::threads::task_args& args) {
    delete CTaskProcessor::WordPointer<SEnumerationJob>(args, 0);
}

void LogEnumeration(const char* format, const std::string& a, size_t n) {
    if (oxalcp::CLog* log = util::GetLogger())
        log->information("MP", format, a.c_str(), static_cast<unsigned>(n));
}

void EnumerationJob(CTaskProcessor&, oxa::threads::task_args& args) {
    std::unique_ptr<SEnumerationJob> job(CTaskProcessor::WordPointer<SEnumerationJob>(args, 0));
    if (job == nullptr || util::IsShuttingDown()) return;
    auto result = std::unique_ptr<SNetEnumeration>(new (std::nothrow) SNetEnumeration());
    if (result == nullptr) {
        PostResult(nullptr, kNetScanNoMemory);
        return;
    }
    result->id = job->id;
    result->address = job->address;
    const int bits = util::SubnetPrefixLength(job->address);
    if (bits >= 0) {
        // The network's address with the prefix length, whatever form the
        // mask was given in.
        const std::string subnet =
            job->address.substr(0, job->address.find('/')) + "/" + std::to_string(bits);
        std::vector<smb::SScannedServer> found;
        result->subnet = true;
        if (smb::ScanSubnet(subnet, found, kMaxScanHosts)) {
            // Entries naming these servers by name reach them from now on.
            smb::LearnLanHosts(found);
            for (smb::SScannedServer& server : found)
                result->hosts.push_back(
                    {std::move(server.address), std::move(server.shares), std::move(server.name)});
        }
        // The addresses probed: the network's hosts (a /31 or /32 has no
        // network and broadcast address to leave out), at most the cap.
        const uint64_t span = uint64_t{1} << (32 - bits);
        const uint64_t probed = std::min<uint64_t>(bits >= 31 ? span : span - 2, kMaxScanHosts);
        if (oxalcp::CLog* log = util::GetLogger())
            log->information("MP", "LAN scan of %s (%u addresses): %u SMB hosts", subnet.c_str(),
                             static_cast<unsigned>(probed),
                             static_cast<unsigned>(result->hosts.size()));
    } else {
        result->tested = job->test;
        result->listed = smb::ListShares(job->address, result->shares, false);
        if (result->listed)
            LogEnumeration("LAN shares of %s: %u", job->address, result->shares.size());
        else if (oxalcp::CLog* log = util::GetLogger())
            log->information("MP", "LAN shares of %s: not listed", job->address.c_str());
    }
    PostResult(std::move(result), kNetScanDone);
}

}  // namespace

bool PostNetEnumeration(uint32_t id, const std::string& address, bool test) {
    CTaskProcessor* processor = online::GetTaskProcessor();
    if (processor == nullptr || address.empty()) return false;
    SEnumerateNetworkTask record;
    record.head.handler = &OnEnumerateNetwork;
    record.id = id;
    record.test = test ? 1 : 0;
    oxautil::EventObject* task =
        NewTaskWithText(kBgEnumerateNetwork, record, &SEnumerateNetworkTask::address, address);
    if (task == nullptr) return false;
    processor->Post(task);
    return true;
}

void OnEnumerateNetwork(CTaskProcessor& processor, oxautil::EventObject& task) {
    auto* record = TaskPayload<SEnumerateNetworkTask>(task, kBgEnumerateNetwork);
    if (record == nullptr || record->address == nullptr || util::IsShuttingDown()) return;
    // One enumeration (or other network or source job) at a time: this one
    // waits for the running one.
    if (processor.IsSourceJobRunning()) {
        if (oxautil::EventObject* again = NewTask(kBgEnumerateNetwork, *record, kBusyRetryMs)) {
            record->address = nullptr;  // the new task owns it
            processor.PostDelayed(again, kBusyRetryMs);
        }
        return;
    }
    auto* job = new (std::nothrow) SEnumerationJob();
    if (job == nullptr) return;
    job->id = record->id;
    job->address = *record->address;
    job->test = record->test != 0;
    // A start that fails leaves the record with this handler.
    if (!processor.StartJobWith(&EnumerationJob, {CTaskProcessor::Word(job)}, kJobName, 6,
                                &ReleaseJobWords))
        delete job;
}

}  // namespace ovix::mp
