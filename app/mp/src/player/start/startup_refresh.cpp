// The refresh after the interface form of the start-up pass: timers, the
// widgets that show the player's state, and the orientation and screen
// metrics posted for the new interface.
#include <cstdint>

#include "player/core/event_bus.h"
#include "player/ports/start_ports.h"
#include "player/start/start_part.h"
#include "player/start/start_part_data.h"
#include "player/state/frame_timers.h"

namespace ovix::mp {

namespace {

using namespace frame;

constexpr int32_t kSleepDisplayRefreshMs = 1000;
// The equaliser rebuild of a new interface: the plot and the labels.
constexpr uint32_t kEqRebuildPlotAndLabels = 6;

// The main screen of this player has no background particle widgets: the
// stored intensity has nothing to drive.
void ApplyParticleIntensity(uint32_t intensity) { (void)intensity; }

}  // namespace

void CPlayerStart::RefreshAfterStartup() {
    // A running sleep timer shows its minutes again from the next second.
    if (Timer(kSleepTimer).period > 0) {
        StopTimer(kSleepNoticeTimer);
        StopTimer(kSleepBlinkTimer);
        ArmTimer(kSleepDisplayTimer, kSleepDisplayRefreshMs);
    }
    StartPorts().RefreshMuteDisplay();
    if (StartPorts().InterfaceBuilt()) {
        StartPorts().SetAnimatedWidgetsRunning(IsPlaying());
        if (StartPart().StartupRefreshDone()) StartPorts().ChangeTrack(1, 0, nullptr);
    }
    // The orientation and the screen metrics for the new interface.
    PostScreenUpright();
    StartPorts().RepostViewSize();
    if (StartPorts().InterfaceBuilt()) {
        StartPorts().UpdateEqWidgets();
        StartPorts().PostEqUiRebuild(false, kEqRebuildPlotAndLabels, -1);
        // The sliders, scales and switches of the output's levels.
        StartPorts().RefreshOutputControls();
        const SEventArg wake{kEventArgBool, CorePorts().RowValues().wakeTime != 0 ? 1 : 0};
        DispatchOnBus("DEVENT_TYPE__TIMER_WAKE", &wake);
        // Also sets the fade button's label for the fade mode.
        StartPorts().RefreshPlaybackModeState();
        ApplyParticleIntensity(CorePorts().RowValues().WDGIntensity);
    }
    // The first time only: the interface leaves the visible state once,
    // which polls the playback state and arms the frame-interval timers.
    if (StartPart().MarkStartupRefreshDone()) {
        StartPorts().CountInterfaceVisible();
        StartPorts().SetUiVisibility(kUiHidden);
    }
}

}  // namespace ovix::mp
