// The renderer's RenderingControl and both devices' ConnectionManager in
// process, through the host's action dispatch: the service documents as
// xmllint reads them, the volume and mute actions against a fake player
// (what it is asked to do, how its volume is reported), the channel and
// instance checks, the volume event's LastChange, what a control point sets
// evented to every subscriber, the LastChange moderation, and the protocol
// lists.
#include <gtest/gtest.h>
#include <ixml.h>

#include <array>
#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "action_dispatch.h"
#include "kestrov/testing.h"
#include "upnp/srv/device_host.h"
#include "upnp/srv/services.h"
#include "upnp/srv/volume_hooks.h"

// After the engine's headers: libupnp's redefine offsetof.
#include <upnp.h>

namespace ovix::mp::upnp::srv {
// Named, not anonymous: the unity build joins the test files.
namespace rendering_tables {

namespace kt = kestrov::testing;

std::string XPath(const std::string& text, const std::string& expression) {
    return kt::XmllintXPath(text, expression);
}

constexpr std::array<uint8_t, 16> kUuid = {0x10, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc, 0xfe,
                                           0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
constexpr const char* kRcsId = "urn:upnp-org:serviceId:RenderingControl";
constexpr const char* kCmId = "urn:upnp-org:serviceId:ConnectionManager";

// The fake player: its volume and switch, and the commands it was asked for.
struct SFakePlayer {
    float volume = 1.0f;
    bool muted = false;
    std::vector<std::array<int32_t, 3>> commands;
    int event_passes = 0;
};
SFakePlayer* g_player = nullptr;

// The moderation's clock, moved by the tests alone.
int64_t g_now_ms = 0;
int64_t FakeNow() { return g_now_ms; }

class SrvRendering : public ::testing::Test {
protected:
    void SetUp() override {
        g_player = &player_;
        SVolumeHooks volume;
        volume.volume = [] { return g_player->volume; };
        volume.muted = [] { return g_player->muted; };
        volume.queue_command = [](int32_t c, int32_t a, int32_t b) {
            g_player->commands.push_back({c, a, b});
        };
        SetVolumeHooks(volume);
        SPlayerHooks hooks;
        // The main thread runs each call at once.
        hooks.post_call = [](void (*f)(void*, void*), void* user, void*) { f(user, nullptr); };
        hooks.post_event_pass = [] { ++g_player->event_passes; };
        SetPlayerHooks(hooks);
        g_now_ms = 1000000;
        CRenderService::SetClock(&FakeNow);
        SHostConfig config;
        config.uuid = kUuid;
        host_ = std::make_unique<CDeviceHost>(config);
        host_->AddIcons();
        ASSERT_TRUE(host_->CreateDevices(3));
        ASSERT_TRUE(host_->BuildDocuments("test"));
    }
    void TearDown() override {
        host_.reset();
        CRenderService::SetClock(nullptr);
        SetVolumeHooks({});
        SetPlayerHooks({});
        g_player = nullptr;
    }

    // Dispatches an action with these arguments; the answer's text (empty
    // when none) and the error code.
    int Call(uint32_t kind, const char* service, const char* action, const std::string& arguments,
             std::string* answer = nullptr) {
        const testing::SDispatched d = testing::DispatchToHost(*host_, FormatDeviceUdn(kUuid, kind),
                                                               service, action, arguments);
        if (answer != nullptr) *answer = d.answer;
        return d.code;
    }
    std::string Out(const char* action, const std::string& arguments, const char* name,
                    uint32_t kind = kDeviceRenderer, const char* service = kRcsId) {
        std::string answer;
        if (Call(kind, service, action, arguments, &answer) != 0) return "<failed>";
        return XPath(answer, std::string("string(//*[local-name()='") + name + "'])");
    }
    CRenderingControlService& Rendering() {
        return *dynamic_cast<CRenderingControlService*>(
            host_->FirstDevice(kDeviceRenderer)->FindService(kRcsId));
    }

    SFakePlayer player_;
    std::unique_ptr<CDeviceHost> host_;
};

TEST_F(SrvRendering, TheServiceDocuments) {
    SVirtualFile rcs;
    ASSERT_TRUE(host_->OpenDocument("/dmr/RenderingControl/scpd.xml", rcs));
    struct SCase {
        const char* expression;
        const char* expected;
    };
    const SCase rcs_cases[] = {
        {"count(//*[local-name()='stateVariable'])", "7"},
        {"string((//*[local-name()='stateVariable'])[5]/*[local-name()='name'])", "Volume"},
        {"string((//*[local-name()='stateVariable'])[5]/*[local-name()='dataType'])", "ui2"},
        {"concat(//*[local-name()='allowedValueRange']/*[local-name()='minimum'], ' ', "
         "//*[local-name()='allowedValueRange']/*[local-name()='maximum'], ' ', "
         "//*[local-name()='allowedValueRange']/*[local-name()='step'])",
         "0 100 1"},
        {"string((//*[local-name()='stateVariable'])[7]/@sendEvents)", "yes"},
        {"string((//*[local-name()='stateVariable'])[5]/@sendEvents)", "no"},
        {"string((//*[local-name()='stateVariable'])[2]//*[local-name()='allowedValue'])",
         "Master"},
        {"count(//*[local-name()='action'])", "6"},
        {"string((//*[local-name()='action'])[6]/*[local-name()='name'])", "SetVolume"},
        {"string((//*[local-name()='action'])[6]//*[local-name()='argument'][3]/"
         "*[local-name()='relatedStateVariable'])",
         "Volume"},
    };
    for (const SCase& c : rcs_cases)
        EXPECT_EQ(XPath(*rcs.text, c.expression), c.expected) << c.expression;
    for (const char* path :
         {"/dmr/ConnectionManager/scpd.xml", "/dms/ConnectionManager/scpd.xml"}) {
        SVirtualFile cm;
        ASSERT_TRUE(host_->OpenDocument(path, cm)) << path;
        const SCase cm_cases[] = {
            {"count(//*[local-name()='stateVariable'])", "10"},
            {"count(//*[local-name()='stateVariable'][@sendEvents='yes'])", "3"},
            {"string((//*[local-name()='action'])[2]/*[local-name()='name'])",
             "GetCurrentConnectionInfo"},
            {"count((//*[local-name()='action'])[2]//*[local-name()='argument'])", "8"},
            {"string((//*[local-name()='stateVariable'])[5]/*[local-name()='defaultValue'])",
             "Input"},
        };
        for (const SCase& c : cm_cases)
            EXPECT_EQ(XPath(*cm.text, c.expression), c.expected) << path << c.expression;
    }
}

TEST_F(SrvRendering, VolumeFromThePlayer) {
    struct SCase {
        float volume;
        const char* reported;
    };
    const SCase cases[] = {{0.355f, "36"}, {0.5f, "50"},  {1.5f, "100"}, {0.0f, "0"},
                           {-0.2f, "0"},   {1.0f, "100"}, {NAN, "0"},    {0.004f, "0"}};
    for (const SCase& c : cases) {
        player_.volume = c.volume;
        EXPECT_EQ(Out("GetVolume", "<InstanceID>0</InstanceID><Channel>Master</Channel>",
                      "CurrentVolume"),
                  c.reported)
            << c.volume;
    }
    EXPECT_TRUE(player_.commands.empty());
}

TEST_F(SrvRendering, SetVolumeAsksThePlayerInHundredthsOfAPercent) {
    struct SCase {
        const char* desired;
        int32_t queued;
    };
    const SCase cases[] = {{"100", 10000},
                           {"35", 3500},
                           {"1000", 100000},
                           {"-5", -500},
                           {"99999999999", INT32_MAX},
                           {"-99999999999", INT32_MIN}};
    for (const SCase& c : cases) {
        player_.commands.clear();
        EXPECT_EQ(Call(kDeviceRenderer, kRcsId, "SetVolume",
                       std::string("<InstanceID>0</InstanceID><Channel>Master</Channel>"
                                   "<DesiredVolume>") +
                           c.desired + "</DesiredVolume>"),
                  0)
            << c.desired;
        ASSERT_EQ(player_.commands.size(), 1u) << c.desired;
        EXPECT_EQ(player_.commands[0], (std::array<int32_t, 3>{12, c.queued, 3})) << c.desired;
    }
}

// A wish that is no whole number, empty or missing names no volume: the
// standard fault of wrong arguments, and the player is asked nothing.
TEST_F(SrvRendering, SetVolumeWithNoNumberIs402) {
    const std::string master = "<InstanceID>0</InstanceID><Channel>Master</Channel>";
    for (const char* desired : {"abc", "50abc", "-", "5.5", "0x10", ""}) {
        EXPECT_EQ(Call(kDeviceRenderer, kRcsId, "SetVolume",
                       master + "<DesiredVolume>" + desired + "</DesiredVolume>"),
                  402)
            << desired;
    }
    EXPECT_EQ(Call(kDeviceRenderer, kRcsId, "SetVolume", master + "<DesiredVolume/>"), 402);
    EXPECT_EQ(Call(kDeviceRenderer, kRcsId, "SetVolume", master), 402);
    EXPECT_TRUE(player_.commands.empty());
}

TEST_F(SrvRendering, SetMuteReadsTheWish) {
    struct SCase {
        const char* desired;
        int32_t queued;
    };
    const SCase cases[] = {{"1", 1}, {"TRUE", 1}, {"Yes", 1}, {"0", 0}, {"2", 0}, {"false", 0}};
    for (const SCase& c : cases) {
        player_.commands.clear();
        EXPECT_EQ(Call(kDeviceRenderer, kRcsId, "SetMute",
                       std::string("<InstanceID>0</InstanceID><Channel>Master</Channel>"
                                   "<DesiredMute>") +
                           c.desired + "</DesiredMute>"),
                  0);
        ASSERT_EQ(player_.commands.size(), 1u) << c.desired;
        EXPECT_EQ(player_.commands[0], (std::array<int32_t, 3>{5, c.queued, 0})) << c.desired;
    }
    // The host's pass after the requests sent the wish; from then on the
    // player's switch is what GetMute answers.
    Rendering().SendEvents(0, "");
    player_.muted = true;
    EXPECT_EQ(Out("GetMute", "<InstanceID>0</InstanceID><Channel>Master</Channel>", "CurrentMute"),
              "1");
    player_.muted = false;
    EXPECT_EQ(Out("GetMute", "<Channel>Master</Channel>", "CurrentMute"), "0");
}

TEST_F(SrvRendering, AnotherChannelOrInstanceFails501AndAsksNothing) {
    struct SCase {
        const char* action;
        const char* arguments;
    };
    const SCase cases[] = {
        {"SetVolume",
         "<InstanceID>0</InstanceID><Channel>LF</Channel><DesiredVolume>5</DesiredVolume>"},
        {"SetVolume", "<InstanceID>0</InstanceID><DesiredVolume>5</DesiredVolume>"},
        {"SetVolume",
         "<InstanceID>0</InstanceID><Channel>master</Channel><DesiredVolume>5</DesiredVolume>"},
        {"SetVolume",
         "<InstanceID>1</InstanceID><Channel>Master</Channel><DesiredVolume>5</DesiredVolume>"},
        {"SetMute", "<InstanceID>0</InstanceID><Channel>RF</Channel><DesiredMute>1</DesiredMute>"},
        {"SetMute",
         "<InstanceID>x</InstanceID><Channel>Master</Channel><DesiredMute>1</DesiredMute>"},
        {"GetVolume", "<InstanceID>0</InstanceID><Channel></Channel>"},
        {"GetMute", "<InstanceID>0</InstanceID>"},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(Call(kDeviceRenderer, kRcsId, c.action, c.arguments), 501) << c.arguments;
    }
    EXPECT_TRUE(player_.commands.empty());
    // Without an InstanceID the one instance is meant.
    EXPECT_EQ(Call(kDeviceRenderer, kRcsId, "SetVolume",
                   "<Channel>Master</Channel><DesiredVolume>20</DesiredVolume>"),
              0);
    EXPECT_EQ(player_.commands.size(), 1u);
}

TEST_F(SrvRendering, PresetsAreTheFactoryDefaults) {
    EXPECT_EQ(Out("ListPresets", "<InstanceID>0</InstanceID>", "CurrentPresetNameList"),
              "FactoryDefaults");
    EXPECT_EQ(Call(kDeviceRenderer, kRcsId, "SelectPreset",
                   "<InstanceID>0</InstanceID><PresetName>FactoryDefaults</PresetName>"),
              0);
    EXPECT_EQ(Call(kDeviceRenderer, kRcsId, "SelectPreset", ""), 501);
}

// The player announces a volume: one event pass is asked for, and it
// sends Volume inside LastChange with the channel before its value.
TEST_F(SrvRendering, TheVolumeEventReachesLastChange) {
    CRenderingControlService& rcs = Rendering();
    rcs.Start();
    rcs.SendEvents(0, "");  // the start's full LastChange goes out
    // No running devices: the player's notice reaches nobody.
    NoteVolumeChanged(0.355f);
    EXPECT_EQ(player_.event_passes, 0);
    rcs.OnVolumeChanged(0.355f);
    EXPECT_EQ(player_.event_passes, 1);
    g_now_ms += CRenderService::kLastChangeModerationMs;
    rcs.SendEvents(0, "");
    const int index = rcs.FindVariable("LastChange");
    ASSERT_GE(index, 0);
    std::string last = rcs.Value(static_cast<size_t>(index));
    // The stored value is escaped once for the property set.
    const std::string doc = XPath("<x>" + last + "</x>", "string(/x)");
    EXPECT_EQ(XPath(doc, "count(//*[local-name()='InstanceID']/*)"), "1") << doc;
    EXPECT_EQ(XPath(doc,
                    "concat(//*[local-name()='Volume']/@Channel, ' ', "
                    "//*[local-name()='Volume']/@val)"),
              "Master 36")
        << doc;
    EXPECT_NE(doc.find("<Volume Channel=\"Master\" val=\"36\"/>"), std::string::npos) << doc;
    EXPECT_EQ(XPath(doc, "string(namespace-uri(/*))"), "urn:schemas-upnp-org:metadata-1-0/RCS/");
    // The same volume again changes nothing: no new LastChange.
    g_now_ms += CRenderService::kLastChangeModerationMs;
    rcs.OnVolumeChanged(0.355f);
    rcs.SendEvents(0, "");
    EXPECT_EQ(rcs.Value(static_cast<size_t>(index)), last);
}

// The LastChange the next event pass composes, unescaped once (empty when it
// composed none); the pass's marks are the ones a request leaves.
std::string PassEvent(CRenderingControlService& rcs) {
    const size_t index = static_cast<size_t>(rcs.FindVariable("LastChange"));
    const std::string before = rcs.Value(index);
    rcs.SendEvents(0, "");
    const std::string after = rcs.Value(index);
    return after == before ? std::string() : XPath("<x>" + after + "</x>", "string(/x)");
}

std::string EventValue(const std::string& event, const char* name) {
    return XPath(event, std::string("string(//*[local-name()='") + name + "']/@val)");
}

// What one control point sets reaches every subscriber: the volume the
// player takes (announced or read back by a GetVolume before the
// announcement's pass), the mute as the player will have it.
TEST_F(SrvRendering, WhatAControlPointSetsIsEventedToAll) {
    CRenderingControlService& rcs = Rendering();
    rcs.Start();
    rcs.SendEvents(0, "");
    const std::string master = "<InstanceID>0</InstanceID><Channel>Master</Channel>";
    struct SCase {
        const char* action;
        const char* argument;  // the wish
        float taken;           // the player's volume once it took SetVolume
        bool read_back;        // a GetVolume comes before the announcement's pass
        const char* name;
        const char* evented;
    };
    const SCase cases[] = {
        {"SetVolume", "<DesiredVolume>35</DesiredVolume>", 0.35f, false, "Volume", "35"},
        {"SetVolume", "<DesiredVolume>20</DesiredVolume>", 0.2f, true, "Volume", "20"},
        // Past the range the player keeps its own bound, and that is told.
        {"SetVolume", "<DesiredVolume>150</DesiredVolume>", 1.0f, false, "Volume", "100"},
        {"SetMute", "<DesiredMute>TRUE</DesiredMute>", 1.0f, false, "Mute", "1"},
        {"SetMute", "<DesiredMute>no</DesiredMute>", 1.0f, false, "Mute", "0"},
    };
    for (const SCase& c : cases) {
        g_now_ms += CRenderService::kLastChangeModerationMs;
        ASSERT_EQ(Call(kDeviceRenderer, kRcsId, c.action, master + c.argument), 0) << c.argument;
        const bool volume = std::string(c.action) == "SetVolume";
        // The host's pass after the request: the mute goes out at once, the
        // volume waits for the player.
        const std::string at_once = PassEvent(rcs);
        EXPECT_EQ(at_once.empty(), volume) << c.argument << at_once;
        if (volume) {
            player_.volume = c.taken;
            g_now_ms += CRenderService::kLastChangeModerationMs;
            if (c.read_back) {
                EXPECT_EQ(Out("GetVolume", master, "CurrentVolume"), c.evented);
                const std::string read = PassEvent(rcs);
                EXPECT_EQ(EventValue(read, c.name), c.evented) << c.argument << read;
            }
            rcs.OnVolumeChanged(c.taken);
            g_now_ms += CRenderService::kLastChangeModerationMs;
            const std::string announced = PassEvent(rcs);
            if (c.read_back) {
                EXPECT_TRUE(announced.empty()) << announced;
            } else {
                EXPECT_EQ(EventValue(announced, c.name), c.evented) << c.argument << announced;
                EXPECT_EQ(XPath(announced, "count(//*[local-name()='InstanceID']/*)"), "1");
            }
        } else {
            EXPECT_EQ(EventValue(at_once, c.name), c.evented) << c.argument << at_once;
        }
    }
}

// A GetMute straight after a SetMute's event, before the player took the
// queued switch, answers the switch set, so the way back to the old one is
// a change every subscriber hears. A switch the player never takes gives
// way to the player's own 2 s on.
TEST_F(SrvRendering, AMuteReadBackAtOnceAnswersTheSwitchSet) {
    CRenderingControlService& rcs = Rendering();
    rcs.Start();
    rcs.SendEvents(0, "");
    const std::string master = "<InstanceID>0</InstanceID><Channel>Master</Channel>";
    const auto set = [&](const char* wish) {
        g_now_ms += CRenderService::kLastChangeModerationMs;
        EXPECT_EQ(Call(kDeviceRenderer, kRcsId, "SetMute",
                       master + "<DesiredMute>" + wish + "</DesiredMute>"),
                  0);
        return EventValue(PassEvent(rcs), "Mute");
    };
    const auto get = [&] { return Out("GetMute", master, "CurrentMute"); };
    EXPECT_EQ(set("1"), "1");
    EXPECT_EQ(get(), "1");  // not taken yet
    player_.muted = true;
    EXPECT_EQ(get(), "1");
    EXPECT_EQ(set("false"), "0");
    EXPECT_EQ(get(), "0");
    player_.muted = false;
    // Never taken: the wish stands 2 s, then the player's switch.
    EXPECT_EQ(set("1"), "1");
    EXPECT_EQ(get(), "1");
    g_now_ms += 2000;
    EXPECT_EQ(get(), "0");
    // The user's own switch, then a control point's way back from it.
    player_.muted = true;
    EXPECT_EQ(get(), "1");
    EXPECT_EQ(set("0"), "0");
    EXPECT_EQ(get(), "0");
}

// A LastChange goes out at most every 200 ms: changes sooner are held, a
// later pass is asked for, and it sends them together with their last
// values.
TEST_F(SrvRendering, LastChangeIsModerated) {
    CRenderingControlService& rcs = Rendering();
    rcs.Start();
    rcs.SendEvents(0, "");
    const std::string master = "<InstanceID>0</InstanceID><Channel>Master</Channel>";
    g_now_ms += CRenderService::kLastChangeModerationMs;
    ASSERT_EQ(Call(kDeviceRenderer, kRcsId, "SetMute", master + "<DesiredMute>1</DesiredMute>"), 0);
    EXPECT_EQ(EventValue(PassEvent(rcs), "Mute"), "1");
    const int passes = player_.event_passes;
    // 199 ms on: held, and a pass asked for.
    g_now_ms += CRenderService::kLastChangeModerationMs - 1;
    ASSERT_EQ(Call(kDeviceRenderer, kRcsId, "SetMute", master + "<DesiredMute>0</DesiredMute>"), 0);
    EXPECT_TRUE(PassEvent(rcs).empty());
    EXPECT_EQ(player_.event_passes, passes + 1);
    player_.volume = 0.4f;
    rcs.OnVolumeChanged(0.4f);
    EXPECT_TRUE(PassEvent(rcs).empty());
    // At 200 ms the pass sends both changes in one LastChange.
    g_now_ms += 1;
    const std::string both = PassEvent(rcs);
    EXPECT_EQ(EventValue(both, "Mute"), "0") << both;
    EXPECT_EQ(EventValue(both, "Volume"), "40") << both;
    // Nothing held is left.
    g_now_ms += CRenderService::kLastChangeModerationMs;
    EXPECT_TRUE(PassEvent(rcs).empty());
}

TEST_F(SrvRendering, ProtocolListsPerDevice) {
    struct SCase {
        uint32_t kind;
        const char* name;
        const char* count;
    };
    // The list's entries counted by the shell's own split of the text.
    const SCase cases[] = {{kDeviceRenderer, "Sink", "35"},
                           {kDeviceRenderer, "Source", "0"},
                           {kDeviceServer, "Source", "33"},
                           {kDeviceServer, "Sink", "0"}};
    for (const SCase& c : cases) {
        const std::string list = Out("GetProtocolInfo", "", c.name, c.kind, kCmId);
        std::string count;
        kt::RunCapture(
            {"sh", "-c",
             "printf '%s' \"$1\" | tr ',' '\\n' | grep -c '^http-get:\\*:[a-z0-9./-]*:\\*$'", "sh",
             list},
            count);
        EXPECT_EQ(count, std::string(c.count) + "\n") << c.name << " " << list;
    }
    const std::string sink = Out("GetProtocolInfo", "", "Sink", kDeviceRenderer, kCmId);
    EXPECT_EQ(sink.rfind("http-get:*:audio/mp3:*,http-get:*:audio/x-mp3:*,", 0), 0u) << sink;
    EXPECT_NE(sink.find(",http-get:*:audio/x-dsd:*,http-get:*:audio/basic:*"), std::string::npos);
    const std::string source = Out("GetProtocolInfo", "", "Source", kDeviceServer, kCmId);
    EXPECT_EQ(source.find("dsd"), std::string::npos) << source;
    struct SInfo {
        const char* name;
        const char* value;
    };
    const SInfo info[] = {{"RcsID", "0"},         {"AVTransportID", "0"},
                          {"ProtocolInfo", ""},   {"PeerConnectionID", "-1"},
                          {"Direction", "Input"}, {"Status", "Unknown"}};
    for (const SInfo& i : info)
        EXPECT_EQ(Out("GetCurrentConnectionInfo", "<ConnectionID>7</ConnectionID>", i.name,
                      kDeviceServer, kCmId),
                  i.value)
            << i.name;
    EXPECT_EQ(Out("GetCurrentConnectionIDs", "", "ConnectionIDs", kDeviceRenderer, kCmId), "0");
}

}  // namespace rendering_tables
}  // namespace ovix::mp::upnp::srv
