// The Cast channel messages against the published message classes that
// python3-pychromecast ships (not our description): what we build must equal
// what they write, and what they write (good and damaged, and with the fields
// our description leaves out) must decode as the wire rules say.

#include "deps/libcastmessage/cast_message.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kestrov/testing.h"

namespace {

using namespace ovix::mp::cast;

// The folder of the loader of the published classes.
std::string PublishedClasses() {
    // Handed to the script as its first argument, which it puts on sys.path to find
    // published_cast_channel.
    return std::string(KESTROV_SOURCE_DIR) + "/app/mp/tests/upnp/cast";
}

// Declared ahead because EncoderFolder uses the text that is defined below it.
extern const char* kEncoder;

// The encoder script, written once per build.
std::string EncoderFolder() {
    // The static makes this run once per process. An empty folder name stands for failure, and
    // SetUpTestSuite then leaves the cases empty.
    static const std::string folder =
        kestrov::testing::SharedFixtures("cast-encoder", kEncoder, {}, [](const std::string& dir) {
            // The temporary stream closes at the end of this statement, so the script is complete
            // before success is returned. SetUpTestSuite runs it under this same name.
            std::ofstream(dir + "/cast_encoder.py") << kEncoder;
            return true;
        });
    return folder;
}

// Cases encoded by the published classes: name -> bytes (hex on each line).
const char* kEncoder = R"(
import sys
sys.path.insert(0, sys.argv[1])
from published_cast_channel import pb
def cast(ns, src, dst, text=None, binary=None, version=0, ptype=None):
    m = pb.CastMessage()
    m.protocol_version = 0
    m.source_id = src; m.destination_id = dst; m.namespace = ns
    if binary is not None:
        m.payload_type = 1 if ptype is None else ptype; m.payload_binary = binary
    else:
        m.payload_type = 0
        if text is not None: m.payload_utf8 = text
    b = m.SerializePartialToString()
    # Values outside the enums cannot be set: patch them into the wire bytes.
    if version:
        assert b[:2] == b'\x08\x00'
        b = bytes([0x08, version]) + b[2:]
    if ptype is not None:
        i = b.rindex(b'\x28\x00')
        b = b[:i] + bytes([0x28, ptype]) + b[i + 2:]
    return b
out = {}
ch = pb.DeviceAuthMessage(); ch.challenge.SetInParent()
out['challenge'] = ch.SerializeToString()
out['connect'] = cast('urn:x-cast:com.google.cast.tp.connection', 'kestrov-0', 'receiver-0', '{"origin":{},"type":"CONNECT"}')
out['auth'] = cast('urn:x-cast:com.google.cast.tp.deviceauth', 'kestrov-0', 'receiver-0', binary=ch.SerializeToString())
out['media'] = cast('urn:x-cast:com.google.cast.media', 'web-5', 'kestrov-0', '{"type":"MEDIA_STATUS","requestId":7,"status":[]}')
out['receiver'] = cast('urn:x-cast:com.google.cast.receiver', 'receiver-0', '*', '{"type":"RECEIVER_STATUS"}')
out['heartbeat'] = cast('urn:x-cast:com.google.cast.tp.heartbeat', 'receiver-0', 'kestrov-0', '{"type":"PING"}')
out['other'] = cast('urn:x-cast:com.example.other', 'a', 'b', '[1,2]')
out['hb_binary'] = cast('urn:x-cast:com.google.cast.tp.heartbeat', 'r', 's', binary=b'{"type":"PING"}')
out['not_json'] = cast('urn:x-cast:com.google.cast.media', 'r', 's', 'not json {')
out['empty_text'] = cast('urn:x-cast:com.google.cast.media', 'r', 's', '')
out['version1'] = cast('urn:x-cast:com.google.cast.media', 'r', 's', '{}', version=1)
out['ptype2'] = cast('urn:x-cast:com.google.cast.media', 'r', 's', '{}', ptype=2)
m = pb.CastMessage(); m.source_id = 'r'; m.destination_id = 's'; m.namespace = 'urn:x-cast:com.google.cast.media'; m.payload_utf8 = '{}'
out['no_version'] = m.SerializePartialToString()
out['truncated'] = out['media'][:-3]
resp = pb.DeviceAuthMessage()
resp.response.signature = b'sig'; resp.response.client_auth_certificate = b'cert'
resp.response.intermediate_certificate.append(b'i1'); resp.response.intermediate_certificate.append(b'i2')
resp.response.signature_algorithm = 2
out['auth_response'] = cast('urn:x-cast:com.google.cast.tp.deviceauth', 'r', 's', binary=resp.SerializeToString())
plain = pb.AuthResponse(); plain.signature = b'sig'; plain.client_auth_certificate = b'cert'
inner = plain.SerializeToString() + bytes([0x20, 0x03])  # algorithm 3: outside the enum
r3 = bytes([0x12, len(inner)]) + inner
out['auth_alg3'] = cast('urn:x-cast:com.google.cast.tp.deviceauth', 'r', 's', binary=r3)
err = pb.DeviceAuthMessage(); err.error.error_type = 1
out['auth_error'] = cast('urn:x-cast:com.google.cast.tp.deviceauth', 'r', 's', binary=err.SerializeToString())
half = pb.DeviceAuthMessage(); half.response.signature = b'sig'
out['auth_incomplete'] = cast('urn:x-cast:com.google.cast.tp.deviceauth', 'r', 's', binary=half.SerializePartialToString())
out['auth_garbage'] = cast('urn:x-cast:com.google.cast.tp.deviceauth', 'r', 's', binary=b'\xff\xff\xff')
# Every field the published AuthResponse has, ours or not.
full = pb.DeviceAuthMessage()
full.response.signature = b'sig'; full.response.client_auth_certificate = b'cert'
full.response.intermediate_certificate.append(b'i1')
full.response.signature_algorithm = pb.RSASSA_PKCS1v15
full.response.sender_nonce = b'nonce'; full.response.hash_algorithm = pb.SHA256
full.response.crl = b'crl'
out['auth_full'] = cast('urn:x-cast:com.google.cast.tp.deviceauth', 'r', 's', binary=full.SerializeToString())
out['auth_id7'] = cast('urn:x-cast:com.google.cast.tp.deviceauth', 'r', 's', binary=resp.SerializeToString())
for k, v in out.items():
    print(k, v.hex())
)";

// Runs the encoder once for the whole suite and shares its output: each test fetches the bytes it
// needs by the name the script gave them. A new case is a new entry of "out" in the script.
class CastMessages : public ::testing::Test {
protected:
    // Returns quietly when something fails; the empty map is the signal that SetUp turns into a
    // failure of each test.
    static void SetUpTestSuite() {
        const std::string folder = EncoderFolder();
        if (folder.empty()) return;
        const std::string script = folder + "/cast_encoder.py";
        FILE* p =
            popen(("/usr/bin/python3 '" + script + "' '" + PublishedClasses() + "'").c_str(), "r");
        if (p == nullptr) return;
        // One line holds a name, a blank and two digits per byte, so a message may have about 4000
        // bytes. A longer line would arrive in pieces, and each piece would be taken for a case of
        // its own.
        char line[8192];
        while (fgets(line, sizeof line, p) != nullptr) {
            // Extraction splits at the blank and drops the newline, so the hex text holds digits
            // alone.
            std::istringstream in(line);
            std::string name, hex;
            in >> name >> hex;
            std::string bytes;
            for (size_t i = 0; i + 1 < hex.size(); i += 2) {
                bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
            }
            cases_[name] = bytes;
        }
        // The exit status is not needed to notice a Python error: the script prints only after it
        // has built every case, so an exception while building leaves no lines and an empty map.
        pclose(p);
    }
    // An unknown name is reported, yet the caller still gets a valid reference, to a static empty
    // string. EXPECT is used because ASSERT cannot stand in a function that returns a value.
    static const std::string& Case(const std::string& name) {
        static const std::string none;
        auto it = cases_.find(name);
        EXPECT_NE(it, cases_.end()) << name;
        return it != cases_.end() ? it->second : none;
    }
    // A fatal failure here keeps the test body from running, so missing Python classes give one
    // clear message instead of many mismatches.
    void SetUp() override {
        ASSERT_FALSE(cases_.empty())
            << "python3-pychromecast's classes failed (scripts/install-deps.sh)";
    }
    // Static because SetUpTestSuite fills it before any fixture object exists, and each test gets
    // a new object.
    static std::map<std::string, std::string> cases_;
};
std::map<std::string, std::string> CastMessages::cases_;

// Without a check the decoder receives an empty AuthCheck, which makes a device authentication
// reply come out as "ERROR".
int Decode(Json::Value& out, const std::string& bytes, const AuthCheck& check = {}) {
    return DecodeCastMessage(out, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                             check);
}

TEST_F(CastMessages, NamespaceTable) {
    // The table runs from 1 to 5; a number on either side gives an empty string, not null, so the
    // result can be used as text without a test.
    EXPECT_STREQ(CastNamespaceName(0), "");
    EXPECT_STREQ(CastNamespaceName(6), "");
    EXPECT_STREQ(CastNamespaceName(-1), "");
    EXPECT_STREQ(CastNamespaceName(1), "urn:x-cast:com.google.cast.tp.deviceauth");
    EXPECT_STREQ(CastNamespaceName(5), "urn:x-cast:com.google.cast.receiver");
}

TEST_F(CastMessages, BuiltBytesEqualProtobufs) {
    std::string challenge;
    ASSERT_EQ(BuildDeviceAuthChallenge(challenge), 2);
    EXPECT_EQ(challenge, Case("challenge"));
    // The length is given because the literal contains a zero byte. 0x0a is field 1 with a length
    // (1 * 8 + 2 = 10), and the 0 is that length: an empty challenge that is nevertheless present.
    EXPECT_EQ(challenge, std::string("\x0a\x00", 2));

    std::string built;
    // The last argument picks the payload: false writes it as text, true as binary, as the device
    // authentication message below needs.
    const int n = BuildCastMessage(built, CastNamespaceName(kCastConnection), "kestrov-0",
                                   "receiver-0", R"({"origin":{},"type":"CONNECT"})", false);
    EXPECT_EQ(n, static_cast<int>(built.size()));
    EXPECT_EQ(built, Case("connect"));
    // The string still holds the connect message at this point, so the comparison also shows that
    // building replaces the old contents and does not append to them.
    ASSERT_EQ(BuildCastMessage(built, CastNamespaceName(kCastDeviceAuth), "kestrov-0", "receiver-0",
                               challenge, true),
              static_cast<int>(Case("auth").size()));
    EXPECT_EQ(built, Case("auth"));
    const std::string frame = FrameCastMessage(built);
    ASSERT_EQ(frame.size(), built.size() + 4);
    EXPECT_EQ(ReadFrameLength(reinterpret_cast<const uint8_t*>(frame.data())), built.size());
    // The length goes in front with its highest byte first. This body has 73 bytes, so the prefix
    // is 00 00 00 49 in hex; the opposite order would put 49 first and fail here.
    EXPECT_EQ(frame.substr(0, 3), std::string(3, '\0'));
}

TEST_F(CastMessages, DecodeTable) {
    // An unknown namespace still decodes, as kCastOther. The undecodable rows each break one
    // thing: a binary payload where text is due, text that is not JSON or is empty, a version or
    // payload type other than those accepted, a missing required version, and a payload cut three
    // bytes short of its stated length.
    const struct {
        const char* name;
        int klass;
    } table[] = {
        {"connect", kCastConnection},
        {"media", kCastMedia},
        {"receiver", kCastReceiver},
        {"heartbeat", kCastHeartbeat},
        {"other", kCastOther},
        {"hb_binary", kCastUndecodable},
        {"not_json", kCastUndecodable},
        {"empty_text", kCastUndecodable},
        {"version1", kCastUndecodable},
        {"ptype2", kCastUndecodable},
        {"no_version", kCastUndecodable},
        {"truncated", kCastUndecodable},
    };
    for (const auto& c : table) {
        Json::Value v;
        EXPECT_EQ(Decode(v, Case(c.name)), c.klass) << c.name;
    }
    Json::Value v;
    // Decoded once more to look at the contents: the members of the JSON payload stand at the top
    // level of the result.
    ASSERT_EQ(Decode(v, Case("media")), kCastMedia);
    EXPECT_EQ(v["type"].asString(), "MEDIA_STATUS");
    EXPECT_EQ(v["requestId"].asUInt(), 7u);
}

TEST_F(CastMessages, DeviceAuthReplies) {
    SAuthResponse seen;
    int calls = 0;
    // Copies the whole reply, so the fields can be examined after the decoder has returned, and
    // counts the calls to show when the check is not consulted.
    auto accept = [&](const SAuthResponse& r) {
        seen = r;
        ++calls;
        return true;
    };
    // The check is reached only by a complete response. An error reply, a response without its
    // certificate, bytes that do not parse and a bare challenge ("auth") all end in "ERROR"
    // without a call, as does a good response when no check is given.
    const struct {
        const char* name;
        bool with_check;
        const char* status;
        int calls;
    } table[] = {
        {"auth_response", true, "OK", 1},   {"auth_response", false, "ERROR", 0},
        {"auth_error", true, "ERROR", 0},   {"auth_incomplete", true, "ERROR", 0},
        {"auth_garbage", true, "ERROR", 0}, {"auth", true, "ERROR", 0},
        {"auth_full", true, "OK", 1},
    };
    for (const auto& c : table) {
        calls = 0;
        Json::Value v;
        // The class stays kCastDeviceAuth even for a damaged reply: the failure is told by the
        // status alone.
        EXPECT_EQ(Decode(v, Case(c.name), c.with_check ? AuthCheck(accept) : AuthCheck()),
                  kCastDeviceAuth)
            << c.name;
        // The payload here is binary and has no JSON of its own, so these members are made by the
        // decoder, with request number 0.
        EXPECT_EQ(v["type"].asString(), "DEVICE_AUTH");
        EXPECT_EQ(v["requestId"].asUInt(), 0u);
        EXPECT_EQ(v["status"].asString(), c.status) << c.name;
        EXPECT_EQ(calls, c.calls) << c.name;
    }
    Json::Value v;
    // This reply also carries a nonce, a hash algorithm and a revocation list; extra fields must
    // neither spoil the parse nor disturb the ones read.
    Decode(v, Case("auth_full"), accept);
    EXPECT_EQ(seen.signature, "sig");
    EXPECT_EQ(seen.client_auth_certificate, "cert");
    EXPECT_EQ(seen.intermediate_certificates, std::vector<std::string>{"i1"});
    EXPECT_EQ(seen.signature_algorithm, 1);
    Decode(v, Case("auth_response"), accept);
    EXPECT_EQ(seen.signature, "sig");
    EXPECT_EQ(seen.client_auth_certificate, "cert");
    // Two certificates, not three: the one seen in the previous reply must not linger in the list.
    ASSERT_EQ(seen.intermediate_certificates.size(), 2u);
    EXPECT_EQ(seen.intermediate_certificates[1], "i2");
    EXPECT_EQ(seen.signature_algorithm, 2);
    // The reply before left 2 in "seen", so the 1 expected next can come only from this call.
    Decode(v, Case("auth_alg3"), accept);
    EXPECT_EQ(seen.signature_algorithm, 1);  // 3 is outside the enum: kept unknown
    // A refusing check gives "ERROR".
    Decode(v, Case("auth_response"), [](const SAuthResponse&) { return false; });
    // The same bytes gave "OK" with the accepting check, so the status follows the answer of the
    // check.
    EXPECT_EQ(v["status"].asString(), "ERROR");
}

TEST_F(CastMessages, OversizedBodyRefused) {
    // One byte over the limit, the smallest size that must be refused.
    std::string big(kMaxFrameBytes + 1, '\0');
    Json::Value v;
    EXPECT_EQ(Decode(v, big), kCastUndecodable);
    // A null pointer is refused even when the length claims 5 bytes, before anything is read
    // through it.
    EXPECT_EQ(DecodeCastMessage(v, nullptr, 5, {}), kCastUndecodable);
}

}  // namespace
