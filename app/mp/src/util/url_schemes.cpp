/*
 * Sorts paths and URLs by their leading scheme, without opening or resolving anything. The scheme
 * tests compare prefixes through StartsWithAny, which answers false for null. ClassifyUrl and
 * GetRemoteSourceKind try these tests in turn and the first match decides; the second also asks
 * MediaSources() whether the path is accepted. IsLocalNetStreamUrl goes further and cuts the host
 * out of the URL to test its address range.
 */
#include "util/url_schemes.h"

#include <arpa/inet.h>

#include <cstring>

#include "oxalib/text.h"
#include "util/player_context.h"

namespace ovix::mp::util {

namespace {

// Scheme names are ASCII; a null text has no scheme.
bool StartsWithAny(const char* text, std::initializer_list<const char*> prefixes) {
    if (text == nullptr) return false;
    for (const char* prefix : prefixes) {
        if (oxa::strings::starts_with_nocase(text, prefix)) return true;
    }
    return false;
}

// True for the private and local ranges: IPv4 0/8, 10/8, 127/8, 172.16/12,
// 169.254/16, 192.168/16; IPv6 loopback and fd00::/8.
bool IsPrivateHost(const std::string& host) {
    in_addr v4{};
    // A host name matches neither address form and returns false: inet_pton parses numeric
    // addresses and looks nothing up.
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) {
        const uint32_t a = ntohl(v4.s_addr);
        const uint32_t first = a >> 24;
        // The address is in host order here, so the top byte is the first octet. The 0xFFF00000
        // mask keeps 12 bits, which lets second octets 16 to 31 match 172.16/12.
        return first == 0 || first == 10 || first == 127 || (a & 0xFFF00000u) == 0xAC100000u ||
               (a & 0xFFFF0000u) == 0xA9FE0000u || (a & 0xFFFF0000u) == 0xC0A80000u;
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
        static const uint8_t kLoopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
        return std::memcmp(v6.s6_addr, kLoopback, 16) == 0 || v6.s6_addr[0] == 0xFD;
    }
    return false;
}

}  // namespace

bool IsStreamingSchemeUrl(const char* text) {
    return StartsWithAny(text, {"rtp://", "rtsp://", "rtmp://", "mms://", "mmsh://", "mmst://",
                                "applehttp://", "hls://", "udp://", "tcp://"});
}

bool IsNetStreamUrl(const char* text) {
    return StartsWithAny(text, {"http://", "https://"}) || IsStreamingSchemeUrl(text);
}

bool IsLocalNetStreamUrl(const char* text) {
    if (!IsNetStreamUrl(text)) return false;
    const char* slashes = std::strstr(text, "//");
    if (slashes == nullptr) return false;
    std::string rest(slashes + 2);
    // The authority ends at the first '/', '?' or '#'; a login before '@' is
    // not part of the host.
    rest = rest.substr(0, rest.find_first_of("/?#"));
    // Searches from the end, so that an '@' inside the login does not become the start of the
    // host.
    const std::size_t at = rest.rfind('@');
    if (at != std::string::npos) rest.erase(0, at + 1);
    std::string host;
    // An IPv6 literal contains colons, so it must be taken from its brackets and not cut at the
    // first ':' as a port would be. The scope after '%' is removed because inet_pton does not
    // accept it.
    if (!rest.empty() && rest[0] == '[') {
        const std::size_t close = rest.find(']');
        if (close == std::string::npos) return false;
        host = rest.substr(1, close - 1);
        const std::size_t scope = host.find('%');
        if (scope != std::string::npos) host.resize(scope);
    } else {
        host = rest.substr(0, rest.find(':'));
    }
    return IsPrivateHost(host);
}

bool IsMailUrl(const char* text) {
    return StartsWithAny(text, {"pop3s://", "imaps://", "pop3://", "imap://"});
}
bool IsUpnpUrl(const char* text) { return StartsWithAny(text, {"upnp://"}); }
bool IsSmbUrl(const char* text) { return StartsWithAny(text, {"smb://"}); }
bool IsSftpUrl(const char* text) { return StartsWithAny(text, {"sftp://"}); }
bool IsHttpUrl(const char* text) { return StartsWithAny(text, {"http://", "https://"}); }

// The numbers equal ESourceKind 1 to 5. A path outside these schemes returns 0 before
// MediaSources() is asked, so -1 means a known scheme whose path was refused.
int GetRemoteSourceKind(const std::string& path) {
    const char* p = path.c_str();
    int kind = 0;
    if (IsSmbUrl(p)) {
        kind = 1;
    } else if (IsUpnpUrl(p)) {
        kind = 2;
    } else if (fs::IsFtpUrl(p)) {
        kind = 3;
    } else if (IsSftpUrl(p)) {
        kind = 4;
    } else if (IsHttpUrl(p)) {
        kind = 5;
    } else {
        return 0;
    }
    return MediaSources().AcceptsRemotePath(kind, path) ? kind : -1;
}

}  // namespace ovix::mp::util

namespace ovix::mp::fs {

using util::StartsWithAny;

int ClassifyUrl(const char* path) {
    if (path == nullptr || *path == '\0') return kSourceNone;
    // The first match decides: the place schemes never reach the later tests.
    if (IsUwpUrl(path)) return kSourcePlaces;
    if (IsITunesUrl(path)) return kSourceDeviceLibrary;
    if (IsIDocUrl(path)) return kSourceDocuments;
    if (IsUsdUrl(path)) return kSourceUsb;
    if (util::IsSmbUrl(path)) return kSourceSmb;
    if (util::IsUpnpUrl(path)) return kSourceUpnp;
    if (IsFtpUrl(path)) return kSourceFtp;
    if (util::IsSftpUrl(path)) return kSourceSftp;
    // Only these streaming schemes are web sources; "mms://", "hls://" and
    // the others are local names.
    if (util::IsHttpUrl(path) ||
        StartsWithAny(path, {"rtsp://", "rtmp://", "mmsh://", "mmst://", "applehttp://"}))
        return kSourceHttp;
    if (util::IsMailUrl(path)) return kSourceMail;
    return kSourceLocal;
}

// Relies on the five network kinds being numbered without a gap from kSourceSmb to kSourceHttp.
bool IsNetworkKind(int kind) { return kind >= kSourceSmb && kind <= kSourceHttp; }

char GetPathSeparator(const char* path) { return util::IsSmbUrl(path) ? '\\' : '/'; }

bool IsFtpUrl(const char* text) { return StartsWithAny(text, {"ftp://", "ftps://"}); }

bool IsITunesUrl(const char* text) { return StartsWithAny(text, {"itunes://"}); }

bool IsUwpUrl(const char* text) { return StartsWithAny(text, {"uwpm://", "uwpd://", "uwps://"}); }

bool IsIDocUrl(const char* text) { return StartsWithAny(text, {"idoc://"}); }

bool IsUsdUrl(const char* text) {
    // The prefix match proves that three characters exist, so text[3] is at worst the terminator,
    // and the digit test then stops before text + 4 is read.
    return StartsWithAny(text, {"usd"}) && text[3] >= '0' && text[3] <= '7' &&
           std::strncmp(text + 4, "://", 3) == 0;
}

}  // namespace ovix::mp::fs
