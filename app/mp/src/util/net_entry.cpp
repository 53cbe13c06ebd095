/*
 * Fills in and clears saved network entries, keeping an entry's id and kind in step with its
 * address. The three address setters store the text and then call UpdateNetEntryId; code that
 * writes the address directly has to call it too. The login, password and key setters leave id and
 * kind alone, since neither is derived from them. FetchUrlText stands apart and reads a short text
 * through the media sources.
 */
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
        // Any address the four tests above turn down.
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
    // Stays 0 for a family other than IPv4 and IPv6, and the address then ends in ":0".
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
    // Reading ends at 65535 bytes, at a zero byte or when a read gives nothing; what came before
    // is kept.
    char c = 0;
    while (out.size() < 65535 && file->Read(&c, 1) == 1 && c != '\0') out.push_back(c);
    file->Release();
    return !out.empty();
}

}  // namespace ovix::mp::util
