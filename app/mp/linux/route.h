// The audio route as the core knows it: a mask of what the output is (1 line
// out or headphones, 2 headphones or a microphone, 4 the machine's own
// speaker, 8 Bluetooth, 16 HDMI, 32 USB), condensed from the output card's
// udev record, and the rule that decides when a changed route is told.
//
// Threads: the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct udev;
struct udev_monitor;

namespace ovix::mp::host {

inline constexpr uint32_t kRouteLineOut = 1;
inline constexpr uint32_t kRouteHeadphones = 2;
inline constexpr uint32_t kRouteSpeaker = 4;
inline constexpr uint32_t kRouteBluetooth = 8;
inline constexpr uint32_t kRouteHdmi = 16;
inline constexpr uint32_t kRouteUsb = 32;
inline constexpr uint32_t kRouteMaskBits = 127;

// What udev says of the card the output plays on.
struct SOutputCardFacts {
    std::string bus;    // ID_BUS ("usb", "pci", ...)
    std::string id;     // the card's ALSA id ("PCH", "HDMI", "NVidia", "bluealsa" ...)
    std::string name;   // its long name or model
    bool jack = false;  // a headphone or line-out jack reports a plug
};

// USB 32, HDMI 16, a Bluetooth (bluealsa) card 8, a plugged jack 1|2, else 4.
uint32_t RouteMaskOf(const SOutputCardFacts& facts);

// The route-change rule: a mask that differs from `stored` is stored; it is
// told (true) unless the only change is bit 2 coming on (a microphone or a
// headset's microphone alone is no change of output).
bool RouteChangeTold(uint32_t& stored, uint32_t fresh);

// The output card's facts from udev: the first sound card ("card0" first);
// false when udev has none.
bool ReadOutputCardFacts(SOutputCardFacts& facts);

// udev's reports of sound devices coming and going.
class CSoundDeviceMonitor {
public:
    static std::unique_ptr<CSoundDeviceMonitor> Open();
    ~CSoundDeviceMonitor();
    CSoundDeviceMonitor(const CSoundDeviceMonitor&) = delete;
    CSoundDeviceMonitor& operator=(const CSoundDeviceMonitor&) = delete;

    int Fd() const;
    // Takes every waiting report; true when one was about a sound device.
    bool Drain();

private:
    CSoundDeviceMonitor() = default;
    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
};

}  // namespace ovix::mp::host
