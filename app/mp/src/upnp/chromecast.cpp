#include "upnp/chromecast.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "upnp/cast/cast_host.h"
#include "upnp/cast/cast_session.h"
#include "upnp/install.h"

namespace ovix::mp {

// The store calls this for the Chromecast type; it forwards to the front.
// Records age by that store's clock, the one their last-seen times are of:
// the host's clock may start anywhere (a test's stands at a fixed time), and
// against it a record could be dropped the moment it is added, or never.
class CChromecast::Monitor final : public CMdns::Monitor {
public:
    explicit Monitor(CChromecast* owner) : owner_(owner) {}
    void Found(SMdnsServiceInfo* info) override { owner_->OnFound(info, store_->NowMs()); }
    void Lost(SMdnsServiceInfo*) override { owner_->OnLost(store_->NowMs()); }

    // The store the monitor is registered with, null while it is not. Set
    // before the registration and cleared after its removal, both of which
    // take the lock the store holds while it calls monitors.
    CMdns* GetStore() const { return store_; }
    void SetStore(CMdns* store) { store_ = store; }

private:
    CChromecast* owner_;
    CMdns* store_ = nullptr;
};

namespace {

// Port of a receiver's icons.
constexpr const char* kIconPort = "8008";

bool IsUnreservedOrSlash(unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
}

std::string Upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

}  // namespace

CChromecast::CChromecast(CMdns* mdns) : mdns_(mdns), monitor_(std::make_unique<Monitor>(this)) {}

CChromecast::~CChromecast() {
    Stop();
    JoinEnds(true);
}

CMdns* CChromecast::Store() const { return mdns_ != nullptr ? mdns_ : upnp::GetMdns(); }

bool CChromecast::Start() {
    std::lock_guard<std::mutex> hold(mutex_);
    if (started_) return true;
    started_ = true;
    CMdns* store = Store();
    if (!cast::CastHost().NetworkUsable() || store == nullptr) return false;
    monitor_->SetStore(store);
    store->AddMonitor(kServiceType, monitor_.get());
    return true;
}

void CChromecast::Stop() {
    std::lock_guard<std::mutex> hold(mutex_);
    if (!started_) return;
    CancelLoad();  // a Load in progress holds the session mutex until it ends
    std::unique_ptr<cast::SDevice> session;
    {
        std::lock_guard<std::mutex> s(session_mutex_);
        session = std::move(session_);
        session_key_ = 0;
        connected_key_ = 0;
    }
    // Its media stop waits for the receiver's answer (15 s when it answers
    // none), and its end joins its reader: off the caller's thread.
    if (session) EndSession(std::move(session), true, false);
    if (CMdns* store = monitor_->GetStore()) {
        store->RemoveMonitor(kServiceType, monitor_.get());
        monitor_->SetStore(nullptr);
    }
    {
        std::lock_guard<oxa::threads::rw_mutex> write(devices_.mutex());
        for (auto& [key, device] : devices_.container()) {
            device->info->release();
            delete device;
        }
        devices_.container().clear();
    }
    started_ = false;
}

void CChromecast::Refresh(int32_t seconds) {
    bool started = false;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        started = started_;
    }
    CMdns* store = Store();
    if (started && store != nullptr) store->Query(kServiceType, seconds * 1000);
}

std::string CChromecast::MakeDeviceId(uint64_t key) { return kIdPrefix + std::to_string(key); }

uint64_t CChromecast::ParseDeviceKey(const char* id) {
    if (id == nullptr || std::strlen(id) < 6) return 0;
    const char* text = id + 6;
    int base = 10;
    if (text[0] == '#' || text[0] == '$') {
        base = 16;
        ++text;
    } else if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text += 2;
    }
    return std::strtoull(text, nullptr, base);
}

std::string CChromecast::MakeIconUrl(const SMdnsServiceInfo& info) {
    auto ic = info.txt.find("ic");
    // Only a path on the receiver's own icon port: anything else ("@host/x",
    // "//host", another scheme) would send the image loader elsewhere.
    if (ic == info.txt.end() || ic->second.empty() || ic->second[0] != '/' ||
        (ic->second.size() > 1 && ic->second[1] == '/')) {
        return {};
    }
    std::string url = std::string("http://") + info.address.ip_text() + ":" + kIconPort;
    static const char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : ic->second) {
        if (IsUnreservedOrSlash(c)) {
            url.push_back(static_cast<char>(c));
        } else {
            url.push_back('%');
            url.push_back(kHex[c >> 4]);
            url.push_back(kHex[c & 15]);
        }
    }
    return url;
}

void CChromecast::OnFound(SMdnsServiceInfo* info, int64_t now_ms) {
    if (info == nullptr) return;
    const long long key = static_cast<long long>(info->address.key());
    bool added = false;
    {
        std::lock_guard<oxa::threads::rw_mutex> write(devices_.mutex());
        auto& map = devices_.container();
        if (map.find(key) == map.end()) {
            auto* device = new SDeviceInfo;
            info->add_ref();
            device->info = info;
            device->icon_url = MakeIconUrl(*info);
            map.emplace(key, device);
            added = true;
        }
    }
    if (added) {
        cast::CastHost().PostDeviceNotice(MakeDeviceId(static_cast<uint64_t>(key)),
                                          kDeviceNoticeKind, true);
    }
    Expire(now_ms);
}

void CChromecast::OnLost(int64_t now_ms) { Expire(now_ms); }

void CChromecast::Expire(int64_t now_ms) {
    std::lock_guard<oxa::threads::rw_mutex> write(devices_.mutex());
    auto& map = devices_.container();
    for (auto it = map.begin(); it != map.end();) {
        SDeviceInfo* device = it->second;
        if (now_ms - device->info->last_seen_ms < CMdns::kExpiryMs) {
            ++it;
            continue;
        }
        cast::CastHost().PostDeviceNotice(MakeDeviceId(static_cast<uint64_t>(it->first)),
                                          kDeviceNoticeKind, false);
        device->info->release();
        delete device;
        it = map.erase(it);
    }
}

std::vector<SCastListEntry> CChromecast::GetDeviceList() {
    const uint64_t connected = GetSessionKey();
    std::vector<SCastListEntry> out;
    oxa::threads::shared_lock_guard read(devices_.mutex());
    for (const auto& [key, device] : devices_.container()) {
        SCastListEntry e;
        e.key = static_cast<uint64_t>(key);
        e.name = GetMdnsFriendlyName(*device->info, kDefaultName);
        e.selected = connected != 0 && e.key == connected;
        auto md = device->info->txt.find("md");
        if (md != device->info->txt.end() && !md->second.empty()) e.description = md->second + "\n";
        e.description += std::string(device->info->address.ip_text()) + ":" +
                         std::to_string(device->info->address.port());
        e.image = device->icon_url.empty() ? kDefaultImage : device->icon_url;
        out.push_back(std::move(e));
    }
    return out;
}

bool CChromecast::GetDeviceProperties(uint64_t key, std::string* title,
                                      std::vector<SCastPropertyRow>* rows) {
    oxa::threads::shared_lock_guard read(devices_.mutex());
    auto it = devices_.container().find(static_cast<long long>(key));
    if (it == devices_.container().end()) return false;
    if (title != nullptr) *title = Upper(GetMdnsFriendlyName(*it->second->info, kDefaultName));
    if (rows != nullptr) {
        rows->clear();
        uint32_t position = 0;
        for (const auto& [name, value] : it->second->info->txt) {
            rows->push_back({position++, Upper(name), value});
        }
    }
    return true;
}

void CChromecast::DropIdleDevices() {
    const uint64_t connected = GetSessionKey();
    std::lock_guard<oxa::threads::rw_mutex> write(devices_.mutex());
    auto& map = devices_.container();
    for (auto it = map.begin(); it != map.end();) {
        if (connected != 0 && static_cast<uint64_t>(it->first) == connected) {
            ++it;
            continue;
        }
        it->second->info->release();
        delete it->second;
        it = map.erase(it);
    }
}

uint64_t CChromecast::GetSessionKey() { return connected_key_.load(std::memory_order_acquire); }

bool CChromecast::GetDeviceId(uint64_t key, std::string* id) {
    oxa::threads::shared_lock_guard read(devices_.mutex());
    if (devices_.container().count(static_cast<long long>(key)) == 0) return false;
    if (id != nullptr) *id = MakeDeviceId(key);
    return true;
}

bool CChromecast::GetDeviceName(uint64_t key, std::string* name) {
    oxa::threads::shared_lock_guard read(devices_.mutex());
    auto it = devices_.container().find(static_cast<long long>(key));
    if (it == devices_.container().end()) return false;
    if (name != nullptr) *name = GetMdnsFriendlyName(*it->second->info, kDefaultName);
    return true;
}

uint64_t CChromecast::FindDeviceKey(const char* id) {
    if (id == nullptr) return 0;
    oxa::threads::shared_lock_guard read(devices_.mutex());
    for (const auto& [key, device] : devices_.container()) {
        if (MakeDeviceId(static_cast<uint64_t>(key)) == id) return static_cast<uint64_t>(key);
    }
    return 0;
}

cast::SDevice* CChromecast::Matching(uint64_t key) {
    return session_ && session_key_ == key ? session_.get() : nullptr;
}

void CChromecast::SetBusy(cast::SDevice* session, const std::atomic<bool>* cancel) {
    std::lock_guard<std::mutex> hold(busy_mutex_);
    busy_ = session;
    // Set before a CancelLoad that found no session yet: seen here.
    if (session != nullptr && cancel != nullptr && cancel->load()) session->Cancel();
}

void CChromecast::CancelLoad() {
    std::lock_guard<std::mutex> hold(busy_mutex_);
    if (busy_ != nullptr) busy_->Cancel();
}

bool CChromecast::Load(uint64_t key, const std::string& url, const std::string& content_type,
                       bool autoplay, bool no_wait, const std::atomic<bool>* cancel) {
    std::lock_guard<std::mutex> hold(session_mutex_);
    // Unnamed on every way out, before the session can go.
    struct SBusy {
        CChromecast* front;
        ~SBusy() { front->SetBusy(nullptr, nullptr); }
    } busy{this};
    if (session_ && session_->IsClosed()) {
        // A closed channel answers nothing more: the next load opens a new one.
        connected_key_ = 0;
        EndSession(std::move(session_), false, false);
        session_key_ = 0;
    }
    if (!session_) {
        net::Address address;
        {
            oxa::threads::shared_lock_guard read(devices_.mutex());
            auto it = devices_.container().find(static_cast<long long>(key));
            if (it == devices_.container().end()) return false;
            address = it->second->info->address;
        }
        auto session = std::make_unique<cast::SDevice>();
        SetBusy(session.get(), cancel);
        const bool ready = session->Connect(address) && session->Handshake();
        SetBusy(nullptr, nullptr);
        if (!ready) return false;
        session_ = std::move(session);
        session_key_ = key;
        connected_key_ = key;
    }
    // An open session is used whatever key the caller names.
    SetBusy(session_.get(), cancel);
    return session_->Load(url, content_type, autoplay, no_wait);
}

bool CChromecast::Play(uint64_t key, bool no_wait) {
    std::lock_guard<std::mutex> hold(session_mutex_);
    cast::SDevice* s = Matching(key);
    if (s == nullptr || !s->HasSocket() || s->GetMediaSessionId() == 0) return false;
    s->ClearPlayPending();
    const int32_t state = s->MediaCommand("PLAY", no_wait);
    return state == cast::kStatePlaying || state == cast::kStateBuffering || no_wait;
}

int32_t CChromecast::StopMedia(uint64_t key, bool no_wait) {
    std::lock_guard<std::mutex> hold(session_mutex_);
    cast::SDevice* s = Matching(key);
    return s != nullptr ? s->Stop(no_wait) : 0;
}

bool CChromecast::Close(uint64_t key) {
    std::unique_ptr<cast::SDevice> session;
    {
        std::lock_guard<std::mutex> hold(session_mutex_);
        if (Matching(key) == nullptr) return false;
        session = std::move(session_);
        session_key_ = 0;
        connected_key_ = 0;
    }
    // CLOSE and the reader's join on the end's thread.
    EndSession(std::move(session), false, true);
    return true;
}

bool CChromecast::SetVolume(uint64_t key, float level) {
    std::lock_guard<std::mutex> hold(session_mutex_);
    cast::SDevice* s = Matching(key);
    return s != nullptr && s->SetVolume(level);
}

float CChromecast::GetVolume(uint64_t key) {
    std::lock_guard<std::mutex> hold(session_mutex_);
    cast::SDevice* s = Matching(key);
    return s != nullptr ? s->GetVolume() : 0.0f;
}

bool CChromecast::GetKnownVolume(uint64_t key, float* level) {
    std::lock_guard<std::mutex> hold(session_mutex_);
    cast::SDevice* s = Matching(key);
    if (s == nullptr) return false;
    if (level != nullptr) *level = s->LastVolume();
    return true;
}

void CChromecast::EndSession(std::unique_ptr<cast::SDevice> session, bool stop_media, bool close) {
    JoinEnds(false);
    auto over = std::make_shared<std::atomic<bool>>(false);
    cast::SDevice* ending = session.release();
    std::thread thread([ending, stop_media, close, over] {
        std::unique_ptr<cast::SDevice> owned(ending);
        if (stop_media) owned->Stop(false);
        if (close) owned->SendConnection("CLOSE");
        owned.reset();
        over->store(true, std::memory_order_release);
    });
    std::lock_guard<std::mutex> hold(ends_mutex_);
    ends_.push_back({std::move(thread), std::move(over)});
}

void CChromecast::JoinEnds(bool all) {
    std::vector<SEnd> joined;
    {
        std::lock_guard<std::mutex> hold(ends_mutex_);
        for (auto it = ends_.begin(); it != ends_.end();) {
            if (all || it->over->load(std::memory_order_acquire)) {
                joined.push_back(std::move(*it));
                it = ends_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (SEnd& end : joined) end.thread.join();
}

}  // namespace ovix::mp
