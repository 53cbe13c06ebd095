#pragma once
// Helpers of the framing tests: a layer that ignores everything, one that records what
// reached it, a raw peer at the far end of a loopback connection, and a framing connected to
// that peer.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "net_testing.h"

namespace nettest {

using Bytes = std::vector<uint8_t>;

// What reached the layer above the framing.
struct Seen {
    std::vector<std::pair<uint16_t, std::string>> packets;
    std::vector<std::pair<int32_t, std::string>> errors;
    std::string states;
    int disconnects = 0;
};

// A layer on top of a framing that takes every packet and refuses every request; tests and
// benchmarks override what they watch.
class NullLayer : public ILayer, public oxa::pointers::reference_counted {
public:
    int Write(const Packet&) override { return 7; }
    int AcceptsWrite() override { return 0; }
    void OnConnect(IDevice*, IWritable*, ConnectionHandle, const Address&) override {}
    void OnDisconnect(int32_t, int32_t, const char*) override {}
    int OnPacket(const Packet&) override { return 0; }
    int OnPacketError(const Packet&, int32_t) override { return 0; }
    void OnState(uint8_t) override {}
    uint32_t AttachChild(ILayer*, uint32_t) override { return 7; }
    uint32_t DetachChild(ILayer*) override { return 7; }
    void OnChildAttached(ILayer*, uint32_t) override {}
    void OnChildDetached(ILayer*) override {}
    uint32_t GetChildren(ILayer**, uint32_t*) override { return 7; }
    uint32_t SetOption(int32_t, const void*, uint32_t) override { return 7; }
    uint32_t AddRef() override { return add_ref(); }
    uint32_t Release() override { return release(); }
};

class RecLayer : public NullLayer {
public:
    explicit RecLayer(Seen* s) : s_(s) {}
    void OnDisconnect(int32_t, int32_t, const char*) override { ++s_->disconnects; }
    int OnPacket(const Packet& p) override {
        s_->packets.emplace_back(p.opcode,
                                 std::string(reinterpret_cast<const char*>(p.data()), p.size()));
        return 0;
    }
    int OnPacketError(const Packet& p, int32_t code) override {
        s_->errors.emplace_back(code,
                                std::string(reinterpret_cast<const char*>(p.data()), p.size()));
        return 0;
    }
    void OnState(uint8_t v) override { s_->states += static_cast<char>(v); }

private:
    Seen* s_;
};

// The raw far end of the connection: keeps what arrives and sends what the test says.
struct RawPeer {
    std::string data;
    bool connected = false;
    bool disconnected = false;
    CoreDevice* loop = nullptr;
    ConnectionHandle handle = kInvalidHandle;
    void Send(const Bytes& b) { loop->Send(&handle, b.data(), static_cast<uint32_t>(b.size()), 0); }
};

class RawProtocol : public Protocol {
public:
    RawProtocol(CoreDevice* loop, RawPeer* p) : Protocol(loop), p_(p) {}
    void OnConnect() override {
        p_->connected = true;
        p_->loop = device;
        p_->handle = handle;
    }
    void OnData(const uint8_t* d, uint32_t n, uint32_t) override {
        p_->data.append(reinterpret_cast<const char*>(d), n);
    }
    void OnDisconnect(int32_t, int32_t, const char*) override { p_->disconnected = true; }
    void OnOversize(int32_t, const char*) override {}

private:
    RawPeer* p_;
};

class RawFactory : public CoreListenerFactory {
public:
    RawFactory(CoreDevice* loop, RawPeer* p) : loop_(loop), p_(p) {}
    Handler* CreateHandler(const Address&) override {
        return new SocketHandler(loop_, new RawProtocol(loop_, p_));
    }

private:
    CoreDevice* loop_;
    RawPeer* p_;
};

// A framing connected over loopback to a raw peer.
template <class Framing, uint32_t Class>
struct LinkOf {
    DeviceHolder d;
    RawPeer peer;
    Seen seen;
    std::unique_ptr<TCPPort> port;
    Framing* v1 = nullptr;
    ConnectionHandle handle = kInvalidHandle;

    LinkOf() {
        EXPECT_EQ(d.Start("select", 0, 1), 0u);
        port = std::make_unique<TCPPort>(d.impl()->loop(), Address("127.0.0.1:0"),
                                         new RawFactory(d.impl()->loop(), &peer), nullptr);
        EXPECT_EQ(port->Listen(), 0u);
        ovix::SIdRecord id{Class, 1, kModuleId};
        void* out = nullptr;
        EXPECT_EQ(CreateInstance(&id, &out), 0u);
        v1 = static_cast<Framing*>(static_cast<IProtocol*>(out));
        v1->AddRef();  // one for the device, one for the test
        auto* layer = new RecLayer(&seen);
        SConnectOptions o;
        // On success the device takes over the references to framing and layer.
        EXPECT_EQ(d->Connect(&handle, port->BoundAddress(), v1, layer, &o).code, 0u);
        EXPECT_TRUE(Pump(d.device, [&] { return peer.connected && v1->state() == 1; }));
    }
    ~LinkOf() {
        d->DisconnectAll(1);
        v1->Release();
    }
    bool WaitPeerBytes(size_t n) {
        return Pump(d.device, [&] { return peer.data.size() >= n; });
    }
    bool WaitDropped() {
        return Pump(d.device, [&] { return peer.disconnected; });
    }
    void Feed(const Bytes& b, size_t from, size_t n) {
        v1->OnReceive(b.data() + from, static_cast<int>(n), 0);
    }
};

}  // namespace nettest
