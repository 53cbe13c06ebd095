/*
 * Lists the engine's audio devices for one direction, letting an installed options object shape
 * the match first. With none installed, the match holds just what the function sets itself.
 */
#include "tracks/engine_devices.h"

#include "util/installed.h"

namespace ovix::mp::util {

namespace {

constinit CInstalled<IDriverOptions> g_options;

}  // namespace

IDriverOptions& DriverOptions() { return g_options.Get(); }

void SetDriverOptions(IDriverOptions* options) { g_options.Set(options); }

bool ListEngineDevices(std::vector<ovix::sfx::SAudioDeviceInfo>& devices, bool output,
                       bool exclusive) {
    auto& client = ovix::sfx::mini::System::Instance();
    client.ReleaseCachedDeviceList();
    client.AddCachedDeviceList();
    ovix::sfx::mini::SDeviceMatch match{};
    // The options go in first, so the key, flags and capability mask set below win over whatever
    // they wrote there.
    DriverOptions().FillDriverMatch(match, output);
    match.apiKey = "API<ovixsfx>";
    match.flags = ovix::sfx::mini::kMatchCapability;
    match.capabilityMask = output ? ovix::sfx::kDeviceCapOutput : ovix::sfx::kDeviceCapInput;
    // `list` points into this storage, so the vector must not be resized until the query returns;
    // 64 records is the room offered.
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
