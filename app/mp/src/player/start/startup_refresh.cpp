// The refresh after the interface form of the start-up pass: timers, the
// widgets that show the player's state, and the orientation and screen
// metrics posted for the new interface.
#include <cstdint>

#include "player/ports/start_ports.h"
#include "player/start/start_operations.h"
#include "player/start/start_part_data.h"
#include "player/state/frame_timers.h"

namespace ovix::mp::start {

namespace {

using namespace frame;

constexpr int32_t kSleepDisplayRefreshMs = 1000;
// The equaliser rebuild of a new interface: the plot and the labels.
constexpr uint32_t kEqRebuildPlotAndLabels = 6;

// The main screen of this player has no background particle widgets: the
// stored intensity has nothing to drive.
void ApplyParticleIntensity(uint32_t intensity) { (void)intensity; }

}  // namespace

void RefreshAfterStartup(CStartPart& part) {
    IStartPorts& ports = part.Ports();
    // A running sleep timer shows its minutes again from the next second.
    if (ports.TimerPeriod(kSleepTimer) > 0) {
        ports.StopTimer(kSleepNoticeTimer);
        ports.StopTimer(kSleepBlinkTimer);
        ports.ArmTimer(kSleepDisplayTimer, kSleepDisplayRefreshMs);
    }
    ports.RefreshMuteDisplay();
    if (ports.InterfaceBuilt()) {
        ports.SetAnimatedWidgetsRunning(ports.IsPlaying());
        if (part.StartupRefreshDone()) ports.ChangeTrack(1, 0, nullptr);
    }
    // The orientation and the screen metrics for the new interface.
    ports.PostScreenUpright();
    ports.RepostViewSize();
    if (ports.InterfaceBuilt()) {
        ports.UpdateEqWidgets();
        ports.PostEqUiRebuild(false, kEqRebuildPlotAndLabels, -1);
        // The sliders, scales and switches of the output's levels.
        ports.RefreshOutputControls();
        const SStartOptions options = ports.StartOptions();
        ports.AnnounceWakeTimer(options.wakeTimeSet);
        // Also sets the fade button's label for the fade mode.
        ports.RefreshPlaybackModeState();
        ApplyParticleIntensity(options.particleIntensity);
    }
    // The first time only: the interface leaves the visible state once,
    // which polls the playback state and arms the frame-interval timers.
    if (part.MarkStartupRefreshDone()) {
        ports.CountInterfaceVisible();
        ports.SetUiVisibility(kUiHidden);
    }
}

}  // namespace ovix::mp::start
