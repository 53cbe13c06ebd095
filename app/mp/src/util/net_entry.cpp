#include "util/net_entry.h"

#include "oxalib/file.h"
#include "util/ids.h"
#include "util/player_context.h"
#include "util/url_schemes.h"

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

bool FetchUrlText(std::string& out, const char* url) {
    ovix::IFile* file = MediaSources().OpenFile(url, "rb");
    if (file == nullptr) return false;
    out.clear();
    char c = 0;
    while (out.size() < 65535 && file->Read(&c, 1) == 1 && c != '\0') out.push_back(c);
    file->Release();
    return !out.empty();
}

}  // namespace ovix::mp::util

namespace ovix::mp::util {

namespace {

struct SAddressParts {
    std::string scheme;
    std::string host;
    uint16_t port = 0;
    std::string path;  // "/"-separated, without a trailing "/"
};

std::string LowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

bool SplitNetAddress(const std::string& text, SAddressParts& out) {
    const size_t scheme_end = text.find("://");
    if (scheme_end == std::string::npos || scheme_end == 0) return false;
    out.scheme = LowerAscii(text.substr(0, scheme_end));
    std::string rest = text.substr(scheme_end + 3);
    if (out.scheme == "smb") {
        for (char& c : rest) {
            if (c == '\\') c = '/';
        }
        while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
    }
    const size_t slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    out.path = slash == std::string::npos ? std::string() : rest.substr(slash);
    while (!out.path.empty() && out.path.back() == '/') out.path.pop_back();
    if (const size_t at = authority.rfind('@'); at != std::string::npos) {
        authority.erase(0, at + 1);
    }
    std::string port_text;
    if (!authority.empty() && authority.front() == '[') {
        const size_t close = authority.find(']');
        if (close == std::string::npos) return false;
        out.host = authority.substr(1, close - 1);
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':') return false;
            port_text = authority.substr(close + 2);
        }
    } else if (const size_t colon = authority.find(':'); colon != std::string::npos) {
        out.host = authority.substr(0, colon);
        port_text = authority.substr(colon + 1);
    } else {
        out.host = authority;
    }
    out.host = LowerAscii(out.host);
    if (out.host.empty() || out.host == "?" || out.host == "0.0.0.0") return false;
    out.port = DefaultPortOfScheme(out.scheme);
    if (!port_text.empty()) {
        if (port_text.size() > 5) return false;
        uint32_t port = 0;
        for (char c : port_text) {
            if (c < '0' || c > '9') return false;
            port = port * 10 + static_cast<uint32_t>(c - '0');
        }
        if (port == 0 || port > 65535) return false;
        out.port = static_cast<uint16_t>(port);
    }
    return true;
}

}  // namespace

uint16_t DefaultPortOfScheme(const std::string& scheme) {
    struct SDefault {
        const char* scheme;
        uint16_t port;
    };
    static constexpr SDefault kDefaults[] = {
        {"dav", 80},  {"davs", 443},  {"ftp", 21},  {"ftps", 990},
        {"http", 80}, {"https", 443}, {"sftp", 22}, {"smb", 445},
    };
    const std::string lower = LowerAscii(scheme);
    for (const SDefault& d : kDefaults) {
        if (lower == d.scheme) return d.port;
    }
    return 0;
}

bool NetEntryServesAddress(const std::string& entry_address, const std::string& address) {
    SAddressParts entry;
    SAddressParts wanted;
    if (!SplitNetAddress(entry_address, entry) || !SplitNetAddress(address, wanted)) return false;
    if (entry.scheme != wanted.scheme || entry.host != wanted.host || entry.port != wanted.port) {
        return false;
    }
    if (entry.path.empty()) return true;
    if (wanted.path.size() < entry.path.size()) return false;
    if (wanted.path.compare(0, entry.path.size(), entry.path) != 0) return false;
    return wanted.path.size() == entry.path.size() || wanted.path[entry.path.size()] == '/';
}

}  // namespace ovix::mp::util
