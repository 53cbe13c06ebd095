// Ciphers and digests by name: the name table, argument checks, published vectors, and the
// mode behaviour that framings rely on (OFB restarts per call, RC4 and CFB run on).

#include "ovixnet/crypt.h"

#include <gtest/gtest.h>
#include <oxalib/oxacrypt/arc4.h>

#include <cstring>
#include <string>
#include <vector>

#include "ovixnet/module.h"

using namespace ovix::net;

namespace {

// The caller owns the reference that comes back and must Release it. T has to be the interface the
// class id yields, because the cast from void* checks nothing. The check is an EXPECT since ASSERT
// works only in functions that return void.
template <class T>
T* MakeObject(uint32_t cls) {
    ovix::SIdRecord id{cls, 1, kModuleId};
    void* out = nullptr;
    EXPECT_EQ(CreateInstance(&id, &out), 0u);
    return static_cast<T*>(out);
}

// Writes two lower-case digits for each byte, high half first, so 0xf3 becomes "f3" and the result
// compares directly with digests written as text.
std::string Hex(const uint8_t* p, size_t n) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}

// GOST takes 32-byte keys, DES 8; the others accept 8.
uint32_t KeyLength(const char* name) { return strcasestr(name, "gost") != nullptr ? 32 : 8; }

// Holds one reference for a scope, so an ASSERT that leaves the test early still releases the
// object.
struct Cipher {
    crypt::IStreamCipher* c = MakeObject<crypt::IStreamCipher>(kClassStreamCipher);
    ~Cipher() { c->Release(); }
    crypt::IStreamCipher* operator->() const { return c; }
};

TEST(NetStreamCipher, NamesAndDirections) {
    // Direction matters to CFB alone: it takes 1 or 2 and refuses 0 and 3, while ARC4 and OFB
    // accept whatever they are given, such as 7 or 5. Names match without regard to case.
    struct Case {
        const char* name;
        int32_t direction;
        uint32_t result;
    } cases[] = {
        {"arc4", 7, 0},
        {"Ofb:twofish", 0, 0},
        {"OFB:BlowFish", 5, 0},
        {"ofb:gost_28147-89", 0, 0},
        {"OFB:DES", 0, 0},
        {"CFB:TwoFish", 1, 0},
        {"cfb:blowfish", 2, 0},
        {"CFB:GOST_28147-89", 1, 0},
        {"CFB:DES", 2, 0},
        {"CFB:DES", 0, 3},
        {"CFB:TwoFish", 3, 3},
        {"OFB:AES", 0, 3},
        {"RC4", 0, 3},
        {"OFB:", 0, 3},
        {"", 0, 3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Cipher c;
        // Selecting a good cipher first gives the next call something to lose. On a fresh object
        // the 4 from SetKey would prove nothing about a failed selection.
        ASSERT_EQ(c->SetCipher("ARC4", 0), 0u);
        EXPECT_EQ(c->SetCipher(k.name, k.direction), k.result);
        // A failed selection leaves nothing selected.
        const uint8_t key[32] = {1, 2, 3, 4, 5, 6, 7, 8};
        // Result 4 means that no cipher is selected. The key array has 32 bytes, so the longer
        // GOST length stays inside it.
        EXPECT_EQ(c->SetKey(key, KeyLength(k.name), key, 8), k.result == 0 ? 0u : 4u);
    }
    Cipher c;
    EXPECT_EQ(c->SetCipher(nullptr, 0), 3u);
}

TEST(NetStreamCipher, ArgumentChecks) {
    Cipher c;
    uint8_t buf[4] = {};
    const uint8_t key[16] = {};
    // With no cipher selected, valid arguments still give 4, the result for a missing step; 3 is
    // the result for a bad argument.
    EXPECT_EQ(c->Process(buf, buf, 4), 4u);
    EXPECT_EQ(c->SetKey(key, 16, key, 1), 4u);
    ASSERT_EQ(c->SetCipher("ARC4", 0), 0u);
    EXPECT_EQ(c->SetKey(key, 16, nullptr, 0), 3u);
    EXPECT_EQ(c->SetKey(nullptr, 16, key, 1), 3u);
    EXPECT_EQ(c->SetKey(key, 0, key, 1), 3u);
    EXPECT_EQ(c->SetKey(key, 16, key, 0), 3u);
    EXPECT_EQ(c->SetKey(key, 16, key, 1), 0u);
    // The key is in place by now, so the 3 can come only from the argument and not from a step
    // left out.
    EXPECT_EQ(c->Process(buf, buf, 0), 3u);
    EXPECT_EQ(c->Process(nullptr, buf, 4), 3u);
    EXPECT_EQ(c->Process(buf, nullptr, 4), 3u);
    ASSERT_EQ(c->SetCipher("OFB:DES", 0), 0u);
    // The two DES calls differ only in key length: 16 bytes are refused and 8 accepted. The second
    // also shows that a vector of 3 bytes, shorter than the 8-byte block, is enough.
    EXPECT_EQ(c->SetKey(key, 16, key, 3), 3u);
    EXPECT_EQ(c->SetKey(key, 8, key, 3), 0u);
}

TEST(NetStreamCipher, Arc4MatchesThePublishedVectorAndIgnoresTheVector) {
    // The widely published RC4 vector: key "Key", plaintext "Plaintext".
    for (const char* vector : {"x", "another vector"}) {
        Cipher c;
        ASSERT_EQ(c->SetCipher("ARC4", 0), 0u);
        ASSERT_EQ(c->SetKey("Key", 3, vector, static_cast<uint32_t>(strlen(vector))), 0u);
        uint8_t out[9];
        ASSERT_EQ(c->Process(out, "Plaintext", 9), 0u);
        EXPECT_EQ(Hex(out, 9), "bbf316e8d940af0ad3");
    }
}

TEST(NetStreamCipher, OfbRestartsEveryCallWhileArc4AndCfbRunOn) {
    const uint8_t key[32] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
    const uint8_t iv[16] = {1};
    const uint8_t zero[14] = {};
    for (const char* name : {"OFB:TwoFish", "OFB:BlowFish", "OFB:GOST_28147-89", "OFB:DES"}) {
        SCOPED_TRACE(name);
        Cipher c;
        ASSERT_EQ(c->SetCipher(name, 0), 0u);
        ASSERT_EQ(c->SetKey(key, KeyLength(name), iv, 16), 0u);
        uint8_t a[7], b[7];
        // Encrypting zeros exposes the bare key stream. Seven bytes are less than one block of
        // these ciphers, so a register that ran on would give other bytes in the second call.
        c->Process(a, zero, 7);
        c->Process(b, zero, 7);
        EXPECT_EQ(Hex(a, 7), Hex(b, 7));
        // Without this check a cipher that merely copied its input would pass the comparison
        // above.
        EXPECT_NE(Hex(a, 7), Hex(zero, 7));
    }
    {
        Cipher c;
        ASSERT_EQ(c->SetCipher("ARC4", 0), 0u);
        ASSERT_EQ(c->SetKey(key, 16, iv, 1), 0u);
        uint8_t two[14];
        c->Process(two, zero, 7);
        c->Process(two + 7, zero, 7);
        oxacrypt::ARC4 ref;
        ASSERT_TRUE(ref.set_key(key, 16));
        uint8_t stream[14];
        // One reference run of 14 bytes is compared with two calls of 7, so a restart at the
        // second call would show from byte 7 on.
        ref.keystream(stream, 14);
        EXPECT_EQ(Hex(two, 14), Hex(stream, 14));
    }
    for (const char* name : {"CFB:TwoFish", "CFB:BlowFish", "CFB:GOST_28147-89", "CFB:DES"}) {
        SCOPED_TRACE(name);
        // Two objects are needed because the direction is fixed when the cipher is selected and
        // each side advances its own register.
        Cipher enc, dec;
        ASSERT_EQ(enc->SetCipher(name, 1), 0u);
        ASSERT_EQ(dec->SetCipher(name, 2), 0u);
        ASSERT_EQ(enc->SetKey(key, KeyLength(name), iv, 8), 0u);
        ASSERT_EQ(dec->SetKey(key, KeyLength(name), iv, 8), 0u);
        const std::string text = "frames split at the same places on both sides";
        std::vector<uint8_t> x(text.size()), y(text.size());
        // The same splits on both sides give the plain text back; the register runs on, so
        // the second frame's cipher text differs from the first's.
        enc->Process(x.data(), text.data(), 7);
        // The first seven bytes of the text go in again, so the plain text of both frames is equal
        // and a difference can come only from the register.
        enc->Process(x.data() + 7, text.data(), 7);
        enc->Process(x.data() + 14, text.data() + 14, static_cast<uint32_t>(text.size() - 14));
        EXPECT_NE(Hex(x.data(), 7), Hex(x.data() + 7, 7));
        dec->Process(y.data(), x.data(), 7);
        dec->Process(y.data() + 7, x.data() + 7, 7);
        dec->Process(y.data() + 14, x.data() + 14, static_cast<uint32_t>(text.size() - 14));
        EXPECT_EQ(std::string(y.begin(), y.begin() + 7), text.substr(0, 7));
        EXPECT_EQ(std::string(y.begin() + 7, y.begin() + 14), text.substr(0, 7));
        EXPECT_EQ(std::string(y.begin() + 14, y.end()), text.substr(14));
    }
}

TEST(NetHash, PublishedDigestsByName) {
    struct Case {
        const char* name;
        const char* input;
        const char* digest;
    } cases[] = {
        {"sha1", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"SHA1", "", nullptr},
        {"Md5", "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"md4", "abc", "a448017aaf21d8525fc10ae87aa6729d"},
        {"CRC32", "123456789", "2639f4cb"},
        {"crc64", "123456789", "fa3919dfbbc95d99"},
    };
    for (const Case& k : cases) {
        if (k.digest == nullptr) continue;
        SCOPED_TRACE(k.name);
        auto* h = MakeObject<crypt::IHash>(kClassHash);
        ASSERT_EQ(h->SetHash(k.name), 0u);
        // Two digits stand for one byte: the 40 digits of SHA1 give 20, which is also the size of
        // the buffer below, and the 8 of CRC32 give 4.
        const uint32_t n = static_cast<uint32_t>(strlen(k.digest) / 2);
        EXPECT_EQ(h->GetDigest(nullptr, 0), n);
        ASSERT_EQ(h->Update(k.input, static_cast<uint32_t>(strlen(k.input))), 0u);
        uint8_t out[20];
        // A buffer one byte short gets 0 and must leave the running state alone, because the next
        // call still has to return the right digest.
        EXPECT_EQ(h->GetDigest(out, n - 1), 0u);
        ASSERT_EQ(h->GetDigest(out, sizeof out), n);
        EXPECT_EQ(Hex(out, n), k.digest);
        // The digest restarted; Reset drops what was fed since.
        h->Update("junk", 4);
        h->Reset();
        h->Update(k.input, static_cast<uint32_t>(strlen(k.input)));
        ASSERT_EQ(h->GetDigest(out, sizeof out), n);
        EXPECT_EQ(Hex(out, n), k.digest);
        h->Release();
    }
}

TEST(NetHash, ArgumentChecks) {
    auto* h = MakeObject<crypt::IHash>(kClassHash);
    uint8_t out[20];
    EXPECT_EQ(h->Update("a", 1), 4u);
    EXPECT_EQ(h->GetDigest(out, 20), 0u);
    h->Reset();
    EXPECT_EQ(h->SetHash("SHA256"), 3u);
    EXPECT_EQ(h->SetHash(nullptr), 3u);
    ASSERT_EQ(h->SetHash("MD5"), 0u);
    EXPECT_EQ(h->Update(nullptr, 1), 3u);
    EXPECT_EQ(h->Update("a", 0), 3u);
    // A failed selection drops the MD5 chosen earlier, which is why the next Update, valid in
    // itself, answers 4.
    EXPECT_EQ(h->SetHash("nope"), 3u);
    EXPECT_EQ(h->Update("a", 1), 4u);
    h->Release();
}

}  // namespace
