// The address filter: modes, lists by family, observers, and texts that do not parse.

#include "ovixnet/firewall.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ovixnet/module.h"

using namespace ovix::net;

namespace {

IIPFirewall* MakeFilter() {
    ovix::SIdRecord id{kClassIPFirewall, 1, kModuleId};
    void* out = nullptr;
    return CreateInstance(&id, &out) == 0 ? static_cast<IIPFirewall*>(out) : nullptr;
}

struct Observer : IFirewallObserver {
    std::vector<std::string> log;
    int released = 0;
    void Release() override { ++released; }
    void OnRefused(const Address& a) override { log.push_back(std::string("-") + a.ip_text()); }
    void OnAllowed(const Address& a) override { log.push_back(std::string("+") + a.ip_text()); }
};

uint32_t Configure(IIPFirewall* f, uint32_t mode, std::vector<const char*> allow,
                   std::vector<const char*> deny, IFirewallObserver* observer = nullptr) {
    SFirewallConfig c;
    c.mode = mode;
    c.allow = allow.empty() ? nullptr : allow.data();
    c.allow_count = static_cast<uint32_t>(allow.size());
    c.deny = deny.empty() ? nullptr : deny.data();
    c.deny_count = static_cast<uint32_t>(deny.size());
    return f->Configure(&c, sizeof c, observer);
}

struct Case {
    uint32_t mode;
    std::vector<const char*> allow, deny;
    const char* address;  // null: an unset address
    bool passes;
};

TEST(NetFirewall, DecisionsByModeListAndFamily) {
    const Case cases[] = {
        {0, {}, {"0.0.0.0/0"}, "10.0.0.1", true},
        {1, {"10.0.0.0/8"}, {}, "10.0.0.1", false},
        {1, {}, {}, nullptr, false},
        {3, {}, {"192.168.1.0/24"}, "192.168.1.7", false},
        {3, {}, {"192.168.1.0/24"}, "192.168.2.7", true},
        {3, {}, {"192.168.1.0/255.255.255.0"}, "192.168.1.200", false},
        {3, {}, {}, "192.168.1.7", true},
        {2, {}, {}, "192.168.1.7", false},
        {2, {}, {}, "::1", false},
        {2, {}, {}, nullptr, true},
        {2, {"10.1.0.0/16"}, {}, "10.1.255.255", true},
        {2, {"10.1.0.0/16"}, {}, "10.2.0.0", false},
        {2, {"fd00::/8"}, {}, "fd12:3456::1", true},
        {2, {"fd00::/8"}, {}, "fe80::1", false},
        // Families never cross.
        {2, {"0.0.0.0/0"}, {}, "2001:db8::1", false},
        {3, {"::/0"}, {"::/0"}, "10.0.0.1", true},
        {3, {}, {"2001:db8::/32"}, "2001:db8:ffff::1", false},
        {3, {}, {"2001:db8::/32"}, "2001:db9::1", true},
        // Unknown modes behave as "everything passes".
        {7, {}, {"0.0.0.0/0"}, "10.0.0.1", true},
    };
    for (const Case& c : cases) {
        IIPFirewall* f = MakeFilter();
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(Configure(f, c.mode, c.allow, c.deny), 0u);
        const Address a = c.address ? Address(c.address) : Address();
        EXPECT_EQ(f->Check(a), c.passes)
            << "mode " << c.mode << " " << (c.address ? c.address : "unset");
        f->Release();
    }
}

TEST(NetFirewall, ListsAddUpAndEmptyOnZeroCount) {
    IIPFirewall* f = MakeFilter();
    ASSERT_EQ(Configure(f, 2, {}, {}), 0u);
    const char* one[] = {"10.0.0.0/8"};
    const char* two[] = {"172.16.0.0/12"};
    EXPECT_EQ(f->SetAllowList(one, 1), 0u);
    EXPECT_EQ(f->SetAllowList(two, 1), 0u);
    EXPECT_TRUE(f->Check(Address("10.9.9.9")));
    EXPECT_TRUE(f->Check(Address("172.20.0.1")));
    EXPECT_EQ(f->SetAllowList(nullptr, 5), 0u);
    EXPECT_FALSE(f->Check(Address("10.9.9.9")));
    EXPECT_EQ(f->SetAllowList(one, 0), 0u);
    EXPECT_FALSE(f->Check(Address("10.9.9.9")));
    f->Release();
}

// A text that does not parse must not loosen the filter: nothing changes.
TEST(NetFirewall, BadTextsChangeNothing) {
    IIPFirewall* f = MakeFilter();
    Observer first, second;
    ASSERT_EQ(Configure(f, 3, {"10.0.0.0/8"}, {"192.168.1.0/24"}, &first), 0u);
    const char* bad[] = {"192.168.2.0/24", "not-a-subnet"};
    EXPECT_EQ(f->SetDenyList(bad, 2), 3u);
    EXPECT_FALSE(f->Check(Address("192.168.1.7")));  // the old deny entry stays
    EXPECT_TRUE(f->Check(Address("192.168.2.7")));  // the good text of the failed call was not kept
    const char* bad_allow[] = {"10.0.0.0"};         // no slash
    EXPECT_EQ(f->SetAllowList(bad_allow, 1), 3u);

    // Configure: a bad deny text keeps mode, observer, and both lists.
    first.log.clear();
    EXPECT_EQ(Configure(f, 0, {"172.16.0.0/12"}, {"", "1.2.3.4/8"}, &second), 3u);
    EXPECT_FALSE(f->Check(Address("192.168.1.9")));  // still mode 3 with the old deny list
    EXPECT_EQ(first.log, (std::vector<std::string>{"-192.168.1.9"}));
    EXPECT_TRUE(second.log.empty());
    EXPECT_EQ(Configure(f, 2, {"999.1.1.1/8"}, {}, &second), 3u);
    EXPECT_EQ(Configure(f, 2, {"fe80::/10"}, {"::1/128"}, &second), 0u);
    EXPECT_TRUE(f->Check(Address("fe80::5")));
    f->Release();
    EXPECT_EQ(first.released, 0);  // replaced without being told
    EXPECT_EQ(second.released, 1);
}

TEST(NetFirewall, ObserverHearsEveryDecisionAndBadRecordsAreRefused) {
    IIPFirewall* f = MakeFilter();
    Observer o;
    ASSERT_EQ(Configure(f, 3, {}, {"127.0.0.0/8"}, &o), 0u);
    f->Check(Address("127.0.0.1"));
    f->Check(Address("10.0.0.1"));
    EXPECT_EQ(o.log, (std::vector<std::string>{"-127.0.0.1", "+10.0.0.1"}));
    SFirewallConfig c;
    EXPECT_EQ(f->Configure(nullptr, 40, nullptr), 3u);
    EXPECT_EQ(f->Configure(&c, 32, nullptr), 3u);
    f->Release();
    EXPECT_EQ(o.released, 1);
}

}  // namespace
