// What the FTP server's tests share: a scratch tree (a home with files, a
// folder and links beside a folder outside it), a plain control-connection
// client for raw command lines, and a shell runner for the Debian clients.
//
// Threads: a test's main thread, except Control, which one thread at a time
// may use.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "ftpd/ftp_server.h"

namespace ftp_srv_impl::testing {

inline constexpr const char* kUser = "kestrov";
inline constexpr const char* kPassword = "Test-Pass-9";

// Runs a shell command line; its exit status, its standard output in `out`.
inline int Shell(const std::string& command, std::string* out = nullptr) {
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return -1;
    std::string text;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0) text.append(chunk, n);
    int status = ::pclose(pipe);
    if (out != nullptr) *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Bytes that repeat nowhere soon: a fixed linear generator.
inline std::string PatternBytes(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        seed = seed * 1664525u + 1013904223u;
        bytes[i] = static_cast<char>(seed >> 24);
    }
    return bytes;
}

// root/home/share: the account's home, with files, a sub-folder, a link to
// a file and one to a folder outside, and a dangling link; root/outside and
// root/etc/passwd: what no client may reach.
class ScratchTree {
public:
    ScratchTree() {
        char pattern[] = "/tmp/kestrov-ftpd-XXXXXX";
        root_ = ::mkdtemp(pattern);
        namespace fs = std::filesystem;
        fs::create_directories(home() + "/sub/deeper");
        fs::create_directories(root_ + "/outside/folder");
        fs::create_directories(root_ + "/etc");
        WriteFile(root_ + "/etc/passwd", "root:x:0:0:outside\n");
        WriteFile(root_ + "/outside/secret.txt", "outside secret\n");
        WriteFile(root_ + "/outside/folder/inner.txt", "outside inner\n");
        WriteFile(home() + "/small.txt", "small file\n");
        WriteFile(home() + "/data.bin", PatternBytes(3 * 1024 * 1024 + 17, 7));
        WriteFile(home() + "/sub/one.bin", PatternBytes(70000, 11));
        WriteFile(home() + "/sub/deeper/two.txt", "two\n");
        WriteFile(home() + "/zz last.txt", "after the dangling link\n");
        fs::create_symlink(root_ + "/outside/secret.txt", home() + "/link-file");
        fs::create_symlink("../../outside/folder", home() + "/link-folder");
        fs::create_symlink(root_ + "/nowhere", home() + "/dangling");
        fs::create_symlink("small.txt", home() + "/link-inside");
    }
    ~ScratchTree() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    const std::string& root() const { return root_; }
    std::string home() const { return root_ + "/home/share"; }
    // sha256sum of every file outside the home.
    std::string OutsideSums() const {
        std::string out;
        Shell("cd " + root_ + " && find outside etc -type f -print0 | sort -z | xargs -0 sha256sum",
              &out);
        return out;
    }

private:
    std::string root_;
};

// A control connection read a reply at a time.
class Control {
public:
    ~Control() { Close(); }
    bool Connect(uint16_t port, const char* host = "127.0.0.1") {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        ::inet_pton(AF_INET, host, &to.sin_addr);
        return ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof(to)) == 0;
    }
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    void Send(const std::string& raw) {
        size_t sent = 0;
        while (sent < raw.size()) {
            ssize_t n = ::send(fd_, raw.data() + sent, raw.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += static_cast<size_t>(n);
        }
    }
    // One whole reply (the last line of a multi-line one) without CR LF;
    // "" when none came within the wait or the server closed.
    std::string Reply(int wait_ms = 10000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
        for (;;) {
            size_t end;
            while ((end = pending_.find("\r\n")) != std::string::npos) {
                std::string line = pending_.substr(0, end);
                pending_.erase(0, end + 2);
                if (line.size() >= 4 && line[3] == '-') continue;
                if (line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0])))
                    return line;
            }
            if (!Fill(deadline)) return "";
        }
    }
    std::string Command(const std::string& line) {
        Send(line + "\r\n");
        return Reply();
    }
    bool Login(const char* user = kUser, const char* password = kPassword) {
        return Reply().rfind("220", 0) == 0 &&
               Command(std::string("USER ") + user).rfind("331", 0) == 0 &&
               Command(std::string("PASS ") + password) == "230 User Logged In.";
    }
    // True when the server closed the connection within the wait.
    bool ClosedByServer(int wait_ms = 10000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
        while (Fill(deadline)) {
        }
        return closed_;
    }
    // PASV, then a data connection to the announced port; -1 on failure.
    int Passive(std::string* reply = nullptr) {
        std::string answer = Command("PASV");
        if (reply != nullptr) *reply = answer;
        unsigned v[6];
        size_t open = answer.find('(');
        if (answer.rfind("227", 0) != 0 || open == std::string::npos ||
            std::sscanf(answer.c_str() + open, "(%u,%u,%u,%u,%u,%u)", &v[0], &v[1], &v[2], &v[3],
                        &v[4], &v[5]) != 6)
            return -1;
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(v[4] * 256 + v[5]));
        to.sin_addr.s_addr = htonl((v[0] << 24) | (v[1] << 16) | (v[2] << 8) | v[3]);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof(to)) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }
    int fd() const { return fd_; }

private:
    bool Fill(std::chrono::steady_clock::time_point deadline) {
        if (fd_ < 0 || closed_) return false;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0) return false;
        pollfd wait{fd_, POLLIN, 0};
        if (::poll(&wait, 1, static_cast<int>(left)) <= 0) return false;
        char chunk[4096];
        ssize_t n = ::recv(fd_, chunk, sizeof(chunk), 0);
        if (n <= 0) {
            closed_ = true;
            return false;
        }
        pending_.append(chunk, static_cast<size_t>(n));
        return true;
    }

    int fd_ = -1;
    bool closed_ = false;
    std::string pending_;
};

// Reads a data connection to its end (bounded by the wait).
inline std::string ReadAll(int fd, int wait_ms = 20000) {
    std::string bytes;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    char chunk[65536];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        pollfd wait{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&wait, 1, static_cast<int>(left)) <= 0) break;
        ssize_t n = ::recv(fd, chunk, sizeof(chunk), 0);
        if (n <= 0) break;
        bytes.append(chunk, static_cast<size_t>(n));
    }
    return bytes;
}

// Waits (bounded, polling) until the server's live sessions fall to `count`.
inline bool WaitForSessions(const CFtpServer& server, int32_t count, int wait_ms = 15000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    while (server.SessionCount() != count) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A server on `host`:`port` (loopback unless told) serving `home` to kUser
// with every right, five sessions at most; null when it does not listen.
// With fallbacks, a port taken already (another run of the same tests on the
// machine) moves it to one of the `fallback_count` ports from `fallback_first`
// (a range no other suite uses): ask the server's Port().
inline std::unique_ptr<CFtpServer> StartServer(const std::string& home, uint16_t port,
                                               uint32_t passive_first,
                                               CFtpServer::ClientCallback events = {},
                                               const char* host = "127.0.0.1",
                                               uint16_t fallback_first = 0,
                                               uint16_t fallback_count = 0) {
    auto server = std::make_unique<CFtpServer>();
    server->client_event = std::move(events);
    server->SetPassivePortRange(passive_first, 200);
    CFtpServer::CAccountEntry* account = server->AddAccount(kUser, kPassword, home.c_str());
    if (account == nullptr || !account->SetRights(kRightsAll)) return nullptr;
    account->maximum_sessions = 5;
    ovix::net::Address address(host);
    address.set_port(port);
    const uint16_t last = static_cast<uint16_t>(fallback_first + fallback_count);
    if (!server->StartListening(address, fallback_first, last) || !server->StartAccepting())
        return nullptr;
    return server;
}

}  // namespace ftp_srv_impl::testing
