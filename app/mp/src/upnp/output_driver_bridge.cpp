// Compiled once per engine build (OVIX_SFX_BITS 64 or 32): the driver
// factory, the driver and the proxy callback derive from that build's
// interfaces and hand each call on to the build-neutral core.
#include "upnp/output_driver_bridge.h"

#include <atomic>
#include <new>

#include "sfx/driver.h"
#include "sfx/factory.h"
#include "sfx/result.h"

namespace ovix::OVIX_SFX_NS::netout {

namespace {

constexpr const char* kDriverKey = "DRV<upnp>";

class CUPNPOutputDriver final : public IDriver {
public:
    // The master mix's callback as the inner file driver sees it: the file
    // driver destroys its callback when it closes, and that must not end the
    // master mix's own callback, which the driver owns.
    class CProxyCallback final : public IRWCallback {
    public:
        explicit CProxyCallback(IRWCallback* inner) : inner_(inner) {}
        void Destroy() override { delete this; }
        int64_t GetLength() override { return -1; }
        uint32_t Read(void* buffer, uint32_t bytes) override { return inner_->Read(buffer, bytes); }
        bool CanRetry() override { return false; }
        uint32_t Write(const void* buffer, uint32_t bytes) override {
            return inner_->Write(buffer, bytes);
        }
        bool SetPosition(uint64_t position) override { return inner_->SetPosition(position); }

    private:
        IRWCallback* const inner_;
    };

    explicit CUPNPOutputDriver(mp::upnp::IOutputDriverCore* core) : core_(core) {}

    void Destroy() override { Close(); }
    uint32_t Close() override {
        const uint32_t code = core_->Close();
        delete this;
        return code;
    }
    uint32_t Open(const SDriverOpenParams* params, uint32_t size) override {
        return core_->Open(params, size);
    }
    uint32_t Start(uint32_t flags) override { return core_->Start(flags); }
    uint32_t Stop() override { return core_->Stop(); }
    uint32_t Poll() override { return core_->Poll(); }
    uint32_t GetInfo(void* destination, uint32_t length) override {
        return core_->GetInfo(destination, length);
    }
    uint32_t EnumerateDevices(DeviceInfoFn fn, void* user) override {
        if (fn == nullptr) return core_->EnumerateDevices(nullptr, nullptr);
        SForward forward{fn, user};
        return core_->EnumerateDevices(&Forward, &forward);
    }
    uint32_t Control(uint32_t code, void* buffer, uint32_t* length) override {
        return core_->Control(code, buffer, length);
    }

    static void* WrapCallback(void* master) {
        if (master == nullptr) return nullptr;
        IRWCallback* proxy = new (std::nothrow) CProxyCallback(static_cast<IRWCallback*>(master));
        return proxy;
    }

private:
    ~CUPNPOutputDriver() override = default;

    // The engine's device function and its user value, for the core's call.
    struct SForward {
        DeviceInfoFn fn;
        void* user;
    };
    static uint32_t Forward(const void* device, uint32_t size, void* user) {
        auto* forward = static_cast<SForward*>(user);
        return forward->fn(static_cast<const SAudioDeviceInfo*>(device), size, forward->user);
    }

    mp::upnp::IOutputDriverCore* const core_;
};

// Reference counted, starting at 1; it holds only the engine factory that
// its drivers find the engine's file and local drivers in.
class CUPNPOutputDriverFactory final : public IDriverFactory {
public:
    explicit CUPNPOutputDriverFactory(IFactory* engine) : engine_(engine) {}
    uint32_t AddRef() override { return count_.fetch_add(1) + 1; }
    uint32_t Release() override {
        const uint32_t left = count_.fetch_sub(1) - 1;
        if (left == 0) delete this;
        return left;
    }
    IDriver* Create() override {
        mp::upnp::IOutputDriverCore* core =
            mp::upnp::CreateOutputDriverCore(engine_, &CUPNPOutputDriver::WrapCallback);
        if (core == nullptr) return nullptr;
        auto* driver = new (std::nothrow) CUPNPOutputDriver(core);
        if (driver == nullptr) core->Close();
        return driver;
    }
    void* GetExtension() override { return nullptr; }
    uint32_t Configure(const void*, uint32_t) override { return result::kNotSupported; }

private:
    ~CUPNPOutputDriverFactory() = default;
    IFactory* const engine_;
    std::atomic<uint32_t> count_{1};
};

}  // namespace

bool RegisterOutputDriver(IFactory* factory) {
    if (factory == nullptr) return false;
    auto* drivers = new (std::nothrow) CUPNPOutputDriverFactory(factory);
    if (drivers == nullptr) return false;
    // The registration takes over the factory's first reference.
    return factory->RegisterDriver(kDriverKey, drivers, kDriverOutput) == result::kOk;
}

}  // namespace ovix::OVIX_SFX_NS::netout
