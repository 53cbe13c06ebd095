// UDP ports on a datagram device: peers become connections, with and without receive workers.

#include "ovixnet/udp_port.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "net_testing.h"

using namespace nettest;

namespace {

// Yields until `done` holds or ten seconds pass: the workers run on their
// own threads, which a loaded machine may not schedule for a while.
template <class F>
void YieldUntil(F done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < end) sched_yield();
}

// Makes one echoing connection per peer, each with its own recorder; refuses the first
// `refuse` peers.
class PeerFactory : public CoreListenerFactory {
public:
    PeerFactory(CoreDevice* loop, std::vector<std::unique_ptr<Recorder>>* peers, int refuse = 0)
        : loop_(loop), peers_(peers), refuse_(refuse) {}
    Handler* CreateHandler(const Address&) override {
        if (refuse_ > 0) {
            --refuse_;
            return nullptr;
        }
        peers_->push_back(std::make_unique<Recorder>());
        return new SocketHandler(loop_, new EchoProtocol(loop_, peers_->back().get()));
    }

private:
    CoreDevice* loop_;
    std::vector<std::unique_ptr<Recorder>>* peers_;
    int refuse_;
};

struct Sender {
    int fd = -1;
    Sender() {
        fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in in{};
        in.sin_family = AF_INET;
        in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&in), sizeof in);
    }
    ~Sender() { ::close(fd); }
    void SendTo(const Address& to, const std::string& text) const {
        sockaddr_storage ss{};
        socklen_t len = sizeof ss;
        to.get_sockaddr(reinterpret_cast<sockaddr*>(&ss), &len);
        ::sendto(fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&ss), len);
    }
    // Runs passes until a datagram arrives (the echo leaves in a later pass).
    std::string Receive(IDevice* d) const {
        std::string got;
        Pump(d, [&] {
            char buf[2048];
            const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0) got.assign(buf, static_cast<size_t>(n));
            return !got.empty();
        });
        return got;
    }
};

SListenOptions Workers(int32_t n) {
    SListenOptions o;
    o.kind = 1;
    o.workers = n;
    return o;
}

TEST(NetUdpPort, PeersBecomeConnectionsThatEchoThroughThePortSocket) {
    std::vector<std::unique_ptr<Recorder>> peers;
    DeviceHolder d;
    ASSERT_EQ(d.Start("udp", 0, 1), 0u);
    CoreDevice* loop = d.impl()->loop();
    const SListenOptions o = Workers(0);
    UDPPortBasic port(loop, Address("127.0.0.1:0"), new PeerFactory(loop, &peers), &o);
    ASSERT_EQ(port.Open(), 0u);
    const Address at = port.BoundAddress();
    Sender a, b;
    a.SendTo(at, "from a");
    b.SendTo(at, "from b");
    ASSERT_TRUE(Pump(d.device, [&] {
        return peers.size() == 2 && peers[0]->data.size() == 6 && peers[1]->data.size() == 6;
    }));
    EXPECT_EQ(peers[0]->events.front(), "connect");
    EXPECT_EQ(a.Receive(d.device), "from a");
    EXPECT_EQ(b.Receive(d.device), "from b");

    // Removing one peer's connection leaves the shared socket to the other.
    const ConnectionHandle first = [&] {
        for (int32_t i = loop->used_head; i != -1; i = loop->slots()[i].next) {
            CoreDevice::Slot& s = loop->slots()[i];
            if (s.state == CoreDevice::STATE_CONNECTED && s.peer_record) return loop->HandleOf(&s);
        }
        return kInvalidHandle;
    }();
    ASSERT_TRUE(loop->Close(&first, true, true));
    ASSERT_TRUE(
        Pump(d.device, [&] { return peers[0]->disconnected() || peers[1]->disconnected(); }));
    Recorder* alive = peers[0]->disconnected() ? peers[1].get() : peers[0].get();
    Sender& alive_sender = peers[0]->disconnected() ? b : a;
    alive_sender.SendTo(at, "again");
    ASSERT_TRUE(Pump(d.device, [&] { return alive->data.size() == 11; }));
    EXPECT_EQ(alive_sender.Receive(d.device), "again");
}

TEST(NetUdpPort, WorkersHandANewPeersDatagramsOverTogether) {
    std::vector<std::unique_ptr<Recorder>> peers;
    DeviceHolder d;
    ASSERT_EQ(d.Start("udp", 0, 1), 0u);
    CoreDevice* loop = d.impl()->loop();
    const SListenOptions o = Workers(2);
    UDPPortBasic port(loop, Address("127.0.0.1:0"), new PeerFactory(loop, &peers), &o);
    ASSERT_EQ(port.Open(), 0u);
    Sender a;
    a.SendTo(port.BoundAddress(), "one,");
    a.SendTo(port.BoundAddress(), "two");
    // Wait for the workers (no pass runs meanwhile).
    YieldUntil([&] { return port.NewPeerBytes() >= 7; });
    ASSERT_EQ(port.NewPeerBytes(), 7u);
    ASSERT_TRUE(Pump(d.device, [&] { return !peers.empty() && peers[0]->data.size() == 7; }));
    // Two workers may each take one datagram and append them in either order.
    EXPECT_TRUE(peers[0]->data == "one,two" || peers[0]->data == "twoone,") << peers[0]->data;
    EXPECT_EQ(peers[0]->events, (std::vector<std::string>{"connect"}));  // one delivery
}

TEST(NetUdpPort, RefusedPeersAreForgottenAndRetried) {
    std::vector<std::unique_ptr<Recorder>> peers;
    DeviceHolder d;
    ASSERT_EQ(d.Start("udp", 0, 1), 0u);
    CoreDevice* loop = d.impl()->loop();
    const SListenOptions o = Workers(0);
    UDPPortBasic port(loop, Address("127.0.0.1:0"), new PeerFactory(loop, &peers, 1), &o);
    ASSERT_EQ(port.Open(), 0u);
    Sender a;
    a.SendTo(port.BoundAddress(), "first");
    ASSERT_TRUE(Pump(d.device, [&] { return loop->failures == 1; }));
    EXPECT_TRUE(peers.empty());
    a.SendTo(port.BoundAddress(), "second");
    ASSERT_TRUE(Pump(d.device, [&] { return !peers.empty() && peers[0]->data == "second"; }));
}

TEST(NetUdpPort, UnopenedPeersAndTheirBacklogAreBounded) {
    std::vector<std::unique_ptr<Recorder>> peers;
    DeviceHolder d;
    ASSERT_EQ(d.Start("udp", 0, 1), 0u);
    CoreDevice* loop = d.impl()->loop();
    const SListenOptions o = Workers(1);
    UDPPortBasic port(loop, Address("127.0.0.1:0"), new PeerFactory(loop, &peers), &o);
    port.max_new_peers = 2;
    port.max_peer_bytes = 10;
    ASSERT_EQ(port.Open(), 0u);
    Sender a, b, c;
    a.SendTo(port.BoundAddress(), "12345");
    a.SendTo(port.BoundAddress(), "67890");
    a.SendTo(port.BoundAddress(), "dropped");  // beyond 10 unread bytes
    b.SendTo(port.BoundAddress(), "b");
    c.SendTo(port.BoundAddress(), "c");  // a third unopened peer
    // Datagrams reach the worker in the order they were sent: once b's second one is in,
    // everything before it was seen.
    b.SendTo(port.BoundAddress(), "y");
    YieldUntil([&] { return port.NewPeerBytes() >= 12; });
    EXPECT_EQ(port.NewPeerCount(), 2u);
    EXPECT_EQ(port.NewPeerBytes(), 12u);
    ASSERT_TRUE(Pump(d.device, [&] { return peers.size() == 2 && peers[0]->data.size() >= 1; }));
}

}  // namespace
