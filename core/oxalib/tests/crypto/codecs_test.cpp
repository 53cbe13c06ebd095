// Hex and Base64 codecs against the RFC 4648 test vectors and the codecs' result rules.

#include <gtest/gtest.h>
#include <oxalib/oxacrypt/codecs.h>

#include <string>

namespace {

using oxacrypt::Base16;
using oxacrypt::Base64;
using oxacrypt::service::StatelessCodec;

// What one codec call produced. `size` is the codec's own in/out value after the call, so it can
// differ from the length of `out`, which is trimmed only on success.
struct Result {
    int code;
    std::int32_t size;
    std::string out;
};

// Makes one call with `capacity` as the incoming size. The buffer is prefilled with 0x7F so that a
// test can tell bytes the codec wrote from bytes it left alone.
Result run(StatelessCodec& codec, bool encode, const std::string& in, std::int32_t capacity) {
    std::string out(capacity > 0 ? capacity : 0, '\x7F');
    std::int32_t size = capacity;
    const int code = encode
                         ? codec.encode(out.data(), size, in.data(), static_cast<int>(in.size()))
                         : codec.decode(out.data(), size, in.data(), static_cast<int>(in.size()));
    // On failure the whole filler buffer is kept: three bytes hex-encoded into capacity 5 give
    // code 1 and size 6, and `out` stays five 0x7F characters. The range check also stops a
    // reported size from growing the string.
    if (code == 0 && size >= 0 && size <= capacity) out.resize(size);
    return {code, size, out};
}

// RFC 4648 section 10.
struct Vector {
    // `base16` is in upper case because the encoder's output is compared with it exactly.
    const char* plain;
    const char* base16;
    const char* base64;
};
constexpr Vector kRfc4648[] = {
    {"", "", ""},
    {"f", "66", "Zg=="},
    {"fo", "666F", "Zm8="},
    {"foo", "666F6F", "Zm9v"},
    {"foob", "666F6F62", "Zm9vYg=="},
    {"fooba", "666F6F6261", "Zm9vYmE="},
    {"foobar", "666F6F626172", "Zm9vYmFy"},
};

TEST(Codecs, Rfc4648VectorsBothWays) {
    Base16 hex;
    Base64 b64;
    for (const auto& v : kRfc4648) {
        SCOPED_TRACE(v.plain);
        auto r = run(hex, true, v.plain, 64);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out, v.base16);
        r = run(hex, false, v.base16, 64);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out, v.plain);
        // With size left at 64, `run` would hand back 64 filler characters, and the comparison
        // with an empty string would fail.
        if (*v.plain == '\0') continue;  // empty Base64 input leaves size untouched (below)
        r = run(b64, true, v.plain, 64);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out, v.base64);
        r = run(b64, false, v.base64, 64);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out, v.plain);
    }
}

TEST(Codecs, FamilyAndReset) {
    Base16 hex;
    Base64 b64;
    // The casts give both list elements one type; without them the braced list could not be
    // deduced from two different pointer types.
    for (StatelessCodec* c :
         {static_cast<StatelessCodec*>(&hex), static_cast<StatelessCodec*>(&b64)}) {
        EXPECT_EQ(c->kind(), 3);
        EXPECT_EQ(c->direction(), 0);
        c->reset();
    }
}

TEST(Base16, EncodeUpperCaseAndShortOutput) {
    Base16 hex;
    // The explicit length is needed because the first byte is zero, and a plain C string would end
    // there.
    const std::string bytes("\x00\xAB\xFF", 3);
    auto r = run(hex, true, bytes, 6);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "00ABFF");
    EXPECT_EQ(r.size, 6);

    // Three bytes need six characters. With room for five the call fails with 1 and puts the
    // needed size in `size`.
    r = run(hex, true, bytes, 5);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.size, 6);
    EXPECT_EQ(r.out, std::string(5, '\x7F'));  // nothing written
}

TEST(Base16, DecodeRules) {
    Base16 hex;
    // Bad digits do not make decoding fail: each full pair still yields one byte with code 0. In
    // "A." the digit A is not moved to the high half, so the byte is 0x0A and not 0xA0.
    struct Case {
        const char* text;
        std::string bytes;
    } cases[] = {
        {"00abFF", std::string("\x00\xAB\xFF", 3)},
        {"0G", std::string("\x00", 1)},  // first digit then a non-digit: the value of the first
        {"G0", std::string("\x00", 1)},  // non-digit first: 0
        {"A.", "\x0A"},
        {"ABC", "\xAB"},  // trailing odd character ignored
        {"zz7f", std::string("\x00\x7F", 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto r = run(hex, false, c.text, 16);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out, c.bytes);
        EXPECT_EQ(r.size, static_cast<std::int32_t>(c.bytes.size()));
    }
    // Four digits make two bytes, so capacity 1 fails and `size` reports 2.
    auto r = run(hex, false, "ABCD", 1);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.size, 2);
}

TEST(Base64, EncodeEmptyLeavesSizeAndShortOutput) {
    Base64 b64;
    char out[8];
    // 77 is only a marker, not the room in `out`; it shows that empty input returns before `size`
    // is set.
    std::int32_t size = 77;
    EXPECT_EQ(b64.encode(out, size, "", 0), 0);
    EXPECT_EQ(size, 77);

    auto r = run(b64, true, "abc", 3);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.size, 4);
    // Four bytes fill two groups of four characters. Capacity 8 is enough, so no room for a
    // terminating zero is asked for.
    r = run(b64, true, "abcd", 8);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "YWJjZA==");
}

TEST(Base64, DecodeNeededAndWrittenSizes) {
    Base64 b64;
    // `needed` is the room the decoder demands, which can exceed what it writes: "YWJjZA" asks for
    // 4 bytes but yields the 3 of its complete group.
    struct Case {
        const char* text;
        std::int32_t needed;
        std::string bytes;
    } cases[] = {
        {"YWJj", 3, "abc"},   {"YQ==", 2, "a"},
        {"YWI=", 2, "ab"},    {"YWJ", 2, ""},  // an incomplete final group gives nothing
        {"YWJjZA", 4, "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto r = run(b64, false, c.text, c.needed);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out, c.bytes);
        EXPECT_EQ(r.size, static_cast<std::int32_t>(c.bytes.size()));
        // One byte less is refused even where the result would fit: "YQ==" decodes to one byte,
        // yet capacity 1 gives code 1 and size 2.
        r = run(b64, false, c.text, c.needed - 1);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.size, c.needed);
    }
}

TEST(Base64, DecodeLineBreaksAndInvalidInput) {
    Base64 b64;
    // LF is skipped anywhere, CR only directly before LF. `text` is a std::string so that one case
    // can hold a zero byte, and `bytes` is compared only when the code is 0.
    struct Case {
        std::string text;
        int code;
        std::string bytes;
    } cases[] = {
        {"YW\r\nJj", 0, "abc"},
        {"YW\nJj\n", 0, "abc"},
        {"YW\rJj", 2, ""},
        {"YWJj\r", 2, ""},  // CR in the last position
        {"YW Jj", 2, ""},
        {"YQ==Y", 2, ""},
        {"Y===", 2, ""},
        {"YW\x80j", 2, ""},
        {"YW-j", 2, ""},  // URL-safe alphabet is not this one
        {std::string("YW\0j", 4), 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto r = run(b64, false, c.text, 16);
        EXPECT_EQ(r.code, c.code);
        if (c.code == 0) {
            EXPECT_EQ(r.out, c.bytes);
        }
    }
    // Nothing to decode: result 0 and size untouched.
    for (const char* text : {"", "\r\n", "\n\n"}) {
        std::int32_t size = 55;
        char out[4];
        EXPECT_EQ(
            b64.decode(out, size, text, static_cast<int>(std::char_traits<char>::length(text))), 0);
        EXPECT_EQ(size, 55);
    }
}

TEST(Base64, RoundTripAllByteValuesAndLengths) {
    Base64 b64;
    std::string data;
    // 7919 is odd, so the first 256 products give every byte value exactly once; the other 44
    // repeat.
    for (int i = 0; i < 300; ++i) data.push_back(static_cast<char>((i * 7919) & 0xFF));
    // Steps of 7 move the length by one modulo 3 (1, 8, 15 leave 1, 2, 0), so all three padding
    // forms occur.
    for (std::size_t n = 1; n <= data.size(); n += 7) {
        auto enc = run(b64, true, data.substr(0, n), 1024);
        ASSERT_EQ(enc.code, 0);
        auto dec = run(b64, false, enc.out, 1024);
        ASSERT_EQ(dec.code, 0);
        EXPECT_EQ(dec.out, data.substr(0, n));
    }
}

TEST(Codecs, NegativeLengthsAreHandled) {
    Base16 hex;
    Base64 b64;
    char out[4];
    // `size` is set again before each call because the codec may have changed it. A negative
    // length is an error (2) when encoding but counts as empty when decoding: Base16 then stores
    // 0, while Base64 leaves the 4 in place.
    std::int32_t size = 4;
    EXPECT_EQ(hex.encode(out, size, "ab", -1), 2);
    size = 4;
    EXPECT_EQ(hex.decode(out, size, "ab", -1), 0);
    EXPECT_EQ(size, 0);
    size = 4;
    EXPECT_EQ(b64.encode(out, size, "ab", -1), 2);
    size = 4;
    EXPECT_EQ(b64.decode(out, size, "ab", -1), 0);
    EXPECT_EQ(size, 4);
}

}  // namespace
