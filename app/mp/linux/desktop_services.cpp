#include "linux/desktop_services.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "linux/file_selector.h"
#include "linux/mpris.h"
#include "linux/platform_actions.h"
#include "linux/platform_commands.h"
#include "linux/platform_state.h"
#include "linux/ui_queue.h"
#include "player/ports/app_entry.h"

namespace ovix::mp::host {
namespace {

// A change soon after the surface came up is refreshed soon; later ones
// wait longer, as do those while no surface is shown.
constexpr int64_t kRecentlyShownMs = 5000;
constexpr int32_t kSoonRefreshMs = 1000;
constexpr int32_t kLaterRefreshMs = 10000;
constexpr int32_t kInterruptionBegan = 2;
constexpr int32_t kInterruptionEnded = 0;

// What poll said of a source's descriptor. An error or a hang-up is
// reported whether it was asked for or not: a source served on POLLIN alone
// would leave one that came without it standing, and every poll after would
// return at once.
enum class EPolled { kQuiet, kReady, kGone };
EPolled PolledAs(short got) {
    // A closed descriptor, or a socket shut down both ways, gives nothing more.
    if ((got & (POLLNVAL | POLLHUP)) != 0) return EPolled::kGone;
    if ((got & (POLLIN | POLLERR)) != 0) return EPolled::kReady;
    return EPolled::kQuiet;
}

// Takes a socket's pending error (a netlink socket whose queue was full says
// ENOBUFS: reports were lost) into `error`, which clears it; false when the
// descriptor answers no such question.
bool TakeSocketError(int fd, int& error) {
    error = 0;
    socklen_t size = sizeof error;
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0;
}

// A notices socket (rtnetlink, a udev monitor) after poll: nothing came,
// reports came (drained), reports were lost (its error, ENOBUFS, taken into
// `lost`; what they were about is read afresh, as after a change), or it
// failed and must go.
enum class ENotices { kQuiet, kCame, kLost, kFailed };
template <class Drain>
ENotices ServeNotices(short got, int fd, int& lost, Drain&& drain) {
    lost = 0;
    const EPolled polled = PolledAs(got);
    if (polled == EPolled::kQuiet) return ENotices::kQuiet;
    // A socket that cannot say its error cannot be served: kept, poll would
    // report it again at once, for ever.
    if (polled == EPolled::kGone || ((got & POLLERR) != 0 && !TakeSocketError(fd, lost)))
        return ENotices::kFailed;
    const bool came = drain();
    if (lost != 0) return ENotices::kLost;
    return came ? ENotices::kCame : ENotices::kQuiet;
}

// One round of a notices source (`source` names it in the log): what came,
// or a loss of reports, is read afresh by `changed`. False when the source
// failed and must go; a descriptor closed under it is forgotten first, so
// that it is not closed again.
template <class Source, class Changed>
bool ServeNoticesOf(Source& notices, short got, CHostLog& log, const char* source,
                    Changed&& changed) {
    int lost = 0;
    switch (ServeNotices(got, notices.Fd(), lost, [&notices] { return notices.Drain(); })) {
        case ENotices::kQuiet:
            return true;
        case ENotices::kLost:
            log.Line("%s reports lost (%s); read afresh", source, std::strerror(lost));
            [[fallthrough]];
        case ENotices::kCame:
            changed();
            return true;
        case ENotices::kFailed:
            break;
    }
    if ((got & POLLNVAL) != 0) notices.Forget();
    return false;
}

}  // namespace

uint32_t MM_ComputeAudioRouteMask(const SHostOptions& options) {
    if (options.route_mask_given || options.audio_output != EAudioOutput::kAlsa)
        return options.route_mask;
    SOutputCardFacts facts;
    return ReadOutputCardFacts(facts) ? RouteMaskOf(facts) : 0;
}

CDesktopServices::CDesktopServices(SPlatformState& state)
    : state_(state),
      power_folder_(state.options.power_supplies.value_or(kPowerSupplyClass)),
      device_free_route_(state.options.route_mask) {}

CDesktopServices::~CDesktopServices() { Stop(); }

void CDesktopServices::Start() {
    CHostLog& log = state_.log;
    std::string error;
    state_.mpris = CMprisService::Open(state_, error);
    if (state_.mpris != nullptr) {
        log.Line("remote control: %s on the session bus", state_.mpris->BusName().c_str());
    } else {
        log.Line("remote control: %s; no media-player interface", error.c_str());
    }
    if (state_.options.audio_output == EAudioOutput::kAlsa && !state_.options.route_mask_given) {
        sound_ = CSoundDeviceMonitor::Open();
        log.Line("audio route: %s", sound_ != nullptr ? "udev sound devices and jacks followed"
                                                      : "no udev monitor; the route stays");
    } else {
        log.Line("audio route: mask %u as given, or of a driver without a device",
                 device_free_route_.load());
    }
    const SPowerFacts facts = ReadPowerSupplies(power_folder_);
    power_ = CPowerSupplyMonitor::Open();
    if (facts.supplies == 0) {
        log.Line("battery state: no power supply in %s; no charging to tell",
                 power_folder_.c_str());
    } else {
        log.Line("battery state: %d power supplies in %s, %s", facts.supplies,
                 power_folder_.c_str(),
                 power_ != nullptr ? "followed through udev" : "read once (no udev monitor)");
    }
    PowerChanged();
    watching_ = watchers_.Open();
    if (watching_) {
        watchers_.Watch(state_.folders.documents, CFolderWatchers::EOwner::kDocuments);
        for (const std::string& folder : state_.options.music)
            watchers_.Watch(folder, CFolderWatchers::EOwner::kDocuments);
        // A folder given at an earlier start stays a source: a start without
        // it on the command line follows it as well.
        const int32_t stored = APP_VisitSourceFolders(
            [](void* user, const char* folder) {
                static_cast<CFolderWatchers*>(user)->Watch(folder,
                                                           CFolderWatchers::EOwner::kDocuments);
            },
            &watchers_);
        log.Line("folder watchers: %d folders of the library's sources", stored);
        if (state_.grants) {
            for (const SGrantedFolder& record : state_.grants->Connection().Snapshot()) {
                if (record.folder) WatchGrant(*record.folder);
            }
        }
        SetGrantedFolderWatcher([this](const std::string& folder) { return WatchGrant(folder); });
        log.Line("folder watchers: %zu folders watched", watchers_.Count());
    } else {
        log.Line("folder watchers: no inotify; folders are not watched");
    }
    network_open_ = network_.Open();
    log.Line("network reachability: %s",
             network_open_ ? "rtnetlink followed" : "no rtnetlink; the status stays");
    NetworkChanged();
}

void CDesktopServices::Stop() {
    if (state_.mpris != nullptr) {
        state_.mpris.reset();
        state_.log.Line("remote control stopped");
    }
    if (watching_) {
        SetGrantedFolderWatcher(nullptr);
        watching_ = false;
        state_.log.Line("folder watchers stopped");
    }
    sound_.reset();
    power_.reset();
    network_open_ = false;
    network_ = CReachability();
}

void CDesktopServices::AddPollFds(std::vector<pollfd>& fds, size_t& first) {
    first = fds.size();
    polled_.clear();
    if (state_.mpris != nullptr) {
        fds.push_back({state_.mpris->Fd(), state_.mpris->Events(), 0});
        polled_.push_back(kBus);
    }
    if (sound_ != nullptr) {
        fds.push_back({sound_->Fd(), POLLIN, 0});
        polled_.push_back(kSound);
    }
    if (power_ != nullptr) {
        fds.push_back({power_->Fd(), POLLIN, 0});
        polled_.push_back(kPower);
    }
    if (watching_) {
        fds.push_back({watchers_.Fd(), POLLIN, 0});
        polled_.push_back(kWatchers);
    }
    if (network_open_) {
        fds.push_back({network_.Fd(), POLLIN, 0});
        polled_.push_back(kNetwork);
    }
    if (file_picker_.Fd() >= 0) {
        fds.push_back({file_picker_.Fd(), POLLIN, 0});
        polled_.push_back(kPicker);
    }
}

int CDesktopServices::TimeoutMs(int longest) const {
    if (state_.mpris == nullptr) return longest;
    const int bus = state_.mpris->TimeoutMs();
    return bus >= 0 && bus < longest ? bus : longest;
}

void CDesktopServices::Serve(const std::vector<pollfd>& fds, size_t first) {
    if (state_.route_check_wanted.exchange(false)) RouteCheck(false);
    if (state_.output_opened.exchange(false)) OutputOpened();
    for (size_t i = 0; i < polled_.size() && first + i < fds.size(); ++i) {
        const short got = fds[first + i].revents;
        switch (polled_[i]) {
            case kBus:
                // The bus library keeps its own queue: it is served every
                // round, ready or not.
                if (state_.mpris != nullptr && !state_.mpris->Process()) {
                    // Nothing asks for the bus again: the desktop's clients
                    // reach the player once it starts again.
                    state_.mpris.reset();
                    state_.log.Line(
                        "remote control: the session bus connection was lost; the player plays "
                        "on without it");
                }
                break;
            case kSound:
                if (sound_ == nullptr) break;
                if (PolledAs(got) == EPolled::kGone) {
                    if ((got & POLLNVAL) != 0) sound_->Forget();
                    sound_.reset();
                    state_.log.Line("audio route: the udev monitor closed; the route stays");
                } else if (PolledAs(got) == EPolled::kReady && sound_->Drain()) {
                    state_.log.Line("audio route: a sound device or a jack changed");
                    RouteChanged();
                }
                break;
            case kPower:
                if (power_ != nullptr) ServePower(got);
                break;
            case kWatchers:
                if (!watching_) break;
                if (PolledAs(got) == EPolled::kGone) {
                    SetGrantedFolderWatcher(nullptr);
                    watching_ = false;
                    state_.log.Line("folder watchers: inotify closed; folders are not watched");
                } else if (PolledAs(got) == EPolled::kReady) {
                    ServeWatchers();
                }
                break;
            case kNetwork:
                if (network_open_) ServeNetwork(got);
                break;
            case kPicker:
                if ((got & (POLLIN | POLLHUP | POLLERR)) != 0) TakeChosenFile();
                break;
        }
    }
}

void CDesktopServices::ServePower(short got) {
    if (ServeNoticesOf(*power_, got, state_.log, "battery state: udev", [this] { PowerChanged(); }))
        return;
    power_.reset();
    state_.log.Line("battery state: the udev monitor failed; not followed any more");
}

void CDesktopServices::ServeNetwork(short got) {
    if (ServeNoticesOf(network_, got, state_.log, "network reachability: rtnetlink",
                       [this] { NetworkChanged(); }))
        return;
    network_open_ = false;
    network_ = CReachability();
    state_.log.Line("network reachability: rtnetlink failed; the status stays");
}

uint32_t CDesktopServices::CurrentRouteMask() {
    if (state_.options.route_mask_given || state_.options.audio_output != EAudioOutput::kAlsa)
        return device_free_route_;
    return MM_ComputeAudioRouteMask(state_.options);
}

void CDesktopServices::RouteCheck(bool idle_suspended) {
    if (idle_suspended) return;
    if (state_.interrupted) {
        state_.log.Line("route check: interrupted, nothing checked");
        return;
    }
    RouteChanged();
}

void CDesktopServices::OutputOpened() {
    // The output may play on another card than before (a device chosen in
    // the player, a card that came): its jacks and its kind from now.
    if (sound_ != nullptr) sound_->OutputOpened();
    state_.log.Line("output device opened: its card's route read again");
    RouteCheck(false);
}

void CDesktopServices::RouteChanged(std::optional<uint32_t> faked) {
    if (faked) device_free_route_ = *faked;
    const uint32_t fresh = faked ? *faked : CurrentRouteMask();
    const uint32_t old = state_.route_mask;
    if (state_.interrupted) {
        state_.log.Line("audio route %u: interrupted, not told", fresh);
        return;
    }
    const bool told = RouteChangeTold(state_.route_mask, fresh);
    state_.log.Line("audio route %u -> %u: %s", old, fresh,
                    told ? "told" : (old == fresh ? "unchanged" : "a microphone alone, not told"));
    if (told) MM_SendCommand(PCMD_AUDIO_ROUTE, kCommandOrdinary, static_cast<int32_t>(fresh));
}

void CDesktopServices::PowerChanged(std::optional<std::string> folder) {
    if (folder) power_folder_ = *folder;
    // A battery reports its charge now and then: only a change of side is
    // told, and said.
    if (!charging_.Take(ReadPowerSupplies(power_folder_))) return;
    const bool charging = charging_.charging();
    state_.log.Line("battery state: %s, told", charging ? "plugged in" : "on battery");
    MM_SendCommand(PCMD_CHARGING, kCommandOrdinary, charging ? 1 : 0);
}

void CDesktopServices::Interruption(bool began, bool resume) {
    if (began) {
        state_.log.Line("audio interruption began");
        MM_SendCommand(PCMD_AUDIO_INTERRUPTION, kCommandFromInterruption, kInterruptionBegan);
        state_.interrupted = true;
        return;
    }
    if (!state_.interrupted) {
        state_.log.Line("audio interruption ended: none had begun");
        return;
    }
    state_.log.Line("audio interruption ended%s", resume ? ", resume" : "");
    state_.interrupted = false;
    state_.route_mask = 0;
    MM_SendCommand(PCMD_AUDIO_INTERRUPTION, kCommandFromInterruption, kInterruptionEnded);
    if (!resume) MM_SendCommand(PCMD_PAUSE, kCommandOrdinary);
    const uint32_t fresh = CurrentRouteMask();
    state_.route_mask = fresh;
    MM_SendCommand(PCMD_AUDIO_ROUTE, kCommandOrdinary, static_cast<int32_t>(fresh));
    if (fresh == 0) MM_SendCommand(PCMD_ROUTE_RECHECK, kCommandOrdinary);
}

void CDesktopServices::NetworkChanged(std::optional<int32_t> faked) {
    const int32_t status = faked ? *faked : CReachability::CurrentStatus();
    state_.log.Line("network reachability %d%s", status, faked ? " (faked)" : "");
    MM_SendCommand(PCMD_WIFI, kCommandOrdinary, status);
}

bool CDesktopServices::WatchGrant(const std::string& folder) {
    if (!watchers_.Watch(folder, CFolderWatchers::EOwner::kGrant)) return false;
    state_.log.Line("folder watch: granted folder \"%s\"", folder.c_str());
    return true;
}

void CDesktopServices::ServeWatchers() {
    const std::vector<CFolderWatchers::SReport> reports = watchers_.Drain();
    if (reports.empty()) return;
    for (const CFolderWatchers::SReport& report : reports) {
        if (!report.disconnected) {
            state_.log.Line("folder watch: \"%s\" changed", report.folder.c_str());
            continue;
        }
        state_.log.Line("folder watch: \"%s\" disconnected; its watch ends", report.folder.c_str());
        if (report.owner == CFolderWatchers::EOwner::kGrant && state_.grants)
            state_.grants->Connection().ForgetFolder(report.folder);
    }
    MM_ClearMediaCache();
    const int64_t shown_at = state_.surface_shown_at;
    const bool recent = state_.surface_shown.load() == 1 && shown_at != 0 &&
                        MonotonicMs() - shown_at < kRecentlyShownMs;
    MM_SendCommand(PCMD_RESCAN_SOURCES, kCommandOrdinary,
                   recent ? kSoonRefreshMs : kLaterRefreshMs);
}

int32_t CDesktopServices::OpenFileSelector(const char* type) {
    switch (file_picker_.Start(FileSelectorOptions(type))) {
        case CFolderPicker::EStartResult::kStarted:
            state_.log.Line("file selector: the chooser opened");
            return 1;
        case CFolderPicker::EStartResult::kBusy:
            state_.log.Line("file selector: a chooser is open already");
            return 0;
        case CFolderPicker::EStartResult::kNotInstalled:
            state_.log.Line("file selector: no zenity on PATH; no file can be chosen");
            return 0;
        case CFolderPicker::EStartResult::kFailed:
            break;
    }
    state_.log.Line("file selector: the chooser did not start");
    return 0;
}

void CDesktopServices::TakeChosenFile() {
    const std::optional<std::string> chosen = file_picker_.Read();
    if (!chosen) return;
    CHostLog& log = state_.log;
    std::optional<std::string> copy;
    if (!chosen->empty()) {
        copy = CopyPickedFile(*chosen, state_.folders.temp,
                              [&log](const std::string& line) { log.Line("%s", line.c_str()); });
        if (copy) {
            log.Line("File successfully copied to internal space: %s", copy->c_str());
        } else {
            log.Line("Failed to copy file to internal space.");
        }
    }
    if (!copy) {
        log.Line("File selection failed or was cancelled.");
        return;
    }
    log.Line("Successfully selected file: %s", copy->c_str());
    APP_FilePicked(copy->c_str());
}

}  // namespace ovix::mp::host
