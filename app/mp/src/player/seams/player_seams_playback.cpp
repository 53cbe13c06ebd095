// Player operations not built yet (playback):
// each keeps its defaults, does nothing and logs its name once.
#include <cstdint>
#include <string>

#include "oxautil/eventobject.h"
#include "player/player.h"

namespace ovix::mp {

// The output's driver options are built where the output opens
// (ApplyDriverOptions); the recorder hands its tags to the capture, which
// writes the file itself, so there is nothing of the recorder to copy in.
void CPlayerSeams::FillDriverOptions(const SAudioDeviceEntry*, bool) {}

// An opened stream starts at once rather than waiting for the running fade: nothing reads a
// waiting-to-start mark, and a mark nobody reads would leave the sound current but silent.
void CPlayerSeams::MarkPendingStart() {}

// A URL handed to the player is the background open's (it stops what plays,
// waits for the URL and reads what it is there); the extras and the open
// flag are that open's own.
void CPlayerSeams::PlayUrl(const char* url, bool, const void*, bool) {
    Self().OpenUrlAsync(url, false, nullptr, true);
}

// The name the player waits for: only a load's answer under it counts.
void CPlayerSeams::SetPendingUrl(const char* url) { pendingName = url != nullptr ? url : ""; }

}  // namespace ovix::mp
