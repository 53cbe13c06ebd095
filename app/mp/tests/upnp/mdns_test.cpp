// The mDNS result store fed answer batches directly: one info per address,
// monitors told of every sighting, expiry only at a batch, the display names.

#include "upnp/mdns.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace mdns_store_test {
namespace {

using ovix::mp::CMdns;
using ovix::mp::GetMdnsFriendlyName;
using ovix::mp::SMdnsServiceInfo;
using SResult = ovix::net::IMdnsService::SResult;

int64_t g_now = 0;
int64_t Clock() { return g_now; }

const char* kCast = "_googlecast._tcp.local";

std::unique_ptr<SResult> Record(const char* ip, int port, const char* name,
                                const std::vector<std::pair<std::string, std::string>>& txt = {}) {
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

struct Recorder : CMdns::Monitor {
    std::vector<std::string> calls;
    void Found(SMdnsServiceInfo* info) override { calls.push_back("+" + info->name); }
    void Lost(SMdnsServiceInfo* info) override { calls.push_back("-" + info->name); }
};

void Batch(CMdns& store, const char* type, std::vector<std::unique_ptr<SResult>> records) {
    std::vector<SResult*> raw;
    for (auto& r : records) raw.push_back(r.get());
    store.GetResult(0)->GetOwner()->OnResults(type, raw.data(), static_cast<int>(raw.size()));
}

TEST(MdnsStore, SightingsExpiryAndMonitors) {
    CMdns store;
    store.SetClock(&Clock);
    Recorder a, b;
    store.AddMonitor(kCast, &a);
    store.AddMonitor(kCast, &a);  // listed once
    store.AddMonitor(kCast, &b);
    store.AddMonitor("_unknown._tcp.local", &a);
    g_now = 1000;
    {
        std::vector<std::unique_ptr<SResult>> batch;
        batch.push_back(
            Record("192.168.1.20", 8009, "Kitchen", {{"fn", "K"}, {"md", "A"}, {"fn", "K2"}}));
        batch.push_back(Record("192.168.1.20", 8009, "Kitchen-again", {{"md", "B"}}));
        Batch(store, kCast, std::move(batch));
    }
    // Two records of one address: one info (as first seen, the later "fn"
    // of a repeated key kept) and two found calls to each monitor.
    EXPECT_EQ(a.calls, (std::vector<std::string>{"+Kitchen", "+Kitchen"}));
    EXPECT_EQ(b.calls, a.calls);
    const CMdns::Service* s = store.FindService(kCast);
    ASSERT_NE(s, nullptr);
    auto& infos = const_cast<CMdns::Service*>(s)->infos.container();
    ASSERT_EQ(infos.size(), 1u);
    const SMdnsServiceInfo* info = infos.begin()->second;
    EXPECT_EQ(info->txt.at("fn"), "K2");
    EXPECT_EQ(info->txt.at("md"), "A");
    EXPECT_EQ(info->address.port(), 8009);
    EXPECT_STREQ(info->address.ip_text(), "192.168.1.20");

    // Another address seen later; at 120000 ms after the first sighting the
    // first is dropped, one lost call each; the second (119999 ms) stays.
    g_now = 1001;
    {
        std::vector<std::unique_ptr<SResult>> batch;
        batch.push_back(Record("192.168.1.21", 8009, "Hall"));
        Batch(store, kCast, std::move(batch));
    }
    a.calls.clear();
    g_now = 1000 + 120000;
    Batch(store, kCast, {});
    EXPECT_EQ(a.calls, (std::vector<std::string>{"-Kitchen"}));
    EXPECT_EQ(infos.size(), 1u);
    // Without a batch nothing is dropped, however old.
    g_now = 10'000'000;
    EXPECT_EQ(infos.size(), 1u);
    store.RemoveMonitor(kCast, &a);
    b.calls.clear();
    Batch(store, kCast, {});
    EXPECT_TRUE(a.calls == (std::vector<std::string>{"-Kitchen"}));
    EXPECT_EQ(b.calls, (std::vector<std::string>{"-Hall"}));
    // A record without any address is skipped.
    {
        std::vector<std::unique_ptr<SResult>> batch;
        batch.push_back(std::make_unique<SResult>());
        Batch(store, kCast, std::move(batch));
    }
    EXPECT_TRUE(infos.empty());
}

TEST(MdnsStore, QueryBeforeStartDoesNothing) {
    CMdns store;
    EXPECT_FALSE(store.HasQueryService());
    store.Query(kCast, 100);
    EXPECT_FALSE(store.HasQueryService());
}

TEST(MdnsStore, FriendlyNames) {
    const struct {
        const char* instance;
        const char* fn;
        const char* fallback;
        const char* name;
    } table[] = {
        {"Anything-at-all", "Kitchen speaker", nullptr, "Kitchen speaker"},
        {"Chromecast-Ultra-8f1e2d", nullptr, nullptr, "Chromecast Ultra"},
        {"Living-Room-TV-1a2b3c", nullptr, nullptr, "Living Room TV"},
        {"Office.local", nullptr, nullptr, "Office"},
        {"Hall-Speaker-", nullptr, nullptr, "Hall"},
        {"Den", nullptr, nullptr, "Den"},
        {"", nullptr, "Chromecast", "Chromecast"},
        {"", nullptr, nullptr, ""},
        {"a--b", nullptr, nullptr, "a "},
    };
    for (const auto& c : table) {
        SMdnsServiceInfo* info = new SMdnsServiceInfo;
        info->name = c.instance;
        if (c.fn != nullptr) info->txt["fn"] = c.fn;
        EXPECT_EQ(GetMdnsFriendlyName(*info, c.fallback), c.name) << c.instance;
        info->release();
    }
}

}  // namespace
}  // namespace mdns_store_test
