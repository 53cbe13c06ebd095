// Where the five flat buttons over the main screen's artwork area go: the
// previous- and next-picture buttons of the artwork switch in one column,
// the volume, artwork and DSP buttons in the other, from the artwork
// background's rectangle, the layout tests and which widgets show.
//
// Threads: pure functions, any thread.
#pragma once

#include <cstdint>

#include "ui/screens/main/layout_tests.h"

namespace ovix::mp {

// The top strip's height in pixels, before the vertical stretch.
inline constexpr float kTopStripPixels = 74;

struct SArtworkButtonInputs {
    // The artwork background layer's rectangle, units.
    float left = 0, top = 0, right = 0, bottom = 0;
    // The previous-picture button's size.
    float buttonWidth = 0, buttonHeight = 0;
    SLayoutTests tests;
    // Points per unit, the button size and the top area's height.
    float unitScale = 1;
    int32_t buttonSize = 0;
    int32_t topAreaHeight = 0;
    // The play controls are not shown and the top strip is absent or open.
    bool artOnly = false;
    bool defaultArtwork = false;
    // The track information bar exists, and whether it is compact.
    bool trackInfoShown = false;
    bool trackInfoCompact = false;
    bool feature24 = false;
    // The view's size (for the feature's wide-screen test).
    int32_t viewWidth = 0, viewHeight = 0;
};

struct SArtworkButtonPlaces {
    float previous[2] = {0, 0};
    float next[2] = {0, 0};
    float volume[2] = {0, 0};
    float artwork[2] = {0, 0};
    float dsp[2] = {0, 0};
};

SArtworkButtonPlaces PlaceArtworkButtonsFor(const SArtworkButtonInputs& in);

}  // namespace ovix::mp
