// Player operations not built yet (playback):
// each keeps its defaults, does nothing and logs its name once.
#include <cstdint>
#include <string>

#include "oxautil/eventobject.h"
#include "player/player.h"
#include "services/seam_log.h"

namespace ovix::mp {

// The output's driver options are built where the output opens
// (ApplyDriverOptions); the recorder hands its tags to the capture, which
// writes the file itself, so there is nothing of the recorder to copy in.
void CPlayerSeams::FillDriverOptions(const SAudioDeviceEntry*, bool) {}

// SEAM: MarkPendingStart comes with the crossfaded start of a background-opened stream (which
// waits for the running fade); until then an opened sound starts at once and nothing is marked.
void CPlayerSeams::MarkPendingStart() { MP_SEAM("CPlayer::MarkPendingStart"); }

// A URL handed to the player is the background open's (it stops what plays,
// waits for the URL and reads what it is there); the extras and the open
// flag are that open's own.
void CPlayerSeams::PlayUrl(const char* url, bool, const void*, bool) {
    Self().OpenUrlAsync(url, false, nullptr, true);
}

// The name the player waits for: only a load's answer under it counts.
void CPlayerSeams::SetPendingUrl(const char* url) { pendingName = url != nullptr ? url : ""; }

}  // namespace ovix::mp
