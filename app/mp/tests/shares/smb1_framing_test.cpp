// The SMB1 framing against hand-built streams, the share-list parser of the
// own SMB1 layer against NetrShareEnum stubs laid out as MS-SRVS and C706's
// NDR describe them, and its RAP server-list parsers against replies laid
// out as MS-RAP describes them (bad counts, pointers and strings included).

#include "shares/smb1_framing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shares/smb1_layer.h"

namespace ovix::mp::smb {
namespace {

using Bytes = std::vector<uint8_t>;

// A message as a server sends it: session header, SMB header, body.
Bytes Message(uint8_t command, uint32_t status, const Bytes& body) {
    const uint32_t length = 32 + static_cast<uint32_t>(body.size());
    Bytes m = {0,
               static_cast<uint8_t>(length >> 16),
               static_cast<uint8_t>(length >> 8),
               static_cast<uint8_t>(length),
               0xFF,
               'S',
               'M',
               'B',
               command,
               static_cast<uint8_t>(status),
               static_cast<uint8_t>(status >> 8),
               static_cast<uint8_t>(status >> 16),
               static_cast<uint8_t>(status >> 24)};
    m.resize(36, 0);
    m.insert(m.end(), body.begin(), body.end());
    return m;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(Smb1Framing, TheStreamBecomesWholeMessages) {
    const Bytes body = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const Bytes a = Message(0x72, 0, body);
    const Bytes b = Message(0x73, 0xC0000016, {});
    const Bytes keep_alive = {0x85, 0, 0, 0};
    struct Case {
        const char* name;
        std::vector<Bytes> chunks;
        std::vector<uint8_t> commands;  // delivered, in order
        std::vector<size_t> sizes;      // their body sizes
        bool broken;
    };
    const Bytes both = Cat({a, b});
    const Case cases[] = {
        {"a keep-alive, then a message", {Cat({keep_alive, a})}, {0x72}, {16}, false},
        {"a header split 10, 10, 20",
         {Bytes(a.begin(), a.begin() + 10), Bytes(a.begin() + 10, a.begin() + 20),
          Bytes(a.begin() + 20, a.begin() + 40), Bytes(a.begin() + 40, a.end())},
         {0x72},
         {16},
         false},
        {"an empty body (length 32)", {b}, {0x73}, {0}, false},
        {"two messages in one chunk", {both}, {0x72, 0x73}, {16, 0}, false},
        {"one byte at a time", {}, {0x72, 0x73}, {16, 0}, false},
        {"a session length of 20",
         {Bytes{0, 0, 0, 20, 0xFF, 'S', 'M', 'B', 0x72, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                0, 0, 0, 0,  0,    0,   0,   0,   0,    0, 0, 0, 0, 0, 0, 0, 0, 0}},
         {},
         {},
         true},
        {"no protocol tag", {Bytes{0, 0, 0, 40, 0xFE, 'S', 'M', 'B'}, Bytes(32, 0)}, {}, {}, true},
        {"a length past the limit",
         {Bytes{0, 0x7F, 0xFF, 0xFF, 0xFF, 'S', 'M', 'B'}, Bytes(40, 0)},
         {},
         {},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CProtocolSMBTCPD framing(7, 1);
        std::vector<Bytes> chunks = c.chunks;
        if (chunks.empty()) {
            for (uint8_t byte : both) chunks.push_back({byte});
        }
        bool ok = true;
        std::vector<uint8_t> commands;
        std::vector<size_t> sizes;
        for (size_t i = 0; i < chunks.size(); ++i) {
            ok = framing.OnReceive(chunks[i].data(), chunks[i].size()) && ok;
            // Nothing is delivered before the message is whole.
            if (i + 1 < chunks.size() && c.commands.size() == 1) {
                EXPECT_FALSE(framing.HasMessage());
            }
            while (framing.HasMessage()) {
                const auto m = framing.TakeMessage();
                commands.push_back(m.command);
                sizes.push_back(m.BodySize());
            }
        }
        EXPECT_EQ(!ok, c.broken);
        EXPECT_EQ(framing.Broken(), c.broken);
        EXPECT_EQ(commands, c.commands);
        EXPECT_EQ(sizes, c.sizes);
        if (!c.broken) {
            EXPECT_TRUE(framing.Idle());
        }
    }
}

TEST(Smb1Framing, TheStatusAndTheHeaderTemplateTravel) {
    CProtocolSMBTCPD framing(0x1234, 0xFFFE);
    const Bytes reply = Message(0x2E, 0xC0000011, {});
    ASSERT_TRUE(framing.OnReceive(reply.data(), reply.size()));
    ASSERT_TRUE(framing.HasMessage());
    EXPECT_EQ(framing.TakeMessage().status, 0xC0000011u);

    framing.SetTreeId(0x0102);
    framing.SetUserId(0x0304);
    const uint8_t body[] = {0, 0, 0};
    const Bytes out = framing.Frame(0x2B, body, sizeof body);
    ASSERT_EQ(out.size(), 39u);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ((out[1] << 16) | (out[2] << 8) | out[3], 35);
    EXPECT_EQ(Bytes(out.begin() + 4, out.begin() + 8), (Bytes{0xFF, 'S', 'M', 'B'}));
    EXPECT_EQ(out[8], 0x2B);
    EXPECT_EQ(out[13], 0x08);
    EXPECT_EQ(out[14] | (out[15] << 8), 0xC001);
    EXPECT_EQ(out[28] | (out[29] << 8), 0x0102);
    EXPECT_EQ(out[32] | (out[33] << 8), 0x0304);
    EXPECT_EQ(out[34] | (out[35] << 8), 0xFFFE);
    const uint32_t pid = framing.ProcessId();
    EXPECT_EQ(out[16] | (out[17] << 8), pid >> 16);
    EXPECT_EQ(out[30] | (out[31] << 8), pid & 0xFFFF);
}

TEST(Smb1Framing, TheProcessIdIsThomasWangsHashOfTheOwner) {
    // Worked through by hand from the published 64-to-32-bit hash.
    auto wang = [](uint64_t k) {
        k = (~k) + (k << 18);
        k = k ^ (k >> 31);
        k = k * 21;
        k = k ^ (k >> 11);
        k = k + (k << 6);
        k = k ^ (k >> 22);
        return static_cast<uint32_t>(k);
    };
    for (uint64_t owner : {0ull, 1ull, 0x1234ull, 0xFFFFFFFFFFFFFFFFull, 140234567890123ull}) {
        EXPECT_EQ(ProcessIdOfOwner(owner), wang(owner)) << owner;
    }
}

// ---- NetrShareEnum stubs ------------------------------------------------------------------

void Put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutString(Bytes& b, const std::string& text, bool terminate = true,
               uint32_t count_override = 0) {
    while (b.size() % 4 != 0) b.push_back(0);
    const uint32_t n = static_cast<uint32_t>(text.size() + (terminate ? 1 : 0));
    Put32(b, count_override != 0 ? count_override : n);
    Put32(b, 0);
    Put32(b, count_override != 0 ? count_override : n);
    for (char c : text) {
        b.push_back(static_cast<uint8_t>(c));
        b.push_back(0);
    }
    if (terminate) {
        b.push_back(0);
        b.push_back(0);
    }
}

struct SShare {
    std::string name;
    uint32_t type;
};

Bytes Stub(const std::vector<SShare>& shares, uint32_t max_override = 0) {
    Bytes b;
    Put32(b, 1);
    Put32(b, 1);
    Put32(b, 0x20000);
    Put32(b, static_cast<uint32_t>(shares.size()));
    Put32(b, 0x20004);
    Put32(b, max_override != 0 ? max_override : static_cast<uint32_t>(shares.size()));
    for (size_t i = 0; i < shares.size(); ++i) {
        Put32(b, 0x20008 + static_cast<uint32_t>(i));
        Put32(b, shares[i].type);
        Put32(b, 0x30008 + static_cast<uint32_t>(i));
    }
    for (const SShare& s : shares) {
        PutString(b, s.name);
        PutString(b, "a remark");
    }
    Put32(b, static_cast<uint32_t>(shares.size()));
    Put32(b, 0);
    Put32(b, 0);
    return b;
}

TEST(Smb1ShareList, DiskSharesInNaturalOrder) {
    std::vector<std::string> out;
    const Bytes stub = Stub({{"Music", 0},
                             {"C$", 0x80000000},
                             {"IPC$", 0x80000003},
                             {"ADMIN$", 0x80000000},
                             {"Disc 10", 0},
                             {"disc 9", 0},
                             {"Disc 1", 0},
                             {"printer", 1}});
    ASSERT_TRUE(ParseShareEnumStub(stub.data(), stub.size(), out));
    EXPECT_EQ(out, (std::vector<std::string>{"C$", "Disc 1", "disc 9", "Disc 10", "Music"}));
}

TEST(Smb1ShareList, BadCountsAndStringsFailOrStopWithoutReadingPast) {
    std::vector<std::string> out;
    // An NDR maximum count of 0xFFFFFFFF reserves nothing and fails.
    Bytes huge = Stub({{"music", 0}}, 0xFFFFFFFF);
    EXPECT_FALSE(ParseShareEnumStub(huge.data(), huge.size(), out));
    EXPECT_TRUE(out.empty());
    // More entries announced than the data holds: beyond bytes left / 12.
    Bytes more = Stub({{"music", 0}}, 1000);
    EXPECT_FALSE(ParseShareEnumStub(more.data(), more.size(), out));
    // A name without terminator at the very end: the name ends with the
    // data, the parse stops there, what was read before stays.
    Bytes tail;
    PutString(tail, "x", false, 0x7FFFFFFF);
    Bytes open_ended = Stub({{"alpha", 0}});
    open_ended.resize(open_ended.size() - 12);  // totals away
    open_ended.resize(open_ended.size() - 28);  // the remark away
    open_ended.insert(open_ended.end(), tail.begin(), tail.end());
    ASSERT_TRUE(ParseShareEnumStub(open_ended.data(), open_ended.size(), out));
    EXPECT_EQ(out, (std::vector<std::string>{"alpha"}));
    // Every prefix of a good stub parses or fails, never reads past it.
    const Bytes good = Stub({{"music", 0}, {"other9", 0}, {"other10", 0}});
    for (size_t n = 0; n <= good.size(); ++n) {
        Bytes prefix(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
        ParseShareEnumStub(prefix.data(), prefix.size(), out);
    }
    ASSERT_TRUE(ParseShareEnumStub(good.data(), good.size(), out));
    EXPECT_EQ(out, (std::vector<std::string>{"music", "other9", "other10"}));
}

TEST(Smb1ShareList, RapEntriesAreReadOnlyAsFarAsTheDataGoes) {
    auto entry = [](const char* name, uint16_t type) {
        Bytes e(20, 0);
        for (size_t i = 0; name[i] != '\0' && i < 13; ++i) e[i] = static_cast<uint8_t>(name[i]);
        e[14] = static_cast<uint8_t>(type);
        e[15] = static_cast<uint8_t>(type >> 8);
        return e;
    };
    const Bytes data = Cat({entry("other10", 0), entry("IPC$", 3), entry("music", 0),
                            entry("ADMIN$", 0), entry("thirteen-char", 0)});
    struct Case {
        uint16_t status;
        uint16_t count;
        size_t dataBytes;
        bool ok;
        std::vector<std::string> shares;
    };
    const Case cases[] = {
        {0, 5, data.size(), true, {"music", "other10", "thirteen-char"}},
        // More entries announced than carried: only the whole ones.
        {0, 500, data.size(), true, {"music", "other10", "thirteen-char"}},
        {0, 5, 59, true, {"other10"}},
        {0, 5, 0, true, {}},
        {2, 5, data.size(), false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        const Bytes params = {
            static_cast<uint8_t>(c.status),     0, 0, 0, static_cast<uint8_t>(c.count),
            static_cast<uint8_t>(c.count >> 8), 5, 0};
        std::vector<std::string> out;
        EXPECT_EQ(ParseRapShareEnum(params, Bytes(data.begin(), data.begin() + c.dataBytes), out),
                  c.ok);
        EXPECT_EQ(out, c.shares);
    }
    std::vector<std::string> out;
    EXPECT_FALSE(ParseRapShareEnum(Bytes{0, 0, 0}, data, out));
}

// A level-1 server entry of MS-RAP: the name in 16 bytes, the version
// bytes, the type and the comment's pointer.
Bytes ServerEntry(const std::string& name, uint8_t major, uint8_t minor, uint32_t type,
                  uint32_t comment) {
    Bytes e(26, 0);
    for (size_t i = 0; i < name.size() && i < 16; ++i) e[i] = static_cast<uint8_t>(name[i]);
    e[16] = major;
    e[17] = minor;
    for (int i = 0; i < 4; ++i) {
        e[18 + i] = static_cast<uint8_t>(type >> (8 * i));
        e[22 + i] = static_cast<uint8_t>(comment >> (8 * i));
    }
    return e;
}

TEST(Smb1ServerList, RapEntriesFollowOnlyPointersInsideTheData) {
    // Pointers count from the data's start plus the converter; the strings
    // sit after the four entries, at 104.
    constexpr uint32_t kConverter = 0x1000;
    const Bytes strings = {'M', 'u', 's', 'i', 'c', 0, 'c', 'a', 'f', 0xE9, 0, 'e', 'n', 'd'};
    const Bytes data = Cat({ServerEntry("NAS-2", 4, 9, 0x3, kConverter + 104),
                            ServerEntry("SIXTEEN-CHARS-XY", 6, 1, 0x51003, kConverter + 110),
                            ServerEntry("BELOW", 0, 0, 0x1, kConverter - 1),
                            ServerEntry("BEYOND", 0, 0, 0x1, kConverter + 200), strings});
    // The last string has no terminator: it ends with the data.
    const Bytes open_ended =
        Cat({ServerEntry("OPEN", 0, 0, 0x1, kConverter + 26 + 11),
             Bytes{'M', 'u', 's', 'i', 'c', 0, 'c', 'a', 'f', 0xE9, 0}, Bytes{'e', 'n', 'd'}});
    struct Case {
        const char* what;
        const Bytes& data;
        uint16_t count;
        size_t dataBytes;
        std::vector<std::pair<std::string, std::string>> servers;
    };
    const Case cases[] = {
        {"all four",
         data,
         4,
         data.size(),
         {{"NAS-2", "Music"}, {"SIXTEEN-CHARS-XY", "caf\xC3\xA9"}, {"BELOW", ""}, {"BEYOND", ""}}},
        {"more announced than carried",
         data,
         90,
         data.size(),
         {{"NAS-2", "Music"}, {"SIXTEEN-CHARS-XY", "caf\xC3\xA9"}, {"BELOW", ""}, {"BEYOND", ""}}},
        {"cut inside the second entry", data, 4, 51, {{"NAS-2", ""}}},
        {"none", data, 0, data.size(), {}},
        {"a string to the data's end", open_ended, 1, open_ended.size(), {{"OPEN", "end"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes params = {0,
                              0,
                              kConverter & 0xFF,
                              kConverter >> 8,
                              static_cast<uint8_t>(c.count),
                              static_cast<uint8_t>(c.count >> 8),
                              4,
                              0};
        std::vector<SRapServer> out;
        ASSERT_TRUE(
            ParseRapServerEnum(params, Bytes(c.data.begin(), c.data.begin() + c.dataBytes), out));
        std::vector<std::pair<std::string, std::string>> got;
        for (const SRapServer& e : out) got.emplace_back(e.name, e.comment);
        EXPECT_EQ(got, c.servers);
    }
    std::vector<SRapServer> out;
    ASSERT_TRUE(ParseRapServerEnum(Bytes{0, 0, 0, 0x10, 4, 0, 4, 0}, data, out));
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[1].major, 6);
    EXPECT_EQ(out[1].minor, 1);
    EXPECT_EQ(out[1].type, 0x51003u);
    EXPECT_FALSE(ParseRapServerEnum(Bytes{0, 0, 0}, data, out));
    EXPECT_TRUE(out.empty());

    // The server's own entry: one whole entry or nothing.
    SRapServerInfo info;
    const Bytes info_params = {0, 0, kConverter & 0xFF, kConverter >> 8, 40, 0};
    ASSERT_TRUE(ParseRapServerInfo(info_params, data, info));
    EXPECT_EQ(info.name, "NAS-2");
    EXPECT_EQ(info.comment, "Music");
    EXPECT_FALSE(ParseRapServerInfo(info_params, Bytes(data.begin(), data.begin() + 25), info));
    EXPECT_TRUE(info.name.empty());
    EXPECT_FALSE(ParseRapServerInfo(Bytes{0, 0, 0}, data, info));
}

TEST(Smb1Layer, AuthenticationNamesGiveTheirLevels) {
    struct Case {
        const char* name;
        int level;
    };
    for (const Case& c : {Case{"LM+NTLM", 4}, Case{"ntlm", 3}, Case{"Ntlm2", 6}, Case{"LM", 2},
                          Case{"plain", 1}, Case{"kerberos", 4}, Case{nullptr, 4}}) {
        EXPECT_EQ(CNatLayerSMB::LevelOfAuthName(c.name), c.level) << (c.name ? c.name : "null");
    }
}

}  // namespace
}  // namespace ovix::mp::smb
