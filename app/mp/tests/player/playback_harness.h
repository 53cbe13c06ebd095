// The core started in this process with the file driver, as a host starts
// it: callbacks 12, 14 and 18 recorded, the frames run by the background
// updater (no surface), music folders added, commands posted under the
// global player lock. What the player wrote is a 32-bit float WAV, complete
// once the harness stops the core.
//
// Threads: the test's thread makes, drives and ends the harness; the
// recorded callbacks come from the core's frames and are read under the
// harness's own mutex.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app_start_support.h"
#include "player/player.h"

namespace ovix::mp::testing {

class CPlaybackHarness {
public:
    // Starts the core writing `wav` at `rate`; Started() tells whether it ran.
    CPlaybackHarness(const std::string& wav, uint32_t rate = 44100);
    ~CPlaybackHarness();
    CPlaybackHarness(const CPlaybackHarness&) = delete;
    CPlaybackHarness& operator=(const CPlaybackHarness&) = delete;

    bool Started() const { return started_; }
    // The music folders, as a host names them after the start.
    void AddMusic(const std::string& folder);
    // Adds `folder` and plays what its scan brings, as the host does: the
    // play command at the library's first update ("DB_UPDATED"). True once
    // a sound plays.
    bool PlayFolder(const std::string& folder, int timeout_ms = 15000);
    // Posts command `id` as the host does (APP_Command with flags 1).
    void Command(int32_t id, int32_t a = 0, int64_t b = 0);
    // Runs `fn` on the player under the global lock.
    void WithPlayer(const std::function<void(CPlayer&)>& fn);
    // Checks `holds` every 5 ms under the global lock until it holds (true)
    // or `timeout_ms` passed (false).
    bool WaitFor(const std::function<bool(CPlayer&)>& holds, int timeout_ms);
    // Stops the core (once): the WAV is complete afterwards.
    void Stop();

    // Callback 14's reports, in order.
    struct SPosition {
        int64_t elapsed = 0;
        int64_t remaining = 0;
        int32_t forced = 0;
        float rate = 0;
    };
    std::vector<SPosition> Positions() const;
    // Callback 18's message names, in order.
    std::vector<std::string> UiMessages() const;

    // The seams met so far, in order, for a failure's message.
    static std::string UnavailableMet();

    // The player's state, read under the lock.
    bool Playing();
    int64_t CurrentTrack();

private:
    CStartFolders folders_;
    bool started_ = false;
    bool stopped_ = false;
};

}  // namespace ovix::mp::testing
