/*
 * Finds a track's type from its path, or asks the server in one libcurl transfer. The header
 * callback and ResolveMimeType share a query record: the callback writes the type straight into
 * the caller's string and ends the transfer by returning 0, so a failed curl result is the usual
 * outcome of a found type. ResolveMimeType therefore goes by status_ok and the string, not by
 * success of the transfer.
 */
#include "fs/content_type.h"

#include <curl/curl.h>
#include <strings.h>

#include <cstring>
#include <utility>

#include "fs/icy_probe.h"
#include "fs/source_paths.h"
#include "shares/web_files.h"
#include "util/text.h"

namespace ovix::mp::fs {

namespace {

// Header bytes after which a reply without a Content-Type is given up.
constexpr uint32_t kHeaderLimit = 9064;

struct SContentTypeQuery {
    bool redirect = false;
    bool status_ok = false;
    std::string* result = nullptr;
    uint32_t header_bytes = 0;
};

size_t OnContentTypeHeader(char* data, size_t size, size_t count, void* user) {
    auto* query = static_cast<SContentTypeQuery*>(user);
    const size_t length = size * count;
    if (length == 0) return 0;
    if (query->redirect) {
        // The blank line "\r\n" closes the redirect's headers; until then they are skipped,
        // Content-Type included, and afterwards the next reply's status line is parsed.
        if (length <= 2 && data[0] == '\r') query->redirect = false;
        return length;
    }
    int code = 0;
    if (!query->status_ok && ParseStatusLine(data, length, code)) {
        if (IsFollowedRedirect(code)) {
            query->redirect = true;
            return length;
        }
        // Stops with status_ok still false, which leaves the stream probe open to ResolveMimeType.
        if (code != 200) return 0;
        query->status_ok = true;
        return length;
    }
    query->header_bytes += static_cast<uint32_t>(length);
    // Redirect headers returned earlier and do not count; the line that reaches the limit is
    // refused even if it is the Content-Type.
    if (query->header_bytes >= kHeaderLimit) return 0;
    if (length < 12 || strncasecmp(data, "Content-Type", 12) != 0) return length;
    const void* colon = std::memchr(data, ':', length);
    if (colon == nullptr) return 0;
    size_t from = static_cast<size_t>(static_cast<const char*>(colon) - data) + 1;
    if (from < length && data[from] == ' ') ++from;
    size_t to = from;
    while (to < length && data[to] != ';') ++to;
    // "Content-Type: Audio/MPEG; x=1" gives "Audio/MPEG" here and "audio/mpeg" in the result.
    std::string value(data + from, to - from);
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r' || value.back() == ' ' ||
                              value.back() == '\t'))
        value.pop_back();
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.erase(0, 1);
    if (value.empty()) return 0;
    *query->result = util::LowerAscii(std::move(value));
    return 0;  // the answer is known
}

}  // namespace

bool ResolveMimeType(const std::string& url, std::string& out, uint32_t flags) {
    if (url.empty()) return false;
    if (const char* known = MimeTypeFromPath(url.c_str(), static_cast<uint32_t>(url.size()))) {
        out = known;
        return true;
    }
    if (!WebLibraryReady()) return false;
    CURL* easy = curl_easy_init();
    if (easy == nullptr) return false;
    SContentTypeQuery query;
    query.result = &out;
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnContentTypeHeader);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &query);
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    // Sends the header lines to the write callback, which sees nothing else because CURLOPT_NOBODY
    // makes this a HEAD request.
    curl_easy_setopt(easy, CURLOPT_HEADER, 1L);
    SetCurlOptions(easy, url.c_str(), ETlsUse::kNone, false);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    const CURLcode result = curl_easy_perform(easy);
    curl_easy_cleanup(easy);
    // A server that timed out is not asked again by the probe.
    if (result == CURLE_OPERATION_TIMEDOUT) return false;
    if (!query.status_ok && (flags & kMimeNoProbe) == 0) {
        SIcyStreamInfo info;
        if (ProbeStreamInfo(url, info) && !info.content_subtype.empty())
            out = "audio/" + info.content_subtype;
    }
    return !out.empty();
}

}  // namespace ovix::mp::fs
