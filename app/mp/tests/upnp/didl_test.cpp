// DIDL-Lite reading: object kinds, audio classes, titles, resources with
// their durations and sizes, the addresses a listing may hand on, album art
// and DLNA profile names.
#include "upnp/didl.h"

#include <gtest/gtest.h>
#include <ixml.h>

#include <cstdint>
#include <string>
#include <vector>

#include "util/ids.h"

namespace ovix::mp::upnp {
namespace {

// Owns a parsed document.
struct Doc {
    IXML_Document* doc = nullptr;
    explicit Doc(const std::string& text) {
        if (ixmlParseBufferEx(text.c_str(), &doc) != IXML_SUCCESS) doc = nullptr;
    }
    ~Doc() {
        if (doc != nullptr) ixmlDocument_free(doc);
    }
};

std::string Didl(const std::string& objects) {
    return "<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" "
           "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
           "xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\">" +
           objects + "</DIDL-Lite>";
}

TEST(DidlClass, KindsAndAudioItems) {
    struct Case {
        const char* upnp_class;
        int32_t kind;
        bool audio;
    } cases[] = {
        {"object.item.audioItem.musicTrack", kDidlItem, true},
        {"OBJECT.ITEM.AUDIOITEM.MUSICTRACK", kDidlItem, true},
        {"object.item.audioItem.musicTrack.x", kDidlItem, false},
        {"object.item.audioItem", kDidlItem, true},
        {"object.item.audioItem.audioBroadcast", kDidlItem, true},
        {"object.item.videoItem", kDidlItem, false},
        {"object.container.playlistContainer", kDidlItem, false},
        {"object.container.album.musicAlbum", kDidlContainer, false},
        {"object.container", kDidlContainer, false},
        {"object.other", kDidlOther, false},
        {"object.ite", kDidlOther, false},
        {"", kDidlOther, false},
        {nullptr, kDidlOther, false},
    };
    for (const Case& c : cases) {
        const char* name = c.upnp_class != nullptr ? c.upnp_class : "(null)";
        EXPECT_EQ(ClassifyUpnpClass(c.upnp_class), c.kind) << name;
        EXPECT_EQ(IsAudioClass(c.upnp_class), c.audio) << name;
    }
}

TEST(DidlDuration, ThreeFieldsWithFractions) {
    struct Case {
        const char* text;
        bool ok;
        int64_t ms;
    } cases[] = {
        {"1:02:03", true, 3723000},    {"1:02:03.07", true, 3723070}, {"0:03:25.5", true, 205500},
        {"0:03:25.250", true, 205250}, {"62:03", false, 0},           {"", false, 0},
        {"0:00:00.000", true, 0},
    };
    for (const Case& c : cases) {
        int64_t ms = 0;
        EXPECT_EQ(ParseDidlDuration(c.text, ms), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(ms, c.ms) << c.text;
        }
    }
}

TEST(DidlProfile, NamesByTypeAndRate) {
    struct Case {
        const char* mime;
        uint32_t rate;
        const char* profile;
    } cases[] = {
        {"audio/mpeg", 44100, "MP3"},
        {"audio/mpeg", 22050, "MP3X"},
        {"AUDIO/X-MP3", 32000, "MP3"},
        {"audio/ogg", 8000, "OGG"},
        {"audio/x-flac", 96000, "FLAC"},
        {"audio/wav", 44100, "WAV"},
        {"audio/L16;rate=22050;channels=2", 22050, "LPCM_low"},
        {"audio/L24;rate=96000", 96000, "LPCM"},
        {"audio/aac", 44100, nullptr},
        {nullptr, 44100, nullptr},
    };
    for (const Case& c : cases) {
        const char* got = DlnaProfileName(c.mime, c.rate);
        const char* name = c.mime != nullptr ? c.mime : "(null)";
        if (c.profile == nullptr) {
            EXPECT_EQ(got, nullptr) << name;
        } else {
            ASSERT_NE(got, nullptr) << name;
            EXPECT_STREQ(got, c.profile) << name;
        }
    }
}

TEST(DidlObjects, AttributesTitlesAndResources) {
    const std::string text = Didl(
        "<container id=\"1\" parentID=\"0\"><dc:title>Music</dc:title>"
        "<upnp:class>object.container.storageFolder</upnp:class></container>"
        "<item id=\"\" parentID=\"1\"><dc:title>no id</dc:title></item>"
        "<item parentID=\"1\"><dc:title>no id at all</dc:title></item>"
        "<item ID=\"2\" parentid=\"1\"><upnp:class>object.item.audioItem.musicTrack</upnp:class>"
        "<RES protocolInfo=\"http-get:*:audio/flac:*\" duration=\"0:03:25.5\" size=\"0x10\">"
        "http://10.99.0.2:8200/MediaItems/2.flac</RES>"
        "<res protocolInfo=\"http-get:*:audio/mpeg:*\" size=\"oops\" duration=\"03:25\">"
        "HTTPS://host/x.mp3</res>"
        "<res>file:///etc/passwd</res><res>smb://host/share/a.flac</res>"
        "<res>javascript:alert(1)</res><res>http://</res><res></res></item>"
        "<item id=\"3\"><dc:title>first</dc:title><dc:title>last</dc:title>"
        "<upnp:class>object.container.playlistContainer</upnp:class></item>"
        "text between objects"
        "<item id=\"4\"><dc:title></dc:title></item>");
    Doc doc(text);
    ASSERT_NE(doc.doc, nullptr);
    std::vector<SDidlObject> objects;
    ASSERT_TRUE(ParseDidlObjects(doc.doc, true, objects));
    ASSERT_EQ(objects.size(), 4u);

    EXPECT_EQ(objects[0].id, "1");
    EXPECT_EQ(objects[0].parentID, "0");
    EXPECT_EQ(objects[0].title, "Music");
    EXPECT_EQ(objects[0].kind, kDidlContainer);
    EXPECT_TRUE(objects[0].resources.empty());

    EXPECT_EQ(objects[1].id, "2");
    EXPECT_EQ(objects[1].parentID, "1");
    EXPECT_EQ(objects[1].title, "-/-");
    EXPECT_EQ(objects[1].kind, kDidlItem);
    // Only the http(s) addresses count.
    ASSERT_EQ(objects[1].resources.size(), 2u);
    EXPECT_EQ(objects[1].resources[0].url, "http://10.99.0.2:8200/MediaItems/2.flac");
    EXPECT_EQ(objects[1].resources[0].protocolInfo, "http-get:*:audio/flac:*");
    EXPECT_EQ(objects[1].resources[0].duration, 205500);
    EXPECT_EQ(objects[1].resources[0].size, 16u);
    EXPECT_EQ(objects[1].resources[1].url, "HTTPS://host/x.mp3");
    EXPECT_EQ(objects[1].resources[1].duration, 0);
    EXPECT_EQ(objects[1].resources[1].size, 0u);

    EXPECT_EQ(objects[2].title, "last");
    EXPECT_EQ(objects[2].kind, kDidlItem);
    EXPECT_EQ(objects[3].title, "-/-");

    // Without resources the objects are the same, their resources empty.
    std::vector<SDidlObject> bare;
    ASSERT_TRUE(ParseDidlObjects(doc.doc, false, bare));
    ASSERT_EQ(bare.size(), 4u);
    EXPECT_TRUE(bare[1].resources.empty());
}

TEST(DidlObjects, RootMustBeDidlLite) {
    Doc other("<DIDL><item id=\"1\"/></DIDL>");
    std::vector<SDidlObject> objects;
    EXPECT_FALSE(ParseDidlObjects(other.doc, true, objects));
    EXPECT_FALSE(ParseDidlObjects(nullptr, true, objects));
    Doc empty(Didl(""));
    EXPECT_TRUE(ParseDidlObjects(empty.doc, true, objects));
    EXPECT_TRUE(objects.empty());
    Doc upper("<didl-lite><item id=\"7\"/></didl-lite>");
    EXPECT_TRUE(ParseDidlObjects(upper.doc, true, objects));
    EXPECT_EQ(objects.size(), 1u);
}

TEST(DidlObjects, SizeForms) {
    const std::string text = Didl(
        "<item id=\"1\"><res size=\"1234567890123\">http://h/1</res>"
        "<res size=\"#ff\">http://h/2</res><res size=\"$10\">http://h/3</res>"
        "<res size=\"-5\">http://h/4</res><res size=\"99999999999999999999999\">http://h/5</res>"
        "</item>");
    Doc doc(text);
    std::vector<SDidlObject> objects;
    ASSERT_TRUE(ParseDidlObjects(doc.doc, true, objects));
    ASSERT_EQ(objects.size(), 1u);
    const uint64_t sizes[] = {1234567890123ull, 255, 16, 0, 0};
    ASSERT_EQ(objects[0].resources.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(objects[0].resources[i].size, sizes[i]) << i;
}

TEST(DidlResource, ChecksumIsCrc32OfItsFields) {
    SDidlResource resource;
    resource.url = "http://h/a.flac";
    resource.protocolInfo = "http-get:*:audio/flac:*";
    resource.size = 0x0102030405060708ull;
    resource.duration = 205500;
    std::string bytes = resource.url + resource.protocolInfo;
    const unsigned char tail[16] = {8, 7, 6, 5, 4, 3, 2, 1, 0xBC, 0x22, 0x03, 0, 0, 0, 0, 0};
    bytes.append(reinterpret_cast<const char*>(tail), 16);
    const uint32_t expected = util::Crc32Hash(bytes.data(), bytes.size());
    EXPECT_EQ(resource.GetChecksum(), expected);
    resource.url = "changed";  // kept once computed
    EXPECT_EQ(resource.GetChecksum(), expected);
}

TEST(DidlAlbumArt, ChosenItemAndSchemes) {
    const std::string text = Didl(
        "<item id=\"1\"><dc:title>Video</dc:title><upnp:class>object.item.videoItem</upnp:class>"
        "<upnp:albumArtURI>http://h/video.jpg</upnp:albumArtURI></item>"
        "<item id=\"2\"><dc:title>One</dc:title>"
        "<upnp:class>object.item.audioItem.musicTrack</upnp:class></item>"
        "<item id=\"3\"><dc:title>Two</dc:title>"
        "<upnp:class>object.item.audioItem.musicTrack</upnp:class>"
        "<upnp:albumArtURI>http://h/two.jpg</upnp:albumArtURI></item>"
        "<item id=\"4\"><dc:title>File</dc:title>"
        "<upnp:class>object.item.audioItem</upnp:class>"
        "<upnp:albumArtURI>file:///etc/shadow</upnp:albumArtURI></item>"
        "<item id=\"5\"><dc:title>Script</dc:title>"
        "<upnp:class>object.item.audioItem</upnp:class>"
        "<upnp:albumArtURI>javascript:alert(1)</upnp:albumArtURI></item>"
        "<item id=\"6\"><dc:title>Share</dc:title>"
        "<upnp:class>object.item.audioItem</upnp:class>"
        "<upnp:albumArtURI>smb://h/s/a.jpg</upnp:albumArtURI></item>");
    Doc doc(text);
    struct Case {
        const char* title;
        bool found;
        const char* url;
    } cases[] = {
        {"two", true, "http://h/two.jpg"},
        {"", false, nullptr},  // the first audio item has none;
                               // later ones are not searched
        {"Video", false, nullptr},
        {"File", false, nullptr},
        {"Script", false, nullptr},
        {"Share", false, nullptr},
        {"Absent", false, nullptr},
    };
    for (const Case& c : cases) {
        std::string url = "unchanged";
        EXPECT_EQ(FindAlbumArtUri(doc.doc, c.title, url), c.found) << c.title;
        if (c.found) {
            EXPECT_EQ(url, c.url) << c.title;
        } else {
            EXPECT_EQ(url, "unchanged") << c.title;
        }
    }
}

}  // namespace
}  // namespace ovix::mp::upnp
