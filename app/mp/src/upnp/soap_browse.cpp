/*
 * Builds a Browse request as SOAP text, posts it with libcurl and feeds the answer to a
 * CSoapAnswerReader while it arrives. Fetch sets the lasting options when it creates the easy
 * handle; after that a call changes just the body and the callback data. During the transfer
 * OnSoapBody and OnSoapProgress share one SSoapWrite on Fetch's stack. Afterwards TransferCode
 * turns a curl failure into a libupnp code, or the reader's verdict decides between a page, an
 * unread answer and an error.
 */
#include "upnp/soap_browse.h"

#include <curl/curl.h>
#include <sys/utsname.h>
#include <upnp.h>
#include <upnpconfig.h>

#include <chrono>

#include "services/curl_sockets.h"

namespace ovix::mp::upnp {

std::string BrowseRequestBody(const std::string& service_type, const std::string& object_id,
                              uint32_t start, uint32_t count) {
    std::string escaped;
    // The id becomes element text, so its markup characters must turn into entities: an ampersand
    // grows from one byte to five. The service type goes in as it stands.
    for (const char c : object_id) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\'':
                escaped += "&apos;";
                break;
            default:
                escaped += c;
        }
    }
    return "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">\r\n<s:Body>"
           "<u:Browse xmlns:u=\"" +
           service_type + "\">\n<ObjectID>" + escaped +
           "</ObjectID>\n<BrowseFlag>BrowseDirectChildren</BrowseFlag>\n<Filter>*</Filter>\n"
           "<StartingIndex>" +
           std::to_string(start) + "</StartingIndex>\n<RequestedCount>" + std::to_string(count) +
           "</RequestedCount>\n<SortCriteria></SortCriteria>\n</u:Browse>\n"
           "</s:Body>\r\n</s:Envelope>\r\n\r\n";
}

namespace {

std::string SoapUserAgent() {
    utsname system{};
    std::string agent;
    if (uname(&system) == 0) agent = std::string(system.sysname) + "/" + system.release;
    return agent + ", UPnP/1.0, Portable SDK for UPnP devices/" UPNP_VERSION_STRING;
}

// What the two callbacks of one transfer share. It lives on Fetch's stack, so the pointers given
// to curl hold only until that Fetch returns.
struct SSoapWrite {
    CSoapAnswerReader* reader = nullptr;
    CURL* curl = nullptr;
    bool begun = false;
    // The stall bound: the time of the last byte that came or went.
    std::chrono::steady_clock::time_point last_byte;
    // Bytes sent plus received at the last check. No real total is -1, so the first progress call
    // always counts as movement and starts the clock.
    curl_off_t moved = -1;
    std::chrono::seconds stall{30};
};

// libcurl's own low-speed check averages over several seconds, so a stall
// right after the request was sent would end seconds late: the progress
// callback ends the transfer when no byte has moved for the bound.
int OnSoapProgress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
    auto& write = *static_cast<SSoapWrite*>(user);
    const auto now = std::chrono::steady_clock::now();
    // Both directions count: 400 bytes up and none down gives 400, then 1200 down gives 1600, and
    // each change restarts the stall clock.
    if (down + up != write.moved) {
        write.moved = down + up;
        write.last_byte = now;
        return 0;
    }
    // A non-zero return makes curl end the transfer with CURLE_ABORTED_BY_CALLBACK, which
    // TransferCode reports as a timeout.
    return now - write.last_byte >= write.stall ? 1 : 0;
}

size_t OnSoapBody(char* data, size_t size, size_t count, void* user) {
    auto& write = *static_cast<SSoapWrite*>(user);
    // Status and content type are known by the first body piece. Begin must come before any Feed,
    // as it clears the reader and decides whether the body is parsed at all.
    if (!write.begun) {
        write.begun = true;
        long status = 0;
        const char* type = nullptr;
        curl_easy_getinfo(write.curl, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_getinfo(write.curl, CURLINFO_CONTENT_TYPE, &type);
        write.reader->Begin(status, type);
    }
    const size_t bytes = size * count;
    // Taking fewer bytes than offered makes curl fail with CURLE_WRITE_ERROR. Feed refuses only an
    // answer over its bound, hence the code chosen for that error in TransferCode.
    return write.reader->Feed(data, bytes) ? bytes : 0;
}

int TransferCode(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
            return UPNP_E_INVALID_URL;
        case CURLE_COULDNT_CONNECT:
            return UPNP_E_SOCKET_CONNECT;
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_ABORTED_BY_CALLBACK:  // the stall bound
            return UPNP_E_TIMEDOUT;
        case CURLE_SEND_ERROR:
            return UPNP_E_SOCKET_WRITE;
        case CURLE_OUT_OF_MEMORY:
            return UPNP_E_OUTOF_MEMORY;
        case CURLE_WRITE_ERROR:
            return UPNP_E_BAD_HTTPMSG;  // over the answer's bound
        default:
            return UPNP_E_SOCKET_READ;
    }
}

}  // namespace

CSoapBrowser::CSoapBrowser(std::string control_url, std::string service_type, SSoapBounds bounds)
    : url_(std::move(control_url)), service_type_(std::move(service_type)), bounds_(bounds) {
    // Uses the member, because the parameter has already been moved from.
    soap_action_ = "SOAPACTION: \"" + service_type_ + "#Browse\"";
}

CSoapBrowser::~CSoapBrowser() {
    // The handle goes first: it still points at the header list, which curl does not copy.
    if (curl_ != nullptr) curl_easy_cleanup(static_cast<CURL*>(curl_));
    if (headers_ != nullptr) curl_slist_free_all(static_cast<curl_slist*>(headers_));
}

int CSoapBrowser::Fetch(const std::string& object_id, uint32_t start, uint32_t count,
                        SBrowsePage& page, bool& unread) {
    page = SBrowsePage{};
    unread = false;
    CURL* curl = static_cast<CURL*>(curl_);
    if (curl == nullptr) {
        curl = curl_easy_init();
        if (curl == nullptr) return UPNP_E_OUTOF_MEMORY;
        curl_ = curl;
        curl_slist* headers = nullptr;
        // A header with nothing after its colon tells curl to leave its own out. Without an Expect
        // header curl does not hold the body back for a 100 Continue.
        for (const std::string& h :
             {std::string("CONTENT-TYPE: text/xml; charset=\"utf-8\""), soap_action_,
              "USER-AGENT: " + SoapUserAgent(), std::string("Accept:"), std::string("Expect:")}) {
            curl_slist* more = curl_slist_append(headers, h.c_str());
            if (more == nullptr) {
                curl_slist_free_all(headers);
                return UPNP_E_OUTOF_MEMORY;
            }
            headers = more;
        }
        headers_ = headers;
        curl_easy_setopt(curl, CURLOPT_URL, url_.c_str());
        // A control address is http and nothing else: no other scheme, no
        // proxy from the environment, no redirect followed.
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
        // Keeps curl from using signals for its timeouts, since Fetch may run on any thread.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        // A server that holds a page back holds the stop no longer than the quit.
        util::ListCurlSocketsForQuit(curl);
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, bounds_.connect_ms);
        // Curl calls the progress function only while NOPROGRESS is off, so the stall bound
        // depends on this option.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &OnSoapProgress);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, bounds_.whole_ms);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnSoapBody);
    }
    const std::string body = BrowseRequestBody(service_type_, object_id, start, count);
    // Curl keeps this pointer without copying the text, so body must live until curl_easy_perform
    // returns.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    CSoapAnswerReader reader;
    SSoapWrite write;
    write.reader = &reader;
    write.curl = curl;
    write.last_byte = std::chrono::steady_clock::now();
    write.stall = std::chrono::seconds(bounds_.stall_seconds);
    // Set on each call, since the pointers from an earlier Fetch name a stack object that is gone.
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &write);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &write);
    const CURLcode sent = curl_easy_perform(curl);
    if (sent != CURLE_OK) return TransferCode(sent);
    if (!write.begun) {
        // An answer without a body.
        long status = 0;
        const char* type = nullptr;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
        // With no Feed after it, the reader finds no response element and Finish gives kUnread, so
        // the caller is sent to libupnp.
        reader.Begin(status, type);
    }
    switch (reader.Finish(page)) {
        case ESoapAnswer::kPage:
            return 0;
        case ESoapAnswer::kOver:
            return UPNP_E_BAD_HTTPMSG;
        case ESoapAnswer::kUnread:
            break;
    }
    unread = true;
    return 0;
}

}  // namespace ovix::mp::upnp
