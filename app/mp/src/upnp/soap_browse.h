// The control point's Browse request without libupnp's document trees: the
// SOAP POST that UpnpSendAction sends, made over libcurl on the caller's
// thread, and its answer read as it arrives by the streaming reading of
// soap_answer.h into the page, as ReadBrowseResponse reads libupnp's tree of
// the answer. libupnp's parse of each answer was most of a listing's cost.
//
// An answer the streaming reading leaves unread the caller sends again
// through libupnp, so such a server gets the pages and codes it always got.
// Browse changes nothing on the server, so asking twice is safe.
//
// Each request is bounded by time (SSoapBounds), its answer's body by
// kMaxSoapAnswerBytes; the player's quit ends a request's wait at once (its
// sockets are listed for it, services/net_quit.h).
//
// Threads: a CSoapBrowser belongs to one thread at a time; the function is
// stateless.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "upnp/browse.h"
#include "upnp/soap_answer.h"

namespace ovix::mp::upnp {

// The time bounds of one request. libupnp gives every connect, read and
// write of an action 30 s; the whole answer is bounded too.
struct SSoapBounds {
    long connect_ms = 30000;
    long stall_seconds = 30;  // no byte for this long ends the request
    long whole_ms = 300000;
};

// Browse requests to one control address, each page a POST on the same
// connection.
class CSoapBrowser {
public:
    CSoapBrowser(std::string control_url, std::string service_type, SSoapBounds bounds = {});
    ~CSoapBrowser();
    CSoapBrowser(const CSoapBrowser&) = delete;
    CSoapBrowser& operator=(const CSoapBrowser&) = delete;

    // One BrowseDirectChildren page of the object. 0 and the page; `unread`
    // set (and 0) when the answer is one for libupnp to read; libupnp's code
    // for a request that could not be made or sent, or timed out
    // (UPNP_E_SOCKET_CONNECT, UPNP_E_TIMEDOUT, ...) and UPNP_E_BAD_HTTPMSG
    // for an answer over the bound.
    int Fetch(const std::string& object_id, uint32_t start, uint32_t count, SBrowsePage& page,
              bool& unread);

private:
    std::string url_;
    std::string soap_action_;
    std::string service_type_;
    SSoapBounds bounds_;
    void* curl_ = nullptr;  // the easy handle, which keeps the connection
    void* headers_ = nullptr;
};

// The request body of a Browse page, as libupnp writes an action.
std::string BrowseRequestBody(const std::string& service_type, const std::string& object_id,
                              uint32_t start, uint32_t count);

}  // namespace ovix::mp::upnp
