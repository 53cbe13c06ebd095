// The server object: accounts, listening, the accept and task threads, the
// sessions' creation and end, and the two text helpers every session uses.
#include "ftpd/ftp_server.h"

#include <arpa/inet.h>
#include <limits.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <vector>

#include "ftpd/ftp_session.h"
#include "util/files/file_access.h"

namespace ftp_srv_impl {

namespace {

constexpr size_t kMaximumNameBytes = 16;
constexpr size_t kMaximumPasswordBytes = 16;
constexpr size_t kMaximumHomeBytes = 1024;
constexpr int kListenBacklog = 128;
constexpr int kAcceptWaitMs = 1000;

}  // namespace

CFtpServer::CFtpServer() = default;

CFtpServer::~CFtpServer() {
    StopListening();
    {
        std::lock_guard<std::mutex> accounts(account_lock_);
        for (auto& account : accounts_) account->enabled_ = false;
    }
    // Wake every session: its command loop ends and it ends itself.
    {
        std::lock_guard<std::mutex> lock(session_lock_);
        for (auto& session : sessions_) {
            session->Wake();
        }
    }
    {
        std::unique_lock<std::mutex> lock(session_lock_);
        finished_wake_.wait(lock, [this] { return sessions_.empty(); });
        task_stop_ = true;
    }
    finished_wake_.notify_all();
    if (task_thread_.joinable()) task_thread_.join();
    // The task thread stopped; join what it left.
    for (auto& session : finished_)
        if (session->thread_.joinable()) session->thread_.join();
    finished_.clear();
}

bool CFtpServer::CAccountEntry::SetRights(uint32_t bits) {
    if (bits >= 64) return false;
    rights_ = bits;
    return true;
}

bool CFtpServer::SetPassivePortRange(uint32_t first, uint32_t count) {
    if (first == 0 || count == 0 || static_cast<uint64_t>(first) + count > 65535) return false;
    std::lock_guard<std::mutex> lock(server_lock_);
    passive_first_ = first;
    passive_count_ = count;
    return true;
}

void CFtpServer::PassiveRange(uint32_t* first, uint32_t* count) {
    std::lock_guard<std::mutex> lock(server_lock_);
    *first = passive_first_;
    *count = passive_count_;
}

CFtpServer::CAccountEntry* CFtpServer::AddAccount(const char* name, const char* password,
                                                  const char* home) {
    if (name == nullptr || home == nullptr || *name == '\0' || *home == '\0') return nullptr;
    if (std::strlen(name) > kMaximumNameBytes ||
        (password != nullptr && std::strlen(password) > kMaximumPasswordBytes) ||
        std::strlen(home) > kMaximumHomeBytes)
        return nullptr;
    // The home is kept as its real path: every client path is compared
    // with it after realpath.
    char resolved[PATH_MAX];
    if (::realpath(home, resolved) == nullptr) return nullptr;
    struct stat st {};
    if (::stat(resolved, &st) != 0 || !S_ISDIR(st.st_mode) ||
        ovix::mp::util::EffectiveAccessRefusal(resolved, R_OK | X_OK) != 0)
        return nullptr;
    if (std::strlen(resolved) > kMaximumHomeBytes) return nullptr;
    auto account = std::make_unique<CAccountEntry>();
    account->name_ = name;
    account->password_ = password != nullptr ? password : "";
    account->home_ = resolved;
    CAccountEntry* added = account.get();
    {
        std::lock_guard<std::mutex> lock(account_lock_);
        for (const auto& other : accounts_)
            if (other->name_ == account->name_) return nullptr;
        account->enabled_ = true;
        accounts_.push_back(std::move(account));
    }
    ++account_count_;
    if (account_event) account_event(kEventAccountAdded, added, 0);
    return added;
}

bool CFtpServer::DeleteAccount(CAccountEntry* account) {
    if (account == nullptr) return false;
    std::unique_ptr<CAccountEntry> owned;
    {
        std::lock_guard<std::mutex> accounts(account_lock_);
        for (auto it = accounts_.begin(); it != accounts_.end(); ++it) {
            if (it->get() == account) {
                owned = std::move(*it);
                accounts_.erase(it);
                break;
            }
        }
        if (!owned) return false;
        account->enabled_ = false;
        {
            std::lock_guard<std::mutex> sessions(session_lock_);
            for (auto& session : sessions_) {
                if (session->account_ != account) continue;
                if (session->logged_in_) {
                    session->Wake();
                } else {
                    session->account_ = nullptr;
                }
            }
        }
        if (account->logged_in_ > 0) {
            // The last of its sessions frees it.
            account->delete_pending_ = true;
            owned.release();
        }
    }
    --account_count_;
    return true;
}

bool CFtpServer::StartListening(const ovix::net::Address& address, uint16_t first_fallback,
                                uint16_t last_fallback) {
    if (!address.is_valid() || address.port() == 0 || address.family() != ovix::net::kFamilyIPv4)
        return false;
    sockaddr_in where{};
    socklen_t length = sizeof(where);
    if (address.get_sockaddr(reinterpret_cast<sockaddr*>(&where), &length) != 0 ||
        length != sizeof(where) || where.sin_family != AF_INET)
        return false;
    if (where.sin_addr.s_addr == htonl(INADDR_ANY)) return false;
    while (listening_) StopListening();
    std::lock_guard<std::mutex> lock(server_lock_);
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    uint32_t port = address.port();
    bool bound = false;
    for (;;) {
        where.sin_port = htons(static_cast<uint16_t>(port));
        if (::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof(where)) == 0) {
            bound = true;
            break;
        }
        // The fallbacks in rising order; the last one itself is never tried.
        if (port == address.port())
            port = first_fallback;
        else
            ++port;
        if (first_fallback == 0 || port >= last_fallback || port == address.port()) break;
    }
    if (bound && ::listen(fd, kListenBacklog) == 0) {
        listen_socket_ = fd;
        port_ = static_cast<uint16_t>(port);
        listening_ = true;
    } else {
        ::close(fd);
        return false;
    }
    RaiseServer(kEventListeningStarted);
    return true;
}

bool CFtpServer::StartAccepting() {
    std::lock_guard<std::mutex> lock(server_lock_);
    // Once only: a second call, or one before listening, is refused.
    if (!listening_ || accepting_ || task_thread_.joinable()) return false;
    try {
        task_thread_ = std::thread([this] {
            pthread_setname_np(pthread_self(), "net:ftpsrv_task");
            TaskLoop();
        });
    } catch (const std::system_error&) {
        RaiseServer(kEventThreadFailed);
        return false;
    }
    try {
        accept_stop_ = false;
        accept_thread_ = std::thread([this] {
            pthread_setname_np(pthread_self(), "net:ftpsrv_acpt");
            AcceptLoop();
        });
        accepting_ = true;
    } catch (const std::system_error&) {
        RaiseServer(kEventThreadFailed);
        return false;
    }
    RaiseServer(kEventAcceptingStarted);
    return true;
}

void CFtpServer::StopAcceptThread() {
    accept_stop_ = true;
    // Wakes the accept thread's wait at once.
    if (listen_socket_ >= 0) ::shutdown(listen_socket_, SHUT_RDWR);
    if (accept_thread_.joinable()) accept_thread_.join();
}

bool CFtpServer::StopListening() {
    bool was_listening = false;
    {
        std::lock_guard<std::mutex> lock(server_lock_);
        StopAcceptThread();
        if (listen_socket_ >= 0) {
            ::close(listen_socket_);
            listen_socket_ = -1;
        }
        was_listening = listening_.exchange(false);
        accepting_ = false;
    }
    if (was_listening) RaiseServer(kEventListeningStopped);
    return true;
}

void CFtpServer::AcceptLoop() {
    while (!accept_stop_) {
        pollfd wait{listen_socket_, POLLIN, 0};
        int ready = ::poll(&wait, 1, kAcceptWaitMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) break;
        if (ready == 0 || accept_stop_) continue;
        int socket = ::accept4(listen_socket_, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0) {
            if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN) continue;
            RaiseServer(kEventSocketError);
            break;
        }
        if (session_count_.load() >= kMaximumConnections) {
            static constexpr char kFull[] = "421 Too many connections.\r\n";
            ::send(socket, kFull, sizeof(kFull) - 1, MSG_NOSIGNAL);
            ::close(socket);
            continue;
        }
        AddSession(socket);
    }
    bool ended_itself = !accept_stop_;
    RaiseServer(kEventAcceptEnded);
    if (ended_itself) {
        // An error ended accepting: the owner restarts the server.
        listening_ = false;
        accepting_ = false;
        RaiseServer(kEventListeningStopped);
    }
}

void CFtpServer::AddSession(int socket) {
    auto session = std::make_unique<CClientEntry>(this, socket, next_session_id_++);
    CClientEntry* added = session.get();
    // Counted before its event, so that the owner reading the count on the
    // event sees the new client (as the removal's event sees it gone).
    ++session_count_;
    if (client_event) client_event(kEventSessionCreated, added, nullptr);
    // The thread is started under the session lock: its end takes the lock,
    // so the task thread never sees a session before its thread is stored.
    std::lock_guard<std::mutex> lock(session_lock_);
    try {
        added->thread_ = std::thread([added] {
            pthread_setname_np(pthread_self(), "net:ftpsrv_cli");
            added->Run();
        });
    } catch (const std::system_error&) {
        --session_count_;
        RaiseServer(kEventThreadFailed);
        return;
    }
    sessions_.push_back(std::move(session));
}

void CFtpServer::EndSession(CClientEntry* session) {
    session->transfer_abort_ = true;
    session->CloseDataConnection(true);
    session->CloseSockets();
    std::lock_guard<std::mutex> accounts(account_lock_);
    std::lock_guard<std::mutex> sessions(session_lock_);
    if (client_event) client_event(kEventSessionRemoving, session, nullptr);
    if (session->logged_in_ && session->account_ != nullptr) {
        CAccountEntry* account = session->account_;
        --account->logged_in_;
        if (account->logged_in_ <= 0 && account->delete_pending_) delete account;
    }
    session->logged_in_ = false;
    session->account_ = nullptr;
    for (auto it = sessions_.begin(); it != sessions_.end(); ++it) {
        if (it->get() == session) {
            finished_.push_back(std::move(*it));
            sessions_.erase(it);
            break;
        }
    }
    --session_count_;
    if (client_event) client_event(kEventSessionRemoved, session, nullptr);
    finished_wake_.notify_all();
}

void CFtpServer::TaskLoop() {
    std::unique_lock<std::mutex> lock(session_lock_);
    for (;;) {
        finished_wake_.wait(lock, [this] { return task_stop_ || !finished_.empty(); });
        if (finished_.empty() && task_stop_) return;
        if (finished_.empty()) continue;
        std::unique_ptr<CClientEntry> session = std::move(finished_.front());
        finished_.pop_front();
        lock.unlock();
        if (session->thread_.joinable()) session->thread_.join();
        session.reset();
        lock.lock();
    }
}

void CFtpServer::RaiseServer(int32_t code) {
    if (server_event) server_event(code);
}

bool CFtpServer::NormalizePath(std::string& path) {
    if (path.empty()) return false;
    for (char& c : path)
        if (c == '\\') c = '/';
    // Split on "/", dropping empty and "." names and letting ".." take the
    // name before it: the result never climbs above its start.
    std::string out;
    std::vector<std::string_view> names;
    std::string_view rest(path);
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = rest.find('/', start);
        if (end == std::string_view::npos) end = rest.size();
        std::string_view name = rest.substr(start, end - start);
        if (name.empty() || name == ".") {
        } else if (name == "..") {
            if (!names.empty()) names.pop_back();
        } else {
            names.push_back(name);
        }
        start = end + 1;
    }
    for (std::string_view name : names) {
        out += '/';
        out += name;
    }
    if (out.empty()) out = "/";
    path = std::move(out);
    return true;
}

bool CFtpServer::FormatListLine(std::string& out, const SFileAttributes& attributes,
                                std::string_view name, bool classify, int64_t now) {
    static constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    time_t modified = static_cast<time_t>(attributes.modified);
    struct tm when {};
    if (::gmtime_r(&modified, &when) == nullptr) return false;
    char stamp[16];
    if (now - attributes.modified < 15552001)
        std::snprintf(stamp, sizeof(stamp), "%02d:%02d", when.tm_hour, when.tm_min);
    else
        std::snprintf(stamp, sizeof(stamp), "%5d", when.tm_year + 1900);
    const uint32_t mode = attributes.mode;
    char head[96];
    std::snprintf(head, sizeof(head), "%c%c%c%c------ 1 user group %14lld %s %2d %s ",
                  attributes.is_directory ? 'd' : '-', (mode & S_IRUSR) ? 'r' : '-',
                  (mode & S_IWUSR) ? 'w' : '-', (mode & S_IXUSR) ? 'x' : '-',
                  static_cast<long long>(attributes.size), kMonths[when.tm_mon], when.tm_mday,
                  stamp);
    out.assign(head);
    out.append(name);
    if (classify && attributes.is_directory) out += '/';
    out += "\r\n";
    return !out.empty();
}

}  // namespace ftp_srv_impl
