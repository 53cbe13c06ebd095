// The panels' layer with its port, and the player's side of that port: each
// call is the player's own operation of that name.
#include "player/dsp/dsp_part_data.h"
#include "player/dsp/option_writes.h"
#include "player/host/player_object.h"
#include "player/host/port_forwards.h"
#include "player/ports/panels_ports.h"

namespace ovix::mp {

// Joins the panels layer to the player through one owned port object. MakePanelsPorts builds the
// adapter around a player, InstallPanelsPorts hands it to the layer, and the layer's members then
// reach it through PanelsPorts(). The pointer starts out null and PanelsPorts() dereferences it
// unchecked, so the port must be installed before a member that uses it runs.
CPlayerPanels::CPlayerPanels() = default;

// Defaulted here and not in the header, which only forward-declares IPanelsPorts: the unique_ptr
// needs the complete type to delete the port.
CPlayerPanels::~CPlayerPanels() = default;

// Takes ownership. A second call destroys the port held before, so a reference kept from
// PanelsPorts() does not survive it.
void CPlayerPanels::InstallPanelsPorts(std::unique_ptr<panels::IPanelsPorts> ports) {
    panelsPorts_ = std::move(ports);
}

}  // namespace ovix::mp

namespace ovix::mp::panels {

namespace {

// Adds no fields of its own: each answer is fetched from the player at the time of the call, so a
// changed setting shows at the next one.
class CPanelsPortCalls final : public TPortOnPlayer<IPanelsPorts> {
public:
    explicit CPanelsPortCalls(CPlayer& player) : TPortOnPlayer(player) {}

    screens::CScreensPart& ScreensPart() override { return player_.ScreensPart(); }
    screens::SMeterState& Meters() override { return player_.Meters(); }
    ovix::gfx::IGUIManager* GuiRoot() const override { return player_.GuiRoot(); }
    int32_t InterfaceVisibility() const override { return player_.InterfaceVisibility(); }
    bool InterfaceSuspended() const override { return player_.InterfaceSuspended(); }
    int32_t Orientation() const override { return player_.Orientation(); }
    CPlayerInterface& Interface() override { return player_; }

    const SSettingsBlock& Settings() const override { return player_.Settings(); }
    SSettingsBlock& MutableSettings() override { return player_.MutableSettings(); }
    const SSoundOptions& SoundOptions() const override { return player_.SoundOptions(); }
    SSoundOptions& MutableSoundOptions() override { return player_.MutableSoundOptions(); }
    const SSettingRowValues& RowValues() const override { return player_.RowValues(); }
    SSettingRowValues& MutableRowValues() override { return player_.MutableRowValues(); }

    bool IsPlaying() const override { return player_.IsPlaying(); }
    uint32_t SoundRate() const override { return player_.SoundRate(); }
    int32_t OutputFrequency() const override { return player_.GetOutputFrequency(); }
    const SDspOptions& DspOptions() const override { return player_.DspOptions(); }
    SEqPanelState& EqPanel() override { return player_.EqPanel(); }
    SEQPresetRef* CurrentEqPreset() override { return player_.GetCurrentEqPreset(); }
    bool PeakTrackGainInForce() const override { return player_.PeakTrackGainInForce(); }
    // The four Store calls go through free functions of the dsp namespace that take the player,
    // not through its members.
    void StoreEqBandOffset(int32_t offset) override { dsp::StoreEqBandOffset(player_, offset); }
    void StoreEqShownBands(int32_t count) override { dsp::StoreEqShownBands(player_, count); }
    void StoreEqBandSliders(int32_t sliders) override { dsp::StoreEqBandSliders(player_, sliders); }
    void StoreEqChannel(int32_t channel) override { dsp::StoreEqChannel(player_, channel); }
    void SetSpectrumWanted(bool wanted) override { player_.SetSpectrumWanted(wanted); }
    bool AnalysisRunning() const override { return player_.Analysis().running; }
    void SetEqBandGain(int32_t band, float gain) override { player_.SetEqBandGain(band, gain); }

    CTaskQueue& TaskQueue() override { return player_.TaskQueue(); }
    // The argument is untyped here, so nothing at this point checks that it fits typeName.
    void DispatchOnBus(const char* typeName, const void* argument) override {
        player_.DispatchOnBus(typeName, argument);
    }
    uint64_t LastFrameTime() const override { return player_.LastFrameTime(); }
    void SetDirtyFlag(uint32_t bit) override { player_.SetDirtyFlag(bit); }
};

}  // namespace

// The only way to the adapter from outside, its class being local to this unit; the caller owns
// the result.
std::unique_ptr<IPanelsPorts> MakePanelsPorts(CPlayer& player) {
    return std::make_unique<CPanelsPortCalls>(player);
}

}  // namespace ovix::mp::panels
