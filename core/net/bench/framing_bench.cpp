// Framed packet throughput over loopback: a version 1 framing writes packets to another
// version 1 framing through one network device, in clear, with its own RC4 ciphers, and
// with caller-supplied OFB ciphers over Twofish.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "framing_testing.h"
#include "ovixnet/crypt.h"
#include "ovixnet/framing.h"
#include "ovixnet/platform_features.h"

using namespace ovix::net;
using ovix::SIdRecord;

namespace {

class CountingLayer : public nettest::NullLayer {
public:
    int OnPacket(const Packet& p) override {
        ++packets;
        bytes += p.size();
        return 0;
    }
    int OnPacketError(const Packet&, int32_t) override {
        ++errors;
        return 0;
    }
    uint64_t packets = 0, bytes = 0, errors = 0;
};

const char kKey[] = "benchmark key 32 bytes long.....";

crypt::IStreamCipher* MakeCipher(const char* name) {
    SIdRecord id{kClassStreamCipher, 1, kModuleId};
    void* out = nullptr;
    CreateInstance(&id, &out);
    auto* c = static_cast<crypt::IStreamCipher*>(out);
    c->SetCipher(name, 0);
    return c;
}

// Cipher set-up for one direction: 0 none, 1 the framing's own RC4, 2 OFB over Twofish.
void Configure(CProtocolV1* p, int mode, bool sending) {
    if (mode == 0) return;
    for (int option : {kFramingOptionHeaderCiphers, kFramingOptionBodyCiphers}) {
        CipherPairSetup s{};
        CipherSetup& half = sending ? s.outgoing : s.incoming;
        half = {mode == 2 ? MakeCipher("OFB:TwoFish") : nullptr, kKey, 16, kKey + 16, 16};
        (sending ? s.incoming : s.outgoing) = {nullptr, nullptr, 1, nullptr, 0};
        p->SetOption(option, &s, sizeof s);
    }
}

class ServerFactory : public CoreListenerFactory {
public:
    ServerFactory(CDevice* device, int mode, CountingLayer* layer)
        : device_(device), mode_(mode), layer_(layer) {}
    Handler* CreateHandler(const Address&) override {
        auto* v1 = new CProtocolV1;
        layer_->AddRef();
        v1->SetLayer(layer_);
        Configure(v1, mode_, false);
        return new SocketHandler(device_->loop(), new CProtocol(device_, device_->loop(), v1));
    }

private:
    CDevice* device_;
    int mode_;
    CountingLayer* layer_;
};

void BM_FramedPacketsOverLoopback(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));
    const uint32_t size = static_cast<uint32_t>(state.range(1));
    ovix::mp::util::InitPlatformFeatures();
    nettest::DeviceHolder holder;
    holder.Start("epoll", 0, 0);
    CDevice* device = holder.impl();
    auto* layer = new CountingLayer;
    auto* port = new TCPPort(device->loop(), Address("127.0.0.1:0"),
                             new ServerFactory(device, mode, layer), nullptr);
    port->Listen();
    auto* client = new CProtocolV1;
    client->AddRef();
    ConnectionHandle h;
    SConnectOptions o;
    device->Connect(&h, port->BoundAddress(), client, nullptr, &o);
    while (client->state() != 1) device->Update();
    Configure(client, mode, true);
    // The server side exists once its connection is accepted; a first packet says so.
    Packet hello;
    client->Write(hello);
    while (layer->packets == 0) device->Update();
    const uint64_t base = layer->packets;
    Packet p;
    p.opcode = 7;
    p.write(std::string(size, 'x').data(), size);
    const int batch = static_cast<int>(std::max<uint32_t>(1, (1u << 20) / size));
    uint64_t target = base;
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i) client->Write(p);
        target += static_cast<uint64_t>(batch);
        while (layer->packets < target) device->Update();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * batch);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * batch * size);
    if (layer->errors != 0) state.SkipWithError("packets arrived damaged");
    device->DisconnectAll(1);
    for (int i = 0; i < 5; ++i) device->Update();
    delete port;
    client->Release();
    layer->Release();
}
BENCHMARK(BM_FramedPacketsOverLoopback)->ArgsProduct({{0, 1, 2}, {64, 1024, 16384}})->UseRealTime();

}  // namespace
