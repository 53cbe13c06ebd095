// The task processor's network-state check (type 15). The core posts it; its
// job, which surveys the network sources, is the lists' (defined in
// player/lists/source_reachability.cpp).
#pragma once

#include <string>

#include "online/task_processor.h"
#include "player/state/player_state.h"

namespace ovix::mp {

void OnNetStateCheck(CTaskProcessor& processor, oxautil::EventObject& task);

// Type 20: the host-name update of the saved SMB entries, one at a time on
// the job "mp:task-dns_update": the LAN subnet is scanned for the servers
// those entries name, and with `reconnect` (or when an address changed) a
// forced network-state check follows. PostDnsUpdateTask replaces a queued
// one and lets it wait a second.
void OnDnsUpdate(CTaskProcessor& processor, oxautil::EventObject& task);
// Whether a network-state check (its three words as posted) that found
// `survey` asks for that update: a forced first check that found an SMB
// server silent at its address does; the check the update itself asks for
// (`second` set) does not.
bool WantsDnsUpdate(const CPlayerState::SNetSourceSurvey& survey, bool immediate, bool second,
                    bool third);
void PostDnsUpdateTask(bool reconnect);

// Whether `path` lies on a network source that cannot be reached now: an
// SMB share while the network is down for sources (`networkUp`, as
// CPlayerCore::IsNetworkUpForSources answers), or a server the last
// network-source check could not reach. False for local paths and UPnP
// items. Any thread.
bool IsNetworkSourceUnreachable(const std::string& path, bool networkUp);

}  // namespace ovix::mp
