#include "upnp/srv/services.h"

#include "services/seam_log.h"

namespace ovix::mp::upnp::srv {

// SEAM: the ContentDirectory's variables and actions come with the media
// server's content tree; until then it sets its paths and publishes a
// description without actions, so every action it is asked for is unknown
// (401).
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
