// When the level analysis of the playing signal runs: it feeds the automatic
// gain by peak, the meters, the album-art pulsation and the live-level
// dialogs, and costs power, so it runs only while one of them needs it. The
// choice is a pure function of the player's state; the player applies it to
// its output listener's analyser.
#include "player/level_analysis.h"

#include <algorithm>
#include <cstring>

#include "player/player.h"
#include "services/seam_log.h"

namespace ovix::mp {

namespace {

// SEAM: the output listener and its analyser come with the analyser intake; none exists yet.
bool HasOutputListener() {
    MP_SEAM("output listener of the level analysis");
    return false;
}

}  // namespace

SAnalysisChoice ChooseAnalysis(const SAnalysisInputs& in) {
    SAnalysisChoice out;
    const bool storedGainWithoutRms = in.storedGainInForce && !in.storedGainIsRms;
    if (!in.interfaceBuilt || in.interfaceHidden) {
        if (!in.agp || storedGainWithoutRms) {
            out.run = false;
            return out;
        }
    } else if (!in.agp) {
        const bool shown = in.screenPage1 || (in.artPulsation > 0.000001f && in.screenPage0);
        out.run = in.liveLevelDialogs > 0 || (shown && !in.metersBlocked);
        return out;
    }
    // With AGP on: the gain goes back to the equaliser's preamp when the
    // track changed (not for the first track after a start).
    if (!in.keepGain && !storedGainWithoutRms && in.agpResetGain && in.trackId != in.lastAgpTrack) {
        out.rampBack = in.lastAgpTrack != 0;
        out.newAgpTrack = in.trackId;
        out.trackChanged = true;
    }
    out.run = in.pauseWhenIdle ? in.playing : true;
    return out;
}

void CPlayer::AddAnalysisClient(bool add) {
    if (add)
        ++analysis.liveLevelDialogs;
    else if (analysis.liveLevelDialogs > 0)
        --analysis.liveLevelDialogs;
    PostAnalysisUpdate(1);
}

void CPlayer::UpdateAnalysis(uint32_t keepGain) {
    if (!HasOutputListener()) return;
    SAnalysisInputs in;
    in.interfaceBuilt = guiRoot != nullptr;
    in.interfaceHidden = uiSuspended;
    in.agp = settings.AGP;
    in.agpResetGain = settings.AGPResetGain;
    in.storedGainInForce = dsp.trackGainInForce;
    in.storedGainIsRms = trackGain.isRms;
    in.liveLevelDialogs = analysis.liveLevelDialogs;
    in.screenPage0 = IsScreenPage0();
    in.screenPage1 = IsScreenPage1();
    in.artPulsation = rowValues.ArtPulsation;
    in.metersBlocked = analysis.metersBlocked;
    in.keepGain = keepGain != 0;
    in.trackId = static_cast<uint64_t>(GetCurrentTrackId());
    in.lastAgpTrack = agpLastTrackId;
    in.pauseWhenIdle = analysis.pauseWhenIdle;
    in.playing = playing;
    const SAnalysisChoice choice = ChooseAnalysis(in);
    if (choice.trackChanged) {
        if (choice.rampBack) SetAgpGain(true, GetEqPreamp());
        agpLastTrackId = choice.newAgpTrack;
    }
    SetAnalysisRunning(choice.run);
}

void CPlayer::SetAnalysisRunning(bool run) {
    // The analysis thread runs only with AGP on; otherwise the wish is kept
    // for the analyser alone.
    analysis.running = run;
}

void CPlayer::SetAgpActive(bool on) {
    if (!HasOutputListener() || analysis.active == on) return;
    analysis.active = on;
    if (!on) ResetLevelDisplays();
}

void CPlayer::ResetLevelDisplays() {
    analysis.levels.fill(0);
    analysis.noLevelYet = -1;
}

}  // namespace ovix::mp
