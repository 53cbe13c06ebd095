#include "fs/remote_folders.h"

#include <curl/curl.h>
#include <strings.h>
#include <tinyxml.h>

#include <cstring>
#include <string>
#include <vector>

#include "fs/web_files.h"
#include "services/seam_log.h"
#include "util/url_coding.h"

namespace ovix::mp::fs {

namespace {
using Text8 = oxa::strings::fstring<char>;
void NotAvailable(const char* name) { util::LogSeamOnce("FS", name); }
}  // namespace

// SEAM: FtpFileExists comes with the FTP client; until then it answers false.
bool FtpFileExists(const Text8&) {
    NotAvailable("FtpFileExists");
    return false;
}

// SEAM: FtpDirectoryExists comes with the FTP client; until then it answers false.
bool FtpDirectoryExists(const Text8&) {
    NotAvailable("FtpDirectoryExists");
    return false;
}

// SEAM: FtpListDirectory comes with the FTP client; the list stays empty until then.
uint32_t FtpListDirectory(oxa::fs::dir_list& out, const Text8&, uint32_t, uint32_t) {
    NotAvailable("FtpListDirectory");
    out.clear();
    return 0;
}

// SEAM: FtpDeleteFile comes with the FTP client; until then nothing is deleted.
bool FtpDeleteFile(const Text8&) {
    NotAvailable("FtpDeleteFile");
    return false;
}

// SEAM: FtpDeleteTree comes with the FTP client; until then nothing is deleted.
bool FtpDeleteTree(const Text8&, bool) {
    NotAvailable("FtpDeleteTree");
    return false;
}

// ----- WebDAV -----

namespace {

// What a PROPFIND or DELETE may bring back: a bigger reply is refused whole.
constexpr size_t kDavBodyLimit = 16u << 20;
// Deeper XML than a multistatus reply needs is refused before it is parsed
// (the parser recurses per level).
constexpr int kDavMaxDepth = 64;
constexpr char kPropfindBody[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><propfind xmlns=\"DAV:\"><prop><displayname/>"
    "<resourcetype/></prop></propfind>";

struct SDavRequest {
    std::string url;          // decoded, without credentials
    std::string credentials;  // "login:password" or empty
    std::string body;
    bool too_big = false;
};

size_t CollectDavBody(char* data, size_t size, size_t count, void* user) {
    auto* request = static_cast<SDavRequest*>(user);
    const size_t bytes = size * count;
    if (request->body.size() + bytes > kDavBodyLimit) {
        request->too_big = true;
        return 0;  // ends the transfer
    }
    request->body.append(data, bytes);
    return bytes;
}

// Each reply's status line starts a new body: the body of a 401 that
// libcurl answers with credentials is not the answer's.
size_t DavHeaderLine(char* data, size_t size, size_t count, void* user) {
    const size_t bytes = size * count;
    if (bytes >= 5 && std::memcmp(data, "HTTP/", 5) == 0)
        static_cast<SDavRequest*>(user)->body.clear();
    return bytes;
}

// The decoded URL without its credentials, which are kept apart.
SDavRequest DavRequestFor(const Text8& url) {
    SDavRequest request;
    const char* text = url.c_str();
    std::string decoded;
    util::UrlDecode(decoded, text, std::strlen(text), false);
    SUrlParts parts;
    SplitUrl(decoded, parts);
    request.credentials = parts.credentials;
    request.url = UrlWithoutCredentials(decoded);
    return request;
}

// Sends `method` to the request's URL (with a trailing '/' when
// `collection`); the HTTP status, or 0 when the transfer failed.
long DavSend(SDavRequest& request, const char* method, const char* depth, bool collection,
             bool with_body) {
    if (!WebLibraryReady() || request.url.empty()) return 0;
    std::string target = request.url;
    if (collection && target.back() != '/') target += '/';
    if (!collection)
        while (target.size() > 1 && target.back() == '/') target.pop_back();
    std::string encoded;
    util::UrlEncode(encoded, target.c_str(), target.size(), false);
    CURL* easy = curl_easy_init();
    if (easy == nullptr) return 0;
    SetCurlOptions(easy, encoded.c_str(), false, false);
    RefreshTakenHandle(easy, request.credentials, 0, false);
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, (std::string("Depth: ") + depth).c_str());
    if (with_body) headers = curl_slist_append(headers, "Content-Type: text/xml");
    curl_easy_setopt(easy, CURLOPT_URL, encoded.c_str());
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    if (with_body) {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, kPropfindBody);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(sizeof kPropfindBody - 1));
    }
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &request);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CollectDavBody);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &request);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &DavHeaderLine);
    // HTTP/1.1: a server that answers a request body's first round with 401
    // may reset the HTTP/2 stream while libcurl still sends the body, which
    // fails the round the credentials would have won.
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // A body sent with a redirect would be sent again elsewhere: none followed.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    long status = 0;
    if (curl_easy_perform(easy) == CURLE_OK && !request.too_big)
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
    return status;
}

// Whether the XML nests deeper than `limit` elements (a rough count of
// opening and closing tags; comments, declarations and empty elements do not
// deepen).
bool NestsDeeperThan(const std::string& xml, int limit) {
    int depth = 0;
    for (size_t i = 0; i + 1 < xml.size(); ++i) {
        if (xml[i] != '<') continue;
        const char next = xml[i + 1];
        if (next == '/') {
            --depth;
        } else if (next != '?' && next != '!') {
            const size_t close = xml.find('>', i);
            if (close == std::string::npos) break;
            if (xml[close - 1] != '/' && ++depth > limit) return true;
            i = close;
        }
    }
    return false;
}

// The element's name after its namespace prefix.
bool IsDavElement(const TiXmlNode* node, const char* local) {
    if (node == nullptr || node->Type() != TiXmlNode::TINYXML_ELEMENT) return false;
    const char* name = node->Value();
    const char* colon = std::strchr(name, ':');
    return strcasecmp(colon != nullptr ? colon + 1 : name, local) == 0;
}

const TiXmlNode* FirstDavChild(const TiXmlNode* node, const char* local) {
    for (const TiXmlNode* child = node->FirstChild(); child != nullptr;
         child = child->NextSibling())
        if (IsDavElement(child, local)) return child;
    return nullptr;
}

// The path of an href (an absolute path, or a full URL whose path is taken).
std::string HrefPath(const std::string& href) {
    const size_t scheme = href.find("://");
    if (scheme == std::string::npos) return href;
    const size_t path = href.find('/', scheme + 3);
    return path == std::string::npos ? "/" : href.substr(path);
}

struct SDavResponse {
    std::string path;  // decoded
    uint32_t kind = 0;
};

// The responses of a multistatus reply; false when the body is none.
bool ParseMultistatus(const std::string& body, std::vector<SDavResponse>& responses) {
    if (body.empty() || NestsDeeperThan(body, kDavMaxDepth)) return false;
    TiXmlDocument document;
    document.Parse(body.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (document.Error()) return false;
    const TiXmlNode* multistatus = nullptr;
    for (const TiXmlNode* node = document.FirstChild(); node != nullptr && multistatus == nullptr;
         node = node->NextSibling())
        if (IsDavElement(node, "multistatus")) multistatus = node;
    if (multistatus == nullptr) return false;
    for (const TiXmlNode* node = multistatus->FirstChild(); node != nullptr;
         node = node->NextSibling()) {
        if (!IsDavElement(node, "response")) continue;
        SDavResponse response;
        bool has_href = false;
        for (const TiXmlNode* part = node->FirstChild(); part != nullptr;
             part = part->NextSibling()) {
            if (IsDavElement(part, "href") && part->FirstChild() != nullptr &&
                part->FirstChild()->Value() != nullptr && !has_href) {
                const char* href = part->FirstChild()->Value();
                std::string decoded;
                util::UrlDecode(decoded, href, std::strlen(href), false);
                response.path = HrefPath(decoded);
                has_href = true;
            } else if (IsDavElement(part, "propstat")) {
                if (response.kind == 0) response.kind = oxa::fs::kind_file;
                const TiXmlNode* prop = FirstDavChild(part, "prop");
                const TiXmlNode* type =
                    prop != nullptr ? FirstDavChild(prop, "resourcetype") : nullptr;
                if (type != nullptr && FirstDavChild(type, "collection") != nullptr)
                    response.kind = oxa::fs::kind_directory;
            }
        }
        if (has_href) responses.push_back(response);
    }
    return true;
}

bool PassesMasks(uint32_t kind, uint32_t exclude, uint32_t include) {
    return (exclude & kind) == 0 && (include == 0 || (include & kind) != 0);
}

// The member's name below the collection's path, or empty when the href is
// the collection itself, lies elsewhere, or is no usable name.
std::string MemberName(std::string path, const std::string& collection) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path.size() <= collection.size() || path.compare(0, collection.size(), collection) != 0 ||
        path[collection.size()] != '/')
        return {};
    std::string name = path.substr(collection.size() + 1);
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return {};
    return name;
}

uint32_t WebDavPropfind(oxa::fs::dir_list* out, const Text8& url, uint32_t exclude,
                        uint32_t include) {
    SDavRequest request = DavRequestFor(url);
    const bool listing = out != nullptr;
    const long status = DavSend(request, "PROPFIND", listing ? "1" : "0", listing, true);
    std::vector<SDavResponse> responses;
    // Only a multistatus reply is an answer: an error page is no folder.
    if (status != 207 || !ParseMultistatus(request.body, responses)) return 0;
    if (!listing) return responses.empty() ? 0 : responses.front().kind;
    std::string collection = HrefPath(request.url);
    while (collection.size() > 1 && collection.back() == '/') collection.pop_back();
    if (collection == "/") collection.clear();
    out->add(".")[0] = oxa::fs::kind_directory;
    out->add("..")[0] = oxa::fs::kind_directory;
    for (const SDavResponse& response : responses) {
        const std::string name = MemberName(response.path, collection);
        if (name.empty() || response.kind == 0 || out->find(name) != nullptr ||
            !PassesMasks(response.kind, exclude, include))
            continue;
        if (uint32_t* kind = out->add(name)) *kind = response.kind;
    }
    return static_cast<uint32_t>(out->size());
}

// DELETE: done only when the server says so (200 or 204; a 207 names
// members that could not be deleted).
bool WebDavDelete(const Text8& url, bool is_file) {
    SDavRequest request = DavRequestFor(url);
    if (HrefPath(request.url).size() <= 1) return false;
    const long status = DavSend(request, "DELETE", is_file ? "0" : "infinity", !is_file, false);
    return status == 200 || status == 204;
}

}  // namespace

bool WebDavFileExists(const Text8& url) {
    return (WebDavPropfind(nullptr, url, 0, 0xFFFFFFFFu) & oxa::fs::kind_file) != 0;
}

bool WebDavDirectoryExists(const Text8& url) {
    return (WebDavPropfind(nullptr, url, 0, 0xFFFFFFFFu) & oxa::fs::kind_directory) != 0;
}

uint32_t WebDavListDirectory(oxa::fs::dir_list& out, const Text8& url, uint32_t exclude,
                             uint32_t include) {
    out.clear();
    return WebDavPropfind(&out, url, exclude, include);
}

bool WebDavDeleteFile(const Text8& url) { return WebDavDelete(url, true); }

bool WebDavDeleteTree(const Text8& url, bool remove_self) {
    oxa::fs::dir_list list;
    // A failed listing is no empty folder: nothing is deleted, and it fails.
    if (WebDavListDirectory(list, url, 0, 0xFFFFFFFFu) == 0) return false;
    std::string base = url.c_str();
    if (base.empty() || base.back() != '/') base += '/';
    bool all = true;
    for (const auto& entry : list) {
        if (entry.name == "." || entry.name == "..") continue;
        const std::string child_url = base + entry.name;
        Text8 child;
        child.assign(child_url.data(), static_cast<uint32_t>(child_url.size()));
        const bool done = (entry.attributes & oxa::fs::kind_directory) != 0
                              ? WebDavDeleteTree(child, true)
                              : WebDavDelete(child, true);
        all = all && done;
    }
    if (remove_self) all = WebDavDelete(url, false) && all;
    return all;
}

}  // namespace ovix::mp::fs
