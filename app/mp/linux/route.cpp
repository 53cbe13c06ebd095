#include "linux/route.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <libudev.h>
#include <strings.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include "linux/power_supply.h"

namespace ovix::mp::host {
namespace {

bool Contains(std::string_view text, const char* part) {
    const size_t n = std::strlen(part);
    if (n > text.size()) return false;
    for (size_t at = 0; at + n <= text.size(); ++at)
        if (::strncasecmp(text.data() + at, part, n) == 0) return true;
    return false;
}

bool EndsWith(std::string_view text, const char* tail) {
    const size_t n = std::strlen(tail);
    return text.size() >= n && ::strncasecmp(text.data() + text.size() - n, tail, n) == 0;
}

std::string Text(const char* value) { return value != nullptr ? value : ""; }

// The kernel's sound cards and their streams.
constexpr const char kAsoundFolder[] = "/proc/asound";
// An open stream's status names its owner among its first lines.
constexpr int kStatusLinesRead = 8;

// The number of a sound card's sysname ("card2" gives 2); -1 for any other
// device of the subsystem ("controlC0", "pcmC0D0p" ...).
int CardNumber(const std::string& sysname) {
    if (sysname.rfind("card", 0) != 0 || sysname.size() <= 4 || sysname.size() > 7) return -1;
    if (std::strspn(sysname.c_str() + 4, "0123456789") != sysname.size() - 4) return -1;
    return std::atoi(sysname.c_str() + 4);
}

// The card the output plays on as udev knows it, without its jacks: the one
// this process holds a playback stream of, else the lowest-numbered one.
bool OutputCard(udev* context, SOutputCardFacts& facts) {
    const int playing = PlayingCard(kAsoundFolder, ::getpid());
    udev_enumerate* list = udev_enumerate_new(context);
    bool found = false;
    if (list != nullptr && udev_enumerate_add_match_subsystem(list, "sound") >= 0 &&
        udev_enumerate_scan_devices(list) >= 0) {
        udev_list_entry* entry = nullptr;
        udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(list)) {
            const char* path = udev_list_entry_get_name(entry);
            udev_device* device = udev_device_new_from_syspath(context, path);
            if (device == nullptr) continue;
            const int card = CardNumber(Text(udev_device_get_sysname(device)));
            const bool better =
                !found || (card == playing) || (facts.card != playing && card < facts.card);
            if (card >= 0 && better) {
                facts.bus = Text(udev_device_get_property_value(device, "ID_BUS"));
                facts.id = Text(udev_device_get_sysattr_value(device, "id"));
                facts.name = Text(udev_device_get_property_value(device, "ID_MODEL"));
                facts.card = card;
                found = true;
            }
            udev_device_unref(device);
        }
    }
    if (list != nullptr) udev_enumerate_unref(list);
    return found;
}

MixerPtr OpenMixer(int card) {
    if (card < 0) return nullptr;
    snd_ctl_t* mixer = nullptr;
    const std::string name = "hw:" + std::to_string(card);
    if (snd_ctl_open(&mixer, name.c_str(), SND_CTL_NONBLOCK) < 0) return nullptr;
    return MixerPtr(mixer);
}

struct SListFree {
    void operator()(snd_ctl_elem_list_t* list) const {
        snd_ctl_elem_list_free_space(list);
        snd_ctl_elem_list_free(list);
    }
};
struct SValueFree {
    void operator()(snd_ctl_elem_value_t* value) const { snd_ctl_elem_value_free(value); }
};
struct SIdFree {
    void operator()(snd_ctl_elem_id_t* id) const { snd_ctl_elem_id_free(id); }
};

// Every jack control of the card's mixer (the card interface's "... Jack"
// booleans) folded into the facts; nothing when the mixer cannot be read.
void ReadJacks(SOutputCardFacts& facts) {
    const MixerPtr mixer = OpenMixer(facts.card);
    if (mixer == nullptr) return;
    snd_ctl_elem_list_t* rawList = nullptr;
    snd_ctl_elem_value_t* rawValue = nullptr;
    snd_ctl_elem_id_t* rawId = nullptr;
    if (snd_ctl_elem_list_malloc(&rawList) < 0) return;
    const std::unique_ptr<snd_ctl_elem_list_t, SListFree> list(rawList);
    if (snd_ctl_elem_value_malloc(&rawValue) < 0) return;
    const std::unique_ptr<snd_ctl_elem_value_t, SValueFree> value(rawValue);
    if (snd_ctl_elem_id_malloc(&rawId) < 0) return;
    const std::unique_ptr<snd_ctl_elem_id_t, SIdFree> id(rawId);
    // The first call counts the controls, the second lists them.
    if (snd_ctl_elem_list(mixer.get(), list.get()) < 0) return;
    const unsigned count = snd_ctl_elem_list_get_count(list.get());
    if (snd_ctl_elem_list_alloc_space(list.get(), count) < 0) return;
    if (snd_ctl_elem_list(mixer.get(), list.get()) < 0) return;
    const unsigned used = snd_ctl_elem_list_get_used(list.get());
    for (unsigned i = 0; i < used; ++i) {
        if (snd_ctl_elem_list_get_interface(list.get(), i) != SND_CTL_ELEM_IFACE_CARD) continue;
        const char* name = snd_ctl_elem_list_get_name(list.get(), i);
        if (name == nullptr || JackKindOf(name) == EJackKind::kNone) continue;
        snd_ctl_elem_list_get_id(list.get(), i, id.get());
        snd_ctl_elem_value_set_id(value.get(), id.get());
        if (snd_ctl_elem_read(mixer.get(), value.get()) < 0) continue;
        AddJackReport(facts, name, snd_ctl_elem_value_get_boolean(value.get(), 0) != 0);
    }
}

}  // namespace

int PlayingCard(const std::string& folder, pid_t pid) {
    const std::string owner = std::to_string(pid);
    // The folders' entries, without throwing on one that goes meanwhile.
    const auto entries = [](const std::filesystem::path& at) {
        std::vector<std::filesystem::path> found;
        std::error_code error;
        for (std::filesystem::directory_iterator it(at, error), end; !error && it != end;
             it.increment(error))
            found.push_back(it->path());
        return found;
    };
    for (const std::filesystem::path& card : entries(folder)) {
        const int number = CardNumber(card.filename().string());
        if (number < 0) continue;
        for (const std::filesystem::path& pcm : entries(card)) {
            // Playback devices only: "pcm0p", not a capture's "pcm0c".
            const std::string name = pcm.filename().string();
            if (name.size() < 4 || name.rfind("pcm", 0) != 0 || name.back() != 'p') continue;
            for (const std::filesystem::path& sub : entries(pcm)) {
                if (sub.filename().string().rfind("sub", 0) != 0) continue;
                // An open stream's status names its owner ("owner_pid   :
                // 1234"); a closed one says "closed".
                std::ifstream in(sub / "status");
                std::string line;
                for (int lines = 0; lines < kStatusLinesRead && std::getline(in, line); ++lines) {
                    if (line.rfind("owner_pid", 0) != 0) continue;
                    const size_t colon = line.find(':');
                    if (colon == std::string::npos) break;
                    const size_t digits = line.find_first_not_of(' ', colon + 1);
                    if (digits != std::string::npos && line.substr(digits) == owner) return number;
                    break;
                }
            }
        }
    }
    return -1;
}

uint32_t RouteMaskOf(const SOutputCardFacts& facts) {
    if (::strcasecmp(facts.bus.c_str(), "usb") == 0) return kRouteUsb;
    if (Contains(facts.id, "hdmi") || Contains(facts.name, "hdmi")) return kRouteHdmi;
    if (Contains(facts.id, "bluealsa") || Contains(facts.name, "bluealsa") ||
        ::strcasecmp(facts.bus.c_str(), "bluetooth") == 0)
        return kRouteBluetooth;
    if (facts.jack) return kRouteLineOut | kRouteHeadphones;
    return kRouteSpeaker | (facts.microphone ? kRouteHeadphones : 0);
}

EJackKind JackKindOf(std::string_view name) {
    if (!EndsWith(name, " Jack")) return EJackKind::kNone;
    // A phantom jack stands for a fixed part (the built-in speaker or
    // microphone) and reports it present always; the digital ones belong
    // to the card's HDMI or S/PDIF outputs, whose route is the card's own.
    for (const char* fixed : {"Phantom", "HDMI", "DP,", "SPDIF", "Digital"})
        if (Contains(name, fixed)) return EJackKind::kNone;
    // "Headset Mic Jack" is the headset's microphone.
    if (Contains(name, "Mic")) return EJackKind::kMicrophone;
    for (const char* output : {"Headphone", "Headset", "Line Out", "Line-Out"})
        if (Contains(name, output)) return EJackKind::kOutput;
    return EJackKind::kNone;
}

void AddJackReport(SOutputCardFacts& facts, std::string_view name, bool plugged) {
    if (!plugged) return;
    switch (JackKindOf(name)) {
        case EJackKind::kOutput:
            facts.jack = true;
            break;
        case EJackKind::kMicrophone:
            facts.microphone = true;
            break;
        case EJackKind::kNone:
            break;
    }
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
    const bool found = OutputCard(context, facts);
    udev_unref(context);
    if (found) ReadJacks(facts);
    return found;
}

void SMixerClose::operator()(snd_ctl_t* mixer) const { snd_ctl_close(mixer); }

std::unique_ptr<CSoundDeviceMonitor> CSoundDeviceMonitor::Open() {
    std::unique_ptr<CSoundDeviceMonitor> monitor(new CSoundDeviceMonitor());
    monitor->udev_ = udev_new();
    if (monitor->udev_ == nullptr) return nullptr;
    monitor->monitor_ = udev_monitor_new_from_netlink(monitor->udev_, "udev");
    if (monitor->monitor_ == nullptr ||
        udev_monitor_filter_add_match_subsystem_devtype(monitor->monitor_, "sound", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor->monitor_) < 0)
        return nullptr;
    monitor->epoll_ = CUniqueFd(::epoll_create1(EPOLL_CLOEXEC));
    if (!monitor->epoll_.Valid()) return nullptr;
    epoll_event on = {};
    on.events = EPOLLIN;
    on.data.fd = udev_monitor_get_fd(monitor->monitor_);
    if (::epoll_ctl(monitor->epoll_.Get(), EPOLL_CTL_ADD, on.data.fd, &on) != 0) return nullptr;
    monitor->FollowJacks();
    return monitor;
}

CSoundDeviceMonitor::~CSoundDeviceMonitor() {
    StopJacks();
    if (monitor_ != nullptr) udev_monitor_unref(monitor_);
    if (udev_ != nullptr) udev_unref(udev_);
}

int CSoundDeviceMonitor::Fd() const { return epoll_.Get(); }

void CSoundDeviceMonitor::Forget() {
    epoll_.Release();
    mixerFds_.clear();
    if (monitor_ != nullptr && ::fcntl(udev_monitor_get_fd(monitor_), F_GETFD) < 0)
        KeepUdevMonitorToTheEnd(std::exchange(monitor_, nullptr));
}

void CSoundDeviceMonitor::FollowJacks() {
    StopJacks();
    SOutputCardFacts card;
    if (!OutputCard(udev_, card)) return;
    MixerPtr mixer = OpenMixer(card.card);
    if (mixer == nullptr || snd_ctl_subscribe_events(mixer.get(), 1) < 0) return;
    const int count = snd_ctl_poll_descriptors_count(mixer.get());
    if (count <= 0) return;
    std::vector<pollfd> fds(static_cast<size_t>(count));
    const int filled =
        snd_ctl_poll_descriptors(mixer.get(), fds.data(), static_cast<unsigned>(count));
    for (int i = 0; i < filled; ++i) {
        epoll_event on = {};
        on.events = EPOLLIN;
        on.data.fd = fds[static_cast<size_t>(i)].fd;
        if (::epoll_ctl(epoll_.Get(), EPOLL_CTL_ADD, on.data.fd, &on) == 0)
            mixerFds_.push_back(on.data.fd);
    }
    mixer_ = std::move(mixer);
}

void CSoundDeviceMonitor::StopJacks() {
    for (const int fd : mixerFds_) ::epoll_ctl(epoll_.Get(), EPOLL_CTL_DEL, fd, nullptr);
    mixerFds_.clear();
    mixer_.reset();
}

bool CSoundDeviceMonitor::DrainJacks() {
    if (mixer_ == nullptr) return false;
    snd_ctl_event_t* raw = nullptr;
    if (snd_ctl_event_malloc(&raw) < 0) return false;
    struct SEventFree {
        void operator()(snd_ctl_event_t* event) const { snd_ctl_event_free(event); }
    };
    const std::unique_ptr<snd_ctl_event_t, SEventFree> event(raw);
    bool jack = false;
    for (;;) {
        const int got = snd_ctl_read(mixer_.get(), event.get());
        if (got == 0 || got == -EAGAIN) break;
        if (got < 0) {
            // The card went: udev tells of it, and of the next one.
            StopJacks();
            return true;
        }
        if (snd_ctl_event_get_type(event.get()) != SND_CTL_EVENT_ELEM) continue;
        const unsigned mask = snd_ctl_event_elem_get_mask(event.get());
        const bool changed =
            mask == SND_CTL_EVENT_MASK_REMOVE || (mask & SND_CTL_EVENT_MASK_VALUE) != 0;
        const char* name = snd_ctl_event_elem_get_name(event.get());
        if (changed && snd_ctl_event_elem_get_interface(event.get()) == SND_CTL_ELEM_IFACE_CARD &&
            name != nullptr && JackKindOf(name) != EJackKind::kNone)
            jack = true;
    }
    return jack;
}

bool CSoundDeviceMonitor::Drain() {
    const bool sound = DrainUdevMonitor(monitor_);
    const bool jack = DrainJacks();
    // A card came or went: the output card may be another one now.
    if (sound) FollowJacks();
    return sound || jack;
}

}  // namespace ovix::mp::host
