/*
 * Checks the renderer control helpers with fixed inputs and exact expected results, with no
 * renderer or network involved. Most tests walk a table of cases, building the inputs anew for
 * each row and tracing or printing the row so that a failure can be tied to its input. Generated
 * metadata is written to a file and read back through an external XML tool, so escaping is judged
 * by a real parser and not by comparing raw text. The property change and auto-connect tests
 * instead apply successive calls to one object, so the order of their lines is part of what they
 * check.
 */
#include "upnp/renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kestrov/testing.h"
#include "upnp/upnp.h"

namespace ovix::mp::upnp {
namespace {

TEST(UpnpRendererControl, DesiredVolume) {
    struct SCase {
        float volume;
        int32_t wire;
    };
    // The expected number is a whole percentage, rounded to the nearest and held within 0 to 100:
    // 0.504 gives 50, 0.506 gives 51, and 1.3 stops at 100. NAN must give 0; it compares false
    // with both bounds, so a plain range check would let it through.
    const SCase cases[] = {{0.504f, 50}, {0.506f, 51}, {-0.2f, 0}, {1.3f, 100}, {0.5f, 50},
                           {0.0f, 0},    {1.0f, 100},  {0.3f, 30}, {NAN, 0},    {0.994f, 99}};
    for (const SCase& c : cases) EXPECT_EQ(DesiredVolume(c.volume), c.wire) << c.volume;
}

TEST(UpnpRendererControl, StreamBitrate) {
    sfx::SAudioFormat format = sfx::kUnsetAudioFormat;
    format.channels = 2;
    format.bitsPerSample = 16;
    format.sampleRate = 44100;
    // The result is in bytes per second, not bits: 44100 frames * 2 channels * 16 / 8 = 176400.
    EXPECT_EQ(StreamBitrate(format), 176400u);
    // A 24-bit sample in a 32-bit container counts by its valid bits: 96000 * 2 * 24 / 8 = 576000,
    // where the container size would give 768000. In the first half validBits was still unset and
    // bitsPerSample decided.
    format.bitsPerSample = 32;
    format.validBits = 24;
    format.sampleRate = 96000;
    EXPECT_EQ(StreamBitrate(format), 576000u);
}

// The metadata read back by xmllint: what a renderer's XML reader sees.
std::string XPath(const std::string& document, const std::string& path) {
    // Calls share one directory and one file name, so each call overwrites the document of the one
    // before.
    static kestrov::testing::TempDir dir("didl");
    const std::string file = dir.File("didl.xml");
    kestrov::testing::WriteFile(file, document);
    std::string out;
    // This is EXPECT and not ASSERT because ASSERT returns without a value, which a function
    // returning a string can't do. In XPath, string() turns a missing node into empty text, so an
    // empty result alone doesn't tell a missing element from an empty one.
    EXPECT_TRUE(
        kestrov::testing::RunCapture({"xmllint", "--xpath", "string(" + path + ")", file}, out));
    // Drops the line end the tool prints after its result; only one is removed, so other trailing
    // whitespace would still show up in the comparison.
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
    // With a title, the shown title joins title, artist and album with " - " and skips empty
    // parts, so "Song" with only an album gives "Song - Album". Without a title the stream name
    // stands alone, even when artist and album are known. An empty album is replaced by the
    // "Streaming" text passed to the call.
    const SCase cases[] = {
        {"Song", "", "", "Song", "Streaming", ""},
        {"", "Artist", "Album", "Kestrov Stream", "Album", "Artist"},
        {"Song", "A & B", "<Album>", "Song - A & B - <Album>", "<Album>", "A & B"},
        // What XML has no place for (a tag's control characters, a
        // noncharacter) is left out, not written as a reference no reader takes.
        {"So\001ng\013", "A\037 & B", "Al\357\277\276bum", "Song - A & B - Album", "Album",
         "A & B"},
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
        // Matching on local-name() ignores namespaces, since the tool is given no prefix bindings
        // and a plain element name would not match a namespaced element.
        const std::string item = "/*[local-name()='DIDL-Lite']/*[local-name()='item']";
        EXPECT_EQ(XPath(didl, item + "/*[local-name()='title']"), c.shown_title);
        EXPECT_EQ(XPath(didl, item + "/*[local-name()='album']"), c.shown_album);
        EXPECT_EQ(XPath(didl, item + "/*[local-name()='artist']"), c.shown_artist);
        // Counting is needed here because string() reads the same for an absent and an empty
        // artist; an unknown artist must leave no element at all.
        EXPECT_EQ(XPath(didl, "count(" + item + "/*[local-name()='artist'])"),
                  c.artist[0] != '\0' ? "1" : "0");
        EXPECT_EQ(XPath(didl, item + "/*[local-name()='creator']"), "Kestrov Music Player");
        EXPECT_EQ(XPath(didl, item + "/*[local-name()='class']"),
                  "object.item.audioItem.audioBroadcast");
        // The address holds a raw "&", so it reads back whole only if it was escaped exactly once.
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
    // Only the Master channel counts, even when another channel comes first: LF 10 followed by
    // Master 42 gives 42. In the rows that give no volume, the output string stays empty.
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

// A subscription's variables under LastChange events: only the variable of
// the qualifier an element names takes its value, the player's own recent
// change wins, and a repeated value clears the changed mark.
TEST(UpnpRendererControl, LastChangeSetsTheVariableOfItsQualifier) {
    constexpr int64_t kNow = 100000;
    struct SCase {
        const char* name;
        const char* text;
        int64_t local_change;  // of Volume, ms before now (0: none)
        uint32_t outstanding;  // Volume's unanswered set requests
        ELastChange result;
        const char* volume;  // Volume's value after the event ("30" before)
        bool changed;
        const char* mute;  // Mute's value after ("0" before)
    };
    // kVolume here means that some variable took a value, so the Mute row returns it too, and so
    // does a repeated volume. The Mute element without a channel matches nothing, because the
    // variable carries a qualifier. A local change 1 s old still blocks the event while one 6 s
    // old doesn't; an unanswered request blocks it regardless of time.
    const SCase cases[] = {
        {"master volume",
         R"(<Event><InstanceID val="0"><Volume channel="Master" val="35"/></InstanceID></Event>)",
         0, 0, ELastChange::kVolume, "35", true, "0"},
        {"value attribute first",
         R"(<Event><InstanceID val="0"><Volume val="36" channel="Master"/></InstanceID></Event>)",
         0, 0, ELastChange::kVolume, "36", true, "0"},
        {"other channel first",
         R"(<Event><InstanceID val="0"><Volume channel="LF" val="10"/><Volume channel="Master" val="42"/></InstanceID></Event>)",
         0, 0, ELastChange::kVolume, "42", true, "0"},
        {"same value",
         R"(<Event><InstanceID val="0"><Volume channel="Master" val="30"/></InstanceID></Event>)",
         0, 0, ELastChange::kVolume, "30", false, "0"},
        {"own change 1 s ago",
         R"(<Event><InstanceID val="0"><Volume channel="Master" val="35"/></InstanceID></Event>)",
         1000, 0, ELastChange::kNoVolume, "30", true, "0"},
        {"own change 6 s ago",
         R"(<Event><InstanceID val="0"><Volume channel="Master" val="35"/></InstanceID></Event>)",
         6000, 0, ELastChange::kVolume, "35", true, "0"},
        {"set request unanswered",
         R"(<Event><InstanceID val="0"><Volume channel="Master" val="35"/></InstanceID></Event>)",
         0, 1, ELastChange::kNoVolume, "30", true, "0"},
        {"only a value", R"(<Event><InstanceID val="0"><Mute val="1"/></InstanceID></Event>)", 0, 0,
         ELastChange::kNoVolume, "30", true, "0"},
        {"mute of its channel",
         R"(<Event><InstanceID val="0"><Mute channel="Master" val="1"/></InstanceID></Event>)", 0,
         0, ELastChange::kVolume, "30", true, "1"},
        {"instance without attributes",
         R"(<Event><InstanceID><Volume channel="Master" val="35"/></InstanceID></Event>)", 0, 0,
         ELastChange::kNoVolume, "30", true, "0"},
        {"root not Event",
         R"(<Change><InstanceID val="0"><Volume channel="Master" val="35"/></InstanceID></Change>)",
         0, 0, ELastChange::kNoVolume, "30", true, "0"},
        {"not XML", "<Event><InstanceID", 0, 0, ELastChange::kNotXml, "30", true, "0"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SParam> variables(2);
        variables[0].name = "Volume";
        // The two qualifiers differ in case on purpose: both must match the lower-case channel
        // attribute of the events.
        variables[0].qualifier = "Channel:Master";
        variables[0].value = "30";
        // Starts as true so that the "same value" row can show the mark being cleared, and the
        // rows whose event is not applied can show it left alone.
        variables[0].changed = true;
        variables[0].outstanding = c.outstanding;
        variables[0].last_local_change = c.local_change != 0 ? kNow - c.local_change : 0;
        variables[1].name = "Mute";
        variables[1].qualifier = "channel:Master";
        variables[1].value = "0";
        EXPECT_EQ(ApplyLastChange(variables, c.text, kNow), c.result);
        EXPECT_EQ(variables[0].value, c.volume);
        EXPECT_EQ(variables[0].changed, c.changed);
        EXPECT_EQ(variables[1].value, c.mute);
    }
}

TEST(UpnpRendererControl, PropertyChangeCountsFromTheSecondValue) {
    std::vector<SParam> variables(1);
    variables[0].name = "SystemUpdateID";
    // The first value after subscribing is no change; a different one is.
    EXPECT_EQ(ApplyPropertyChange(variables, "systemupdateid", "5"), 1);
    EXPECT_FALSE(variables[0].changed);
    EXPECT_EQ(ApplyPropertyChange(variables, "SystemUpdateID", "6"), 1);
    EXPECT_TRUE(variables[0].changed);
    EXPECT_EQ(variables[0].value, "6");
    // A repeated value still returns 1, as the name matched, but clears the mark set by the step
    // before.
    EXPECT_EQ(ApplyPropertyChange(variables, "SystemUpdateID", "6"), 1);
    EXPECT_FALSE(variables[0].changed);
    // An unknown or null name returns 0 and must leave the stored "6" untouched, which the last
    // check confirms.
    EXPECT_EQ(ApplyPropertyChange(variables, "ContainerUpdateIDs", "1,2"), 0);
    EXPECT_EQ(ApplyPropertyChange(variables, nullptr, "7"), 0);
    EXPECT_EQ(variables[0].value, "6");
}

TEST(UpnpRendererControl, StreamSizeTexts) {
    // Modes outside 0 to 3, negative ones included, fall back to the bare sign. The space after
    // the last hex escape matters: without it, the "C" that follows would be read as another hex
    // digit.
    const std::pair<int32_t, const char*> cases[] = {
        {0, "64-bit"},
        {1, "32-bit"},
        {2, "\xE2\x88\x9E Close"},
        {3, "\xE2\x88\x9E Chunked"},
        {7, "\xE2\x88\x9E"},
        {-1, "\xE2\x88\x9E"},
    };
    for (const auto& [mode, text] : cases) EXPECT_EQ(GetStreamSizeTypeText(mode), text) << mode;
    // The list is appended to what the vector already holds, in mode order and without the
    // fallback text.
    std::vector<std::string> texts = {"kept"};
    GetStreamSizeTypeTexts(texts);
    EXPECT_EQ(texts, (std::vector<std::string>{"kept", "64-bit", "32-bit", "\xE2\x88\x9E Close",
                                               "\xE2\x88\x9E Chunked"}));
}

TEST(UpnpRendererControl, AutoConnectSet) {
    CUPnP cp;
    EXPECT_FALSE(cp.HasAutoConnect());
    cp.AddAutoConnect(7);
    // Adding 7 twice must leave one entry, so that the single removal below is enough to drop it.
    cp.AddAutoConnect(7);
    cp.AddAutoConnect(9);
    EXPECT_TRUE(cp.IsAutoConnect(7));
    cp.RemoveAutoConnect(7);
    EXPECT_FALSE(cp.IsAutoConnect(7));
    EXPECT_TRUE(cp.IsAutoConnect(9));
    cp.ClearAutoConnect();
    EXPECT_FALSE(cp.IsAutoConnect(9));
    EXPECT_FALSE(cp.HasAutoConnect());
}

}  // namespace
}  // namespace ovix::mp::upnp
