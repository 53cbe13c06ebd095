// The choice of whether the level analysis runs, from the player's state:
// what needs live levels (automatic gain by peak, meters, album-art
// pulsation, live-level dialogs) and whether the interface shows them.
//
// Threads: stateless; the player calls it on its main thread.
#pragma once

#include <cstdint>

namespace ovix::mp {

struct SAnalysisInputs {
    bool interfaceBuilt = false;
    bool interfaceHidden = false;
    bool agp = false;           // SETTING__GAIN `AGP`
    bool agpResetGain = false;  // SETTING__GAIN `AGPResetGain`
    bool storedGainInForce = false;
    bool storedGainIsRms = false;
    int32_t liveLevelDialogs = 0;
    bool screenPage0 = false;  // album art shown
    bool screenPage1 = false;  // meters shown
    float artPulsation = 0.0f;
    bool metersBlocked = false;
    bool keepGain = false;
    uint64_t trackId = 0;
    uint64_t lastAgpTrack = 0;
    bool pauseWhenIdle = false;
    bool playing = false;
};

struct SAnalysisChoice {
    bool run = false;
    // The track changed for the automatic gain: its new id, and whether the
    // preamp ramps back to the equaliser's first (not after a start).
    bool trackChanged = false;
    bool rampBack = false;
    uint64_t newAgpTrack = 0;
};

SAnalysisChoice ChooseAnalysis(const SAnalysisInputs& in);

// The automatic gain's correction of the preamp for an excess of `excessDb`
// over full scale: the preamp lowered by it, not below -30 dB.
float AgpCorrectedPreampDb(float preampDb, float excessDb);

// One frame of the automatic gain's meter with scale figure `scale`: the
// level (dB, rounded, within -30..30) as d = 2 x scale x (level + 30) / 60
// in integers; the peak hold rises to d when below it, the meter shows the
// hold (truncated), then the hold falls by scale x frameMs / 1000. Answers
// what the meter shows.
int32_t AgpMeterStep(float levelDb, int32_t scale, uint32_t frameMs, float& peakHold);

}  // namespace ovix::mp
