// The host of the player's own UPnP devices: a MediaRenderer and a
// MediaServer on the control point's libupnp instance and web server. It
// makes the root device and its embedded device, keeps their description
// and service documents in memory, registers and advertises the root
// device, serves the documents under "/dmr/" and "/dms/" and the two icons
// under "/img/", routes SOAP actions and GENA subscriptions to the services
// one request at a time, and stops it all again.
//
// Threads: start, the stop's first part, the event pass and the content
// notice run on the main thread, the stop's end (the goodbyes) on the
// player's stop thread or the control point's end; libupnp calls the device
// callback and the web callbacks on its workers. A request holds the
// request lock while it is handled; the stop sets the stopping flag first
// and runs the queued main-thread calls itself, so a handler waiting for the
// main thread can finish.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "upnp/srv/service.h"

struct _IXML_Document;
struct _IXML_Element;
struct File_Info;

namespace ovix::sfx {
class ITagCollection;
}

namespace ovix::mp::upnp::srv {

constexpr uint32_t kDeviceRenderer = 1;
constexpr uint32_t kDeviceServer = 2;

struct SIcon {
    std::string mime;
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 0;
    std::string path;  // "/img/..."
    int64_t size = 0;  // 0 when the file cannot be examined
};

// A document served from memory.
struct SVirtualFile {
    std::shared_ptr<const std::string> text;
    std::string content_type;
    int64_t created = 0;  // whole seconds, served as the last-modified time
};

// What the host is made from.
struct SHostConfig {
    // The library's stored device UUID: one 32-bit, two 16-bit and eight
    // 8-bit fields, the first three little-endian.
    std::array<uint8_t, 16> uuid{};
    // Where the icons are.
    std::string resource_folder;
};

// "uuid:..." from the stored UUID with its last byte raised by the kind
// (modulo 256).
std::string FormatDeviceUdn(const std::array<uint8_t, 16>& uuid, uint32_t kind);
// CRC-32 of the UDN as 8 upper-case hexadecimal digits.
std::string UdnChecksum(const std::string& udn);
// The system's host name, or the checksum for none or "localhost".
std::string HostLabel(const std::string& host_name, const std::string& checksum);
// The friendly name the devices show.
std::string FriendlyName(const std::string& host_label);
// The resource folder joined with the part of an "/img/" path after it.
std::string MakeResourcePath(const std::string& folder, const std::string& path);

class CDeviceHost;

class CRenderDevice : public upnp::SService {
public:
    CRenderDevice() = default;
    ~CRenderDevice();
    // The UDN, the host's icons and the kind's services; false for a kind
    // without services or without icons.
    bool Init(uint32_t kind, const CDeviceHost& host);
    bool CreateServices();
    void BuildDeviceElement(_IXML_Document* doc, _IXML_Element* parent,
                            const std::string& host_name) const;
    CRenderService* FindService(const char* service_id) const;

    uint32_t kind = 0;
    std::string udn;
    std::vector<const SIcon*> icons;
    std::vector<std::unique_ptr<CRenderService>> services;
};

class CDeviceHost {
public:
    static constexpr int kAdvertisementExpiry = 100;
    // The longest subscription granted, in seconds.
    static constexpr int kMaxSubscriptionSeconds = 1800;
    static constexpr const char* kDescriptionPath = "/dmr/description.xml";

    explicit CDeviceHost(SHostConfig config);
    ~CDeviceHost();
    CDeviceHost(const CDeviceHost&) = delete;
    CDeviceHost& operator=(const CDeviceHost&) = delete;

    // Bits 0 (renderer) and 1 (server). Registers on the running libupnp
    // instance; false on any failure (the host stays for the next stop).
    bool Start(int mask);
    // Stops request handling (main thread: the queued main-thread calls run
    // here), then ends the rest: removes the directories and unregisters
    // (the goodbyes libupnp sends with pauses between them), any thread.
    void Stop() {
        BeginStop();
        EndStop();
    }
    void BeginStop();
    void EndStop();

    // Icons, devices and documents without libupnp: the parts of Start a
    // test can hold against references.
    void AddIcons();
    bool CreateDevices(int mask);
    bool BuildDocuments(const std::string& host_name);
    std::string BuildDescription(const std::string& host_name) const;

    // A stored document by path; false when none has that path.
    bool OpenDocument(const std::string& path, SVirtualFile& out) const;
    const SIcon* FindIcon(const std::string& path) const;

    // The action of a request to its service; 0, or -1 with the error code
    // (401 unknown device, service or action; 501 a failed action).
    int DispatchAction(struct s_UpnpActionRequest* request);
    // The changed evented variables of every service.
    void SendAllEvents();
    CRenderDevice* FindDevice(const char* udn) const;
    CRenderDevice* FirstDevice(uint32_t kind) const;

    bool stopping() const { return stopping_.load() == 1; }
    int mask() const { return mask_; }
    int device_handle() const { return device_handle_; }
    const std::vector<std::unique_ptr<SIcon>>& icons() const { return icons_; }
    const std::vector<std::unique_ptr<CRenderDevice>>& devices() const { return devices_; }
    const SHostConfig& config() const { return config_; }

    // libupnp's device callback (the cookie is the host's cookie).
    static int OnDeviceEvent(int event_type, const void* event, void* cookie);

private:
    int HandleEvent(int event_type, const void* event);

    SHostConfig config_;
    int mask_ = 0;
    int device_handle_ = 0;
    bool directories_ = false;
    std::vector<std::unique_ptr<SIcon>> icons_;
    std::map<uint32_t, SVirtualFile> files_;  // by the lookup3 hash of the path
    std::map<uint32_t, std::string> file_paths_;
    std::vector<std::unique_ptr<CRenderDevice>> devices_;
    std::mutex request_lock_;
    std::atomic<int> stopping_{0};
};

// Starts the devices of the mask when none run: the control point must run
// (it is started when it does not). The start's result.
bool StartDevices(int mask, const SHostConfig& config);
// Stops request handling on the calling (main) thread and takes the host
// out: the devices no longer answer and IsRunning is false at once. With
// `wait` their end (the goodbyes, then a second for libupnp to finish what
// it sends) runs on the player's stop thread; without, here.
void StopDevices(bool wait);
// The same, the end left to the control point's end, which follows (its
// stop takes the devices down with it).
void DetachDevices();
// The end of a stopped host when one is pending, on the calling thread: the
// stop thread, the control point's end, or a start, which waits for it.
void RunPendingDeviceStop();
// A stopped host's end is pending or runs.
bool DevicesStopping();
bool IsRunning();
void SendAllEvents();
void NotifyContentChanged();
// The renderer's current item's tags from its stored DIDL-Lite metadata;
// false without a renderer, metadata or a readable item.
bool GetRendererTrackTags(ovix::sfx::ITagCollection* tags);
// The player's play state (with `track_change` its track) changed: the
// renderer's transport refreshes and the changed variables go out. Main
// thread; nothing without a running renderer.
void NotifyTransportChanged(bool track_change);
// The current entry's open failed: the renderer's transport status goes out
// alone (its state follows with the player's own events). Main thread.
void NotifyTransportFault();
// The UDNs of the running devices (empty while none runs): the control
// point does not list the player itself.
bool IsOwnDevice(const char* udn);

// The web server's side: "/dmr/", "/dms/" and "/img/" paths.
bool IsDevicePath(const char* path);
// The file's length, type and time; false to refuse.
bool GetDeviceFileInfo(const char* path, int64_t& length, std::string& type, int64_t& modified);
// A reader's handle, or null; read, seek and close work on it.
void* OpenDeviceFile(const char* path);
int ReadDeviceFile(void* handle, char* buffer, size_t length);
int SeekDeviceFile(void* handle, int64_t offset, int origin);
void CloseDeviceFile(void* handle);

}  // namespace ovix::mp::upnp::srv
