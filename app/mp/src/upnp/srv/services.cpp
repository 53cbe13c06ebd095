#include "upnp/srv/services.h"

#include "services/seam_log.h"

namespace ovix::mp::upnp::srv {

// SEAM: each service's variables and actions come with that service; until
// then it sets its paths and publishes a description without actions, so
// every action it is asked for is unknown (401).
bool CTransportService::Init(CRenderDevice* device) {
    CRenderService::Init(device);
    SetPaths("AVTransport");
    util::LogSeamOnce("UPNP", "own AVTransport service");
    return true;
}

// SEAM: as above.
bool CContentDirectoryService::Init(CRenderDevice* device) {
    CRenderService::Init(device);
    SetPaths("ContentDirectory");
    util::LogSeamOnce("UPNP", "own ContentDirectory service");
    return true;
}

// SEAM: SystemUpdateID comes with the ContentDirectory's variables; until
// then there is nothing to raise.
void CContentDirectoryService::BumpSystemUpdateID() {
    util::LogSeamOnce("UPNP", "own ContentDirectory update id");
}

}  // namespace ovix::mp::upnp::srv
