// The player's members the screens define for the equaliser's panel and
// plot, the meters and the spectrum bars, the lyrics view
// (ui/screens/views/). The layer stands beside the player's tower, a base of
// the player of its own: what its members need of the rest of the player
// (the screens' part, the settings, the equaliser's view of the DSP, the task
// queue) they ask through its port (ports/panels_ports.h); the layers above
// it reach it through the player's accessor (PlayerPanels()).
#pragma once

#include <memory>

#include "player/state/player_state.h"

namespace ovix::mp::panels {
class IPanelsPorts;
}

namespace ovix::mp {

class CPlayerPanels {
public:
    CPlayerPanels();
    ~CPlayerPanels();
    CPlayerPanels(const CPlayerPanels&) = delete;
    CPlayerPanels& operator=(const CPlayerPanels&) = delete;
    // Takes the calls the player implements for the layer; the player's
    // construction calls it once the whole object exists.
    void InstallPanelsPorts(std::unique_ptr<panels::IPanelsPorts> ports);
    // What the layer asks of the rest of the player; public for the views'
    // helpers and callbacks that act outside a member.
    panels::IPanelsPorts& PanelsPorts() const { return *panelsPorts_; }

    // The equaliser's panel of band sliders and its response plot.
    void BuildEqBandControls();
    ovix::gfx::IRenderableGroup* CreateEqResponseCurve(SEQPresetRef* presetReference,
                                                       int32_t channel, const float size[2],
                                                       const float origin[2], float dbSpan,
                                                       int32_t rate, bool oneColour);
    void BuildEqPlot();
    void UpdateEqCurve();
    void DropEqCurve();
    CPlayerState::SColourPair GetBandColors(int32_t bandIndex, int32_t bandCount) const;
    void PostEqUiRebuild(bool ignored, uint32_t flags, int32_t bandIndex);
    void RefreshEqBands();
    void SetBandColors(int32_t bandIndex, const CPlayerState::SColourPair& colours, bool save);
    void SetEqBandColours(int32_t band, uint32_t lineColour, uint32_t areaColour, bool save);
    void SetEqChannel(int32_t channel);
    void SetEqGainRange(float lower, float upper);
    void ShowEqBandGain(int32_t band, int32_t value);
    void UpdateEqChannelLabel();
    void UpdateEqFrequencyLabels();
    void UpdateEqWidgets();
    void RefreshEqColours();
    void RefreshEqPanel();
    void SetEqPanelEnabled(bool on);
    void SetEqSlidersEnabled(bool on);
    void ClampEqBandOffset(const SEQPresetRef* preset);
    void EqUiRebuildTask(oxautil::EventObject* task);
    // Task 93: the equaliser display's curve switched on (soon) or off (after
    // a while, a quick switch back costing nothing), with the bands' colours.
    void PostBodePlotRefresh(bool on);
    void BodePlotRefreshTask(oxautil::EventObject* task);

    // The meters and the spectrum bars.
    CPlayerState::SSpectrumRates GetSpectrumRates() const;
    void LayoutMeterBar();
    void LayoutMeterWidgets();
    void ReleaseMeterWidgets(bool free);
    void SetSpectrumDelayedPeaks(bool delayedPeaks);
    void SetSpectrumFlattener(bool flat);
    void SetSpectrumFollowSourceFreq(bool followSourceFreq);
    void SetSpectrumFollowTrack(bool flag);
    void SetSpectrumScaleType(int32_t scaleType);
    void SetFreqScaleType(int32_t type);
    void UpdateMeterEntries(float level);
    void UpdateMeterWidgets();
    // The spectrum bars' step of one frame (frequency_bars.cpp): nothing
    // without an analyser or bars.
    void UpdateSpectrum();
    // Forgets the bars' smoothed levels, makes the band map build again and
    // puts every bar down to nothing: the spectrum the bars showed is gone.
    void ClearSpectrumBars();
    // Makes the plot's row the bars the spectrum drives when no other row is
    // there (first playback, or the full-page spectrum closed).
    void InstallPlotSpectrumBars();
    // The peak markers over the bars and the idle sweep (meter_widgets.cpp).
    void BuildMarkerGraph();
    void AttachMarkerGraph(ovix::gfx::IRenderableGroup* parent);
    void IdleStep();
    void PeakStep();
    void BuildLevelBar();

    // Shows a lyrics list in the lyrics view, replacing an open one; the
    // view takes its own reference. Null when none opens.
    IDialogWindow* OpenLyrics(SLyricsList* lyricsList);

private:
    std::unique_ptr<panels::IPanelsPorts> panelsPorts_;
};

}  // namespace ovix::mp
