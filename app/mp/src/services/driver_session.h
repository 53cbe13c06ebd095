// The player's driver session: an audio driver of the engine reports events
// (device lost, capture failed) through it from the driver's own thread; the
// session only posts them to the main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "oxalib/interfaces.h"
#include "sfx/driver.h"
#include "util/player_context.h"

namespace ovix::mp::util {

// True when the recorder's capture exists and its state has bit 7 or bit 2.
bool IsCaptureRunning();

}  // namespace ovix::mp::util

namespace ovix::mp::util::audio {

// The session a driver calls: the engine's event callback (a driver attached
// to it by SetCallback owns it and destroys it when it closes), carried on to
// one event operation (event code, value) called from the driver's thread.
class IDriverSession : public ovix::sfx::IDriverEventCallback {
public:
    virtual void OnDriverEvent(uint32_t code, uint32_t value) = 0;
    // The engine names the driver and its event; the event is the value.
    uint32_t OnDriverEvent(ovix::sfx::IDriver* driver, uint32_t event) final {
        (void)driver;
        OnDriverEvent(event, event);
        return 0;
    }
};

class CDriverSession final : public IDriverSession {
public:
    CDriverSession() = default;
    ~CDriverSession() override = default;
    void Destroy() override { delete this; }
    // Driver thread. Posts OnDriverEventMain with {kind 2, value} when a
    // player exists; never blocks. The code is not looked at.
    using IDriverSession::OnDriverEvent;
    void OnDriverEvent(uint32_t code, uint32_t value) override;
};

// Main thread: ends a recording whose capture failed, or re-opens the USB
// output when no recording runs and the value is not 0.
void OnDriverEventMain(const UserDataList& args);

}  // namespace ovix::mp::util::audio
