// The analysis panels' rules over every panel mode and layout: which panels a
// refresh makes, when the main screen coming back closes the level meter and
// when a track change makes it again; and the player applying them to its
// whole GUI on a headless OpenGL ES context.
#include "ui/screens/main/analysis_panels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "headless_gui_fixture.h"
#include "player/host/screens_part_data.h"
#include "player/player.h"
#include "player/ports/gui_build.h"
#include "player/state/frame_timers.h"
#include "player/state/settings_block.h"
#include "ui/screens/main/main_screen_calls.h"
#include "ui/widgets/meters/rms.h"
#include "ui/widgets/meters/waveform.h"
#include "ui/widgets/widget_host.h"
#include "uikit/screen_layout.h"

namespace ovix::mp {
namespace {

enum ELayout { kPortrait, kWide, kSquare, kFixed, kNearSquare, kNearSquareFixed };

SLayoutTests Layout(ELayout l) {
    SLayoutTests t;
    t.wide = l == kWide;
    t.square = l == kSquare;
    t.fixed = l == kFixed || l == kNearSquareFixed;
    t.nearSquare = l == kNearSquare || l == kNearSquareFixed;
    return t;
}

SAnalysisPanelState State(int32_t mode, ELayout l, bool controls, bool level) {
    SAnalysisPanelState s;
    s.mode = mode;
    s.layout = Layout(l);
    s.playControls = controls;
    s.levelDisplay = level;
    return s;
}

TEST(AnalysisPanels, TheModeTakesZeroToFiveAndNothingElse) {
    for (int32_t m = 0; m <= 5; ++m) EXPECT_EQ(m, AnalysisPanelMode(m));
    for (int32_t bad : {-1, 6, 255, INT32_MIN, INT32_MAX}) EXPECT_EQ(0, AnalysisPanelMode(bad));
}

TEST(AnalysisPanels, OnlyTheWideSquareAndFixedLayoutsAreRestricted) {
    EXPECT_FALSE(Layout(kPortrait).Restricted());
    EXPECT_FALSE(Layout(kNearSquare).Restricted());
    for (ELayout l : {kWide, kSquare, kFixed, kNearSquareFixed})
        EXPECT_TRUE(Layout(l).Restricted());
}

TEST(AnalysisPanels, TheWaveformComesInEveryModeButTheMeterAlone) {
    for (int32_t m = 0; m <= 5; ++m)
        for (ELayout l : {kPortrait, kWide, kSquare, kFixed, kNearSquare, kNearSquareFixed})
            for (bool controls : {false, true}) {
                SAnalysisPanelState s = State(m, l, controls, false);
                EXPECT_EQ(m != 5, AnalysisPanelsToMake(s).waveform) << m << " " << l;
                s.waveform = true;
                EXPECT_FALSE(AnalysisPanelsToMake(s).waveform);
            }
}

// The level meter a refresh makes, for a player without one.
TEST(AnalysisPanels, TheLevelMeterComesWhereTheLayoutLeavesItRoom) {
    struct SCase {
        ELayout layout;
        bool controls;
        bool made[6];  // by mode 0..5
    };
    const SCase cases[] = {
        // Its own place in portrait and near-square: every mode with a meter.
        {kPortrait, false, {true, true, true, false, false, true}},
        {kPortrait, true, {true, true, true, false, false, true}},
        {kNearSquare, true, {true, true, true, false, false, true}},
        // Beside the play controls' place: only while they are away.
        {kWide, false, {false, true, true, false, false, true}},
        {kWide, true, {false, false, false, false, false, false}},
        {kSquare, false, {false, true, true, false, false, true}},
        {kSquare, true, {false, false, false, false, false, false}},
        {kFixed, false, {false, true, true, false, false, true}},
        {kFixed, true, {false, false, false, false, false, false}},
        {kNearSquareFixed, false, {false, true, true, false, false, true}},
        {kNearSquareFixed, true, {false, false, false, false, false, false}},
    };
    for (const SCase& c : cases)
        for (int32_t m = 0; m <= 5; ++m) {
            SAnalysisPanelState s = State(m, c.layout, c.controls, false);
            EXPECT_EQ(c.made[m], AnalysisPanelsToMake(s).levelDisplay)
                << "layout " << c.layout << " controls " << c.controls << " mode " << m;
            s.levelDisplay = true;
            EXPECT_FALSE(AnalysisPanelsToMake(s).levelDisplay);
        }
}

TEST(AnalysisPanels, TheMainScreenComingBackClosesTheMeterBesideThePlayControls) {
    struct SCase {
        ELayout layout;
        bool controls;
        bool level;
        bool closes[6];
    };
    const SCase cases[] = {
        {kPortrait, true, true, {false, false, false, false, false, false}},
        {kNearSquare, true, true, {false, false, false, false, false, false}},
        {kWide, true, true, {true, true, true, true, true, true}},
        {kWide, false, true, {true, false, false, true, true, false}},
        {kSquare, true, true, {true, true, true, true, true, true}},
        {kSquare, false, true, {true, false, false, true, true, false}},
        {kFixed, true, false, {true, true, true, true, true, true}},
        {kFixed, false, true, {true, false, false, true, true, false}},
        {kNearSquareFixed, true, true, {true, true, true, true, true, true}},
    };
    for (const SCase& c : cases)
        for (int32_t m = 0; m <= 5; ++m)
            EXPECT_EQ(c.closes[m], LevelDisplayCloses(State(m, c.layout, c.controls, c.level)))
                << "layout " << c.layout << " controls " << c.controls << " mode " << m;
}

TEST(AnalysisPanels, ATrackChangeBringsTheMeterBackOnceThePlayControlsAreAway) {
    struct SCase {
        ELayout layout;
        bool controls;
        bool makes[6];
    };
    const SCase cases[] = {
        // The plain layouts leave the meter to the refresh.
        {kPortrait, false, {false, false, false, false, false, false}},
        {kNearSquare, false, {false, false, false, false, false, false}},
        {kWide, false, {false, true, true, false, false, true}},
        {kWide, true, {false, false, false, false, false, false}},
        {kSquare, false, {false, true, true, false, false, true}},
        {kSquare, true, {false, false, false, false, false, false}},
        {kFixed, false, {false, true, true, false, false, true}},
        {kFixed, true, {false, false, false, false, false, false}},
    };
    for (const SCase& c : cases)
        for (int32_t m = 0; m <= 5; ++m) {
            SAnalysisPanelState s = State(m, c.layout, c.controls, false);
            EXPECT_EQ(c.makes[m], LevelDisplayMakes(s))
                << "layout " << c.layout << " controls " << c.controls << " mode " << m;
            s.levelDisplay = true;
            EXPECT_FALSE(LevelDisplayMakes(s)) << "a meter that is there is not made again";
        }
}

// The panels on the player's whole GUI: made for the stored mode by the
// arrangement after a refresh, closed and forgotten by the switch-off, and
// in the square layout given up by the main screen's return.
class AnalysisPanelsGui : public testing::HeadlessGuiTest {
protected:
    AnalysisPanelsGui() : HeadlessGuiTest("analysis_panels") {}

    void Build(int32_t width, int32_t height, int32_t mode) {
        UseOwnResources(resources.path());
        player->MutableSettings().DspWidgets = mode;
        ui::PostViewSize({width, height, width, height, 0, 0});
        ASSERT_TRUE(ui::BuildGui());
        player->ScreensPart().VisibilityStep().Set(frame::kUiVisible);
    }
    static bool Waveform() { return ui::WidgetHost().GetWaveformWidget() != nullptr; }
    static bool Meter() { return ui::WidgetHost().GetRmsWidget() != nullptr; }

    kestrov::testing::TempDir resources{"analysis_panels_media"};
};

TEST_F(AnalysisPanelsGui, TheArrangementMakesTheModesPanelsAndTheSwitchOffForgetsThem) {
    struct SCase {
        int32_t mode;
        bool waveform;
        bool meter;
    };
    for (const SCase& c :
         {SCase{0, false, false}, SCase{1, true, true}, SCase{2, true, true}, SCase{3, true, false},
          SCase{4, true, false}, SCase{5, false, true}, SCase{9, false, false}}) {
        Build(480, 800, c.mode);
        player->UpdateAnalysisPanels(0);
        player->ArrangePanels();
        EXPECT_EQ(c.waveform, Waveform()) << "mode " << c.mode;
        EXPECT_EQ(c.meter, Meter()) << "mode " << c.mode;
        // A second arrangement keeps what is there.
        ui::IWaveformWidget* strip = ui::WidgetHost().GetWaveformWidget();
        player->ArrangePanels();
        EXPECT_EQ(strip, ui::WidgetHost().GetWaveformWidget());
        player->UpdateAnalysisPanels(0);
        EXPECT_FALSE(Waveform());
        EXPECT_FALSE(Meter());
        ui::ReleaseGui(false);
    }
}

// In the plain portrait layout the waveform strip takes the lower place in
// the modes without the level meter (3 and 4), the upper one in the modes
// that share the page with it (1 and 2).
TEST_F(AnalysisPanelsGui, TheWaveformSitsLowerInTheModesWithoutTheMeter) {
    float baseY[5] = {};
    for (const int32_t mode : {1, 2, 3, 4}) {
        Build(480, 800, mode);
        player->UpdateAnalysisPanels(0);
        player->UpdateAnalysisPanels(1);
        const auto* strip = dynamic_cast<ui::WaveformWidget*>(ui::WidgetHost().GetWaveformWidget());
        ASSERT_NE(nullptr, strip) << "mode " << mode;
        baseY[mode] = strip->BaseY();
        player->UpdateAnalysisPanels(0);
        ui::ReleaseGui(false);
    }
    EXPECT_EQ(baseY[1], baseY[2]);
    EXPECT_EQ(baseY[3], baseY[4]);
    EXPECT_GT(baseY[3], baseY[1] + 100) << "well below";
    EXPECT_LT(baseY[3], 800) << "still on the screen";
}

TEST_F(AnalysisPanelsGui, NothingIsMadeWhileTheInterfaceIsSuspended) {
    Build(480, 800, 1);
    // The build's own refresh made them; they go, and stay away.
    player->UpdateAnalysisPanels(0);
    player->SetInterfaceSuspended(true);
    player->UpdateAnalysisPanels(1);
    ApplyLevelDisplayMakeRule(*player);
    EXPECT_FALSE(Waveform());
    EXPECT_FALSE(Meter());
    player->SetInterfaceSuspended(false);
}

TEST_F(AnalysisPanelsGui, TheSquareScreenGivesTheMeterUpInTheWaveformModes) {
    Build(480, 480, 1);
    ASSERT_TRUE(CurrentLayoutTests().square);
    ASSERT_EQ(nullptr, player->ScreensPart().PlayControls());
    player->UpdateAnalysisPanels(0);
    player->UpdateAnalysisPanels(1);
    EXPECT_TRUE(Waveform());
    EXPECT_TRUE(Meter());
    // Without play controls the meter keeps its place...
    ApplyLevelDisplayCloseRule(*player);
    EXPECT_TRUE(Meter());
    // ...until the mode leaves it out; a track change then does not bring
    // it back, and in mode 1 it does.
    player->MutableSettings().DspWidgets = 3;
    ApplyLevelDisplayCloseRule(*player);
    EXPECT_FALSE(Meter());
    EXPECT_TRUE(Waveform());
    ApplyLevelDisplayMakeRule(*player);
    EXPECT_FALSE(Meter());
    player->MutableSettings().DspWidgets = 1;
    ApplyLevelDisplayMakeRule(*player);
    EXPECT_TRUE(Meter());
}

}  // namespace
}  // namespace ovix::mp
