// The own services' framework in process: the service description read back
// by xmllint against the tables it was built from, argument storing and
// answers, instance resolution, LastChange and the directly evented
// variables, and the main-thread round trip.
#include "upnp/srv/service.h"

#include <gtest/gtest.h>
#include <ixml.h>
#include <upnp.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "kestrov/testing.h"
#include "upnp/srv/transport.h"

namespace ovix::mp::upnp::srv {
// Named, not anonymous: the unity build joins the test files.
namespace service_tables {

namespace kt = kestrov::testing;

std::string XPath(const std::string& text, const std::string& expression) {
    return kt::XmllintXPath(text, expression);
}

constexpr const char* kPlayModes[] = {"NORMAL", "REPEAT_ALL", "SHUFFLE"};
constexpr SAllowedValues kModes{kPlayModes, 3};
constexpr SValueRange kWide{0, 4294967295LL, 1};
constexpr SValueRange kNoStep{-5, 100, 0};

bool Echo(CRenderService& s, UpnpActionRequest* r) {
    if (s.ResolveInstance(r) == nullptr) return false;
    if (s.StoreInArguments(r, static_cast<size_t>(s.FindAction("Echo"))) == 0) return false;
    return s.AddOutArguments(r, static_cast<size_t>(s.FindAction("Echo"))) > 0;
}
bool Fail(CRenderService&, UpnpActionRequest*) { return false; }

// A service of every shape the description has: a ranged ui4 with a step,
// a range without one, an allowed-value list, a default, directly evented,
// moderated and plain variables.
class CTestService : public CRenderService {
public:
    bool Init(CRenderDevice* device) override {
        CRenderService::Init(device);
        AddVariable("Counter", kEvented, kTypeUi4, nullptr, &kWide);
        AddVariable("PlayMode", kModerated, kTypeString, &kModes, nullptr, "NORMAL");
        AddVariable("Volume", kModerated, kTypeUi2, nullptr, &kNoStep, nullptr,
                    "Channel=\"Master\"");
        AddVariable("A_ARG_TYPE_InstanceID", 0, kTypeUi4);
        AddVariable("LastChange", kEvented, kTypeString);
        AddVariable("Flag", 0, kTypeBoolean, nullptr, nullptr, "0");
        static constexpr SArgument kEcho[] = {
            {"InstanceID", kIn, 3}, {"NewMode", kIn, 1}, {"Mode", kOut, 1}, {"Count", kOut, 0}};
        static constexpr SArgumentList kEchoList{kEcho, 4};
        AddAction("Echo", &Echo, &kEchoList);
        AddAction("Fail", &Fail, nullptr);
        serviceType = "urn:schemas-upnp-org:service:Test:1";
        serviceId = "urn:upnp-org:serviceId:Test";
        return true;
    }
    void Start() override {}
    const char* GetEventNamespace() const override {
        return "urn:schemas-upnp-org:metadata-1-0/AVT/";
    }
};

class SrvService : public ::testing::Test {
protected:
    void SetUp() override { service_.Init(nullptr); }
    CTestService service_;
};

TEST_F(SrvService, TheDescriptionListsTheTablesAsXmllintReadsThem) {
    const std::string scpd = service_.BuildScpd();
    // libupnp's printing: the declaration, CR LF, then the document unindented.
    ASSERT_EQ(scpd.rfind("<?xml version=\"1.0\"?>\r\n", 0), 0u) << scpd;
    const std::string ns =
        "/*[local-name()='scpd' and namespace-uri()='urn:schemas-upnp-org:service-1-0']";
    EXPECT_EQ(
        XPath(scpd, "concat(" + ns + "/*[local-name()='specVersion']/*[local-name()='major'], " +
                        ns + "/*[local-name()='specVersion']/*[local-name()='minor'])"),
        "10");
    struct SRow {
        const char* xpath;
        const char* expected;
    };
    const SRow rows[] = {
        {"count(//*[local-name()='action'])", "2"},
        {"string(//*[local-name()='action'][1]/*[local-name()='name'])", "Echo"},
        {"count(//*[local-name()='action'][2]/*[local-name()='argumentList'])", "0"},
        {"string(//*[local-name()='argument'][2]/*[local-name()='relatedStateVariable'])",
         "PlayMode"},
        {"string(//*[local-name()='argument'][3]/*[local-name()='direction'])", "out"},
        {"string(//*[local-name()='argument'][4]/*[local-name()='relatedStateVariable'])",
         "Counter"},
        {"count(//*[local-name()='stateVariable'])", "6"},
        {"string(//*[local-name()='stateVariable'][1]/@sendEvents)", "yes"},
        {"string(//*[local-name()='stateVariable'][2]/@sendEvents)", "no"},
        {"string(//*[local-name()='stateVariable'][1]/*[local-name()='dataType'])", "ui4"},
        {"string(//*[local-name()='stateVariable'][1]//*[local-name()='minimum'])", "0"},
        {"string(//*[local-name()='stateVariable'][1]//*[local-name()='maximum'])", "4294967295"},
        {"string(//*[local-name()='stateVariable'][1]//*[local-name()='step'])", "1"},
        {"count(//*[local-name()='stateVariable'][3]//*[local-name()='step'])", "0"},
        {"string(//*[local-name()='stateVariable'][3]//*[local-name()='minimum'])", "-5"},
        {"count(//*[local-name()='stateVariable'][2]//*[local-name()='allowedValue'])", "3"},
        {"string(//*[local-name()='stateVariable'][2]//*[local-name()='allowedValue'][3])",
         "SHUFFLE"},
        {"string(//*[local-name()='stateVariable'][2]/*[local-name()='defaultValue'])", "NORMAL"},
        {"string(//*[local-name()='stateVariable'][6]/*[local-name()='dataType'])", "boolean"},
        {"count(//*[local-name()='stateVariable'][4]/*[local-name()='defaultValue'])", "0"},
    };
    for (const SRow& row : rows) EXPECT_EQ(XPath(scpd, row.xpath), row.expected) << row.xpath;
}

TEST_F(SrvService, AServiceWithoutActionsHasNeitherList) {
    class CEmpty : public CRenderService {
    public:
        void Start() override {}
    } empty;
    empty.AddVariable("Lonely", 0, kTypeString);
    const std::string scpd = empty.BuildScpd();
    EXPECT_EQ(
        XPath(scpd,
              "count(//*[local-name()='actionList'] | //*[local-name()='serviceStateTable'])"),
        "0");
    EXPECT_EQ(XPath(scpd, "count(/*/*)"), "1");
}

TEST(SrvEscape, TheFiveCharactersAndNoOthers) {
    EXPECT_EQ(EscapeXml("a\"b&c'd<e>f\xc3\xa9g"), "a&quot;b&amp;c&apos;d&lt;e&gt;f\xc3\xa9g");
    EXPECT_EQ(EscapeXml(""), "");
}

// A request document as a control point's SOAP body holds it.
UpnpActionRequest* MakeRequest(const char* action, const std::string& arguments) {
    UpnpActionRequest* r = UpnpActionRequest_new();
    UpnpActionRequest_strcpy_ActionName(r, action);
    const std::string body = std::string("<u:") + action +
                             " xmlns:u=\"urn:schemas-upnp-org:service:Test:1\">" + arguments +
                             "</u:" + action + ">";
    UpnpActionRequest_set_ActionRequest(r, ixmlParseBuffer(body.c_str()));
    return r;
}

void FreeRequest(UpnpActionRequest* r) {
    ixmlDocument_free(UpnpActionRequest_get_ActionRequest(r));
    ixmlDocument_free(UpnpActionRequest_get_ActionResult(r));
    UpnpActionRequest_set_ActionRequest(r, nullptr);
    UpnpActionRequest_set_ActionResult(r, nullptr);
    UpnpActionRequest_delete(r);
}

std::string ResultText(UpnpActionRequest* r) {
    IXML_Document* doc = UpnpActionRequest_get_ActionResult(r);
    if (doc == nullptr) return {};
    DOMString text = ixmlDocumenttoString(doc);
    std::string out = text != nullptr ? text : "";
    ixmlFreeDOMString(text);
    return out;
}

TEST_F(SrvService, InstancesAndArguments) {
    struct SCase {
        const char* arguments;
        bool ok;
        const char* mode;  // the stored and answered mode
    };
    const SCase cases[] = {
        {"<InstanceID>0</InstanceID><NewMode>SHUFFLE</NewMode>", true, "SHUFFLE"},
        {"<NewMode>REPEAT_ALL</NewMode>", true, "REPEAT_ALL"},  // no InstanceID: instance 0
        {"<InstanceID>0x0</InstanceID><NewMode>A&amp;B</NewMode>", true, "A&B"},
        {"<InstanceID>7</InstanceID><NewMode>NORMAL</NewMode>", false, "A&B"},
        {"<InstanceID>abc</InstanceID><NewMode>NORMAL</NewMode>", false, "A&B"},
        {"<InstanceID>4294967296</InstanceID><NewMode>NORMAL</NewMode>", false, "A&B"},
        // An empty argument is skipped; the InstanceID alone was stored.
        {"<InstanceID>0</InstanceID><NewMode></NewMode>", true, "A&B"},
        {"<Other>1</Other>", false, "A&B"},  // nothing stored
    };
    for (const SCase& c : cases) {
        UpnpActionRequest* r = MakeRequest("Echo", c.arguments);
        ASSERT_NE(UpnpActionRequest_get_ActionRequest(r), nullptr) << c.arguments;
        EXPECT_EQ(Echo(service_, r), c.ok) << c.arguments;
        EXPECT_EQ(service_.Value(1), c.mode) << c.arguments;
        if (c.ok) {
            const std::string answer = ResultText(r);
            EXPECT_EQ(XPath(answer, "string(//Mode)"), c.mode) << answer;
            EXPECT_EQ(XPath(answer, "count(//Count)"), "1") << answer;
            EXPECT_EQ(XPath(answer, "local-name(/*)"), "EchoResponse") << answer;
        }
        FreeRequest(r);
    }
}

// The LastChange value: an escaped event document. xmllint unescapes the
// text once as an element's content, then reads the document it holds.
std::string Unescaped(const std::string& value) {
    return XPath("<v>" + value + "</v>", "string(/v)");
}

TEST_F(SrvService, LastChangeCarriesTheChangedModeratedVariables) {
    std::unique_lock<std::shared_mutex> lock(service_.state_lock());
    // Nothing moderated changed: nothing composed, LastChange keeps its text.
    service_.RefreshLocked(4, "kept", true);
    service_.ComposeLastChange(false);
    EXPECT_EQ(service_.variables()[4].value, "kept");
    // A refresh to the same text marks nothing.
    EXPECT_FALSE(service_.RefreshLocked(1, "NORMAL"));
    EXPECT_TRUE(service_.RefreshLocked(2, "30"));
    // A control character (a file name of the player's own list may hold
    // one) has no place in XML: the event leaves it out.
    EXPECT_TRUE(service_.RefreshLocked(1, "A&\001B"));
    service_.ComposeLastChange(false);
    const std::string value = service_.variables()[4].value;
    // An ampersand escaped twice: once in the document, once more around it.
    EXPECT_NE(value.find("A&amp;amp;B"), std::string::npos) << value;
    const std::string event = Unescaped(value);
    const std::string e =
        "/*[local-name()='Event' and namespace-uri()='urn:schemas-upnp-org:metadata-1-0/AVT/']";
    EXPECT_EQ(XPath(event, "string(" + e + "/*[local-name()='InstanceID']/@val)"), "0") << event;
    EXPECT_EQ(XPath(event, "string(//*[local-name()='PlayMode']/@val)"), "A&B") << event;
    EXPECT_EQ(XPath(event, "string(//*[local-name()='Volume']/@Channel)"), "Master") << event;
    EXPECT_EQ(XPath(event, "string(//*[local-name()='Volume']/@val)"), "30") << event;
    EXPECT_EQ(XPath(event, "count(//*[local-name()='InstanceID']/*)"), "2") << event;
    // The pass sends LastChange (now marked) and nothing else changed.
    std::vector<std::string> names;
    std::vector<std::string> values;
    EXPECT_EQ(service_.CollectEvented(names, values, false), 1);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0], "LastChange");
    // Once reported, nothing is left to send.
    names.clear();
    values.clear();
    service_.ComposeLastChange(false);
    EXPECT_EQ(service_.CollectEvented(names, values, false), 0);
    // A subscriber gets every evented variable and every moderated one.
    EXPECT_EQ(service_.CollectEvented(names, values, true), 2);
    std::string all;
    EXPECT_EQ(service_.BuildEventText(all, true), 2);
    EXPECT_EQ(XPath(Unescaped(all), "count(//*[local-name()='InstanceID']/*)"), "2");
}

// A subscriber that joins while a change waits for its pass (held by the
// moderation) gets every value in its own first event; the subscribers
// before it, which were not told the change, are sent it first, and no
// later pass sends it again.
TEST_F(SrvService, ANewSubscriberSendsTheWaitingChangesToThoseBeforeIt) {
    {
        std::unique_lock<std::shared_mutex> lock(service_.state_lock());
        service_.ComposeLastChange(true);
        EXPECT_TRUE(service_.RefreshLocked(2, "41"));
    }
    UpnpSubscriptionRequest* request = UpnpSubscriptionRequest_new();
    // No device registered: libupnp refuses the acceptance itself.
    service_.AcceptSubscription(0, request);
    UpnpSubscriptionRequest_delete(request);
    std::unique_lock<std::shared_mutex> lock(service_.state_lock());
    const std::string event = Unescaped(service_.variables()[4].value);
    EXPECT_EQ(XPath(event, "string(//*[local-name()='Volume']/@val)"), "41") << event;
    EXPECT_EQ(XPath(event, "count(//*[local-name()='InstanceID']/*)"), "1") << event;
    std::vector<std::string> names;
    std::vector<std::string> values;
    service_.ComposeLastChange(false);
    EXPECT_EQ(service_.CollectEvented(names, values, false), 0);
}

std::vector<std::pair<void (*)(void*, void*), void*>>* g_held = nullptr;

TEST_F(SrvService, TheMainThreadRoundTrip) {
    std::vector<std::pair<void (*)(void*, void*), void*>> held;
    g_held = &held;
    SPlayerHooks hooks;
    // A main thread that holds every call until the test runs it.
    hooks.post_call = [](void (*f)(void*, void*), void* user, void*) {
        g_held->push_back({f, user});
    };
    SetPlayerHooks(hooks);
    int ran = 0;
    // Nobody runs the call: the wait ends at its time-out.
    EXPECT_FALSE(service_.RunOnMainThread([&](CRenderService&) { ++ran; }, 50));
    ASSERT_EQ(held.size(), 1u);
    // It completes late: the flag stays set, so the next wait returns
    // although its own call has not run.
    held[0].first(held[0].second, nullptr);
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(service_.RunOnMainThread([&](CRenderService&) { ++ran; }, 600000));
    EXPECT_EQ(ran, 1);
    ASSERT_EQ(held.size(), 2u);
    held[1].first(held[1].second, nullptr);
    EXPECT_EQ(ran, 2);
    held.clear();
    // Without a poster nothing is called.
    SetPlayerHooks({});
    EXPECT_FALSE(service_.RunOnMainThread([&](CRenderService&) { ++ran; }, 10));
    EXPECT_EQ(ran, 2);
    // A main thread that runs each call on a thread of its own; a fresh
    // service, whose flag is clear.
    hooks.post_call = [](void (*f)(void*, void*), void* user, void*) {
        std::thread([f, user] { f(user, nullptr); }).detach();
    };
    SetPlayerHooks(hooks);
    CTestService fresh;
    fresh.Init(nullptr);
    std::atomic<int> value{0};
    EXPECT_TRUE(fresh.RunOnMainThread([&](CRenderService&) { value = 42; }, 600000));
    EXPECT_EQ(value.load(), 42);
    SetPlayerHooks({});
    g_held = nullptr;
}

// What a control point may hand the renderer to open: http and https URLs
// with a host, nothing else.
TEST(SrvTransport, OnlyHttpAndHttpsUrisArePlayable) {
    struct SCase {
        const char* uri;
        bool playable;
    };
    const SCase cases[] = {
        {"http://10.99.0.2:8080/a.flac", true},
        {"HTTPS://h/a%20b.flac?x=1", true},
        {"file:///etc/passwd", false},
        {"smb://h/x", false},
        {"/etc/passwd", false},
        {"javascript:x", false},
        {"ftp://h/a.flac", false},
        {"http://", false},
        {"http:///etc/passwd", false},
        {"http:/h/a", false},
        {"http://h/a b", false},
        {"http://h/a\nb", false},
        {" http://h/a", false},
        {"", false},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(IsPlayableTransportUri(c.uri), c.playable) << c.uri;
    }
}

// The texts a control point's metadata gives the renderer: an item's title,
// album and artist in document order (the first document's as xmllint reads
// them), nothing outside an item or empty, and nothing from a document that
// does not parse or is nested deeper than an item needs; a megabyte of such
// nesting is refused without parsing it.
TEST(SrvTransport, MetadataTextsComeFromItemsOnly) {
    const std::string head =
        "<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
        "xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\">";
    const std::string item =
        head +
        "<item id=\"1\"><dc:title>T &amp; U</dc:title><upnp:artist>Ar</upnp:artist>"
        "<upnp:album>Al</upnp:album><upnp:genre>G</upnp:genre></item></DIDL-Lite>";
    const auto read = ReadMetadataTags(item);
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0].first, "TNID__TITLE");
    EXPECT_EQ(read[0].second,
              XPath(item, "string(//*[local-name()='item']/*[local-name()='title'])"));
    EXPECT_EQ(read[1].first, "TNID__ARTIST");
    EXPECT_EQ(read[1].second,
              XPath(item, "string(//*[local-name()='item']/*[local-name()='artist'])"));
    EXPECT_EQ(read[2].first, "TNID__ALBUM");
    EXPECT_EQ(read[2].second,
              XPath(item, "string(//*[local-name()='item']/*[local-name()='album'])"));
    std::string nested = head + "<item>";
    for (int i = 0; i < 14; ++i) nested += "<x>";
    std::string deeper = nested + "<x>";
    nested += "</x>";
    std::string megabyte = head + "<item>";
    for (int i = 0; i < 350000; ++i) megabyte += "<a>";
    struct SCase {
        std::string xml;
        size_t count;
    };
    const SCase cases[] = {
        {head + "<item><dc:title>A</dc:title></item><item><dc:title>B</dc:title>"
                "<upnp:album>C</upnp:album></item></DIDL-Lite>",
         3},
        {head + "<container><dc:title>A</dc:title></container></DIDL-Lite>", 0},
        {head + "<item><dc:title></dc:title><upnp:artist> </upnp:artist></item></DIDL-Lite>", 0},
        {"<other><item><dc:title>A</dc:title></item></other>", 0},
        {head + "<item><dc:title>A</dc:title>", 0},
        {"", 0},
        {"not xml at all & <", 0},
        // Sixteen levels parse; seventeen do not.
        {nested + "</item></DIDL-Lite>", 0},
        {deeper, 0},
        {megabyte, 0},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(ReadMetadataTags(c.xml).size(), c.count) << c.xml.substr(0, 200);
    EXPECT_TRUE(ShallowMetadata(nested));
    EXPECT_FALSE(ShallowMetadata(deeper));
    EXPECT_FALSE(ShallowMetadata(megabyte));
    EXPECT_TRUE(ShallowMetadata("<?xml version=\"1.0\"?><!-- c --><a/><b></b>"));
}

// A URI's metadata names a finite track by its first item: a res with a
// duration above zero and a class that is no audio broadcast. A station's
// item, one without a duration, or metadata that does not parse leave the
// URI a possible station.
TEST(SrvTransport, MetadataNamesATrackByItsDurationAndClass) {
    const std::string head =
        "<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
        "xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\">";
    const auto item = [&head](const std::string& cls, const std::string& res) {
        return head + "<item id=\"1\"><dc:title>T</dc:title><upnp:class>" + cls + "</upnp:class>" +
               res + "</item></DIDL-Lite>";
    };
    const std::string timed = "<res duration=\"0:03:05.500\">http://h/a.mp3</res>";
    struct SCase {
        std::string xml;
        bool track;
    };
    const SCase cases[] = {
        {item("object.item.audioItem.musicTrack", timed), true},
        {item("object.item.audioItem", timed), true},
        {item("object.item.audioItem.musicTrack", "<res>http://h/a.mp3</res>" + timed), true},
        {item("object.item.audioItem.audioBroadcast", timed), false},
        {item(" object.item.audioItem.audioBroadcast.radio", timed), false},
        {item("object.item.audioItem.musicTrack", "<res>http://h/a.mp3</res>"), false},
        {item("object.item.audioItem.musicTrack", "<res duration=\"\">u</res>"), false},
        {item("object.item.audioItem.musicTrack", "<res duration=\"0:00:00\">u</res>"), false},
        {item("object.item.audioItem.musicTrack", "<res duration=\"soon\">u</res>"), false},
        {head + "<container><upnp:class>object.item.audioItem.musicTrack</upnp:class>" + timed +
             "</container></DIDL-Lite>",
         false},
        {item("object.item.audioItem.musicTrack", timed).substr(0, 200), false},
        {"", false},
    };
    for (const SCase& c : cases) EXPECT_EQ(MetadataNamesTrack(c.xml), c.track) << c.xml;
}

}  // namespace service_tables
}  // namespace ovix::mp::upnp::srv
