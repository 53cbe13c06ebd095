// A test's own web server for one request: a listener on a given IPv4
// address and a free port, the request's head taken, then the test holds or
// sends its answer and sees whether the client closed first.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace kestrov::testing {

class COneRequestServer {
public:
    COneRequestServer(const char* address, const char* path) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener_ < 0) return;
        sockaddr_in at{};
        at.sin_family = AF_INET;
        socklen_t length = sizeof at;
        if (::inet_pton(AF_INET, address, &at.sin_addr) != 1 ||
            ::bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
            ::listen(listener_, 1) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &length) != 0)
            return;
        url_ = std::string("http://") + address + ":" + std::to_string(ntohs(at.sin_port)) + path;
    }
    ~COneRequestServer() {
        if (listener_ >= 0) ::close(listener_);
    }
    COneRequestServer(const COneRequestServer&) = delete;
    COneRequestServer& operator=(const COneRequestServer&) = delete;

    // Empty when the listener could not be made.
    const std::string& Url() const { return url_; }
    // The connection of the one request once its head came (within 10 s
    // each), or -1.
    int TakeRequest() const {
        pollfd wait{listener_, POLLIN, 0};
        if (::poll(&wait, 1, 10000) != 1) return -1;
        const int peer = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0) return -1;
        std::string request;
        char buffer[4096];
        pollfd in{peer, POLLIN, 0};
        while (request.find("\r\n\r\n") == std::string::npos && ::poll(&in, 1, 10000) == 1) {
            const ssize_t got = ::recv(peer, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            request.append(buffer, static_cast<size_t>(got));
        }
        return peer;
    }
    // Whether the client closed `peer` within `ms` (rather than waiting for
    // more of the answer).
    static bool ClientClosed(int peer, int ms) {
        pollfd in{peer, POLLIN, 0};
        char buffer[4096];
        return ::poll(&in, 1, ms) == 1 && ::recv(peer, buffer, sizeof buffer, 0) <= 0;
    }

private:
    int listener_ = -1;
    std::string url_;
};

}  // namespace kestrov::testing
