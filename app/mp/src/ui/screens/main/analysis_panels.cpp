// The main screen's analysis panels: the waveform strip and the needle level
// meter, made on first use for the panel mode (the stored "DspWidgets"
// value) and kept; closing one forgets it at once, so the next refresh may
// make a new one while the old slides out.
//
// In the plain portrait layout both panels have room of their own. In the
// wide, square and fixed layouts the level meter shares its place with the
// play controls: it goes when the main screen comes back with the controls
// up and comes again when a track change finds it missing.
//
// Threads: the main thread, under the global player lock.
#include "ui/screens/main/analysis_panels.h"

#include "player/host/interface_screens.h"
#include "player/host/screens_part_data.h"
#include "player/state/settings_block.h"
#include "ui/screens/main/main_screen_calls.h"
#include "ui/widgets/meters/rms.h"
#include "ui/widgets/meters/waveform.h"
#include "ui/widgets/widget_host.h"

namespace ovix::mp {

namespace {

constexpr int32_t kModeNone = 0;
constexpr int32_t kModeLowFirst = 3;
constexpr int32_t kModeLowSecond = 4;
constexpr int32_t kModeMeterOnly = 5;

// The modes that leave the level meter out.
bool WithoutLevelDisplay(int32_t m) {
    return m == kModeNone || m == kModeLowFirst || m == kModeLowSecond;
}

bool NoneOfSquareFixedNear(const SLayoutTests& t) { return !t.square && !t.fixed && !t.nearSquare; }

SAnalysisPanelState StateOf(const CPlayerInterface& player) {
    ui::IWidgetHost& host = ui::WidgetHost();
    SAnalysisPanelState s;
    s.mode = AnalysisPanelMode(player.InterfacePorts().PlayerHost().Settings().DspWidgets);
    s.layout = CurrentLayoutTests();
    s.playControls = player.InterfacePorts().ScreensPart().PlayControls() != nullptr;
    s.waveform = host.GetWaveformWidget() != nullptr;
    s.levelDisplay = host.GetRmsWidget() != nullptr;
    return s;
}

// Slides the level meter out and forgets it.
void CloseLevelDisplay() {
    ui::IWidgetHost& host = ui::WidgetHost();
    if (ui::IRmsWidget* meter = host.GetRmsWidget()) {
        host.SetRmsWidget(nullptr);
        meter->OnBack(true);
    }
}

}  // namespace

int32_t AnalysisPanelMode(int32_t stored) {
    return stored >= kModeNone && stored <= kModeMeterOnly ? stored : kModeNone;
}

SAnalysisPanelsToMake AnalysisPanelsToMake(const SAnalysisPanelState& s) {
    SAnalysisPanelsToMake out;
    out.waveform = !s.waveform && s.mode != kModeMeterOnly;
    const SLayoutTests& t = s.layout;
    if (t.Restricted()) {
        if (WithoutLevelDisplay(s.mode)) return out;
        if (t.wide && s.playControls) return out;
        if (((t.square || t.fixed) && s.playControls) ||
            (NoneOfSquareFixedNear(t) && s.levelDisplay))
            return out;
    }
    out.levelDisplay = s.mode != kModeLowFirst && s.mode != kModeLowSecond && !s.levelDisplay;
    return out;
}

bool LevelDisplayCloses(const SAnalysisPanelState& s) {
    const SLayoutTests& t = s.layout;
    if (!t.Restricted()) return false;
    if (WithoutLevelDisplay(s.mode)) return true;
    if (t.wide) return s.playControls;
    return ((t.square || t.fixed) && s.playControls) ||
           (NoneOfSquareFixedNear(t) && s.levelDisplay);
}

bool LevelDisplayMakes(const SAnalysisPanelState& s) {
    const SLayoutTests& t = s.layout;
    if (!t.Restricted() || WithoutLevelDisplay(s.mode) || s.levelDisplay) return false;
    if (t.wide) return !s.playControls;
    return !(t.square || t.fixed) || !s.playControls;
}

void CPlayerInterface::UpdateAnalysisPanels(int32_t on) {
    ui::IWidgetHost& host = ui::WidgetHost();
    if (on == 0) {
        if (ui::IWaveformWidget* strip = host.GetWaveformWidget()) {
            host.SetWaveformWidget(nullptr);
            strip->OnBack(true);
        }
        CloseLevelDisplay();
        return;
    }
    if (InterfacePorts().PlayerHost().InterfaceSuspended()) return;
    const SAnalysisPanelState s = StateOf(*this);
    const SAnalysisPanelsToMake make = AnalysisPanelsToMake(s);
    // A panel that cannot be opened leaves its slot empty for the next call.
    if (make.waveform) ui::WaveformWidget::Show();
    if (make.levelDisplay) ui::RmsWidget::Show();
}

void ApplyLevelDisplayCloseRule(CPlayerInterface& player) {
    if (LevelDisplayCloses(StateOf(player))) CloseLevelDisplay();
}

void ApplyLevelDisplayMakeRule(CPlayerInterface& player) {
    if (player.InterfacePorts().PlayerHost().InterfaceSuspended()) return;
    if (LevelDisplayMakes(StateOf(player))) ui::RmsWidget::Show();
}

}  // namespace ovix::mp
