// Multicast DNS: the question datagram, the answer parser on hand-built and damaged datagrams.

#include "ovixnet/mdns.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace ovix::net;
using Bytes = std::vector<uint8_t>;

namespace {

// Writes DNS messages for the tests.
struct Message {
    Bytes b;
    // Writes the 12-byte header. The counts are taken as given and not compared with the records
    // added later, so a test that adds a record has to raise the matching count itself.
    Message(uint16_t id, uint16_t flags, uint16_t qd, uint16_t an, uint16_t ns, uint16_t ar) {
        for (uint16_t v : {id, flags, qd, an, ns, ar}) u16(v);
    }
    // DNS numbers are big-endian: 0x1234 becomes 0x12, 0x34.
    void u16(uint16_t v) {
        b.push_back(static_cast<uint8_t>(v >> 8));
        b.push_back(static_cast<uint8_t>(v));
    }
    // Writes each label behind its length and ends with a zero byte: "a.local" gives 1 a 5 local
    // 0, nine bytes. A final dot adds no empty label, because start then equals the size and the
    // loop ends. Labels must stay within 63 bytes, as the two top bits of a length byte mark a
    // pointer.
    void name(const std::string& text) {
        size_t start = 0;
        while (start < text.size()) {
            size_t dot = text.find('.', start);
            if (dot == std::string::npos) dot = text.size();
            b.push_back(static_cast<uint8_t>(dot - start));
            b.insert(b.end(), text.begin() + static_cast<long>(start),
                     text.begin() + static_cast<long>(dot));
            start = dot + 1;
        }
        b.push_back(0);
    }
    // The fixed fields are class 1 and a 32-bit lifetime of 120 seconds, written as two halves.
    // The owner is spelled out in full; tests that need a compressed one append the bytes by hand.
    void record(const std::string& owner, uint16_t type, const Bytes& data) {
        name(owner);
        u16(type);
        u16(1);
        u16(0);
        u16(120);
        u16(static_cast<uint16_t>(data.size()));
        b.insert(b.end(), data.begin(), data.end());
    }
};

// Borrows the label writer of Message; the clear removes the 12 header bytes that the constructor
// has already written.
Bytes NameBytes(const std::string& text) {
    Message m(0, 0, 0, 0, 0, 0);
    m.b.clear();
    m.name(text);
    return m.b;
}

// Priority and weight come first, two zero bytes each, then the port: 8009 is 0x1F49 and becomes
// 0x1F, 0x49.
Bytes Srv(uint16_t port, const std::string& target) {
    Bytes d = {0, 0, 0, 0, static_cast<uint8_t>(port >> 8), static_cast<uint8_t>(port)};
    Bytes t = NameBytes(target);
    d.insert(d.end(), t.begin(), t.end());
    return d;
}

// The length has one byte, so a string may have at most 255 bytes; 300 would be written as 44 and
// shift everything after it.
Bytes Txt(const std::vector<std::string>& strings) {
    Bytes d;
    for (const std::string& s : strings) {
        d.push_back(static_cast<uint8_t>(s.size()));
        d.insert(d.end(), s.begin(), s.end());
    }
    return d;
}

// Has no final dot, while names in the results end with one, so expected names add it.
const char* kCast = "_googlecast._tcp.local";

// A typical answer: PTR in the answers, SRV, TXT and A as additional records.
Bytes CastAnswer(const std::string& instance, uint16_t port, const Bytes& ipv4) {
    // The flags 0x8400 mark an authoritative response. One answer and three additional records
    // match the four record calls below.
    Message m(0, 0x8400, 0, 1, 0, 3);
    m.record(kCast, mdns::kTypePTR, NameBytes(instance + "." + kCast));
    m.record(instance + "." + kCast, mdns::kTypeSRV, Srv(port, "host.local"));
    m.record(instance + "." + kCast, mdns::kTypeTXT, Txt({"fn=" + instance, "md=Chromecast"}));
    m.record("host.local", mdns::kTypeA, ipv4);
    return m.b;
}

TEST(NetMdns, QueryDatagramBytes) {
    uint8_t out[64];
    const uint8_t expected[40] = {0x00, 0x01, 0,   0,   0,   1,   0,    0,    0,    0,
                                  0,    0,    11,  '_', 'g', 'o', 'o',  'g',  'l',  'e',
                                  'c',  'a',  's', 't', 4,   '_', 't',  'c',  'p',  5,
                                  'l',  'o',  'c', 'a', 'l', 0,   0x00, 0x0C, 0x80, 0x01};
    // The size is 12 for the header, 12 + 5 + 6 + 1 = 24 for the three labels and the closing
    // zero, and 4 for type and class, 40 in all.
    ASSERT_EQ(mdns::BuildQuery(out, sizeof out, 1, kCast, true), 40u);
    EXPECT_EQ(Bytes(out, out + 40), Bytes(expected, expected + 40));
    // A final "." changes nothing; port 5353 asks for a multicast answer (class 1).
    ASSERT_EQ(mdns::BuildQuery(out, sizeof out, 0x1234, "_googlecast._tcp.local.", false), 40u);
    EXPECT_EQ(out[0], 0x12);
    EXPECT_EQ(out[1], 0x34);
    EXPECT_EQ(out[38], 0x00);
    EXPECT_EQ(out[39], 0x01);
    // Exactly room for the name and the four bytes after it, and one byte less.
    EXPECT_EQ(mdns::BuildQuery(out, 40, 1, kCast, true), 40u);
    // A buffer that is too small gives 0, not a shortened question, and so does a null name.
    EXPECT_EQ(mdns::BuildQuery(out, 39, 1, kCast, true), 0u);
    EXPECT_EQ(mdns::BuildQuery(out, sizeof out, 1, nullptr, true), 0u);
}

TEST(NetMdns, OneAnswerWithAdditionalRecordsGivesOneResult) {
    mdns::Results res;
    const Address sender("10.0.0.5:5353");
    const Bytes d = CastAnswer("Kitchen", 8009, {10, 0, 0, 5});
    // The return value counts the records walked, 1 + 3 here, not the results; only the PTR record
    // makes an item.
    EXPECT_EQ(mdns::ParseDatagram(d.data(), d.size(), sender, kCast, &res), 4);
    ASSERT_EQ(res.items.size(), 1u);
    const auto& r = *res.items[0];
    EXPECT_STREQ(r.name, "Kitchen._googlecast._tcp.local.");
    EXPECT_EQ(r.port, 8009);
    EXPECT_EQ(r.sender, sender);
    // The A record belongs to host.local and not to the instance, yet its address has to end up in
    // the instance's result.
    EXPECT_STREQ(r.ipv4.ip_text(), "10.0.0.5");
    ASSERT_EQ(r.txt_count, 2);
    EXPECT_STREQ(r.txt[0].key, "fn");
    EXPECT_STREQ(r.txt[0].value, "Kitchen");
    EXPECT_STREQ(r.txt[1].key, "md");
}

TEST(NetMdns, AnswersAreMatchedToTheQuestion) {
    mdns::Results res;
    const Address a("10.0.0.5:5353"), b("10.0.0.6:5353");
    Bytes d = CastAnswer("Kitchen", 8009, {10, 0, 0, 5});
    mdns::ParseDatagram(d.data(), d.size(), a, kCast, &res);
    // The same Results goes into each call, so answers of several responders add up: Hall becomes
    // item 1 behind Kitchen.
    d = CastAnswer("Hall", 8010, {10, 0, 0, 6});
    mdns::ParseDatagram(d.data(), d.size(), b, "_GoogleCast._TCP.local.", &res);  // case ignored
    ASSERT_EQ(res.items.size(), 2u);
    EXPECT_EQ(res.items[1]->port, 8010);
    EXPECT_EQ(res.items[1]->sender, b);

    // A question (QR clear) is not parsed, whatever it holds.
    Bytes q = CastAnswer("Spoof", 1, {1, 2, 3, 4});
    // Clears the top bit of the flags, 0x84 to 0x04, which turns the otherwise good answer into a
    // question.
    q[2] &= 0x7F;
    EXPECT_EQ(mdns::ParseDatagram(q.data(), q.size(), a, kCast, &res), 0);
    // A response for another service, or loose records without a PTR answer, start nothing.
    Message other(0, 0x8400, 0, 2, 0, 0);
    other.record("_ipp._tcp.local", mdns::kTypePTR, NameBytes("Printer._ipp._tcp.local"));
    other.record("Printer._ipp._tcp.local", mdns::kTypeSRV, Srv(631, "p.local"));
    // Both records are walked and counted although neither belongs to the question; res stays as
    // it was.
    EXPECT_EQ(mdns::ParseDatagram(other.b.data(), other.b.size(), a, kCast, &res), 2);
    Message loose(0, 0x8400, 0, 1, 0, 1);
    loose.record("x.local", mdns::kTypeA, {9, 9, 9, 9});
    loose.record("x.local", mdns::kTypeSRV, Srv(1, "x.local"));
    mdns::ParseDatagram(loose.b.data(), loose.b.size(), a, kCast, &res);
    EXPECT_EQ(res.items.size(), 2u);
    // The loose SRV record carried port 1; the old 8009 shows that it was not written into an
    // earlier result either.
    EXPECT_EQ(res.items[0]->port, 8009);
}

TEST(NetMdns, TwoInstancesInOneDatagramAndShortRecords) {
    Message m(0, 0x8400, 0, 6, 0, 0);
    m.record(kCast, mdns::kTypePTR, NameBytes(std::string("A.") + kCast));
    m.record(std::string("A.") + kCast, mdns::kTypeSRV, Srv(1000, "a.local"));
    m.record("a.local", mdns::kTypeA, {1, 2, 3});  // wrong length: 0.0.0.0
    m.record(kCast, mdns::kTypePTR, NameBytes(std::string("B.") + kCast));
    m.record(std::string("B.") + kCast, mdns::kTypeSRV, {0, 0, 0, 0, 0x07});  // short: port 0
    m.record("b.local", mdns::kTypeAAAA, {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
    mdns::Results res;
    // The two records with short data still count, giving 6: their length fields are true, so the
    // walk finds the next record and only the value falls back to zero.
    EXPECT_EQ(mdns::ParseDatagram(m.b.data(), m.b.size(), Address("10.1.1.1:5353"), kCast, &res),
              6);
    ASSERT_EQ(res.items.size(), 2u);
    EXPECT_EQ(res.items[0]->port, 1000);
    EXPECT_STREQ(res.items[0]->ipv4.ip_text(), "0.0.0.0");
    EXPECT_EQ(res.items[1]->port, 0);
    EXPECT_STREQ(res.items[1]->ipv6.ip_text(), "fe80::1");
}

// One responder for two services: both PTRs first, then each one's records
// as additional ones, the second service's before the first's. Each record
// goes to the service its owner name names.
TEST(NetMdns, RecordsOfTwoServicesGoToTheServiceTheyName) {
    Message m(0, 0x8400, 0, 2, 0, 6);
    m.record(kCast, mdns::kTypePTR, NameBytes(std::string("Kitchen.") + kCast));
    m.record(kCast, mdns::kTypePTR, NameBytes(std::string("Hall.") + kCast));
    m.record(std::string("Hall.") + kCast, mdns::kTypeSRV, Srv(8010, "hall.local"));
    m.record(std::string("Hall.") + kCast, mdns::kTypeTXT, Txt({"fn=Hall"}));
    m.record("hall.local", mdns::kTypeA, {10, 0, 0, 2});
    // The owner is in capitals on purpose: it must match Kitchen without regard to case, while the
    // result keeps the spelling of its PTR record.
    m.record(std::string("KITCHEN.") + kCast, mdns::kTypeSRV, Srv(8009, "kitchen.local"));
    m.record(std::string("Kitchen.") + kCast, mdns::kTypeTXT, Txt({"fn=Kitchen"}));
    m.record("kitchen.local", mdns::kTypeA, {10, 0, 0, 3});
    mdns::Results res;
    EXPECT_EQ(mdns::ParseDatagram(m.b.data(), m.b.size(), Address("10.1.1.1:5353"), kCast, &res),
              8);
    ASSERT_EQ(res.items.size(), 2u);
    // Results stand in the order of the PTR records, not in that of the additional ones, so
    // Kitchen is first although Hall's records came earlier.
    const auto& kitchen = *res.items[0];
    const auto& hall = *res.items[1];
    EXPECT_EQ(std::string(kitchen.name), std::string("Kitchen.") + kCast + ".");
    EXPECT_EQ(kitchen.port, 8009);
    EXPECT_STREQ(kitchen.ipv4.ip_text(), "10.0.0.3");
    ASSERT_EQ(kitchen.txt_count, 1);
    EXPECT_STREQ(kitchen.txt[0].value, "Kitchen");
    EXPECT_EQ(hall.port, 8010);
    EXPECT_STREQ(hall.ipv4.ip_text(), "10.0.0.2");
    ASSERT_EQ(hall.txt_count, 1);
    EXPECT_STREQ(hall.txt[0].value, "Hall");
}

TEST(NetMdns, TxtStringsAreKeptByTheirRules) {
    IMdnsService::SResult r;
    // Of the eight strings five are kept; the empty one, the one with a control character in its
    // key and the one with an empty key are dropped. The explicit length 7 carries the zero byte
    // into "nul=a\0b". The last string is 250 characters without "=", so it is one long key.
    const Bytes d = Txt({"fn=Kitchen", "", "averylongkey=v", "bad\x01key=x", "=novalue", "flag",
                         std::string("nul=a\0b", 7), std::string(300 > 255 ? 250 : 0, 'v')});
    mdns::ParseTxt(d.data(), d.size(), &r);
    ASSERT_EQ(r.txt_count, 5);
    EXPECT_STREQ(r.txt[0].key, "fn");
    EXPECT_STREQ(r.txt[0].value, "Kitchen");
    EXPECT_STREQ(r.txt[1].key, "averylong");  // 9 characters kept
    EXPECT_STREQ(r.txt[1].value, "v");
    EXPECT_STREQ(r.txt[2].key, "flag");
    EXPECT_STREQ(r.txt[2].value, "");
    EXPECT_STREQ(r.txt[3].key, "nul");
    EXPECT_STREQ(r.txt[3].value, "a");  // stops at a zero byte
    // The 250-character key is cut to 9 like the shorter one above.
    EXPECT_EQ(std::strlen(r.txt[4].key), 9u);
    // A length byte that runs past the end stops the walk.
    const Bytes cut = {3, 'a', '=', 'b', 9, 'x'};
    // "a=b" is whole, then a length of 9 meets a single byte. The same r is used again, so the
    // count of 1 also shows that ParseTxt starts afresh and doesn't add to the five from before.
    mdns::ParseTxt(cut.data(), cut.size(), &r);
    EXPECT_EQ(r.txt_count, 1);
    // At most 128 strings.
    std::vector<std::string> many(200, "k=v");
    const Bytes lots = Txt(many);
    mdns::ParseTxt(lots.data(), lots.size(), &r);
    EXPECT_EQ(r.txt_count, 128);
}

TEST(NetMdns, CompressedNamesAndPointerLoops) {
    // "x" then a pointer to offset 0 ("x" again): a loop through a label ends at 65 labels.
    const Bytes loop_via_label = {1, 'x', 0xC0, 0x00};
    char out[300];
    size_t next = 0;
    EXPECT_FALSE(
        mdns::DecodeName(loop_via_label.data(), loop_via_label.size(), 0, out, sizeof out, &next));
    // This pointer leads to itself without passing a label, so a limit on labels alone would never
    // end it.
    const Bytes self = {0xC0, 0x00};
    EXPECT_FALSE(mdns::DecodeName(self.data(), self.size(), 0, out, sizeof out, &next));
    // Offset 16 in a datagram of two bytes.
    const Bytes outside = {0xC0, 0x10};
    EXPECT_FALSE(mdns::DecodeName(outside.data(), outside.size(), 0, out, sizeof out, &next));
    // A good pointer: "b" + pointer to "a.local" at offset 0.
    Bytes good = NameBytes("a.local");
    // The second name starts here, at offset 9. Decoding jumps back to offset 0, but next must be
    // 13, just behind the pointer, or the reader of a record would go on in the wrong place.
    const size_t at = good.size();
    good.insert(good.end(), {1, 'b', 0xC0, 0x00});
    ASSERT_TRUE(mdns::DecodeName(good.data(), good.size(), at, out, sizeof out, &next));
    EXPECT_STREQ(out, "b.a.local.");
    EXPECT_EQ(next, good.size());
    // 16 pointers in a row to reach a label are followed, 17 are not.
    for (int hops : {16, 17}) {
        Bytes chain = {1, 'z', 0};
        for (int i = 0; i < hops; ++i) {
            // The target is worked out before the two pushes: the first pointer goes to the label
            // at 0, each later one to the pointer before it. Pointers sit at 3, 5, 7 and so on,
            // and decoding starts at the last, so reaching "z" takes exactly hops jumps.
            const size_t target = i == 0 ? 0 : chain.size() - 2;
            chain.push_back(static_cast<uint8_t>(0xC0 | (target >> 8)));
            chain.push_back(static_cast<uint8_t>(target));
        }
        EXPECT_EQ(
            mdns::DecodeName(chain.data(), chain.size(), chain.size() - 2, out, sizeof out, &next),
            hops == 16)
            << hops;
    }
    // A name longer than 256 bytes is refused.
    std::string long_name;
    // Each label of 60 is within the limit of 63, so it is the total, 5 * 61 = 305 characters,
    // that has to be refused.
    for (int i = 0; i < 5; ++i) {
        long_name.append(60, 'a');
        long_name.push_back('.');
    }
    const Bytes lb = NameBytes(long_name);
    EXPECT_FALSE(mdns::DecodeName(lb.data(), lb.size(), 0, out, sizeof out, &next));
}

// Damaged datagrams: every truncation, every single bit flip and random bytes are refused or
// parsed without reading outside the datagram (the sanitizer build checks the reads).
TEST(NetMdns, DamagedDatagramsNeverCrash) {
    // Puts something in all four sections, so that the damage below can hit a question, a
    // compressed name, an authority record and additional records. The counts must match what is
    // appended.
    Message m(0, 0x8400, 1, 2, 1, 2);
    m.name(kCast);
    m.u16(12);
    m.u16(1);
    m.record(kCast, mdns::kTypePTR, NameBytes(std::string("K.") + kCast));
    // The second answer's owner is compressed to the question's name.
    m.b.insert(m.b.end(), {0xC0, 12});
    // Written by hand because record() can't compress. Offset 12 is the first byte after the
    // header, where the question's name stands; the data is label L and the same pointer, 4 bytes
    // in all.
    m.u16(mdns::kTypePTR);
    m.u16(1);
    m.u16(0);
    m.u16(120);
    m.u16(4);
    m.b.insert(m.b.end(), {1, 'L', 0xC0, 12});
    m.record("ns.local", 2, NameBytes("ns.local"));
    m.record(std::string("K.") + kCast, mdns::kTypeSRV, Srv(8009, "k.local"));
    m.record(std::string("K.") + kCast, mdns::kTypeTXT, Txt({"fn=K", "id=1"}));
    const Bytes good = m.b;
    {
        mdns::Results res;
        // Two answers, one authority and two additional records give 5; the question is not
        // counted.
        EXPECT_EQ(
            mdns::ParseDatagram(good.data(), good.size(), Address("1.2.3.4:5353"), kCast, &res), 5);
        ASSERT_EQ(res.items.size(), 2u);
        EXPECT_STREQ(res.items[1]->name, "L._googlecast._tcp.local.");
        // The additional records name K, so they fill K's result, not the
        // current one.
        EXPECT_EQ(res.items[0]->port, 8009);
        EXPECT_EQ(res.items[1]->port, 0);
    }
    // A length of 0 is included, so an empty datagram is tried as well. How many records survive
    // depends on the cut, so only the number of results is bounded.
    for (size_t n = 0; n < good.size(); ++n) {
        Bytes cut(good.begin(), good.begin() + static_cast<long>(n));
        mdns::Results res;
        mdns::ParseDatagram(cut.data(), cut.size(), Address("1.2.3.4:5353"), kCast, &res);
        EXPECT_LE(res.items.size(), 2u);
    }
    for (size_t bit = 0; bit < good.size() * 8; ++bit) {
        Bytes flipped = good;
        // Walks through each bit once: bit 13, for example, is bit 5 of byte 1.
        flipped[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        mdns::Results res;
        mdns::ParseDatagram(flipped.data(), flipped.size(), Address("1.2.3.4:5353"), kCast, &res);
    }
    // The fixed seed gives the same sequence in each run, so a failure can be repeated.
    std::mt19937 rng(1234);
    for (int i = 0; i < 20000; ++i) {
        Bytes junk = good;
        const int edits = 1 + static_cast<int>(rng() % 8);
        for (int e = 0; e < edits; ++e) junk[rng() % junk.size()] = static_cast<uint8_t>(rng());
        // Sets the response bit again after the edits, as a datagram taken for a question would be
        // refused at once and test nothing further. It has to come before the resize, which may
        // leave fewer than three bytes.
        junk[2] |= 0x80;
        // The + 1 lets the full length occur too, not only shortened ones.
        junk.resize(rng() % (junk.size() + 1));
        mdns::Results res;
        mdns::ParseDatagram(junk.data(), junk.size(), Address("1.2.3.4:5353"), kCast, &res);
    }
}

}  // namespace
