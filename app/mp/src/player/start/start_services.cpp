#include "player/start/start_services.h"

#include "db/db.h"
#include "fs/documents.h"
#include "fs/platform_places.h"
#include "oxalib/oxalcp/log.h"
#include "player/ports/start_ports.h"
#include "player/start/start_part_data.h"
#include "services/app_log.h"
#include "upnp/install.h"
#include "upnp/mdns.h"

namespace ovix::mp {

void SetGrantedFolders(const char* folders) {
    // The first folder is the Documents folder that "idoc://" names; the
    // music place it was stored as starts empty.
    fs::SetGrantedFolders(folders);
    fs::SetDocumentsFolder(fs::MusicPlaceFolder());
    fs::SetMusicPlaceFolder("");
}

void ReloadLibraryCaches(CDb& db, start::CStartPart& part) {
    db.ReloadLibraryCaches(true);
    part.Ports().PostListsRefresh();
}

// The multicast-DNS query service behind the Cast receivers' discovery and
// the servers announcing themselves; it asks nothing until one of them
// queries, and not at all when the user keeps the player off the network.
void StartMdnsBrowse(start::CStartPart& part) {
    if (!part.Ports().StartOptions().network) return;
    CMdns* mdns = upnp::GetMdns();
    if (mdns == nullptr || mdns->Start()) return;
    if (oxalcp::CLog* log = util::GetLogger())
        log->warning("MP", "multicast DNS did not start: no Cast receiver will be found");
}

void StopMdnsBrowse() {
    if (CMdns* mdns = upnp::GetMdns()) mdns->Stop();
}

// The start's route (the platform's mask with the speaker) as a route change
// of its kind; a non-zero `flags` keeps it from playing or pausing.
void ApplyOutputConfiguration(start::CStartPart& part, uint32_t routeMask, int32_t mode,
                              int32_t flags) {
    part.Ports().OnAudioRouteChange(routeMask, mode, flags != 0);
}

// The stop withdraws a running scan and drops the queued ones before the
// task processor stops.
void CancelSourceRefresh(start::CStartPart& part) { part.Ports().StopSourceRefresh(); }

}  // namespace ovix::mp
