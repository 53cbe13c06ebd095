#include "tracks/engine_devices.h"

#include <atomic>

namespace ovix::mp::util {

namespace {

IDriverOptions g_default_options;
std::atomic<IDriverOptions*> g_options{nullptr};

}  // namespace

IDriverOptions& DriverOptions() {
    IDriverOptions* p = g_options.load(std::memory_order_acquire);
    return p != nullptr ? *p : g_default_options;
}

void SetDriverOptions(IDriverOptions* options) {
    g_options.store(options, std::memory_order_release);
}

bool ListEngineDevices(std::vector<ovix::sfx::SAudioDeviceInfo>& devices, bool output,
                       bool exclusive) {
    auto& client = ovix::sfx::mini::System::Instance();
    client.ReleaseCachedDeviceList();
    client.AddCachedDeviceList();
    ovix::sfx::mini::SDeviceMatch match{};
    DriverOptions().FillDriverMatch(match, output);
    match.apiKey = "API<ovixsfx>";
    match.flags = ovix::sfx::mini::kMatchCapability;
    match.capabilityMask = output ? ovix::sfx::kDeviceCapOutput : ovix::sfx::kDeviceCapInput;
    devices.resize(64);
    ovix::sfx::mini::SDeviceList list{devices.data(), static_cast<uint32_t>(devices.size())};
    const uint32_t found = client.GetDevicesByMatch(match, list);
    devices.resize(found);
    // The engine's device records carry no exclusive-mode capability (its bit
    // 0x80000 marks HDMI), so `exclusive` narrows nothing here.
    (void)exclusive;
    return !devices.empty();
}

}  // namespace ovix::mp::util
