// Player operations not built yet (playback):
// each keeps its defaults, does nothing and logs its name once.
#include <cstdint>
#include <string>

#include "oxautil/eventobject.h"
#include "player/player.h"
#include "services/seam_log.h"

namespace ovix::mp {

// SEAM: ApplyCurrentTrackGain waits for its subsystem; nothing happens yet.
void CPlayerSeams::ApplyCurrentTrackGain() { MP_SEAM("CPlayer::ApplyCurrentTrackGain"); }

// SEAM: ApplyOptionalFeatures waits for its subsystem; nothing happens yet.
void CPlayerSeams::ApplyOptionalFeatures(bool) { MP_SEAM("CPlayer::ApplyOptionalFeatures"); }

// SEAM: AttachOpenedSound waits for its subsystem; nothing happens yet.
bool CPlayerSeams::AttachOpenedSound(uint32_t) {
    MP_SEAM("CPlayer::AttachOpenedSound");
    return {};
}

// SEAM: ChangeGain waits for its subsystem; nothing happens yet.
void CPlayerSeams::ChangeGain(bool, float) { MP_SEAM("CPlayer::ChangeGain"); }

// SEAM: ClearTrackDisplay waits for its subsystem; nothing happens yet.
void CPlayerSeams::ClearTrackDisplay(uint32_t) { MP_SEAM("CPlayer::ClearTrackDisplay"); }

// SEAM: CreateSound waits for its subsystem; nothing happens yet.
void CPlayerSeams::CreateSound() { MP_SEAM("CPlayer::CreateSound"); }

// SEAM: FillDriverMatch waits for its subsystem; nothing happens yet.
void CPlayerSeams::FillDriverMatch(ovix::sfx::mini::SDeviceMatch*, int32_t) {
    MP_SEAM("CPlayer::FillDriverMatch");
}

// SEAM: FillDriverOptions waits for its subsystem; nothing happens yet.
void CPlayerSeams::FillDriverOptions(const SAudioDeviceEntry*, bool) {
    MP_SEAM("CPlayer::FillDriverOptions");
}

// SEAM: GetDecoderOptions waits for its subsystem; nothing happens yet.
std::pair<uint32_t, uint32_t> CPlayerSeams::GetDecoderOptions() const {
    MP_SEAM("CPlayer::GetDecoderOptions");
    return {};
}

// SEAM: GetLocalRoots waits for its subsystem; nothing happens yet.
std::string CPlayerSeams::GetLocalRoots() const {
    MP_SEAM("CPlayer::GetLocalRoots");
    return {};
}

// SEAM: InsertAfterCurrent waits for its subsystem; nothing happens yet.
void CPlayerSeams::InsertAfterCurrent(CPlayList*) { MP_SEAM("CPlayer::InsertAfterCurrent"); }

// SEAM: MarkPendingStart waits for its subsystem; nothing happens yet.
void CPlayerSeams::MarkPendingStart() { MP_SEAM("CPlayer::MarkPendingStart"); }

// SEAM: OnSurfaceStateChanged waits for its subsystem; nothing happens yet.
void CPlayerSeams::OnSurfaceStateChanged(int32_t, int32_t) {
    MP_SEAM("CPlayer::OnSurfaceStateChanged");
}

// SEAM: PlayUrl waits for its subsystem; nothing happens yet.
void CPlayerSeams::PlayUrl(const char*, bool, const void*, bool) { MP_SEAM("CPlayer::PlayUrl"); }

// SEAM: PostContentChanged waits for its subsystem; nothing happens yet.
void CPlayerSeams::PostContentChanged() { MP_SEAM("CPlayer::PostContentChanged"); }

// SEAM: RefreshPlayState waits for its subsystem; nothing happens yet.
void CPlayerSeams::RefreshPlayState() { MP_SEAM("CPlayer::RefreshPlayState"); }

// SEAM: RefreshTrackTags waits for its subsystem; nothing happens yet.
void CPlayerSeams::RefreshTrackTags(int32_t) { MP_SEAM("CPlayer::RefreshTrackTags"); }

// SEAM: SetLanguage waits for its subsystem; only the fonts' language
// preferences follow the locale yet.
void CPlayerSeams::SetLanguage(const char* locale, bool) {
    Self().SetLanguageFlags(locale);
    MP_SEAM("CPlayer::SetLanguage");
}

// SEAM: SetLoading waits for its subsystem; nothing happens yet.
void CPlayerSeams::SetLoading(bool) { MP_SEAM("CPlayer::SetLoading"); }

// SEAM: SetPendingUrl waits for its subsystem; nothing happens yet.
void CPlayerSeams::SetPendingUrl(const char*) { MP_SEAM("CPlayer::SetPendingUrl"); }

}  // namespace ovix::mp
