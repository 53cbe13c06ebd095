// What the panels' layer (host/panel_screens.h: the equaliser's panel and
// plot, the meters, the spectrum, the lyrics view) asks of the rest of the
// player: the screens' part that holds the meters and the plot, the GUI root
// and the interface's state, the settings it reads and the few it writes, the
// equaliser's view of the DSP, the rate the spectrum is computed at, the task
// queue and the bus. The layer stands beside the player's tower and reaches
// nothing else; the player's host implements the calls over the whole object
// (host/panels_port_calls.cpp).
//
// Threads: the main thread, under the global player lock.
#pragma once

#include <cstdint>
#include <memory>

namespace ovix::gfx {
class IGUIManager;
}
namespace ovix::mp::screens {
class CScreensPart;
struct SMeterState;
}  // namespace ovix::mp::screens

namespace ovix::mp {
class CPlayer;
class CPlayerInterface;
class CTaskQueue;
struct SDspOptions;
struct SEQPresetRef;
struct SEqPanelState;
struct SSettingsBlock;
struct SSettingRowValues;
struct SSoundOptions;
}  // namespace ovix::mp

namespace ovix::mp::panels {

class IPanelsPorts {
public:
    virtual ~IPanelsPorts() = default;

    // ---- the screens ----
    // The screens' part: the meters, the equaliser plot's state, the layout
    // kind, the interface's locks.
    virtual screens::CScreensPart& ScreensPart() = 0;
    // The meters' and the spectrum bars' state (the screens' part's).
    virtual screens::SMeterState& Meters() = 0;
    // The GUI root; null while no GUI is built.
    virtual ovix::gfx::IGUIManager* GuiRoot() const = 0;
    // The interface's visibility (frame::kUiHidden, kUiVisible or kUiGone).
    virtual int32_t InterfaceVisibility() const = 0;
    virtual bool InterfaceSuspended() const = 0;
    // The screen's orientation, the main screen's layout without a kind of
    // its own.
    virtual int32_t Orientation() const = 0;
    // The interface's layer above the panels, for the main screen's layout
    // and whether the audio runs.
    virtual CPlayerInterface& Interface() = 0;

    // ---- the settings ----
    virtual const SSettingsBlock& Settings() const = 0;
    virtual SSettingsBlock& MutableSettings() = 0;
    virtual const SSoundOptions& SoundOptions() const = 0;
    virtual SSoundOptions& MutableSoundOptions() = 0;
    virtual const SSettingRowValues& RowValues() const = 0;
    virtual SSettingRowValues& MutableRowValues() = 0;

    // ---- the play and the DSP ----
    virtual bool IsPlaying() const = 0;
    // The current sound's sample rate, 0 when none is known.
    virtual uint32_t SoundRate() const = 0;
    // The rate the output runs at.
    virtual int32_t OutputFrequency() const = 0;
    virtual const SDspOptions& DspOptions() const = 0;
    // The equaliser panel's items (the DSP part keeps them).
    virtual SEqPanelState& EqPanel() = 0;
    // A new reference of the current equaliser preset (null without one);
    // the caller lets it go.
    virtual SEQPresetRef* CurrentEqPreset() = 0;
    // Whether a stored peak track gain holds the bands as they are.
    virtual bool PeakTrackGainInForce() const = 0;
    // The equaliser panel's view: the first band shown, the bands the
    // current preset shows, the panel's sliders, the channel set shown.
    virtual void StoreEqBandOffset(int32_t offset) = 0;
    virtual void StoreEqShownBands(int32_t count) = 0;
    virtual void StoreEqBandSliders(int32_t sliders) = 0;
    virtual void StoreEqChannel(int32_t channel) = 0;
    // Whether the analyser runs for the bars, and whether its analysis does.
    virtual void SetSpectrumWanted(bool wanted) = 0;
    virtual bool AnalysisRunning() const = 0;
    // A band's gain of the current equaliser preset set from its slider,
    // applied and marked.
    virtual void SetEqBandGain(int32_t band, float gain) = 0;

    // ---- the core ----
    virtual CTaskQueue& TaskQueue() = 0;
    virtual void DispatchOnBus(const char* typeName, const void* argument) = 0;
    // The last frame's time step, milliseconds.
    virtual uint64_t LastFrameTime() const = 0;
    // Marks a settings area for the next save.
    virtual void SetDirtyFlag(uint32_t bit) = 0;
};

// The player's side of the calls (host/panels_port_calls.cpp).
std::unique_ptr<IPanelsPorts> MakePanelsPorts(CPlayer& player);

}  // namespace ovix::mp::panels
