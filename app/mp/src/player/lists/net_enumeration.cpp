// The LAN view's scans and share listings on the job thread "mp:task-net_enum".
#include "player/lists/net_enumeration.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "online/install.h"
#include "online/task_records.h"
#include "oxalib/oxalcp/log.h"
#include "player/core/process_services.h"
#include "player/player.h"
#include "services/app_log.h"
#include "shares/smb_client.h"

namespace ovix::mp {

namespace {

constexpr const char* kJobName = "mp:task-net_enum";
constexpr uint32_t kBusyRetryMs = 5000;

// What the job's one word points at.
struct SEnumerationJob {
    uint32_t id = 0;
    std::string address;
    bool test = false;
    util::IPlayerContext::MainCall deliver = nullptr;
};

void ReleaseJobWords(oxa::threads::task_args& args) {
    if (args.size() > 0) delete reinterpret_cast<SEnumerationJob*>(static_cast<uintptr_t>(args[0]));
}

void LogEnumeration(const char* format, const std::string& a, size_t n) {
    if (oxalcp::CLog* log = util::GetLogger())
        log->information("MP", format, a.c_str(), static_cast<unsigned>(n));
}

void EnumerationJob(CTaskProcessor&, oxa::threads::task_args& args) {
    std::unique_ptr<SEnumerationJob> job(
        args.size() > 0 ? reinterpret_cast<SEnumerationJob*>(static_cast<uintptr_t>(args[0]))
                        : nullptr);
    if (job == nullptr || job->deliver == nullptr || util::IsShuttingDown()) return;
    auto result = std::unique_ptr<SNetEnumeration>(new (std::nothrow) SNetEnumeration());
    if (result == nullptr) return;
    result->id = job->id;
    result->address = job->address;
    const int bits = SubnetPrefixLength(job->address);
    if (bits >= 0) {
        // The network's address with the prefix length, whatever form the
        // mask was given in.
        const std::string subnet =
            job->address.substr(0, job->address.find('/')) + "/" + std::to_string(bits);
        std::vector<smb::SScannedServer> found;
        result->subnet = true;
        if (smb::ScanSubnet(subnet, found, kMaxScanHosts)) {
            for (smb::SScannedServer& server : found)
                result->hosts.push_back({std::move(server.address), std::move(server.shares)});
        }
        LogEnumeration("LAN scan of %s: %u SMB hosts", subnet, result->hosts.size());
    } else {
        result->tested = job->test;
        result->listed = smb::ListShares(job->address, result->shares, false);
        if (result->listed)
            LogEnumeration("LAN shares of %s: %u", job->address, result->shares.size());
        else
            LogEnumeration("LAN shares of %s: not listed (%u)", job->address, 0);
    }
    CPlayer* player = GetPlayer();
    if (player == nullptr || util::IsShuttingDown()) return;
    UserDataList out;
    out.emplace_back(result.release());
    player->PostCall(job->deliver, nullptr, std::move(out), false, 0);
}

}  // namespace

int SubnetPrefixLength(const std::string& address) {
    const size_t slash = address.find('/');
    if (slash == std::string::npos || address.find('/', slash + 1) != std::string::npos) return -1;
    in_addr base{};
    if (::inet_pton(AF_INET, address.substr(0, slash).c_str(), &base) != 1) return -1;
    const std::string mask = address.substr(slash + 1);
    if (mask.empty()) return -1;
    if (mask.find_first_not_of("0123456789") == std::string::npos) {
        if (mask.size() > 2) return -1;
        const int bits = std::atoi(mask.c_str());
        return bits >= 1 && bits <= 32 ? bits : -1;
    }
    in_addr m{};
    if (::inet_pton(AF_INET, mask.c_str(), &m) != 1) return -1;
    const uint32_t word = ntohl(m.s_addr);
    int bits = 0;
    while (bits < 32 && (word & (0x80000000u >> bits)) != 0) ++bits;
    // A mask is its ones first: anything after the first zero is no mask.
    const uint32_t ones = bits == 0 ? 0 : ~(0xFFFFFFFFu >> bits);
    return bits >= 1 && word == ones ? bits : -1;
}

bool PostNetEnumeration(uint32_t id, const std::string& address, bool test,
                        util::IPlayerContext::MainCall deliver) {
    CTaskProcessor* processor = online::GetTaskProcessor();
    if (processor == nullptr || deliver == nullptr || address.empty()) return false;
    SEnumerateNetworkTask record;
    record.head.handler = &OnEnumerateNetwork;
    record.id = id;
    record.address = new (std::nothrow) std::string(address);
    record.test = test ? 1 : 0;
    record.deliver = reinterpret_cast<void (*)()>(deliver);
    if (record.address == nullptr) return false;
    oxautil::EventObject* task = NewTask(kBgEnumerateNetwork, record);
    if (task == nullptr) {
        delete record.address;
        return false;
    }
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
    oxa::threads::task_args* args = oxa::threads::thread_task::new_args();
    if (job == nullptr || args == nullptr) {
        delete job;
        delete args;
        return;
    }
    job->id = record->id;
    job->address = *record->address;
    job->test = record->test != 0;
    job->deliver = reinterpret_cast<util::IPlayerContext::MainCall>(record->deliver);
    if (!args->push_back(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(job)))) {
        delete job;
        delete args;
        return;
    }
    // A start that fails leaves the record with this handler.
    if (!processor.StartJob(&EnumerationJob, args, kJobName, 6, &ReleaseJobWords)) delete job;
}

}  // namespace ovix::mp
