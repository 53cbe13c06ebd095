#include "services/lost_servers.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "oxalib/thread.h"

namespace ovix::mp::util {

namespace {

constexpr size_t kHostsKept = 16;

std::mutex g_mutex;  // guards g_lost and g_servers
// Each lost host with the time its loss was last noted, latest last.
std::vector<std::pair<std::string, int64_t>> g_lost;
// A media server's UDN (lower case) with the host its tracks are read from
// and its name, latest last.
struct SServer {
    std::string udn;
    std::string host;
    std::string name;
};
std::vector<SServer> g_servers;

std::string Lower(std::string text) {
    // The character goes through unsigned char because tolower is undefined for negative values,
    // which bytes of UTF-8 text can be.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The UDN of a "upnp://UDN/..." URL, lower case; empty for another text.
std::string UdnOf(const std::string& url) {
    constexpr std::string_view kScheme = "upnp://";
    if (url.size() <= kScheme.size() || Lower(url.substr(0, kScheme.size())) != kScheme) return {};
    const size_t end = url.find_first_of("/\\", kScheme.size());
    return Lower(url.substr(kScheme.size(),
                            end == std::string::npos ? std::string::npos : end - kScheme.size()));
}

// The host reads of `url` go to: a media server's noted one. Under g_mutex.
std::string ReadHostLocked(const std::string& url) {
    const std::string udn = UdnOf(url);
    if (udn.empty()) return UrlHost(url);
    for (const SServer& server : g_servers)
        if (server.udn == udn) return server.host;
    // An unknown media server has no host to compare, so the UDN is not passed off as one.
    return {};
}

}  // namespace

std::string UrlHost(const std::string& url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos) return {};
    size_t from = scheme + 3;
    size_t end = url.find_first_of("/\\?#", from);
    if (end == std::string::npos) end = url.size();
    // A login before the host ends at its last '@'.
    const size_t at = url.rfind('@', end == 0 ? 0 : end - 1);
    if (at != std::string::npos && at >= from) from = at + 1;
    std::string host = url.substr(from, end - from);
    // Brackets hold an IPv6 address whose own colons must survive the port cut: "[fe80::1]:445"
    // gives "fe80::1". Without a closing bracket the host is empty.
    if (!host.empty() && host.front() == '[') {
        const size_t close = host.find(']');
        host = close == std::string::npos ? std::string() : host.substr(1, close - 1);
    } else if (const size_t colon = host.find(':'); colon != std::string::npos) {
        host.erase(colon);
    }
    return Lower(std::move(host));
}

void NoteLostServer(const std::string& url) {
    std::string host = UrlHost(url);
    if (host.empty()) return;
    const int64_t now = static_cast<int64_t>(oxa::time::monotonic_ms());
    std::lock_guard<std::mutex> lock(g_mutex);
    // An older entry for the host goes first, so a repeated loss moves it to the end with a new
    // time and pushes no other host out.
    g_lost.erase(std::remove_if(g_lost.begin(), g_lost.end(),
                                [&](const auto& lost) { return lost.first == host; }),
                 g_lost.end());
    if (g_lost.size() >= kHostsKept) g_lost.erase(g_lost.begin());
    g_lost.emplace_back(std::move(host), now);
}

bool ServerLostSince(const std::string& url, int64_t since_ms) {
    std::lock_guard<std::mutex> lock(g_mutex);
    const std::string host = ReadHostLocked(url);
    if (host.empty()) return false;
    // The bound is inclusive: a loss noted at 5000 counts for `since_ms` 5000 but not for 5001.
    for (const auto& [lost, at] : g_lost)
        if (lost == host && at >= since_ms) return true;
    return false;
}

void NoteServerOfUrl(const std::string& url, const std::string& read_url, const std::string& name) {
    std::string udn = UdnOf(url);
    std::string host = UrlHost(read_url);
    // Both halves are needed; otherwise an earlier entry for the server stays untouched.
    if (udn.empty() || host.empty()) return;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_servers.erase(std::remove_if(g_servers.begin(), g_servers.end(),
                                   [&](const SServer& server) { return server.udn == udn; }),
                    g_servers.end());
    if (g_servers.size() >= kHostsKept) g_servers.erase(g_servers.begin());
    g_servers.push_back({std::move(udn), std::move(host), name});
}

std::string ServerName(const std::string& url) {
    const std::string udn = UdnOf(url);
    // Other URLs need no table, so they are answered without taking the lock.
    if (udn.empty()) return UrlHost(url);
    std::lock_guard<std::mutex> lock(g_mutex);
    for (const SServer& server : g_servers)
        if (server.udn == udn) return server.name.empty() ? server.host : server.name;
    return {};
}

}  // namespace ovix::mp::util
