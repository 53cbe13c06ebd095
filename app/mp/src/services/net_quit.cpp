#include "services/net_quit.h"

#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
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
std::atomic<void (*)()> g_net_quit_hook{nullptr};
thread_local bool t_net_quit_kept = false;

void RunQuitHook() {
    if (void (*hook)() = g_net_quit_hook.load(); hook != nullptr) hook();
}

// The hook runs again every kSweepMs while the quit lasts: a connection the
// library makes after the quit's pass (a call already on its way to its
// server, the library's own reconnection) fares the same. Guarded by
// g_sweep_mutex; the thread is joined when the quit is cleared, and never
// destroyed with the program (a stop the signal guard cut short leaves it).
constexpr auto kSweepMs = std::chrono::milliseconds(100);
std::mutex g_sweep_mutex;
std::condition_variable g_sweep_end;
std::thread& Sweeper() {
    static std::thread* const sweeper = new std::thread;
    return *sweeper;
}

void StartSweeps() {
    std::lock_guard<std::mutex> lock(g_sweep_mutex);
    if (Sweeper().joinable() || g_net_quit_hook.load() == nullptr) return;
    try {
        Sweeper() = std::thread([] {
            std::unique_lock<std::mutex> lock(g_sweep_mutex);
            while (!g_sweep_end.wait_for(lock, kSweepMs, [] { return !g_net_quit.load(); }))
                RunQuitHook();
        });
    } catch (const std::system_error&) {
        // Without a thread the quit's own pass is all.
    }
}

}  // namespace

void QuitNetworkWaits() {
    {
        std::lock_guard<std::mutex> lock(g_sockets_mutex);
        g_net_quit.store(true);
        for (const SListedSocket& socket : g_listed_sockets)
            if (!socket.kept) ::shutdown(socket.fd, SHUT_RDWR);
    }
    RunQuitHook();
    StartSweeps();
}

void SetNetworkQuitHook(void (*hook)()) { g_net_quit_hook.store(hook); }

void ClearNetworkQuit() {
    std::thread sweeper;
    {
        std::lock_guard<std::mutex> lock(g_sweep_mutex);
        g_net_quit.store(false);
        sweeper = std::move(Sweeper());
    }
    g_sweep_end.notify_all();
    if (sweeper.joinable()) sweeper.join();
}

bool NetworkQuitRequested() { return g_net_quit.load() && !t_net_quit_kept; }

bool NetQuitKeptThread() { return t_net_quit_kept; }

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

bool NetSocketKept(int fd) {
    struct stat asked {};
    if (::fstat(fd, &asked) != 0) return false;
    std::lock_guard<std::mutex> lock(g_sockets_mutex);
    return std::any_of(g_listed_sockets.begin(), g_listed_sockets.end(),
                       [&asked](const SListedSocket& socket) {
                           struct stat listed {};
                           return socket.kept && ::fstat(socket.fd, &listed) == 0 &&
                                  listed.st_dev == asked.st_dev && listed.st_ino == asked.st_ino;
                       });
}

CNetQuitKept::CNetQuitKept() : outer_(t_net_quit_kept) { t_net_quit_kept = true; }

CNetQuitKept::~CNetQuitKept() { t_net_quit_kept = outer_; }

}  // namespace ovix::mp::util
