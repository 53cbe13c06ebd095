// The desktop around the player while the core runs: the audio route from
// udev (or --route-mask for the null and file drivers), the charging state
// from the power supplies, faked interruptions, the folder watchers, network
// reachability and the file selector. The host's
// loop polls their descriptors beside its own and serves them here.
//
// Threads: the main thread, but for WatchGrant (any thread).
#pragma once

#include <poll.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "linux/folder_picker.h"
#include "linux/power_supply.h"
#include "linux/reachability.h"
#include "linux/route.h"
#include "linux/watchers.h"

namespace ovix::mp::host {

struct SPlatformState;
struct SHostOptions;

// The route mask of the output the options name: --route-mask when given,
// else the first sound card's from udev for ALSA (0 without one), and 0 for
// the null and file drivers.
uint32_t MM_ComputeAudioRouteMask(const SHostOptions& options);

class CDesktopServices {
public:
    explicit CDesktopServices(SPlatformState& state);
    ~CDesktopServices();
    CDesktopServices(const CDesktopServices&) = delete;
    CDesktopServices& operator=(const CDesktopServices&) = delete;

    // After the start: the session bus, udev, the watchers and the network
    // notices, each with a log line; the network's status goes out once.
    void Start();
    // Before the stop: everything goes, the bus first.
    void Stop();

    // The descriptors to poll now, appended to `fds`; Serve takes the same
    // vector back after poll (and runs a route check slot 9 asked for).
    void AddPollFds(std::vector<pollfd>& fds, size_t& first);
    void Serve(const std::vector<pollfd>& fds, size_t first);
    // The longest the loop may sleep, at most `longest` ms.
    int TimeoutMs(int longest) const;

    // The route the output has now.
    uint32_t CurrentRouteMask();
    // Slot 9's check, on the main thread (Serve runs the one it asked for).
    void RouteCheck(bool idle_suspended);
    // The core opened an output device: the jacks followed and the route
    // told are its card's (Serve runs it once the core asked).
    void OutputOpened();
    // A route change (udev, or a script's `route MASK` for the drivers
    // without a device).
    void RouteChanged(std::optional<uint32_t> faked = std::nullopt);
    // A power supply changed (udev, or a script's `power [DIR]`, whose DIR
    // stands for the supplies' folder from then on): the supplies are read
    // again and a new charging side is told.
    void PowerChanged(std::optional<std::string> folder = std::nullopt);
    // An interruption beginning, or ending with or without the wish to
    // resume.
    void Interruption(bool began, bool resume);
    // The network's status as a script fakes it (0 or 1), or as the machine
    // has it (none).
    void NetworkChanged(std::optional<int32_t> faked = std::nullopt);
    // Slot 22: 1 when the chooser opened.
    int32_t OpenFileSelector(const char* type);
    // The chooser is open, its answer not taken yet.
    bool ChooserOpen() const { return file_picker_.Fd() >= 0; }

    // Watches a granted folder (any thread); true when its watch runs.
    bool WatchGrant(const std::string& folder);

private:
    void ServeWatchers();
    // A notices socket's poll result: its reports taken, or what was lost
    // read afresh, or the socket closed (said once) when it failed.
    void ServePower(short got);
    void ServeNetwork(short got);
    void TakeChosenFile();

    SPlatformState& state_;
    std::unique_ptr<CSoundDeviceMonitor> sound_;
    std::unique_ptr<CPowerSupplyMonitor> power_;
    CChargingState charging_;
    // The supplies' folder: --power-supplies DIR, else the kernel's class
    // folder, until a script's `power DIR`.
    std::string power_folder_;
    CFolderWatchers watchers_;
    bool watching_ = false;
    CReachability network_;
    bool network_open_ = false;
    CFolderPicker file_picker_;
    // The route of the null and file drivers, or the one --route-mask gives:
    // that mask, then what a script's `route` step says.
    std::atomic<uint32_t> device_free_route_{0};
    enum EPollKind { kBus, kSound, kPower, kWatchers, kNetwork, kPicker };
    std::vector<EPollKind> polled_;
};

}  // namespace ovix::mp::host
