// The generative request against an HTTPS fake of the service on the peers'
// side of the private network (python3's http.server behind ssl, with the
// network's test CA): what reaches it (the path with the model, the key as
// its query decodes it, the body and the schema) and what each kind of reply
// becomes; a redirect is not followed, a peer the CA file does not vouch
// for gets no request, and a reply that trickles in ends at the time limit or
// at the stop.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "kestrov/testing.h"
#include "online/genai.h"
#include "online/genai_account.h"
#include "peer_network.h"
#include "util/documents/json_text.h"

namespace ovix::mp::genai {
namespace {

using kestrov::testing::PeerNetwork;

// Goes to the fake's command line, the endpoint and the redirect's Location alike, so all three
// change together.
constexpr int kFakePort = 9443;

// One fake process serves the whole suite, and the tests talk to it through two files in folder_:
// reply.json, which a test writes before it sends its request, and requests.jsonl, which it reads
// afterwards. A null network_ is the one sign that the set-up failed; SetUp then skips every test
// with the text in why_.
class GenerativeServiceFake : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!kestrov::testing::Run({"/bin/sh", "-c", "command -v python3 >/dev/null"})) {
            why_ = "python3 is missing (scripts/install-deps.sh installs it)";
            return;
        }
        // Outside the namespaces this call does not return when it succeeds: the program starts
        // again and comes through this function from the top, the python3 check included. What
        // follows therefore runs inside.
        network_ = PeerNetwork::Enter(&why_);
        if (network_ == nullptr) return;
        folder_ = network_->state() + "/genai";
        // Records every request and answers with the reply the test wrote
        // last.
        const std::string script =
            std::string(KESTROV_SOURCE_DIR) + "/app/mp/tests/online/genai_service_fake.py";
        // The folder has to exist before a file can go into it, and a reply is in place before the
        // fake starts. With -p, a folder left by a repeated run is no error.
        if (!kestrov::testing::Run({"mkdir", "-p", folder_}) ||
            !kestrov::testing::WriteFile(folder_ + "/reply.json",
                                         std::string(R"({"status": 200, "body": "null"})"))) {
            why_ = "cannot write the fake";
            network_ = nullptr;
            return;
        }
        // Returns only once the port accepts a connection, so the first test needs no wait of its
        // own. The address must be one the test certificate covers.
        pid_ = network_->StartListening(
            "genai-fake",
            {"python3", script, folder_, PeerNetwork::kPeerAddresses[0], std::to_string(kFakePort),
             network_->cert_file(), network_->key_file()},
            PeerNetwork::kPeerAddresses[0], kFakePort);
        if (pid_ < 0) {
            // The log is read through network_, so this line has to come before the pointer is
            // cleared.
            why_ = "the fake does not listen: " + network_->ReadLog("genai-fake");
            network_ = nullptr;
        }
    }
    static void TearDownTestSuite() {
        if (network_ != nullptr && pid_ > 0) network_->Stop(pid_);
        pid_ = -1;
    }
    void SetUp() override {
        if (network_ == nullptr) GTEST_SKIP() << why_;
        // The record would otherwise grow over the suite; removing it lets each test count its
        // requests from zero. The result is ignored because there may be no file yet.
        std::remove((folder_ + "/requests.jsonl").c_str());
        // RequestPreset and RequestPlaylist are given no model or key; they come from this shared
        // pair, which TearDown clears again. The key holds what a query would mangle if it were
        // sent raw: '&' would end it, '+' would decode to a blank and "%2F" to '/'.
        SetModelAndKey("gemini-2.0-flash", "AIza/k+y&x=1 %2F");
    }
    void TearDown() override { SetModelAndKey({}, {}); }

    // Each call gives a new endpoint, so a test can change the CA file, the time limit or the stop
    // flag without touching the others.
    static SEndpoint Trusted() {
        return {std::string(PeerNetwork::kPeerAddresses[0]) + ":" + std::to_string(kFakePort),
                network_->ca_file()};
    }
    // Replaces the whole reply, which then stands for every later request until the next write.
    // The body travels as a string, so it need not be JSON; without headers the field is left out.
    // A failed ASSERT here leaves only this function, and the calling test runs on.
    static void Reply(int status, const std::string& body, const Json::Value& headers = {}) {
        Json::Value reply(Json::objectValue);
        reply["status"] = status;
        reply["body"] = body;
        if (headers.isObject()) reply["headers"] = headers;
        ASSERT_TRUE(kestrov::testing::WriteFile(
            folder_ + "/reply.json", Json::writeString(Json::StreamWriterBuilder(), reply)));
    }
    static std::vector<Json::Value> Requests() {
        std::string text;
        const kestrov::testing::Bytes bytes =
            kestrov::testing::ReadFile(folder_ + "/requests.jsonl");
        text.assign(bytes.begin(), bytes.end());
        std::vector<Json::Value> out;
        for (const std::string& line : kestrov::testing::SplitLines(text, true)) {
            Json::Value value;
            // EXPECT, because ASSERT cannot be used in a function that returns a value. A line
            // that does not parse is reported and still counted.
            EXPECT_TRUE(util::ParseJsonText(line, value)) << line;
            out.push_back(value);
        }
        return out;
    }

    // Static because the suite's set-up and tear-down are static and every test gets a fixture
    // object of its own.
    static PeerNetwork* network_;
    static std::string why_;
    static std::string folder_;
    static pid_t pid_;
};
PeerNetwork* GenerativeServiceFake::network_ = nullptr;
std::string GenerativeServiceFake::why_;
std::string GenerativeServiceFake::folder_;
pid_t GenerativeServiceFake::pid_ = -1;

TEST_F(GenerativeServiceFake, ThePromptReachesTheServiceWithTheKeyEncodedAndTheSchema) {
    const std::string generated = R"({"name": "Warm", "preamp": -2, "bands": []})";
    Json::Value reply(Json::objectValue);
    // The generated JSON is itself a string inside the reply's JSON, so it is escaped once here
    // and must come back unescaped, byte for byte.
    reply["candidates"][0]["content"]["parts"][0]["text"] = generated;
    Reply(200, Json::writeString(Json::StreamWriterBuilder(), reply));
    std::string prompt;
    BuildPresetPrompt("warm 'vinyl' sound & more", prompt);
    Result result;
    ASSERT_TRUE(RequestPreset(Trusted(), prompt, result)) << result.text;
    EXPECT_EQ(result.text, generated);
    // Whole-number division: the generated text has 43 characters, which makes 43 / 4 = 10 units
    // for the reply.
    EXPECT_EQ(result.costs.prompt, prompt.size() / 32);
    EXPECT_EQ(result.costs.reply, generated.size() / 4);

    const std::vector<Json::Value> requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    const Json::Value& seen = requests[0];
    EXPECT_EQ(seen["method"].asString(), "POST");
    EXPECT_EQ(seen["path"].asString(), "/v1beta/models/gemini-2.0-flash:generateContent");
    // Each query name maps to a list of values, so the size is asserted before the first one is
    // read.
    ASSERT_EQ(seen["query"]["key"].size(), 1u) << seen["query"];
    EXPECT_EQ(seen["query"]["key"][0].asString(), "AIza/k+y&x=1 %2F");
    EXPECT_EQ(seen["query"].size(), 1u) << "the key's '&' and '=' stay inside it";
    EXPECT_EQ(seen["type"].asString(), "application/json");
    EXPECT_EQ(seen["agent"].asString(), "Kestrov/1.0 Dalvik/2.1.0");
    const Json::Value& body = seen["body"];
    EXPECT_EQ(body["contents"][0]["role"].asString(), "user");
    EXPECT_EQ(body["contents"][0]["parts"][0]["text"].asString(), prompt);
    EXPECT_EQ(body["generationConfig"]["responseMimeType"].asString(), "application/json");
    EXPECT_EQ(body["generationConfig"]["responseSchema"], PresetSchema());
}

TEST_F(GenerativeServiceFake, EachReplyBecomesItsMessageAndAFailureCostsNothing) {
    Json::Value moved(Json::objectValue);
    moved["Location"] = std::string("https://") + PeerNetwork::kPeerAddresses[1] + ":" +
                        std::to_string(kFakePort) + "/elsewhere";
    struct Case {
        int status;
        std::string body;
        Json::Value headers;
        bool ok;
        // The last character picks the check below: a text ending in '.' must match in full, any
        // other is a prefix, and the reply's body must then appear in the message too. A new
        // prefix must not end in '.'.
        std::string text;  // a prefix for the failed parses
    };
    // Together the cases fix which message wins: a body that does not parse is reported as such
    // whatever the status, an error object comes before the bare status, and a failed status comes
    // before the candidates.
    const Case cases[] = {
        {200,
         R"({"candidates": [{"content": {"parts": [{"text": "{\"track_ids\": [2, 1]}"}]}}]})",
         {},
         true,
         R"({"track_ids": [2, 1]})"},
        {400,
         R"({"error": {"code": 400, "message": "API key not valid. Please pass a valid key."}})",
         {},
         false,
         "Google API Error: 400:API key not valid. Please pass a valid key."},
        {200,
         R"({"candidates": []})",
         {},
         false,
         "Google API Error: Unexpected response structure without candidates or error."},
        {200,
         "null",
         {},
         false,
         "Google API Error: NO RESPONSE (HTTP request or JSON parsing failed)."},
        {503,
         "<html><body>Service Unavailable</body></html>",
         {},
         false,
         "Google API Error: Failed to parse JSON response: "},
        {302, "", moved, false, "Google API Error: Failed to parse JSON response: "},
        // A failed status is no generation, though its body holds one.
        {500,
         R"({"candidates": [{"content": {"parts": [{"text": "{\"track_ids\": [2]}"}]}}]})",
         {},
         false,
         "Google API Error: the service answered HTTP 500."},
        {503,
         R"({"candidates": [{"content": {"parts": [{"text": "{}"}]}}],)"
         R"( "error": {"code": 503, "message": "The model is overloaded."}})",
         {},
         false,
         "Google API Error: 503:The model is overloaded."},
    };
    // The record is cleared only in SetUp, so it grows by one line per case: 1 after the first, 2
    // after the second.
    size_t expected = 0;
    for (const Case& c : cases) {
        Reply(c.status, c.body, c.headers);
        Result result;
        // Starts with costs as if left by an earlier request, so a failure that merely left them
        // alone would show.
        result.costs = CostUnits::Of(3200, 400);
        EXPECT_EQ(RequestPlaylist(Trusted(), "prompt", result), c.ok) << c.body;
        if (c.ok || c.text.back() == '.') {
            EXPECT_EQ(result.text, c.text) << c.body;
        } else {
            EXPECT_EQ(result.text.rfind(c.text, 0), 0u) << result.text;
            EXPECT_NE(result.text.find(c.body), std::string::npos) << result.text;
        }
        // The 6 is the length of "prompt", the text sent in every case.
        EXPECT_EQ(result.costs.Total(), c.ok ? CostUnits::Of(6, c.text.size()).Total() : 0u);
        // One request each: the redirect is answered as it came.
        EXPECT_EQ(Requests().size(), ++expected) << c.body;
    }
}

TEST_F(GenerativeServiceFake, APeerTheCaFileDoesNotVouchForGetsNoRequest) {
    // A reply that would succeed, so the refusal can only come from the connection.
    Reply(200, R"({"candidates": [{"content": {"parts": [{"text": "{}"}]}}]})");
    SEndpoint untrusted = Trusted();
    untrusted.caFile.clear();  // the system store knows no test CA
    Result result;
    EXPECT_FALSE(RequestPreset(untrusted, "prompt", result));
    EXPECT_EQ(result.text.rfind("Google API Error: ", 0), 0u) << result.text;
    EXPECT_NE(result.text.find("certificate"), std::string::npos) << result.text;
    // The certificate is checked during the TLS handshake, before any HTTP is sent, so neither the
    // key in the query nor the prompt leaves the player.
    EXPECT_TRUE(Requests().empty());
}

TEST_F(GenerativeServiceFake, AReplyThatTricklesInEndsAtTheLimitOrTheStop) {
    // A sound answer, one byte each 0.1 s: whole only after several seconds.
    Json::Value answer(Json::objectValue);
    // Even without white space this answer is 78 bytes, 7.8 s at 0.1 s a byte, far beyond both the
    // 1 s limit and the stop at 0.8 s. A much shorter answer or a faster trickle could arrive
    // whole and break the test.
    answer["candidates"][0]["content"]["parts"][0]["text"] = R"({"track_ids": [1, 2, 3]})";
    Json::Value reply(Json::objectValue);
    reply["status"] = 200;
    reply["body"] = Json::writeString(Json::StreamWriterBuilder(), answer);
    reply["trickle"] = 0.1;
    // Written directly, since Reply() has no field for the trickle.
    ASSERT_TRUE(kestrov::testing::WriteFile(folder_ + "/reply.json",
                                            Json::writeString(Json::StreamWriterBuilder(), reply)));
    const std::string sent = folder_ + "/sent.log";
    // A file left by an earlier run would make the check at the end of each round fail.
    std::remove(sent.c_str());

    // The time limit, then the stop flag set while the reply comes.
    for (const bool by_stop : {false, true}) {
        SCOPED_TRACE(by_stop ? "stop" : "limit");
        std::atomic<int32_t> cancel{0};
        SEndpoint endpoint = Trusted();
        // The limit round never sets the flag and the stop round keeps the usual limit, so each
        // round exercises one way of ending.
        endpoint.timeLimitMs = by_stop ? kRequestTimeLimitMs : 1000;
        endpoint.cancel = &cancel;
        // The request blocks the test's thread, so the flag has to be set from another one. It
        // holds references to by_stop and cancel and must be joined before they go out of scope.
        std::thread stopper([&] {
            if (!by_stop) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(800));
            cancel.store(1);
        });
        Result result;
        result.costs = CostUnits::Of(3200, 400);
        // EXPECT rather than ASSERT: returning here with the thread not yet joined would end the
        // program in std::terminate.
        EXPECT_FALSE(RequestPlaylist(endpoint, "prompt", result)) << result.text;
        stopper.join();
        EXPECT_EQ(result.text.rfind("Google API Error: ", 0), 0u) << result.text;
        EXPECT_EQ(result.costs.Total(), 0u);
        // The request ended before the fake had sent the whole reply.
        EXPECT_NE(::access(sent.c_str(), F_OK), 0);
    }
    // One request per round: both reached the fake, and neither ending led to a second try.
    EXPECT_EQ(Requests().size(), 2u);
}

}  // namespace
}  // namespace ovix::mp::genai
