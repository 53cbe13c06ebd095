// The five buttons over the artwork area for several art areas and layouts:
// the artwork and DSP buttons always share one place, the track information
// bar pushes the lower row up by two buttons and 60 units only while it is
// full size, the rounded-corner feature moves both columns 25 units inwards
// on a wide screen only, and the columns keep their half-button margins.
// On a wide screen with the play controls shown the column between the top
// strip and the controls is too low for a button's margin around each row:
// the rows still stand one above the other, clear of the strip and of the
// controls' side buttons.
#include "ui/screens/main/artwork_buttons.h"

#include <gtest/gtest.h>

#include <string>

namespace ovix::mp {
namespace {

SArtworkButtonInputs Inputs(float width, float height, SLayoutTests tests, bool artOnly) {
    SArtworkButtonInputs in;
    in.right = width;
    in.bottom = height;
    in.buttonWidth = in.buttonHeight = 64;
    in.buttonSize = 64;
    in.tests = tests;
    in.topAreaHeight = static_cast<int32_t>(height);
    in.artOnly = artOnly;
    in.viewWidth = tests.wide ? 800 : 480;
    in.viewHeight = tests.wide ? 480 : 800;
    return in;
}

struct Layout {
    const char* name;
    float width, height;
    SLayoutTests tests;
};
const Layout kLayouts[] = {
    {"portrait", 480, 720, LayoutTestsOf(480, 800)},
    {"wide", 800, 480, LayoutTestsOf(800, 480)},
    {"square", 600, 600, LayoutTestsOf(600, 600)},
    {"near square", 601, 600, LayoutTestsOf(601, 600)},
    {"a small art area", 320, 320, LayoutTestsOf(480, 800)},
};

TEST(ArtworkButtons, ArtworkAndDspShareTheirPlaceInEveryLayout) {
    for (const Layout& l : kLayouts)
        for (const bool artOnly : {false, true})
            for (const bool defaultArt : {false, true}) {
                SCOPED_TRACE(std::string(l.name) + (artOnly ? " art only" : "") +
                             (defaultArt ? " default art" : ""));
                SArtworkButtonInputs in = Inputs(l.width, l.height, l.tests, artOnly);
                in.defaultArtwork = defaultArt;
                const SArtworkButtonPlaces p = PlaceArtworkButtonsFor(in);
                EXPECT_EQ(p.artwork[0], p.dsp[0]);
                EXPECT_EQ(p.artwork[1], p.dsp[1]);
                // The switch's two buttons share a column, and so do the volume
                // and artwork buttons; the upper pair shares a row.
                EXPECT_EQ(p.previous[0], p.next[0]);
                EXPECT_EQ(p.volume[0], p.artwork[0]);
                EXPECT_EQ(p.previous[1], p.volume[1]);
                EXPECT_LT(p.volume[0], p.previous[0]) << "volume left, switch right";
                EXPECT_GE(p.volume[0], 32) << "at least half a button from the side";
                EXPECT_LE(p.previous[0] + 64, l.width - 32 + 0.01f);
            }
    // In the plain portrait layout with the play controls shown the lower row
    // sits above their 250 units, the upper one below the strip's 74.
    const SArtworkButtonPlaces p =
        PlaceArtworkButtonsFor(Inputs(480, 720, LayoutTestsOf(480, 800), false));
    EXPECT_FLOAT_EQ(250 + 64, p.next[1]);
    EXPECT_FLOAT_EQ(720 - 74 - 64 - 64, p.previous[1]);
    EXPECT_FLOAT_EQ(32, p.volume[0]);
    EXPECT_FLOAT_EQ(480 - 64 - 32, p.previous[0]);
}

TEST(ArtworkButtons, OnAWideScreenTheRowsStandApartBetweenTheStripAndTheControls) {
    // The area 480 units high, unstretched and stretched a little and more.
    for (const float stretch : {1.0f, 1.04f, 1.25f}) {
        SCOPED_TRACE(stretch);
        SArtworkButtonInputs in = Inputs(800, 480, LayoutTestsOf(800, 480), false);
        in.unitScale = stretch;
        const SArtworkButtonPlaces p = PlaceArtworkButtonsFor(in);
        // The upper row's foot over the lower row's head, both columns.
        EXPECT_GE(p.previous[1], p.next[1] + 64);
        EXPECT_GE(p.volume[1], p.artwork[1] + 64);
        // Under the strip, and over the play controls' loop and record
        // settings buttons, which stand 18 units above the controls' panel.
        EXPECT_LE(p.previous[1] + 64, 480 - 74 / stretch + 0.01f);
        EXPECT_GE(p.next[1], (250 + 18) / stretch - 0.01f);
    }
}

TEST(ArtworkButtons, TheFullTrackInfoBarPushesTheLowerRowUp) {
    for (const Layout& l : kLayouts) {
        SCOPED_TRACE(l.name);
        SArtworkButtonInputs in = Inputs(l.width, l.height, l.tests, true);
        const SArtworkButtonPlaces without = PlaceArtworkButtonsFor(in);
        in.trackInfoShown = true;
        in.trackInfoCompact = true;
        const SArtworkButtonPlaces compact = PlaceArtworkButtonsFor(in);
        in.trackInfoCompact = false;
        const SArtworkButtonPlaces full = PlaceArtworkButtonsFor(in);
        EXPECT_FLOAT_EQ(without.next[1], compact.next[1]);
        EXPECT_FLOAT_EQ(without.next[1] + 2 * 64 + 60, full.next[1]);
        EXPECT_FLOAT_EQ(without.artwork[1] + 2 * 64 + 60, full.artwork[1]);
        EXPECT_FLOAT_EQ(without.previous[1], full.previous[1]) << "the upper row stays";
    }
}

TEST(ArtworkButtons, RoundedCornersMoveTheColumnsInOnWideScreensOnly) {
    for (const Layout& l : kLayouts) {
        SCOPED_TRACE(l.name);
        SArtworkButtonInputs in = Inputs(l.width, l.height, l.tests, false);
        const SArtworkButtonPlaces plain = PlaceArtworkButtonsFor(in);
        in.feature24 = true;
        const SArtworkButtonPlaces rounded = PlaceArtworkButtonsFor(in);
        const float in25 = in.viewHeight < in.viewWidth ? 25.0f : 0.0f;
        EXPECT_FLOAT_EQ(plain.volume[0] + in25, rounded.volume[0]);
        EXPECT_FLOAT_EQ(plain.previous[0] - in25, rounded.previous[0]);
        EXPECT_FLOAT_EQ(plain.next[1], rounded.next[1]);
    }
}

}  // namespace
}  // namespace ovix::mp
