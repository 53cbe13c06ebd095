#include "upnp/renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kestrov/testing.h"

namespace ovix::mp::upnp {
namespace {

TEST(UpnpRendererControl, DesiredVolume) {
    struct SCase {
        float volume;
        int32_t wire;
    };
    const SCase cases[] = {{0.504f, 50}, {0.506f, 51}, {-0.2f, 0}, {1.3f, 100}, {0.5f, 50},
                           {0.0f, 0},    {1.0f, 100},  {0.3f, 30}, {NAN, 0},    {0.994f, 99}};
    for (const SCase& c : cases) EXPECT_EQ(DesiredVolume(c.volume), c.wire) << c.volume;
}

TEST(UpnpRendererControl, StreamBitrate) {
    sfx::SAudioFormat format = sfx::kUnsetAudioFormat;
    format.channels = 2;
    format.bitsPerSample = 16;
    format.sampleRate = 44100;
    EXPECT_EQ(StreamBitrate(format), 176400u);
    format.bitsPerSample = 32;
    format.validBits = 24;
    format.sampleRate = 96000;
    EXPECT_EQ(StreamBitrate(format), 576000u);
}

// The metadata read back by xmllint: what a renderer's XML reader sees.
std::string XPath(const std::string& document, const std::string& path) {
    static kestrov::testing::TempDir dir("didl");
    const std::string file = dir.File("didl.xml");
    kestrov::testing::WriteFile(file, document);
    std::string out;
    EXPECT_TRUE(
        kestrov::testing::RunCapture({"xmllint", "--xpath", "string(" + path + ")", file}, out));
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

TEST(UpnpRendererControl, TransportMetadata) {
    struct SCase {
        const char* title;
        const char* artist;
        const char* album;
        const char* shown_title;
        const char* shown_album;
        const char* shown_artist;
    };
    const SCase cases[] = {
        {"Song", "", "", "Song", "Streaming", ""},
        {"", "Artist", "Album", "Kestrov Stream", "Album", "Artist"},
        {"Song", "A & B", "<Album>", "Song - A & B - <Album>", "<Album>", "A & B"},
        {"Song", "", "Album", "Song - Album", "Album", ""},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.shown_title);
        SStreamInfo info;
        info.format.channels = 2;
        info.format.bitsPerSample = 16;
        info.format.sampleRate = 44100;
        info.title = c.title;
        info.artist = c.artist;
        info.album = c.album;
        info.stream_name = "Kestrov Stream";
        info.protocol_info = "http-get:*:audio/x-flac:DLNA.ORG_PN=FLAC";
        std::string didl;
        ASSERT_TRUE(BuildTransportMetadata(info, "http://10.99.0.1:49559/cli/stream.flac?a=1&b=2",
                                           "Streaming", didl));
        const std::string item = "/*[local-name()='DIDL-Lite']/*[local-name()='item']";
        EXPECT_EQ(XPath(didl, item + "/*[local-name()='title']"), c.shown_title);
        EXPECT_EQ(XPath(didl, item + "/*[local-name()='album']"), c.shown_album);
        EXPECT_EQ(XPath(didl, item + "/*[local-name()='artist']"), c.shown_artist);
        EXPECT_EQ(XPath(didl, "count(" + item + "/*[local-name()='artist'])"),
                  c.artist[0] != '\0' ? "1" : "0");
        EXPECT_EQ(XPath(didl, item + "/*[local-name()='creator']"), "Kestrov Music Player");
        EXPECT_EQ(XPath(didl, item + "/*[local-name()='class']"),
                  "object.item.audioItem.audioBroadcast");
        EXPECT_EQ(XPath(didl, item + "/*[local-name()='res']"),
                  "http://10.99.0.1:49559/cli/stream.flac?a=1&b=2");
        EXPECT_EQ(XPath(didl, item + "/*[local-name()='res']/@bitrate"), "176400");
        EXPECT_EQ(XPath(didl, item + "/*[local-name()='res']/@protocolInfo"), info.protocol_info);
        EXPECT_EQ(XPath(didl, item + "/@restricted"), "1");
    }
}

TEST(UpnpRendererControl, LastChangeVolume) {
    struct SCase {
        const char* text;
        ELastChange result;
        const char* value;
    };
    const SCase cases[] = {
        {"<Event xmlns=\"urn:schemas-upnp-org:metadata-1-0/RCS/\"><InstanceID val=\"0\">"
         "<Volume channel=\"Master\" val=\"30\"/></InstanceID></Event>",
         ELastChange::kVolume, "30"},
        {"<Event><InstanceID val=\"0\"><Volume channel=\"LF\" val=\"10\"/>"
         "<Volume channel=\"Master\" val=\"42\"/></InstanceID></Event>",
         ELastChange::kVolume, "42"},
        {"<Event><InstanceID val=\"0\"><Mute channel=\"Master\" val=\"1\"/></InstanceID></Event>",
         ELastChange::kNoVolume, ""},
        {"<Event><InstanceID val=\"0\"><Volume channel=\"LF\" val=\"10\"/></InstanceID></Event>",
         ELastChange::kNoVolume, ""},
        {"this is not xml <", ELastChange::kNotXml, ""},
        {"", ELastChange::kNotXml, ""},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::string value;
        EXPECT_EQ(ReadMasterVolume(c.text, value), c.result);
        EXPECT_EQ(value, c.value);
    }
    std::string value;
    EXPECT_EQ(ReadMasterVolume(nullptr, value), ELastChange::kNotXml);
}

}  // namespace
}  // namespace ovix::mp::upnp
