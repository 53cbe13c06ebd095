// Player operations not built yet (network outputs, servers, devices and online services):
// each keeps its defaults, does nothing and logs its name once.
#include <cstdint>
#include <string>

#include "oxautil/eventobject.h"
#include "player/player.h"
#include "services/seam_log.h"

namespace ovix::mp {

// SEAM: ApplyGeneratedPreset comes with the generative-AI requests; until then it answers false.
bool CPlayerSeams::ApplyGeneratedPreset(const Json::Value&, int32_t) {
    MP_SEAM("CPlayer::ApplyGeneratedPreset");
    return {};
}

// SEAM: ApplyGeneratedQueue comes with the generative-AI requests; until then it answers false.
bool CPlayerSeams::ApplyGeneratedQueue(const Json::Value&, const TrackIdMap&) {
    MP_SEAM("CPlayer::ApplyGeneratedQueue");
    return {};
}

// An input device here is an ALSA capture device of its own, opened beside
// the output: choosing another one needs no output closed, so nothing is.
void CPlayerSeams::CloseOutputDevice() {}

// SEAM: GetOutputDeviceName comes with the audio device selection dialog, its only caller; until
// then the text is empty.
std::string CPlayerSeams::GetOutputDeviceName(const SAudioDeviceEntry&) const {
    MP_SEAM("CPlayer::GetOutputDeviceName");
    return {};
}

// SEAM: IsNetworkSound comes with the own renderer, its only caller; until then it answers false.
bool CPlayerSeams::IsNetworkSound() const {
    MP_SEAM("CPlayer::IsNetworkSound");
    return {};
}

// SEAM: IsNetworkSoundOpen comes with the network shares' playback (SMB, FTP, SFTP, WebDAV),
// which opens the sounds it asks about; until then no sound is open from one and it answers false.
bool CPlayerSeams::IsNetworkSoundOpen() const {
    MP_SEAM("CPlayer::IsNetworkSoundOpen");
    return {};
}

// SEAM: OnGenAIResult comes with the generative-AI dialog; until then nothing happens.
void CPlayerSeams::OnGenAIResult(SGenAiReply*, int32_t, bool) { MP_SEAM("CPlayer::OnGenAIResult"); }

// SEAM: PostDnsUpdate is the host-name update of the SMB shares, which comes with the SMB client,
// its only caller; until then nothing is posted.
void CPlayerSeams::PostDnsUpdate(bool) { MP_SEAM("CPlayer::PostDnsUpdate"); }

// SEAM: PostGenAIRequest comes with the generative-AI dialog, its only caller; until then nothing
// happens.
void CPlayerSeams::PostGenAIRequest(const std::string&, const TrackIdMap&, int32_t) {
    MP_SEAM("CPlayer::PostGenAIRequest");
}

// SEAM: PostGenAIResult comes with the generative-AI requests; until then nothing happens.
void CPlayerSeams::PostGenAIResult(SGenAiReply*, int32_t, bool) {
    MP_SEAM("CPlayer::PostGenAIResult");
}

// SEAM: PostGenAiReply comes with the prompt-generated playlists; until then nothing happens.
void CPlayerSeams::PostGenAiReply(SGenAiReply*, int32_t, bool) {
    MP_SEAM("CPlayer::PostGenAiReply");
}

// SEAM: PostNetBufferUpdate comes with the network shares' playback, whose open sound takes the
// new buffer times; until then nothing happens (the network set-up stores the times).
void CPlayerSeams::PostNetBufferUpdate() { MP_SEAM("CPlayer::PostNetBufferUpdate"); }

// SEAM: PostNewsFeedCheck comes with the news feed; until then nothing happens.
void CPlayerSeams::PostNewsFeedCheck(int32_t) { MP_SEAM("CPlayer::PostNewsFeedCheck"); }

// SEAM: PostNewsShow comes with the news feed; until then nothing happens.
void CPlayerSeams::PostNewsShow(bool) { MP_SEAM("CPlayer::PostNewsShow"); }

// SEAM: PostOpenGenAI comes with the generative-AI dialog; until then nothing happens.
void CPlayerSeams::PostOpenGenAI() { MP_SEAM("CPlayer::PostOpenGenAI"); }

// The stream watchdog is the network output's device check: 15 s after the
// last "/cli/" event (at once when asked) it looks for a reader.
void CPlayerSeams::PostStreamWatchdog(bool atOnce) { Self().PostNetOutputDeviceCheck(atOnce); }

// The own devices stop and start again with the stored switches.
void CPlayerSeams::PostUpnpDeviceRestart() {
    Self().PostOwnUpnpDevices(settings.UPnPDMR, settings.UPnPDMS);
}

// Not on Linux: no USB device is driven directly, so no USB device comes or
// goes for the output; a report is only said once.
void CPlayerSeams::PostUsbDeviceChange(uint32_t) {
    util::LogSeamOnce("MP", "USB device change (no direct USB output on Linux)");
}

// SEAM: RememberStreamSource records a station's stream for the retries of an open that asked
// to be retried as a stream, which only a radio provider's station record asks for; those
// records come with the online radio services (the station's song is fetched without it), so
// until then it records nothing.
void CPlayerSeams::RememberStreamSource(SStreamInfo*) { MP_SEAM("CPlayer::RememberStreamSource"); }

// Not on Linux: there is no direct USB output to ask for a device, so
// nothing is sent; the request is only said once.
void CPlayerSeams::RequestUsbDevice() {
    util::LogSeamOnce("MP", "USB device request (no direct USB output on Linux)");
}

// SEAM: ScheduleNewsDialog comes with the news feed; until then nothing happens.
void CPlayerSeams::ScheduleNewsDialog(bool) { MP_SEAM("CPlayer::ScheduleNewsDialog"); }

// Keeps the two switches; a change restarts the own devices.
void CPlayerSeams::SetUpnpDevices(bool renderer, bool server) {
    if (settings.UPnPDMR == renderer && settings.UPnPDMS == server) return;
    settings.UPnPDMR = renderer;
    settings.UPnPDMS = server;
    PostUpnpDeviceRestart();
}

// SEAM: StartRemoteConsole comes with the remote-console manager; until then nothing happens.
void CPlayerSeams::StartRemoteConsole() { MP_SEAM("CPlayer::StartRemoteConsole"); }

// The recorder's pause and stop stop the capture, which stops its own
// monitor sound; the output bus goes on for whatever else plays, so it is
// not stopped.
void CPlayerSeams::StopOutputBus(bool) {}

}  // namespace ovix::mp
