// What the player keeps for the spectrum: the sample rate its bars are
// computed at and the highest one they show, the switches of the axis kind,
// the tilt and whether the top follows the track (each stored and announced
// so that the widgets build themselves again), and the frame step that turns
// the analyser's latest spectrum into the heights of the spectrum page's
// bars.
//
// Threads: the main thread; only the analyser's spectrum is shared, copied
// whole under its own lock so that one frame reads one spectrum.
#include <algorithm>
#include <cmath>

#include "ovixgfx/line_group.h"
#include "player/core/event_bus.h"
#include "player/host/panel_screens.h"
#include "player/host/screens_part_data.h"
#include "player/ports/panels_ports.h"
#include "player/state/settings_block.h"
#include "services/dsp_data_listener.h"
#include "ui/screens/views/view_calls.h"

namespace ovix::mp {

// Named, not anonymous: the unity build joins the player's files.
namespace frequency_bars {

constexpr float kSpectrumLevel = 60.0f;  // the dB the bars span, and each band's offset
constexpr int32_t kMagnitudeCount = CDSPAsync::kSpectrumValues + 1;

// A bar's lines lie two pixels apart: `pixels` of height light half as many
// lines, never more than the bar has.
void SetBarHeight(gfx::ILineGroup* bar, float pixels) {
    const auto lines = static_cast<uint32_t>(std::max<long>(0, std::lround(pixels)) / 2);
    bar->SetDrawCount(std::min(lines, bar->GetLineCount()));
}

}  // namespace frequency_bars

using namespace frequency_bars;

CPlayerState::SSpectrumRates CPlayerPanels::GetSpectrumRates() const {
    const int32_t rate = PanelsPorts().OutputFrequency();
    int32_t limit = rate;
    // Following the track: its rate, when known and below the output's.
    if (PanelsPorts().SoundOptions().SpectrTrackFreqMax && PanelsPorts().SoundRate() > 0)
        limit = std::min(static_cast<int32_t>(PanelsPorts().SoundRate()), rate);
    return {limit, rate};
}

void CPlayerPanels::SetFreqScaleType(int32_t type) {
    if (PanelsPorts().Settings().FreqScaleType == type) return;
    PanelsPorts().MutableSettings().FreqScaleType = type;
    PanelsPorts().Meters().map.logarithmic = type == 1 ? 1 : 0;
    PanelsPorts().Meters().map.bandCount = 0;
    if (PanelsPorts().InterfaceSuspended()) return;
    PostEqUiRebuild(false, 0, -1);
    const SEventArg arg{kEventArgInt, type};
    PanelsPorts().DispatchOnBus("DEVENT_TYPE__SPECTR_MODE", &arg);
}

void CPlayerPanels::SetSpectrumScaleType(int32_t scaleType) { SetFreqScaleType(scaleType); }

void CPlayerPanels::SetSpectrumFollowTrack(bool flag) {
    if (PanelsPorts().SoundOptions().SpectrTrackFreqMax == flag) return;
    PanelsPorts().MutableSoundOptions().SpectrTrackFreqMax = flag;
    const SEventArg arg{kEventArgBool, flag ? 1 : 0};
    PanelsPorts().DispatchOnBus("DEVENT_TYPE__SPECTR_FOLLOW", &arg);
}

void CPlayerPanels::SetSpectrumFollowSourceFreq(bool followSourceFreq) {
    SetSpectrumFollowTrack(followSourceFreq);
}

void CPlayerPanels::SetSpectrumFlattener(bool flat) {
    if (PanelsPorts().RowValues().SpectrFlattener == flat) return;
    PanelsPorts().MutableRowValues().SpectrFlattener = flat;
    PanelsPorts().Meters().map.tilt = flat ? 1 : 0;
    PanelsPorts().Meters().map.bandCount = 0;
}

void ResetSpectrumDisplay(CPlayerPanels& player) {
    screens::SMeterState& meters = player.PanelsPorts().Meters();
    std::fill(meters.levels.begin(), meters.levels.end(), 0.0f);
    std::fill(meters.smoothed.begin(), meters.smoothed.end(), 0.0f);
    meters.map.bandCount = 0;
}

void CPlayerPanels::ClearSpectrumBars() {
    ResetSpectrumDisplay(*this);
    for (gfx::ILineGroup* bar : PanelsPorts().Meters().bars)
        if (bar != nullptr) bar->SetDrawCount(0);
}

void SetPlotSpectrumBars(CPlayerPanels& player, gfx::ILineGroup* const* bars, int32_t count) {
    screens::SMeterState& meters = player.PanelsPorts().Meters();
    // The old row goes first: none of its bars may stay in the driven set.
    const auto oldEnd = meters.plotBars.begin() + meters.plotBarCount;
    bool dropped = false;
    for (gfx::ILineGroup*& bar : meters.bars) {
        if (bar == nullptr || std::find(meters.plotBars.begin(), oldEnd, bar) == oldEnd) continue;
        bar->SetDrawCount(0);
        bar = nullptr;
        dropped = true;
    }
    if (dropped && meters.bars[0] == nullptr) {
        meters.bars.fill(nullptr);
        player.PanelsPorts().SetSpectrumWanted(false);
    }
    meters.plotBars.fill(nullptr);
    meters.plotBarCount = 0;
    if (bars == nullptr) return;
    const int32_t n = std::clamp(count, 0, screens::SMeterState::kMaxBars);
    for (int32_t i = 0; i < n && bars[i] != nullptr; ++i) {
        meters.plotBars[static_cast<size_t>(i)] = bars[i];
        meters.plotBarCount = i + 1;
    }
    // The row takes the spectrum at the analyser's next frame (the frame
    // step installs it), not before: until something has played the plot
    // stands still, idle sweep included.
}

void CPlayerPanels::InstallPlotSpectrumBars() {
    screens::SMeterState& meters = PanelsPorts().Meters();
    if (meters.bars[0] != nullptr || meters.plotBarCount == 0) return;
    meters.bars = meters.plotBars;
    meters.barCount = meters.plotBarCount;
    ResetSpectrumDisplay(*this);
    PanelsPorts().SetSpectrumWanted(true);
}

void CPlayerPanels::UpdateSpectrum() {
    screens::SMeterState& meters = PanelsPorts().Meters();
    CDSPDataListener* listener = GetDspDataListener();
    gfx::ILineGroup* first = meters.bars[0];
    if (listener == nullptr || first == nullptr) return;

    SSpectrumBandMap& map = meters.map;
    // The switches may have changed while no bars were shown.
    const uint8_t logarithmic = PanelsPorts().Settings().FreqScaleType == 1 ? 1 : 0;
    const uint8_t tilt = PanelsPorts().RowValues().SpectrFlattener ? 1 : 0;
    if (map.logarithmic != logarithmic || map.tilt != tilt) {
        map.logarithmic = logarithmic;
        map.tilt = tilt;
        map.bandCount = 0;
    }
    const CPlayerState::SSpectrumRates rates = GetSpectrumRates();
    const int32_t bars = std::clamp(meters.barCount, 1, screens::SMeterState::kMaxBars);
    if (map.bandCount != bars || map.fftSize != screens::SMeterState::kFftSize ||
        map.sampleRate != rates.output || map.rateLimit != rates.display)
        BuildSpectrumBandMap(map, bars, screens::SMeterState::kFftSize, rates.output, rates.display,
                             kSpectrumLevel, PanelsPorts().Settings().BodePlotMin);
    const size_t count = map.bins.size();
    if (count == 0) return;
    // Sized again only after a rebuild; a steady display allocates nothing.
    if (meters.levels.size() != count) {
        meters.levels.assign(count, 0.0f);
        meters.smoothed.assign(count, 0.0f);
    }
    if (meters.magnitudes.size() != kMagnitudeCount)
        meters.magnitudes.assign(kMagnitudeCount, 0.0f);

    // The first bar's full height in pixels spans the 60 dB.
    const float scale = 2.0f * static_cast<float>(first->GetLineCount()) / kSpectrumLevel;
    CDSPAsync& analyser = listener->Analyser();
    // The band map reads the analyser's bin k from slot k + 1, so the copy
    // starts one slot in; before the first block every slot is silent.
    if (!analyser.CopySpectrum(meters.magnitudes.data() + 1))
        std::fill(meters.magnitudes.begin(), meters.magnitudes.end(), 0.0f);
    SSpectrumLevelStep step;
    step.scale = analyser.GetWindowNormalisation();
    step.gain = meters.gain;
    step.a = PanelsPorts().Settings().EQSensitivity;
    step.b = PanelsPorts().RowValues().eqSensitivityRest;
    step.floor = 0.0f;
    step.ceiling = kSpectrumLevel;
    StepSpectrumLevels(map, meters.magnitudes.data(), meters.magnitudes.size(), step, meters.levels,
                       meters.smoothed);
    const size_t shown = std::min(count, static_cast<size_t>(screens::SMeterState::kMaxBars));
    for (size_t i = 0; i < shown; ++i) {
        gfx::ILineGroup* bar = meters.bars[i];
        if (bar == nullptr) break;
        SetBarHeight(bar, meters.smoothed[i] * scale);
    }
}

}  // namespace ovix::mp
