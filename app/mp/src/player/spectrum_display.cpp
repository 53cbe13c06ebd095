// What the player keeps for the spectrum: the sample rate its bars are
// computed at and the highest one they show, and the full-page spectrum's
// two switches (the axis kind, whether the top follows the track), each
// stored and announced so that the widgets build themselves again.
#include <algorithm>

#include "player/event_bus.h"
#include "player/player.h"

namespace ovix::mp {

CPlayer::SSpectrumRates CPlayer::GetSpectrumRates() const {
    const int32_t rate = GetOutputFrequency();
    int32_t limit = rate;
    // Following the track: its rate, when known and below the output's.
    if (soundOptions.SpectrTrackFreqMax && soundRate > 0)
        limit = std::min(static_cast<int32_t>(soundRate), rate);
    return {limit, rate};
}

void CPlayer::SetFreqScaleType(int32_t type) {
    if (settings.FreqScaleType == type) return;
    settings.FreqScaleType = type;
    if (uiSuspended) return;
    PostEqUiRebuild(false, 0, -1);
    const SEventArg arg{kEventArgInt, type};
    DispatchOnBus("DEVENT_TYPE__SPECTR_MODE", &arg);
}

void CPlayer::SetSpectrumFollowTrack(bool flag) {
    if (soundOptions.SpectrTrackFreqMax == flag) return;
    soundOptions.SpectrTrackFreqMax = flag;
    const SEventArg arg{kEventArgBool, flag ? 1 : 0};
    DispatchOnBus("DEVENT_TYPE__SPECTR_FOLLOW", &arg);
}

}  // namespace ovix::mp
