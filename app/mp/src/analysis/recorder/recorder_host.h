// What the recorder asks of the player around it. The player implements it
// and hands it to the recorder it makes at start-up; tests give a fake.
//
// Threads: the main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sfx/device_info.h"

namespace ovix::mp {

// A library source as the recorder chooses its target: its id, its first
// top-level folder (empty when it has none) and its two ignore options.
struct SRecorderSource {
    uint32_t id = 0;
    std::string folder;
    bool ignore = false;
    bool ignoreUser = false;
};

class IRecorderHost {
public:
    virtual ~IRecorderHost() = default;
    // The engine's input devices, in the engine's order.
    virtual std::vector<sfx::SAudioDeviceInfo> InputDevices() = 0;
    // The library's sources in the library's order.
    virtual std::vector<SRecorderSource> LibrarySources() = 0;
    // Queues a new library source over one folder; its id, 0 when none was queued.
    virtual uint32_t CreateLibrarySource(const std::string& folder, const char* name) = 0;
    // Asks for a refresh of the source, which takes a new recording into the library.
    virtual void RefreshSource(uint32_t source) = 0;
    // The recording state changed (started, paused, stopped, failed).
    virtual void RecordStateChanged() = 0;
    // A recording failed: the brief notice and the platform's "REC_FAILED".
    virtual void RecordFailed() = 0;
    // A settings area of the recorder changed and is saved at the next save.
    virtual void RecorderSettingsChanged() = 0;
    // One line of the player's log.
    virtual void Log(const std::string& line) = 0;
};

}  // namespace ovix::mp
