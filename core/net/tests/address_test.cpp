// Addresses, the address-text parser, classification and subnets (checked against Python's
// ipaddress module), the net string object, interfaces and the module's create entry.

#include "ovixnet/address.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <string>

#include "ovixnet/compress.h"
#include "ovixnet/interfaces.h"
#include "ovixnet/module.h"
#include "ovixnet/string.h"

using namespace ovix::net;

namespace {

// Returns what the command printed to standard output, or an empty string if it could not be
// started. The exit status is not looked at, so a failing command shows up as missing output.
std::string RunCommand(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (p == nullptr) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
    return out;
}

// Each row goes into a fresh Address. The rows fix that http, https, ftp and ssh supply a port,
// that a written port wins over the scheme's, and that rtsp gives 0. A port too large keeps its
// low 16 bits: 70000 becomes 4464. A refused text leaves the family at -1.
TEST(NetAddressText, ParsesAsTheTableSays) {
    struct Case {
        const char* text;
        uint32_t result;  // of set_text
        int32_t family;
        uint16_t port;
        uint32_t scope;
        const char* ip;
    } cases[] = {
        {"192.168.1.10:8080", 0, 0, 8080, 0, "192.168.1.10"},
        {"  10.0.0.1  ", 0, 0, 0, 0, "10.0.0.1"},
        {"[fe80::1%+4]:80", 0, 1, 80, 4, "fe80::1"},
        {"[fe80::1%4]:8080", 0, 1, 8080, 4, "fe80::1"},  // the printed form reads back
        {"[FE80:0:0::1]", 0, 1, 0, 0, "fe80::1"},
        {"[::1]", 0, 1, 0, 0, "::1"},
        {"fe80::1", 0, 1, 0, 0, "fe80::1"},
        {"http://10.1.1.1/path", 3, -1, 0, 0, nullptr},  // a host followed by a path stays one host
        {"http://10.1.1.1", 0, 0, 80, 0, "10.1.1.1"},
        {"https://10.1.1.1", 0, 0, 443, 0, "10.1.1.1"},
        {"ftp://10.1.1.1", 0, 0, 21, 0, "10.1.1.1"},
        {"ssh://10.1.1.1", 0, 0, 22, 0, "10.1.1.1"},
        {"http://10.1.1.1:8000", 0, 0, 8000, 0, "10.1.1.1"},
        {"rtsp://10.1.1.1", 0, 0, 0, 0, "10.1.1.1"},
        {"10.1.1.1:", 0, 0, 0, 0, "10.1.1.1"},
        {"10.1.1.1:80/x", 0, 0, 80, 0, "10.1.1.1"},
        {"10.1.1.1:70000", 0, 0, 70000 & 0xFFFF, 0, "10.1.1.1"},
        {"::ffff:1.2.3.4", 3, -1, 0, 0, nullptr},  // guessed IPv4 from its last separator
        {"[fe80::1", 3, -1, 0, 0, nullptr},
        {"media.local", 3, -1, 0, 0, nullptr},
        {"010.1.1.1", 3, -1, 0, 0, nullptr},  // no leading zeros
        {"1.2.3", 3, -1, 0, 0, nullptr},
        {"", 3, -1, 0, 0, nullptr},
        {"[]:80", 3, -1, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Address a;
        EXPECT_EQ(a.set_text(c.text), c.result);
        EXPECT_EQ(a.family(), c.family);
        // After a refusal there is no port, scope or text to compare.
        if (c.result == 0 && c.ip != nullptr) {
            EXPECT_EQ(a.port(), c.port);
            EXPECT_EQ(a.scope(), c.scope);
            EXPECT_STREQ(a.ip_text(), c.ip);
        }
    }
    Address a;
    EXPECT_EQ(a.set_text(nullptr), 3u);
}

TEST(NetAddressText, PrintsAndReadsBackTheSameAddress) {
    // The fixed seed gives the same addresses on each run, so a failure can be repeated.
    std::mt19937 rng(5);
    for (int i = 0; i < 2000; ++i) {
        uint8_t bytes[16] = {};
        // Even rounds make IPv4 addresses, odd ones IPv6.
        const int32_t family = i % 2;
        for (int k = 0; k < (family == 0 ? 4 : 16); ++k) bytes[k] = static_cast<uint8_t>(rng());
        // Clears bytes 2 to 9, four whole groups, so that the shortening to :: is exercised.
        if (family == 1 && i % 4 == 1) std::memset(bytes + 2, 0, 8);  // runs of zero groups
        if (family == 1 && (bytes[0] == 0 && bytes[1] == 0)) bytes[0] = 0x20;  // not ::ffff:v4
        const uint16_t port = static_cast<uint16_t>(rng());
        const uint32_t scope = family == 1 ? rng() % 3 : 0;
        Address a(family, bytes, port, scope);
        Address b(a.to_string('%'));
        SCOPED_TRACE(a.to_string('%'));
        ASSERT_TRUE(b.is_valid());
        EXPECT_EQ(b.family(), family);
        EXPECT_EQ(b.port(), port);
        EXPECT_EQ(b.scope(), scope);
        // Compares 16 bytes for IPv4 as well, so raw() must hold zeros after the first four.
        EXPECT_EQ(std::memcmp(b.raw(), bytes, 16), 0);
        EXPECT_EQ(a.key(), b.key());
        // The numeric text agrees with the C library's.
        char lib[64];
        inet_ntop(family == 0 ? AF_INET : AF_INET6, bytes, lib, sizeof lib);
        EXPECT_STREQ(a.ip_text(), lib);
    }
}

TEST(NetAddressText, FormattingAndCopies) {
    Address unset;
    // An address that was never set still prints, has key and hash 0 and equals another unset one.
    EXPECT_STREQ(unset.to_string(), "[]:0");
    EXPECT_EQ(unset.key(), 0u);
    EXPECT_EQ(unset.hash(), 0u);
    Address unset2;
    EXPECT_TRUE(unset == unset2);

    Address a("[fe80::1%+4]:8080");
    EXPECT_STREQ(a.to_string('%'), "[fe80::1%4]:8080");
    Address v4("192.168.1.5:80");
    EXPECT_STREQ(v4.to_string(), "[192.168.1.5]:80");
    char buf[17];
    // 17 bytes hold the 16 characters and the terminator.
    EXPECT_EQ(v4.to_text(buf, sizeof buf), 0u);
    char exact[16];  // the text is 16 characters: no room for the terminator
    EXPECT_EQ(v4.to_text(exact, sizeof exact), 11u);
    // The short buffer still gets a terminated text, cut to 15 characters, along with the error
    // 11.
    EXPECT_STREQ(exact, "[192.168.1.5]:8");
    EXPECT_EQ(v4.to_text(nullptr, 4), 3u);

    // Scope ids differ: equal by fields, unequal once both keys are known.
    Address s1("[fe80::1%+1]:5"), s2("[fe80::1%+2]:5");
    EXPECT_TRUE(s1 == s2);
    // Called for the effect and not the value: the same comparison gives another answer
    // afterwards.
    s1.key();
    s2.key();
    EXPECT_FALSE(s1 == s2);

    // A null source gives an unset address.
    Address copy(&v4), none(static_cast<const Address*>(nullptr));
    EXPECT_TRUE(copy == v4);
    EXPECT_FALSE(none.is_valid());
    // The copy must be independent: the new port shows in its text while v4 keeps 80.
    copy.set_port(81);
    EXPECT_STREQ(copy.to_string(), "[192.168.1.5]:81");
    EXPECT_STREQ(v4.to_string(), "[192.168.1.5]:80");
    // set_host takes the host alone; the 99 is ignored and port 80 stays.
    EXPECT_EQ(v4.set_host("10.0.0.1:99"), 0u);
    EXPECT_EQ(v4.port(), 80);
    EXPECT_EQ(v4.set(5, nullptr, 0, 0), 22u);

    sockaddr_in6 in6{};
    in6.sin6_family = AF_INET6;
    in6.sin6_port = htons(443);
    in6.sin6_scope_id = 3;
    inet_pton(AF_INET6, "fe80::2", &in6.sin6_addr);
    Address from6(reinterpret_cast<sockaddr*>(&in6), sizeof in6);
    EXPECT_STREQ(from6.to_string(), "[fe80::2%3]:443");
    Address bad;
    // 20 bytes are fewer than a sockaddr_in6 needs, so the length is refused although the family
    // is right.
    EXPECT_EQ(bad.set_sockaddr(reinterpret_cast<sockaddr*>(&in6), 20), 3u);
    sockaddr_storage ss{};
    ss.ss_family = AF_UNIX;
    EXPECT_EQ(bad.set_sockaddr(reinterpret_cast<sockaddr*>(&ss), sizeof ss), 15u);
    // 16 bytes would do for a sockaddr_in but not for this IPv6 address; the result is 11, as for
    // a short text buffer.
    socklen_t len = 16;
    EXPECT_EQ(from6.get_sockaddr(reinterpret_cast<sockaddr*>(&ss), &len), 11u);
    len = sizeof ss;
    // There is room this time, but an unset address has no family to write.
    EXPECT_EQ(unset.get_sockaddr(reinterpret_cast<sockaddr*>(&ss), &len), 15u);
}

TEST(NetAddressText, ParseTextChangesNoAddress) {
    // The odd starting values of family and scope show that parse_text really writes its outputs.
    int32_t family = -5;
    CString host;
    uint16_t port = 0;
    uint32_t scope = 9;
    EXPECT_EQ(Address::parse_text("http://example.org/x", &family, &host, &port, &scope), 0u);
    // The path stays part of the host, which is why set_text refuses such a URL while the parser
    // accepts it.
    EXPECT_STREQ(host.c_str(), "example.org/x");
    EXPECT_EQ(port, 80);
    EXPECT_EQ(scope, 0u);
    EXPECT_EQ(family, 0);
    EXPECT_EQ(Address::parse_text(nullptr, &family, &host, &port, &scope), 3u);
    // The parser answers 1 for an unclosed bracket; set_text turns the same mistake into 3 and
    // Resolve into 15.
    EXPECT_EQ(Address::parse_text("[x", &family, &host, &port, &scope), 1u);
}

TEST(NetAddressClass, ClassifiesAsTheTableSays) {
    struct Case {
        const char* text;
        uint32_t bits;
    } cases[] = {
        {"127.0.0.1", 0x06},       {"169.254.1.1", 0x42},     {"255.255.255.255", 0x10},
        {"224.0.0.251", 0x20},     {"239.255.255.250", 0x20}, {"10.2.3.4", 0x02},
        {"172.16.0.1", 0x02},      {"172.31.255.1", 0x02},    {"172.32.0.1", 0x00},
        {"192.168.0.1", 0x02},     {"0.1.2.3", 0x02},         {"8.8.8.8", 0x00},
        {"223.255.255.255", 0x00}, {"240.0.0.1", 0x00},       {"[::1]", 0x06},
        {"[fd00::1]", 0x02},       {"[fe80::1]", 0x40},       {"[febf::1]", 0x40},
        {"[fec0::1]", 0x00},       {"[ff02::fb]", 0x20},      {"[2001:db8::1]", 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Address a(c.text);
        ASSERT_TRUE(a.is_valid());
        EXPECT_EQ(a.classify(), c.bits);
    }
    // The bytes are those of a private IPv4 address, but family 7 is unknown, so the answer is
    // false.
    EXPECT_FALSE(IsPrivateAddress(7, Address("10.0.0.1").raw()));
}

TEST(NetAddressSubnet, ParsesAsTheTableSays) {
    struct Case {
        const char* text;
        uint32_t result;
        const char* address;
        const char* mask;
    } cases[] = {
        {"192.168.1.77/24", 0, "192.168.1.0", "255.255.255.0"},
        {"10.1.2.3/255.255.0.0", 0, "10.1.0.0", "255.255.0.0"},
        {"10.0.0.0/8", 0, "10.0.0.0", "255.0.0.0"},
        {"fe80::1234/10", 0, "fe80::", "ffc0::"},
        {"10.0.0.0", 3, nullptr, nullptr},
        {"", 15, nullptr, nullptr},
        {"host.example/8", 15, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SSubnet s;
        EXPECT_EQ(ParseSubnet(&s, c.text), c.result);
        if (c.result != 0) {
            // A failed parse must leave the family at -1.
            EXPECT_EQ(s.family, -1);
            continue;
        }
        // The subnet holds raw bytes; wrapping them in an Address gives text to compare.
        Address a(s.family, s.address, 0, 0), m(s.family, s.mask, 0, 0);
        EXPECT_STREQ(a.ip_text(), c.address);
        EXPECT_STREQ(m.ip_text(), c.mask);
    }
    SSubnet s;
    EXPECT_EQ(ParseSubnet(&s, nullptr), 3u);
}

// Compares ParseSubnet with Python's ipaddress on 300 random subnets. One Python process handles
// the whole list and prints a network and a mask per input, in the order of the arguments.
TEST(NetAddressSubnet, AgreesWithPythonIpaddressForContiguousMasks) {
    std::mt19937 rng_engine(11);
    auto rng = [&] { return static_cast<unsigned>(rng_engine()); };
    std::ostringstream script, expected_in;
    std::vector<std::string> inputs;
    for (int i = 0; i < 300; ++i) {
        char text[96];
        if (i % 2 == 0) {
            // The prefix runs from 0 to 32, and for IPv6 below from 0 to 128, so both extremes can
            // occur. C++ does not fix the order in which these arguments are evaluated, but the
            // comparison uses the recorded text and holds either way.
            std::snprintf(text, sizeof text, "%u.%u.%u.%u/%u", rng() % 256, rng() % 256,
                          rng() % 256, rng() % 256, rng() % 33);
        } else {
            uint8_t b[16];
            for (auto& x : b) x = static_cast<uint8_t>(rng());
            char ip[64];
            inet_ntop(AF_INET6, b, ip, sizeof ip);
            std::snprintf(text, sizeof text, "%s/%u", ip, rng() % 129);
        }
        inputs.push_back(text);
    }
    std::string args;
    // Single quotes are enough, as the inputs consist of hex digits, dots, colons and a slash.
    for (const auto& in : inputs) args += " '" + in + "'";
    // strict=False makes Python clear the host bits, as ParseSubnet does, where it would otherwise
    // raise an error.
    const std::string out = RunCommand(
        "python3 -c 'import ipaddress,sys\n"
        "for a in sys.argv[1:]:\n"
        " n=ipaddress.ip_network(a,strict=False); print(n.network_address, n.netmask)'" +
        args);
    std::istringstream lines(out);
    for (const auto& in : inputs) {
        SCOPED_TRACE(in);
        std::string net, mask;
        // Stops the test when the output runs out, for instance because python3 could not be run.
        ASSERT_TRUE(lines >> net >> mask);
        SSubnet s;
        ASSERT_EQ(ParseSubnet(&s, in.c_str()), 0u);
        Address a(s.family, s.address, 0, 0), m(s.family, s.mask, 0, 0);
        EXPECT_EQ(a.ip_text(), net);
        EXPECT_EQ(m.ip_text(), mask);
    }
}

TEST(NetAddressResolve, ResolvesLocalhostAndRefusesBadText) {
    Address a;
    SResult r = a.Resolve(-1, 0, "localhost:8080");
    ASSERT_EQ(r.code, 0u);
    EXPECT_TRUE(a.is_valid());
    EXPECT_EQ(a.port(), 8080);
    EXPECT_EQ(a.classify() & kClassLoopback, kClassLoopback);
    EXPECT_EQ(a.Resolve(-1, 0, nullptr).code, 3u);
    EXPECT_EQ(a.Resolve(-1, 0, "[fe80::1").code, 15u);
    // The top-level domain invalid is reserved and has no hosts, so this lookup is expected to
    // fail. The system's error number and a text must come along with code 1.
    r = a.Resolve(0, 0, "name.invalid");
    EXPECT_EQ(r.code, 1u);
    EXPECT_NE(r.system_code, 0);
    EXPECT_STRNE(r.text, "");
    Address unset;
    CString name;
    EXPECT_EQ(unset.reverse_lookup(&name), 15u);
    char host[256];
    EXPECT_TRUE(ReadHostName(host, sizeof host));
    EXPECT_FALSE(ReadHostName(nullptr, 4));
}

TEST(NetAddressCache, RecordsAreRecycled) {
    // Earlier tests leave records behind; the counts below need an empty cache.
    Address::ClearCache();
    { Address a("1.2.3.4"), b("5.6.7.8"); }
    // Both addresses ended with the block above and left their records in the cache; making c
    // takes one out again.
    EXPECT_EQ(Address::CacheSize(), 2u);
    Address c;
    EXPECT_EQ(Address::CacheSize(), 1u);
    EXPECT_FALSE(c.is_valid());  // a recycled record comes back unset
    EXPECT_STREQ(c.ip_text(), "");
}

TEST(NetString, FormatsOnTheStackOrInAnAllocatedBuffer) {
    CString s;
    EXPECT_EQ(s.length(), 0u);
    EXPECT_TRUE(s.empty());
    // A fresh string has a null c_str(), not an empty text.
    EXPECT_EQ(s.c_str(), nullptr);
    s.assign("");
    EXPECT_TRUE(s.empty());
    // The limit lies between these lengths: 2046 characters are formatted on the stack, 2047 in an
    // allocated buffer, and the text must come out whole in both cases.
    const std::string a2046(2046, 'a'), a2047(2047, 'a');
    s.format("%s", a2046.c_str());
    EXPECT_TRUE(s.last_format_on_stack());
    EXPECT_EQ(std::string(s.c_str()), a2046);
    s.format("%s", a2047.c_str());
    EXPECT_FALSE(s.last_format_on_stack());
    EXPECT_EQ(std::string(s.c_str()), a2047);
    s.assign("abc");
    s.append("def");
    EXPECT_STREQ(s.c_str(), "abcdef");
    s.assign("xyz", 2);
    EXPECT_STREQ(s.c_str(), "xy");
    // A null format empties the string instead of keeping the earlier "xy".
    s.format(nullptr);
    EXPECT_TRUE(s.empty());
}

TEST(NetInterfaces, LoopbackIsListedUpWithItsAddress) {
    InterfaceList list;
    ASSERT_EQ(ListInterfaces(&list), 0u);
    bool found = false;
    for (InterfaceRecord* r : list) {
        // Other interfaces depend on the machine, so just the loopback is checked.
        if ((r->flags & kIfLoopback) == 0) continue;
        found = true;
        EXPECT_TRUE(r->flags & kIfUp);
        EXPECT_GT(r->mtu, 0u);
        EXPECT_NE(r->ipv4_index, 0);
        EXPECT_EQ(r->ipv4_kinds & kClassLoopback, kClassLoopback);
        // The records' addresses are looked up by Address::key().
        EXPECT_EQ(r->addresses.count(Address("127.0.0.1").key()), 1u);
    }
    // Without this the test would pass on a list that has no loopback.
    EXPECT_TRUE(found);
    FreeInterfaceList(&list);
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_NE(InterfaceIndexOf(reinterpret_cast<sockaddr*>(&in)), 0);
    EXPECT_TRUE(IsInterfaceUp("127.0.0.1"));
    EXPECT_FALSE(IsInterfaceUp("203.0.113.77"));
    EXPECT_EQ(ListInterfaces(nullptr), 3u);
}

TEST(NetCollections, AddRemoveIterateAndClone) {
    ovix::SIdRecord id{kClassAddressCollection, 1, kModuleId};
    void* out = nullptr;
    ASSERT_EQ(CreateInstance(&id, &out), 0u);
    auto* c = static_cast<IAddressCollection*>(out);
    EXPECT_FALSE(c->First());
    // Cloning an empty collection must give an empty collection and not null.
    IAddressCollection* empty_clone = c->Clone();
    ASSERT_NE(empty_clone, nullptr);
    EXPECT_EQ(empty_clone->GetCount(), 0u);
    empty_clone->Release();
    Address a("1.1.1.1"), b("2.2.2.2"), d("3.3.3.3");
    // Add returns the new count; failures of Add and RemoveAt give 0xFFFFFFFF.
    EXPECT_EQ(c->Add(&a), 1u);
    EXPECT_EQ(c->Add(&b), 2u);
    EXPECT_EQ(c->Add(&d), 3u);
    EXPECT_EQ(c->Add(nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(c->RemoveAt(5), 0xFFFFFFFFu);
    std::vector<std::string> seen;
    for (bool more = c->First(); more; more = c->Next()) seen.push_back(c->Current()->ip_text());
    EXPECT_EQ(seen, (std::vector<std::string>{"1.1.1.1", "2.2.2.2", "3.3.3.3"}));
    // Stepping on past the end stays false, and there is no current item.
    EXPECT_FALSE(c->Next());
    EXPECT_EQ(c->Current(), nullptr);
    IAddressCollection* copy = c->Clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetCount(), 3u);
    // The result is the index removed and not the count, which is 2 now. The last item moves down
    // to index 1.
    EXPECT_EQ(c->RemoveAt(1), 1u);
    EXPECT_STREQ(c->GetAt(1)->ip_text(), "3.3.3.3");
    c->Clear();
    EXPECT_EQ(c->GetCount(), 0u);
    c->Add(&a);
    EXPECT_EQ(c->RemoveAt(0), 0u);
    // The clone keeps its three items after the original was cleared and refilled.
    EXPECT_STREQ(copy->GetAt(2)->ip_text(), "3.3.3.3");
    copy->Release();
    c->Release();
}

TEST(NetModule, CreateEntryAndCountedStart) {
    void* out = nullptr;
    ovix::SIdRecord core{kClassDevice, 1, 0x35c2ab5b};
    // The id names the core module, so CreateInstance forwards the call and hands back that
    // module's own code.
    EXPECT_EQ(CreateInstance(&core, &out), 8u);  // the core module refuses the class
    ovix::SIdRecord v2{kClassDevice, 2, kModuleId};
    EXPECT_EQ(CreateInstance(&v2, &out), 3u);
    ovix::SIdRecord unknown{0x12345678, 1, kModuleId};
    EXPECT_EQ(CreateInstance(&unknown, &out), 3u);
    // The missing out pointer is tested first, so the result is 4 although version 2 would be
    // refused as well.
    EXPECT_EQ(CreateInstance(&v2, nullptr), 4u);
    for (uint32_t cls : {kClassCompressZlib, kClassCompressHuffVit}) {
        ovix::SIdRecord id{cls, 1, kModuleId};
        out = nullptr;
        ASSERT_EQ(CreateInstance(&id, &out), 0u);
        // The pointer was handed out as void, so it has to be cast to the interface of its class
        // before the release.
        static_cast<ICompress*>(out)->Release();
    }
    ovix::SIdRecord coll{kClassInterfaceCollection, 1, kModuleId};
    ASSERT_EQ(CreateInstance(&coll, &out), 0u);
    static_cast<IInterfaceCollection*>(out)->Release();

    struct Sink {
        std::vector<std::pair<int, std::string>> lines;
    } sink;
    SModuleConfig cfg;
    // A lambda without captures converts to a plain function pointer, so the sink travels through
    // log_user. It must live until the last Exit.
    cfg.log = [](int32_t level, const char* text, void* user) {
        static_cast<Sink*>(user)->lines.emplace_back(level, text);
    };
    cfg.log_user = &sink;
    cfg.reserved2 = 0x0202;
    // A wrong structure size is refused and does not count as a start.
    EXPECT_EQ(Init(&cfg, 40), 3u);
    EXPECT_EQ(InitCount(), 0u);
    EXPECT_EQ(Init(&cfg, sizeof cfg), 0u);
    // Starts are counted: two need two Exit calls, and a third Exit returns 9.
    EXPECT_EQ(Init(&cfg, sizeof cfg), 0u);
    // The log line has the same limit as CString: 2046 characters fit on the stack, 2047 do not.
    LogLine(2, "%s", std::string(2046, 'x').c_str());
    EXPECT_TRUE(LastLogLineOnStack());
    LogLine(0, "%s", std::string(2047, 'y').c_str());
    EXPECT_FALSE(LastLogLineOnStack());
    LogLine(3, "dropped by the forwarder");
    LogLine(5, "dropped: level above 4");
    // Levels 2 and 0 arrive, 3 and 5 do not. The assert stops the test before the indexing below
    // could run past the end.
    ASSERT_EQ(sink.lines.size(), 2u);
    EXPECT_EQ(sink.lines[0].first, 2);
    EXPECT_EQ(sink.lines[1].second, std::string(2047, 'y'));
    EXPECT_EQ(Exit(), 0u);
    EXPECT_EQ(InitCount(), 1u);
    EXPECT_EQ(Exit(), 0u);
    EXPECT_EQ(Exit(), 9u);
}

}  // namespace
