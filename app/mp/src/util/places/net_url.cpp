#include "util/places/net_url.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "util/places/url_coding.h"
#include "util/text.h"

namespace ovix::mp::util {

namespace {

std::mutex g_entries_mutex;  // guards g_entries and g_url_logins
NetInfoList g_entries;
NetInfoList g_url_logins;

// A URL login serves what a saved entry for its server serves.
bool ServedByEntry(const SNetInfo& entry, const SNetInfo& login) {
    return NetEntryServesUrl(NetEntryUrl(entry), login.address);
}

}  // namespace

bool SplitNetUrl(const std::string& url, SNetUrl& out) {
    out = SNetUrl{};
    if (url.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) return false;
    const size_t colon = url.find("://");
    if (colon == std::string::npos || colon == 0) return false;
    out.scheme = LowerAscii(url.substr(0, colon));
    const size_t start = colon + 3;
    size_t end = url.find('/', start);
    if (end == std::string::npos) end = url.size();
    std::string authority = url.substr(start, end - start);
    out.path = end < url.size() ? url.substr(end) : "/";
    const size_t at = authority.rfind('@');
    if (at != std::string::npos) {
        out.credentials = authority.substr(0, at);
        authority.erase(0, at + 1);
    }
    size_t port_colon = std::string::npos;
    if (!authority.empty() && authority[0] == '[') {
        const size_t close = authority.find(']');
        if (close == std::string::npos) return false;
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':') return false;
            port_colon = close + 1;
        }
    } else {
        port_colon = authority.rfind(':');
    }
    if (port_colon != std::string::npos) {
        const std::string digits = authority.substr(port_colon + 1);
        authority.erase(port_colon);
        if (!digits.empty()) {
            if (digits.size() > 5 || !std::all_of(digits.begin(), digits.end(),
                                                  [](char c) { return c >= '0' && c <= '9'; }))
                return false;
            const long value = std::strtol(digits.c_str(), nullptr, 10);
            if (value <= 0 || value > 65535) return false;
            out.port = static_cast<uint16_t>(value);
        }
    }
    out.host = authority;
    return true;
}

uint16_t DefaultPortOf(const std::string& scheme) {
    const std::string s = LowerAscii(scheme);
    if (s == "ftp") return 21;
    if (s == "ftps") return 990;
    if (s == "sftp") return 22;
    if (s == "http") return 80;
    if (s == "https") return 443;
    if (s == "smb") return 445;
    return 0;
}

std::string ServerKeyOf(const SNetUrl& url) {
    std::string key = url.scheme + "://" + LowerAscii(url.host);
    if (url.port != 0) key += ":" + std::to_string(url.port);
    return key;
}

std::string ChildUrl(const std::string& folder, const std::string& name) {
    std::string child = folder;
    if (child.empty() || child.back() != '/') child += '/';
    return child += name;
}

bool TakeUrlLogin(std::string& url, std::string& login, std::string& password,
                  bool* password_given) {
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos) return false;
    const size_t start = scheme + 3;
    const size_t end = std::min(url.find_first_of("/?#", start), url.size());
    const size_t at = url.rfind('@', end - 1);
    if (at == std::string::npos || at < start) return false;
    const std::string written = url.substr(start, at - start);
    const size_t colon = written.find(':');
    const std::string user = written.substr(0, colon);
    const std::string secret =
        colon == std::string::npos ? std::string() : written.substr(colon + 1);
    UrlDecode(login, user.data(), user.size(), false);
    UrlDecode(password, secret.data(), secret.size(), false);
    if (password_given != nullptr) *password_given = colon != std::string::npos;
    url.erase(start, at + 1 - start);
    return true;
}

bool IsLoginScheme(const std::string& url) {
    const size_t colon = url.find("://");
    if (colon == std::string::npos) return false;
    const std::string scheme = LowerAscii(url.substr(0, colon));
    return scheme == "smb" || scheme == "sftp" || scheme == "ftp" || scheme == "ftps" ||
           scheme == "http" || scheme == "https";
}

std::string NetEntryUrl(const SNetInfo& entry) {
    // The account form stores an SMB host as its name alone ("nas",
    // "nas\music"): it serves the smb:// URLs of that host.
    if (entry.kind != 1 || entry.address.find("://") != std::string::npos) return entry.address;
    std::string own = entry.address;
    std::replace(own.begin(), own.end(), '\\', '/');
    return "smb://" + own;
}

void PutUrlLogin(const std::string& url, const std::string& login, const std::string& password) {
    SNetUrl split;
    if (!SplitNetUrl(url, split) || split.host.empty()) return;
    SNetInfo entry;
    SetNetEntryAddress(entry, ServerKeyOf(split));
    if (entry.id == 0) return;
    entry.login = login;
    entry.password = password;
    std::lock_guard<std::mutex> lock(g_entries_mutex);
    g_url_logins.remove_if([&](const SNetInfo& known) { return known.id == entry.id; });
    g_url_logins.push_back(std::move(entry));
}

std::optional<SNetInfo> FindUrlLogin(const std::string& url) {
    std::lock_guard<std::mutex> lock(g_entries_mutex);
    for (const SNetInfo& login : g_url_logins)
        if (NetEntryServesUrl(login.address, url)) return login;
    return std::nullopt;
}

std::string TakeUrlLoginForRun(const std::string& url) {
    std::string rest = url;
    std::string login, password;
    bool password_given = false;
    if (!IsLoginScheme(rest) || !TakeUrlLogin(rest, login, password, &password_given)) return url;
    // A user name alone ("sftp://me@nas/...") leaves a saved account of the
    // server (its password, its key) in place.
    if (!login.empty() && (password_given || !FindSavedNetEntryForUrl(rest)))
        PutUrlLogin(rest, login, password);
    return rest;
}

void ForgetUrlLogins() {
    std::lock_guard<std::mutex> lock(g_entries_mutex);
    g_url_logins.clear();
}

void PutKnownNetEntry(const SNetInfo& entry) {
    std::lock_guard<std::mutex> lock(g_entries_mutex);
    // The saved entry is what the user set for its server now.
    g_url_logins.remove_if([&](const SNetInfo& login) { return ServedByEntry(entry, login); });
    for (SNetInfo& known : g_entries) {
        if (known.id == entry.id) {
            known = entry;
            return;
        }
    }
    g_entries.push_back(entry);
}

void RemoveKnownNetEntry(uint32_t id) {
    std::lock_guard<std::mutex> lock(g_entries_mutex);
    g_entries.remove_if([id](const SNetInfo& entry) { return entry.id == id; });
}

NetInfoList KnownNetEntries() {
    std::lock_guard<std::mutex> lock(g_entries_mutex);
    return g_entries;
}

std::optional<SNetInfo> FindNetEntryForUrl(const std::string& url) {
    if (std::optional<SNetInfo> login = FindUrlLogin(url)) return login;
    return FindSavedNetEntryForUrl(url);
}

std::optional<SNetInfo> FindSavedNetEntryForUrl(const std::string& url) {
    SNetUrl split;
    if (!SplitNetUrl(url, split) || split.host.empty()) return std::nullopt;
    SNetInfo probe;
    SetNetEntryAddress(probe, url.substr(0, url.find("://") + 3) + split.host +
                                  (split.port != 0 ? ":" + std::to_string(split.port) : ""));
    NetInfoList entries = KnownNetEntries();
    entries.sort([](const SNetInfo& a, const SNetInfo& b) { return a.id < b.id; });
    for (const SNetInfo& entry : entries)
        if (entry.id == probe.id && NetEntryServesUrl(entry.address, url)) return entry;
    for (const SNetInfo& entry : entries)
        if (entry.kind == probe.kind && NetEntryServesUrl(entry.address, url)) return entry;
    return std::nullopt;
}

}  // namespace ovix::mp::util
