// The player's side of the track info bar: what a track change does to it.
//
// Threads: the main thread, under the global player lock.
#pragma once

namespace ovix::mp {
class CPlayerScreens;
}

namespace ovix::mp::ui {

// The window of the play controls.
inline constexpr const char* kPlayControlsWindowId = "PLAY-CTRL";

// Unless the interface is suspended or the play controls show the track
// (they hold a block of their own), the bar is brought back and its lines
// rewritten, or made when there is none.
void ShowTrackInformation(CPlayerScreens& player);

}  // namespace ovix::mp::ui
