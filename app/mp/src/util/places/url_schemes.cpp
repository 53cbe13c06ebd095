/*
 * Answers which scheme a path or URL begins with and what follows from it: a kind of source, a
 * mount slot, a path separator or a private host. HasScheme and HasSchemeW do the matching for
 * 8-bit and 16-bit texts, and the fs half imports both from util. Tests of a whole source kind go
 * through the table of kinds, while the others name their scheme texts here. Root tests add that
 * the text ends right after the scheme. GetRemoteSourceKind alone reaches an installed object, so
 * its answer can change once the media sources are installed.
 */
#include "util/places/url_schemes.h"

#include <arpa/inet.h>

#include <cstring>
#include <initializer_list>

#include "oxalib/text.h"
#include "util/player_context.h"

namespace ovix::mp::util {

namespace {

// Stops at the first match; a null text matches none, because HasScheme refuses it each time.
bool StartsWithAny(const char* text, std::initializer_list<const char*> schemes) {
    for (const char* scheme : schemes) {
        if (HasScheme(text, scheme)) return true;
    }
    return false;
}

// True for the private and local ranges: IPv4 0/8, 10/8, 127/8, 172.16/12,
// 169.254/16, 192.168/16; IPv6 loopback and fd00::/8.
bool IsPrivateHost(const std::string& host) {
    in_addr v4{};
    // inet_pton takes numeric addresses only and looks up no names, so "localhost" or "nas.local"
    // fails both parses and counts as not private.
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) {
        // Host byte order puts the first octet in the top byte, which the shift and the masks
        // below rely on.
        const uint32_t a = ntohl(v4.s_addr);
        const uint32_t first = a >> 24;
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

bool HasScheme(const char* text, const char* scheme) {
    if (text == nullptr) return false;
    // Stops at the end of the shorter text: the terminator never equals a
    // scheme character.
    for (; *scheme != '\0'; ++text, ++scheme) {
        // Scheme texts are small ASCII letters and signs: only A to Z fold.
        const char c = *text >= 'A' && *text <= 'Z' ? static_cast<char>(*text + 32) : *text;
        if (c != *scheme) return false;
    }
    return true;
}

bool HasSchemeW(const unsigned short* text, const char* scheme) {
    if (text == nullptr) return false;
    for (; *scheme != '\0'; ++text, ++scheme) {
        // The end of the text is tested before the mapping, so a short text ends the loop here and
        // nothing past its terminator is read.
        if (*text == 0) return false;
        const auto lower = static_cast<unsigned short>(oxa::strings::char_to_lower(*text));
        if (lower != static_cast<unsigned char>(*scheme)) return false;
    }
    return true;
}

bool IsStreamingSchemeUrl(const char* text) {
    return StartsWithAny(text, {"rtp://", "rtsp://", "rtmp://", "mms://", "mmsh://", "mmst://",
                                "applehttp://", "hls://", "udp://", "tcp://"});
}

bool IsNetStreamUrl(const char* text) {
    return StartsWithAny(text, {"http://", "https://"}) || IsStreamingSchemeUrl(text);
}

bool IsLocalNetStreamUrl(const char* text) {
    // This test also turns away null, which strstr must not be given.
    if (!IsNetStreamUrl(text)) return false;
    const char* slashes = std::strstr(text, "//");
    if (slashes == nullptr) return false;
    std::string rest(slashes + 2);
    // The authority ends at the first '/', '?' or '#'; a login before '@' is
    // not part of the host.
    rest = rest.substr(0, rest.find_first_of("/?#"));
    const std::size_t at = rest.rfind('@');
    if (at != std::string::npos) rest.erase(0, at + 1);
    std::string host;
    // A bracketed IPv6 address holds colons itself, so it must be taken out before the cut at the
    // port's ':' is tried.
    if (!rest.empty() && rest[0] == '[') {
        const std::size_t close = rest.find(']');
        if (close == std::string::npos) return false;
        host = rest.substr(1, close - 1);
        // inet_pton refuses an address with a zone suffix such as "%en0", so the suffix goes
        // first.
        const std::size_t scope = host.find('%');
        if (scope != std::string::npos) host.resize(scope);
    } else {
        // Without a port, find gives npos and substr keeps the whole rest. An empty host parses as
        // no address and gives false.
        host = rest.substr(0, rest.find(':'));
    }
    return IsPrivateHost(host);
}

std::string GetUrlHost(const std::string& url) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos) return url;
    const std::size_t host = scheme + 3;
    const std::size_t end = url.find('/', host);
    return url.substr(host, end == std::string::npos ? std::string::npos : end - host);
}

bool IsWebOrStreamUrl(const char* text) { return fs::HasKindScheme(fs::kSourceHttp, text); }

bool IsMailUrl(const char* text) { return fs::HasKindScheme(fs::kSourceMail, text); }
bool IsUpnpUrl(const char* text) { return fs::HasKindScheme(fs::kSourceUpnp, text); }
bool IsSmbUrl(const char* text) { return fs::HasKindScheme(fs::kSourceSmb, text); }
bool IsSftpUrl(const char* text) { return fs::HasKindScheme(fs::kSourceSftp, text); }
// Narrower than the web kind, which also covers streaming schemes; GetRemoteSourceKind needs this
// difference.
bool IsHttpUrl(const char* text) { return StartsWithAny(text, {"http://", "https://"}); }

int GetRemoteSourceKind(const std::string& path) {
    const int kind = fs::ClassifyUrl(path.c_str());
    // Of the web kind only the web servers: a stream is no remote source.
    if (!fs::IsNetworkKind(kind) || (kind == fs::kSourceHttp && !IsHttpUrl(path.c_str()))) return 0;
    // -1 keeps a refused network path apart from 0, which means no remote source at all. The
    // default media sources accept nothing, so until others are installed a path that gets this
    // far gives -1.
    return MediaSources().AcceptsRemotePath(kind, path) ? kind : -1;
}

}  // namespace ovix::mp::util

namespace ovix::mp::fs {

using util::HasScheme;
using util::HasSchemeW;

namespace {

// The index is the slot number. Each text must be lower case for HasScheme and kMountPrefixLength
// characters long for IsUsdRoot. A larger kMountSlotCount needs more entries here, as the array
// would otherwise end in null pointers that the slot loops dereference.
constexpr const char* kUsdPrefixes[kMountSlotCount] = {
    "usd0://", "usd1://", "usd2://", "usd3://", "usd4://", "usd5://", "usd6://", "usd7://",
};

// The whole text is the scheme: the prefix test, then nothing after it.
bool IsSchemeRoot(const char* text, const char* scheme) {
    // The prefix test must come first: it rules out null and proves that the text reaches the
    // index read next.
    return HasScheme(text, scheme) && text[std::strlen(scheme)] == '\0';
}

}  // namespace

bool IsLocalUrl(const char* path) {
    const int kind = ClassifyUrl(path);
    // A negative kind is replaced by kSourceLocal, so a path that ClassifyUrl gives no kind counts
    // as local.
    return IsLocalKind(kind < 0 ? kSourceLocal : kind);
}
char GetPathSeparator(const char* path) { return util::IsSmbUrl(path) ? '\\' : '/'; }
char GetPathSeparatorW(const unsigned short* path) {
    return HasSchemeW(path, "smb://") ? '\\' : '/';
}

bool IsFtpUrl(const char* text) { return HasKindScheme(kSourceFtp, text); }

bool IsITunesUrl(const char* text) { return HasKindScheme(kSourceDeviceLibrary, text); }
// The 16-bit tests here spell their schemes out instead of asking the table of kinds, so a scheme
// changed in the table must be changed here too.
bool IsITunesUrlW(const unsigned short* text) { return HasSchemeW(text, "itunes://"); }
bool IsITunesRoot(const char* text) { return IsSchemeRoot(text, "itunes://"); }
bool IsIDocUrl(const char* text) { return HasKindScheme(kSourceDocuments, text); }
bool IsIDocUrlW(const unsigned short* text) { return HasSchemeW(text, "idoc://"); }
bool IsIDocRoot(const char* text) { return IsSchemeRoot(text, "idoc://"); }

bool IsUwpUrl(const char* text) { return HasKindScheme(kSourcePlaces, text); }
// The group is the union of the three 16-bit tests, so a new scheme of this kind has to be added
// here as well as to the table that IsUwpUrl asks.
bool IsUwpUrlW(const unsigned short* text) {
    return IsUwpmUrlW(text) || IsUwpdUrlW(text) || IsUwpsUrlW(text);
}
bool IsUwpsUrl(const char* text) { return HasScheme(text, "uwps://"); }
bool IsUwpsUrlW(const unsigned short* text) { return HasSchemeW(text, "uwps://"); }
bool IsUwpmUrl(const char* text) { return HasScheme(text, "uwpm://"); }
bool IsUwpmUrlW(const unsigned short* text) { return HasSchemeW(text, "uwpm://"); }
bool IsUwpdUrl(const char* text) { return HasScheme(text, "uwpd://"); }
bool IsUwpdUrlW(const unsigned short* text) { return HasSchemeW(text, "uwpd://"); }
bool IsUwpRoot(const char* text) {
    return IsSchemeRoot(text, "uwpm://") || IsSchemeRoot(text, "uwpd://") ||
           IsSchemeRoot(text, "uwps://");
}

int UsdSlotOf(const char* text) {
    for (uint32_t slot = 0; slot < kMountSlotCount; ++slot) {
        if (HasScheme(text, kUsdPrefixes[slot])) return static_cast<int>(slot);
    }
    return -1;
}
int UsdSlotOfW(const unsigned short* text) {
    for (uint32_t slot = 0; slot < kMountSlotCount; ++slot) {
        if (HasSchemeW(text, kUsdPrefixes[slot])) return static_cast<int>(slot);
    }
    return -1;
}
// Slot 0 is a valid mount, hence the comparison with 0 rather than a test for nonzero.
bool IsUsdUrl(const char* text) { return UsdSlotOf(text) >= 0; }
bool IsUsdUrlW(const unsigned short* text) { return UsdSlotOfW(text) >= 0; }
bool IsUsd0Url(const char* text) { return HasScheme(text, kUsdPrefixes[0]); }
bool IsUsd1Url(const char* text) { return HasScheme(text, kUsdPrefixes[1]); }
bool IsUsd2Url(const char* text) { return HasScheme(text, kUsdPrefixes[2]); }
bool IsUsd3Url(const char* text) { return HasScheme(text, kUsdPrefixes[3]); }
bool IsUsd4Url(const char* text) { return HasScheme(text, kUsdPrefixes[4]); }
bool IsUsd5Url(const char* text) { return HasScheme(text, kUsdPrefixes[5]); }
bool IsUsd6Url(const char* text) { return HasScheme(text, kUsdPrefixes[6]); }
bool IsUsd7Url(const char* text) { return HasScheme(text, kUsdPrefixes[7]); }
bool IsUsd0UrlW(const unsigned short* text) { return HasSchemeW(text, kUsdPrefixes[0]); }
bool IsUsd1UrlW(const unsigned short* text) { return HasSchemeW(text, kUsdPrefixes[1]); }
bool IsUsd2UrlW(const unsigned short* text) { return HasSchemeW(text, kUsdPrefixes[2]); }
bool IsUsd3UrlW(const unsigned short* text) { return HasSchemeW(text, kUsdPrefixes[3]); }
bool IsUsd4UrlW(const unsigned short* text) { return HasSchemeW(text, kUsdPrefixes[4]); }
bool IsUsd5UrlW(const unsigned short* text) { return HasSchemeW(text, kUsdPrefixes[5]); }
bool IsUsd6UrlW(const unsigned short* text) { return HasSchemeW(text, kUsdPrefixes[6]); }
bool IsUsd7UrlW(const unsigned short* text) { return HasSchemeW(text, kUsdPrefixes[7]); }
bool IsUsdRoot(const char* text) {
    const int slot = UsdSlotOf(text);
    // A found slot proves that seven characters are there, so index 7 is the terminator or the
    // first character of a path. The order of the two tests matters for null and short texts.
    return slot >= 0 && text[kMountPrefixLength] == '\0';
}

}  // namespace ovix::mp::fs
