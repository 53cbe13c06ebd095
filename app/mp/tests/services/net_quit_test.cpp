// The quit of the network clients' waits, on loopback against a listener
// that accepts and never answers (what a hung server is to its client): a
// blocking read on a listed socket ends as the quit comes, a socket listed
// after it is shut as it is listed, a kept thread's sockets are left alone,
// a start after the stop lists sockets as before, and the hook of a library
// whose sockets are its own runs while the quit lasts.
#include "services/net_quit.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace ovix::mp::util {
namespace {

// A loopback listener whose connections the kernel accepts and nobody ever
// answers or reads.
class SilentListener {
public:
    SilentListener() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(listener_, 8) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        port_ = ntohs(address.sin_port);
    }
    ~SilentListener() {
        if (listener_ >= 0) ::close(listener_);
    }
    bool Ok() const { return port_ != 0; }

    // A client's socket connected to the listener, or -1.
    int Connect() const {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port_);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            return fd;
        if (fd >= 0) ::close(fd);
        return -1;
    }

private:
    int listener_ = -1;
    uint16_t port_ = 0;
};

// Whether a read on `fd` ends (its peer's close, or the quit's shut) within
// `ms`, without taking anything from a live connection.
bool ReadEndsWithin(int fd, int ms) {
    pollfd wait{fd, POLLIN, 0};
    if (::poll(&wait, 1, ms) != 1) return false;
    char byte = 0;
    return ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
}

class NetQuit : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server_.Ok()); }
    void TearDown() override { ClearNetworkQuit(); }
    SilentListener server_;
};

// A thread blocked in a read without a bound of its own is let go by the
// quit at once (the bound of the wait here is only the test's own);
// without the quit it would wait for good.
TEST_F(NetQuit, ABlockedReadOnAListedSocketEndsAtTheQuit) {
    const int fd = server_.Connect();
    ASSERT_GE(fd, 0);
    ListNetSocket(fd);
    auto read = std::async(std::launch::async, [fd] {
        char byte = 0;
        return ::recv(fd, &byte, 1, 0);
    });
    EXPECT_EQ(read.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    EXPECT_FALSE(NetworkQuitRequested());
    QuitNetworkWaits();
    EXPECT_TRUE(NetworkQuitRequested());
    const bool ended = read.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_TRUE(ended);
    // Not ended: the test lets its reader go by itself.
    if (!ended) ::shutdown(fd, SHUT_RDWR);
    EXPECT_EQ(read.get(), 0);
    UnlistNetSocket(fd);
    ::close(fd);
}

// Listed after the quit: shut as it is listed. Kept: not shut, whether made
// on the kept thread or marked there; outside the scope the thread is
// reached by the quit again. Unlisted sockets are never touched.
TEST_F(NetQuit, AfterTheQuitSocketsAreShutUnlessTheirThreadIsKept) {
    const int before = server_.Connect();
    const int unlisted = server_.Connect();
    ASSERT_GE(before, 0);
    ASSERT_GE(unlisted, 0);
    ListNetSocket(before);
    int kept_made = -1;
    std::atomic<bool> quit_seen_kept{true};
    std::promise<void> quit;
    std::promise<void> marked;
    std::thread copy([&] {
        const CNetQuitKept scope;
        kept_made = server_.Connect();
        ListNetSocket(kept_made);
        KeepNetSocket(before);
        marked.set_value();
        quit.get_future().wait();
        quit_seen_kept = NetworkQuitRequested();
    });
    marked.get_future().wait();
    QuitNetworkWaits();
    quit.set_value();
    copy.join();
    const int after = server_.Connect();
    ASSERT_GE(after, 0);
    ListNetSocket(after);

    EXPECT_TRUE(ReadEndsWithin(after, 5000));
    EXPECT_FALSE(quit_seen_kept.load());
    EXPECT_FALSE(ReadEndsWithin(kept_made, 100));
    EXPECT_FALSE(ReadEndsWithin(before, 100));
    EXPECT_FALSE(ReadEndsWithin(unlisted, 100));
    for (const int fd : {before, kept_made, after}) UnlistNetSocket(fd);
    for (const int fd : {before, unlisted, kept_made, after}) ::close(fd);
}

// The start after a stop: sockets listed then are not shut until the next
// quit.
TEST_F(NetQuit, AClearedQuitLeavesNewSocketsOpen) {
    QuitNetworkWaits();
    ClearNetworkQuit();
    EXPECT_FALSE(NetworkQuitRequested());
    const int fd = server_.Connect();
    ASSERT_GE(fd, 0);
    ListNetSocket(fd);
    EXPECT_FALSE(ReadEndsWithin(fd, 100));
    QuitNetworkWaits();
    EXPECT_TRUE(ReadEndsWithin(fd, 5000));
    UnlistNetSocket(fd);
    ::close(fd);
}

// The hook of a library's own sockets: called by the quit and again while
// the quit lasts (connections made after it), also while a kept thread's
// work runs (the hook spares that work's connections itself; before, any
// kept scope held it back for every thread), and no more once the quit is
// cleared.
std::atomic<int> g_hook_calls{0};
void CountHookCall() { ++g_hook_calls; }

TEST_F(NetQuit, TheLibrarysHookRunsAtTheQuitAndOnUntilItIsCleared) {
    SetNetworkQuitHook(&CountHookCall);
    g_hook_calls = 0;
    {
        const CNetQuitKept kept;
        EXPECT_TRUE(NetQuitKeptThread());
        QuitNetworkWaits();
        EXPECT_GE(g_hook_calls.load(), 1);
        for (int i = 0; i < 500 && g_hook_calls.load() < 2; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_GE(g_hook_calls.load(), 2);
    }
    EXPECT_FALSE(NetQuitKeptThread());
    ClearNetworkQuit();
    const int cleared = g_hook_calls.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(g_hook_calls.load(), cleared);
    QuitNetworkWaits();
    EXPECT_GE(g_hook_calls.load(), cleared + 1);
    ClearNetworkQuit();
    SetNetworkQuitHook(nullptr);
}

}  // namespace
}  // namespace ovix::mp::util
