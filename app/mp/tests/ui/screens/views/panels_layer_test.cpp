// The panels' layer on its own, against a recording stand-in for its port (no
// player is made): the band offset a preset is shown from is clamped to the
// bands the sliders leave over and stored through the port, none without a
// preset; the spectrum's axis switch stores its setting and lays out the band
// map again on a change only, and while the interface is suspended asks for
// no rebuild and tells the bus nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "player/core/event_bus.h"
#include "player/host/panel_screens.h"
#include "player/host/screens_part_data.h"
#include "player/ports/panels_ports.h"
#include "player/ports/screens_ports.h"
#include "player/state/settings_block.h"
#include "player/state/settings_row_values.h"
#include "player/tasks/task_queue.h"
#include "player/tasks/task_types.h"
#include "settings/eq_presets.h"

namespace ovix::mp {
namespace {

// The screens' part wants a port too; the layer's calls free nothing.
class CQuietScreensPorts final : public screens::IScreensPorts {
public:
    void FreeBrowserLayer(SBrowserLayer*) override {}
    void FreeListView(ListView*) override {}
    void FreeEqPlot(SEqPlotState*) override {}
    void FreeListFind(SListFind*) override {}
    bool CategoryShown(int32_t) const override { return true; }
};

// Answers from records of its own and notes what the layer stores and
// announces; a call these cases do not expect fails the case.
class CFakePanelsPorts final : public panels::IPanelsPorts {
public:
    SSettingsBlock settings;
    SSoundOptions sound;
    SSettingRowValues rows;
    SDspOptions dsp;
    CTaskQueue queue;
    CQuietScreensPorts screensPorts;
    screens::CScreensPart part{screensPorts};
    bool suspended = false;
    std::vector<int32_t> storedOffsets;
    std::vector<std::pair<std::string, int64_t>> announced;

    screens::CScreensPart& ScreensPart() override { return part; }
    screens::SMeterState& Meters() override { return part.Meters(); }
    ovix::gfx::IGUIManager* GuiRoot() const override { return nullptr; }
    int32_t InterfaceVisibility() const override { return 0; }
    bool InterfaceSuspended() const override { return suspended; }
    int32_t Orientation() const override { return 0; }
    CPlayerInterface& Interface() override { throw std::logic_error("no interface here"); }

    const SSettingsBlock& Settings() const override { return settings; }
    SSettingsBlock& MutableSettings() override { return settings; }
    const SSoundOptions& SoundOptions() const override { return sound; }
    SSoundOptions& MutableSoundOptions() override { return sound; }
    const SSettingRowValues& RowValues() const override { return rows; }
    SSettingRowValues& MutableRowValues() override { return rows; }

    bool IsPlaying() const override { return false; }
    uint32_t SoundRate() const override { return 0; }
    int32_t OutputFrequency() const override { return 48000; }
    const SDspOptions& DspOptions() const override { return dsp; }
    SEqPanelState& EqPanel() override { throw std::logic_error("no panel here"); }
    SEQPresetRef* CurrentEqPreset() override { return nullptr; }
    bool PeakTrackGainInForce() const override { return false; }
    void StoreEqBandOffset(int32_t offset) override {
        storedOffsets.push_back(offset);
        dsp.eqBandOffset = offset;
    }
    void StoreEqShownBands(int32_t) override { ADD_FAILURE() << "shown bands stored"; }
    void StoreEqBandSliders(int32_t) override { ADD_FAILURE() << "sliders stored"; }
    void StoreEqChannel(int32_t) override { ADD_FAILURE() << "channel stored"; }
    void SetSpectrumWanted(bool) override { ADD_FAILURE() << "spectrum asked for"; }
    bool AnalysisRunning() const override { return false; }
    void SetEqBandGain(int32_t, float) override { ADD_FAILURE() << "band gain set"; }

    CTaskQueue& TaskQueue() override { return queue; }
    void DispatchOnBus(const char* typeName, const void* argument) override {
        announced.emplace_back(typeName, static_cast<const SEventArg*>(argument)->value);
    }
    uint64_t LastFrameTime() const override { return 0; }
    void SetDirtyFlag(uint32_t) override { ADD_FAILURE() << "settings marked"; }
};

class PanelsLayer : public ::testing::Test {
protected:
    PanelsLayer() {
        auto ports = std::make_unique<CFakePanelsPorts>();
        ports_ = ports.get();
        panels_.InstallPanelsPorts(std::move(ports));
    }

    CPlayerPanels panels_;
    CFakePanelsPorts* ports_ = nullptr;
};

TEST_F(PanelsLayer, ABandOffsetIsClampedToTheBandsTheSlidersLeaveOver) {
    struct Case {
        int32_t offset, bands, sliders, stored;
    };
    const Case cases[] = {
        {5, 16, 10, 5},    // inside: kept
        {8, 16, 10, 6},    // past the last slider's band: the last offset that fits
        {3, 8, 10, 0},     // every band has a slider: none to skip
        {4, 10, 10, 0},    // as many bands as sliders
        {31, 31, 10, 21},  // the longest preset
    };
    for (const Case& c : cases) {
        ports_->storedOffsets.clear();
        ports_->dsp.eqBandOffset = c.offset;
        ports_->dsp.eqBandSliders = c.sliders;
        SEQPreset preset;
        preset.SetBandCount(c.bands);
        SEQPresetRef reference;
        reference.object = &preset;
        panels_.ClampEqBandOffset(&reference);
        EXPECT_EQ(std::vector<int32_t>{c.stored}, ports_->storedOffsets)
            << c.offset << " of " << c.bands << " bands, " << c.sliders << " sliders";
    }
    // Without a preset nothing is stored.
    ports_->storedOffsets.clear();
    SEQPresetRef empty;
    panels_.ClampEqBandOffset(&empty);
    panels_.ClampEqBandOffset(nullptr);
    EXPECT_TRUE(ports_->storedOffsets.empty());
}

TEST_F(PanelsLayer, TheAxisSwitchStoresOnAChangeAndStaysQuietWhileSuspended) {
    ports_->settings.FreqScaleType = 1;
    ports_->part.Meters().map.bandCount = 7;
    // The same axis again: nothing moves.
    panels_.SetFreqScaleType(1);
    EXPECT_EQ(7, ports_->part.Meters().map.bandCount);
    EXPECT_TRUE(ports_->announced.empty());
    EXPECT_EQ(0u, ports_->queue.RemoveTasks(kTaskEqUiRebuild));

    // Linear: stored, the map laid out again, one rebuild, one announcement.
    panels_.SetFreqScaleType(0);
    EXPECT_EQ(0, ports_->settings.FreqScaleType);
    EXPECT_EQ(0, ports_->part.Meters().map.logarithmic);
    EXPECT_EQ(0, ports_->part.Meters().map.bandCount);
    EXPECT_EQ(1u, ports_->queue.RemoveTasks(kTaskEqUiRebuild));
    const std::vector<std::pair<std::string, int64_t>> linear = {{"DEVENT_TYPE__SPECTR_MODE", 0}};
    EXPECT_EQ(linear, ports_->announced);

    // Suspended: stored and laid out, but no rebuild and no word on the bus.
    ports_->announced.clear();
    ports_->suspended = true;
    ports_->part.Meters().map.bandCount = 7;
    panels_.SetFreqScaleType(1);
    EXPECT_EQ(1, ports_->settings.FreqScaleType);
    EXPECT_EQ(1, ports_->part.Meters().map.logarithmic);
    EXPECT_EQ(0, ports_->part.Meters().map.bandCount);
    EXPECT_EQ(0u, ports_->queue.RemoveTasks(kTaskEqUiRebuild));
    EXPECT_TRUE(ports_->announced.empty());
}

}  // namespace
}  // namespace ovix::mp
