#include "services/net_quit.h"

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace ovix::mp::util {

namespace {

struct SListedSocket {
    int fd;
    bool kept;
};

std::mutex g_sockets_mutex;  // guards g_listed_sockets; the quit's pass holds it
std::vector<SListedSocket> g_listed_sockets;
std::atomic<bool> g_net_quit{false};
thread_local bool t_net_quit_kept = false;

}  // namespace

void QuitNetworkWaits() {
    std::lock_guard<std::mutex> lock(g_sockets_mutex);
    g_net_quit.store(true);
    for (const SListedSocket& socket : g_listed_sockets)
        if (!socket.kept) ::shutdown(socket.fd, SHUT_RDWR);
}

void ClearNetworkQuit() { g_net_quit.store(false); }

bool NetworkQuitRequested() { return g_net_quit.load() && !t_net_quit_kept; }

void ListNetSocket(int fd) {
    if (fd < 0) return;
    std::lock_guard<std::mutex> lock(g_sockets_mutex);
    g_listed_sockets.push_back(SListedSocket{fd, t_net_quit_kept});
    if (g_net_quit.load() && !t_net_quit_kept) ::shutdown(fd, SHUT_RDWR);
}

void UnlistNetSocket(int fd) {
    std::lock_guard<std::mutex> lock(g_sockets_mutex);
    const auto found = std::find_if(g_listed_sockets.begin(), g_listed_sockets.end(),
                                    [fd](const SListedSocket& socket) { return socket.fd == fd; });
    if (found != g_listed_sockets.end()) g_listed_sockets.erase(found);
}

void KeepNetSocket(int fd) {
    if (!t_net_quit_kept) return;
    std::lock_guard<std::mutex> lock(g_sockets_mutex);
    for (SListedSocket& socket : g_listed_sockets)
        if (socket.fd == fd) socket.kept = true;
}

CNetQuitKept::CNetQuitKept() : outer_(t_net_quit_kept) { t_net_quit_kept = true; }

CNetQuitKept::~CNetQuitKept() { t_net_quit_kept = outer_; }

}  // namespace ovix::mp::util
