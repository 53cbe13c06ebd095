/*
 * Sorts out driver events on the main thread: the session only posts the value there, and a
 * capture running by then takes precedence over re-opening the USB output.
 */
#include "services/driver_session.h"

namespace ovix::mp::util {

bool IsCaptureRunning() {
    IPlayerContext& player = Player();
    return player.HasCapture() && (player.GetCaptureState() & 0x84u) != 0;
}

}  // namespace ovix::mp::util

namespace ovix::mp::util::audio {

void CDriverSession::OnDriverEvent(uint32_t code, uint32_t value) {
    IPlayerContext& player = Player();
    if (!player.HasPlayer()) return;
    UserDataList args;
    args.push_back(MakeIntegerData(value));
    player.PostCall(&OnDriverEventMain, nullptr, std::move(args), true, 0);
}

void OnDriverEventMain(const UserDataList& args) {
    const uint32_t value =
        args.size() == 1 && args[0] != nullptr && args[0]->kind == UserData::kInteger
            ? static_cast<uint32_t>(args[0]->value)
            : 0;
    IPlayerContext& player = Player();
    if (player.IsClosing()) return;
    if (IsCaptureRunning()) {
        // Bit 7 is needed to report a failure. With only bit 2 set the capture still counts as
        // running, so the event goes no further.
        if ((player.GetCaptureState() & 0x80u) != 0) player.OnRecordFailed(value != 0);
        return;
    }
    if (value != 0) player.ReopenUsbDevice();
}

}  // namespace ovix::mp::util::audio
