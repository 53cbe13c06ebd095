// An action handed to a device host in process, as libupnp hands it a
// control point's SOAP request: what the service tests of the player's own
// devices read back of it.
#pragma once

#include <ixml.h>

#include <string>

#include "upnp/srv/device_host.h"

// After the engine's headers: libupnp's redefine offsetof.
#include <upnp.h>

namespace ovix::mp::upnp::srv::testing {

// What a dispatched action left: its error code (0 when it succeeded), the
// fault's text and the answer document as text (empty when there is none).
struct SDispatched {
    int code = 0;
    std::string fault;
    std::string answer;
};

// Dispatches `action` of the service `service` of the device `udn` through
// `host`, with these argument elements; the request and its answer are freed
// before it returns.
inline SDispatched DispatchToHost(CDeviceHost& host, const std::string& udn, const char* service,
                                  const char* action, const std::string& arguments) {
    UpnpActionRequest* r = UpnpActionRequest_new();
    UpnpActionRequest_strcpy_DevUDN(r, udn.c_str());
    UpnpActionRequest_strcpy_ServiceID(r, service);
    UpnpActionRequest_strcpy_ActionName(r, action);
    const std::string body =
        std::string("<u:") + action + " xmlns:u=\"urn:x\">" + arguments + "</u:" + action + ">";
    UpnpActionRequest_set_ActionRequest(r, ixmlParseBuffer(body.c_str()));
    host.DispatchAction(r);
    SDispatched out;
    out.code = UpnpActionRequest_get_ErrCode(r);
    out.fault = UpnpActionRequest_get_ErrStr_cstr(r);
    if (IXML_Document* result = UpnpActionRequest_get_ActionResult(r)) {
        DOMString text = ixmlDocumenttoString(result);
        out.answer = text != nullptr ? text : "";
        ixmlFreeDOMString(text);
        ixmlDocument_free(result);
    }
    ixmlDocument_free(UpnpActionRequest_get_ActionRequest(r));
    UpnpActionRequest_set_ActionRequest(r, nullptr);
    UpnpActionRequest_set_ActionResult(r, nullptr);
    UpnpActionRequest_delete(r);
    return out;
}

}  // namespace ovix::mp::upnp::srv::testing
