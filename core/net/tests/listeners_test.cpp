// Listeners through the device's Listen and CloseListener, with the address filter, on
// loopback; the "udp" device's multicast and broadcast services.

#include "ovixnet/listeners.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "net_testing.h"
#include "ovixnet/layers.h"
#include "ovixnet/udp_services.h"

using namespace nettest;

namespace {

// Makes one recording protocol per peer; counts what it made and what it was told.
class Protocols : public IProtocolFactory, public oxa::pointers::reference_counted {
public:
    // Each recorder sits behind its own pointer because the protocols keep its raw address; the
    // vector may grow without moving them. They die with this factory, so a test must hold a
    // reference until its device is gone.
    std::vector<std::unique_ptr<Recorder>> peers;
    std::vector<std::string> peer_texts;
    Address address;
    int created = 0;
    // Entry i of peers and of peer_texts belongs to the same peer, as both grow once per call. A
    // peer turned away before this point leaves created unchanged, which is how the tests tell a
    // filtered peer from an admitted one.
    IProtocol* Create(const Address& peer) override {
        peer_texts.push_back(peer.ip_text());
        peers.push_back(std::make_unique<Recorder>());
        ++created;
        return new TestProtocol(peers.back().get());
    }
    void SetAddress(const Address& a) override { address = a; }
    uint32_t AddRef() override { return add_ref(); }
    uint32_t Release() override { return release(); }
};

// A layer factory that makes nothing.
class NoLayers : public ILayerFactory, public oxa::pointers::reference_counted {
public:
    // Null is an answer a listener has to cope with: the factory is present, yet the connection
    // gets no layer.
    ILayer* Create(const Address&) override { return nullptr; }
    void SetAddress(const Address&) override {}
    uint32_t AddRef() override { return add_ref(); }
    uint32_t Release() override { return release(); }
};

// Builds an address filter from CIDR or address/mask texts. The result is null when the module
// cannot create the class.
IIPFirewall* Filter(uint32_t mode, std::vector<const char*> allow, std::vector<const char*> deny) {
    ovix::SIdRecord id{kClassIPFirewall, 1, kModuleId};
    void* out = nullptr;
    if (CreateInstance(&id, &out) != 0) return nullptr;
    auto* f = static_cast<IIPFirewall*>(out);
    SFirewallConfig c;
    c.mode = mode;
    // The configuration borrows the storage of the two by-value vectors, so it is valid only until
    // this function returns.
    c.allow = allow.data();
    c.allow_count = static_cast<uint32_t>(allow.size());
    c.deny = deny.data();
    c.deny_count = static_cast<uint32_t>(deny.size());
    f->Configure(&c, sizeof c, nullptr);
    return f;
}

// A blocking TCP client on loopback.
struct Client {
    int fd = -1;
    // The system completes the TCP handshake from the listen backlog, so this blocking connect
    // returns even though the device, which runs on the same thread, has not accepted yet.
    explicit Client(const Address& to) {
        sockaddr_storage ss{};
        // In and out: the room available goes in, the length for the address's family comes out
        // and is what connect needs.
        socklen_t len = sizeof ss;
        to.get_sockaddr(reinterpret_cast<sockaddr*>(&ss), &len);
        fd = ::socket(ss.ss_family, SOCK_STREAM, 0);
        ::connect(fd, reinterpret_cast<sockaddr*>(&ss), len);
    }
    ~Client() { ::close(fd); }
    // 1 data, 0 closed by the server, -1 nothing yet.
    int Poll(std::string* got) const {
        char buf[256];
        // Non-blocking for this call only: Poll runs inside Pump's condition, and a recv that
        // waited would stop the device that has to produce the data.
        const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) got->append(buf, static_cast<size_t>(n));
        // Any recv error counts as "nothing yet", so only an orderly end of the stream gives 0.
        return n > 0 ? 1 : n == 0 ? 0 : -1;
    }
};

// The tests listen on port 0 and the system picks the real port, which only the bound socket
// knows; the listener's GetAddress keeps answering port 0. An unknown kind of listener gives an
// empty Address.
Address BoundOf(IListener* l) {
    if (auto* t = dynamic_cast<ListenerTCP*>(l)) return t->port()->BoundAddress();
    if (auto* u = dynamic_cast<ListenerUDP*>(l)) return u->port()->BoundAddress();
    return Address();
}

struct FilterCase {
    const char* name;
    uint32_t mode;
    std::vector<const char*> allow, deny;
    bool passes;
};

class NetListenerFilter : public ::testing::TestWithParam<FilterCase> {};

// Runs once per row of kFilterCases. An admitted peer gets a protocol and can be sent data; a
// refused one sees its connection closed, no protocol is made, and the device counts one failure
// and one error.
TEST_P(NetListenerFilter, TcpPeersPassOrAreClosedAtOnce) {
    const FilterCase& c = GetParam();
    auto* protocols = new Protocols;
    protocols->AddRef();  // the test's own (its recorders outlive the device); Listen takes one
    // Locals are destroyed in reverse order, so declaring this before the device makes the release
    // come after the device's end, also when an ASSERT leaves the test early.
    struct Drop {
        Protocols* p;
        ~Drop() { p->Release(); }
    } drop{protocols};
    DeviceHolder d;
    ASSERT_EQ(d.Start("select"), 0u);
    IIPFirewall* filter = Filter(c.mode, c.allow, c.deny);
    IListener* l = nullptr;
    ASSERT_EQ(d->Listen(&l, Address("127.0.0.1:0"), protocols, nullptr, 1, nullptr, filter), 0u);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->GetType(), kListenerTCP);
    EXPECT_EQ(protocols->address, Address("127.0.0.1:0"));  // SetAddress with the listen address
    Client client(BoundOf(l));
    if (c.passes) {
        // The check of created has to come first: until it is 1, peers is empty and peers[0] must
        // not be touched.
        ASSERT_TRUE(Pump(
            d.device, [&] { return protocols->created == 1 && protocols->peers[0]->connected(); }));
        EXPECT_EQ(protocols->peer_texts[0], "127.0.0.1");
        uint32_t n = 5;
        EXPECT_EQ(d->Send(protocols->peers[0]->handle, "hello", &n, 0), 0u);
        std::string got;
        // The text may arrive in pieces; got collects them over several passes until it is whole.
        ASSERT_TRUE(Pump(d.device, [&] { return client.Poll(&got) >= 0 && got == "hello"; }));
    } else {
        std::string got;
        // Even a refused client connects, since the handshake is done before the filter sees the
        // peer; the refusal shows as the end of the stream.
        ASSERT_TRUE(Pump(d.device, [&] { return client.Poll(&got) == 0; }));
        EXPECT_EQ(protocols->created, 0);
        SNetStatistics s{};
        d->GetStatistics(&s, sizeof s);
        EXPECT_EQ(s.failures, 1);
        EXPECT_EQ(s.errors, 1);
    }
    EXPECT_EQ(d->CloseListener(l), 0u);
    EXPECT_EQ(protocols->ref_count(), 1);  // the listener gave its reference back
}

const FilterCase kFilterCases[] = {
    {"NoLists", 0, {}, {}, true},
    {"AllowLoopbackHost", 2, {"127.0.0.1/32"}, {}, true},
    {"AllowOtherSubnet", 2, {"10.0.0.0/8"}, {}, false},
    {"AllowIPv6Only", 2, {"::/0"}, {}, false},
    {"DenyLoopbackSubnet", 3, {}, {"127.0.0.0/255.0.0.0"}, false},
    {"DenyOtherSubnet", 3, {}, {"127.0.1.0/24"}, true},
    {"RefuseAll", 1, {}, {}, false},
};
// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Net, NetListenerFilter, ::testing::ValuesIn(kFilterCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A UDP socket bound once to loopback with a port chosen by the system, so all its datagrams come
// from one and the same peer address.
struct Datagrams {
    int fd = -1;
    Datagrams() {
        fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in in{};
        in.sin_family = AF_INET;
        in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&in), sizeof in);
    }
    ~Datagrams() { ::close(fd); }
    void SendTo(const Address& to, const std::string& text) const {
        sockaddr_storage ss{};
        socklen_t len = sizeof ss;
        to.get_sockaddr(reinterpret_cast<sockaddr*>(&ss), &len);
        ::sendto(fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&ss), len);
    }
};

// Kind 1 asks Listen for a datagram listener.
SListenOptions Udp() {
    SListenOptions o;
    o.kind = 1;
    o.workers = 0;
    return o;
}

TEST(NetListener, UdpPeersAreFilteredBySubnet) {
    auto* protocols = new Protocols;
    protocols->AddRef();
    struct Drop {
        Protocols* p;
        ~Drop() { p->Release(); }
    } drop{protocols};
    DeviceHolder d;
    ASSERT_EQ(d.Start("udp", 0, 1), 0u);
    IIPFirewall* filter = Filter(3, {}, {"127.0.0.0/8"});
    const SListenOptions o = Udp();
    IListener* l = nullptr;
    ASSERT_EQ(d->Listen(&l, Address("127.0.0.1:0"), protocols, nullptr, 1, &o, filter), 0u);
    EXPECT_EQ(l->GetType(), kListenerUDP);
    EXPECT_NE(l->GetHandle().index, -1);
    // One socket sends both datagrams, so the second shows that an earlier refusal does not stick
    // to the peer's address.
    Datagrams peer;
    peer.SendTo(BoundOf(l), "refused");
    // A datagram sender is not told of a refusal, so the test watches the device's failure counter
    // instead of the socket.
    ASSERT_TRUE(Pump(d.device, [&] { return d.impl()->loop()->failures == 1; }));
    EXPECT_EQ(protocols->created, 0);
    // Loosen the filter while the listener runs: the next datagram opens a connection.
    const char* none[] = {"10.0.0.0/8"};
    ASSERT_EQ(filter->SetDenyList(nullptr, 0), 0u);
    ASSERT_EQ(filter->SetDenyList(none, 1), 0u);
    peer.SendTo(BoundOf(l), "passes");
    ASSERT_TRUE(Pump(d.device, [&] {
        return protocols->created == 1 && protocols->peers[0]->data == "passes";
    }));
    // Stop gives up the socket, seen as handle index -1, but not the listener, which still has to
    // be closed through its device.
    EXPECT_EQ(l->Stop(), 0u);
    EXPECT_EQ(l->GetHandle().index, -1);
    EXPECT_EQ(d->CloseListener(l), 0u);
}

// The protocol is made before the layer factory is asked, so created reaches 1 although the
// connection is then dropped and the client sees it closed.
TEST(NetListener, ALayerFactoryThatMakesNothingLeavesNoProtocol) {
    auto* protocols = new Protocols;
    protocols->AddRef();
    struct Drop {
        Protocols* p;
        ~Drop() { p->Release(); }
    } drop{protocols};
    DeviceHolder d;
    ASSERT_EQ(d.Start("poll"), 0u);
    IListener* l = nullptr;
    ASSERT_EQ(d->Listen(&l, Address("127.0.0.1:0"), protocols, new NoLayers, 1, nullptr, nullptr),
              0u);
    Client client(BoundOf(l));
    std::string got;
    ASSERT_TRUE(Pump(d.device, [&] { return client.Poll(&got) == 0; }));
    EXPECT_EQ(protocols->created, 1);
    // The protocol made for the refused peer was released: nothing holds its recorder's peer.
    EXPECT_FALSE(protocols->peers[0]->connected());
    EXPECT_EQ(d->CloseListener(l), 0u);
}

TEST(NetListener, StartStopCloseAndForeignListeners) {
    DeviceHolder a, b;
    ASSERT_EQ(a.Start("select"), 0u);
    ASSERT_EQ(b.Start("select"), 0u);
    auto* protocols = new Protocols;
    auto* layers = new CMasterLayerFactory;
    IListener* l = nullptr;
    // With bit 0 of the fifth argument clear, Listen only creates the listener; no socket exists
    // until Start. On success the listener takes over both factory references, so the test does
    // not release them.
    ASSERT_EQ(a->Listen(&l, Address("127.0.0.1:0"), protocols, layers, 0, nullptr, nullptr), 0u);
    EXPECT_EQ(l->GetHandle().index, -1);  // not started
    ASSERT_EQ(l->Start(), 0u);
    EXPECT_NE(l->GetHandle().index, -1);
    EXPECT_EQ(*l->GetAddress(), Address("127.0.0.1:0"));
    // A second listener on the same port cannot bind: Listen with bit 0 answers 19 and the
    // caller keeps its references.
    auto* again = new Protocols;
    IListener* l2 = nullptr;
    // Uses the port actually bound; with port 0 the second listener would simply get another one.
    const std::string taken = BoundOf(l).to_string();
    EXPECT_EQ(a->Listen(&l2, Address(taken.c_str()), again, nullptr, 1, nullptr, nullptr), 19u);
    EXPECT_EQ(l2, nullptr);
    EXPECT_EQ(again->ref_count(), 1);
    again->Release();
    EXPECT_EQ(l->Stop(), 0u);
    EXPECT_EQ(l->GetHandle().index, -1);
    // A stopped listener can be started again, which also gives the foreign device below something
    // to stop.
    EXPECT_EQ(l->Start(), 0u);
    // Another device stops it but does not destroy it.
    EXPECT_EQ(b->CloseListener(l), 4u);
    EXPECT_EQ(l->GetHandle().index, -1);
    EXPECT_EQ(a->CloseListener(nullptr), 3u);
    EXPECT_EQ(a->CloseListener(l), 0u);
}

// ----- the datagram services -----

template <class T>
T* ServiceOf(IDevice* d, uint32_t id, uint32_t* code) {
    // Asks the device for a service by id and leaves the answer in code. T must be the interface
    // that belongs to id, as the cast from void* checks nothing.
    ovix::SIdRecord rec{id, 1, kModuleId};
    void* out = nullptr;
    *code = d->QueryInterface(&rec, &out);
    return static_cast<T*>(out);
}

TEST(NetUdpServices, OnlyAUdpDeviceOffersThem) {
    DeviceHolder sel, udp;
    ASSERT_EQ(sel.Start("select"), 0u);
    // Upper case on purpose: the device type is matched without regard to case.
    ASSERT_EQ(udp.Start("UDP"), 0u);
    uint32_t code = 0;
    EXPECT_EQ(ServiceOf<void>(sel.device, kMulticastServiceId, &code), nullptr);
    EXPECT_EQ(code, 2u);
    EXPECT_EQ(ServiceOf<void>(sel.device, kBroadcastServiceId, &code), nullptr);
    EXPECT_EQ(code, 2u);
    EXPECT_NE(ServiceOf<IDevice::IMulticastServiceUDP>(udp.device, kMulticastServiceId, &code),
              nullptr);
    EXPECT_EQ(code, 0u);
    EXPECT_NE(ServiceOf<IDevice::IBroadcastServiceUDP>(udp.device, kBroadcastServiceId, &code),
              nullptr);
    EXPECT_EQ(code, 0u);
}

TEST(NetUdpServices, MulticastRefusalsLeaveReferencesWithTheCaller) {
    DeviceHolder d;
    ASSERT_EQ(d.Start("udp", 0, 1), 0u);
    uint32_t code = 0;
    auto* m = ServiceOf<IDevice::IMulticastServiceUDP>(d.device, kMulticastServiceId, &code);
    ASSERT_NE(m, nullptr);
    Recorder r;
    auto* p = new TestProtocol(&r);
    // Starts as neither valid nor kInvalidHandle, so the check below proves that the failing
    // Connect overwrote it.
    ConnectionHandle h{5, 5};
    EXPECT_EQ(m->Connect(&h, Address("224.0.0.251:5353"), Address("::1"), p, nullptr, nullptr), 3u);
    EXPECT_EQ(h, kInvalidHandle);
    EXPECT_EQ(m->Connect(nullptr, Address("224.0.0.251:5353"), Address(), p, nullptr, nullptr), 3u);
    EXPECT_EQ(p->ref_count(), 1);
    p->Release();

    // A listener whose join fails (the group and the local address differ in family).
    auto* protocols = new Protocols;
    // A non-null marker that is never dereferenced; it shows that a failing Listen sets the result
    // to null.
    IListener* l = reinterpret_cast<IListener*>(1);
    const SListenOptions o = Udp();
    EXPECT_EQ(m->Listen(&l, Address("224.0.0.251:0"), Address("::1:0"), protocols, nullptr, 1, &o,
                        nullptr),
              1u);
    EXPECT_EQ(l, nullptr);
    EXPECT_EQ(protocols->ref_count(), 1);
    // Not started: the listener is kept, and its Start reports the failed join as 19.
    ASSERT_EQ(m->Listen(&l, Address("224.0.0.251:0"), Address("[::1]:0"), protocols, nullptr, 0, &o,
                        nullptr),
              0u);
    EXPECT_EQ(protocols->address, Address("224.0.0.251:0"));  // peers carry the group address
    EXPECT_EQ(l->Start(), 19u);
    EXPECT_EQ(l->GetHandle().index, -1);
    // A listener whose Start failed still exists and is closed like any other.
    EXPECT_EQ(d->CloseListener(l), 0u);

    DeviceHolder sel;
    ASSERT_EQ(sel.Start("select"), 0u);
    EXPECT_EQ(d->CloseListener(nullptr), 3u);
}

TEST(NetUdpServices, BroadcastListenIsAlwaysUdp) {
    Recorder r;  // outlives the device, whose connection reports to it
    auto* protocols = new Protocols;
    protocols->AddRef();
    struct Drop {
        Protocols* p;
        ~Drop() { p->Release(); }
    } drop{protocols};
    DeviceHolder d;
    ASSERT_EQ(d.Start("udp", 0, 1), 0u);
    uint32_t code = 0;
    auto* b = ServiceOf<IDevice::IBroadcastServiceUDP>(d.device, kBroadcastServiceId, &code);
    ASSERT_NE(b, nullptr);
    SListenOptions o;  // kind 0: forced to UDP by the service
    o.workers = 0;
    IListener* l = nullptr;
    ASSERT_EQ(b->Listen(&l, Address("127.0.0.1:0"), protocols, nullptr, 1, &o, nullptr), 0u);
    EXPECT_EQ(l->GetType(), kListenerUDP);
    Datagrams peer;
    peer.SendTo(BoundOf(l), "hi");
    ASSERT_TRUE(Pump(d.device,
                     [&] { return protocols->created == 1 && protocols->peers[0]->data == "hi"; }));
    EXPECT_EQ(d->CloseListener(l), 0u);

    // A broadcast connection over loopback's own address.
    auto* p = new TestProtocol(&r);
    ConnectionHandle h;
    // UDP needs no one at the other end, so connecting to port 9 succeeds without a receiver. The
    // connection is still open when the test ends, and the device closes it.
    ASSERT_EQ(b->Connect(&h, Address("127.0.0.1:9"), Address("127.0.0.1:0"), p, nullptr, nullptr),
              0u);
    EXPECT_NE(h, kInvalidHandle);
}

}  // namespace
