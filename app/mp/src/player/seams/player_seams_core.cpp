// Player operations not built yet: each keeps its defaults, does nothing and
// logs its name once. Frame loop, task queue, commands, engine life and
// settings saving: the runtime's task queue, event bus and updater replace
// these in one place.
#include <cstdint>
#include <string>

#include "oxautil/eventobject.h"
#include "player/seams/seams_part.h"
#include "services/seam_log.h"

namespace ovix::mp {

// SEAM: until the background visuals' two service objects exist, construction makes none.
void CPlayerSeams::CreateServiceObjects() { MP_SEAM("CPlayer::CreateServiceObjects"); }

// SEAM: until the output objects exist (to report their USB device and carry its control
// requests), a USB output gets no closing request at shutdown.
void CPlayerSeams::SendUsbClosingRequest() { MP_SEAM("CPlayer::SendUsbClosingRequest"); }

// SEAM: StopRemoteConsole comes with the remote-console manager; until then nothing happens.
void CPlayerSeams::StopRemoteConsole() { MP_SEAM("CPlayer::StopRemoteConsole"); }

// SEAM: until the network outputs and the background visuals' two service objects exist, shutdown
// has none of them to stop or destroy.
void CPlayerSeams::StopServiceObjects() { MP_SEAM("CPlayer::StopServiceObjects"); }

// SEAM: until the output objects and the current track's shared references exist, shutdown has
// none of them to release.
void CPlayerSeams::ReleaseOutputObjects() { MP_SEAM("CPlayer::ReleaseOutputObjects"); }

// SEAM: until an output device object exists beside the engine client's backend, shutdown has none
// to release.
void CPlayerSeams::ReleaseOutputDevice() { MP_SEAM("CPlayer::ReleaseOutputDevice"); }

// SEAM: until the watch-registration list and the GUI root's active-window closing notice exist,
// the interface's release closes no window itself.
void CPlayerSeams::CloseGuiWindows() { MP_SEAM("CPlayer::CloseGuiWindows"); }

// SEAM: ReleaseGuiObjects is the player's own GUI release step, still to be written; until then
// nothing is released.
void CPlayerSeams::ReleaseGuiObjects() { MP_SEAM("CPlayer::ReleaseGuiObjects"); }

}  // namespace ovix::mp
