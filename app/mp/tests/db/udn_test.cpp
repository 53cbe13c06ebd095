// The device UDN: HMAC-MD5 against RFC 2202's vectors and the openssl program,
// the text layout against the digest openssl prints, and a UDN made by the
// open against OpenSSL's HMAC over every time the making could have read.
#include "db/udn.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/time.h>

#include <cstdio>
#include <string>

#include "db/db.h"
#include "db_test_support.h"

namespace ovix::mp {
namespace {

using test_support::DbFolderTest;
using test_support::Query;
using test_support::WriteFile;

// Two digits per byte, high half first: 0x0b gives "0b". Lower case is part of the contract, as
// the result is compared directly with the digests of the RFC and the text openssl prints.
std::string Hex(const std::uint8_t* bytes, std::size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

std::string Repeat(char c, std::size_t n) { return std::string(n, c); }

// Reads digits in pairs, so "0102" gives the bytes 1 and 2; a last odd digit is dropped, and
// std::stoi throws on a pair that does not begin with a hex digit.
std::string Unhex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

TEST(UdnHmac, MatchesTheVectorsOfRfc2202) {
    struct Vector {
        std::string key, data, digest;
    };
    // The MD5 block is 64 bytes, so the keys of 4, 16 and 25 bytes are padded, while the 80-byte
    // keys must be hashed first. The last message, 73 bytes long, also spills into a second block.
    const Vector vectors[] = {
        {Repeat('\x0b', 16), "Hi There", "9294727a3638bb1c13f48ef8158bfc9d"},
        {"Jefe", "what do ya want for nothing?", "750c783e6ab0b503eaa86e310a5db738"},
        {Repeat('\xaa', 16), Repeat('\xdd', 50), "56be34521d144c88dbb8c733f0e8b3f6"},
        {Unhex("0102030405060708090a0b0c0d0e0f10111213141516171819"), Repeat('\xcd', 50),
         "697eaf0aca3a3aea3a75164746ffaa79"},
        {Repeat('\x0c', 16), "Test With Truncation", "56461ef2342edc00f9bab995690efd4c"},
        {Repeat('\xaa', 80), "Test Using Larger Than Block-Size Key - Hash Key First",
         "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
        {Repeat('\xaa', 80),
         "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         "6f630fad67cda0ee1fb1f562db3aa53e"},
    };
    for (const Vector& v : vectors) {
        const db::Md5Digest d =
            db::HmacMd5(v.key.data(), v.key.size(), v.data.data(), v.data.size());
        EXPECT_EQ(Hex(d.data(), d.size()), v.digest) << v.data;
    }
}

// The digest of `bytes` keyed with the UDN key, as the openssl program gives it.
std::string OpensslHmac(const std::string& dir, const std::string& bytes) {
    // The message travels in a file because it holds raw bytes, zeros among them, which a shell
    // argument cannot carry.
    const std::string file = dir + "/udn-message";
    WriteFile(file, bytes);
    // With stderr joined to the output, a failed run returns its error text, which then shows up
    // in the failed comparison.
    const std::string out = test_support::ShellOutput(
        "openssl dgst -md5 -mac HMAC -macopt hexkey:" +
        Hex(db::kUdnHmacKey.data(), db::kUdnHmacKey.size()) + " '" + file + "' 2>&1");
    // "HMAC-MD5(<file>)= <hex>"
    const std::size_t at = out.rfind("= ");
    // The last "= " is taken, so one inside the folder's path does no harm. The 32 digits are the
    // 16 bytes of an MD5 digest and leave the newline behind.
    return at == std::string::npos ? out : out.substr(at + 2, 32);
}

// The UDN layout built from the hex digest by hand: bytes 3 2 1 0, 5 4,
// 7 6, then 8 to 15, upper case.
std::string LayoutFromHex(const std::string& hex) {
    // Needs the full 32 digits: substr throws once its start lies beyond the end of the text.
    auto byte = [&](int i) { return hex.substr(2 * i, 2); };
    // The digest 00112233445566778899aabbccddeeff becomes 33221100-5544-7766-8899-AABBCCDDEEFF.
    std::string text = byte(3) + byte(2) + byte(1) + byte(0) + "-" + byte(5) + byte(4) + "-" +
                       byte(7) + byte(6) + "-" + byte(8) + byte(9) + "-";
    for (int i = 10; i < 16; ++i) text += byte(i);
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

class UdnTest : public DbFolderTest {};

TEST_F(UdnTest, DigestAndTextAgreeWithTheOpensslProgram) {
    struct Case {
        std::string identity;
        std::int64_t seconds, microseconds;
    };
    // The empty identity leaves only the eight time bytes to be hashed; the last case has bytes
    // above 0x7F and the highest microsecond a second can hold.
    const Case cases[] = {
        {"test-device", 1766050000, 123456},
        {"", 0, 0},
        {"\xc3\xa9t\xc3\xa9-phone/7", 2000000000, 999999},
    };
    for (const Case& c : cases) {
        // For the first case: 1766050000 + 11644473600 = 13410523600 s, which makes
        // 134105236001234560 units with the 123456 microseconds added.
        const std::uint64_t count = db::UdnTimeCount(c.seconds, c.microseconds);
        // 100 ns units since 1601: the Unix epoch lies 11644473600 s later.
        EXPECT_EQ(count, (static_cast<std::uint64_t>(c.seconds) + 11644473600ull) * 10000000ull +
                             static_cast<std::uint64_t>(c.microseconds) * 10ull);
        std::string message = c.identity;
        // The count follows the identity as eight bytes, lowest first, with no separator; the cast
        // keeps the low 8 bits of each shift.
        for (int i = 0; i < 8; ++i) message += static_cast<char>(count >> (8 * i));
        const std::string reference = OpensslHmac(dir_, message);
        const db::Md5Digest digest = db::MakeUdnDigest(c.identity, count);
        EXPECT_EQ(Hex(digest.data(), digest.size()), reference);
        EXPECT_EQ(db::FormatUdn(digest), LayoutFromHex(reference));
    }
}

TEST_F(UdnTest, TheOpenMakesAUdnFromTheIdentityAndTheTime) {
    host_.identity = "kestrov-test-identity";
    // The two readings must enclose the open: the search below covers only the times between them.
    timeval before{}, after{};
    ::gettimeofday(&before, nullptr);
    CDb db;
    ASSERT_TRUE(db.Open());
    ::gettimeofday(&after, nullptr);
    const std::string udn = db.GetDeviceUdn();
    // 32 digits and 4 dashes. Fatal when wrong, as the cuts further down rely on fixed positions.
    ASSERT_EQ(udn.size(), 36u);
    EXPECT_EQ(Query(dir_, DbPath(),
                    "SELECT json_extract(data, '$.udn') FROM settings WHERE name = 'SETTING__UDN'"),
              udn + "\n");
    // OpenSSL's HMAC over every microsecond the making could have read.
    bool found = false;
    // Whole microseconds in 64 bits, both ends included. An open that takes 50 ms costs at most
    // 50001 digests.
    const std::int64_t first = before.tv_sec * 1000000ll + before.tv_usec;
    const std::int64_t last = after.tv_sec * 1000000ll + after.tv_usec;
    for (std::int64_t us = first; us <= last && !found; ++us) {
        // Worked out here without UdnTimeCount, so that a mistake in that function cannot cancel
        // itself out.
        const std::uint64_t count =
            (static_cast<std::uint64_t>(us / 1000000) + 11644473600ull) * 10000000ull +
            static_cast<std::uint64_t>(us % 1000000) * 10ull;
        std::string message = host_.identity;
        for (int i = 0; i < 8; ++i) message += static_cast<char>(count >> (8 * i));
        unsigned char out[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        HMAC(EVP_md5(), db::kUdnHmacKey.data(), static_cast<int>(db::kUdnHmacKey.size()),
             reinterpret_cast<const unsigned char*>(message.data()), message.size(), out, &length);
        // Overwritten on every pass; the loop condition stops at the first match, so a later miss
        // cannot undo it.
        found = LayoutFromHex(Hex(out, length)) == udn;
    }
    EXPECT_TRUE(found) << udn;
    std::array<std::uint8_t, 16> raw{};
    // The dashes stand at 8, 13, 18 and 23, so the pieces between them join into 32 digits, or 16
    // bytes.
    const std::string bytes = Unhex(udn.substr(0, 8) + udn.substr(9, 4) + udn.substr(14, 4) +
                                    udn.substr(19, 4) + udn.substr(24, 12));
    // Undoes the text layout: the first printed byte is number 3 of the digest, the fifth is
    // number 5. From byte 8 on, the order is the same in both.
    const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    for (int i = 0; i < 16; ++i) raw[order[i]] = static_cast<std::uint8_t>(bytes[i]);
    EXPECT_EQ(db.GetDeviceUdnRaw(), raw);
}

}  // namespace
}  // namespace ovix::mp
