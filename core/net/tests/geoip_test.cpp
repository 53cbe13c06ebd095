// The IP-to-country table on small tables written here, against a plain reference lookup;
// damaged tables.

#include "ovixnet/geoip.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <oxalib/module.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "ovixnet/module.h"

using namespace ovix::net;

namespace {

std::string Line(uint32_t first, uint32_t last, const char* code, const char* country) {
    char a[16], b[16];
    const uint32_t fa = htonl(first), la = htonl(last);
    inet_ntop(AF_INET, &fa, a, sizeof a);
    inet_ntop(AF_INET, &la, b, sizeof b);
    char line[256];
    std::snprintf(line, sizeof line, "\"%s\",\"%s\",\"%u\",\"%u\",\"%s\",\"%s\"\n", a, b, first,
                  last, code, country);
    return line;
}

// Returns null when the instance cannot be created. The caller ends the object's life with
// Destroy.
IGeoIp* Make() {
    ovix::SIdRecord id{kClassGeoIp, 1, kModuleId};
    void* out = nullptr;
    return CreateInstance(&id, &out) == 0 ? static_cast<IGeoIp*>(out) : nullptr;
}

// A memory file of the core module over `text`.
ovix::IFile* MemoryFile(const std::string& text) {
    ovix::SIdRecord id{ovix::ovixcore::kClassFileMemoryStatic, 1, ovix::ovixcore::kModuleId};
    void* out = nullptr;
    if (CreateInstance(&id, &out) != 0) return nullptr;
    auto* f = static_cast<ovix::IFile*>(out);
    ovix::SFileMemoryArgs args{
        48,          1,      nullptr, 0, reinterpret_cast<uint8_t*>(const_cast<char*>(text.data())),
        text.size(), nullptr};
    // A file that does not open is released here, so callers get either an open file or null.
    if (f->Open(&args, "rb", ovix::kFileSeekable) != 0) {
        f->Release();
        return nullptr;
    }
    return f;
}

// Gives the two-letter code on success and an empty string on any failure, with the answer itself
// in `code`. Lookup has to write the terminator as well, since `out` starts without one.
std::string Code(IGeoIp* g, const char* ip, uint32_t* code) {
    char out[3] = {'x', 'x', 'x'};
    *code = g->Lookup(out, Address(ip));
    return *code == 0 ? std::string(out) : std::string();
}

const std::string kTable = Line(16777216, 16777471, "AU", "Australia") +
                           Line(16777472, 16778239, "CN", "China") +
                           Line(16778496, 16779263, "JP", "Japan");

TEST(NetGeoIp, LookupsOnASmallTable) {
    IGeoIp* g = Make();
    ASSERT_NE(g, nullptr);
    ovix::IFile* f = MemoryFile(kTable);
    ASSERT_EQ(g->Load(f), 0u);  // releases the file
    struct Case {
        const char* ip;
        uint32_t code;
        const char* country;
    } cases[] = {
        {"1.0.0.7", 0, "AU"},
        {"1.0.0.0", 0, "AU"},
        {"1.0.0.255", 0, "AU"},
        {"1.0.2.9", 0, "CN"},
        {"1.0.1.0", 0, "CN"},
        {"0.255.255.255", 0, "??"},
        {"0.0.0.0", 0, "??"},
        {"1.0.4.0", 0, "??"},
        {"1.0.3.255", 0, "CN"},
        {"1.0.5.0", 0, "JP"},
        {"1.0.7.255", 0, "JP"},
        {"1.0.8.0", 8, nullptr},
        {"255.255.255.255", 8, nullptr},
    };
    for (const Case& c : cases) {
        uint32_t code = 99;
        const std::string got = Code(g, c.ip, &code);
        EXPECT_EQ(code, c.code) << c.ip;
        if (c.country) {
            EXPECT_EQ(got, c.country) << c.ip;
        }
    }
    char out[3];
    // An IPv6 address and an empty one are refused with 7, unlike null pointers, which answer 3.
    EXPECT_EQ(g->Lookup(out, Address("::1")), 7u);
    EXPECT_EQ(g->Lookup(out, Address()), 7u);
    EXPECT_EQ(g->LookupIPv4(nullptr, nullptr), 3u);
    const uint32_t net = htonl(16777300);
    EXPECT_EQ(g->LookupIPv4(out, &net), 0u);
    EXPECT_STREQ(out, "AU");
    g->Destroy();
}

TEST(NetGeoIp, FilesAndTheirFailures) {
    IGeoIp* g = Make();
    EXPECT_EQ(g->LoadFile(nullptr), 3u);
    EXPECT_EQ(g->LoadFile("/nonexistent/GeoIPCountryWhois.csv"), 8u);
    EXPECT_EQ(g->Load(nullptr), 3u);
    // mkstemp replaces the X characters in place, so the path must be a writable array and not a
    // pointer to a literal.
    char path[] = "/tmp/ovix-geoip-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_NE(fd, -1);
    EXPECT_EQ(g->LoadFile(path), 3u);  // zero bytes
    // A last line without its line feed is not read: only AU is loaded.
    const std::string cn = Line(16777472, 16778239, "CN", "China");
    const std::string cut =
        Line(16777216, 16777471, "AU", "Australia") + cn.substr(0, cn.size() - 1);
    ASSERT_EQ(::write(fd, cut.data(), cut.size()), static_cast<ssize_t>(cut.size()));
    ::close(fd);
    EXPECT_EQ(g->LoadFile(path), 0u);
    uint32_t code = 0;
    EXPECT_EQ(Code(g, "1.0.0.7", &code), "AU");
    // The returned text is of no interest here: with CN left out, the address lies above the last
    // loaded range, hence 8.
    Code(g, "1.0.2.9", &code);
    EXPECT_EQ(code, 8u);
    ::unlink(path);
    // Text without a single line: 1, and the caller still owns the file.
    ovix::IFile* f = MemoryFile("no table here\n");
    EXPECT_EQ(g->Load(f), 1u);
    EXPECT_TRUE(f->IsOpen());
    f->Release();
    g->Destroy();
}

// A plain reference: the first range whose last address is at or above the address, with
// "??" between ranges and below the first.
struct Range {
    uint32_t first, last;
    std::string code;
};
std::string Reference(const std::vector<Range>& ranges, uint32_t a) {
    for (const Range& r : ranges) {
        if (a > r.last) continue;
        return a >= r.first ? r.code : "??";
    }
    return "";
}

TEST(NetGeoIp, RandomTablesAgreeWithAPlainReference) {
    std::mt19937 rng(77);
    const char* codes[] = {"DE", "FR", "US", "BR", "NZ"};
    for (int t = 0; t < 20; ++t) {
        std::vector<Range> ranges;
        std::string text;
        uint32_t next = 1 + (rng() % 1000);
        for (int i = 0; i < 50; ++i) {
            if (rng() % 2) next += 1 + rng() % 500;  // a gap
            // The addition can be zero, so ranges of a single address occur too.
            const uint32_t last = next + rng() % 10000;
            ranges.push_back({next, last, codes[rng() % 5]});
            // The country name holds a comma inside its quotes, which must not be taken for a
            // field border.
            text += Line(next, last, ranges.back().code.c_str(), "Somewhere, Else");
            next = last + 1;
        }
        IGeoIp* g = Make();
        ASSERT_EQ(g->Load(MemoryFile(text)), 0u);
        for (int k = 0; k < 500; ++k) {
            // The last range ends at next - 1, so the draw reaches up to 1000 addresses past the
            // table and covers the answer 8 as well.
            const uint32_t a = rng() % (next + 1000);
            char out[3] = {};
            const uint32_t net = htonl(a);
            const uint32_t code = g->LookupIPv4(out, &net);
            const std::string want = Reference(ranges, a);
            EXPECT_EQ(code, want.empty() ? 8u : 0u) << a;
            if (!want.empty()) {
                EXPECT_EQ(std::string(out), want) << a;
            }
        }
        g->Destroy();
    }
}

TEST(NetGeoIp, DamagedTablesAreReadWithoutCrashing) {
    const std::string good = kTable;
    country_ip table;
    // Tries every prefix, from the empty text to the whole table. One table object serves all
    // calls, so each parse must replace what the one before it left.
    for (size_t n = 0; n <= good.size(); ++n) table.parse(good.substr(0, n));
    for (size_t bit = 0; bit < good.size() * 8; ++bit) {
        std::string flipped = good;
        flipped[bit / 8] = static_cast<char>(flipped[bit / 8] ^ (1 << (bit % 8)));
        table.parse(flipped);
        // The probes are the lowest address, the start of AU, an address in the gap of the
        // undamaged table, and the highest address. Their results depend on the damage and are not
        // compared.
        for (uint32_t a : {0u, 16777216u, 16778300u, 0xFFFFFFFFu}) table.lookup(a);
    }
    // Lines whose fields run into the next line, numbers beyond 32 bits, reversed ranges and
    // a range at 0.0.0.0 are skipped or kept without a wrapping gap entry.
    table.parse("\"a\",\"b\"\n\"x\",\"y\",\"1\",\"2\",\"AU\",\"A\"\n");
    EXPECT_EQ(table.size(), 1u);  // only the second line: a range that follows 0 without a gap
    table.parse("\"a\",\"b\",\"99999999999\",\"99999999999\",\"AU\",\"A\"\n");
    EXPECT_FALSE(table.loaded());
    // A range whose last address is below its first is dropped, which leaves the table empty.
    table.parse("\"a\",\"b\",\"20\",\"10\",\"AU\",\"A\"\n");
    EXPECT_FALSE(table.loaded());
    table.parse("\"a\",\"b\",\"0\",\"10\",\"ZZ\",\"A\"\n");
    EXPECT_EQ(table.size(), 1u);
    // A gap entry below a range starting at 0 would end at 0 - 1, which wraps to 0xFFFFFFFF. This
    // lookup would then find it instead of nothing.
    EXPECT_EQ(table.lookup(0xFFFFFFFFu), nullptr);
    table.parse("\"a\",\"b\",\"5\",\"10\",\"\n");  // the code would run past the line
    EXPECT_FALSE(table.loaded());
}

}  // namespace
