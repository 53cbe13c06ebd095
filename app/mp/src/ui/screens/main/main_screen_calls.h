// What the main screen's own code calls of itself across its files (the
// panels' tint, the gain control's level, the level meter's rules and the
// album art's steps, the top strip's items): taken out of the player's screens members because
// nothing outside the screens names them. Each takes the interface's layer of
// the player, where the main screen's members are declared.
//
// Threads: the main thread, under the global player lock.
#pragma once

#include <cstdint>
#include <string>

#include "player/host/interface_screens.h"

namespace ovix::mp {

// What the panels are tinted with (0xRRGGBB and each panel's opacity): the
// theme store's values (its file holds them), the settings' without a store.
uint32_t PanelColour(const CPlayerInterface& player);
float PanelOpacity(const CPlayerInterface& player, bool top);
// Both panels tinted again from those values, and the art's tint with them;
// nothing while the interface is suspended.
void RepaintAlbumArtTint(CPlayerInterface& player);
// The level of the shown slider in its unit (0 when none shows).
float GainControlLevel(const CPlayerInterface& player);
// The level meter's place when the main screen comes back (it may close)
// and after a track change (it may come again).
void ApplyLevelDisplayCloseRule(CPlayerInterface& player);
void ApplyLevelDisplayMakeRule(CPlayerInterface& player);

// The current track's picture (its signature and file, empty for the tags)
// cannot be shown for `why`: logged once for the track, the default art
// shows instead.
void RefuseAlbumArt(CPlayerInterface& player, uint64_t signature, const std::string& source,
                    const char* why);
// Whether a horizontal drag that starts at (x, y), in screen units, is the
// art's: the art shows there and has another candidate to swipe to. The
// main screen's page drag leaves such a drag to the art.
bool ArtTakesSwipeAt(CPlayerInterface& player, int32_t x, int32_t y);
// One frame of the fade-in, the background's alpha and the pulsation.
void StepAlbumArt(CPlayerInterface& player, uint32_t deltaMs);
// Whether the art or its background is still fading by the clock (the frame
// step running).
bool IsAlbumArtSettling(const CPlayerInterface& player);
// Makes art candidate `index` current (clamped) and loads it.
void ShowArtCandidate(CPlayerInterface& player, int32_t index);

// The panels once the interface is seen again (from hidden): what an
// arrange while it was hidden held back or sent away (the start's pass
// arranges them hidden) comes as the page has it.
void ArrangePanelsSeenAgain(CPlayerInterface& player);

// The top strip's items: a tap or (timers, output) a long press of kind 1 to
// 28; `pressedOn` is the button's state the press left.
void OnTopCtrlItem(CPlayerInterface& player, uint32_t kind, bool longPress, bool pressedOn);

}  // namespace ovix::mp
