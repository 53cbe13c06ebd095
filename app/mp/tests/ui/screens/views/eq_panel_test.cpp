// The main screen's equaliser panel: where its sliders go for presets of 4,
// 10, 15 and 31 bands on a phone and on a wider layout, the band switch's
// value against the first band shown, the sliders' hundredths of a dB, and,
// through the whole GUI build on a headless OpenGL ES context, the panel the
// build makes for a 31-band and a 4-band preset: its named items, ranges and
// gain-scale texts, a slider change landing in the preset's band (offset
// included, driven by the events a finger's drag gives the slider), a double
// tap resetting it, the band switch scrolling to the last bands, and a
// preset of another band count bringing a panel made for it.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "gui_pointer_events.h"
#include "headless_gui_fixture.h"
#include "label_text.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/input_event.h"
#include "ovixgfx/label.h"
#include "ovixgfx/slider.h"
#include "player/dsp/eq_preset_list.h"
#include "player/player.h"
#include "player/ports/gui_build.h"
#include "player/state/dsp_options.h"
#include "player/tasks/player_lock.h"
#include "player/tasks/task_types.h"
#include "settings/eq_presets.h"
#include "ui/screens/main/main_screen.h"
#include "uikit/screen_layout.h"

namespace ovix::mp {
namespace {

namespace gfx = ovix::gfx;

TEST(EqPanelLayout, SlidersSwitchAndSpacingFollowTheBandsAndTheLayout) {
    // The rules: at most 10 sliders, at least 4, as many of 4 as the
    // layout's excess stretches 300 units to; a 40-unit slider on four
    // slots spreads past 60 units a step, so the row starts at 20 with
    // steps of 60; a row of ten wider than the panel packs them edge to edge.
    const struct {
        int32_t bands;
        float sliderWidth, excessX, excessY;
        int32_t bandCount, sliders;
        bool bandSwitch;
        float firstX, step, y;
    } cases[] = {
        {0, 40, 1, 1, 4, 4, false, 20, 60, 0},  // no preset: four bands
        {2, 40, 1, 1, 4, 4, false, 20, 60, 0},
        {4, 40, 1, 1, 4, 4, false, 20, 60, 0},
        {10, 40, 1, 1, 10, 4, true, 20, 60, 27},
        {15, 40, 1, 1, 15, 4, true, 20, 60, 27},
        {31, 40, 1, 1, 31, 4, true, 20, 60, 27},
        // 4 x 480 x 1.6 / 300 = 10.24: ten sliders fit.
        {10, 40, 1.6f, 1.5f, 10, 10, false, 0, 40, 0},
        {15, 40, 1.6f, 1.5f, 15, 10, true, 0, 40, 18},
        {31, 24, 1.6f, 1.5f, 31, 10, true, 0, 24 + 60.0f / 9, 18},
        // 4 x 360 x 1.2 / 300 = 5.76: five.
        {31, 40, 1.2f, 1, 31, 5, true, 20, 60, 27},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.bands << " bands, excess " << c.excessX);
        const SEqPanelLayout l = ComputeEqPanelLayout(c.bands, c.sliderWidth, c.excessX, c.excessY);
        EXPECT_EQ(l.bandCount, c.bandCount);
        EXPECT_EQ(l.sliderCount, c.sliders);
        EXPECT_EQ(l.bandSwitch, c.bandSwitch);
        EXPECT_FLOAT_EQ(l.firstX, c.firstX);
        EXPECT_FLOAT_EQ(l.step, c.step);
        EXPECT_FLOAT_EQ(l.y, c.y);
    }
}

TEST(EqPanelLayout, TheBandSwitchAndTheSlidersCountAsTheRulesSay) {
    const struct {
        int32_t value, bands, sliders, offset;
    } toOffset[] = {
        {0, 31, 4, 0},      {10000, 31, 4, 27},  // the end shows bands 28 to 31
        {5000, 31, 4, 14},                       // 13.5 rounds away from zero
        {3700, 31, 4, 10},  {10000, 15, 4, 11},
        {10000, 10, 10, 0}, {12000, 31, 4, 27},  // past the range: the last bands
        {-50, 31, 4, 0},
    };
    for (const auto& c : toOffset)
        EXPECT_EQ(EqBandOffsetOfSwitch(c.value, c.bands, c.sliders), c.offset) << c.value;
    const struct {
        int32_t offset, bands, sliders, value;
    } toValue[] = {
        {0, 31, 4, 0}, {27, 31, 4, 10000}, {9, 31, 4, 3333}, {3, 15, 4, 2727}, {5, 4, 4, 0}};
    for (const auto& c : toValue)
        EXPECT_EQ(EqBandSwitchValue(c.offset, c.bands, c.sliders), c.value) << c.offset;
    const struct {
        float gain;
        int32_t value;
    } gains[] = {{-12, -1200}, {12, 1200}, {0, 0}, {-3.456f, -346}, {2.5f, 250}, {0.125f, 13}};
    for (const auto& g : gains) EXPECT_EQ(EqSliderValue(g.gain), g.value) << g.gain;
}

// A preset of `bands` peaking bands, band i at gain i / 10 dB.
SEQPresetRef* MakePreset(int32_t bands) {
    auto* preset = new SEQPreset();
    preset->id = 7;
    preset->name = "Test";
    preset->SetBandCount(bands);
    for (int32_t i = 0; i < bands; ++i) {
        SEQBand band;
        band.kind = kEqFilterPeaking;
        band.frequency = 20.0f * std::pow(2.0f, static_cast<float>(i) / 3.0f);
        band.form = kEqFormQ;
        band.value = 4.32f;
        band.gain = static_cast<float>(i) / 10.0f;
        preset->SetBand(-1, static_cast<uint32_t>(i), band);
    }
    return MakeEqPresetRef(preset);
}

class EqPanelGui : public testing::HeadlessGuiTest {
protected:
    EqPanelGui() : HeadlessGuiTest("eq_panel") {}

    void Build(int32_t bands) {
        // The program's own pictures: the sliders' faces and tracks.
        player->StartValues().resourcesFolder = KESTROVPX_BUILT_DIR;
        SEQPresetRef* reference = MakePreset(bands);
        ASSERT_TRUE(player->SetCurrentEqPreset(reference, false));
        ReleaseEqPresetRef(reference);
        ui::PostViewSize({480, 800, 480, 800, 0, 0});
        ASSERT_TRUE(ui::BuildGui());
        ASSERT_NE(player->GuiRoot(), nullptr);
    }
    gfx::IRenderable* Find(const char* name) const {
        gfx::IRenderableGroup* layer = ui::MainScreen().eqPanel;
        return layer != nullptr ? layer->FindByName(name) : nullptr;
    }
    gfx::IGUISlider* Slider(int32_t n) const {
        return dynamic_cast<gfx::IGUISlider*>(Find(("Sld[EQ-" + std::to_string(n) + "]").c_str()));
    }
    float Gain(int32_t band) const {
        return player->DspOptions()
            .currentEqPreset->object->GetBand(-1, static_cast<uint32_t>(band))
            .gain;
    }
    static std::u16string Text(gfx::IRenderable* item) {
        return testing::ShownLabelText(dynamic_cast<gfx::IGUITextLabel*>(item));
    }
    // A finger's drag on the slider: a press, one move of (dx, dy), the
    // release; a move past an end takes the thumb to that end.
    static void Drag(gfx::IRenderable* slider, int32_t dx, int32_t dy) {
        gfx::SGUIEvent down = testing::PointerEvent(nullptr, gfx::GUIEVENT_PRESS, 1000, 0, 0);
        slider->OnEvent(&down);
        gfx::SGUIEvent move = testing::PointerEvent(nullptr, gfx::GUIEVENT_MOVE, 1016, dx, dy);
        move.dx = dx, move.dy = dy;
        slider->OnEvent(&move);
        gfx::SGUIEvent up = testing::PointerEvent(nullptr, gfx::GUIEVENT_RELEASE, 1032, dx, dy);
        slider->OnEvent(&up);
    }
};

TEST_F(EqPanelGui, ThirtyOneBandsShowFourSlidersAndTheBandSwitch) {
    ASSERT_NO_FATAL_FAILURE(Build(31));
    const SEqPanelState& panel = player->EqPanel();
    EXPECT_EQ(panel.sliderCount, 4);
    EXPECT_EQ(panel.bandCount, 31);
    for (int32_t n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        gfx::IGUISlider* slider = Slider(n);
        ASSERT_NE(slider, nullptr);
        EXPECT_FLOAT_EQ(slider->position.x, 20.0f + 60.0f * static_cast<float>(n - 1));
        EXPECT_FLOAT_EQ(slider->position.y, 27.0f);
        EXPECT_NE(Find(("IEHook[EQ-" + std::to_string(n) + "]").c_str()), nullptr);
        // The slider shows its band's gain, hundredths of a dB.
        EXPECT_EQ(slider->GetValue(), (n - 1) * 10);
    }
    EXPECT_EQ(Slider(5), nullptr);
    EXPECT_NE(Find("Sld[BAND-SWITCH]"), nullptr);
    EXPECT_NE(Find("LineG[EQ-PRST]"), nullptr);
    EXPECT_NE(Find("IEHook[EQ-PRST]"), nullptr);
    EXPECT_EQ(Text(Find("Lbl[EQ]")), u"EQ");
    EXPECT_EQ(Text(Find("Lbl[EQ-GAIN-MIN]")), u"-12");
    EXPECT_EQ(Text(Find("Lbl[EQ-GAIN-ZERO]")), u" 0");
    EXPECT_EQ(Text(Find("Lbl[EQ-GAIN-MAX]")), u"12");
}

TEST_F(EqPanelGui, FourBandsShowNoBandSwitch) {
    ASSERT_NO_FATAL_FAILURE(Build(4));
    for (int32_t n = 1; n <= 4; ++n) {
        ASSERT_NE(Slider(n), nullptr) << n;
        EXPECT_FLOAT_EQ(Slider(n)->position.y, 0.0f);
    }
    EXPECT_EQ(Find("Sld[BAND-SWITCH]"), nullptr);
}

TEST_F(EqPanelGui, AnotherBandCountRebuildsThePanel) {
    ASSERT_NO_FATAL_FAILURE(Build(31));
    ASSERT_NE(Find("Sld[BAND-SWITCH]"), nullptr);
    PlayerLockScope lock;
    SEQPresetRef* four = MakePreset(4);
    ASSERT_TRUE(player->SetCurrentEqPreset(four, false));
    ReleaseEqPresetRef(four);
    player->RunQueuedTasksNow(kTaskEqUiRebuild);
    // The panel made again for four bands: long tracks, no switch, and the
    // layout pass has placed it.
    EXPECT_EQ(Find("Sld[BAND-SWITCH]"), nullptr);
    ASSERT_NE(Slider(4), nullptr);
    EXPECT_FLOAT_EQ(Slider(4)->position.y, 0.0f);
    EXPECT_EQ(Slider(4)->GetValue(), 30);
    EXPECT_EQ(player->EqPanel().bandCount, 4);
    // Its first slider 20 in (steps of 60): the panel at 10.
    EXPECT_FLOAT_EQ(ui::MainScreen().eqPanel->position.x, 10.0f);
    EXPECT_FLOAT_EQ(ui::MainScreen().eqPanel->position.y, 120.0f);
}

TEST_F(EqPanelGui, SlidersSetTheirBandsAndTheSwitchScrollsToTheLastBands) {
    ASSERT_NO_FATAL_FAILURE(Build(31));
    PlayerLockScope lock;
    // The third slider dragged to its bottom: band 3 at the range's -12 dB.
    Drag(Slider(3), 0, -100000);
    EXPECT_EQ(Slider(3)->GetValue(), -1200);
    EXPECT_FLOAT_EQ(Gain(2), -12.0f);
    EXPECT_FLOAT_EQ(Gain(3), 0.3f);
    // Two taps within a quarter second put it back to 0 dB.
    testing::TapAt(nullptr, Slider(3), 5000, 40, 0, 0);
    testing::TapAt(nullptr, Slider(3), 5100, 40, 0, 0);
    EXPECT_FLOAT_EQ(Gain(2), 0.0f);
    EXPECT_EQ(Slider(3)->GetValue(), 0);

    // The switch dragged to its end: the sliders stand for bands 28 to 31.
    auto* bandSwitch = dynamic_cast<gfx::IGUISlider*>(Find("Sld[BAND-SWITCH]"));
    ASSERT_NE(bandSwitch, nullptr);
    Drag(bandSwitch, 100000, 0);
    EXPECT_EQ(bandSwitch->GetValue(), 10000);
    EXPECT_EQ(player->DspOptions().eqBandOffset, 27);
    player->RunQueuedTasksNow(kTaskEqUiRebuild);
    EXPECT_EQ(Slider(1)->GetValue(), 270);
    EXPECT_EQ(Slider(4)->GetValue(), 300);
    Drag(Slider(4), 0, 100000);
    EXPECT_FLOAT_EQ(Gain(30), 12.0f);
    EXPECT_FLOAT_EQ(Gain(3), 0.3f);
}

}  // namespace
}  // namespace ovix::mp
