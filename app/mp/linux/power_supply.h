// The machine's charging state as the core knows it (its charging command):
// read from the kernel's power-supply class ("/sys/class/power_supply", one
// folder per supply with its "type", "online", "status" and "scope"), and
// followed through udev's reports of the class changing.
//
// Threads: the main thread.
#pragma once

#include <memory>
#include <string>

struct udev;
struct udev_monitor;

namespace ovix::mp::host {

inline constexpr const char kPowerSupplyClass[] = "/sys/class/power_supply";

// What the supplies say of the machine itself (a peripheral's battery, scope
// "Device", says nothing of it).
struct SPowerFacts {
    int supplies = 0;      // the machine's supplies read
    bool plugged = false;  // an adapter is online, or a battery charges or is full
};

// Reads every supply in `folder`; a supply whose files cannot be read counts
// as none. No folder, or none in it: no supplies.
SPowerFacts ReadPowerSupplies(const std::string& folder);

// The charging side the core was told, and the rule that decides when a
// change is told: charging (or full) and plugged in on one side, unplugged or
// unknown on the other. The side starts unplugged, so a machine without
// supplies tells nothing.
class CChargingState {
public:
    // True when `facts` changes the side (it is then the new side).
    bool Take(const SPowerFacts& facts);
    bool charging() const { return charging_; }

private:
    bool charging_ = false;
};

// Keeps a udev monitor whose socket was closed under it to the end of the
// process: freeing it would close the socket again, and libudev aborts the
// process on a close that fails.
void KeepUdevMonitorToTheEnd(udev_monitor* monitor);
// Takes every report waiting on `monitor`: true when one came, or when a full
// socket lost some (the read took its error; what it follows is to be read
// afresh).
bool DrainUdevMonitor(udev_monitor* monitor);

// udev's reports of the power-supply class (an adapter plugged or pulled, a
// battery's status): one descriptor to poll.
class CPowerSupplyMonitor {
public:
    static std::unique_ptr<CPowerSupplyMonitor> Open();
    ~CPowerSupplyMonitor();
    CPowerSupplyMonitor(const CPowerSupplyMonitor&) = delete;
    CPowerSupplyMonitor& operator=(const CPowerSupplyMonitor&) = delete;

    int Fd() const;
    // Takes every waiting report; true when there was one.
    bool Drain();
    // Its socket was closed under it: the monitor is given up without
    // closing it again (libudev aborts the process on a close that fails).
    void Forget();

private:
    CPowerSupplyMonitor() = default;
    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
};

}  // namespace ovix::mp::host
