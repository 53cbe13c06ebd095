#include "services/lost_servers.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <utility>
#include <vector>

#include "oxalib/thread.h"

namespace ovix::mp::util {

namespace {

constexpr size_t kHostsKept = 16;

std::mutex g_mutex;  // guards g_lost
// Each lost host with the time its loss was last noted, latest last.
std::vector<std::pair<std::string, int64_t>> g_lost;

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
    if (!host.empty() && host.front() == '[') {
        const size_t close = host.find(']');
        host = close == std::string::npos ? std::string() : host.substr(1, close - 1);
    } else if (const size_t colon = host.find(':'); colon != std::string::npos) {
        host.erase(colon);
    }
    std::transform(host.begin(), host.end(), host.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return host;
}

void NoteLostServer(const std::string& url) {
    std::string host = UrlHost(url);
    if (host.empty()) return;
    const int64_t now = static_cast<int64_t>(oxa::time::monotonic_ms());
    std::lock_guard<std::mutex> lock(g_mutex);
    g_lost.erase(std::remove_if(g_lost.begin(), g_lost.end(),
                                [&](const auto& lost) { return lost.first == host; }),
                 g_lost.end());
    if (g_lost.size() >= kHostsKept) g_lost.erase(g_lost.begin());
    g_lost.emplace_back(std::move(host), now);
}

bool ServerLostSince(const std::string& url, int64_t since_ms) {
    const std::string host = UrlHost(url);
    if (host.empty()) return false;
    std::lock_guard<std::mutex> lock(g_mutex);
    for (const auto& [lost, at] : g_lost)
        if (lost == host && at >= since_ms) return true;
    return false;
}

}  // namespace ovix::mp::util
