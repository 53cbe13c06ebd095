#include "linux/route.h"

#include <libudev.h>
#include <strings.h>

#include <cstring>

namespace ovix::mp::host {
namespace {

bool Contains(const std::string& text, const char* part) {
    return ::strcasestr(text.c_str(), part) != nullptr;
}

std::string Text(const char* value) { return value != nullptr ? value : ""; }

}  // namespace

uint32_t RouteMaskOf(const SOutputCardFacts& facts) {
    if (::strcasecmp(facts.bus.c_str(), "usb") == 0) return kRouteUsb;
    if (Contains(facts.id, "hdmi") || Contains(facts.name, "hdmi")) return kRouteHdmi;
    if (Contains(facts.id, "bluealsa") || Contains(facts.name, "bluealsa") ||
        ::strcasecmp(facts.bus.c_str(), "bluetooth") == 0)
        return kRouteBluetooth;
    if (facts.jack) return kRouteLineOut | kRouteHeadphones;
    return kRouteSpeaker;
}

bool RouteChangeTold(uint32_t& stored, uint32_t fresh) {
    if (fresh == stored) return false;
    const uint32_t came = fresh & ~stored;
    const uint32_t went = stored & ~fresh;
    stored = fresh;
    return !(came == kRouteHeadphones && went == 0);
}

bool ReadOutputCardFacts(SOutputCardFacts& facts) {
    udev* context = udev_new();
    if (context == nullptr) return false;
    udev_enumerate* list = udev_enumerate_new(context);
    bool found = false;
    if (list != nullptr && udev_enumerate_add_match_subsystem(list, "sound") >= 0 &&
        udev_enumerate_scan_devices(list) >= 0) {
        std::string best;
        udev_list_entry* entry = nullptr;
        udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(list)) {
            const char* path = udev_list_entry_get_name(entry);
            udev_device* device = udev_device_new_from_syspath(context, path);
            if (device == nullptr) continue;
            const std::string sysname = Text(udev_device_get_sysname(device));
            // Cards only ("cardN"), the lowest number first.
            const bool card = sysname.rfind("card", 0) == 0 && sysname.size() > 4 &&
                              std::strspn(sysname.c_str() + 4, "0123456789") == sysname.size() - 4;
            if (card && (best.empty() || sysname.size() < best.size() ||
                         (sysname.size() == best.size() && sysname < best))) {
                best = sysname;
                facts.bus = Text(udev_device_get_property_value(device, "ID_BUS"));
                facts.id = Text(udev_device_get_sysattr_value(device, "id"));
                facts.name = Text(udev_device_get_property_value(device, "ID_MODEL"));
                facts.jack = false;
                found = true;
            }
            udev_device_unref(device);
        }
    }
    if (list != nullptr) udev_enumerate_unref(list);
    udev_unref(context);
    return found;
}

std::unique_ptr<CSoundDeviceMonitor> CSoundDeviceMonitor::Open() {
    std::unique_ptr<CSoundDeviceMonitor> monitor(new CSoundDeviceMonitor());
    monitor->udev_ = udev_new();
    if (monitor->udev_ == nullptr) return nullptr;
    monitor->monitor_ = udev_monitor_new_from_netlink(monitor->udev_, "udev");
    if (monitor->monitor_ == nullptr ||
        udev_monitor_filter_add_match_subsystem_devtype(monitor->monitor_, "sound", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor->monitor_) < 0)
        return nullptr;
    return monitor;
}

CSoundDeviceMonitor::~CSoundDeviceMonitor() {
    if (monitor_ != nullptr) udev_monitor_unref(monitor_);
    if (udev_ != nullptr) udev_unref(udev_);
}

int CSoundDeviceMonitor::Fd() const { return udev_monitor_get_fd(monitor_); }

bool CSoundDeviceMonitor::Drain() {
    bool sound = false;
    while (udev_device* device = udev_monitor_receive_device(monitor_)) {
        sound = true;
        udev_device_unref(device);
    }
    return sound;
}

}  // namespace ovix::mp::host
