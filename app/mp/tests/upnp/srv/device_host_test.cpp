// The own device host without the network: UDNs against Python's uuid
// module, the description per device choice as xmllint reads it, the
// friendly name's host label, the services' documents, action dispatch's
// errors and the resource paths.
#include "upnp/srv/device_host.h"

#include <gtest/gtest.h>
#include <ixml.h>
#include <upnp.h>

#include <array>
#include <cstdio>
#include <string>

#include "kestrov/testing.h"

namespace ovix::mp::upnp::srv {
// Named, not anonymous: the unity build joins the test files.
namespace host_tables {

namespace kt = kestrov::testing;

// Checks the device host's output against independent readers: descriptions and SOAP answers are
// read with xmllint, UDNs and checksums recomputed in Python. Most tests build their own
// CDeviceHost from a fixed UUID, add icons, create devices from a mask and then ask it for
// documents or hand it an action request. No host is ever started, so the last test can check how
// the free functions behave while nothing runs. The expected "F0" and "F1" tails come from that
// UUID's last byte, 0xEF, raised by the device kind.
std::string XPath(const std::string& text, const std::string& expression) {
    return kt::XmllintXPath(text, expression);
}

// Two digits per byte with the leading zero kept, so 0x01 gives "01" and 16 bytes give 32
// characters. Python's fromhex needs the full pairs. The third char of the buffer holds the
// terminator.
std::string Hex(const std::array<uint8_t, 16>& bytes) {
    std::string out;
    char two[3];
    for (uint8_t b : bytes) {
        std::snprintf(two, sizeof two, "%02x", b);
        out += two;
    }
    return out;
}

// Python's reading of the stored record: three little-endian fields, then
// eight bytes, with the last byte raised by the kind.
std::string PythonUdn(const std::array<uint8_t, 16>& bytes, int kind) {
    std::string out;
    kt::RunPythonCapture(
        {"-c",
         "import sys, uuid\n"
         "b = bytearray.fromhex(sys.argv[1]); b[15] = (b[15] + int(sys.argv[2])) % 256\n"
         "print('uuid:' + str(uuid.UUID(bytes_le=bytes(b))).upper(), end='')",
         Hex(bytes), std::to_string(kind)},
        out);
    return out;
}

// Reads as 76543210-BA98-FEDC-0123-456789ABCDEF: the first three fields are byte-swapped, the last
// eight bytes stay in order. Kind 1 then ends in F0 and kind 2 in F1.
constexpr std::array<uint8_t, 16> kUuid = {0x10, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc, 0xfe,
                                           0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
// Only the last byte wraps; nothing carries into the 0x8F before it, so kind 1 ends in 8F00.
constexpr std::array<uint8_t, 16> kUuidFF = {0xa1, 0xb2, 0xc3, 0xd4, 0xe5, 0xf6, 0x07, 0x18,
                                             0x29, 0x3a, 0x4b, 0x5c, 0x6d, 0x7e, 0x8f, 0xff};

TEST(SrvHost, UdnsFromTheStoredUuid) {
    for (const auto& uuid : {kUuid, kUuidFF}) {
        for (int kind : {1, 2}) {
            EXPECT_EQ(FormatDeviceUdn(uuid, kind), PythonUdn(uuid, kind)) << kind;
        }
    }
    // A last byte of 0xFF wraps: "00" for the renderer, "01" for the server.
    EXPECT_EQ(FormatDeviceUdn(kUuidFF, 1).substr(39), "00");
    // A UDN has 41 characters, five of "uuid:" and 36 of the UUID, so index 39 begins the last two
    // digits.
    EXPECT_EQ(FormatDeviceUdn(kUuidFF, 2).substr(39), "01");
}

TEST(SrvHost, TheHostLabel) {
    const std::string udn = FormatDeviceUdn(kUuid, 1);
    std::string crc;
    // The CRC-32 covers the whole UDN text, its "uuid:" prefix included, and is printed as eight
    // upper-case digits with leading zeros.
    ASSERT_TRUE(kt::RunPythonCapture(
        {"-c", "import sys, zlib; print('%08X' % zlib.crc32(sys.argv[1].encode()), end='')", udn},
        crc));
    EXPECT_EQ(UdnChecksum(udn), crc);
    // A host name that would not tell machines apart, "localhost" or an empty one, gives way to
    // the checksum; other names pass through unchanged.
    EXPECT_EQ(HostLabel("LOCALHOST", crc), crc);
    EXPECT_EQ(HostLabel("", crc), crc);
    EXPECT_EQ(HostLabel("studio", crc), "studio");
    EXPECT_EQ(FriendlyName("studio"), "Kestrov Audio Recorder [LINUX] (studio)");
}

// The "/img/" part is dropped and the file joined to the folder by exactly one slash, whether the
// folder ends in a slash or the request doubles one.
TEST(SrvHost, ResourcePaths) {
    EXPECT_EQ(MakeResourcePath("/opt/media", "/img/upnp_icon.png"), "/opt/media/upnp_icon.png");
    EXPECT_EQ(MakeResourcePath("/opt/media/", "/img//upnp_icon_2x.png"),
              "/opt/media/upnp_icon_2x.png");
}

struct SHostCase {
    // Bit 1 is the renderer, bit 2 the server; with both, the renderer is the root and the server
    // is embedded in it.
    int mask;
    const char* root_type;
    int embedded;  // devices in the root's deviceList
    const char* root_udn_tail;
};

TEST(SrvHost, TheDescriptionPerChoice) {
    const SHostCase cases[] = {
        {1, "urn:schemas-upnp-org:device:MediaRenderer:1", 0, "F0"},
        {3, "urn:schemas-upnp-org:device:MediaRenderer:1", 1, "F0"},
        {2, "urn:schemas-upnp-org:device:MediaServer:1", 0, "F1"},
    };
    // The description's elements are in a namespace, where a plain XPath name would match nothing,
    // so they are matched by local name.
    const std::string d = "*[local-name()='device']";
    for (const SHostCase& c : cases) {
        SHostConfig config;
        config.uuid = kUuid;
        CDeviceHost host(config);
        host.AddIcons();
        ASSERT_TRUE(host.CreateDevices(c.mask));
        ASSERT_TRUE(host.BuildDocuments("LocalHost"));
        SVirtualFile file;
        // The description keeps this path under "/dmr/" even when only the server is on.
        ASSERT_TRUE(host.OpenDocument("/dmr/description.xml", file));
        // A reference into what file holds, so the call below that reuses file has to stay after
        // the last read of text.
        const std::string& text = *file.text;
        EXPECT_EQ(file.content_type, "text/xml");
        const std::string root =
            "/*[local-name()='root' and namespace-uri()='urn:schemas-upnp-org:device-1-0']/" + d;
        EXPECT_EQ(XPath(text, "string(" + root + "/*[local-name()='deviceType'])"), c.root_type);
        EXPECT_EQ(XPath(text, "count(" + root + "/*[local-name()='deviceList']/" + d + ")"),
                  std::to_string(c.embedded));
        const std::string udn = XPath(text, "string(" + root + "/*[local-name()='UDN'])");
        EXPECT_EQ(udn.substr(udn.size() - 2), c.root_udn_tail) << udn;
        // Without URLBase, control points resolve the relative URLs against the address the
        // description came from.
        EXPECT_EQ(XPath(text, "count(//*[local-name()='URLBase'])"), "0");
        // "LocalHost": the friendly name ends with the UDN checksum.
        EXPECT_EQ(XPath(text, "string(" + root + "/*[local-name()='friendlyName'])"),
                  "Kestrov Audio Recorder [LINUX] (" + UdnChecksum(udn) + ")");
        EXPECT_EQ(XPath(text, "string(" + root + "/*[local-name()='serialNumber'])"),
                  UdnChecksum(udn));
        EXPECT_EQ(XPath(text, "string(" + root + "/*[local-name()='modelNumber'])"),
                  "1.10.1-linux");
        EXPECT_EQ(XPath(text, "string(" + root + "/*[local-name()='X_DLNADOC'])"),
                  c.mask == 2 ? "DMS-1.50" : "DMR-1.50");
        EXPECT_EQ(
            XPath(text, "string(" + root + "//*[local-name()='icon'][2]/*[local-name()='url'])"),
            "/img/upnp_icon_2x.png");
        // Every service's document is stored under its SCPD path and parses.
        const int services = c.mask == 1 ? 3 : c.mask == 2 ? 2 : 5;
        EXPECT_EQ(XPath(text, "count(//*[local-name()='service'])"), std::to_string(services));
        for (int i = 1; i <= services; ++i) {
            // The parentheses make the index count through the whole document; without them it
            // would restart in each device's service list. XPath counts from 1.
            const std::string path =
                XPath(text, "string((//*[local-name()='service'])[" + std::to_string(i) +
                                "]/*[local-name()='SCPDURL'])");
            // With mask 3 the root's three renderer services come first, so the fourth and fifth
            // are the server's. rfind with position 0 tests for a prefix.
            EXPECT_EQ(path.rfind(c.mask == 2 || i > 3 ? "/dms/" : "/dmr/", 0), 0u) << path;
            SVirtualFile scpd;
            ASSERT_TRUE(host.OpenDocument(path, scpd)) << path;
            // Major 1 and minor 0 of the spec version, joined as "10".
            EXPECT_EQ(
                XPath(*scpd.text, "concat(//*[local-name()='major'], //*[local-name()='minor'])"),
                "10");
        }
        EXPECT_FALSE(host.OpenDocument("/dmr/other.xml", file));
    }
}

// The caller owns the request and must delete it. It starts with no error code and no result, so
// what the tests read afterwards was set by the dispatch.
UpnpActionRequest* Request(const std::string& udn, const char* service, const char* action) {
    UpnpActionRequest* r = UpnpActionRequest_new();
    UpnpActionRequest_strcpy_DevUDN(r, udn.c_str());
    UpnpActionRequest_strcpy_ServiceID(r, service);
    UpnpActionRequest_strcpy_ActionName(r, action);
    return r;
}

TEST(SrvHost, UnknownDevicesServicesAndActionsAre401) {
    SHostConfig config;
    config.uuid = kUuid;
    CDeviceHost host(config);
    host.AddIcons();
    ASSERT_TRUE(host.CreateDevices(3));
    const std::string renderer = FormatDeviceUdn(kUuid, 1);
    struct SCase {
        std::string udn;
        const char* service;
        const char* action;
    };
    // Each row fails at a different point of the lookup: device, service, action, and last a
    // service that exists only on the other device.
    const SCase cases[] = {
        {"uuid:00000000-0000-0000-0000-000000000000", "urn:upnp-org:serviceId:AVTransport", "Play"},
        {renderer, "urn:upnp-org:serviceId:Nothing", "Play"},
        {renderer, "urn:upnp-org:serviceId:AVTransport", "NoSuchAction"},
        {renderer, "urn:upnp-org:serviceId:ContentDirectory", "Browse"},  // the server's service
    };
    for (const SCase& c : cases) {
        UpnpActionRequest* r = Request(c.udn, c.service, c.action);
        EXPECT_EQ(host.DispatchAction(r), -1);
        EXPECT_EQ(UpnpActionRequest_get_ErrCode(r), 401) << c.service << " " << c.action;
        EXPECT_EQ(UpnpActionRequest_get_ActionResult(r), nullptr);
        UpnpActionRequest_delete(r);
    }
}

bool Succeeds(CRenderService&, UpnpActionRequest*) { return true; }
bool Fails(CRenderService&, UpnpActionRequest*) { return false; }

TEST(SrvHost, AFailingActionIs501AndASucceedingOneAnswersEmpty) {
    SHostConfig config;
    config.uuid = kUuid;
    CDeviceHost host(config);
    host.AddIcons();
    ASSERT_TRUE(host.CreateDevices(2));
    // Mask 2 creates the server alone, which makes it the first device.
    CRenderService* manager =
        host.devices()[0]->FindService("urn:upnp-org:serviceId:ConnectionManager");
    ASSERT_NE(manager, nullptr);
    manager->AddAction("Good", &Succeeds, nullptr);
    manager->AddAction("Bad", &Fails, nullptr);
    const std::string server = FormatDeviceUdn(kUuid, 2);
    UpnpActionRequest* good = Request(server, "urn:upnp-org:serviceId:ConnectionManager", "Good");
    EXPECT_EQ(host.DispatchAction(good), 0);
    EXPECT_EQ(UpnpActionRequest_get_ErrCode(good), 0);
    IXML_Document* result = UpnpActionRequest_get_ActionResult(good);
    ASSERT_NE(result, nullptr);
    DOMString text = ixmlDocumenttoString(result);
    // The answer is named after the action plus "Response", in the service type's namespace, and
    // has no child elements because the handler added no arguments.
    EXPECT_EQ(XPath(text, "concat(local-name(/*), ' ', namespace-uri(/*), ' ', count(/*/*))"),
              "GoodResponse urn:schemas-upnp-org:service:ConnectionManager:1 0");
    ixmlFreeDOMString(text);
    ixmlDocument_free(result);
    // The document was freed just above, so the pointer is cleared before the request is deleted.
    UpnpActionRequest_set_ActionResult(good, nullptr);
    UpnpActionRequest_delete(good);
    UpnpActionRequest* bad = Request(server, "urn:upnp-org:serviceId:ConnectionManager", "Bad");
    EXPECT_EQ(host.DispatchAction(bad), -1);
    // 501 is UPnP's "action failed": the action was found but its handler returned false, unlike
    // the 401 of a failed lookup.
    EXPECT_EQ(UpnpActionRequest_get_ErrCode(bad), 501);
    EXPECT_EQ(UpnpActionRequest_get_ActionResult(bad), nullptr);
    UpnpActionRequest_delete(bad);
}

TEST(SrvHost, WithoutAHostTheWebSideRefuses) {
    // The checks below only mean something while no host is started in this process.
    ASSERT_FALSE(IsRunning());
    int64_t length = 0;
    int64_t modified = 0;
    std::string type;
    EXPECT_FALSE(GetDeviceFileInfo("/dmr/description.xml", length, type, modified));
    EXPECT_EQ(OpenDeviceFile("/img/upnp_icon.png"), nullptr);
    EXPECT_FALSE(IsDevicePath("/cli/stream.flac"));
    // Begins with the same letters as "/dmr/" but is not below it.
    EXPECT_FALSE(IsDevicePath("/dmrx"));
}

}  // namespace host_tables
}  // namespace ovix::mp::upnp::srv
