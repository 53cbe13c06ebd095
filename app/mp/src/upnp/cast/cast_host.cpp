#include "upnp/cast/cast_host.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "oxalib/oxalcp/log.h"
#include "services/app_log.h"
#include "services/seam_log.h"

namespace ovix::mp::cast {

namespace {

ICastHost g_default;
std::atomic<ICastHost*> g_host{nullptr};

void Seam(const char* name) { util::LogSeamOnce("UPNP", name); }
void NoPlayer(const char* what) { util::LogSeamOnce("CAST", std::string("no player: ") + what); }

}  // namespace

int64_t ICastHost::NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// SEAM: the player's network-output volume (the facade installs the host).
float ICastHost::NetworkOutputVolume() {
    Seam("CastNetworkOutputVolume");
    return 1.0f;
}

// Without a player: no limit.
int32_t ICastHost::OutputVolumeLimit() { return 100; }

// Without a player: the receiver keeps its own volume.
bool ICastHost::ReplaceDeviceVolume() { return false; }

// Without a player there is no command queue, output switch, play state or
// notice to hand anything to; each says so once.
void ICastHost::QueueSetVolume(int32_t, int32_t) { NoPlayer("set-volume command"); }
void ICastHost::SwitchOutputDevice(uint64_t) { NoPlayer("output switch"); }
void ICastHost::PostReceiverPlayState(int32_t) { NoPlayer("receiver play state"); }
void ICastHost::PostDeviceNotice(const std::string&, int32_t, bool) { NoPlayer("device notice"); }

// Without a player the network counts as usable.
bool ICastHost::NetworkUsable() { return true; }

// Without a player no roots are trusted: no receiver passes authentication.
std::string ICastHost::TrustedRootsFile() { return {}; }

std::string ICastHost::UserAgent() { return "org.kestrov.player"; }

void ICastHost::Log(const std::string& line) {
    if (oxalcp::CLog* log = util::GetLogger()) {
        log->print(oxalcp::level_information, "CAST", "%s", line.c_str());
    }
}

ICastHost& CastHost() {
    ICastHost* host = g_host.load(std::memory_order_acquire);
    return host != nullptr ? *host : g_default;
}

void SetCastHost(ICastHost* host) { g_host.store(host, std::memory_order_release); }

float PlayerToDeviceVolume(float level, int32_t limit_percent) {
    const int32_t limit = std::clamp(limit_percent, 1, 100);
    return level * static_cast<float>(limit) / 100.0f;
}

float DeviceToPlayerVolume(float level, int32_t limit_percent) {
    const int32_t limit = std::clamp(limit_percent, 1, 100);
    return std::clamp(level * 100.0f / static_cast<float>(limit), 0.0f, 1.0f);
}

}  // namespace ovix::mp::cast
