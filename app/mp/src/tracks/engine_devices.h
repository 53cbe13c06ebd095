// The engine's audio devices as the player's driver options filter them.
// The options belong to the player core, which installs them through the
// seam below; until then no option narrows the match.
//
// Threads: main thread (the engine's cached device list is not shared).
#pragma once

#include <vector>

#include "sfx/device_info.h"
#include "sfxmini/sfx_mini.h"

namespace ovix::mp::util {

// The player's driver options, as the engine's device match takes them.
class IDriverOptions {
public:
    virtual ~IDriverOptions() = default;
    // Fills the engine's device-match record with the driver options of a
    // direction.
    virtual void FillDriverMatch(ovix::sfx::mini::SDeviceMatch& match, bool output) {}
};

// The installed options (never null: the default when none is installed);
// null restores the default. The object must outlive every call.
IDriverOptions& DriverOptions();
void SetDriverOptions(IDriverOptions* options);

// The engine's devices of a direction that match the player's driver options;
// true when there is at least one.
bool ListEngineDevices(std::vector<ovix::sfx::SAudioDeviceInfo>& devices, bool output,
                       bool exclusive);

}  // namespace ovix::mp::util
