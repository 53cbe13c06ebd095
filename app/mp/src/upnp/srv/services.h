// The own devices' services: AVTransport, RenderingControl and
// ConnectionManager of the renderer, ConnectionManager and ContentDirectory
// of the server. Each sets its three paths and fills its variables and
// actions in Init.
#pragma once

#include "upnp/srv/service.h"

namespace ovix::mp::upnp::srv {

class CTransportService : public CRenderService {
public:
    bool Init(CRenderDevice* device) override;
    void Start() override {}
    const char* GetEventNamespace() const override {
        return "urn:schemas-upnp-org:metadata-1-0/AVT/";
    }
};

class CConnectionManagerService : public CRenderService {
public:
    bool Init(CRenderDevice* device) override;
    void Start() override {}
};

class CRenderingControlService : public CRenderService {
public:
    bool Init(CRenderDevice* device) override;
    void Start() override {}
    const char* GetEventNamespace() const override {
        return "urn:schemas-upnp-org:metadata-1-0/RCS/";
    }
    // Set when the player's volume changed and the next event pass reports it.
    bool volume_changed = false;
};

class CContentDirectoryService : public CRenderService {
public:
    bool Init(CRenderDevice* device) override;
    void Start() override {}
    // The library changed: SystemUpdateID goes up by one and is evented.
    void BumpSystemUpdateID();
};

}  // namespace ovix::mp::upnp::srv
