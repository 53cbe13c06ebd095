/*
 * Runs the player's own UPnP devices, a media renderer and a media server, on libupnp: it builds
 * their description documents, registers and advertises them, routes actions and subscriptions to
 * their services and serves the web files. StartDevices publishes one CDeviceHost in g_host.
 * libupnp's device callback reaches it through g_cookie; the web side and the player's
 * notifications take a copy of the shared pointer. A stop has two halves: the host first refuses
 * requests and is taken out, then its end runs on this or another thread, and the next start waits
 * for that end.
 */
#include "upnp/srv/device_host.h"

#include <fcntl.h>
#include <ixml.h>
#include <sys/stat.h>
#include <unistd.h>
#include <upnp.h>
#include <upnptools.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>

#include "kinds/file_kinds.h"
#include "ovixnet/local_host.h"
#include "oxalib/file.h"
#include "oxalib/hash.h"
#include "oxalib/oxalcp/log.h"
#include "oxalib/thread.h"
#include "services/app_log.h"
#include "upnp/didl.h"
#include "upnp/install.h"
#include "upnp/srv/library_paths.h"
#include "upnp/srv/services.h"
#include "upnp/srv/transport.h"
#include "upnp/srv/volume_hooks.h"
#include "upnp/upnp.h"
#include "util/ids.h"
#include "util/time/time_text.h"

namespace ovix::mp::upnp::srv {

namespace {

constexpr const char* kProductName = "Kestrov Audio Recorder";
// An empty text here would drop the whole bracketed tail of the friendly name, host label
// included.
constexpr const char* kPlatformName = "LINUX";
// Build settings: the product's page, the maker and the maker's site.
constexpr const char* kProductUrl = "https://kestrov.example/recorder";
constexpr const char* kMaker = "Kestrov";
constexpr const char* kMakerUrl = "https://kestrov.example/";
// These three ids must match the ones CreateServices assigns letter for letter: FindService
// compares the text, and the notifications below do nothing when it gives null.
constexpr const char* kTransportId = "urn:upnp-org:serviceId:AVTransport";
constexpr const char* kContentId = "urn:upnp-org:serviceId:ContentDirectory";
constexpr const char* kRenderingId = "urn:upnp-org:serviceId:RenderingControl";

// Handed to libupnp with the device callback.
struct SDeviceCookie {
    // Not an owner: set before registration and cleared only at the very end of EndStop.
    std::atomic<CDeviceHost*> host{nullptr};
    // 1 from just before registration until BeginStop; with any other value a callback answers -1
    // and leaves the host alone.
    std::atomic<int> running{0};
    // Callbacks now inside OnDeviceEvent; EndStop waits for 0 before the host may go.
    std::atomic<int> in_flight{0};
};
// One object for the whole process, so the address libupnp holds stays valid when a host is
// destroyed.
SDeviceCookie g_cookie;

// The global host; the web callbacks hold a copy while they read it.
std::shared_ptr<CDeviceHost> g_host;
// Held just long enough to copy, set or swap the pointers, never across a stop's slow work.
std::mutex g_host_mutex;
// A stopped host whose end is still to run, with its stop's wait; guarded
// by g_host_mutex. g_end_mutex is held while an end runs.
struct SEnding {
    std::shared_ptr<CDeviceHost> host;
    bool wait = false;
};
SEnding g_ending;
// Taken before g_host_mutex when both are needed, as RunPendingDeviceStop does; the opposite order
// could deadlock.
std::mutex g_end_mutex;
// True from the moment a host is taken out until its end is over, so it covers the time in which
// IsRunning is already false.
std::atomic<bool> g_devices_stopping{false};
// The running devices' UDNs, read by the control point's discovery.
std::vector<std::string> g_own_udns;
// A lock of its own, so that a question about a UDN neither needs the host nor waits for a request
// it is handling.
std::mutex g_own_mutex;

// The copy keeps the host alive for the caller even if a stop takes it out in the meantime; plain
// pointers got from the host are good only while that copy is held.
std::shared_ptr<CDeviceHost> Host() {
    std::lock_guard<std::mutex> lock(g_host_mutex);
    return g_host;
}

uint32_t PathHash(const std::string& path) {
    return oxa::hash::hash_bytes(path.data(), static_cast<uint32_t>(path.size()));
}

// Returns the new element so that a caller can set attributes on it.
IXML_Element* AddText(IXML_Document* doc, IXML_Element* parent, const char* name,
                      const std::string& text) {
    return AppendElement(doc, parent, name, text.c_str());
}

// A failed lookup gives an empty name, which HostLabel later replaces by the checksum.
std::string SystemHostName() {
    ovix::net::CString name;
    if (ovix::net::GetHostName(&name) != 0) return {};
    return std::string(name.c_str());
}

// Reader handles of the web side.
constexpr uint32_t kDocumentTag = 0x444f4331;  // a stored document
constexpr uint32_t kIconTag = 0x49434f31;      // an icon file
constexpr uint32_t kLibraryTag = 0x4c494231;   // a library track's file

// One source is set in each reader: `file`, `remote` or `text`. Read, seek and close test `file`
// first, then `remote`; reading and seeking otherwise take `text` for granted.
struct SDeviceReader {
    uint32_t tag;
    std::shared_ptr<const std::string> text;  // documents
    // Position within `text`, from 0 to its size; the two kinds of file keep their own position.
    size_t place = 0;
    FILE* file = nullptr;           // icons and local library files
    ovix::IFile* remote = nullptr;  // library files of network sources
};

bool StartsWith(const char* text, const char* prefix) {
    return text != nullptr && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

// 0 can stand for "no device" because each real kind is a single set bit.
uint32_t DeviceKindOf(const CRenderDevice* device) { return device != nullptr ? device->kind : 0; }

// The first three groups are read low byte first, so bytes 01 02 03 04 print as "04030201"; the
// rest print in their stored order. Devices of one configuration share the 16 bytes and differ
// only in the last one.
std::string FormatDeviceUdn(const std::array<uint8_t, 16>& u, uint32_t kind) {
    // The cast matters: a byte is promoted to a signed int, and 0x80 or more shifted by 24 would
    // run into its sign bit.
    const uint32_t a = u[0] | (u[1] << 8) | (u[2] << 16) | (static_cast<uint32_t>(u[3]) << 24);
    const unsigned b = u[4] | (u[5] << 8);
    const unsigned c = u[6] | (u[7] << 8);
    // Adding the kind keeps the UDNs of one host apart and wraps within the byte: a last byte of
    // FF gives 00 for kind 1 and 01 for kind 2.
    const unsigned last = (u[15] + kind) & 0xFFu;
    char text[64];
    std::snprintf(text, sizeof text, "uuid:%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", a, b,
                  c, u[8], u[9], u[10], u[11], u[12], u[13], u[14], last);
    return text;
}

// Always eight digits, with leading zeros. It follows from the UDN alone, so it stays the same as
// long as the configured uuid does.
std::string UdnChecksum(const std::string& udn) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", util::Crc32Hash(udn.data(), udn.size()));
    return text;
}

// Many machines may call themselves "localhost", in any case of letters, so that name tells
// nothing and the checksum stands in. Any other name is returned in its own spelling; the
// lower-cased copy serves only the comparison.
std::string HostLabel(const std::string& host_name, const std::string& checksum) {
    std::string lower = host_name;
    // std::tolower is undefined for negative values, which a plain char may hold for bytes above
    // 0x7F; hence the cast through unsigned char.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return host_name.empty() || lower == "localhost" ? checksum : host_name;
}

// With the label "studio" this gives "Kestrov Audio Recorder [LINUX] (studio)".
std::string FriendlyName(const std::string& host_label) {
    std::string name = kProductName;
    if (*kPlatformName != '\0')
        name += std::string(" [") + kPlatformName + "] (" + host_label + ")";
    return name;
}

// Turns a web path into a file path: folder "/opt/res" and "/img/upnp_icon.png" give
// "/opt/res/upnp_icon.png". Exactly one slash joins the two. Parts such as ".." are not resolved,
// so the callers here pass only paths that AddIcons made.
std::string MakeResourcePath(const std::string& folder, const std::string& path) {
    std::string rest = StartsWith(path.c_str(), "/img/") ? path.substr(5) : path;
    while (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
    std::string out = folder;
    if (out.empty() || out.back() != '/') out += '/';
    return out + rest;
}

// ---- devices ------------------------------------------------------------------

CRenderDevice::~CRenderDevice() {
    // The services were handed this device in Init, so they are destroyed while its other members
    // still exist.
    services.clear();
    icons.clear();
}

// The kind and the UDN are set before CreateServices, which chooses by the kind and hands this
// device to each service. The host must have its icons by now: a device without any is refused.
bool CRenderDevice::Init(uint32_t device_kind, const CDeviceHost& host) {
    kind = device_kind;
    udn = FormatDeviceUdn(host.config().uuid, kind);
    // Borrowed pointers: the host owns the icons and must keep them as long as its devices.
    for (const auto& icon : host.icons()) icons.push_back(icon.get());
    if (icons.empty()) return false;
    return CreateServices();
}

// The kind decides the set of services, and their order here is their order in the description's
// service list.
bool CRenderDevice::CreateServices() {
    struct SKind {
        int32_t kind;
        const char* id;
        const char* type;
    };
    static constexpr SKind kTransport{1, "urn:upnp-org:serviceId:AVTransport",
                                      "urn:schemas-upnp-org:service:AVTransport:1"};
    static constexpr SKind kManager{2, "urn:upnp-org:serviceId:ConnectionManager",
                                    "urn:schemas-upnp-org:service:ConnectionManager:1"};
    static constexpr SKind kRendering{3, "urn:upnp-org:serviceId:RenderingControl",
                                      "urn:schemas-upnp-org:service:RenderingControl:1"};
    static constexpr SKind kContent{4, "urn:upnp-org:serviceId:ContentDirectory",
                                    "urn:schemas-upnp-org:service:ContentDirectory:1"};
    // The service gets its identity before Init runs and joins the list only when Init succeeds; a
    // refused one is destroyed on return.
    auto add = [this](std::unique_ptr<CRenderService> service, const SKind& k) {
        service->kind = k.kind;
        service->serviceId = k.id;
        service->serviceType = k.type;
        if (!service->Init(this)) return false;
        services.push_back(std::move(service));
        return true;
    };
    if (kind == kDeviceRenderer) {
        // The chain stops at the first failure, and CreateDevices then drops the whole device
        // rather than offer it with a service missing.
        return add(std::make_unique<CTransportService>(), kTransport) &&
               add(std::make_unique<CConnectionManagerService>(), kManager) &&
               add(std::make_unique<CRenderingControlService>(), kRendering);
    }
    if (kind == kDeviceServer) {
        return add(std::make_unique<CConnectionManagerService>(), kManager) &&
               add(std::make_unique<CContentDirectoryService>(), kContent);
    }
    // Other kinds have no services, so Init fails for them and no device comes of such a mask bit.
    return false;
}

// The comparison is exact, and the device keeps ownership of what is returned. Null covers a null
// id as well as an unknown one.
CRenderService* CRenderDevice::FindService(const char* service_id) const {
    if (service_id == nullptr) return nullptr;
    for (const auto& s : services)
        if (s->serviceId == service_id) return s.get();
    return nullptr;
}

// Appends one complete "device" element under `parent`; BuildDescription uses it for the root
// device and for the embedded ones alike. If the element cannot be made, nothing is added and no
// error is reported.
void CRenderDevice::BuildDeviceElement(IXML_Document* doc, IXML_Element* parent,
                                       const std::string& host_name) const {
    IXML_Element* device = AppendElement(doc, parent, "device");
    if (device == nullptr) return;
    const char* type = kind == kDeviceRenderer ? "urn:schemas-upnp-org:device:MediaRenderer:1"
                       : kind == kDeviceServer ? "urn:schemas-upnp-org:device:MediaServer:1"
                                               : "urn:schemas-upnp-org:device:Basic:1";
    // Used twice: as the serial number, and in the friendly name when the host has no telling
    // name.
    const std::string checksum = UdnChecksum(udn);
    AddText(doc, device, "deviceType", type);
    AddText(doc, device, "presentationURL", kProductUrl);
    AddText(doc, device, "friendlyName", FriendlyName(HostLabel(host_name, checksum)));
    AddText(doc, device, "manufacturer", kMaker);
    AddText(doc, device, "manufacturerURL", kMakerUrl);
    AddText(doc, device, "modelDescription", kProductName);
    AddText(doc, device, "modelName", kProductName);
    AddText(doc, device, "modelNumber", util::GetVersionText());
    AddText(doc, device, "modelURL", kProductUrl);
    AddText(doc, device, "serialNumber", checksum);
    AddText(doc, device, "UDN", udn);
    if (kind == kDeviceRenderer || kind == kDeviceServer) {
        IXML_Element* dlna = AddText(doc, device, "dlna:X_DLNADOC",
                                     kind == kDeviceRenderer ? "DMR-1.50" : "DMS-1.50");
        // The prefix is declared on the element that uses it; without a declaration in scope a
        // namespace-aware parser would reject the description.
        if (dlna != nullptr)
            ixmlElement_setAttribute(dlna, "xmlns:dlna", "urn:schemas-dlna-org:device-1-0");
    }
    if (!icons.empty()) {
        IXML_Element* list = AppendElement(doc, device, "iconList");
        for (const SIcon* i : icons) {
            // Without a list element each entry is skipped, and the rest of the description is
            // still built.
            IXML_Element* icon = list != nullptr ? AppendElement(doc, list, "icon") : nullptr;
            if (icon == nullptr) continue;
            AddText(doc, icon, "mimetype", i->mime);
            AddText(doc, icon, "width", std::to_string(i->width));
            AddText(doc, icon, "height", std::to_string(i->height));
            AddText(doc, icon, "depth", std::to_string(i->depth));
            // Only a path: a control point resolves it against the address it loaded the
            // description from, so no address has to be written into the document.
            AddText(doc, icon, "url", i->path);
        }
    }
    if (!services.empty()) {
        IXML_Element* list = AppendElement(doc, device, "serviceList");
        for (const auto& s : services) {
            IXML_Element* service = list != nullptr ? AppendElement(doc, list, "service") : nullptr;
            if (service == nullptr) continue;
            AddText(doc, service, "serviceType", s->serviceType);
            AddText(doc, service, "serviceId", s->serviceId);
            AddText(doc, service, "SCPDURL", s->SCPDURL);
            AddText(doc, service, "controlURL", s->controlURL);
            AddText(doc, service, "eventSubURL", s->eventSubURL);
        }
    }
}

// ---- the host -----------------------------------------------------------------

CDeviceHost::CDeviceHost(SHostConfig config) : config_(std::move(config)) {}

// The devices point into `icons_`, so they go first, whatever the order of the members.
CDeviceHost::~CDeviceHost() { devices_.clear(); }

// Must run before CreateDevices: clearing the list under existing devices would leave them with
// dangling icon pointers.
void CDeviceHost::AddIcons() {
    icons_.clear();
    // Files of the resource folder, served under "/img/".
    static constexpr struct {
        int size;
        const char* file;
    } kIcons[] = {{64, "upnp_icon.png"}, {128, "upnp_icon_2x.png"}};
    for (const auto& i : kIcons) {
        auto icon = std::make_unique<SIcon>();
        icon->mime = "image/png";
        icon->width = i.size;
        icon->height = i.size;
        icon->depth = 24;
        icon->path = std::string("/img/") + i.file;
        struct stat st {};
        const std::string file = MakeResourcePath(config_.resource_folder, icon->path);
        // Size 0 marks a file that is missing or not regular, and GetDeviceFileInfo then answers
        // that there is none. The size is read once and given as the length for each later
        // request, so the file must not change while the host runs.
        icon->size = ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : 0;
        icons_.push_back(std::move(icon));
    }
}

// Makes one device for each set bit, lowest first: mask 3 gives kinds 1 and 2 in that order. The
// order matters, as the first device becomes the root of the description and the others are
// embedded in it.
bool CDeviceHost::CreateDevices(int mask) {
    devices_.clear();
    for (int bit = 0; bit <= 30; ++bit) {
        const uint32_t kind = 1u << bit;
        if ((static_cast<uint32_t>(mask) & kind) == 0) continue;
        auto device = std::make_unique<CRenderDevice>();
        // A device that fails to initialise is left out and the others stay; the result is false
        // only when none is left.
        if (device->Init(kind, *this)) devices_.push_back(std::move(device));
    }
    return !devices_.empty();
}

// UPnP allows one root device in a description, so the first device takes that place and the rest
// go into its "deviceList". Without devices the text is empty, which BuildDocuments takes as a
// failure.
std::string CDeviceHost::BuildDescription(const std::string& host_name) const {
    if (devices_.empty()) return {};
    return PrintDescriptionDocument(
        "urn:schemas-upnp-org:device-1-0", "root", [&](IXML_Document* doc, IXML_Element* root) {
            devices_[0]->BuildDeviceElement(doc, root, host_name);
            if (devices_.size() > 1) {
                // BuildDeviceElement returns nothing, so the root device's element is looked up by
                // name. This happens before any embedded device is added, which makes the first
                // match the right one.
                IXML_NodeList* found = ixmlElement_getElementsByTagName(root, "device");
                auto* first = found != nullptr
                                  ? reinterpret_cast<IXML_Element*>(ixmlNodeList_item(found, 0))
                                  : nullptr;
                // Frees only the list; the element belongs to the document and stays usable.
                if (found != nullptr) ixmlNodeList_free(found);
                if (IXML_Element* list =
                        first != nullptr ? AppendElement(doc, first, "deviceList") : nullptr) {
                    for (size_t i = 1; i < devices_.size(); ++i)
                        devices_[i]->BuildDeviceElement(doc, list, host_name);
                }
            }
        });
}

// Needs the devices of CreateDevices. Everything is stored by path, so each service's SCPDURL must
// be unique across both devices, or a later text would replace an earlier one. A single empty
// document fails the whole build.
bool CDeviceHost::BuildDocuments(const std::string& host_name) {
    files_.clear();
    file_paths_.clear();
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    auto store = [&](const std::string& path, std::string text) {
        if (text.empty()) return false;
        SVirtualFile file;
        // Shared rather than copied out: a reader opened on this text can finish even after the
        // host is gone.
        file.text = std::make_shared<const std::string>(std::move(text));
        file.content_type = "text/xml";
        file.created = now;
        files_[PathHash(path)] = std::move(file);
        file_paths_[PathHash(path)] = path;
        return true;
    };
    if (!store(kDescriptionPath, BuildDescription(host_name))) return false;
    for (const auto& d : devices_)
        for (const auto& s : d->services)
            if (!store(s->SCPDURL, s->BuildScpd())) return false;
    return true;
}

// Both maps are filled under the same keys, so at() cannot throw once find() has succeeded. `out`
// is left as it was on false.
bool CDeviceHost::OpenDocument(const std::string& path, SVirtualFile& out) const {
    const uint32_t hash = PathHash(path);
    auto it = files_.find(hash);
    // The hash alone could name another path.
    if (it == files_.end() || file_paths_.at(hash) != path) return false;
    out = it->second;
    return true;
}

// A whole-path comparison with the fixed list: a request can pick one of the icons but cannot name
// a file of its own.
const SIcon* CDeviceHost::FindIcon(const std::string& path) const {
    for (const auto& i : icons_)
        if (i->path == path) return i.get();
    return nullptr;
}

// Compares case-sensitively with the UDN as FormatDeviceUdn wrote it, hexadecimal digits in upper
// case.
CRenderDevice* CDeviceHost::FindDevice(const char* udn) const {
    if (udn == nullptr) return nullptr;
    for (const auto& d : devices_)
        if (d->udn == udn) return d.get();
    return nullptr;
}

// CreateDevices makes at most one device per bit, so the first match is also the only one.
CRenderDevice* CDeviceHost::FirstDevice(uint32_t kind) const {
    for (const auto& d : devices_)
        if (d->kind == kind) return d.get();
    return nullptr;
}

// Each step relies on the ones before it: icons, devices, documents, web directories,
// registration, advertisement, and the services last. A false return undoes little here;
// `directories_` and `device_handle_` record what EndStop has to release.
bool CDeviceHost::Start(int mask) {
    // Only the two lowest bits name devices, so 7 becomes 3. OpenLibraryFile later reads the
    // stored mask to tell whether there is a media server.
    mask_ = mask & 3;
    AddIcons();
    if (!CreateDevices(mask_)) return false;
    if (!BuildDocuments(SystemHostName())) {
        util::LogWarning("UPNP", "own devices: the documents could not be built");
        return false;
    }
    for (const char* dir : {"/dmr", "/dms", "/img"}) {
        if (UpnpAddVirtualDir(dir, GetUPnP(), nullptr) != UPNP_E_SUCCESS) {
            util::LogWarning("UPNP", "own devices: %s could not be served", dir);
            return false;
        }
    }
    // Set only when all three directories are in place; EndStop removes them by this flag.
    directories_ = true;
    // Known before the first advertisement, which the control point hears too.
    {
        std::lock_guard<std::mutex> lock(g_own_mutex);
        g_own_udns.clear();
        for (const auto& d : devices_) g_own_udns.push_back(d->udn);
    }
    // Both are set before registration because libupnp may call back as soon as the device is
    // registered. The pointer comes first, so that running 1 goes with a host.
    g_cookie.host.store(this);
    g_cookie.running.store(1);
    const char* address = UpnpGetServerIpAddress();
    const std::string url = std::string("http://") + (address != nullptr ? address : "") + ":" +
                            std::to_string(UpnpGetServerPort()) + kDescriptionPath;
    // libupnp loads the description from this URL while registering, so the documents and
    // directories must already be served.
    int code = UpnpRegisterRootDevice(
        url.c_str(),
        [](Upnp_EventType type, const void* event, void* cookie) {
            return OnDeviceEvent(static_cast<int>(type), event, cookie);
        },
        &g_cookie, &device_handle_);
    if (code != UPNP_E_SUCCESS) {
        // 0 means "not registered" and keeps EndStop from unregistering a handle that was never
        // granted.
        device_handle_ = 0;
        util::LogWarning("UPNP", "own devices: registration failed (%d)", code);
        return false;
    }
    // A control point's time-out is granted up to half an hour: libupnp
    // grants any other as asked ("infinite", or a number past 32 bits read
    // as whatever it wraps to), and a control point that went away would be
    // evented to for years.
    UpnpSetMaxSubscriptionTimeOut(device_handle_, kMaxSubscriptionSeconds);
    // Announces the devices on the network; libupnp repeats this by itself before the expiry runs
    // out. If it fails, the handle is kept so that EndStop still unregisters it.
    code = UpnpSendAdvertisement(device_handle_, kAdvertisementExpiry);
    if (code != UPNP_E_SUCCESS) {
        util::LogWarning("UPNP", "own devices: advertisement failed (%d)", code);
        return false;
    }
    for (const auto& d : devices_)
        for (const auto& s : d->services) s->Start();
    if (oxalcp::CLog* log = util::GetLogger())
        log->information("UPNP", "own devices: %s", url.c_str());
    return true;
}

// First half of a stop: when it returns, no request is being handled and no later one gets past
// HandleEvent's checks. The flags are set first, so that new requests turn back instead of queuing
// for the lock.
void CDeviceHost::BeginStop() {
    const SPlayerHooks& hooks = GetPlayerHooks();
    stopping_.store(1);
    g_cookie.running.store(0);
    if (hooks.run_pending_calls != nullptr) hooks.run_pending_calls();
    {
        // Taking the lock waits for the request now being handled. If that request waits in turn
        // for a call queued to this thread, the pending calls run just above let it finish;
        // without them the two could wait for each other.
        std::lock_guard<std::mutex> lock(request_lock_);
        stopping_.store(1);
    }
    // A second round, for calls the last request may have queued after the first round and before
    // it gave up the lock.
    if (hooks.run_pending_calls != nullptr) hooks.run_pending_calls();
    {
        std::lock_guard<std::mutex> lock(request_lock_);
        stopping_.store(1);
    }
    {
        // From here on IsOwnDevice no longer recognises these devices, although they are
        // unregistered only in EndStop.
        std::lock_guard<std::mutex> lock(g_own_mutex);
        g_own_udns.clear();
    }
}

// Second half, to be run only after BeginStop: with `running` at 0 the count of callbacks in use
// of the host can only drain. Unregistering sends the goodbyes and may take a while.
void CDeviceHost::EndStop() {
    if (directories_) {
        for (const char* dir : {"/dmr", "/dms", "/img"}) UpnpRemoveVirtualDir(dir);
        directories_ = false;
    }
    // The handle is cleared afterwards, so the device cannot be unregistered twice.
    if (device_handle_ != 0) {
        UpnpUnRegisterRootDevice(device_handle_);
        device_handle_ = 0;
    }
    while (g_cookie.in_flight.load() != 0) std::this_thread::yield();
    // Only now is the pointer dropped: a callback that had seen `running` at 1 has left, and any
    // later one sees 0 and does not use the host.
    g_cookie.host.store(nullptr);
}

// The answer travels in the request: a result document on success, or no document but an error
// code and text. An unknown device, service or action name all end as "Invalid Action".
int CDeviceHost::DispatchAction(UpnpActionRequest* request) {
    CRenderDevice* device = FindDevice(UpnpActionRequest_get_DevUDN_cstr(request));
    CRenderService* service =
        device != nullptr ? device->FindService(UpnpActionRequest_get_ServiceID_cstr(request))
                          : nullptr;
    const char* name = UpnpActionRequest_get_ActionName_cstr(request);
    const int action = service != nullptr && name != nullptr ? service->FindAction(name) : -1;
    if (service != nullptr) {
        if (const auto boost = GetPlayerHooks().boost_frame_rate) boost();
    }
    if (action < 0) {
        // Names from the network: logged with their length bounded.
        util::LogWarning("UPNP", "own devices: unknown action %.64s", name != nullptr ? name : "");
        UpnpActionRequest_set_ActionResult(request, nullptr);
        UpnpActionRequest_set_ErrCode(request, UPNP_SOAP_E_INVALID_ACTION);
        UpnpActionRequest_strcpy_ErrStr(request, "Invalid Action");
        return -1;
    }
    const SAction& a = service->actions()[static_cast<size_t>(action)];
    if (a.handler != nullptr && a.handler(*service, request)) {
        UpnpActionRequest_set_ErrCode(request, UPNP_E_SUCCESS);
        // An action without output arguments may leave no result, but the control point still
        // needs a response element, so an empty one is made here.
        if (UpnpActionRequest_get_ActionResult(request) == nullptr) {
            UpnpActionRequest_set_ActionResult(
                request, UpnpMakeActionResponse(name, service->serviceType.c_str(), 0, nullptr));
        }
        return 0;
    }
    // A handler may have built part of an answer before it failed; the document is freed here
    // because the next line overwrites the only pointer to it.
    if (IXML_Document* result = UpnpActionRequest_get_ActionResult(request))
        ixmlDocument_free(result);
    UpnpActionRequest_set_ActionResult(request, nullptr);
    // A handler that named the fault (invalid arguments) keeps its code.
    if (UpnpActionRequest_get_ErrCode(request) == UPNP_E_SUCCESS)
        UpnpActionRequest_set_ErrCode(request, UPNP_SOAP_E_ACTION_FAILED);
    // As with the code, a text the handler has set itself is kept.
    if (std::strlen(UpnpActionRequest_get_ErrStr_cstr(request)) == 0)
        UpnpActionRequest_strcpy_ErrStr(request, "Action Failed");
    return -1;
}

void CDeviceHost::SendAllEvents() {
    for (const auto& d : devices_)
        for (const auto& s : d->services) s->SendEvents(device_handle_, d->udn);
}

// Handles one request at a time under `request_lock_`. A failed action still returns 0 because its
// error is already in the request; -1 is for requests that arrive while the host stops.
int CDeviceHost::HandleEvent(int event_type, const void* event) {
    // The first test refuses without waiting for the lock; the second is needed because a stop may
    // have begun during the wait.
    if (stopping()) return -1;
    std::lock_guard<std::mutex> lock(request_lock_);
    if (stopping()) return -1;
    const auto type = static_cast<Upnp_EventType>(event_type);
    if (type == UPNP_EVENT_SUBSCRIPTION_REQUEST) {
        // libupnp passes the event as const, yet expects the answer to be written into the same
        // request.
        auto* request = static_cast<UpnpSubscriptionRequest*>(const_cast<void*>(event));
        CRenderDevice* device = FindDevice(UpnpSubscriptionRequest_get_UDN_cstr(request));
        CRenderService* service =
            device != nullptr
                ? device->FindService(UpnpSubscriptionRequest_get_ServiceId_cstr(request))
                : nullptr;
        // For an unknown device or service the subscription is simply not accepted.
        if (service != nullptr) service->AcceptSubscription(device_handle_, request);
    } else if (type == UPNP_CONTROL_ACTION_REQUEST) {
        DispatchAction(static_cast<UpnpActionRequest*>(const_cast<void*>(event)));
    } else {
        // Other event types change no state here, so no events are sent for them.
        return 0;
    }
    // Still under the lock, so that the changes of one action are sent out before the next action
    // starts.
    SendAllEvents();
    return 0;
}

int CDeviceHost::OnDeviceEvent(int event_type, const void* event, void* cookie) {
    auto* c = static_cast<SDeviceCookie*>(cookie);
    if (c == nullptr || event == nullptr) return -1;
    // Counted before `running` is read. EndStop runs after `running` was set to 0, so a callback
    // either is counted and waited for, or reads 0 and keeps away from the host.
    c->in_flight.fetch_add(1);
    int answer = -1;
    CDeviceHost* host = c->host.load();
    if (c->running.load() == 1 && host != nullptr) answer = host->HandleEvent(event_type, event);
    c->in_flight.fetch_sub(1);
    return answer;
}

// ---- the player's entry points --------------------------------------------------

bool StartDevices(int mask, const SHostConfig& config) {
    // Only one host at a time. A host whose Start failed also counts, as it stays published:
    // StopDevices takes it out and releases what it had obtained.
    if (Host() != nullptr) return false;
    // The cookie and the web server's directories are the last host's until
    // its end is over.
    RunPendingDeviceStop();
    CUPnP* upnp = GetUPnP();
    if (upnp == nullptr || !upnp->Start()) {
        util::LogWarning("UPNP", "own devices: the control point does not run");
        return false;
    }
    auto host = std::make_shared<CDeviceHost>(config);
    {
        // Published before Start: registration makes libupnp load the description from this very
        // process, and the web functions find the host only through Host().
        std::lock_guard<std::mutex> lock(g_host_mutex);
        g_host = host;
    }
    return host->Start(mask & 3);
}

namespace {

// Stops request handling on the calling thread and takes the host out; its
// end is left pending. False when none ran.
bool TakeHostOut(bool wait) {
    std::shared_ptr<CDeviceHost> host = Host();
    if (host == nullptr) return false;
    // Called without g_host_mutex, since a request it waits for may need that mutex in Host().
    host->BeginStop();
    std::lock_guard<std::mutex> lock(g_host_mutex);
    g_host.reset();
    // A start waited for any earlier end: none is left to replace.
    g_ending = {std::move(host), wait};
    // The release pairs with the acquire in DevicesStopping.
    g_devices_stopping.store(true, std::memory_order_release);
    return true;
}

}  // namespace

void StopDevices(bool wait) {
    if (!TakeHostOut(wait)) return;
    // With `wait` (the player's switch) the goodbyes, sent with pauses
    // between them, and the second's wait are not the main thread's.
    const bool posted = wait && upnp::PostPendingStop();
    if (oxalcp::CLog* log = util::GetLogger())
        log->information("UPNP", "own devices: stopping%s",
                         posted ? " on a thread of its own" : "");
    // Without `wait`, or when the end could not be handed over, it runs here and the call returns
    // only when it is done.
    if (!posted) RunPendingDeviceStop();
}

// Leaves the end pending: RunPendingDeviceStop has to follow, or the registration stays with
// libupnp and DevicesStopping stays true.
void DetachDevices() {
    if (TakeHostOut(false))
        util::LogWarning("UPNP", "own devices: stopping with the control point");
}

// May be called from any thread and more than once. A second caller waits on g_end_mutex until a
// running end is over, which is what StartDevices relies on; with nothing pending it returns at
// once.
void RunPendingDeviceStop() {
    std::lock_guard<std::mutex> ending(g_end_mutex);
    SEnding pending;
    {
        std::lock_guard<std::mutex> lock(g_host_mutex);
        // The swap empties the slot, so an end runs only once, and it lets g_host_mutex go before
        // the slow part, so that Host() never waits for it.
        std::swap(pending, g_ending);
    }
    if (pending.host == nullptr) return;
    const uint64_t began = oxa::time::monotonic_ms();
    pending.host->EndStop();
    // What libupnp still sends for the devices goes out before they go.
    if (pending.wait) std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    // Drops this reference; a web call that still holds a copy keeps the host alive until it is
    // done.
    pending.host.reset();
    g_devices_stopping.store(false, std::memory_order_release);
    if (oxalcp::CLog* log = util::GetLogger())
        log->information("UPNP", "own devices: stopped (their end took %llu ms)",
                         static_cast<unsigned long long>(oxa::time::monotonic_ms() - began));
}

bool DevicesStopping() { return g_devices_stopping.load(std::memory_order_acquire); }

// True as soon as a host is published, which is before its registration, and false once it is
// taken out, even if its end still runs.
bool IsRunning() { return Host() != nullptr; }

void SendAllEvents() {
    if (std::shared_ptr<CDeviceHost> host = Host()) {
        if (!host->stopping()) host->SendAllEvents();
    }
}

// Does nothing without a running media server; the cast gives null if the service is of another
// type.
void NotifyContentChanged() {
    std::shared_ptr<CDeviceHost> host = Host();
    CRenderDevice* server = host != nullptr ? host->FirstDevice(kDeviceServer) : nullptr;
    if (server == nullptr) return;
    if (auto* content = dynamic_cast<CContentDirectoryService*>(server->FindService(kContentId)))
        content->BumpSystemUpdateID();
}

namespace {

// The running renderer's transport refreshed by `refresh`, then the changed
// variables sent.
void RefreshTransport(void (*refresh)(CTransportService&, bool), bool track_change) {
    // `renderer` and `transport` point into the host, so this copy has to stay in scope until the
    // events are sent.
    std::shared_ptr<CDeviceHost> host = Host();
    if (host == nullptr || host->stopping()) return;
    CRenderDevice* renderer = host->FirstDevice(kDeviceRenderer);
    auto* transport = renderer != nullptr
                          ? dynamic_cast<CTransportService*>(renderer->FindService(kTransportId))
                          : nullptr;
    if (transport == nullptr) return;
    refresh(*transport, track_change);
    host->SendAllEvents();
}

}  // namespace

void NotifyTransportChanged(bool track_change) {
    RefreshTransport([](CTransportService& t, bool change) { t.OnPlayerChanged(change); },
                     track_change);
}

void NotifyTransportFault() {
    // The flag has no meaning on this path; only the transport status is refreshed.
    RefreshTransport([](CTransportService& t, bool) { t.RefreshTransportStatus(false); }, false);
}

// Only hands the value to the service; unlike RefreshTransport it does not call SendAllEvents.
void NoteVolumeChanged(float fraction) {
    std::shared_ptr<CDeviceHost> host = Host();
    CRenderDevice* renderer = host != nullptr ? host->FirstDevice(kDeviceRenderer) : nullptr;
    if (renderer == nullptr) return;
    if (auto* rendering =
            dynamic_cast<CRenderingControlService*>(renderer->FindService(kRenderingId)))
        rendering->OnVolumeChanged(fraction);
}

// Reads the tags from the metadata held in the renderer's transport variable. False means that
// there is no renderer, no metadata or nothing readable in it.
bool GetRendererTrackTags(ovix::sfx::ITagCollection* tags) {
    std::shared_ptr<CDeviceHost> host = Host();
    CRenderDevice* renderer = host != nullptr ? host->FirstDevice(kDeviceRenderer) : nullptr;
    CRenderService* transport = renderer != nullptr ? renderer->FindService(kTransportId) : nullptr;
    if (transport == nullptr || tags == nullptr) return false;
    const int index = transport->FindVariable("AVTransportURIMetaData");
    if (index < 0) return false;
    const std::string metadata = transport->Value(static_cast<size_t>(index));
    // The text was supplied by a control point, so it has to pass ShallowMetadata before it
    // reaches the XML parser.
    if (metadata.empty() || !ShallowMetadata(metadata)) return false;
    IXML_Document* doc = ixmlParseBuffer(metadata.c_str());
    if (doc == nullptr) return false;
    const bool read = ReadTags({doc}, "", tags);
    ixmlDocument_free(doc);
    return read;
}

// Knows the UDNs from just before registration until BeginStop, so the very first advertisement
// can be recognised. The comparison is exact.
bool IsOwnDevice(const char* udn) {
    if (udn == nullptr) return false;
    std::lock_guard<std::mutex> lock(g_own_mutex);
    for (const std::string& own : g_own_udns)
        if (own == udn) return true;
    return false;
}

// ---- the web side -------------------------------------------------------------

bool IsDevicePath(const char* path) {
    // The closing slash is part of each prefix, so "/dmr2/a" is not a device path.
    return StartsWith(path, "/dmr/") || StartsWith(path, "/dms/") || StartsWith(path, "/img/");
}

namespace {

// An opened library file: a local one as a stdio file, one of a network
// source as the player's own file; its size and modification time.
struct SLibraryFile {
    // After OpenLibraryFile succeeds, one of the two handles is set and belongs to the caller:
    // `local` ends with fclose, `remote` with Release.
    FILE* local = nullptr;
    ovix::IFile* remote = nullptr;
    int64_t length = 0;
    int64_t modified = 0;
};

// A local library file, opened for reading as a regular file, or null.
FILE* OpenLocalLibraryFile(const std::string& path, SLibraryFile& out) {
    // O_CLOEXEC keeps the descriptor out of programs the player starts, and O_NOCTTY keeps a
    // terminal at this path from becoming the controlling one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return nullptr;
    struct stat status {};
    // Checked on the open descriptor rather than by path, so the file examined is the one that
    // will be read, even if the name is replaced in between.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    // Reads of a regular file do not wait; the flag only kept the open from
    // hanging on a FIFO put in the file's place.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* file = ::fdopen(fd, "rb");
    // On success the stream owns the descriptor and fclose closes both; on failure the descriptor
    // is still ours to close.
    if (file == nullptr) {
        ::close(fd);
        return nullptr;
    }
    out.length = static_cast<int64_t>(status.st_size);
    out.modified = static_cast<int64_t>(status.st_mtime);
    return file;
}

// A library file of a network source, opened through the player: refused
// (null) when the player opens none or its size is unknown, as the web
// server answers a length.
ovix::IFile* OpenNetworkLibraryFile(const std::string& path, SLibraryFile& out) {
    const SPlayerHooks& hooks = GetPlayerHooks();
    if (hooks.open_network_file == nullptr) return nullptr;
    ovix::IFile* file = hooks.open_network_file(path);
    if (file == nullptr) return nullptr;
    const int64_t length = file->GetSize();
    if (length < 0) {
        // The file is already open at this point, so refusing it includes releasing it.
        file->Release();
        return nullptr;
    }
    out.length = length;
    out.modified = file->GetTime();
    return file;
}

// A library file the media server may serve: a "/dms/lib/" name that reads
// back to a plain absolute path or a network source's URL which the library
// holds as a track's file (its folder and file name, by the player's
// bound-parameter lookup); a local one opened for reading as a regular file,
// a network one through the player. Anything else is refused like a missing
// file: false.
bool OpenLibraryFile(const CDeviceHost& host, const char* path, std::string& type,
                     SLibraryFile& out) {
    if ((host.mask() & 2) == 0) return false;  // no media server, no library
    const SLibraryResource resource = DecodeLibraryResourcePath(path);
    if (resource.path.empty()) return false;
    const SPlayerHooks& hooks = GetPlayerHooks();
    // Asked before anything is opened, so a path the library does not hold is never touched.
    // Without the hook every library request is refused.
    if (hooks.is_library_file == nullptr || !hooks.is_library_file(resource.path)) return false;
    const char* mime = MimeTypeOfExtension(resource.extension.c_str(),
                                           static_cast<uint32_t>(resource.extension.size()));
    // An extension the table lacks leaves the type empty; the file is served all the same.
    type = mime != nullptr ? mime : "";
    if (resource.network) {
        out.remote = OpenNetworkLibraryFile(resource.path, out);
        return out.remote != nullptr;
    }
    out.local = OpenLocalLibraryFile(resource.path, out);
    return out.local != nullptr;
}

// A request path as the log may show it: printable ASCII, at most 160
// characters (the rest of a peer's text is not the log's to keep).
std::string LoggablePath(const char* path) {
    std::string out;
    for (const char* p = path; *p != 0 && out.size() < 160; ++p)
        out += (*p >= 0x20 && *p < 0x7F) ? *p : '?';
    return out;
}

bool IsLibraryPath(const char* path) {
    // Without a "." the name is no library name; the document map answers it.
    return StartsWith(path, "/dms/lib/") && DecodeLibraryResourcePath(path).library;
}

}  // namespace

// Answers length, type and time for a path that OpenDeviceFile can open. The outputs count only
// when the result is true. Library names are tested before documents because both live under
// "/dms/".
bool GetDeviceFileInfo(const char* path, int64_t& length, std::string& type, int64_t& modified) {
    std::shared_ptr<CDeviceHost> host = Host();
    if (host == nullptr || host->stopping() || !IsDevicePath(path)) return false;
    if (StartsWith(path, "/img/")) {
        // Only the two icons; nothing else of the resource folder.
        const SIcon* icon = host->FindIcon(path);
        if (icon == nullptr || icon->size <= 0) return false;
        length = icon->size;
        type = icon->mime;
        // The icons carry the time of the request, not that of their file.
        modified = std::time(nullptr);
        return true;
    }
    if (IsLibraryPath(path)) {
        SLibraryFile file;
        if (!OpenLibraryFile(*host, path, type, file)) {
            util::LogWarning("UPNP", "media server: no library file at %s",
                             LoggablePath(path).c_str());
            return false;
        }
        // Opened only to check and measure it; OpenDeviceFile opens the file again and repeats the
        // same checks.
        if (file.local != nullptr) std::fclose(file.local);
        if (file.remote != nullptr) file.remote->Release();
        length = file.length;
        modified = file.modified;
        return true;
    }
    SVirtualFile file;
    if (!host->OpenDocument(path, file)) return false;
    length = static_cast<int64_t>(file.text->size());
    type = file.content_type;
    modified = file.created;
    return true;
}

// The caller owns the reader and must end it with CloseDeviceFile. It holds its own file or a
// share of the text but not the host, so a transfer that has begun can go on after a stop.
void* OpenDeviceFile(const char* path) {
    std::shared_ptr<CDeviceHost> host = Host();
    if (host == nullptr || host->stopping() || !IsDevicePath(path)) return nullptr;
    if (StartsWith(path, "/img/")) {
        const SIcon* icon = host->FindIcon(path);
        if (icon == nullptr) return nullptr;
        FILE* file =
            std::fopen(MakeResourcePath(host->config().resource_folder, icon->path).c_str(), "rb");
        if (file == nullptr) return nullptr;
        return new SDeviceReader{kIconTag, nullptr, 0, file};
    }
    if (IsLibraryPath(path)) {
        std::string type;
        SLibraryFile file;
        if (!OpenLibraryFile(*host, path, type, file)) return nullptr;
        return new SDeviceReader{kLibraryTag, nullptr, 0, file.local, file.remote};
    }
    SVirtualFile file;
    if (!host->OpenDocument(path, file)) return nullptr;
    return new SDeviceReader{kDocumentTag, file.text, 0, nullptr};
}

// Returns the number of bytes read, 0 at the end and -1 on an error.
int ReadDeviceFile(void* handle, char* buffer, size_t length) {
    auto* r = static_cast<SDeviceReader*>(handle);
    if (r == nullptr || buffer == nullptr) return -1;
    if (r->file != nullptr) {
        // The cap of 16777216 bytes keeps the count within the int result. In the network branch
        // it also guards the 32-bit cast: a length of 4294967296 would otherwise become 0 and look
        // like the end of the file.
        const size_t n = std::fread(buffer, 1, std::min<size_t>(length, 1u << 24), r->file);
        // Bytes read before an error are delivered first; the error shows on the next call, which
        // reads nothing.
        return n == 0 && std::ferror(r->file) ? -1 : static_cast<int>(n);
    }
    if (r->remote != nullptr) {
        const uint32_t n =
            r->remote->Read(buffer, static_cast<uint32_t>(std::min<size_t>(length, 1u << 24)));
        return n == 0 && r->remote->GetError() != 0 ? -1 : static_cast<int>(n);
    }
    // At the end `left` is 0, so nothing is copied and the call returns 0.
    const size_t left = r->place < r->text->size() ? r->text->size() - r->place : 0;
    const size_t n = std::min(left, std::min<size_t>(length, 1u << 24));
    std::memcpy(buffer, r->text->data() + r->place, n);
    r->place += n;
    return static_cast<int>(n);
}

int SeekDeviceFile(void* handle, int64_t offset, int origin) {
    auto* r = static_cast<SDeviceReader*>(handle);
    if (r == nullptr) return -1;
    // The web server's origins are the C library's; anything else is refused.
    if (origin != SEEK_SET && origin != SEEK_CUR && origin != SEEK_END) return -1;
    if (r->file != nullptr)
        return ::fseeko(r->file, static_cast<off_t>(offset), origin) == 0 ? 0 : -1;
    if (r->remote != nullptr) {
        // The player's files use origin constants of their own, so the C library's values are
        // translated, not passed through.
        const int32_t from = origin == SEEK_SET   ? ovix::kSeekBegin
                             : origin == SEEK_CUR ? ovix::kSeekCurrent
                                                  : ovix::kSeekEnd;
        return r->remote->Seek(offset, from) ? 0 : -1;
    }
    const int64_t size = static_cast<int64_t>(r->text->size());
    const int64_t base = origin == SEEK_SET   ? 0
                         : origin == SEEK_CUR ? static_cast<int64_t>(r->place)
                                              : size;
    const int64_t to = base + offset;
    // For a text of 500 bytes, -100 from the end gives 400, while 1 from the end gives 501 and is
    // refused, leaving the position as it was. 500 itself is allowed, and the next read then
    // returns 0.
    if (to < 0 || to > size) return -1;
    r->place = static_cast<size_t>(to);
    return 0;
}

// Accepts null. Deleting the reader also drops its share of a document's text.
void CloseDeviceFile(void* handle) {
    auto* r = static_cast<SDeviceReader*>(handle);
    if (r == nullptr) return;
    if (r->file != nullptr) std::fclose(r->file);
    if (r->remote != nullptr) r->remote->Release();
    delete r;
}

}  // namespace ovix::mp::upnp::srv
