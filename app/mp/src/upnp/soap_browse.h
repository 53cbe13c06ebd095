// The control point's Browse request without libupnp's document trees: the
// SOAP POST that UpnpSendAction sends, made over libcurl on the caller's
// thread, and its answer read as it arrives by a streaming parser into the
// page (the "Result" text and the two counts), as ReadBrowseResponse reads
// libupnp's tree of the answer. libupnp's parse of each answer was most of a
// listing's cost.
//
// The streaming reading takes only the answer it is sure to read as the
// tree does: a 200 answer of an XML type whose envelope holds the action's
// response element with its arguments as plain text. Anything else (a SOAP
// fault, a comment or a CDATA section in the envelope, a prefix declared
// outside the response element, a CR in an argument's text, a zero byte,
// text the parser does not take) is left unread: the caller sends that page
// again through libupnp, so such a server gets the pages and codes it always
// got. Browse changes nothing on the server, so asking twice is safe.
//
// An answer is outside input: its body is bounded (kMaxSoapAnswerBytes, the
// limit the control point sets on libupnp's client), each request by time
// (SSoapBounds).
//
// Threads: a CSoapBrowser or CSoapAnswerReader belongs to one thread at a
// time; the functions are stateless.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "upnp/browse.h"

namespace ovix::mp::upnp {

// The largest answer body read (libupnp's client limit in the control point).
constexpr std::size_t kMaxSoapAnswerBytes = 0x1400000;

// How one answer ends.
enum class ESoapAnswer {
    kPage,    // read: the page is filled
    kUnread,  // not a page the streaming reading is sure of: ask libupnp
    kOver,    // the body passed kMaxSoapAnswerBytes
};

// Reads one Browse answer: Begin with the HTTP status and content type, then
// the body in pieces as it arrives, then Finish.
class CSoapAnswerReader {
public:
    CSoapAnswerReader();
    ~CSoapAnswerReader();
    CSoapAnswerReader(const CSoapAnswerReader&) = delete;
    CSoapAnswerReader& operator=(const CSoapAnswerReader&) = delete;

    void Begin(long status, const char* content_type);
    // False when the body has passed kMaxSoapAnswerBytes (nothing more is
    // taken; Finish then answers kOver).
    bool Feed(const char* data, std::size_t size);
    // The page when kPage; empty otherwise.
    ESoapAnswer Finish(SBrowsePage& page);

private:
    class CStream;
    std::unique_ptr<CStream> stream_;
    std::string body_;  // what the stream has read, while it reads
    std::size_t received_ = 0;
    bool over_ = false;
};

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
