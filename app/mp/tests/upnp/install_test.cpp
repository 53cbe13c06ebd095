// The mDNS store as the global services make it: first of all services, with
// one query-result object per browsed service type, each type registered
// with the value 5000; deleted last. The UPnP control point's front object
// as the network start and the UPnP stop make and delete it.
#include "upnp/install.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service_events.h"
#include "services/global_services.h"
#include "upnp/mdns.h"
#include "upnp/upnp.h"

namespace ovix::mp::upnp {
namespace {

using UpnpServices = test_support::GlobalServicesTest<&InstallGlobalServiceFactories>;

TEST_F(UpnpServices, MdnsStoreWithItsFourServiceTypes) {
    ASSERT_FALSE(events().empty());
    EXPECT_EQ(events().front(), "+mdns");
    const CMdns* mdns = GetMdns();
    ASSERT_NE(mdns, nullptr);

    const char* types[] = {"_googlecast._tcp.local", "_ftp._tcp.local", "_sftp-ssh._tcp.local",
                           "_webdav._tcp.local"};
    EXPECT_EQ(mdns->GetServiceCount(), 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        const MdnsQueryResult* result = mdns->GetResult(i);
        ASSERT_NE(result, nullptr) << i;
        EXPECT_EQ(result->GetServiceType(), types[i]);
        EXPECT_EQ(result->GetOwner(), mdns);
        const CMdns::Service* entry = mdns->FindService(types[i]);
        ASSERT_NE(entry, nullptr) << types[i];
        EXPECT_EQ(entry->type, types[i]);
        EXPECT_EQ(entry->value, 5000);
        EXPECT_EQ(entry->result, result);
    }
    EXPECT_EQ(mdns->GetResult(4), nullptr);
    EXPECT_EQ(mdns->FindService("_http._tcp.local"), nullptr);

    events().clear();
    util::DeleteGlobalServices();
    ASSERT_FALSE(events().empty());
    EXPECT_EQ(events().back(), "-mdns");
    EXPECT_EQ(GetMdns(), nullptr);
}

// The network start makes the control point's front object once, stopped;
// only the UPnP stop deletes it.
TEST(UpnpControlPoint, MadeOnceByTheNetworkStartAndDeletedByTheUpnpStop) {
    util::SetNetServiceHooks(util::SNetServiceHooks{});
    InstallNetServiceHooks();
    ASSERT_EQ(GetUPnP(), nullptr);
    util::RunNetServiceStarts();
    CUPnP* first = GetUPnP();
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->IsRunning());
    util::RunNetServiceStarts();
    EXPECT_EQ(GetUPnP(), first);
    util::RunNetServiceStops(0);  // the other layers' stop leaves it
    EXPECT_EQ(GetUPnP(), first);
    util::RunUpnpStop();
    EXPECT_EQ(GetUPnP(), nullptr);
    util::RunUpnpStop();  // nothing left to delete
    EXPECT_EQ(GetUPnP(), nullptr);
    util::RunNetServiceStarts();  // a new start makes a new one
    EXPECT_NE(GetUPnP(), nullptr);
    util::RunUpnpStop();
    util::RunNetServiceStops(0);
    EXPECT_EQ(GetUPnP(), nullptr);
    util::SetNetServiceHooks(util::SNetServiceHooks{});
}

}  // namespace
}  // namespace ovix::mp::upnp
