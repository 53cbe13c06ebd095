// Interface listing by flags against the system's own list, and the host name.

#include "ovixnet/local_host.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <string>

using namespace ovix::net;

namespace {

// A set drops order and repeated names, so the comparison with Expected is about which names are
// present and nothing else.
std::set<std::string> Names(IInterfaceCollection* c) {
    std::set<std::string> out;
    for (uint32_t i = 0; i < c->GetCount(); ++i) out.insert(c->GetAt(i)->name);
    return out;
}

// What the enumeration itself says, filtered by the same flag rule.
std::set<std::string> Expected(uint32_t required, uint32_t excluded) {
    // The names are copied into strings before FreeInterfaceList, so the returned set holds
    // nothing of the freed records.
    InterfaceList list;
    ListInterfaces(&list);
    std::set<std::string> out;
    for (InterfaceRecord* r : list)
        if ((r->flags & required) != 0 && (r->flags & excluded) == 0) out.insert(r->name);
    FreeInterfaceList(&list);
    return out;
}

TEST(NetLocalHost, InterfacesAreFilteredByTheirFlags) {
    struct Case {
        // With required 0, flags & 0 is 0 and no record passes; {kIfUp, kIfUp} is empty too, since
        // a record that has the flag is also excluded. For 0xFF one matching low bit is enough,
        // not all eight.
        uint32_t required, excluded;
    } cases[] = {{0, 0}, {kIfUp, kIfLoopback}, {kIfLoopback, 0}, {kIfUp, kIfUp}, {0xFF, 0}};
    for (const Case& c : cases) {
        IInterfaceCollection* col = nullptr;
        ASSERT_EQ(EnumerateInterfaces(&col, c.required, c.excluded, 0), 0u);
        ASSERT_NE(col, nullptr);
        EXPECT_EQ(Names(col), Expected(c.required, c.excluded)) << c.required << "/" << c.excluded;
        for (uint32_t i = 0; i < col->GetCount(); ++i) {
            EXPECT_FALSE(col->GetAt(i)->address.is_valid());  // no option bit 0
            EXPECT_EQ(col->GetAt(i)->ipv6_addresses, nullptr);
        }
        col->Release();
    }
    // Pins the reference itself: the {0, 0} case above would also pass if both sides wrongly
    // agreed on some names.
    EXPECT_TRUE(Expected(0, 0).empty());
    EXPECT_EQ(EnumerateInterfaces(nullptr, 1, 0, 0), 4u);
}

TEST(NetLocalHost, LoopbackCarriesItsAddressesWhenAskedFor) {
    IInterfaceCollection* col = nullptr;
    ASSERT_EQ(EnumerateInterfaces(&col, kIfLoopback, 0, kEnumerateIPv4 | kEnumerateIPv6), 0u);
    ASSERT_GE(col->GetCount(), 1u);
    const SNetInterfaceInfo* lo = col->GetAt(0);
    EXPECT_STREQ(lo->address.ip_text(), "127.0.0.1");
    EXPECT_NE(lo->ipv4_kinds & kClassLoopback, 0u);
    // IPv6 may be switched off on the host, so ::1 is checked only when the loopback reports an
    // IPv6 kind.
    if (lo->ipv6_kinds != 0) {
        ASSERT_NE(lo->ipv6_addresses, nullptr);
        EXPECT_STREQ(lo->ipv6_addresses->GetAt(0)->ip_text(), "::1");
    }
    // The excluded bits apply to the flags and the address kinds alike (0x04 is both).
    IInterfaceCollection* none = nullptr;
    // Filtering out everything is still a success with an empty collection, which has to be
    // released like a full one.
    ASSERT_EQ(EnumerateInterfaces(&none, kIfLoopback, kClassLoopback, kEnumerateIPv4), 0u);
    EXPECT_EQ(none->GetCount(), 0u);
    none->Release();
    col->Release();
}

TEST(NetLocalHost, HostNameAsTheSystemReportsIt) {
    EXPECT_EQ(GetHostName(nullptr), 3u);
    CString name;
    ASSERT_EQ(GetHostName(&name), 0u);
    // The zeroed buffer and the size less one keep the name terminated even if gethostname cuts
    // it.
    char expected[1024] = {};
    ::gethostname(expected, sizeof expected - 1);
    EXPECT_STREQ(name.c_str(), expected);
}

}  // namespace
