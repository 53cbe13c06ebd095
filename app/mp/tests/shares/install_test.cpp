// The network layers that the player's start and stop switch on and off, as
// the network services run them: the web-file layer, the SFTP source's
// connection map, the SMB client's global context with the networking core
// and its thread "mp:smb", and the UPnP control point's front object.
#include "fs/install.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "ovixnet/module.h"
#include "oxalib/memory.h"
#include "oxalib/os.h"
#include "oxalib/oxalcp/log.h"
#include "services/app_log.h"
#include "services/global_services.h"
#include "services/worker_thread.h"
#include "shares/install.h"
#include "shares/sftp.h"
#include "shares/smb_context.h"
#include "shares/web_files.h"
#include "upnp/install.h"

namespace ovix::mp {
namespace {

using smb::CSMBContext;

// Which layers are up, in the order the start brings them up.
uint32_t g_net_base = 0;  // the networking core's start count before a test
std::string Layers() {
    std::string text;
    auto add = [&text](bool on, const char* name) {
        if (!on) return;
        if (!text.empty()) text += ' ';
        text += name;
    };
    add(fs::AreWebFilesRunning(), "web");
    add(sftp::GetConnectionMap() != nullptr, "sftp");
    add(smb::GetGlobalContext() != nullptr, "smb");
    add(ovix::net::InitCount() > g_net_base, "net");
    add(upnp::GetUPnP() != nullptr, "upnp");
    return text;
}

// Every hook call with the layers that were up when it came.
std::vector<std::string> g_calls;
util::SNetServiceHooks g_real;

void InstallRecordedHooks() {
    util::SetNetServiceHooks(util::SNetServiceHooks{});
    fs::InstallNetServiceHooks();
    shares::InstallNetServiceHooks();
    upnp::InstallNetServiceHooks();
    g_real = util::GetNetServiceHooks();
    util::SNetServiceHooks recorded;
    recorded.set_web_files_running = [](bool on) {
        g_calls.push_back((on ? "web+ [" : "web- [") + Layers() + "]");
        g_real.set_web_files_running(on);
    };
    recorded.start_sftp = [] {
        g_calls.push_back("sftp+ [" + Layers() + "]");
        g_real.start_sftp();
    };
    recorded.stop_sftp = [] {
        g_calls.push_back("sftp- [" + Layers() + "]");
        g_real.stop_sftp();
    };
    recorded.set_smb_context = [](bool on) {
        g_calls.push_back((on ? "smb+ [" : "smb- [") + Layers() + "]");
        g_real.set_smb_context(on);
    };
    recorded.create_upnp = [] {
        g_calls.push_back("upnp+ [" + Layers() + "]");
        g_real.create_upnp();
    };
    recorded.delete_upnp = [] {
        g_calls.push_back("upnp- [" + Layers() + "]");
        g_real.delete_upnp();
    };
    util::SetNetServiceHooks(recorded);
}

class NetServices : public ::testing::Test {
protected:
    void SetUp() override {
        g_net_base = ovix::net::InitCount();
        g_calls.clear();
        InstallRecordedHooks();
    }
    void TearDown() override {
        util::RunUpnpStop();
        util::RunNetServiceStops(0);
        util::SetNetServiceHooks(util::SNetServiceHooks{});
        util::RemoveThreadCleanupHook(&sftp::OnThreadExit);
        EXPECT_EQ(Layers(), "");
    }
};

TEST_F(NetServices, StartAndStopInTheirOrderRepeatedly) {
    for (int round = 0; round < 3; ++round) {
        // Keep bit set in even rounds: the web files outlive the stop, and the
        // next start switches them on again.
        const uint32_t keep = round % 2 == 0 ? 1u : 0u;
        g_calls.clear();
        util::RunNetServiceStarts();
        EXPECT_EQ(Layers(), "web sftp smb net upnp");
        util::RunUpnpStop();
        EXPECT_EQ(Layers(), "web sftp smb net");
        util::RunNetServiceStops(keep);
        const std::string web = keep != 0 ? "web" : "";
        EXPECT_EQ(Layers(), web);
        const std::string before = round == 1 ? "[web]" : "[]";  // round 0 kept them
        std::vector<std::string> expected = {
            "web+ " + before,
            "sftp+ [web]",
            "smb+ [web sftp]",
            "upnp+ [web sftp smb net]",
            "upnp- [web sftp smb net upnp]",
            "smb- [web sftp smb net]",
        };
        if (keep == 0) expected.push_back("web- [web sftp]");
        expected.push_back(keep == 0 ? "sftp- [sftp]" : "sftp- [web sftp]");
        EXPECT_EQ(g_calls, expected) << "round " << round;
        EXPECT_EQ(ovix::net::InitCount(), g_net_base) << "round " << round;
    }
    fs::SetWebFilesRunning(0);
}

TEST_F(NetServices, SecondStartKeepsTheObjects) {
    util::RunNetServiceStarts();
    CSMBContext* context = smb::GetGlobalContext();
    sftp::ConnectionMap* map = sftp::GetConnectionMap();
    CUPnP* upnp = upnp::GetUPnP();
    ASSERT_NE(context, nullptr);
    ASSERT_NE(map, nullptr);
    ASSERT_NE(upnp, nullptr);
    EXPECT_FALSE(context->IsStarted());  // its thread waits for the first request
    EXPECT_STREQ(context->GetName(), "mp:smb");
    EXPECT_EQ(context->GetInterval(), 0);
    sftp::Initialize();
    EXPECT_EQ(sftp::GetConnectionMap(), map);
    EXPECT_TRUE(map->container().empty());
    g_real.create_upnp();
    EXPECT_EQ(upnp::GetUPnP(), upnp);
    // One more start of the SMB context starts the networking core once more;
    // each stop ends one start.
    ASSERT_TRUE(smb::CreateGlobalContext(1));
    EXPECT_EQ(smb::GetGlobalContext(), context);
    EXPECT_EQ(ovix::net::InitCount(), g_net_base + 2);
    ovix::net::Exit();
}

// Lines the networking core logs reach the application logger under "NET"
// while the SMB context lives.
struct LoggedLine {
    int32_t level;
    std::string category, text;
};
std::vector<LoggedLine> g_lines;
void CollectLog(int32_t level, int64_t, const char* category, const char* text, size_t length,
                uint32_t, void*) {
    g_lines.push_back({level, category != nullptr ? category : "", std::string(text, length)});
}

TEST_F(NetServices, NetworkCoreLogsThroughThePlayersNetSinks) {
    util::CreateLogger();
    util::MakeGlobalServices();
    oxalcp::CLog::settings_t settings;
    settings.flags = oxalcp::CLog::flag_ignore_config;  // no console, no files, no writer
    settings.callback = &CollectLog;
    util::GetLogger()->init(&settings);
    g_lines.clear();
    util::RunNetServiceStarts();
    ovix::net::LogLine(0, "up %d", 1);
    ovix::net::LogLine(2, "broken");
    ovix::net::LogLine(3, "dropped by the core");
    util::RunUpnpStop();
    util::RunNetServiceStops(0);
    ::testing::internal::CaptureStdout();
    ovix::net::LogLine(0, "after the stop");  // the core's own printer, not the player's log
    ::testing::internal::GetCapturedStdout();
    util::DeleteGlobalServices();
    util::StopLogger();
    std::vector<LoggedLine> net;
    for (const LoggedLine& line : g_lines) {
        if (line.category == "NET") net.push_back(line);
    }
    ASSERT_EQ(net.size(), 2u);
    EXPECT_EQ(net[0].level, oxalcp::level_information);
    EXPECT_EQ(net[0].text, "up 1");
    EXPECT_EQ(net[1].level, oxalcp::level_error);
    EXPECT_EQ(net[1].text, "broken");
}

// A request whose operation notes where and how it ran.
struct SProbeRequest {
    static constexpr uint32_t ID = 0x7001;
    CSMBContext::SRequest head;
    uint64_t* ranOn;
    uint32_t* step;
    char* threadName;  // 16 bytes
    std::atomic<uint32_t>* count;
};

uint32_t RunProbe(CSMBContext&, oxautil::EventObject& event, uint32_t step) {
    if (!event.valid<SProbeRequest>()) return 1;
    auto* probe = event.get<SProbeRequest>();
    *probe->ranOn = oxa::os::thread_id();
    *probe->step = step;
    pthread_getname_np(pthread_self(), probe->threadName, 16);
    probe->count->fetch_add(1);
    return 1;
}

oxautil::EventObject* MakeProbe(uint64_t* ran_on, uint32_t* step, char* name,
                                std::atomic<uint32_t>* count) {
    auto* event = new oxautil::EventObject(SProbeRequest::ID, sizeof(SProbeRequest));
    auto* probe = new (oxa::memory::allocate(sizeof(SProbeRequest))) SProbeRequest{};
    probe->head.run = &RunProbe;
    probe->ranOn = ran_on;
    probe->step = step;
    probe->threadName = name;
    probe->count = count;
    event->event_data = probe;
    return event;
}

bool TaskExists(uint64_t tid) {
    struct stat info {};
    const std::string path = "/proc/self/task/" + std::to_string(tid);
    return ::stat(path.c_str(), &info) == 0;
}

// A joined thread leaves /proc/self/task a moment after the join returns (the
// kernel wakes the joiner before it takes the thread out of the process):
// waits for that, bounded.
bool TaskGone(uint64_t tid) {
    for (int i = 0; i < 2000 && TaskExists(tid); ++i) oxa::threads::sleep(1);
    return !TaskExists(tid);
}

TEST_F(NetServices, SmbThreadStartsOnRequestIsNamedAndJoinedAtStop) {
    util::RunNetServiceStarts();
    CSMBContext* context = smb::GetGlobalContext();
    ASSERT_NE(context, nullptr);
    std::atomic<uint32_t> count{0};

    uint64_t ran_on = 0;
    uint32_t step = 99;
    char name[16] = {};
    ASSERT_TRUE(context->Call(MakeProbe(&ran_on, &step, name, &count)));
    EXPECT_TRUE(context->IsStarted());
    EXPECT_EQ(count.load(), 1u);
    EXPECT_EQ(step, CSMBContext::kStepFirst);
    EXPECT_STREQ(name, "mp:smb");
    EXPECT_NE(ran_on, oxa::os::thread_id());
    EXPECT_TRUE(TaskExists(ran_on));
    EXPECT_EQ(context->GetPriorityLevel(), 4);  // no open file

    // With nothing left to do the thread pauses; requests from several
    // threads wake it and all run on it.
    constexpr int kThreads = 4, kCalls = 25;
    std::vector<std::thread> callers;
    std::atomic<int> foreign{0};
    for (int t = 0; t < kThreads; ++t) {
        callers.emplace_back([&] {
            for (int i = 0; i < kCalls; ++i) {
                uint64_t on = 0;
                uint32_t s = 99;
                char n[16] = {};
                if (!context->Call(MakeProbe(&on, &s, n, &count)) || on != ran_on) ++foreign;
            }
        });
    }
    for (std::thread& caller : callers) caller.join();
    EXPECT_EQ(foreign.load(), 0);
    EXPECT_EQ(count.load(), 1u + kThreads * kCalls);

    util::RunUpnpStop();
    util::RunNetServiceStops(0);
    EXPECT_EQ(smb::GetGlobalContext(), nullptr);
    EXPECT_TRUE(TaskGone(ran_on));  // joined
    EXPECT_EQ(ovix::net::InitCount(), g_net_base);
}

TEST_F(NetServices, StopJoinsAPausedSmbThreadAndARestartMakesANewOne) {
    for (int round = 0; round < 2; ++round) {
        util::RunNetServiceStarts();
        CSMBContext* context = smb::GetGlobalContext();
        ASSERT_NE(context, nullptr);
        std::atomic<uint32_t> count{0};
        uint64_t ran_on = 0;
        uint32_t step = 0;
        char name[16] = {};
        ASSERT_TRUE(context->Call(MakeProbe(&ran_on, &step, name, &count)));
        // Wait (bounded) until the thread has paused itself.
        for (int i = 0; i < 2000 && !context->GetWorker()->is_paused(); ++i) {
            oxa::threads::sleep(1);
        }
        EXPECT_TRUE(context->GetWorker()->is_paused());
        util::RunUpnpStop();
        util::RunNetServiceStops(0);
        EXPECT_TRUE(TaskGone(ran_on));
    }
}

// The SFTP connection map: keyed by thread and host, the calling thread's
// connections marked expired by the player's per-thread clean-up, all
// closed at shut-down.
TEST_F(NetServices, SftpConnectionKeysAndThreadRelease) {
    struct KeyCase {
        uint64_t thread;
        const char* host;
        uint64_t key;
    };
    // The lower half is Bob Jenkins' lookup3 hashlittle with seed 0 (values of
    // the reference implementation's self-test).
    const KeyCase cases[] = {
        {0x12345678ull, "", 0x12345678deadbeefull},
        {0xFFFFFFFF00000001ull, "Four score and seven years ago", 0x0000000117770551ull},
    };
    for (const KeyCase& c : cases) {
        EXPECT_EQ(sftp::MakeConnectionKey(c.thread, c.host, std::strlen(c.host)), c.key) << c.host;
    }

    EXPECT_EQ(sftp::GetConnectionMap(), nullptr);
    sftp::OnThreadExit();  // nothing to mark before the start
    util::RunNetServiceStarts();
    sftp::ConnectionMap* map = sftp::GetConnectionMap();
    ASSERT_NE(map, nullptr);
    EXPECT_TRUE(map->mutex().prefers_writers());
    auto add = [map](uint64_t thread, const char* host) {
        auto* connection = new sftp::SConnection;
        connection->key = sftp::MakeConnectionKey(thread, host, std::strlen(host));
        connection->last_use.store(1000);
        std::lock_guard<oxa::threads::rw_mutex> lock(map->mutex());
        map->container()[connection->key] = connection;
        return connection;
    };
    sftp::SConnection* mine = add(oxa::os::thread_id(), "nas");
    sftp::SConnection* other = nullptr;
    std::thread worker([&] {
        other = add(oxa::os::thread_id(), "nas");
        add(oxa::os::thread_id(), "backup");
        util::EngineThreadCleanup(nullptr, nullptr);  // what every ending player thread runs
    });
    worker.join();
    ASSERT_EQ(map->container().size(), 3u);
    EXPECT_EQ(mine->last_use.load(), 1000);
    EXPECT_EQ(other->last_use.load(), 0);
    int expired = 0;
    for (auto& [key, connection] : map->container()) expired += connection->last_use.load() == 0;
    EXPECT_EQ(expired, 2);

    EXPECT_TRUE(ssh::Initialize());  // already started with the source
    util::RunUpnpStop();
    util::RunNetServiceStops(0);  // closes the three connections
    EXPECT_EQ(sftp::GetConnectionMap(), nullptr);
    sftp::OnThreadExit();
}

}  // namespace
}  // namespace ovix::mp
