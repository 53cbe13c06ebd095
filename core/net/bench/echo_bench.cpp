// Loopback echo through the network device per back end, beside a plain epoll echo loop
// (what a hand-written server would use instead).

#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "net_testing.h"
#include "ovixnet/platform_features.h"

using namespace ovix::net;

namespace {

class Client : public IProtocol, public oxa::pointers::reference_counted {
public:
    int Write(const Packet&) override { return 0; }
    int AcceptsWrite() override { return 0; }
    int OnConnect(IDevice*, ConnectionHandle h, const Address&) override {
        handle = h;
        connected = true;
        return 0;
    }
    void OnDisconnect(int, int, const char*) override {}
    long OnReceive(const uint8_t*, int n, int) override {
        received += static_cast<uint64_t>(n);
        return n;
    }
    void OnOversize(int, const char*) override {}
    int SetLayer(ILayer*) override { return 0; }
    ILayer* GetLayer() override { return nullptr; }
    int SetOption(int, const void*, uint32_t) override { return 7; }
    uint32_t AddRef() override { return add_ref(); }
    uint32_t Release() override { return release(); }
    ConnectionHandle handle = kInvalidHandle;
    bool connected = false;
    uint64_t received = 0;
};

const char* const kTypes[] = {"select", "poll", "kqueue", "epoll"};

struct Rig {
    nettest::DeviceHolder holder;
    IDevice* device = holder.device;
    TCPPort* port = nullptr;
    Client* client = nullptr;
    explicit Rig(const char* type) {
        ovix::mp::util::InitPlatformFeatures();
        holder.Start(type, 0, 1);
        CoreDevice* loop = holder.impl()->loop();
        // The echo server keeps nothing: only the echo is measured. Both ends send without
        // delay, as the plain loop's sockets do.
        SListenOptions listen;
        listen.no_delay = 1;
        port = new TCPPort(loop, Address("127.0.0.1:0"), new nettest::EchoFactory(loop, nullptr),
                           &listen);
        port->Listen();
        client = new Client;
        client->AddRef();
        ConnectionHandle h;
        SConnectOptions o;
        o.no_delay = 1;
        device->Connect(&h, port->BoundAddress(), client, nullptr, &o);
        while (!client->connected) device->Update();
    }
    ~Rig() {
        delete port;
        client->Release();
    }
    void Echo(const std::string& payload) {
        const uint64_t target = client->received + payload.size();
        uint32_t n = static_cast<uint32_t>(payload.size());
        device->Send(client->handle, payload.data(), &n, 0);
        while (client->received < target) device->Update();
    }
};

void BM_DeviceEchoThroughput(benchmark::State& state) {
    Rig rig(kTypes[state.range(0)]);
    state.SetLabel(kTypes[state.range(0)]);
    const std::string payload(static_cast<size_t>(state.range(1)), 'x');
    for (auto _ : state) rig.Echo(payload);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(1));
}
BENCHMARK(BM_DeviceEchoThroughput)->ArgsProduct({{0, 1, 2, 3}, {1 << 20, 64 << 10}})->UseRealTime();

void BM_DeviceRoundTrip(benchmark::State& state) {
    Rig rig(kTypes[state.range(0)]);
    state.SetLabel(kTypes[state.range(0)]);
    const std::string one(1, 'p');
    for (auto _ : state) rig.Echo(one);
}
BENCHMARK(BM_DeviceRoundTrip)->DenseRange(0, 3)->UseRealTime();

// The reference: a plain epoll loop echoing on one thread.
struct PlainEpoll {
    int client = -1, server = -1, ep = -1;
    PlainEpoll() {
        int fds[2];
        const int l = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in in{};
        in.sin_family = AF_INET;
        in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(l, reinterpret_cast<sockaddr*>(&in), sizeof in);
        ::listen(l, 1);
        socklen_t len = sizeof in;
        ::getsockname(l, reinterpret_cast<sockaddr*>(&in), &len);
        fds[0] = ::socket(AF_INET, SOCK_STREAM, 0);
        ::connect(fds[0], reinterpret_cast<sockaddr*>(&in), sizeof in);
        fds[1] = ::accept(l, nullptr, nullptr);
        ::close(l);
        client = fds[0];
        server = fds[1];
        int one = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ep = ::epoll_create1(0);
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = server;
        ::epoll_ctl(ep, EPOLL_CTL_ADD, server, &ev);
    }
    ~PlainEpoll() {
        ::close(client);
        ::close(server);
        ::close(ep);
    }
    void Echo(const std::string& payload, std::vector<char>& buf) {
        size_t sent = 0, back = 0;
        while (back < payload.size()) {
            if (sent < payload.size()) {
                const ssize_t s =
                    ::send(client, payload.data() + sent,
                           std::min<size_t>(payload.size() - sent, 65536), MSG_DONTWAIT);
                if (s > 0) sent += static_cast<size_t>(s);
            }
            epoll_event ev;
            if (::epoll_wait(ep, &ev, 1, 0) == 1) {
                const ssize_t r = ::recv(server, buf.data(), buf.size(), MSG_DONTWAIT);
                if (r > 0) ::send(server, buf.data(), static_cast<size_t>(r), 0);
            }
            const ssize_t r = ::recv(client, buf.data(), buf.size(), MSG_DONTWAIT);
            if (r > 0) back += static_cast<size_t>(r);
        }
    }
};

void BM_PlainEpollEchoThroughput(benchmark::State& state) {
    PlainEpoll rig;
    std::vector<char> buf(1 << 16);
    const std::string payload(static_cast<size_t>(state.range(0)), 'x');
    for (auto _ : state) rig.Echo(payload, buf);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_PlainEpollEchoThroughput)->Arg(1 << 20)->Arg(64 << 10)->UseRealTime();

void BM_PlainEpollRoundTrip(benchmark::State& state) {
    PlainEpoll rig;
    std::vector<char> buf(1 << 16);
    const std::string one(1, 'p');
    for (auto _ : state) rig.Echo(one, buf);
}
BENCHMARK(BM_PlainEpollRoundTrip)->UseRealTime();

}  // namespace
