#include "upnp/upnp.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <upnp.h>
#include <upnptools.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "oxalib/oxalcp/log.h"
#include "services/app_log.h"
#include "services/unavailable_log.h"
#include "upnp/cast/cast_host.h"
#include "upnp/renderer_session.h"
#include "upnp/server_events.h"
#include "upnp/soap_browse.h"
#include "upnp/srv/device_host.h"
#include "upnp/xml.h"
#include "util/files/own_sockets.h"
#include "util/ids.h"
#include "util/places/connect_probe.h"
#include "util/places/net_entry.h"
#include "util/places/url_coding.h"
#include "util/player_context.h"
#include "util/steady_ms.h"

namespace ovix::mp {

namespace {

// The player's poster of deferred searches; null until it installs one.
std::atomic<upnp::SearchPoster> g_search_poster{nullptr};
// The player's poster of the stream watchdog; null until it installs one.
std::atomic<upnp::StreamWatchdogPoster> g_watchdog_poster{nullptr};
// The player's schedule of a fresh start; null until it installs one.
std::atomic<upnp::StartSchedulePoster> g_schedule_poster{nullptr};
// The player's thread for the end of a detached stop; null until installed.
std::atomic<upnp::StopPoster> g_stop_poster{nullptr};
// libupnp's client is process-wide: one end runs at a time, and always
// before the next start.
std::mutex g_finish_mutex;   // held while a client's end runs
std::mutex g_pending_mutex;  // guards g_pending
// The context a detached stop took out, its client still to be ended.
std::shared_ptr<CUPnP::Context> g_pending;
// A detached stop's end is pending or runs.
std::atomic<bool> g_stopping{false};

void PostStreamWatchdog() {
    if (upnp::StreamWatchdogPoster poster = g_watchdog_poster.load(std::memory_order_acquire))
        poster();
}

uint64_t KeyOf(const std::string& udn) { return util::Crc64Hash(udn.data(), udn.size()); }

// How long the old place of a device that announces a new one is given to
// take a connection.
constexpr int kMovedProbeMs = 3000;

// Whether "http://HOST:PORT" (a numeric host) takes a TCP connection within
// `bound_ms`. A place that names a host by name is not judged: true.
bool TakesConnections(const std::string& base, int bound_ms) {
    constexpr std::string_view kScheme = "http://";
    if (base.compare(0, kScheme.size(), kScheme) != 0) return true;
    const std::string rest = base.substr(kScheme.size());
    const std::size_t colon = rest.rfind(':');
    const std::string host = rest.substr(0, colon);
    long port = 80;
    if (colon != std::string::npos) {
        char* end = nullptr;
        port = std::strtol(rest.c_str() + colon + 1, &end, 10);
        if (end == rest.c_str() + colon + 1 || port <= 0 || port > 65535) return true;
    }
    in_addr numeric{};
    if (inet_pton(AF_INET, host.c_str(), &numeric) != 1) return true;
    return util::TakesTcpConnection(host, static_cast<uint16_t>(port), bound_ms, true);
}

}  // namespace

// A downloaded description, shared by the threads that read it. (Outside the
// anonymous namespace: the front's context, which has external linkage,
// holds these.)
struct SUpnpDeviceDesc {
    int64_t time = 0;  // download, wall-clock seconds
    IXML_Document* document = nullptr;
    ~SUpnpDeviceDesc() {
        if (document != nullptr) ixmlDocument_free(document);
    }
};

class CUPnP::Context {
public:
    explicit Context(CUPnP* owner) : owner_(owner), stream_file_(new upnp::CUpnpFile()) {}
    ~Context() { DropAll(); }

    CUPnP* owner_;
    UpnpClient_Handle client_ = -1;
    bool client_registered_ = false;

    // The accepted devices, and the keys of devices found unusable.
    mutable std::shared_mutex devices_mutex_;  // guards devices_, rejected_, examining_
    std::map<uint64_t, std::unique_ptr<upnp::SDevice>> devices_;
    std::unordered_set<uint64_t> rejected_;
    std::unordered_set<uint64_t> examining_;  // root devices being examined now

    // Descriptions by their full location text: two locations never share an
    // entry.
    std::mutex desc_mutex_;  // guards descriptions_
    std::unordered_map<std::string, std::shared_ptr<SUpnpDeviceDesc>> descriptions_;

    // The accepted device of `key` with the shared lock held while the
    // answer lives (a null device when none is accepted).
    struct SLockedDevice {
        std::shared_lock<std::shared_mutex> lock;
        upnp::SDevice* device = nullptr;
        explicit operator bool() const { return device != nullptr; }
        upnp::SDevice* operator->() const { return device; }
        upnp::SDevice& operator*() const { return *device; }
    };
    SLockedDevice FindDevice(uint64_t key) const {
        SLockedDevice out{std::shared_lock<std::shared_mutex>(devices_mutex_)};
        const auto found = devices_.find(key);
        if (found != devices_.end()) out.device = found->second.get();
        return out;
    }

    bool IsKnown(uint64_t key) const {
        std::shared_lock<std::shared_mutex> lock(devices_mutex_);
        return devices_.count(key) != 0 || rejected_.count(key) != 0;
    }

    void DropAll() {
        std::unique_lock<std::shared_mutex> lock(devices_mutex_);
        devices_.clear();
    }

    std::shared_ptr<SUpnpDeviceDesc> GetDescription(const char* location, int expires) {
        if (location == nullptr || location[0] == '\0') return nullptr;
        const int64_t now = static_cast<int64_t>(std::time(nullptr));
        {
            std::lock_guard<std::mutex> lock(desc_mutex_);
            auto found = descriptions_.find(location);
            if (found != descriptions_.end()) {
                if (expires >= now - found->second->time) return found->second;
                descriptions_.erase(found);
            }
        }
        auto desc = std::make_shared<SUpnpDeviceDesc>();
        desc->time = now;
        // Downloaded outside the lock; two threads may both fetch, the first
        // insert wins.
        if (UpnpDownloadXmlDoc(location, &desc->document) != UPNP_E_SUCCESS ||
            desc->document == nullptr) {
            desc->document = nullptr;
            util::LogWarning("UPNP", "description at %s could not be read", location);
            return nullptr;
        }
        std::lock_guard<std::mutex> lock(desc_mutex_);
        auto [it, inserted] = descriptions_.emplace(location, desc);
        return it->second;
    }

    using Args = std::vector<std::pair<std::string, std::string>>;

    static IXML_Document* MakeRequest(const upnp::SService& service, const char* action,
                                      const Args* args) {
        IXML_Document* request = nullptr;
        if (args == nullptr || args->empty()) {
            return UpnpMakeAction(action, service.serviceType.c_str(), 0, nullptr);
        }
        for (const auto& [name, value] : *args) {
            if (UpnpAddToAction(&request, action, service.serviceType.c_str(), name.c_str(),
                                value.c_str()) != UPNP_E_SUCCESS) {
                if (request != nullptr) ixmlDocument_free(request);
                return nullptr;
            }
        }
        return request;
    }

    int SendAction(const upnp::SDevice& device, const upnp::SService* service, const char* action,
                   const Args* args, IXML_Document** response) {
        *response = nullptr;
        if (service == nullptr) return upnp::kUpnpMissing;
        IXML_Document* request = MakeRequest(*service, action, args);
        if (request == nullptr) return upnp::kUpnpMissing;
        const int code = UpnpSendAction(client_, service->controlURL.c_str(),
                                        service->serviceType.c_str(), nullptr, request, response);
        ixmlDocument_free(request);
        (void)device;
        return code;
    }

    // Sends without waiting; the answer comes to the client callback as an
    // action-complete event.
    int SendActionAsync(const upnp::SService* service, const char* action, const Args& args) {
        if (service == nullptr) return upnp::kUpnpMissing;
        IXML_Document* request = MakeRequest(*service, action, &args);
        if (request == nullptr) return upnp::kUpnpMissing;
        const int code = UpnpSendActionAsync(
            client_, service->controlURL.c_str(), service->serviceType.c_str(), nullptr, request,
            [](Upnp_EventType type, const void* event, void* cookie) {
                return OnUpnpEvent(static_cast<int>(type), event, cookie);
            },
            owner_);
        ixmlDocument_free(request);
        return code;
    }

    // A transport action to an accepted renderer, waited for or not.
    bool TransportAction(uint64_t key, int32_t kind, const char* action, const Args& args,
                         bool wait) {
        const SLockedDevice device = FindDevice(key);
        if (!device) return false;
        const upnp::SService* service = device->FindService(kind);
        if (service == nullptr) return false;
        if (!wait) return SendActionAsync(service, action, args) == UPNP_E_SUCCESS;
        IXML_Document* answer = nullptr;
        const int code = SendAction(*device, service, action, &args, &answer);
        if (answer != nullptr) ixmlDocument_free(answer);
        if (code != UPNP_E_SUCCESS) {
            util::LogWarning("UPNP", "renderer %s: %s failed (%d)", device->udn.c_str(), action,
                             code);
        }
        return code == UPNP_E_SUCCESS;
    }

    static upnp::SParam* VolumeOf(upnp::SService* service) {
        if (service == nullptr) return nullptr;
        for (upnp::SParam& param : service->tracked) {
            if (param.name == "Volume") return &param;
        }
        return nullptr;
    }

    // A set request unanswered this long is taken as lost: a renderer that
    // never answers must not hold every later volume back.
    static constexpr int64_t kVolumeAnswerMs = 5000;

    bool SetVolume(uint64_t key, uint32_t instance, float volume) {
        const int32_t wire = upnp::DesiredVolume(volume);
        const SLockedDevice held = FindDevice(key);
        if (!held) return false;
        upnp::SDevice& device = *held;
        upnp::SService* service = device.FindService(upnp::kServiceRenderingControl);
        upnp::SParam* param = VolumeOf(service);
        if (param == nullptr) return false;
        const int64_t now = cast::CastHost().NowMs();
        {
            std::lock_guard<std::mutex> state(device.state_mutex);
            if (param->outstanding > 0 && now - param->last_local_change <= kVolumeAnswerMs) {
                param->pending = std::to_string(wire);
                param->instance_id = instance;
                return true;
            }
            param->value = std::to_string(wire);
            param->pending.clear();
            param->last_local_change = now;
            param->outstanding = 1;
            param->instance_id = instance;
        }
        const int code = SendActionAsync(service, "SetVolume",
                                         {{"InstanceID", std::to_string(instance)},
                                          {"Channel", "Master"},
                                          {"DesiredVolume", std::to_string(wire)}});
        if (code != UPNP_E_SUCCESS) {
            std::lock_guard<std::mutex> state(device.state_mutex);
            param->outstanding = 0;
            util::LogWarning("UPNP", "renderer %s: SetVolume not sent (%d)", device.udn.c_str(),
                             code);
        }
        return code == UPNP_E_SUCCESS;
    }

    // A SetVolume answered: success or a fault both end the request, then a
    // waiting volume goes out.
    void OnVolumeReply(upnp::SDevice& device, upnp::SService* service, IXML_Document* request,
                       IXML_Document* result, int code) {
        std::string ignored;
        IXML_NodeList* actions = ixmlDocument_getElementsByTagName(request, "u:SetVolume");
        const bool is_set = actions != nullptr && ixmlNodeList_length(actions) != 0;
        if (actions != nullptr) ixmlNodeList_free(actions);
        if (!is_set) return;
        if (code != UPNP_E_SUCCESS) {
            util::LogWarning("UPNP", "renderer %s: SetVolume refused (%d)", device.udn.c_str(),
                             code);
        } else {
            IXML_Node* first = result != nullptr
                                   ? ixmlNode_getFirstChild(reinterpret_cast<IXML_Node*>(result))
                                   : nullptr;
            if (first == nullptr ||
                !upnp::EqualsNoCase(ixmlNode_getNodeName(first), "u:SetVolumeResponse")) {
                return;
            }
        }
        upnp::SParam* param = VolumeOf(service);
        if (param == nullptr) return;
        std::string next;
        uint32_t instance = 0;
        {
            std::lock_guard<std::mutex> state(device.state_mutex);
            if (param->outstanding > 0) --param->outstanding;
            if (param->outstanding != 0 || param->pending.empty()) return;
            param->last_local_change = cast::CastHost().NowMs();
            param->outstanding = 1;
            param->value = param->pending;
            param->pending.clear();
            next = param->value;
            instance = param->instance_id;
        }
        const int sent = SendActionAsync(service, "SetVolume",
                                         {{"InstanceID", std::to_string(instance)},
                                          {"Channel", "Master"},
                                          {"DesiredVolume", next}});
        if (sent != UPNP_E_SUCCESS) {
            std::lock_guard<std::mutex> state(device.state_mutex);
            param->outstanding = 0;
        }
    }

    void ActionCompleted(const UpnpActionComplete* event) {
        const char* url = UpnpActionComplete_get_CtrlUrl_cstr(event);
        if (url == nullptr) return;
        const int code = UpnpActionComplete_get_ErrCode(event);
        std::shared_lock<std::shared_mutex> lock(devices_mutex_);
        for (auto& [key, device] : devices_) {
            for (auto& service : device->services) {
                if (service->kind != upnp::kServiceRenderingControl || service->controlURL != url) {
                    continue;
                }
                OnVolumeReply(*device, service.get(), UpnpActionComplete_get_ActionRequest(event),
                              UpnpActionComplete_get_ActionResult(event), code);
                break;
            }
        }
    }

    bool GetVolume(uint64_t key, uint32_t instance, float& out) {
        const SLockedDevice held = FindDevice(key);
        if (!held) return false;
        upnp::SDevice& device = *held;
        upnp::SService* service = device.FindService(upnp::kServiceRenderingControl);
        if (service == nullptr) return false;
        const Args args = {{"InstanceID", std::to_string(instance)}, {"Channel", "Master"}};
        IXML_Document* answer = nullptr;
        const int code = SendAction(device, service, "GetVolume", &args, &answer);
        std::string text;
        const bool answered = code == UPNP_E_SUCCESS && answer != nullptr;
        const bool has_value = answered && AnswerText(answer, "CurrentVolume", text);
        if (answer != nullptr) ixmlDocument_free(answer);
        if (!answered) {
            util::LogWarning("UPNP", "renderer %s: GetVolume failed (%d)", device.udn.c_str(),
                             code);
            return false;
        }
        // An answer without the element reads as 1 on the wire.
        const long value = has_value ? std::strtol(text.c_str(), nullptr, 10) : 1;
        out = static_cast<float>(std::clamp(value, 0L, 100L)) / 100.0f;
        // Known from now on, unless a set of the player's is on its way.
        if (upnp::SParam* param = VolumeOf(service)) {
            std::lock_guard<std::mutex> state(device.state_mutex);
            if (param->outstanding == 0) param->value = std::to_string(std::clamp(value, 0L, 100L));
        }
        return true;
    }

    bool GetKnownVolume(uint64_t key, float& out) {
        const SLockedDevice held = FindDevice(key);
        if (!held) return false;
        upnp::SDevice& device = *held;
        const upnp::SParam* param = VolumeOf(device.FindService(upnp::kServiceRenderingControl));
        if (param == nullptr) return false;
        std::lock_guard<std::mutex> state(device.state_mutex);
        if (param->value.empty()) return false;
        const long value = std::strtol(param->value.c_str(), nullptr, 10);
        out = static_cast<float>(std::clamp(value, 0L, 100L)) / 100.0f;
        return true;
    }

    // libupnp renews subscriptions itself; a subscription it could not renew
    // is made again.
    void Subscribe(upnp::SService& service) {
        int timeout = 1800;
        Upnp_SID sid{};
        const int code = UpnpSubscribe(client_, service.eventSubURL.c_str(), &timeout, sid);
        if (code == UPNP_E_SUCCESS) {
            service.subscription_id = sid;
        } else {
            util::LogWarning("UPNP", "subscription to %s failed (%d)", service.eventSubURL.c_str(),
                             code);
        }
    }

    void Resubscribe(const char* sid) {
        if (sid == nullptr) return;
        std::shared_lock<std::shared_mutex> lock(devices_mutex_);
        for (auto& [key, device] : devices_) {
            for (auto& service : device->services) {
                if (service->subscription_id == sid) {
                    Subscribe(*service);
                    return;
                }
            }
        }
    }

    void SubscribeRenderer(uint64_t key) {
        const SLockedDevice device = FindDevice(key);
        if (!device) return;
        upnp::SService* service = device->FindService(upnp::kServiceRenderingControl);
        if (service != nullptr && service->subscription_id.empty()) Subscribe(*service);
    }

    // A renderer's own volume change moves the player's volume when it is
    // the output's renderer.
    void ApplyRendererVolume(upnp::SDevice& device, upnp::SService& service) {
        std::string value;
        {
            std::lock_guard<std::mutex> state(device.state_mutex);
            upnp::SParam* param = VolumeOf(&service);
            if (param == nullptr || !param->changed) return;
            param->changed = false;
            value = param->value;
        }
        if (device.key != active_key_.load()) return;
        cast::ICastHost& host = cast::CastHost();
        const float level = cast::DeviceToPlayerVolume(
            static_cast<float>(std::strtol(value.c_str(), nullptr, 10)) / 100.0f,
            host.OutputVolumeLimit());
        const float player = host.NetworkOutputVolume();
        if (std::fabs(level - player) > 1e-6f * std::max(std::fabs(player), 1e-6f)) {
            host.QueueSetVolume(static_cast<int32_t>(level * 10000.0f), 1);
        }
    }

    void OnLastChange(upnp::SDevice& device, upnp::SService& service, IXML_Document* changes) {
        std::string text;
        if (!AnswerText(changes, "LastChange", text)) return;
        upnp::ELastChange applied = upnp::ELastChange::kNoVolume;
        {
            // Only the variable of the channel it names (Volume of
            // channel:Master) takes an element's value.
            std::lock_guard<std::mutex> state(device.state_mutex);
            applied =
                upnp::ApplyLastChange(service.tracked, text.c_str(), cast::CastHost().NowMs());
        }
        if (applied == upnp::ELastChange::kNotXml) {
            util::LogWarning("UPNP", "renderer %s: LastChange is not XML", device.udn.c_str());
            return;
        }
        if (applied == upnp::ELastChange::kVolume) ApplyRendererVolume(device, service);
    }

    // A server's property set, one property at a time; true when its
    // SystemUpdateID changed (the first value after subscribing is none).
    // Every changed mark is cleared: the refresh is the only consumer.
    // A subscription's first event (key 0) can arrive while the server is
    // still being probed, before it is listed, and is then dropped; a later
    // event that finds no value yet therefore counts as a change, or the
    // server's first change after it was found would be missed.
    static bool OnPropertySet(upnp::SDevice& device, upnp::SService& service,
                              IXML_Document* changes, bool first_event) {
        IXML_Node* root = ixmlNode_getFirstChild(reinterpret_cast<IXML_Node*>(changes));
        while (root != nullptr && !upnp::IsElement(root)) root = ixmlNode_getNextSibling(root);
        if (root == nullptr || !IsLocalName(root, "propertyset")) return false;
        std::lock_guard<std::mutex> state(device.state_mutex);
        bool updated = false;
        for (IXML_Node* property = ixmlNode_getFirstChild(root); property != nullptr;
             property = ixmlNode_getNextSibling(property)) {
            if (!upnp::IsElement(property) || !IsLocalName(property, "property")) continue;
            IXML_Node* variable = ixmlNode_getFirstChild(property);
            while (variable != nullptr && !upnp::IsElement(variable)) {
                variable = ixmlNode_getNextSibling(variable);
            }
            if (variable == nullptr) continue;
            const char* text = upnp::ElementText(variable);
            const char* name = ixmlNode_getNodeName(variable);
            bool unknown = false;
            for (const upnp::SParam& param : service.tracked) {
                if (name != nullptr && upnp::EqualsNoCase(param.name.c_str(), name) &&
                    param.value.empty()) {
                    unknown = true;
                }
            }
            if (upnp::ApplyPropertyChange(service.tracked, name, text != nullptr ? text : "") ==
                0) {
                continue;
            }
            for (upnp::SParam& param : service.tracked) {
                if (upnp::EqualsNoCase(param.name.c_str(), "SystemUpdateID") &&
                    (param.changed || (unknown && !first_event && !param.value.empty()))) {
                    updated = true;
                }
                param.changed = false;
            }
        }
        return updated;
    }
    // An element's name without its namespace prefix is `name`.
    static bool IsLocalName(IXML_Node* node, const char* name) {
        const char* full = ixmlNode_getNodeName(node);
        if (full == nullptr) return false;
        const char* colon = std::strchr(full, ':');
        return std::strcmp(colon != nullptr ? colon + 1 : full, name) == 0;
    }

    // The one stream file and the running stream's record.
    const ovix::auto_deref_ptr<upnp::CUpnpFile> stream_file_;
    std::mutex stream_mutex_;  // guards streaming_, stream_record_ and stream_length_
    bool streaming_ = false;
    upnp::SProtocolInfo stream_record_;
    int64_t stream_length_ = upnp::kStreamLengthUntilClose;
    std::atomic<int> open_streams_{0};
    // Steady-clock ms of the last reader's opening: a reader that opened
    // after the stream's last read has not stopped reading yet.
    std::atomic<int64_t> last_open_ms_{0};

    std::atomic<uint64_t> active_key_{0};
    std::atomic<uint32_t> active_rendering_instance_{0};

    // The text of the first element of that name in an answer.
    static bool AnswerText(IXML_Document* answer, const char* name, std::string& out) {
        IXML_NodeList* list = ixmlDocument_getElementsByTagName(answer, name);
        if (list == nullptr) return false;
        IXML_Node* node = ixmlNodeList_item(list, 0);
        const char* text = node != nullptr ? upnp::ElementText(node) : nullptr;
        out = text != nullptr ? text : "";
        ixmlNodeList_free(list);
        return node != nullptr;
    }

    bool Capabilities(upnp::SDevice& device, const char* action, const char* element) {
        IXML_Document* answer = nullptr;
        const int code = SendAction(device, device.FindService(upnp::kServiceContentDirectory),
                                    action, nullptr, &answer);
        std::string text;
        const bool ok =
            code == UPNP_E_SUCCESS && answer != nullptr && AnswerText(answer, element, text);
        if (answer != nullptr) ixmlDocument_free(answer);
        return ok;
    }

    // A usable server answers both capability questions; its events are then
    // subscribed.
    bool ProbeServer(upnp::SDevice& device) {
        upnp::SService* cds = device.FindService(upnp::kServiceContentDirectory);
        if (cds == nullptr) return false;
        if (!Capabilities(device, "GetSearchCapabilities", "SearchCaps")) return false;
        if (!Capabilities(device, "GetSortCapabilities", "SortCaps")) return false;
        int timeout = 1800;
        Upnp_SID sid{};
        if (UpnpSubscribe(client_, cds->eventSubURL.c_str(), &timeout, sid) == UPNP_E_SUCCESS) {
            cds->subscription_id = sid;
        }
        return true;
    }

    // The Source and Sink lists of a device's ConnectionManager.
    int GetProtocolInfo(upnp::SDevice& device, std::string& source, std::string& sink) {
        IXML_Document* answer = nullptr;
        int code = SendAction(device, device.FindService(upnp::kServiceConnectionManager),
                              "GetProtocolInfo", nullptr, &answer);
        if (code == UPNP_E_SUCCESS) {
            if (answer == nullptr) {
                code = upnp::kUpnpMissing;
            } else {
                AnswerText(answer, "Source", source);
                if (!AnswerText(answer, "Sink", sink)) code = upnp::kUpnpMissing;
            }
        }
        if (answer != nullptr) ixmlDocument_free(answer);
        return code;
    }

    // A renderer is usable when it says which of the stream formats it
    // plays and has a transport to play them on. Runs before the device is
    // shared, so its format map needs no lock. `lasting` is false when it
    // was not usable only because its answer failed (a renderer still
    // starting answers its announcement before its actions): it is asked
    // again at its next announcement or search answer.
    bool ProbeRenderer(upnp::SDevice& device, bool& lasting) {
        lasting = true;
        // Actions and subscriptions go only to http addresses, whatever the
        // description's URL base or service entries name.
        for (auto& service : device.services) {
            if (service->kind == upnp::kServiceUnknown) continue;
            if (!upnp::StartsWithNoCase(service->controlURL.c_str(), "http://") ||
                !upnp::StartsWithNoCase(service->eventSubURL.c_str(), "http://")) {
                util::LogWarning("UPNP", "renderer %s: service %s has no http address; not used",
                                 device.udn.c_str(), service->serviceId.c_str());
                service->kind = upnp::kServiceUnknown;
            }
        }
        std::string source;
        std::string sink;
        const int code = GetProtocolInfo(device, source, sink);
        if (code != UPNP_E_SUCCESS) {
            util::LogWarning("UPNP", "renderer %s: GetProtocolInfo failed (%d); asked again later",
                             device.udn.c_str(), code);
            lasting = false;
            return false;
        }
        device.formats = upnp::NegotiateFormats(sink);
        if (!device.HasUsableFormat()) {
            util::LogWarning("UPNP", "renderer %s: no transport or no stream format it plays",
                             device.udn.c_str());
            return false;
        }
        return true;
    }

    // Builds, examines and records one device; true when it was accepted.
    bool AddDevice(int32_t type, const std::string& udn, IXML_Node* holder, const char* location,
                   IXML_Document* description, std::vector<std::string> embedded) {
        auto device = std::make_unique<upnp::SDevice>();
        device->key = KeyOf(udn);
        device->type = type;
        device->udn = udn;
        device->location = location != nullptr ? location : "";
        device->embedded = std::move(embedded);
        if (!upnp::FillDevice(*device, holder, description)) {
            util::LogWarning("UPNP", "device %s at %s has an unusable description", udn.c_str(),
                             device->location.c_str());
            return false;
        }
        bool usable = false;
        bool lasting = true;  // an unusable device is not examined again
        if (type == upnp::kDeviceServer) {
            usable = ProbeServer(*device);
        } else if (type == upnp::kDeviceRenderer) {
            usable = ProbeRenderer(*device, lasting);
        } else {
            usable = !device->embedded.empty();
        }
        std::unique_lock<std::shared_mutex> lock(devices_mutex_);
        if (!usable) {
            if (lasting) rejected_.insert(device->key);
            return false;
        }
        if (devices_.count(device->key) != 0) return false;
        const uint64_t key = device->key;
        devices_.emplace(key, std::move(device));
        lock.unlock();
        // The player hears of every media device: its open choosers list
        // the new one, its server sources come back.
        if (type == upnp::kDeviceServer || type == upnp::kDeviceRenderer)
            upnp::NotifyServerPresence(udn, type, true);
        return true;
    }

    void DeviceFound(const UpnpDiscovery* event) {
        const std::string udn = UpnpDiscovery_get_DeviceID_cstr(event);
        if (udn.empty()) return;
        const uint64_t key = KeyOf(udn);
        const char* location = UpnpDiscovery_get_Location_cstr(event);
        std::string old_location, old_base;
        {
            // Announcements repeat while a device is examined; one
            // examination at a time is enough.
            std::unique_lock<std::shared_mutex> lock(devices_mutex_);
            if (rejected_.count(key) != 0) return;
            const auto found = devices_.find(key);
            if (found != devices_.end()) {
                // Its own announcement again: nothing to fetch.
                if (location == nullptr || found->second->location == location) return;
                old_location = found->second->location;
                old_base = found->second->base_url;
            }
            if (!examining_.insert(key).second) return;
        }
        struct SExamined {
            Context* context;
            uint64_t key;
            ~SExamined() {
                std::unique_lock<std::shared_mutex> lock(context->devices_mutex_);
                context->examining_.erase(key);
            }
        } examined{this, key};
        if (!old_base.empty() || !old_location.empty()) {
            // A device restarted on another port or address announces the
            // new place and said no goodbye at the old one (killed, its
            // power cut): every address of its record leads nowhere. While
            // the old place still takes a connection the announcement is one
            // of a second address of it, and the record stays.
            if (TakesConnections(old_base, kMovedProbeMs)) return;
            if (oxalcp::CLog* log = util::GetLogger())
                log->information("UPNP", "device %s moved from %s to %s", udn.c_str(),
                                 old_location.c_str(), location);
            DeviceGone(key);
        }
        std::shared_ptr<SUpnpDeviceDesc> desc =
            GetDescription(location, UpnpDiscovery_get_Expires(event));
        if (desc == nullptr) return;
        IXML_Node* root = upnp::DescriptionRoot(desc->document);
        if (root == nullptr) return;
        const char* type_text = UpnpDiscovery_get_DeviceType_cstr(event);
        if (type_text == nullptr || type_text[0] == '\0') {
            type_text = upnp::ElementText(
                upnp::ChildElement(upnp::ChildElement(root, "device"), "deviceType"));
        }
        const int32_t type = upnp::DeviceTypeOf(type_text);
        std::vector<std::string> embedded;
        for (const upnp::SEmbeddedDevice& inner : upnp::ListEmbeddedMediaDevices(desc->document)) {
            if (IsKnown(KeyOf(inner.udn))) continue;
            if (AddDevice(inner.type, inner.udn, inner.holder, location, desc->document, {})) {
                embedded.push_back(inner.udn);
            }
        }
        if ((type != upnp::kDeviceOther || !embedded.empty()) && !IsKnown(key)) {
            AddDevice(type, udn, root, location, desc->document, std::move(embedded));
        }
    }

    void DeviceGone(uint64_t key) {
        std::string udn;
        int32_t type = upnp::kDeviceOther;
        {
            std::unique_lock<std::shared_mutex> lock(devices_mutex_);
            auto found = devices_.find(key);
            if (found != devices_.end()) {
                type = found->second->type;
                udn = found->second->udn;
            }
            RemoveLocked(key, 0);
        }
        // Told outside the lock: the player's handler only posts.
        if (type == upnp::kDeviceServer || type == upnp::kDeviceRenderer) {
            upnp::NotifyServerPresence(udn, type, false);
        }
    }

    void RemoveLocked(uint64_t key, int depth) {
        auto found = devices_.find(key);
        if (found == devices_.end() || depth > 8) return;
        std::unique_ptr<upnp::SDevice> device = std::move(found->second);
        devices_.erase(found);
        for (const std::string& inner : device->embedded) RemoveLocked(KeyOf(inner), depth + 1);
    }

    void EventReceived(const UpnpEvent* event) {
        const char* sid = UpnpEvent_get_SID_cstr(event);
        IXML_Document* changes = UpnpEvent_get_ChangedVariables(event);
        if (sid == nullptr || changes == nullptr) return;
        std::shared_lock<std::shared_mutex> lock(devices_mutex_);
        for (auto& [key, device] : devices_) {
            for (auto& service : device->services) {
                if (service->subscription_id != sid) continue;
                if (service->kind == upnp::kServiceRenderingControl) {
                    OnLastChange(*device, *service, changes);
                    return;
                }
                if (service->kind != upnp::kServiceContentDirectory) return;
                if (OnPropertySet(*device, *service, changes, UpnpEvent_get_EventKey(event) == 0)) {
                    upnp::NotifyServerContentChanged(key);
                }
                return;
            }
        }
    }
};

namespace {
std::mutex g_interface_mutex;
std::string g_interface_name;  // under g_interface_mutex
}  // namespace

std::string upnp::PickLocalAddress(const std::vector<SLocalInterface>& interfaces,
                                   const std::string& wanted) {
    if (!wanted.empty()) {
        for (const SLocalInterface& i : interfaces) {
            if (i.name == wanted && !i.ipv4.empty()) return i.ipv4;
        }
    }
    for (const SLocalInterface& i : interfaces) {
        if (i.up && !i.loopback && !i.ipv4.empty()) return i.ipv4;
    }
    return "127.0.0.1";
}

namespace {

bool IsStreamPath(const char* name) {
    return name != nullptr && std::strncmp(name, "/cli/", 5) == 0;
}

// A reader's handle: the file it holds a reference to, and its place in the
// stream.
struct SStreamReader {
    uint32_t tag;  // kStreamTag: the web callbacks share one handle type with the own devices
    ovix::auto_deref_ptr<upnp::CUpnpFile> file;
    upnp::CUpnpFile::SReader place;
};
constexpr uint32_t kStreamTag = 0x434c4931;

// A handle the web server holds: a stream reader, or a reader of the own
// devices' documents and icons.
struct SWebHandle {
    bool stream;
    void* reader;
};

}  // namespace

void CUPnP::RegisterStreamHandlers() {
    UpnpVirtualDir_set_GetInfoCallback(
        [](const char* name, UpnpFileInfo* info, const void* cookie) {
            auto* self = static_cast<CUPnP*>(const_cast<void*>(cookie));
            std::string type;
            std::string features;
            if (upnp::srv::IsDevicePath(name)) {
                int64_t length = 0;
                int64_t modified = 0;
                if (!upnp::srv::GetDeviceFileInfo(name, length, type, modified)) return -1;
                UpnpFileInfo_set_FileLength(info, length);
                UpnpFileInfo_set_LastModified(info, static_cast<time_t>(modified));
                UpnpFileInfo_set_IsDirectory(info, 0);
                UpnpFileInfo_set_IsReadable(info, 1);
                UpnpFileInfo_set_ContentType(info, type.c_str());
                return 0;
            }
            // Exactly "/cli/" with its slash: "/cli" alone or "/CLI/" is no stream.
            int64_t length = 0;
            if (self == nullptr || !IsStreamPath(name) ||
                !self->GetStreamHeaders(type, features, length)) {
                return -1;
            }
            // libupnp opens the file only after the headers went out: a stream
            // that cannot be opened is refused here.
            std::shared_ptr<Context> context = self->GetContext();
            if (context == nullptr || !context->stream_file_->IsBound()) return -1;
            UpnpFileInfo_set_FileLength(info, length);
            UpnpFileInfo_set_LastModified(info, std::time(nullptr));
            UpnpFileInfo_set_IsDirectory(info, 0);
            UpnpFileInfo_set_IsReadable(info, 1);
            if (type.empty()) type = "audio/*";
            UpnpFileInfo_set_ContentType(info, type.c_str());
            // The DLNA lines go out as header lines of their own rather than
            // inside the content type, where a line break would be sent as text.
            std::string headers;
            if (!features.empty()) headers = "contentFeatures.dlna.org: " + features + "\r\n";
            headers += "transferMode.dlna.org: Streaming\r\n";
            UpnpFileInfo_set_ExtraHeaders(info, headers.c_str());
            PostStreamWatchdog();
            return 0;
        });
    UpnpVirtualDir_set_OpenCallback(
        [](const char* name, enum UpnpOpenFileMode mode, const void* cookie) -> UpnpWebFileHandle {
            auto* self = static_cast<CUPnP*>(const_cast<void*>(cookie));
            if (mode != UPNP_READ) return nullptr;
            if (upnp::srv::IsDevicePath(name)) {
                void* reader = upnp::srv::OpenDeviceFile(name);
                return reader != nullptr ? new SWebHandle{false, reader} : nullptr;
            }
            if (self == nullptr || !IsStreamPath(name)) return nullptr;
            // Any name under "/cli/" is the one stream.
            PostStreamWatchdog();
            std::shared_ptr<Context> context = self->GetContext();
            if (context == nullptr || !context->stream_file_->IsBound()) return nullptr;
            // Only a reader that gets the file counts: one refused here gets
            // no handle, so no close would ever take it off again.
            auto file = ovix::auto_deref_ptr<upnp::CUpnpFile>::shared(context->stream_file_.get());
            context->last_open_ms_.store(util::SteadyMs());
            context->open_streams_.fetch_add(1);
            return new SWebHandle{true, new SStreamReader{kStreamTag, std::move(file),
                                                          context->stream_file_->OpenReader()}};
        });
    UpnpVirtualDir_set_ReadCallback(
        [](UpnpWebFileHandle handle, char* buffer, size_t length, const void*) -> int {
            auto* web = static_cast<SWebHandle*>(handle);
            if (web == nullptr) return -1;
            if (!web->stream) return upnp::srv::ReadDeviceFile(web->reader, buffer, length);
            auto* reader = static_cast<SStreamReader*>(web->reader);
            const uint32_t want = static_cast<uint32_t>(std::min<size_t>(length, 1u << 24));
            return static_cast<int>(reader->file->ReadFor(reader->place, buffer, want));
        });
    UpnpVirtualDir_set_WriteCallback(
        [](UpnpWebFileHandle, char*, size_t, const void*) -> int { return -1; });
    UpnpVirtualDir_set_SeekCallback(
        [](UpnpWebFileHandle handle, off_t offset, int origin, const void*) -> int {
            auto* web = static_cast<SWebHandle*>(handle);
            if (web == nullptr) return -1;
            if (!web->stream) return upnp::srv::SeekDeviceFile(web->reader, offset, origin);
            // A live stream has no place to go but where it is.
            return offset == 0 && origin != SEEK_END ? 0 : -1;
        });
    UpnpVirtualDir_set_CloseCallback([](UpnpWebFileHandle handle, const void* cookie) -> int {
        auto* web = static_cast<SWebHandle*>(handle);
        if (web == nullptr) return -1;
        if (!web->stream) {
            upnp::srv::CloseDeviceFile(web->reader);
            delete web;
            return 0;
        }
        auto* reader = static_cast<SStreamReader*>(web->reader);
        delete web;
        auto* self = static_cast<CUPnP*>(const_cast<void*>(cookie));
        if (std::shared_ptr<Context> context = self != nullptr ? self->GetContext() : nullptr) {
            if (context->stream_file_.get() == reader->file.get())
                context->open_streams_.fetch_sub(1);
        }
        PostStreamWatchdog();
        delete reader;  // and its reference to the file
        return 0;
    });
    if (UpnpAddVirtualDir("/cli", this, nullptr) != UPNP_E_SUCCESS) {
        util::LogWarning("UPNP", "control point: the stream path could not be served");
    }
}

upnp::CUpnpFile* CUPnP::AcquireStreamFile() {
    std::shared_ptr<Context> context = GetContext();
    if (context == nullptr) return nullptr;
    context->stream_file_->AddRef();
    return context->stream_file_.get();
}

void CUPnP::SetStreamRecord(const upnp::SProtocolInfo* record, int64_t length) {
    std::shared_ptr<Context> context = GetContext();
    if (context == nullptr) return;
    std::lock_guard<std::mutex> lock(context->stream_mutex_);
    context->streaming_ = record != nullptr;
    context->stream_length_ = length;
    context->stream_record_ = record != nullptr ? *record : upnp::SProtocolInfo();
}

bool CUPnP::GetStreamHeaders(std::string& content_type, std::string& features) {
    int64_t length = 0;
    return GetStreamHeaders(content_type, features, length);
}

bool CUPnP::GetStreamHeaders(std::string& content_type, std::string& features, int64_t& length) {
    std::shared_ptr<Context> context = GetContext();
    if (context == nullptr) return false;
    std::lock_guard<std::mutex> lock(context->stream_mutex_);
    if (!context->streaming_) return false;
    content_type = context->stream_record_.GetContentType();
    features = context->stream_record_.GetDlnaFeatures();
    length = context->stream_length_;
    return true;
}

int CUPnP::OpenStreamCount() {
    std::shared_ptr<Context> context = GetContext();
    return context != nullptr ? context->open_streams_.load() : 0;
}

int64_t CUPnP::StreamReadIdleMs() {
    std::shared_ptr<Context> context = GetContext();
    if (context == nullptr || context->open_streams_.load() == 0) return -1;
    const int64_t last = std::max(context->stream_file_->ReadTime(), context->last_open_ms_.load());
    return std::max<int64_t>(0, util::SteadyMs() - last);
}

void upnp::SetLocalInterfaceName(const std::string& name) {
    std::lock_guard<std::mutex> lock(g_interface_mutex);
    g_interface_name = name;
}

std::string upnp::GetLocalInterfaceName() {
    std::lock_guard<std::mutex> lock(g_interface_mutex);
    return g_interface_name;
}

std::string upnp::GetLocalAddressText() {
    std::vector<SLocalInterface> interfaces;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
            if (a->ifa_name == nullptr || a->ifa_addr == nullptr ||
                a->ifa_addr->sa_family != AF_INET)
                continue;
            char text[INET_ADDRSTRLEN] = {};
            const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
            if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) == nullptr) continue;
            interfaces.push_back({a->ifa_name, (a->ifa_flags & IFF_UP) != 0,
                                  (a->ifa_flags & IFF_LOOPBACK) != 0, text});
        }
        freeifaddrs(list);
    }
    return PickLocalAddress(interfaces, GetLocalInterfaceName());
}

CUPnP::CUPnP() { auto_connect_.max_load_factor(1.0f); }

CUPnP::~CUPnP() { Stop(true); }

std::shared_ptr<CUPnP::Context> CUPnP::GetContext() {
    std::lock_guard<std::mutex> lock(context_mutex_);
    return context_;
}

bool CUPnP::IsRunning() { return GetContext() != nullptr; }

bool CUPnP::Start() { return Start(upnp::GetLocalAddressText()); }

bool CUPnP::Start(const std::string& address) {
    std::lock_guard<std::mutex> lock(mutex_);
    return StartLocked(address);
}

bool CUPnP::StartLocked(const std::string& address) {
    if (context_ != nullptr && context_->client_registered_) return true;
    // A detached stop's end, when one is pending or runs, before the new
    // client begins.
    upnp::RunPendingStop();
    if (context_ == nullptr) {
        auto context = std::make_shared<Context>(this);
        std::lock_guard<std::mutex> lock(context_mutex_);
        context_ = std::move(context);
    }
    // libupnp 1.8 names an interface in UpnpInit2; the address form is
    // UpnpInit.
    int code = UpnpInit(address.c_str(), kPort);
    if (code != UPNP_E_SUCCESS) {
        const std::string failure = address + " " + std::to_string(code);
        if (failure != start_failure_) {
            start_failure_ = failure;
            util::LogWarning(
                "UPNP", "control point: start on %s:%u failed (%d, %s)%s", address.c_str(), kPort,
                code, UpnpGetErrorMessage(code),
                code == UPNP_E_SOCKET_BIND
                    ? ": another program (or player) holds the port; UPnP stays off until it is "
                      "free"
                    : "");
        }
        StopLocked();
        return false;
    }
    start_failure_.clear();
    UpnpSetMaxContentLength(0x1400000);
    RegisterStreamHandlers();
    code = UpnpRegisterClient(
        [](Upnp_EventType type, const void* event, void* cookie) {
            return OnUpnpEvent(static_cast<int>(type), event, cookie);
        },
        this, &context_->client_);
    if (code != UPNP_E_SUCCESS) {
        util::LogWarning("UPNP", "control point: client registration failed (%d)", code);
        StopLocked();
        return false;
    }
    context_->client_registered_ = true;
    if (oxalcp::CLog* log = util::GetLogger()) {
        log->information("UPNP", "control point on %s:%u", address.c_str(), kPort);
    }
    // The address check and the searches repeat on the player's schedule.
    if (upnp::StartSchedulePoster poster = g_schedule_poster.load(std::memory_order_acquire))
        poster();
    return true;
}

namespace {

// Shuts down the connections peers made to the web server on `port` (the
// listener itself has no peer) that are not shut down already; answers how
// many.
int ShutDownWebServerConnections(unsigned short port) {
    if (port == 0) return 0;
    return util::ShutDownOwnSockets([port](int socket) {
        int type = 0;
        socklen_t type_length = sizeof type;
        tcp_info info{};
        socklen_t info_length = sizeof info;
        sockaddr_storage local{}, peer{};
        socklen_t local_length = sizeof local, peer_length = sizeof peer;
        if (::getsockopt(socket, SOL_SOCKET, SO_TYPE, &type, &type_length) != 0 ||
            type != SOCK_STREAM ||
            ::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &info_length) != 0 ||
            (info.tcpi_state != TCP_ESTABLISHED && info.tcpi_state != TCP_CLOSE_WAIT) ||
            ::getsockname(socket, reinterpret_cast<sockaddr*>(&local), &local_length) != 0 ||
            ::getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &peer_length) != 0)
            return false;
        if (local.ss_family == AF_INET)
            return ntohs(reinterpret_cast<const sockaddr_in&>(local).sin_port) == port;
        if (local.ss_family == AF_INET6)
            return ntohs(reinterpret_cast<const sockaddr_in6&>(local).sin6_port) == port;
        return false;
    });
}

// Ends the client of a context taken out of the front: unregisters it (which
// unsubscribes from every server, one request each), then UpnpFinish, which
// waits for the web server's connections (those a peer holds silent are shut
// down meanwhile) and libupnp's own threads. The caller holds g_finish_mutex.
void FinishClient(CUPnP::Context& context) {
    // The renderers' sessions still waiting for an answer use the client:
    // they end first (the context is out of the front, so they ask nothing
    // more). The own devices' end, when their stop left it pending, goes
    // before the instance's.
    upnp::EndRendererSessions();
    upnp::srv::RunPendingDeviceStop();
    if (context.client_registered_) {
        UpnpUnRegisterClient(context.client_);
        context.client_registered_ = false;
    }
    // A peer may open a connection to the web server and say nothing on it
    // (minidlna does with the event connection of a subscription): libupnp's
    // worker reads it until its own half-minute bound, and UpnpFinish waits
    // for every worker. Shut down, such a read ends at once. Swept until the
    // end is done, since a peer may still connect until the listener closes.
    const unsigned short port = UpnpGetServerPort();
    std::mutex sweep_mutex;
    std::condition_variable sweep_done;
    bool finished = false;
    int cut = 0;
    std::thread sweeper([&] {
        std::unique_lock<std::mutex> lock(sweep_mutex);
        do {
            cut += ShutDownWebServerConnections(port);
        } while (
            !sweep_done.wait_for(lock, std::chrono::milliseconds(50), [&] { return finished; }));
    });
    UpnpFinish();
    {
        std::lock_guard<std::mutex> lock(sweep_mutex);
        finished = true;
    }
    sweep_done.notify_one();
    sweeper.join();
    if (cut > 0) {
        if (oxalcp::CLog* log = util::GetLogger())
            log->information("UPNP", "control point: %d held connection%s ended at its stop", cut,
                             cut == 1 ? "" : "s");
    }
}

}  // namespace

void upnp::SetStopPoster(StopPoster poster) {
    g_stop_poster.store(poster, std::memory_order_release);
}

bool upnp::PostPendingStop() {
    const upnp::StopPoster poster = g_stop_poster.load(std::memory_order_acquire);
    if (poster == nullptr) return false;
    poster();
    return true;
}

void upnp::RunPendingStop() {
    upnp::srv::RunPendingDeviceStop();
    std::lock_guard<std::mutex> finishing(g_finish_mutex);
    std::shared_ptr<CUPnP::Context> context;
    {
        std::lock_guard<std::mutex> lock(g_pending_mutex);
        context.swap(g_pending);
    }
    if (context == nullptr) return;
    const int64_t began = util::SteadyMs();
    FinishClient(*context);
    // Destroyed here, or by the last Browse still holding it.
    context.reset();
    g_stopping.store(false, std::memory_order_release);
    if (oxalcp::CLog* log = util::GetLogger())
        log->information("UPNP", "control point: stopped (its end took %lld ms)",
                         static_cast<long long>(util::SteadyMs() - began));
}

bool CUPnP::IsStopping() { return g_stopping.load(std::memory_order_acquire); }

void CUPnP::Stop(bool lock) {
    if (lock) {
        std::lock_guard<std::mutex> guard(mutex_);
        StopLocked();
    } else {
        StopLocked();
    }
}

void CUPnP::StopDetached() {
    std::lock_guard<std::mutex> guard(mutex_);
    std::shared_ptr<Context> context = DetachLocked();
    if (context == nullptr) return;
    const upnp::StopPoster poster = g_stop_poster.load(std::memory_order_acquire);
    {
        std::lock_guard<std::mutex> lock(g_pending_mutex);
        // A start ran every earlier end before this context began: none is
        // left to replace.
        g_pending = std::move(context);
        g_stopping.store(true, std::memory_order_release);
    }
    if (oxalcp::CLog* log = util::GetLogger())
        log->information("UPNP", "control point: stopping%s",
                         poster != nullptr ? " on a thread of its own" : "");
    if (poster != nullptr)
        poster();
    else
        upnp::RunPendingStop();
}

std::shared_ptr<CUPnP::Context> CUPnP::DetachLocked() {
    if (context_ == nullptr) return nullptr;
    // The own devices live on this libupnp instance: their end goes first
    // in the client's.
    upnp::srv::DetachDevices();
    std::shared_ptr<Context> context;
    {
        std::lock_guard<std::mutex> lock(context_mutex_);
        context.swap(context_);
    }
    return context;
}

void CUPnP::StopLocked() {
    // An end handed off before comes first: libupnp has one client.
    upnp::RunPendingStop();
    std::shared_ptr<Context> context = DetachLocked();
    if (context == nullptr) return;
    std::lock_guard<std::mutex> finishing(g_finish_mutex);
    FinishClient(*context);
    // Destroyed here, or by the last Browse still holding it.
}

namespace upnp {
void SetDeferredSearchPoster(SearchPoster poster) {
    g_search_poster.store(poster, std::memory_order_release);
}
int64_t AnnouncedStreamLength(int32_t mode, bool chromecast) {
    if (chromecast || mode == 0) return 9223372036854775743LL;  // 0x7FFFFFFFFFFFFFBF
    if (mode == 1) return 2147483583;                           // 0x7FFFFFBF
    if (mode == 3) return kStreamLengthChunked;
    return kStreamLengthUntilClose;
}

static_assert(kStreamLengthChunked == UPNP_USING_CHUNKED);
static_assert(kStreamLengthUntilClose == UPNP_UNTIL_CLOSE);

void SetStreamWatchdogPoster(StreamWatchdogPoster poster) {
    g_watchdog_poster.store(poster, std::memory_order_release);
}
void SetStartSchedulePoster(StartSchedulePoster poster) {
    g_schedule_poster.store(poster, std::memory_order_release);
}
}  // namespace upnp

void CUPnP::Search(bool deferred, uint32_t kinds, int mx) {
    if (kinds == 0) return;
    if (deferred) {
        if (upnp::SearchPoster poster = g_search_poster.load(std::memory_order_acquire)) {
            poster(kinds, mx);
        } else {
            util::LogUnavailableOnce("UPNP", "deferred search without a background task");
        }
        return;
    }
    // Held around the context check and the sends: a Stop meanwhile would
    // free the context the searches use.
    std::lock_guard<std::mutex> lock(mutex_);
    if (context_ == nullptr || !context_->client_registered_) return;
    if (kinds & kSearchRenderers) {
        UpnpSearchAsync(context_->client_, mx, "urn:schemas-upnp-org:device:MediaRenderer:1", this);
    }
    if (kinds & kSearchServers) {
        UpnpSearchAsync(context_->client_, mx, "urn:schemas-upnp-org:device:MediaServer:1", this);
    }
    UpnpSearchAsync(context_->client_, mx, "urn:schemas-upnp-org:device:ZonePlayer:1", this);
}

int CUPnP::OnUpnpEvent(int event_type, const void* event, void* cookie) {
    auto* self = static_cast<CUPnP*>(cookie);
    const std::shared_ptr<Context> context = self != nullptr ? self->GetContext() : nullptr;
    if (context == nullptr || event == nullptr) return 0;
    switch (static_cast<Upnp_EventType>(event_type)) {
        case UPNP_DISCOVERY_ADVERTISEMENT_ALIVE:
        case UPNP_DISCOVERY_SEARCH_RESULT: {
            const auto* discovery = static_cast<const UpnpDiscovery*>(event);
            if (UpnpDiscovery_get_ErrCode(discovery) != UPNP_E_SUCCESS) return 0;
            // The player's own renderer and server are not offered to it.
            if (upnp::srv::IsOwnDevice(UpnpDiscovery_get_DeviceID_cstr(discovery))) return 0;
            context->DeviceFound(discovery);
            return 0;
        }
        case UPNP_DISCOVERY_ADVERTISEMENT_BYEBYE: {
            const auto* discovery = static_cast<const UpnpDiscovery*>(event);
            if (UpnpDiscovery_get_ErrCode(discovery) != UPNP_E_SUCCESS) return 0;
            const char* udn = UpnpDiscovery_get_DeviceID_cstr(discovery);
            if (udn != nullptr) context->DeviceGone(ParseDeviceKey(udn));
            return 0;
        }
        case UPNP_EVENT_RECEIVED:
            context->EventReceived(static_cast<const UpnpEvent*>(event));
            return 0;
        case UPNP_CONTROL_ACTION_COMPLETE: {
            const auto* complete = static_cast<const UpnpActionComplete*>(event);
            context->ActionCompleted(complete);
            // libupnp 1.8 hands both documents of an asynchronous action to
            // the callback and frees neither.
            ixmlDocument_free(UpnpActionComplete_get_ActionResult(complete));
            ixmlDocument_free(UpnpActionComplete_get_ActionRequest(complete));
            return 0;
        }
        case UPNP_EVENT_AUTORENEWAL_FAILED:
        case UPNP_EVENT_SUBSCRIPTION_EXPIRED:
            context->Resubscribe(
                UpnpEventSubscribe_get_SID_cstr(static_cast<const UpnpEventSubscribe*>(event)));
            return 0;
        default:
            return 0;
    }
}

uint64_t CUPnP::ParseDeviceKey(const char* udn) {
    return udn != nullptr ? util::Crc64Hash(udn, std::strlen(udn)) : 0;
}

uint64_t CUPnP::FindDeviceKey(const char* udn) {
    const std::shared_ptr<Context> context = GetContext();
    if (udn == nullptr || context == nullptr) return 0;
    const uint64_t key = ParseDeviceKey(udn);
    std::shared_lock<std::shared_mutex> devices(context->devices_mutex_);
    return context->devices_.count(key) != 0 ? key : 0;
}

bool CUPnP::GetDeviceId(uint64_t key, std::string& out) {
    const std::shared_ptr<Context> context = GetContext();
    if (key == 0 || context == nullptr) return false;
    const Context::SLockedDevice device = context->FindDevice(key);
    if (!device) return false;
    out = device->udn;
    return true;
}

bool CUPnP::GetDeviceName(uint64_t key, std::string& out) {
    const std::shared_ptr<Context> context = GetContext();
    if (key == 0 || context == nullptr) return false;
    const Context::SLockedDevice device = context->FindDevice(key);
    if (!device) return false;
    out = device->friendly_name;
    return true;
}

std::vector<upnp::SDeviceRow> CUPnP::GetDeviceRows(int kind) {
    std::vector<upnp::SDeviceRow> rows;
    const std::shared_ptr<Context> context = GetContext();
    if (context == nullptr) return rows;
    const int32_t wanted = kind == 0 ? upnp::kDeviceRenderer : upnp::kDeviceServer;
    std::shared_lock<std::shared_mutex> devices(context->devices_mutex_);
    for (const auto& [key, device] : context->devices_) {
        if (device->type == wanted) rows.push_back(upnp::MakeDeviceRow(*device, 0));
    }
    return rows;
}

bool CUPnP::GetFormatNames(uint64_t key, std::vector<std::string>& out) {
    if (key == 0) {
        const std::vector<std::string>& names = upnp::OutputFormatNames();
        out.insert(out.end(), names.begin(), names.end());
        return true;
    }
    std::shared_ptr<Context> context = GetContext();
    if (context == nullptr) return false;
    const Context::SLockedDevice device = context->FindDevice(key);
    if (!device) return false;
    upnp::AppendFormatNames(device->formats, out);
    return true;
}

bool CUPnP::GetRendererFormat(uint64_t key, const char* encoder_key, upnp::SProtocolInfo& out) {
    const char* format = upnp::FormatKeyOfEncoder(encoder_key);
    if (format == nullptr) return false;
    std::shared_ptr<Context> context = GetContext();
    if (context == nullptr) return false;
    const Context::SLockedDevice device = context->FindDevice(key);
    if (!device) return false;
    auto record = device->formats.find(format);
    if (record == device->formats.end()) return false;
    out = record->second;
    return !out.content_format.empty();
}

bool CUPnP::SetAVTransportURI(uint64_t key, uint32_t instance, const std::string& url,
                              const upnp::SStreamInfo& info, bool wait) {
    std::shared_ptr<Context> context = GetContext();
    if (context == nullptr) return false;
    std::string metadata;
    if (!upnp::BuildTransportMetadata(
            info, url, util::Texts().GetLocalizedText("LBL__PLL_STREAMING"), metadata)) {
        return false;
    }
    return context->TransportAction(key, upnp::kServiceAVTransport, "SetAVTransportURI",
                                    {{"InstanceID", std::to_string(instance)},
                                     {"CurrentURI", url},
                                     {"CurrentURIMetaData", metadata}},
                                    wait);
}

bool CUPnP::Play(uint64_t key, uint32_t instance, int speed, bool wait) {
    std::shared_ptr<Context> context = GetContext();
    if (context == nullptr) return false;
    return context->TransportAction(
        key, upnp::kServiceAVTransport, "Play",
        {{"InstanceID", std::to_string(instance)}, {"Speed", std::to_string(speed)}}, wait);
}

bool CUPnP::StopTransport(uint64_t key, uint32_t instance, bool wait) {
    std::shared_ptr<Context> context = GetContext();
    if (context == nullptr) return false;
    return context->TransportAction(key, upnp::kServiceAVTransport, "Stop",
                                    {{"InstanceID", std::to_string(instance)}}, wait);
}

bool CUPnP::PrepareForConnection(uint64_t key, const std::string& protocol_info,
                                 const std::string& peer_manager, int32_t peer_connection,
                                 const std::string& direction, int32_t& connection,
                                 int32_t& transport, int32_t& rendering) {
    std::shared_ptr<Context> context = GetContext();
    if (context == nullptr) return false;
    const Context::Args args = {{"RemoteProtocolInfo", protocol_info},
                                {"PeerConnectionManager", peer_manager},
                                {"PeerConnectionID", std::to_string(peer_connection)},
                                {"Direction", direction}};
    const Context::SLockedDevice held = context->FindDevice(key);
    if (!held) return false;
    const upnp::SDevice& device = *held;
    IXML_Document* answer = nullptr;
    const int code =
        context->SendAction(device, device.FindService(upnp::kServiceConnectionManager),
                            "PrepareForConnection", &args, &answer);
    if (code == UPNP_E_SUCCESS && answer != nullptr) {
        for (auto [name, out] : {std::pair<const char*, int32_t*>{"ConnectionID", &connection},
                                 {"AVTransportID", &transport},
                                 {"RcsID", &rendering}}) {
            std::string text;
            if (!Context::AnswerText(answer, name, text)) continue;
            char* end = nullptr;
            const long value = std::strtol(text.c_str(), &end, 10);
            if (end != text.c_str() && value >= INT32_MIN && value <= INT32_MAX) {
                *out = static_cast<int32_t>(value);
            }
        }
    }
    if (answer != nullptr) ixmlDocument_free(answer);
    return code == UPNP_E_SUCCESS;
}

bool CUPnP::ConnectionComplete(uint64_t key, int32_t connection) {
    std::shared_ptr<Context> context = GetContext();
    if (context == nullptr) return false;
    return context->TransportAction(key, upnp::kServiceConnectionManager, "ConnectionComplete",
                                    {{"ConnectionID", std::to_string(connection)}}, true);
}

bool CUPnP::GetVolume(uint64_t key, uint32_t instance, float& out) {
    std::shared_ptr<Context> context = GetContext();
    return context != nullptr && context->GetVolume(key, instance, out);
}

bool CUPnP::GetKnownVolume(uint64_t key, float& out) {
    std::shared_ptr<Context> context = GetContext();
    return context != nullptr && context->GetKnownVolume(key, out);
}

bool CUPnP::SetVolume(uint64_t key, uint32_t instance, float volume) {
    std::shared_ptr<Context> context = GetContext();
    return context != nullptr && context->SetVolume(key, instance, volume);
}

void CUPnP::SetActiveRenderer(uint64_t key, uint32_t rendering_instance) {
    std::shared_ptr<Context> context = GetContext();
    if (context == nullptr) return;
    context->active_rendering_instance_.store(rendering_instance);
    context->active_key_.store(key);
}

uint64_t CUPnP::ActiveRenderer() {
    std::shared_ptr<Context> context = GetContext();
    return context != nullptr ? context->active_key_.load() : 0;
}

bool CUPnP::HasRendererSession() {
    std::shared_ptr<Context> context = GetContext();
    if (context == nullptr) return false;
    const uint64_t key = context->active_key_.load();
    std::shared_lock<std::shared_mutex> devices(context->devices_mutex_);
    return key != 0 && context->devices_.count(key) != 0;
}

bool CUPnP::CheckAddress() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (GetContext() == nullptr) return false;
    const char* served = UpnpGetServerIpAddress();
    if (served == nullptr || served[0] == '\0') return false;
    bool live = false;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    for (ifaddrs* a = list; a != nullptr && !live; a = a->ifa_next) {
        if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET) continue;
        if ((a->ifa_flags & IFF_UP) == 0) continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) == nullptr) continue;
        live = std::strcmp(text, served) == 0;
    }
    freeifaddrs(list);
    return live;
}

bool CUPnP::SyncVolume() {
    std::shared_ptr<Context> context = GetContext();
    if (context == nullptr) return false;
    const uint64_t key = context->active_key_.load();
    if (key == 0) return false;
    const uint32_t instance = context->active_rendering_instance_.load();
    cast::ICastHost& host = cast::CastHost();
    float renderer = 0.0f;
    if (context->GetVolume(key, instance, renderer)) {
        const int32_t limit = host.OutputVolumeLimit();
        const float player = host.NetworkOutputVolume();
        // The renderer's own volume is already on its scale; only the
        // player's is mapped onto it.
        const float target =
            host.ReplaceDeviceVolume() ? cast::PlayerToDeviceVolume(player, limit) : renderer;
        if (std::fabs(target - renderer) > 1e-6f * std::max(std::fabs(renderer), 1e-6f)) {
            context->SetVolume(key, instance, target);
        }
        const float back = cast::DeviceToPlayerVolume(target, limit);
        if (std::fabs(back - player) > 1e-6f * std::max(std::fabs(player), 1e-6f)) {
            host.QueueSetVolume(static_cast<int32_t>(back * 10000.0f), 1);
        }
    } else {
        // A volume that could not be read is not a volume of 0: both sides
        // keep theirs.
        util::LogWarning("UPNP", "renderer volume unknown; the player's volume is kept");
    }
    context->SubscribeRenderer(key);
    return true;
}

// The renderer the output plays to now, 0 when none.
uint64_t CUPnP::GetSessionKey() { return ActiveRenderer(); }

bool CUPnP::GetDeviceProperties(uint64_t key, std::string& title,
                                std::vector<upnp::SPropertyRow>& rows) {
    const std::shared_ptr<Context> context = GetContext();
    if (context == nullptr) return false;
    const Context::SLockedDevice device = context->FindDevice(key);
    if (!device) return false;
    title = device->friendly_name;
    std::vector<upnp::SPropertyRow> made = upnp::MakePropertyRows(*device);
    rows.insert(rows.end(), std::make_move_iterator(made.begin()),
                std::make_move_iterator(made.end()));
    return true;
}

void CUPnP::DropIdleDevices() {
    if (const std::shared_ptr<Context> context = GetContext()) context->DropAll();
}

int CUPnP::Browse(uint64_t key, const std::string& object_id, upnp::BrowseResultRef& out) {
    out.reset();
    const std::shared_ptr<Context> context = GetContext();
    if (context == nullptr) return upnp::kUpnpMissing;
    // The shared lock is held for the whole Browse, so a byebye of the same
    // server waits until it ends.
    const Context::SLockedDevice held = context->FindDevice(key);
    if (!held) return upnp::kUpnpMissing;
    upnp::SDevice& device = *held;
    if (upnp::BrowseResultRef cached = device.caches.GetBrowseResult(object_id)) {
        out = std::move(cached);
        return 0;
    }
    const upnp::SService* cds = device.FindService(upnp::kServiceContentDirectory);
    if (cds == nullptr) return upnp::kUpnpMissing;
    // The pages go by the control point's own POST on one connection; an
    // answer it does not read, and a control address that is not plain
    // http, go through libupnp.
    std::unique_ptr<upnp::CSoapBrowser> own;
    if (own_browse_requests_ && upnp::StartsWithNoCase(cds->controlURL.c_str(), "http://"))
        own = std::make_unique<upnp::CSoapBrowser>(cds->controlURL, cds->serviceType);
    auto fetch = [&](uint32_t start, uint32_t count, upnp::SBrowsePage& page) {
        if (own != nullptr) {
            bool unread = false;
            const int code = own->Fetch(object_id, start, count, page, unread);
            if (!unread) {
                if (code == 0) ++own_browse_pages_;
                return code;
            }
        }
        const std::vector<std::pair<std::string, std::string>> args = {
            {"ObjectID", object_id},
            {"BrowseFlag", "BrowseDirectChildren"},
            {"Filter", "*"},
            {"StartingIndex", std::to_string(start)},
            {"RequestedCount", std::to_string(count)},
            {"SortCriteria", ""},
        };
        IXML_Document* answer = nullptr;
        const int code = context->SendAction(device, cds, "Browse", &args, &answer);
        if (code != UPNP_E_SUCCESS) {
            if (answer != nullptr) ixmlDocument_free(answer);
            return code;
        }
        const bool ok = upnp::ReadBrowseResponse(answer, page);
        if (answer != nullptr) ixmlDocument_free(answer);
        return ok ? 0 : upnp::kUpnpMissing;
    };
    upnp::BrowseResultRef result;
    const int code = upnp::BrowseAllPages(fetch, result);
    if (code != 0) return code;
    // A listing cut short is not kept: the next Browse asks the server
    // again, which may answer whole by then.
    if (!result->CutShort()) device.caches.PutBrowseResult(object_id, result);
    out = std::move(result);
    return 0;
}

bool CUPnP::ResolveContainerPath(uint64_t key, const std::string& path, std::string& object_id,
                                 bool* cut_short) {
    if (cut_short != nullptr) *cut_short = false;
    const std::shared_ptr<Context> context = GetContext();
    if (context == nullptr) return false;
    // The caches are reached under the shared lock; each Browse takes its
    // own.
    auto with_caches = [&](auto&& use) {
        const Context::SLockedDevice device = context->FindDevice(key);
        if (!device) return false;
        use(device->caches);
        return true;
    };
    bool cached = false;
    if (!with_caches(
            [&](upnp::CBrowseCaches& caches) { cached = caches.GetPathId(path, object_id); })) {
        return false;
    }
    if (cached) return !object_id.empty();
    std::string current = "0";
    std::string walked;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = path.find('/', start);
        const std::string part =
            path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        std::string title;
        util::UrlDecode(title, part.data(), part.size(), false);
        walked += part;
        std::string id;
        with_caches([&](upnp::CBrowseCaches& caches) { cached = caches.GetPathId(walked, id); });
        if (!cached) {
            upnp::BrowseResultRef level;
            if (Browse(key, current, level) != 0) return false;
            const char* child = level->FindChildIdByTitle(title);
            if (child == nullptr) {
                if (cut_short != nullptr) *cut_short = level->CutShort();
                return false;
            }
            id = child;
            with_caches([&](upnp::CBrowseCaches& caches) { caches.PutPathId(walked, id); });
        }
        current = id;
        if (slash == std::string::npos) break;
        walked += '/';
        start = slash + 1;
    }
    object_id = current;
    return !object_id.empty();
}

void CUPnP::FlushUrlServerCaches(const std::string& url) {
    std::string udn, path;
    if (!upnp::ParseUpnpUrl(url, udn, path)) return;
    const std::shared_ptr<Context> context = GetContext();
    if (context == nullptr) return;
    if (const Context::SLockedDevice device = context->FindDevice(ParseDeviceKey(udn.c_str())))
        device->caches.Flush();
}

void CUPnP::SearchUrlServer(const std::string& url) {
    std::string udn, path;
    if (!upnp::ParseUpnpUrl(url, udn, path)) return;
    // Under the front mutex, as every search: Stop must not free the
    // context in the middle of the send.
    std::lock_guard<std::mutex> lock(mutex_);
    if (context_ == nullptr || !context_->client_registered_) return;
    UpnpSearchAsync(context_->client_, 0, udn.c_str(), this);
}

bool CUPnP::IsUrlServerPresent(const std::string& url) {
    std::string udn, path;
    return upnp::ParseUpnpUrl(url, udn, path) && FindDeviceKey(udn.c_str()) != 0;
}

void CUPnP::AddAutoConnect(uint64_t key) {
    std::lock_guard<std::mutex> lock(auto_connect_mutex_);
    auto_connect_.insert(key);
}

void CUPnP::ClearAutoConnect() {
    std::lock_guard<std::mutex> lock(auto_connect_mutex_);
    auto_connect_.clear();
}

void CUPnP::RemoveAutoConnect(uint64_t key) {
    std::lock_guard<std::mutex> lock(auto_connect_mutex_);
    auto_connect_.erase(key);
}

bool CUPnP::HasAutoConnect() {
    std::lock_guard<std::mutex> lock(auto_connect_mutex_);
    return !auto_connect_.empty();
}

std::vector<uint64_t> CUPnP::AutoConnectKeys() {
    std::lock_guard<std::mutex> lock(auto_connect_mutex_);
    return {auto_connect_.begin(), auto_connect_.end()};
}

bool CUPnP::IsAutoConnect(uint64_t key) {
    std::lock_guard<std::mutex> lock(auto_connect_mutex_);
    return auto_connect_.count(key) != 0;
}

}  // namespace ovix::mp
