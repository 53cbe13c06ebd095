// The player's Chromecast front: the receivers the mDNS store reports under
// "_googlecast._tcp.local", one record each with a device id "ccact:" and
// the decimal address key, the device notices when they come and go, the rows
// of the output-device chooser and of the device-properties list, and the one
// sender session through which the output driver plays to a receiver.
//
// Threads: Start and Stop take the front's mutex (main thread, the UPnP
// front's start and stop path). Found and lost sightings arrive on "net-mdns"
// with the store's entry mutex held and take the device map's write lock; the
// list, name and key lookups take its read lock (main thread). The session
// calls come from the output driver's threads one at a time; each holds the
// session mutex across its call on the session, so Stop on the main thread
// never frees a session in use. CancelLoad, from any thread, takes only the
// mutex of the session a Load works on, so it never waits for that Load;
// GetSessionKey takes no lock. A session's end (its media stop when the
// front stops, its CLOSE, its reader's join) runs on a thread of its own:
// Stop and Close never wait for the receiver; the destructor waits for
// every end still under way.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "oxalib/lists.h"
#include "upnp/mdns.h"

namespace ovix::mp {

namespace cast {
class SDevice;
}

// One receiver as the chooser lists it.
struct SCastListEntry {
    uint64_t key = 0;
    std::string name;         // friendly name, "Chromecast" when none
    int32_t kind = 2;         // entry kind of a Chromecast receiver
    bool selected = false;    // the connected receiver
    std::string description;  // model, a line break, then "ip:port"
    std::string image;        // icon URL, or "icon_radio.png"
};

// One row of a receiver's properties: a TXT pair.
struct SCastPropertyRow {
    uint32_t id = 0;    // position
    std::string name;   // the TXT key, upper-cased
    std::string value;  // the TXT value
};

class CChromecast {
public:
    static constexpr const char* kServiceType = "_googlecast._tcp.local";
    static constexpr const char* kIdPrefix = "ccact:";
    static constexpr const char* kDefaultName = "Chromecast";
    static constexpr const char* kDefaultImage = "icon_radio.png";
    static constexpr int32_t kDeviceNoticeKind = 3;  // an output device

    // One receiver: its sighting and its icon URL.
    struct SDeviceInfo {
        SMdnsServiceInfo* info = nullptr;  // one reference held
        std::string icon_url;              // empty without a usable "ic"
    };

    // `mdns` is the store it watches (null: the global one, when the
    // discovery starts).
    explicit CChromecast(CMdns* mdns = nullptr);
    ~CChromecast();
    CChromecast(const CChromecast&) = delete;
    CChromecast& operator=(const CChromecast&) = delete;

    bool Start();
    void Stop();
    void Refresh(int32_t seconds);

    // The chooser's rows; selected marks the connected receiver.
    std::vector<SCastListEntry> GetDeviceList();
    // The properties title (friendly name, upper-cased) and rows of `key`;
    // false when no record has the key.
    bool GetDeviceProperties(uint64_t key, std::string* title, std::vector<SCastPropertyRow>* rows);
    void DropIdleDevices();
    uint64_t GetSessionKey();
    bool GetDeviceId(uint64_t key, std::string* id);
    bool GetDeviceName(uint64_t key, std::string* name);
    uint64_t FindDeviceKey(const char* id);
    static uint64_t ParseDeviceKey(const char* id);
    static std::string MakeDeviceId(uint64_t key);
    // The icon URL of a sighting: "http://<ip>:8008" and "ic", when "ic" is a
    // path ("/..."); percent-encoded; empty otherwise.
    static std::string MakeIconUrl(const SMdnsServiceInfo& info);

    // The output driver's calls (one at a time). A Load waits on the
    // receiver (the connection, the handshake, the answer) for seconds when
    // it answers late or not at all: CancelLoad ends it at once (it then
    // fails, and the session it worked on is closed), and so does `cancel`
    // when it is set before CancelLoad is called.
    bool Load(uint64_t key, const std::string& url, const std::string& content_type, bool autoplay,
              bool no_wait, const std::atomic<bool>* cancel = nullptr);
    void CancelLoad();
    bool Play(uint64_t key, bool no_wait);
    int32_t StopMedia(uint64_t key, bool no_wait);
    bool Close(uint64_t key);
    bool SetVolume(uint64_t key, float level);
    float GetVolume(uint64_t key);
    // The receiver's level as its statuses last said or SetVolume last set,
    // without asking it; false without a matching session.
    bool GetKnownVolume(uint64_t key, float* level);

    // The monitor's work (also called by tests with their own clock).
    void OnFound(SMdnsServiceInfo* info, int64_t now_ms);
    void OnLost(int64_t now_ms);

private:
    CMdns* Store() const;
    // The session when its receiver has `key`; call with session_mutex_ held.
    cast::SDevice* Matching(uint64_t key);
    // Names `session` as the one a Load works on (null: none); with `cancel`
    // set, cancels it at once.
    void SetBusy(cast::SDevice* session, const std::atomic<bool>* cancel);
    void Expire(int64_t now_ms);
    // Hands `session` to a thread of its own, which stops its media
    // (awaited) when `stop_media`, says CLOSE when `close`, and destroys
    // it. Ends that are over are joined here.
    void EndSession(std::unique_ptr<cast::SDevice> session, bool stop_media, bool close);
    // Joins the ends that are over, or with `all` every one.
    void JoinEnds(bool all);

    CMdns* mdns_;
    std::mutex mutex_;          // guards starting and stopping: started_, the monitor's store
    bool started_ = false;      // discovery's context exists
    std::mutex session_mutex_;  // guards session_ and is held across every call on it
    std::unique_ptr<cast::SDevice> session_;
    uint64_t session_key_ = 0;  // under session_mutex_
    // The connected receiver's key (0 without a session), kept beside
    // session_key_: a Load holds the session mutex while it waits.
    std::atomic<uint64_t> connected_key_{0};
    std::mutex busy_mutex_;          // guards busy_
    cast::SDevice* busy_ = nullptr;  // the session a Load connects or waits on
    struct SEnd {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> over;
    };
    std::mutex ends_mutex_;  // guards ends_
    std::vector<SEnd> ends_;
    // Receivers by address key; the map holds one SDeviceInfo each.
    oxa::threads::thread_map_rw<long long, SDeviceInfo*> devices_;
    class Monitor;
    std::unique_ptr<Monitor> monitor_;
};

}  // namespace ovix::mp
