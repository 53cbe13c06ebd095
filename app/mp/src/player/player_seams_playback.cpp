// Player operations not built yet (playback):
// each keeps its defaults, does nothing and logs its name once.
#include <cstdint>
#include <string>

#include "player/player.h"
#include "services/seam_log.h"

namespace ovix::mp {

// SEAM: ApplyCurrentTrackGain waits for its subsystem; nothing happens yet.
void CPlayer::ApplyCurrentTrackGain() { MP_SEAM("CPlayer::ApplyCurrentTrackGain"); }

// SEAM: ApplyOptionalFeatures waits for its subsystem; nothing happens yet.
void CPlayer::ApplyOptionalFeatures(bool) { MP_SEAM("CPlayer::ApplyOptionalFeatures"); }

// SEAM: ApplyPlayRange waits for its subsystem; nothing happens yet.
void CPlayer::ApplyPlayRange(const SPlayRange*) { MP_SEAM("CPlayer::ApplyPlayRange"); }

// SEAM: ApplyTrackGain waits for its subsystem; nothing happens yet.
void CPlayer::ApplyTrackGain(bool) { MP_SEAM("CPlayer::ApplyTrackGain"); }

// SEAM: AttachOpenedSound waits for its subsystem; nothing happens yet.
bool CPlayer::AttachOpenedSound(uint32_t) {
    MP_SEAM("CPlayer::AttachOpenedSound");
    return {};
}

// SEAM: BeginPresetFileImport waits for its subsystem; nothing happens yet.
bool CPlayer::BeginPresetFileImport(SEQPresetRef*, int32_t) {
    MP_SEAM("CPlayer::BeginPresetFileImport");
    return {};
}

// SEAM: ChangeGain waits for its subsystem; nothing happens yet.
void CPlayer::ChangeGain(bool, float) { MP_SEAM("CPlayer::ChangeGain"); }

// SEAM: ChangeTrack waits for its subsystem; nothing happens yet.
bool CPlayer::ChangeTrack(uint32_t, uint32_t, const uint64_t*) {
    MP_SEAM("CPlayer::ChangeTrack");
    return {};
}

// SEAM: ClearTrackDisplay waits for its subsystem; nothing happens yet.
void CPlayer::ClearTrackDisplay(uint32_t) { MP_SEAM("CPlayer::ClearTrackDisplay"); }

// SEAM: CreateSound waits for its subsystem; nothing happens yet.
void CPlayer::CreateSound() { MP_SEAM("CPlayer::CreateSound"); }

// SEAM: CreateSoundObject waits for its subsystem; nothing happens yet.
uint32_t CPlayer::CreateSoundObject(const char*, ovix::IFile*, const char*, bool,
                                    const std::pair<int64_t, int64_t>*, const char*, uint32_t) {
    MP_SEAM("CPlayer::CreateSoundObject");
    return {};
}

// SEAM: EndSkip waits for its subsystem; nothing happens yet.
void CPlayer::EndSkip() { MP_SEAM("CPlayer::EndSkip"); }

// SEAM: EnqueueNext waits for its subsystem; nothing happens yet.
void CPlayer::EnqueueNext(IUIPListEntry*) { MP_SEAM("CPlayer::EnqueueNext"); }

// SEAM: FillDriverMatch waits for its subsystem; nothing happens yet.
void CPlayer::FillDriverMatch(ovix::sfx::mini::SDeviceMatch*, int32_t) {
    MP_SEAM("CPlayer::FillDriverMatch");
}

// SEAM: FillDriverOptions waits for its subsystem; nothing happens yet.
void CPlayer::FillDriverOptions(const SAudioDeviceEntry*, bool) {
    MP_SEAM("CPlayer::FillDriverOptions");
}

// SEAM: FlushSoundReleases waits for its subsystem; nothing happens yet.
void CPlayer::FlushSoundReleases() { MP_SEAM("CPlayer::FlushSoundReleases"); }

// SEAM: GetBackgroundWorkMask waits for its subsystem; nothing happens yet.
int32_t CPlayer::GetBackgroundWorkMask() const {
    MP_SEAM("CPlayer::GetBackgroundWorkMask");
    return {};
}

// SEAM: GetCurrentTrackId waits for its subsystem; nothing happens yet.
int64_t CPlayer::GetCurrentTrackId() const {
    MP_SEAM("CPlayer::GetCurrentTrackId");
    return {};
}

// SEAM: GetDecoderOptions waits for its subsystem; nothing happens yet.
std::pair<uint32_t, uint32_t> CPlayer::GetDecoderOptions() const {
    MP_SEAM("CPlayer::GetDecoderOptions");
    return {};
}

// SEAM: GetLocalRoots waits for its subsystem; nothing happens yet.
std::string CPlayer::GetLocalRoots() const {
    MP_SEAM("CPlayer::GetLocalRoots");
    return {};
}

// SEAM: GetSleepTimerLeftMs waits for its subsystem; nothing happens yet.
int32_t CPlayer::GetSleepTimerLeftMs() const {
    MP_SEAM("CPlayer::GetSleepTimerLeftMs");
    return {};
}

// SEAM: HandleHardwareKey waits for its subsystem; nothing happens yet.
void CPlayer::HandleHardwareKey(int32_t) { MP_SEAM("CPlayer::HandleHardwareKey"); }

// SEAM: HasActiveTimer waits for its subsystem; nothing happens yet.
bool CPlayer::HasActiveTimer() const {
    MP_SEAM("CPlayer::HasActiveTimer");
    return {};
}

// SEAM: HasBackgroundWork waits for its subsystem; nothing happens yet.
bool CPlayer::HasBackgroundWork(uint32_t&) const {
    MP_SEAM("CPlayer::HasBackgroundWork");
    return {};
}

// SEAM: ImportPreset waits for its subsystem; nothing happens yet.
void CPlayer::ImportPreset(int32_t) { MP_SEAM("CPlayer::ImportPreset"); }

// SEAM: InsertAfterCurrent waits for its subsystem; nothing happens yet.
void CPlayer::InsertAfterCurrent(CPlayList*) { MP_SEAM("CPlayer::InsertAfterCurrent"); }

// SEAM: IsDopSound waits for its subsystem; nothing happens yet.
bool CPlayer::IsDopSound(uint32_t) const {
    MP_SEAM("CPlayer::IsDopSound");
    return {};
}

// SEAM: IsIdleForRestart waits for its subsystem; nothing happens yet.
bool CPlayer::IsIdleForRestart() const {
    MP_SEAM("CPlayer::IsIdleForRestart");
    return {};
}

// SEAM: MarkPendingStart waits for its subsystem; nothing happens yet.
void CPlayer::MarkPendingStart() { MP_SEAM("CPlayer::MarkPendingStart"); }

// SEAM: OnSurfaceStateChanged waits for its subsystem; nothing happens yet.
void CPlayer::OnSurfaceStateChanged(int32_t, int32_t) { MP_SEAM("CPlayer::OnSurfaceStateChanged"); }

// SEAM: OnUserActivity waits for its subsystem; nothing happens yet.
void CPlayer::OnUserActivity() { MP_SEAM("CPlayer::OnUserActivity"); }

// SEAM: OpenAndPlay waits for its subsystem; nothing happens yet.
void CPlayer::OpenAndPlay(const char*, uint32_t, bool, const SRadioStation*, bool, ovix::IFile*) {
    MP_SEAM("CPlayer::OpenAndPlay");
}

// SEAM: PlayUrl waits for its subsystem; nothing happens yet.
void CPlayer::PlayUrl(const char*, bool, const void*, bool) { MP_SEAM("CPlayer::PlayUrl"); }

// SEAM: PollPlaybackState waits for its subsystem; nothing happens yet.
int32_t CPlayer::PollPlaybackState() {
    MP_SEAM("CPlayer::PollPlaybackState");
    return {};
}

// SEAM: PostContentChanged waits for its subsystem; nothing happens yet.
void CPlayer::PostContentChanged() { MP_SEAM("CPlayer::PostContentChanged"); }

// SEAM: PostDbUpdated waits for its subsystem; nothing happens yet.
void CPlayer::PostDbUpdated(int32_t, bool, bool, bool) { MP_SEAM("CPlayer::PostDbUpdated"); }

// SEAM: PostPlatformMessage waits for its subsystem; nothing happens yet.
void CPlayer::PostPlatformMessage(const char*, bool) { MP_SEAM("CPlayer::PostPlatformMessage"); }

// SEAM: PostPresetFilePicked waits for its subsystem; nothing happens yet.
void CPlayer::PostPresetFilePicked(const char*) { MP_SEAM("CPlayer::PostPresetFilePicked"); }

// SEAM: PostServiceEventFlush waits for its subsystem; nothing happens yet.
void CPlayer::PostServiceEventFlush() { MP_SEAM("CPlayer::PostServiceEventFlush"); }

// SEAM: PostVolumeChange waits for its subsystem; nothing happens yet.
void CPlayer::PostVolumeChange(int32_t, bool) { MP_SEAM("CPlayer::PostVolumeChange"); }

// SEAM: ReadNamedSetting waits for its subsystem; nothing happens yet.
bool CPlayer::ReadNamedSetting(const char*, std::string&) {
    MP_SEAM("CPlayer::ReadNamedSetting");
    return {};
}

// SEAM: RefreshPlayState waits for its subsystem; nothing happens yet.
void CPlayer::RefreshPlayState() { MP_SEAM("CPlayer::RefreshPlayState"); }

// SEAM: RefreshTrackTags waits for its subsystem; nothing happens yet.
void CPlayer::RefreshTrackTags(int32_t) { MP_SEAM("CPlayer::RefreshTrackTags"); }

// SEAM: RefreshVolumeDisplay waits for its subsystem; nothing happens yet.
void CPlayer::RefreshVolumeDisplay() { MP_SEAM("CPlayer::RefreshVolumeDisplay"); }

// SEAM: ReopenCurrentTrack waits for its subsystem; nothing happens yet.
void CPlayer::ReopenCurrentTrack() { MP_SEAM("CPlayer::ReopenCurrentTrack"); }

// SEAM: RepostViewSize waits for its subsystem; nothing happens yet.
void CPlayer::RepostViewSize() { MP_SEAM("CPlayer::RepostViewSize"); }

// SEAM: RequestFileDeletion waits for its subsystem; nothing happens yet.
void CPlayer::RequestFileDeletion(const char*) { MP_SEAM("CPlayer::RequestFileDeletion"); }

// SEAM: SetA2dpOption waits for its subsystem; nothing happens yet.
void CPlayer::SetA2dpOption(bool, bool) { MP_SEAM("CPlayer::SetA2dpOption"); }

// SEAM: SetAppRunState waits for its subsystem; nothing happens yet.
void CPlayer::SetAppRunState(int32_t) { MP_SEAM("CPlayer::SetAppRunState"); }

// SEAM: SetFreqScaleType waits for its subsystem; nothing happens yet.
void CPlayer::SetFreqScaleType(int32_t) { MP_SEAM("CPlayer::SetFreqScaleType"); }

// SEAM: SetGlobalVolume waits for its subsystem; nothing happens yet.
void CPlayer::SetGlobalVolume(int32_t, bool, bool) { MP_SEAM("CPlayer::SetGlobalVolume"); }

// SEAM: SetHwGainSlider waits for its subsystem; nothing happens yet.
void CPlayer::SetHwGainSlider(bool) { MP_SEAM("CPlayer::SetHwGainSlider"); }

// SEAM: SetLanguage waits for its subsystem; nothing happens yet.
void CPlayer::SetLanguage(const char*, bool) { MP_SEAM("CPlayer::SetLanguage"); }

// SEAM: SetLoading waits for its subsystem; nothing happens yet.
void CPlayer::SetLoading(bool) { MP_SEAM("CPlayer::SetLoading"); }

// SEAM: SetPendingUrl waits for its subsystem; nothing happens yet.
void CPlayer::SetPendingUrl(const char*) { MP_SEAM("CPlayer::SetPendingUrl"); }

// SEAM: SetPlayLock waits for its subsystem; nothing happens yet.
void CPlayer::SetPlayLock(bool) { MP_SEAM("CPlayer::SetPlayLock"); }

// SEAM: SetPlaybackMode waits for its subsystem; nothing happens yet.
void CPlayer::SetPlaybackMode(bool, bool, bool) { MP_SEAM("CPlayer::SetPlaybackMode"); }

// SEAM: SetPlaybackModeType waits for its subsystem; nothing happens yet.
void CPlayer::SetPlaybackModeType(int32_t) { MP_SEAM("CPlayer::SetPlaybackModeType"); }

// SEAM: SetPowerLock waits for its subsystem; nothing happens yet.
void CPlayer::SetPowerLock(bool) { MP_SEAM("CPlayer::SetPowerLock"); }

// SEAM: SetPreferDirect waits for its subsystem; nothing happens yet.
void CPlayer::SetPreferDirect(bool) { MP_SEAM("CPlayer::SetPreferDirect"); }

// SEAM: SetProximityControl waits for its subsystem; nothing happens yet.
void CPlayer::SetProximityControl(bool, bool) { MP_SEAM("CPlayer::SetProximityControl"); }

// SEAM: SetReplayGainDefaultValue waits for its subsystem; nothing happens yet.
void CPlayer::SetReplayGainDefaultValue(float) { MP_SEAM("CPlayer::SetReplayGainDefaultValue"); }

// SEAM: SetReplayGainType waits for its subsystem; nothing happens yet.
void CPlayer::SetReplayGainType(uint32_t) { MP_SEAM("CPlayer::SetReplayGainType"); }

// SEAM: SetScrobbling waits for its subsystem; nothing happens yet.
void CPlayer::SetScrobbling(bool, bool) { MP_SEAM("CPlayer::SetScrobbling"); }

// SEAM: SetVolumePercent waits for its subsystem; nothing happens yet.
void CPlayer::SetVolumePercent(int32_t, bool, bool, bool) { MP_SEAM("CPlayer::SetVolumePercent"); }

// SEAM: ShareFile waits for its subsystem; nothing happens yet.
void CPlayer::ShareFile(const char*, const char*) { MP_SEAM("CPlayer::ShareFile"); }

// SEAM: SkipToNextTrack waits for its subsystem; nothing happens yet.
void CPlayer::SkipToNextTrack() { MP_SEAM("CPlayer::SkipToNextTrack"); }

// SEAM: StartBackgroundKeepAlive waits for its subsystem; nothing happens yet.
void CPlayer::StartBackgroundKeepAlive() { MP_SEAM("CPlayer::StartBackgroundKeepAlive"); }

// SEAM: StartPresetImport waits for its subsystem; nothing happens yet.
void CPlayer::StartPresetImport(SEQPresetRef*, int32_t) { MP_SEAM("CPlayer::StartPresetImport"); }

// SEAM: StepToPreviousTrack waits for its subsystem; nothing happens yet.
void CPlayer::StepToPreviousTrack() { MP_SEAM("CPlayer::StepToPreviousTrack"); }

// SEAM: StopPlayback waits for its subsystem; nothing happens yet.
bool CPlayer::StopPlayback(uint32_t, int32_t) {
    MP_SEAM("CPlayer::StopPlayback");
    return {};
}

// SEAM: UpdateNowPlayingInfo waits for its subsystem; nothing happens yet.
void CPlayer::UpdateNowPlayingInfo() { MP_SEAM("CPlayer::UpdateNowPlayingInfo"); }

// SEAM: UpdateReplayGainState waits for its subsystem; nothing happens yet.
void CPlayer::UpdateReplayGainState() { MP_SEAM("CPlayer::UpdateReplayGainState"); }

// SEAM: ReleaseBackgroundKeepAlive waits for its subsystem; nothing happens yet.
void CPlayer::ReleaseBackgroundKeepAlive() { MP_SEAM("CPlayer::ReleaseBackgroundKeepAlive"); }

// The neighbours the transport calls (track change, sound set-up, category
// continuation, time texts).

// SEAM: FindNextEntry waits for the track change; no entry follows yet.
PLEntry* CPlayer::FindNextEntry() {
    MP_SEAM("CPlayer::FindNextEntry");
    return nullptr;
}

// SEAM: ArmPreload waits for the track change; nothing is armed yet.
void CPlayer::ArmPreload(PLEntry*) { MP_SEAM("CPlayer::ArmPreload"); }

// SEAM: CancelPreloadedSound waits for the track change; nothing happens yet.
void CPlayer::CancelPreloadedSound(uint32_t, bool) { MP_SEAM("CPlayer::CancelPreloadedSound"); }

// SEAM: MoveToPrevious waits for the track change; no entry is found yet.
bool CPlayer::MoveToPrevious() {
    MP_SEAM("CPlayer::MoveToPrevious");
    return false;
}

// SEAM: IsCrossfadeActive waits for the track change; no crossfade applies yet.
bool CPlayer::IsCrossfadeActive() const {
    MP_SEAM("CPlayer::IsCrossfadeActive");
    return false;
}

// SEAM: GetMqaOriginalRate waits for the sound start; no sound is MQA yet.
uint32_t CPlayer::GetMqaOriginalRate(uint32_t) {
    MP_SEAM("CPlayer::GetMqaOriginalRate");
    return 0;
}

// SEAM: ApplySoundSettings waits for the sound set-up; nothing is applied yet.
int32_t CPlayer::ApplySoundSettings(PLEntry*, uint32_t) {
    MP_SEAM("CPlayer::ApplySoundSettings");
    return 0;
}

// SEAM: ChooseOutputRate waits for the sound set-up; the output keeps its rate (0).
uint32_t CPlayer::ChooseOutputRate(uint32_t, bool, uint32_t) {
    MP_SEAM("CPlayer::ChooseOutputRate");
    return 0;
}

// SEAM: ContinueToNeighbourList waits for the play-list references; no list follows.
bool CPlayer::ContinueToNeighbourList(bool, bool) {
    MP_SEAM("CPlayer::ContinueToNeighbourList");
    return false;
}

// SEAM: ClearTrackTimes waits for the track texts; nothing is cleared.
void CPlayer::ClearTrackTimes(bool, bool) { MP_SEAM("CPlayer::ClearTrackTimes"); }

}  // namespace ovix::mp
