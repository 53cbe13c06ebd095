// What the sleep timer and track position dialogs ask of the player, for
// the dialog host: the sleep timer's minutes, its start with a duration
// Done chose, and the play range of a list entry or of the track playing
// now, read and applied.
//
// Threads: the main thread, under the player's global lock.
#pragma once

#include <cstdint>

#include "ui/dialogs/dialog_host.h"

namespace ovix::mp {
class CPlayerInterface;
}

namespace ovix::mp::ui {

// Starts the sleep timer for `minutes` (0 cancels it); a non-zero duration
// becomes the last one ("LastSleepTime"), and the interface row is marked.
void StartSleepTimerFor(CPlayerInterface& player, int32_t minutes);

// Fills what the player, its lists and the library know of the entry the
// source names (entry 0: the track playing now, whose list and id it then
// names). A length the library does not know is measured from the file;
// true unless the track playing now was asked for and none plays.
bool ReadTrackPosition(CPlayerInterface& player, STrackPositionSource& source);

// Done's values: in entry mode the entry's start and length (nothing when
// the list or the entry is gone) and a list of its own M3U8 file written
// back; then, in both modes, the pending A-B action ended, the play range
// applied to the current sound and the progress refreshed.
void ApplyTrackPosition(CPlayerInterface& player, const STrackPositionApply& apply);

}  // namespace ovix::mp::ui
