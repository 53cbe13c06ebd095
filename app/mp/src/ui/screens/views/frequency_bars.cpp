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

CPlayerPanels::SSpectrumRates CPlayerPanels::GetSpectrumRates() const {
    const int32_t rate = GetOutputFrequency();
    int32_t limit = rate;
    // Following the track: its rate, when known and below the output's.
    if (PlayerHost().SoundOptions().SpectrTrackFreqMax && SoundRate() > 0)
        limit = std::min(static_cast<int32_t>(SoundRate()), rate);
    return {limit, rate};
}

void CPlayerPanels::SetFreqScaleType(int32_t type) {
    if (PlayerHost().Settings().FreqScaleType == type) return;
    PlayerHost().MutableSettings().FreqScaleType = type;
    Meters().map.logarithmic = type == 1 ? 1 : 0;
    Meters().map.bandCount = 0;
    if (PlayerHost().InterfaceSuspended()) return;
    PostEqUiRebuild(false, 0, -1);
    const SEventArg arg{kEventArgInt, type};
    DispatchOnBus("DEVENT_TYPE__SPECTR_MODE", &arg);
}

void CPlayerPanels::SetSpectrumScaleType(int32_t scaleType) { SetFreqScaleType(scaleType); }

void CPlayerPanels::SetSpectrumFollowTrack(bool flag) {
    if (PlayerHost().SoundOptions().SpectrTrackFreqMax == flag) return;
    PlayerHost().MutableSoundOptions().SpectrTrackFreqMax = flag;
    const SEventArg arg{kEventArgBool, flag ? 1 : 0};
    DispatchOnBus("DEVENT_TYPE__SPECTR_FOLLOW", &arg);
}

void CPlayerPanels::SetSpectrumFollowSourceFreq(bool followSourceFreq) {
    SetSpectrumFollowTrack(followSourceFreq);
}

void CPlayerPanels::SetSpectrumFlattener(bool flat) {
    if (PlayerHost().RowValues().SpectrFlattener == flat) return;
    PlayerHost().MutableRowValues().SpectrFlattener = flat;
    Meters().map.tilt = flat ? 1 : 0;
    Meters().map.bandCount = 0;
}

void ResetSpectrumDisplay(CPlayerPanels& player) {
    std::fill(player.Meters().levels.begin(), player.Meters().levels.end(), 0.0f);
    std::fill(player.Meters().smoothed.begin(), player.Meters().smoothed.end(), 0.0f);
    player.Meters().map.bandCount = 0;
}

void CPlayerPanels::ClearSpectrumBars() {
    ResetSpectrumDisplay(*this);
    for (gfx::ILineGroup* bar : Meters().bars)
        if (bar != nullptr) bar->SetDrawCount(0);
}

void SetPlotSpectrumBars(CPlayerPanels& player, gfx::ILineGroup* const* bars, int32_t count) {
    // The old row goes first: none of its bars may stay in the driven set.
    const auto oldEnd = player.Meters().plotBars.begin() + player.Meters().plotBarCount;
    bool dropped = false;
    for (gfx::ILineGroup*& bar : player.Meters().bars) {
        if (bar == nullptr || std::find(player.Meters().plotBars.begin(), oldEnd, bar) == oldEnd)
            continue;
        bar->SetDrawCount(0);
        bar = nullptr;
        dropped = true;
    }
    if (dropped && player.Meters().bars[0] == nullptr) {
        player.Meters().bars.fill(nullptr);
        player.SetSpectrumWanted(false);
    }
    player.Meters().plotBars.fill(nullptr);
    player.Meters().plotBarCount = 0;
    if (bars == nullptr) return;
    const int32_t n = std::clamp(count, 0, CPlayerPanels::SMeterState::kMaxBars);
    for (int32_t i = 0; i < n && bars[i] != nullptr; ++i) {
        player.Meters().plotBars[static_cast<size_t>(i)] = bars[i];
        player.Meters().plotBarCount = i + 1;
    }
    // The row takes the spectrum at the analyser's next frame (the frame
    // step installs it), not before: until something has played the plot
    // stands still, idle sweep included.
}

void CPlayerPanels::InstallPlotSpectrumBars() {
    if (Meters().bars[0] != nullptr || Meters().plotBarCount == 0) return;
    Meters().bars = Meters().plotBars;
    Meters().barCount = Meters().plotBarCount;
    ResetSpectrumDisplay(*this);
    SetSpectrumWanted(true);
}

void CPlayerPanels::UpdateSpectrum() {
    CDSPDataListener* listener = GetDspDataListener();
    gfx::ILineGroup* first = Meters().bars[0];
    if (listener == nullptr || first == nullptr) return;

    SSpectrumBandMap& map = Meters().map;
    // The switches may have changed while no bars were shown.
    const uint8_t logarithmic = PlayerHost().Settings().FreqScaleType == 1 ? 1 : 0;
    const uint8_t tilt = PlayerHost().RowValues().SpectrFlattener ? 1 : 0;
    if (map.logarithmic != logarithmic || map.tilt != tilt) {
        map.logarithmic = logarithmic;
        map.tilt = tilt;
        map.bandCount = 0;
    }
    const SSpectrumRates rates = GetSpectrumRates();
    const int32_t bars = std::clamp(Meters().barCount, 1, SMeterState::kMaxBars);
    if (map.bandCount != bars || map.fftSize != SMeterState::kFftSize ||
        map.sampleRate != rates.output || map.rateLimit != rates.display)
        BuildSpectrumBandMap(map, bars, SMeterState::kFftSize, rates.output, rates.display,
                             kSpectrumLevel, PlayerHost().Settings().BodePlotMin);
    const size_t count = map.bins.size();
    if (count == 0) return;
    // Sized again only after a rebuild; a steady display allocates nothing.
    if (Meters().levels.size() != count) {
        Meters().levels.assign(count, 0.0f);
        Meters().smoothed.assign(count, 0.0f);
    }
    if (Meters().magnitudes.size() != kMagnitudeCount)
        Meters().magnitudes.assign(kMagnitudeCount, 0.0f);

    // The first bar's full height in pixels spans the 60 dB.
    const float scale = 2.0f * static_cast<float>(first->GetLineCount()) / kSpectrumLevel;
    CDSPAsync& analyser = listener->Analyser();
    // The band map reads the analyser's bin k from slot k + 1, so the copy
    // starts one slot in; before the first block every slot is silent.
    if (!analyser.CopySpectrum(Meters().magnitudes.data() + 1))
        std::fill(Meters().magnitudes.begin(), Meters().magnitudes.end(), 0.0f);
    SSpectrumLevelStep step;
    step.scale = analyser.GetWindowNormalisation();
    step.gain = Meters().gain;
    step.a = PlayerHost().Settings().EQSensitivity;
    step.b = PlayerHost().RowValues().eqSensitivityRest;
    step.floor = 0.0f;
    step.ceiling = kSpectrumLevel;
    StepSpectrumLevels(map, Meters().magnitudes.data(), Meters().magnitudes.size(), step,
                       Meters().levels, Meters().smoothed);
    const size_t shown = std::min(count, static_cast<size_t>(SMeterState::kMaxBars));
    for (size_t i = 0; i < shown; ++i) {
        gfx::ILineGroup* bar = Meters().bars[i];
        if (bar == nullptr) break;
        SetBarHeight(bar, Meters().smoothed[i] * scale);
    }
}

}  // namespace ovix::mp
