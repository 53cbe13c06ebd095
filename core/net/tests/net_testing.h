#pragma once
// Helpers of the networking tests: a device holder, a recording protocol, an echoing server
// protocol with its listener factory, and a pump that runs passes until a condition holds.

#include <oxalib/reference_counted.h>

#include <functional>
#include <string>
#include <vector>

#include "ovixnet/device.h"
#include "ovixnet/module.h"
#include "ovixnet/protocol.h"

namespace nettest {

using namespace ovix::net;

// Owns one reference to a device made through the create entry.
struct DeviceHolder {
    IDevice* device = nullptr;
    DeviceHolder() {
        ovix::SIdRecord id{kClassDevice, 1, kModuleId};
        void* out = nullptr;
        if (CreateInstance(&id, &out) == 0) device = static_cast<IDevice*>(out);
    }
    ~DeviceHolder() {
        if (device) device->Release();
    }
    IDevice* operator->() const { return device; }
    CDevice* impl() const { return static_cast<CDevice*>(device); }
    uint32_t Start(const char* type, uint32_t flags = 0, int32_t wait_ms = 2, int32_t slots = 64) {
        SDeviceConfig c;
        c.type = type;
        c.flags = flags;
        c.wait_ms = wait_ms;
        c.slots = slots;
        return device->Start(&c, sizeof c);
    }
};

// What a connection went through, as its protocol saw it.
struct Recorder {
    std::vector<std::string> events;
    std::string data;
    std::string urgent;
    int disconnect_reason = -1;
    int disconnect_code = 0;
    ConnectionHandle handle = kInvalidHandle;
    IDevice* device = nullptr;
    bool connected() const { return !events.empty() && events.front() == "connect"; }
    bool disconnected() const { return disconnect_reason != -1; }
};

class TestProtocol : public IProtocol, public oxa::pointers::reference_counted {
public:
    explicit TestProtocol(Recorder* r, bool refuse_layer = false)
        : r_(r), refuse_layer_(refuse_layer) {}
    ~TestProtocol() override {
        if (layer_) layer_->Release();
    }
    int Write(const Packet& p) override {
        uint32_t n = p.size();
        return r_->device ? static_cast<int>(r_->device->Send(r_->handle, p.data(), &n, 0)) : 14;
    }
    int AcceptsWrite() override { return 1; }
    int OnConnect(IDevice* d, ConnectionHandle h, const Address&) override {
        r_->device = d;
        r_->handle = h;
        r_->events.push_back("connect");
        return 0;
    }
    void OnDisconnect(int reason, int code, const char*) override {
        r_->events.push_back("disconnect");
        r_->disconnect_reason = reason;
        r_->disconnect_code = code;
    }
    long OnReceive(const uint8_t* b, int n, int flags) override {
        (flags == 0 ? r_->data : r_->urgent)
            .append(reinterpret_cast<const char*>(b), static_cast<size_t>(n));
        return n;
    }
    void OnOversize(int, const char*) override { r_->events.push_back("oversize"); }
    int SetLayer(ILayer* l) override {
        if (refuse_layer_) return 1;
        layer_ = l;
        return 0;
    }
    ILayer* GetLayer() override { return layer_; }
    int SetOption(int, const void*, uint32_t) override { return 7; }
    uint32_t AddRef() override { return add_ref(); }
    uint32_t Release() override { return release(); }

private:
    Recorder* r_;
    ILayer* layer_ = nullptr;
    bool refuse_layer_;
};

// Server side of a port: echoes every byte back. Without a recorder it keeps nothing (what a
// benchmark wants: only the echo is measured).
class EchoProtocol : public Protocol {
public:
    EchoProtocol(CoreDevice* loop, Recorder* r) : Protocol(loop), r_(r) {}
    void OnConnect() override {
        if (r_ != nullptr) r_->events.push_back("connect");
    }
    void OnData(const uint8_t* data, uint32_t size, uint32_t urgent) override {
        if (urgent) return;
        if (r_ != nullptr) r_->data.append(reinterpret_cast<const char*>(data), size);
        device->Send(&handle, data, size, 0);
    }
    void OnDisconnect(int32_t reason, int32_t code, const char*) override {
        if (r_ == nullptr) return;
        r_->events.push_back("disconnect");
        r_->disconnect_reason = reason;
        r_->disconnect_code = code;
    }
    void OnOversize(int32_t, const char*) override {}

private:
    Recorder* r_;
};

class EchoFactory : public CoreListenerFactory {
public:
    EchoFactory(CoreDevice* loop, Recorder* r) : loop_(loop), r_(r) {}
    Handler* CreateHandler(const Address&) override {
        return new SocketHandler(loop_, new EchoProtocol(loop_, r_));
    }

private:
    CoreDevice* loop_;
    Recorder* r_;
};

// Runs passes until done() holds; false when it never did within max_passes.
bool Pump(IDevice* d, const std::function<bool()>& done, int max_passes = 20000);

}  // namespace nettest
