// Player operations not built yet (network outputs, servers, devices and online services):
// each keeps its defaults, does nothing and logs its name once.
#include <cstdint>
#include <string>

#include "oxautil/eventobject.h"
#include "player/core/net_state_job.h"
#include "player/player.h"
#include "services/unavailable_log.h"
#include "util/url_schemes.h"

namespace ovix::mp {

// An input device here is an ALSA capture device of its own, opened beside
// the output: choosing another one needs no output closed, so nothing is.
void CPlayerSeams::CloseOutputDevice() {}

// The current sound reads from a share, a server or a stream: the network
// buffer times were taken when it was made.
bool CPlayerSeams::IsNetworkSoundOpen() const {
    if (currentSound == 0) return false;
    std::string source;
    Self().GetSoundSourceName(currentSound, source);
    return fs::IsNetworkKind(fs::ClassifyUrl(source.c_str())) ||
           util::IsStreamingSchemeUrl(source.c_str());
}

// The host-name update of the SMB entries, only while the network features
// are on.
void CPlayerSeams::PostDnsUpdate(bool reconnect) {
    if (!settings.OptNetwork) return;
    PostDnsUpdateTask(reconnect);
}

// A sound takes its read-ahead when it is made: the current one is made again
// (its position and play state kept) so the new buffer times reach it.
void CPlayerSeams::PostNetBufferUpdate() { Self().PostReopenTrack(); }

// The news feed is asked for after the delay (a negative one is none).
void CPlayerSeams::PostNewsFeedCheck(int32_t delayMs) {
    Self().PostNewsFetch(delayMs > 0 ? static_cast<uint32_t>(delayMs) : 0);
}

// The news notice: soon, or an hour on.
void CPlayerSeams::PostNewsShow(bool longDelay) { Self().PostNewsNotice(longDelay); }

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
    util::LogUnavailableOnce("MP", "USB device change (no direct USB output on Linux)");
}

// Nothing is recorded of an opened stream: the radio directories' stations are plain URL
// entries whose song and retries come from the stream itself and the source load's own retry
// task, so no later fetch reads a remembered stream.
void CPlayerSeams::RememberStreamSource(SStreamInfo*) {}

// Not on Linux: there is no direct USB output to ask for a device, so
// nothing is sent; the request is only said once.
void CPlayerSeams::RequestUsbDevice() {
    util::LogUnavailableOnce("MP", "USB device request (no direct USB output on Linux)");
}

// The news notice again: an hour on when `again`, else soon.
void CPlayerSeams::ScheduleNewsDialog(bool again) { Self().PostNewsNotice(again); }

// Keeps the two switches; a change restarts the own devices.
void CPlayerSeams::SetUpnpDevices(bool renderer, bool server) {
    if (settings.UPnPDMR == renderer && settings.UPnPDMS == server) return;
    settings.UPnPDMR = renderer;
    settings.UPnPDMS = server;
    PostUpnpDeviceRestart();
}

// The recorder's pause and stop stop the capture, which stops its own
// monitor sound; the output bus goes on for whatever else plays, so it is
// not stopped.
void CPlayerSeams::StopOutputBus(bool) {}

}  // namespace ovix::mp
