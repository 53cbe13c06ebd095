#include "shares/web_files.h"

#include <curl/curl.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "services/app_log.h"
#include "services/curl_sockets.h"
#include "util/places/url_schemes.h"
#include "util/steady_ms.h"
#include "util/text.h"

namespace ovix::mp::fs {

namespace {

// Written only by the start and stop path; readers on other threads only
// test it before they begin a transfer.
std::atomic<bool> g_running{false};

std::mutex g_ca_mutex;  // guards g_ca_file
std::string g_ca_file;

struct SParkedPair {
    int64_t returned_ms = 0;
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
};
std::mutex g_cache_mutex;  // guards g_cache
std::map<std::string, SParkedPair> g_cache;

void DestroyNow(CURL* easy, CURLM* multi) {
    if (multi != nullptr && easy != nullptr) curl_multi_remove_handle(multi, easy);
    if (easy != nullptr) curl_easy_cleanup(easy);
    if (multi != nullptr) curl_multi_cleanup(multi);
}

// Letting go of a handle that may still hold a logged-in FTP connection ends
// it the polite way: libcurl sends QUIT and waits for the reply, up to the
// response time-out. A server that holds that reply would stall whichever
// thread let the handle go, the main loop among them (a file closed there).
// Those clean-ups run here instead, on a thread of their own that lives while
// it has work.
class CHandleReaper {
public:
    // `easy` is a lone handle (its connection in itself) or out of `multi`
    // already (the connection in the multi handle).
    void Hand(CURL* easy, CURLM* multi) {
        if (easy == nullptr && multi == nullptr) return;
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(SParkedPair{0, easy, multi});
        if (working_) return;
        // The last worker has left its loop; its end is at hand.
        if (worker_.joinable()) worker_.join();
        try {
            worker_ = std::thread([this] { Work(); });
            working_ = true;
        } catch (const std::system_error&) {
            // No thread to be had: the caller waits, as it did.
            const SParkedPair pair = queue_.back();
            queue_.pop_back();
            DestroyNow(pair.easy, pair.multi);
        }
    }

    // Returns once everything handed so far is destroyed, true; or false
    // once `limit_ms` passed with a goodbye still waiting on its server.
    bool Drain(int64_t limit_ms) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!idle_.wait_for(lock, std::chrono::milliseconds(limit_ms),
                            [this] { return !working_; }))
            return false;
        // The worker has left its loop; its end is at hand.
        std::thread worker = std::move(worker_);
        lock.unlock();
        if (worker.joinable()) worker.join();
        return true;
    }

private:
    void Work() {
        for (;;) {
            SParkedPair pair;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (queue_.empty()) {
                    working_ = false;
                    idle_.notify_all();
                    return;
                }
                pair = queue_.front();
                queue_.pop_front();
            }
            DestroyNow(pair.easy, pair.multi);
        }
    }

    std::mutex mutex_;              // guards queue_, working_ and worker_
    std::condition_variable idle_;  // working_ went false
    std::deque<SParkedPair> queue_;
    bool working_ = false;
    std::thread worker_;
};

// Never destroyed: a goodbye left waiting at the stop's bound keeps its
// worker until the process ends, and nothing at the exit waits on it.
CHandleReaper& Reaper() {
    static CHandleReaper* const reaper = new CHandleReaper;
    return *reaper;
}

// The easy handle of a pair has no connection of its own once out of its
// multi handle and goes at once; the multi handle, or a lone handle, goes on
// the reaper's thread.
void DestroyPair(CURL* easy, CURLM* multi) {
    if (multi != nullptr && easy != nullptr) {
        curl_multi_remove_handle(multi, easy);
        curl_easy_cleanup(easy);
        easy = nullptr;
    }
    Reaper().Hand(easy, multi);
}

// True when the connection a lone parked handle kept may carry another
// request: none kept, or one the server has said nothing on since. A server
// that ends idle control connections (pyftpdlib after its timeout, vsftpd's
// idle_session_timeout) sends "421" and closes; libcurl would send the next
// command there and fail, and that failure would count as the server's.
bool KeptConnectionUsable(CURL* easy) {
    curl_socket_t socket = CURL_SOCKET_BAD;
    if (curl_easy_getinfo(easy, CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK ||
        socket == CURL_SOCKET_BAD)
        return true;
    pollfd watch{};
    watch.fd = socket;
    watch.events = POLLIN;
    return poll(&watch, 1, 0) == 0;
}

}  // namespace

void SetWebFilesRunning(int running) { g_running.store(running != 0, std::memory_order_release); }

bool AreWebFilesRunning() { return g_running.load(std::memory_order_acquire); }

bool WebLibraryReady() {
    static const bool ready = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;
    return ready;
}

void SetWebCaFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_ca_mutex);
    g_ca_file = path;
}

std::string GetWebCaFile() {
    std::lock_guard<std::mutex> lock(g_ca_mutex);
    return g_ca_file;
}

namespace {

long CurlUseSsl(ETlsUse tls) {
    switch (tls) {
        case ETlsUse::kTry:
            return CURLUSESSL_TRY;
        case ETlsUse::kRequire:
            return CURLUSESSL_ALL;
        default:
            return CURLUSESSL_NONE;
    }
}

}  // namespace

void SetCurlOptions(CURL* easy, const char* url, ETlsUse tls, bool no_user_agent) {
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    util::ListCurlSocketsForQuit(easy);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    // A redirect chain ends, and never leads to another protocol than the web's.
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 8L);
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https,ftp,ftps");
    curl_easy_setopt(easy, CURLOPT_AUTOREFERER, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, 25L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    const std::string ca = GetWebCaFile();
    if (!ca.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, 25L);
    curl_easy_setopt(easy, CURLOPT_HTTP09_ALLOWED, 1L);
    if (!no_user_agent) curl_easy_setopt(easy, CURLOPT_USERAGENT, "Kestrov/1.0 Dalvik/2.1.0");
    curl_easy_setopt(easy, CURLOPT_USE_SSL, CurlUseSsl(tls));
    // Basic sends the password as it stands: only inside TLS.
    const bool https = util::HasScheme(url, "https://");
    const unsigned long methods = https ? CURLAUTH_ANY : (CURLAUTH_ANY & ~CURLAUTH_BASIC);
    curl_easy_setopt(easy, CURLOPT_HTTPAUTH, methods);
}

uint16_t DefaultPortOf(const std::string& scheme) {
    static const std::map<std::string, uint16_t> kPorts = {
        {"http", 80}, {"https", 443}, {"ftp", 21}, {"ftps", 990},
        {"sftp", 22}, {"smb", 445},   {"dav", 80}, {"davs", 443}};
    const auto it = kPorts.find(util::LowerAscii(scheme));
    return it == kPorts.end() ? 0 : it->second;
}

bool SplitUrl(const std::string& url, SUrlParts& parts) {
    parts = SUrlParts{};
    std::string text = url;
    for (char& c : text)
        if (c == '\\') c = '/';
    // An empty authority ("http:///music") names no server: libcurl would
    // take the path's first segment for the host.
    const size_t authority = text.find("://");
    if (authority != std::string::npos && text.compare(authority + 3, 1, "/") == 0) return false;
    CURLU* u = curl_url();
    if (u == nullptr) return false;
    bool ok =
        curl_url_set(u, CURLUPART_URL, text.c_str(),
                     CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS | CURLU_ALLOW_SPACE) == CURLUE_OK;
    auto part = [&](CURLUPart which, std::string& out) {
        char* value = nullptr;
        if (curl_url_get(u, which, &value, 0) == CURLUE_OK && value != nullptr) out = value;
        curl_free(value);
    };
    if (ok) {
        part(CURLUPART_SCHEME, parts.scheme);
        part(CURLUPART_HOST, parts.host);
        std::string user, password, port;
        part(CURLUPART_USER, user);
        part(CURLUPART_PASSWORD, password);
        if (!user.empty() || !password.empty()) parts.credentials = user + ":" + password;
        part(CURLUPART_PORT, port);
        if (!port.empty())
            parts.port = static_cast<uint16_t>(std::strtoul(port.c_str(), nullptr, 10));
        part(CURLUPART_PATH, parts.path);
        if (parts.path.empty()) parts.path = "/";
        parts.scheme = util::LowerAscii(parts.scheme);
        parts.host = util::LowerAscii(parts.host);
        ok = !parts.host.empty();
    }
    curl_url_cleanup(u);
    return ok;
}

bool GetBaseUrl(const std::string& url, std::string& out) {
    SUrlParts parts;
    if (!SplitUrl(url, parts)) return false;
    out = parts.scheme + "://" + parts.host;
    return true;
}

bool ComposeUrl(const std::string& scheme, const std::string& credentials, const std::string& host,
                uint16_t port, const std::string& path, std::string& out) {
    if (scheme.empty() || host.empty()) return false;
    std::string url = scheme + "://";
    if (!credentials.empty()) url += credentials + "@";
    url += host;
    if (port != 0) url += ":" + std::to_string(port);
    if (!path.empty() && path != "/") url += path.front() == '/' ? path : "/" + path;
    out = std::move(url);
    return true;
}

std::string UrlWithoutCredentials(const std::string& url) {
    const size_t authority = url.find("://");
    if (authority == std::string::npos) return url;
    const size_t start = authority + 3;
    size_t end = url.find_first_of("/?#", start);
    if (end == std::string::npos) end = url.size();
    const size_t at = url.rfind('@', end);
    if (at == std::string::npos || at < start) return url;
    return url.substr(0, start) + url.substr(at + 1);
}

std::string HandleKeyOf(const std::string& url) {
    SUrlParts parts;
    if (!SplitUrl(url, parts)) return {};
    const uint16_t port = parts.port != 0 ? parts.port : DefaultPortOf(parts.scheme);
    return parts.scheme + "://" + parts.host + ":" + std::to_string(port);
}

bool TakeWebHandle(const std::string& key, CURL** easy, CURLM** multi) {
    {
        std::lock_guard<std::mutex> lock(g_cache_mutex);
        const auto it = g_cache.find(key);
        if (key.empty() || it == g_cache.end()) return false;
        *easy = it->second.easy;
        *multi = it->second.multi;
        g_cache.erase(it);
    }
    // A pair's connection lives in its multi handle, which checks it again
    // on the next transfer; a lone handle's is checked here (outside the
    // lock: the cleanup may wait on the peer).
    if (*multi == nullptr && !KeptConnectionUsable(*easy)) {
        DestroyPair(*easy, nullptr);
        *easy = nullptr;
        return false;
    }
    return true;
}

void ReturnWebHandle(const std::string& key, CURL* easy, CURLM* multi) {
    if (multi != nullptr && easy != nullptr) curl_multi_remove_handle(multi, easy);
    if (key.empty()) {
        DestroyPair(easy, multi);
        return;
    }
    SParkedPair older;
    {
        std::lock_guard<std::mutex> lock(g_cache_mutex);
        SParkedPair& slot = g_cache[key];
        older = slot;
        slot = SParkedPair{util::SteadyMs(), easy, multi};
    }
    // The newest pair stays (its connection is the freshest); the older goes,
    // outside the lock: a cleanup may close a connection, which waits on the
    // peer.
    DestroyPair(older.easy, older.multi);
}

void RefreshTakenHandle(CURL* easy, const std::string& credentials, uint16_t port, ETlsUse tls) {
    curl_easy_setopt(easy, CURLOPT_USERPWD, credentials.empty() ? nullptr : credentials.c_str());
    curl_easy_setopt(easy, CURLOPT_PORT, static_cast<long>(port));
    curl_easy_setopt(easy, CURLOPT_USE_SSL, CurlUseSsl(tls));
}

size_t SweepWebHandles(int64_t max_age_ms) {
    std::vector<SParkedPair> old;
    size_t left = 0;
    {
        std::lock_guard<std::mutex> lock(g_cache_mutex);
        const int64_t now = util::SteadyMs();
        for (auto it = g_cache.begin(); it != g_cache.end();) {
            if (max_age_ms == 0 || now - it->second.returned_ms > max_age_ms) {
                old.push_back(it->second);
                it = g_cache.erase(it);
            } else {
                ++it;
            }
        }
        left = g_cache.size();
    }
    // Outside the lock, so that no return waits on a goodbye.
    for (const SParkedPair& pair : old) DestroyPair(pair.easy, pair.multi);
    return left;
}

void DiscardWebHandles(CURL* easy, CURLM* multi) { DestroyPair(easy, multi); }

namespace {
// A lone handle keeps its connection in itself, a pair's lives in its multi
// handle: moving an easy handle into a multi handle, or out of one, drops the
// connection it had. Lone handles and pairs of one server therefore park
// apart, so that listings and file reads interleaved in a scan each go on on
// their own logged-in connection.
std::string LoneSlotOf(const std::string& key) { return key.empty() ? key : key + " lone"; }
}  // namespace

CURL* TakeWebHandle(const std::string& key) {
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    if (!TakeWebHandle(LoneSlotOf(key), &easy, &multi)) return nullptr;
    // Parked, the easy handle left its multi handle already.
    if (multi != nullptr) curl_multi_cleanup(multi);
    return easy;
}

void ReturnWebHandle(const std::string& key, CURL* easy) {
    if (easy != nullptr) ReturnWebHandle(LoneSlotOf(key), easy, nullptr);
}

bool ClearWebHandles(int64_t limit_ms) {
    SweepWebHandles(0);
    // Every connection ended, as the layer's stop and the tests expect; a
    // server that holds back its answer to a goodbye (QUIT waits up to two
    // minutes) does not hold the stop past the bound.
    if (Reaper().Drain(limit_ms)) return true;
    if (oxalcp::CLog* log = util::GetLogger())
        log->information("MP",
                         "web files: a server's goodbye unanswered after %lld ms: its connection "
                         "ends with the program",
                         static_cast<long long>(limit_ms));
    return false;
}

}  // namespace ovix::mp::fs
