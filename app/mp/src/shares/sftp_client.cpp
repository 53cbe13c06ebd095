#include "shares/sftp_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <libssh2.h>
#include <libssh2_sftp.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "oxalib/oxalcp/log.h"
#include "services/app_log.h"
#include "services/lost_servers.h"
#include "services/net_quit.h"
#include "util/places/net_url.h"
#include "util/text.h"

namespace ovix::mp::ssh {

namespace {

// The read-ahead starts small after an open or a seek (a reader jumping
// about fetches little it does not want) and doubles while the reads follow
// each other: one library read of a large block keeps many requests in
// flight, which is what a fast link needs.
constexpr uint32_t kFirstReadAhead = 49152;
constexpr uint32_t kReadAhead = 1048576;
constexpr int kConnectTimeoutMs = 15000;
// Every blocking library call gives up after this long: a read that gets
// nothing for it has lost its server, as the other network files count it.
constexpr long kSessionTimeoutMs = static_cast<long>(util::kNetworkReadBoundMs);
// The SFTP service's start is one exchange right after the login the server
// has just answered: a few round trips, far within this.
constexpr long kServiceStartTimeoutMs = 3000;
// A listing name buffer grows by 1 KiB steps up to this size.
constexpr size_t kMaxNameBuffer = 64 * 1024;

constexpr long kFlagRead = LIBSSH2_FXF_READ;
constexpr long kFlagWrite = LIBSSH2_FXF_WRITE;
constexpr long kFlagAppend = LIBSSH2_FXF_APPEND;
constexpr long kFlagCreate = LIBSSH2_FXF_CREAT;
constexpr long kFlagTruncate = LIBSSH2_FXF_TRUNC;

// Logged through the logger's own formatting, checked by the compiler as printf's.
void LogSftp(int level, const char* format, ...) OXA_PRINTF_FORMAT(2, 3);
void LogSftp(int level, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    util::LogFormatLine(level, "SFTP", format, args);
    va_end(args);
}

std::mutex g_known_hosts_mutex;  // guards g_known_hosts_file and the file itself
std::string g_known_hosts_file;

std::string Base64(const unsigned char* data, size_t length, bool pad) {
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < length; i += 3) {
        const uint32_t a = data[i];
        const uint32_t b = i + 1 < length ? data[i + 1] : 0;
        const uint32_t c = i + 2 < length ? data[i + 2] : 0;
        const uint32_t triple = a << 16 | b << 8 | c;
        out += kDigits[triple >> 18 & 63];
        out += kDigits[triple >> 12 & 63];
        if (i + 1 < length || pad) out += i + 1 < length ? kDigits[triple >> 6 & 63] : '=';
        if (i + 2 < length || pad) out += i + 2 < length ? kDigits[triple & 63] : '=';
    }
    return out;
}

std::string DefaultKnownHostsFile() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (config != nullptr && config[0] == '/') {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] != '/') return {};
        base = std::string(home) + "/.config";
    }
    return base + "/kestrovpx/sftp_known_hosts";
}

// The name a known-hosts line starts with: "host" on port 22, else
// "[host]:port", as OpenSSH writes them.
std::string KnownHostName(const std::string& address_text) {
    util::SNetUrl split;
    if (!util::SplitNetUrl(address_text, split)) return {};
    const std::string host = util::LowerAscii(split.host);
    if (split.port == 0 || split.port == 22) return host;
    return "[" + host + "]:" + std::to_string(split.port);
}

// The key's type name: the first string of its wire form.
std::string KeyTypeOf(const unsigned char* key, size_t length) {
    if (length < 4) return {};
    const uint32_t n =
        uint32_t{key[0]} << 24 | uint32_t{key[1]} << 16 | uint32_t{key[2]} << 8 | key[3];
    if (n > length - 4 || n > 64) return {};
    return std::string(reinterpret_cast<const char*>(key) + 4, n);
}

enum class EHostKey { kTrusted, kFirstSeen, kChanged, kUnusable };

// Checks the server's key against the known-hosts file and records a first
// one. A line for the host whose key differs refuses the connection.
EHostKey CheckHostKey(const std::string& host, const unsigned char* key, size_t length) {
    if (host.empty() || key == nullptr || length == 0) return EHostKey::kUnusable;
    const std::string type = KeyTypeOf(key, length);
    if (type.empty()) return EHostKey::kUnusable;
    const std::string encoded = Base64(key, length, true);
    std::lock_guard<std::mutex> lock(g_known_hosts_mutex);
    const std::string file =
        g_known_hosts_file.empty() ? DefaultKnownHostsFile() : g_known_hosts_file;
    if (file.empty()) return EHostKey::kUnusable;
    {
        std::ifstream in(file);
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string name;
            std::string line_type;
            std::string line_key;
            if (!(fields >> name >> line_type >> line_key) || name != host) continue;
            return line_type == type && line_key == encoded ? EHostKey::kTrusted
                                                            : EHostKey::kChanged;
        }
    }
    // The folders may not exist yet on a first start.
    for (size_t slash = file.find('/', 1); slash != std::string::npos;
         slash = file.find('/', slash + 1))
        ::mkdir(file.substr(0, slash).c_str(), 0700);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return EHostKey::kUnusable;
    ::fchmod(fd, 0600);
    const std::string line = host + " " + type + " " + encoded + "\n";
    const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::close(fd);
    return written ? EHostKey::kFirstSeen : EHostKey::kUnusable;
}

std::string IpText(const sockaddr_storage& address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text,
                  sizeof text);
    else if (address.ss_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text,
                  sizeof text);
    return text;
}

bool SameAddress(const sockaddr_storage& a, const sockaddr_storage& b) {
    if (a.ss_family != b.ss_family) return false;
    const size_t size = a.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    return std::memcmp(&a, &b, size) == 0;
}

int ConnectSocket(const sockaddr_storage& server) {
    const int fd = ::socket(server.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    // The quit ends every wait on it (services/net_quit.h), the library's
    // blocking calls among them.
    util::ListNetSocket(fd);
    const socklen_t size =
        server.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    int result = ::connect(fd, reinterpret_cast<const sockaddr*>(&server), size);
    if (result != 0 && errno == EINPROGRESS) {
        // An address that never answers holds no quit: the quit shuts the
        // listed socket down, which ends this wait at once.
        pollfd wait{fd, POLLOUT, 0};
        if (::poll(&wait, 1, kConnectTimeoutMs) == 1) {
            int error = 0;
            socklen_t error_size = sizeof error;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &error_size);
            errno = error;
            result = error == 0 ? 0 : -1;
        } else {
            errno = ETIMEDOUT;
        }
    }
    if (result != 0) {
        const int cause = errno;
        util::UnlistNetSocket(fd);
        ::close(fd);
        errno = cause;
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

}  // namespace

void SetKnownHostsFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_known_hosts_mutex);
    g_known_hosts_file = path;
}

std::string GetKnownHostsFile() {
    std::lock_guard<std::mutex> lock(g_known_hosts_mutex);
    return g_known_hosts_file.empty() ? DefaultKnownHostsFile() : g_known_hosts_file;
}

// The connection a client and its files share.
struct SConnectionRecord {
    std::mutex mutex;  // guards every field and every library call on this connection
    int socket = -1;
    LIBSSH2_SESSION* session = nullptr;
    LIBSSH2_SFTP* sftp = nullptr;
    sockaddr_storage server{};
    std::string address;
    std::string login;
    std::string password;  // also the private key's pass phrase; never logged
    std::string privateKey;
    std::string publicKey;
    std::set<CFileSFTP*> files;
    // Why the last connection or file open failed.
    util::EOpenFailure failure = util::EOpenFailure::kUnknown;
    // The session's SFTP channel was found ended under a request (logged once).
    bool channelEndNoted = false;

    int LastError() const { return session != nullptr ? libssh2_session_last_errno(session) : 0; }
    bool Ready() const { return session != nullptr && sftp != nullptr; }

    // The last owner lets the session go: a file that outlived its client
    // (its connection dropped after another request failed) may have made
    // one again by itself.
    ~SConnectionRecord() { CloseLocked(); }

    void DetachAllLocked() {
        std::set<CFileSFTP*> detached;
        detached.swap(files);
        for (CFileSFTP* file : detached) file->DetachLocked();
    }

    // Whether the SFTP channel ended under a connection that is still up
    // (the server's SFTP process gone, its host and the session's sshd
    // still there): nothing sent on it is answered, and the library would
    // wait the read's bound for each request. What came meanwhile is taken
    // in first, without waiting.
    bool ChannelEndedLocked() {
        if (!Ready() || socket < 0) return false;
        LIBSSH2_CHANNEL* channel = libssh2_sftp_get_channel(sftp);
        if (channel == nullptr) return false;
        pollfd arrived{socket, POLLIN, 0};
        if (::poll(&arrived, 1, 0) == 1) {
            // A read of nothing takes in what the transport holds.
            libssh2_session_set_blocking(session, 0);
            char none = 0;
            libssh2_channel_read(channel, &none, 0);
            libssh2_session_set_blocking(session, 1);
        }
        return libssh2_channel_eof(channel) == 1;
    }

    // The session's reads of its socket. libssh2 1.10 asks again and again,
    // never returning, for the answer to a request whose channel ended (its
    // server's SFTP process gone, the connection up): a read that would wait
    // then fails as the socket's, since nothing can come for the request any
    // more, and the request fails at once as on a lost connection.
    static ssize_t Received(libssh2_socket_t fd, void* buffer, size_t length, int flags,
                            void** abstract) {
        const ssize_t got = ::recv(fd, buffer, length, flags);
        if (got >= 0) return got;
        const int cause = errno;
        auto* self = static_cast<SConnectionRecord*>(*abstract);
        if (cause != EAGAIN || self == nullptr || self->sftp == nullptr) return -cause;
        LIBSSH2_CHANNEL* channel = libssh2_sftp_get_channel(self->sftp);
        if (channel == nullptr || libssh2_channel_eof(channel) != 1) return -cause;
        if (!self->channelEndNoted)
            LogSftp(oxalcp::level_information,
                    "sftp: [%s] its SFTP channel ended while a request waited",
                    self->address.c_str());
        self->channelEndNoted = true;
        return -ECONNRESET;
    }

    // Ready, and its channel still serves: a connection whose channel ended
    // is let go here at once (no request of its waits), so the caller's
    // request fails as on a lost connection and the next one connects anew.
    bool UsableLocked() {
        if (!Ready()) return false;
        if (!ChannelEndedLocked()) return true;
        LogSftp(oxalcp::level_information, "sftp: [%s] its SFTP channel ended: connection let go",
                address.c_str());
        CloseLocked();
        return false;
    }

    void CloseLocked() {
        if (socket < 0 && session == nullptr) return;
        LogSftp(oxalcp::level_information, "sftp: close connection - addr[%s] ip[%s] sock[%d]",
                address.c_str(), IpText(server).c_str(), socket);
        // A channel that ended answers no handle's close nor its own: the
        // socket shut first ends each of those waits at once.
        if (ChannelEndedLocked()) ::shutdown(socket, SHUT_RDWR);
        for (CFileSFTP* file : files) file->CloseHandleLocked();
        if (sftp != nullptr) libssh2_sftp_shutdown(sftp);
        sftp = nullptr;
        if (session != nullptr) {
            libssh2_session_disconnect_ex(session, SSH_DISCONNECT_BY_APPLICATION, "Normal Shutdown",
                                          "");
            libssh2_session_free(session);
        }
        session = nullptr;
        if (socket >= 0) {
            ::shutdown(socket, SHUT_RDWR);
            util::UnlistNetSocket(socket);
            ::close(socket);
        }
        socket = -1;
    }

    bool AuthenticateLocked() {
        const char* methods =
            libssh2_userauth_list(session, login.c_str(), static_cast<unsigned>(login.size()));
        if (methods == nullptr) return false;
        // From here a failure is the server's refusal of what it was offered.
        failure = util::EOpenFailure::kLoginRefused;
        const std::string offered = methods;
        if (offered.find("publickey") != std::string::npos && !privateKey.empty()) {
            // An entry without its public key still logs in: the library
            // derives it from the private key.
            const int result = libssh2_userauth_publickey_frommemory(
                session, login.c_str(), login.size(),
                publicKey.empty() ? nullptr : publicKey.c_str(), publicKey.size(),
                privateKey.c_str(), privateKey.size(),
                password.empty() ? nullptr : password.c_str());
            if (result == 0) return true;
        }
        if (offered.find("password") == std::string::npos) return false;
        return libssh2_userauth_password_ex(session, login.c_str(),
                                            static_cast<unsigned>(login.size()), password.c_str(),
                                            static_cast<unsigned>(password.size()), nullptr) == 0;
    }

    // One attempt at the connection; a failure leaves the files attached
    // (without handles) for the caller to detach or try again.
    bool TryConnectLocked(const sockaddr_storage& to, const std::string& address_text,
                          const std::string* credentials) {
        LogSftp(oxalcp::level_information, "sftp: open connection - addr[%s] ip[%s]",
                address_text.c_str(), IpText(to).c_str());
        failure = util::EOpenFailure::kUnknown;
        socket = ConnectSocket(to);
        if (socket < 0) {
            const int cause = errno;
            failure = util::OpenFailureOfConnectError(cause);
            LogSftp(oxalcp::level_information, "sftp: failed connecting: error[%d/%s]", cause,
                    std::strerror(cause));
            return false;
        }
        if (credentials != nullptr) {
            server = to;
            address = address_text;
            login = credentials[0];
            password = credentials[1];
            publicKey = credentials[2];
            privateKey = credentials[3];
        }
        session = libssh2_session_init_ex(nullptr, nullptr, nullptr, this);
        channelEndNoted = false;
        bool ok = session != nullptr;
        if (ok) {
            libssh2_session_callback_set(session, LIBSSH2_CALLBACK_RECV,
                                         reinterpret_cast<void*>(&SConnectionRecord::Received));
            // No compression: the files are audio, already compressed, and
            // the server's zlib pass cost a fifth of a large read's time.
            libssh2_session_flag(session, LIBSSH2_FLAG_COMPRESS, 0);
            libssh2_session_set_blocking(session, 1);
            libssh2_session_set_timeout(session, kSessionTimeoutMs);
            ok = libssh2_session_handshake(session, socket) == 0;
        }
        if (ok) {
            size_t length = 0;
            int type = 0;
            const char* key = libssh2_session_hostkey(session, &length, &type);
            const auto* sha256 = reinterpret_cast<const unsigned char*>(
                libssh2_hostkey_hash(session, LIBSSH2_HOSTKEY_HASH_SHA256));
            const std::string fingerprint =
                sha256 != nullptr ? "SHA256:" + Base64(sha256, 32, false) : std::string();
            const std::string host = KnownHostName(address);
            switch (CheckHostKey(host, reinterpret_cast<const unsigned char*>(key), length)) {
                case EHostKey::kTrusted:
                    break;
                case EHostKey::kFirstSeen:
                    LogSftp(oxalcp::level_information,
                            "sftp: first connection to [%s]: trusting its host key %s",
                            host.c_str(), fingerprint.c_str());
                    break;
                case EHostKey::kChanged:
                    LogSftp(oxalcp::level_error,
                            "sftp: host [%s] offers key %s, not the one trusted in %s: refused",
                            host.c_str(), fingerprint.c_str(), GetKnownHostsFile().c_str());
                    failure = util::EOpenFailure::kUntrusted;
                    ok = false;
                    break;
                case EHostKey::kUnusable:
                    LogSftp(oxalcp::level_error,
                            "sftp: host [%s]: its key cannot be checked against %s: refused",
                            host.c_str(), GetKnownHostsFile().c_str());
                    ok = false;
                    break;
            }
        }
        if (ok) ok = AuthenticateLocked();
        if (ok) {
            failure = util::EOpenFailure::kUnknown;
            // Bounded on its own: a server whose SFTP service ends as it
            // starts, the connection left open, never answers, and the
            // library would wait out the read bound each time.
            libssh2_session_set_timeout(session, kServiceStartTimeoutMs);
            sftp = libssh2_sftp_init(session);
            libssh2_session_set_timeout(session, kSessionTimeoutMs);
            ok = sftp != nullptr;
        }
        if (!ok) {
            const char* why = util::OpenFailureText(failure);
            LogSftp(oxalcp::level_information, "sftp: connection to [%s] failed%s%s: error[%d]",
                    address_text.c_str(), why != nullptr ? ": " : "", why != nullptr ? why : "",
                    LastError());
            CloseLocked();
            return false;
        }
        libssh2_keepalive_config(session, 0, 60);
        for (CFileSFTP* file : files) file->ReopenLocked();
        return true;
    }

    bool ConnectLocked(const sockaddr_storage& to, const std::string& address_text,
                       const std::string* credentials) {
        if (TryConnectLocked(to, address_text, credentials)) return true;
        DetachAllLocked();
        return false;
    }

    // The connection broke under a file operation: it is made again at once
    // and, while the server refuses it or drops it, again by the network
    // files' rule (lost_servers.h), so a server restarted meanwhile serves
    // every file on where it stood. A refused login or host key, an attempt
    // the server left unanswered for the read's bound, or `let_go` set (the
    // file that asked is being closed) ends the attempts; their last failure
    // detaches every file.
    bool ReconnectLocked(const std::atomic<bool>* let_go = nullptr) {
        const sockaddr_storage to = server;
        const std::string text = address;
        // The quit ends them too: its connections are shut as they are made.
        const auto wanted = [&] {
            return (let_go == nullptr || !let_go->load()) && !util::NetworkQuitRequested();
        };
        for (int attempt = 1;; ++attempt) {
            CloseLocked();
            const auto start = std::chrono::steady_clock::now();
            if (TryConnectLocked(to, text, nullptr)) return true;
            const bool silent = std::chrono::steady_clock::now() - start >=
                                std::chrono::milliseconds(util::kNetworkReadBoundMs);
            if (attempt >= util::kNetworkReconnects || silent ||
                failure == util::EOpenFailure::kLoginRefused ||
                failure == util::EOpenFailure::kUntrusted || !wanted())
                break;
            // In short steps: a close of the file that asked ends the wait.
            const auto until = std::chrono::steady_clock::now() +
                               std::chrono::milliseconds(util::kNetworkReconnectPauseMs);
            while (wanted() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (!wanted()) break;
        }
        DetachAllLocked();
        return false;
    }
};

// ---- Client ----------------------------------------------------------------

namespace {

unsigned Length(const std::string& text) { return static_cast<unsigned>(text.size()); }

// One request on the connection under its lock: false when it is not up, or
// when the server refused (`refused` then logs the session's error).
template <typename Request, typename Refused>
bool RequestOnce(SConnectionRecord& record, Request request, Refused refused) {
    std::lock_guard<std::mutex> lock(record.mutex);
    if (!record.UsableLocked()) return false;
    if (request(record.sftp) == 0) return true;
    refused(record.LastError());
    return false;
}

}  // namespace

Client::Client() : record_(std::make_shared<SConnectionRecord>()) {}

Client::~Client() {
    std::lock_guard<std::mutex> lock(record_->mutex);
    record_->CloseLocked();
}

bool Client::Connect(const sockaddr_storage& server, const std::string& address_text,
                     const std::string& login, const std::string& password,
                     const std::string& public_key, const std::string& private_key) {
    std::lock_guard<std::mutex> lock(record_->mutex);
    const bool again = SameAddress(server, record_->server) && !record_->address.empty();
    const std::string credentials[4] = {login, password, public_key, private_key};
    return record_->ConnectLocked(server, address_text, again ? nullptr : credentials);
}

void Client::Close() {
    std::lock_guard<std::mutex> lock(record_->mutex);
    record_->CloseLocked();
}

bool Client::GetStat(const std::string& path, SStat& out) {
    LIBSSH2_SFTP_ATTRIBUTES attributes{};
    const bool answered = RequestOnce(
        *record_,
        [&](LIBSSH2_SFTP* sftp) {
            return libssh2_sftp_stat_ex(sftp, path.c_str(), Length(path), LIBSSH2_SFTP_STAT,
                                        &attributes);
        },
        [&](int error) {
            LogSftp(oxalcp::level_error,
                    "sftp: Client::GetStat: failed getting stat for[%s] with error[%d]",
                    path.c_str(), error);
        });
    if (!answered) return false;
    out.size = attributes.filesize;
    out.permissions = static_cast<uint32_t>(attributes.permissions);
    out.mtime = static_cast<int64_t>(attributes.mtime);
    return true;
}

bool Client::IsDirectory(const std::string& path) {
    SStat stat;
    return GetStat(path, stat) && stat.IsDirectory();
}

uint32_t Client::Dir(oxa::fs::dir_list& out, const std::string& path, uint32_t exclude,
                     uint32_t include) {
    out.clear();
    std::lock_guard<std::mutex> lock(record_->mutex);
    if (!record_->UsableLocked()) return 0;
    LIBSSH2_SFTP_HANDLE* folder =
        libssh2_sftp_open_ex(record_->sftp, path.c_str(), static_cast<unsigned>(path.size()), 0, 0,
                             LIBSSH2_SFTP_OPENDIR);
    if (folder == nullptr) {
        LogSftp(oxalcp::level_error, "sftp: Client::Dir: failed opening dir[%s] with error[%d]",
                path.c_str(), record_->LastError());
        return 0;
    }
    if (uint32_t* dot = out.add(".")) *dot = oxa::fs::kind_directory;
    if (uint32_t* dots = out.add("..")) *dots = oxa::fs::kind_directory;
    std::string name(2048, '\0');
    for (;;) {
        LIBSSH2_SFTP_ATTRIBUTES attributes{};
        const int result =
            libssh2_sftp_readdir_ex(folder, name.data(), name.size(), nullptr, 0, &attributes);
        if (result == LIBSSH2_ERROR_EAGAIN) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        if (result == LIBSSH2_ERROR_BUFFER_TOO_SMALL && name.size() < kMaxNameBuffer) {
            name.resize(name.size() + 1024);
            continue;
        }
        if (result == 0) break;  // the end of the folder's listing
        if (result < 0) {
            // A listing cut off on the way (the connection lost, a server
            // error) is no listing: what came would read as the whole folder,
            // and a refresh would take the rest out of the library.
            LogSftp(oxalcp::level_error,
                    "sftp: Client::Dir: listing of dir[%s] cut off after %u entries: error[%d]",
                    path.c_str(), static_cast<unsigned>(out.size()), result);
            out.clear();
            break;
        }
        const std::string_view entry(name.data(), static_cast<size_t>(result));
        // A name holding "/" or NUL would name something outside this folder.
        if (entry.find('/') != std::string_view::npos || entry.find('\0') != std::string_view::npos)
            continue;
        uint32_t kind = (attributes.permissions & LIBSSH2_SFTP_S_IFMT) == LIBSSH2_SFTP_S_IFDIR
                            ? oxa::fs::kind_directory
                            : oxa::fs::kind_file;
        if ((attributes.permissions & 0600) == 0400) kind |= oxa::fs::kind_read_only;
        if (exclude != 0 && (exclude & kind) != 0) continue;
        if (include != 0 && (include & kind) == 0) continue;
        if (uint32_t* slot = out.add(entry)) *slot = kind;
    }
    libssh2_sftp_close_handle(folder);
    return static_cast<uint32_t>(out.size());
}

CFileSFTP* Client::OpenFile(const std::string& path, const char* mode) {
    {
        // A connection another thread made serves a file the stop finishes
        // (a recording's copy) through the quit.
        std::lock_guard<std::mutex> lock(record_->mutex);
        util::KeepNetSocket(record_->socket);
    }
    ovix::auto_deref_ptr<CFileSFTP> file(new CFileSFTP(record_));
    if (file->Open(path.c_str(), mode, 1) != 0) return nullptr;
    return file.detach();
}

bool Client::DeleteFile(const std::string& path) {
    return RequestOnce(
        *record_,
        [&](LIBSSH2_SFTP* sftp) {
            return libssh2_sftp_unlink_ex(sftp, path.c_str(), Length(path));
        },
        [&](int error) {
            LogSftp(oxalcp::level_error,
                    "sftp: Client::DeleteFile: failed deleting file[%s] with error[%d]",
                    path.c_str(), error);
        });
}

bool Client::CreateDirectory(const std::string& path, long permissions) {
    return RequestOnce(
        *record_,
        [&](LIBSSH2_SFTP* sftp) {
            return libssh2_sftp_mkdir_ex(sftp, path.c_str(), Length(path), permissions);
        },
        [&](int error) {
            LogSftp(oxalcp::level_error,
                    "sftp: Client::CreateDirectory: failed creating dir[%s] with error[%d]",
                    path.c_str(), error);
        });
}

bool Client::DeleteDirectory(const std::string& path) {
    return RequestOnce(
        *record_,
        [&](LIBSSH2_SFTP* sftp) { return libssh2_sftp_rmdir_ex(sftp, path.c_str(), Length(path)); },
        [&](int error) {
            LogSftp(oxalcp::level_error,
                    "sftp: Client::DeleteDirectory: failed deleting dir[%s] with error[%d]",
                    path.c_str(), error);
        });
}

bool Client::Rename(const std::string& from, const std::string& to) {
    return RequestOnce(
        *record_,
        [&](LIBSSH2_SFTP* sftp) {
            return libssh2_sftp_rename_ex(sftp, from.c_str(), Length(from), to.c_str(), Length(to),
                                          LIBSSH2_SFTP_RENAME_OVERWRITE |
                                              LIBSSH2_SFTP_RENAME_ATOMIC |
                                              LIBSSH2_SFTP_RENAME_NATIVE);
        },
        [&](int error) {
            LogSftp(oxalcp::level_error,
                    "sftp: Client::Rename: failed renaming [%s] to [%s] with error[%d]",
                    from.c_str(), to.c_str(), error);
        });
}

bool Client::IsConnectionLost() {
    std::lock_guard<std::mutex> lock(record_->mutex);
    if (!record_->Ready()) return true;
    const int error = record_->LastError();
    return error == LIBSSH2_ERROR_BAD_SOCKET || error == LIBSSH2_ERROR_SOCKET_RECV ||
           error == LIBSSH2_ERROR_OUT_OF_BOUNDARY || error == LIBSSH2_ERROR_SOCKET_DISCONNECT ||
           error == LIBSSH2_ERROR_SOCKET_SEND || error == LIBSSH2_ERROR_TIMEOUT;
}

bool Client::LoggedInWith(const std::string& login, const std::string& password,
                          const std::string& public_key, const std::string& private_key) {
    std::lock_guard<std::mutex> lock(record_->mutex);
    return record_->login == login && record_->password == password &&
           record_->publicKey == public_key && record_->privateKey == private_key;
}

util::EOpenFailure Client::Failure() {
    std::lock_guard<std::mutex> lock(record_->mutex);
    return record_->failure;
}

uint32_t Client::GetOpenFileCount() {
    std::lock_guard<std::mutex> lock(record_->mutex);
    return static_cast<uint32_t>(record_->files.size());
}

// ---- CFileSFTP -------------------------------------------------------------

CFileSFTP::CFileSFTP(std::shared_ptr<SConnectionRecord> record) : record_(std::move(record)) {}

CFileSFTP::~CFileSFTP() { Close(); }

void CFileSFTP::CloseHandleLocked() {
    if (handle_ != nullptr) libssh2_sftp_close_handle(static_cast<LIBSSH2_SFTP_HANDLE*>(handle_));
    handle_ = nullptr;
}

void CFileSFTP::DetachLocked() {
    if (handle_ != nullptr && record_->Ready()) CloseHandleLocked();
    handle_ = nullptr;
    attached_ = false;
}

void CFileSFTP::ReopenLocked() {
    handle_ = nullptr;
    // A reopen after a reconnection must keep what was written: never
    // truncate again.
    const long flags = stat_.size != 0 || position_ != 0 ? openFlags_ & ~kFlagTruncate : openFlags_;
    auto* handle = libssh2_sftp_open_ex(
        record_->sftp, path_.c_str(), static_cast<unsigned>(path_.size()),
        static_cast<unsigned long>(flags), permissions_, LIBSSH2_SFTP_OPENFILE);
    if (handle == nullptr) {
        const unsigned long status = record_->LastError() == LIBSSH2_ERROR_SFTP_PROTOCOL
                                         ? libssh2_sftp_last_error(record_->sftp)
                                         : 0;
        // As a local file's EACCES: a file the login may not read is no
        // missing file, nor a failure of unknown cause.
        record_->failure = status == LIBSSH2_FX_NO_SUCH_FILE || status == LIBSSH2_FX_NO_SUCH_PATH
                               ? util::EOpenFailure::kNoSuchFile
                           : status == LIBSSH2_FX_PERMISSION_DENIED
                               ? util::EOpenFailure::kAccessDenied
                               : util::EOpenFailure::kUnknown;
        LogSftp(oxalcp::level_error, "sftp: failed opening file[%s]: error[%d]", path_.c_str(),
                record_->LastError());
        return;
    }
    handle_ = handle;
    // Later reopens never truncate, even when nothing was written yet.
    openFlags_ &= ~kFlagTruncate;
    LIBSSH2_SFTP_ATTRIBUTES attributes{};
    if (libssh2_sftp_fstat_ex(handle, &attributes, 0) == 0) {
        stat_.size = attributes.filesize;
        stat_.permissions = static_cast<uint32_t>(attributes.permissions);
        stat_.mtime = static_cast<int64_t>(attributes.mtime);
    }
    if (position_ != 0) libssh2_sftp_seek64(handle, static_cast<libssh2_uint64_t>(position_));
}

uint32_t CFileSFTP::Open(const void* source, const char* mode, uint32_t) {
    std::lock_guard<std::mutex> lock(record_->mutex);
    if (!attached_) return kFileErrorNotOpen;
    if (!record_->UsableLocked()) return 4;
    path_ = static_cast<const char*>(source);
    name_ = record_->address + path_;
    buffer_ = std::make_unique<char[]>(kReadAhead);
    bufferRead_ = bufferFilled_ = 0;
    aheadSize_ = kFirstReadAhead;
    long flags = 0;
    for (const char* c = mode != nullptr ? mode : ""; *c != '\0'; ++c) {
        if (*c == 'r') flags = kFlagRead;
        if (*c == 'w') flags = kFlagWrite | kFlagCreate | kFlagTruncate;
        if (*c == 'a') flags = kFlagWrite | kFlagAppend | kFlagCreate;
        if (*c == '+') flags |= kFlagWrite;
    }
    openFlags_ = flags;
    permissions_ = (flags & kFlagWrite) != 0 ? 0644 : 0;
    ReopenLocked();
    record_->files.insert(this);
    return handle_ != nullptr ? 0 : 8;
}

int32_t CFileSFTP::Close() {
    // Before the lock: a reconnection this file's read waits in gives up.
    lettingGo_.store(true);
    std::lock_guard<std::mutex> lock(record_->mutex);
    record_->files.erase(this);
    if (timedOut_ && record_->Ready()) {
        // Its server left a read unanswered for the whole bound: the
        // handle's close would wait as long for its answer, and each request
        // after it on the session again (the thread letting a track go is
        // the player's frame). The session ends instead, every wait of its
        // ending cut short, and the next request connects anew.
        LogSftp(oxalcp::level_information,
                "sftp: [%s] closed without waiting: its server left a read unanswered",
                name_.c_str());
        // Each handle's close is sent and its answer not waited for; the
        // socket shut down then ends every wait at once: a close asked again
        // finds the session ended and frees its handle, and so does the
        // session's own ending.
        std::vector<LIBSSH2_SFTP_HANDLE*> handles;
        if (handle_ != nullptr) handles.push_back(static_cast<LIBSSH2_SFTP_HANDLE*>(handle_));
        for (CFileSFTP* file : record_->files) {
            if (file->handle_ != nullptr)
                handles.push_back(static_cast<LIBSSH2_SFTP_HANDLE*>(file->handle_));
            file->handle_ = nullptr;
        }
        libssh2_session_set_timeout(record_->session, 1);
        std::vector<LIBSSH2_SFTP_HANDLE*> unanswered;
        for (LIBSSH2_SFTP_HANDLE* handle : handles) {
            const int closed = libssh2_sftp_close_handle(handle);
            if (closed == LIBSSH2_ERROR_TIMEOUT || closed == LIBSSH2_ERROR_EAGAIN)
                unanswered.push_back(handle);
        }
        ::shutdown(record_->socket, SHUT_RDWR);
        for (LIBSSH2_SFTP_HANDLE* handle : unanswered) libssh2_sftp_close_handle(handle);
        record_->CloseLocked();
    } else if (record_->UsableLocked()) {
        CloseHandleLocked();
    }
    handle_ = nullptr;
    attached_ = false;
    return 0;
}

uint32_t CFileSFTP::TransferLocked(char* data, uint32_t length, bool write) {
    uint32_t done = 0;
    bool reconnected = false;
    // One reconnection (its attempts by the rule), then this chunk again
    // from its first byte.
    const auto reconnect = [&] {
        if (reconnected) return false;
        reconnected = true;
        const int64_t at = position_;
        if (!record_->ReconnectLocked(&lettingGo_)) return false;
        if (handle_ != nullptr)
            libssh2_sftp_seek64(static_cast<LIBSSH2_SFTP_HANDLE*>(handle_),
                                static_cast<libssh2_uint64_t>(at));
        done = 0;
        return true;
    };
    while (done < length && handle_ != nullptr) {
        // A channel that ended took the handle with it: asked, the library
        // would wait the read's bound for nothing.
        if (!record_->UsableLocked()) {
            if (!reconnect()) break;
            continue;
        }
        auto* handle = static_cast<LIBSSH2_SFTP_HANDLE*>(handle_);
        const ssize_t result = write ? libssh2_sftp_write(handle, data + done, length - done)
                                     : libssh2_sftp_read(handle, data + done, length - done);
        if (result > 0) {
            done += static_cast<uint32_t>(result);
            continue;
        }
        if (result == 0 || result == LIBSSH2_ERROR_EAGAIN || reconnected) break;
        // A server that answered nothing for the bound is not asked again (a
        // reconnection to a host that does not answer would wait the
        // connect's bound on top, a read the session's once more), unless
        // what it sent meanwhile was its channel's end.
        if (result == LIBSSH2_ERROR_TIMEOUT && !record_->ChannelEndedLocked()) {
            timedOut_ = true;
            break;
        }
        if (!reconnect()) break;
    }
    return done;
}

uint32_t CFileSFTP::Read(void* buffer, uint32_t length) {
    std::lock_guard<std::mutex> lock(record_->mutex);
    if (!attached_) return 0;
    if (handle_ == nullptr) {
        // Its handle went with the session (another request on it, a listing
        // or a stat, failed and closed it): before the file's end it is made
        // again by the network files' rule, as a read that fails is, so a
        // server restarting meanwhile serves it on from where it stood.
        if (position_ >= static_cast<int64_t>(stat_.size)) return 0;
        if (!record_->ReconnectLocked(&lettingGo_) || handle_ == nullptr) {
            util::NoteLostServer(name_);
            return 0;
        }
        // The reopened handle stands at the position: what the buffer held
        // past it is read again.
        bufferRead_ = bufferFilled_ = 0;
    }
    if (timedOut_ && bufferFilled_ <= bufferRead_) {
        util::NoteLostServer(name_);
        return 0;
    }
    const int64_t left = static_cast<int64_t>(stat_.size) - position_;
    uint32_t n = left <= 0 ? 0 : static_cast<uint32_t>(std::min<int64_t>(length, left));
    auto* out = static_cast<char*>(buffer);
    uint32_t delivered = 0;
    if (bufferFilled_ > bufferRead_) {
        const uint32_t take = std::min(n, bufferFilled_ - bufferRead_);
        std::memcpy(out, buffer_.get() + bufferRead_, take);
        bufferRead_ += take;
        position_ += take;
        delivered = take;
        if (delivered == n || position_ >= static_cast<int64_t>(stat_.size)) return delivered;
    }
    // The handle stands at the position now: the buffer is used up.
    bufferRead_ = bufferFilled_ = 0;
    uint32_t rest = n - delivered;
    if (rest >= aheadSize_) {
        const uint32_t whole = rest / aheadSize_ * aheadSize_;
        const uint32_t got = TransferLocked(out + delivered, whole, false);
        position_ += got;
        delivered += got;
        if (got < whole) {
            // Short of the file's end: the session failed or timed out.
            util::NoteLostServer(name_);
            return delivered;
        }
        rest -= got;
    }
    if (rest > 0) {
        if (rest < aheadSize_) {
            const uint32_t arrived = TransferLocked(buffer_.get(), aheadSize_, false);
            aheadSize_ = std::min(aheadSize_ * 2, kReadAhead);
            bufferFilled_ = arrived;
            const uint32_t take = std::min(rest, arrived);
            std::memcpy(out + delivered, buffer_.get(), take);
            bufferRead_ = take;
            position_ += take;
            delivered += take;
        } else {
            const uint32_t got = TransferLocked(out + delivered, rest, false);
            position_ += got;
            delivered += got;
        }
    }
    if (delivered < n) util::NoteLostServer(name_);
    return delivered;
}

uint32_t CFileSFTP::Write(const void* buffer, uint32_t length) {
    std::lock_guard<std::mutex> lock(record_->mutex);
    if (!attached_ || handle_ == nullptr) return 0;
    if (bufferFilled_ != 0) {
        libssh2_sftp_seek64(static_cast<LIBSSH2_SFTP_HANDLE*>(handle_),
                            static_cast<libssh2_uint64_t>(position_));
        bufferRead_ = bufferFilled_ = 0;
    }
    const uint32_t written =
        TransferLocked(const_cast<char*>(static_cast<const char*>(buffer)), length, true);
    position_ += written;
    if (position_ > static_cast<int64_t>(stat_.size)) stat_.size = static_cast<uint64_t>(position_);
    return written;
}

uint32_t CFileSFTP::GetMemory(void**, int64_t*) { return 7; }

bool CFileSFTP::Seek(int64_t offset, int32_t origin) {
    std::lock_guard<std::mutex> lock(record_->mutex);
    if (!attached_ || handle_ == nullptr) return false;
    timedOut_ = false;
    const int64_t size = static_cast<int64_t>(stat_.size);
    int64_t target = 0;
    if (origin == kSeekBegin)
        target = offset;
    else if (origin == kSeekEnd)
        target = size + offset;
    else if (origin == kSeekCurrent)
        target = position_ + offset;
    else
        return false;
    target = std::clamp<int64_t>(target, 0, size);
    if (target == position_) return true;
    if (bufferFilled_ != 0) {
        if (target > position_) {
            const int64_t read = target - position_ + bufferRead_;
            if (read < bufferFilled_) {
                bufferRead_ = static_cast<uint32_t>(read);
                position_ = target;
                return true;
            }
        } else if (position_ - target < bufferRead_) {
            bufferRead_ -= static_cast<uint32_t>(position_ - target);
            position_ = target;
            return true;
        }
        bufferRead_ = bufferFilled_ = 0;
    }
    position_ = target;
    aheadSize_ = kFirstReadAhead;
    libssh2_sftp_seek64(static_cast<LIBSSH2_SFTP_HANDLE*>(handle_),
                        static_cast<libssh2_uint64_t>(target));
    return true;
}

int64_t CFileSFTP::Tell() { return attached_ ? position_ : 0; }

bool CFileSFTP::Truncate(int64_t size) {
    std::lock_guard<std::mutex> lock(record_->mutex);
    if (!attached_ || handle_ == nullptr || size < 0) return false;
    LIBSSH2_SFTP_ATTRIBUTES attributes{};
    attributes.flags = LIBSSH2_SFTP_ATTR_SIZE;
    attributes.filesize = static_cast<libssh2_uint64_t>(size);
    // A channel that ended took the handle with it: not asked, reconnected.
    int result =
        record_->UsableLocked()
            ? libssh2_sftp_fsetstat(static_cast<LIBSSH2_SFTP_HANDLE*>(handle_), &attributes)
            : LIBSSH2_ERROR_CHANNEL_CLOSED;
    if (result < 0 && result != LIBSSH2_ERROR_SFTP_PROTOCOL && record_->ReconnectLocked() &&
        handle_ != nullptr)
        result = libssh2_sftp_fsetstat(static_cast<LIBSSH2_SFTP_HANDLE*>(handle_), &attributes);
    if (result != 0) return false;
    if (bufferFilled_ != 0) {
        libssh2_sftp_seek64(static_cast<LIBSSH2_SFTP_HANDLE*>(handle_),
                            static_cast<libssh2_uint64_t>(position_));
        bufferRead_ = bufferFilled_ = 0;
    }
    if (size < position_) {
        position_ = size;
        libssh2_sftp_seek64(static_cast<LIBSSH2_SFTP_HANDLE*>(handle_),
                            static_cast<libssh2_uint64_t>(position_));
    }
    stat_.size = static_cast<uint64_t>(size);
    return true;
}

int64_t CFileSFTP::GetSize() { return attached_ ? static_cast<int64_t>(stat_.size) : 0; }
const char* CFileSFTP::GetName() { return name_.c_str(); }
uint32_t CFileSFTP::GetNameLength() { return static_cast<uint32_t>(name_.size()); }
void* CFileSFTP::GetHandle() { return handle_; }
int64_t CFileSFTP::GetTime() { return stat_.mtime; }

int32_t CFileSFTP::GetError() {
    std::lock_guard<std::mutex> lock(record_->mutex);
    if (!attached_ || handle_ == nullptr) return -1;
    return record_->LastError();
}

void CFileSFTP::ClearError() {}
bool CFileSFTP::IsOpen() { return handle_ != nullptr; }

bool CFileSFTP::IsEof() {
    if (!attached_ || handle_ == nullptr) return true;
    return position_ == static_cast<int64_t>(stat_.size);
}

bool CFileSFTP::IsSeekable() { return true; }
bool CFileSFTP::CanWrite() { return true; }

}  // namespace ovix::mp::ssh
