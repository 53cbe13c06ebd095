// A session's data connections (PASV, PORT) and its transfers: listings,
// downloads and uploads, each run on the session's transfer thread while
// the command loop goes on reading (ABOR among others).
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <system_error>
#include <vector>

#include "ftpd/ftp_session.h"
#include "util/files/file_access.h"

namespace ftp_srv_impl {

namespace {

constexpr int kPassiveWaitMs = 20000;
constexpr int kDataWaitMs = 1000;
constexpr int kActiveBindAttempts = 16;
// Downloads: what one sendfile call may move. Blocks of the transfer buffer's
// size made a download half as fast as vsftpd's over the veth pair.
constexpr size_t kKernelCopyBlock = 1 << 20;

uint32_t RandomU32() {
    thread_local std::mt19937 generator{std::random_device{}()};
    return static_cast<uint32_t>(generator());
}

bool ReadAttributes(const std::string& path, SFileAttributes* out) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    out->is_directory = S_ISDIR(st.st_mode);
    out->mode = st.st_mode & 0777;
    out->size = st.st_size;
    out->modified = st.st_mtime;
    return true;
}

bool SendAll(int socket, const char* data, size_t size) {
    size_t sent = 0;
    while (sent < size) {
        ssize_t n = ::send(socket, data + sent, size - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// Reads a signed 64-bit number, decimal or with a "0x" prefix; false for
// anything else.
bool ReadOffset(const std::string& text, int64_t* out) {
    const char* start = text.c_str();
    bool negative = false;
    if (*start == '-' || *start == '+') {
        negative = *start == '-';
        ++start;
    }
    int base = 10;
    if (start[0] == '0' && (start[1] == 'x' || start[1] == 'X')) {
        base = 16;
        start += 2;
    }
    if (*start == '\0') return false;
    errno = 0;
    char* end = nullptr;
    unsigned long long value = std::strtoull(start, &end, base);
    if (errno != 0 || *end != '\0' || *start == '-' || *start == '+' || *start == ' ') return false;
    if (!negative && value > static_cast<unsigned long long>(INT64_MAX)) return false;
    if (negative && value > static_cast<unsigned long long>(INT64_MAX) + 1) return false;
    *out = negative ? static_cast<int64_t>(0 - value) : static_cast<int64_t>(value);
    return true;
}

}  // namespace

int CFtpServer::CClientEntry::NewDataSocket(uint32_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_addr.s_addr = local_address_;
    where.sin_port = htons(static_cast<uint16_t>(port));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof(where)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void CFtpServer::CClientEntry::HandlePasv() {
    if (transfer_state_ != kNoTransfer) {
        SendReply("425 You're already connected.");
        return;
    }
    DiscardPreparedConnection();
    uint32_t first = 0;
    uint32_t count = 0;
    server_->PassiveRange(&first, &count);
    const uint32_t start = first + RandomU32() % count;
    int fd = NewDataSocket(start);
    // Downwards from the range's end to just above the start.
    for (uint32_t port = first + count - 1; fd < 0 && port > start; --port)
        fd = NewDataSocket(port);
    if (fd < 0) {
        SendReply("451 Internal error - No more data port available.");
        return;
    }
    sockaddr_in bound{};
    socklen_t length = sizeof(bound);
    if (::listen(fd, 1) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
        ::close(fd);
        SendReply("425 Can't open data connection.");
        return;
    }
    {
        std::lock_guard<std::mutex> lock(data_lock_);
        data_socket_ = fd;
        data_mode_ = kPassive;
    }
    const uint32_t address = ntohl(local_address_);
    const uint16_t port = ntohs(bound.sin_port);
    SendReplyFormat("227 Entering Passive Mode (%u,%u,%u,%u,%u,%u)", (address >> 24) & 255,
                    (address >> 16) & 255, (address >> 8) & 255, address & 255, port >> 8,
                    port & 255);
}

void CFtpServer::CClientEntry::HandlePort(const std::string& argument, bool has_argument) {
    unsigned v[6] = {};
    char tail = 0;
    bool good = has_argument && transfer_state_ == kNoTransfer &&
                std::sscanf(argument.c_str(), "%u,%u,%u,%u,%u,%u%c", &v[0], &v[1], &v[2], &v[3],
                            &v[4], &v[5], &tail) == 6;
    for (unsigned value : v) good = good && value <= 255;
    good = good && (v[0] | v[1] | v[2] | v[3]) != 0 && (v[4] | v[5]) != 0;
    if (!good) {
        SendReplyFormat("501 Syntax error in arguments. Status = %d.",
                        static_cast<int>(transfer_state_.load()));
        return;
    }
    DiscardPreparedConnection();
    const uint32_t address = htonl((v[0] << 24) | (v[1] << 16) | (v[2] << 8) | v[3]);
    // The data connection goes only to the client itself, whatever its
    // address: no bounce to a third host, from loopback either.
    if (server_->check_port_address && address != peer_address_) {
        SendReply("501 PORT address does not match originator.");
        return;
    }
    {
        std::lock_guard<std::mutex> lock(data_lock_);
        active_address_ = address;
        active_port_ = static_cast<uint16_t>(v[4] * 256 + v[5]);
        data_mode_ = kActive;
    }
    SendReply("200 PORT command successful.");
}

void CFtpServer::CClientEntry::HandleRest(const std::string& argument, bool has_argument) {
    int64_t offset = 0;
    if (!has_argument || transfer_state_ != kNoTransfer || !ReadOffset(argument, &offset)) {
        SendReply("501 Syntax error in arguments.");
        return;
    }
    {
        std::lock_guard<std::mutex> lock(data_lock_);
        transfer_.restart_offset = offset;
    }
    SendReply("350 REST command successful.");
}

bool CFtpServer::CClientEntry::OpenDataConnection(int32_t code) {
    if (transfer_state_ != kNoTransfer) {
        SendReply("425 You're already connected.");
        return false;
    }
    uint32_t mode = 0;
    int listening = -1;
    {
        std::lock_guard<std::mutex> lock(data_lock_);
        mode = data_mode_;
        listening = data_socket_;
    }
    if (mode == kNoData) {
        SendReply("503 Bad sequence of commands.");
        return false;
    }
    const bool upload = code == kStor || code == kAppe || code == kStou;
    const int buffer_option = upload ? SO_RCVBUF : SO_SNDBUF;
    const int buffer_size = static_cast<int>(server_->transfer_socket_buffer_size);
    int connected = -1;
    if (mode == kPassive) {
        ::setsockopt(listening, SOL_SOCKET, buffer_option, &buffer_size, sizeof(buffer_size));
        // Only the client itself may take the data connection: another
        // host's connection is closed and the wait goes on.
        auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kPassiveWaitMs);
        while (connected < 0 && !stop_) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
            if (left <= 0) break;
            pollfd wait{listening, POLLIN, 0};
            int ready = ::poll(&wait, 1, static_cast<int>(std::min<int64_t>(left, kDataWaitMs)));
            if (ready < 0 && errno == EINTR) continue;
            if (ready < 0) break;
            if (ready == 0) continue;
            sockaddr_in from{};
            socklen_t length = sizeof(from);
            int fd =
                ::accept4(listening, reinterpret_cast<sockaddr*>(&from), &length, SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                break;
            }
            if (from.sin_addr.s_addr != peer_address_) {
                ::close(fd);
                continue;
            }
            connected = fd;
        }
        std::lock_guard<std::mutex> lock(data_lock_);
        ::close(listening);
        data_socket_ = connected;
        if (connected >= 0) data_mode_ = kPassive;
    } else {
        SendReply("150 Opening data channel.");
        uint32_t first = 0;
        uint32_t count = 0;
        server_->PassiveRange(&first, &count);
        int fd = -1;
        for (int attempt = 0; fd < 0 && attempt < kActiveBindAttempts; ++attempt)
            fd = NewDataSocket(first + RandomU32() % count);
        if (fd >= 0) {
            ::setsockopt(fd, SOL_SOCKET, buffer_option, &buffer_size, sizeof(buffer_size));
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_addr.s_addr = active_address_;
            to.sin_port = htons(active_port_);
            int result;
            do result = ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof(to));
            while (result != 0 && errno == EINTR);
            if (result == 0) {
                connected = fd;
            } else {
                ::close(fd);
            }
        }
        std::lock_guard<std::mutex> lock(data_lock_);
        data_socket_ = connected;
    }
    if (connected < 0) {
        SendReply("425 Can't open data connection.");
        CloseDataConnection(true);
        return false;
    }
    if (mode == kPassive) SendReply("150 Connection accepted.");
    return true;
}

bool CFtpServer::CClientEntry::CloseDataConnection(bool wait) {
    bool running = false;
    {
        std::lock_guard<std::mutex> lock(data_lock_);
        running = transfer_state_ != kNoTransfer && transfer_thread_.joinable();
        if (data_socket_ >= 0) {
            if (running) {
                // The transfer owns the socket while it runs: wake it, it
                // closes the socket in its ending steps.
                transfer_abort_ = true;
                ::shutdown(data_socket_, SHUT_RDWR);
            } else {
                ::close(data_socket_);
                data_socket_ = -1;
            }
        }
    }
    if (wait && transfer_thread_.joinable() &&
        transfer_thread_.get_id() != std::this_thread::get_id())
        transfer_thread_.join();
    std::lock_guard<std::mutex> lock(data_lock_);
    if (!running || wait) {
        if (data_socket_ >= 0 && transfer_state_ == kNoTransfer) {
            ::close(data_socket_);
            data_socket_ = -1;
        }
        transfer_ = STransfer();
        data_mode_ = kNoData;
    }
    return true;
}

void CFtpServer::CClientEntry::DiscardPreparedConnection() {
    // Clients send REST before or after PASV and PORT: the offset stays.
    int64_t offset = 0;
    {
        std::lock_guard<std::mutex> lock(data_lock_);
        offset = transfer_.restart_offset;
    }
    CloseDataConnection(true);
    std::lock_guard<std::mutex> lock(data_lock_);
    transfer_.restart_offset = offset;
}

void CFtpServer::CClientEntry::HandleAbort() {
    if (transfer_state_ != kNoTransfer) {
        CloseDataConnection(true);
        SendReply("426 Previous command has been finished abnormally.");
    }
    SendReply("226 ABOR command successful.");
}

void CFtpServer::CClientEntry::StartTransfer(void (CClientEntry::*body)()) {
    transfer_abort_ = false;
    try {
        transfer_thread_ = std::thread([this, body] {
            pthread_setname_np(pthread_self(), "net:ftpsrv_trns");
            // sendfile has no MSG_NOSIGNAL: a client gone mid-download must
            // not raise SIGPIPE in the process. Blocked here, the signal
            // stays with this thread and goes with it.
            sigset_t pipe_signal;
            sigemptyset(&pipe_signal);
            sigaddset(&pipe_signal, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
            if (!stop_)
                (this->*body)();
            else
                EndTransfer();
        });
    } catch (const std::system_error&) {
        server_->RaiseServer(kEventThreadFailed);
        SendReply("425 Can't open data connection.");
        EndTransfer();
    }
}

void CFtpServer::CClientEntry::EndTransfer() {
    TouchActivity();
    std::lock_guard<std::mutex> lock(data_lock_);
    if (data_socket_ >= 0) {
        ::close(data_socket_);
        data_socket_ = -1;
    }
    transfer_ = STransfer();
    transfer_state_ = kNoTransfer;
    data_mode_ = kNoData;
}

void CFtpServer::CClientEntry::HandleListing(int32_t code, const std::string& argument,
                                             bool has_argument) {
    if (!NoTransferRunning()) return;
    STransfer record;
    const std::string rest_text = has_argument ? argument : std::string();
    std::string_view rest(rest_text);
    while (!rest.empty() && rest[0] == '-') {
        size_t i = 1;
        for (; i < rest.size() && std::isalnum(static_cast<unsigned char>(rest[i])); ++i) {
            switch (rest[i]) {
                case 'a':
                    record.option_a = true;
                    break;
                case 'd':
                    record.option_d = true;
                    break;
                case 'F':
                    record.option_f = true;
                    break;
                case 'l':
                    record.option_l = true;
                    break;
                default:
                    break;
            }
        }
        rest.remove_prefix(i);
        while (!rest.empty() && rest[0] == ' ') rest.remove_prefix(1);
    }
    std::string path(rest);
    auto real = Resolve(path.empty() ? nullptr : &path, EReach::kExisting);
    if (!real || !ReadAttributes(real->real, &record.attributes)) {
        SendReply("550 No such file or directory.");
        return;
    }
    record.command = code;
    record.path = real->real;
    int listing_socket = control_socket_;
    if (code == kStat) {
        SendReply("213-Status follows:");
    } else {
        if (!OpenDataConnection(code)) return;
        std::lock_guard<std::mutex> lock(data_lock_);
        listing_socket = data_socket_;
    }
    {
        std::lock_guard<std::mutex> lock(data_lock_);
        record.listing_socket = listing_socket;
        transfer_ = record;
        transfer_state_ = kListing;
    }
    Raise(kEventListingStarts, record.path.c_str());
    if (code == kStat) {
        // Over the control connection: done here, in the command loop.
        TransferListing();
        return;
    }
    StartTransfer(&CClientEntry::TransferListing);
}

void CFtpServer::CClientEntry::TransferListing() {
    STransfer record;
    {
        std::lock_guard<std::mutex> lock(data_lock_);
        record = transfer_;
    }
    const int64_t now = ::time(nullptr);
    const int socket = record.listing_socket;
    const bool on_control = record.command == kStat;
    std::string out;
    bool sent_well = true;
    auto flush = [&](bool force) {
        if (!sent_well || out.empty()) return;
        if (!force && out.size() < server_->transfer_buffer_size) return;
        if (on_control) {
            std::lock_guard<std::mutex> lock(send_lock_);
            sent_well = SendAll(socket, out.data(), out.size());
        } else {
            sent_well = SendAll(socket, out.data(), out.size());
        }
        out.clear();
    };
    std::string line;
    auto name_of = [](const std::string& path) {
        size_t slash = path.rfind('/');
        std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        return name.empty() ? std::string(".") : name;
    };
    if (record.option_d || !record.attributes.is_directory) {
        if (FormatListLine(line, record.attributes, name_of(record.path), record.option_f, now))
            out += line;
    } else {
        std::vector<std::string> names;
        if (DIR* folder = ::opendir(record.path.c_str())) {
            while (dirent* entry = ::readdir(folder)) {
                std::string name = entry->d_name;
                if (name == "." || name == "..") {
                    if (record.option_a) names.push_back(name);
                    continue;
                }
                names.push_back(std::move(name));
            }
            ::closedir(folder);
        }
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            if (!sent_well || transfer_abort_) break;
            if (name[0] == '.' && !record.option_a) continue;
            std::string entry = record.path + "/" + name;
            SFileAttributes attributes;
            // An entry that cannot be read (a dangling link) or that leads
            // out of the home is left out; the rest is still listed.
            if (!ReadAttributes(entry, &attributes)) continue;
            if (name != "." && name != "..") {
                char resolved[PATH_MAX];
                if (::realpath(entry.c_str(), resolved) == nullptr || !Inside(resolved)) continue;
            }
            if (record.command == kNlst) {
                out.append(name.substr(0, 1023));
                out += "\r\n";
            } else if (FormatListLine(line, attributes, name, record.option_f, now)) {
                out += line;
            }
            flush(false);
        }
    }
    flush(true);
    if (on_control) {
        {
            std::lock_guard<std::mutex> lock(data_lock_);
            transfer_ = STransfer();
            transfer_state_ = kNoTransfer;
            TouchActivity();
        }
        SendReply("213 End of status.");
        return;
    }
    // Ended before the reply, as a download's end is.
    EndTransfer();
    if (transfer_abort_ || !sent_well)
        SendReply("426 Connection closed; transfer aborted.");
    else
        SendReply("226 Transfer complete.");
}

bool CFtpServer::CClientEntry::NoTransferRunning() {
    if (transfer_state_ != kNoTransfer) {
        SendReply("425 You're already connected.");
        return false;
    }
    if (transfer_thread_.joinable()) transfer_thread_.join();
    return true;
}

std::unique_ptr<char[]> CFtpServer::CClientEntry::BeginMoving(const char* failure_format,
                                                              std::string* path, int64_t* offset,
                                                              int* socket) {
    {
        std::lock_guard<std::mutex> lock(data_lock_);
        *path = transfer_.path;
        *offset = transfer_.restart_offset;
        *socket = data_socket_;
    }
    // A client that stops reading would hold the transfer (and, as a
    // running transfer keeps its session, the session) for ever: a send that
    // moves nothing for the idle time-out fails.
    if (server_->idle_timeout_ms > 0 && *socket >= 0) {
        timeval bound{};
        bound.tv_sec = static_cast<time_t>(server_->idle_timeout_ms / 1000);
        bound.tv_usec = static_cast<suseconds_t>(server_->idle_timeout_ms % 1000 * 1000);
        ::setsockopt(*socket, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof(bound));
    }
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[server_->transfer_buffer_size]);
    if (!buffer) {
        server_->RaiseServer(kEventNoTransferBuffer);
        EndWithReply(false, failure_format, "unknown");
    }
    return buffer;
}

void CFtpServer::CClientEntry::HandleRetrieve(const std::string& argument, bool has_argument) {
    if (!has_argument) {
        SendReply("501 Syntax error in arguments.");
        return;
    }
    if (!NoTransferRunning()) return;
    auto real = Resolve(&argument, EReach::kExisting);
    struct stat st {};
    if (!real || ::stat(real->real.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        ovix::mp::util::EffectiveAccessRefusal(real->real, R_OK) != 0) {
        SendReply("550 File not found.");
        return;
    }
    if (!OpenDataConnection(kRetr)) return;
    {
        std::lock_guard<std::mutex> lock(data_lock_);
        transfer_.command = kRetr;
        transfer_.path = real->real;
        transfer_.listing_socket = data_socket_;
        transfer_state_ = kDownload;
    }
    Raise(kEventDownloadStarts, real->real.c_str());
    StartTransfer(&CClientEntry::TransferRetrieve);
}

void CFtpServer::CClientEntry::EndWithReply(bool ended_well, const char* failure_format,
                                            const char* reason) {
    // The session is free before the client hears the end: a client that
    // sends PASV the moment it reads 226 must not be told it is still
    // connected, nor lose its new listener to this transfer's ending.
    EndTransfer();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (ended_well)
        SendReply("226 Transfer complete.");
    else if (transfer_abort_)
        // Stopped by ABOR or by the server closing the data connection: not
        // a complete transfer, whatever had moved.
        SendReply("426 Connection closed; transfer aborted.");
    else
        SendReplyFormat(failure_format, reason);
}

void CFtpServer::CClientEntry::TransferRetrieve() {
    std::string path;
    int64_t offset = 0;
    int socket = -1;
    static constexpr const char* kFailure = "550 Can't retrieve File. Reason: %s.";
    std::unique_ptr<char[]> buffer = BeginMoving(kFailure, &path, &offset, &socket);
    if (!buffer) return;
    const char* reason = "unknown";
    bool ended_well = false;
    bool moved = false;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        reason = "failed to open file";
    } else if (offset < 0 || ::lseek(fd, offset, SEEK_SET) < 0) {
        reason = "failed to seek file to offset";
    } else {
        // The kernel copies from the file to the socket, a block at a time
        // (ABOR's shutdown also ends a block that waits on the client);
        // files it cannot send that way go through the buffer.
        bool kernel_copy = true;
        while (!transfer_abort_ && !stop_) {
            if (kernel_copy) {
                ssize_t sent = ::sendfile(socket, fd, nullptr, kKernelCopyBlock);
                if (sent < 0 && errno == EINTR) continue;
                if (sent < 0 && !moved && (errno == EINVAL || errno == ENOSYS)) {
                    kernel_copy = false;
                    continue;
                }
                if (sent < 0) {
                    reason = "failed sending data to socket";
                    break;
                }
                if (sent == 0) {
                    ended_well = true;
                    break;
                }
                moved = true;
                continue;
            }
            ssize_t got = ::read(fd, buffer.get(), server_->transfer_buffer_size);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                reason = "failed reading file";
                break;
            }
            if (got == 0) {
                ended_well = true;
                break;
            }
            if (!SendAll(socket, buffer.get(), static_cast<size_t>(got))) {
                reason = "failed sending data to socket";
                break;
            }
            moved = true;
        }
    }
    if (fd >= 0) ::close(fd);
    buffer.reset();
    EndWithReply(ended_well, kFailure, reason);
}

void CFtpServer::CClientEntry::HandleStore(int32_t code, const std::string& argument,
                                           bool has_argument) {
    if (code != kStou && !has_argument) {
        SendReply("501 Syntax error in arguments.");
        return;
    }
    if (!NoTransferRunning()) return;
    std::optional<SResolved> real;
    std::string unique_name;
    if (code == kStou) {
        for (int attempt = 0; attempt < 256 && !real; ++attempt) {
            std::string name = "file." + std::to_string(RandomU32() % 9999999);
            auto candidate = Resolve(&name, EReach::kName);
            struct stat st {};
            if (candidate && ::lstat(candidate->real.c_str(), &st) != 0) {
                real = candidate;
                unique_name = name;
            }
        }
        if (!real) {
            SendReply("550 Can't store file. Reason: no unique name.");
            return;
        }
    } else {
        real = Resolve(&argument, EReach::kName);
        struct stat st {};
        if (!real || real->is_home ||
            (::stat(real->real.c_str(), &st) == 0 && !S_ISREG(st.st_mode))) {
            SendReply("550 No such file or directory.");
            return;
        }
    }
    int64_t offset = 0;
    {
        std::lock_guard<std::mutex> lock(data_lock_);
        offset = transfer_.restart_offset;
    }
    if (code == kAppe) {
        struct stat st {};
        offset = ::stat(real->real.c_str(), &st) == 0 ? st.st_size : 0;
    }
    if (code == kStou) SendReplyFormat("150 FILE: %s", unique_name.c_str());
    if (!OpenDataConnection(code)) return;
    {
        std::lock_guard<std::mutex> lock(data_lock_);
        transfer_.command = code;
        transfer_.path = real->real;
        transfer_.restart_offset = offset;
        transfer_.listing_socket = data_socket_;
        transfer_state_ = kUpload;
    }
    Raise(kEventUploadStarts, real->real.c_str());
    StartTransfer(&CClientEntry::TransferStore);
}

void CFtpServer::CClientEntry::TransferStore() {
    std::string path;
    int64_t offset = 0;
    int socket = -1;
    static constexpr const char* kFailure = "550 Can't store file. Reason: %s.";
    std::unique_ptr<char[]> buffer = BeginMoving(kFailure, &path, &offset, &socket);
    if (!buffer) return;
    const char* reason = "unknown";
    bool ended_well = false;
    // Without a restart offset the file is made anew; with one it is
    // written from that offset on, made when missing.
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
    if (offset <= 0) flags |= O_TRUNC;
    int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) {
        reason = "failed to open file";
    } else if (offset > 0 && ::lseek(fd, offset, SEEK_SET) < 0) {
        reason = "failed to seek file to offset";
    } else {
        // A client that sends nothing for the idle time-out while it keeps
        // the connection open has stalled: the upload ends, as a download
        // to a client that stops reading does.
        int64_t last_received = NowMs();
        while (!transfer_abort_ && !stop_) {
            pollfd wait{socket, POLLIN, 0};
            int ready = ::poll(&wait, 1, kDataWaitMs);
            if (ready < 0 && errno == EINTR) continue;
            if (ready < 0) {
                reason = "failed waiting for data socket event";
                break;
            }
            if (ready == 0) {
                if (server_->idle_timeout_ms > 0 &&
                    NowMs() - last_received >= server_->idle_timeout_ms) {
                    reason = "no data received within the time-out";
                    break;
                }
                continue;
            }
            last_received = NowMs();
            ssize_t got = ::recv(socket, buffer.get(), server_->transfer_buffer_size, 0);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                reason = "failed receiving data from socket";
                break;
            }
            if (got == 0) {
                // The client closed the connection: the upload is whole,
                // unless ABOR's shutdown is what ended it.
                ended_well = !transfer_abort_;
                break;
            }
            const char* at = buffer.get();
            size_t left = static_cast<size_t>(got);
            while (left > 0) {
                ssize_t written = ::write(fd, at, left);
                if (written < 0 && errno == EINTR) continue;
                if (written <= 0) break;
                at += written;
                left -= static_cast<size_t>(written);
            }
            if (left > 0) {
                reason = "failed writing to file";
                break;
            }
        }
    }
    if (fd >= 0 && ::close(fd) != 0 && ended_well) {
        ended_well = false;
        reason = "failed writing to file (end)";
    }
    buffer.reset();
    EndWithReply(ended_well, kFailure, reason);
    // Raised again at the end, whole or cut: whoever looks at the uploaded
    // file on the start's event would find it half written and never hear
    // of it again.
    Raise(kEventUploadStarts, path.c_str());
}

}  // namespace ftp_srv_impl
