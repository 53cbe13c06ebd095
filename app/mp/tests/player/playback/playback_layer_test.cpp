// The playback's layer built alone, without the player, on a recording
// stand-in of its ports: the wake alarm's rule, which reads the settings and
// the clock and writes the alarm's time, its row mark and its event only
// through the ports.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "player/playback/playback_part.h"
#include "player/playback/playback_part_data.h"
#include "player/ports/playback_ports.h"
#include "player/state/settings_block.h"
#include "quiet_playback_ports.h"

namespace ovix::mp::playback {
namespace {

// The ports as the test stands them: the settings it sets, a fixed wall
// clock, and the writes the wake alarm makes, in order.
class CRecordingPorts final : public testing::CQuietPlaybackPorts {
public:
    SSettingsBlock settings;
    int64_t now = 0;
    bool interfaceBuilt = false;
    std::vector<std::string> calls;

    const SSettingsBlock& Settings() const override { return settings; }
    SSettingsBlock& MutableSettings() override { return settings; }
    void SetWakeTime(int64_t time) override {
        calls.push_back("wake time " + std::to_string(time));
    }
    void SetDirtyFlag(uint32_t bit) override { calls.push_back("dirty " + std::to_string(bit)); }
    void DispatchOnBus(const char* typeName, const void*) override {
        calls.push_back(std::string("bus ") + typeName);
    }
    int64_t WallClockNow() const override { return now; }
    bool InterfaceBuilt() const override { return interfaceBuilt; }
};

// The layer as the player makes it, on the stand-in instead of the player.
class CPlaybackLayer : public CPlayerPlayback {
public:
    explicit CPlaybackLayer(std::unique_ptr<IPlaybackPorts> ports) {
        AttachPlaybackPart(std::move(ports));
    }
};

// Seconds after local midnight of a time, as the C library tells it.
int64_t LocalSecondOfDay(std::time_t at) {
    std::tm local{};
    EXPECT_NE(::localtime_r(&at, &local), nullptr);
    return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

TEST(PlaybackPart, TheLayersWakeAlarmGoesThroughThePortOnlyWithItsOption) {
    // 07:30 after local midnight; the clock stands at a fixed noon-ish time.
    constexpr int64_t kWakeAt = 7 * 3600 + 30 * 60;
    constexpr uint32_t kWakeRowBit = 15;
    struct SCase {
        const char* what;
        bool option, store, armed, built;
        std::vector<std::string> calls;
        bool rings;
    };
    const std::string time = "wake time " + std::to_string(kWakeAt);
    const std::string dirty = "dirty " + std::to_string(kWakeRowBit);
    const std::string bus = "bus DEVENT_TYPE__TIMER_WAKE";
    const SCase cases[] = {
        {"the option off changes nothing", false, true, true, true, {}, false},
        {"armed and stored", true, true, true, false, {time, dirty}, true},
        {"armed, not stored", true, false, true, false, {time}, true},
        {"disarmed keeps its time and rings nowhere",
         true,
         true,
         false,
         false,
         {time, dirty},
         false},
        {"the interface hears it", true, false, true, true, {time, bus}, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto owned = std::make_unique<CRecordingPorts>();
        CRecordingPorts& ports = *owned;
        ports.settings.OptWakeTimer = c.option;
        ports.now = 1'767'528'000;  // a day in January 2026, 12:00 UTC
        ports.interfaceBuilt = c.built;
        CPlaybackLayer layer(std::move(owned));

        layer.SetWakeTimer(kWakeAt, c.store, c.armed);

        EXPECT_EQ(ports.calls, c.calls);
        const int64_t alarm = layer.PlayState().NextWakeAlarm();
        if (!c.rings) {
            EXPECT_EQ(alarm, 0);
            continue;
        }
        // The next 07:30 of the local clock after now, within a day.
        EXPECT_GT(alarm, ports.now);
        EXPECT_LE(alarm, ports.now + 24 * 3600);
        EXPECT_EQ(LocalSecondOfDay(static_cast<std::time_t>(alarm)), kWakeAt);
    }
}

}  // namespace
}  // namespace ovix::mp::playback
