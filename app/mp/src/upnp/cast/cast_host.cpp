#include "upnp/cast/cast_host.h"

#include <algorithm>
#include <cmath>

#include "oxalib/oxalcp/log.h"
#include "services/app_log.h"
#include "services/unavailable_log.h"
#include "util/installed.h"
#include "util/steady_ms.h"

namespace ovix::mp::cast {

namespace {

constinit util::CInstalled<ICastHost> g_host;

void NoPlayer(const char* what) {
    util::LogUnavailableOnce("CAST", std::string("no player: ") + what);
}

}  // namespace

int64_t ICastHost::NowMs() { return util::SteadyMs(); }

// Without a player: full volume.
float ICastHost::NetworkOutputVolume() { return 1.0f; }

// Without a player: no limit.
int32_t ICastHost::OutputVolumeLimit() { return 100; }

// Without a player: the receiver keeps its own volume.
bool ICastHost::ReplaceDeviceVolume() { return false; }

// Without a player there is no command queue, output switch, play state or
// notice to hand anything to; each says so once.
void ICastHost::QueueSetVolume(int32_t, int32_t) { NoPlayer("set-volume command"); }
void ICastHost::SwitchOutputDevice(uint64_t) { NoPlayer("output switch"); }
void ICastHost::PostReceiverPlayState(int32_t) { NoPlayer("receiver play state"); }
void ICastHost::ShowFailedNotice() { NoPlayer("failure notice"); }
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

ICastHost& CastHost() { return g_host.Get(); }

void SetCastHost(ICastHost* host) { g_host.Set(host); }

float ScaleOutputLevel(int32_t direction, float level, int32_t limit_percent) {
    if (!std::isfinite(level) || limit_percent <= 0) return 0.0f;
    double v = level;
    if (limit_percent < 100) {
        const double share = static_cast<double>(limit_percent) / 100.0;
        v = direction == 1 ? v * share : v / share;
    }
    v = std::round(std::clamp(v, 0.0, 1.0) * 100.0) / 100.0;
    if (v < 0x1p-23) return 0.0f;
    if (std::fabs(v - 1.0) <= 1e-6) return 1.0f;
    return static_cast<float>(v);
}

float PlayerToDeviceVolume(float level, int32_t limit_percent) {
    return ScaleOutputLevel(1, level, limit_percent);
}

float DeviceToPlayerVolume(float level, int32_t limit_percent) {
    return ScaleOutputLevel(0, level, limit_percent);
}

}  // namespace ovix::mp::cast
