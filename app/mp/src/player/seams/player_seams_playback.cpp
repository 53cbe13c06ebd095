// Player operations not built yet (playback):
// each keeps its defaults, does nothing and logs its name once.
#include <cstdint>
#include <string>

#include "oxautil/eventobject.h"
#include "player/player.h"
#include "services/seam_log.h"

namespace ovix::mp {

// SEAM: ApplyCurrentTrackGain comes with the ReplayGain set-up dialog, its only caller; until then
// nothing happens.
void CPlayerSeams::ApplyCurrentTrackGain() { MP_SEAM("CPlayer::ApplyCurrentTrackGain"); }

// SEAM: ApplyOptionalFeatures comes with the interface set-up dialog, its only caller; until then
// nothing happens.
void CPlayerSeams::ApplyOptionalFeatures(bool) { MP_SEAM("CPlayer::ApplyOptionalFeatures"); }

// SEAM: AttachOpenedSound is the player's own step for an asynchronously opened sound, still to be
// written; until then it answers false.
bool CPlayerSeams::AttachOpenedSound(uint32_t) {
    MP_SEAM("CPlayer::AttachOpenedSound");
    return {};
}

// SEAM: ChangeGain comes with the automatic gain set-up dialog, its only caller; until then nothing
// happens.
void CPlayerSeams::ChangeGain(bool, float) { MP_SEAM("CPlayer::ChangeGain"); }

// SEAM: ClearTrackDisplay is the player's own track display reset, still to be written; until then
// nothing happens.
void CPlayerSeams::ClearTrackDisplay(uint32_t) { MP_SEAM("CPlayer::ClearTrackDisplay"); }

// SEAM: CreateSound has no caller; the resampling flags are passed where the sound is made.
void CPlayerSeams::CreateSound() { MP_SEAM("CPlayer::CreateSound"); }

// SEAM: FillDriverMatch is the player's own driver-option fill, still to be written; until then
// nothing happens.
void CPlayerSeams::FillDriverMatch(ovix::sfx::mini::SDeviceMatch*, int32_t) {
    MP_SEAM("CPlayer::FillDriverMatch");
}

// SEAM: FillDriverOptions comes with the recorder control, whose tag collection it copies; until
// then nothing happens.
void CPlayerSeams::FillDriverOptions(const SAudioDeviceEntry*, bool) {
    MP_SEAM("CPlayer::FillDriverOptions");
}

// SEAM: GetDecoderOptions is the player's own decoder options, still to be written; until then it
// keeps its defaults.
std::pair<uint32_t, uint32_t> CPlayerSeams::GetDecoderOptions() const {
    MP_SEAM("CPlayer::GetDecoderOptions");
    return {};
}

// SEAM: GetLocalRoots comes with the folder browser dialog, its only caller; until then the text is
// empty.
std::string CPlayerSeams::GetLocalRoots() const {
    MP_SEAM("CPlayer::GetLocalRoots");
    return {};
}

// SEAM: InsertAfterCurrent comes with the library manage dialogs, its only caller; until then
// nothing happens.
void CPlayerSeams::InsertAfterCurrent(CPlayList*) { MP_SEAM("CPlayer::InsertAfterCurrent"); }

// SEAM: MarkPendingStart is the player's own stream start mark, still to be written; until then
// nothing is marked.
void CPlayerSeams::MarkPendingStart() { MP_SEAM("CPlayer::MarkPendingStart"); }

// SEAM: OnSurfaceStateChanged is the player's own reaction to the surface coming and going, still
// to be written.
void CPlayerSeams::OnSurfaceStateChanged(int32_t, int32_t) {
    MP_SEAM("CPlayer::OnSurfaceStateChanged");
}

// SEAM: PlayUrl comes with the stream and URL jobs; until then nothing happens.
void CPlayerSeams::PlayUrl(const char*, bool, const void*, bool) { MP_SEAM("CPlayer::PlayUrl"); }

// SEAM: PostContentChanged comes with the library manage dialogs, its only caller; until then
// nothing happens.
void CPlayerSeams::PostContentChanged() { MP_SEAM("CPlayer::PostContentChanged"); }

// SEAM: RefreshPlayState comes with the own renderer, its only caller; until then nothing happens.
void CPlayerSeams::RefreshPlayState() { MP_SEAM("CPlayer::RefreshPlayState"); }

// SEAM: RefreshTrackTags comes with the own renderer; until then nothing happens.
void CPlayerSeams::RefreshTrackTags(int32_t) { MP_SEAM("CPlayer::RefreshTrackTags"); }

// SEAM: SetLoading is the player's own loading flag, still to be written; until then nothing
// happens.
void CPlayerSeams::SetLoading(bool) { MP_SEAM("CPlayer::SetLoading"); }

// SEAM: SetPendingUrl comes with the stream and URL jobs; until then nothing happens.
void CPlayerSeams::SetPendingUrl(const char*) { MP_SEAM("CPlayer::SetPendingUrl"); }

}  // namespace ovix::mp
