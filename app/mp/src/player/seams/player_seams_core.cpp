// Steps of the player's life kept in one place: those whose neighbour is not
// built yet keep their defaults, do nothing and log their name once; the
// others say why this player has nothing to do there.
#include <cstdint>
#include <string>

#include "oxautil/eventobject.h"
#include "player/seams/seams_part.h"

namespace ovix::mp {

// The background visuals (the star field and the art's colour background)
// are layers of the main window, made with the interface and dropped with it:
// the player holds no service objects for them.
void CPlayerSeams::CreateServiceObjects() {}

// Not on Linux: no USB device is driven directly, so the output is never of
// the USB kind and no device waits for a closing request at shutdown.
void CPlayerSeams::SendUsbClosingRequest() {}

// The engine client owns the output objects (the master mixes and their
// sub-mixes) and lets them go when the engine stops, after the player; the
// current track's sound and entry went with CloseCurrentSound before this.
void CPlayerSeams::ReleaseOutputObjects() {}

// The device's volume is read and set through the engine client's backend,
// which keeps no device object of its own, and StopPluginChain committed the
// effect plug-in chain earlier in the shutdown: nothing is left to release.
void CPlayerSeams::ReleaseOutputDevice() {}

// The host's GUI release closes every window right after the player's
// release, once the open dialogs have kept their state for the next build;
// no directory watch is tied to the interface. Nothing to close here.
void CPlayerSeams::CloseGuiWindows() {}

// The interface's release has freed the song rows, the browser's layers and
// the list view, and frees the meters after this; the host's GUI release then
// drops the browser, the main screen and the shared background, whose
// windows' closed events clear the panels' slots. Nothing else is held.
void CPlayerSeams::ReleaseGuiObjects() {}

}  // namespace ovix::mp
