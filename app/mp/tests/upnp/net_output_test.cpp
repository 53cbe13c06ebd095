// The network-output facade: ids and keys routed to the Chromecast front or
// the UPnP control point, the device chooser's rows by kind, the current
// key, the properties rows of both kinds, and the local address choice.

#include "upnp/net_output.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "captured_log.h"
#include "peer_network.h"
#include "services/global_services.h"
#include "upnp/cast/cast_host.h"
#include "upnp/chromecast.h"
#include "upnp/description.h"
#include "upnp/install.h"
#include "upnp/mdns.h"
#include "upnp/upnp.h"
#include "util/test_shell.h"

namespace net_output_test {
namespace {

using ovix::mp::CChromecast;
using ovix::mp::CMdns;
using ovix::mp::CNetOutputs;
using ovix::mp::CUPnP;
using ovix::mp::SNetDeviceRow;
using ovix::mp::SNetPropertyRow;
using SResult = ovix::net::IMdnsService::SResult;

// The clock stands still at 1000 and the network is usable at all times, so nothing measured
// through NowMs grows older between two calls of a test. Notices are dropped.
class QuietHost final : public ovix::mp::cast::ICastHost {
public:
    int64_t NowMs() override { return 1000; }
    bool NetworkUsable() override { return true; }
    void PostDeviceNotice(const std::string&, int32_t, bool) override {}
};

// Feeds the store one service record directly through OnResults, under the Chromecast service type
// and on port 8009, so a receiver appears without any multicast traffic. The txt pairs become the
// record's TXT entries in the order given.
void Sighting(CMdns& store, const char* ip, const char* name,
              const std::vector<std::pair<std::string, std::string>>& txt) {
    auto r = std::make_unique<SResult>();
    r->port = 8009;
    r->ipv4.set_text(ip);
    // The copy stops one short of the array, so the last byte keeps what make_unique's
    // initialisation put there; that byte ends a name too long to fit.
    std::strncpy(r->name, name, sizeof r->name - 1);
    for (const auto& [k, v] : txt) {
        // Takes the next free slot and counts it in one step, so two pairs fill slots 0 and 1 and
        // leave the count at 2.
        auto& e = r->txt[r->txt_count++];
        std::strncpy(e.key, k.c_str(), sizeof e.key - 1);
        std::strncpy(e.value, v.c_str(), sizeof e.value - 1);
    }
    // OnResults takes an array of record pointers with a count, and the address of this one
    // pointer serves as an array of one. The unique_ptr keeps ownership and frees the record when
    // the function returns.
    SResult* raw = r.get();
    store.OnResults(CChromecast::kServiceType, &raw, 1);
}

// Kind 2 needs the exact lower-case prefix with its colon; the same letters without the colon, in
// capitals, or a null id all give kind 1.
TEST(NetOutputFacade, IdKindsAndKeys) {
    const struct {
        const char* id;
        int32_t kind;
    } cases[] = {
        {"ccact:123", 2},          {"ccact123", 1}, {"CCACT:123", 1}, {"ccact", 1},
        {"uuid:4d696e69-444c", 1}, {"", 1},         {nullptr, 1},
    };
    for (const auto& c : cases) {
        // A null const char* must not be streamed, so the failure message substitutes a word for
        // it.
        EXPECT_EQ(ovix::mp::NetOutputGetIdKind(c.id), c.kind) << (c.id ? c.id : "(null)");
    }
    // Both sides are null because parsing a key works on the id's text alone and asks no device
    // list.
    CNetOutputs outputs(nullptr, nullptr);
    // After the prefix the rest is read as a decimal number and is itself the key.
    EXPECT_EQ(outputs.ParseDeviceKey("ccact:123"), 123u);
    // A UPnP id's key is the CRC-64 of the UDN, the check xz stores.
    const std::string udn = "uuid:4d696e69-444c-164e-9d41-b827eb000001";
    // A scratch folder for the helper that works out the expected check; it is removed at the end,
    // which a failed EXPECT does not prevent.
    const std::string folder = ovix::mp::util::testing::MakeTempFolder();
    EXPECT_EQ(outputs.ParseDeviceKey(udn.c_str()),
              ovix::mp::util::testing::XzCheckValue(folder, udn.data(), udn.size(), "crc64"));
    // Without the colon this is no receiver id, so all 8 characters are hashed like a UDN and the
    // digits are not read as 123.
    EXPECT_EQ(outputs.ParseDeviceKey("ccact123"),
              ovix::mp::util::testing::XzCheckValue(folder, "ccact123", 8, "crc64"));
    EXPECT_EQ(outputs.ParseDeviceKey(nullptr), 0u);
    ovix::mp::util::testing::Shell("rm -rf '" + folder + "'");
}

// The store is declared before the receiver front that points to it, and both before the facade,
// so destruction runs in the safe reverse order. The host is registered before Start.
TEST(NetOutputFacade, RoutesToTheSideThatOwnsTheDevice) {
    QuietHost host;
    ovix::mp::cast::SetCastHost(&host);
    CMdns store;
    CChromecast cast(&store);
    ASSERT_TRUE(cast.Start());
    Sighting(store, "192.168.1.20", "Kitchen-1a2b3c",
             {{"md", "Chromecast Audio"}, {"fn", "Kitchen"}});
    CUPnP upnp;  // stopped: it knows no device
    CNetOutputs outputs(&upnp, &cast);
    // A receiver's key comes from its address and port, and its id is that key in decimal behind
    // the prefix, so the expected values can be built here without asking the facade.
    const uint64_t key = ovix::net::Address("192.168.1.20:8009").key();
    const std::string id = "ccact:" + std::to_string(key);

    std::string text;
    ASSERT_TRUE(outputs.GetDeviceId(key, text));
    EXPECT_EQ(text, id);
    EXPECT_EQ(outputs.GetDeviceKind(key), 2);
    // The neighbouring key belongs to no device on either side: the kind is 0 and the lookups
    // return false.
    EXPECT_EQ(outputs.GetDeviceKind(key + 1), 0);
    EXPECT_FALSE(outputs.GetDeviceId(key + 1, text));
    ASSERT_TRUE(outputs.GetDeviceName(key, text));
    // The name is the TXT entry "fn", not the service name "Kitchen-1a2b3c".
    EXPECT_EQ(text, "Kitchen");
    EXPECT_EQ(outputs.FindDeviceKey(id.c_str()), key);
    // Unlike ParseDeviceKey, which would hash this text, FindDeviceKey answers only for a device
    // that is present, and 0 means none.
    EXPECT_EQ(outputs.FindDeviceKey("uuid:none"), 0u);
    EXPECT_EQ(outputs.FindDeviceKey(nullptr), 0u);
    EXPECT_EQ(outputs.GetCurrentKey(), 0u);

    // Renderers first, then receivers; the server list holds no receiver.
    std::vector<SNetDeviceRow> rows;
    // The return value is the number of rows, here the one receiver, as the stopped control point
    // has none to give.
    EXPECT_EQ(outputs.FillDeviceList(rows, ovix::mp::kNetListRenderers), 1);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].key, key);
    EXPECT_EQ(rows[0].kind, 2);
    EXPECT_EQ(rows[0].title, "Kitchen");
    EXPECT_EQ(rows[0].description, "Chromecast Audio\n192.168.1.20:8009");
    rows.clear();
    EXPECT_EQ(outputs.FillDeviceList(rows, ovix::mp::kNetListServers), 0);
    EXPECT_TRUE(rows.empty());

    std::string title;
    std::vector<SNetPropertyRow> props;
    ASSERT_TRUE(outputs.GetDeviceProperties(key, title, props));
    // The title is the device's name in capitals.
    EXPECT_EQ(title, "KITCHEN");
    ASSERT_FALSE(props.empty());
    bool model = false;
    for (const SNetPropertyRow& r : props) {
        EXPECT_FALSE(r.link);
        // The TXT key "md" is shown in capitals. The row is searched for by name, so the test does
        // not depend on its position.
        if (r.name == "MD") model = r.value == "Chromecast Audio";
    }
    EXPECT_TRUE(model);
    props.clear();
    EXPECT_FALSE(outputs.GetDeviceProperties(key + 1, title, props));
    EXPECT_TRUE(props.empty());

    // Dropping idle devices empties both sides' lists.
    outputs.DropIdleDevices();
    rows.clear();
    EXPECT_EQ(outputs.FillDeviceList(rows, ovix::mp::kNetListRenderers), 0);
    EXPECT_EQ(outputs.GetDeviceKind(key), 0);
    outputs.Stop(false);
    // The registered host is a local of this test, so the global pointer is cleared before it goes
    // out of scope.
    ovix::mp::cast::SetCastHost(nullptr);
}

// The first letter is raised, and a space goes in where a small letter meets a capital or where a
// run of capitals ends in a new word: in "URLBase" the B is followed by a small letter, so it
// starts "Base". An underscore or colon brings no space.
TEST(NetOutputFacade, FieldNamesAsWords) {
    const struct {
        const char* name;
        const char* words;
    } cases[] = {
        {"manufacturerURL", "Manufacturer URL"},
        {"modelName", "Model Name"},
        {"modelDescription", "Model Description"},
        {"UPC", "UPC"},
        {"URLBase", "URL Base"},
        {"presentationURL", "Presentation URL"},
        {"serialNumber", "Serial Number"},
        {"X_DLNADOC", "X_DLNADOC"},
        {"dlna:X_DLNACap", "Dlna:X_DLNA Cap"},
        {"a", "A"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ovix::mp::upnp::FieldNameWords(c.name), c.words);
}

// A row is a link only when its address starts with http or https, in either case of letters;
// other schemes are still listed, but as plain text.
TEST(NetOutputFacade, PropertyRowsLinkOnlyHttpAddresses) {
    ovix::mp::upnp::SDevice device;
    device.type = ovix::mp::upnp::kDeviceRenderer;
    device.udn = "uuid:1";
    device.friendly_name = "Den";
    device.url_base = "file:///etc/";
    // The model name is given last yet expected before the model URL: the rows follow an order of
    // their own, not that of this list.
    device.properties = {{"manufacturerURL", "HTTP://Example.org/"},
                         {"modelURL", "ftp://example.org/"},
                         {"presentationURL", "javascript:alert(1)"},
                         {"modelName", "Box"}};
    auto service = std::make_unique<ovix::mp::upnp::SService>();
    service->serviceType = "urn:schemas-upnp-org:service:AVTransport:1";
    service->SCPDURL = "smb://host/x.xml";
    device.services.push_back(std::move(service));
    service = std::make_unique<ovix::mp::upnp::SService>();
    service->serviceType = "urn:schemas-upnp-org:service:RenderingControl:1";
    service->SCPDURL = "https://10.0.0.2/rc.xml";
    device.services.push_back(std::move(service));

    const std::vector<ovix::mp::upnp::SPropertyRow> rows = ovix::mp::upnp::MakePropertyRows(device);
    const std::vector<std::tuple<std::string, std::string, bool>> want = {
        {"Friendly Name", "Den", false},
        {"UDN", "uuid:1", false},
        {"Device Type", "urn:schemas-upnp-org:device:MediaRenderer:1", false},
        {"URL Base", "file:///etc/", false},
        {"Manufacturer URL", "HTTP://Example.org/", true},
        {"Model Name", "Box", false},
        {"Model URL", "ftp://example.org/", false},
        {"Presentation URL", "javascript:alert(1)", false},
        // A renderer whose probe kept no format shows the row empty.
        {"LBL__DESC_FORMAT", "", false},
        {"Service", "type: urn:schemas-upnp-org:service:AVTransport:1\nurl: smb://host/x.xml",
         false},
        {"Service",
         "type: urn:schemas-upnp-org:service:RenderingControl:1\nurl: https://10.0.0.2/rc.xml",
         true},
    };
    // Fatal on a mismatch, because the loop below indexes both vectors with the same i.
    ASSERT_EQ(rows.size(), want.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].name, std::get<0>(want[i])) << i;
        EXPECT_EQ(rows[i].value, std::get<1>(want[i])) << i;
        EXPECT_EQ(rows[i].link, std::get<2>(want[i])) << i;
    }
    // With a type that is neither renderer nor server the Device Type row, index 2, stays in place
    // with an empty value.
    device.type = 7;
    EXPECT_EQ(ovix::mp::upnp::MakePropertyRows(device)[2].value, "");
}

// The formats row: the records a renderer's Sink gave, numbered over the
// formats it plays, each "MIME | ch: min/max | fr: min/max" with the parts
// that were given; a media server has no such row.
TEST(NetOutputFacade, FormatsRowListsTheSinkRecords) {
    using ovix::mp::upnp::FormatSinkFormat;
    ovix::mp::upnp::SProtocolInfo plain;
    plain.content_format = "audio/L16";
    plain.min_channels = plain.max_channels = 2;
    plain.min_rate = plain.max_rate = 44100;
    EXPECT_EQ(FormatSinkFormat(plain), "audio/L16 | ch: 2/2 | fr: 44100/44100");
    // A zero range counts as not given, so its part goes together with its separator.
    plain.min_rate = plain.max_rate = 0;
    EXPECT_EQ(FormatSinkFormat(plain), "audio/L16 | ch: 2/2");
    plain.min_channels = plain.max_channels = 0;
    EXPECT_EQ(FormatSinkFormat(plain), "audio/L16");

    ovix::mp::upnp::SDevice device;
    device.type = ovix::mp::upnp::kDeviceRenderer;
    // The two audio/L16 records merge into one range: channels 2 and 1 give 1/2, rates 44100 and
    // 96000 give 44100/96000.
    device.formats = ovix::mp::upnp::NegotiateFormats(
        "http-get:*:audio/L16;rate=44100;channels=2:*,http-get:*:audio/L16;rate=96000;channels=1:*,"
        "http-get:*:audio/x-flac:*,http-get:*:audio/mpeg:*");
    const auto rows = ovix::mp::upnp::MakePropertyRows(device);
    const auto at = std::find_if(rows.begin(), rows.end(),
                                 [](const auto& r) { return r.name == "LBL__DESC_FORMAT"; });
    ASSERT_NE(at, rows.end());
    EXPECT_TRUE(at->name_is_key);
    EXPECT_FALSE(at->link);
    // In the records' key order: flac, lpcm, mpeg (ogg and wav not played);
    // a format listed without parameters keeps the full ranges the stream
    // choice assumes for it (1 to 8 channels, 44100 to 768000 Hz).
    EXPECT_EQ(at->value,
              "1) audio/x-flac | ch: 1/8 | fr: 44100/768000\n"
              "2) audio/L16 | ch: 1/2 | fr: 44100/96000\n"
              "3) audio/mpeg | ch: 1/8 | fr: 44100/768000");
    // The formats stay set and only the type changes, so the missing row is due to the type alone.
    device.type = ovix::mp::upnp::kDeviceServer;
    const auto server = ovix::mp::upnp::MakePropertyRows(device);
    EXPECT_TRUE(std::none_of(server.begin(), server.end(),
                             [](const auto& r) { return r.name == "LBL__DESC_FORMAT"; }));
}

TEST(NetOutputFacade, LocalAddressChoice) {
    using ovix::mp::upnp::SLocalInterface;
    const std::vector<SLocalInterface> interfaces = {
        {"lo", true, true, "127.0.0.1"},     {"eth0", false, false, "10.0.0.5"},
        {"veth0", true, false, "10.99.0.1"}, {"wlan0", true, false, ""},
        {"br0", true, false, "192.168.1.4"},
    };
    const struct {
        const char* wanted;
        const char* address;
    } cases[] = {
        {"", "10.99.0.1"},      {"br0", "192.168.1.4"}, {"eth0", "10.0.0.5"},
        {"wlan0", "10.99.0.1"}, {"nope", "10.99.0.1"},  {"lo", "127.0.0.1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ovix::mp::upnp::PickLocalAddress(interfaces, c.wanted), c.address) << c.wanted;
    }
    EXPECT_EQ(ovix::mp::upnp::PickLocalAddress({{"lo", true, true, "127.0.0.1"}}, ""), "127.0.0.1");
    // With no interfaces at all the answer is still the loopback address, never an empty string.
    EXPECT_EQ(ovix::mp::upnp::PickLocalAddress({}, "eth0"), "127.0.0.1");
}

// One scaling between the player's level and an output device's, for the
// renderer control and the Cast sender alike: "OutVolumeLimit" L takes the
// device's full scale to L percent, a way back divides, both clamped to
// 0..1 and kept to hundredths (the volume's steps).
TEST(NetOutputFacade, OutputVolumeLimitScalesBothWays) {
    // Direction 1 goes from player to device and multiplies: 0.5 at limit 50 gives 0.25. Direction
    // 0 divides: 0.8 at 50 would be 1.6 and is clamped to 1. Limit 0 gives 0 both ways, with no
    // division by zero, and 150 acts as 100. Hundredths are rounded, not cut: 0.999999 becomes 1.
    const struct {
        int32_t direction;
        float level;
        int32_t limit;
        float scaled;
    } cases[] = {
        {1, 0.5f, 100, 0.5f},      {1, 0.5f, 50, 0.25f},    {0, 0.25f, 50, 0.5f},
        {0, 0.8f, 50, 1.0f},       {1, 1.0f, 0, 0.0f},      {0, 0.3f, 0, 0.0f},
        {1, 0.333f, 100, 0.33f},   {1, 1.5f, 100, 1.0f},    {1, -0.5f, 80, 0.0f},
        {1, 0.999999f, 100, 1.0f}, {0, 0.0001f, 100, 0.0f}, {1, 0.7f, 150, 0.7f},
    };
    for (const auto& c : cases) {
        const float got = ovix::mp::cast::ScaleOutputLevel(c.direction, c.level, c.limit);
        EXPECT_FLOAT_EQ(got, c.scaled) << c.direction << " " << c.level << " " << c.limit;
    }
    // Comparisons with NaN are false, so a plain clamp could let it through; the result has to be
    // silence.
    EXPECT_EQ(ovix::mp::cast::ScaleOutputLevel(1, std::nanf(""), 100), 0.0f);
    EXPECT_FLOAT_EQ(ovix::mp::cast::PlayerToDeviceVolume(0.5f, 50), 0.25f);
    EXPECT_FLOAT_EQ(ovix::mp::cast::DeviceToPlayerVolume(0.25f, 50), 0.5f);
}

// The control point's port held by another program (a second player on the
// machine): the start fails and says why, once however often the player
// tries again (each library reload and network change does); once the port
// is free the start runs. In the private network, where no other player is.
TEST(ControlPointStart, APortAnotherProgramHoldsIsSaidOnceAndTheStartRunsOnceItIsFree) {
    using kestrov::testing::PeerNetwork;
    std::string why;
    // Where the private network cannot be entered the test is skipped with the reason, not failed.
    if (PeerNetwork::Enter(&why) == nullptr) GTEST_SKIP() << why;
    const int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(holder, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(CUPnP::kPort);
    // The holder binds the very address and port that Start is given below, which is what makes
    // the two collide.
    ASSERT_EQ(::inet_pton(AF_INET, PeerNetwork::kPlayerAddress, &at.sin_addr), 1);
    ASSERT_EQ(::bind(holder, reinterpret_cast<const sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(::listen(holder, 1), 0);

    std::vector<std::string> logged;
    {
        ovix::mp::testing::CCapturedLog log;
        // The hooks come first, since create_upnp is called through them and GetUPnP is expected
        // to return the object only afterwards.
        ovix::mp::upnp::InstallNetServiceHooks();
        ovix::mp::util::GetNetServiceHooks().create_upnp();
        CUPnP* cp = ovix::mp::upnp::GetUPnP();
        ASSERT_NE(cp, nullptr);
        for (int attempt = 0; attempt < 3; ++attempt)
            EXPECT_FALSE(cp->Start(PeerNetwork::kPlayerAddress)) << attempt;
        ::close(holder);
        // The holder never accepted a connection, so closing it frees the port at once and the
        // same object can start after its three failures.
        EXPECT_TRUE(cp->Start(PeerNetwork::kPlayerAddress));
        ovix::mp::util::RunUpnpStop();
        // The lines are copied out while the capture still exists; the checks run after its scope
        // has ended.
        logged = log.Lines();
    }

    size_t failed = 0, started = 0;
    for (const std::string& line : logged) {
        // A match at position 0 means the line begins with this text. Address and port are spelled
        // out here, so a change of kPlayerAddress or kPort needs these strings changed too.
        if (line.find("control point: start on 10.99.0.1:49559 failed") == 0) {
            ++failed;
            EXPECT_NE(line.find("another program (or player) holds the port"), std::string::npos)
                << line;
        }
        if (line == "control point on 10.99.0.1:49559") ++started;
    }
    // Three failed attempts, but one line in the log.
    EXPECT_EQ(failed, 1u);
    EXPECT_EQ(started, 1u);
}

}  // namespace
}  // namespace net_output_test
