#include "linux/power_supply.h"

#include <libudev.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>
#include <vector>

namespace ovix::mp::host {
namespace {

// A supply's attribute without its line end; empty when it cannot be read.
// The kernel's values are short words: more than a line is not one.
std::string Attribute(const std::filesystem::path& supply, const char* name) {
    constexpr size_t kLongestValue = 64;
    std::ifstream in(supply / name);
    std::string value;
    if (!in || !std::getline(in, value) || value.size() > kLongestValue) return {};
    while (!value.empty() && (value.back() == ' ' || value.back() == '\r')) value.pop_back();
    return value;
}

}  // namespace

SPowerFacts ReadPowerSupplies(const std::string& folder) {
    SPowerFacts facts;
    std::error_code error;
    // Without throwing on a supply that goes meanwhile.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::filesystem::path supply = it->path();
        const std::string type = Attribute(supply, "type");
        // A mouse's or a headset's battery is not the machine's.
        if (type.empty() || Attribute(supply, "scope") == "Device") continue;
        if (type == "Battery" || type == "UPS") {
            const std::string status = Attribute(supply, "status");
            if (status.empty()) continue;
            ++facts.supplies;
            if (status == "Charging" || status == "Full") facts.plugged = true;
        } else {
            // Mains, USB, Wireless: an adapter, online while it feeds.
            const std::string online = Attribute(supply, "online");
            if (online.empty()) continue;
            ++facts.supplies;
            if (online == "1") facts.plugged = true;
        }
    }
    return facts;
}

bool CChargingState::Take(const SPowerFacts& facts) {
    const bool charging = facts.plugged;
    if (charging == charging_) return false;
    charging_ = charging;
    return true;
}

std::unique_ptr<CPowerSupplyMonitor> CPowerSupplyMonitor::Open() {
    std::unique_ptr<CPowerSupplyMonitor> monitor(new CPowerSupplyMonitor());
    monitor->udev_ = udev_new();
    if (monitor->udev_ == nullptr) return nullptr;
    monitor->monitor_ = udev_monitor_new_from_netlink(monitor->udev_, "udev");
    if (monitor->monitor_ == nullptr ||
        udev_monitor_filter_add_match_subsystem_devtype(monitor->monitor_, "power_supply",
                                                        nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor->monitor_) < 0)
        return nullptr;
    return monitor;
}

CPowerSupplyMonitor::~CPowerSupplyMonitor() {
    if (monitor_ != nullptr) udev_monitor_unref(monitor_);
    if (udev_ != nullptr) udev_unref(udev_);
}

int CPowerSupplyMonitor::Fd() const { return udev_monitor_get_fd(monitor_); }

void KeepUdevMonitorToTheEnd(udev_monitor* monitor) {
    // Never freed, and reachable to the end (no leak to report).
    static auto* kept = new std::vector<udev_monitor*>();
    if (monitor != nullptr) kept->push_back(monitor);
}

void CPowerSupplyMonitor::Forget() { KeepUdevMonitorToTheEnd(std::exchange(monitor_, nullptr)); }

bool DrainUdevMonitor(udev_monitor* monitor) {
    bool any = false;
    for (;;) {
        errno = 0;
        udev_device* device = udev_monitor_receive_device(monitor);
        if (device != nullptr) {
            any = true;
            udev_device_unref(device);
            continue;
        }
        // A full socket lost reports (the read took its error): what the
        // monitor follows is read afresh, and what still waits is taken.
        if (errno != ENOBUFS) return any;
        any = true;
    }
}

bool CPowerSupplyMonitor::Drain() { return DrainUdevMonitor(monitor_); }

}  // namespace ovix::mp::host
