#include "util/places/net_entry.h"

#include <arpa/inet.h>

#include <cstdlib>

#include "oxalib/file.h"
#include "util/ids.h"
#include "util/places/url_schemes.h"
#include "util/player_context.h"
#include "util/text.h"

namespace ovix::mp::util {

void UpdateNetEntryId(SNetInfo& entry) {
    if (entry.address.empty()) {
        entry.id = 0;
        entry.kind = 0;
        return;
    }
    std::string upper = entry.address;
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    entry.id = Crc32Hash(upper.data(), upper.size());
    const char* a = entry.address.c_str();
    if (fs::IsFtpUrl(a)) {
        entry.kind = 2;
    } else if (IsSftpUrl(a)) {
        entry.kind = 3;
    } else if (IsHttpUrl(a)) {
        entry.kind = 4;
    } else if (IsMailUrl(a)) {
        entry.kind = 5;
    } else {
        entry.kind = 1;
    }
}

void SetNetEntryAddress(SNetInfo& entry, const std::string& address) {
    entry.address = address;
    UpdateNetEntryId(entry);
}

void SetNetEntryAddressPath(SNetInfo& entry, const std::string& base, const std::string& sub) {
    entry.address = sub.empty() ? base : base + "/" + sub;
    UpdateNetEntryId(entry);
}

void SetNetEntryHostPort(SNetInfo& entry, const std::string& prefix,
                         const sockaddr_storage& address) {
    uint16_t port = 0;
    if (address.ss_family == AF_INET) {
        port = ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    } else if (address.ss_family == AF_INET6) {
        port = ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    }
    entry.address = prefix + AddressText(address) + ":" + std::to_string(port);
    UpdateNetEntryId(entry);
}

void SetNetEntryLogin(SNetInfo& entry, const std::string& text) { entry.login = text; }
void SetNetEntryPassword(SNetInfo& entry, const std::string& text) { entry.password = text; }
void SetNetEntrySshPrivateKey(SNetInfo& entry, const std::string& text) {
    entry.sshPrivateKey = text;
}
void SetNetEntrySshPublicKey(SNetInfo& entry, const std::string& text) {
    entry.sshPublicKey = text;
}

void ResetNetEntry(SNetInfo& entry) {
    entry.id = 0;
    entry.kind = 0;
    entry.address.clear();
    entry.serverText.clear();
    entry.login.clear();
    entry.password.clear();
    entry.sshPrivateKey.clear();
    entry.sshPublicKey.clear();
    entry.connTexts.clear();
    entry.auth = kNetAuthDefault;
    entry.attached = 0;
}

bool IsUnsetNetText(const std::string& text) { return text.empty() || text == "?"; }

namespace {

// Scheme, host and port of an address as the entry look-up compares them.
struct SAddressKey {
    std::string scheme;  // lower case
    std::string host;    // lower case; an IPv6 host keeps its brackets
    uint32_t port = 0;   // the scheme's default when none is written
    std::string path;    // without a trailing '/'; empty for the root
};

uint32_t EntryDefaultPort(const std::string& scheme) {
    static const char* const kSchemes[] = {"http", "https", "ftp", "ftps", "sftp", "smb"};
    static const uint32_t kPorts[] = {80, 443, 21, 990, 22, 445};
    for (size_t i = 0; i < sizeof kPorts / sizeof kPorts[0]; ++i)
        if (scheme == kSchemes[i]) return kPorts[i];
    return 0;
}

bool SplitAddress(const std::string& text, SAddressKey& key) {
    std::string url = text;
    for (char& c : url)
        if (c == '\\') c = '/';
    const size_t scheme_end = url.find("://");
    if (scheme_end == std::string::npos || scheme_end == 0) return false;
    key.scheme = LowerAscii(url.substr(0, scheme_end));
    const size_t start = scheme_end + 3;
    size_t end = url.find_first_of("/?#", start);
    if (end == std::string::npos) end = url.size();
    std::string authority = url.substr(start, end - start);
    const size_t at = authority.rfind('@');
    if (at != std::string::npos) authority.erase(0, at + 1);
    std::string port;
    if (!authority.empty() && authority[0] == '[') {
        const size_t close = authority.find(']');
        if (close == std::string::npos) return false;
        key.host = authority.substr(0, close + 1);
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':') return false;
            port = authority.substr(close + 2);
        }
    } else {
        const size_t colon = authority.find(':');
        key.host = authority.substr(0, colon);
        if (colon != std::string::npos) port = authority.substr(colon + 1);
    }
    key.host = LowerAscii(key.host);
    // An entry without a host keeps "?" (SMB also "0.0.0.0") there: it serves nothing.
    if (key.host.empty() || key.host == "?" || key.host == "0.0.0.0") return false;
    if (port.empty()) {
        key.port = EntryDefaultPort(key.scheme);
    } else {
        if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
            return false;
        key.port = static_cast<uint32_t>(std::stoul(port));
    }
    size_t path_end = url.find_first_of("?#", end);
    if (path_end == std::string::npos) path_end = url.size();
    key.path = url.substr(end, path_end - end);
    while (!key.path.empty() && key.path.back() == '/') key.path.pop_back();
    return true;
}

}  // namespace

bool NetEntryServesUrl(const std::string& entry_address, const std::string& url) {
    SAddressKey have, wanted;
    if (!SplitAddress(entry_address, have) || !SplitAddress(url, wanted)) return false;
    if (have.scheme != wanted.scheme || have.host != wanted.host || have.port != wanted.port)
        return false;
    return have.path.empty() || wanted.path == have.path ||
           (wanted.path.size() > have.path.size() &&
            wanted.path.compare(0, have.path.size(), have.path) == 0 &&
            wanted.path[have.path.size()] == '/');
}

const SNetInfo* FindNetEntryByAddress(const NetInfoList& entries, const std::string& url,
                                      uint32_t kind) {
    for (const SNetInfo& entry : entries)
        if ((kind == 0 || entry.kind == kind) && NetEntryServesUrl(entry.address, url))
            return &entry;
    return nullptr;
}

int SubnetPrefixLength(const std::string& address) {
    const size_t slash = address.find('/');
    if (slash == std::string::npos || address.find('/', slash + 1) != std::string::npos) return -1;
    in_addr base{};
    if (::inet_pton(AF_INET, address.substr(0, slash).c_str(), &base) != 1) return -1;
    const std::string mask = address.substr(slash + 1);
    if (mask.empty()) return -1;
    if (mask.find_first_not_of("0123456789") == std::string::npos) {
        if (mask.size() > 2) return -1;
        const int bits = std::atoi(mask.c_str());
        return bits >= 1 && bits <= 32 ? bits : -1;
    }
    in_addr m{};
    if (::inet_pton(AF_INET, mask.c_str(), &m) != 1) return -1;
    const uint32_t word = ntohl(m.s_addr);
    int bits = 0;
    while (bits < 32 && (word & (0x80000000u >> bits)) != 0) ++bits;
    // A mask is its ones first: anything after the first zero is no mask.
    const uint32_t ones = bits == 0 ? 0 : ~(0xFFFFFFFFu >> bits);
    return bits >= 1 && word == ones ? bits : -1;
}

bool FetchUrlText(std::string& out, const char* url) {
    const ovix::auto_deref_ptr<ovix::IFile> file(MediaSources().OpenFile(url, "rb"));
    if (!file) return false;
    out.clear();
    char c = 0;
    while (out.size() < 65535) {
        if (file->Read(&c, 1) != 1) {
            // A transfer cut off by its server is no text, however it reads.
            if (file->GetError() != 0) out.clear();
            break;
        }
        if (c == '\0') break;
        out.push_back(c);
    }
    return !out.empty();
}

}  // namespace ovix::mp::util
