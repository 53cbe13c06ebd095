// The LAN view's background work: a scan of a network for SMB servers, or
// the share listing of one host with its saved login, on the job thread
// "mp:task-net_enum" (task type 17). The result goes back to the main thread
// as player task 85 (kTaskNetScanResult): its record is the SNetEnumeration,
// or none with a code when no record could be made; the task's body hands
// it to the LAN view when one is open and drops it otherwise.
//
// A scan probes at most kMaxScanHosts addresses and lists each answering
// server's shares anonymously: a subnet's credentials never reach a host
// the user did not open. A single host's listing uses the saved entry that
// serves it, so a refused login comes back as a host without shares.
//
// Threads: PostNetEnumeration on any thread; the job on its own thread; the
// posted call on the main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "online/task_processor.h"
#include "util/user_data.h"

namespace ovix::mp {

inline constexpr uint32_t kMaxScanHosts = 4000;

// The result record of one enumeration.
struct SNetEnumeration final : public UserData {
    static constexpr int32_t kKind = 17;
    struct SHost {
        std::string address;              // numeric
        std::vector<std::string> shares;  // empty when it refused an anonymous listing
        std::string name;                 // the server's own name; empty when none was learnt
    };
    SNetEnumeration() : UserData(kKind, 0) {}

    uint32_t id = 0;                  // the network's or host's entry id
    std::string address;              // as posted
    bool subnet = false;              // a network was scanned (hosts), else one host listed
    bool tested = false;              // a login was tested on the host
    bool listed = false;              // the host's shares were listed (the login held)
    std::vector<std::string> shares;  // the host's disk shares, natural order
    std::vector<SHost> hosts;         // the servers a scan found, in address order
};

// The arguments of task 85 after its record.
struct SNetScanResultArgs {
    int32_t code = 0;  // kNetScanDone, or why no record came
};
inline constexpr int32_t kNetScanDone = 0;
inline constexpr int32_t kNetScanNoMemory = 1;

// Posts type 17: with a subnet address a scan, else a share listing of the
// host (`test`: with its saved login). False when nothing was posted.
bool PostNetEnumeration(uint32_t id, const std::string& address, bool test);

// Type 17's handler: starts the job (one at a time; a newer request waits
// for the running one, as every network job does).
void OnEnumerateNetwork(CTaskProcessor& processor, oxautil::EventObject& task);

}  // namespace ovix::mp
