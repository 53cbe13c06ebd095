// The online services as the global services make and delete them: their
// slots and order, the threads' names and waits (made, not started), the
// radio directory table, the empty news store, and a task processor that
// starts, sleeps while idle, stops and is deleted while running.
#include "online/install.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "online/news_feed.h"
#include "online/radio_directory.h"
#include "online/remote_console.h"
#include "online/task_processor.h"
#include "service_events.h"
#include "services/global_services.h"

namespace ovix::mp::online {
namespace {

// CRC-64/XZ bit by bit: reflected ECMA-182 polynomial, all-ones start and end.
uint64_t Crc64Xz(const std::string& text) {
    uint64_t crc = ~0ull;
    for (unsigned char c : text) {
        crc ^= c;
        for (int b = 0; b < 8; ++b) crc = (crc >> 1) ^ ((crc & 1) ? 0xC96C5795D7870F42ull : 0);
    }
    return ~crc;
}

using OnlineServices = test_support::GlobalServicesTest<&InstallGlobalServiceFactories>;

TEST_F(OnlineServices, MadeInTheirStepsWithThreadsNamedAndNotStarted) {
    EXPECT_EQ(events(), (std::vector<std::string>{"+output-volumes", "+radio-directory",
                                                  "+news-feed", "+waveform-capture",
                                                  "+remote-console", "+task-processor"}));
    struct ThreadCase {
        util::thread::CThread* thread;
        const char* name;
        int32_t wait;
    } threads[] = {{GetTaskProcessor(), "mp:task_proc", 10}, {GetRConsoleMgr(), "mp:rconsole", 10}};
    for (const ThreadCase& t : threads) {
        ASSERT_NE(t.thread, nullptr) << t.name;
        EXPECT_STREQ(t.thread->GetName(), t.name);
        EXPECT_EQ(t.thread->GetInterval(), t.wait) << t.name;
        EXPECT_FALSE(t.thread->IsStarted()) << t.name;
    }
    EXPECT_EQ(GetTaskProcessor()->GetCurrentType(), 0);
    EXPECT_FALSE(GetRConsoleMgr()->IsConnected());

    ASSERT_NE(GetNewsFeed(), nullptr);
    EXPECT_TRUE(GetNewsFeed()->GetSeenIds().empty());
    EXPECT_EQ(GetNewsFeed()->GetLastCheck(), 0);

    events().clear();
    util::DeleteGlobalServices();
    EXPECT_EQ(events(),
              (std::vector<std::string>{"-task-processor", "-remote-console", "-waveform-capture",
                                        "-radio-directory", "-news-feed", "-output-volumes"}));
    EXPECT_EQ(GetTaskProcessor(), nullptr);
    EXPECT_EQ(GetRConsoleMgr(), nullptr);
    EXPECT_EQ(GetRadioDirectory(), nullptr);
    EXPECT_EQ(GetNewsFeed(), nullptr);
}

TEST_F(OnlineServices, RadioDirectoryTable) {
    const CRadioDirectory* radio = GetRadioDirectory();
    ASSERT_NE(radio, nullptr);
    struct Case {
        uint32_t index;
        const char* name;
        const char* organisation;
        const char* site;
    } cases[] = {
        {CRadioDirectory::kIcecast, "Icecast", "Xiph.Org Foundation", ""},
        {CRadioDirectory::kShoutcast, "Shoutcast", "Shoutcast SPRL", ""},
    };
    // No address is built in: nothing is asked of any site, and neither
    // directory is offered, until the user sets one.
    for (const Case& c : cases) {
        const radio::SRadioProviderInfo& p = radio->GetProvider(c.index);
        EXPECT_EQ(p.name, c.name);
        EXPECT_EQ(p.organisation, c.organisation);
        EXPECT_EQ(p.siteAddress, c.site);
        EXPECT_EQ(p.id, static_cast<uint32_t>(Crc64Xz(c.site))) << c.name;
        EXPECT_TRUE(p.enabled);
        EXPECT_FALSE(p.busy);
        EXPECT_FALSE(radio->IsOffered(c.index));
    }
    EXPECT_EQ(radio->GetFailureCount(), 0u);
    EXPECT_EQ(radio->GetPendingProviderId(), 0u);
    EXPECT_TRUE(radio->GetPendingPosition().empty());
    // Other site addresses give other ids.
    CRadioDirectory other("http://a.example", "http://b.example");
    EXPECT_EQ(other.GetProvider(0).id, static_cast<uint32_t>(Crc64Xz("http://a.example")));
    EXPECT_EQ(other.GetProvider(1).id, static_cast<uint32_t>(Crc64Xz("http://b.example")));
    EXPECT_NE(other.GetProvider(0).id, other.GetProvider(1).id);
    EXPECT_TRUE(other.IsOffered(0) && other.IsOffered(1));
    // A changed address (the setting) changes the id.
    other.SetSiteAddress(0, "http://c.example");
    EXPECT_EQ(other.GetProvider(0).id, static_cast<uint32_t>(Crc64Xz("http://c.example")));
}

TEST_F(OnlineServices, TaskProcessorStartsStopsAndIsDeletedWhileRunning) {
    CTaskProcessor* tasks = GetTaskProcessor();
    ASSERT_NE(tasks, nullptr);
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(tasks->Start());
        EXPECT_TRUE(tasks->IsStarted());
        EXPECT_STREQ(tasks->GetName(), "mp:task_proc");
        tasks->Stop();  // also from its idle sleep
        EXPECT_FALSE(tasks->IsStarted()) << round;
    }
    tasks->Start();
    events().clear();
    util::DeleteGlobalServices();
    ASSERT_FALSE(events().empty());
    EXPECT_EQ(events().front(), "-task-processor");
    EXPECT_EQ(GetTaskProcessor(), nullptr);
}

}  // namespace
}  // namespace ovix::mp::online
