// Device descriptions: fields, URL resolution, service kinds, icons and
// their scores, embedded media devices, and the chooser row.
#include "upnp/description.h"

#include <gtest/gtest.h>
#include <ixml.h>

#include <string>

namespace ovix::mp::upnp {
namespace {

// Owns the parsed tree for the length of one test. The nodes that Root(), ListEmbeddedMediaDevices
// and ixmlNode_getFirstChild hand out belong to that tree, so the object has to outlive their use.
struct Description {
    IXML_Document* doc = nullptr;
    explicit Description(const std::string& text) {
        // A failed parse puts the pointer back to null, so the destructor has nothing to free and
        // a test can tell unparsable text by a null doc.
        if (ixmlParseBufferEx(text.c_str(), &doc) != IXML_SUCCESS) doc = nullptr;
    }
    ~Description() {
        if (doc != nullptr) ixmlDocument_free(doc);
    }
    IXML_Node* Root() const { return DescriptionRoot(doc); }
};

// The oddities are deliberate: URLBase sits beside the device instead of inside it, one icon path
// starts with two slashes, two icons use other schemes than http, the last icon has no size, and
// the second service pairs a standard serviceType with a foreign serviceId. Indexes, counts and
// scores in FieldsUrlsAndServices depend on the order here, and DiscardedDevices reads the same
// text.
const char* const kServer = R"(<?xml version="1.0"?>
<root xmlns="urn:schemas-upnp-org:device-1-0">
  <specVersion><major>1</major><minor>0</minor></specVersion>
  <URLBase>http://10.99.0.9:1/ignored/</URLBase>
  <device>
    <deviceType>urn:schemas-upnp-org:device:MediaServer:1</deviceType>
    <friendlyName>Fixture Server</friendlyName>
    <manufacturer>Maker</manufacturer>
    <modelName>Model S</modelName>
    <modelNumber>1</modelNumber>
    <UDN>uuid:4d696e69-444c-164e-9d41-000000000001</UDN>
    <presentationURL>/status</presentationURL>
    <iconList>
      <icon><mimetype>image/png</mimetype><width>48</width><height>48</height><depth>24</depth><url>/icons/sm.png</url></icon>
      <icon><mimetype>image/jpeg</mimetype><width>120</width><height>120</height><depth>24</depth><url>//icons/lrg.jpg</url></icon>
      <icon><mimetype>image/png</mimetype><width>999</width><height>999</height><depth>32</depth><url>file:///etc/passwd</url></icon>
      <icon><url>smb://h/x.png</url></icon>
    </iconList>
    <serviceList>
      <service>
        <serviceType>urn:schemas-upnp-org:service:ContentDirectory:1</serviceType>
        <serviceId>urn:upnp-org:serviceId:ContentDirectory</serviceId>
        <SCPDURL>/ContentDir.xml</SCPDURL><controlURL>/ctl/ContentDir</controlURL>
        <eventSubURL>/evt/ContentDir</eventSubURL>
      </service>
      <service>
        <serviceType>urn:schemas-upnp-org:service:AVTransport:1</serviceType>
        <serviceId>urn:vendor:serviceId:Odd</serviceId>
        <SCPDURL>x.xml</SCPDURL><controlURL>http://10.99.0.2:9/abs</controlURL>
        <eventSubURL></eventSubURL>
      </service>
    </serviceList>
  </device>
</root>)";

TEST(UpnpDescription, FieldsUrlsAndServices) {
    Description description(kServer);
    ASSERT_NE(description.Root(), nullptr);
    SDevice device;
    device.udn = "UUID:4D696E69-444C-164E-9D41-000000000001";  // matched ignoring case
    device.location = "http://10.99.0.2:8200/rootDesc.xml";
    // The UDN and the location are inputs and must be set before the call: the UDN picks the
    // device element, and the location is the base for relative addresses when the device has no
    // URLBase of its own.
    ASSERT_TRUE(FillDevice(device, description.Root(), description.doc));
    EXPECT_EQ(device.base_url, "http://10.99.0.2:8200");
    // A URLBase under "root" is not the device's: the location is.
    EXPECT_EQ(device.url_base, "http://10.99.0.2:8200/rootDesc.xml");
    EXPECT_EQ(device.friendly_name, "Fixture Server");
    EXPECT_EQ(device.presentation_url, "http://10.99.0.2:8200/status");
    EXPECT_EQ(device.properties["presentationURL"], "http://10.99.0.2:8200/status");
    EXPECT_EQ(device.properties["manufacturer"], "Maker");
    EXPECT_EQ(device.properties["modelName"], "Model S");
    // count() is used because operator[] would insert an empty modelURL and hide whether
    // FillDevice had left the key out.
    EXPECT_EQ(device.properties.count("modelURL"), 0u);

    ASSERT_EQ(device.services.size(), 2u);
    const SService& cds = *device.services[0];
    EXPECT_EQ(cds.kind, kServiceContentDirectory);
    EXPECT_EQ(cds.SCPDURL, "http://10.99.0.2:8200/ContentDir.xml");
    EXPECT_EQ(cds.controlURL, "http://10.99.0.2:8200/ctl/ContentDir");
    EXPECT_EQ(cds.eventSubURL, "http://10.99.0.2:8200/evt/ContentDir");
    // Recognising the service as a ContentDirectory also gives it its one tracked variable, though
    // the description itself names none.
    ASSERT_EQ(cds.tracked.size(), 1u);
    EXPECT_EQ(cds.tracked[0].name, "SystemUpdateID");
    // Kind by serviceId alone: a standard serviceType does not make it one.
    EXPECT_EQ(device.services[1]->kind, kServiceUnknown);
    // Without a leading slash the name replaces the last segment of url_base, so "x.xml" against
    // "/rootDesc.xml" gives "/x.xml". An address that is already absolute is kept, even on another
    // port.
    EXPECT_EQ(device.services[1]->SCPDURL, "http://10.99.0.2:8200/x.xml");
    EXPECT_EQ(device.services[1]->controlURL, "http://10.99.0.2:9/abs");
    EXPECT_EQ(device.FindService(kServiceContentDirectory), device.services[0].get());
    // The lookup goes by the stored kind, so the service with the AVTransport serviceType but an
    // unknown serviceId is not found.
    EXPECT_EQ(device.FindService(kServiceAVTransport), nullptr);

    // Icons with unusable schemes stay in the list; they are passed over later, when one is
    // chosen. The indexes below therefore match the order in the XML.
    ASSERT_EQ(device.icons.size(), 4u);
    EXPECT_EQ(device.icons[0].url, "http://10.99.0.2:8200/icons/sm.png");
    // "//icons/lrg.jpg" is read as a path on the device with a doubled slash, not as an address on
    // a host called "icons".
    EXPECT_EQ(device.icons[1].url, "http://10.99.0.2:8200/icons/lrg.jpg");
    EXPECT_EQ(device.icons[3].width, 0);
    // Size outweighs format here: the 120 pixel JPEG scores 194 against 93 for the 48 pixel PNG.
    // The type decides between equal sizes, as the tie test below shows.
    EXPECT_EQ(IconScore(device.icons[0]), 93);
    EXPECT_EQ(IconScore(device.icons[1]), 194);
    // The file: icon scores highest and is never chosen.
    EXPECT_EQ(BestIcon(device.icons), 1);

    const SDeviceRow row = MakeDeviceRow(device, device.key);
    EXPECT_EQ(row.title, "Fixture Server");
    // The second line is the host and port of the device's address, without scheme or path; the
    // modelNumber does not appear.
    EXPECT_EQ(row.description, "Model S\n10.99.0.2:8200");
    EXPECT_EQ(row.icon_url, "http://10.99.0.2:8200/icons/lrg.jpg");
    EXPECT_EQ(row.icon_mimetype, "image/jpeg");
}

TEST(UpnpDescription, DiscardedDevices) {
    struct Case {
        const char* what;
        const char* text;
        const char* udn;
        const char* location;
    } cases[] = {
        {"other UDN", kServer, "uuid:other", "http://h:1/d.xml"},
        {"no location nor URL base", kServer, "uuid:4d696e69-444c-164e-9d41-000000000001", ""},
        {"no service list",
         "<root><device><UDN>uuid:a</UDN><friendlyName>x</friendlyName></device></root>", "uuid:a",
         "http://h:1/d.xml"},
        {"not a root", "<scpd><device><UDN>uuid:a</UDN></device></scpd>", "uuid:a",
         "http://h:1/d.xml"},
    };
    // Each case fails for one reason. The empty location is not rescued by the URLBase in kServer,
    // which lies outside the device, and the third device has the right UDN but no serviceList
    // element. An empty serviceList would do, as the next test shows.
    for (const Case& c : cases) {
        Description description(c.text);
        ASSERT_NE(description.doc, nullptr) << c.what;
        SDevice device;
        device.udn = c.udn;
        device.location = c.location;
        // The document's first child is handed over directly instead of Root(), so that FillDevice
        // itself meets the "scpd" element and has to refuse it.
        IXML_Node* holder = ixmlNode_getFirstChild(&description.doc->n);
        EXPECT_FALSE(FillDevice(device, holder, description.doc)) << c.what;
    }
}

TEST(UpnpDescription, UrlBaseInsideDeviceAndPresentationForms) {
    struct Case {
        const char* presentation;
        const char* want;
    } cases[] = {
        {"status.html", "http://10.99.0.5:49494/base/status.html"},
        {"/status.html", "http://10.99.0.5:49494/status.html"},
        {"HTTP://elsewhere/x", "HTTP://elsewhere/x"},
    };
    for (const Case& c : cases) {
        const std::string text =
            std::string(
                "<root><device><UDN>uuid:r</UDN>"
                "<URLBase>http://10.99.0.5:49494/base/</URLBase><presentationURL>") +
            c.presentation + "</presentationURL><serviceList/></device></root>";
        Description description(text);
        SDevice device;
        device.udn = "uuid:r";
        device.location = "http://10.99.0.5:49494/desc.xml";
        ASSERT_TRUE(FillDevice(device, description.Root(), description.doc)) << c.presentation;
        EXPECT_EQ(device.url_base, "http://10.99.0.5:49494/base/");
        EXPECT_EQ(device.presentation_url, c.want) << c.presentation;
        EXPECT_TRUE(device.services.empty());
    }
}

TEST(UpnpDescription, ServiceKindsAndDeviceTypes) {
    struct Kind {
        const char* id;
        int32_t kind;
    } kinds[] = {
        {"urn:upnp-org:serviceId:AVTransport", kServiceAVTransport},
        {"URN:UPNP-ORG:SERVICEID:AVTRANSPORT", kServiceAVTransport},
        {"urn:schemas-upnp-org:service:AVTransport:1", kServiceAVTransport},
        {"urn:upnp-org:serviceId:ConnectionManager", kServiceConnectionManager},
        {"urn:upnp-org:serviceId:RenderingControl", kServiceRenderingControl},
        {"urn:schemas-upnp-org:service:ContentDirectory:2", kServiceContentDirectory},
        {"urn:upnp-org:serviceId:AVTransport2", kServiceUnknown},
        {"urn:microsoft.com:serviceId:X_MS_MediaReceiverRegistrar", kServiceUnknown},
        {nullptr, kServiceUnknown},
    };
    // Names are compared whole and ignoring case, so "AVTransport2" is unknown. The serviceType
    // form is accepted as well, and there the version does not matter: "ContentDirectory:2" is
    // still a ContentDirectory.
    for (const Kind& k : kinds) {
        EXPECT_EQ(ServiceKindOf(k.id), k.kind) << (k.id != nullptr ? k.id : "(null)");
    }
    EXPECT_EQ(DeviceTypeOf("urn:schemas-upnp-org:device:MediaServer:1"), kDeviceServer);
    EXPECT_EQ(DeviceTypeOf("URN:schemas-upnp-org:device:mediarenderer:1"), kDeviceRenderer);
    EXPECT_EQ(DeviceTypeOf("urn:schemas-upnp-org:device:Basic:1"), kDeviceBasic);
    // Unlike the services, device types are matched with their version, so a MediaServer:2 is not
    // taken for a server.
    EXPECT_EQ(DeviceTypeOf("urn:schemas-upnp-org:device:MediaServer:2"), kDeviceOther);
    EXPECT_EQ(DeviceTypeOf(nullptr), kDeviceOther);
}

TEST(UpnpDescription, BaseUrls) {
    struct Case {
        const char* location;
        const char* base;
    } cases[] = {
        {"http://10.99.0.2:8200/rootDesc.xml", "http://10.99.0.2:8200"},
        {"http://host/desc.xml", "http://host:80"},
        {"http://[fe80::1]:49494/d.xml", "http://[fe80::1]:49494"},
        {"http://h:99999/d", "http://h:80"},
        {"http://", ""},
        {"", ""},
    };
    // A missing port becomes 80, and so does one beyond 65535 such as 99999. IPv6 hosts keep their
    // brackets, and an address without a host gives an empty base.
    for (const Case& c : cases) EXPECT_EQ(BaseUrlOf(c.location), c.base) << c.location;
}

// The root device is no media device itself but holds the only icon. Its children cover a type
// before the UDN, a type after it, and a printer that must be left out.
const char* const kZonePlayer = R"(<root>
  <device>
    <deviceType>urn:schemas-upnp-org:device:ZonePlayer:1</deviceType>
    <UDN>uuid:zp</UDN><friendlyName>Zone</friendlyName>
    <iconList><icon><mimetype>image/png</mimetype><width>48</width><height>48</height>
      <depth>24</depth><url>/zone.png</url></icon></iconList>
    <serviceList/>
    <deviceList>
      <device><deviceType>urn:schemas-upnp-org:device:MediaServer:1</deviceType>
        <UDN>uuid:zp_ms</UDN><friendlyName>Zone Server</friendlyName><serviceList/></device>
      <device><UDN>uuid:zp_mr</UDN>
        <deviceType>urn:schemas-upnp-org:device:MediaRenderer:1</deviceType>
        <friendlyName>Zone Renderer</friendlyName><serviceList/></device>
      <device><deviceType>urn:schemas-upnp-org:device:Printer:1</deviceType>
        <UDN>uuid:zp_pr</UDN></device>
    </deviceList>
  </device>
</root>)";

TEST(UpnpDescription, EmbeddedMediaDevicesShowTheRootIcon) {
    Description description(kZonePlayer);
    const std::vector<SEmbeddedDevice> embedded = ListEmbeddedMediaDevices(description.doc);
    ASSERT_EQ(embedded.size(), 2u);
    EXPECT_EQ(embedded[0].type, kDeviceServer);
    EXPECT_EQ(embedded[0].udn, "uuid:zp_ms");
    EXPECT_EQ(embedded[1].type, kDeviceRenderer);
    EXPECT_EQ(embedded[1].udn, "uuid:zp_mr");

    SDevice renderer;
    renderer.udn = embedded[1].udn;
    renderer.location = "http://10.99.0.7:1400/xml/zp.xml";
    // The holder from the listing goes back in with the matching UDN, which is how an embedded
    // device is filled from the root's document.
    ASSERT_TRUE(FillDevice(renderer, embedded[1].holder, description.doc));
    EXPECT_EQ(renderer.friendly_name, "Zone Renderer");
    ASSERT_EQ(renderer.icons.size(), 1u);
    // The renderer has no iconList, so the root's icon stands in, resolved against the location
    // given for the renderer.
    EXPECT_EQ(renderer.icons[0].url, "http://10.99.0.7:1400/zone.png");
    // The search stays below the holder and compares whole UDNs: it neither climbs to the
    // enclosing "uuid:zp" nor accepts "uuid:zp_mr" for its prefix.
    EXPECT_EQ(FindDeviceElement(embedded[1].holder, "uuid:zp"), nullptr);
}

TEST(UpnpDescription, IconTiesKeepTheFirstAndPngBeatsJpeg) {
    std::vector<SIcon> icons(2);
    icons[0] = {"image/jpeg", 120, 120, 24, "http://h/a.jpg"};
    icons[1] = {"image/png", 120, 120, 24, "http://h/a.png"};
    EXPECT_EQ(BestIcon(icons), 1);
    icons[1].mimetype = "image/jpeg";
    EXPECT_EQ(BestIcon(icons), 0);
    // The result is an index, so -1 for an empty list has to be checked before it is used.
    EXPECT_EQ(BestIcon({}), -1);
    SDevice device;
    // The only icon has a script address, so the row is left without an icon instead of passing
    // the address on.
    device.icons = {{"image/png", 48, 48, 24, "javascript:alert(1)"}};
    EXPECT_TRUE(MakeDeviceRow(device, 0).icon_url.empty());
}

}  // namespace
}  // namespace ovix::mp::upnp
