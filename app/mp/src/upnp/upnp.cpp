#include "upnp/upnp.h"

#include <upnp.h>
#include <upnptools.h>

#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <shared_mutex>
#include <unordered_map>

#include "oxalib/oxalcp/log.h"
#include "services/app_log.h"
#include "services/seam_log.h"
#include "upnp/server_events.h"
#include "upnp/xml.h"
#include "util/ids.h"
#include "util/net_entry.h"
#include "util/url_coding.h"

namespace ovix::mp {

namespace {

template <typename... Args>
void LogUpnp(const char* format, Args... args) {
    if (oxalcp::CLog* log = util::GetLogger()) {
        log->print(oxalcp::level_warning, "UPNP", format, args...);
    }
}

uint64_t KeyOf(const std::string& udn) { return util::Crc64Hash(udn.data(), udn.size()); }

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
    explicit Context(CUPnP* owner) : owner_(owner) {}
    ~Context() { DropAll(); }

    CUPnP* owner_;
    UpnpClient_Handle client_ = -1;
    bool client_registered_ = false;

    // The accepted devices, and the keys of devices found unusable.
    mutable std::shared_mutex devices_mutex_;  // guards devices_ and rejected_
    std::map<uint64_t, std::unique_ptr<upnp::SDevice>> devices_;
    std::unordered_set<uint64_t> rejected_;

    // Descriptions by their full location text: two locations never share an
    // entry.
    std::mutex desc_mutex_;  // guards descriptions_
    std::unordered_map<std::string, std::shared_ptr<SUpnpDeviceDesc>> descriptions_;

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
            LogUpnp("description at %s could not be read", location);
            return nullptr;
        }
        std::lock_guard<std::mutex> lock(desc_mutex_);
        auto [it, inserted] = descriptions_.emplace(location, desc);
        return it->second;
    }

    int SendAction(const upnp::SDevice& device, const upnp::SService* service, const char* action,
                   const std::vector<std::pair<std::string, std::string>>* args,
                   IXML_Document** response) {
        *response = nullptr;
        if (service == nullptr) return upnp::kUpnpMissing;
        IXML_Document* request = nullptr;
        if (args == nullptr || args->empty()) {
            request = UpnpMakeAction(action, service->serviceType.c_str(), 0, nullptr);
        } else {
            for (const auto& [name, value] : *args) {
                if (UpnpAddToAction(&request, action, service->serviceType.c_str(), name.c_str(),
                                    value.c_str()) != UPNP_E_SUCCESS) {
                    if (request != nullptr) ixmlDocument_free(request);
                    return upnp::kUpnpMissing;
                }
            }
        }
        if (request == nullptr) return upnp::kUpnpMissing;
        const int code = UpnpSendAction(client_, service->controlURL.c_str(),
                                        service->serviceType.c_str(), nullptr, request, response);
        ixmlDocument_free(request);
        (void)device;
        return code;
    }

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

    bool ProbeRenderer(upnp::SDevice&) {
        // SEAM: the renderer probe comes with format negotiation; until then
        // no renderer is accepted.
        util::LogSeamOnce("UPNP", "renderer probe");
        return false;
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
            LogUpnp("device %s at %s has an unusable description", udn.c_str(),
                    device->location.c_str());
            return false;
        }
        bool usable = false;
        if (type == upnp::kDeviceServer) {
            usable = ProbeServer(*device);
        } else if (type == upnp::kDeviceRenderer) {
            usable = ProbeRenderer(*device);
        } else {
            usable = !device->embedded.empty();
        }
        std::unique_lock<std::shared_mutex> lock(devices_mutex_);
        if (!usable) {
            rejected_.insert(device->key);
            return false;
        }
        if (devices_.count(device->key) != 0) return false;
        const uint64_t key = device->key;
        devices_.emplace(key, std::move(device));
        lock.unlock();
        if (type == upnp::kDeviceServer) {
            upnp::NotifyServerPresence(udn, type, true);
        } else if (type != upnp::kDeviceOther) {
            // SEAM: the player's device notice comes with the player's
            // network-output tasks; the device is listed without it.
            util::LogSeamOnce("UPNP", "device notice");
        }
        return true;
    }

    void DeviceFound(const UpnpDiscovery* event) {
        const std::string udn = UpnpDiscovery_get_DeviceID_cstr(event);
        if (udn.empty()) return;
        const uint64_t key = KeyOf(udn);
        if (IsKnown(key)) return;
        const char* location = UpnpDiscovery_get_Location_cstr(event);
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
        std::string server;
        {
            std::unique_lock<std::shared_mutex> lock(devices_mutex_);
            auto found = devices_.find(key);
            if (found != devices_.end() && found->second->type == upnp::kDeviceServer) {
                server = found->second->udn;
            }
            RemoveLocked(key, 0);
        }
        // Told outside the lock: the player's handler only posts.
        if (!server.empty()) upnp::NotifyServerPresence(server, upnp::kDeviceServer, false);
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
                if (service->kind != upnp::kServiceContentDirectory) return;
                std::string value;
                if (!AnswerText(changes, "SystemUpdateID", value)) return;
                for (upnp::SParam& param : service->tracked) {
                    if (param.name == "SystemUpdateID" && param.value != value) {
                        param.value = value;
                        upnp::NotifyServerContentChanged(key);
                    }
                }
                return;
            }
        }
    }
};

std::string upnp::GetLocalAddressText() {
    sockaddr_storage address{};
    if (util::GetLocalAddress(address, nullptr)) {
        const std::string text = util::AddressText(address);
        if (!text.empty()) return text;
    }
    return "127.0.0.1";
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
    if (context_ == nullptr) {
        auto context = std::make_shared<Context>(this);
        std::lock_guard<std::mutex> lock(context_mutex_);
        context_ = std::move(context);
    }
    // libupnp 1.8 names an interface in UpnpInit2; the address form is
    // UpnpInit.
    int code = UpnpInit(address.c_str(), kPort);
    if (code != UPNP_E_SUCCESS) {
        LogUpnp("control point: start on %s:%u failed (%d)", address.c_str(), kPort, code);
        StopLocked();
        return false;
    }
    UpnpSetMaxContentLength(0x1400000);
    // SEAM: the web server's "/cli/" handlers come with the output stream;
    // nothing is served yet.
    util::LogSeamOnce("UPNP", "web server handlers");
    code = UpnpRegisterClient(
        [](Upnp_EventType type, const void* event, void* cookie) {
            return OnUpnpEvent(static_cast<int>(type), event, cookie);
        },
        this, &context_->client_);
    if (code != UPNP_E_SUCCESS) {
        LogUpnp("control point: client registration failed (%d)", code);
        StopLocked();
        return false;
    }
    context_->client_registered_ = true;
    if (oxalcp::CLog* log = util::GetLogger()) {
        log->information("UPNP", "control point on %s:%u", address.c_str(), kPort);
    }
    // SEAM: the server-address check and the search schedule come with the
    // player's network tasks.
    util::LogSeamOnce("UPNP", "search schedule");
    return true;
}

void CUPnP::Stop(bool lock) {
    if (lock) {
        std::lock_guard<std::mutex> guard(mutex_);
        StopLocked();
    } else {
        StopLocked();
    }
}

void CUPnP::StopLocked() {
    if (context_ == nullptr) return;
    if (context_->client_registered_) {
        UpnpUnRegisterClient(context_->client_);
        context_->client_registered_ = false;
    }
    UpnpFinish();
    std::shared_ptr<Context> context;
    {
        std::lock_guard<std::mutex> lock(context_mutex_);
        context.swap(context_);
    }
    // Destroyed here, or by the last Browse still holding it.
}

void CUPnP::Search(bool deferred, uint32_t kinds, int mx) {
    if (kinds == 0) return;
    if (deferred) {
        // SEAM: the deferred search is posted as the background task of the
        // player's task processor; until that lands nothing is sent.
        util::LogSeamOnce("UPNP", "deferred search");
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
            // SEAM: the own renderer's and server's UDNs come with the own
            // devices; none is ignored yet.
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
    std::shared_lock<std::shared_mutex> devices(context->devices_mutex_);
    auto found = context->devices_.find(key);
    if (found == context->devices_.end()) return false;
    out = found->second->udn;
    return true;
}

bool CUPnP::GetDeviceName(uint64_t key, std::string& out) {
    const std::shared_ptr<Context> context = GetContext();
    if (key == 0 || context == nullptr) return false;
    std::shared_lock<std::shared_mutex> devices(context->devices_mutex_);
    auto found = context->devices_.find(key);
    if (found == context->devices_.end()) return false;
    out = found->second->friendly_name;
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

void CUPnP::DropIdleDevices() {
    if (const std::shared_ptr<Context> context = GetContext()) context->DropAll();
}

int CUPnP::Browse(uint64_t key, const std::string& object_id, upnp::BrowseResultRef& out) {
    out.reset();
    const std::shared_ptr<Context> context = GetContext();
    if (context == nullptr) return upnp::kUpnpMissing;
    // The shared lock is held for the whole Browse, so a byebye of the same
    // server waits until it ends.
    std::shared_lock<std::shared_mutex> devices(context->devices_mutex_);
    auto found = context->devices_.find(key);
    if (found == context->devices_.end()) return upnp::kUpnpMissing;
    upnp::SDevice& device = *found->second;
    if (upnp::BrowseResultRef cached = device.caches.GetBrowseResult(object_id)) {
        out = std::move(cached);
        return 0;
    }
    const upnp::SService* cds = device.FindService(upnp::kServiceContentDirectory);
    if (cds == nullptr) return upnp::kUpnpMissing;
    auto fetch = [&](uint32_t start, uint32_t count, upnp::SBrowsePage& page) {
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
    device.caches.PutBrowseResult(object_id, result);
    out = std::move(result);
    return 0;
}

bool CUPnP::ResolveContainerPath(uint64_t key, const std::string& path, std::string& object_id) {
    const std::shared_ptr<Context> context = GetContext();
    if (context == nullptr) return false;
    // The caches are reached under the shared lock; each Browse takes its
    // own.
    auto with_caches = [&](auto&& use) {
        std::shared_lock<std::shared_mutex> devices(context->devices_mutex_);
        auto found = context->devices_.find(key);
        if (found == context->devices_.end()) return false;
        use(found->second->caches);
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
            if (child == nullptr) return false;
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
    std::shared_lock<std::shared_mutex> devices(context->devices_mutex_);
    auto found = context->devices_.find(ParseDeviceKey(udn.c_str()));
    if (found != context->devices_.end()) found->second->caches.Flush();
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

void CUPnP::RemoveAutoConnect(uint64_t key) {
    std::lock_guard<std::mutex> lock(auto_connect_mutex_);
    auto_connect_.erase(key);
}

bool CUPnP::IsAutoConnect(uint64_t key) {
    std::lock_guard<std::mutex> lock(auto_connect_mutex_);
    return auto_connect_.count(key) != 0;
}

}  // namespace ovix::mp
