// Player operations not built yet (playback):
// each keeps its defaults, does nothing and logs its name once.
#include <cstdint>
#include <string>

#include "oxautil/eventobject.h"
#include "player/player.h"
#include "services/seam_log.h"

namespace ovix::mp {

// SEAM: ApplyOptionalFeatures comes with the interface set-up dialog, its only caller; until then
// nothing happens.
void CPlayerSeams::ApplyOptionalFeatures(bool) { MP_SEAM("CPlayer::ApplyOptionalFeatures"); }

// SEAM: CreateSound has no caller; the resampling flags are passed where the sound is made.
void CPlayerSeams::CreateSound() { MP_SEAM("CPlayer::CreateSound"); }

// The output's driver options are built where the output opens
// (ApplyDriverOptions); the recorder hands its tags to the capture, which
// writes the file itself, so there is nothing of the recorder to copy in.
void CPlayerSeams::FillDriverOptions(const SAudioDeviceEntry*, bool) {}

// SEAM: MarkPendingStart comes with the crossfaded start of a background-opened stream (which
// waits for the running fade); until then an opened sound starts at once and nothing is marked.
void CPlayerSeams::MarkPendingStart() { MP_SEAM("CPlayer::MarkPendingStart"); }

// SEAM: PlayUrl comes with play lists behind a URL (a list of several entries is handed back to
// it); until then nothing happens.
void CPlayerSeams::PlayUrl(const char*, bool, const void*, bool) { MP_SEAM("CPlayer::PlayUrl"); }

// SEAM: SetPendingUrl comes with play lists behind a URL; until then nothing happens.
void CPlayerSeams::SetPendingUrl(const char*) { MP_SEAM("CPlayer::SetPendingUrl"); }

}  // namespace ovix::mp
