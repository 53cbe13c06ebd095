// Which of the main screen's two analysis panels (the waveform strip and the
// needle level meter) exist, as pure rules of the panel mode, the layout
// tests and the panels already there; the player applies them
// (analysis_panels.cpp).
//
// Threads: any; the rules read nothing but their arguments.
#pragma once

#include <cstdint>

#include "ui/screens/main/layout_tests.h"

namespace ovix::mp {

// The analysis panel mode: 0 none, 1 and 2 both panels, 3 and 4 the waveform
// alone (a lower screen), 5 the level meter alone. A stored value outside
// 0..5 counts as 0.
int32_t AnalysisPanelMode(int32_t stored);

// What the player has: its play controls and the two panels.
struct SAnalysisPanelState {
    int32_t mode = 0;
    SLayoutTests layout;
    bool playControls = false;
    bool waveform = false;
    bool levelDisplay = false;
};

// What the panels' refresh makes.
struct SAnalysisPanelsToMake {
    bool waveform = false;
    bool levelDisplay = false;
};

// The panels a refresh with the panels on makes.
SAnalysisPanelsToMake AnalysisPanelsToMake(const SAnalysisPanelState& s);
// Whether the main screen coming back closes the level meter.
bool LevelDisplayCloses(const SAnalysisPanelState& s);
// Whether a track change makes the level meter.
bool LevelDisplayMakes(const SAnalysisPanelState& s);

}  // namespace ovix::mp
