// The steps of a crossfade a user asks for (the next, the previous or a
// chosen entry): into a sound opened now, or for a network entry once the
// background open answers, with the current sound playing on meanwhile; and
// the same moves without a crossfade when none can be prepared. The
// player's track change (playback_part.h) runs them. Main thread under the
// global player lock.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "player/ports/playback_ports.h"

namespace ovix {
class IFile;
}

namespace ovix::mp {
class CPlayerPlayback;
struct PLEntry;
}  // namespace ovix::mp

namespace ovix::mp::playback {

// Crossfade is on and the current sound is not DSD over PCM.
bool IsCrossfadeActive(const CPlayerPlayback& player);
// The crossfade a user asks for into `entry` (null: the entry the list
// goes to next, or before with `backwards`): into a sound opened now,
// or for a network entry once the background open answers, the current
// sound playing on meanwhile. False when it cannot be prepared.
bool RequestCrossfade(CPlayerPlayback& player, PLEntry* entry, ECrossfadeAsk ask);
// A crossfade still waiting for its open is asked for no more.
void EndCrossfadeWait(CPlayerPlayback& player);
// The background open's answer to a waiting crossfade: it starts when
// the same sound (`sameSound`) plays on in the same list and the entry
// is still the one asked for; it goes on as the request does without
// a crossfade when the open failed; otherwise the answer goes. Takes
// `file`.
void FinishCrossfadeWait(CPlayerPlayback& player, bool sameSound, const std::string& name,
                         ovix::IFile* file, const std::string& mime,
                         const std::pair<int64_t, int64_t>& resume);
// The start of the chosen entry (or the list's, with kListStart)
// without a crossfade; true when it started or its open is on its way.
bool StartWithoutCrossfade(CPlayerPlayback& player, ECrossfadeAsk ask, bool wasPlaying);
// The previous entry without a crossfade (`afterCrossfade`: one was
// asked for and could not be prepared).
void PreviousWithoutCrossfade(CPlayerPlayback& player, bool afterCrossfade, bool wasPlaying);

}  // namespace ovix::mp::playback
