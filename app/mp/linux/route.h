// The audio route as the core knows it: a mask of what the output is (1 line
// out or headphones, 2 headphones or a microphone, 4 the machine's own
// speaker, 8 Bluetooth, 16 HDMI, 32 USB), condensed from the output card's
// udev record and the jack controls of its mixer, and the rule that decides
// when a changed route is told.
//
// Threads: the main thread.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "linux/unique_fd.h"

struct udev;
struct udev_monitor;
typedef struct _snd_ctl snd_ctl_t;

namespace ovix::mp::host {

inline constexpr uint32_t kRouteLineOut = 1;
inline constexpr uint32_t kRouteHeadphones = 2;
inline constexpr uint32_t kRouteSpeaker = 4;
inline constexpr uint32_t kRouteBluetooth = 8;
inline constexpr uint32_t kRouteHdmi = 16;
inline constexpr uint32_t kRouteUsb = 32;
inline constexpr uint32_t kRouteMaskBits = 127;

// What udev and the card's mixer say of the card the output plays on.
struct SOutputCardFacts {
    std::string bus;          // ID_BUS ("usb", "pci", ...)
    std::string id;           // the card's ALSA id ("PCH", "HDMI", "NVidia", "bluealsa" ...)
    std::string name;         // its long name or model
    bool jack = false;        // a headphone or line-out jack reports a plug
    bool microphone = false;  // a microphone jack reports a plug
    int card = -1;            // the ALSA card number ("cardN"), -1 when unknown
};

// USB 32, HDMI 16, a Bluetooth (bluealsa) card 8, a plugged output jack
// 1|2, else the speaker 4 (with 2 when a microphone is plugged).
uint32_t RouteMaskOf(const SOutputCardFacts& facts);

// What a jack control of the card's mixer stands for, by its name: the
// drivers name them "<place> Jack" ("Headphone Jack", "Front Headphone
// Jack", "Line Out Jack", "Headset Mic Jack", "HDMI/DP,pcm=3 Jack").
enum class EJackKind : uint8_t {
    kNone,        // not a jack control, or a jack of no analogue output
    kOutput,      // headphones, a headset or a line out
    kMicrophone,  // a microphone in
};
EJackKind JackKindOf(std::string_view controlName);
// Folds one jack control's state into the facts.
void AddJackReport(SOutputCardFacts& facts, std::string_view controlName, bool plugged);

// The route-change rule: a mask that differs from `stored` is stored; it is
// told (true) unless the only change is bit 2 coming on (a microphone or a
// headset's microphone alone is no change of output).
bool RouteChangeTold(uint32_t& stored, uint32_t fresh);

// The card this process plays on: the number of the card below `folder`
// ("/proc/asound") one of whose playback streams is open by `pid`; -1 when
// none is.
int PlayingCard(const std::string& folder, pid_t pid);

// The output card's facts from udev: the card the player's output plays on
// (its open stream's card), else the first sound card ("card0" first), with
// what its jack controls say when its mixer opens; false when udev has none.
bool ReadOutputCardFacts(SOutputCardFacts& facts);

// Closes a card's mixer (ALSA's control handle).
struct SMixerClose {
    void operator()(snd_ctl_t* mixer) const;
};
using MixerPtr = std::unique_ptr<snd_ctl_t, SMixerClose>;

// udev's reports of sound devices coming and going, and the first card's
// jack controls changing their plug state (ALSA's control events): one
// descriptor to poll for both.
class CSoundDeviceMonitor {
public:
    static std::unique_ptr<CSoundDeviceMonitor> Open();
    ~CSoundDeviceMonitor();
    CSoundDeviceMonitor(const CSoundDeviceMonitor&) = delete;
    CSoundDeviceMonitor& operator=(const CSoundDeviceMonitor&) = delete;

    int Fd() const;
    // Takes every waiting report; true when one was about a sound device
    // or a jack.
    bool Drain();
    // The output opened on a card (perhaps another one): its jacks are
    // followed from now.
    void OutputOpened() { FollowJacks(); }
    // The polled descriptor was closed under it: it is given up without
    // closing it again, as is udev's socket when that went too (libudev
    // aborts the process on a close that fails).
    void Forget();

private:
    CSoundDeviceMonitor() = default;
    // Follows the jack controls of the output's card now (none when it has
    // no mixer to open).
    void FollowJacks();
    void StopJacks();
    // Takes the mixer's waiting events; true when one was about a jack.
    bool DrainJacks();

    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
    // The one descriptor polled: an epoll set of the udev socket and the
    // mixer's descriptors.
    CUniqueFd epoll_;
    MixerPtr mixer_;
    std::vector<int> mixerFds_;  // the mixer's own, in the epoll set
};

}  // namespace ovix::mp::host
