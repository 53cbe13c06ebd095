// The own renderer and server as the network meets them: in the private
// network, a plain-socket M-SEARCH from the peers' side finds the
// description, curl fetches it and every service document (xmllint parses
// each), the UDNs end in the stored UUID's last byte + 1 and + 2 (Python's
// uuid module), "/img/" serves the two icons byte for byte and nothing else,
// an unknown action answers 401, and the stop says goodbye and serves
// nothing more. In-process, the device table's edges: library files only
// with the media server on and the library's yes, documents by name, seek
// origins.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kestrov/testing.h"
#include "own_client_report.h"
#include "peer_network.h"
#include "services/global_services.h"
#include "upnp/install.h"
#include "upnp/soap_browse.h"
#include "upnp/srv/content_directory.h"
#include "upnp/srv/content_tree.h"
#include "upnp/srv/device_host.h"
#include "upnp/srv/library_paths.h"
#include "upnp/srv/service.h"
#include "upnp/upnp.h"

namespace ovix::mp::upnp::srv {
// Named, not anonymous: the unity build joins the test files.
namespace own_devices_peer {

namespace kt = kestrov::testing;
using kestrov::testing::PeerNetwork;
using srv::testing::ExpectOwnClientReport;

constexpr std::array<uint8_t, 16> kUuid = {0x4b, 0x65, 0x73, 0x74, 0x72, 0x6f, 0x76, 0x4f,
                                           0x77, 0x6e, 0x44, 0x65, 0x76, 0x69, 0x63, 0xff};

// The scripts beside this file.
std::string Script(const char* name) {
    return std::string(KESTROV_SOURCE_DIR) + "/app/mp/tests/upnp/srv/" + name;
}

std::string PythonUdn(int kind) {
    std::string hex;
    char two[3];
    for (uint8_t b : kUuid) {
        std::snprintf(two, sizeof two, "%02x", b);
        hex += two;
    }
    std::string out;
    kt::RunPythonCapture(
        {"-c",
         "import sys, uuid\n"
         "b = bytearray.fromhex(sys.argv[1]); b[15] = (b[15] + int(sys.argv[2])) % 256\n"
         "print('uuid:' + str(uuid.UUID(bytes_le=bytes(b))).upper(), end='')",
         hex, std::to_string(kind)},
        out);
    return out;
}

class OwnDevicesPeer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        net_ = PeerNetwork::Enter(&why_);
        if (net_ == nullptr) return;
        const std::string s = net_->state();
        media_ = s + "/own_media";
        kt::Run({"mkdir", "-p", media_});
        kt::RunPython({Script("make_icons.py"), media_});
        upnp::InstallNetServiceHooks();
        util::GetNetServiceHooks().create_upnp();
        cp_ = upnp::GetUPnP();
        started_ = cp_ != nullptr && cp_->Start(PeerNetwork::kPlayerAddress);
    }
    static void TearDownTestSuite() {
        StopDevices(false);
        util::RunUpnpStop();
        cp_ = nullptr;
    }
    void SetUp() override {
        if (net_ == nullptr) GTEST_SKIP() << why_;
        ASSERT_TRUE(started_);
    }

    static PeerNetwork* net_;
    static std::string why_;
    static std::string media_;
    static CUPnP* cp_;
    static bool started_;
};

PeerNetwork* OwnDevicesPeer::net_ = nullptr;
std::string OwnDevicesPeer::why_;
std::string OwnDevicesPeer::media_;
CUPnP* OwnDevicesPeer::cp_ = nullptr;
bool OwnDevicesPeer::started_ = false;

TEST_F(OwnDevicesPeer, FoundFetchedAndGone) {
    const std::string s = net_->state();
    SHostConfig config;
    config.uuid = kUuid;
    config.resource_folder = media_;
    ASSERT_TRUE(StartDevices(3, config));
    ASSERT_TRUE(IsRunning());
    const pid_t listener = net_->Start("own-ssdp", {"python3", "-u", Script("ssdp_listener.py")});
    ASSERT_GT(listener, 0);

    std::string out;
    ASSERT_TRUE(kt::RunCapture(
        {"ip", "netns", "exec", "kpeers", "python3", Script("own_client.py"), s}, out));
    const std::string renderer = PythonUdn(1);
    const std::string server = PythonUdn(2);
    ExpectOwnClientReport(out, renderer, server, media_, s);
    const std::string location = "http://10.99.0.1:49559/dmr/description.xml";

    // The switch off: goodbye for both devices, then nothing is served.
    StopDevices(false);
    EXPECT_FALSE(IsRunning());
    bool gone = false;
    for (int i = 0; i < 50 && !gone; ++i) {
        const std::string log = net_->ReadLog("own-ssdp");
        gone = log.find("ssdp:byebye " + renderer +
                        "::urn:schemas-upnp-org:device:MediaRenderer:1") != std::string::npos &&
               log.find("ssdp:byebye " + server + "::urn:schemas-upnp-org:device:MediaServer:1") !=
                   std::string::npos;
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(gone) << net_->ReadLog("own-ssdp");
    net_->Stop(listener);
    std::string status;
    kt::RunCapture(
        {"curl", "-s", "--max-time", "10", "-o", "/dev/null", "-w", "%{http_code}", location},
        status);
    EXPECT_NE(status, "200");
}

// The device table's side of the web server, called as libupnp calls it:
// "/dms/lib/" serves a file only while the media server runs and the
// library check says yes, with no type for an extension the MIME table does
// not know; a name without "." is a document name; a seek from an origin
// the C library does not have is refused; and nothing else of the resource
// folder is an icon.
std::string g_library_file;
bool IsTheLibraryFile(const std::string& path) { return path == g_library_file; }

TEST_F(OwnDevicesPeer, DeviceTableEdges) {
    const std::string file = media_ + "/song.abcd";
    ASSERT_TRUE(kt::WriteFile(file, std::string("0123456789")));
    g_library_file = file;
    const SPlayerHooks saved = GetPlayerHooks();
    SPlayerHooks hooks = saved;
    hooks.is_library_file = &IsTheLibraryFile;
    SetPlayerHooks(hooks);
    struct SRestore {
        SPlayerHooks hooks;
        ~SRestore() {
            SetPlayerHooks(hooks);
            StopDevices(false);
        }
    } restore{saved};
    SHostConfig config;
    config.uuid = kUuid;
    config.resource_folder = media_;
    const std::string name = LibraryResourcePath(file);
    int64_t length = 0, modified = 0;
    std::string type = "stale";

    // The renderer alone: no library.
    ASSERT_TRUE(StartDevices(1, config));
    EXPECT_FALSE(GetDeviceFileInfo(name.c_str(), length, type, modified));
    EXPECT_EQ(OpenDeviceFile(name.c_str()), nullptr);
    StopDevices(false);

    ASSERT_TRUE(StartDevices(3, config));
    ASSERT_TRUE(GetDeviceFileInfo(name.c_str(), length, type, modified));
    EXPECT_EQ(length, 10);
    EXPECT_EQ(type, "");
    void* handle = OpenDeviceFile(name.c_str());
    ASSERT_NE(handle, nullptr);
    char bytes[16] = {};
    EXPECT_EQ(SeekDeviceFile(handle, 4, SEEK_SET), 0);
    EXPECT_EQ(ReadDeviceFile(handle, bytes, sizeof bytes), 6);
    EXPECT_EQ(std::string(bytes, 6), "456789");
    EXPECT_EQ(SeekDeviceFile(handle, -3, SEEK_END), 0);
    EXPECT_EQ(ReadDeviceFile(handle, bytes, sizeof bytes), 3);
    EXPECT_EQ(SeekDeviceFile(handle, 0, 3), -1);
    CloseDeviceFile(handle);
    handle = OpenDeviceFile(CDeviceHost::kDescriptionPath);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(SeekDeviceFile(handle, 0, 3), -1);
    CloseDeviceFile(handle);

    const std::string plain = name.substr(0, name.rfind('.'));
    const std::string climbing =
        LibraryResourcePath(media_ + "/../" + media_.substr(media_.rfind('/') + 1) + "/song.abcd");
    for (const std::string& refused :
         {plain, climbing, LibraryResourcePath(media_ + "/other.abcd"),
          std::string("/dms/lib/") + "@@@@.abcd", std::string("/img/song.abcd"),
          std::string("/img/../song.abcd"), std::string("/DMS/lib/") + name.substr(9)}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(GetDeviceFileInfo(refused.c_str(), length, type, modified));
        EXPECT_EQ(OpenDeviceFile(refused.c_str()), nullptr);
    }
}

// A Browse whose walk waits on the main thread while the devices stop and
// start again: the stop runs the waiting walk (the test's thread is the main
// thread here), so the request is answered rather than left to its time-out,
// the stop does not wait for it, and the devices started again answer the
// next Browse at once. The thread sanitizer's build runs it too.
std::mutex g_held_mutex;
std::vector<std::pair<void (*)(void*, void*), void*>> g_held;
bool g_hold = true;

void HoldOrRun(void (*function)(void*, void*), void* user, void*) {
    {
        std::lock_guard<std::mutex> lock(g_held_mutex);
        if (g_hold) {
            g_held.emplace_back(function, user);
            return;
        }
    }
    function(user, nullptr);
}

void RunHeld() {
    std::vector<std::pair<void (*)(void*, void*), void*>> calls;
    {
        std::lock_guard<std::mutex> lock(g_held_mutex);
        calls.swap(g_held);
    }
    for (const auto& [function, user] : calls) function(user, nullptr);
}

size_t HeldCount() {
    std::lock_guard<std::mutex> lock(g_held_mutex);
    return g_held.size();
}

std::string CurlBrowse(const std::string& folder) {
    const std::string file = folder + "/browse.xml";
    kt::WriteFile(
        file,
        std::string("<?xml version=\"1.0\"?><s:Envelope "
                    "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                    "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>"
                    "<u:Browse xmlns:u=\"urn:schemas-upnp-org:service:ContentDirectory:1\">"
                    "<ObjectID>0;TOP:1,ITR:0,POS:0|</ObjectID><BrowseFlag>BrowseDirectChildren"
                    "</BrowseFlag><Filter>*</Filter><StartingIndex>0</StartingIndex>"
                    "<RequestedCount>0</RequestedCount><SortCriteria></SortCriteria>"
                    "</u:Browse></s:Body></s:Envelope>"));
    std::string out;
    kt::RunCapture(
        {"ip", "netns", "exec", "kpeers", "curl", "-s", "--max-time", "20", "-w",
         "\nstatus %{http_code}", "-H", "Content-Type: text/xml; charset=\"utf-8\"", "-H",
         "SOAPACTION: \"urn:schemas-upnp-org:service:ContentDirectory:1#Browse\"", "--data-binary",
         "@" + file, "http://10.99.0.1:49559/dms/ContentDirectory/control"},
        out);
    return out;
}

// For one case: the player's main-thread calls held back (while Hold(true))
// or run by the test's hooks, and the content tree three entries titled
// `title`; at its end the devices stop and the hooks are put back.
class CHeldDevicesCase {
    // The content hook is a plain function: it reads the case's title here.
    static inline const char* g_entry_title = "";

public:
    CHeldDevicesCase(const char* title, bool hold) : saved_(GetPlayerHooks()) {
        SPlayerHooks hooks = saved_;
        hooks.post_call = &HoldOrRun;
        hooks.run_pending_calls = &RunHeld;
        SetPlayerHooks(hooks);
        g_entry_title = title;
        SContentHooks content;
        content.fill = [](CContentTree& tree) {
            for (int i = 1; i <= 3; ++i)
                tree.AddEntry(("TYPE:3,GUID:" + std::to_string(i)).c_str(), g_entry_title, true,
                              nullptr);
        };
        SetContentHooks(content);
        Hold(hold);
    }
    ~CHeldDevicesCase() {
        StopDevices(false);
        SetPlayerHooks(saved_);
        SetContentHooks({});
        Hold(true);
    }
    CHeldDevicesCase(const CHeldDevicesCase&) = delete;
    CHeldDevicesCase& operator=(const CHeldDevicesCase&) = delete;

    static void Hold(bool hold) {
        std::lock_guard<std::mutex> lock(g_held_mutex);
        g_hold = hold;
    }

private:
    SPlayerHooks saved_;
};

TEST_F(OwnDevicesPeer, ABrowseWaitingOnTheMainThreadIsAnsweredWhenTheDevicesRestart) {
    const CHeldDevicesCase held("x", true);
    SHostConfig config;
    config.uuid = kUuid;
    config.resource_folder = media_;
    ASSERT_TRUE(StartDevices(3, config));

    std::string first;
    std::thread request([&] { first = CurlBrowse(net_->state()); });
    for (int i = 0; i < 1000 && HeldCount() < 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(HeldCount(), 1u) << "the Browse waits on the main thread";
    const auto stop_began = std::chrono::steady_clock::now();
    StopDevices(false);
    const auto stop_took = std::chrono::steady_clock::now() - stop_began;
    request.join();
    EXPECT_LT(stop_took, std::chrono::milliseconds(CRenderService::kMainThreadWaitMs))
        << "the stop ran the waiting walk instead of waiting for its time-out";
    EXPECT_NE(first.find("status 200"), std::string::npos) << first;
    EXPECT_NE(first.find("<TotalMatches>3</TotalMatches>"), std::string::npos) << first;

    CHeldDevicesCase::Hold(false);
    ASSERT_TRUE(StartDevices(3, config));
    const std::string second = CurlBrowse(net_->state());
    EXPECT_NE(second.find("status 200"), std::string::npos) << second;
    EXPECT_NE(second.find("<TotalMatches>3</TotalMatches>"), std::string::npos) << second;
}

// The control point's own Browse request reads the own server's pages (CR
// LF between their elements, as libupnp writes them) by its streaming
// reader, not leaving them to libupnp, and the page is the Result and counts
// Python's XML reading takes from curl's answer to the same request.
TEST_F(OwnDevicesPeer, TheOwnBrowseRequestReadsTheOwnServersPagesAsCurlsAnswer) {
    const CHeldDevicesCase held("x & <y>", false);
    SHostConfig config;
    config.uuid = kUuid;
    config.resource_folder = media_;
    ASSERT_TRUE(StartDevices(3, config));

    const std::string answer = CurlBrowse(net_->state());
    ASSERT_NE(answer.find("status 200"), std::string::npos) << answer;
    const std::string file = net_->state() + "/browse-answer.xml";
    kt::WriteFile(file, answer.substr(0, answer.rfind("\nstatus ")));
    std::string expected;
    ASSERT_TRUE(kt::RunPythonCapture({"-c",
                                      "import sys, xml.etree.ElementTree as E\n"
                                      "r = E.parse(sys.argv[1]).getroot()\n"
                                      "for name in ('Result', 'NumberReturned', 'TotalMatches'):\n"
                                      "    sys.stdout.write(next(r.iter(name)).text + '\\x01')\n",
                                      file},
                                     expected));

    upnp::CSoapBrowser browser("http://10.99.0.1:49559/dms/ContentDirectory/control",
                               "urn:schemas-upnp-org:service:ContentDirectory:1");
    upnp::SBrowsePage page;
    bool unread = true;
    ASSERT_EQ(browser.Fetch("0;TOP:1,ITR:0,POS:0|", 0, 0, page, unread), 0);
    EXPECT_FALSE(unread);
    EXPECT_EQ(page.result + "\x01" + std::to_string(page.number_returned) + "\x01" +
                  std::to_string(page.total_matches) + "\x01",
              expected);
    EXPECT_EQ(page.total_matches, 3u);
}

}  // namespace own_devices_peer
}  // namespace ovix::mp::upnp::srv
