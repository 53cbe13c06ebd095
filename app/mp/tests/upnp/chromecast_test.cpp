// The Chromecast front: records, notices and chooser rows from sightings fed
// to the mDNS store; then discovery as a user meets it, in the peers' private
// network: python3-zeroconf announces the fake receiver as "_googlecast._tcp",
// the networking core's mDNS query finds it, and a load through the front
// reaches the receiver, which fetches the stream.

#include "upnp/chromecast.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "upnp/cast/cast_fixtures.h"
#include "upnp/mdns.h"

namespace chromecast_front_test {
namespace {

using ovix::mp::CChromecast;
using ovix::mp::CMdns;
using ovix::mp::SCastListEntry;
using ovix::mp::SMdnsServiceInfo;
using SResult = ovix::net::IMdnsService::SResult;
using kestrov::testing::PeerNetwork;
using kestrov::testing::cast::TestHost;

int64_t g_now = 0;
int64_t Clock() { return g_now; }

class NoticeHost final : public ovix::mp::cast::ICastHost {
public:
    // The store's clock unless the case gives the host a clock of its own.
    int64_t NowMs() override { return own_clock >= 0 ? own_clock : g_now; }
    bool NetworkUsable() override { return true; }
    void PostDeviceNotice(const std::string& id, int32_t kind, bool found) override {
        std::lock_guard<std::mutex> hold(mutex);
        notices.push_back((found ? "+" : "-") + id + "/" + std::to_string(kind));
    }
    std::vector<std::string> Take() {
        std::lock_guard<std::mutex> hold(mutex);
        return std::move(notices);
    }
    std::mutex mutex;  // guards notices
    std::vector<std::string> notices;
    int64_t own_clock = -1;
};

std::unique_ptr<SResult> Record(const char* ip, int port, const char* name,
                                const std::vector<std::pair<std::string, std::string>>& txt) {
    auto r = std::make_unique<SResult>();
    r->port = port;
    r->ipv4.set_text(ip);
    std::strncpy(r->name, name, sizeof r->name - 1);
    for (const auto& [k, v] : txt) {
        auto& e = r->txt[r->txt_count++];
        std::strncpy(e.key, k.c_str(), sizeof e.key - 1);
        std::strncpy(e.value, v.c_str(), sizeof e.value - 1);
    }
    return r;
}

void Sighting(CMdns& store, std::unique_ptr<SResult> record) {
    SResult* raw = record.get();
    store.OnResults(CChromecast::kServiceType, &raw, 1);
}

uint64_t KeyOf(const char* ip_port) { return ovix::net::Address(ip_port).key(); }

TEST(ChromecastFront, RecordsNoticesAndRows) {
    NoticeHost host;
    ovix::mp::cast::SetCastHost(&host);
    CMdns store;
    store.SetClock(&Clock);
    CChromecast front(&store);
    ASSERT_TRUE(front.Start());
    g_now = 1000;
    Sighting(store, Record("192.168.1.20", 8009, "Living-Room-TV-1a2b3c",
                           {{"md", "Chromecast Audio"}, {"ic", "/setup/icon a.png"}}));
    Sighting(store, Record("192.168.1.20", 8009, "Living-Room-TV-1a2b3c", {}));
    const uint64_t k = KeyOf("192.168.1.20:8009");
    const std::string id = "ccact:" + std::to_string(k);
    EXPECT_EQ(host.Take(), (std::vector<std::string>{"+" + id + "/3"}));  // one record, one notice
    EXPECT_EQ(CChromecast::ParseDeviceKey(id.c_str()), k);
    EXPECT_EQ(front.FindDeviceKey(id.c_str()), k);
    EXPECT_EQ(front.FindDeviceKey("ccact:1"), 0u);
    EXPECT_EQ(front.FindDeviceKey(nullptr), 0u);
    EXPECT_EQ(CChromecast::ParseDeviceKey("ccact:0x1F"), 31u);
    EXPECT_EQ(CChromecast::ParseDeviceKey("ccact:#1f"), 31u);
    EXPECT_EQ(CChromecast::ParseDeviceKey("ccact:$1F"), 31u);
    EXPECT_EQ(CChromecast::ParseDeviceKey(nullptr), 0u);
    std::string text;
    ASSERT_TRUE(front.GetDeviceId(k, &text));
    EXPECT_EQ(text, id);
    ASSERT_TRUE(front.GetDeviceName(k, &text));
    EXPECT_EQ(text, "Living Room TV");
    EXPECT_FALSE(front.GetDeviceName(k + 1, &text));

    // Icons only from a path on the receiver's icon port.
    const struct {
        const char* ip;
        const char* ic;
        const char* image;
    } icons[] = {
        {"192.168.1.30", "@10.99.0.3/x", "icon_radio.png"},
        {"192.168.1.31", "//10.99.0.3/x", "icon_radio.png"},
        {"192.168.1.32", "http://10.99.0.3/x", "icon_radio.png"},
        {"192.168.1.33", nullptr, "icon_radio.png"},
    };
    for (const auto& c : icons) {
        std::vector<std::pair<std::string, std::string>> txt;
        if (c.ic != nullptr) txt.push_back({"ic", c.ic});
        Sighting(store, Record(c.ip, 8009, "", txt));
    }
    const std::vector<SCastListEntry> list = front.GetDeviceList();
    ASSERT_EQ(list.size(), 5u);
    for (const SCastListEntry& e : list) {
        EXPECT_EQ(e.kind, 2);
        EXPECT_FALSE(e.selected);
        if (e.key == k) {
            EXPECT_EQ(e.name, "Living Room TV");
            EXPECT_EQ(e.description, "Chromecast Audio\n192.168.1.20:8009");
            EXPECT_EQ(e.image, "http://192.168.1.20:8008/setup/icon%20a.png");
        } else {
            EXPECT_EQ(e.name, "Chromecast");
            EXPECT_EQ(e.image, "icon_radio.png") << e.description;
            EXPECT_EQ(e.description.find('\n'), std::string::npos);
        }
    }
    std::string title;
    std::vector<ovix::mp::SCastPropertyRow> rows;
    ASSERT_TRUE(front.GetDeviceProperties(k, &title, &rows));
    EXPECT_EQ(title, "LIVING ROOM TV");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "IC");
    EXPECT_EQ(rows[1].name, "MD");
    EXPECT_EQ(rows[1].value, "Chromecast Audio");
    EXPECT_EQ(rows[1].id, 1u);

    // Sessions only for the connected receiver: none here.
    EXPECT_FALSE(front.Play(k, false));
    EXPECT_EQ(front.StopMedia(k, false), 0);
    EXPECT_FALSE(front.Close(k));
    EXPECT_FALSE(front.SetVolume(k, 0.5f));
    EXPECT_EQ(front.GetVolume(k), 0.0f);
    EXPECT_EQ(front.GetSessionKey(), 0u);
    EXPECT_FALSE(front.Load(k + 1, "http://x/", "audio/flac", false, false));  // unknown key

    // Expiry: at 119999 ms the records stay; a sighting of another receiver at
    // 120000 ms after the first drops the first with a notice.
    host.Take();
    g_now = 1000 + 119999;
    store.OnResults(CChromecast::kServiceType, nullptr, 0);
    EXPECT_EQ(front.GetDeviceList().size(), 5u);
    g_now = 1000 + 120000;
    Sighting(store, Record("192.168.1.40", 8009, "New", {}));
    const std::vector<std::string> notices = host.Take();
    ASSERT_EQ(notices.size(), 6u);
    EXPECT_EQ(notices[0], "+ccact:" + std::to_string(KeyOf("192.168.1.40:8009")) + "/3");
    EXPECT_NE(std::find(notices.begin(), notices.end(), "-" + id + "/3"), notices.end());
    EXPECT_EQ(front.GetDeviceList().size(), 1u);
    front.DropIdleDevices();
    EXPECT_TRUE(front.GetDeviceList().empty());
    front.Stop();
    ovix::mp::cast::SetCastHost(nullptr);
}

// The records age by the store's clock, the one their last-seen times are
// of, whatever the host's clock says: a host clock far ahead (a test's fixed
// time on a machine up for minutes only) drops no fresh record, one far
// behind keeps no stale one.
TEST(ChromecastFront, RecordsAgeByTheStoresClock) {
    for (const int64_t host_clock : {int64_t{1000000}, int64_t{0}}) {
        NoticeHost host;
        host.own_clock = host_clock;
        ovix::mp::cast::SetCastHost(&host);
        CMdns store;
        store.SetClock(&Clock);
        CChromecast front(&store);
        ASSERT_TRUE(front.Start());
        g_now = 300000;
        Sighting(store, Record("10.99.0.2", 8009, "First", {}));
        EXPECT_EQ(front.GetDeviceList().size(), 1u) << host_clock;
        g_now += CMdns::kExpiryMs - 1;
        store.OnResults(CChromecast::kServiceType, nullptr, 0);
        EXPECT_EQ(front.GetDeviceList().size(), 1u) << host_clock;
        g_now += 1;
        Sighting(store, Record("10.99.0.3", 8009, "Second", {}));
        const std::vector<SCastListEntry> list = front.GetDeviceList();
        EXPECT_EQ(list.size(), 1u) << host_clock;
        for (const SCastListEntry& e : list) EXPECT_EQ(e.description, "10.99.0.3:8009");
        EXPECT_EQ(host.Take().size(), 3u) << host_clock;  // two found, one lost
        front.Stop();
        ovix::mp::cast::SetCastHost(nullptr);
    }
}

// The receivers the fake receiver announces with python3-zeroconf in the
// peers' namespace: itself, and at 10.99.0.3 (from a responder of its own, so
// one answer datagram a receiver) one with the longest name a TXT string
// carries and an icon path that names a host.
std::string Announcement() {
    return R"([{"address": "10.99.0.2", "instance": "Fixture-Cast-1a2b", "properties": )"
           R"({"fn": "Fixture Speaker", "md": "Chromecast Audio", "ic": "/setup/icon.png"}},)"
           R"( {"address": "10.99.0.3", "instance": "Odd-Cast-3c4d", "properties": {"fn": ")" +
           std::string(252, 'F') + R"(", "ic": "@10.99.0.3/x"}}])";
}

class ChromecastDiscovery : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        net_ = PeerNetwork::Enter(&why_);
        if (net_ == nullptr) return;
        std::signal(SIGPIPE, SIG_IGN);
        certs_ = kestrov::testing::cast::CastChain();
        if (certs_.empty()) return;
        dir_ = net_->state() + "/cast";
        receiver_ = kestrov::testing::cast::StartFakeReceiver(net_, certs_, dir_, "10.99.0.2",
                                                              "fake-receiver", Announcement());
    }
    static void TearDownTestSuite() {
        if (net_ != nullptr && receiver_ > 0) net_->Stop(receiver_);
    }
    void SetUp() override {
        if (net_ == nullptr) GTEST_SKIP() << why_;
        ASSERT_FALSE(certs_.empty());
        ASSERT_GT(receiver_, 0) << net_->ReadLog("fake-receiver");
        ASSERT_NE(net_->ReadLog("fake-receiver").find("registered"), std::string::npos)
            << net_->ReadLog("fake-receiver");
    }
    static PeerNetwork* net_;
    static std::string why_, certs_, dir_;
    static pid_t receiver_;
};
PeerNetwork* ChromecastDiscovery::net_ = nullptr;
std::string ChromecastDiscovery::why_;
std::string ChromecastDiscovery::certs_;
std::string ChromecastDiscovery::dir_;
pid_t ChromecastDiscovery::receiver_ = -1;

TEST_F(ChromecastDiscovery, AnnouncedReceiverIsListedAndPlays) {
    TestHost host;
    host.Reset(certs_ + "/root.pem");
    ovix::mp::cast::SetCastHost(&host);
    CMdns store;
    ASSERT_TRUE(store.Start());
    CChromecast front(&store);
    ASSERT_TRUE(front.Start());
    std::vector<SCastListEntry> list;
    for (int round = 0; round < 3 && list.size() < 2; ++round) {
        front.Refresh(2);
        for (int i = 0; i < 60 && (list = front.GetDeviceList()).size() < 2; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::string seen;
    for (const SCastListEntry& e : list)
        seen += e.name.substr(0, 20) + " | " + e.description + "\n";
    ASSERT_EQ(list.size(), 2u) << seen;
    const SCastListEntry* good = nullptr;
    for (const SCastListEntry& e : list) {
        if (e.description.find("10.99.0.2:8009") != std::string::npos)
            good = &e;
        else {
            EXPECT_EQ(e.image, "icon_radio.png");  // "@10.99.0.3/x" is no icon path
            EXPECT_EQ(e.description, "10.99.0.3:8009");
            EXPECT_FALSE(e.name.empty());
        }
    }
    ASSERT_NE(good, nullptr);
    EXPECT_EQ(good->name, "Fixture Speaker");
    EXPECT_EQ(good->description, "Chromecast Audio\n10.99.0.2:8009");
    EXPECT_EQ(good->image, "http://10.99.0.2:8008/setup/icon.png");

    // A load through the front opens the session to that receiver.
    const uint64_t key = good->key;
    std::remove((dir_ + "/log.jsonl").c_str());
    EXPECT_TRUE(front.Load(key, "http://10.99.0.1:1/cli/stream.flac", "audio/flac", false, false))
        << host.Get(host.logs);
    EXPECT_EQ(front.GetSessionKey(), key);
    for (const SCastListEntry& e : front.GetDeviceList()) EXPECT_EQ(e.selected, e.key == key);
    // Its level is known from its statuses without asking it again: no
    // GET_STATUS goes out for it (a receiver that stalls would hold the
    // asker for 15 s).
    const auto statuses = [&] {
        std::ifstream in(dir_ + "/log.jsonl");
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        size_t n = 0;
        for (size_t at = text.find("\"GET_STATUS\""); at != std::string::npos;
             at = text.find("\"GET_STATUS\"", at + 1))
            ++n;
        return n;
    };
    const size_t asked = statuses();
    float level = -1.0f;
    EXPECT_TRUE(front.GetKnownVolume(key, &level));
    EXPECT_GE(level, 0.0f);
    EXPECT_LE(level, 1.0f);
    EXPECT_FALSE(front.GetKnownVolume(key + 1, &level));
    EXPECT_EQ(statuses(), asked);
    EXPECT_TRUE(front.Close(key));
    EXPECT_EQ(front.GetSessionKey(), 0u);
    EXPECT_FALSE(front.GetKnownVolume(key, &level));
    front.Stop();
    store.Stop();
    ovix::mp::cast::SetCastHost(nullptr);
}

}  // namespace
}  // namespace chromecast_front_test
