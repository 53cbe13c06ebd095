// Player operations not built yet (network outputs, servers, devices and online services):
// each keeps its defaults, does nothing and logs its name once.
#include <cstdint>
#include <string>

#include "oxautil/eventobject.h"
#include "player/player.h"
#include "services/seam_log.h"

namespace ovix::mp {

// SEAM: ApplyGeneratedPreset waits for its subsystem; nothing happens yet.
bool CPlayerSeams::ApplyGeneratedPreset(const Json::Value&, int32_t) {
    MP_SEAM("CPlayer::ApplyGeneratedPreset");
    return {};
}

// SEAM: ApplyGeneratedQueue waits for its subsystem; nothing happens yet.
bool CPlayerSeams::ApplyGeneratedQueue(const Json::Value&, const TrackIdMap&) {
    MP_SEAM("CPlayer::ApplyGeneratedQueue");
    return {};
}

// SEAM: CancelNetOutputUpdates waits for its subsystem; nothing happens yet.
void CPlayerSeams::CancelNetOutputUpdates(bool, int32_t) {
    MP_SEAM("CPlayer::CancelNetOutputUpdates");
}

// SEAM: ChangeOutputState waits for its subsystem; nothing happens yet.
void CPlayerSeams::ChangeOutputState(uint32_t, int32_t, bool) {
    MP_SEAM("CPlayer::ChangeOutputState");
}

// SEAM: CloseOutputDevice waits for its subsystem; nothing happens yet.
void CPlayerSeams::CloseOutputDevice() { MP_SEAM("CPlayer::CloseOutputDevice"); }

// SEAM: DropPendingDeviceOpen waits for its subsystem; nothing happens yet.
void CPlayerSeams::DropPendingDeviceOpen() { MP_SEAM("CPlayer::DropPendingDeviceOpen"); }

// SEAM: GetDeviceDisplayName waits for its subsystem; nothing happens yet.
std::string CPlayerSeams::GetDeviceDisplayName(const SAudioDeviceEntry&,
                                               const COutputDevice*) const {
    MP_SEAM("CPlayer::GetDeviceDisplayName");
    return {};
}

// SEAM: GetOutputDeviceName waits for its subsystem; nothing happens yet.
std::string CPlayerSeams::GetOutputDeviceName(const SAudioDeviceEntry&) const {
    MP_SEAM("CPlayer::GetOutputDeviceName");
    return {};
}

// SEAM: GetOutputFormat waits for its subsystem; nothing happens yet.
CPlayer::SOutputFormat CPlayerSeams::GetOutputFormat() const {
    MP_SEAM("CPlayer::GetOutputFormat");
    return {};
}

// SEAM: IsNetworkSound waits for its subsystem; nothing happens yet.
bool CPlayerSeams::IsNetworkSound() const {
    MP_SEAM("CPlayer::IsNetworkSound");
    return {};
}

// SEAM: IsNetworkSoundOpen waits for its subsystem; nothing happens yet.
bool CPlayerSeams::IsNetworkSoundOpen() const {
    MP_SEAM("CPlayer::IsNetworkSoundOpen");
    return {};
}

// SEAM: IsStreamSource waits for its subsystem; nothing happens yet.
bool CPlayerSeams::IsStreamSource() const {
    MP_SEAM("CPlayer::IsStreamSource");
    return {};
}

// SEAM: OnGenAIResult waits for its subsystem; nothing happens yet.
void CPlayerSeams::OnGenAIResult(SGenAiReply*, int32_t, bool) { MP_SEAM("CPlayer::OnGenAIResult"); }

// SEAM: OnNetworkState waits for its subsystem; nothing happens yet.
void CPlayerSeams::OnNetworkState(bool) { MP_SEAM("CPlayer::OnNetworkState"); }

// SEAM: OnServerContentChanged waits for its subsystem; nothing happens yet.
void CPlayerSeams::OnServerContentChanged(const upnp::SDevice&) {
    MP_SEAM("CPlayer::OnServerContentChanged");
}

// SEAM: PostControlPointCheck waits for its subsystem; nothing happens yet.
void CPlayerSeams::PostControlPointCheck(bool) { MP_SEAM("CPlayer::PostControlPointCheck"); }

// SEAM: PostDnsUpdate waits for its subsystem; nothing happens yet.
void CPlayerSeams::PostDnsUpdate(bool) { MP_SEAM("CPlayer::PostDnsUpdate"); }

// SEAM: PostGenAIRequest waits for its subsystem; nothing happens yet.
void CPlayerSeams::PostGenAIRequest(const std::string&, const TrackIdMap&, int32_t) {
    MP_SEAM("CPlayer::PostGenAIRequest");
}

// SEAM: PostGenAIResult waits for its subsystem; nothing happens yet.
void CPlayerSeams::PostGenAIResult(SGenAiReply*, int32_t, bool) {
    MP_SEAM("CPlayer::PostGenAIResult");
}

// SEAM: PostGenAiReply waits for its subsystem; nothing happens yet.
void CPlayerSeams::PostGenAiReply(SGenAiReply*, int32_t, bool) {
    MP_SEAM("CPlayer::PostGenAiReply");
}

// SEAM: PostNetBufferUpdate waits for its subsystem; nothing happens yet.
void CPlayerSeams::PostNetBufferUpdate() { MP_SEAM("CPlayer::PostNetBufferUpdate"); }

// SEAM: PostNetDeviceEvent waits for its subsystem; nothing happens yet.
void CPlayerSeams::PostNetDeviceEvent(const char*, int32_t, bool) {
    MP_SEAM("CPlayer::PostNetDeviceEvent");
}

// SEAM: PostNetOutputDevice waits for its subsystem; nothing happens yet.
void CPlayerSeams::PostNetOutputDevice(upnp::SDevice*) { MP_SEAM("CPlayer::PostNetOutputDevice"); }

// SEAM: PostNetOutputDeviceCheck waits for its subsystem; nothing happens yet.
void CPlayerSeams::PostNetOutputDeviceCheck(bool) { MP_SEAM("CPlayer::PostNetOutputDeviceCheck"); }

// SEAM: PostNetOutputRestart waits for its subsystem; nothing happens yet.
void CPlayerSeams::PostNetOutputRestart(bool, bool, bool) {
    MP_SEAM("CPlayer::PostNetOutputRestart");
}

// SEAM: PostNetOutputSwitch waits for its subsystem; nothing happens yet.
void CPlayerSeams::PostNetOutputSwitch(uint64_t) { MP_SEAM("CPlayer::PostNetOutputSwitch"); }

// SEAM: PostNetworkOutputChange waits for its subsystem; nothing happens yet.
void CPlayerSeams::PostNetworkOutputChange(upnp::SDevice*) {
    MP_SEAM("CPlayer::PostNetworkOutputChange");
}

// SEAM: PostNewsFeedCheck waits for its subsystem; nothing happens yet.
void CPlayerSeams::PostNewsFeedCheck(int32_t) { MP_SEAM("CPlayer::PostNewsFeedCheck"); }

// SEAM: PostNewsShow waits for its subsystem; nothing happens yet.
void CPlayerSeams::PostNewsShow(bool) { MP_SEAM("CPlayer::PostNewsShow"); }

// SEAM: PostOpenGenAI waits for its subsystem; nothing happens yet.
void CPlayerSeams::PostOpenGenAI() { MP_SEAM("CPlayer::PostOpenGenAI"); }

// SEAM: PostOutputDeviceNotice waits for its subsystem; nothing happens yet.
void CPlayerSeams::PostOutputDeviceNotice(const char*, int32_t, bool) {
    MP_SEAM("CPlayer::PostOutputDeviceNotice");
}

// SEAM: PostOwnUpnpDevices waits for its subsystem; nothing happens yet.
void CPlayerSeams::PostOwnUpnpDevices(bool, bool) { MP_SEAM("CPlayer::PostOwnUpnpDevices"); }

// SEAM: PostServerContentChanged waits for its subsystem; nothing happens yet.
void CPlayerSeams::PostServerContentChanged(uint64_t) {
    MP_SEAM("CPlayer::PostServerContentChanged");
}

// SEAM: PostStreamWatchdog waits for its subsystem; nothing happens yet.
void CPlayerSeams::PostStreamWatchdog(bool) { MP_SEAM("CPlayer::PostStreamWatchdog"); }

// SEAM: PostUpnpDeviceRestart waits for its subsystem; nothing happens yet.
void CPlayerSeams::PostUpnpDeviceRestart() { MP_SEAM("CPlayer::PostUpnpDeviceRestart"); }

// SEAM: PostUsbDeviceChange waits for its subsystem; nothing happens yet.
void CPlayerSeams::PostUsbDeviceChange(uint32_t) { MP_SEAM("CPlayer::PostUsbDeviceChange"); }

// SEAM: RememberStreamSource waits for its subsystem; nothing happens yet.
void CPlayerSeams::RememberStreamSource(SStreamInfo*) { MP_SEAM("CPlayer::RememberStreamSource"); }

// SEAM: RequestUsbDevice waits for its subsystem; nothing happens yet.
void CPlayerSeams::RequestUsbDevice() { MP_SEAM("CPlayer::RequestUsbDevice"); }

// SEAM: SaveDeviceConfig waits for its subsystem; nothing happens yet.
void CPlayerSeams::SaveDeviceConfig() { MP_SEAM("CPlayer::SaveDeviceConfig"); }

// SEAM: ScaleOutputVolume waits for its subsystem; nothing happens yet.
void CPlayerSeams::ScaleOutputVolume(int32_t, float) { MP_SEAM("CPlayer::ScaleOutputVolume"); }

// SEAM: ScheduleNewsDialog waits for its subsystem; nothing happens yet.
void CPlayerSeams::ScheduleNewsDialog(bool) { MP_SEAM("CPlayer::ScheduleNewsDialog"); }

// SEAM: SelectOutputDevice waits for its subsystem; nothing happens yet.
void CPlayerSeams::SelectOutputDevice(int32_t) { MP_SEAM("CPlayer::SelectOutputDevice"); }

// SEAM: SetBitrate waits for its subsystem; nothing happens yet.
void CPlayerSeams::SetBitrate(int32_t) { MP_SEAM("CPlayer::SetBitrate"); }

// SEAM: SetExclusive waits for its subsystem; nothing happens yet.
void CPlayerSeams::SetExclusive(bool, bool) { MP_SEAM("CPlayer::SetExclusive"); }

// SEAM: SetExclusiveMode waits for its subsystem; nothing happens yet.
void CPlayerSeams::SetExclusiveMode(bool, bool) { MP_SEAM("CPlayer::SetExclusiveMode"); }

// SEAM: SetFtpSharedSource waits for its subsystem; nothing happens yet.
void CPlayerSeams::SetFtpSharedSource(int32_t) { MP_SEAM("CPlayer::SetFtpSharedSource"); }

// SEAM: SetNetOutputDevice waits for its subsystem; nothing happens yet.
void CPlayerSeams::SetNetOutputDevice(upnp::SDevice*) { MP_SEAM("CPlayer::SetNetOutputDevice"); }

// SEAM: SetNetworkOutputDevice waits for its subsystem; nothing happens yet.
void CPlayerSeams::SetNetworkOutputDevice(upnp::SDevice*) {
    MP_SEAM("CPlayer::SetNetworkOutputDevice");
}

// SEAM: SetNetworkState waits for its subsystem; nothing happens yet.
void CPlayerSeams::SetNetworkState(uint32_t) { MP_SEAM("CPlayer::SetNetworkState"); }

// SEAM: SetOutputStageOption waits for its subsystem; nothing happens yet.
void CPlayerSeams::SetOutputStageOption(bool) { MP_SEAM("CPlayer::SetOutputStageOption"); }

// SEAM: SetUpnpDevices waits for its subsystem; nothing happens yet.
void CPlayerSeams::SetUpnpDevices(bool, bool) { MP_SEAM("CPlayer::SetUpnpDevices"); }

// SEAM: ShowOutputDeviceSelection waits for its subsystem; nothing happens yet.
void CPlayerSeams::ShowOutputDeviceSelection(IDialogWindow*) {
    MP_SEAM("CPlayer::ShowOutputDeviceSelection");
}

// SEAM: ShowUpnpSelection waits for its subsystem; nothing happens yet.
void CPlayerSeams::ShowUpnpSelection(bool) { MP_SEAM("CPlayer::ShowUpnpSelection"); }

// SEAM: StartRemoteConsole waits for its subsystem; nothing happens yet.
void CPlayerSeams::StartRemoteConsole() { MP_SEAM("CPlayer::StartRemoteConsole"); }

// SEAM: StopOutputBus waits for its subsystem; nothing happens yet.
void CPlayerSeams::StopOutputBus(bool) { MP_SEAM("CPlayer::StopOutputBus"); }

// SEAM: SurveyNetworkSources waits for its subsystem; nothing happens yet.
void CPlayerSeams::SurveyNetworkSources(SNetSourceSurvey&) {
    MP_SEAM("CPlayer::SurveyNetworkSources");
}

// SEAM: UnbindDeviceFromFCPresets waits for its subsystem; nothing happens yet.
void CPlayerSeams::UnbindDeviceFromFCPresets(int32_t) {
    MP_SEAM("CPlayer::UnbindDeviceFromFCPresets");
}

// The bodies of the network-output tasks the resume and network-state
// services post.

// SEAM: NetOutputCheckTask waits for the network outputs; nothing is checked.
void CPlayerSeams::NetOutputCheckTask(oxautil::EventObject*) {
    MP_SEAM("CPlayer::NetOutputCheckTask");
}

// SEAM: NetOutputRestartTask waits for the network outputs; nothing restarts.
void CPlayerSeams::NetOutputRestartTask(oxautil::EventObject*) {
    MP_SEAM("CPlayer::NetOutputRestartTask");
}

// SEAM: NetOutputUpdateTask waits for the network outputs; no device search starts.
void CPlayerSeams::NetOutputUpdateTask(oxautil::EventObject*) {
    MP_SEAM("CPlayer::NetOutputUpdateTask");
}

}  // namespace ovix::mp
